// Row sets: every row of a result kept in a save set, fetched by position as cached row values.
#include <new>

#include "objif/rows/rowvalimpl.h"
#include "objif/rows/savedrow.h"

namespace {

// The descriptor of the set's own value part: a row set is never aggregated.
ITMVDesc *unaggregated(ITMVDesc *d)
{
    d->vf_outerunknown = nullptr;
    return d;
}

const ITConnection &connectionOf(const ITMVDesc *d)
{
    // A static object outlives the call, so the reference handed back stays valid when the
    // descriptor carries no connection.
    static const ITConnection none;
    return d->vf_connection != nullptr ? *d->vf_connection : none;
}

} // namespace

// The outer object is cleared while the base's argument is evaluated, so the value part never sees
// one. The set takes its own reference on the save set, given back last in the destructor.
ITRowSetImpl::ITRowSetImpl(ITMVDesc *d, ITSaveSet *set)
    : ITValueImpl(unaggregated(d)), setInterface(this), rowConnection(connectionOf(d)), saveSet(set)
{
    if (saveSet != nullptr)
        saveSet->AddRef();
}

ITRowSetImpl::~ITRowSetImpl()
{
    // A cached row value holds its saved row as keep-alive while the saved row points back at it,
    // so every such link is cut before the first saved row is released.
    for (long i = 0; i < count; ++i)
        rows[i]->SetRow(nullptr);
    for (long i = 0; i < count; ++i)
        rows[i]->Release();
    delete[] rows;
    if (saveSet != nullptr)
        saveSet->Release();
}

long ITRowSetImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITSetIID)
        return Answer(static_cast<ITSet *>(&setInterface), out);
    if (iid == ITEssentialIID)
        return Answer(Essential(), out);
    if (iid == ITValueIID)
        return Answer(static_cast<ITValue *>(&valueInterface), out);
    return Refuse(out);
}

const ITString &ITRowSetImpl::Printable()
{
    printable = "(transient set)";
    return printable;
}

int ITRowSetImpl::Open()
{
    // Before the first row, so that a following Next gives row 0.
    position = -1;
    return 1;
}

bool ITRowSetImpl::AddRow(mi_row *row)
{
    if (count == capacity) {
        // Capacity runs 10, 15, 22, 33. When the allocation fails, the old array and count stay as
        // they were and the row is not added.
        const long grown = capacity == 0 ? 10 : capacity + capacity / 2;
        auto **larger = new (std::nothrow) ITRowInSet *[static_cast<size_t>(grown)];
        if (larger == nullptr)
            return false;
        for (long i = 0; i < count; ++i)
            larger[i] = rows[i];
        delete[] rows;
        rows = larger;
        capacity = grown;
    }
    rows[count++] = new ITRowInSet(row, saveSet);
    return true;
}

// Position changes only when the move succeeds. Next, Previous, First and Last demand offset 0,
// and Absolute counts from 1: with 5 rows and position 2, Absolute 5 gives 4, Relative -2 gives 0
// and Relative 3 fails.
bool ITRowSetImpl::Move(ITPosition where, long offset)
{
    long to = -1;
    switch (where) {
    case ITPositionNext: to = offset == 0 && position < count - 1 ? position + 1 : -1; break;
    case ITPositionPrevious: to = offset == 0 && position > 0 ? position - 1 : -1; break;
    case ITPositionFirst: to = offset == 0 ? 0 : -1; break;
    case ITPositionLast: to = offset == 0 ? count - 1 : -1; break;
    case ITPositionAbsolute: to = offset > 0 && offset <= count ? offset - 1 : -1; break;
    case ITPositionRelative: to = position + offset >= 0 && position + offset < count ? position + offset : -1; break;
    default: return false;
    }
    // Catches the empty set too, where First yields 0 and Last yields -1.
    if (to < 0 || to >= count)
        return false;
    position = to;
    return true;
}

ITValue *ITRowSetImpl::Fetch(ITEssential **aggregate, ITPosition where, long offset)
{
    if (saveSet == nullptr || saveSet->IsValid() == 0)
        return nullptr;
    if (!Move(where, offset) || position < 0 || position >= count || saveSet->IsValid() == 0)
        return nullptr;
    ITRowInSet *saved = rows[position];
    // A pointer to no outer object asks for no aggregation, as no pointer does.
    ITEssential *outerObject = aggregate != nullptr ? *aggregate : nullptr;
    // An aggregated row is tied to its outer object, so it is neither taken from the cache here
    // nor stored in it below.
    if (outerObject == nullptr) {
        if (ITRow *cached = saved->GetRow())
            return cached;
    }
    mi_row *copy = saved->Copy();
    if (copy == nullptr)
        return nullptr;
    // The type is rebuilt only when the row descriptor differs from the last one fetched.
    if (mi_get_row_desc(copy) != rowDesc) {
        rowDesc = mi_get_row_desc(copy);
        type = ITTypeInfo(rowConnection, rowDesc);
    }
    ITMVDesc d{};
    d.vf_datum = copy;
    d.vf_datalen = 8;
    d.vf_connection = &rowConnection;
    d.vf_libmivaluetype = 2;
    d.vf_typedesc = &type;
    // With a keep-alive object given, the row value uses this copy directly instead of creating
    // another row.
    d.vf_preservedata = saved;
    ITRow *result = ITRowValImpl::MakeResultRow(&d, rowDesc, outerObject);
    if (result == nullptr)
        return nullptr;
    if (outerObject == nullptr)
        saved->SetRow(result);
    return result;
}
