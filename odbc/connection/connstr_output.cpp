// The output connection string of a completed connect, and the browse list of the keywords still
// missing. The password never leaves the driver this way: its element carries a mask.
#include <string>

#include "odbc/connection/connstr.h"
#include "odbc/diagnostics/diag.h"

namespace odbc {
namespace {

constexpr std::wstring_view kPasswordMask = L"*****";

// The output under construction, cut at its capacity with one warning.
class Output {
public:
    Output(HandleHeader *handle, std::wstring &out, size_t capacity, int32_t &word)
        : handle_(handle), out_(out), capacity_(capacity), word_(word)
    {
        out_.clear();
    }

    size_t total() const { return total_; }

    // Appends key=value; (the value only when not empty): 0, or the warning's result at the first cut.
    int16_t element(std::wstring_view key, std::wstring_view value)
    {
        if (int16_t rc = piece(key); rc != 0)
            return rc;
        if (int16_t rc = piece(L"="); rc != 0)
            return rc;
        if (!value.empty()) {
            if (int16_t rc = piece(quoted(value)); rc != 0)
                return rc;
        }
        return piece(L";");
    }

private:
    // A value as the scanner reads it back: in braces ("}" doubled) when it holds a ';' or a brace or
    // begins or ends with a blank, else as it stands.
    static std::wstring quoted(std::wstring_view value)
    {
        const bool plain = value.find_first_of(L";{}") == std::wstring_view::npos && value.front() != L' '
            && value.back() != L' ' && value.front() != L'\t' && value.back() != L'\t';
        if (plain)
            return std::wstring(value);
        std::wstring out = L"{";
        for (wchar_t c : value) {
            out += c;
            if (c == L'}')
                out += L'}';
        }
        return out + L"}";
    }

    int16_t piece(std::wstring_view text)
    {
        size_t running = total_ + text.size();
        total_ = running;
        if (running < capacity_) {
            out_.append(text);
            return 0;
        }
        if (cut_)
            return 0;
        if (running > capacity_ && capacity_ > 0) {
            size_t room = capacity_ - 1 - out_.size();
            out_.append(text.substr(0, room));
        }
        cut_ = true;
        return recordDriverError(handle_, kErrTruncated, word_);
    }

    HandleHeader *handle_;
    std::wstring &out_;
    size_t capacity_;
    int32_t &word_;
    size_t total_ = 0;
    bool cut_ = false;
};

struct TextElement {
    std::wstring_view key;
    uint32_t bit;
    const wchar_t *(*value)(const ConnInfo &);
};

// The text keywords of a completed string, in their order (the password is masked separately).
const TextElement kLeadingTexts[] = {
    {L"DRIVER", kBitDriver, [](const ConnInfo &i) -> const wchar_t * { return i.driver; }},
    {L"DSN", kBitDsn, [](const ConnInfo &i) -> const wchar_t * { return i.dsn; }},
    {L"UID", kBitUid, [](const ConnInfo &i) -> const wchar_t * { return i.uid; }},
    {L"PWD", kBitPwd, nullptr},
    {L"DATABASE", kBitDatabase, [](const ConnInfo &i) -> const wchar_t * { return i.database; }},
    {L"HOST", kBitHost, [](const ConnInfo &i) -> const wchar_t * { return i.host; }},
    {L"SRVR", kBitServer, [](const ConnInfo &i) -> const wchar_t * { return i.server; }},
    {L"SERV", kBitService, [](const ConnInfo &i) -> const wchar_t * { return i.service; }},
    {L"PRO", kBitProtocol, [](const ConnInfo &i) -> const wchar_t * { return i.protocol; }},
    {L"CLOC", kBitClientLocale, [](const ConnInfo &i) -> const wchar_t * { return i.client_locale; }},
    {L"DLOC", kBitDbLocale, [](const ConnInfo &i) -> const wchar_t * { return i.db_locale; }},
    {L"TDLL", kBitTranslationDll, [](const ConnInfo &i) -> const wchar_t * { return i.translation_dll; }},
    {L"TOPT", kBitTranslationOption, [](const ConnInfo &i) -> const wchar_t * { return i.translation_option; }},
};

struct NumberElement {
    std::wstring_view key;
    uint32_t bit;
    int32_t (*value)(const ConnInfo &);
};

// The keywords after the leading texts, in their order; OPT and DESC are texts among them.
const NumberElement kTrailing[] = {
    {L"VMB", kBitVmbCharLenExact, [](const ConnInfo &i) { return i.vmb_char_len_exact; }},
    {L"CONDB", kBitConnectDatabase, [](const ConnInfo &i) { return i.no_database == 0 ? 1 : 0; }},
    {L"XCL", kBitExclusive, [](const ConnInfo &i) { return static_cast<int32_t>(i.exclusive); }},
    {L"CURB", kBitCursorBehavior, [](const ConnInfo &i) { return i.cursor_behavior == kCursorPreserve ? 1 : 0; }},
    {L"OPT", kBitOptions, nullptr},
    {L"DESC", kBitDescription, nullptr},
    {L"SCUR", kBitScrollableCursors, [](const ConnInfo &i) { return static_cast<int32_t>(i.scrollable_cursors); }},
    {L"ICUR", kBitInsertCursors, [](const ConnInfo &i) { return static_cast<int32_t>(i.insert_cursors); }},
    {L"OAC", kBitOptimizeAutocommit, [](const ConnInfo &i) { return static_cast<int32_t>(i.optimize_autocommit); }},
    {L"OPTOFC", kBitOptofc, [](const ConnInfo &i) { return static_cast<int32_t>(i.optofc); }},
    {L"RKC", kBitReportKeysetCursors, [](const ConnInfo &i) { return static_cast<int32_t>(i.report_keyset_cursors); }},
    {L"ODTYP", kBitOdbcTypesOnly, [](const ConnInfo &i) { return static_cast<int32_t>(i.odbc_types_only); }},
    {L"FBS", kBitFetchBufferSize, [](const ConnInfo &i) { return i.fetch_buffer_size; }},
    {L"DDFP", kBitDescribeDecimalFloat, [](const ConnInfo &i) { return static_cast<int32_t>(i.describe_decimal_float); }},
    {L"DNL", kBitNoLvarchar, [](const ConnInfo &i) { return static_cast<int32_t>(i.no_lvarchar); }},
    {L"RCWC", kBitReportCharAsWide, [](const ConnInfo &i) { return static_cast<int32_t>(i.report_char_as_wide); }},
};

const wchar_t *trailingText(const ConnInfo &info, uint32_t bit)
{
    return bit == kBitOptions ? info.options : info.description;
}

int16_t completed(const ConnInfo &info, Output &out)
{
    for (const TextElement &e : kLeadingTexts) {
        if ((info.flags & e.bit) == 0)
            continue;
        std::wstring_view value = e.value != nullptr ? std::wstring_view(e.value(info))
                                  : info.pwd[0] != L'\0'  ? kPasswordMask
                                                          : std::wstring_view();
        if (int16_t rc = out.element(e.key, value); rc != 0)
            return rc;
    }
    for (const NumberElement &e : kTrailing) {
        if ((info.flags & e.bit) == 0)
            continue;
        std::wstring value = e.value != nullptr ? std::to_wstring(e.value(info)) : trailingText(info, e.bit);
        if (int16_t rc = out.element(e.key, value); rc != 0)
            return rc;
    }
    return 0;
}

int16_t missing(const ConnInfo &info, Output &out)
{
    struct Required {
        std::wstring_view key;
        uint32_t bits;
    };
    const Required required[] = {
        {L"DRIVER", kBitDriver | kBitDsn}, {L"UID", kBitUid}, {L"PWD", kBitPwd}, {L"DATABASE", kBitDatabase},
        {L"HOST", kBitHost}, {L"SRVR", kBitServer}, {L"SERV", kBitService}, {L"PRO", kBitProtocol},
    };
    for (const Required &r : required) {
        if ((info.flags & r.bits) == 0) {
            if (int16_t rc = out.element(r.key, L"?"); rc != 0)
                return rc;
        }
    }
    const std::pair<std::wstring_view, uint32_t> optional[] = {
        {L"*CLOC", kBitClientLocale}, {L"*DLOC", kBitDbLocale}, {L"*TDLL", kBitTranslationDll},
        {L"*TOPT", kBitTranslationOption},
    };
    for (const auto &[key, bit] : optional) {
        if ((info.flags & bit) == 0) {
            if (int16_t rc = out.element(key, L"?"); rc != 0)
                return rc;
        }
    }
    for (const NumberElement &e : kTrailing) {
        if ((info.flags & e.bit) == 0) {
            if (int16_t rc = out.element(L"*" + std::wstring(e.key), L"?"); rc != 0)
                return rc;
        }
    }
    return 0;
}

}  // namespace

int16_t outputFinalString(HandleHeader *handle, const ConnInfo &info, std::wstring &out, size_t capacity,
                          size_t &total, bool browse, int32_t &word)
{
    Output output(handle, out, capacity, word);
    int16_t rc = browse ? missing(info, output) : completed(info, output);
    total = output.total();
    return rc;
}

}  // namespace odbc
