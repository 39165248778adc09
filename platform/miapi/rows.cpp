// Rows: their block of column values, made for a fetch, copied, built from a program's values and read.
#include "platform/miapi/rows.h"

#include "platform/miapi/collections.h"

#include <cstring>
#include <new>

#include "collection.h"
#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "sqltypes.h"

namespace {

constexpr size_t kAlign = sizeof(miapi::BlockWord);

struct FormEntry {
    int code;
    int hostType;
    int bytes; // 0: from the length word
    bool text;
};

// The host type each SQL type is read into. Character columns come NUL-terminated, so their room is the
// length word's characters and a terminator.
constexpr FormEntry kHostForms[] = {
    {SQLT_CHAR, CTYPE_CHAR, 0, true},
    {SQLT_NCHAR, CTYPE_CHAR, 0, true},
    {SQLT_VARCHAR, CTYPE_VARCHAR, 0, true},
    {SQLT_NVARCHAR, CTYPE_VARCHAR, 0, true},
    {SQLT_LVARCHAR, CTYPE_VARCHAR, 0, true},
    {SQLT_SMALLINT, CTYPE_SHORT, 2, false},
    {SQLT_INTEGER, CTYPE_INT, 4, false},
    {SQLT_SERIAL, CTYPE_INT, 4, false},
    {SQLT_DATE, CTYPE_DATE, 4, false},
    {SQLT_BOOLEAN, CTYPE_BOOLEAN, 1, false},
    {SQLT_SMALLFLOAT, CTYPE_FLOAT, 4, false},
    {SQLT_FLOAT, CTYPE_DOUBLE, 8, false},
    {SQLT_DECIMAL, CTYPE_DECIMAL, static_cast<int>(sizeof(dec_t)), false},
    {SQLT_MONEY, CTYPE_MONEY, static_cast<int>(sizeof(dec_t)), false},
    {SQLT_DATETIME, CTYPE_DTIME, static_cast<int>(sizeof(dtime_t)), false},
    {SQLT_INTERVAL, CTYPE_INTERVAL, static_cast<int>(sizeof(intrvl_t)), false},
    {SQLT_INT8, CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t)), false},
    {SQLT_SERIAL8, CTYPE_INT8, static_cast<int>(sizeof(tsn_int8_t)), false},
    {SQLT_SET, CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t)), false},
    {SQLT_MULTISET, CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t)), false},
    {SQLT_LIST, CTYPE_COLLECTION, static_cast<int>(sizeof(coll_t)), false},
    {SQLT_ROW, CTYPE_ROW, static_cast<int>(sizeof(coll_t)), false},
    {SQLT_BYTE, CTYPE_LOCATOR, static_cast<int>(sizeof(loc_t)), false},
    {SQLT_TEXT, CTYPE_LOCATOR, static_cast<int>(sizeof(loc_t)), false},
    // BLOB and CLOB: the large-object handle, which mi_value gives as the mi_lo itself.
    {SQLT_UDTFIXED, SQLT_UDTFIXED, static_cast<int>(sizeof(mi_lo)), false},
};

// Characters a length word allows: a VARCHAR's maximum is its low byte.
int characters(int code, int sqllen)
{
    return code == SQLT_VARCHAR || code == SQLT_NVARCHAR ? (sqllen & 0xFF) : sqllen;
}

size_t rounded(size_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

const mi_type_desc *columnType(const mi_row *row, size_t i)
{
    return row->desc->types[i];
}

loc_t &locatorOf(mi_row *row, const mi_row::Column &c)
{
    return *reinterpret_cast<loc_t *>(row->at(c));
}

} // namespace

namespace miapi {

HostForm hostForm(int code, int sqllen)
{
    for (const FormEntry &f : kHostForms) {
        if (f.code == code)
            return {f.hostType, f.bytes != 0 ? f.bytes : characters(code, sqllen) + 1, f.text};
    }
    return {0, 0, false};
}

mi_row *newRow(std::shared_ptr<const mi_row_desc> desc, const std::vector<int> &sizes)
{
    auto *row = new (std::nothrow) mi_row;
    if (row == nullptr)
        return nullptr;
    try {
        row->columns.resize(desc->types.size());
        size_t total = 0;
        for (size_t i = 0; i < row->columns.size(); ++i) {
            mi_row::Column &c = row->columns[i];
            const mi_type_desc *type = desc->types[i];
            c.text = hostForm(type->id->code, type->lengthWord).text;
            c.complex = SQLT_ISCOLLORROW(type->id->code);
            c.locator = SQLT_ISBLOB(type->id->code);
            row->locators = row->locators || c.locator;
            c.size = sizes[i] + (c.text ? 1 : 0);
            c.offset = total;
            c.indicator = -1;
            total += rounded(static_cast<size_t>(c.size));
        }
        row->block.resize(total / kAlign + 1);
        row->desc = std::move(desc);
    } catch (const std::bad_alloc &) {
        row->columns.clear();
        delete row;
        return nullptr;
    }
    for (size_t i = 0; i < row->columns.size(); ++i) {
        if (row->columns[i].locator)
            startLocator(locatorOf(row, row->columns[i]), columnType(row, i)->id->code);
    }
    settleText(row);
    return row;
}

bool settleLocators(mi_row *row)
{
    bool settled = true;
    for (mi_row::Column &c : row->columns) {
        if (c.locator && !settleLocator(c, locatorOf(row, c)))
            settled = false;
    }
    return settled;
}

mi_row *copyRow(const mi_row *row)
{
    auto *copy = new (std::nothrow) mi_row;
    if (copy == nullptr)
        return nullptr;
    try {
        copy->desc = row->desc;
        copy->block = row->block;
        copy->columns = row->columns;
        copy->fill = row->fill;
        copy->locators = row->locators;
    } catch (const std::bad_alloc &) {
        copy->columns.clear();
        delete copy;
        return nullptr;
    }
    // The copy's collections and BYTE and TEXT bytes are its own: each starts empty and takes a copy of
    // the original's.
    for (mi_row::Column &c : copy->columns) {
        if (c.text)
            c.var.data = copy->at(c);
        if (c.complex)
            *reinterpret_cast<coll_t *>(copy->at(c)) = coll_t{};
        if (c.locator)
            locatorOf(copy, c).data.mem.memory_flags = 0;
    }
    bool copied = true;
    for (mi_row::Column &c : copy->columns) {
        if (copied && c.locator) {
            const bool held = c.indicator >= 0 && c.var.data != nullptr;
            copied = fillLocator(locatorOf(copy, c), held ? c.var.data : "", held ? static_cast<size_t>(c.var.length) : 0) &&
                     settleLocator(c, locatorOf(copy, c));
        }
        if (!c.complex)
            continue;
        auto *to = reinterpret_cast<coll_t *>(copy->at(c));
        auto *from = reinterpret_cast<coll_t *>(const_cast<mi_row *>(row)->at(c));
        if (copied && c.indicator >= 0 && from->cl_marker == TSN_COLL_MARKER)
            copied = copyCollection(*to, *from) == 0;
    }
    if (!copied) {
        delete copy;
        return nullptr;
    }
    return copy;
}

} // namespace miapi

mi_row::~mi_row()
{
    for (Column &c : columns) {
        if (c.complex)
            tsn_coll_free(reinterpret_cast<coll_t *>(at(c)));
        if (c.locator)
            miapi::freeLocator(locatorOf(this, c));
    }
}

namespace {

// mi_value of a ROW column: the column's value as a row of its own, made when first asked for. Kept
// apart so that the plain columns' path stays a leaf without its frame.
[[gnu::noinline]] int fieldRowValue(mi_row *row, size_t column, MI_DATUM *datum, int *length)
{
    if (!row->fieldRows) {
        try {
            row->fieldRows = std::make_unique<std::vector<std::unique_ptr<mi_row>>>(row->columns.size());
        } catch (const std::bad_alloc &) {
            return MI_ERROR;
        }
    }
    std::unique_ptr<mi_row> &fields = (*row->fieldRows)[column];
    if (!fields)
        fields.reset(miapi::rowOfValue(*reinterpret_cast<coll_t *>(row->at(row->columns[column])), columnType(row, column)));
    if (!fields)
        return MI_ERROR;
    *datum = fields.get();
    *length = static_cast<int>(sizeof(mi_row *));
    return MI_NORMAL_VALUE;
}

} // namespace

namespace miapi {

// Out of line, so that the plain columns' path stays a leaf without a frame.
[[gnu::noinline]] void measureText(mi_row *row, mi_row::Column &c)
{
    c.var.data = row->at(c);
    c.var.owned = false;
    c.var.length = static_cast<int>(strnlen(c.var.data, static_cast<size_t>(c.size)));
    c.measured = row->fill;
}

} // namespace miapi

extern "C" {

mi_row_desc *mi_get_row_desc(mi_row *row)
{
    return row != nullptr ? const_cast<mi_row_desc *>(row->desc.get()) : nullptr;
}

int mi_value(mi_row *row, int column, MI_DATUM *datum, int *length)
{
    if (row == nullptr || datum == nullptr || length == nullptr || column < 0 ||
        static_cast<size_t>(column) >= row->columns.size())
        return MI_ERROR;
    mi_row::Column &c = row->columns[static_cast<size_t>(column)];
    if (c.indicator < 0 || !(c.locator || c.complex))
        return miapi::plainValue(row, c, datum, length);
    if (c.locator && columnType(row, static_cast<size_t>(column))->id->code == SQLT_BYTE) {
        *datum = &c.var;
        *length = c.var.length;
    } else if (c.locator) {
        // A TEXT value comes as its bytes and their count.
        *datum = c.var.data;
        *length = c.var.length;
    } else if (c.complex && columnType(row, static_cast<size_t>(column))->id->code == SQLT_ROW) {
        return fieldRowValue(row, static_cast<size_t>(column), datum, length);
    } else {
        *datum = row->at(c);
        *length = c.size;
    }
    return MI_NORMAL_VALUE;
}

mi_row *mi_row_create(mi_connection *, mi_row_desc *desc, MI_DATUM *values, mi_boolean *nulls)
{
    if (desc == nullptr || (desc->types.size() > 0 && (values == nullptr || nulls == nullptr)))
        return nullptr;
    const size_t n = desc->types.size();
    std::vector<int> sizes(n);
    for (size_t i = 0; i < n; ++i) {
        const mi_type_desc *type = desc->types[i];
        const miapi::HostForm form = miapi::hostForm(type->id->code, type->lengthWord);
        if (form.hostType == 0)
            return nullptr;
        const auto *var = static_cast<const mi_lvarchar *>(values[i]);
        sizes[i] = form.text && !SQLT_ISCOLLORROW(type->id->code) ? (nulls[i] != 0 || var == nullptr ? 0 : var->length) : form.bytes;
    }
    // The row shares a descriptor that rows share already; any other it copies, since its maker may free
    // it before the row.
    std::shared_ptr<const mi_row_desc> shared = desc->weak_from_this().lock();
    if (!shared)
        shared = std::make_shared<const mi_row_desc>(*desc);
    mi_row *row = miapi::newRow(std::move(shared), sizes);
    if (row == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        mi_row::Column &c = row->columns[i];
        if (nulls[i] != 0 || (values[i] == nullptr && !columnType(row, i)->byValue))
            continue;
        c.indicator = 0;
        char *to = row->at(c);
        if (c.complex) {
            // A collection is copied; a row becomes the ROW value of its fields.
            const mi_type_desc *type = columnType(row, i);
            auto &into = *reinterpret_cast<coll_t *>(to);
            const int made = type->id->code == SQLT_ROW
                                 ? miapi::valueOfRow(static_cast<mi_row *>(values[i]), type, into)
                                 : miapi::copyCollection(into, static_cast<mi_collection *>(values[i])->value);
            if (made != 0) {
                into = coll_t{};
                delete row;
                return nullptr;
            }
        } else if (c.locator) {
            // BYTE comes as a variable-length datum, TEXT as its characters up to a terminator.
            const bool bytes = columnType(row, i)->id->code == SQLT_BYTE;
            const auto *var = static_cast<const mi_lvarchar *>(values[i]);
            const char *source = bytes ? var->data : static_cast<const char *>(values[i]);
            const size_t length = bytes ? static_cast<size_t>(var->length > 0 ? var->length : 0) : std::strlen(source);
            if ((source == nullptr && length > 0) || !miapi::fillLocator(locatorOf(row, c), source != nullptr ? source : "", length)) {
                delete row;
                return nullptr;
            }
        } else if (c.text) {
            const auto *var = static_cast<const mi_lvarchar *>(values[i]);
            if (var->length > 0)
                std::memcpy(to, var->data, static_cast<size_t>(var->length));
            to[var->length] = '\0';
        } else if (columnType(row, i)->byValue) {
            // The value itself is in the word; its low bytes are the column's binary form.
            const auto word = static_cast<int64_t>(reinterpret_cast<intptr_t>(values[i]));
            const int32_t low = static_cast<int32_t>(word);
            if (c.size == 1)
                *to = static_cast<char>(low);
            else if (c.size == 2) {
                const auto v = static_cast<int16_t>(low);
                std::memcpy(to, &v, sizeof v);
            } else {
                std::memcpy(to, &low, sizeof low);
            }
        } else {
            std::memcpy(to, values[i], static_cast<size_t>(c.size));
        }
    }
    if (!miapi::settleText(row)) {
        delete row;
        return nullptr;
    }
    return row;
}

int mi_row_free(mi_row *row)
{
    // A statement's fetch target is the statement's to free, a row in a save set the set's.
    if (row == nullptr || row->set != nullptr || row->fetchTarget)
        return -1;
    delete row;
    return 0;
}

} // extern "C"
