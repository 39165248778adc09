// Row values: made from a client-API row or a row type, columns made on demand through the value-factory
// registry, NULL, comparison, and the row handed back for a statement parameter.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "objif/public/itfactory.h"
#include "objif/rows/byvalueword.h"
#include "objif/rows/rowvalimpl.h"
#include "platform/miapi/rows.h"

namespace {

// The fields of a row type as the client API describes them, or null.
mi_row_desc *rowDescOfType(const ITConnection &connection, const ITTypeInfo &type)
{
    mi_connection *conn = connection.GetConn();
    const mi_typeid *id = type.MiTypeId();
    if (conn == nullptr || id == nullptr)
        return nullptr;
    mi_type_desc *described = mi_type_typedesc(conn, const_cast<mi_typeid *>(id));
    return described != nullptr ? mi_get_row_desc_from_type_desc(described) : nullptr;
}

// The bytes of the block that holds a row's column arrays for n slots.
size_t columnBlockBytes(size_t n)
{
    return n * (sizeof(ITValue *) + sizeof(ITEssential *) + sizeof(const ITImplRef *));
}

bool isNullText(const ITString &text)
{
    return text.Data() == nullptr || text.Length() == 0 || text.EqualNoCase("null") != 0;
}

// The row's column at index into the description a value is made from; false when the client API
// refuses it.
bool readColumn(mi_row *row, long index, ITMVDesc &d)
{
    int length = 0;
    const int result = mi_value(row, static_cast<int>(index), &d.vf_datum, &length);
    if (result == MI_ERROR)
        return false;
    d.vf_libmivaluetype = result;
    d.vf_datalen = length;
    return true;
}

} // namespace

ITRowValImpl::ITRowValImpl(ITMVDesc *desc)
    : ITValueImpl(desc), ITContainerImpl(desc), rowInterface(this, desc->vf_outerunknown),
      stamp(connection.GetStamp()), resultRow(0)
{
    // Without a row the descriptor comes from the row type.
    rowDesc = desc->vf_datum != nullptr ? mi_get_row_desc(static_cast<mi_row *>(desc->vf_datum))
                                        : rowDescOfType(connection, TypeOf());
    if (rowDesc == nullptr)
        null = 1;
    if (init(static_cast<mi_row *>(desc->vf_datum), desc->vf_preservedata) == 0)
        null = 1;
}

ITRowValImpl::ITRowValImpl(ITMVDesc *desc, mi_row_desc *rd)
    : ITValueImpl(desc), ITContainerImpl(desc), rowInterface(this, desc->vf_outerunknown),
      stamp(connection.GetStamp()), resultRow(1), rowDesc(rd)
{
    if (rd == nullptr || init(static_cast<mi_row *>(desc->vf_datum), desc->vf_preservedata) == 0)
        null = 1;
}

ITRowValImpl::~ITRowValImpl()
{
    clean();
}

ITValue *ITRowValImpl::MakeValue(ITMVDesc *desc)
{
    return (new ITRowValImpl(desc))->Publish(desc);
}

ITRow *ITRowValImpl::MakeResultRow(ITMVDesc *desc, mi_row_desc *rd, ITEssential *outer, ITRowValImpl **value)
{
    desc->vf_outerunknown = outer;
    auto *made = new ITRowValImpl(desc, rd);
    if (value != nullptr)
        *value = made;
    void *found = nullptr;
    // Aggregated, the ITRow's reference moves to the outer object and the creation reference stays with
    // the row as the aggregate's hold on it: only the ITRow is handed out.
    made->ITValueImpl::InnerQueryInterface(ITRowIID, &found);
    if (outer == nullptr)
        made->Release();
    return static_cast<ITRow *>(found);
}

long ITRowValImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITRowIID)
        return ITValueImpl::Answer(static_cast<ITRow *>(&rowInterface), out);
    if (iid == ITContainerIID)
        return ITValueImpl::Answer(ContainerInterface(), out);
    return AnswerValue(iid, out);
}

int ITRowValImpl::init(mi_row *from, ITPreserveData *keepAlive)
{
    columnCount = TypeOf().ColumnCount();
    if (from == nullptr)
        return 0;
    if (keepAlive != nullptr) {
        row = from;
        keep = keepAlive;
        keep->AddRef();
        return InitValPointers();
    }
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr || columnCount < 0)
        return 0;
    std::vector<MI_DATUM> datums(static_cast<size_t>(columnCount));
    std::vector<mi_boolean> nulls(static_cast<size_t>(columnCount));
    for (long i = 0; i < columnCount; ++i) {
        int length = 0;
        const int result = mi_value(from, static_cast<int>(i), &datums[static_cast<size_t>(i)], &length);
        if (result == MI_ERROR)
            return 0;
        nulls[static_cast<size_t>(i)] = result == MI_NULL_VALUE ? 1 : 0;
        const ITTypeInfo *columnType = TypeOf().ColumnType(i);
        long size = columnType != nullptr ? columnType->Size() : 0;
        if (result != MI_NULL_VALUE && columnType != nullptr && columnType->ByValue() &&
            !objif_rows::byValueWord(nullptr, datums[static_cast<size_t>(i)], size, datums[static_cast<size_t>(i)]))
            return 0;
    }
    row = mi_row_create(conn, rowDesc, datums.data(), nulls.data());
    if (row == nullptr)
        return 0;
    return InitValPointers();
}

int ITRowValImpl::InitValPointers()
{
    if (columns != nullptr || holders != nullptr)
        return 1;
    // One block holds the three arrays, made again for every row read.
    const size_t n = static_cast<size_t>(columnCount > 0 ? columnCount : 0) + 1;
    void *block = nullptr;
    try {
        block = itrecycler::take(columnBlockBytes(n));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    slots = n;
    columns = static_cast<ITValue **>(block);
    holders = reinterpret_cast<ITEssential **>(columns + n);
    spareCounts = static_cast<const ITImplRef **>(static_cast<void *>(holders + n));
    std::fill(columns, columns + n, nullptr);
    std::fill(holders, holders + n, nullptr);
    std::fill(spareCounts, spareCounts + n, nullptr);
    return 1;
}

void ITRowValImpl::DropRow()
{
    if (keep != nullptr) {
        keep->Release();
        keep = nullptr;
    } else if (row != nullptr) {
        mi_row_free(row);
    }
    row = nullptr;
}

void ITRowValImpl::clean()
{
    if (holders != nullptr) {
        for (long i = 0; i < columnCount; ++i) {
            if (holders[i] != nullptr)
                holders[i]->Release();
        }
    }
    if (columns != nullptr)
        itrecycler::give(columns, columnBlockBytes(slots));
    columns = nullptr;
    holders = nullptr;
    spareCounts = nullptr;
    columnCount = -1;
    DropRow();
}

// In line: a row that comes back to its query lets go of its columns here, row after row.
inline void ITRowValImpl::VacateColumns()
{
    if (columns == nullptr)
        return;
    for (long i = 0; i < columnCount; ++i) {
        if (columns[i] == nullptr)
            continue;
        const bool spare = spareCounts[i] != nullptr && spareCounts[i]->References() == 1;
        if (!spare) {
            holders[i]->Release();
            holders[i] = nullptr;
        }
        columns[i] = nullptr;
    }
}

void ITRowValImpl::Vacate()
{
    VacateColumns();
    DropRow();
}

// A row that cannot take another (set NULL, or without columns) comes back all the same: its query finds
// that it refuses the next row and destroys it.
void ITRowValImpl::Unreferenced()
{
    if (home == nullptr) {
        delete this;
        return;
    }
    // The values the row alone held go now, as they would with the row: what their going raises arises
    // at this release. The home is read again after, since their going may have ended its query.
    VacateColumns();
    if (home != nullptr) {
        home->returned = this;
        home = nullptr;
    } else {
        delete this;
    }
}

bool ITRowValImpl::Refill(mi_row *from, ITPreserveData *keepAlive)
{
    if (!Refillable(from) || keepAlive == nullptr)
        return false;
    keep = keepAlive;
    keep->AddRef();
    TakeRow(from);
    return true;
}

void ITRowValImpl::TakeRow(mi_row *from)
{
    row = from;
    updated = 0;
    printable = ITString::Null;
}

// Inline, since a row read after row refills its spares on every row.
inline ITValue *ITRowValImpl::RefillSpare(long index, ITMVDesc &d)
{
    // A spare is never aggregated, so its ITEssential is its ITValue and its count is its own.
    auto *spare = static_cast<ITValue *>(holders[index]);
    ITValueImpl *made = ITValueImpl::OfPublished(spare);
    if (!made->Refill(&d)) {
        holders[index] = nullptr;
        spare->Release();
        return nullptr;
    }
    columns[index] = spare;
    made->ITImplRef::AddRef();
    return spare;
}

// In line in Column, its one caller: a row read after row takes every spare here.
inline ITValue *ITRowValImpl::TakeSpare(long index)
{
    // The row is the client API's and the column one of its own: its datum is read in line, as mi_value
    // gives it. A value of a fixed size is its bytes in the row, which a number's or a date's spare copies
    // as they stand; any other goes through Refill, which reads only the datum, its length and the value
    // code.
    const char *bytes = nullptr;
    int size = 0;
    if (miapi::fixedValue(row, static_cast<size_t>(index), &bytes, &size)) {
        auto *spare = static_cast<ITValue *>(holders[index]);
        ITValueImpl *made = ITValueImpl::OfPublished(spare);
        if (made->RefillFixed(bytes, size)) {
            columns[index] = spare;
            made->ITImplRef::AddRef();
            return spare;
        }
    }
    ITMVDesc d{};
    int length = 0;
    const int result = miapi::columnValue(row, static_cast<size_t>(index), &d.vf_datum, &length);
    if (result == MI_ERROR)
        return nullptr;
    d.vf_libmivaluetype = result;
    d.vf_datalen = length;
    return RefillSpare(index, d);
}

ITValue *ITRowValImpl::GetColumn(long index) const
{
    return columns != nullptr && index >= 0 && index < columnCount ? columns[index] : nullptr;
}

int ITRowValImpl::IsColumnUpdated()
{
    for (long i = 0; i < NumColumns(); ++i) {
        if (ITValue *c = GetColumn(i); c != nullptr && c->IsUpdated() != 0)
            return 1;
    }
    return 0;
}

int ITRowValImpl::IsUpdated()
{
    if (updated)
        return 1;
    if (columns == nullptr)
        return 0;
    return IsColumnUpdated();
}

ITValue *ITRowValImpl::Column(long index, ITEssential **aggregate)
{
    if (index < 0 || index >= columnCount || null || columns == nullptr)
        return nullptr;
    if (columns[index] != nullptr) {
        holders[index]->AddRef();
        return columns[index];
    }
    // A spare was made for this column, of its type and under this row's connection handle (which the row
    // never changes, so the connection check below holds for it): it needs only the new datum.
    if (holders[index] != nullptr && aggregate == nullptr && row != nullptr)
        return TakeSpare(index);
    return MakeColumn(index, aggregate);
}

ITValue *ITRowValImpl::MakeColumn(long index, ITEssential **aggregate)
{
    if (stamp.EqualConnInstance(connection.GetStamp()) == 0)
        return nullptr;
    ITMVDesc d{};
    d.vf_typedesc = TypeOf().ColumnType(index);
    d.vf_connection = &connection;
    d.vf_outerunknown = aggregate != nullptr ? *aggregate : nullptr;
    d.vf_preservedata = keep;
    bool reparse = false;
    if (row != nullptr) {
        if (!readColumn(row, index, d))
            return nullptr;
    } else {
        d.vf_datalen = d.vf_typedesc != nullptr ? d.vf_typedesc->Size() : 0;
        d.vf_libmivaluetype = 1;
        reparse = !isNullText(printable);
    }
    if (holders[index] != nullptr) {
        if (aggregate == nullptr && !reparse)
            return RefillSpare(index, d);
        holders[index]->Release();
        holders[index] = nullptr;
    }
    ITValue *made = ITFactoryList::DatumToValue(d);
    if (made == nullptr)
        return nullptr;
    ITEssential *holder = made;
    if (aggregate != nullptr) {
        *aggregate = d.vf_outerunknown;
        holder = d.vf_outerunknown;
    }
    holder->AddRef();
    columns[index] = made;
    holders[index] = holder;
    ITValueImpl *impl = ITValueImpl::OfPublished(made);
    spareCounts[index] = holder == made && impl->Refills() ? static_cast<const ITImplRef *>(impl) : nullptr;
    // A row defined by text gives the new column its part of the text.
    if (reparse && FromPrintable(ITString(printable)) == 0) {
        holder->Release();
        return nullptr;
    }
    return made;
}

ITValue *ITRowValImpl::Column(const ITString &name, ITEssential **aggregate)
{
    return Column(TypeOf().ColumnId(name), aggregate);
}

int ITRowValImpl::SetNull()
{
    if (null)
        return 1;
    for (long i = 0; i < columnCount; ++i) {
        if (ITValue *c = GetColumn(i); c != nullptr && c->SetNull() == 0)
            return 0;
    }
    clean();
    printable = "null";
    updated = 1;
    null = 1;
    return 1;
}

int ITRowValImpl::Equal(ITValue *other)
{
    if (other == nullptr || other->TypeOf().IsRow() == 0)
        return 0;
    void *found = nullptr;
    if (other->QueryInterface(ITRowIID, &found) == 0)
        return 0;
    auto *otherRow = static_cast<ITRow *>(found);
    int equal = 0;
    if (!null && otherRow->IsNull() == 0 && otherRow->NumColumns() == NumColumns()) {
        equal = 1;
        for (long i = 0; equal && i < NumColumns(); ++i) {
            ITValue *mine = Column(i, nullptr);
            ITValue *theirs = otherRow->Column(i, nullptr);
            equal = mine != nullptr && theirs != nullptr && mine->Equal(theirs) != 0 ? 1 : 0;
            if (mine != nullptr)
                mine->Release();
            if (theirs != nullptr)
                theirs->Release();
        }
    }
    otherRow->Release();
    return equal;
}

void *ITRowValImpl::Data()
{
    if (IsColumnUpdated() == 0 && (isNullText(printable) || row != nullptr))
        return row;
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr || columnCount < 0)
        return nullptr;
    std::vector<MI_DATUM> datums(static_cast<size_t>(columnCount));
    std::vector<mi_boolean> nulls(static_cast<size_t>(columnCount));
    for (long i = 0; i < columnCount; ++i) {
        ITValue *value = Column(i, nullptr);
        if (value == nullptr)
            return nullptr;
        void *found = nullptr;
        const long answered = value->QueryInterface(ITDatumIID, &found);
        value->Release();
        if (answered == 0)
            return nullptr;
        auto *asDatum = static_cast<ITDatum *>(found);
        const ITTypeInfo *columnType = TypeOf().ColumnType(i);
        MI_DATUM word = asDatum->Data();
        long length = asDatum->DataLength();
        if (columnType != nullptr && columnType->ByValue() && word != nullptr &&
            !objif_rows::byValueWord(columnType, word, length, word)) {
            asDatum->Release();
            return nullptr;
        }
        datums[static_cast<size_t>(i)] = word;
        nulls[static_cast<size_t>(i)] = asDatum->IsNull() != 0 ? 1 : 0;
        asDatum->Release();
    }
    if (rowDesc == nullptr)
        rowDesc = rowDescOfType(connection, TypeOf());
    if (rowDesc == nullptr) {
        null = 1;
        return nullptr;
    }
    mi_row *built = mi_row_create(conn, rowDesc, datums.data(), nulls.data());
    if (built == nullptr)
        return nullptr;
    DropRow();
    row = built;
    return row;
}

int ITRowValImpl::SetData(void *data, long, ITPreserveData *keepAlive)
{
    if (data == nullptr) {
        SetNull();
        return 1;
    }
    auto *from = static_cast<mi_row *>(data);
    if (TypeOf().CompatibleType(ITTypeInfo(connection, mi_get_row_desc(from))) == 0)
        return 0;
    columnCount = TypeOf().ColumnCount();
    mi_row *oldRow = row;
    ITPreserveData *oldKeep = keep;
    row = nullptr;
    keep = nullptr;
    auto fail = [&](long restoreTo, const std::vector<SavedColumn> &saved) {
        DropRow();
        row = oldRow;
        keep = oldKeep;
        RestoreTexts(saved.data(), restoreTo);
        return 0;
    };
    std::vector<SavedColumn> saved(static_cast<size_t>(columnCount > 0 ? columnCount : 0));
    if (init(from, keepAlive) == 0)
        return fail(-1, saved);
    for (long i = 0; i < columnCount; ++i) {
        MI_DATUM newDatum = nullptr;
        int length = 0;
        if (mi_value(row, static_cast<int>(i), &newDatum, &length) == MI_ERROR)
            return fail(i - 1, saved);
        ITValue *column = GetColumn(i);
        if (column == nullptr)
            continue;
        saved[static_cast<size_t>(i)] = SaveColumn(column);
        void *found = nullptr;
        if (column->QueryInterface(ITDatumIID, &found) == 0)
            return fail(i, saved);
        auto *columnDatum = static_cast<ITDatum *>(found);
        const int taken = columnDatum->SetData(newDatum, length, keep);
        columnDatum->Release();
        if (taken == 0)
            return fail(i, saved);
    }
    // The old row goes; the new one stays under keep or as the copy init made.
    ITPreserveData *newKeep = keep;
    mi_row *newRow = row;
    keep = oldKeep;
    row = oldRow;
    DropRow();
    keep = newKeep;
    row = newRow;
    rowDesc = mi_get_row_desc(row);
    null = 0;
    printable = "null";
    updated = 1;
    return 1;
}

void ITRowValImpl::RestoreTexts(const SavedColumn *saved, long last)
{
    for (long i = 0; i <= last && i < columnCount; ++i) {
        ITValue *column = GetColumn(i);
        if (column == nullptr)
            continue;
        if (saved[i].null)
            column->SetNull();
        else if (saved[i].text.Data() != nullptr)
            column->FromPrintable(saved[i].text);
    }
}
