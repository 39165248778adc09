// Connection records: the registry, their runtime connections, and the switch to a record's connection.
#include "platform/miapi/connection.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "errnums.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/prepared.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqli/connection/connection.h"

namespace {

std::set<const mi_connection *> &records()
{
    static std::set<const mi_connection *> all;
    return all;
}

// The record live() found last: a program works on one connection call after call, so most calls are
// answered without the set. Forgotten when that record is destroyed.
const mi_connection *lastFound = nullptr;

// Runtime connection names that no program of its own would choose.
std::string nextName()
{
    static unsigned long counter = 0;
    // The first record gets "_tsn_mi_1". A number is used up even when the connect fails later, so
    // names do not repeat in the process.
    return "_tsn_mi_" + std::to_string(++counter);
}

void wipe(std::string &secret)
{
    // Overwritten first, because clear only resets the length and can leave the characters in the
    // buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

} // namespace

namespace miapi {

mi_connection *newConnection(const char *database, const char *server, const char *user, const char *password)
{
    auto *conn = new mi_connection;
    const std::string db = database != nullptr ? database : "";
    // A server inside the database name wins over the server argument: "stock@alpha" is kept as
    // the target and the server becomes "alpha". Otherwise "stock" with server "alpha" gives
    // "stock@alpha", no database gives "@alpha", and with no server known the target is the bare
    // database name.
    const size_t at = db.find('@');
    if (at != std::string::npos) {
        conn->target = db;
        conn->server = db.substr(at + 1);
    } else {
        conn->server = server != nullptr && server[0] != '\0' ? server : defaultServer();
        conn->target = conn->server.empty() ? db : db + "@" + conn->server;
    }
    conn->name = nextName();
    // A password without a user is dropped, and withUser stays false so that connect passes no
    // credentials.
    if (user != nullptr && user[0] != '\0') {
        conn->withUser = true;
        conn->user = user;
        conn->password = password != nullptr ? password : "";
    }
    records().insert(conn);
    return conn;
}

bool connect(mi_connection *conn, mi_connection *eventConn)
{
    tsn_conn_cred *credentials = nullptr;
    if (conn->withUser) {
        credentials = tsn_alloc_conn_user(conn->user.data(), conn->password.data());
        if (credentials == nullptr) {
            raiseRuntimeOutcome(eventConn);
            return false;
        }
    }
    const int code = sqli_connect_open(0, SQL_CONNECT_NAMED, conn->target.c_str(), conn->name.c_str(), credentials, 1);
    // Released whether or not the open succeeded; a reconnect builds them again from the record.
    if (credentials != nullptr)
        tsn_free_conn_user(&credentials);
    conn->open = code >= 0;
    if (conn->open) {
        // The address and the count belong together: noticeEndedSession, enter and
        // settledAndCurrent trust the address only while the count stands still.
        conn->runtimeRecord = srch_connection(conn->name.c_str());
        conn->recordsFreedAt = sqli_conn_records_freed();
    }
    // The outcome is asked first so that its events are raised even when the open is already known
    // to have failed.
    const bool failed = raiseRuntimeOutcome(eventConn) || !conn->open;
    return !failed;
}

bool disconnect(mi_connection *conn, bool force)
{
    // Done while the runtime connection still exists, since the pending statement and its cursor
    // belong to it.
    finishPending(conn);
    int code = sqli_connect_close(SQL_DISCONNECT_NAMED, conn->name.c_str(), SQL_DISCONNECT_ORDERLY, 0);
    if (code < 0) {
        raiseRuntimeOutcome(conn);
        // Without force, the record stays open and keeps its statements, so the caller may try
        // again. With force, the record is reset below even if the abort fails too, and the result
        // alone tells of it.
        if (!force)
            return false;
        code = sqli_connect_close(SQL_DISCONNECT_NAMED, conn->name.c_str(), SQL_DISCONNECT_ABORT, 0);
    }
    conn->open = false;
    conn->inTransaction = false;
    conn->pending = {};
    forgetStatements(conn);
    return code >= 0;
}

void destroy(mi_connection *conn)
{
    records().erase(conn);
    // live answers from lastFound without looking in the registry, so a pointer left here would
    // make it accept the freed handle.
    if (lastFound == conn)
        lastFound = nullptr;
    forgetStatements(conn);
    // The statement records are not deleted here, so their link to the connection is cut before it
    // dangles.
    for (mi_statement *stmt : conn->statements)
        stmt->conn = nullptr;
    wipe(conn->password);
    delete conn;
}

bool live(const mi_connection *conn)
{
    // conn is only compared, never followed, so an old or foreign pointer may be asked about. The
    // null test matters because lastFound starts as nullptr.
    if (conn == lastFound && conn != nullptr)
        return true;
    if (conn == nullptr || records().count(conn) == 0)
        return false;
    lastFound = conn;
    return true;
}

void noticeEndedSession(mi_connection *conn)
{
    if (!conn->open)
        return;
    const uint64_t freed = sqli_conn_records_freed();
    if (freed == conn->recordsFreedAt)
        return;
    // Another record may have been given the freed one's address: the name finds this connection's own.
    if (srch_connection(conn->name.c_str()) == conn->runtimeRecord) {
        conn->recordsFreedAt = freed;
        return;
    }
    // The pending rows stay pending, so that reading on is refused as on any closed connection.
    conn->open = false;
    conn->pending.statement = nullptr;
    conn->pending.cursor = nullptr;
    forgetStatements(conn);
}

bool refused(const char *function, mi_connection *conn)
{
    // Asked before the registry, so an armed call fails even with a handle that is not live.
    if (failureInjected(function, conn))
        return true;
    if (live(conn)) {
        noticeEndedSession(conn);
        return false;
    }
    // Raised to no connection, since conn cannot be used as one here.
    raiseError(nullptr, errnum::kClientApiBadArgument, function);
    return true;
}

bool enter(mi_connection *conn, const char *function, bool known)
{
    if (!known && !live(conn)) {
        raiseError(nullptr, errnum::kClientApiBadArgument, function);
        return false;
    }
    if (!conn->open) {
        raiseError(conn, errnum::kNoConnection, nullptr);
        return false;
    }
    // The record is known (connect, noticeEndedSession) while the count of freed records has not moved.
    const void *current = tsn_getcur_conn();
    if (current != nullptr && current == conn->runtimeRecord && sqli_conn_records_freed() == conn->recordsFreedAt)
        return true;
    const char *currentName = tsn_getcur_conn_name();
    // Reached when the quick test above fails. A matching name means that no switch is needed; a
    // different or missing one leads to the switch, and only its failure makes the call fail.
    if ((currentName == nullptr || std::strcmp(currentName, conn->name.c_str()) != 0) &&
        sqli_connect_set(SQL_SETCONN_NAMED, conn->name.c_str(), 0) < 0) {
        raiseRuntimeOutcome(conn);
        return false;
    }
    return true;
}

bool settledAndCurrent(const mi_connection *conn)
{
    // The order matters: conn is followed only after it was found equal to lastFound and not null.
    // An armed failure also gives false, so that the caller goes through refused, where it is
    // acted on.
    if (g_anyArmed || conn != lastFound || conn == nullptr || !conn->open ||
        sqli_conn_records_freed() != conn->recordsFreedAt)
        return false;
    const void *current = tsn_getcur_conn();
    return current != nullptr && current == conn->runtimeRecord;
}

} // namespace miapi
