/*
 * The connection settings of a connection handle (ConnInfo) and their vocabulary: the connection-string
 * keywords with their short forms and bits, the key/value scanner, the masks a complete connection needs,
 * and the output connection string (also the browse list of what is missing). Texts are driver strings
 * (wide characters, UCS-4); a length of SQL_NTS means a terminated string.
 */
#ifndef TSN_ODBC_CONNSTR_H
#define TSN_ODBC_CONNSTR_H

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc {

struct HandleHeader;

// Keyword bits of ConnInfo::flags.
enum ConnBit : uint32_t {
    kBitUid = 0x1, kBitPwd = 0x2, kBitDatabase = 0x4, kBitService = 0x8, kBitServer = 0x10, kBitHost = 0x20,
    kBitDsn = 0x40, kBitProtocol = 0x80, kBitDriver = 0x100, kBitClientLocale = 0x200, kBitDbLocale = 0x400,
    kBitTranslationDll = 0x800, kBitTranslationOption = 0x1000, kBitVmbCharLenExact = 0x2000,
    kBitConnectDatabase = 0x4000, kBitExclusive = 0x8000, kBitCursorBehavior = 0x10000, kBitOptions = 0x20000,
    kBitDescription = 0x40000, kBitScrollableCursors = 0x80000, kBitInsertCursors = 0x100000,
    kBitOptimizeAutocommit = 0x200000, kBitOdbcTypesOnly = 0x400000, kBitOptofc = 0x800000,
    kBitReportKeysetCursors = 0x2000000, kBitFetchBufferSize = 0x4000000, kBitDescribeDecimalFloat = 0x8000000,
    kBitNoLvarchar = 0x20000000, kBitReportCharAsWide = 0x40000000,
};

constexpr uint32_t kServerMask = kBitService | kBitServer | kBitHost | kBitProtocol;  // 0xb8
constexpr uint32_t kUidMask = kBitUid | kBitPwd;
constexpr uint32_t kDbcMask = kBitDatabase;
constexpr uint32_t kDsnMask = kBitDsn;

// Field capacities in characters, the terminator included.
constexpr size_t kDriverChars = 260, kDsnChars = 128, kDatabaseChars = 260, kUidChars = 33, kPwdChars = 129,
                 kHostChars = 261, kServerChars = 129, kServiceChars = 129, kProtocolChars = 129,
                 kLocaleChars = 260, kTranslationDllChars = 260, kTranslationOptionChars = 129,
                 kOptionsChars = 257, kDescriptionChars = 260;

constexpr int32_t kDefaultFetchBufferSize = 32767;
constexpr int32_t kCursorClose = 1, kCursorPreserve = 2;
// Connection strings and their keys and values are limited to this many characters.
constexpr size_t kConnStringMax = 1024;

struct ConnInfo {
    uint32_t flags = 0;
    int32_t fetch_buffer_size = 0;
    int32_t vmb_char_len_exact = 0;
    int32_t cursor_behavior = 0;
    int16_t odbc_types_only = 0;
    int16_t no_database = 0;
    int16_t exclusive = 0;
    int16_t scrollable_cursors = 0;
    int16_t insert_cursors = 0;
    int16_t optimize_autocommit = 0;
    int16_t optofc = 0;
    int16_t report_keyset_cursors = 0;
    int16_t describe_decimal_float = 0;
    int16_t no_lvarchar = 0;
    int16_t use_server_db_locale = 0;
    int16_t report_char_as_wide = 0;
    wchar_t driver[kDriverChars] = {};
    wchar_t dsn[kDsnChars] = {};
    wchar_t database[kDatabaseChars] = {};
    wchar_t uid[kUidChars] = {};
    wchar_t pwd[kPwdChars] = {};  // the kept form of the password (scrambler mode 2)
    wchar_t host[kHostChars] = {};
    wchar_t server[kServerChars] = {};
    wchar_t service[kServiceChars] = {};
    wchar_t protocol[kProtocolChars] = {};
    wchar_t client_locale[kLocaleChars] = {};
    wchar_t db_locale[kLocaleChars] = {};
    wchar_t translation_dll[kTranslationDllChars] = {};
    wchar_t translation_option[kTranslationOptionChars] = {};
    wchar_t options[kOptionsChars] = {};
    wchar_t description[kDescriptionChars] = {};

    // The values a connection handle starts with.
    void setAllocationDefaults();
    // Wipes everything, the password first.
    void clear();
};

// Stores value into a field of capacity chars: false (and the field unchanged) when it does not fit.
template <size_t N>
bool setField(wchar_t (&field)[N], std::wstring_view value)
{
    if (value.size() >= N)
        return false;
    value.copy(field, value.size());
    field[value.size()] = L'\0';
    return true;
}

inline std::wstring_view fieldView(const wchar_t *field) { return field; }

// Length of a driver string argument: the given length, or its terminated length for SQL_NTS.
std::wstring_view driverText(const wchar_t *text, long length);

// The value of key (one of the keyword's forms, compared as the scanner compares keys) in a connection
// string; empty when absent. 0, or the recorder's result for an over-long value.
int16_t getDlgValue(HandleHeader *handle, std::wstring_view input, std::wstring_view key, std::wstring &value,
                    int32_t &word);

// Applies every key=value pair of a connection string to info. An unknown keyword is skipped, and
// recorded as a warning (11005) when there is a handle. 0, 1 after such a warning, or the recorder's
// result of the first failure (pairs before it stay applied).
int16_t processDlgString(HandleHeader *handle, ConnInfo &info, std::wstring_view input, int32_t &word);

// Keeps a typed password in info.pwd: its text in the client code set of locale (of the default locale
// when empty), in the scrambler's kept form. 0; a character the code set lacks records the converter's
// number, a form too long for the field records tooLong.
int16_t keepTypedPassword(HandleHeader *handle, ConnInfo &info, std::wstring_view typed, std::wstring_view locale,
                          int32_t tooLong, int32_t &word);

// A connection string with the value of every password pair (every key the scanner reads as PWD)
// replaced by "*****"; a rest that the scan does not reach is shown as "*****" too.
std::wstring maskPasswords(std::wstring_view text);

// The keyword bits a complete driver connection needs.
uint32_t allRequiredMask(const ConnInfo &info);
// The first names of the keywords of mask that info lacks, in the keyword table's order, comma-separated.
std::string missingKeywords(const ConnInfo &info, uint32_t mask);
// Whether every bit of mask has been given.
inline bool validateConnMask(const ConnInfo &info, uint32_t mask) { return (info.flags & mask) == mask; }

// Builds the completed connection string (browse false) or the list of missing keywords (browse true)
// into out, at most capacity - 1 characters and a terminator. total receives the characters needed up to
// the element that did not fit. 0, or 1 with 11003 recorded on handle when the text was cut.
int16_t outputFinalString(HandleHeader *handle, const ConnInfo &info, std::wstring &out, size_t capacity,
                          size_t &total, bool browse, int32_t &word);

// A field as a byte carrier (codeset.h), for the data-source file, the scrambler and the trace.
std::string narrowOf(std::wstring_view text);

}  // namespace odbc

#endif
