// The text form of a row value: "row(" and the quoted column texts separated by ", " and ")", or, for a
// whole result row, the bare column texts separated by tabs; and the reading of the first form.
#include <vector>

#include "objif/rows/rowvalimpl.h"

#include "objif/public/itfactory.h"

namespace {

bool isNullText(const ITString &text)
{
    // Absent, empty and the word null all mean that no usable text is kept.
    return text.Data() == nullptr || text.Length() == 0 || text.EqualNoCase("null") != 0;
}

// Gives value the item's text, or NULL: what the value answered.
int takeInto(ITValue *value, const ItemText &item)
{
    return item.null ? value->SetNull() : value->FromPrintable(item.text);
}

} // namespace

const ITString &ITRowValImpl::Printable()
{
    if (null) {
        printable = "null";
        return printable;
    }
    // Kept text is valid only while no made column has changed; otherwise the text is built again
    // from the columns.
    if (IsColumnUpdated() == 0) {
        if (!isNullText(printable))
            return printable;
        if (row == nullptr) {
            printable = "null";
            return printable;
        }
    }
    ITString text("");
    if (!resultRow)
        text.Append("row(");
    const long n = NumColumns();
    for (long i = 0; i < n; ++i) {
        ITValue *value = Column(i, nullptr);
        if (value == nullptr) {
            text.Append("<error>");
        } else if (value->IsNull() != 0) {
            text.Append("null");
        } else {
            // Nested rows and collections stay bare because their own brackets delimit them when
            // read back. Other values are quoted, so 5 and NULL print as row("5", null), and a
            // string holding the word null stays distinct from NULL.
            const bool quoted = !resultRow && value->TypeOf().IsRow() == 0 && value->TypeOf().IsCollection() == 0;
            appendItemText(text, value->Printable(), quoted);
        }
        // Column added a reference for this call.
        if (value != nullptr)
            value->Release();
        if (i + 1 < n)
            text.Append(resultRow ? "\t" : ", ");
    }
    if (!resultRow)
        text.Append(")");
    printable = text;
    return printable;
}

ITRowValImpl::SavedColumn ITRowValImpl::SaveColumn(ITValue *column)
{
    SavedColumn saved;
    saved.null = column->IsNull() != 0;
    if (!saved.null)
        saved.text = column->Printable();
    return saved;
}

int ITRowValImpl::TakeItem(long index, const ItemText &item)
{
    if (ITValue *column = GetColumn(index))
        return takeInto(column, item);
    // The scratch value only proves that the type accepts the text. The column itself gets its
    // part later, when MakeColumn reads the kept text again.
    ITMVDesc d{};
    d.vf_typedesc = TypeOf().ColumnType(index);
    d.vf_connection = &connection;
    d.vf_libmivaluetype = MI_NULL_VALUE;
    d.vf_datalen = d.vf_typedesc != nullptr ? d.vf_typedesc->Size() : 0;
    ITValue *scratch = d.vf_typedesc != nullptr ? ITFactoryList::DatumToValue(d) : nullptr;
    if (scratch == nullptr)
        return 0;
    const int taken = takeInto(scratch, item);
    scratch->Release();
    return taken;
}

int ITRowValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr || isNullWord(text))
        return SetNull();
    int pos = 0;
    // Both calls advance pos, the left one first, past the word and then the parenthesis. Nothing
    // has changed yet, so a refusal needs no undoing.
    if (text.GetToken(pos).EqualNoCase("row") == 0 || text.GetToken(pos).Equal("(") == 0)
        return 0;
    // SetNull drops the column arrays and sets the count to -1, so both are set up again before a
    // NULL row can take text.
    columnCount = TypeOf().ColumnCount();
    if (InitValPointers() == 0)
        return 0;
    std::vector<SavedColumn> saved(static_cast<size_t>(columnCount > 0 ? columnCount : 0));
    long i = 0;
    bool good = true;
    if (columnCount <= 0)
        good = text.GetToken(pos).Equal(")") != 0;
    for (; good && i < columnCount; ++i) {
        ItemText item;
        ITString after;
        good = readItemText(text, pos, item, after);
        if (good) {
            // Saved before the item is applied, so that a later refusal can undo it.
            if (ITValue *column = GetColumn(i))
                saved[static_cast<size_t>(i)] = SaveColumn(column);
            good = TakeItem(i, item) != 0;
        }
        // For two columns, the first item must end at a comma and the second at the parenthesis,
        // so too few or too many items fail.
        if (good)
            good = after.Equal(i + 1 == columnCount ? ")" : ",") != 0;
    }
    // What follows the closing parenthesis belongs to no column.
    if (good && text.GetToken(pos).Data() != nullptr)
        good = false;
    if (!good) {
        // The loop has already stepped past the failing column, so i - 1 includes it: a failure at
        // column 1 leaves i at 2 and restores columns 0 and 1.
        RestoreTexts(saved.data(), i - 1);
        return 0;
    }
    // From here the text defines the row: with no client-API row left, columns not yet made are
    // filled from it.
    printable = text;
    DropRow();
    null = 0;
    updated = 1;
    return 1;
}
