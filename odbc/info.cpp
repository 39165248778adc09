// SQLGetInfo for what a driver manager and a client ask right after connecting (the driver's name and
// ODBC version, the names of the data source, server, database, DBMS and user, and the limits and
// behaviours tied to the connection), and SQLGetFunctions for the entry points the library has.
#include <cstdio>
#include <cstring>
#include <string>

#include "odbc/entry.h"
#include "odbc/handles.h"

using namespace odbc;

namespace {

// Answers information requests from the connection block and a few constants, and function queries
// from one table. The exported SQLGetInfo variants differ in a single flag, which picks narrow or
// wide text, and share getInfo. That function checks the handle, locks the connection, clears its
// old diagnostics, then leaves through a helper for text, for 16-bit numbers or for a missing
// connection. SQLGetFunctions reads kSupported in three result layouts. Errors in both are
// recorded on the connection, so the caller fetches them from that handle.
constexpr std::wstring_view kDriverName = L"tsnodbc.so";
constexpr std::wstring_view kDriverVersion = L" 3.82.0000 2.81.U    ";
constexpr std::wstring_view kDbmsName = L"Tessaran";
constexpr std::wstring_view kOdbcVersion = L"03.51";
// An information type that getInfo matches as a case label, not a length; the answer comes from
// max_ident_len.
constexpr SQLUSMALLINT kMaxIdentifierLen = 10005;

// SQLGetFunctions reports exactly these entries in all its layouts, so a new entry point must be
// added here to be announced. Order does not matter.
const SQLUSMALLINT kSupported[] = {
    SQL_API_SQLALLOCHANDLE, SQL_API_SQLFREEHANDLE, SQL_API_SQLFREESTMT, SQL_API_SQLCLOSECURSOR, SQL_API_SQLCONNECT,
    SQL_API_SQLDRIVERCONNECT, SQL_API_SQLDISCONNECT, SQL_API_SQLGETDIAGREC, SQL_API_SQLGETDIAGFIELD,
    SQL_API_SQLGETINFO, SQL_API_SQLGETFUNCTIONS, SQL_API_SQLSETENVATTR, SQL_API_SQLGETENVATTR,
    SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETCONNECTATTR,
};

// "%02d.%02d.0000 %s" of the server's version text "major.minor.rest"; empty without a digit.
std::wstring dbmsVersion(const std::string &text)
{
    // Skips any words before the number: "Version 12.10.FC5" is read from the 1 and gives
    // "12.10.0000 FC5".
    size_t at = text.find_first_of("0123456789");
    if (at == std::string::npos)
        return {};
    int major = 0, minor = 0;
    char rest[64] = {};
    // Parts that are not there keep their zero or empty start values. The width 63 leaves room for
    // the terminator in rest, which also ends at the first blank.
    std::sscanf(text.c_str() + at, "%d.%d.%63s", &major, &minor, rest);
    char out[96];
    std::snprintf(out, sizeof out, "%02d.%02d.0000 %s", major, minor, rest);
    std::wstring wide;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended into wrong wide
    // characters.
    for (const char *p = out; *p != '\0'; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    // Without a third part the format leaves a blank at the end: "9.4" gives "09.04.0000 ",
    // trimmed to "09.04.0000".
    while (!wide.empty() && wide.back() == L' ')
        wide.pop_back();
    return wide;
}

SQLRETURN getInfo(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT *length, bool wide)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    // Only the DBMS version and the transaction capability depend on this; the other types are
    // answered in any state.
    bool connected = dbc->state >= 4;
    auto text = [&](std::wstring_view answer) -> SQLRETURN {
        SQLLEN full = 0;
        bool cut = wide ? wideResult(dbc->wide_form, answer, value, room, full)
                        : narrowResult(codeSetsOf(dbc), answer, static_cast<SQLCHAR *>(value), room, full);
        if (length != nullptr)
            *length = static_cast<SQLSMALLINT>(full);
        // A cut answer is a warning, so a positive result of recordDriverError is turned into 0,
        // while the error paths pass it on unchanged. A null value asks for the length alone and
        // gets no warning.
        if (cut && value != nullptr)
            return setInfoReturn(dbc, recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1, word);
        return SQL_SUCCESS;
    };
    // Writes two bytes whatever room says, as ODBC ignores the buffer length for numeric answers;
    // memcpy also copes with an unaligned value.
    auto small = [&](SQLUSMALLINT answer) -> SQLRETURN {
        if (value != nullptr)
            std::memcpy(value, &answer, sizeof answer);
        if (length != nullptr)
            *length = sizeof answer;
        return SQL_SUCCESS;
    };
    auto notConnected = [&]() { return setInfoReturn(dbc, recordDriverError(dbc, kErrNotConnected, word), word); };
    switch (type) {
    // The driver manager answers these types itself, so success is returned with value and length
    // untouched.
    case SQL_DRIVER_HDBC:
    case SQL_DRIVER_HENV:
    case SQL_DRIVER_HSTMT:
    case SQL_ODBC_VER:
    case SQL_DRIVER_HLIB:
    case SQL_DRIVER_HDESC:
        return SQL_SUCCESS;
    case SQL_DRIVER_NAME: return text(kDriverName);
    case SQL_DRIVER_VER: return text(kDriverVersion);
    case SQL_DRIVER_ODBC_VER: return text(kOdbcVersion);
    case SQL_DBMS_NAME: return text(kDbmsName);
    case SQL_DATA_SOURCE_NAME: return text(dbc->info.dsn);
    case SQL_SERVER_NAME: return text(dbc->info.server);
    case SQL_DATABASE_NAME: return text(dbc->info.database);
    case SQL_USER_NAME: return text(dbc->info.uid);
    case SQL_DBMS_VER: {
        if (!connected)
            return notConnected();
        std::wstring version = dbmsVersion(dbc->server_version_text);
        // An empty version means the server's text held no digit, which is reported as an error
        // rather than as an empty answer.
        if (version.empty())
            return setInfoReturn(dbc, recordDriverError(dbc, kErrGeneral, word), word);
        return text(version);
    }
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        return small(static_cast<SQLUSMALLINT>(dbc->info.cursor_behavior));
    case SQL_TXN_CAPABLE:
        if (!connected)
            return notConnected();
        return small(dbc->db_logged != 0 ? SQL_TC_ALL : SQL_TC_NONE);
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN:
        return small(static_cast<SQLUSMALLINT>(dbc->max_owner_len));
    case kMaxIdentifierLen:
        return small(static_cast<SQLUSMALLINT>(dbc->max_ident_len));
    default:
        return setInfoReturn(dbc, recordDriverError(dbc, kErrInfoType, word), word);
    }
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                                             SQLSMALLINT *length)
{
    return getInfo(hdbc, type, value, room, length, false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetInfoA(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                                              SQLSMALLINT *length)
{
    return getInfo(hdbc, type, value, room, length, false);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                                              SQLSMALLINT *length)
{
    return getInfo(hdbc, type, value, room, length, true);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hdbc, SQLUSMALLINT function, SQLUSMALLINT *supported)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    clearDiagnostics(dbc);
    int32_t word = 0;
    if (supported == nullptr)
        return setInfoReturn(dbc, recordDriverError(dbc, kErrNullPointer, word), word);
    // A bitmap with 16 functions to an element: number 45 sets bit 13 of element 2. It is cleared
    // first because the loop only switches bits on.
    if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
        std::memset(supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
        for (SQLUSMALLINT f : kSupported)
            supported[f >> 4] |= static_cast<SQLUSMALLINT>(1u << (f & 0xF));
        return SQL_SUCCESS;
    }
    if (function == SQL_API_ALL_FUNCTIONS) {
        std::memset(supported, 0, sizeof(SQLUSMALLINT) * 100);
        for (SQLUSMALLINT f : kSupported) {
            // This older layout has 100 elements indexed by function number, so larger ones such
            // as SQLAllocHandle's 1001 must be skipped or they would write past the caller's
            // array.
            if (f < 100)
                supported[f] = SQL_TRUE;
        }
        return SQL_SUCCESS;
    }
    *supported = SQL_FALSE;
    // A number that is not in the table leaves SQL_FALSE and still returns success.
    for (SQLUSMALLINT f : kSupported) {
        if (f == function)
            *supported = SQL_TRUE;
    }
    return SQL_SUCCESS;
}

}  // extern "C"
