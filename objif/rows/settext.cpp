// The text form of a collection value: the kind word, then the element texts in braces separated by ","
// (each in double quotation marks unless the elements are rows or collections); and its reading.
#include <cstdint>

#include "objif/rows/setvalimpl.h"

namespace {

// A scratch value's ITDatum, its ITValue reference let go; null when there is none.
ITDatum *datumOf(ITValue *value)
{
    if (value == nullptr)
        return nullptr;
    void *found = nullptr;
    value->QueryInterface(ITDatumIID, &found);
    value->Release();
    return static_cast<ITDatum *>(found);
}

bool opens(const ITString &token) { return token.Equal("{") != 0 || token.Equal("(") != 0; }
bool closes(const ITString &token) { return token.Equal("}") != 0 || token.Equal(")") != 0; }

// An element's text that is not quoted: the tokens from `token` up to the first "," outside brackets or
// the closer of no bracket opened within it; `token` ends as that token. False when the text runs out.
bool readElement(const ITString &text, int &pos, ITString &token, ITString &element)
{
    int depth = 0;
    element = ITString("");
    while (true) {
        if (token.Data() == nullptr || token.Length() == 0)
            return false;
        if (depth == 0 && (token.Equal(",") != 0 || closes(token)))
            return true;
        if (opens(token))
            ++depth;
        else if (closes(token))
            --depth;
        element.Append(token);
        token = text.GetToken(pos);
    }
}

} // namespace

const ITString &ITSetValImpl::Printable()
{
    // A NULL value without a collection prints as every NULL value does; opening it to print would make
    // it an empty collection, whose text reads back as empty, not NULL.
    if (null != 0 && count == -1 && collection == nullptr) {
        printable = "null";
        return printable;
    }
    const bool openedHere = count == -1;
    if (openedHere && Open() == 0) {
        printable = ITString::Null;
        return printable;
    }
    ITDatum *scratch = datumOf(MakeItem(nullptr));
    if (scratch == nullptr) {
        printable = ITString::Null;
    } else {
        const bool quoted = scratch->TypeOf().IsRow() == 0 && scratch->TypeOf().IsCollection() == 0;
        const int byValue = scratch->TypeOf().ByValue();
        ITString text(TypeOf().Quality());
        text.Append("{");
        bool good = true;
        bool separate = false;
        for (item *at = first; good && at != nullptr; at = at->next) {
            if ((at->state & kDeleted) != 0)
                continue;
            ITString element;
            if (at->value != nullptr) {
                element = at->value->Printable();
            } else {
                int32_t low = static_cast<int32_t>(reinterpret_cast<intptr_t>(at->datum));
                void *data = byValue != 0 ? static_cast<void *>(&low) : at->datum;
                good = scratch->SetData(data, at->length, nullptr) != 0;
                element = scratch->Printable();
            }
            if (separate)
                text.Append(",");
            separate = true;
            if (quoted)
                text.Append("\"");
            text.Append(element);
            if (quoted)
                text.Append("\"");
        }
        text.Append("}");
        printable = good ? text : ITString::Null;
        scratch->Release();
    }
    if (openedHere)
        Close();
    return printable;
}

int ITSetValImpl::FromPrintable(const ITString &text)
{
    const Saved saved = Save();
    if (text.Data() == nullptr)
        return SetNull();
    int pos = 0;
    if (text.GetToken(pos).EqualNoCase(TypeOf().Quality()) == 0 || text.GetToken(pos).Equal("{") == 0)
        return 0;
    mi_connection *conn = connection.GetConn();
    first = current = last = nullptr;
    count = 0;
    collDesc = nullptr;
    collection = nullptr;
    keep = nullptr;
    bool good = conn != nullptr && BuildDesc(conn) != 0;
    // The kind word with an empty pair of braces is an empty collection, as such a value prints.
    int peek = pos;
    bool empty = text.GetToken(peek).Equal("}") != 0;
    while (good && !empty) {
        ITString token = text.GetToken(pos);
        ITString element;
        if (token.IsQuoted() != 0) {
            element = token;
            element.Unquote();
            token = text.GetToken(pos);
        } else {
            good = readElement(text, pos, token, element);
        }
        if (!good)
            break;
        ITValue *made = MakeItem(nullptr);
        ITDatum *itemDatum = datumOf(made);
        good = itemDatum != nullptr && itemDatum->FromPrintable(element) != 0 && Insert(itemDatum, ITPositionNext, 0) != 0;
        if (itemDatum != nullptr)
            itemDatum->Release();
        if (!good || token.Equal("}") != 0)
            break;
        good = token.Equal(",") != 0;
    }
    if (!good) {
        removeAllItems();
        DropCollection(collDesc, collection, nullptr);
        Restore(saved);
        return 0;
    }
    RemoveList(saved.first, saved.count);
    DropCollection(saved.collDesc, saved.collection, saved.keep);
    updated = 1;
    null = 0;
    return 1;
}
