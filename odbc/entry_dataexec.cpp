// Data at execution and cancel: SQLParamData hands out the token of each parameter that waits for its
// value, SQLPutData gathers the value's pieces (every piece of every type, in the parameter's buffer),
// and the last SQLParamData executes; SQLCancel ends such a sequence or, for an ODBC 2 application,
// closes an open cursor.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "odbc/entry.h"
#include "odbc/handles.h"
#include "odbc/results.h"
#include "odbc/statement.h"
#include "odbc/trace.h"

using namespace odbc;

namespace {

// These three driver error numbers go to recordDriverError: the first when SQLCancel ends a
// sequence or closes a cursor, the second when pieces outgrow the length announced for them.
constexpr int32_t kErrCancelled = 11010;
constexpr int32_t kErrPutBeyondLength = 11023;
// In state 8 no token has been handed out yet. State 9 follows a token and admits only SQLPutData,
// and state 10 follows an accepted piece or NULL and admits both SQLPutData and SQLParamData.
// SQLCancel tests 8 to 10 as a range, so the values must stay adjacent.
constexpr int32_t kStateNeedData = 8, kStateMustPut = 9, kStateCanPut = 10;

bool atExecution(SQLLEN length)
{
    // With the ODBC values -2 and -100, a length of -2 or of -120 (20 bytes announced) waits for
    // data, while SQL_NULL_DATA (-1), SQL_NTS (-3) and ordinary lengths do not.
    return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The value of a parameter's length field in the first parameter set, or 0.
SQLLEN lengthOf(const DescBlock &apd, const DescRecord &rec)
{
    // The offset is read afresh on each call, so the application's offset and length fields must
    // stay valid until the sequence ends.
    const SQLLEN offset = apd.bind_offset_ptr != nullptr ? *apd.bind_offset_ptr : 0;
    // The octet length pointer wins and the indicator serves only when it is null. With neither,
    // the result 0 means that the parameter does not wait.
    const SQLLEN *p = rec.octet_length_ptr != nullptr ? rec.octet_length_ptr : rec.indicator_ptr;
    if (p == nullptr)
        return 0;
    // The offset counts bytes, hence the step through a char pointer.
    return *reinterpret_cast<const SQLLEN *>(reinterpret_cast<const char *>(p) + offset);
}

bool waitsForData(StmtBlock *stmt, int32_t n)
{
    const DescBlock &apd = *stmt->desc.apd_in_use;
    // The const_cast is there only to call record(), and nothing is changed through it. A
    // parameter without a record counts as not waiting.
    const DescRecord *rec = const_cast<DescBlock &>(apd).record(n);
    return rec != nullptr && atExecution(lengthOf(apd, *rec));
}

void forgetPieces(StmtBlock *stmt)
{
    DescBlock &apd = *stmt->desc.apd_in_use;
    // This goes through all the records of the descriptor and not just those with a marker, so no
    // gathered value outlives the sequence.
    for (int32_t n = 1; n <= apd.count; ++n) {
        if (DescRecord *rec = apd.record(n)) {
            rec->work.clear();
            rec->work.shrink_to_fit();
            rec->exec_area[0] = 0;
            rec->exec_area[1] = 0;
        }
    }
    stmt->result.put_parameter = 0;
}

// Where a statement whose sequence failed or was cancelled stands afterwards.
void stateAfterSequence(StmtBlock *stmt)
{
    // A direct execution goes back to state 1. Any other entry returns to 3 or 2, depending on
    // whether the reply kept in exec describes a result set.
    if (stmt->exec.entry == kEntryExecDirect)
        stmt->state = 1;
    else
        stmt->state = stmt->exec.reply.result_set ? 3 : 2;
}

// Each call either hands out the next waiting parameter's token with kNeedData or, when none is
// left, executes. With parameters 1 and 3 of 3 waiting, the first call gives 1, the second starts
// at 2 and gives 3, and the third starts at 4 and executes.
int16_t paramData(StmtBlock *stmt, SQLPOINTER *token, int32_t &word)
{
    const int32_t state = stmt->state;
    if (state != kStateNeedData && state != kStateCanPut)
        return recordDriverError(stmt, kErrSequence, word);
    ResultState &r = stmt->result;
    const int32_t count = std::min<int32_t>(stmt->desc.apd_in_use->count, stmt->exec.markers);
    for (int32_t n = state == kStateNeedData ? 1 : r.put_parameter + 1; n <= count; ++n) {
        if (!waitsForData(stmt, n))
            continue;
        DescRecord *rec = stmt->desc.apd_in_use->record(n);
        // Leftovers must go before the first piece arrives: putData appends to work, and an old
        // NULL mark in exec_area[0] would make it turn pieces away.
        rec->work.clear();
        rec->exec_area[0] = 0;
        rec->exec_area[1] = 0;
        r.put_parameter = n;
        if (token != nullptr) {
            // The token is the bound data pointer moved by the bind offset. A null pointer stays
            // null and is not moved.
            const SQLLEN offset =
                stmt->desc.apd_in_use->bind_offset_ptr != nullptr ? *stmt->desc.apd_in_use->bind_offset_ptr : 0;
            *token = rec->data_ptr == nullptr ? nullptr : static_cast<char *>(rec->data_ptr) + offset;
        }
        // From here another SQLParamData is a sequence error until SQLPutData has given at least
        // one piece, even an empty one.
        stmt->state = kStateMustPut;
        return kNeedData;
    }
    // Every value is known: execute.
    r.put_executing = true;
    // The length fields still hold their at-execution values here, so without put_executing
    // dataAtExecNeeded would report the same parameters as waiting again.
    int16_t rc = executeStatement(stmt, stmt->exec.entry, word);
    r.put_executing = false;
    // The pieces are the parameter values, so they can go only after the execution, whether it
    // succeeded or not.
    forgetPieces(stmt);
    // A searched change that touched no row answers kNoData to an ODBC 3 application, but only
    // when the execution gave neither an error nor a word to report.
    if (rc == 0 && word == 0 && isOdbc3Application(stmt) && isSearchedChange(stmt) && stmt->exec.row_count == 0)
        rc = kNoData;
    // Only a failure resets the state here; kNoData is not negative and leaves it alone.
    if (rc < 0)
        stateAfterSequence(stmt);
    return rc;
}

int16_t putData(StmtBlock *stmt, SQLPOINTER data, SQLLEN length, int32_t &word)
{
    const int32_t state = stmt->state;
    if (state != kStateMustPut && state != kStateCanPut)
        return recordDriverError(stmt, kErrSequence, word);
    ResultState &r = stmt->result;
    DescBlock &apd = *stmt->desc.apd_in_use;
    DescRecord *rec = apd.record(r.put_parameter);
    // The length field is read again for every piece, so an application that overwrites it in
    // mid-sequence gets a sequence error.
    if (rec == nullptr || !waitsForData(stmt, r.put_parameter))
        return recordDriverError(stmt, kErrSequence, word);
    // NULL is kept as a mark in exec_area[0], and it counts as a value given, so SQLParamData may
    // follow.
    if (length == SQL_NULL_DATA) {
        rec->exec_area[0] = SQL_NULL_DATA;
        stmt->state = kStateCanPut;
        return 0;
    }
    // A NULL given first stays NULL.
    if (rec->exec_area[0] == SQL_NULL_DATA)
        return kNeedData;
    // A null pointer passes only with length 0, which is an empty piece. With SQL_NTS it is
    // refused here, before anything measures the text.
    if (data == nullptr && length != 0)
        return recordDriverError(stmt, kErrNullPointer, word);
    size_t piece = 0;
    if (length == SQL_NTS) {
        if (rec->concise_type == SQL_C_WCHAR) {
            const int32_t form = connectionOf(stmt)->wide_form;
            // Wide text is measured in the connection's form up to its zero unit and turned into
            // bytes: "abc" in form 2 gives 3 * 2 = 6. strlen would stop at the first zero byte
            // inside a character.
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
    const SQLLEN announced = lengthOf(apd, *rec);
    // The comparison is strict, so an announced length of 0 (-100) sets no limit, and neither does
    // SQL_DATA_AT_EXEC. For -120 the limit is 20: with 15 bytes held, a piece of 6 makes 21 and
    // fails before it is stored.
    if (announced < SQL_LEN_DATA_AT_EXEC_OFFSET) {
        const auto limit = static_cast<size_t>(SQL_LEN_DATA_AT_EXEC_OFFSET - announced);
        if (rec->work.size() + piece > limit) {
            discardRequest(connectionOf(stmt));
            return recordDriverError(stmt, kErrPutBeyondLength, word);
        }
    }
    const auto *bytes = static_cast<const unsigned char *>(data);
    rec->work.insert(rec->work.end(), bytes, bytes + piece);
    // The first slot holds the running total in bytes, so a single empty piece leaves 0, an empty
    // value and not NULL. The second holds the length argument of the latest piece as it was
    // passed, SQL_NTS included.
    rec->exec_area[0] = static_cast<int64_t>(rec->work.size());
    rec->exec_area[1] = length;
    stmt->state = kStateCanPut;
    return 0;
}

}  // namespace

namespace odbc {

// This only looks at the length fields; handing out tokens and changing the state is left to
// paramData.
bool dataAtExecNeeded(StmtBlock *stmt)
{
    if (stmt->result.put_executing)
        return false;
    // Only the statement's own markers: bindings beyond them may point at buffers the application has
    // given up.
    const int32_t count = std::min<int32_t>(stmt->desc.apd_in_use->count, stmt->exec.markers);
    for (int32_t n = 1; n <= count; ++n) {
        if (waitsForData(stmt, n))
            return true;
    }
    return false;
}

}  // namespace odbc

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
    // The connection stays locked until the return, through the execution that the last call of a
    // sequence performs.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc = paramData(stmt, token, word);
    return traceReturn(stmt, "SQLParamData", SQL_API_SQLPARAMDATA, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPutData(SQLHSTMT hstmt, SQLPOINTER data, SQLLEN length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    // The argument text is left empty, so the value's bytes do not appear in the trace.
    traceCall(stmt, "SQLPutData", SQL_API_SQLPUTDATA, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = putData(stmt, data, length, word);
    return traceReturn(stmt, "SQLPutData", SQL_API_SQLPUTDATA, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLCancel", SQL_API_SQLCANCEL, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    const int32_t state = stmt->state;
    // Outside these states and the ODBC 2 cursor case below, the call changes nothing on the
    // statement and rc stays 0.
    if (state >= kStateNeedData && state <= kStateCanPut) {
        forgetPieces(stmt);
        stateAfterSequence(stmt);
        rc = recordDriverError(stmt, kErrCancelled, word) > 0 ? 0 : -1;
    } else if (!isOdbc3Application(stmt) && state >= 4 && state <= 7) {
        DbcBlock *dbc = connectionOf(stmt);
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        // If closing fails, its own code is returned; the cancel message is recorded only after a
        // clean close.
        rc = closeStatement(stmt, word);
        if (rc == 0)
            rc = recordDriverError(stmt, kErrCancelled, word) > 0 ? 0 : -1;
    }
    return traceReturn(stmt, "SQLCancel", SQL_API_SQLCANCEL, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
