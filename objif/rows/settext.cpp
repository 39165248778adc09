// The text form of a collection value: the kind word, then the element texts in braces separated by ","
// (each in double quotation marks unless the elements are rows or collections); and its reading.
#include <cstdint>

#include "objif/rows/itemtext.h"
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

} // namespace

const ITString &ITSetValImpl::Printable()
{
    // A NULL value prints as every NULL value does: the text of an empty collection reads back as empty,
    // not NULL, and opening it to print would make it an empty collection.
    if (null != 0) {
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
            ITValue *element = at->value;
            if (element == nullptr) {
                int32_t low = static_cast<int32_t>(reinterpret_cast<intptr_t>(at->datum));
                void *data = byValue != 0 ? static_cast<void *>(&low) : at->datum;
                good = scratch->SetData(data, at->length, nullptr) != 0;
                element = scratch;
            }
            if (separate)
                text.Append(",");
            separate = true;
            // A NULL element is the bare word, which no quoted text is taken for.
            if (element->IsNull() != 0)
                text.Append("null");
            else
                appendItemText(text, element->Printable(), quoted);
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
    if (text.Data() == nullptr || isNullWord(text))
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
        ItemText element;
        ITString after;
        good = readItemText(text, pos, element, after);
        if (!good)
            break;
        ITValue *made = MakeItem(nullptr);
        ITDatum *itemDatum = datumOf(made);
        good = itemDatum != nullptr && (element.null || itemDatum->FromPrintable(element.text) != 0) &&
               Insert(itemDatum, ITPositionNext, 0) != 0;
        if (itemDatum != nullptr)
            itemDatum->Release();
        if (!good || after.Equal("}") != 0)
            break;
        good = after.Equal(",") != 0;
    }
    if (empty)
        text.GetToken(pos);
    // What follows the closing brace belongs to no element.
    if (good && text.GetToken(pos).Data() != nullptr)
        good = false;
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
