// Finds the single table of a statement with a small tokenizer over its text: words, quoted texts,
// delimited names and punctuation, with the parenthesis depth, so that subqueries and quoted texts do
// not count.
#include "odbc/statement/stmt_table.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace odbc {
namespace {

enum class Tok { Word, Quoted, Delimited, Punct };

struct Token {
    Tok kind;
    std::string_view text;
    int depth;
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$'; }

bool is(const Token &t, std::string_view word)
{
    if (t.kind != Tok::Word || t.text.size() != word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != word[i])
            return false;
    return true;
}

// The tokens of the text; false when a quoted text or delimited name is not closed.
bool tokenize(std::string_view s, std::vector<Token> &out)
{
    int depth = 0;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (c == '\'' || c == '"') {
            size_t start = i++;
            for (;; ++i) {
                if (i >= s.size())
                    return false;
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
            ++i;
            out.push_back({c == '"' ? Tok::Delimited : Tok::Quoted, s.substr(start, i - start), depth});
        } else if (isWordChar(c)) {
            size_t start = i;
            while (i < s.size() && isWordChar(s[i]))
                ++i;
            out.push_back({Tok::Word, s.substr(start, i - start), depth});
        } else {
            if (c == ')')
                --depth;
            out.push_back({Tok::Punct, s.substr(i, 1), depth});
            if (c == '(')
                ++depth;
            ++i;
        }
    }
    return true;
}

bool isNamePart(const Token &t) { return t.kind == Tok::Word || t.kind == Tok::Delimited; }

bool isNameJoint(const Token &t)
{
    return t.kind == Tok::Punct && (t.text == "." || t.text == ":" || t.text == "@");
}

// Reads a table name from token i on (parts joined by '.', ':' or '@'); the source text it spans, and i
// past it. "" when no name starts there.
std::string_view readName(std::string_view s, const std::vector<Token> &t, size_t &i)
{
    if (i >= t.size() || !isNamePart(t[i]))
        return {};
    size_t first = i++;
    while (i + 1 < t.size() && isNameJoint(t[i]) && isNamePart(t[i + 1]))
        i += 2;
    const char *begin = t[first].text.data();
    const char *end = t[i - 1].text.data() + t[i - 1].text.size();
    return s.substr(static_cast<size_t>(begin - s.data()), static_cast<size_t>(end - begin));
}

// Words after which a SELECT's single table may be followed.
constexpr std::string_view kAfterTable[] = {"WHERE", "ORDER", "FOR", "INTO"};
// Words that make a SELECT's rows something else than rows of its table.
constexpr std::string_view kNotRows[] = {"UNION", "GROUP", "HAVING", "JOIN", "OUTER", "DISTINCT", "UNIQUE"};

bool oneOf(const Token &t, const std::string_view *words, size_t n)
{
    return std::any_of(words, words + n, [&](std::string_view w) { return is(t, w); });
}

std::string selectTable(std::string_view s, const std::vector<Token> &t)
{
    size_t from = t.size();
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].depth != 0)
            continue;
        if (oneOf(t[i], kNotRows, std::size(kNotRows)))
            return {};
        if (from == t.size() && is(t[i], "FROM"))
            from = i;
    }
    size_t i = from + 1;
    std::string_view name = readName(s, t, i);
    if (name.empty())
        return {};
    // An alias, with or without AS.
    if (i < t.size() && is(t[i], "AS"))
        ++i;
    if (i < t.size() && t[i].kind == Tok::Word && !oneOf(t[i], kAfterTable, std::size(kAfterTable)))
        ++i;
    if (i < t.size() && !oneOf(t[i], kAfterTable, std::size(kAfterTable)))
        return {};
    return std::string(name);
}

// The name after the word at token i (skipping the words given), for INSERT, UPDATE and DELETE.
std::string nameAfter(std::string_view s, const std::vector<Token> &t, std::string_view word)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].depth == 0 && is(t[i], word)) {
            ++i;
            if (i < t.size() && is(t[i], "ONLY"))
                ++i;
            return std::string(readName(s, t, i));
        }
    }
    return {};
}

}  // namespace

std::string tableOfStatement(std::string_view text, int16_t kind)
{
    std::vector<Token> tokens;
    if (!tokenize(text, tokens))
        return {};
    switch (kind) {
    case 2:
        return selectTable(text, tokens);
    case 4:
        return nameAfter(text, tokens, "UPDATE");
    case 5:
        return nameAfter(text, tokens, "FROM");
    case 6:
        return nameAfter(text, tokens, "INTO");
    default:
        return {};
    }
}

std::string sqlName(std::string_view name, bool delimident)
{
    if (name.empty())
        return {};
    // Bytes above 127 are letters of the database code set: none of them is a quote, blank or comma.
    bool plain = !std::isdigit(static_cast<unsigned char>(name[0])) &&
                 std::all_of(name.begin(), name.end(),
                             [](char c) { return isWordChar(c) || static_cast<unsigned char>(c) >= 0x80; });
    if (plain)
        return std::string(name);
    if (!delimident)
        return {};
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace odbc
