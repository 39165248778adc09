// Databases of a server: create, drop and the list of names.
#include <array>
#include <string>

#include "errnums.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/statement.h"
#include "sqli/connection/connection.h"

namespace {

// The words of CREATE DATABASE for each logging mode, MI_DB_NOLOG first.
constexpr std::array<const char *, 4> kLogClauses = {"", " with log", " with buffered log", " with log mode ansi"};
// The longest name isIdentifier accepts, without the terminating null.
constexpr size_t kMaxDbspace = 128;

// A dbspace is written into the statement: only a plain identifier is taken.
bool isIdentifier(const char *text)
{
    // Plain ASCII ranges keep the answer independent of the program's locale.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(text[0]))
        return false;
    size_t n = 1;
    // The bound also stops the reading of overlong text: 128 characters end at n = 128 and pass,
    // while with 129 the loop leaves at n = 129 and the name is refused. An empty text already
    // failed on its first character.
    for (; text[n] != '\0' && n <= kMaxDbspace; ++n) {
        if (!letter(text[n]) && !digit(text[n]) && text[n] != '$')
            return false;
    }
    return n <= kMaxDbspace;
}

// Only presence is checked. The name's characters need no test like the dbspace's, because it is
// sent as the value for the "?" and not written into the statement.
bool namesDatabase(const mi_database_info *info)
{
    return info != nullptr && info->database_name != nullptr && info->database_name[0] != '\0';
}

// The database list of the current connection, conn's, into the caller's arrays: the count, or -1 with
// the events raised on eventConn.
int listDatabases(mi_connection *eventConn, char **names, int max, char *buffer, int size)
{
    // Works on whichever connection is current, so callers must have entered or just opened the
    // right one.
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    char *server = nullptr;
    _sqclrca(block);
    _sqcurconninfo(&server, nullptr, nullptr);
    const std::string suffix = std::string("@") + (server != nullptr ? server : "");
    int32_t count = 0;
    // The list call gets the addresses of these two, so it works on local copies and the caller's
    // own buffer pointer and size stay as they were.
    char *position = buffer;
    int32_t space = size;
    const int32_t code = _getdblist(&count, names, max, &position, &space, suffix.c_str(), 0, block);
    // The outcome is asked first, so its events are raised even when the code already tells of
    // failure.
    const bool failed = miapi::raiseRuntimeOutcome(eventConn) || code < 0;
    return failed ? -1 : count;
}

} // namespace

extern "C" {

int mi_dbcreate(mi_connection *conn, mi_database_info *info, const char *dbspace, int mode)
{
    if (miapi::refused("mi_dbcreate", conn))
        return -1;
    const bool inDbspace = dbspace != nullptr && dbspace[0] != '\0';
    // mode later indexes kLogClauses, so 0 to 3 are valid. Arguments are checked before enter, so
    // a bad call does not change the current connection.
    if (!namesDatabase(info) || mode < 0 || mode >= static_cast<int>(kLogClauses.size()) ||
        (inDbspace && !isIdentifier(dbspace))) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_dbcreate");
        return -1;
    }
    if (!miapi::enter(conn, "mi_dbcreate"))
        return -1;
    std::string text = "create database ?";
    if (inDbspace)
        text += std::string(" in ") + dbspace;
    // The clauses carry their own leading space: dbspace "space1" with mode 1 gives "create
    // database ? in space1 with log", and mode 0 adds nothing.
    text += kLogClauses[static_cast<size_t>(mode)];
    return miapi::runCommand(conn, text, {info->database_name}) ? 0 : -1;
}

int mi_dbdrop(mi_connection *conn, mi_database_info *info)
{
    if (miapi::refused("mi_dbdrop", conn))
        return -1;
    // As in mi_dbcreate, a missing name is refused before the current connection is switched.
    if (!namesDatabase(info)) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_dbdrop");
        return -1;
    }
    if (!miapi::enter(conn, "mi_dbdrop"))
        return -1;
    return miapi::runCommand(conn, "drop database ?", {info->database_name}) ? 0 : -1;
}

int mi_get_dbnames(mi_connection *conn, char **names, int max, char *buffer, int size)
{
    // No connection is a valid choice here, and refused would reject it as not live. In that case
    // only the injected failure is asked for.
    if (conn != nullptr ? miapi::refused("mi_get_dbnames", conn) : miapi::failureInjected("mi_get_dbnames", conn))
        return -1;
    if (names == nullptr || max < 1 || buffer == nullptr || size < 1) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_get_dbnames");
        return -1;
    }
    if (conn != nullptr)
        return miapi::enter(conn, "mi_get_dbnames") ? listDatabases(conn, names, max, buffer, size) : -1;
    // The default server, over a connection of its own for the call.
    mi_connection *server = miapi::newConnection(nullptr, nullptr, nullptr, nullptr);
    int count = -1;
    // The program never sees this record, so events go to no connection. count stays -1 when the
    // connect fails.
    if (miapi::connect(server, nullptr)) {
        count = listDatabases(nullptr, names, max, buffer, size);
        // Forced, because nobody could close the session later: if the orderly end fails, it is
        // aborted. The list is already in the caller's arrays, so the result of the disconnect
        // does not change the count.
        miapi::disconnect(server, true);
    }
    miapi::destroy(server);
    return count;
}

} // extern "C"
