// DESCRIBE of a statement on a collection or ROW host variable: one item per element field (or per named
// column) of the value's type description, into a new sqlda or a named system descriptor.
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "sqlda.h"
#include "sqli/collections/collvar.h"
#include "sqli/outcomes/diag.h"
#include "sqli/descriptors/sqldesc.h"
#include "sqli/statement/stmt.h"
#include "sqli/collections/stmt_collection.h"

using namespace clvar;

namespace {

// Reports the columns of a bound collection or ROW value without fetching any element.
// describedEntries chooses the type entries and set_sqlvar turns each into an item's type and
// lengths. From there the two outputs differ in ownership: a new sqlda borrows its names from the
// type description, while a system descriptor gets its own copies and data buffers. The record
// must already have its value, from an OPEN or from a static declare with an input variable.
constexpr int kFloatFlag = 0x400;
// The order matters: set_sqlvar keeps only the first of these flags that an entry carries.
constexpr int kKeptFirstOf[] = {SQLT_DISTBOOLEAN, SQLT_DISTLVARCHAR, SQLT_DISTINCT};
constexpr int kKeptAlways = SQLT_NAMEDROW | SQLT_NONULL;

// The entries a DESCRIBE reports: the named ones, or every entry at the element level.
int describedEntries(const coll_t *value, const char *colnames, std::vector<int> &out)
{
    const coll_typeinfo *ti = descriptionOf(value);
    const bool row = isRowValue(value);
    const std::vector<const char *> names = namesOf(colnames);
    if (!names.empty()) {
        // Fields of a ROW value lie at level 1. In a collection level 1 is the element and level 2
        // the fields of a ROW element. The shallower level is tried first, so it wins when a name
        // occurs at both.
        const int deepest = row ? 1 : 2;
        for (const char *name : names) {
            int found = -1;
            for (int level = 1; level <= deepest && found < 0; ++level)
                found = fieldByName(ti, name, level);
            if (found < 0)
                return errnum::kUnknownField;
            out.push_back(found);
        }
        return 0;
    }
    const coll_typeentry *element = entryAt(ti, 1);
    if (element == nullptr)
        return 0;
    // For a collection of ROWs the fields are reported, not the element: SET(ROW(a,b)) has levels
    // 0,1,2,2 and yields entries 2 and 3. SET(INTEGER) yields entry 1, and a ROW value its fields
    // from entry 1 on.
    const int first = !row && (element->type & SQLT_TYPEMASK) == SQLT_ROW ? 2 : 1;
    const coll_typeentry *start = entryAt(ti, first);
    for (int i = first; start != nullptr && i < ti->ti_count; ++i) {
        // Entries of types nested deeper have a higher level and are left out; their parent stands
        // for them.
        if (tsn_ti_entry(ti, i)->level_no == start->level_no)
            out.push_back(i);
    }
    return 0;
}

void set_sqlvar(const coll_typeentry &e, sqlvar_struct &item)
{
    int type = e.type & SQLT_TYPEMASK;
    // With this flag the second byte of length decides: 0x0800 gives 8 and so SMALLFLOAT, any
    // other value FLOAT. The length itself is passed on unchanged.
    if ((e.type & kFloatFlag) != 0)
        type = ((e.length >> 8) & 0xFF) == 8 ? SQLT_SMALLFLOAT : SQLT_FLOAT;
    for (int flag : kKeptFirstOf) {
        if ((e.type & flag) != 0) {
            type |= flag;
            break;
        }
    }
    type |= e.type & kKeptAlways;
    item.sqltype = static_cast<int16_t>(type);
    item.sqllen = e.length;
    item.sqlxid = e.xid;
    item.sqltypelen = e.xtype_nm_len;
    item.sqlownerlen = e.xtype_owner_len;
    item.sqlsourcetype = static_cast<int16_t>(e.srctype);
}

std::string fieldText(const char *field, int len, size_t room)
{
    // The text ends at the first NUL, at len, or at room. With room 128 a len of 5 reads at most 5
    // characters, while 0 or 200 falls back to 128.
    return std::string(field, strnlen(field, len > 0 && static_cast<size_t>(len) < room ? static_cast<size_t>(len) : room));
}

bool replaceOwned(char *&field, uint32_t &flags, uint32_t owned, const std::string &value)
{
    // Only memory the flag marks as owned is freed; a borrowed pointer is just replaced.
    if ((flags & owned) != 0)
        std::free(field);
    // Cleared before the allocation, so a failure leaves a null field that nobody owns.
    flags &= ~owned;
    field = static_cast<char *>(std::malloc(value.size() + 1));
    if (field == nullptr)
        return false;
    std::memcpy(field, value.c_str(), value.size() + 1);
    flags |= owned;
    return true;
}

int intoDescriptor(sqlda *descriptor, const coll_typeinfo *ti, const std::vector<int> &entries, sqlitcb *block)
{
    // Checked before anything is written, so a descriptor with too few items keeps its old
    // contents.
    if (descriptor->desc_occ < static_cast<int>(entries.size()))
        return errnum::kDescriptorTooSmall;
    descriptor->sqld = static_cast<int16_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const coll_typeentry &e = *tsn_ti_entry(ti, entries[i]);
        sqlvar_struct &item = descriptor->sqlvar[i];
        // Must run before set_sqlvar, because how the old data is freed depends on the item's old
        // type.
        tsn_free_sqldata(&item);
        set_sqlvar(e, item);
        const bool ok =
            replaceOwned(item.sqlname, item.sqlflags, SQLVAR_OWNNAME, fieldText(e.fieldname, e.fieldnmlen, 128)) &&
            replaceOwned(item.sqlownername, item.sqlflags, SQLVAR_OWNOWNER,
                         fieldText(e.xtype_owner_name, e.xtype_owner_len, 128)) &&
            replaceOwned(item.sqltypename, item.sqlflags, SQLVAR_OWNTYPENAME,
                         fieldText(e.xtype_name, e.xtype_nm_len, 128));
        if (!ok)
            return errnum::kNoMemory;
        const bool lvarchar = (item.sqltype & SQLT_TYPEMASK) == SQLT_LVARCHAR || (item.sqltype & SQLT_DISTLVARCHAR) != 0;
        // The old buffer is gone, so the item starts from null and stays so if no buffer is
        // allotted below.
        item.sqldata = nullptr;
        // An LVARCHAR item gets no buffer here, as after a server's DESCRIBE: the fetch gives it a
        // var-length record, which is what the descriptor frees an LVARCHAR item's data as (a character
        // buffer here was freed as a record, and one of length 0 + 1 overrun by the fetch).
        if (lvarchar || item.sqllen <= 0)
            continue;
        const int length = item.sqllen;
        if (const int rc = _sqadjustbuf(&item.sqldata, item.sqltype, length, item.sqlsourcetype, block); rc != 0)
            return rc;
        // Set only once the buffer exists, so the flag does not claim memory after a failed
        // allocation.
        item.sqlflags |= SQLVAR_OWNDATA;
    }
    return 0;
}

int intoNewSqlda(sqlda **result, const coll_typeinfo *ti, const std::vector<int> &entries)
{
    const size_t n = entries.size();
    // One block holds the header and the items right behind it, so a single free releases both.
    // The zeroed memory leaves sqldata and the other unset fields null.
    auto *da = static_cast<sqlda *>(std::calloc(1, sizeof(sqlda) + n * sizeof(sqlvar_struct)));
    if (da == nullptr)
        return errnum::kNoMemory;
    da->sqld = static_cast<int16_t>(n);
    da->sqlvar = reinterpret_cast<sqlvar_struct *>(da + 1);
    for (size_t i = 0; i < n; ++i) {
        coll_typeentry &e = *tsn_ti_entry(ti, entries[i]);
        sqlvar_struct &item = da->sqlvar[i];
        set_sqlvar(e, item);
        // These point into the type description and are valid only while it lives; the caller must
        // not free them.
        item.sqlname = e.fieldname;
        item.sqltypename = e.xtype_name;
        item.sqlownername = e.xtype_owner_name;
    }
    *result = da;
    return 0;
}

} // namespace

extern "C" int tsn_cl_describe(sqcursor *record, sqlda **result, const char *descname, sqlitcb *block)
{
    if (record == nullptr)
        return _iqseterr(errnum::kNotDeclared);
    if (record->stmt_type == 0)
        return _iqseterr(errnum::kNotPrepared);
    // A statement that was only prepared gets no value from tsn_cl_prep; its handle comes from the
    // OPEN of the cursor linked to it.
    auto *value = static_cast<coll_t *>(record->coll_handle);
    if (value == nullptr)
        return _iqseterr(errnum::kNotOpenAnsi);
    const coll_typeinfo *ti = descriptionOf(value);
    if (ti == nullptr)
        return _iqseterr(errnum::kCollectionUntyped);
    std::vector<int> entries;
    if (const int rc = describedEntries(value, record->cl_colnames, entries); rc != 0)
        return _iqseterr(rc);
    int rc;
    // A result pointer takes precedence, and descname is then not looked at.
    if (result != nullptr) {
        rc = intoNewSqlda(result, ti, entries);
    } else {
        sqlda *descriptor = _sqdescriptor(descname, block);
        if (descriptor == nullptr)
            return sq_code(block);
        rc = intoDescriptor(descriptor, ti, entries, block);
    }
    if (rc != 0)
        return _iqseterr(rc);
    _sqsetCODE(block);
    return sq_code(block);
}
