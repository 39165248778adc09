// SQLPrepare (narrow, A, W), SQLBindParameter, SQLNumParams, SQLDescribeParam, and SQLSetCursorName and
// SQLGetCursorName (narrow, A, W).
#include <algorithm>
#include <mutex>
#include <string>

#include "odbc/descriptors/descriptor.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/literal_retry.h"
#include "odbc/statement/statement.h"
#include "odbc/types/sqltypes_table.h"

using namespace odbc;

namespace odbc {

// The statement text as the trace shows it. A null pointer is answered here, so that narrowBytes
// is not given one.
std::wstring traceText(const SQLCHAR *text, SQLINTEGER length)
{
    if (text == nullptr)
        return L"(null)";
    return narrowBytes(text, length);
}

// Converts in two steps, from the application's narrow code set to the driver's wide string and
// from there to the database's code set. False means that an error has been recorded; callers then
// pass word -1 to the body they share with the wide entry.
bool narrowStatementText(StmtBlock *stmt, const SQLCHAR *text, SQLINTEGER length, std::string &out, int32_t &word)
{
    out.clear();
    // A null text or a bad length is not an error yet: out stays empty and the result is true, so
    // that checkPrepare reports it after its state checks. SQL_NTS (-3) is the one negative length
    // that is converted.
    if (text == nullptr || (length < 0 && length != SQL_NTS))
        return true;
    std::wstring driver;
    int32_t rc = narrowArgument(codeSetsOf(stmt), text, length, driver);
    if (rc == 0)
        rc = codeset::toDatabase(codeSetsOf(stmt), driver, out);
    // Either step may have failed; the codes come back with the opposite sign of the driver's
    // error numbers.
    if (rc != 0) {
        recordDriverError(stmt, -rc, word);
        return false;
    }
    return true;
}

// The wide counterpart of narrowStatementText, with the same results for null and bad lengths. The
// first step reads the text in the connection's wide form; the second step is the same.
bool wideStatementText(StmtBlock *stmt, const SQLWCHAR *text, SQLINTEGER length, std::string &out, int32_t &word)
{
    out.clear();
    if (text == nullptr || (length < 0 && length != SQL_NTS))
        return true;
    std::wstring driver;
    int32_t rc = wideArgument(connectionOf(stmt)->wide_form, text, length, driver);
    if (rc == 0)
        rc = codeset::toDatabase(codeSetsOf(stmt), driver, out);
    if (rc != 0) {
        recordDriverError(stmt, -rc, word);
        return false;
    }
    return true;
}

// Decides whether a statement may take a new text, for SQLPrepare and SQLExecDirect alike. The
// state is judged before the arguments, and the closing comes last, so that a refused call leaves
// the statement as it was. The caller holds the connection's mutex.
int16_t checkPrepare(StmtBlock *stmt, bool haveText, SQLINTEGER length, int32_t &word)
{
    int32_t state = stmt->state;
    // State 0 is answered without recording a diagnostic.
    if (state == 0)
        return kInvalidHandle;
    // The higher range is tested first, since state 8 would also pass the test for 5 and get the
    // wrong error.
    if (state >= 8)
        return recordDriverError(stmt, kErrSequence, word);
    if (state >= 5)
        return recordDriverError(stmt, kErrCursorState, word);
    if (!haveText)
        return recordDriverError(stmt, kErrNullPointer, word);
    // An empty text with length 0 is refused as well as lengths such as -1; SQL_NTS passes.
    if (length != SQL_NTS && length < 1)
        return recordDriverError(stmt, kErrLength, word);
    // A positive result of the close is turned into 0, because the callers go on only when they
    // get exactly 0.
    if (state == 4)
        return closeStatement(stmt, word) < 0 ? int16_t{-1} : int16_t{0};
    return 0;
}

}  // namespace odbc

namespace {

constexpr int kTraceWide = 5000;
// Driver error numbers, which recordDriverError takes as positive values.
constexpr int32_t kErrParamNumber = 11074, kErrScale = 11075, kErrPrecisionScale = 11084, kErrParamType = 11085,
                  kErrParamRange = 11103, kErrNoCursorName = 11070, kErrCursorNameLength = 11034,
                  kErrDuplicateCursor = 11036, kErrCursorNameMissing = 11118;
// The longest cursor name in characters: the short limit holds for servers below version 900, the
// long one from 900 on.
constexpr size_t kShortIdentifier = 18, kLongIdentifier = 128;

// The part of SQLPrepare that the narrow and wide entries share. As in execDirectBody, a negative
// word says that the conversion has already failed and recorded its error.
SQLRETURN prepareBody(StmtBlock *stmt, const std::string *text, SQLINTEGER length, int32_t word, int traceId)
{
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int16_t rc = word < 0 ? int16_t{-1} : checkPrepare(stmt, text != nullptr, length, word);
    word = word < 0 ? 0 : word;
    if (rc == 0) {
        rc = prepareStatement(stmt, text->c_str(), static_cast<int64_t>(text->size()), word);
        // A failed prepare goes through retryLiterals before its outcome is kept, so the prepared
        // flag must be set after this call.
        if (rc < 0)
            retryLiterals(stmt, true, rc, word);
        // Success with a warning counts as prepared. A failed prepare clears the flag, so
        // SQLExecute does not run an earlier text by mistake; a call that checkPrepare refused
        // does not come here and leaves the flag alone.
        stmt->exec.prepared = rc >= 0;
        stmt->exec.executed = true;
    }
    return traceReturn(stmt, "SQLPrepare", traceId, setInfoReturn(stmt, rc, word));
}

// Shared by SQLPrepare and SQLPrepareA; the handle is validated before the cast, and the
// diagnostics are cleared before the conversion can record one.
SQLRETURN prepareNarrow(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLPrepare", SQL_API_SQLPREPARE, traceText(text, length));
    clearDiagnostics(stmt);
    int32_t word = 0;
    std::string converted;
    bool ok = narrowStatementText(stmt, text, length, converted, word);
    return prepareBody(stmt, text != nullptr ? &converted : nullptr, length, ok ? word : -1, SQL_API_SQLPREPARE);
}

// Whether a parameter may be bound with a null value pointer, because its indicator promises no
// data in the buffer. Values at or below SQL_LEN_DATA_AT_EXEC_OFFSET (-100) announce data at
// execution with a length: 50 bytes are written as -150. An indicator of 0 or more gives false.
bool indicatesNoData(const SQLLEN *indicator)
{
    return indicator == nullptr || *indicator == SQL_NULL_DATA || *indicator == SQL_DATA_AT_EXEC ||
           *indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The SQL type an implementation record keeps for a parameter's type: the wide character types as their
// narrow forms, since the driver converts the text itself.
int16_t implementationType(int16_t sqlType)
{
    switch (sqlType) {
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WCHAR: return SQL_CHAR;
    default: return sqlType;
    }
}

// Whether a buffer length of -1 is replaced by the column size for this C type; bindParameter uses
// 0 for the types not listed.
bool takesColumnSizeAsLength(int16_t cType)
{
    constexpr int16_t kTypes[] = {SQL_C_CHAR, SQL_NUMERIC, SQL_DECIMAL, SQL_VARCHAR, SQL_C_DEFAULT, SQL_C_BINARY,
                                  SQL_C_WCHAR, -100, -101};
    return std::find(std::begin(kTypes), std::end(kTypes), cType) != std::end(kTypes);
}

// Writes one binding into two descriptors: the application's buffers into the APD record, the SQL
// type and its measures into the IPD record. The arguments are checked first, then the records are
// made, the types set and the remaining fields filled. The caller holds the connection's mutex.
int16_t bindParameter(StmtBlock *stmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                      SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits, SQLPOINTER value,
                      SQLLEN bufferLength, SQLLEN *indicator, int32_t &word)
{
    if (stmt->state == 0)
        return kInvalidHandle;
    if (stmt->state >= 8)
        return recordDriverError(stmt, kErrSequence, word);
    if (number == 0)
        return recordDriverError(stmt, kErrParamNumber, word);
    if (ioType != SQL_PARAM_INPUT && ioType != SQL_PARAM_INPUT_OUTPUT && ioType != SQL_PARAM_OUTPUT)
        return recordDriverError(stmt, kErrParamType, word);
    // The indicator is read at the time of binding, so it must already hold its value when the
    // value pointer is null.
    if (value == nullptr && !indicatesNoData(indicator))
        return recordDriverError(stmt, kErrNullPointer, word);
    DescBlock *apd = stmt->desc.apd_in_use;
    DescBlock *ipd = &stmt->desc.ipd;
    // Both records must exist before a type is set in them or they are indexed by number further
    // down.
    if (int16_t rc = assertDescRecords(stmt, apd, number, word); rc < 0)
        return rc;
    if (int16_t rc = assertDescRecords(stmt, ipd, number, word); rc < 0)
        return rc;
    // The same fault has another error number for an ODBC 3 application than for an older one.
    if (digits < 0 && (sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL))
        return recordDriverError(stmt, isOdbc3Application(stmt) ? kErrPrecisionScale : kErrScale, word);
    int16_t kept = implementationType(sqlType);
    SQLLEN octets = bufferLength;
    // With -1, a SQL_C_CHAR buffer for a column size of 20 gets 20 octets, and SQL_C_LONG gets 0.
    if (bufferLength == -1) {
        // Fixed-size C types are read by their own size.
        octets = takesColumnSizeAsLength(cType) ? static_cast<SQLLEN>(columnSize) : 0;
    }
    // A given length of -5 is refused while SQL_NTS (-3) passes; -1 has been replaced above.
    if (octets < 0 && octets != SQL_NTS && bufferLength != -1)
        return recordDriverError(stmt, kErrLength, word);
    // The types are set before the lengths, precision and scale, because setting a type may also
    // change fields that depend on it.
    if (int16_t rc = setDescTypeField(stmt, apd, number, cType, -1, word); rc < 0)
        return rc;
    if (int16_t rc = setDescTypeField(stmt, ipd, number, kept, -1, word); rc < 0)
        return rc;
    // The count is raised but not lowered: binding parameter 2 after parameter 5 leaves it at 5.
    if (apd->count < number)
        forceRecordCount(stmt, apd, number, word);
    if (ipd->count < number)
        forceRecordCount(stmt, ipd, number, word);
    // The references are taken after the calls above, which may enlarge the record storage and so
    // move the records.
    DescRecord &arec = apd->records[number];
    DescRecord &irec = ipd->records[number];
    arec.data_ptr = value;
    // SQLBindParameter has one argument for the indicator and the length, so both descriptor
    // fields point to the same variable.
    arec.indicator_ptr = indicator;
    arec.octet_length_ptr = indicator;
    arec.octet_length = octets;
    // Drops what an earlier binding or execution of this parameter left in the record.
    arec.work.clear();
    arec.exec_area[0] = 0;
    irec.parameter_type = ioType;
    irec.data_ptr = nullptr;
    // For these types the column size is a precision and the record's length is not overwritten
    // with it.
    bool precisionOnly = sqlType == SQL_NUMERIC || sqlType == SQL_DECIMAL || sqlType == SQL_FLOAT ||
                         sqlType == SQL_REAL || sqlType == SQL_DOUBLE;
    // The field has 16 bits: a column size of 100000 is kept as 32767 here, while the length of a
    // character type below keeps the full value.
    irec.precision = static_cast<int16_t>(std::min<SQLULEN>(columnSize, INT16_MAX));
    if (!precisionOnly)
        irec.length = static_cast<SQLLEN>(columnSize);
    irec.scale = digits;
    // describeParam looks for this 1 and then answers from the binding instead of from the
    // server's type.
    irec.engine_word1 = 1;  // filled by the application
    return 0;
}

// The description of parameter n: from what the application bound, else from the server.
int16_t describeParam(StmtBlock *stmt, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                      SQLSMALLINT *nullable, int32_t &word)
{
    if (stmt->state == 0)
        return kInvalidHandle;
    if (stmt->state == 1 || stmt->state > 7)
        return recordDriverError(stmt, kErrSequence, word);
    // The inputs are described before the number is checked, so that the check uses the count as
    // it stands afterwards.
    if (int16_t rc = describeInputs(stmt, word); rc < 0)
        return rc;
    DescBlock &ipd = stmt->desc.ipd;
    if (number == 0 || number > ipd.count)
        return recordDriverError(stmt, kErrParamRange, word);
    DescRecord &rec = ipd.records[number];
    bool byApplication = rec.engine_word1 == 1;
    // A server type that the table does not know is answered as VARCHAR with size 0 and scale 0.
    const TypeDef *def = byApplication ? nullptr : typeOfServerType(rec.server_type);
    int16_t sqlType = byApplication ? rec.concise_type : (def != nullptr ? def->sql_type : SQL_VARCHAR);
    // The larger of the two is taken because bindParameter clamps the precision: a bound VARCHAR
    // of 100000 has length 100000 and precision 32767, and 100000 is answered.
    SQLULEN columnSize = byApplication ? static_cast<SQLULEN>(std::max<SQLLEN>(rec.length, rec.precision)) : 0;
    int16_t scale = byApplication ? rec.scale : 0;
    if (!byApplication && def != nullptr) {
        // The definition's functions read a whole record, so they get a copy with the definition
        // set; the IPD's record itself is not changed by a question.
        DescRecord probe = rec;
        probe.type_def = def;
        // A negative precision is answered as 0, since the size is unsigned and would otherwise
        // become huge.
        if (def->precision != nullptr)
            columnSize = static_cast<SQLULEN>(std::max(def->precision(probe), 0));
        if (def->scale != nullptr)
            scale = static_cast<int16_t>(def->scale(probe));
        // A long value has no size an application could make a buffer of: 0 says the size is unknown,
        // so that applications send such a value at execution time instead of allocating 2 GB per row.
        if (sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY)
            columnSize = 0;
    }
    // Applies to types that came from the server; a type that the application bound itself is not
    // widened.
    if (!byApplication && connectionOf(stmt)->info.report_char_as_wide != 0) {
        if (sqlType == SQL_CHAR)
            sqlType = SQL_WCHAR;
        else if (sqlType == SQL_VARCHAR)
            sqlType = SQL_WVARCHAR;
        else if (sqlType == SQL_LONGVARCHAR)
            sqlType = SQL_WLONGVARCHAR;
    }
    // Each output pointer may be null, and what it asks for is then left out.
    if (type != nullptr)
        *type = reportedType(isOdbc3Application(stmt), sqlType);
    if (size != nullptr)
        *size = columnSize;
    if (digits != nullptr)
        *digits = scale;
    // Until the server has described the parameter its nullability is unknown; after that the
    // lowest bit of the flags tells that NULL is accepted.
    if (nullable != nullptr)
        *nullable = rec.described != 0 ? ((rec.server_flags & 1) != 0 ? SQL_NULLABLE : SQL_NO_NULLS) : SQL_NULLABLE_UNKNOWN;
    return 0;
}

// Names a statement's cursor. The caller must hold the connection's mutex, because the search for
// duplicates walks the connection's statement list.
int16_t setCursorName(StmtBlock *stmt, const std::wstring &name, int32_t &word)
{
    if (stmt->state == 0)
        return kInvalidHandle;
    // From state 4 on the name can no longer be changed; the two ranges differ in the error they
    // record.
    if (stmt->state >= 4 && stmt->state <= 7)
        return recordDriverError(stmt, kErrCursorState, word);
    if (stmt->state >= 8)
        return recordDriverError(stmt, kErrSequence, word);
    DbcBlock *dbc = connectionOf(stmt);
    size_t limit = dbc->server_version >= 900 ? kLongIdentifier : kShortIdentifier;
    // Counted in characters of the driver's string, not in the application's bytes: 129 are too
    // many for a server of version 900, and 19 for an older one.
    if (name.size() > limit)
        return recordDriverError(stmt, kErrCursorNameLength, word);
    // Names are compared exactly, case included. The statement itself is left out, so setting its
    // present name again succeeds.
    for (StmtBlock *other : dbc->statements)
        if (other != stmt && other->cursor_name == name)
            return recordDriverError(stmt, kErrDuplicateCursor, word);
    stmt->cursor_name = name;
    return 0;
}

// Shared by the narrow and wide entries. The name is checked and converted without the lock, which
// is taken just for the duplicate search and the assignment.
SQLRETURN setCursorNameEntry(SQLHSTMT hstmt, bool wide, const void *name, SQLSMALLINT length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    int traceId = wide ? kTraceWide + SQL_API_SQLSETCURSORNAME : SQL_API_SQLSETCURSORNAME;
    traceCall(stmt, "SQLSetCursorName", traceId, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc;
    std::wstring text;
    if (name == nullptr) {
        rc = recordDriverError(stmt, kErrCursorNameMissing, word);
    } else if (length == 0 || (length < 0 && length != SQL_NTS)) {
        rc = recordDriverError(stmt, kErrLength, word);
    } else if (int32_t error = wide ? wideArgument(connectionOf(stmt)->wide_form, static_cast<const SQLWCHAR *>(name),
                                                   length, text)
                                    : narrowArgument(codeSetsOf(stmt), static_cast<const SQLCHAR *>(name), length, text);
               error != 0) {
        rc = recordDriverError(stmt, -error, word);
    } else {
        std::lock_guard<std::recursive_mutex> lock(connectionOf(stmt)->mutex);
        rc = setCursorName(stmt, text, word);
    }
    return traceReturn(stmt, "SQLSetCursorName", traceId, setInfoReturn(stmt, rc, word));
}

// Copies out the name set with SQLSetCursorName; a statement without one gets an error, not an
// empty string. Unlike SQLNativeSql, a null buffer is refused, so the length cannot be asked for
// alone.
SQLRETURN getCursorNameEntry(SQLHSTMT hstmt, bool wide, void *buffer, SQLSMALLINT room, SQLSMALLINT *length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    int traceId = wide ? kTraceWide + SQL_API_SQLGETCURSORNAME : SQL_API_SQLGETCURSORNAME;
    traceCall(stmt, "SQLGetCursorName", traceId, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    if (stmt->state >= 8)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (stmt->cursor_name.empty())
        rc = recordDriverError(stmt, kErrNoCursorName, word);
    else if (buffer == nullptr)
        rc = recordDriverError(stmt, kErrNullPointer, word);
    else if (room < 1)
        rc = recordDriverError(stmt, kErrLength, word);
    if (rc == 0) {
        DbcBlock *dbc = connectionOf(stmt);
        SQLLEN full = 0;
        // The writer counts bytes and the application characters: with two-byte units a room of 19
        // becomes 38, and the length is divided by 2 on the way back.
        size_t unit = codeset::unitSize(dbc->wide_form);
        bool cut = wide ? wideResult(dbc->wide_form, stmt->cursor_name, buffer, room * static_cast<SQLLEN>(unit), full)
                        : narrowResult(codeSetsOf(stmt), stmt->cursor_name, static_cast<SQLCHAR *>(buffer), room, full);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(wide ? full / static_cast<SQLLEN>(unit) : full);
        // The length has already been stored at this point, so the application gets it together
        // with the truncation warning.
        if (cut)
            rc = recordDriverError(stmt, kErrTruncated, word);
    }
    return traceReturn(stmt, "SQLGetCursorName", traceId, setInfoReturn(stmt, rc, word));
}

}  // namespace

// Defined outside the unnamed namespace so that other sources can bind through the same path. The
// lock is held for the whole binding, as both descriptors are changed together.
SQLRETURN odbc::bindParameterCall(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                                  SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits, SQLPOINTER value,
                                  SQLLEN bufferLength, SQLLEN *indicator)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLBindParameter", SQL_API_SQLBINDPARAMETER, L"parameter " + std::to_wstring(number));
    clearDiagnostics(stmt);
    int32_t word = 0;
    std::lock_guard<std::recursive_mutex> lock(connectionOf(stmt)->mutex);
    int16_t rc = bindParameter(stmt, number, ioType, cType, sqlType, columnSize, digits, value, bufferLength,
                               indicator, word);
    return traceReturn(stmt, "SQLBindParameter", SQL_API_SQLBINDPARAMETER, setInfoReturn(stmt, rc, word));
}

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    return prepareNarrow(hstmt, text, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPrepareA(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER length)
{
    return prepareNarrow(hstmt, text, length);
}

// Converts with the connection's wide form and is traced under its own id, without the text; the
// rest is shared with the narrow entry.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT hstmt, SQLWCHAR *text, SQLINTEGER length)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLPrepareW", kTraceWide + SQL_API_SQLPREPARE, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    std::string converted;
    bool ok = wideStatementText(stmt, text, length, converted, word);
    return prepareBody(stmt, text != nullptr ? &converted : nullptr, length, ok ? word : -1,
                       kTraceWide + SQL_API_SQLPREPARE);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ioType,
                                                   SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN columnSize,
                                                   SQLSMALLINT digits, SQLPOINTER value, SQLLEN bufferLength,
                                                   SQLLEN *indicator)
{
    return bindParameterCall(hstmt, number, ioType, cType, sqlType, columnSize, digits, value, bufferLength, indicator);
}

// Answers from the IPD's record count without a request to the server. A null count pointer is
// accepted, and a statement in state 1 or from 8 on gets the sequence error.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT *count)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLNumParams", SQL_API_SQLNUMPARAMS, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    int16_t rc = 0;
    if (stmt->state == 1 || stmt->state >= 8)
        rc = recordDriverError(stmt, kErrSequence, word);
    else if (count != nullptr)
        *count = stmt->desc.ipd.count;
    return traceReturn(stmt, "SQLNumParams", SQL_API_SQLNUMPARAMS, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT *type,
                                                   SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLDescribeParam", SQL_API_SQLDESCRIBEPARAM, L"parameter " + std::to_wstring(number));
    clearDiagnostics(stmt);
    int32_t word = 0;
    // The lock comes before describeParam because describeInputs may have to use the connection.
    std::lock_guard<std::recursive_mutex> lock(connectionOf(stmt)->mutex);
    int16_t rc = describeParam(stmt, number, type, size, digits, nullable, word);
    return traceReturn(stmt, "SQLDescribeParam", SQL_API_SQLDESCRIBEPARAM, setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT hstmt, SQLCHAR *name, SQLSMALLINT length)
{
    return setCursorNameEntry(hstmt, false, name, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetCursorNameA(SQLHSTMT hstmt, SQLCHAR *name, SQLSMALLINT length)
{
    return setCursorNameEntry(hstmt, false, name, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLSetCursorNameW(SQLHSTMT hstmt, SQLWCHAR *name, SQLSMALLINT length)
{
    return setCursorNameEntry(hstmt, true, name, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT hstmt, SQLCHAR *name, SQLSMALLINT room,
                                                   SQLSMALLINT *length)
{
    return getCursorNameEntry(hstmt, false, name, room, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetCursorNameA(SQLHSTMT hstmt, SQLCHAR *name, SQLSMALLINT room,
                                                    SQLSMALLINT *length)
{
    return getCursorNameEntry(hstmt, false, name, room, length);
}

// Room and length count characters here; getCursorNameEntry turns them into bytes and back.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetCursorNameW(SQLHSTMT hstmt, SQLWCHAR *name, SQLSMALLINT room,
                                                    SQLSMALLINT *length)
{
    return getCursorNameEntry(hstmt, true, name, room, length);
}

}  // extern "C"
