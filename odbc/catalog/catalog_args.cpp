// The arguments of the catalog functions: copying and checking them, counting patterns, and the forms
// names take inside a query (folded, without their double quotes, as quote-safe literals).
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/handles/codeset.h"
#include "odbc/handles/handles.h"

namespace odbc::catalog {

namespace {

constexpr int32_t kNts = SQL_NTS;

// Lower case in the connection's database code set; a text that code set cannot read is folded in its
// ASCII letters only.
std::string lowerCase(const DbcBlock *dbc, std::string_view text)
{
    const codeset::CodeSets &sets = dbc != nullptr && dbc->codesets != nullptr ? *dbc->codesets
                                                                               : codeset::defaultCodeSets();
    std::wstring wide;
    std::string out;
    if (codeset::fromDatabase(sets, text, wide) == 0) {
        for (wchar_t &c : wide)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (codeset::toDatabase(sets, wide, out) == 0)
            return out;
    }
    out.assign(text);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A name without its double quotes: up to the closing quote, or everything after an opening one that
// is never closed.
std::string unquoted(std::string_view text)
{
    if (text.empty() || text.front() != '"')
        return std::string(text);
    text.remove_prefix(1);
    size_t end = text.find('"');
    return std::string(text.substr(0, end));
}

}  // namespace

int64_t Value::number() const
{
    if (!is_text)
        return integer;
    return std::strtoll(text.c_str(), nullptr, 10);
}

std::string Value::str() const
{
    return is_text ? text : std::to_string(integer);
}

std::string_view firstWord(std::string_view text)
{
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    return text.substr(0, text.find(' '));
}

int32_t patternLength(std::string_view pattern)
{
    // Every byte of a character counts, so the walk may go byte by byte: the bytes that follow the first
    // one of a character are never the ASCII marks that decide here.
    int32_t counted = 0;
    bool escaped = false;
    for (char c : pattern) {
        if (c == '\0')
            break;
        if (escaped) {
            ++counted;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c != '%' && c != '\'' && c != '"') {
            ++counted;
        }
    }
    return counted;
}

int16_t copyArgument(StmtBlock *stmt, const Arg &arg, ArgKind kind, int32_t buffer, int32_t limit, Copied &out,
                     int32_t &word)
{
    out = Copied{};
    if (!arg.given()) {
        if (kind == kIdentifier)
            return recordDriverError(stmt, kErrMissingName, word);
        return 0;
    }
    if (arg.length < 0 && arg.length != kNts)
        return recordDriverError(stmt, kErrLength, word);
    const size_t length = arg.length == kNts ? std::strlen(arg.text) : static_cast<size_t>(arg.length);
    if (length > static_cast<size_t>(buffer - 1))
        return recordDriverError(stmt, kErrLength, word);
    // The copy ends at a NUL inside the given length, as a terminated buffer would.
    std::string copy(arg.text, length);
    copy.resize(std::strlen(copy.c_str()));
    out.given = true;
    out.text = kind == kIdentifier ? std::string(firstWord(copy)) : copy;
    const size_t measured = kind == kPattern ? static_cast<size_t>(patternLength(copy)) : length;
    if (measured > static_cast<size_t>(limit < 0 ? 0 : limit))
        return recordDriverError(stmt, kErrLength, word);
    return 0;
}

std::string literal(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        out.push_back(c);
        if (c == '\'')
            out.push_back('\'');
    }
    return out;
}

std::string ownerValue(std::string_view copied)
{
    return unquoted(copied);
}

std::string foldedName(const DbcBlock *dbc, std::string_view copied)
{
    const bool keepCase = !copied.empty() && copied.front() == '"' && dbc != nullptr && dbc->delimident != 0;
    return keepCase ? std::string(copied) : lowerCase(dbc, copied);
}

std::string nameValue(const DbcBlock *dbc, std::string_view copied)
{
    return unquoted(foldedName(dbc, copied));
}

bool isDatabaseName(std::string_view name)
{
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string_view inner = name.substr(1, name.size() - 2);
        if (inner.empty())
            return false;
        for (char c : inner) {
            if (c == '"' || c == '\'' || static_cast<unsigned char>(c) < 0x20)
                return false;
        }
        return true;
    }
    if (name.empty() || name.find("--") != std::string_view::npos)
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool ok = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr("_$@.-/", c) != nullptr;
        if (!ok)
            return false;
    }
    return true;
}

std::string format(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
            next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

std::string number(int64_t n)
{
    return std::to_string(n);
}

bool likeMatch(std::string_view text, std::string_view pattern)
{
    // Iterative match with one backtrack point for the last '%'.
    size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            starP = ++p;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            char pc = pattern[p];
            size_t step = 1;
            if (pc == '\\' && p + 1 < pattern.size()) {
                pc = pattern[p + 1];
                step = 2;
                if (pc == text[t]) {
                    p += step;
                    ++t;
                    continue;
                }
            } else if (pc == '_' || pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == std::string_view::npos)
            return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

}  // namespace odbc::catalog
