/*
 * Events of the client API: the callbacks that programs register, and the raising of errors, warnings
 * and transaction changes to them.
 */
#ifndef TSN_PLATFORM_MIAPI_EVENTS_H
#define TSN_PLATFORM_MIAPI_EVENTS_H

#include "mi.h"

namespace miapi {

// Raises what the runtime recorded for its last call as events of conn (NULL: of no connection): each
// error, followed by its ISAM error when it has one, and each warning. True when an error was among them.
bool raiseRuntimeOutcome(mi_connection *conn);
// Raises an error of this library: the text of number, with param in place of its %s.
void raiseError(mi_connection *conn, int number, const char *param);
// Raises a transaction event (MI_XACT_*).
void raiseTransaction(mi_connection *conn, int state);
// Forgets every callback registered for conn.
void dropCallbacks(const mi_connection *conn);

} // namespace miapi

#endif
