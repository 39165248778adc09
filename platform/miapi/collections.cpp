// The collection calls: making and freeing collections, and descriptors that fetch, insert, update and
// delete elements by position. A descriptor keeps the number of its current element. Fetches go through
// one cursor the descriptor keeps open while it only reads, so that the next element is one step from
// the last, not a walk from the first; every change closes it first (a change made through a cursor of
// its own, opened for that one call), so that no cursor of the descriptor stands where the change
// looks for the cursor to place it at, and the next fetch walks the changed value afresh.
#include "platform/miapi/collections.h"
#include "platform/miapi/failpoint.h"

#include <climits>
#include <new>

#include "genlib/collections/coll_internal.h"
#include "sqltypes.h"

struct mi_coll_desc {
    mi_collection *collection = nullptr;
    const mi_type_desc *type = nullptr; // the collection's
    int position = 0;            // the current element (from 1); 0 before the first, count + 1 after the last
    bool afterDelete = false;    // the current element was deleted: its follower now has its number
    miapi::ElementPlace fetched; // where the last fetched element lives
    coll_cursor reader{};        // open while readerOpen: on element reader.cur_elem (0 before the first)
    bool readerOpen = false;
};

namespace {

// An insert placed at the element a cursor stands on, whatever the kind of collection.
constexpr int kAtCursor = -1;

int count(const mi_coll_desc *desc) { return desc->collection->value.cl_cardinality; }

constexpr int kNoAction = INT_MIN;

// The element number an action names (outside 1 ... count when it names none), or kNoAction.
int target(mi_coll_desc *desc, int action, int jump)
{
    const int here = desc->position;
    switch (action) {
    case MI_CURSOR_NEXT: return desc->afterDelete ? here : here + 1;
    case MI_CURSOR_PRIOR: return here - 1;
    case MI_CURSOR_FIRST: return 1;
    case MI_CURSOR_LAST: return count(desc);
    case MI_CURSOR_ABSOLUTE: return jump;
    case MI_CURSOR_RELATIVE: return here + jump;
    case MI_CURSOR_CURRENT: return here;
    default: return kNoAction;
    }
}

bool onElement(const mi_coll_desc *desc, int n) { return n >= 1 && n <= count(desc); }

// Runs op with a cursor of its own on element n of the collection.
template <typename Op>
int atElement(coll_t &value, int n, Op op)
{
    coll_cursor cursor{};
    if (tsn_coll_open(&value, &cursor) != 0)
        return -1;
    int rc = tsn_coll_pos(&value, &cursor, n);
    if (rc == 0)
        rc = op(&cursor);
    tsn_coll_close(&value, &cursor);
    return rc;
}

const mi_type_desc *elementType(const mi_coll_desc *desc) { return desc->type->element; }

void closeReader(mi_coll_desc *desc)
{
    if (desc->readerOpen)
        tsn_coll_close(&desc->collection->value, &desc->reader);
    desc->readerOpen = false;
}

int openReader(mi_coll_desc *desc)
{
    desc->reader = coll_cursor{};
    if (tsn_coll_open(&desc->collection->value, &desc->reader) != 0)
        return -1;
    desc->readerOpen = true;
    return 0;
}

// Reads element n (on the collection) through the descriptor's cursor: the next step of a cursor on
// element n - 1 (a fresh one for the first), reached forward from where it stands, else from the first.
int readElement(mi_coll_desc *desc, int n, char **bytes, int *len)
{
    coll_t &value = desc->collection->value;
    if (desc->readerOpen && n == 1 && desc->reader.cur_elem != 0)
        closeReader(desc);
    if (!desc->readerOpen && openReader(desc) != 0)
        return -1;
    coll_cursor &cursor = desc->reader;
    int rc = 0;
    if (cursor.cur_elem >= 1 && cursor.cur_elem < n - 1)
        rc = tsn::coll::cursorSeek(&cursor, n - 1 - cursor.cur_elem, tsn::coll::kSeekCur);
    else if (cursor.cur_elem != n - 1)
        rc = tsn_coll_pos(&value, &cursor, n - 1);
    if (rc == 0)
        rc = tsn_coll_next(&value, &cursor, bytes, len);
    if (rc != 0)
        closeReader(desc); // the next fetch starts from a fresh cursor
    return rc;
}

// The bytes of a datum as an element of the collection: 0 or -1.
int bytesOf(mi_coll_desc *desc, MI_DATUM datum, std::vector<char> &bytes, int &len)
{
    const coll_typeentry *entry = tsn::coll::elementEntry(&desc->collection->value, 0);
    if (entry == nullptr || elementType(desc) == nullptr)
        return -1;
    return miapi::elementBytes(elementType(desc), *entry, datum, false, bytes, len);
}

} // namespace

extern "C" {

mi_collection *mi_collection_create(mi_connection *, mi_typeid *id)
{
    if (id == nullptr || id->complex == nullptr || !SQLT_ISCOLL(id->code))
        return nullptr;
    auto *made = new (std::nothrow) mi_collection{};
    if (made == nullptr)
        return nullptr;
    if (miapi::emptyValue(id->complex, made->value) != 0) {
        delete made;
        return nullptr;
    }
    return made;
}

int mi_collection_free(mi_connection *, mi_collection *collection)
{
    if (collection == nullptr || tsn_coll_free(&collection->value) != 0)
        return MI_ERROR;
    delete collection;
    return 0;
}

mi_coll_desc *mi_collection_open(mi_connection *, mi_collection *collection)
{
    if (collection == nullptr)
        return nullptr;
    const coll_typeinfo *ti = collection->value.cl_typed != 0 ? collection->value.cl_typeinfo
                                                               : collection->value.cl_svr_typeinfo;
    const mi_type_desc *type = miapi::complexDescriptor(ti);
    if (type == nullptr || !SQLT_ISCOLL(type->id->code))
        return nullptr;
    auto *desc = new (std::nothrow) mi_coll_desc;
    if (desc != nullptr) {
        desc->collection = collection;
        desc->type = type;
    }
    return desc;
}

int mi_collection_close(mi_connection *, mi_coll_desc *desc)
{
    if (desc == nullptr)
        return MI_ERROR;
    closeReader(desc);
    delete desc;
    return 0;
}

int mi_collection_card(mi_connection *, mi_collection *collection)
{
    if (collection == nullptr || (collection->value.cl_flags & TSN_COLL_ISNULL) != 0)
        return MI_ERROR;
    return collection->value.cl_cardinality;
}

int mi_collection_fetch(mi_connection *conn, mi_coll_desc *desc, int action, int jump, MI_DATUM *datum, int *length)
{
    if (miapi::failureInjected("mi_collection_fetch", conn))
        return MI_ERROR;
    if (desc == nullptr || datum == nullptr || length == nullptr)
        return MI_ERROR;
    coll_t &value = desc->collection->value;
    if ((value.cl_flags & TSN_COLL_ISNULL) != 0)
        return MI_ERROR;
    const int n = target(desc, action, jump);
    if (n == kNoAction)
        return MI_ERROR;
    if (!onElement(desc, n)) {
        // Past either end the position rests before the first or after the last element.
        desc->position = n < 1 ? 0 : count(desc) + 1;
        desc->afterDelete = false;
        return MI_END_OF_DATA;
    }
    char *bytes = nullptr;
    int len = 0;
    if (readElement(desc, n, &bytes, &len) != 0)
        return MI_ERROR;
    desc->position = n;
    desc->afterDelete = false;
    return miapi::elementDatum(value, n, elementType(desc), bytes, len, desc->fetched, datum, length);
}

int mi_collection_insert(mi_connection *, mi_coll_desc *desc, MI_DATUM datum, int action, int jump)
{
    if (desc == nullptr)
        return MI_ERROR;
    closeReader(desc);
    coll_t &value = desc->collection->value;
    std::vector<char> bytes;
    int len = 0;
    if ((value.cl_flags & TSN_COLL_ISNULL) != 0 || bytesOf(desc, datum, bytes, len) != 0)
        return MI_ERROR;
    const int before = count(desc);
    const int n = target(desc, action, jump);
    if (n == kNoAction)
        return MI_ERROR;
    int rc;
    int placed;
    if (onElement(desc, n)) {
        // Before element n, taking its number.
        rc = atElement(value, n, [&](coll_cursor *) { return tsn_coll_insert(&value, bytes.data(), len, kAtCursor); });
        placed = n;
    } else {
        rc = tsn_coll_insert(&value, bytes.data(), len, 0);
        placed = before + 1;
    }
    if (rc != 0)
        return MI_ERROR;
    // A SET keeps one of equal elements: an insert of one it holds changes nothing.
    desc->position = count(desc) > before ? placed : desc->position;
    desc->afterDelete = false;
    return 0;
}

int mi_collection_update(mi_connection *, mi_coll_desc *desc, MI_DATUM datum, int action, int jump)
{
    if (desc == nullptr)
        return MI_ERROR;
    closeReader(desc);
    coll_t &value = desc->collection->value;
    std::vector<char> bytes;
    int len = 0;
    const int n = target(desc, action, jump);
    if ((value.cl_flags & TSN_COLL_ISNULL) != 0 || desc->afterDelete || !onElement(desc, n) ||
        bytesOf(desc, datum, bytes, len) != 0)
        return MI_ERROR;
    const int before = count(desc);
    if (atElement(value, n, [&](coll_cursor *cursor) { return tsn_coll_update(&value, cursor, bytes.data(), len); }) != 0)
        return MI_ERROR;
    desc->position = n;
    // A SET update to a value it holds already drops the element.
    desc->afterDelete = count(desc) < before;
    return 0;
}

int mi_collection_delete(mi_connection *, mi_coll_desc *desc, int action, int jump)
{
    if (desc == nullptr)
        return MI_ERROR;
    closeReader(desc);
    coll_t &value = desc->collection->value;
    const int n = target(desc, action, jump);
    if ((value.cl_flags & TSN_COLL_ISNULL) != 0 || desc->afterDelete || !onElement(desc, n))
        return MI_ERROR;
    if (atElement(value, n, [&](coll_cursor *cursor) { return tsn_coll_delete(&value, cursor, 0); }) != 0)
        return MI_ERROR;
    desc->position = n;
    desc->afterDelete = true;
    return 0;
}

} // extern "C"
