/*
 * sqltext_routine.cpp: whether a CREATE PROCEDURE or CREATE FUNCTION text is complete, read token by
 * token without a parser, so that a tool can tell when to stop collecting lines of a routine.
 */
#include <string_view>

#include "genlib/sqltext/sqltext.h"
#include "oslib/locale/charclass.h"

namespace {

enum Token : int {
    kNoComment = -2,
    kNoToken = -1,
    kOther = 0,
    kEnd = 1,
    kProcedure = 2,
    kSemicolon = 3,
    kFunction = 4,
    kExternalName = 5,
};

// Whether text at pos begins with word (lower case), compared without case.
bool startsWith(std::string_view text, size_t pos, std::string_view word)
{
    if (pos > text.size() || text.size() - pos < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (_qz2lowmap[static_cast<unsigned char>(text[pos + i])] != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

bool endsOtherToken(std::string_view text, size_t pos)
{
    const char c = text[pos];
    return qzisspace(c) || c == ';' || c == '{' || c == '"' || c == '\'' || text.substr(pos).starts_with("--");
}

int nextToken(gl_locale_obj *loc, std::string_view text, size_t &offset)
{
    for (;;) {
        while (offset < text.size() && qzisspace(text[offset]))
            ++offset;
        if (offset >= text.size())
            return kNoToken;
        const char c = text[offset];
        if (c == '"' || c == '\'') {
            const size_t close = text.find(c, offset + 1);
            offset = close == std::string_view::npos ? text.size() : close + 1;
            return kOther;
        }
        if (c != '{' && !text.substr(offset).starts_with("--"))
            break;
        // A comment can be followed by a quoted text, so the token is looked for again after it.
        if (!tsn::sqltext::skipComments(loc, text, offset))
            return kNoComment;
    }

    struct Keyword {
        std::string_view word;
        Token token;
    };
    static constexpr Keyword kKeywords[] = {
        {"end", kEnd}, {"procedure", kProcedure}, {"function", kFunction}, {";", kSemicolon}};
    for (const Keyword &k : kKeywords) {
        if (startsWith(text, offset, k.word)) {
            offset += k.word.size();
            return k.token;
        }
    }
    constexpr std::string_view kExternal = "external";
    if (startsWith(text, offset, kExternal) && startsWith(text, offset + kExternal.size() + 1, "name")) {
        offset += kExternal.size() + 1 + 4;
        return kExternalName;
    }
    // The first character cannot end the token: white space, quotes and comments were taken above.
    do {
        const int n = tsn::sqltext::charLength(loc, text.data() + offset, text.size() - offset);
        offset += static_cast<size_t>(n > 0 ? n : 1);
    } while (offset < text.size() && !endsOtherToken(text, offset));
    if (offset > text.size())
        offset = text.size();
    return kOther;
}

// The text of `length` bytes at text, ending early at a NUL.
std::string_view boundedText(const char *text, int length)
{
    if (text == nullptr || length <= 0)
        return {};
    size_t n = 0;
    while (n < static_cast<size_t>(length) && text[n] != '\0')
        ++n;
    return {text, n};
}

} // namespace

extern "C" int gettoken(const char *text, int length, int *offset)
{
    if (offset == nullptr || *offset < 0)
        return kNoToken;
    const std::string_view all = boundedText(text, length);
    size_t pos = static_cast<size_t>(*offset);
    if (pos >= all.size())
        return kNoToken;
    const int token = nextToken(tsn::sqltext::clientLocale(), all, pos);
    *offset = static_cast<int>(pos);
    return token;
}

extern "C" int chkstmt(const char *text, int length)
{
    constexpr int kComplete = 0;
    constexpr int kIncomplete = 1;
    const std::string_view all = boundedText(text, length);
    if (!startsWith(all, 0, "create"))
        return kComplete;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    size_t pos = all.size() < 7 ? all.size() : 7;
    if (!tsn::sqltext::skipComments(loc, all, pos))
        return kIncomplete;
    if (startsWith(all, pos, "dba")) {
        pos += 3;
        if (!tsn::sqltext::skipComments(loc, all, pos))
            return kIncomplete;
    }
    bool isFunction = false;
    if (startsWith(all, pos, "function"))
        isFunction = true;
    else if (!startsWith(all, pos, "procedure"))
        return kComplete;

    bool ended = false;
    bool external = false;
    int last = kNoToken;
    for (;;) {
        const int token = nextToken(loc, all, pos);
        if (token < 0)
            break;
        if (last == kEnd && (token == kProcedure || token == kFunction))
            ended = true;
        if (isFunction && token == kExternalName)
            external = true;
        last = token;
    }
    return external || (ended && last == kSemicolon) ? kComplete : kIncomplete;
}
