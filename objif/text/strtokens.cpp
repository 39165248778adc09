// Reading statement text: the tokeniser of ITString and the count of ? placeholders. Both walk the text
// character by character in the client locale and never past its end, whatever bytes it holds.
#include <algorithm>
#include <cstring>
#include <string>

#include "objif/text/localeuse.h"
#include "objif/text/sstring.h"

namespace {

constexpr int kCharLimit = 4;

// The text being tokenised and the character at a byte position.
struct Walk {
    const ITLocale &loc;
    const char *text;
    int bytes;

    int charBytes(int pos) const { return characterBytes(loc, text + pos, bytes - pos); }
    int limit(int pos) const { return std::min(bytes - pos, kCharLimit); }
    bool isSpace(int pos) const { return loc.IsSpace(text + pos, limit(pos)) != 0; }
    bool isDigit(int pos) const { return loc.IsDigit(text + pos, limit(pos)) != 0; }
    bool isAlpha(int pos) const { return loc.IsAlpha(text + pos, limit(pos)) != 0; }
    bool isAlnum(int pos) const { return loc.IsAlnum(text + pos, limit(pos)) != 0; }
    bool is(int pos, char c) const { return text[pos] == c && charBytes(pos) == 1; }
};

// A quoted token from the opening quote at pos: a doubled quote stands for one, the token keeps its
// enclosing quotes, and an unterminated quote runs to the end of the text.
std::string quotedToken(const Walk &w, int &pos)
{
    const char quote = w.text[pos];
    std::string token(1, quote);
    bool pending = false;
    for (++pos; pos < w.bytes;) {
        const int n = w.charBytes(pos);
        if (w.is(pos, quote)) {
            if (pending)
                token += quote;
            pending = !pending;
        } else if (pending) {
            token += quote;
            return token;
        } else {
            token.append(w.text + pos, static_cast<size_t>(n));
        }
        pos += n;
    }
    if (pending)
        token += quote;
    return token;
}

// A run of characters from pos while more(next, previous one-byte) holds for the next character.
template <class More>
std::string runToken(const Walk &w, int &pos, More more)
{
    std::string token;
    int n = w.charBytes(pos);
    token.append(w.text + pos, static_cast<size_t>(n));
    for (pos += n; pos < w.bytes && more(pos, n == 1); pos += n) {
        n = w.charBytes(pos);
        token.append(w.text + pos, static_cast<size_t>(n));
    }
    return token;
}

} // namespace

ITString ITSSString::getToken(int &pos) const
{
    LocaleUse loc;
    const Walk w{*loc, text, Bytes()};
    if (pos < 0)
        return ITString::Null;
    while (pos < w.bytes && w.isSpace(pos))
        pos += w.charBytes(pos);
    if (pos >= w.bytes)
        return ITString::Null;

    std::string token;
    if (w.is(pos, '\'') || w.is(pos, '"')) {
        token = quotedToken(w, pos);
    } else if (w.isDigit(pos) || w.is(pos, '.')) {
        token = runToken(w, pos, [&](int at, bool afterOneByte) {
            return w.isDigit(at) || (afterOneByte && w.is(at, '.'));
        });
    } else if (w.isAlpha(pos)) {
        token = runToken(w, pos, [&](int at, bool afterOneByte) {
            return w.isAlnum(at) || (afterOneByte && w.is(at, '_'));
        });
    } else {
        const int n = w.charBytes(pos);
        token.assign(text + pos, static_cast<size_t>(n));
        pos += n;
    }
    return ITString(token.c_str());
}

int itCountQuestionMarks(const char *text)
{
    if (text == nullptr)
        return 0;
    // Inside a quoted string only its own quote matters (a doubled one closes and opens again); inside a
    // comment, -- to the end of the line or /* to */, nothing but its end.
    enum State { Plain, InSingle, InDouble, AfterDash, InLineComment, AfterSlash, InBlockComment, AfterStar };
    LocaleUse loc;
    const int bytes = static_cast<int>(std::strlen(text));
    State state = Plain;
    int count = 0;
    for (int pos = 0; pos < bytes;) {
        const int n = characterBytes(*loc, text + pos, bytes - pos);
        const char c = n == 1 ? text[pos] : '\0';
        pos += n;
        switch (state) {
        case InSingle:
        case InDouble:
            if (c == (state == InSingle ? '\'' : '"'))
                state = Plain;
            continue;
        case InLineComment:
            if (c == '\n')
                state = Plain;
            continue;
        case InBlockComment:
        case AfterStar:
            state = c == '*' ? AfterStar : state == AfterStar && c == '/' ? Plain : InBlockComment;
            continue;
        case AfterDash:
        case AfterSlash:
            if (c == '-' && state == AfterDash) {
                state = InLineComment;
                continue;
            }
            if (c == '*' && state == AfterSlash) {
                state = InBlockComment;
                continue;
            }
            state = Plain;
            break;
        case Plain:
            break;
        }
        switch (c) {
        case '\'': state = InSingle; break;
        case '"': state = InDouble; break;
        case '-': state = AfterDash; break;
        case '/': state = AfterSlash; break;
        case '?': ++count; break;
        default: break;
        }
    }
    return count;
}
