/*
 * The connection record of the client API and what every call does with it: the registry of live
 * records, opening and closing the runtime connection behind a record, and making it current.
 */
#ifndef TSN_PLATFORM_MIAPI_CONNECTION_H
#define TSN_PLATFORM_MIAPI_CONNECTION_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "int8.h"
#include "mi.h"
#include "sqlhdr.h"

namespace miapi {

struct ResultRows;
}

struct mi_statement;

namespace miapi {

// The statement last sent on a connection and what mi_get_result has still to tell of it.
struct PendingStatement {
    sqcursor *statement = nullptr; // the prepared statement, owned by the runtime connection
    sqcursor *cursor = nullptr;    // the open cursor over its rows
    int next = MI_NO_MORE_RESULTS; // the next answer of mi_get_result
    int rowCount = -1;             // rows the finished statement changed
    std::shared_ptr<ResultRows> rows; // the descriptor and fetch target of its rows
    bool fetchedRow = false;       // a prepared statement's cursor has fetched the row mi_next_row gives
    bool finished = false;         // the statement has finished: its name and serial value are known
    std::string command;           // its name
    tsn_int8_t serial8{{0, 0}, 1}; // the SERIAL8 value it gave (0 when none)
};

} // namespace miapi

struct mi_connection {
    std::string name;     // of the runtime connection, unique in the process
    std::string target;   // what the runtime connects to: "database@server" or "@server"
    std::string server;   // the server it reaches
    std::string user;     // with password, the credentials when withUser is set
    std::string password; // wiped before the record is freed
    bool withUser = false;
    bool open = false;    // the runtime connection exists
    void *userData = nullptr;
    // The runtime's record of the open connection and the count of freed records when it was last found
    // listed: while the count has not moved, the record and the statements of its session still exist,
    // and finding it current needs no comparison of names.
    const void *runtimeRecord = nullptr;
    uint64_t recordsFreedAt = 0;
    miapi::PendingStatement pending;
    std::set<mi_statement *> statements; // prepared on it and not dropped
    bool inTransaction = false; // the server's transaction as the statements sent on it have moved it
};

namespace miapi {

// The default server ("" when none is known).
const std::string &defaultServer();
// A new live record for database (empty: none) on server (empty: the default), or nullptr with the error
// raised. Nothing is connected yet.
mi_connection *newConnection(const char *database, const char *server, const char *user, const char *password);
// Opens the runtime connection of a record that is not open: true, or false with its events raised on
// eventConn.
bool connect(mi_connection *conn, mi_connection *eventConn);
// Ends the runtime connection of an open record (in abort mode when `force` is set and the orderly end
// fails): true, or false with its events raised.
bool disconnect(mi_connection *conn, bool force);
// Forgets and frees a live record (not open any more).
void destroy(mi_connection *conn);
// conn is a live record of this library.
bool live(const mi_connection *conn);
// Called first by an entry point on a connection: true when the call was armed to fail (failpoint.h) or
// conn is no live record (the error then raised). A live record whose runtime connection was closed
// behind the library's back is then no longer open (noticeEndedSession).
bool refused(const char *function, mi_connection *conn);
// The program may close a record's runtime connection itself, or the runtime end it, which frees the
// statements and cursors of its session: the record then forgets them and is no longer open.
void noticeEndedSession(mi_connection *conn);
// conn is live and open and is now the runtime's current connection: true; otherwise false with the error
// raised (function names the call in the error). known: the caller has just found conn live (refused),
// which each row's fetch need not ask again.
bool enter(mi_connection *conn, const char *function, bool known = false);
// What refused and enter would both find, asked in one step for a call made row after row: nothing is
// armed to fail, conn is the live record found last, open, the runtime's current connection, and no
// connection record was freed since it was last found listed. false means only that the caller takes
// refused and enter as usual.
bool settledAndCurrent(const mi_connection *conn);
// Ends the statement pending on conn, if any: true, or false with its events raised.
bool finishPending(mi_connection *conn);
// The rows of the pending statement have all been read: the statement has finished.
void finishRows(mi_connection *conn);

} // namespace miapi

#endif
