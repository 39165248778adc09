// locmap.cpp: the reader of the locale map.

#include "locmap.h"

#include <charconv>

namespace glu {

namespace {

// Reads the locale map's text into rows and looks names up in them. parseLocaleMap cuts the text
// into lines, and parseRow splits each into fields and checks them before storing a row; one bad
// line discards the whole map. splitLocaleSpec applies the same checks to the locale part and
// number of a caller's spec. Lookups scan in file order, so the first of several duplicate rows
// wins.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> fields(std::string_view line)
{
    // The views point into the line, so parseRow copies what it keeps. Carriage returns count as
    // blanks, which lets files with CRLF line ends parse.
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // Trailing blanks end the scan with an empty field, which is dropped.
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isLangTerr(std::string_view s)
{
    return s.size() == 5 && isLetter(s[0]) && isLetter(s[1]) && s[2] == '_' && isLetter(s[3]) && isLetter(s[4]);
}

// An ICU name: letters, digits and "_-@=;." only, so that it names nothing but an ICU object.
bool isIcuName(std::string_view s)
{
    if (s.empty() || s.size() > kMapNameMax)
        return false;
    for (char c : s) {
        const bool ok = isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '@' || c == '=' ||
                        c == ';' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

bool parseNumber(std::string_view s, int &number)
{
    // The whole field must be digits that fit an int: "819x", an empty field and an overflowing
    // number fail, and the last test refuses zero and negatives.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), number);
    return error == std::errc() && end == s.data() + s.size() && number > 0;
}

bool parseRow(std::string_view line, LocaleMap &map)
{
    const std::vector<std::string_view> f = fields(line.substr(0, line.find('#')));
    // Blank lines and lines with only a comment are valid and add no row.
    if (f.empty())
        return true;
    // The row limit counts both tables together: row 4096 is accepted, the next one refused.
    if (f.size() != 3 || map.locales.size() + map.codesets.size() >= kMapRowsMax || !isIcuName(f[2]))
        return false;
    if (f[0] == "locale" && isLangTerr(f[1])) {
        map.locales.push_back({std::string(f[1]), std::string(f[2])});
        return true;
    }
    int number = 0;
    if (f[0] == "codeset" && parseNumber(f[1], number)) {
        map.codesets.push_back({number, std::string(f[2])});
        return true;
    }
    return false;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the C locale, so "EN_us" finds the row "en_US".
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

const std::string *LocaleMap::icuLocale(std::string_view langTerr) const
{
    for (const LocaleRow &row : locales) {
        // The returned pointer is into the row and lasts only as long as the map is unchanged.
        if (sameLetters(row.langTerr, langTerr))
            return &row.icuName;
    }
    return nullptr;
}

const std::string *LocaleMap::converter(int number) const
{
    for (const CodesetRow &row : codesets) {
        if (row.number == number)
            return &row.converterName;
    }
    return nullptr;
}

bool parseLocaleMap(std::string_view text, LocaleMap &map, size_t &badLine)
{
    map = LocaleMap();
    badLine = 0;
    size_t number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        // A last line without a newline needs its own case: npos + 1 wraps to 0, and the loop
        // would read the same text forever.
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Blank and comment lines count too, so badLine matches the line number in the file.
        ++number;
        if (line.find('\0') != std::string_view::npos || !parseRow(line, map)) {
            badLine = number;
            map = LocaleMap();
            return false;
        }
    }
    return true;
}

bool splitLocaleSpec(std::string_view spec, std::string_view &langTerr, int &number)
{
    // Seven characters are the least possible: five for ll_TT, the dot and one digit.
    if (spec.size() < 7 || !isLangTerr(spec.substr(0, 5)) || spec[5] != '.')
        return false;
    langTerr = spec.substr(0, 5);
    std::string_view digits = spec.substr(6);
    // Drops the modifier: "de_DE.819@x" leaves "819". Without an '@' the find gives npos and all
    // is kept.
    digits = digits.substr(0, digits.find('@'));
    return parseNumber(digits, number);
}

} // namespace glu
