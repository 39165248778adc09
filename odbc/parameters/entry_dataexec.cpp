// Data at execution and cancel: SQLParamData hands out the token of each parameter that waits for its
// value, SQLPutData gathers the value's pieces (every piece of every type, in the parameter's buffer),
// and the last SQLParamData executes; SQLCancel interrupts a request that another thread's call has in
// flight, ends such a sequence or closes an open cursor.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "odbc/connection/session.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/parameters/params.h"
#include "odbc/results/results.h"
#include "odbc/results/setpos.h"
#include "odbc/statement/statement.h"

using namespace odbc;

namespace {

constexpr int32_t kErrCancelled = 11010;
constexpr int32_t kErrPutBeyondLength = 11023;
constexpr int32_t kStateNeedData = 8, kStateMustPut = 9, kStateCanPut = 10;

// The parameter set (from 0) the sequence is in.
int32_t currentSet(const StmtBlock *stmt)
{
    return std::max(stmt->exec.param_row, 1) - 1;
}

// The token of parameter n in the current set: its bound value pointer, as the application gave it.
SQLPOINTER tokenOf(StmtBlock *stmt, int32_t n)
{
    const DescBlock &apd = *stmt->desc.apd_in_use;
    const DescRecord *rec = const_cast<DescBlock &>(apd).record(n);
    if (rec == nullptr || rec->data_ptr == nullptr)
        return nullptr;
    const SQLLEN offset = apd.bind_offset_ptr != nullptr ? *apd.bind_offset_ptr : 0;
    const SQLLEN fixed = cTypeSize(rec->concise_type);
    const SQLLEN stride = apd.bind_type != SQL_PARAM_BIND_BY_COLUMN ? static_cast<SQLLEN>(apd.bind_type)
                          : fixed > 0                              ? fixed
                                                                   : std::max<SQLLEN>(rec->octet_length, 0);
    return static_cast<char *>(rec->data_ptr) + offset + stride * currentSet(stmt);
}

// Hands out the token of the parameter the sequence stands on: state 9, SQL_NEED_DATA.
int16_t askFor(StmtBlock *stmt, int32_t n, SQLPOINTER *token)
{
    DescRecord *rec = stmt->desc.apd_in_use->record(n);
    if (rec != nullptr) {
        rec->work.clear();
        rec->exec_area[0] = 0;
        rec->exec_area[1] = 0;
    }
    stmt->exec.param_position = static_cast<int16_t>(n);
    if (token != nullptr)
        *token = tokenOf(stmt, n);
    stmt->state = kStateMustPut;
    return kNeedData;
}

int16_t paramData(StmtBlock *stmt, SQLPOINTER *token, int32_t &word)
{
    const int32_t state = stmt->state;
    if (state != kStateNeedData && state != kStateCanPut)
        return recordDriverError(stmt, kErrSequence, word);
    ExecState &ex = stmt->exec;
    if (state == kStateNeedData)
        return askFor(stmt, ex.param_position, token);
    if (int32_t next = nextDataAtExec(stmt, currentSet(stmt), ex.param_position); next > 0)
        return askFor(stmt, next, token);
    // Every value of the set is known: run it (and the sets after it, up to one that waits for data).
    int16_t rc = executeRow(stmt, word);
    if (rc == kNeedData && stmt->state == kStateNeedData)
        return askFor(stmt, ex.param_position, token);
    if (rc == 0 && word == 0 && isOdbc3Application(stmt) && isSearchedChange(stmt) && ex.row_count == 0)
        rc = kNoData;
    if (rc < 0)
        abandonSequence(stmt);
    return rc;
}

int16_t putData(StmtBlock *stmt, SQLPOINTER data, SQLLEN length, int32_t &word)
{
    const int32_t state = stmt->state;
    if (state != kStateMustPut && state != kStateCanPut)
        return recordDriverError(stmt, kErrSequence, word);
    DescBlock &apd = *stmt->desc.apd_in_use;
    const int32_t n = stmt->exec.param_position;
    DescRecord *rec = apd.record(n);
    if (rec == nullptr)
        return recordDriverError(stmt, kErrSequence, word);
    if (length == SQL_NULL_DATA) {
        // A NULL is a value's only piece: after a piece it changes nothing, so what was put stays.
        if (state == kStateCanPut)
            return kNeedData;
        rec->exec_area[0] = SQL_NULL_DATA;
        stmt->state = kStateCanPut;
        return 0;
    }
    // A NULL given first stays NULL.
    if (rec->exec_area[0] == SQL_NULL_DATA)
        return kNeedData;
    if (data == nullptr && length != 0)
        return recordDriverError(stmt, kErrNullPointer, word);
    size_t piece = 0;
    if (length == SQL_NTS) {
        if (rec->concise_type == SQL_C_WCHAR) {
            const int32_t form = connectionOf(stmt)->wide_form;
            piece = codeset::unitLength(form, data) * codeset::unitSize(form);
        } else {
            piece = std::strlen(static_cast<const char *>(data));
        }
    } else if (length > 0) {
        piece = static_cast<size_t>(length);
    } else if (length != 0) {
        return recordDriverError(stmt, kErrLength, word);
    }
    // An application that announced the value's length (SQL_LEN_DATA_AT_EXEC(n), n above 0) may not
    // put more than it announced.
    const SQLLEN announced = parameterLength(apd, *rec, currentSet(stmt));
    if (announced < SQL_LEN_DATA_AT_EXEC_OFFSET) {
        const auto limit = static_cast<size_t>(SQL_LEN_DATA_AT_EXEC_OFFSET - announced);
        if (rec->work.size() + piece > limit) {
            discardRequest(connectionOf(stmt));
            return recordDriverError(stmt, kErrPutBeyondLength, word);
        }
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    rec->work.insert(rec->work.end(), bytes, bytes + piece);
    rec->exec_area[0] = static_cast<int64_t>(rec->work.size());
    rec->exec_area[1] = length;
    stmt->state = kStateCanPut;
    return 0;
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLParamData(SQLHSTMT hstmt, SQLPOINTER *token)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLParamData", SQL_API_SQLPARAMDATA, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc;
    if (StmtBlock *helper = changeHelper(stmt); helper != nullptr) {
        // A positioned change waits for a column's data: its helper statement runs the sequence.
        int32_t helperWord = 0;
        rc = paramData(helper, token, helperWord);
        if (rc == kNeedData)
            stmt->state = helper->state;
        else
            rc = finishChange(stmt, rc == 0 && helperWord != 0 ? int16_t{kSuccessInfo} : rc, word);
    } else {
        rc = paramData(stmt, token, word);
    }
    return traceReturn(stmt, "SQLParamData", SQL_API_SQLPARAMDATA, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT hstmt, SQLPOINTER data, SQLLEN length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLPutData", SQL_API_SQLPUTDATA, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    StmtBlock *helper = changeHelper(stmt);
    int16_t rc = putData(helper != nullptr ? helper : stmt, data, length, word);
    if (helper != nullptr) {
        stmt->state = helper->state;
        addDiagRecords(stmt, helper);
        clearDiagnostics(helper);
    }
    return traceReturn(stmt, "SQLPutData", SQL_API_SQLPUTDATA, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    int32_t word = 0;
    // A call of another thread on this statement waits for the server's answer to its request: the
    // interrupt makes the server end the statement, and that call returns with its error (HY008). Neither
    // the connection lock (which that call holds) nor the statement's diagnostics (which it fills) are
    // touched here. A request of another statement of the connection is left to run.
    DbcBlock *dbc = connectionOf(stmt);
    if (dbc != nullptr) {
        switch (interruptRequest(dbc, stmt, stmt, word)) {
        case Interrupt::Sent: return SQL_SUCCESS;
        case Interrupt::Failed: return SQL_ERROR;
        case Interrupt::NotInFlight: break;
        }
    }
    traceCall(stmt, "SQLCancel", SQL_API_SQLCANCEL, L"");
    clearDiagnostics(stmt);
    int16_t rc = 0;
    const int32_t state = stmt->state;
    if (changeHelper(stmt) != nullptr || (state >= kStateNeedData && state <= kStateCanPut)) {
        // The sequence ends unrun; a positioned change's statement keeps its cursor.
        abandonSequence(stmt);
        clearDiagnostics(stmt);
        rc = recordDriverError(stmt, kErrCancelled, word) > 0 ? 0 : -1;
    } else if (state >= 4 && state <= 7) {
        // A driver manager takes a successful cancel of a statement that runs nothing as a close of its
        // cursor (for ODBC 3 applications too): the statement closes here as well, or the manager would
        // refuse a fetch of the cursor that the driver still holds open, and the driver a new execution.
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        rc = closeStatement(stmt, word);
        if (rc == 0 && !isOdbc3Application(stmt))
            rc = recordDriverError(stmt, kErrCancelled, word) > 0 ? 0 : -1;
    }
    return traceReturn(stmt, "SQLCancel", SQL_API_SQLCANCEL, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
