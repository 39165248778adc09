// One scalar literal converted to an element's stored form, temporary values over a part of a
// description, and the nested-collection reference through which a built value becomes an element.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"
#include "errnums.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/collections/collvar.h"
#include "sqli/outcomes/diag.h"
#include "sqli/rows/fetch.h"
#include "sqli/hostvars/hostvar.h"
#include "sqlvarlen.h"

namespace clvar {

namespace {

// Turns one literal record into the bytes an element is stored as, and prepares built values to
// become elements themselves. setvalptr settles type and length, takes a zeroed buffer sized by
// elementRoom, converts into it, and has storedLength read the final length back from the bytes.
// tempValue opens a separate value over one subtree of a description, and nestedRef turns a filled
// value into a reference that can be stored in another, so it must come after the filling.
bool isCharKind(int kind)
{
    const int sql = kind >= CTYPE_FIRST ? rtosqltype(kind) : kind;
    return sql == SQLT_CHAR || sql == SQLT_VARCHAR || sql == SQLT_NCHAR || sql == SQLT_NVARCHAR;
}

// Types whose stored form storedLength reads as a 5-byte head, with a 32-bit length at offset 1,
// followed by the data.
bool isVarForm(int low) { return low == SQLT_UDTVAR || low == SQLT_UDTFIXED || low == SQLT_LVARCHAR || low == SQLT_BOOLEAN; }

bool isCharEntry(int low) { return low == SQLT_CHAR || low == SQLT_NCHAR || low == SQLT_VARCHAR || low == SQLT_NVARCHAR; }

// The text of a literal given as text, as a terminated string.
std::string textOf(const tsn_literal &lit)
{
    const char *p = static_cast<const char *>(lit.lit_value);
    if (p == nullptr)
        return {};
    // A positive lit_len is only an upper limit: length 5 over "ab" and a zero byte gives 2
    // characters. Otherwise the text must be terminated.
    const size_t n = lit.lit_len > 0 ? strnlen(p, static_cast<size_t>(lit.lit_len)) : std::strlen(p);
    return std::string(p, n);
}

// A DATETIME or INTERVAL text with its qualifier, parsed, then stored.
int storeQualifiedText(const tsn_literal &lit, int type, int length, char *dst)
{
    const std::string text = textOf(lit);
    const int low = type & SQLT_TYPEMASK;
    dtime_t value{};
    // For such text lit_flags holds the qualifier, which must be set before parsing.
    value.dt_qual = lit.lit_flags;
    const int parsed = low == SQLT_DATETIME ? dtcvasc(text.c_str(), &value)
                                            : incvasc(text.c_str(), reinterpret_cast<intrvl_t *>(&value));
    if (parsed != 0)
        return parsed;
    return _sqvar2data(reinterpret_cast<char *>(&value), low == SQLT_DATETIME ? CTYPE_DTIME : CTYPE_INTERVAL,
                       sizeof value, dst, type, length, 0);
}

} // namespace

int elementRoom(int type, int length, int valueLen)
{
    // The floor of 64 covers short types. With length 300 and a value of 20 bytes the candidates
    // are 308, 28 and 64, so the room is 308 unless gettupsize asks for more.
    return std::max({gettupsize(type & SQLT_TYPEMASK, length), (length & 0xFFFF) + 8, valueLen + 8, 64});
}

int storedLength(int type, int length, const char *bytes)
{
    const int low = type & SQLT_TYPEMASK;
    // The first byte is the character count: "abc" takes 4 bytes. Read as unsigned, a count of 200
    // gives 201 and not a negative length.
    if (low == SQLT_VARCHAR || low == SQLT_NVARCHAR)
        return 1 + static_cast<unsigned char>(bytes[0]);
    // A negative length counts as no data, leaving the 5-byte head.
    if (isVarForm(low))
        return 5 + std::max<int32_t>(ldlong(bytes + 1), 0);
    return gettupsize(low, length);
}

int setvalptr(const tsn_literal &lit, const coll_typeentry &entry, bool programTyped, Element &out)
{
    int type = entry.type;
    int length = entry.length;
    const int low = type & SQLT_TYPEMASK;
    const int kind = lit.lit_kind;
    const bool null = kind == TSN_LIT_NULL;
    const void *value = lit.lit_value;
    int valueLen = lit.lit_len;

    // BOOLEAN from a character value: the empty text is false, the single byte 1 true.
    static char kFalse[] = "f";
    static char kTrue[] = "t";
    if ((low == SQLT_BOOLEAN || low == CTYPE_BOOLEAN) && !null && isCharKind(kind) && value != nullptr) {
        const auto *p = static_cast<const unsigned char *>(value);
        if (p[0] == 0) {
            value = kFalse;
            // The length includes the terminator.
            valueLen = 2;
        } else if (p[0] == 1 && (valueLen == 1 || p[1] == 0)) {
            value = kTrue;
            valueLen = 2;
        }
    }
    if (!null && isCharEntry(low) && isCharKind(kind) && value != nullptr) {
        // The low byte of a VARCHAR length is its maximum size: 0x0514 gives 20.
        const int max = (low == SQLT_VARCHAR || low == SQLT_NVARCHAR) ? (length & 0xFF) : length;
        const std::string text = textOf({const_cast<void *>(value), static_cast<int16_t>(valueLen), 0, 0, 0});
        if (static_cast<int>(text.size()) > max)
            _sqfeWARN(1);
    }
    // A user-defined element of the program's own description takes the constant's type and length.
    if (programTyped && (low == SQLT_UDTVAR || low == SQLT_UDTFIXED) && !null) {
        // Only the type number is replaced; the flag bits above it stay. For SQLT_UDTVAR the
        // length comes from the value's own header, so lit_value must point to a tsn_var_t.
        type = (type & ~SQLT_TYPEMASK) | (kind & SQLT_TYPEMASK);
        if (low == SQLT_UDTFIXED)
            length = valueLen;
        else if (value != nullptr)
            length = static_cast<const tsn_var_t *>(value)->length;
    }
    // Taken again because type may have changed above; low still names the declared type.
    const int elow = type & SQLT_TYPEMASK;
    // A zero length is refused except for LVARCHAR and for a null in variable form, which is
    // written without any data.
    if (length == 0 && elow != SQLT_LVARCHAR && !(null && isVarForm(elow)))
        return errnum::kNoMemory;

    const int room = elementRoom(elow, length, valueLen);
    out.bytes.assign(static_cast<size_t>(room), 0);
    char *dst = out.bytes.data();
    int rc = 0;
    const tsn::coll::ElementForm form;
    if (null) {
        // The flag is tested on the full type, before anything is written to the buffer.
        if ((type & SQLT_NONULL) != 0)
            return errnum::kNullNotAllowed;
        if (isVarForm(elow)) {
            studt(dst, nullptr, 0, 1);
        } else {
            val_t nullValue{};
            nullValue.v_type = static_cast<int16_t>(elow);
            nullValue.v_ind = -1;
            nullValue.v_prec = static_cast<int16_t>(length);
            rc = rvaldata(&nullValue, dst, elow, length);
        }
    } else if ((elow == SQLT_DATETIME || elow == SQLT_INTERVAL) && lit.lit_text == 1 && lit.lit_flags != 0 &&
               (lit.lit_flags & TSN_LIT_FROMHOST) == 0) {
        // Reached only when the flags carry a qualifier. Text from a host variable has
        // TSN_LIT_FROMHOST set by setlitnull and goes through the plain text conversion below.
        rc = storeQualifiedText(lit, type, length, dst);
    } else if (lit.lit_text == 1) {
        rc = _sqvar2data(static_cast<char *>(const_cast<void *>(value)), SQLT_CHAR, valueLen, dst, type, length, 0);
    } else {
        rc = _sqvar2data(static_cast<char *>(const_cast<void *>(value)), kind, valueLen, dst, type, length, 0);
    }
    if (rc != 0)
        return rc;
    out.len = storedLength(type, length, dst);
    // For variable forms the length was read from the converted bytes, so it is checked against
    // the buffer before callers use it.
    if (out.len < 0 || out.len > room)
        return errnum::kNoMemory;
    return 0;
}

int tempValue(const coll_typeinfo *ti, int e, int typed, coll_t &out)
{
    const coll_typeentry *head = entryAt(ti, e);
    if (head == nullptr)
        return errnum::kNoCollectionDescription;
    // The subtree ends at the next entry whose level is not deeper than the head's. If the head is
    // at level 1 and levels 2, 2, 1 follow, count is 3.
    int end = e + 1;
    while (end < ti->ti_count && tsn_ti_entry(ti, end)->level_no > head->level_no)
        ++end;
    const int count = end - e;
    // Room for one entry more than the subtree, as every description made here has.
    auto *copy = static_cast<coll_typeinfo *>(
        std::calloc(1, sizeof(coll_typeinfo) + sizeof(coll_typeentry) * static_cast<size_t>(count + 1)));
    if (copy == nullptr)
        return errnum::kNoMemory;
    std::memcpy(copy, ti, sizeof(coll_typeinfo));
    copy->ti_count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        coll_typeentry &to = *tsn_ti_entry(copy, i);
        to = *tsn_ti_entry(ti, e + i);
        // Numbers become relative to the new root. With a head of seqno 3 and level 1, an entry
        // with seqno 5, level 2 and parent 3 becomes 2, 1 and 0. The root's own parent lies
        // outside the subtree, so it is set to 0.
        to.seqno = static_cast<int16_t>(to.seqno - head->seqno);
        to.level_no = static_cast<int16_t>(to.level_no - head->level_no);
        to.parent_no = static_cast<int16_t>(i == 0 ? 0 : to.parent_no - head->seqno);
    }
    // Until this succeeds the copy belongs to this function, so a failure frees it here.
    if (const int rc = tsn_coll_init(&out, copy, typed, nullptr, 0); rc != 0) {
        std::free(copy);
        return rc;
    }
    // From here on the description belongs to out.
    out.cl_flags |= TSN_COLL_OWNTYPE;
    return 0;
}

int nestedRef(coll_t *value, char *ref)
{
    // The tuple must be complete before the reference is made; a null value has none to build.
    if ((value->cl_flags & TSN_COLL_ISNULL) == 0) {
        if (const int rc = tsn_coll_tuple(value); rc != 0)
            return rc;
    }
    // Any failure here is reported as kNoMemory, whatever code the call gave.
    return tsn_coll_set_nested_coll(value, ref) == 0 ? 0 : errnum::kNoMemory;
}

} // namespace clvar
