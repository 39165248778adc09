// SQLConnect, SQLDriverConnect, SQLBrowseConnect (narrow, A and W) and SQLDisconnect. The narrow forms
// widen their strings from the client code set that the connect names (CLIENT_LOCALE of the string or of
// the data source); the W forms read them in the connection's wide form.
// Both call the same bodies with driver strings and leave the connection's wide form as it is, so the
// driver manager's later wide calls on the connection keep being read in that form.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "odbc/connection/connect.h"
#include "odbc/connection/dsn.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"

using namespace odbc;

namespace {

// Only SQL_NTS is accepted among the negative lengths; zero passes here, and an upper limit is
// left to the caller.
bool badLength(SQLLEN length) { return length < 0 && length != SQL_NTS; }

// The bytes of a narrow argument: its terminated length for SQL_NTS (capped where every limit is
// exceeded), else the length as given.
SQLSMALLINT byteLength(const SQLCHAR *text, SQLSMALLINT length)
{
    // A null pointer keeps its length unread, so null with SQL_NTS stays SQL_NTS and passes the
    // later checks. Only a terminated string is measured, and the SHRT_MAX cap keeps the result
    // within SQLSMALLINT.
    if (text == nullptr || length != SQL_NTS)
        return length;
    return static_cast<SQLSMALLINT>(strnlen(reinterpret_cast<const char *>(text), SHRT_MAX));
}

// The trace's view of the connect arguments: "(null)" for an argument not given, "*****" for a password.
std::wstring connectArguments(const void *dsn, const std::wstring &d, const void *uid, const std::wstring &u,
                              const void *pwd, const std::wstring &p)
{
    // Null and empty arguments must stay apart in the trace: a null uid shows as "UID=(null)", an
    // empty one as "UID=".
    auto shown = [](const void *given, const std::wstring &text) { return given != nullptr ? text : L"(null)"; };
    // The mask is five stars whatever the password's length, so the trace does not give the length
    // away either.
    return L"DSN=" + shown(dsn, d) + L";UID=" + shown(uid, u) + L";PWD=" +
           (pwd == nullptr ? L"(null)" : p.empty() ? L"" : L"*****");
}

// The length checks of SQLConnect, before anything is read.
int16_t checkConnectLengths(DbcBlock *dbc, SQLSMALLINT dsnLength, SQLSMALLINT uidLength, SQLSMALLINT pwdLength,
                            int32_t &word)
{
    // A length of zero passes all three checks. A wrong DSN length has its own error; a negative
    // or excessive user or password length shares kErrAuthTooLong.
    if (badLength(dsnLength) || dsnLength > static_cast<SQLSMALLINT>(kDsnMax))
        return recordDriverError(dbc, kErrLength, word);
    if (badLength(uidLength) || uidLength > static_cast<SQLSMALLINT>(kUserMax) || badLength(pwdLength) ||
        pwdLength > static_cast<SQLSMALLINT>(kPasswordMax))
        return recordDriverError(dbc, kErrAuthTooLong, word);
    return 0;
}

// The code sets a narrow connect reads its strings in: those of the CLIENT_LOCALE that the string (read
// byte by byte, its keywords being ASCII) or its data source names, else the default locales'. A name
// that gives no code set is left for the connect to report.
const codeset::CodeSets &narrowConnectCodeSets(std::wstring_view bytes, std::wstring_view dsn)
{
    // The lookups run before the connect proper and without a handle, so their outcome is dropped
    // here; a value that stays empty simply leads to the next source.
    int32_t ignored = 0;
    std::wstring locale;
    // CLIENT_LOCALE in the string wins over the data source's. Only when it is missing is a data
    // source looked up: the dsn argument for SQLConnect, which passes no string, or the string's
    // own DSN for driver and browse connect.
    getDlgValue(nullptr, bytes, L"CLIENT_LOCALE", locale, ignored);
    if (locale.empty()) {
        std::wstring named;
        if (dsn.empty())
            getDlgValue(nullptr, bytes, L"DSN", named, ignored);
        else
            named = dsn;
        // Without a data source name the locale stays empty and the default code sets are used.
        if (!named.empty())
            locale = dsnClientLocale(named);
    }
    // The caller holds the returned reference while it reads its arguments, and driver connect
    // also for writing its output, so it must refer to code sets that outlive this call.
    const codeset::CodeSets *sets = nullptr;
    if (locale.empty() || codeset::codeSetsFor(narrowOf(locale), codeset::kDefaultLocale, &sets) != 0)
        return codeset::defaultCodeSets();
    return *sets;
}

// Checks the kind of the handle before the cast and answers null for anything else. It takes no
// lock itself: each caller locks dbc->mutex right after the null test.
DbcBlock *lockedConnection(SQLHDBC hdbc) { return validateHandle(hdbc, kDbcHandle) == 0 ? static_cast<DbcBlock *>(hdbc) : nullptr; }

// SQLConnect for narrow strings. Conversion comes first because the trace shows the converted
// text, but its error is only recorded once the old diagnostics are cleared and the lengths have
// passed.
SQLRETURN connectNarrow(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsnLength, SQLCHAR *uid, SQLSMALLINT uidLength,
                        SQLCHAR *pwd, SQLSMALLINT pwdLength)
{
    DbcBlock *dbc = lockedConnection(hdbc);
    if (dbc == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    // The code sets must be known before any argument is widened, so the DSN is looked up by its
    // raw bytes.
    const codeset::CodeSets &sets = narrowConnectCodeSets({}, narrowBytes(dsn, dsnLength));
    std::wstring d, u, p;
    int32_t error = narrowArgument(sets, dsn, dsnLength, d);
    // The first failure stops the conversions; the strings after it stay empty, and the trace
    // shows them so.
    if (error == 0)
        error = narrowArgument(sets, uid, uidLength, u);
    if (error == 0)
        error = narrowArgument(sets, pwd, pwdLength, p);
    traceCall(dbc, "SQLConnect", 5000 + SQL_API_SQLCONNECT, connectArguments(dsn, d, uid, u, pwd, p));
    // Clearing has to come before the first record below, or this call's own error would be lost
    // with those of the previous call.
    clearDiagnostics(dbc);
    int32_t word = 0;
    // Narrow limits are counted in bytes as passed in, so SQL_NTS is resolved to a real length
    // first. A length error takes precedence over a conversion error.
    int16_t rc = checkConnectLengths(dbc, byteLength(dsn, dsnLength), byteLength(uid, uidLength),
                                     byteLength(pwd, pwdLength), word);
    // The conversion answers a negated error number, so the sign is turned before it is recorded.
    if (rc == 0 && error != 0)
        rc = recordDriverError(dbc, -error, word);
    if (rc == 0)
        rc = connectWithDsn(dbc, d, u, p, word);
    // The converted password is overwritten before its string is released, whether the connect
    // succeeded, failed or was never tried.
    std::fill(p.begin(), p.end(), L'\0');
    return traceReturn(dbc, "SQLConnect", 5000 + SQL_API_SQLCONNECT, setInfoReturn(dbc, rc, word));
}

// The wide counterpart of connectNarrow, in the same order of steps. It needs no locale lookup,
// since wide_form of the connection already says how to read the strings; that field is read under
// the lock.
SQLRETURN connectWide(SQLHDBC hdbc, SQLWCHAR *dsn, SQLSMALLINT dsnLength, SQLWCHAR *uid, SQLSMALLINT uidLength,
                      SQLWCHAR *pwd, SQLSMALLINT pwdLength)
{
    DbcBlock *dbc = lockedConnection(hdbc);
    if (dbc == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    std::wstring d, u, p;
    int32_t error = wideArgument(dbc->wide_form, dsn, dsnLength, d);
    if (error == 0)
        error = wideArgument(dbc->wide_form, uid, uidLength, u);
    if (error == 0)
        error = wideArgument(dbc->wide_form, pwd, pwdLength, p);
    traceCall(dbc, "SQLConnectW", 5000 + SQL_API_SQLCONNECT, connectArguments(dsn, d, uid, u, pwd, p));
    clearDiagnostics(dbc);
    // The minimum with 0 below hides every positive length from the upper limits: 40 becomes 0 and
    // passes, SQL_NTS stays as it is and passes, and -5 stays -5 and is refused.
    int32_t word = 0;
    // Wide lengths are counted in characters, which the connect checks once the text is read; here only
    // the sign matters.
    int16_t rc = checkConnectLengths(dbc, std::min<SQLSMALLINT>(dsnLength, 0), std::min<SQLSMALLINT>(uidLength, 0),
                                     std::min<SQLSMALLINT>(pwdLength, 0), word);
    if (rc == 0 && error != 0)
        rc = recordDriverError(dbc, -error, word);
    if (rc == 0)
        rc = connectWithDsn(dbc, d, u, p, word);
    std::fill(p.begin(), p.end(), L'\0');
    return traceReturn(dbc, "SQLConnectW", 5000 + SQL_API_SQLCONNECT, setInfoReturn(dbc, rc, word));
}

// Writes the output string of driver and browse connect in the caller's form.
struct OutputTarget {
    // Chooses between the wide writer, which needs form, and the narrow one, which needs sets.
    bool wide;
    // Read for wide targets only; narrow callers pass 0.
    int32_t form;
    // May be null when the caller wants only the length.
    void *buffer;
    // Bytes for a narrow target, characters for a wide one. driverConnectWork refuses a negative
    // value before deliver uses it.
    SQLSMALLINT roomChars;
    // May be null; then no length is reported.
    SQLSMALLINT *length;
    const codeset::CodeSets *sets = nullptr;  // narrow: the code sets of the text
};

// Copies the output string to the caller's buffer and its whole length (bytes narrow, characters wide)
// to the length; answers whether it was cut.
bool deliver(const OutputTarget &target, const std::wstring &text)
{
    // The writer stores the uncut length here even when it has no buffer to fill.
    SQLLEN full = 0;
    bool cut = false;
    // A room of zero is treated like a missing buffer, so the call becomes a pure length query.
    void *buffer = target.roomChars > 0 ? target.buffer : nullptr;
    if (target.wide) {
        // The wide writer counts in bytes, the caller in characters. In UCS-2 a room of 10 is
        // passed as 20, and a full length of 24 bytes is reported as 12. In UTF-8 the unit is one
        // byte, so both counts are the same.
        SQLLEN unit = target.form == kFormUtf8 ? 1 : target.form == kFormUcs2 ? 2 : 4;
        cut = wideResult(target.form, text, buffer, target.roomChars * unit, full);
        full /= unit;
    } else {
        cut = narrowResult(*target.sets, text, static_cast<SQLCHAR *>(buffer), target.roomChars, full);
    }
    // Capped because the caller's length is 16 bits: 40000 would wrap to a negative number, so
    // 32767 is stored.
    if (target.length != nullptr)
        *target.length = static_cast<SQLSMALLINT>(std::min<SQLLEN>(full, SHRT_MAX));
    // A text that had no buffer to go to does not count as cut, so a length query brings no
    // truncation warning.
    return cut && buffer != nullptr;
}

// Declared ahead because driverConnectBody, which wraps it, comes first.
SQLRETURN driverConnectWork(DbcBlock *dbc, const std::wstring *input, int32_t inputError, SQLSMALLINT inputLength,
                            const OutputTarget &target, SQLUSMALLINT completion, bool browse);

// The shell around driverConnectWork: handle check, lock and trace. The work has several early
// returns, and calling it inside traceReturn gets each of them traced.
SQLRETURN driverConnectBody(SQLHDBC hdbc, const std::wstring *input, int32_t inputError, SQLSMALLINT inputLength,
                            const OutputTarget &target, SQLUSMALLINT completion, bool browse)
{
    DbcBlock *dbc = lockedConnection(hdbc);
    if (dbc == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    // The W names are traced for narrow calls too, since both kinds arrive here as driver strings.
    const char *name = browse ? "SQLBrowseConnectW" : "SQLDriverConnectW";
    const int id = 5000 + (browse ? SQL_API_SQLBROWSECONNECT : SQL_API_SQLDRIVERCONNECT);
    // The string may hold passwords, so it goes to the trace only through maskPasswords.
    traceCall(dbc, name, id, input != nullptr ? maskPasswords(*input) : L"(null)");
    return traceReturn(dbc, name, id, driverConnectWork(dbc, input, inputError, inputLength, target, completion, browse));
}

SQLRETURN driverConnectWork(DbcBlock *dbc, const std::wstring *input, int32_t inputError, SQLSMALLINT inputLength,
                            const OutputTarget &target, SQLUSMALLINT completion, bool browse)
{
    clearDiagnostics(dbc);
    int32_t word = 0;
    // Browsing without a string answers SQL_NEED_DATA directly, bypassing setInfoReturn, with the
    // error left on the handle. Driver connect accepts a null string and goes on with an empty
    // one.
    if (browse && input == nullptr) {
        recordDriverError(dbc, kErrBadConnAttribute, word);
        return SQL_NEED_DATA;
    }
    // This test must precede any delivery: a negative room would otherwise reach the size
    // computation. It also precedes the conversion error, as in SQLConnect.
    if (badLength(inputLength) || target.roomChars < 0)
        return setInfoReturn(dbc, recordDriverError(dbc, kErrLength, word), word);
    if (inputError != 0)
        return setInfoReturn(dbc, recordDriverError(dbc, -inputError, word), word);
    std::wstring out;
    std::wstring empty;
    const std::wstring &text = input != nullptr ? *input : empty;
    if (browse) {
        size_t total = 0;
        // Without a buffer the capacity is 0, whatever room the caller named.
        size_t capacity = target.buffer != nullptr ? static_cast<size_t>(target.roomChars) : 0;
        int16_t rc = browseConnect(dbc, text, capacity, out, total, word);
        // A failed browse leaves the caller's buffer and length untouched. Otherwise deliver
        // stores the length of out, which is then replaced by the total that browseConnect
        // counted, capped at 32767.
        if (rc >= 0) {
            deliver(target, out);
            if (target.length != nullptr)
                *target.length = static_cast<SQLSMALLINT>(std::min<size_t>(total, SHRT_MAX));
        }
        return setInfoReturn(dbc, rc, word);
    }
    // The string is delivered only when the connect did not fail. A cut string adds a warning but
    // leaves rc alone, so a connection that was made is not reported as failed for lack of room.
    int16_t rc = driverConnect(dbc, text, completion, out, word);
    if (rc >= 0 && deliver(target, out))
        recordDriverError(dbc, kErrTruncated, word);
    return setInfoReturn(dbc, rc, word);
}

// SQLDriverConnect and SQLBrowseConnect with a narrow string, for the plain and the A names alike.
SQLRETURN driverConnectNarrow(SQLHDBC hdbc, SQLCHAR *in, SQLSMALLINT inLength, SQLCHAR *out, SQLSMALLINT outRoom,
                              SQLSMALLINT *outLength, SQLUSMALLINT completion, bool browse = false)
{
    // The string is widened before the handle is checked, since driverConnectBody takes driver
    // strings only. The same code sets go into the target, so the output string comes back in the
    // encoding of the input.
    const codeset::CodeSets &sets = narrowConnectCodeSets(narrowBytes(in, inLength), {});
    std::wstring input;
    int32_t error = narrowArgument(sets, in, inLength, input);
    // A null string is passed on as null rather than as empty text, because browse connect treats
    // the two differently.
    return driverConnectBody(hdbc, in != nullptr ? &input : nullptr, error, inLength,
                             {false, 0, out, outRoom, outLength, &sets}, completion, browse);
}

}  // namespace

extern "C" {

// The plain and the A name behave alike and are both traced as SQLConnect.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLConnect(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsnLength, SQLCHAR *uid,
                                             SQLSMALLINT uidLength, SQLCHAR *pwd, SQLSMALLINT pwdLength)
{
    return connectNarrow(hdbc, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLConnectA(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsnLength, SQLCHAR *uid,
                                              SQLSMALLINT uidLength, SQLCHAR *pwd, SQLSMALLINT pwdLength)
{
    return connectNarrow(hdbc, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLConnectW(SQLHDBC hdbc, SQLWCHAR *dsn, SQLSMALLINT dsnLength, SQLWCHAR *uid,
                                              SQLSMALLINT uidLength, SQLWCHAR *pwd, SQLSMALLINT pwdLength)
{
    return connectWide(hdbc, dsn, dsnLength, uid, uidLength, pwd, pwdLength);
}

// The window handle is not used; completion is handed down to driverConnect.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND, SQLCHAR *in, SQLSMALLINT inLength,
                                                   SQLCHAR *out, SQLSMALLINT outRoom, SQLSMALLINT *outLength,
                                                   SQLUSMALLINT completion)
{
    return driverConnectNarrow(hdbc, in, inLength, out, outRoom, outLength, completion);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnectA(SQLHDBC hdbc, SQLHWND, SQLCHAR *in, SQLSMALLINT inLength,
                                                    SQLCHAR *out, SQLSMALLINT outRoom, SQLSMALLINT *outLength,
                                                    SQLUSMALLINT completion)
{
    return driverConnectNarrow(hdbc, in, inLength, out, outRoom, outLength, completion);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC hdbc, SQLHWND, SQLWCHAR *in, SQLSMALLINT inLength,
                                                    SQLWCHAR *out, SQLSMALLINT outRoom, SQLSMALLINT *outLength,
                                                    SQLUSMALLINT completion)
{
    // The handle has not been validated yet, so its wide form is read only if it is a live
    // connection. For any other handle UCS-2 serves to read the string, and driverConnectBody then
    // answers SQL_INVALID_HANDLE.
    int32_t form = isLiveHandle(hdbc, kDbcHandle) ? static_cast<DbcBlock *>(hdbc)->wide_form : kFormUcs2;
    std::wstring input;
    int32_t error = in != nullptr ? wideArgument(form, in, inLength, input) : 0;
    return driverConnectBody(hdbc, in != nullptr ? &input : nullptr, error, inLength, {true, form, out, outRoom, outLength},
                             completion, false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR *in, SQLSMALLINT inLength, SQLCHAR *out,
                                                   SQLSMALLINT outRoom, SQLSMALLINT *outLength)
{
    // The browse branch does not read completion; SQL_DRIVER_NOPROMPT merely fills the parameter.
    return driverConnectNarrow(hdbc, in, inLength, out, outRoom, outLength, SQL_DRIVER_NOPROMPT, true);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBrowseConnectA(SQLHDBC hdbc, SQLCHAR *in, SQLSMALLINT inLength, SQLCHAR *out,
                                                    SQLSMALLINT outRoom, SQLSMALLINT *outLength)
{
    return driverConnectNarrow(hdbc, in, inLength, out, outRoom, outLength, SQL_DRIVER_NOPROMPT, true);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLBrowseConnectW(SQLHDBC hdbc, SQLWCHAR *in, SQLSMALLINT inLength, SQLWCHAR *out,
                                                    SQLSMALLINT outRoom, SQLSMALLINT *outLength)
{
    // As in SQLDriverConnectW, the form comes from the handle only when it is live; the real check
    // follows in driverConnectBody.
    int32_t form = isLiveHandle(hdbc, kDbcHandle) ? static_cast<DbcBlock *>(hdbc)->wide_form : kFormUcs2;
    std::wstring input;
    int32_t error = in != nullptr ? wideArgument(form, in, inLength, input) : 0;
    return driverConnectBody(hdbc, in != nullptr ? &input : nullptr, error, inLength, {true, form, out, outRoom, outLength},
                             SQL_DRIVER_NOPROMPT, true);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC hdbc)
{
    DbcBlock *dbc = lockedConnection(hdbc);
    if (dbc == nullptr)
        return SQL_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    traceCall(dbc, "SQLDisconnect", SQL_API_SQLDISCONNECT, L"");
    int32_t word = 0;
    int16_t rc = 0;
    // Work that is neither committed nor rolled back blocks the disconnect, and the connection
    // stays open until the application ends the transaction. With auto commit on, tx_open does not
    // matter.
    if (dbc->tx_open != 0 && dbc->autocommit == SQL_AUTOCOMMIT_OFF) {
        // This branch never enters disconnect, so it clears the old diagnostics itself before
        // recording.
        clearDiagnostics(dbc);
        recordDriverError(dbc, kErrTransaction, word);
        rc = SQL_ERROR;
    } else {
        rc = disconnect(dbc, word);
    }
    // The block is still used here and by the lock's release, so disconnect must leave it
    // allocated.
    return traceReturn(dbc, "SQLDisconnect", SQL_API_SQLDISCONNECT, setInfoReturn(dbc, rc, word));
}

}  // extern "C"
