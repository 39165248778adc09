// SQLGetDiagRec and SQLGetDiagField in their narrow, A and W forms.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"

using namespace odbc;

namespace {

// Answers an application's questions about the diagnostics stored in a handle, without adding
// records of its own. The exported functions wrap the caller's buffer as narrow or wide and pass
// through a tracing layer to one of two work functions. These validate the handle, lock its mutex,
// pick a record by its rank number and copy the values out. Text takes a common path: it is
// widened from UTF-8, then putText converts it to the buffer's encoding and reports whether it was
// cut. The units of lengths differ between the two calls, so each work function does its own
// length handling.
constexpr std::string_view kConnectionName = "Tessaran ODBC 3.0 Driver";
constexpr std::string_view kOdbcOrigin = "ODBC 3.0";
constexpr std::string_view kIsoOrigin = "ISO 9075";
constexpr SQLSMALLINT kCursorRowCount = -1249, kRowNumber = -1248, kColumnNumber = -1247;
constexpr SQLSMALLINT kBareMessage = 15, kIsamCode = 13, kXaCode = 14;
constexpr int kTraceDiagField = 6010, kTraceDiagRec = 6011;

// The full five-character states whose subclass is answered as ODBC's own. The array size must
// match the list: a larger number would still compile and leave empty entries at the end.
constexpr std::array<std::string_view, 31> kOdbcSubclasses = {
    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01", "25S02",
    "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098", "HY099",
    "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01",
};

struct DynamicFunction {
    int32_t code;
    std::string_view text;
};
constexpr DynamicFunction kDynamicFunctions[] = {
    {85, "SELECT CURSOR"}, {19, "DELETE WHERE"}, {50, "INSERT"}, {82, "UPDATE WHERE"}, {77, "CREATE TABLE"},
    {32, "DROP TABLE"}, {-1, "CREATE INDEX"}, {-2, "DROP INDEX"}, {48, "GRANT"}, {59, "REVOKE"},
    {4, "ALTER TABLE"}, {84, "CREATE VIEW"}, {36, "DROP VIEW"}, {7, "CALL"}, {38, "DYNAMIC DELETE CURSOR"},
    {81, "DYNAMIC UPDATE CURSOR"},
};

std::string_view dynamicFunctionText(int32_t code)
{
    for (const DynamicFunction &f : kDynamicFunctions) {
        if (f.code == code)
            return f.text;
    }
    // An unlisted code, such as the 0 a header starts with, gives an empty text rather than an
    // error.
    return {};
}

// Only the first two characters decide: "IM002" answers "ODBC 3.0", "HY000" answers "ISO 9075".
std::string_view classOrigin(const char *state) { return std::strncmp(state, "IM", 2) == 0 ? kOdbcOrigin : kIsoOrigin; }

std::string_view subclassOrigin(const char *state)
{
    if (std::strncmp(state, "IM", 2) == 0)
        return kOdbcOrigin;
    // The view takes exactly five characters, so state must hold at least that many. "HYT00" is
    // listed and answers "ODBC 3.0" although its class origin is "ISO 9075"; "42000" is not listed
    // and answers "ISO 9075".
    bool listed = std::find(kOdbcSubclasses.begin(), kOdbcSubclasses.end(), std::string_view(state, 5)) != kOdbcSubclasses.end();
    return listed ? kOdbcOrigin : kIsoOrigin;
}

int32_t formOf(HandleHeader *h)
{
    // The connection's form goes first; a handle without a connection takes that of the
    // environment found by following the owners upwards.
    if (DbcBlock *dbc = connectionOf(h); dbc != nullptr)
        return dbc->wide_form;
    for (HandleHeader *p = h; p != nullptr; p = p->owner) {
        if (p->type == kEnvHandle)
            return static_cast<EnvBlock *>(p)->wide_form;
    }
    return kFormUcs2;
}

// Where text results go: a narrow buffer (lengths in characters) or a wide one in a form (bytes).
struct TextTarget {
    bool wide;
    // Read only when wide is set; a narrow target may carry any value here.
    int32_t form;
    void *buffer;
    SQLLEN room;  // narrow: characters; wide: bytes
};

// Copies text to the target: 1 when it was cut; full receives its length (characters or bytes).
SQLRETURN putText(const HandleHeader *h, const TextTarget &target, std::wstring_view text, SQLLEN &full)
{
    bool cut = target.wide ? wideResult(target.form, text, target.buffer, target.room, full)
                           : narrowResult(codeSetsOf(h), text, static_cast<SQLCHAR *>(target.buffer), target.room, full);
    // A call without a buffer only asks for the length, so text that did not fit is no warning
    // then.
    return cut && target.buffer != nullptr ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Record texts are UTF-8.
std::wstring wide(std::string_view text) { return codeset::fromUtf8(text); }

SQLRETURN getDiagRecWork(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, void *state, SQLINTEGER *native,
                         const TextTarget &text, SQLSMALLINT *textLength)
{
    // These arguments are checked before the handle, so record number 0 gives SQL_ERROR even with
    // an invalid handle.
    if (number < 1 || text.room < 0)
        return SQL_ERROR;
    if (validateHandle(handle, type) != 0)
        return SQL_INVALID_HANDLE;
    auto *h = static_cast<HandleHeader *>(handle);
    // Held until the return, because the record is a pointer into the handle's own vector and its
    // strings are still read below.
    std::lock_guard<std::recursive_mutex> lock(h->mutex);
    const StatusRec *record = rankedRecord(h, number);
    if (record == nullptr)
        return SQL_NO_DATA;
    if (state != nullptr) {
        SQLLEN ignored = 0;
        // The caller gives no size for the state buffer, so it must have room for five characters
        // and a terminator: 6 bytes narrow or in UTF-8, 12 in UCS-2, 24 in the four-byte form.
        TextTarget stateTarget{text.wide, text.form, state, text.wide ? static_cast<SQLLEN>(6 * (text.form == kFormUtf8 ? 1 : text.form == kFormUcs2 ? 2 : 4)) : 6};
        // The result is dropped: the return code tells only whether the message text was cut.
        putText(h, stateTarget, wide(record->sqlstate), ignored);
    }
    if (native != nullptr)
        *native = record->native;
    SQLRETURN rc = SQL_SUCCESS;
    SQLLEN full = 0;
    std::wstring message = wide(messageText(*record, 0));
    if (text.buffer != nullptr || textLength != nullptr)
        rc = putText(h, text, message, full);
    if (textLength != nullptr) {
        // putText counts a wide text in bytes, while this call answers characters: 80 bytes in
        // UCS-2 become 40, and UTF-8 bytes are passed on as they are.
        SQLLEN chars = text.wide ? (text.form == kFormUtf8 ? full : full / (text.form == kFormUcs2 ? 2 : 4)) : full;
        *textLength = static_cast<SQLSMALLINT>(std::min<SQLLEN>(chars, SHRT_MAX));
    }
    return rc;
}

// The fields that belong to the handle and not to one record, and so the only ones allowed with
// record number 0.
bool isHeaderField(SQLSMALLINT field)
{
    return field == SQL_DIAG_RETURNCODE || field == SQL_DIAG_NUMBER || field == SQL_DIAG_ROW_COUNT ||
           field == SQL_DIAG_DYNAMIC_FUNCTION || field == SQL_DIAG_DYNAMIC_FUNCTION_CODE || field == kCursorRowCount;
}

// Integer fields are 32 bits, except those ODBC types as SQLLEN.
template <typename T>
SQLRETURN putNumber(SQLPOINTER value, T n)
{
    if (value != nullptr)
        std::memcpy(value, &n, sizeof n);
    return SQL_SUCCESS;
}

SQLRETURN putInteger(SQLPOINTER value, SQLINTEGER n) { return putNumber(value, n); }
// On 64-bit platforms this writes 8 bytes where putInteger writes 4; the wrong choice would
// overrun the caller's variable or leave half of it unset.
SQLRETURN putLength(SQLPOINTER value, SQLLEN n) { return putNumber(value, n); }

SQLRETURN getDiagFieldWork(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLSMALLINT field,
                           SQLPOINTER value, bool wideText, SQLSMALLINT room, SQLSMALLINT *length)
{
    if (validateHandle(handle, type) != 0)
        return SQL_INVALID_HANDLE;
    auto *h = static_cast<HandleHeader *>(handle);
    std::lock_guard<std::recursive_mutex> lock(h->mutex);
    const DiagHeader &diag = h->diag;
    bool statement = type == SQL_HANDLE_STMT;
    if (number == 0 && !isHeaderField(field))
        return SQL_ERROR;
    if ((field == SQL_DIAG_ROW_COUNT || field == kCursorRowCount) && !statement)
        return SQL_ERROR;
    // A descriptor handle passes this check and is answered from its own header.
    if ((field == SQL_DIAG_DYNAMIC_FUNCTION || field == SQL_DIAG_DYNAMIC_FUNCTION_CODE) &&
        (type == SQL_HANDLE_ENV || type == SQL_HANDLE_DBC))
        return SQL_ERROR;
    int32_t form = formOf(h);
    TextTarget target{wideText, form, value, wideText ? room : room};
    auto text = [&](std::wstring_view t, bool warnWhenCut) {
        // The buffer length is tested only for text, so a number field ignores it.
        if (room < 0 || (!wideText && value == nullptr))
            return static_cast<SQLRETURN>(SQL_ERROR);
        SQLLEN full = 0;
        SQLRETURN rc = putText(h, target, t, full);
        // Unlike in SQLGetDiagRecW, the length of a wide text stays in bytes.
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(std::min<SQLLEN>(full, SHRT_MAX));
        return warnWhenCut ? rc : static_cast<SQLRETURN>(SQL_SUCCESS);
    };
    // Header fields are answered before any record is looked up, so they work with an empty list
    // and ignore the record number.
    switch (field) {
    case SQL_DIAG_RETURNCODE: {
        SQLRETURN rc = diag.return_code;
        if (value != nullptr)
            std::memcpy(value, &rc, sizeof rc);
        return SQL_SUCCESS;
    }
    case SQL_DIAG_NUMBER: return putInteger(value, diag.count());
    case SQL_DIAG_ROW_COUNT: return putLength(value, diag.row_count);
    case kCursorRowCount: return putLength(value, diag.cursor_row_count);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE: return putInteger(value, diag.dynamic_function_code);
    case SQL_DIAG_DYNAMIC_FUNCTION: return text(wide(dynamicFunctionText(diag.dynamic_function_code)), true);
    default:
        break;
    }
    const StatusRec *record = rankedRecord(h, number);
    // Number 0 was refused above for record fields, so SQL_ERROR here is for negative numbers; a
    // number past the last record gives SQL_NO_DATA, which ends an application's reading loop.
    if (record == nullptr)
        return number < 1 ? SQL_ERROR : SQL_NO_DATA;
    switch (field) {
    case SQL_DIAG_NATIVE: return putInteger(value, record->native);
    case kIsamCode: return putInteger(value, record->isam_code);
    case kXaCode: return putInteger(value, record->xa_code);
    // The row is written as SQLLEN but the column as a 32-bit integer, the types ODBC gives these
    // fields.
    case kRowNumber: return putLength(value, record->row);
    case kColumnNumber: return putInteger(value, record->column);
    case SQL_DIAG_SQLSTATE: return text(wide(record->sqlstate), true);
    case SQL_DIAG_MESSAGE_TEXT: return text(wide(messageText(*record, 0)), true);
    // For error 11060 with detail 11301 the full message reads prefix, "General error." and the
    // protocol text; this one is the protocol text alone.
    case kBareMessage: return text(wide(messageText(*record, 1)), true);
    case SQL_DIAG_CLASS_ORIGIN: return text(wide(classOrigin(record->sqlstate)), true);
    case SQL_DIAG_SUBCLASS_ORIGIN: return text(wide(subclassOrigin(record->sqlstate)), true);
    case SQL_DIAG_CONNECTION_NAME: return text(wide(kConnectionName), true);
    case SQL_DIAG_SERVER_NAME: {
        DbcBlock *dbc = connectionOf(h);
        // Without a connection the name is empty, and a name cut to fit still returns SQL_SUCCESS.
        return text(dbc != nullptr ? std::wstring(dbc->info.dsn) : std::wstring(), false);
    }
    default:
        // Reached only when the record exists: an unknown field with too high a record number has
        // already given SQL_NO_DATA.
        return SQL_ERROR;
    }
}

// The traced calls: the handle, the record number and field, "(null)" for an output not given.
std::wstring diagArguments(SQLSMALLINT type, SQLSMALLINT number, const wchar_t *what, const void *output)
{
    // The caller's what brings its own leading comma, giving for example "type 3, record 1, field
    // 4, (null)".
    return L"type " + std::to_wstring(type) + L", record " + std::to_wstring(number) + what +
           (output == nullptr ? L", (null)" : L"");
}

SQLRETURN getDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, void *state, SQLINTEGER *native,
                     const TextTarget &text, SQLSMALLINT *textLength)
{
    // The trace gets null in place of a handle that is not live; the work function still receives
    // the original and judges it against the type.
    auto *h = isLiveHandle(handle, 0) ? static_cast<const HandleHeader *>(handle) : nullptr;
    if (traceOn())
        traceCall(h, "SQLGetDiagRecW", kTraceDiagRec, diagArguments(type, number, L"", text.buffer));
    // The work runs while the arguments are evaluated, so it comes after the call was traced and
    // before its return is. The W name is traced for the narrow forms too.
    return traceReturn(h, "SQLGetDiagRecW", kTraceDiagRec, getDiagRecWork(type, handle, number, state, native, text, textLength));
}

SQLRETURN getDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLSMALLINT field, SQLPOINTER value,
                       bool wideText, SQLSMALLINT room, SQLSMALLINT *length)
{
    auto *h = isLiveHandle(handle, 0) ? static_cast<const HandleHeader *>(handle) : nullptr;
    // The argument text is built only while tracing is on, which spares ordinary calls the string
    // work.
    if (traceOn())
        traceCall(h, "SQLGetDiagFieldW", kTraceDiagField,
                  diagArguments(type, number, (L", field " + std::to_wstring(field)).c_str(), value));
    return traceReturn(h, "SQLGetDiagFieldW", kTraceDiagField,
                       getDiagFieldWork(type, handle, number, field, value, wideText, room, length));
}

TextTarget narrowTarget(SQLCHAR *buffer, SQLSMALLINT room) { return {false, 0, buffer, room}; }

TextTarget wideTarget(SQLHANDLE handle, SQLWCHAR *buffer, SQLSMALLINT roomChars)
{
    // The form is needed before the work function validates the handle, so liveness is tested here
    // first; a dead handle gets UCS-2 and is refused later.
    int32_t form = isLiveHandle(handle, 0) ? formOf(static_cast<HandleHeader *>(handle)) : kFormUcs2;
    SQLLEN unit = form == kFormUtf8 ? 1 : form == kFormUcs2 ? 2 : 4;
    // The count is widened before the multiplication, so it cannot overflow 16 bits: 20000
    // characters in UCS-2 are 40000 bytes. A negative count stays negative and is refused by the
    // work function.
    return {true, form, buffer, static_cast<SQLLEN>(roomChars) * unit};
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                                                SQLINTEGER *native, SQLCHAR *text, SQLSMALLINT room,
                                                SQLSMALLINT *length)
{
    return getDiagRec(type, handle, number, state, native, narrowTarget(text, room), length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRecA(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                                                 SQLINTEGER *native, SQLCHAR *text, SQLSMALLINT room,
                                                 SQLSMALLINT *length)
{
    return getDiagRec(type, handle, number, state, native, narrowTarget(text, room), length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                                 SQLWCHAR *state, SQLINTEGER *native, SQLWCHAR *text,
                                                 SQLSMALLINT room, SQLSMALLINT *length)
{
    // The room is given in characters here, and wideTarget turns it into bytes.
    return getDiagRec(type, handle, number, state, native, wideTarget(handle, text, room), length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT room,
                                                  SQLSMALLINT *length)
{
    return getDiagField(type, handle, number, field, value, false, room, length);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagFieldA(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT room,
                                                   SQLSMALLINT *length)
{
    return getDiagField(type, handle, number, field, value, false, room, length);
}

// The wide form's buffer length is in bytes, as ODBC gives it for SQLGetDiagFieldW.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT room,
                                                   SQLSMALLINT *length)
{
    // The room goes on unscaled, with no wideTarget in between; the form is chosen in the work
    // function, after the handle has been validated.
    return getDiagField(type, handle, number, field, value, true, room, length);
}

}  // extern "C"
