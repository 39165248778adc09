/*
 * coll_typeinfo.cpp: the type description of a collection value: its entries, the element sizes they
 * give, the questions programs and the other collection files ask of it, and the description of one
 * element or field for a nested value.
 */
#include <array>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

namespace tsn::coll {

// Works on the length word of an entry: the high byte is the digit count and only the lowest bit
// of the low byte matters. For a DECIMAL(10,2), held as 0x0A02, that gives (10 + 0 + 3) / 2 = 6
// bytes; DECIMAL(10,3) gives 14 / 2 = 7.
int packedSize(int length)
{
    // A length with its top bit set arrives negative; the mask keeps sign bits out of the digit
    // count.
    const int word = length & 0xFFFF;
    return ((word >> 8) + (word & 1) + 3) / 2;
}

int elementSize(const coll_typeentry &entry)
{
    const int low = lowType(entry.type);
    if (isPacked(low))
        return packedSize(entry.length);
    if (isVarUdtType(low))
        return entry.length + 5;
    return entry.length;
}

// Types without a row in the table, the nested ones among them, and type numbers outside it give
// 0, so elementFits() sets no minimum length for them.
int leastBytes(int low)
{
    static constexpr auto kLeast = [] {
        std::array<int8_t, SQLT_NTYPES> t{};
        t[SQLT_SMALLINT] = 2;
        t[SQLT_INTEGER] = t[SQLT_SERIAL] = t[SQLT_DATE] = t[SQLT_SMALLFLOAT] = 4;
        t[SQLT_FLOAT] = 8;
        t[SQLT_INT8] = t[SQLT_SERIAL8] = 10;
        t[SQLT_BYTE] = t[SQLT_TEXT] = 56;
        t[SQLT_CHAR] = t[SQLT_NCHAR] = t[SQLT_VARCHAR] = t[SQLT_NVARCHAR] = 1;
        t[SQLT_UDTVAR] = t[SQLT_UDTFIXED] = t[SQLT_LVARCHAR] = t[SQLT_BOOLEAN] = 5; // flag byte and length
        t[SQLT_DECIMAL] = t[SQLT_MONEY] = t[SQLT_DATETIME] = t[SQLT_INTERVAL] = 2;
        return t;
    }();
    return low >= 0 && low < SQLT_NTYPES ? kLeast[static_cast<size_t>(low)] : 0;
}

bool elementFits(int low, const char *bytes, int len)
{
    // This test has to come first: the minimum of 1 for a VARCHAR guarantees that bytes[0] below
    // can be read. A length byte of 4 then needs a len of at least 5.
    if (bytes == nullptr || len < leastBytes(low))
        return false;
    // A VARCHAR's length byte must stay within the element.
    return !(low == SQLT_VARCHAR || low == SQLT_NVARCHAR) || static_cast<unsigned char>(bytes[0]) < len;
}

// The choice hangs on cl_typed alone, with no fallback to the other description, so the result may
// be null and callers have to allow for that.
coll_typeinfo *typeinfoInUse(const coll_t *coll)
{
    return coll->cl_typed != 0 ? coll->cl_typeinfo : coll->cl_svr_typeinfo;
}

// Differs from typeinfoInUse() in that the program's description wins whenever it exists, even
// while cl_typed is 0.
coll_typeinfo *typeinfoToWrite(const coll_t *coll)
{
    return coll->cl_typeinfo != nullptr ? coll->cl_typeinfo : coll->cl_svr_typeinfo;
}

coll_typeentry *entryOf(const coll_typeinfo *ti, int i)
{
    if (ti == nullptr || i < 0 || i >= ti->ti_count)
        return nullptr;
    return tsn_ti_entry(ti, i);
}

bool isRowValue(const coll_t *coll)
{
    const coll_typeentry *head = entryOf(typeinfoInUse(coll), 0);
    return head != nullptr && lowType(head->type) == SQLT_ROW;
}

// Field numbers start at 1, and only entries exactly one level below the head count. In row(a
// integer, b set(integer), c integer) the set's element sits at index 3 one level deeper, so field
// 3 is found at index 4. Returns -1 past the last field.
int rowFieldIndex(const coll_typeinfo *ti, int n)
{
    const coll_typeentry *head = entryOf(ti, 0);
    if (head == nullptr || n < 1)
        return -1;
    const int level = head->level_no + 1;
    int seen = 0;
    for (int i = 1; i < ti->ti_count; ++i) {
        if (tsn_ti_entry(ti, i)->level_no == level && ++seen == n)
            return i;
    }
    return -1;
}

// For a ROW, n picks the field; for other collections n is ignored and entry 1, the one after the
// head, describes every element. A ROW asked with n below 1 also gets entry 1.
coll_typeentry *elementEntry(const coll_t *coll, int n)
{
    const coll_typeinfo *ti = typeinfoInUse(coll);
    if (isRowValue(coll) && n >= 1)
        return entryOf(ti, rowFieldIndex(ti, n));
    // A description of a single entry has no head above it to skip, so that entry itself is the
    // answer.
    if (ti != nullptr && ti->ti_count == 1)
        return entryOf(ti, 0);
    return entryOf(ti, 1);
}

namespace {

// Count of the top-level fields of a ROW description.
int rowFieldCount(const coll_typeinfo *ti)
{
    int n = 0;
    while (rowFieldIndex(ti, n + 1) >= 0)
        ++n;
    return n;
}

// The largest element length of one entry.
int entryMaxLength(const coll_typeentry &e)
{
    const int low = lowType(e.type);
    if (isNestedType(low))
        return 24;
    // The low byte is the maximum length, and one more byte holds the length itself: VARCHAR(20)
    // gives 21.
    if (low == SQLT_VARCHAR || low == SQLT_NVARCHAR)
        return (e.length & 0xFF) + 1;
    return elementSize(e);
}

// The range [first, end) of entries that a nested value of element or field n is described by, with the
// entry whose levels the copy is made relative to.
struct Subtree {
    int first = 0, end = 0, base = 0;
};

int subtreeOf(const coll_t *coll, int n, Subtree &out)
{
    const coll_typeinfo *ti = typeinfoInUse(coll);
    const coll_typeentry *head = entryOf(ti, 0);
    if (head == nullptr)
        return errnum::kNoCollectionDescription;
    const int count = ti->ti_count;
    // Outside a ROW all entries after the head describe the element, and the head stays the base
    // for the levels.
    if (lowType(head->type) != SQLT_ROW) {
        if (count < 2)
            return errnum::kNoCollectionDescription;
        out = {1, count, 0};
        return 0;
    }
    const int at = rowFieldIndex(ti, n < 1 ? 1 : n);
    if (at < 0)
        return errnum::kNoCollectionDescription;
    const int level = tsn_ti_entry(ti, at)->level_no;
    // Descendants follow their field directly with higher levels, so the first entry at the
    // field's level or above ends the range. For field b of row(a integer, b set(integer), c
    // integer) this yields entries 2 and 3.
    int end = at + 1;
    while (end < count && tsn_ti_entry(ti, end)->level_no > level)
        ++end;
    out = {at, end, at};
    return 0;
}

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

// A return of 0 does not promise an entry: *entry is still null when the description is absent or
// has no such field, so callers test both.
int tsn_coll_get_row_typeinfo(coll_t *coll, int n, coll_typeentry **entry)
{
    *entry = nullptr;
    if (n > 0 && !isRowValue(coll))
        return errnum::kCollectionNotRow;
    *entry = elementEntry(coll, n);
    return 0;
}

int tsn_coll_elem_type_nonull(coll_t *coll, int n, int *type, int *notnull, int *size, int *length)
{
    coll_typeentry *e = nullptr;
    // The return code can be dropped because a refusal leaves e null, which the lines below turn
    // into -1 or 0.
    tsn_coll_get_row_typeinfo(coll, n, &e);
    if (type != nullptr)
        *type = e != nullptr ? e->type & 0x78FF : -1;
    if (notnull != nullptr)
        *notnull = e != nullptr ? e->type & SQLT_NONULL : 0;
    if (size != nullptr)
        *size = e != nullptr ? elementSize(*e) : 0;
    // Unlike the other outputs, *length keeps its old value when there is no entry.
    if (length != nullptr && e != nullptr)
        *length = e->length;
    return e != nullptr ? 0 : -1;
}

int tsn_coll_elem_type(coll_t *coll)
{
    int type = -1;
    tsn_coll_elem_type_nonull(coll, 0, &type, nullptr, nullptr, nullptr);
    return type;
}

int tsn_coll_row_elem_type(coll_t *coll, int n)
{
    int type = -1;
    tsn_coll_elem_type_nonull(coll, n, &type, nullptr, nullptr, nullptr);
    return type;
}

int tsn_coll_elem_xid(coll_t *coll, int n, int32_t *xid)
{
    coll_typeentry *e = nullptr;
    if (const int rc = tsn_coll_get_row_typeinfo(coll, n, &e); rc != 0)
        return rc;
    if (e == nullptr)
        return -1;
    *xid = e->xid;
    return 0;
}

int tsn_coll_elem_align(coll_t *coll, int n, int *flags)
{
    coll_typeentry *e = nullptr;
    if (const int rc = tsn_coll_get_row_typeinfo(coll, n, &e); rc != 0)
        return rc;
    if (e == nullptr)
        return -1;
    if (flags != nullptr)
        *flags = e->flags;
    return e->align;
}

// The result is a maximum over the possible elements: for a ROW the longest of its top-level
// fields, or 0 if it has none. Without a description it is -1.
int tsn_coll_elem_len(coll_t *coll)
{
    const coll_typeinfo *ti = typeinfoInUse(coll);
    if (ti == nullptr)
        return -1;
    if (!isRowValue(coll)) {
        const coll_typeentry *e = elementEntry(coll, 0);
        return e != nullptr ? entryMaxLength(*e) : -1;
    }
    int longest = 0;
    for (int n = 1, at; (at = rowFieldIndex(ti, n)) >= 0; ++n) {
        const int len = entryMaxLength(*tsn_ti_entry(ti, at));
        longest = len > longest ? len : longest;
    }
    return longest;
}

// Reads the server's description whatever cl_typed says. A description without entries gives 0,
// and *count is set in that case too.
int tsn_get_row_xid(coll_t *coll, int *count)
{
    const coll_typeinfo *ti = coll->cl_svr_typeinfo;
    if (ti == nullptr)
        return -1;
    if (count != nullptr)
        *count = ti->ti_count;
    const coll_typeentry *head = entryOf(ti, 0);
    return head != nullptr ? head->xid : 0;
}

// The pointer leads into the server's description and is not a copy, so it must not be freed or
// kept across a load that replaces that description.
char *tsn_get_row_extended_name(coll_t *coll)
{
    coll_typeentry *head = entryOf(coll->cl_svr_typeinfo, 0);
    return head != nullptr ? head->xtype_name : nullptr;
}

void tsn_coll_rowp_to_val(coll_typeentry *entry, val_t *value)
{
    value->v_type = entry->type;
    value->v_ind = 0;
    value->v_flags = 0;
    int16_t align = entry->align;
    // An alignment of 0 means none was stated: nested values then get 8 and UDTs 1, while other
    // types keep 0.
    if (align == 0) {
        const int low = lowType(entry->type);
        align = isNestedType(low) ? 8 : (low == SQLT_UDTVAR || low == SQLT_UDTFIXED) ? 1 : 0;
    }
    value->v_align = align;
}

int tsn_coll_elem_typeinfo(coll_t *coll, coll_typeinfo **typeinfo, int n)
{
    // The old description is freed before anything is read, so *typeinfo must be null or a heap
    // block of the caller's, and never the description coll is using. The caller owns the new one;
    // on failure *typeinfo stays null.
    std::free(*typeinfo);
    *typeinfo = nullptr;
    Subtree tree;
    if (const int rc = subtreeOf(coll, n, tree); rc != 0)
        return rc;
    const coll_typeinfo *src = typeinfoInUse(coll);
    const int count = tree.end - tree.first;
    auto *ti = static_cast<coll_typeinfo *>(
        std::calloc(1, sizeof(coll_typeinfo) + sizeof(coll_typeentry) * static_cast<size_t>(count)));
    if (ti == nullptr)
        return errnum::kCollectionNoMemory;
    ti->ti_count = static_cast<int16_t>(count);
    const coll_typeentry &base = *tsn_ti_entry(src, tree.base);
    for (int i = 0; i < count; ++i) {
        coll_typeentry &e = *tsn_ti_entry(ti, i);
        e = *tsn_ti_entry(src, tree.first + i);
        // Numbers are made relative to the base. A ROW field is its own base and becomes level 0;
        // a collection's element is measured from the head, so it comes out at level 1.
        e.seqno = static_cast<int16_t>(e.seqno - base.seqno);
        e.level_no = static_cast<int16_t>(e.level_no - base.level_no);
        e.parent_no = static_cast<int16_t>(e.parent_no - base.parent_no);
    }
    *typeinfo = ti;
    return 0;
}

} // extern "C"

namespace tsn::coll {
// Used by the rebuild: a ROW's field count must equal its cardinality.
int rowFields(const coll_t *coll) { return rowFieldCount(typeinfoInUse(coll)); }
} // namespace tsn::coll
