/*
 * sqlmarks.cpp: the parameter markers of an SQL statement text, and the test for the opening of a
 * collection literal that decides whether braces are comments.
 *
 * The text is read one character of the client locale at a time, so that a byte inside a multibyte
 * character is never taken for a quote, a brace or a marker.
 */
#include <cstring>
#include <string_view>

#include "genlib/sqltext/sqltext.h"

namespace {

using tsn::sqltext::charLength;

// Reads an SQL text one locale character at a time; a character that cannot be stepped over ends it.
class TextCursor {
public:
    TextCursor(gl_locale_obj *loc, std::string_view text) : loc_(loc), text_(text) {}

    bool atEnd() const { return length() <= 0; }
    // The byte at the cursor when it is a character of its own, else '\0'.
    char byte() const { return length() == 1 ? text_[pos_] : '\0'; }
    // The byte after a one-byte character at the cursor, '\0' past the end.
    char nextByte() const { return pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0'; }
    std::string_view rest() const { return text_.substr(pos_); }
    void step() { pos_ += static_cast<size_t>(length()); }

    // Moves past the first occurrence of the one-byte character c; false when the text ends first.
    bool skipPast(char c)
    {
        for (; !atEnd(); step()) {
            if (byte() == c) {
                step();
                return true;
            }
        }
        return false;
    }

    // Moves past the next star-slash; false when the text ends first.
    bool skipPastBlockEnd()
    {
        for (; !atEnd(); step()) {
            if (byte() == '*' && nextByte() == '/') {
                step();
                step();
                return true;
            }
        }
        return false;
    }

private:
    int length() const { return charLength(loc_, text_.data() + pos_, text_.size() - pos_); }

    gl_locale_obj *loc_;
    std::string_view text_;
    size_t pos_ = 0;
};

bool mayOpenCollection(char c)
{
    switch (c) {
    case 's': case 'S': case 'l': case 'L': case 'm': case 'M':
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int gstrqmarks(const char *text)
{
    if (text == nullptr)
        return 0;
    gl_locale_obj *loc = tsn::sqltext::clientLocale();
    TextCursor cursor(loc, text);
    int markers = 0;
    bool inCollection = false;
    while (!cursor.atEnd()) {
        const char c = cursor.byte();
        if (c == '\'' || c == '"') {
            cursor.step();
            if (!cursor.skipPast(c))
                break;
            continue;
        }
        if (c == '{' && !inCollection) {
            if (!cursor.skipPast('}'))
                break;
            continue;
        }
        if (c == '-' && cursor.nextByte() == '-') {
            if (!cursor.skipPast('\n'))
                break;
            continue;
        }
        if (c == '/' && cursor.nextByte() == '*') {
            cursor.step();
            cursor.step();
            if (!cursor.skipPastBlockEnd())
                break;
            continue;
        }
        if (c == '?')
            ++markers;
        else if (!inCollection && mayOpenCollection(c))
            inCollection = tsn::sqltext::opensCollectionLiteral(loc, cursor.rest());
        cursor.step();
    }
    return markers;
}

extern "C" int collection_literal(const char *start, const char *end)
{
    if (start == nullptr || end == nullptr || end < start || !mayOpenCollection(*start))
        return 0;
    const std::string_view text(start, static_cast<size_t>(end - start) + 1);
    return tsn::sqltext::opensCollectionLiteral(tsn::sqltext::clientLocale(), text) ? 1 : 0;
}
