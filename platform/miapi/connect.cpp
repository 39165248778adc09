// The connection calls: open, server connect, logout, reconnect, close and the connection's user data.
#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"

namespace {

// A new record connected with its events raised to no connection (the program has no handle yet).
mi_connection *openRecord(const char *database, const char *server, const char *user, const char *password)
{
    mi_connection *conn = miapi::newConnection(database, server, user, password);
    // A failed connect also removes the record from the registry, so callers get either an open
    // connection or nullptr.
    if (!miapi::connect(conn, nullptr)) {
        miapi::destroy(conn);
        return nullptr;
    }
    return conn;
}

} // namespace

extern "C" {

mi_connection *mi_open(const char *database, const char *user, const char *password)
{
    if (miapi::failureInjected("mi_open", nullptr))
        return nullptr;
    return openRecord(database, nullptr, user, password);
}

mi_connection *mi_server_connect(mi_connection_info *info)
{
    if (miapi::failureInjected("mi_server_connect", nullptr))
        return nullptr;
    // A missing info or an empty server name falls back to the default server in newConnection. No
    // database is given, so the target has the form "@server".
    return openRecord(nullptr, info != nullptr ? info->server_name : nullptr, nullptr, nullptr);
}

// The record stays live with its target and credentials, so mi_server_reconnect can open it again.
// A second logout returns 0.
int mi_logout(mi_connection *conn)
{
    if (miapi::refused("mi_logout", conn))
        return -1;
    if (!conn->open)
        return 0;
    return miapi::disconnect(conn, false) ? 0 : -1;
}

int mi_server_reconnect(mi_connection *conn)
{
    if (miapi::refused("mi_server_reconnect", conn))
        return -1;
    if (conn->open)
        return 0;
    // The program already holds this handle, so events go to it, unlike in openRecord.
    return miapi::connect(conn, conn) ? 0 : -1;
}

int mi_close(mi_connection *conn)
{
    if (miapi::refused("mi_close", conn))
        return -1;
    // A record already closed counts as ended. The result only reports how the disconnect went:
    // once past refused, the handle is gone even when -1 is returned.
    const bool ended = !conn->open || miapi::disconnect(conn, true);
    miapi::dropCallbacks(conn);
    miapi::destroy(conn);
    return ended ? 0 : -1;
}

int mi_set_connection_user_data(mi_connection *conn, void *data)
{
    if (miapi::refused("mi_set_connection_user_data", conn))
        return -1;
    // Only the pointer is kept; destroy does not free what it points to. No open connection is
    // needed here or for reading it back.
    conn->userData = data;
    return 0;
}

int mi_get_connection_user_data(mi_connection *conn, void **data)
{
    if (miapi::refused("mi_get_connection_user_data", conn))
        return -1;
    if (data == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_get_connection_user_data");
        return -1;
    }
    *data = conn->userData;
    return 0;
}

} // extern "C"
