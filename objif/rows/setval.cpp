// Collection values: the collection behind the value, reading it into the element list, walking the list
// by position, inserting and deleting elements, and writing the changes back.
#include <cstdint>
#include <cstring>
#include <new>

#include "objif/public/itfactory.h"
#include "objif/rows/byvalueword.h"
#include "objif/rows/setvalimpl.h"

namespace {

// Reading starts with kFetchFirst and goes on with kFetchNext; the write-back edits at kAtCurrent,
// the element the last fetch stopped on.
constexpr int kFetchNext = MI_CURSOR_NEXT;
constexpr int kFetchFirst = MI_CURSOR_FIRST;
constexpr int kAtCurrent = MI_CURSOR_CURRENT;

// Unlike a helper that takes over the value, this one leaves the caller's reference on it alone;
// the ITDatum found has to be released separately, as updateItem does.
ITDatum *datumOf(ITValue *value)
{
    void *found = nullptr;
    if (value == nullptr || value->QueryInterface(ITDatumIID, &found) == 0)
        return nullptr;
    return static_cast<ITDatum *>(found);
}

} // namespace

ITSetValImpl::ITSetValImpl(ITMVDesc *vd) : ITValueImpl(vd), setInterface(this, vd->vf_outerunknown)
{
    keep = vd->vf_preservedata;
    if (keep != nullptr)
        keep->AddRef();
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr)
        return;
    auto *given = static_cast<mi_collection *>(vd->vf_datum);
    // With a keep-alive object the given collection is used in place, and edits are written into
    // that very collection. Without one nothing guarantees its lifetime, so the value works on a
    // copy of its own and frees it in the destructor.
    collection = keep != nullptr ? given : copycoll(conn, given);
    if (collection != nullptr)
        collDesc = mi_collection_open(conn, collection);
}

// The order matters: Close may still write edits back and needs the open descriptor, the
// descriptor is closed before its collection goes, and the collection is either left to the
// keep-alive object or freed here, never both.
ITSetValImpl::~ITSetValImpl()
{
    if (count != -1)
        Close();
    // A list a failed write-back left open goes without being written.
    RemoveList(first, count);
    mi_connection *conn = connection.GetConn();
    if (conn != nullptr && collDesc != nullptr)
        mi_collection_close(conn, collDesc);
    if (keep != nullptr)
        keep->Release();
    else if (conn != nullptr && collection != nullptr)
        mi_collection_free(conn, collection);
}

ITValue *ITSetValImpl::MakeValue(ITMVDesc *vd)
{
    return (new ITSetValImpl(vd))->Publish(vd);
}

long ITSetValImpl::QueryInterface(const unsigned long &iid, void **out)
{
    if (iid == ITSetIID)
        return ITValueImpl::Answer(static_cast<ITSet *>(&setInterface), out);
    return AnswerValue(iid, out);
}

int ITSetValImpl::MemberByValue()
{
    const ITTypeInfo *member = TypeOf().Source();
    return member != nullptr && member->ByValue() != 0 ? 1 : 0;
}

// Makes sure there is a collection with an open descriptor, creating an empty one of the value's
// type when there is none. The members change only after both client API calls succeeded, so a
// failure leaves the value as it was.
int ITSetValImpl::BuildDesc(mi_connection *conn)
{
    if (collDesc != nullptr)
        return 1;
    if (conn == nullptr)
        return 0;
    mi_collection *made = mi_collection_create(conn, const_cast<mi_typeid *>(TypeOf().MiTypeId()));
    if (made == nullptr)
        return 0;
    mi_coll_desc *opened = mi_collection_open(conn, made);
    if (opened == nullptr) {
        mi_collection_free(conn, made);
        return 0;
    }
    // The new collection is the value's own; one it had without a descriptor is let go.
    DropCollection(nullptr, collection, keep);
    keep = nullptr;
    collection = made;
    collDesc = opened;
    return 1;
}

// Copies element by element through two descriptors and returns a collection the caller must free,
// or null. A target that could not be made or opened sets failed at once, which skips the loop but
// still runs the clean-up below.
mi_collection *ITSetValImpl::copycoll(mi_connection *conn, mi_collection *source)
{
    const mi_typeid *id = TypeOf().MiTypeId();
    if (source == nullptr || id == nullptr)
        return nullptr;
    mi_coll_desc *from = mi_collection_open(conn, source);
    if (from == nullptr)
        return nullptr;
    mi_collection *made = mi_collection_create(conn, const_cast<mi_typeid *>(id));
    mi_coll_desc *to = made != nullptr ? mi_collection_open(conn, made) : nullptr;
    bool failed = to == nullptr;
    while (!failed) {
        MI_DATUM element = nullptr;
        int length = 0;
        const int got = mi_collection_fetch(conn, from, kFetchNext, 0, &element, &length);
        if (got == MI_END_OF_DATA)
            break;
        failed = got == MI_ERROR || mi_collection_insert(conn, to, element, kFetchNext, 0) == MI_ERROR;
    }
    mi_collection_close(conn, from);
    if (to != nullptr)
        mi_collection_close(conn, to);
    if (failed) {
        if (made != nullptr)
            mi_collection_free(conn, made);
        return nullptr;
    }
    return made;
}

int ITSetValImpl::Open()
{
    mi_connection *conn = connection.GetConn();
    if (collDesc == nullptr && conn != nullptr)
        BuildDesc(conn);
    if (collDesc == nullptr || conn == nullptr)
        return 0;
    // A list that is already open is closed first, so its pending edits reach the collection
    // before it is read again.
    if (count != -1)
        Close();
    count = 0;
    const ITTypeInfo *member = TypeOf().MemberType();
    const int byValue = MemberByValue();
    MI_DATUM fetched = nullptr;
    int length = 0;
    // An empty collection reports the end of data on the first fetch, which leaves an open list
    // with count 0. That differs from count -1, the mark of a closed list.
    for (int got = mi_collection_fetch(conn, collDesc, kFetchFirst, 0, &fetched, &length); got != MI_END_OF_DATA;
         got = mi_collection_fetch(conn, collDesc, kFetchNext, 0, &fetched, &length)) {
        if (got == MI_ERROR) {
            Close();
            return 0;
        }
        auto *element = new (std::nothrow) item;
        if (element == nullptr || member == nullptr) {
            delete element;
            return 0;
        }
        element->datum = fetched;
        element->length = length;
        element->state = kPresent;
        // A by-value element is handed to its value as the address of its 32 low bits.
        int32_t low = static_cast<int32_t>(reinterpret_cast<intptr_t>(fetched));
        ITMVDesc made{};
        made.vf_typedesc = member;
        made.vf_connection = &connection;
        // The fetch result doubles as the kind of the value, so a NULL element is made into a NULL
        // element value.
        made.vf_libmivaluetype = got;
        made.vf_datum = byValue != 0 ? static_cast<void *>(&low) : fetched;
        made.vf_datalen = byValue != 0 ? 4 : length;
        element->value = ITFactoryList::DatumToValue(made);
        if (element->value == nullptr) {
            delete element;
            return 0;
        }
        element->prev = last;
        if (last != nullptr)
            last->next = element;
        else
            first = element;
        last = element;
        ++count;
    }
    null = 0;
    return 1;
}

int ITSetValImpl::Close()
{
    if (count == -1)
        return 0;
    // The write-back comes before the list is dropped. When it fails the list stays open with its
    // edits, and count does not become -1.
    if (rebuildCollection() == 0)
        return 0;
    removeAllItems();
    return 1;
}

namespace {

// The element from `at` on (itself included) in one direction that the application has not deleted.
template <class Item>
Item *liveFrom(Item *at, bool forward, int deletedBit)
{
    // Deleted elements keep their links, so a walk can start on one: after B of A, B, C is
    // deleted, current still points at B and the next element found is C.
    while (at != nullptr && (at->state & deletedBit) != 0)
        at = forward ? at->next : at->prev;
    return at;
}

// `steps` live elements away from `at` in one direction; null when the list runs out.
template <class Item>
Item *stepLive(Item *at, long steps, bool forward, int deletedBit)
{
    // Only live elements count as steps. With zero steps the start itself is returned unchecked,
    // so callers pass a live element or handle zero themselves.
    for (long i = 0; i < steps && at != nullptr; ++i)
        at = liveFrom(forward ? at->next : at->prev, forward, deletedBit);
    return at;
}

} // namespace

// Every position names a live element: a deleted element stays in the list until the write-back but is
// no longer counted, reached or deleted again.
int ITSetValImpl::setPosition(ITPosition where, long n)
{
    // Computed from the ends on each call, because the first or last element of the list may be
    // marked deleted.
    item *firstLive = liveFrom(first, true, kDeleted);
    item *lastLive = liveFrom(last, false, kDeleted);
    item *at = nullptr;
    switch (where) {
    case ITPositionNext:
        if (n < 0)
            return 0;
        // n is the number of live elements to skip: from A in A, B, C, n = 0 gives B and n = 1
        // gives C. With no current element the first live one is taken, whatever n is.
        at = current == nullptr ? firstLive : stepLive(current, n + 1, true, kDeleted);
        break;
    case ITPositionPrevious:
        if (n < 0)
            return 0;
        at = current == nullptr ? lastLive : stepLive(current, n + 1, false, kDeleted);
        break;
    case ITPositionFirst:
        at = n == 0 ? firstLive : nullptr;
        break;
    case ITPositionLast:
        at = n == 0 ? lastLive : nullptr;
        break;
    case ITPositionAbsolute:
        // Absolute positions count from 1: n = 1 takes no step and gives the first live element, n
        // = 3 takes two steps, and 0 or less names nothing.
        at = n > 0 ? stepLive(firstLive, n - 1, true, kDeleted) : nullptr;
        break;
    case ITPositionRelative:
        // Without a current element the count starts at an end: in A, B, C, n = 0 gives A, n = 2
        // gives C and n = -1 gives B, one step back from the last.
        if (current == nullptr)
            at = stepLive(n >= 0 ? firstLive : lastLive, n >= 0 ? n : -n, n >= 0, kDeleted);
        else if (n == 0)
            at = liveFrom(current, true, kDeleted);
        else
            at = stepLive(current, n > 0 ? n : -n, n > 0, kDeleted);
        break;
    default: return 0;
    }
    // A failed move leaves current where it was.
    if (at == nullptr)
        return 0;
    current = at;
    return 1;
}

ITValue *ITSetValImpl::Fetch(ITEssential **aggregate, ITPosition where, long offset)
{
    if (count == -1)
        return nullptr;
    // Element values are never aggregated.
    if (aggregate != nullptr)
        *aggregate = nullptr;
    if (setPosition(where, offset) == 0 || current->value == nullptr)
        return nullptr;
    // The caller gets a reference of its own and must release it; the list keeps its own.
    current->value->AddRef();
    return current->value;
}

// Makes a NULL value of the element type that is not yet part of the list; Insert adds it once it
// has been filled.
ITValue *ITSetValImpl::MakeItem(ITEssential **aggregate)
{
    const ITTypeInfo *member = TypeOf().Source();
    if (member == nullptr)
        return nullptr;
    ITMVDesc made{};
    made.vf_typedesc = member;
    made.vf_connection = &connection;
    made.vf_libmivaluetype = MI_NULL_VALUE;
    made.vf_outerunknown = aggregate != nullptr ? *aggregate : nullptr;
    ITValue *fresh = ITFactoryList::DatumToValue(made);
    if (aggregate != nullptr)
        *aggregate = made.vf_outerunknown;
    return fresh;
}

void ITSetValImpl::LinkAfterCurrent(item *element)
{
    if (first == nullptr) {
        first = last = element;
    } else {
        // With current on A in A, B, C, a new X gives A, X, B, C. The new element then becomes
        // current, so the next one linked follows it.
        item *after = current != nullptr ? current : last;
        element->prev = after;
        element->next = after->next;
        if (after->next != nullptr)
            after->next->prev = element;
        after->next = element;
        if (after == last)
            last = element;
    }
    current = element;
}

int ITSetValImpl::Insert(ITDatum *given, ITPosition where, long offset)
{
    if (count == -1 || given == nullptr)
        return 0;
    // The new element goes behind the one the position names. When the position names none, it
    // goes to the end, which is how repeated inserts at ITPositionNext with offset 0 append in
    // order.
    if (setPosition(where, offset) == 0)
        current = last;
    auto *element = new (std::nothrow) item;
    if (element == nullptr)
        return 0;
    given->AddRef();
    element->value = given;
    // Done before linking, so a value that yields no datum, or does not fit the by-value word, is
    // refused with list and count unchanged.
    if (updateItem(element) == 0) {
        given->Release();
        delete element;
        return 0;
    }
    LinkAfterCurrent(element);
    ++count;
    null = 0;
    updated = 1;
    return 1;
}

int ITSetValImpl::Delete(ITPosition where, long offset)
{
    if (count == -1 || setPosition(where, offset) == 0)
        return 0;
    // The element is only marked: the write-back still needs it to find its counterpart in the
    // collection, and current still needs its links to move on.
    current->state |= kDeleted;
    if (current->value != nullptr) {
        // Set to NULL before the release, since the application may still hold this value from an
        // earlier Fetch.
        current->value->SetNull();
        current->value->Release();
        current->value = nullptr;
    }
    --count;
    null = count == 0 ? 1 : 0;
    updated = 1;
    return 1;
}

// Refreshes the datum and length the client API will be given from the element's value. By-value
// types are packed into the datum word itself; for others the datum is the pointer the value
// returns, so the value has to outlive its use.
int ITSetValImpl::updateItem(item *element)
{
    ITDatum *asDatum = datumOf(element->value);
    if (asDatum == nullptr)
        return 0;
    element->length = static_cast<int>(asDatum->DataLength());
    int result = 1;
    if (MemberByValue() != 0) {
        void *data = asDatum->Data();
        long length = element->length;
        result = data != nullptr && objif_rows::byValueWord(TypeOf().Source(), data, length, element->datum) ? 1 : 0;
        element->length = static_cast<int>(length);
    } else {
        element->datum = asDatum->Data();
    }
    asDatum->Release();
    return result;
}

bool ITSetValImpl::ListChanged()
{
    for (item *at = first; at != nullptr; at = at->next) {
        const bool present = (at->state & kPresent) != 0;
        const bool deleted = (at->state & kDeleted) != 0;
        // Equal bits mean work to do: both set is a stored element to delete, neither set is a new
        // one to insert. Only kDeleted set means nothing is left to write for it.
        if (present == deleted || (present && at->value != nullptr && at->value->IsUpdated() != 0))
            return true;
    }
    return false;
}

// Writes the list's edits into the collection by walking list and cursor together. The state bits
// are brought up to date as each change is issued, so a later write-back does not delete or insert
// the same element twice.
int ITSetValImpl::rebuildCollection()
{
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr || collDesc == nullptr)
        return 0;
    // A list that changed nothing (every walk that only reads, and every value that goes unchanged)
    // writes nothing: the walk below reaches each element through the client API again.
    if (!ListChanged()) {
        current = nullptr;
        return 1;
    }
    MI_DATUM ignored = nullptr;
    int length = 0;
    if (mi_collection_fetch(conn, collDesc, kFetchFirst, 0, &ignored, &length) == MI_ERROR)
        return 0;
    // current itself does the walking, so a completed write-back forgets the position and the next
    // ITPositionNext starts at the first live element.
    for (current = first; current != nullptr; current = current->next) {
        const bool present = (current->state & kPresent) != 0;
        const bool deleted = (current->state & kDeleted) != 0;
        int rc = 0;
        if (present && deleted) {
            rc = mi_collection_delete(conn, collDesc, kAtCurrent, 0);
            current->state &= ~kPresent;
        } else if (present && current->value != nullptr && current->value->IsUpdated() != 0) {
            // The datum still holds what was read or last written, so it is taken anew from the
            // changed value before the update.
            if (updateItem(current) == 0)
                return 0;
            rc = mi_collection_update(conn, collDesc, current->datum, kAtCurrent, 0);
        } else if (!present && !deleted) {
            updateItem(current);
            rc = mi_collection_insert(conn, collDesc, current->datum, kAtCurrent, 0);
            current->state |= kPresent;
        }
        if (rc == MI_ERROR || mi_collection_fetch(conn, collDesc, kFetchNext, 0, &ignored, &length) == MI_ERROR)
            return 0;
    }
    return 1;
}

void ITSetValImpl::RemoveList(item *from, int n)
{
    // n only tells an open list from a closed one. With n = 0 the walk still runs, because deleted
    // elements remain linked without being counted.
    if (n == -1)
        return;
    while (from != nullptr) {
        item *next = from->next;
        if (from->value != nullptr) {
            from->value->SetNull();
            from->value->Release();
        }
        delete from;
        from = next;
    }
}

// Drops the list without writing anything back; Close calls it after the write-back, and a failed
// FromPrintable to discard what it had read.
void ITSetValImpl::removeAllItems()
{
    if (count == -1)
        return;
    RemoveList(first, count);
    first = current = last = nullptr;
    count = -1;
}

// Catches changes made directly on a fetched element value, which do not pass through this object
// and so do not set updated.
int ITSetValImpl::IsElementUpdated()
{
    for (item *at = first; at != nullptr; at = at->next) {
        if (at->value != nullptr && at->value->IsUpdated() != 0)
            return 1;
    }
    return 0;
}

int ITSetValImpl::IsUpdated()
{
    return updated != 0 ? 1 : IsElementUpdated();
}

void *ITSetValImpl::Data()
{
    if (count == -1)
        return collection;
    // Asking for the data of an open list writes its pending edits first and resets the position,
    // so a walk in progress starts over. Null comes back when the write-back fails.
    if (BuildDesc(connection.GetConn()) != 0 && rebuildCollection() != 0)
        return collection;
    return nullptr;
}

int ITSetValImpl::SetNull()
{
    // The list is opened so that the stored elements can be marked deleted; the next write-back
    // then empties the collection. It stays open afterwards, with count 0.
    if (count == -1)
        Open();
    for (item *at = first; at != nullptr; at = at->next) {
        if ((at->state & kDeleted) != 0)
            continue;
        at->state |= kDeleted;
        if (at->value != nullptr) {
            at->value->SetNull();
            at->value->Release();
            at->value = nullptr;
        }
    }
    current = nullptr;
    count = 0;
    null = 1;
    updated = 1;
    return 1;
}

// A plain copy of the pointers with no references added, so either the saved state or its
// replacement is let go afterwards, not both.
ITSetValImpl::Saved ITSetValImpl::Save() const
{
    return {first, current, last, count, updated, null, collection, collDesc, keep};
}

// Overwrites the members without releasing them; the caller has to dispose of the replacement
// state first.
void ITSetValImpl::Restore(const Saved &saved)
{
    first = saved.first;
    current = saved.current;
    last = saved.last;
    count = saved.count;
    updated = saved.updated;
    null = saved.null;
    collection = saved.collection;
    collDesc = saved.collDesc;
    keep = saved.keep;
}

// Works on its arguments alone and leaves the members as they are, so it can drop a saved
// collection after a new one has taken its place.
void ITSetValImpl::DropCollection(mi_coll_desc *oldDesc, mi_collection *old, ITPreserveData *oldKeep)
{
    mi_connection *conn = connection.GetConn();
    if (conn != nullptr && oldDesc != nullptr)
        mi_collection_close(conn, oldDesc);
    if (oldKeep != nullptr)
        oldKeep->Release();
    else if (conn != nullptr && old != nullptr)
        mi_collection_free(conn, old);
}

int ITSetValImpl::SetData(void *data, long, ITPreserveData *keepAlive)
{
    if (data == nullptr)
        return SetNull();
    mi_connection *conn = connection.GetConn();
    if (conn == nullptr)
        return 0;
    const Saved saved = Save();
    mi_collection *incoming = nullptr;
    if (keepAlive != nullptr) {
        keepAlive->AddRef();
        incoming = static_cast<mi_collection *>(data);
    } else {
        incoming = copycoll(conn, static_cast<mi_collection *>(data));
    }
    mi_coll_desc *opened = incoming != nullptr ? mi_collection_open(conn, incoming) : nullptr;
    int result = 0;
    if (opened != nullptr) {
        // The members are reset by hand so that Open finds a closed list; otherwise it would close
        // the old list and write it back through the new descriptor.
        first = current = last = nullptr;
        count = -1;
        collection = incoming;
        collDesc = opened;
        keep = keepAlive;
        result = Open();
    }
    if (result == 0) {
        // The partly read list goes, without a write-back into the collection that failed.
        RemoveList(first, count);
        if (opened != nullptr)
            mi_collection_close(conn, opened);
        if (keepAlive != nullptr)
            keepAlive->Release();
        else if (incoming != nullptr)
            mi_collection_free(conn, incoming);
        Restore(saved);
        return 0;
    }
    // The old list and collection are let go only once the new ones have been read completely,
    // which is what lets the failure path above put everything back.
    RemoveList(saved.first, saved.count);
    DropCollection(saved.collDesc, saved.collection, saved.keep);
    updated = 1;
    null = 0;
    return 1;
}
