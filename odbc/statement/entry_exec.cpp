// SQLExecute, SQLExecDirect (narrow, A, W) and SQLNativeSql (narrow, A, W).
#include <mutex>
#include <string>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/sqlparse.h"
#include "odbc/statement/statement.h"

using namespace odbc;

namespace {

// Added to a function's ODBC number to form the trace id of its wide entry, so a trace tells the
// two forms apart: SQLExecDirect is 11, SQLExecDirectW is traced as 5011.
constexpr int kTraceWide = 5000;

// Whether a statement in its state may be executed: 0, or the driver error that refuses it. A statement
// run once by SQLExecDirect is not prepared, and only attribute 2265 lets SQLExecute run it again.
int32_t executeRefusal(const StmtBlock *stmt)
{
    // The prepared flag is kept apart from the state because a statement run by SQLExecDirect can
    // reach the same states without it.
    bool prepared = stmt->exec.prepared;
    bool again = stmt->desc.attr.flag2265 != 0;
    int32_t state = stmt->state;
    if (state == 1)
        return again ? 0 : kErrSequence;
    // This test has to stand before the one for state 5: a statement in state 8 or above would
    // otherwise be refused with the cursor state error instead of the sequence error.
    if (state >= 8)
        return prepared ? kErrSequence : (again ? 0 : kErrSequence);
    if (!prepared)
        return again ? 0 : kErrSequence;
    // A prepared statement with state 5 or above is let through only by the attribute; execute
    // then closes its earlier result before it runs again.
    if (state >= 5)
        return again ? 0 : kErrCursorState;
    return 0;
}

// A searched UPDATE or DELETE that changed no row answers SQL_NO_DATA to an ODBC 3 application.
int16_t noDataRule(StmtBlock *stmt, int16_t rc, int32_t word)
{
    // Both rc and word must still be zero, so an outcome that already carries a code is passed on
    // unchanged. An UPDATE that matched 0 rows gives SQL_NO_DATA (100) here, while an ODBC 2
    // application gets 0 for it.
    if (rc == 0 && word == 0 && isOdbc3Application(stmt) && isSearchedChange(stmt) && stmt->exec.row_count == 0)
        return kNoData;
    return rc;
}

// Runs a prepared statement. The caller must have validated the handle, since the connection is
// reached through it without another check.
SQLRETURN execute(StmtBlock *stmt)
{
    traceCall(stmt, "SQLExecute", SQL_API_SQLEXECUTE, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    DbcBlock *dbc = connectionOf(stmt);
    // The mutex belongs to the connection, so calls on its other statements wait. It is recursive,
    // so the same thread may take it again further down.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc;
    if (int32_t refusal = executeRefusal(stmt); refusal != 0) {
        rc = recordDriverError(stmt, refusal, word);
    } else {
        // States 4 to 7 still hold something of the previous execution, which is closed before the
        // new one starts. A prepared statement in state 4 gets here without the attribute.
        if (stmt->state >= 4 && stmt->state <= 7)
            closeStatement(stmt, word);
        rc = executeStatement(stmt, kEntryExecute, word);
    }
    stmt->exec.executed = true;
    rc = noDataRule(stmt, rc, word);
    return traceReturn(stmt, "SQLExecute", SQL_API_SQLEXECUTE, setInfoReturn(stmt, rc, word));
}

// SQLExecDirect on a statement text in the database code set.
SQLRETURN execDirectBody(StmtBlock *stmt, const std::string *text, SQLINTEGER length, int32_t word, int traceId)
{
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    // A negative word means that the text's conversion failed and recorded its error, so the
    // checks are skipped and rc becomes -1. checkPrepare is given the application's own length,
    // because the converted text no longer shows whether that length was valid.
    int16_t rc = word < 0 ? int16_t{-1} : checkPrepare(stmt, text != nullptr, length, word);
    // The -1 was only a signal from the caller; it is reset so that setInfoReturn does not take it
    // for a result word.
    word = word < 0 ? 0 : word;
    if (rc == 0) {
        // The new text may have other parameters, so an earlier text's parameter description must
        // not be taken for its own.
        stmt->exec.params_described = false;
        // The size is that of the converted text. The application's length may be SQL_NTS (-3) and
        // counts units of another code set.
        rc = execDirect(stmt, text->c_str(), static_cast<int64_t>(text->size()), word);
        // The statement stays executed, so SQLRowCount answers its 0 as after SQLExecute.
        rc = noDataRule(stmt, rc, word);
    }
    return traceReturn(stmt, "SQLExecDirect", traceId, setInfoReturn(stmt, rc, word));
}

// Shared by SQLExecDirect and SQLExecDirectA. The diagnostics are cleared before the text is
// converted, since the conversion may record an error that the application has to find afterwards.
SQLRETURN execDirectNarrow(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLExecDirect", SQL_API_SQLEXECDIRECT, traceText(text, length));
    clearDiagnostics(stmt);
    int32_t word = 0;
    std::string converted;
    bool ok = narrowStatementText(stmt, text, length, converted, word);
    // A null text is passed on as a null pointer, not as an empty string, so that checkPrepare can
    // tell the two apart; a failed conversion is passed on as word -1.
    return execDirectBody(stmt, text != nullptr ? &converted : nullptr, length, ok ? word : -1, SQL_API_SQLEXECDIRECT);
}

// SQLNativeSql: the translation of a text's escape sequences; the connection's narrow or wide form (whose
// room is in characters, where the result writers count bytes).
SQLRETURN nativeSql(SQLHDBC hdbc, bool wide, const void *text, SQLINTEGER length, void *out, SQLINTEGER room,
                    SQLINTEGER *outLength)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    // With two-byte units a room of 10 characters becomes 20 bytes. A negative room is left as it
    // is, for the check below to refuse.
    if (wide && room > 0)
        room *= static_cast<SQLINTEGER>(codeset::unitSize(dbc->wide_form));
    int traceId = wide ? kTraceWide + SQL_API_SQLNATIVESQL : SQL_API_SQLNATIVESQL;
    traceCall(dbc, "SQLNativeSql", traceId, L"");
    clearDiagnostics(dbc);
    int32_t word = 0;
    int16_t rc = 0;
    std::wstring source;
    // The first failing check decides the error. A negative room matters only when there is a
    // buffer, and the converters' error codes have the opposite sign of the driver's error
    // numbers, hence the negation.
    if (length < 0 && length != SQL_NTS)
        rc = recordDriverError(dbc, kErrLength, word);
    else if (text == nullptr)
        rc = recordDriverError(dbc, kErrNullPointer, word);
    else if (room < 0 && out != nullptr)
        rc = recordDriverError(dbc, kErrLength, word);
    else if (int32_t error = wide ? wideArgument(dbc->wide_form, static_cast<const SQLWCHAR *>(text), length, source)
                                  : narrowArgument(codeSetsOf(dbc), static_cast<const SQLCHAR *>(text), length, source);
             error != 0)
        rc = recordDriverError(dbc, -error, word);
    if (rc == 0) {
        // The parser works on bytes: the driver string goes through UTF-8 and comes back the same way.
        ParsedStatement parsed;
        std::string utf8 = codeset::toUtf8(source);
        if (int32_t error = parseStatement(utf8, parsed); error != 0) {
            rc = recordDriverErrorEx(dbc, error, kDetailEscape, word);
        } else {
            std::wstring translated = codeset::fromUtf8(parsed.text);
            SQLLEN full = 0;
            bool cut = false;
            // With a buffer, the writers fill it and tell whether the text was cut. Without one,
            // or with room 0, nothing is written and the length is measured instead.
            if (out != nullptr && room > 0) {
                cut = wide ? wideResult(dbc->wide_form, translated, out, room, full)
                           : narrowResult(codeSetsOf(dbc), translated, static_cast<SQLCHAR *>(out), room, full);
            } else {
                std::string measured;
                codeset::toClient(codeSetsOf(dbc), translated, measured);
                // The wide length is put in bytes here because the division below turns it back
                // into characters: 12 characters of two bytes are 24 here and 12 for the
                // application.
                full = wide ? static_cast<SQLLEN>(translated.size() * codeset::unitSize(dbc->wide_form))
                            : static_cast<SQLLEN>(measured.size());
                // A buffer with room 0 counts as truncated, whereas a null buffer is a plain
                // question for the length and gives no warning.
                cut = out != nullptr;
            }
            if (outLength != nullptr)
                *outLength = static_cast<SQLINTEGER>(wide ? full / static_cast<SQLLEN>(codeset::unitSize(dbc->wide_form)) : full);
            if (cut)
                rc = recordDriverError(dbc, kErrTruncated, word);
        }
    }
    return traceReturn(dbc, "SQLNativeSql", traceId, setInfoReturn(dbc, rc, word));
}

}  // namespace

extern "C" {

// Takes no text, so there is one entry for narrow and wide applications.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    return execute(static_cast<StmtBlock *>(hstmt));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    return execDirectNarrow(hstmt, text, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLExecDirectA(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    return execDirectNarrow(hstmt, text, length);
}

// Differs from the narrow entry in how the text is converted and traced; from execDirectBody on,
// both take the same path.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT hstmt, SQLWCHAR *text, SQLINTEGER length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLExecDirectW", kTraceWide + SQL_API_SQLEXECDIRECT, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    std::string converted;
    bool ok = wideStatementText(stmt, text, length, converted, word);
    return execDirectBody(stmt, text != nullptr ? &converted : nullptr, length, ok ? word : -1,
                          kTraceWide + SQL_API_SQLEXECDIRECT);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC hdbc, SQLCHAR *text, SQLINTEGER length, SQLCHAR *out,
                                               SQLINTEGER room, SQLINTEGER *outLength)
{
    return nativeSql(hdbc, false, text, length, out, room, outLength);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLNativeSqlA(SQLHDBC hdbc, SQLCHAR *text, SQLINTEGER length, SQLCHAR *out,
                                                SQLINTEGER room, SQLINTEGER *outLength)
{
    return nativeSql(hdbc, false, text, length, out, room, outLength);
}

// Here length, room and outLength count characters, not bytes; nativeSql does the scaling.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC hdbc, SQLWCHAR *text, SQLINTEGER length, SQLWCHAR *out,
                                                SQLINTEGER room, SQLINTEGER *outLength)
{
    return nativeSql(hdbc, true, text, length, out, room, outLength);
}

}  // extern "C"
