// Collection and ROW values of a program: allocation with a program-given description, release (on the
// server too for a value that came from one), element count and type name, and the checks a value passes
// before it is sent to a server.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqlda.h"
#include "sqli/collections/collvar.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/diag.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

using namespace clvar;

namespace {

constexpr int kObsoleteHostType = 51;
// The limit serves twice: copyName cuts names to it, and validate_cl_idents refuses field and type
// names that exceed it.
constexpr int kShortName = 18;
constexpr int kShortOwner = 8;

// Reads an item's indicator, taking sqlind when it is set and otherwise converting sqlidata from
// its host type. An item with neither counts as not NULL, because the result then stays 0; the
// validate functions treat only -1 as NULL.
int16_t nullIndicator(const sqlvar_struct &item)
{
    if (item.sqlind != nullptr)
        return *item.sqlind;
    int16_t ind = 0;
    if (item.sqlidata != nullptr)
        _sqhostind(item.sqlitype, item.sqlidata, item.sqlilen, &ind);
    return ind;
}

// Copies a name of len bytes of the program's form into a description's 128-byte field.
int16_t copyName(char *to, const char *from, int16_t len)
{
    // A length of 25 becomes 18 and a negative one 0. No terminator is written, so the returned
    // length is what tells where the name ends.
    const int n = std::clamp<int>(len, 0, kShortName);
    std::memcpy(to, from, static_cast<size_t>(n));
    return static_cast<int16_t>(n);
}

} // namespace

extern "C" {

// Makes an empty value, with a private copy of the description when entries are given. *value is
// written only on success, so after an error the program's pointer is unchanged.
int sqli_cl_alloc(int, coll_t **value, coll_typeentry *entries)
{
    if (value == nullptr)
        return _iqseterr(errnum::kNoCollection);
    // Zeroed memory matters here: tsn_cl_dealloc takes a cl_handle of 0 to mean that there is
    // nothing to release on the server.
    auto *coll = static_cast<coll_t *>(std::calloc(1, sizeof(coll_t)));
    if (coll == nullptr)
        return _iqseterr(errnum::kNoMemory);
    if (entries != nullptr) {
        // The array carries no length; an entry whose seqno is 0 ends it and is not counted.
        int count = 0;
        while (entries[count].seqno != 0)
            ++count;
        // One entry more than counted is allocated and left zero, so the copy keeps an end entry:
        // three entries take room for four.
        auto *ti = static_cast<coll_typeinfo *>(
            std::calloc(1, sizeof(coll_typeinfo) + sizeof(coll_typeentry) * static_cast<size_t>(count + 1)));
        if (ti == nullptr) {
            std::free(coll);
            return _iqseterr(errnum::kNoMemory);
        }
        ti->ti_count = static_cast<int16_t>(count);
        std::memcpy(tsn_ti_entry(ti, 0), entries, sizeof(coll_typeentry) * static_cast<size_t>(count));
        tsn_coll_init(coll, ti, 1, nullptr, 0);
        // The copy was allocated here and the program has no pointer to it, so the value is marked
        // as its owner.
        coll->cl_flags |= TSN_COLL_OWNTYPE;
    }
    *value = coll;
    return 0;
}

// Translates the program's column descriptions into description entries and leaves the allocation
// to sqli_cl_alloc. Without entries the value is made with no description.
int tsn_cl_alloc(coll_t **value, tsn_cl_coldesc *entries)
{
    if (entries == nullptr)
        return sqli_cl_alloc(0, value, nullptr);
    int count = 0;
    while (entries[count].position != 0)
        ++count;
    // The extra last element is never filled; its zero seqno ends the count in sqli_cl_alloc.
    std::vector<coll_typeentry> converted(static_cast<size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        const tsn_cl_coldesc &d = entries[i];
        coll_typeentry &e = converted[static_cast<size_t>(i)];
        e = coll_typeentry{};
        e.seqno = d.position;
        e.level_no = d.level;
        e.parent_no = d.parent;
        e.fieldnmlen = copyName(e.fieldname, d.name, d.name_len);
        e.field_no = d.field_no;
        e.type = d.type;
        e.length = d.length;
        e.xid = static_cast<int32_t>(d.xid);
        e.flags = d.flags;
        e.xtype_nm_len = copyName(e.xtype_name, d.type_name, d.typename_len);
        e.xtype_owner_len = copyName(e.xtype_owner_name, d.owner, d.owner_len);
        e.align = d.align;
        e.srctype = static_cast<int32_t>(d.source_type);
    }
    // The vector may go on return because sqli_cl_alloc copies the entries.
    return sqli_cl_alloc(0, value, converted.data());
}

// Releases the server's side first, then the local contents, then the coll_t itself. An error at
// any step returns with *value still set, so the call can be repeated; a null value counts as
// already released.
int tsn_cl_dealloc(coll_t **value)
{
    if (value == nullptr || *value == nullptr)
        return 0;
    coll_t *coll = *value;
    if (coll->cl_handle != 0) {
        sqlitcb *block = CheckGlobInit();
        if (block == nullptr)
            return -1;
        if (_sqs_(0, block) != 0)
            return sq_code(block);
        _sqs_relcoll(coll->cl_handle, block);
        if (_sqr_messages(nullptr, 0, block) < 0 || sq_code(block) < 0)
            return sq_code(block);
        // Cleared before the local release, so that a repeated call after tsn_coll_free fails does
        // not release the same handle on the server again.
        coll->cl_handle = 0;
    }
    if (const int rc = tsn_coll_free(coll); rc != 0)
        return _iqseterr(rc);
    // tsn_coll_free releases only what the value holds; it is also used on values on the stack, so
    // the coll_t needs its own free.
    std::free(coll);
    *value = nullptr;
    return 0;
}

// The count is returned for a NULL collection too, so a caller that must tell NULL from empty has
// to pass isnull.
int tsn_cl_card(coll_t *value, int *isnull)
{
    if (value == nullptr)
        return _iqseterr(errnum::kNoCollection);
    if (isnull != nullptr)
        *isnull = (value->cl_flags & TSN_COLL_ISNULL) != 0 ? 1 : 0;
    return value->cl_cardinality;
}

// Gives the type name of a named ROW, or the type written out as text for any other value. The
// result is null without a description or when the text cannot be made.
char *tsn_cl_get_row_xtype(coll_t *value)
{
    coll_typeinfo *ti = descriptionOf(value);
    const coll_typeentry *head = entryAt(ti, 0);
    if (head == nullptr)
        return nullptr;
    if ((head->type & SQLT_NAMEDROW) != 0) {
        // The stored length is held to the field's size so that the copy cannot read past
        // xtype_name; the terminator is added in the new buffer.
        const int n = std::clamp<int>(head->xtype_nm_len, 0, static_cast<int>(sizeof head->xtype_name));
        char *name = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (name != nullptr) {
            std::memcpy(name, head->xtype_name, static_cast<size_t>(n));
            name[n] = '\0';
        }
        return name;
    }
    char *text = nullptr;
    return tsn_cltype2str(ti, 1, &text, 1) == 0 ? text : nullptr;
}

int32_t validate_cl_types(int count, sqlvar_struct *items, sqlitcb *)
{
    for (int i = 0; items != nullptr && i < count; ++i) {
        const sqlvar_struct &item = items[i];
        if ((item.sqltype & SQLT_TYPEMASK) == kObsoleteHostType)
            return _iqseterr(errnum::kObsoleteHostType);
        if (!clientCollectionType(item.sqltype))
            continue;
        // A NULL value goes without data: its description does not matter.
        const bool null = nullIndicator(item) == -1;
        // A missing data pointer is accepted only together with an indicator of -1.
        if (item.sqldata == nullptr && !null)
            return _iqseterr(errnum::kNoCollection);
        if (item.sqldata == nullptr || null)
            continue;
        auto *value = reinterpret_cast<coll_t *>(item.sqldata);
        // A description is needed even when the value's own TSN_COLL_ISNULL flag is set; only the
        // item's indicator waives it.
        if (descriptionOf(value) == nullptr)
            return _iqseterr(errnum::kCollectionUntyped);
        // The value's changes are merged into its data now, so that a value that cannot be rebuilt is
        // refused before any of the request is written.
        if ((value->cl_flags & TSN_COLL_ISNULL) == 0) {
            if (const int rc = tsn_coll_tuple(value); rc != 0)
                return _iqseterr(rc);
        }
    }
    return 0;
}

// Checks name lengths in the descriptions of the collection items and stops at the first one too
// long. A value without a description passes here; validate_cl_types is the check that refuses it.
int32_t validate_cl_idents(int count, sqlvar_struct *items, sqlitcb *)
{
    for (int i = 0; items != nullptr && i < count; ++i) {
        const sqlvar_struct &item = items[i];
        if (!clientCollectionType(item.sqltype))
            continue;
        const bool null = nullIndicator(item) == -1;
        if (item.sqldata == nullptr && !null)
            return _iqseterr(errnum::kNoCollection);
        if (item.sqldata == nullptr || null)
            continue;
        const coll_typeinfo *ti = descriptionOf(reinterpret_cast<coll_t *>(item.sqldata));
        for (int e = 0; ti != nullptr && e < ti->ti_count; ++e) {
            const coll_typeentry &entry = *tsn_ti_entry(ti, e);
            // The entries end at the first one after the head without a position.
            if (e > 0 && entry.seqno == 0)
                break;
            // The limits themselves are allowed: a field name of 18 passes and one of 19 fails, an
            // owner of 8 passes and one of 9 fails.
            if (entry.fieldnmlen > kShortName || entry.xtype_nm_len > kShortName ||
                entry.xtype_owner_len > kShortOwner)
                return _iqseterr(errnum::kIdentifierTooLong);
        }
    }
    return 0;
}

} // extern "C"
