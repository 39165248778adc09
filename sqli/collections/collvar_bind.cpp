// Binding a fetched element to a statement's output items: a scalar through the value conversions (a UDT
// read as the LVARCHAR, fixed-UDT or BOOLEAN item it goes to takes), a nested collection or ROW into a
// collection host value, the fields of a ROW by name or in order.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errnums.h"
#include "sqlda.h"
#include "genlib/collections/coll_internal.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/collections/collvar.h"
#include "sqli/rows/fetch.h"
#include "sqli/hostvars/hostvar.h"
#include "sqlvarlen.h"
#include "value.h"

using namespace clvar;

namespace {

constexpr int kNoMore = 100;

bool isVarcharHost(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == CTYPE_VARCHAR || low == SQLT_VARCHAR || low == SQLT_NVARCHAR;
}

bool isCollectionHost(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == CTYPE_COLLECTION || low == CTYPE_ROW || (low >= SQLT_SET && low <= SQLT_COLLECTION);
}

bool isRowHost(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == CTYPE_ROW || low == SQLT_ROW;
}

bool isCharacterItem(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    return sq_ischarhost(low) != 0 || low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR || low == SQLT_NVARCHAR;
}

bool isLvarcharItem(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    return low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR || low == CTYPE_LVARCHARPTR;
}

bool isFixedUdtItem(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    return low == SQLT_UDTFIXED || low == CTYPE_FIXBINARY;
}

bool isBooleanItem(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    const bool oneByteCharacter = item.sqllen == 1 && (sq_ischarhost(low) != 0 || low == SQLT_CHAR
                                                       || low == SQLT_VARCHAR || low == SQLT_NCHAR
                                                       || low == SQLT_NVARCHAR);
    return low == SQLT_BOOLEAN || low == CTYPE_BOOLEAN || oneByteCharacter;
}

// Who may give an LVARCHAR output item without data area a var-length record.
enum class Allocation { None, Program, Descriptor };

// The type a UDT element is read in for an item of these kinds (first match); other elements and
// items keep the element's own type.
struct UdtReading {
    bool fixedOnly;  // only a fixed UDT is read so
    bool (*fits)(const sqlvar_struct &item);
    int type;
};
constexpr UdtReading kUdtReadings[] = {
    {false, isLvarcharItem, SQLT_LVARCHAR},
    {false, isFixedUdtItem, SQLT_UDTFIXED},
    {true, isBooleanItem, SQLT_BOOLEAN},
};

int readingType(const coll_typeentry &entry, const sqlvar_struct &item)
{
    const int low = entry.type & SQLT_TYPEMASK;
    if (low != SQLT_UDTVAR && low != SQLT_UDTFIXED)
        return entry.type;
    for (const UdtReading &r : kUdtReadings)
        if ((!r.fixedOnly || low == SQLT_UDTFIXED) && r.fits(item))
            return r.type;
    return entry.type;
}

// An LVARCHAR item without data area gets a var-length record of its own when the program lets the
// runtime allocate lvarchar values (the program's then) or the item belongs to a named descriptor (the
// descriptor's, freed with it); -402 otherwise.
int giveRecord(sqlvar_struct &item, Allocation allocate)
{
    if (!isLvarcharItem(item) || allocate == Allocation::None)
        return errnum::kNoStorage;
    tsn_var_t *record = nullptr;
    if (sqli_private_var_init(&record) != 0)
        return errnum::kNoMemory;
    item.sqldata = reinterpret_cast<char *>(record);
    item.sqlflags |= SQLVAR_LVARPTR;
    if (allocate == Allocation::Descriptor)
        item.sqlflags |= SQLVAR_OWNDATA;
    return 0;
}

// A value into an item whose data area is a var-length record: as text, NUL-terminated in the record.
int intoRecord(val_t value, const coll_typeentry &entry, sqlvar_struct &item, int16_t &ind)
{
    const int low = value.v_type & SQLT_TYPEMASK;
    const bool text = low == SQLT_LVARCHAR || low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR
                      || low == SQLT_NVARCHAR;
    std::vector<char> shown;
    if (value.v_ind >= 0 && !text) {
        shown.assign(static_cast<size_t>(std::max(rtypwidth(low, entry.length), 0)) + 1, '\0');
        if (const int rc = rvalcvar(&value, shown.data(), CTYPE_STRING, static_cast<int>(shown.size()), &ind); rc != 0)
            return rc;
        value.v_data = shown.data();
        value.v_len = static_cast<int>(std::strlen(shown.data()));
    }
    value.v_type = SQLT_LVARCHAR;
    sqlvar_struct record = item;
    record.sqltype = CTYPE_LVARCHARPTR;
    return _sqvalhost(&value, &record, &ind);
}

int putIndicator(sqlvar_struct &item, int16_t ind)
{
    if (item.sqlind != nullptr) {
        *item.sqlind = ind;
        return 0;
    }
    if (item.sqlidata != nullptr)
        return _sqindhost(ind, item.sqlitype, item.sqlidata, item.sqlilen);
    return 0;
}

// A VARCHAR element into a VARCHAR item: cut to the item's room, terminated; the indicator tells a cut.
int varcharDirect(const coll_typeentry &entry, const char *bytes, sqlvar_struct &item, int16_t &ind)
{
    const int n = static_cast<unsigned char>(bytes[0]);
    if (n == 1 && bytes[1] == 0) {
        item.sqldata[0] = '\0';
        ind = -1;
        return 0;
    }
    const int room = item.sqllen > 0 ? item.sqllen - 1 : (entry.length & 0xFF);
    const int copied = std::min(n, std::max(room, 0));
    std::memcpy(item.sqldata, bytes + 1, static_cast<size_t>(copied));
    item.sqldata[copied] = '\0';
    ind = n > copied ? static_cast<int16_t>(std::min(n, 32767)) : 0;
    return 0;
}

// A nested collection or ROW (element or field n of source) into a collection host item.
int bindNested(coll_t *source, int n, char *bytes, sqlvar_struct &item)
{
    if (item.sqldata == nullptr || !isCollectionHost(item.sqltype))
        return errnum::kNoCollection;
    auto *target = reinterpret_cast<coll_t *>(item.sqldata);
    coll_typeinfo *derived = nullptr;
    if (const int rc = tsn_coll_elem_typeinfo(source, &derived, n); rc != 0)
        return rc;
    const coll_typeinfo *held = descriptionOf(target);
    const bool programs = target->cl_typed != 0 && target->cl_typeinfo != nullptr;
    if (held != nullptr && check_typeinfo(held, derived) == 0) {
        std::free(derived);
    } else if (programs) {
        std::free(derived);
        return errnum::kCollectionDiffers;
    } else {
        if (const int rc = tsn_coll_free(target); rc != 0) {
            std::free(derived);
            return rc;
        }
        if (const int rc = tsn_coll_init(target, derived, source->cl_typed, nullptr, 0); rc != 0) {
            std::free(derived);
            return rc;
        }
        target->cl_svr_typeinfo = derived;
        target->cl_flags |= TSN_COLL_OWNTYPE;
    }
    if (const int rc = tsn_coll_put_coll(target, bytes); rc != 0)
        return rc;
    return putIndicator(item, (target->cl_flags & TSN_COLL_ISNULL) != 0 ? -1 : 0);
}

// Whether len bytes hold a whole stored value of the entry's type (the bytes may come from a server).
bool holdsValue(const coll_typeentry &entry, const char *bytes, int len)
{
    const int low = entry.type & SQLT_TYPEMASK;
    int64_t need;
    if (low == SQLT_VARCHAR || low == SQLT_NVARCHAR)
        need = len >= 1 ? 1 + static_cast<unsigned char>(bytes[0]) : 1;
    else if (low == SQLT_UDTVAR || low == SQLT_UDTFIXED || low == SQLT_LVARCHAR || low == SQLT_BOOLEAN)
        need = len >= 5 && ldlong(bytes + 1) >= 0 ? 5 + int64_t{ldlong(bytes + 1)} : 5;
    else
        need = std::max(gettupsize(low, entry.length), tsn::coll::leastBytes(low));
    return bytes != nullptr && need > 0 && need <= len;
}

// One element or field described by entry (element or field n of source) into item; allocate: an
// LVARCHAR item without data area may be given one.
int bindField(coll_t *source, int n, const coll_typeentry &entry, char *bytes, int len, sqlvar_struct &item,
              Allocation allocate)
{
    if (isNestedEntry(entry.type))
        return bindNested(source, n, bytes, item);
    if (item.sqldata == nullptr) {
        if (const int rc = giveRecord(item, allocate); rc != 0)
            return rc;
    }
    if (!holdsValue(entry, bytes, len))
        return errnum::kCollectionInconsistent;
    int16_t ind = 0;
    const int low = entry.type & SQLT_TYPEMASK;
    // A named descriptor's character buffer holds its length and a terminator: the value fills the length.
    sqlvar_struct target = item;
    if (allocate == Allocation::Descriptor && target.sqllen > 0 && isCharacterItem(target))
        ++target.sqllen;
    if ((low == SQLT_VARCHAR || low == SQLT_NVARCHAR) && isVarcharHost(item.sqltype) && len >= 1) {
        varcharDirect(entry, bytes, target, ind);
    } else {
        val_t value{};
        {
            tsn::coll::ElementForm form;
            if (const int rc = rdataval(bytes, readingType(entry, item), entry.length, &value); rc != 0)
                return rc;
        }
        const bool record = (item.sqltype & SQLT_TYPEMASK) == CTYPE_LVARCHARPTR || (item.sqlflags & SQLVAR_LVARPTR) != 0;
        const int rc = record && isLvarcharItem(item)
                           ? intoRecord(value, entry, item, ind)
                           : _sqvalhost(&value, &target, &ind);
        if (rc != 0)
            return rc;
    }
    return putIndicator(item, ind);
}

// The fields of a ROW value (its elements, the first one already read) into the items: by name, or
// in order. The following fields are read through the cursor.
int bindRowFields(coll_t *row, coll_cursor *cursor, char *bytes, int len, const char *colnames, int outcount,
                  sqlvar_struct *outitems, Allocation allocate)
{
    const coll_typeinfo *ti = descriptionOf(row);
    const bool named = colnames != nullptr && colnames[0] != '\0';
    for (int k = 1;; ++k) {
        const int f = fieldEntry(ti, k);
        if (f < 0)
            return 0;
        const coll_typeentry &entry = *tsn_ti_entry(ti, f);
        const int slot = named ? nameSlot(colnames, entry.fieldname, std::max<int>(entry.fieldnmlen, 0)) : k - 1;
        if (slot >= 0 && slot < outcount) {
            if (const int rc = bindField(row, k, entry, bytes, len, outitems[slot], allocate); rc != 0)
                return rc;
        }
        if (fieldEntry(ti, k + 1) < 0)
            return 0;
        bytes = nullptr;  // asks for the element in place, not copied into the last one
        if (const int rc = tsn_coll_next(row, cursor, &bytes, &len); rc != 0)
            return rc == kNoMore ? 0 : rc;
    }
}

// A ROW element of a collection, opened as a ROW value of its own, into the items field by field.
int bindRowElement(coll_t *value, char *bytes, const char *colnames, int outcount, sqlvar_struct *outitems,
                   Allocation allocate)
{
    coll_t element{};
    int rc = tsn_coll_elem_coll(value, &element, bytes, 0);
    if (rc == 0 && (element.cl_flags & TSN_COLL_ISNULL) != 0) {
        for (int i = 0; i < outcount && rc == 0; ++i)
            rc = putIndicator(outitems[i], -1);
    } else if (rc == 0) {
        coll_cursor cursor{};
        rc = tsn_coll_open(&element, &cursor);
        char *field = nullptr;
        int len = 0;
        if (rc == 0) {
            rc = tsn_coll_next(&element, &cursor, &field, &len);
            if (rc == 0)
                rc = bindRowFields(&element, &cursor, field, len, colnames, outcount, outitems, allocate);
            tsn_coll_close(&element, &cursor);
        }
    }
    tsn_coll_free(&element);
    return rc;
}

} // namespace

extern "C" int tsn_rc_get(coll_t *value, coll_cursor *cursor, char *data, int len, char *colnames, int outcount,
                          sqlvar_struct *outitems, int copy, sqlitcb *block)
{
    const Allocation allocate = copy != 0                                   ? Allocation::Descriptor
                                : block != nullptr && block->lvar_alloc != 0 ? Allocation::Program
                                                                             : Allocation::None;
    const coll_typeinfo *ti = descriptionOf(value);
    if (ti == nullptr)
        return errnum::kCollectionUntyped;
    const bool row = isRowValue(value);
    for (const char *name : namesOf(colnames)) {
        if (fieldByName(ti, name, row ? 1 : 2) < 0)
            return errnum::kUnknownField;
    }
    if (outcount < 1 || outitems == nullptr)
        return 0;
    if (row)
        return bindRowFields(value, cursor, data, len, colnames, outcount, outitems, allocate);
    const coll_typeentry *element = entryAt(ti, 1);
    if (element == nullptr)
        return errnum::kNoCollectionDescription;
    if ((element->type & SQLT_TYPEMASK) == SQLT_ROW && !isRowHost(outitems[0].sqltype))
        return bindRowElement(value, data, colnames, outcount, outitems, allocate);
    return bindField(value, 0, *element, data, len, outitems[0], allocate);
}
