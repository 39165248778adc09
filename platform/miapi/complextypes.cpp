// Collection and row types: descriptors made from the type description the server sends with every
// collection or row value, one per type text, with their element type or fields.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "collection.h"
#include "platform/miapi/types.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"

namespace {

// Descriptions copied by subtreeTypeinfo come from calloc, so a smart pointer that owns one has to
// release it with free and not delete. Taking a const pointer lets one deleter serve both the
// const and the non-const owners.
struct TypeinfoFree {
    void operator()(const coll_typeinfo *ti) const { std::free(const_cast<coll_typeinfo *>(ti)); }
};

// The end of entry e's subtree: the first later entry at its level or above.
int subtreeEnd(const coll_typeinfo *ti, int e)
{
    const int level = tsn_ti_entry(ti, e)->level_no;
    int end = e + 1;
    // Relies on a parent standing directly before its descendants. With levels 0, 1, 2, 1 and e =
    // 1, entry 2 is passed over and the result is 3, the next sibling.
    while (end < ti->ti_count && tsn_ti_entry(ti, end)->level_no > level)
        ++end;
    return end;
}

// An empty string stands for failure, which complexDescriptor takes as having no key for its map.
// The library's text is copied before it is freed here.
std::string typeText(coll_typeinfo *ti)
{
    char *text = nullptr;
    if (tsn_cltypetostr(ti, 0, &text) != 0 || text == nullptr)
        return {};
    std::string made(text);
    std::free(text);
    return made;
}

// Gives nullptr as soon as one field or the element has no descriptor, so a half-filled descriptor
// never reaches the map.
std::unique_ptr<mi_type_desc> build(std::shared_ptr<const coll_typeinfo> ti, std::string name)
{
    auto d = std::make_unique<mi_type_desc>();
    const coll_typeentry *head = tsn_ti_entry(ti.get(), 0);
    const int code = SQLT_BASETYPE(head->type);
    d->complexId.code = code;
    // The id points back into its own descriptor, so the object must keep its address; it is held
    // by unique_ptr and not copied.
    d->complexId.complex = d.get();
    d->id = &d->complexId;
    d->name = std::move(name);
    d->length = -1;
    d->maxLength = -1;
    d->precision = d->scale = d->qualifier = 0;
    d->byValue = false;
    d->lengthWord = 0;
    if (code == SQLT_ROW) {
        d->fields = std::make_shared<mi_row_desc>();
        // Stepping by subtree visits the row's direct fields and leaves nested entries to
        // entryDescriptor. With levels 0, 1, 1, 2, 1, f takes the values 1, 2 and 4.
        for (int f = 1; f < ti->ti_count; f = subtreeEnd(ti.get(), f)) {
            const mi_type_desc *field = miapi::entryDescriptor(ti.get(), f);
            if (field == nullptr)
                return nullptr;
            d->fields->types.push_back(field);
            d->fields->names.emplace_back(tsn_ti_entry(ti.get(), f)->fieldname);
        }
    } else if (ti->ti_count > 1) {
        d->element = miapi::entryDescriptor(ti.get(), 1);
        if (d->element == nullptr)
            return nullptr;
    }
    // Handed over last, because the code above still reads through ti and a move leaves it empty.
    d->typeinfo = std::move(ti);
    return d;
}

} // namespace

namespace miapi {

// The result belongs to the caller and is released with free. It is nullptr for an index out of
// range as well as for a failed allocation.
coll_typeinfo *subtreeTypeinfo(const coll_typeinfo *ti, int e)
{
    if (ti == nullptr || e < 0 || e >= ti->ti_count)
        return nullptr;
    const coll_typeentry *head = tsn_ti_entry(ti, e);
    const int count = subtreeEnd(ti, e) - e;
    // Room for one entry more than the subtree, as the library's own descriptions have.
    auto *copy = static_cast<coll_typeinfo *>(
        std::calloc(1, sizeof(coll_typeinfo) + sizeof(coll_typeentry) * static_cast<size_t>(count + 1)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, ti, sizeof(coll_typeinfo));
    // The header was copied whole, so it still holds the source's count until this line.
    copy->ti_count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        coll_typeentry &to = *tsn_ti_entry(copy, i);
        to = *tsn_ti_entry(ti, e + i);
        to.seqno = static_cast<int16_t>(to.seqno - head->seqno);
        to.level_no = static_cast<int16_t>(to.level_no - head->level_no);
        // Numbers become relative to the new head: under a head with seqno 3 and level 1, a child
        // with seqno 4, level 2 and parent 3 becomes 1, 1 and 0. The head's own parent lies
        // outside the copy, so it is set to 0.
        to.parent_no = static_cast<int16_t>(i == 0 ? 0 : to.parent_no - head->seqno);
    }
    return copy;
}

// The same type text gives the same pointer on later calls, and the descriptor lives as long as
// the map, so callers must not free it.
const mi_type_desc *complexDescriptor(const coll_typeinfo *typeinfo)
{
    static std::map<std::string, std::unique_ptr<mi_type_desc>> known;
    if (typeinfo == nullptr || typeinfo->ti_count < 1 || !SQLT_ISCOLLORROW(tsn_ti_entry(typeinfo, 0)->type))
        return nullptr;
    // The descriptor keeps its description after the caller's value is gone, hence a copy of its
    // own. When the type is already known, the copy is freed on return.
    std::shared_ptr<const coll_typeinfo> own(subtreeTypeinfo(typeinfo, 0), TypeinfoFree{});
    if (!own)
        return nullptr;
    std::string name = typeText(const_cast<coll_typeinfo *>(own.get()));
    if (name.empty())
        return nullptr;
    // build may come back here for nested types and insert more names; references into a std::map
    // stay valid through that. A failed build leaves the slot empty, and the next call tries
    // again.
    auto &slot = known[name];
    if (!slot)
        slot = build(std::move(own), name);
    return slot.get();
}

// e must be a valid index, because the entry is read before subtreeTypeinfo checks the range.
const mi_type_desc *entryDescriptor(const coll_typeinfo *typeinfo, int e)
{
    const coll_typeentry *entry = tsn_ti_entry(typeinfo, e);
    if (!SQLT_ISCOLLORROW(entry->type))
        return typeDescriptor(entry->type, entry->length);
    // complexDescriptor describes entry 0, so the nested type is first cut out as a description of
    // its own. This copy is temporary.
    std::unique_ptr<coll_typeinfo, TypeinfoFree> sub(subtreeTypeinfo(typeinfo, e));
    return sub ? complexDescriptor(sub.get()) : nullptr;
}

const mi_type_desc *fetchedDescriptor(const char *text)
{
    // A NULL value carries no description, and a row has no empty value: an empty LIST of the type does.
    const std::string statement = std::string("select LIST{}::list(") + text + ") from systables where tabid = 1";
    sqcursor *prepared = sqli_prep(1, "tsnmitypes", statement.c_str(), nullptr, nullptr, -1, 0, 0);
    if (prepared == nullptr)
        return nullptr;
    coll_t value{};
    sqlvar_struct item{};
    int16_t indicator = 0;
    item.sqltype = CTYPE_COLLECTION;
    item.sqllen = sizeof value;
    item.sqldata = reinterpret_cast<char *>(&value);
    item.sqlind = &indicator;
    sqlda out{};
    out.sqld = 1;
    out.sqlvar = &item;
    const mi_type_desc *found = nullptr;
    // Entry 0 is the LIST around the type and entry 1 the type asked for, so a count of 1 holds
    // nothing to describe.
    if (sqli_exec(1, prepared, nullptr, nullptr, nullptr, &out, nullptr, 1) >= 0 && value.cl_svr_typeinfo != nullptr &&
        value.cl_svr_typeinfo->ti_count > 1)
        found = entryDescriptor(value.cl_svr_typeinfo, 1);
    // Comes after the lookup, which reads the value's description. A descriptor found for a
    // collection or row rests on its own copy and outlasts this.
    tsn_coll_free(&value);
    sqli_curs_free(1, prepared);
    return found;
}

} // namespace miapi
