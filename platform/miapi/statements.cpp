// Statements: commands run at once, and the statement a program sends and reads the results of.
#include "platform/miapi/statement.h"

#include <cstring>

#include "errnums.h"
#include "int8.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/results.h"
#include "sqlca.h"
#include "sqlconnect.h"
#include "sqli/connection/connrec.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace {

// Statement and cursor names on the library's own runtime connections: a new PREPARE of a name replaces
// the statement it held.
constexpr char kCommandName[] = "tsnmicommand";
constexpr char kQueryName[] = "tsnmiquery";
constexpr char kCursorName[] = "tsnmicursor";

// Statement types the server reports that the library acts on.
constexpr int kSelect = 2;
constexpr int kInsert = 6;
constexpr int kExecuteRoutine = 56;
constexpr int kBeginWork = 34;
constexpr int kCommitWork = 35;
constexpr int kRollbackWork = 36;
// After these the runtime frees every statement of the connection: DATABASE, CREATE DATABASE, CLOSE
// DATABASE, START DATABASE.
constexpr int kStatementsFreedAfter[] = {1, 12, 31, 38};

struct TransactionChange {
    int statementType;
    int state;
};
constexpr TransactionChange kTransactionChanges[] = {
    {kBeginWork, MI_XACT_BEGIN},
    {kCommitWork, MI_XACT_COMMIT},
    {kRollbackWork, MI_XACT_ROLLBACK},
};

bool freesStatements(int statementType)
{
    for (int type : kStatementsFreedAfter) {
        if (type == statementType)
            return true;
    }
    return false;
}

// Frees a statement that ran, unless the runtime has done so already.
void release(sqcursor *statement, int statementType, bool ran)
{
    if (!(ran && freesStatements(statementType)))
        sqli_curs_free(1, statement);
}

bool givesRows(const sqcursor *statement)
{
    return statement->stmt_type == kSelect || (statement->stmt_type == kExecuteRoutine && statement->ncols > 0);
}

sqcursor *prepare(mi_connection *conn, const char *name, const char *text)
{
    sqcursor *statement = sqli_prep(1, name, text, nullptr, nullptr, -1, 0, 0);
    if (statement == nullptr)
        miapi::raiseRuntimeOutcome(conn);
    return statement;
}

// Executes a prepared statement that gives no rows: the rows it changed, or -1 with its events raised.
int execute(mi_connection *conn, sqcursor *statement, std::vector<std::string> inputs)
{
    std::vector<sqlvar_struct> items(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        items[i].sqltype = CTYPE_CHAR;
        items[i].sqllen = static_cast<int32_t>(inputs[i].size() + 1);
        items[i].sqldata = inputs[i].data();
    }
    sqlda in{};
    in.sqld = static_cast<int16_t>(items.size());
    in.sqlvar = items.empty() ? nullptr : items.data();
    const int code = sqli_exec(1, statement, items.empty() ? nullptr : &in, nullptr, nullptr, nullptr, nullptr, 0);
    // Read before the callbacks run, which may make calls of their own.
    const int rows = sqlca.sqlerrd[2];
    const bool failed = miapi::raiseRuntimeOutcome(conn) || code < 0;
    return failed ? -1 : rows;
}

// Opens a cursor over the rows of a prepared statement: the cursor, or nullptr with its events raised.
sqcursor *openCursor(mi_connection *conn, sqcursor *statement)
{
    sqcursor *cursor = sqli_curs_locate(1, kCursorName, SQLI_LOCATE_CURSOR);
    if (cursor == nullptr || sqli_curs_decl_dynm(1, cursor, kCursorName, statement, 0, 0) < 0 ||
        sqli_curs_open(1, cursor, nullptr, nullptr, nullptr, 0, 0) < 0) {
        miapi::raiseRuntimeOutcome(conn);
        if (cursor != nullptr)
            sqli_curs_free(1, cursor);
        return nullptr;
    }
    return cursor;
}

// The database of the current connection is ANSI: its server runs every statement in a transaction.
bool ansiDatabase()
{
    const auto *current = static_cast<const connp *>(tsn_getcur_conn());
    return current != nullptr && current->db_ansi != 0;
}

} // namespace

namespace miapi {

void followTransaction(mi_connection *conn, int statementType, bool ran)
{
    for (const TransactionChange &change : kTransactionChanges) {
        if (change.statementType == statementType) {
            if (ran) {
                conn->inTransaction = change.state == MI_XACT_BEGIN;
                raiseTransaction(conn, change.state);
            }
            return;
        }
    }
    // DATABASE and its kin open another database (or none), with no transaction running.
    if (freesStatements(statementType)) {
        if (ran)
            conn->inTransaction = false;
        return;
    }
    if (!conn->inTransaction && ansiDatabase()) {
        conn->inTransaction = true;
        raiseTransaction(conn, MI_XACT_BEGIN);
    }
}

bool runCommand(mi_connection *conn, const std::string &text, const std::vector<std::string> &inputs)
{
    sqcursor *statement = prepare(conn, kCommandName, text.c_str());
    if (statement == nullptr)
        return false;
    const int type = statement->stmt_type;
    const bool done = execute(conn, statement, inputs) >= 0;
    release(statement, type, done);
    followTransaction(conn, type, done);
    return done;
}

void finishRows(mi_connection *conn)
{
    PendingStatement &pending = conn->pending;
    pending.next = MI_DML;
    pending.rowCount = pending.rows ? pending.rows->fetched : 0;
    pending.finished = true;
}

bool finishPending(mi_connection *conn)
{
    PendingStatement pending = std::move(conn->pending);
    conn->pending = {};
    if (pending.statement == nullptr)
        return true;
    bool finished = true;
    if (pending.cursor != nullptr) {
        finished = enter(conn, "mi_query_finish") && sqli_curs_close(1, pending.cursor) >= 0;
        if (!finished)
            raiseRuntimeOutcome(conn);
        sqli_curs_free(1, pending.cursor);
    }
    sqli_curs_free(1, pending.statement);
    return finished;
}

} // namespace miapi

extern "C" {

int mi_exec(mi_connection *conn, const char *text, int)
{
    if (miapi::refused("mi_exec", conn) || !miapi::enter(conn, "mi_exec") || !miapi::finishPending(conn))
        return -1;
    if (text == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_exec");
        return -1;
    }
    sqcursor *statement = prepare(conn, kQueryName, text);
    if (statement == nullptr)
        return -1;
    const int type = statement->stmt_type;
    miapi::PendingStatement pending;
    pending.statement = statement;
    pending.command = miapi::commandName(type);
    if (givesRows(statement)) {
        pending.rows = miapi::describeRows(conn, statement);
        if (pending.rows)
            pending.cursor = openCursor(conn, statement);
        pending.next = MI_ROWS;
    } else {
        // The runtime keeps the last SERIAL8 value it was told of; a statement gave one when it changed.
        tsn_int8_t before{};
        tsn_getserial8(&before);
        pending.rowCount = execute(conn, statement, {});
        tsn_int8_t after{};
        tsn_getserial8(&after);
        if (type == kInsert && std::memcmp(&before, &after, sizeof before) != 0)
            pending.serial8 = after;
        pending.finished = true;
        pending.next = MI_DML;
    }
    const bool sent = pending.next == MI_ROWS ? pending.cursor != nullptr : pending.rowCount >= 0;
    if (!sent || freesStatements(type)) {
        release(statement, type, sent);
        pending.statement = nullptr;
    }
    miapi::followTransaction(conn, type, sent);
    if (!sent)
        return -1;
    conn->pending = std::move(pending);
    return 0;
}

int mi_get_result(mi_connection *conn)
{
    if (miapi::refused("mi_get_result", conn))
        return MI_ERROR;
    const int result = conn->pending.next;
    // Rows stay pending until the statement is finished; a finished command is told once.
    if (result == MI_DML)
        conn->pending.next = MI_NO_MORE_RESULTS;
    return result;
}

int mi_result_row_count(mi_connection *conn)
{
    if (miapi::refused("mi_result_row_count", conn))
        return -1;
    return conn->pending.rowCount;
}

int mi_query_finish(mi_connection *conn)
{
    if (miapi::refused("mi_query_finish", conn))
        return -1;
    // What a finished statement told stays readable after it is ended.
    miapi::PendingStatement told;
    if (conn->pending.finished) {
        told.finished = true;
        told.rowCount = conn->pending.rowCount;
        told.command = conn->pending.command;
        told.serial8 = conn->pending.serial8;
    }
    const bool finished = miapi::finishPending(conn);
    if (told.finished)
        conn->pending = std::move(told);
    return finished ? 0 : -1;
}

} // extern "C"
