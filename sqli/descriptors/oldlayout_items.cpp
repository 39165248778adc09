// Old-layout descriptors, items, value records and host-variable lists, converted to the current
// layouts. Item arrays made here are marked as the runtime's (SQLVAR_RTALLOC on the first item) and kept
// in the control block's input or output slot while a call uses them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "oldlayout.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// Returns a reference to the slot, so the same helper serves to store an array and to clear it. A
// call has to pass the same input value when it builds its items and when it releases them, or it
// clears the slot of the other direction.
void *&slot_of(sqlitcb *block, int input)
{
    return input != 0 ? block->old_in_items : block->old_out_items;
}

// Null has two meanings here: a count of zero or less gives it with no error recorded, a failed
// allocation records kNoMemory first. A caller that must tell them apart tests the count itself,
// as copyda7to9 does.
sqlvar_struct *new_items(int count)
{
    if (count <= 0)
        return nullptr;
    // The zeroing matters because copysvar7to9 never writes sqlflags: ownership and in-use bits
    // have to start clear before SQLVAR_RTALLOC is added.
    auto *items = static_cast<sqlvar_struct *>(std::calloc(static_cast<size_t>(count), sizeof(sqlvar_struct)));
    if (items == nullptr)
        _iqseterr(errnum::kNoMemory);
    return items;
}

// Bytes of the value area that an old value record of this type carries.
size_t value_bytes(int type)
{
    switch (rtosqltype(type)) {
    case SQLT_SMALLINT:
    case SQLT_INTEGER:
    case SQLT_SMALLFLOAT:
    case SQLT_SERIAL:
    case SQLT_DATE:
        return 4;
    case SQLT_DECIMAL:
    case SQLT_MONEY:
    case SQLT_DATETIME:
    case SQLT_INTERVAL:
        return sizeof(dec_t);
    case SQLT_BYTE:
    case SQLT_TEXT:
        return sizeof(tblob);
    case SQLT_NULL:
        return 0;
    default:
        // Types from SQLT_INT8 upward that have no case above carry nothing over, and the
        // remaining lower ones get the eight bytes of a double.
        return rtosqltype(type) >= SQLT_INT8 ? 0 : sizeof(double);
    }
}

}  // namespace

static_assert(sizeof(dec_t) == 22 && sizeof(tblob) == 56, "old value areas hold these records whole");

extern "C" {

// Copies the item fields one by one, because the two layouts differ. Pointers are copied as they
// are, so both arrays then refer to the same data, indicators and names; fields not listed keep
// what the target already held.
void copysvar7to9(const sqlvar7 *old, sqlvar_struct *current, int count)
{
    for (int i = 0; i < count; ++i) {
        current[i].sqltype = old[i].sqltype;
        current[i].sqllen = old[i].sqllen;
        current[i].sqldata = old[i].sqldata;
        current[i].sqlind = old[i].sqlind;
        current[i].sqlname = old[i].sqlname;
        current[i].sqlitype = old[i].sqlitype;
        current[i].sqlilen = old[i].sqlilen;
        current[i].sqlidata = old[i].sqlidata;
    }
}

void copysvar9to7(const sqlvar_struct *current, sqlvar7 *old, int count)
{
    for (int i = 0; i < count; ++i) {
        old[i].sqltype = current[i].sqltype;
        // The old length field has 16 bits, so the value is narrowed; lengths up to 32767 come
        // through unchanged.
        old[i].sqllen = static_cast<int16_t>(current[i].sqllen);
        old[i].sqldata = current[i].sqldata;
        old[i].sqlind = current[i].sqlind;
        old[i].sqlname = current[i].sqlname;
        old[i].sqlitype = current[i].sqlitype;
        old[i].sqlilen = current[i].sqlilen;
        old[i].sqlidata = current[i].sqlidata;
    }
}

// With allocate set, the target gets a new zeroed item array; without it, the items go into
// whatever array current->sqlvar already points at, which must have room for old->sqld items.
// Returns -1 only when that allocation fails.
int copyda7to9(const sqlda7 *old, struct sqlda *current, int allocate)
{
    current->sqld = old->sqld;
    if (allocate != 0) {
        current->sqlvar = nullptr;
        // The count is tested first so that a descriptor without items succeeds with a null array
        // and is not taken for an allocation failure.
        if (old->sqld > 0 && (current->sqlvar = new_items(old->sqld)) == nullptr)
            return -1;
    }
    if (current->sqlvar != nullptr && old->sqlvar != nullptr)
        copysvar7to9(old->sqlvar, current->sqlvar, old->sqld);
    // The limit leaves the last byte of the new field for the terminator and never reads past the
    // old field, which need not be terminated. The memset before the copy supplies the zero.
    const size_t name = std::min(sizeof current->desc_name - 1, sizeof old->desc_name);
    std::memset(current->desc_name, 0, sizeof current->desc_name);
    std::memcpy(current->desc_name, old->desc_name, name);
    current->desc_occ = old->desc_occ;
    current->desc_next = nullptr;
    return 0;
}

int copyda9to7(const struct sqlda *current, sqlda7 *old, int allocate)
{
    old->sqld = current->sqld;
    if (allocate != 0) {
        old->sqlvar = nullptr;
        if (current->sqld > 0) {
            old->sqlvar = static_cast<sqlvar7 *>(std::calloc(static_cast<size_t>(current->sqld), sizeof(sqlvar7)));
            if (old->sqlvar == nullptr) {
                _iqseterr(errnum::kNoMemory);
                return -1;
            }
        }
    }
    if (current->sqlvar != nullptr && old->sqlvar != nullptr)
        copysvar9to7(current->sqlvar, old->sqlvar, current->sqld);
    std::memset(old->desc_name, 0, sizeof old->desc_name);
    std::memcpy(old->desc_name, current->desc_name, strnlen(current->desc_name, sizeof current->desc_name));
    old->desc_occ = current->desc_occ;
    return 0;
}

// Builds a separate current descriptor for one call: the header and the item array are two
// allocations, and updateda7 releases both. The caller's old descriptor is only read.
struct sqlda *getda9fr7(sqlda7 *old, int input, sqlitcb *block)
{
    if (old == nullptr || block == nullptr)
        return nullptr;
    auto *current = static_cast<struct sqlda *>(std::calloc(1, sizeof(struct sqlda)));
    if (current == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    if (copyda7to9(old, current, 1) != 0) {
        // The copy fails only when the item array could not be made, so the header is all there is
        // to free.
        std::free(current);
        return nullptr;
    }
    if (current->sqlvar != nullptr)
        current->sqlvar[0].sqlflags |= SQLVAR_RTALLOC;
    slot_of(block, input) = current->sqlvar;
    return current;
}

// Ends what getda9fr7 began: optionally writes the results back, then frees the items and the
// header and clears the slot. The copy has to come first, since it reads the memory freed below.
void updateda7(struct sqlda *current, sqlda7 *old, int input, int copy_back, sqlitcb *block)
{
    if (current == nullptr)
        return;
    // Passing 0 for allocate writes into the item array the caller already has instead of
    // replacing it.
    if (copy_back != 0 && old != nullptr)
        copyda9to7(current, old, 0);
    // An array marked SQLVAR_INUSE outlives this call, so only the header goes; freesqlvar can
    // release such an array later through its SQLVAR_RTALLOC mark.
    if (current->sqlvar != nullptr && (current->sqlvar[0].sqlflags & SQLVAR_INUSE) == 0)
        std::free(current->sqlvar);
    std::free(current);
    if (block != nullptr)
        slot_of(block, input) = nullptr;
}

// Like getda9fr7, but for a bare item array without a header. A count of zero or less returns null
// with no error recorded, and the slot is then left as it was.
sqlvar_struct *getvar9fr7(sqlvar7 *old, int count, int input, sqlitcb *block)
{
    if (old == nullptr || block == nullptr)
        return nullptr;
    sqlvar_struct *items = new_items(count);
    if (items == nullptr)
        return nullptr;
    copysvar7to9(old, items, count);
    items[0].sqlflags |= SQLVAR_RTALLOC;
    slot_of(block, input) = items;
    return items;
}

// Arrays without SQLVAR_RTALLOC on the first item belong to someone else and are left alone, so
// callers may pass either kind.
void freesqlvar(sqlvar_struct *items, sqlvar_struct *keep)
{
    if (items == nullptr || (items[0].sqlflags & SQLVAR_RTALLOC) == 0)
        return;
    // The array to keep loses only its in-use mark. It stays allocated, and a later updateda7 or
    // freesqlvar is free to release it.
    if (items == keep) {
        items[0].sqlflags &= ~static_cast<uint32_t>(SQLVAR_INUSE);
        return;
    }
    std::free(items);
}

void copyval7to9(const val7_t *old, val_t *current, int count)
{
    for (int i = 0; i < count; ++i) {
        current[i].v_type = old[i].v_type;
        current[i].v_ind = old[i].v_ind;
        current[i].v_prec = old[i].v_prec;
        // Only the bytes that the type uses are copied; the rest of the new area keeps its
        // content, which is zero for records from getval9fr7.
        std::memcpy(current[i].v_area, old[i].v_area, value_bytes(old[i].v_type));
    }
}

val_t *getval9fr7(const val7_t *old, int count)
{
    if (old == nullptr || count <= 0)
        return nullptr;
    auto *values = static_cast<val_t *>(std::calloc(static_cast<size_t>(count), sizeof(val_t)));
    if (values == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return nullptr;
    }
    copyval7to9(old, values, count);
    return values;
}

// Makes a new list in *out that the caller has to free; the data pointers in it are still the
// caller's. On failure *out is not written.
int copyhvar7to9(const hostvar7 *old, hostvar9 **out)
{
    size_t count = 0;
    // The list ends at the entry whose length and type are both zero, so an entry with just one of
    // them zero still counts. A null list counts as empty.
    while (old != nullptr && (old[count].length != 0 || old[count].type != 0))
        ++count;
    // The extra zeroed entry is the terminator of the new list: two host variables need three
    // entries, and a null input still gives a valid empty list.
    auto *list = static_cast<hostvar9 *>(std::calloc(count + 1, sizeof(hostvar9)));
    if (list == nullptr) {
        _iqseterr(errnum::kNoMemory);
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        list[i].data = old[i].data;
        list[i].length = old[i].length;
        list[i].type = old[i].type;
        list[i].qualifier = old[i].qualifier;
        list[i].flags = old[i].flags;
    }
    *out = list;
    return 0;
}

}  // extern "C"
