/*
 * sqlnames.cpp: single SQL identifiers: the check of statement and cursor names, the quoted form of a
 * name, and the cut of a name to the old 18- and 8-character limits.
 */
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "envtable.h"
#include "genlib/sqltext/sqltext.h"

namespace {

using tsn::sqltext::TextChar;

constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxQuotedBytes = 256;
constexpr int kLongLimit = 18;
constexpr int kShortLimit = 8;

// Whether a character may stand in a name: a delimited name takes letters, digits, punctuation and
// spaces; a plain one letters, digits, '_' and '$'.
bool nameChar(gl_locale_obj *loc, gl_wchar wc, bool delimited)
{
    using namespace tsn::sqltext;
    if (delimited)
        return hasClass(loc, wc, kAlnum | kPunct | kSpace);
    return wc == '_' || wc == '$' || hasClass(loc, wc, kAlnum);
}

bool nameStart(gl_locale_obj *loc, gl_wchar wc, bool delimited)
{
    using namespace tsn::sqltext;
    if (delimited)
        return hasClass(loc, wc, kAlnum | kPunct | kSpace);
    return wc == '_' || hasClass(loc, wc, kAlpha);
}

// Whether a plain name can stand unquoted: a lower-case letter or '_' first, then lower-case letters,
// digits, '_' and '$', and not a keyword.
bool needsQuotes(gl_locale_obj *loc, const std::vector<TextChar> &chars, const char *name, size_t bytes)
{
    using namespace tsn::sqltext;
    if (chars.empty())
        return false;
    for (size_t i = 0; i < chars.size(); ++i) {
        const gl_wchar wc = chars[i].wc;
        const bool fits = i == 0 ? wc == '_' || hasClass(loc, wc, kLower)
                                 : wc == '_' || wc == '$' || hasClass(loc, wc, kLower | kDigit);
        if (!fits)
            return true;
    }
    const std::string word(name, bytes);
    return gkwlook(word.c_str(), nullptr) >= 0;
}

// Copies at most size - 1 bytes of text into out, never splitting a character, and terminates it.
void copyWhole(gl_locale_obj *loc, std::string_view text, char *out, size_t size)
{
    size_t used = 0;
    while (used < text.size()) {
        const int n = tsn::sqltext::charLength(loc, text.data() + used, text.size() - used);
        if (n <= 0 || used + static_cast<size_t>(n) > size - 1)
            break;
        used += static_cast<size_t>(n);
    }
    std::memcpy(out, text.data(), used);
    out[used] = '\0';
}

} // namespace

extern "C" int _gchkname(const char *name, const char *delimident, char *out)
{
    if (name == nullptr || out == nullptr)
        return -1;
    const size_t length = strnlen(name, kMaxNameBytes + 1);
    if (length == 0 || length > kMaxNameBytes)
        return -1;
    const bool delimited = delimident != nullptr;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();

    std::vector<TextChar> chars;
    if (!tsn::sqltext::decode(loc, name, length, chars) || chars.empty() ||
        !nameStart(loc, chars.front().wc, delimited))
        return -1;

    const size_t kept = tsn::sqltext::withoutTrailingBlanks(std::string_view(name, length));
    std::memcpy(out, name, kept);
    out[kept] = '\0';
    // A name of blanks alone would leave no name at all.
    if (kept == 0)
        return -1;
    for (const TextChar &c : chars) {
        if (c.offset >= kept)
            break;
        if (!nameChar(loc, c.wc, delimited))
            return -1;
    }
    return 0;
}

extern "C" char *conv_delim(const char *name, char *out)
{
    char *delimident = idx_ggetenv("DELIMIDENT", TSN_ENV_DELIMIDENT);
    if (out == nullptr)
        return delimident;
    out[0] = '\0';
    if (name == nullptr)
        return delimident;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    const std::string_view given(name);
    const size_t bytes = tsn::sqltext::withoutTrailingBlanks(given);

    std::vector<TextChar> chars;
    const bool decoded = tsn::sqltext::decode(loc, name, bytes, chars);
    if (delimident == nullptr || !decoded || !needsQuotes(loc, chars, name, bytes)) {
        copyWhole(loc, given, out, kMaxQuotedBytes + 1);
        return delimident;
    }
    std::string quoted = "\"";
    for (const TextChar &c : chars) {
        quoted.append(name + c.offset, c.length);
        if (c.length == 1 && name[c.offset] == '"')
            quoted.push_back('"');
    }
    quoted.push_back('"');
    copyWhole(loc, quoted, out, kMaxQuotedBytes + 1);
    return delimident;
}

extern "C" int truncate_to_oldsize(char *name, int length, int long_limit)
{
    if (name == nullptr || length <= 0)
        return 0;
    const int limit = long_limit != 0 ? kLongLimit : kShortLimit;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    const size_t bytes = strnlen(name, static_cast<size_t>(length));

    // The first `limit` characters, and where the last of them starts.
    size_t end = 0;
    size_t lastStart = 0;
    for (int counted = 0; counted < limit && end < bytes; ++counted) {
        int n = tsn::sqltext::charLength(loc, name + end, bytes - end);
        // A byte that is no character is taken as one, so that the cut still falls inside the name.
        if (n <= 0)
            n = 1;
        lastStart = end;
        end += static_cast<size_t>(n);
    }
    const size_t significant = tsn::sqltext::withoutTrailingBlanks(std::string_view(name, bytes));
    if (significant <= static_cast<size_t>(limit)) {
        if (end < bytes)
            name[end] = '\0';
        return 0;
    }
    name[lastStart] = '+';
    // Past the given length lies the name's own terminator.
    if (lastStart + 1 < static_cast<size_t>(length))
        name[lastStart + 1] = '\0';
    return 0;
}
