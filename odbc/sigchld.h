/*
 * SIGCHLD around the association layer's start: the application's disposition is saved before the layer
 * starts, and when the layer has put a handler of its own in place of the application's, a chain runs
 * the layer's handler and then the application's, so that neither loses the signal.
 */
#ifndef TSN_ODBC_SIGCHLD_H
#define TSN_ODBC_SIGCHLD_H

namespace odbc {

void saveClientSigchld();
void chainSigchld();

}  // namespace odbc

#endif
