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
// Puts the application's disposition back when the chain is in place (the layer is shut down).
void restoreClientSigchld();

}  // namespace odbc

#endif
