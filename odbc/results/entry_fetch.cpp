// SQLFetch, SQLFetchScroll, SQLExtendedFetch, SQLGetData, SQLRowCount and SQLMoreResults.
#include <algorithm>
#include <mutex>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/results/results.h"
#include "odbc/statement/statement.h"
#include "odbc/types/sqltypes_table.h"

using namespace odbc;

namespace {

// Checks the handle, the statement's state and the arguments of the fetch calls, then hands the
// work to fetchRowset, getColumnData, getBookmark or closeStatement. The state carries the order
// of calls: 5 accepts a first fetch of either kind, after which 6 admits only SQLFetch and
// SQLFetchScroll and 7 only SQLExtendedFetch. SQLGetData then reads from the row that the fetch
// left current. Results pass through setInfoReturn and traceReturn, with word carrying what was
// recorded on the way.
constexpr int32_t kErrFetchOrientation = 11086;
constexpr int32_t kErrPosition = 11089;

// SQLGetData's column in the ARD in use: the descriptor holds a record for it (the count raised to it),
// and the target type is one a record of an application descriptor can take (SQL_ARD_TYPE: the bound
// one). The binding itself is left as it was. 0 or the recorded result.
int16_t holdTargetType(StmtBlock *stmt, SQLUSMALLINT column, SQLSMALLINT targetType, int32_t &word)
{
    DescBlock *ard = stmt->desc.ard_in_use;
    if (int16_t rc = assertDescRecords(stmt, ard, column, word); rc < 0)
        return rc;
    // The count is only ever raised here: with a count of 3, column 5 makes it 5 and column 2
    // leaves it at 3.
    if (ard->count < column) {
        if (int16_t rc = forceRecordCount(stmt, ard, column, word); rc < 0)
            return rc;
    }
    TypeShape shape{};
    // SQL_ARD_TYPE and SQL_C_DEFAULT name no concrete type, so they skip the lookup. Only whether
    // cTypeShape knows the type matters; the shape it fills is dropped.
    if (targetType != SQL_ARD_TYPE && targetType != SQL_C_DEFAULT && !cTypeShape(targetType, shape))
        return recordDriverError(stmt, kErrBindType, word);
    return 0;
}

// Whether the current row may be read: not a row SQLSetPos deleted, and on a scrollable cursor not a row
// whose status entry says deleted, missing or in error.
bool currentRowReadable(const StmtBlock *stmt)
{
    const ResultState &r = stmt->result;
    // row_in_rowset counts from 1, and 0 is read as the first row: 0 and 1 both give index 0, 3
    // gives 2.
    const size_t index = static_cast<size_t>(std::max(r.row_in_rowset, 1) - 1);
    if (index < r.deleted.size() && r.deleted[index])
        return false;
    const SQLUSMALLINT *status = stmt->desc.ird.array_status_ptr;
    // The status array is the application's memory and carries no length, so the index is held to
    // the rows of the rowset before an entry is read. Where the entries are not consulted the row
    // counts as readable.
    if (status == nullptr || stmt->desc.attr.cursor_type != SQL_CURSOR_STATIC || index >= r.rowset.size())
        return true;
    return status[index] != SQL_ROW_DELETED && status[index] != SQL_ROW_NOROW && status[index] != SQL_ROW_ERROR;
}
constexpr int32_t kDetailForwardOnly = 11307;

// The fetch of SQLFetch and SQLFetchScroll (extended false) or SQLExtendedFetch, under the connection's
// lock: the state rules, the orientation check and the rowset.
int16_t fetch(StmtBlock *stmt, int16_t orientation, int64_t offset, bool extended, SQLULEN *rows, int32_t &word)
{
    DbcBlock *dbc = connectionOf(stmt);
    // Held from the state test to the state change, so another thread that takes this lock cannot
    // fetch in between.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    const int32_t state = stmt->state;
    // Tested ahead of the range below, which would report state 4 as a sequence error instead of a
    // cursor state error.
    if (state == 4)
        return recordDriverError(stmt, kErrCursorState, word);
    if (state < 5 || state > 7 || (state == 7 && !extended) || (state == 6 && extended))
        return recordDriverError(stmt, kErrSequence, word);
    const bool scrollable = stmt->desc.attr.cursor_type == SQL_CURSOR_STATIC;
    if (orientation != SQL_FETCH_NEXT && !scrollable) {
        return extended ? recordDriverErrorEx(stmt, kErrGeneral, kDetailForwardOnly, word)
                        : recordDriverError(stmt, kErrFetchOrientation, word);
    }
    int16_t rc = fetchRowset(stmt, orientation, offset, extended, rows, word);
    // Success, success with warnings and no data (100) all settle which kind of fetch the cursor
    // is used with. After an error the state is not moved here.
    if (rc == 0 || rc == 1 || rc == 100)
        stmt->state = extended ? 7 : 6;
    return rc;
}

// The shared body of SQLFetch and SQLFetchScroll. It passes no row count pointer and clears
// extended_status, since neither call has such arguments.
SQLRETURN fetchEntry(SQLHSTMT hstmt, SQLSMALLINT orientation, SQLLEN offset, const char *name, int traceId)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, name, traceId, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    stmt->result.extended_status = nullptr;
    int16_t rc = fetch(stmt, orientation, offset, false, nullptr, word);
    return traceReturn(stmt, name, traceId, setInfoReturn(stmt, rc, word));
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt)
{
    return fetchEntry(hstmt, SQL_FETCH_NEXT, 0, "SQLFetch", SQL_API_SQLFETCH);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT hstmt, SQLSMALLINT orientation, SQLLEN offset)
{
    return fetchEntry(hstmt, orientation, offset, "SQLFetchScroll", SQL_API_SQLFETCHSCROLL);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT orientation, SQLLEN offset,
                                                   SQLULEN *rowCount, SQLUSMALLINT *rowStatus)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    // The array belongs to the caller and may be gone once this call returns, so the pointer is
    // kept only while the fetch runs.
    stmt->result.extended_status = rowStatus;
    int16_t rc = fetch(stmt, static_cast<int16_t>(orientation), offset, true, rowCount, word);
    stmt->result.extended_status = nullptr;
    return traceReturn(stmt, "SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT column, SQLSMALLINT targetType,
                                             SQLPOINTER target, SQLLEN bufferLength, SQLLEN *strLenOrInd)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLGetData", SQL_API_SQLGETDATA, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    const int32_t state = stmt->state;
    const bool forwardOnly = stmt->desc.attr.cursor_type != SQL_CURSOR_STATIC;
    // The first check that fails decides the error. holdTargetType comes last because it can raise
    // the ARD's record count, which a bad column number or a null target must not do. Column 0 is
    // the bookmark and passes only when bookmarks are on. Being off the end is tested here for
    // forward-only cursors in state 6; a static cursor relies on currentRowReadable.
    if (state < 4 || state > 7)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (state == 4 || state == 5 || (state == 6 && stmt->result.at.off_end != 0 && forwardOnly) ||
             stmt->result.rowset.empty())
        rc = recordDriverError(stmt, kErrCursorState, word);
    else if (column > stmt->desc.ird.count || (column == 0 && stmt->desc.attr.use_bookmarks == SQL_UB_OFF))
        rc = recordDriverError(stmt, kErrColumnNumber, word);
    else if (bufferLength < 0)
        rc = recordDriverError(stmt, kErrLength, word);
    else if (target == nullptr)
        rc = recordDriverError(stmt, kErrNullPointer, word);
    else if (!currentRowReadable(stmt))
        rc = recordDriverError(stmt, kErrPosition, word);
    else
        rc = holdTargetType(stmt, column, targetType, word);
    if (rc == 0) {
        CTarget t;
        t.c_type = targetType;
        // The type, precision and scale come from the column's ARD record; without a record they
        // fall back to SQL_C_DEFAULT, 38 and 0.
        if (targetType == SQL_ARD_TYPE) {
            const DescRecord *bound = stmt->desc.ard_in_use->record(column);
            t.c_type = bound != nullptr ? bound->concise_type : SQL_C_DEFAULT;
            t.precision = bound != nullptr ? bound->precision : 38;
            t.scale = bound != nullptr ? bound->scale : 0;
        }
        t.data = target;
        t.room = bufferLength;
        // SQLGetData has one argument for both, so the length and the null indicator share a word.
        t.length = strLenOrInd;
        t.indicator = strLenOrInd;
        rc = column == 0 ? getBookmark(stmt, t, word) : getColumnData(stmt, column, t, word);
    }
    return traceReturn(stmt, "SQLGetData", SQL_API_SQLGETDATA, setInfoReturn(stmt, rc, word));
}

// Gives -1 for an open cursor or a result set whose count is not marked valid. With neither of
// them, row_count is returned as it stands, without a look at row_count_valid. On an error
// rowCount is not written.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT hstmt, SQLLEN *rowCount)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLRowCount", SQL_API_SQLROWCOUNT, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    if (stmt->state < 4 || stmt->state > 7)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (rowCount == nullptr)
        rc = recordDriverError(stmt, kErrNullPointer, word);
    else
        *rowCount = (stmt->exec.cursor_open || stmt->exec.reply.result_set) && !stmt->exec.row_count_valid
                        ? -1
                        : static_cast<SQLLEN>(stmt->exec.row_count);
    return traceReturn(stmt, "SQLRowCount", SQL_API_SQLROWCOUNT, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLMoreResults", SQL_API_SQLMORERESULTS, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    // Stands for states below 4, where there is nothing to close and no error to report.
    int16_t rc = SQL_NO_DATA;
    if (stmt->state >= 8)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (stmt->state >= 4) {
        // One result set a statement: asking for the next one closes this one.
        DbcBlock *dbc = connectionOf(stmt);
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        int16_t closed = closeStatement(stmt, word);
        // Only a failed close is returned; a close that ends with a warning still gives
        // SQL_NO_DATA.
        rc = closed < 0 ? closed : SQL_NO_DATA;
    }
    return traceReturn(stmt, "SQLMoreResults", SQL_API_SQLMORERESULTS, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
