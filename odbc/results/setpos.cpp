// SQLSetPos and SQLBulkOperations: positioning in the rowset, refreshing the bound buffers of a row,
// and changes of the cursor's table through a generated statement on a helper statement.
//
// UPDATE and DELETE name the cursor's current row with WHERE CURRENT OF, so they can never reach another
// row; the server's cursor is put on the row of the rowset first (a cursor whose concurrency allows
// changes is opened as a scroll cursor, which can go back to it).
#include "odbc/results/setpos.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <mutex>

#include "odbc/catalog/catalog.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/results/results.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/statement.h"
#include "odbc/statement/stmt_table.h"

namespace odbc {

std::string changeText(ChangeForm form, const std::string &table, const std::vector<std::string> &columns,
                       const std::string &cursor)
{
    std::string out;
    auto list = [&](const char *item) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += item != nullptr ? std::string(item) : columns[i];
            if (item == nullptr && form == ChangeForm::Update)
                out += " = ?";
        }
    };
    switch (form) {
    case ChangeForm::Insert:
        out = "INSERT INTO " + table + " (";
        list(nullptr);
        out += ") VALUES (";
        list("?");
        out += ")";
        break;
    case ChangeForm::Update:
        out = "UPDATE " + table + " SET ";
        list(nullptr);
        out += " WHERE CURRENT OF " + cursor;
        break;
    case ChangeForm::Delete:
        out = "DELETE FROM " + table + " WHERE CURRENT OF " + cursor;
        break;
    }
    return out;
}

}  // namespace odbc

using namespace odbc;

namespace {

constexpr int32_t kErrNoBoundColumn = 11022, kErrRowRange = 11087, kErrPosition = 11089,
                  kErrAttributeId = 11097, kErrNotOneRow = 11275;
constexpr int16_t kSerial = 6, kSerial8 = 18, kBigSerial = 42;
constexpr int32_t kStateExecuted = 4, kStateCursor = 5, kStateExtended = 7;

// A bound column of one row, as a parameter of the generated statement.
struct RowColumn {
    std::string name;
    int16_t c_type;
    int16_t sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    void *data;
    SQLLEN octet_length;
    SQLLEN *indicator;
};

template <typename T>
T *advance(T *p, SQLLEN bytes)
{
    return p == nullptr ? nullptr : reinterpret_cast<T *>(reinterpret_cast<char *>(p) + bytes);
}

// The bound columns of row (from 0) that take part in a change: bound, not of a serial type, not
// SQL_COLUMN_IGNORE in that row, and named. 0, or the driver error: 11022 when no column is bound,
// 11073 when none takes part or a name cannot be written.
int32_t rowColumns(StmtBlock *stmt, int32_t row, std::vector<RowColumn> &out)
{
    DescBlock *ard = stmt->desc.ard_in_use;
    const DbcBlock *dbc = connectionOf(stmt);
    const bool delimident = dbc != nullptr && dbc->delimident != 0;
    const SQLLEN offset = ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0;
    bool anyBound = false;
    for (int32_t c = 1; c <= ard->count && c <= stmt->desc.ird.count; ++c) {
        DescRecord *rec = ard->record(c);
        const DescRecord *ird = stmt->desc.ird.record(c);
        if (rec == nullptr || ird == nullptr || rec->data_ptr == nullptr)
            continue;
        anyBound = true;
        const auto type = static_cast<int16_t>(ird->server_type & 0xFF);
        const int16_t ctype =
            rec->concise_type == SQL_C_DEFAULT ? defaultCType(type, ird->encoded_length) : rec->concise_type;
        SQLLEN element = cTypeSize(ctype);
        if (element == 0)
            element = rec->octet_length;
        const bool byColumn = ard->bind_type == SQL_BIND_BY_COLUMN;
        const SQLLEN step = byColumn ? element : static_cast<SQLLEN>(ard->bind_type);
        const SQLLEN lengthStep = byColumn ? static_cast<SQLLEN>(sizeof(SQLLEN)) : static_cast<SQLLEN>(ard->bind_type);
        SQLLEN *indicator = advance(rec->indicator_ptr != nullptr ? rec->indicator_ptr : rec->octet_length_ptr,
                                    offset + row * lengthStep);
        if (type == kSerial || type == kSerial8 || type == kBigSerial || ird->unnamed != 0 ||
            (indicator != nullptr && *indicator == SQL_COLUMN_IGNORE))
            continue;
        // The records keep names in UTF-8; the statement travels in the database code set.
        std::string inDatabase;
        if (codeset::toDatabase(codeSetsOf(stmt), codeset::fromUtf8(ird->column_name), inDatabase) != 0)
            return kErrOption;
        std::string name = sqlName(inDatabase, delimident);
        if (name.empty())
            return kErrOption;
        out.push_back({std::move(name), ctype, ird->concise_type,
                       static_cast<SQLULEN>(ird->length > 0 ? ird->length : ird->precision), ird->scale,
                       advance(static_cast<char *>(rec->data_ptr), offset + row * step), rec->octet_length,
                       indicator});
    }
    if (!anyBound)
        return kErrNoBoundColumn;
    return out.empty() ? kErrOption : 0;
}

// Where the outcome of a change of rows goes: the row status entries and the rows-processed count.
struct Outcome {
    SQLUSMALLINT *status = nullptr;
    SQLULEN *processed = nullptr;
};

SQLUSMALLINT *rowStatusArray(StmtBlock *stmt)
{
    return stmt->result.extended_status != nullptr ? stmt->result.extended_status : stmt->desc.ird.array_status_ptr;
}

// The row status entries of an add hold the helper's parameter statuses: the rows it inserted become
// SQL_ROW_ADDED, the ones in error keep SQL_ROW_ERROR (the same number as SQL_PARAM_ERROR).
void markAdded(const StmtBlock *helper)
{
    SQLUSMALLINT *status = helper->desc.ipd.array_status_ptr;
    if (status == nullptr)
        return;
    for (SQLULEN i = 0; i < std::max<SQLULEN>(helper->desc.apd.array_size, 1); ++i) {
        if (status[i] == SQL_PARAM_SUCCESS || status[i] == SQL_PARAM_SUCCESS_WITH_INFO)
            status[i] = SQL_ROW_ADDED;
    }
}

// The positioned row is gone: SQLGetData no longer reads it.
void markDeleted(StmtBlock *stmt)
{
    ResultState &r = stmt->result;
    const size_t index = static_cast<size_t>(std::max(r.row_in_rowset, 1) - 1);
    if (r.deleted.size() < r.rowset.size())
        r.deleted.resize(r.rowset.size(), false);
    if (index < r.deleted.size())
        r.deleted[index] = true;
}

// The outcome of the helper's execution (result rc) for the statement: its diagnostics and row count; a
// warning of the execution is an error of the change; an UPDATE or DELETE that changed other than one
// row gives 11275, one that changed its row marks it in the row status array. The helper is dropped.
int16_t endChange(StmtBlock *stmt, StmtBlock *helper, int16_t rc, SQLUSMALLINT operation, int32_t &word)
{
    if (rc == kSuccessInfo)
        rc = kError;
    addDiagRecords(stmt, helper);
    if (rc >= 0) {
        stmt->exec.row_count = helper->exec.row_count;
        // An add counts what it inserted; a positioned change's count is the cursor's only when it
        // changed its one row (other counts are 11275 and leave SQLRowCount as it was).
        if (operation == SQL_ADD || helper->exec.row_count == 1)
            stmt->exec.row_count_valid = true;
        stmt->diag.row_count = static_cast<int32_t>(helper->exec.row_count);
        if (operation != SQL_ADD && helper->exec.row_count != 1)
            rc = recordDriverError(stmt, kErrNotOneRow, word) < 0 ? int16_t{kError} : int16_t{0};
        else if (operation != SQL_ADD && helper->desc.ipd.array_status_ptr != nullptr)
            *helper->desc.ipd.array_status_ptr = operation == SQL_UPDATE ? SQL_ROW_UPDATED : SQL_ROW_DELETED;
        if (rc >= 0 && operation == SQL_DELETE)
            markDeleted(stmt);
        else if (operation == SQL_ADD)
            markAdded(helper);
    }
    if (stmt->helper == helper) {
        stmt->helper = nullptr;
        helper->parent = nullptr;
    }
    int32_t ignored = 0;
    freeStmt(helper, SQL_DROP, ignored);
    return rc;
}

// Runs text on a helper statement of the connection with the columns as its parameters; sets is the
// number of rows of the application's arrays to run (above 1 only for an add of the whole rowset, the
// columns then holding the first row's buffers, the bind offset added). A column whose value comes at
// execution time leaves the helper linked and the statement in state 8 (SQL_NEED_DATA).
int16_t runChange(StmtBlock *stmt, const std::string &text, const std::vector<RowColumn> &columns, SQLULEN sets,
                  const Outcome &outcome, SQLUSMALLINT operation, int32_t &word)
{
    StmtBlock *helper = nullptr;
    int32_t helperWord = 0;
    if (int16_t rc = allocStmt(connectionOf(stmt), &helper, helperWord); rc < 0)
        return rc;
    helper->caller = stmt;
    int16_t rc = 0;
    for (size_t i = 0; i < columns.size() && rc >= 0; ++i) {
        const RowColumn &c = columns[i];
        rc = bindParameterCall(helper, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, c.c_type, c.sql_type,
                               c.size, c.digits, c.data, c.octet_length, c.indicator);
        rc = rc == SQL_SUCCESS_WITH_INFO ? 0 : rc;
    }
    if (rc >= 0) {
        DescBlock *ard = stmt->desc.ard_in_use;
        if (sets > 1) {
            helper->desc.apd.array_size = sets;
            helper->desc.apd.bind_type = ard->bind_type;
        }
        helper->desc.ipd.array_status_ptr = outcome.status;
        helper->desc.ipd.rows_processed_ptr = outcome.processed;
        helperWord = 0;
        rc = execDirect(helper, text.c_str(), static_cast<int64_t>(text.size()), helperWord);
        if (rc == kNeedData) {
            stmt->helper = helper;
            helper->parent = stmt;
            stmt->exec.change_operation = static_cast<int16_t>(operation);
            stmt->exec.change_state = stmt->state;
            stmt->state = helper->state;
            return rc;
        }
        if (rc == 0 && helperWord != 0)
            rc = kSuccessInfo;
    }
    return endChange(stmt, helper, rc, operation, word);
}

// The state check shared by both calls: 0, or the refusal.
int16_t checkState(StmtBlock *stmt, int32_t &word)
{
    const int32_t state = stmt->state;
    if (state == kStateExecuted)
        return recordDriverError(stmt, kErrCursorState, word);
    if (state < kStateCursor || state > kStateExtended)
        return recordDriverError(stmt, kErrSequence, word);
    if (catalog::catalogKind(stmt) != 0)
        return recordDriverError(stmt, kErrCursorState, word);
    return 0;
}

// Whether the statement's rows may be changed: its concurrency allows it and its rows are rows of one
// table.
bool changeable(const StmtBlock *stmt)
{
    return stmt->desc.attr.concurrency != SQL_CONCUR_READ_ONLY && !stmt->exec.table.empty();
}

// The add of rows: row 0 adds the application's whole rowset (sets rows), a row from 1 that row alone.
int16_t addRows(StmtBlock *stmt, int32_t row, SQLULEN sets, int32_t &word)
{
    if (!changeable(stmt))
        return recordDriverError(stmt, kErrOption, word);
    if (row > 0 && static_cast<SQLULEN>(row) > sets)
        return recordDriverError(stmt, kErrRowRange, word);
    std::vector<RowColumn> columns;
    if (int32_t error = rowColumns(stmt, row > 0 ? row - 1 : 0, columns); error != 0)
        return recordDriverError(stmt, error, word);
    std::vector<std::string> names;
    for (const RowColumn &c : columns)
        names.push_back(c.name);
    Outcome outcome{rowStatusArray(stmt), stmt->desc.ird.rows_processed_ptr};
    if (row > 0 && outcome.status != nullptr)
        outcome.status += row - 1;
    if (row > 0)
        sets = 1;
    return runChange(stmt, changeText(ChangeForm::Insert, stmt->exec.table, names, {}), columns, sets, outcome,
                     SQL_ADD, word);
}

int16_t bulkOperations(StmtBlock *stmt, SQLSMALLINT operation, int32_t &word)
{
    if (int16_t rc = checkState(stmt, word); rc < 0)
        return rc;
    switch (operation) {
    case SQL_ADD:
        return addRows(stmt, 0, std::max<SQLULEN>(stmt->desc.ard_in_use->array_size, 1), word);
    case SQL_UPDATE_BY_BOOKMARK: case SQL_DELETE_BY_BOOKMARK: case SQL_FETCH_BY_BOOKMARK:
        return recordDriverError(stmt, kErrAttributeId, word);
    default:
        return recordDriverError(stmt, kErrSequence, word);
    }
}

int16_t setPos(StmtBlock *stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, int32_t &word)
{
    ResultState &r = stmt->result;
    const bool scrollable = stmt->desc.attr.cursor_type != SQL_CURSOR_FORWARD_ONLY;
    if (!scrollable && static_cast<int64_t>(row) != r.row_in_rowset)
        return recordDriverError(stmt, kErrPosition, word);
    if (row == 0)
        return recordDriverError(stmt, operation == SQL_POSITION ? kErrPosition : kErrAttributeId, word);
    if (row > static_cast<SQLSETPOSIROW>(std::max(r.at.rowset_rows, 0)))
        return recordDriverError(stmt, kErrRowRange, word);
    const auto n = static_cast<int32_t>(row);
    if (operation == SQL_UPDATE || operation == SQL_DELETE) {
        if (!changeable(stmt))
            return recordDriverError(stmt, kErrOption, word);
        const SQLUSMALLINT *status = rowStatusArray(stmt);
        const SQLUSMALLINT entry = status != nullptr ? status[n - 1] : SQL_ROW_SUCCESS;
        if (static_cast<size_t>(n) > r.rowset.size() || entry == SQL_ROW_DELETED || entry == SQL_ROW_NOROW ||
            entry == SQL_ROW_ERROR)
            return recordDriverError(stmt, kErrCursorState, word);
    }
    if (scrollable)
        r.row_in_rowset = n;
    switch (operation) {
    case SQL_POSITION:
        // The row's columns can be read again from their start.
        r.piece = PieceState{};
        r.blob_column = -1;
        return 0;
    case SQL_REFRESH:
        r.piece = PieceState{};
        return deliverRowAgain(stmt, n, word);
    case SQL_UPDATE: case SQL_DELETE: {
        const DbcBlock *dbc = connectionOf(stmt);
        const std::string cursor = sqlName(serverCursorName(stmt), dbc->delimident != 0);
        if (cursor.empty())
            return recordDriverError(stmt, kErrOption, word);
        std::vector<RowColumn> columns;
        if (operation == SQL_UPDATE) {
            if (int32_t error = rowColumns(stmt, n - 1, columns); error != 0)
                return recordDriverError(stmt, error, word);
        }
        std::vector<std::string> names;
        for (const RowColumn &c : columns)
            names.push_back(c.name);
        const ChangeForm form = operation == SQL_UPDATE ? ChangeForm::Update : ChangeForm::Delete;
        if (int16_t rc = standOnRow(stmt, n, word); rc < 0)
            return rc;
        SQLUSMALLINT *status = rowStatusArray(stmt);
        Outcome outcome{status != nullptr ? status + (n - 1) : nullptr, nullptr};
        int16_t rc = runChange(stmt, changeText(form, stmt->exec.table, names, cursor), columns, 1, outcome,
                               operation, word);
        // A deleted row leaves the server's cursor between rows.
        if (operation == SQL_DELETE)
            r.server_row = 0;
        return rc;
    }
    default:
        return recordDriverError(stmt, kErrSequence, word);
    }
}

}  // namespace

namespace odbc {

StmtBlock *changeHelper(StmtBlock *stmt)
{
    return stmt->exec.change_operation != 0 ? stmt->helper : nullptr;
}

int16_t finishChange(StmtBlock *stmt, int16_t rc, int32_t &word)
{
    StmtBlock *helper = changeHelper(stmt);
    if (helper == nullptr)
        return rc;
    const auto operation = static_cast<SQLUSMALLINT>(stmt->exec.change_operation);
    stmt->exec.change_operation = 0;
    stmt->state = stmt->exec.change_state;
    return endChange(stmt, helper, rc, operation, word);
}

}  // namespace odbc

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW row, SQLUSMALLINT operation,
                                            SQLUSMALLINT lockType)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLSetPos", SQL_API_SQLSETPOS,
              L"row " + std::to_wstring(row) + L", operation " + std::to_wstring(operation));
    clearDiagnostics(stmt);
    int32_t word = 0;
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc;
    if (lockType != SQL_LOCK_NO_CHANGE)
        rc = recordDriverError(stmt, kErrAttributeId, word);
    else if ((rc = checkState(stmt, word)) == 0) {
        if (operation == SQL_ADD) {
            const SQLULEN sets = std::max<SQLULEN>(stmt->state == kStateExtended
                                                       ? static_cast<SQLULEN>(stmt->desc.attr.rowset_size)
                                                       : stmt->desc.ard_in_use->array_size,
                                                   1);
            rc = addRows(stmt, static_cast<int32_t>(std::min<SQLSETPOSIROW>(row, INT32_MAX)), sets, word);
        } else {
            rc = setPos(stmt, row, operation, word);
        }
    }
    return traceReturn(stmt, "SQLSetPos", SQL_API_SQLSETPOS, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBulkOperations(SQLHSTMT hstmt, SQLSMALLINT operation)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLBulkOperations", SQL_API_SQLBULKOPERATIONS, L"operation " + std::to_wstring(operation));
    clearDiagnostics(stmt);
    int32_t word = 0;
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc = bulkOperations(stmt, operation, word);
    return traceReturn(stmt, "SQLBulkOperations", SQL_API_SQLBULKOPERATIONS, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
