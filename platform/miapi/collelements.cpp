// Elements of collections and fields of ROW values between their form in a collection's data and the
// client API's datum, and ROW values as rows.
#include "platform/miapi/collections.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "datetime.h"
#include "genlib/collections/coll_internal.h"
#include "genlib/collections/elementform.h"
#include "platform/miapi/rows.h"
#include "sqli/collections/collvar.h"
#include "sqltypes.h"
#include "value.h"

namespace {

constexpr int kRefRoom = 32; // a nested reference as the library's inserts write it

bool isRowType(const mi_type_desc *type) { return type->id->code == SQLT_ROW; }

// The word a by-value type's host form of `bytes` bytes is passed in, sign-extended.
MI_DATUM wordOf(const char *host, int bytes)
{
    int32_t v = 0;
    if (bytes == 1) {
        v = static_cast<int8_t>(host[0]);
    } else if (bytes == 2) {
        int16_t s;
        std::memcpy(&s, host, sizeof s);
        v = s;
    } else {
        std::memcpy(&v, host, sizeof v);
    }
    return reinterpret_cast<MI_DATUM>(static_cast<intptr_t>(v));
}

bool qualified(const mi_type_desc *type)
{
    return type->id->code == SQLT_DATETIME || type->id->code == SQLT_INTERVAL;
}

// A DATETIME or INTERVAL host value carries the qualifier it is to be written with.
void presetQualifier(const mi_type_desc *type, char *host)
{
    if (type->id->code == SQLT_DATETIME)
        reinterpret_cast<dtime_t *>(host)->dt_qual = static_cast<int16_t>(type->lengthWord);
    else if (type->id->code == SQLT_INTERVAL)
        reinterpret_cast<intrvl_t *>(host)->in_qual = static_cast<int16_t>(type->lengthWord);
}

// The length the runtime's conversions take with a host value of type: a DATETIME's or INTERVAL's is
// its qualifier, as a host item's is; any other's its bytes.
int hostLength(const mi_type_desc *type, const miapi::HostForm &form)
{
    return qualified(type) ? type->lengthWord : form.bytes;
}

int scalarDatum(const mi_type_desc *type, const coll_typeentry &entry, char *bytes, int len,
                miapi::ElementPlace &place, MI_DATUM *datum, int *length)
{
    val_t value{};
    if (tsn::coll::elementValue(entry, bytes, len, value) != 0)
        return -1;
    if (value.v_ind < 0)
        return MI_NULL_VALUE;
    const miapi::HostForm form = miapi::hostForm(type->id->code, type->lengthWord);
    // No element is BYTE or TEXT: those values never travel inside another value.
    if (form.hostType == 0 || form.hostType == CTYPE_LOCATOR)
        return -1;
    const size_t words = (static_cast<size_t>(form.bytes) + sizeof(miapi::BlockWord)) / sizeof(miapi::BlockWord);
    place.bytes.assign(words, miapi::BlockWord{});
    char *host = reinterpret_cast<char *>(place.bytes.data());
    presetQualifier(type, host);
    int16_t indicator = 0;
    if (rvalcvar(&value, host, form.hostType, hostLength(type, form), &indicator) != 0 || indicator < 0)
        return indicator < 0 ? MI_NULL_VALUE : -1;
    if (form.text) {
        place.var.data = host;
        place.var.length = static_cast<int>(strnlen(host, static_cast<size_t>(form.bytes)));
        place.var.owned = false;
        *datum = &place.var;
        *length = place.var.length;
    } else if (type->byValue) {
        *datum = wordOf(host, form.bytes);
        *length = form.bytes;
    } else {
        *datum = host;
        *length = form.bytes;
    }
    return MI_NORMAL_VALUE;
}

// A value record as the stored bytes of an element of the type word and length.
int storeValue(val_t &value, int code, int length, std::vector<char> &out)
{
    const bool text = SQLT_ISCHAR(code) != 0 && value.v_ind >= 0;
    out.assign(static_cast<size_t>(clvar::elementRoom(code, length, text ? value.v_len : 0)), '\0');
    tsn::coll::ElementForm form;
    if (rvaldata(&value, out.data(), code, length) != 0)
        return -1;
    const int stored = clvar::storedLength(code, length, out.data());
    if (stored < 0 || static_cast<size_t>(stored) > out.size())
        return -1;
    out.resize(static_cast<size_t>(stored));
    return 0;
}

int scalarBytes(const mi_type_desc *type, const coll_typeentry &entry, MI_DATUM datum, bool isNull,
                std::vector<char> &out)
{
    const miapi::HostForm form = miapi::hostForm(type->id->code, type->lengthWord);
    // No element is BYTE or TEXT: those values never travel inside another value.
    if (form.hostType == 0 || form.hostType == CTYPE_LOCATOR)
        return -1;
    val_t value{};
    // A by-value datum's host form; the value record may point into it until the bytes are written.
    char host[4] = {};
    const int code = entry.type & 0x78FF;
    if (isNull || (datum == nullptr && !type->byValue)) {
        value.v_type = static_cast<int16_t>(code & SQLT_TYPEMASK);
        value.v_ind = -1;
    } else if (form.text) {
        const auto *var = static_cast<const mi_lvarchar *>(datum);
        std::string text(var->data != nullptr ? var->data : "", var->data != nullptr ? static_cast<size_t>(var->length) : 0);
        // The text is the value as it stands: a character host item would take an empty one for NULL.
        // An empty CHAR is its blanks, which the stored form writes alike and does not count as NULL.
        if (text.empty() && (SQLT_BASETYPE(code) == SQLT_CHAR || SQLT_BASETYPE(code) == SQLT_NCHAR))
            text.push_back(' ');
        value.v_type = SQLT_CHAR;
        value.v_data = text.data();
        value.v_len = static_cast<int32_t>(text.size());
        // The value record points into text, which lives until the bytes are written.
        return storeValue(value, code, entry.length, out);
    } else if (type->byValue) {
        const auto word = static_cast<int32_t>(reinterpret_cast<intptr_t>(datum));
        if (form.bytes == 1) {
            host[0] = static_cast<char>(word);
        } else if (form.bytes == 2) {
            const auto s = static_cast<int16_t>(word);
            std::memcpy(host, &s, sizeof s);
        } else {
            std::memcpy(host, &word, sizeof word);
        }
        if (rcvarval(host, form.hostType, &value, form.bytes, nullptr) != 0)
            return -1;
    } else if (rcvarval(static_cast<char *>(datum), form.hostType, &value, hostLength(type, form), nullptr) != 0) {
        return -1;
    }
    return storeValue(value, code, entry.length, out);
}

} // namespace

namespace miapi {

void ElementPlace::RowFree::operator()(mi_row *made) const { delete made; }

ElementPlace::~ElementPlace() { clear(); }

void ElementPlace::clear()
{
    tsn_coll_free(&nested.value);
    row.reset();
}

int copyCollection(coll_t &to, coll_t &from)
{
    const coll_typeinfo *ti = from.cl_typed != 0 && from.cl_typeinfo != nullptr ? from.cl_typeinfo : from.cl_svr_typeinfo;
    coll_typeinfo *own = subtreeTypeinfo(ti, 0);
    if (own == nullptr)
        return -1;
    if (tsn_coll_init(&to, own, 0, nullptr, 0) != 0) {
        std::free(own);
        return -1;
    }
    to.cl_flags |= TSN_COLL_OWNTYPE;
    if ((from.cl_flags & TSN_COLL_ISNULL) != 0) {
        to.cl_flags |= TSN_COLL_ISNULL;
        return 0;
    }
    if (tsn_coll_copy(&to, &from) != 0) {
        tsn_coll_free(&to);
        return -1;
    }
    return 0;
}

int emptyValue(const mi_type_desc *type, coll_t &to)
{
    if (type == nullptr || !type->typeinfo)
        return -1;
    coll_typeinfo *own = subtreeTypeinfo(type->typeinfo.get(), 0);
    if (own == nullptr)
        return -1;
    if (tsn_coll_init(&to, own, 0, nullptr, 0) != 0) {
        std::free(own);
        return -1;
    }
    to.cl_flags |= TSN_COLL_OWNTYPE;
    return 0;
}

int elementDatum(coll_t &owner, int n, const mi_type_desc *type, char *bytes, int len, ElementPlace &place,
                 MI_DATUM *datum, int *length)
{
    place.clear();
    *datum = nullptr;
    *length = 0;
    const coll_typeentry *entry = tsn::coll::elementEntry(&owner, n);
    if (entry == nullptr || type == nullptr)
        return -1;
    if (!SQLT_ISCOLLORROW(entry->type))
        return scalarDatum(type, *entry, bytes, len, place, datum, length);
    if (tsn_coll_elem_is_null(bytes, len, entry->type) == 0)
        return MI_NULL_VALUE;
    coll_t nested{};
    const bool row = tsn::coll::isRowValue(&owner);
    int rc = tsn_coll_elem_coll(&owner, &nested, bytes, row ? n : 0);
    if (rc == 0)
        rc = copyCollection(place.nested.value, nested);
    tsn_coll_free(&nested);
    if (rc != 0)
        return -1;
    if (!isRowType(type)) {
        *datum = &place.nested;
        *length = static_cast<int>(sizeof(mi_collection));
        return MI_NORMAL_VALUE;
    }
    place.row.reset(rowOfValue(place.nested.value, type));
    if (!place.row)
        return -1;
    *datum = place.row.get();
    *length = static_cast<int>(sizeof(mi_row *));
    return MI_NORMAL_VALUE;
}

int elementBytes(const mi_type_desc *type, const coll_typeentry &entry, MI_DATUM datum, bool isNull,
                 std::vector<char> &out, int &len)
{
    if (type == nullptr)
        return -1;
    if (!SQLT_ISCOLLORROW(entry.type)) {
        const int rc = scalarBytes(type, entry, datum, isNull, out);
        len = static_cast<int>(out.size());
        return rc;
    }
    len = kRefRoom;
    alignas(8) char ref[kRefRoom] = {};
    int rc = 0;
    if (isNull || datum == nullptr) {
        tsn_coll_null(ref);
    } else if (isRowType(type)) {
        coll_t value{};
        rc = valueOfRow(static_cast<mi_row *>(datum), type, value);
        if (rc == 0)
            rc = clvar::nestedRef(&value, ref);
        if (rc != 0) {
            tsn_coll_free(&value);
            return -1;
        }
        // The reference points into the value's data, which goes with the value: the data is carried
        // after the reference's bytes (out's buffer stays where it is until the insert copies it).
        const size_t total = value.cl_datalen > 0 ? static_cast<size_t>(value.cl_datalen) : 0;
        out.assign(ref, ref + kRefRoom);
        out.insert(out.end(), value.cl_data, value.cl_data + total);
        tsn_coll_free(&value);
        char *carried = out.data() + kRefRoom;
        std::memcpy(out.data() + tsn::coll::refPos(out.data()) + 8, &carried, sizeof carried);
        return 0;
    } else {
        rc = clvar::nestedRef(&static_cast<mi_collection *>(datum)->value, ref);
    }
    if (rc != 0)
        return -1;
    out.assign(ref, ref + kRefRoom);
    return 0;
}

mi_row *rowOfValue(coll_t &value, const mi_type_desc *rowType)
{
    if (rowType == nullptr || !rowType->fields)
        return nullptr;
    mi_row_desc *fields = rowType->fields.get();
    const size_t count = fields->types.size();
    std::vector<ElementPlace> places(count);
    std::vector<MI_DATUM> datums(count, nullptr);
    std::vector<mi_boolean> nulls(count, 1);
    coll_cursor cursor{};
    if (tsn_coll_open(&value, &cursor) != 0)
        return nullptr;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        char *bytes = nullptr;
        int len = 0;
        if (tsn_coll_next(&value, &cursor, &bytes, &len) != 0) {
            ok = false;
            break;
        }
        int length = 0;
        const int rc = elementDatum(value, static_cast<int>(i) + 1, fields->types[i], bytes, len, places[i],
                                    &datums[i], &length);
        ok = rc != -1;
        nulls[i] = rc == MI_NULL_VALUE ? 1 : 0;
    }
    tsn_coll_close(&value, &cursor);
    if (!ok)
        return nullptr;
    return mi_row_create(nullptr, fields, datums.data(), nulls.data());
}

int valueOfRow(mi_row *row, const mi_type_desc *rowType, coll_t &to)
{
    if (row == nullptr || rowType == nullptr || !rowType->fields || emptyValue(rowType, to) != 0)
        return -1;
    const mi_row_desc *fields = rowType->fields.get();
    const int count = static_cast<int>(fields->types.size());
    if (mi_column_count(mi_get_row_desc(row)) != count) {
        tsn_coll_free(&to);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        MI_DATUM datum = nullptr;
        int length = 0;
        const int got = mi_value(row, i, &datum, &length);
        const mi_type_desc *type = fields->types[static_cast<size_t>(i)];
        // mi_value gives a by-value column's address; an element takes the value in the word.
        if (got == MI_NORMAL_VALUE && type->byValue)
            datum = wordOf(static_cast<const char *>(datum), miapi::hostForm(type->id->code, type->lengthWord).bytes);
        const coll_typeentry *entry = tsn::coll::elementEntry(&to, i + 1);
        std::vector<char> bytes;
        int len = 0;
        if (got == MI_ERROR || entry == nullptr ||
            elementBytes(type, *entry, datum, got == MI_NULL_VALUE, bytes, len) != 0 ||
            tsn_coll_insert(&to, bytes.data(), len, 0) != 0) {
            tsn_coll_free(&to);
            return -1;
        }
    }
    return tsn_coll_tuple(&to) == 0 ? 0 : (tsn_coll_free(&to), -1);
}

} // namespace miapi
