/*
 * Statements of the client API on the runtime's dynamic SQL: a command run at once with text inputs, and
 * the statement a program sends with mi_exec, kept on its connection until it is finished.
 */
#ifndef TSN_PLATFORM_MIAPI_STATEMENT_H
#define TSN_PLATFORM_MIAPI_STATEMENT_H

#include <string>
#include <vector>

#include "mi.h"

namespace miapi {

// Runs a statement that gives no rows on conn, which is current, with a text for each ? of it: true, or
// false with its events raised.
bool runCommand(mi_connection *conn, const std::string &text, const std::vector<std::string> &inputs);
// A statement of statementType reached the server on conn, which is current (ran: it succeeded): the
// connection follows the server's transaction and raises the transaction event when it changes. BEGIN,
// COMMIT and ROLLBACK WORK move it; in an ANSI database the server begins a transaction with the first
// statement it runs, whether or not that statement succeeds.
void followTransaction(mi_connection *conn, int statementType, bool ran);

} // namespace miapi

#endif
