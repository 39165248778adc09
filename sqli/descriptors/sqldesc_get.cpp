// GET DESCRIPTOR: the item count, or the requested fields of one item of a named system descriptor,
// each converted into the host variable its entry names.
#include <cstring>

#include "errnums.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/descriptors/sqldesc.h"
#include "sqlvarlen.h"

namespace {

constexpr int16_t kTypeFlags = 0x7800;  // distinct, 0x1000, LVARCHAR- and BOOLEAN-based

// Zero passes through without calling _iqseterr, so a successful delivery leaves the recorded
// state alone. An error is always recorded, which is what stops the loop in sqli_desc_get.
int32_t record(int error)
{
    return error != 0 ? _iqseterr(error) : 0;
}

// The conversion goes by the entry's host type, so the host variable need not be a short itself.
// The type word is masked to its low byte because flags say nothing about the host variable's
// form.
int32_t deliver_short(int16_t value, const sqldesc_item &entry)
{
    return record(_sqvar2var(reinterpret_cast<char *>(&value), CTYPE_SHORT, sizeof value,
                             static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK, entry.hostlen));
}

int32_t deliver_int(int32_t value, const sqldesc_item &entry)
{
    return record(_sqvar2var(reinterpret_cast<char *>(&value), CTYPE_INT, sizeof value,
                             static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK, entry.hostlen));
}

// A type word as GET delivers it: unset stays -1; else the low byte with the type flags, or the X/Open
// code when asked for.
int32_t deliver_type(int16_t type, bool xopen, const sqldesc_item &entry)
{
    // Has to come before the masking: -1 cut to the low byte and 0x7800 would be delivered as
    // 30975 instead of -1.
    if (type == -1)
        return deliver_short(-1, entry);
    if (!xopen)
        return deliver_short(static_cast<int16_t>(type & (SQLT_TYPEMASK | kTypeFlags)), entry);
    int code = sqdesc::to_xopen(type & SQLT_TYPEMASK);
    if (code < 0)
        return _iqseterr(errnum::kNoXOpenCode);
    return deliver_short(static_cast<int16_t>(code), entry);
}

bool is_decimal(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    return low == SQLT_DECIMAL || low == SQLT_MONEY;
}

// The length of a variable-length item of length 0 is the one its value record holds.
int32_t item_length(const sqlvar_struct &item)
{
    const int low = item.sqltype & SQLT_TYPEMASK;
    const bool variable = low == SQLT_LVARCHAR || low == CTYPE_LVARCHAR || low == CTYPE_LVARCHARPTR
                          || low == SQLT_UDTVAR || (item.sqltype & SQLDLVARCHAR) != 0;
    // The data pointer may be read as a value record only if one of these marks says that it is
    // one. Otherwise the stored length is returned, even when it is 0.
    const bool has_record = (item.sqlflags & SQLVAR_LVARPTR) != 0
                            || (low == SQLT_UDTVAR && (item.sqlflags & SQLVAR_OWNDATA) != 0);
    if (item.sqllen == 0 && variable && has_record && item.sqldata != nullptr)
        return reinterpret_cast<const tsn_var_t *>(item.sqldata)->length;
    return item.sqllen;
}

// Delivers one entry; data_delivered / indicator_asked note what the list asked for.
int32_t get_entry(sqlvar_struct &item, const sqldesc_item &entry, bool xopen, bool &data_delivered,
                  bool &indicator_asked)
{
    switch (entry.item) {
    case SQLDESC_TYPE:
        return deliver_type(item.sqltype, xopen, entry);
    case SQLDESC_LENGTH:
        return deliver_int(item_length(item), entry);
    case SQLDESC_PRECISION:
        // Decimal lengths pack both numbers, precision in the high byte and scale in the low one:
        // DECIMAL(10,2) has length 0x0A02, which gives 10 here and 2 for the scale. Other types
        // deliver 0 for both.
        return deliver_int(is_decimal(item) ? (item.sqllen >> 8) & 0xFF : 0, entry);
    case SQLDESC_SCALE:
        return deliver_int(is_decimal(item) ? item.sqllen & 0xFF : 0, entry);
    case SQLDESC_NULLABLE:
        return deliver_int((item.sqltype & SQLNONULL) == 0 ? 1 : 0, entry);
    case SQLDESC_INDICATOR:
        // Only noted here and judged after the whole list, so it makes no difference whether the
        // list names the indicator before or after the data.
        indicator_asked = true;
        // An item without an indicator pointer reports -1, the same as a NULL one.
        return deliver_short(item.sqlind != nullptr ? *item.sqlind : static_cast<int16_t>(-1), entry);
    case SQLDESC_DATA:
        data_delivered = true;
        // A NULL item delivers the host type's NULL pattern, whatever its buffer holds.
        if (item.sqlind != nullptr && *item.sqlind < 0) {
            if (entry.hostvar != nullptr)
                rsetnull(entry.hosttype & SQLT_TYPEMASK, static_cast<char *>(entry.hostvar));
            // Returning 0 lets the remaining entries be delivered; whether the NULL is an error is
            // decided at the end of sqli_desc_get.
            return 0;
        }
        return record(_sqvar2var(item.sqldata, item.sqltype & SQLT_TYPEMASK, item.sqllen,
                                 static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK, entry.hostlen));
    case SQLDESC_NAME:
        return getdchstr(item.sqlname, &entry);
    case SQLDESC_ILEN:
        return deliver_short(item.sqlilen, entry);
    case SQLDESC_ITYPE:
        return deliver_type(item.sqlitype, xopen, entry);
    case SQLDESC_IDATA:
        return record(_sqvar2var(item.sqlidata, item.sqlitype & SQLT_TYPEMASK, item.sqlilen,
                                 static_cast<char *>(entry.hostvar), entry.hosttype & SQLT_TYPEMASK, entry.hostlen));
    case SQLDESC_EXTYPEID:
        return deliver_int(item.sqlxid, entry);
    case SQLDESC_EXTYPENAME:
        return getdchstr(item.sqltypename, &entry);
    case SQLDESC_EXTYPENAMELEN:
        return deliver_short(item.sqltypelen, entry);
    case SQLDESC_EXTYPEOWNERLEN:
        return deliver_short(item.sqlownerlen, entry);
    case SQLDESC_EXTYPEOWNERNAME:
        return getdchstr(item.sqlownername, &entry);
    case SQLDESC_SOURCETYPE:
        return deliver_short(item.sqlsourcetype, entry);
    case SQLDESC_SOURCEID:
        return deliver_int(item.sqlsourceid, entry);
    default:
        return _iqseterr(errnum::kUnknownItem);
    }
}

}  // namespace

extern "C" {

// Converts first and compares lengths afterwards, so the host variable is filled even when the
// error is returned: an 8-character name for a host length of 5 arrives cut and gives
// kStringTooLong. A null string is delivered as an empty one.
int getdchstr(const char *string, const struct sqldesc_item *entry)
{
    const char *text = string != nullptr ? string : "";
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    int error = _sqvar2var(const_cast<char *>(text), CTYPE_CHAR, length, static_cast<char *>(entry->hostvar),
                           entry->hosttype & SQLT_TYPEMASK, entry->hostlen);
    if (error != 0)
        return _iqseterr(error);
    if (entry->hostlen < length)
        return _iqseterr(errnum::kStringTooLong);
    return 0;
}

// Serves two requests: item number -1 with an empty list asks for the item count, while a number
// from 1 to desc_occ asks for fields of that item. Entries are handled in list order up to the
// first error, and host variables filled before it keep their values.
int sqli_desc_get(const char *name, int itemno, struct sqldesc_item *items, int xopen)
{
    sqlitcb *block = nullptr;
    struct sqlda *descriptor = nullptr;
    if (int opened = sqdesc::open_for_statement(name, block, descriptor); opened != 0)
        return opened;
    // A list is empty when it is null or starts with its terminator, the entry whose item code is
    // 0.
    const bool empty_list = items == nullptr || items[0].item == 0;
    if (itemno == -1 && empty_list) {
        // In a count request the terminator entry still carries the host variable that receives
        // the count, so its hostvar is tested although its item code is 0.
        if (items != nullptr && items[0].hostvar != nullptr)
            deliver_short(descriptor->sqld, items[0]);
        return sq_code(block);
    }
    // Item number -1 together with a list that has entries ends here as a bad number. Numbers are
    // checked against the allocated items, not against sqld.
    if (itemno < 1 || itemno > descriptor->desc_occ || itemno == -1)
        return _iqseterr(errnum::kBadItemNumber);
    sqlvar_struct &item = descriptor->sqlvar[itemno - 1];
    bool data_delivered = false;
    bool indicator_asked = false;
    // Results of get_entry are not looked at; the loop stops through sq_code, so any new kind of
    // entry has to record its error in the block to be noticed.
    for (const sqldesc_item *entry = items; entry != nullptr && entry->item != 0 && sq_code(block) == 0; ++entry)
        get_entry(item, *entry, xopen != 0, data_delivered, indicator_asked);
    if (sq_code(block) != 0)
        return sq_code(block);
    // Tested after all deliveries: the host variable already holds its NULL pattern when this
    // error tells the program that it fetched a NULL without asking for the indicator.
    if (data_delivered && !indicator_asked && item.sqlind != nullptr && *item.sqlind == -1)
        return _iqseterr(errnum::kNullWithoutIndicator);
    return _iqseterr(0);
}

}  // extern "C"
