// Prepared statements: preparing with the placeholders' types, running with parameter values, and the
// named cursor over the rows of one that gives rows.
#include "platform/miapi/prepared.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "errnums.h"
#include "int8.h"
#include "platform/miapi/connection.h"
#include "platform/miapi/events.h"
#include "platform/miapi/failpoint.h"
#include "platform/miapi/params.h"
#include "platform/miapi/results.h"
#include "platform/miapi/statement.h"
#include "platform/miapi/types.h"
#include "sqlca.h"
#include "sqlda.h"

namespace {

constexpr int kSelect = 2;
constexpr int kInsert = 6;
constexpr int kExecuteRoutine = 56;

// The runtime's kind of fetch for each position of mi_fetch_statement.
constexpr int kFetchKinds[] = {SQLI_FETCH_NEXT,  SQLI_FETCH_PRIOR,    SQLI_FETCH_FIRST,
                               SQLI_FETCH_LAST,  SQLI_FETCH_ABSOLUTE, SQLI_FETCH_RELATIVE};

std::set<const mi_statement *> &statements()
{
    static std::set<const mi_statement *> all;
    return all;
}

// Runtime statement names that no program of its own would choose.
std::string nextName()
{
    static unsigned long counter = 0;
    return "tsnmiprep" + std::to_string(++counter);
}

bool known(const mi_statement *stmt)
{
    return stmt != nullptr && statements().count(stmt) != 0;
}

// A statement of this library whose connection is open and now current, still held by the runtime:
// true; otherwise false with the error raised.
bool enterStatement(mi_statement *stmt, const char *function)
{
    if (!known(stmt)) {
        miapi::raiseError(nullptr, errnum::kClientApiBadArgument, function);
        return false;
    }
    if (miapi::refused(function, stmt->conn) || !miapi::enter(stmt->conn, function))
        return false;
    if (stmt->statement == nullptr) {
        miapi::raiseError(stmt->conn, errnum::kClientApiBadArgument, function);
        return false;
    }
    return true;
}

bool givesRows(const sqcursor *statement)
{
    return statement->stmt_type == kSelect || (statement->stmt_type == kExecuteRoutine && statement->ncols > 0);
}

// The placeholders' types as the server describes its inputs (each by the column it stands for, a collection
// or row column with its whole type text); none when it describes none.
void describeParams(mi_statement *stmt)
{
    sqlda *described = nullptr;
    const int code = sqli_describe_input_stmt(1, stmt->statement, &described, nullptr);
    if (code >= 0 && described != nullptr) {
        for (int i = 0; i < described->sqld; ++i) {
            const sqlvar_struct &p = described->sqlvar[i];
            // A collection or row column's whole type is in its type name, as for a result's columns.
            const bool named = p.sqltypename != nullptr && p.sqltypename[0] != '\0';
            const mi_type_desc *whole =
                SQLT_ISCOLLORROW(p.sqltype) && named ? miapi::namedDescriptor(stmt->conn, p.sqltypename, false) : nullptr;
            // BLOB and CLOB are told apart by their extended ids.
            const mi_type_desc *handle = SQLT_BASETYPE(p.sqltype) == SQLT_UDTFIXED
                                             ? miapi::handleDescriptor(static_cast<int>(p.sqlxid))
                                             : nullptr;
            stmt->params.push_back(whole != nullptr    ? whole
                                   : handle != nullptr ? handle
                                                       : miapi::typeDescriptor(p.sqltype, p.sqllen));
            stmt->paramTexts.push_back(miapi::fullTypeText(stmt->params.back()));
        }
    }
    std::free(described);
}

const mi_type_desc *paramType(mi_statement *stmt, int i)
{
    if (!known(stmt) || i < 0 || static_cast<size_t>(i) >= stmt->params.size())
        return nullptr;
    return stmt->params[static_cast<size_t>(i)];
}

void closeCursor(mi_statement *stmt)
{
    if (stmt->cursor == nullptr)
        return;
    sqli_curs_close(1, stmt->cursor);
    sqli_curs_free(1, stmt->cursor);
    stmt->cursor = nullptr;
}

// Keeps the fetch buffer at one row while a cursor that is changed through opens and fetches, so that
// the server's cursor stands on the row last given to the program.
class FetchBuffer {
public:
    explicit FetchBuffer(bool oneRow) : saved(FetBufSize), changed(oneRow)
    {
        if (changed)
            FetBufSize = 1;
    }
    ~FetchBuffer()
    {
        if (changed)
            FetBufSize = saved;
    }
    FetchBuffer(const FetchBuffer &) = delete;
    FetchBuffer &operator=(const FetchBuffer &) = delete;

private:
    int16_t saved;
    bool changed;
};

} // namespace

namespace miapi {

void forgetStatements(mi_connection *conn)
{
    // The runtime has freed the statements and cursors of the connection that ended.
    for (mi_statement *stmt : conn->statements) {
        stmt->statement = nullptr;
        stmt->cursor = nullptr;
    }
}

} // namespace miapi

extern "C" {

mi_statement *mi_prepare(mi_connection *conn, const char *text, const char *)
{
    if (miapi::refused("mi_prepare", conn) || !miapi::enter(conn, "mi_prepare") || !miapi::finishPending(conn))
        return nullptr;
    if (text == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_prepare");
        return nullptr;
    }
    auto *stmt = new mi_statement;
    stmt->conn = conn;
    stmt->name = nextName();
    stmt->statement = sqli_prep(1, stmt->name.c_str(), text, nullptr, nullptr, -1, 0, 0);
    if (stmt->statement == nullptr) {
        miapi::raiseRuntimeOutcome(conn);
        delete stmt;
        return nullptr;
    }
    stmt->type = stmt->statement->stmt_type;
    stmt->command = miapi::commandName(stmt->type);
    describeParams(stmt);
    if (givesRows(stmt->statement)) {
        stmt->rows = miapi::describeRows(conn, stmt->statement);
        if (!stmt->rows) {
            sqli_curs_free(1, stmt->statement);
            delete stmt;
            return nullptr;
        }
    }
    statements().insert(stmt);
    conn->statements.insert(stmt);
    return stmt;
}

int mi_drop_prepared_statement(mi_statement *stmt)
{
    if (!known(stmt)) {
        miapi::raiseError(nullptr, errnum::kClientApiBadArgument, "mi_drop_prepared_statement");
        return -1;
    }
    if (stmt->conn != nullptr)
        miapi::noticeEndedSession(stmt->conn);
    if (stmt->conn != nullptr && stmt->statement != nullptr && miapi::enter(stmt->conn, "mi_drop_prepared_statement")) {
        closeCursor(stmt);
        sqli_curs_free(1, stmt->statement);
    }
    if (stmt->conn != nullptr)
        stmt->conn->statements.erase(stmt);
    statements().erase(stmt);
    delete stmt;
    return 0;
}

char *mi_statement_command_name(mi_statement *stmt)
{
    return known(stmt) ? stmt->command.data() : nullptr;
}

int mi_parameter_count(mi_statement *stmt)
{
    return known(stmt) ? static_cast<int>(stmt->params.size()) : -1;
}

char *mi_parameter_type_name(mi_statement *stmt, int i)
{
    // The whole type, as the server reads it back, so that the text names this very type again.
    return paramType(stmt, i) != nullptr ? stmt->paramTexts[static_cast<size_t>(i)].data() : nullptr;
}

int mi_parameter_precision(mi_statement *stmt, int i)
{
    const mi_type_desc *type = paramType(stmt, i);
    return type != nullptr ? type->precision : -1;
}

int mi_parameter_scale(mi_statement *stmt, int i)
{
    const mi_type_desc *type = paramType(stmt, i);
    return type != nullptr ? type->scale : -1;
}

int mi_parameter_qualifier(mi_statement *stmt, int i)
{
    const mi_type_desc *type = paramType(stmt, i);
    return type != nullptr ? type->qualifier : -1;
}

int mi_exec_prepared_statement(mi_statement *stmt, int, int binary, int count, MI_DATUM *values, int *lengths,
                               int *nulls, char **types, int, char **)
{
    if (!enterStatement(stmt, "mi_exec_prepared_statement"))
        return -1;
    mi_connection *conn = stmt->conn;
    if (!miapi::finishPending(conn))
        return -1;
    if (givesRows(stmt->statement)) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_exec_prepared_statement");
        return -1;
    }
    miapi::ParamItems &params = stmt->args;
    if (!params.build(conn, binary, count, values, lengths, nulls, types)) {
        miapi::raiseError(conn, params.refusalError, params.refusal.c_str());
        return -1;
    }
    // The runtime keeps the last SERIAL8 value it was told of; a statement gave one when it changed.
    tsn_int8_t before{};
    tsn_getserial8(&before);
    const int code = sqli_exec(1, stmt->statement, params.in(), nullptr, nullptr, nullptr, nullptr, 0);
    // Read before the callbacks run, which may make calls of their own.
    const int rows = sqlca.sqlerrd[2];
    const bool failed = miapi::raiseRuntimeOutcome(conn) || code < 0;
    miapi::followTransaction(conn, stmt->type, !failed);
    if (failed)
        return -1;
    miapi::PendingStatement &pending = conn->pending;
    pending.rowCount = rows;
    pending.command = stmt->command;
    pending.finished = true;
    pending.next = MI_DML;
    tsn_int8_t after{};
    tsn_getserial8(&after);
    if (stmt->type == kInsert && std::memcmp(&before, &after, sizeof before) != 0)
        pending.serial8 = after;
    return 0;
}

mi_row_desc *mi_get_statement_row_desc(mi_statement *stmt)
{
    return known(stmt) && stmt->rows ? stmt->rows->desc.get() : nullptr;
}

int mi_open_prepared_statement(mi_statement *stmt, int control, int binary, int count, MI_DATUM *values,
                               int *lengths, int *nulls, char **types, const char *cursorName, int, char **)
{
    if (!enterStatement(stmt, "mi_open_prepared_statement"))
        return -1;
    mi_connection *conn = stmt->conn;
    if (!miapi::finishPending(conn))
        return -1;
    if (!stmt->rows || cursorName == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_open_prepared_statement");
        return -1;
    }
    miapi::ParamItems params;
    if (!params.build(conn, binary, count, values, lengths, nulls, types)) {
        miapi::raiseError(conn, params.refusalError, params.refusal.c_str());
        return -1;
    }
    // A cursor opened again starts over under its new name.
    closeCursor(stmt);
    stmt->oneRowAtATime = (control & MI_SEND_READ) == 0;
    const FetchBuffer buffer(stmt->oneRowAtATime);
    sqcursor *cursor = sqli_curs_locate(1, cursorName, SQLI_LOCATE_CURSOR);
    const int options = (control & MI_SEND_SCROLL) != 0 ? SQLI_DECL_SCROLL : 0;
    if (cursor == nullptr || sqli_curs_decl_dynm(1, cursor, cursorName, stmt->statement, options, 0) < 0 ||
        sqli_curs_open(1, cursor, params.in(), nullptr, nullptr, 0, 0) < 0) {
        miapi::raiseRuntimeOutcome(conn);
        if (cursor != nullptr)
            sqli_curs_free(1, cursor);
        miapi::followTransaction(conn, stmt->type, false);
        return -1;
    }
    miapi::followTransaction(conn, stmt->type, true);
    stmt->cursor = cursor;
    stmt->rows->fetched = 0;
    return 0;
}

int mi_fetch_statement(mi_statement *stmt, int position, int offset, int count)
{
    if (!enterStatement(stmt, "mi_fetch_statement"))
        return -1;
    mi_connection *conn = stmt->conn;
    if (!miapi::finishPending(conn))
        return -1;
    if (stmt->cursor == nullptr) {
        miapi::raiseError(conn, errnum::kClientApiNoCursor, nullptr);
        return -1;
    }
    if (position < MI_CURSOR_NEXT || position > MI_CURSOR_RELATIVE || count != 1) {
        miapi::raiseError(conn, errnum::kClientApiBadArgument, "mi_fetch_statement");
        return -1;
    }
    const FetchBuffer buffer(stmt->oneRowAtATime);
    miapi::ResultRows &rows = *stmt->rows;
    if (!miapi::ownTarget(conn, rows))
        return -1;
    sqfetchspec spec{offset, kFetchKinds[position], 0};
    const int code = sqli_curs_fetch(1, stmt->cursor, nullptr, &rows.out, nullptr, &spec);
    miapi::PendingStatement &pending = conn->pending;
    if (code == 0) {
        if (sqlca.sqlwarn.sqlwarn0 == 'W')
            miapi::raiseRuntimeOutcome(conn);
        ++rows.fetched;
        if (!miapi::settleText(rows.current)) {
            miapi::raiseError(conn, errnum::kNoMemory, nullptr);
            return -1;
        }
        pending.rows = stmt->rows;
        pending.fetchedRow = true;
        pending.command = stmt->command;
        pending.next = MI_ROWS;
        return 0;
    }
    if (code == 100) {
        pending.command = stmt->command;
        pending.rowCount = 0;
        pending.finished = true;
        pending.next = MI_DML;
        return 0;
    }
    miapi::raiseRuntimeOutcome(conn);
    return -1;
}

int mi_close_statement(mi_statement *stmt)
{
    if (!enterStatement(stmt, "mi_close_statement"))
        return -1;
    if (stmt->cursor == nullptr)
        return 0;
    const bool closed = sqli_curs_close(1, stmt->cursor) >= 0;
    if (!closed)
        miapi::raiseRuntimeOutcome(stmt->conn);
    sqli_curs_free(1, stmt->cursor);
    stmt->cursor = nullptr;
    return closed ? 0 : -1;
}

} // extern "C"
