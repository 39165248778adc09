/*
 * What the client API's tests against the engine share: the messages of the error events a connection
 * heard, and a logged database made on a server connection of its own.
 */
#ifndef TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H
#define TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H

#include <string>

#include "mi.h"

namespace mitest {

// The messages of every error and warning event, one a line.
struct Errors {
    std::string text;
    static int callback(mi_event_type event, mi_connection *, void *data, void *user)
    {
        if (event == MI_EVENT_ERROR || event == MI_EVENT_WARNING) {
            char message[400] = {};
            mi_errmsg(data, message, sizeof message);
            static_cast<Errors *>(user)->text += std::string(message) + "\n";
        }
        return MI_CB_HANDLED;
    }
};

// Makes the logged database name on the default server: "" or what failed.
inline std::string makeDatabase(const char *name)
{
    mi_connection *server = mi_server_connect(nullptr);
    if (server == nullptr)
        return "no server connection";
    mi_database_info info{const_cast<char *>(name), nullptr, nullptr};
    const bool made = mi_dbcreate(server, &info, nullptr, MI_DB_LOG) == 0;
    mi_close(server);
    return made ? "" : "the database was not made";
}

} // namespace mitest

#endif // TSN_TESTS_PLATFORM_MIAPI_MI_SUPPORT_H
