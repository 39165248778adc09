// Items of row and collection texts: quoted items keep every character (a doubled quotation mark stands
// for one), unquoted ones keep their bytes, blanks and signs included, and the bare word null is NULL.
#include "objif/rows/itemtext.h"

#include <string>

namespace {

bool ended(const ITString &token) { return token.Data() == nullptr || token.Length() == 0; }
bool opens(const ITString &token) { return token.Equal("(") != 0 || token.Equal("{") != 0; }
bool closes(const ITString &token) { return token.Equal(")") != 0 || token.Equal("}") != 0; }

} // namespace

bool readItemText(const ITString &text, int &pos, ItemText &item, ITString &after)
{
    ITString token = text.GetToken(pos);
    if (ended(token))
        return false;
    if (token.IsQuoted() != 0) {
        item.text = token;
        item.text.Unquote();
        item.null = false;
        after = text.GetToken(pos);
        return !ended(after);
    }
    // An unquoted token is its own bytes, so the item starts where the first one does.
    const int start = pos - token.Size();
    int end = start;
    int depth = 0;
    int tokens = 0;
    const ITString first = token;
    while (depth > 0 || (token.Equal(",") == 0 && !closes(token))) {
        if (opens(token))
            ++depth;
        else if (closes(token))
            --depth;
        end = pos;
        ++tokens;
        token = text.GetToken(pos);
        if (ended(token))
            return false;
    }
    item.text = ITString(std::string(text.Data() + start, static_cast<size_t>(end - start)).c_str());
    item.null = tokens == 1 && first.EqualNoCase("null") != 0;
    after = token;
    return true;
}

void appendItemText(ITString &out, const ITString &item, bool quoted)
{
    if (!quoted) {
        out.Append(item);
        return;
    }
    std::string doubled = "\"";
    for (const char *c = item.Data() != nullptr ? item.Data() : ""; *c != '\0'; ++c) {
        doubled += *c;
        if (*c == '"')
            doubled += '"';
    }
    doubled += '"';
    out.Append(doubled.c_str());
}

bool isNullWord(const ITString &text)
{
    int pos = 0;
    return text.GetToken(pos).EqualNoCase("null") != 0 && ended(text.GetToken(pos));
}
