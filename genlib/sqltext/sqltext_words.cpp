/*
 * sqltext_words.cpp: stepping through SQL text: white space, comments, quoted texts and words, the
 * position of a word after the column list of a CREATE text, and small byte helpers.
 */
#include <cstring>
#include <string_view>

#include "genlib/sqltext/sqltext.h"
#include "oslib/locale/charclass.h"

namespace tsn::sqltext {

// White space is decided by the locale's class for each whole character, so a blank of several
// bytes is stepped over in one go. A byte that starts no valid character (n <= 0) ends the run
// just as a visible character does. The result is at most text.size() when pos is.
size_t skipWhite(gl_locale_obj *loc, std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        const int n = charLength(loc, text.data() + pos, text.size() - pos);
        if (n <= 0 || !hasClass(loc, wideAt(loc, text.data() + pos, n), kSpace))
            break;
        pos += static_cast<size_t>(n);
    }
    return pos;
}

// Comments and the white space between them are taken in one loop, so "{a} -- b" and a newline
// before "select" leave pos at the 's'. Braces do not nest: the first '}' closes the comment. On
// false, for a comment that does not end within the text, pos keeps its old value; callers can
// rely on that.
bool skipComments(gl_locale_obj *loc, std::string_view text, size_t &pos)
{
    size_t at = skipWhite(loc, text, pos);
    for (;;) {
        size_t end;
        if (at < text.size() && text[at] == '{')
            end = text.find('}', at + 1);
        else if (text.substr(at).starts_with("--"))
            end = text.find('\n', at + 2);
        else
            break;
        if (end == std::string_view::npos)
            return false;
        // end is a valid index, so end + 1 is at most text.size() and the substr call of the next
        // round stays in range.
        at = skipWhite(loc, text, end + 1);
    }
    pos = at;
    return true;
}

} // namespace tsn::sqltext

namespace {

// '$' is left out here and allowed by wordEnd only after the first character: "a$1" is one word,
// while "$a" is read as '$' and then 'a'.
bool wordStart(gl_locale_obj *loc, gl_wchar wc)
{
    return wc == '_' || tsn::sqltext::hasClass(loc, wc, tsn::sqltext::kAlnum);
}

// The end of the word at pos: a word of letters, digits and '_' (later also '$'), a quoted text with its
// closing quote, or one character.
size_t wordEnd(gl_locale_obj *loc, std::string_view text, size_t pos)
{
    using tsn::sqltext::charLength;
    const int first = charLength(loc, text.data() + pos, text.size() - pos);
    if (first <= 0)
        return pos;
    const char c = text[pos];
    if (first == 1 && (c == '\'' || c == '"')) {
        const char *close = skipquote(text.data() + pos);
        // skipquote stops on the closing quote, so one is added to step past it. Without a closing
        // quote it stops on the final NUL, and the word ends there.
        return *close == '\0' ? static_cast<size_t>(close - text.data()) : static_cast<size_t>(close - text.data()) + 1;
    }
    if (!wordStart(loc, tsn::sqltext::wideAt(loc, text.data() + pos, first)))
        return pos + static_cast<size_t>(first);
    size_t end = pos + static_cast<size_t>(first);
    while (end < text.size()) {
        const int n = charLength(loc, text.data() + end, text.size() - end);
        if (n <= 0)
            break;
        const gl_wchar wc = tsn::sqltext::wideAt(loc, text.data() + end, n);
        if (wc != '$' && !wordStart(loc, wc))
            break;
        end += static_cast<size_t>(n);
    }
    return end;
}

// Whether text at pos begins with word, compared without case.
bool startsWithWord(std::string_view text, size_t pos, std::string_view word)
{
    if (text.size() - pos < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (_qz2lowmap[static_cast<unsigned char>(text[pos + i])] != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

// Where the column part of a CREATE text ends: after the ')' that closes its first parenthesised group,
// or else after OF TYPE; npos when there is neither.
size_t afterColumnPart(gl_locale_obj *loc, std::string_view text)
{
    int depth = 0;
    bool opened = false;
    for (size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '\'') {
            // A quoted text is skipped whole so that parentheses inside it do not change depth.
            pos = wordEnd(loc, text, pos);
            continue;
        }
        if (c == '(') {
            ++depth;
            opened = true;
        } else if (c == ')' && depth > 0 && --depth == 0) {
            return pos + 1;
        }
        const int n = tsn::sqltext::charLength(loc, text.data() + pos, text.size() - pos);
        pos += static_cast<size_t>(n > 0 ? n : 1);
    }
    // A group that was opened but not closed gives no position, even if OF TYPE occurs in the
    // text.
    if (opened)
        return std::string_view::npos;
    bool afterOf = false;
    for (size_t pos = tsn::sqltext::skipWhite(loc, text, 0); pos < text.size() && text[pos] != ';';
         pos = tsn::sqltext::skipWhite(loc, text, pos)) {
        const size_t end = wordEnd(loc, text, pos);
        if (end == pos)
            break;
        const std::string_view word = text.substr(pos, end - pos);
        if (afterOf && word.size() == 4 && startsWithWord(text, pos, "type"))
            return end;
        // Remembers the previous word only: TYPE counts when it directly follows OF, with nothing
        // but white space between.
        afterOf = word.size() == 2 && startsWithWord(text, pos, "of");
        pos = end;
    }
    return std::string_view::npos;
}

} // namespace

extern "C" {

const char *skipwhite(const char *s)
{
    if (s == nullptr)
        return s;
    const std::string_view text(s);
    return s + tsn::sqltext::skipWhite(tsn::sqltext::clientLocale(), text, 0);
}

// The first byte, whatever it is, serves as the quote. The result points at the closing quote, not
// after it, or at the final NUL when there is none. For 'it''s' the pair at 3 and 4 is stepped
// over and the result is s + 6.
const char *skipquote(const char *s)
{
    if (s == nullptr || *s == '\0')
        return s;
    const char quote = *s;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    const std::string_view text(s);
    size_t pos = 1;
    while (pos < text.size()) {
        const int n = tsn::sqltext::charLength(loc, text.data() + pos, text.size() - pos);
        if (n <= 0)
            return s + text.size();
        // Requiring n == 1 keeps a byte inside a longer character from being taken for the quote.
        if (n == 1 && text[pos] == quote) {
            if (pos + 1 < text.size() && text[pos + 1] == quote) {
                pos += 2; // a doubled quote belongs to the text
                continue;
            }
            return s + pos;
        }
        pos += static_cast<size_t>(n);
    }
    return s + pos;
}

const char *skipword(const char *s)
{
    if (s == nullptr)
        return s;
    const std::string_view text(s);
    return s + wordEnd(tsn::sqltext::clientLocale(), text, 0);
}

// Returns 1 for an unclosed comment and leaves *position where it was; a null argument counts as
// nothing to skip and gives 0.
int skipcomments(const char **position)
{
    if (position == nullptr || *position == nullptr)
        return 0;
    const std::string_view text(*position);
    size_t pos = 0;
    if (!tsn::sqltext::skipComments(tsn::sqltext::clientLocale(), text, pos))
        return 1;
    *position += pos;
    return 0;
}

// Only a is folded, so b must be in lower case already: "END" against "end" gives 0. The result
// says equal or not, with no order. Two null pointers are equal, one alone is not.
int cbncmpr(const char *a, const char *b, int n)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : 1;
    for (int i = 0; i < n; ++i) {
        const unsigned char x = _qz2lowmap[static_cast<unsigned char>(a[i])];
        if (x != static_cast<unsigned char>(b[i]))
            return 1;
        // x equals b[i] here, so both texts end together; going on would read past their ends.
        if (x == '\0')
            return 0;
    }
    return 0;
}

// The search starts after the column part and ends at the first ';'. word is tried only where a
// word starts, so nothing is found inside a quoted text. The result points into text itself.
const char *extpos(const char *text, const char *word)
{
    if (text == nullptr || word == nullptr || *word == '\0')
        return nullptr;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    const std::string_view all(text);
    size_t pos = afterColumnPart(loc, all);
    if (pos == std::string_view::npos)
        return nullptr;
    const int wordLength = static_cast<int>(std::strlen(word));
    for (pos = tsn::sqltext::skipWhite(loc, all, pos); pos < all.size() && all[pos] != ';';
         pos = tsn::sqltext::skipWhite(loc, all, pos)) {
        if (cbncmpr(word, text + pos, wordLength) == 0)
            return text + pos;
        const size_t end = wordEnd(loc, all, pos);
        // wordEnd made no progress, so another round would repeat this one forever.
        if (end == pos)
            break;
        pos = end;
    }
    return nullptr;
}

// last is the last byte moved, not one past it, and the buffer needs n more bytes behind it. With
// "abc", last on its NUL and n = 2, four bytes move and the buffer reads "ababc": the gap keeps
// its old bytes for the caller to fill.
char *rightshift(char *begin, char *last, int n)
{
    if (begin == nullptr || last == nullptr || last < begin || n <= 0)
        return begin;
    std::memmove(begin + n, begin, static_cast<size_t>(last - begin) + 1);
    return begin;
}

} // extern "C"
