// Connection strings: the keyword table, the key/value scanner, applying a string to the connection
// settings, the required-keyword mask and the narrow form of driver strings.
#include "odbc/connection/connstr.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <utility>

#include "odbc/connection/scrambler.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/handles/codeset.h"

namespace odbc {
namespace {

// What a keyword does with its value.
enum class Store {
    // Store::None marks keywords that are recognised but not stored, which keeps them from being
    // reported as unknown.
    None, Dsn, Pwd, Uid, Database, Host, Server, Service, Protocol, Driver, ClientLocale, DbLocale,
    TranslationDll, TranslationOption, ConnectDatabase, Exclusive, VmbCharLenExact, CursorBehavior, Optofc,
    DescribeDecimalFloat, Description, ScrollableCursors, InsertCursors, NoLvarchar, ReportCharAsWide,
    OptimizeAutocommit, Options, ReportKeysetCursors, OdbcTypesOnly, FetchBufferSize,
};

// A form of a keyword: the key matches when its first `compare` characters equal the form's (the whole
// form when compare is 0); `exact` forms match only a key of the same length.
struct Form {
    // Written in upper case, since keys are folded to upper case before they are compared.
    std::wstring_view text;
    size_t compare = 0;
    bool exact = false;
};

// One row of the table, covering all spellings of a keyword. The row's address serves as the
// keyword's identity, so UID and LOGONID count as the same one.
struct Keyword {
    // Unused places hold an empty text, which matches no key. The first form is the name shown in
    // messages about missing keywords.
    std::array<Form, 3> forms;
    // The flag set in ConnInfo::flags when the keyword is applied; 0 for rows that leave no trace
    // there.
    uint32_t bit;
    Store store;
};

// Tried in this order; the first row with a matching form decides.
const Keyword kKeywords[] = {
    {{{{L"DSN"}}}, kBitDsn, Store::Dsn},
    {{{{L"FILEDSN"}, {L"SAVEFILE"}}}, 0, Store::None},
    {{{{L"PWD"}}}, kBitPwd, Store::Pwd},
    {{{{L"UID"}, {L"LOGONID"}}}, kBitUid, Store::Uid},
    {{{{L"DATABASE"}, {L"DB", 0, true}}}, kBitDatabase, Store::Database},
    {{{{L"HOST"}, {L"HOSTNAME"}}}, kBitHost, Store::Host},
    {{{{L"SERVER"}, {L"SRVR"}, {L"SERVERNAME"}}}, kBitServer, Store::Server},
    {{{{L"SERVICE"}, {L"SERV"}}}, kBitService, Store::Service},
    {{{{L"PROTOCOL"}, {L"PRO"}}}, kBitProtocol, Store::Protocol},
    {{{{L"DRIVER"}}}, kBitDriver, Store::Driver},
    {{{{L"CLIENT_LOCALE"}, {L"CLOC"}}}, kBitClientLocale, Store::ClientLocale},
    {{{{L"DB_LOCALE"}, {L"DLOC"}}}, kBitDbLocale, Store::DbLocale},
    {{{{L"TRANSLATIONDLL"}, {L"TDLL"}}}, kBitTranslationDll, Store::TranslationDll},
    {{{{L"TRANSLATIONOPTION"}, {L"TOPT"}}}, kBitTranslationOption, Store::TranslationOption},
    {{{{L"CONNECTDATABASE"}, {L"CONDB"}}}, kBitConnectDatabase, Store::ConnectDatabase},
    {{{{L"EXCLUSIVE"}, {L"XCL"}}}, kBitExclusive, Store::Exclusive},
    {{{{L"VMBCHARLENEXACT"}, {L"VMB"}}}, kBitVmbCharLenExact, Store::VmbCharLenExact},
    {{{{L"CURSORBEHAVIOR"}, {L"CURB"}}}, kBitCursorBehavior, Store::CursorBehavior},
    {{{{L"OPTOFC"}}}, kBitOptofc, Store::Optofc},
    {{{{L"DESCRIBEDECIMALFLOATPOINT", 18}, {L"DDFP"}}}, kBitDescribeDecimalFloat, Store::DescribeDecimalFloat},
    {{{{L"DESCRIPTION"}, {L"DESC"}}}, kBitDescription, Store::Description},
    {{{{L"ENABLESCROLLABLECURSORS"}, {L"SCUR"}}}, kBitScrollableCursors, Store::ScrollableCursors},
    {{{{L"ENABLEINSERTCURSORS"}, {L"ICUR"}}}, kBitInsertCursors, Store::InsertCursors},
    {{{{L"DONOTUSELVARCHAR"}, {L"DNL"}}}, kBitNoLvarchar, Store::NoLvarchar},
    {{{{L"REPORTCHARCOLASWIDECHARCOL"}, {L"RCWC"}}}, kBitReportCharAsWide, Store::ReportCharAsWide},
    {{{{L"OPTIMIZEAUTOCOMMIT"}, {L"OAC"}}}, kBitOptimizeAutocommit, Store::OptimizeAutocommit},
    {{{{L"OPTIONS"}, {L"OPT"}}}, kBitOptions, Store::Options},
    {{{{L"REPORTKEYSETCURSORS"}, {L"RKC"}}}, kBitReportKeysetCursors, Store::ReportKeysetCursors},
    {{{{L"NEEDODBCTYPESONLY"}, {L"ODTYP"}}}, kBitOdbcTypesOnly, Store::OdbcTypesOnly},
    {{{{L"FETCHBUFFERSIZE"}, {L"FBS"}}}, kBitFetchBufferSize, Store::FetchBufferSize},
    {{{{L"USESERVERDBLOCALE"}, {L"SDLOC", 4}}}, 0, Store::None},
};

// Other than exact forms, a form matches any key that begins with it, which makes the order of the
// rows matter: DESCRIBEDECIMALFLOATPOINT also begins with DESC, so its row must stand before the
// one for DESCRIPTION. DB is exact because it would otherwise claim DB_LOCALE.
bool formMatches(const Form &form, std::wstring_view key)
{
    // Without this test an empty form would compare zero characters and match every key.
    if (form.text.empty())
        return false;
    if (form.exact)
        return key == form.text;
    // With compare 18 only DESCRIBEDECIMALFLO has to agree, so a key that differs after that point
    // still matches.
    size_t n = form.compare != 0 ? form.compare : form.text.size();
    return key.size() >= n && key.substr(0, n) == form.text.substr(0, n);
}

// Expects a key already in upper case; returns null when no row matches. Callers compare the
// pointer or turn it into a table index, so it must point into kKeywords itself.
const Keyword *findKeyword(std::wstring_view upperKey)
{
    for (const Keyword &keyword : kKeywords) {
        for (const Form &form : keyword.forms) {
            if (formMatches(form, upperKey))
                return &keyword;
        }
    }
    return nullptr;
}

std::wstring upper(std::wstring_view text)
{
    std::wstring out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return out;
}

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The result is a view into the same text, so it lasts only as long as that text does.
std::wstring_view trimBlanks(std::wstring_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The decimal value of a text as wcstol reads it in base 10 (a word reads as 0).
long decimalOf(std::wstring_view text)
{
    // wcstol needs a terminated string, which a view does not promise; hence the copy. It stops at
    // the first character that is not part of the number, so "12abc" gives 12.
    std::wstring copy(text);
    return std::wcstol(copy.c_str(), nullptr, 10);
}

int16_t tooLong(HandleHeader *handle, int32_t &word) { return recordDriverError(handle, kErrLength, word); }

// N is deduced from the array, so each field is checked against its own size. A value that
// setField refuses becomes the length error.
template <size_t N>
int16_t storeText(HandleHeader *handle, wchar_t (&field)[N], std::wstring_view value, int32_t &word)
{
    return setField(field, value) ? 0 : tooLong(handle, word);
}

// The caller says what YES and NO store, which lets a field hold the opposite sense of its
// keyword. Any other text leaves the field unchanged and records an error.
int16_t yesNo(HandleHeader *handle, std::wstring_view value, int16_t yes, int16_t no, int16_t &field, int32_t &word)
{
    std::wstring word_ = upper(value);
    if (word_ == L"YES" || word_ == L"1")
        field = yes;
    else if (word_ == L"NO" || word_ == L"0")
        field = no;
    else
        return recordDriverErrorEx(handle, kErrGeneral, kDetailYesNo, word);
    return 0;
}

// Accepts a password only with a user, and an empty password only without one. The user must
// already be in info when PWD is reached, either from the data source or from an earlier UID in
// the string.
int16_t applyPassword(HandleHeader *handle, ConnInfo &info, std::wstring_view value, std::wstring_view locale,
                      int32_t &word)
{
    info.flags |= kBitPwd;
    bool noUser = info.uid[0] == L'\0';
    if (noUser != value.empty())
        return recordDriverError(handle, kErrUserPassword, word);
    return keepTypedPassword(handle, info, value, locale, kErrLength, word);
}

// PWD is handled apart because it needs the locale and the user check. For the other keywords the
// flag is set before the value is read, so it records that the keyword was given, even if the
// value is then refused.
int16_t apply(HandleHeader *handle, ConnInfo &info, const Keyword &keyword, std::wstring_view value,
              std::wstring_view passwordLocale, int32_t &word)
{
    auto flag = [&](int16_t &field, bool on) { field = on ? 1 : 0; };
    long number = 0;
    if (keyword.store == Store::Pwd)
        return applyPassword(handle, info, value, passwordLocale, word);
    info.flags |= keyword.bit;
    switch (keyword.store) {
    case Store::Uid: return storeText(handle, info.uid, value, word);
    case Store::Database: return storeText(handle, info.database, value, word);
    case Store::Host: return storeText(handle, info.host, value, word);
    case Store::Server: return storeText(handle, info.server, value, word);
    case Store::Service: return storeText(handle, info.service, value, word);
    case Store::Protocol: return storeText(handle, info.protocol, value, word);
    case Store::Driver: return storeText(handle, info.driver, value, word);
    case Store::ClientLocale: return storeText(handle, info.client_locale, value, word);
    case Store::DbLocale: return storeText(handle, info.db_locale, value, word);
    case Store::TranslationDll: return storeText(handle, info.translation_dll, value, word);
    case Store::TranslationOption: return storeText(handle, info.translation_option, value, word);
    case Store::Description: return storeText(handle, info.description, value, word);
    case Store::Options: return storeText(handle, info.options, value, word);
    // The field is the negation of the keyword: CONNECTDATABASE=NO stores 1 in no_database, and
    // allRequiredMask then no longer asks for a database.
    case Store::ConnectDatabase: return yesNo(handle, value, 0, 1, info.no_database, word);
    case Store::Exclusive: return yesNo(handle, value, 1, 0, info.exclusive, word);
    case Store::VmbCharLenExact:
        // A word reads as 0 and so is accepted as 0, while 2 is refused.
        number = decimalOf(value);
        if (number != 0 && number != 1)
            return recordDriverErrorEx(handle, kErrGeneral, kDetailZeroOne, word);
        info.vmb_char_len_exact = static_cast<int32_t>(number);
        return 0;
    case Store::CursorBehavior:
        info.cursor_behavior = decimalOf(value) == 1 ? kCursorPreserve : kCursorClose;
        return 0;
    case Store::FetchBufferSize:
        number = decimalOf(value);
        // Limits the number before it is narrowed: where long has 64 bits, 3000000000 is stored as
        // 2147483647 rather than wrapping to a negative size.
        info.fetch_buffer_size = static_cast<int32_t>(std::clamp<long>(number, INT32_MIN, INT32_MAX));
        return 0;
    // These switches are on for exactly 1, so 2 turns them off; the group further down that tests
    // for != 0 takes 2 as on.
    case Store::Optofc: flag(info.optofc, decimalOf(value) == 1); return 0;
    case Store::ScrollableCursors: flag(info.scrollable_cursors, decimalOf(value) == 1); return 0;
    case Store::InsertCursors: flag(info.insert_cursors, decimalOf(value) == 1); return 0;
    case Store::NoLvarchar: flag(info.no_lvarchar, decimalOf(value) == 1); return 0;
    case Store::ReportCharAsWide: flag(info.report_char_as_wide, decimalOf(value) == 1); return 0;
    case Store::ReportKeysetCursors: flag(info.report_keyset_cursors, decimalOf(value) == 1); return 0;
    case Store::DescribeDecimalFloat: flag(info.describe_decimal_float, decimalOf(value) != 0); return 0;
    case Store::OptimizeAutocommit: flag(info.optimize_autocommit, decimalOf(value) != 0); return 0;
    case Store::OdbcTypesOnly: flag(info.odbc_types_only, decimalOf(value) != 0); return 0;
    // DSN ends here with only its flag set: the name is not stored by this function, since the
    // callers read it with getDlgValue and load the data source themselves.
    default:
        return 0;
    }
}

// One key=value pair of a connection string, and where the scan goes on.
class Scanner {
public:
    // Keeps a view, not a copy, so the text must outlive the scanner.
    explicit Scanner(std::wstring_view text) : text_(text) {}

    // The next pair; false (with an empty key) when the scan ends. A key without "=" at the end of the
    // text is a pair with an empty value.
    bool next(std::wstring &key, std::wstring &value)
    {
        key.clear();
        value.clear();
        for (;;) {
            // Stray '=' signs before a key are skipped; otherwise the key would come out empty and
            // end the scan.
            while (pos_ < text_.size() && text_[pos_] == L'=')
                ++pos_;
            if (pos_ >= text_.size())
                return false;
            size_t eq = std::min(text_.find(L'=', pos_), text_.size());
            std::wstring_view raw = text_.substr(pos_, eq - pos_);
            // After a pair the position rests on its ';', so the separator is removed here as part
            // of the front of the next key.
            while (!raw.empty() && (isBlank(raw.front()) || raw.front() == L';'))
                raw.remove_prefix(1);
            while (!raw.empty() && isBlank(raw.back()))
                raw.remove_suffix(1);
            // A key of one character or none ends the scan, as the ';' at the end of "DSN=a;"
            // does. The position has not moved, so position() still tells where the unread text
            // begins.
            if (raw.size() <= 1)
                return false;
            key.assign(raw);
            pos_ = std::min(eq + 1, text_.size());
            // Both ends start out equal, which is how a caller recognises an empty value.
            value_begin_ = value_end_ = pos_;
            std::wstring upperKey = upper(key);
            // In "FILEDSN=;DSN=a" the first pair is passed over and DSN is the first key returned.
            // A file key with a value is returned like any other pair.
            bool fileKey = upperKey.starts_with(L"FILEDSN") || upperKey.starts_with(L"SAVEFILE");
            if (fileKey && (pos_ >= text_.size() || text_[pos_] == L';')) {
                if (pos_ >= text_.size())
                    return false;
                ++pos_;
                continue;  // an empty file-DSN pair is skipped
            }
            if (pos_ < text_.size() && text_[pos_] == L';')
                return true;  // empty value; the next pair starts at the ';'
            size_t semi = std::min(text_.find(L';', pos_), text_.size());
            // The search for the first character that is not blank is held to this pair, so blanks
            // before an empty value cannot reach a brace in a later one.
            const size_t first = std::min(text_.find_first_not_of(L" \t", pos_), semi);
            // A brace counts only at the start of a value: "a{b" is plain text. The ';' found
            // above is ignored for a braced value, since it may lie inside the braces.
            if (first < semi && text_[first] == L'{')
                return braced(first, value);
            std::wstring_view raw_value = text_.substr(pos_, semi - pos_);
            // The range covers the untrimmed value, while the value returned has its outer blanks
            // removed.
            pos_ = value_end_ = semi;
            std::wstring_view trimmed = trimBlanks(raw_value);
            // A value of blanks alone is returned as one blank, which keeps it distinct from an
            // empty value.
            value.assign(trimmed.empty() && !raw_value.empty() ? L" " : trimmed);
            return true;
        }
    }

    // Whether the scan stopped at a value whose brace is not closed (or is followed by more than blanks).
    bool failed() const { return failed_; }

    // Where the value of the last pair stands in the text, and where the scan has got to.
    size_t valueBegin() const { return value_begin_; }
    size_t valueEnd() const { return value_end_; }
    // May lie beyond valueEnd(), because blanks after a closing brace are skipped.
    size_t position() const { return pos_; }

private:
    // A value in braces from open on: everything up to the closing brace, "}}" standing for "}"; only
    // blanks may follow it before the ';' or the end.
    bool braced(size_t open, std::wstring &value)
    {
        // The range takes in the braces themselves. As an example, {a}}b;c} gives the value a}b;c.
        value_begin_ = open;
        for (size_t at = open + 1; at < text_.size(); ++at) {
            if (text_[at] != L'}') {
                value += text_[at];
                continue;
            }
            // Must be tested before the brace is taken as closing, or the first half of "}}" would
            // end the value.
            if (at + 1 < text_.size() && text_[at + 1] == L'}') {
                value += L'}';
                ++at;
                continue;
            }
            value_end_ = at + 1;
            pos_ = std::min(text_.find_first_not_of(L" \t", value_end_), text_.size());
            if (pos_ == text_.size() || text_[pos_] == L';')
                return true;
            // Text after the closing brace ends in the same failure as a brace that is never
            // closed.
            break;
        }
        // The part collected so far may belong to a password, so it is overwritten before being
        // dropped.
        std::fill(value.begin(), value.end(), L'\0');
        value.clear();
        failed_ = true;
        // Standing at the end makes any further call of next() return false.
        pos_ = text_.size();
        return false;
    }

    std::wstring_view text_;
    // next() returns false both at a normal end and at a bad brace; this tells the two apart.
    bool failed_ = false;
    size_t pos_ = 0;
    size_t value_begin_ = 0;
    size_t value_end_ = 0;
};

}  // namespace

// Has to follow clear() when settings are reused, because clear() assigns a fresh ConnInfo over
// these fields.
void ConnInfo::setAllocationDefaults()
{
    optimize_autocommit = 1;
    cursor_behavior = kCursorClose;
    fetch_buffer_size = kDefaultFetchBufferSize;
}

void ConnInfo::clear()
{
    // Writing through a volatile pointer keeps the compiler from dropping the wipe as redundant
    // before the assignment that follows.
    volatile wchar_t *p = pwd;
    for (size_t i = 0; i < kPwdChars; ++i)
        p[i] = L'\0';
    *this = ConnInfo{};
}

// A negative length means the text runs to its terminator; otherwise length counts wchar_t units.
// Null gives an empty view whatever the length. The view borrows the caller's memory.
std::wstring_view driverText(const wchar_t *text, long length)
{
    if (text == nullptr)
        return {};
    if (length < 0)
        return std::wstring_view(text);
    return std::wstring_view(text, static_cast<size_t>(length));
}

// Tries the code set conversion first and falls back to one byte per character only if that fails,
// so the fallback result has as many bytes as the text has characters.
std::string narrowOf(std::wstring_view text)
{
    std::string out;
    if (codeset::toBytes(text, out) != 0) {
        // A character beyond one byte cannot travel in a byte carrier; it stands as '?'.
        out.clear();
        // wchar_t is signed on some platforms, hence the test against 0 as well as the upper
        // limit.
        for (wchar_t c : text)
            out += c >= 0 && c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

// Finds the value by table row, so any spelling of the keyword answers for key. The first match
// wins, as in processDlgString. A missing keyword also gives 0 with an empty value, and an open
// brace is not reported here.
int16_t getDlgValue(HandleHeader *handle, std::wstring_view input, std::wstring_view key, std::wstring &value,
                    int32_t &word)
{
    value.clear();
    const Keyword *wanted = findKeyword(upper(key));
    Scanner scanner(input);
    std::wstring k, v;
    while (scanner.next(k, v)) {
        if (wanted != nullptr && findKeyword(upper(k)) == wanted) {
            if (v.size() >= kConnStringMax)
                return recordDriverError(handle, kErrLength, word);
            value = v;
            return 0;
        }
    }
    return 0;
}

// Converts the typed password to the client code set, scrambles it with the user name in info, and
// widens the bytes to fit the wide pwd field. info.uid must therefore be set first. The caller
// chooses the error for a password that does not fit.
int16_t keepTypedPassword(HandleHeader *handle, ConnInfo &info, std::wstring_view typed, std::wstring_view locale,
                          int32_t tooLong, int32_t &word)
{
    const codeset::CodeSets *sets = &codeset::defaultCodeSets();
    // A locale that cannot be resolved falls back to the default code sets instead of failing the
    // call.
    if (!locale.empty() && codeset::codeSetsFor(narrowOf(locale), codeset::kDefaultLocale, &sets) != 0)
        sets = &codeset::defaultCodeSets();
    std::string password;
    // The conversion reports failure as a negated error number, so the sign is turned back for the
    // recorder.
    if (int32_t rc = codeset::toClient(*sets, typed, password); rc != 0) {
        secureWipe(password);
        return recordDriverError(handle, -rc, word);
    }
    std::string kept = scramblePassword(password, narrowOf(info.uid), kScrambleToKept);
    std::wstring wide = codeset::fromBytes(kept);
    secureWipe(password);
    secureWipe(kept);
    // The outcome is held in a variable so that the wide copy is wiped before either return.
    bool stored = setField(info.pwd, wide);
    std::fill(wide.begin(), wide.end(), L'\0');
    return stored ? 0 : recordDriverError(handle, tooLong, word);
}

// Applies the pairs in order and stops at the first keyword that fails; pairs applied before it
// stay in info. Unknown keywords are warnings, or are silently passed over without a handle. The
// result is negative on error, otherwise the highest warning met.
int16_t processDlgString(HandleHeader *handle, ConnInfo &info, std::wstring_view input, int32_t &word)
{
    // A password is kept in the client code set, which a CLIENT_LOCALE anywhere in the string decides.
    std::wstring passwordLocale;
    int32_t ignored = 0;
    // Runs without a handle so that this first look records no diagnostics of its own.
    getDlgValue(nullptr, input, L"CLIENT_LOCALE", passwordLocale, ignored);
    // Without a locale in the string, the one already in the settings, such as from the data
    // source, decides.
    if (passwordLocale.empty())
        passwordLocale = info.client_locale;
    Scanner scanner(input);
    std::wstring key, value;
    int16_t result = 0;
    // One mark per table row. The marks last for a single call, so they stop repeats within the
    // string but do not protect settings loaded earlier.
    std::array<bool, std::size(kKeywords)> given{};
    while (scanner.next(key, value)) {
        const Keyword *keyword = findKeyword(upper(key));
        int16_t rc = 0;
        // exchange marks the row and returns the old mark in one step: "UID=a;LOGONID=b" keeps a,
        // as both spellings share a row.
        if (keyword != nullptr && std::exchange(given[static_cast<size_t>(keyword - kKeywords)], true))
            continue;  // a keyword given again keeps its first value
        if (keyword != nullptr)
            rc = apply(handle, info, *keyword, value, passwordLocale, word);
        else if (handle != nullptr)
            rc = recordDriverError(handle, kErrBadConnAttribute, word);  // a warning: the scan goes on
        // For a known keyword even a positive result ends the scan; for an unknown one only a
        // negative result does.
        if (rc < 0 || (rc != 0 && keyword != nullptr)) {
            std::fill(value.begin(), value.end(), L'\0');
            return rc;
        }
        result = std::max(result, rc);
    }
    std::fill(value.begin(), value.end(), L'\0');
    // Can be asked only after the loop, when the pairs before the bad brace have already been
    // applied.
    if (scanner.failed())
        return recordDriverErrorEx(handle, kErrGeneral, kDetailOpenBrace, word);
    return result;
}

// Copies the text as it stands and replaces the value of each PWD pair the scanner returns:
// "UID=a;PWD=b;DSN=c" becomes "UID=a;PWD=*****;DSN=c". The mask has a fixed width, so it does not
// give away the password's length.
std::wstring maskPasswords(std::wstring_view text)
{
    constexpr std::wstring_view kMask = L"*****";
    std::wstring out;
    Scanner scanner(text);
    std::wstring key, value;
    // Index up to which text has been copied or replaced; here it moves from 0 to 11, just past
    // the b.
    size_t copied = 0;
    while (scanner.next(key, value)) {
        const Keyword *keyword = findKeyword(upper(key));
        // An empty password is left as it is, so the output still shows that none was given.
        if (keyword == nullptr || keyword->store != Store::Pwd || scanner.valueBegin() == scanner.valueEnd())
            continue;
        out.append(text.substr(copied, scanner.valueBegin() - copied));
        out.append(kMask);
        copied = scanner.valueEnd();
    }
    std::fill(value.begin(), value.end(), L'\0');
    // What the scan never reached is never applied either, but may hold anything: it is not shown.
    size_t reached = std::max(copied, scanner.position());
    std::wstring_view rest = text.substr(reached);
    // Blanks and separators alone do not count as unread text, so the last ';' of "DSN=a;" is
    // copied and not masked.
    bool restIsEmpty = rest.find_first_not_of(L" \t;") == std::wstring_view::npos;
    out.append(text.substr(copied, restIsEmpty ? text.npos : reached - copied));
    if (!restIsEmpty)
        out.append(kMask);
    return out;
}

// Lists, in table order, the keywords whose bit is in mask but not in info.flags. With kBitUid and
// kBitDatabase in mask and only kBitUid in the flags, the answer is "DATABASE". Rows with bit 0
// are never listed.
std::string missingKeywords(const ConnInfo &info, uint32_t mask)
{
    std::string names;
    for (const Keyword &keyword : kKeywords) {
        if ((keyword.bit & mask & ~info.flags) == 0)
            continue;
        if (!names.empty())
            names += ", ";
        // The keywords' names are ASCII.
        for (wchar_t c : keyword.forms[0].text)
            names += static_cast<char>(c);
    }
    return names;
}

// The demands depend on what was given: driver and data source count only if named, a password
// calls for a user, and the database is left out when no_database is set. It must be computed
// after the string has been applied.
uint32_t allRequiredMask(const ConnInfo &info)
{
    uint32_t mask = kServerMask;
    if (info.flags & kBitDriver)
        mask |= kBitDriver;
    if (info.flags & kBitDsn)
        mask |= kBitDsn;
    if (info.flags & kBitPwd)
        mask |= kBitUid;
    if (info.no_database == 0)
        mask |= kBitDatabase;
    return mask;
}

}  // namespace odbc
