// The text form of a row value: "row(" and the quoted column texts separated by ", " and ")", or, for a
// whole result row, the bare column texts separated by tabs; and the reading of the first form.
#include <vector>

#include "objif/rows/rowvalimpl.h"

namespace {

bool isNullText(const ITString &text)
{
    return text.Data() == nullptr || text.Length() == 0 || text.EqualNoCase("null") != 0;
}

// The tokens from the opener just read up to and including the closer that balances it, appended to item.
bool readBalanced(const ITString &text, int &pos, const char *open, const char *close, ITString &item)
{
    int depth = 1;
    while (depth > 0) {
        const ITString token = text.GetToken(pos);
        if (token.Data() == nullptr || token.Length() == 0)
            return false;
        if (token.Equal(open))
            ++depth;
        else if (token.Equal(close))
            --depth;
        item.Append(token);
    }
    return true;
}

} // namespace

const ITString &ITRowValImpl::Printable()
{
    if (null) {
        printable = "null";
        return printable;
    }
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
            const bool quoted = !resultRow && value->TypeOf().IsRow() == 0 && value->TypeOf().IsCollection() == 0;
            if (quoted)
                text.Append("\"");
            text.Append(value->Printable());
            if (quoted)
                text.Append("\"");
        }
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

int ITRowValImpl::FromPrintable(const ITString &text)
{
    if (text.Data() == nullptr) {
        printable = "null";
        null = 1;
        return 1;
    }
    int pos = 0;
    if (text.GetToken(pos).EqualNoCase("row") == 0 || text.GetToken(pos).Equal("(") == 0)
        return 0;
    columnCount = TypeOf().ColumnCount();
    if (InitValPointers() == 0)
        return 0;
    std::vector<ITString> saved(static_cast<size_t>(columnCount > 0 ? columnCount : 0));
    long i = 0;
    ITString token;
    bool good = true;
    for (; good && i < columnCount; ++i) {
        token = text.GetToken(pos);
        const ITTypeInfo *columnType = TypeOf().ColumnType(i);
        ITString item;
        if (token.IsQuoted() != 0) {
            item = token;
            item.Unquote();
        } else if (token.EqualNoCase("row") != 0 && columnType != nullptr && columnType->IsRow() != 0) {
            item = token;
            const ITString open = text.GetToken(pos);
            item.Append(open);
            good = open.Equal("(") != 0 && readBalanced(text, pos, "(", ")", item);
        } else if (columnType != nullptr && columnType->Quality().Data() != nullptr &&
                   token.EqualNoCase(columnType->Quality()) != 0) {
            item = token;
            const ITString open = text.GetToken(pos);
            item.Append(open);
            good = open.Equal("{") != 0 && readBalanced(text, pos, "{", "}", item);
        } else {
            item = token;
        }
        if (good) {
            if (ITValue *column = GetColumn(i)) {
                saved[static_cast<size_t>(i)] = column->Printable();
                good = column->FromPrintable(item) != 0;
            }
        }
        if (good) {
            token = text.GetToken(pos);
            good = i + 1 == columnCount || token.Equal(",") != 0;
        }
    }
    if (good && columnCount > 0)
        good = token.Equal(")") != 0;
    else if (good)
        good = text.GetToken(pos).Equal(")") != 0;
    if (!good) {
        RestoreTexts(saved.data(), i - 1);
        return 0;
    }
    printable = text;
    DropRow();
    null = 0;
    updated = 1;
    return 1;
}
