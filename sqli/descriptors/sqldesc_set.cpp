// SET DESCRIPTOR: the item count, or fields of one item of a named system descriptor. The entries are
// collected first; type, length, buffers and data are then settled together, so that one call can give
// an item a new type, its length and its value.
#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"
#include "errnums.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/descriptors/sqldesc.h"

namespace {

// Changes one named descriptor in two passes. collect() walks the entries, stores names, indicator
// values and similar fields in the item at once, and notes type, length, precision, scale and data
// in a Request. settle() then works out the final type and length, replaces buffers that no longer
// fit, and converts the data last, so the order of the entries in the call does not matter for
// these. Errors are recorded through _iqseterr, and sqli_desc_set reads them back with sq_code to
// decide whether to go on. A count request takes a separate short path through set_count().
constexpr int32_t kVarcharMax = 255;
// One more than the limit is still accepted: settle() turns 256 into 255 and goes back to 256 only
// when the call also brings data.
constexpr int32_t kVarcharWide = 256;
constexpr int kMaxDigits = 32;
// This scale is exempt from the digit limit and from the rule that the scale may not exceed the
// precision.
constexpr int kFloatingScale = 255;
// Host types below this code count the terminator in hostlen, and value_length() takes it off
// again.
constexpr int kForeignHostTypes = 200;

// What the entries of one SET call asked for.
struct Request {
    // Presence is kept apart from the value because 0 and -1 are values an entry can carry;
    // settle() must tell "set to 0" from "not mentioned".
    bool type = false;
    int newtype = 0;
    bool length = false;
    int32_t newlength = 0;
    bool precision = false;
    int newprecision = 0;
    bool scale = false;
    int newscale = 0;
    // Says that a NULLABLE entry came; notnull holds its answer. Without one, settle() keeps the
    // nullability of the old type.
    bool nullable = false;
    bool notnull = false;
    // Keeps settle() from resetting the indicator to 0 after it has stored data.
    bool indicator = false;
    bool ilength = false;
    bool itype = false;
    bool typename_set = false;
    bool typename_length = false;
    bool owner_set = false;
    bool owner_length = false;
    // Both pointers lead into the caller's entry array and own nothing. If an item code is
    // repeated, the last entry wins.
    const sqldesc_item *data = nullptr;
    const sqldesc_item *idata = nullptr;
};

int32_t record(int error)
{
    return error != 0 ? _iqseterr(error) : 0;
}

// The entry's host value as a 32-bit integer: 0 with *value set, or the conversion's error recorded.
int32_t int_value(const sqldesc_item &entry, int32_t *value)
{
    // The type code is masked because hosttype may carry flag bits above it. A failed conversion
    // is recorded here, so callers just pass the result on.
    return record(_sqvar2var(static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK, entry.hostlen,
                             reinterpret_cast<char *>(value), CTYPE_INT, sizeof *value));
}

bool is_character(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR || low == SQLT_NVARCHAR
           || low == SQLT_LVARCHAR;
}

bool is_varchar(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == SQLT_VARCHAR || low == SQLT_NVARCHAR;
}

bool is_decimal(int type)
{
    const int low = type & SQLT_TYPEMASK;
    return low == SQLT_DECIMAL || low == SQLT_MONEY;
}

bool is_lvarchar_kind(int type)
{
    // Unlike is_character(), this also accepts host type codes, because set_data() asks it about
    // both the item's type and the entry's.
    const int low = type & SQLT_TYPEMASK;
    return low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR || low == CTYPE_LVARCHARPTR;
}

// A type code of the entry: the SQL code, or its X/Open code when asked for. 0, or -473 recorded.
int32_t type_value(const sqldesc_item &entry, bool xopen, int *type)
{
    int32_t value = 0;
    if (int32_t r = int_value(entry, &value); r != 0)
        return r;
    if (xopen) {
        // A negative result means that the X/Open code has no SQL counterpart.
        value = sqdesc::from_xopen(value);
        if (value < 0)
            return _iqseterr(errnum::kNoXOpenCode);
    }
    *type = value;
    return 0;
}

// Replaces an owned string of the item by a copy of the entry's value.
int32_t replace_string(char *&field, uint32_t &flags, uint32_t owned, const sqldesc_item &entry, sqlitcb *block)
{
    char *copy = nullptr;
    // The copy is made before the old string is touched, so a failed copy leaves the item's
    // present string in place.
    if (int32_t r = setdchstr(&copy, &entry, block); r != 0)
        return r;
    // Without the owned flag the old string belongs to someone else and is only dropped. The flag
    // is set afterwards because the new copy must be freed later.
    if ((flags & owned) != 0)
        std::free(field);
    field = copy;
    flags |= owned;
    return 0;
}

// Step through the entries: items that take effect at once are stored, the others collected.
int32_t collect(sqlvar_struct &item, const sqldesc_item &entry, bool xopen, Request &request, sqlitcb *block)
{
    int32_t value = 0;
    switch (entry.item) {
    case SQLDESC_TYPE:
        request.type = true;
        return type_value(entry, xopen, &request.newtype);
    case SQLDESC_LENGTH:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.length = true;
        request.newlength = value;
        // settle() lets the length follow the data while this flag is set, so an explicit length
        // has to end that. A length of -1 leaves the flag alone.
        if (value != -1)
            item.sqlflags &= ~static_cast<uint32_t>(SQLVAR_RTALLOC);
        return 0;
    case SQLDESC_PRECISION:
        request.precision = true;
        return int_value(entry, &request.newprecision);
    case SQLDESC_SCALE:
        request.scale = true;
        return int_value(entry, &request.newscale);
    case SQLDESC_NULLABLE:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.nullable = true;
        // An entry value of 0 means NOT NULL, any other value means that nulls are allowed.
        request.notnull = value == 0;
        return 0;
    case SQLDESC_INDICATOR:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.indicator = true;
        // Written at once; the request flag set above protects this value when settle() stores
        // data later in the same call.
        if (item.sqlind != nullptr)
            *item.sqlind = static_cast<int16_t>(value);
        return 0;
    case SQLDESC_DATA:
        // Only remembered here: the conversion needs the final type, length and buffer, which
        // later entries may still change.
        request.data = &entry;
        if ((entry.hosttype & SQLT_TYPEMASK) == CTYPE_LVARCHARPTR)
            item.sqlflags |= SQLVAR_LVARPTR;
        return 0;
    case SQLDESC_NAME:
        return replace_string(item.sqlname, item.sqlflags, SQLVAR_OWNNAME, entry, block);
    case SQLDESC_ILEN:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.ilength = true;
        item.sqlilen = static_cast<int16_t>(value);
        return 0;
    case SQLDESC_ITYPE: {
        int type = 0;
        if (int32_t r = type_value(entry, xopen, &type); r != 0)
            return r;
        // The type is stored now, but its buffer waits for settle(), since an ILEN entry may still
        // follow.
        request.itype = true;
        item.sqlitype = static_cast<int16_t>(type);
        return 0;
    }
    case SQLDESC_IDATA:
        request.idata = &entry;
        return 0;
    case SQLDESC_EXTYPEID:
        return int_value(entry, &item.sqlxid);
    case SQLDESC_EXTYPENAME:
        request.typename_set = true;
        return replace_string(item.sqltypename, item.sqlflags, SQLVAR_OWNTYPENAME, entry, block);
    case SQLDESC_EXTYPENAMELEN:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.typename_length = true;
        item.sqltypelen = static_cast<int16_t>(value);
        return 0;
    case SQLDESC_EXTYPEOWNERLEN:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        request.owner_length = true;
        item.sqlownerlen = static_cast<int16_t>(value);
        return 0;
    case SQLDESC_EXTYPEOWNERNAME:
        request.owner_set = true;
        return replace_string(item.sqlownername, item.sqlflags, SQLVAR_OWNOWNER, entry, block);
    case SQLDESC_SOURCETYPE:
        if (int32_t r = int_value(entry, &value); r != 0)
            return r;
        item.sqlsourcetype = static_cast<int16_t>(value);
        return 0;
    case SQLDESC_SOURCEID:
        return int_value(entry, &item.sqlsourceid);
    default:
        return _iqseterr(errnum::kUnknownItem);
    }
}

// The host length of a character value without its terminator.
int32_t value_length(const sqldesc_item &entry)
{
    // For a host type below 200, a hostlen of 11 gives 10; from 200 up it stays 11. A hostlen of 0
    // would give -1 and is raised to 0.
    int32_t length = entry.hostlen;
    if ((entry.hosttype & SQLT_TYPEMASK) < kForeignHostTypes)
        --length;
    return length < 0 ? 0 : length;
}

// The DECIMAL or MONEY length word from PRECISION and SCALE: 0 with *length set, or -366 recorded.
int32_t decimal_length(const Request &request, int32_t current, int32_t *length)
{
    // The length word holds the precision in its high byte and the scale in the low one, and a
    // part the call leaves out comes from the current word. DECIMAL(10,2) is 10 * 256 + 2 = 2562;
    // setting only PRECISION to 12 gives 12 * 256 + 2 = 3074.
    int precision = request.precision ? request.newprecision : (current >> 8) & 0xFF;
    int scale = request.scale ? request.newscale : current & 0xFF;
    if (request.scale) {
        if (scale < 0)
            return _iqseterr(errnum::kBadPrecision);
        // With SCALE alone, the scale is held to 32 digits, or 255.
        if (!request.precision && scale > kMaxDigits && scale != kFloatingScale)
            return _iqseterr(errnum::kBadPrecision);
    }
    if (request.precision) {
        if (precision < 1 || precision > kMaxDigits)
            return _iqseterr(errnum::kBadPrecision);
        // Compared only when both come in the same call: precision 5 with scale 6 is refused,
        // precision 5 with scale 255 passes.
        if (request.scale && scale != kFloatingScale && precision < scale)
            return _iqseterr(errnum::kBadPrecision);
    }
    *length = precision * 256 + scale;
    return 0;
}

// A DATETIME or INTERVAL host value given as text, parsed in the entry's qualifier and converted into
// the item's buffer.
int32_t set_datetime_text(sqlvar_struct &item, const sqldesc_item &entry)
{
    const auto *text = static_cast<const char *>(entry.hostvar);
    // The text need not be terminated: the copy stops at hostlen or at the first NUL, and the
    // string adds the terminator that the parsers need.
    std::string value(text, strnlen(text, static_cast<size_t>(entry.hostlen)));
    dtime_t parsed{};
    // The qualifier must be set before parsing, because it tells the parser which fields the text
    // holds.
    parsed.dt_qual = entry.qualifier;
    const int host = entry.hosttype & SQLT_TYPEMASK;
    // One dtime_t serves both kinds, which relies on intrvl_t having the same layout.
    int r = host == CTYPE_DTIME ? dtcvasc(value.c_str(), &parsed)
                                : incvasc(value.c_str(), reinterpret_cast<intrvl_t *>(&parsed));
    if (r != 0)
        return _iqseterr(r);
    return record(_sqvar2var(reinterpret_cast<char *>(&parsed), host, sizeof parsed, item.sqldata,
                             item.sqltype & SQLT_TYPEMASK, item.sqllen));
}

int32_t set_data(sqlvar_struct &item, const sqldesc_item &entry, const Request &request)
{
    const int host = entry.hosttype & SQLT_TYPEMASK;
    if (is_lvarchar_kind(item.sqltype) || is_lvarchar_kind(host)) {
        // The item takes the program's own value.
        const bool record_pointer = (item.sqlflags & SQLVAR_LVARPTR) != 0;
        // The pointer flag that collect() may have set is read before this call and set again
        // after it, so that it survives the release of the old data.
        tsn_free_sqldata(&item);
        if (record_pointer)
            item.sqlflags |= SQLVAR_LVARPTR;
        // No copy is made, so the program's buffer must stay valid for as long as the item uses
        // it.
        item.sqldata = static_cast<char *>(entry.hostvar);
        if (entry.hostlen == 0)
            item.sqllen = 0;
        return 0;
    }
    // For these host types a nonzero hostlen marks the value as text. With 0 it is the binary
    // structure and takes the ordinary conversion below.
    if ((host == CTYPE_DTIME || host == CTYPE_INTERVAL) && entry.hostlen != 0)
        return set_datetime_text(item, entry);
    // Example: a CHAR value with hostlen 11 and no LENGTH entry gives sqllen 10, and the
    // conversion is told 11. With LENGTH 10 given, it is told 10.
    int32_t length = item.sqllen;
    // A CHAR item without a given length takes the whole value; its buffer has room for the terminator.
    if ((item.sqltype & SQLT_TYPEMASK) == SQLT_CHAR && !(request.length && request.newlength > 0))
        ++length;
    return record(_sqvar2var(static_cast<char *>(entry.hostvar), host, entry.hostlen, item.sqldata,
                             item.sqltype & SQLT_TYPEMASK, length));
}

// A new owned indicator-data buffer for the item's indicator type and length.
int32_t new_indicator_buffer(sqlvar_struct &item)
{
    if ((item.sqlflags & SQLVAR_OWNIDATA) != 0)
        std::free(item.sqlidata);
    // Pointer and flag are cleared before the size is checked, so an early return cannot leave the
    // item pointing at freed memory.
    item.sqlidata = nullptr;
    item.sqlflags &= ~static_cast<uint32_t>(SQLVAR_OWNIDATA);
    int size = rtypmsize(item.sqlitype & SQLT_TYPEMASK, item.sqlilen);
    if (size <= 0)
        return _iqseterr(errnum::kUnsized);
    // One byte more for the terminator, which sqlilen does not count.
    if (is_character(item.sqlitype))
        ++size;
    item.sqlidata = static_cast<char *>(std::calloc(1, static_cast<size_t>(size)));
    if (item.sqlidata == nullptr)
        return _iqseterr(errnum::kNoMemory);
    item.sqlflags |= SQLVAR_OWNIDATA;
    return 0;
}

// Settles type, length, buffers and data after the entries were collected.
int32_t settle(sqlvar_struct &item, Request &request, int16_t old_type, sqlitcb *block)
{
    // An old type of -1 marks an item that has not been given a type yet.
    const int type = request.type ? request.newtype : old_type;
    // A new character type needs a LENGTH entry in the same call, even when data comes with it.
    if (request.type && is_character(type) && !request.length)
        return _iqseterr(errnum::kNoLength);
    if (request.itype && is_character(item.sqlitype) && !request.ilength)
        return _iqseterr(errnum::kNoLength);
    bool wide_varchar = false;
    if (request.length && is_varchar(type)) {
        if (request.newlength > kVarcharWide)
            return _iqseterr(errnum::kVarcharTooLong);
        if (request.newlength == kVarcharWide) {
            // Example: LENGTH 256 alone stores 255; with a DATA entry in the same call, the item
            // ends up with 256.
            request.newlength = kVarcharMax;
            wide_varchar = true;
        }
    }
    int32_t length = item.sqllen;
    bool length_known = false;
    // Data came without a positive length. A character item whose length is 0 or still follows the
    // data takes it from the value, so hostlen 21 on a CHAR host gives 20. Clearing the flag then
    // fixes that length for later calls.
    if (request.data != nullptr && !(request.length && request.newlength > 0)) {
        if (is_character(type) && (item.sqllen == 0 || (item.sqlflags & SQLVAR_RTALLOC) != 0)) {
            length = value_length(*request.data);
            length_known = true;
            item.sqlflags &= ~static_cast<uint32_t>(SQLVAR_RTALLOC);
        } else if (request.length) {
            length = request.newlength;
            length_known = true;
        }
    } else if (request.length) {
        length = request.newlength;
        length_known = true;
    }
    // An indicator value without a length sizes its field the same way, but only while no length
    // is set.
    if (request.idata != nullptr && !request.ilength && is_character(item.sqlitype) && item.sqlilen == 0)
        item.sqlilen = static_cast<int16_t>(value_length(*request.idata));
    if (is_decimal(type) && (request.precision || request.scale)) {
        // A LENGTH entry of the same call supplies the half that PRECISION or SCALE leaves out;
        // otherwise the item's stored length does.
        if (int32_t r = decimal_length(request, length_known ? length : item.sqllen, &length); r != 0)
            return r;
        length_known = true;
    }
    // The item had no type and the call gave none. This must stop here, before -1 is used to build
    // sqltype.
    if (type == -1)
        return _iqseterr(errnum::kNoType);
    if (wide_varchar && request.data != nullptr)
        length = kVarcharWide;

    // -1 has every bit set, so without the extra test an untyped item would come out as NOT NULL.
    const bool notnull = request.nullable ? request.notnull : (old_type != -1 && (old_type & SQLNONULL) != 0);
    // Types are compared without their flag bits, so a change of nullability alone keeps the
    // buffer. An untyped item counts as changed whatever its masked code is.
    const bool type_changed = (type & SQLT_TYPEMASK) != (old_type & SQLT_TYPEMASK) || old_type == -1;
    const bool length_changed = length != item.sqllen;
    if (type_changed || length_changed)
        tsn_free_sqldata(&item);  // under the type and length it was made for
    // A NOT NULL bit inside the requested type code is dropped; only the NULLABLE entry or the old
    // type decides it.
    item.sqltype = static_cast<int16_t>((type & ~SQLNONULL) | (notnull ? SQLNONULL : 0));
    item.sqllen = length;
    // An owned buffer that survived the release above is reused. LVARCHAR kinds get none, since
    // set_data() points them at the program's value.
    if (!is_lvarchar_kind(item.sqltype) && (item.sqltype & SQLDLVARCHAR) == 0
        && ((item.sqlflags & SQLVAR_OWNDATA) == 0 || item.sqldata == nullptr)) {
        // The buffer goes through a local variable, so a failed allocation leaves item.sqldata as
        // it was.
        char *buffer = nullptr;
        if (int r = _sqadjustbuf(&buffer, item.sqltype, item.sqllen, item.sqlsourcetype, block); r != 0)
            return _iqseterr(r);
        item.sqldata = buffer;
        item.sqlflags |= SQLVAR_OWNDATA;
    }
    if (request.itype) {
        if (int32_t r = new_indicator_buffer(item); r != 0)
            return r;
    }
    if (request.idata != nullptr) {
        const sqldesc_item &entry = *request.idata;
        if (int32_t r = record(_sqvar2var(static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK,
                                          entry.hostlen, item.sqlidata, item.sqlitype & SQLT_TYPEMASK, item.sqlilen));
            r != 0)
            return r;
    }
    // Data comes last because set_data() converts into the type, length and buffer settled above.
    if (request.data != nullptr) {
        if (int32_t r = set_data(item, *request.data, request); r != 0)
            return r;
        // New data makes the item not null unless the call set INDICATOR itself: an explicit -1
        // stays.
        if (!request.indicator && item.sqlind != nullptr)
            *item.sqlind = 0;
    }
    // The length is taken from the stored copy, and only when the call did not give one, whichever
    // of the two entries came first.
    if (request.typename_set && !request.typename_length)
        item.sqltypelen = static_cast<int16_t>(item.sqltypename != nullptr ? std::strlen(item.sqltypename) : 0);
    if (request.owner_set && !request.owner_length)
        item.sqlownerlen = static_cast<int16_t>(item.sqlownername != nullptr ? std::strlen(item.sqlownername) : 0);
    return 0;
}

int32_t set_count(struct sqlda *descriptor, const sqldesc_item *items)
{
    // The count travels in a first entry with item code 0, the same code that ends the list when
    // an item is being set.
    if (items == nullptr || items[0].item != 0)
        return _iqseterr(errnum::kBadItemNumber);
    int32_t count = 0;
    if (int32_t r = int_value(items[0], &count); r != 0)
        return r;
    // desc_occ is the number of items the descriptor has room for, so the count can never reach
    // past sqlvar.
    if (count < 1 || count > descriptor->desc_occ)
        return _iqseterr(errnum::kBadItemNumber);
    descriptor->sqld = static_cast<int16_t>(count);
    return 0;
}

}  // namespace

extern "C" {

int setdchstr(char **string, const struct sqldesc_item *entry, sqlitcb *)
{
    int32_t length = entry->hostlen;
    const int host = entry->hosttype & SQLT_TYPEMASK;
    // A character host without a length is measured by its terminator. Other hosts without one go
    // on with length 0.
    if (length <= 0 && entry->hostvar != nullptr
        && (host == CTYPE_CHAR || host == CTYPE_STRING || host == CTYPE_VARCHAR || host == CTYPE_FIXCHAR))
        length = static_cast<int32_t>(std::strlen(static_cast<const char *>(entry->hostvar)));
    if (length < 0)
        length = 0;
    // The extra zeroed byte keeps the copy terminated even when the value fills its whole length.
    char *copy = static_cast<char *>(std::calloc(1, static_cast<size_t>(length) + 1));
    if (copy == nullptr)
        return _iqseterr(errnum::kNoMemory);
    // A fixchar value fills its whole length; other character hosts hold their terminator within it.
    const int32_t room = host == CTYPE_FIXCHAR || length == 0 ? length + 1 : length;
    // Example: a fixchar of length 5 gets room 6, while another character host of length 6,
    // terminator included, gets room 6 of the 7 bytes allocated.
    int error = _sqvar2var(static_cast<char *>(entry->hostvar), host, length, copy, CTYPE_CHAR, room);
    if (error != 0) {
        // *string is written only on success, so the caller keeps its old value and has nothing to
        // free after an error.
        std::free(copy);
        return _iqseterr(error);
    }
    *string = copy;
    return 0;
}

int sqli_desc_set(const char *name, int itemno, struct sqldesc_item *items, int xopen)
{
    sqlitcb *block = nullptr;
    struct sqlda *descriptor = nullptr;
    if (int opened = sqdesc::open_for_statement(name, block, descriptor); opened != 0)
        return opened;
    // Item number -1 selects the count; real items are numbered from 1.
    if (itemno == -1) {
        if (set_count(descriptor, items) != 0)
            return sq_code(block);
        return _iqseterr(0);
    }
    if (itemno < 1 || itemno > descriptor->desc_occ)
        return _iqseterr(errnum::kBadItemNumber);
    sqlvar_struct &item = descriptor->sqlvar[itemno - 1];
    // settle() overwrites sqltype but still needs the old value to tell whether the type changed
    // and to carry over nullability.
    const int16_t old_type = item.sqltype;
    Request request;
    // collect()'s result is not looked at: its failures are recorded in the control block, and
    // sq_code ends the loop at the first one.
    for (const sqldesc_item *entry = items; entry != nullptr && entry->item != 0 && sq_code(block) == 0; ++entry)
        collect(item, *entry, xopen != 0, request, block);
    // With an error recorded, settle() is skipped, so type, length and data buffer stay as they
    // were.
    if (sq_code(block) != 0)
        return sq_code(block);
    if (settle(item, request, old_type, block) != 0)
        return sq_code(block);
    return _iqseterr(0);
}

}  // extern "C"
