// SQLGetInfo: what an application asks about the driver and its data source. Most answers are fixed and
// come from one table; the few that follow the connection (its data source, the server's version and
// capabilities, DELIMIDENT, the scrolling options) or the application's ODBC version are worked out in
// connectionAnswer.
#include <cstdio>
#include <cstring>
#include <string>

#include "odbc/connection/info.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "sqli/connection/connrec.h"

using namespace odbc;

namespace {

// How an answer is written: Small and Word as 2 and 4 bytes, Text and YesNo as strings. Nothing
// succeeds without writing. Computed is only what findRow gives for an unknown type and ends in an
// error; answers that follow the connection carry the kind of their width instead.
enum class Kind : uint8_t { Small, Word, Text, YesNo, Nothing, Computed };

// One answer, either a constant row of the table or one that findRow builds for a range or a list.
struct InfoRow {
    SQLUSMALLINT type;
    Kind kind;
    // The value for Small and Word; for YesNo any nonzero number means "Y".
    uint32_t number;
    // Set for the fixed texts only; getInfo turns null into an empty string.
    const wchar_t *text;
};

// Searched from the top, and before the ranges and lists below, so a type entered here takes its
// kind from this row. A type that is also in a computed list would still have its value replaced
// by connectionAnswer.
constexpr InfoRow kInfoRows[] = {
    // 16-bit answers.
    {0, Kind::Small, 0, nullptr}, {1, Kind::Small, 0, nullptr}, {22, Kind::Small, 0, nullptr},
    {84, Kind::Small, 0, nullptr}, {97, Kind::Small, 0, nullptr}, {99, Kind::Small, 0, nullptr},
    {100, Kind::Small, 0, nullptr}, {101, Kind::Small, 0, nullptr}, {106, Kind::Small, 0, nullptr},
    {116, Kind::Small, 0, nullptr}, {1022, Kind::Small, 0, nullptr}, {1026, Kind::Small, 0, nullptr},
    {9, Kind::Small, 1, nullptr}, {12, Kind::Small, 1, nullptr}, {15, Kind::Small, 1, nullptr},
    {28, Kind::Small, 2, nullptr}, {74, Kind::Small, 2, nullptr}, {75, Kind::Small, 1, nullptr},
    {85, Kind::Small, 1, nullptr}, {88, Kind::Small, 2, nullptr}, {98, Kind::Small, 16, nullptr},
    {114, Kind::Small, 1, nullptr}, {1021, Kind::Small, 2, nullptr}, {1024, Kind::Small, 2, nullptr},
    {2250, Kind::Small, 596, nullptr}, {2251, Kind::Small, 72, nullptr}, {2252, Kind::Small, 644, nullptr},
    // 32-bit answers.
    {48, Kind::Word, 0, nullptr}, {83, Kind::Word, 0, nullptr}, {105, Kind::Word, 0, nullptr},
    {108, Kind::Word, 0, nullptr}, {109, Kind::Word, 0, nullptr}, {110, Kind::Word, 0, nullptr},
    {112, Kind::Word, 0, nullptr}, {117, Kind::Word, 0, nullptr}, {133, Kind::Word, 0, nullptr},
    {142, Kind::Word, 0, nullptr}, {144, Kind::Word, 0, nullptr}, {145, Kind::Word, 0, nullptr},
    {149, Kind::Word, 0, nullptr}, {150, Kind::Word, 0, nullptr}, {151, Kind::Word, 0, nullptr},
    {168, Kind::Word, 0, nullptr}, {1025, Kind::Word, 0, nullptr}, {10021, Kind::Word, 0, nullptr},
    {10022, Kind::Word, 0, nullptr},
    {26, Kind::Word, 2, nullptr}, {43, Kind::Word, 3, nullptr}, {49, Kind::Word, 14216543, nullptr},
    {72, Kind::Word, 11, nullptr}, {78, Kind::Word, 1, nullptr}, {79, Kind::Word, 30, nullptr},
    {80, Kind::Word, 7, nullptr}, {81, Kind::Word, 15, nullptr}, {82, Kind::Word, 64, nullptr},
    {86, Kind::Word, 11, nullptr}, {91, Kind::Word, 31, nullptr}, {92, Kind::Word, 1, nullptr},
    {95, Kind::Word, 31, nullptr}, {96, Kind::Word, 3, nullptr}, {102, Kind::Word, 255, nullptr},
    {104, Kind::Word, 32767, nullptr}, {115, Kind::Word, 107, nullptr}, {118, Kind::Word, 1, nullptr},
    {132, Kind::Word, 1, nullptr}, {134, Kind::Word, 3, nullptr}, {141, Kind::Word, 7, nullptr},
    {143, Kind::Word, 7, nullptr}, {146, Kind::Word, 73217, nullptr}, {147, Kind::Word, 2176, nullptr},
    {148, Kind::Word, 3, nullptr}, {152, Kind::Word, 1, nullptr}, {153, Kind::Word, 2, nullptr},
    {154, Kind::Word, 3, nullptr}, {162, Kind::Word, 96, nullptr}, {166, Kind::Word, 3, nullptr},
    {169, Kind::Word, 64, nullptr}, {170, Kind::Word, 3, nullptr}, {172, Kind::Word, 7, nullptr},
    {10001, Kind::Word, 1, nullptr},
    // Texts.
    {6, Kind::Text, 0, L"tsnodbc.so"}, {7, Kind::Text, 0, L" 3.82.0000 2.81.U    "},
    {14, Kind::Text, 0, L"\\"}, {17, Kind::Text, 0, L"Tessaran"}, {39, Kind::Text, 0, L"Owner"},
    {40, Kind::Text, 0, L"Procedure"}, {41, Kind::Text, 0, L":"}, {42, Kind::Text, 0, L"Database"},
    {45, Kind::Text, 0, L"Table"}, {77, Kind::Text, 0, L"03.51"}, {1012, Kind::Text, 0, L"ROWID"},
    {1016, Kind::Text, 0, L"_0123456789"}, {1019, Kind::Text, 0, L"_0123456789"},
    {1023, Kind::Text, 0, L"FOR UPDATE OF"}, {10000, Kind::Text, 0, L"1995"},
    {89, Kind::Text, 0, L""}, {94, Kind::Text, 0, L""}, {1011, Kind::Text, 0, L""}, {1013, Kind::Text, 0, L""},
    {1014, Kind::Text, 0, L""}, {1015, Kind::Text, 0, L""}, {1018, Kind::Text, 0, L""},
    {10004, Kind::Text, 0, L""},
    // One-character answers.
    {11, Kind::YesNo, 0, nullptr}, {25, Kind::YesNo, 0, nullptr}, {36, Kind::YesNo, 0, nullptr},
    {37, Kind::YesNo, 0, nullptr}, {73, Kind::YesNo, 0, nullptr}, {87, Kind::YesNo, 0, nullptr},
    {103, Kind::YesNo, 0, nullptr},
    {19, Kind::YesNo, 1, nullptr}, {20, Kind::YesNo, 1, nullptr}, {21, Kind::YesNo, 1, nullptr},
    {38, Kind::YesNo, 1, nullptr}, {111, Kind::YesNo, 1, nullptr}, {113, Kind::YesNo, 1, nullptr},
    {10002, Kind::YesNo, 1, nullptr}, {10003, Kind::YesNo, 1, nullptr},
    // The driver manager answers these itself.
    {3, Kind::Nothing, 0, nullptr}, {4, Kind::Nothing, 0, nullptr}, {5, Kind::Nothing, 0, nullptr},
    {10, Kind::Nothing, 0, nullptr}, {76, Kind::Nothing, 0, nullptr}, {135, Kind::Nothing, 0, nullptr},
};

// Ranges of 32-bit zero answers.
constexpr SQLUSMALLINT kZeroWordRanges[][2] = {{53, 71}, {119, 131}, {136, 140}, {155, 161}, {163, 165}};

// Answers that depend on the connection, by their width.
constexpr SQLUSMALLINT kComputedSmall[] = {23, 24, 30, 31, 32, 33, 34, 35, 46, 93, 107, 10005};
// The lists fix only the width; the value comes from the case of the same type in
// connectionAnswer. A type added here without a case there would be answered as 0.
constexpr SQLUSMALLINT kComputedWord[] = {8, 44, 50, 51, 52, 167};
// These start as empty text, which also stays the answer when the connection's field is empty.
constexpr SQLUSMALLINT kComputedText[] = {2, 13, 16, 18, 29, 47};
// Refused by getInfo in state 2, since the answer depends on the server's version.
constexpr SQLUSMALLINT kComputedYesNo[] = {27, 90};

// Taking the array by reference keeps its size N, so lists of different lengths share one search
// without a separate count.
template <size_t N>
bool among(const SQLUSMALLINT (&list)[N], SQLUSMALLINT type)
{
    for (SQLUSMALLINT t : list) {
        if (t == type)
            return true;
    }
    return false;
}

// Looks in the fixed table first, then in the zero ranges, then in the computed lists. It never
// fails: a type found nowhere gets the kind Computed, which getInfo turns into kErrInfoType.
InfoRow findRow(SQLUSMALLINT type)
{
    for (const InfoRow &row : kInfoRows) {
        if (row.type == type)
            return row;
    }
    // Both ends belong to the range: 53, 60 and 71 all give a 32-bit zero, while 72 has a row of
    // its own in the table.
    for (const auto &range : kZeroWordRanges) {
        if (type >= range[0] && type <= range[1])
            return {type, Kind::Word, 0, nullptr};
    }
    // The zero in these rows is only a starting value that connectionAnswer replaces.
    if (among(kComputedSmall, type))
        return {type, Kind::Small, 0, nullptr};
    if (among(kComputedWord, type))
        return {type, Kind::Word, 0, nullptr};
    if (among(kComputedText, type))
        return {type, Kind::Text, 0, nullptr};
    if (among(kComputedYesNo, type))
        return {type, Kind::YesNo, 0, nullptr};
    return {type, Kind::Computed, 0, nullptr};  // not an info type of this driver
}

// Uses the same four lists as findRow, so a type entered in one of them gets both its width and
// its call to connectionAnswer.
bool isComputed(SQLUSMALLINT type)
{
    return among(kComputedSmall, type) || among(kComputedWord, type) || among(kComputedText, type) ||
           among(kComputedYesNo, type);
}

// Passed together to CONN_CAP to ask for one capability of the server.
constexpr unsigned char kCapByteLongIds = 1, kCapLongIds = 0x20;

bool allowsLongIdentifiers(const DbcBlock *dbc)
{
    // The null test must come first, as there is no connection record before connecting. The
    // answer is then false, which leads to the short identifier limit.
    return dbc->conn != nullptr && CONN_CAP(dbc->conn, kCapByteLongIds, kCapLongIds);
}

}  // namespace

namespace odbc {

// Two separate spans count as newer: 730 to 799, and 920 upwards. The versions between do not, so
// 800 and 900 answer false although they are higher than 730.
bool isNewerServerVersion(int32_t version)
{
    return (version >= 730 && version <= 799) || version >= 920;
}

// Both conditions are needed for 128: version 900 with long identifiers gives 128, version 900
// without them 18, and version 850 gives 18 either way.
int32_t identifierLimit(int32_t serverVersion, bool longIdentifiers)
{
    return serverVersion >= 900 && longIdentifiers ? 128 : 18;
}

// Rewrites the server's version text in the form ODBC asks for, two digits, two digits and four
// digits, followed by the server's own suffix. "Server 9.4.UC1" becomes "09.04.0000 UC1".
std::wstring dbmsVersionText(const std::string &text)
{
    // Skips the product name in front of the number. A text without a digit gives an empty result,
    // which connectionAnswer reports as an error.
    size_t at = text.find_first_of("0123456789");
    if (at == std::string::npos)
        return {};
    // Parts that the scan does not reach keep these values: "9" alone gives "09.00.0000".
    int major = 0, minor = 0;
    // The scan stores at most 63 characters of the suffix plus the terminator, and stops at the
    // first blank.
    char rest[64] = {};
    std::sscanf(text.c_str() + at, "%d.%d.%63s", &major, &minor, rest);
    char out[96];
    std::snprintf(out, sizeof out, "%02d.%02d.0000 %s", major, minor, rest);
    std::wstring wide;
    // Each byte goes through unsigned char, so one above 0x7F does not turn into a negative wide
    // character.
    for (const char *p = out; *p != '\0'; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    // Without a suffix the format leaves a blank at the end, which is removed here.
    while (!wide.empty() && wide.back() == L' ')
        wide.pop_back();
    return wide;
}

// The answer of an info type that follows the connection: a number, a text or a Y/N flag in number.
// Answers 0, or the recorder's result.
static int16_t connectionAnswer(DbcBlock *dbc, SQLUSMALLINT type, uint32_t &number, std::wstring &text,
                                int32_t &word)
{
    // Server version and application version are independent conditions; the function masks below
    // combine them differently.
    const bool odbc3 = isOdbc3Application(dbc);
    const bool newer = isNewerServerVersion(dbc->server_version);
    const bool scrollable = dbc->info.scrollable_cursors != 0;
    switch (type) {
    // The stored setting is answered unconverted, and commit and rollback share it.
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR: number = static_cast<uint32_t>(dbc->info.cursor_behavior); break;
    // These names share one limit, 18 or 128. Before a connection exists it is 18.
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
        number = static_cast<uint32_t>(identifierLimit(dbc->server_version, allowsLongIdentifiers(dbc)));
        break;
    // Owner names have their own limit, kept on the connection, and do not follow identifierLimit.
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN: number = static_cast<uint32_t>(dbc->max_owner_len); break;
    case SQL_MAX_IDENTIFIER_LEN: number = static_cast<uint32_t>(dbc->max_ident_len); break;
    // A database without logging has no transactions to offer.
    case SQL_TXN_CAPABLE: number = dbc->db_logged != 0 ? SQL_TC_ALL : SQL_TC_NONE; break;
    // Quotes delimit identifiers only with DELIMIDENT on, and such names keep their case.
    case SQL_QUOTED_IDENTIFIER_CASE: number = dbc->delimident != 0 ? SQL_IC_SENSITIVE : SQL_IC_LOWER; break;
    case SQL_FETCH_DIRECTION: number = scrollable ? 63 : 1; break;
    // Keyset cursors count only when scrolling is on: they add the bit 2 to 17, giving 19. Without
    // scrolling the answer is 1 whatever that option says.
    case SQL_SCROLL_OPTIONS: number = !scrollable ? 1 : dbc->info.report_keyset_cursors != 0 ? 19 : 17; break;
    // The ODBC 3 bits depend on the newer server as well. An older server always gives 1049; a
    // newer one gives 0x1f5d, or 0x701f5d for an ODBC 3 application.
    case SQL_STRING_FUNCTIONS:
        number = 1049;
        if (newer)
            number |= 0x1b44 | (odbc3 ? 0x700000 : 0);
        break;
    case SQL_SYSTEM_FUNCTIONS: number = newer ? 7 : 3; break;
    // Here the two additions are independent, so an ODBC 3 application gets its bits from an older
    // server too. With both the answer is 0xf832f.
    case SQL_TIMEDATE_FUNCTIONS: number = 815 | (newer ? 0x18000 : 0) | (odbc3 ? 0xe0000 : 0); break;
    case SQL_STATIC_CURSOR_ATTRIBUTES1: number = scrollable ? 73295 : 7681; break;
    case SQL_DATA_SOURCE_NAME: text = dbc->info.dsn; break;
    case SQL_SERVER_NAME: text = dbc->info.server; break;
    case SQL_DATABASE_NAME: text = dbc->info.database; break;
    case SQL_USER_NAME: text = dbc->info.uid; break;
    // A blank is ODBC's way of saying that identifiers cannot be quoted.
    case SQL_IDENTIFIER_QUOTE_CHAR: text = dbc->delimident != 0 ? L"\"" : L" "; break;
    case SQL_DBMS_VER:
        // The version is reported only from state 4 on, the same threshold that SQLEndTran uses
        // for a connected handle. A nonzero result makes getInfo return before anything is written
        // to the caller.
        if (dbc->state < 4)
            return recordDriverError(dbc, kErrNotConnected, word);
        text = dbmsVersionText(dbc->server_version_text);
        if (text.empty())
            return recordDriverError(dbc, kErrGeneral, word);
        break;
    // A flag rather than a count: yesNo writes 1 as "Y" and 0 as "N".
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
        // Servers of version 9 and later take expressions in ORDER BY.
        number = dbc->server_version >= 900 ? 1 : 0;
        break;
    default: break;
    }
    return 0;
}

}  // namespace odbc

namespace {

// A text answer in the client code set: the length pointer gets the whole length; a buffer that cannot
// hold it gets what fits and 11003.
int16_t narrowText(DbcBlock *dbc, std::wstring_view text, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT *length,
                   int32_t &word)
{
    // The sign is checked before anything is written, so a negative room leaves even the length
    // untouched.
    if (room < 0)
        return recordDriverError(dbc, kErrLength, word);
    // The first pass has no buffer and only measures. The length is therefore known and stored
    // even when the text turns out not to fit.
    SQLLEN full = 0;
    bool cut = narrowResult(codeSetsOf(dbc), text, nullptr, 0, full);
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(full);
    // A probe for the length (no buffer) is answered without a warning.
    if (value == nullptr)
        return 0;
    // A positive answer of the recorder is a warning and becomes 0, with word carrying it to
    // setInfoReturn; anything else becomes -1. With a room of zero nothing is written to the
    // buffer.
    if (room == 0)
        return recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1;
    // For "Tessaran" and a room of 5 the length already says 8; this pass writes what fits and
    // reports the cut.
    cut = narrowResult(codeSetsOf(dbc), text, static_cast<SQLCHAR *>(value), room, full);
    if (cut)
        return recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1;
    return 0;
}

// The same in the application's wide form; lengths in bytes.
int16_t wideText(DbcBlock *dbc, std::wstring_view text, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT *length,
                 int32_t &word)
{
    if (room < 0)
        return recordDriverError(dbc, kErrLength, word);
    // Measured in bytes, so a two-character ASCII text counts 4 in UCS-2 and 8 in UCS-4.
    SQLLEN full = 0;
    wideResult(dbc->wide_form, text, nullptr, 0, full);
    if (length != nullptr)
        *length = static_cast<SQLSMALLINT>(full);
    if (value == nullptr)
        return 0;
    // The size of the smallest piece of text that the form can write.
    const SQLSMALLINT unit = dbc->wide_form == kFormUcs4 ? 4 : dbc->wide_form == kFormUcs2 ? 2 : 1;
    // Must come before the next test: a room of zero is a truncation warning, not a wrong length.
    if (room == 0)
        return recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1;
    // A room that is not zero but cannot hold one unit is refused, such as 3 bytes in UCS-4. With
    // UTF-8 this cannot happen, since the unit is 1.
    if (room < unit)
        return recordDriverError(dbc, kErrLength, word);
    if (wideResult(dbc->wide_form, text, value, room, full))
        return recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1;
    return 0;
}

int16_t yesNo(DbcBlock *dbc, bool yes, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT *length, bool wide,
              int32_t &word)
{
    if (room < 0)
        return recordDriverError(dbc, kErrLength, word);
    // A wide flag is an ordinary one-character text, so its length, probe and truncation rules are
    // those of wideText.
    if (wide)
        return wideText(dbc, yes ? L"Y" : L"N", value, room, length, word);
    // The length leaves out the terminator and is stored even if the buffer is then found too
    // small.
    if (length != nullptr)
        *length = 1;
    if (value == nullptr)
        return 0;
    // The letter and its terminator need two bytes. With less room the buffer is left as it was
    // and only the warning is given.
    if (room < 2)
        return recordDriverError(dbc, kErrTruncated, word) > 0 ? 0 : -1;
    // Copies two bytes so that the terminator of the literal goes along.
    std::memcpy(value, yes ? "Y" : "N", 2);
    return 0;
}

// Finds the row, lets connectionAnswer replace its value where the type follows the connection,
// then writes it by kind. The flag wide matters for Text and YesNo only.
SQLRETURN getInfo(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room, SQLSMALLINT *length, bool wide)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    clearDiagnostics(dbc);
    int32_t word = 0;
    // State 3 refuses every type. State 2 refuses just the two whose answer needs the server's
    // version; most others can be answered before connecting, and connectionAnswer refuses
    // SQL_DBMS_VER on its own.
    if (dbc->state == 3 ||
        (dbc->state == 2 && (type == SQL_EXPRESSIONS_IN_ORDERBY || type == SQL_ORDER_BY_COLUMNS_IN_SELECT)))
        return setInfoReturn(dbc, recordDriverError(dbc, kErrNotConnected, word), word);
    InfoRow row = findRow(type);
    uint32_t number = row.number;
    // A wide string must not be built from a null pointer, so rows without text start empty.
    std::wstring text = row.text != nullptr ? row.text : L"";
    // Runs before the switch because that writes number and text as they stand. On an error the
    // caller's value and length stay untouched.
    if (isComputed(type)) {
        if (int16_t rc = connectionAnswer(dbc, type, number, text, word); rc != 0)
            return setInfoReturn(dbc, rc, word);
    }
    int16_t rc = 0;
    switch (row.kind) {
    case Kind::Small: {
        auto answer = static_cast<SQLUSMALLINT>(number);
        // Fixed-size answers do not look at room, as ODBC lets the caller leave it out for them.
        // The copy by bytes also works when the caller's pointer is not aligned.
        if (value != nullptr)
            std::memcpy(value, &answer, sizeof answer);
        if (length != nullptr)
            *length = sizeof answer;
        break;
    }
    case Kind::Word: {
        auto answer = static_cast<SQLUINTEGER>(number);
        // Four bytes are written here, so the kind of a row must match the width that ODBC gives
        // the type, or the caller's variable would be overrun.
        if (value != nullptr)
            std::memcpy(value, &answer, sizeof answer);
        if (length != nullptr)
            *length = sizeof answer;
        break;
    }
    case Kind::Text:
        rc = wide ? wideText(dbc, text, value, room, length, word) : narrowText(dbc, text, value, room, length, word);
        break;
    case Kind::YesNo: rc = yesNo(dbc, number != 0, value, room, length, wide, word); break;
    // Succeeds without touching value or length.
    case Kind::Nothing: break;
    case Kind::Computed: rc = recordDriverError(dbc, kErrInfoType, word); break;
    }
    return setInfoReturn(dbc, rc, word);
}

}  // namespace

extern "C" {

// The plain and the A name answer alike, with texts in the client code set.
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

// Texts follow the connection's wide form, and their room and length are counted in bytes, not
// characters.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT room,
                                              SQLSMALLINT *length)
{
    return getInfo(hdbc, type, value, room, length, true);
}

}  // extern "C"
