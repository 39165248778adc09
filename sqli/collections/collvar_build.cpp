// Building elements from a statement's literal records: constants, NULLs, host collection values and
// nested constructors, each landing on the description entry the walk stands on; INSERT on a
// collection or ROW value, with or without a column list.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "sqli/collections/collvar.h"

namespace clvar {

namespace {

constexpr int kRefRoom = 32;

// The nested reference of a host value, or of NULL, into ref.
int hostRef(const tsn_literal &lit, char *ref)
{
    auto *host = static_cast<coll_t *>(lit.lit_value);
    if (host == nullptr) {
        tsn_coll_null(ref);
        return 0;
    }
    return nestedRef(host, ref);
}

} // namespace

int rowinsert(coll_t *target, const coll_typeinfo *ti, Records &r, int e, bool row, int listpos)
{
    const bool typed = target->cl_typed != 0;
    while (!r.atEnd()) {
        const tsn_literal &lit = r.cur();
        const int kind = lit.lit_kind;
        if (kind == TSN_LIT_CLOSE) {
            ++r.pos;
            break;
        }
        if (kind == TSN_LIT_NEXTFIELD || kind == TSN_LIT_SEPARATOR) {
            if (row)
                e = e >= 0 ? nextSibling(ti, e) : -1;
            ++r.pos;
            continue;
        }
        const coll_typeentry *entry = entryAt(ti, e);
        if (entry == nullptr)
            return errnum::kTooManyValues;
        alignas(8) char ref[kRefRoom];
        int rc = 0;
        if (kind == TSN_LIT_HOSTCOLL || kind == TSN_LIT_HOSTROW ||
            (kind == TSN_LIT_NULL && isNestedEntry(entry->type))) {
            if (kind == TSN_LIT_NULL)
                tsn_coll_null(ref);
            else
                rc = hostRef(lit, ref);
            ++r.pos;
            if (rc == 0)
                rc = tsn_coll_insert(target, ref, kRefRoom, listpos);
        } else if (isConstructor(kind)) {
            ++r.pos;
            coll_t temp{};
            rc = tempValue(ti, e, 1, temp);
            if (rc == 0) {
                const coll_typeinfo *tempTi = temp.cl_typeinfo;
                rc = rowinsert(&temp, tempTi, r, 1, kind == SQLT_ROW, 0);
                if (rc == 0)
                    rc = nestedRef(&temp, ref);
                if (rc == 0)
                    rc = tsn_coll_insert(target, ref, kRefRoom, listpos);
                tsn_coll_free(&temp);
            }
        } else {
            Element element;
            rc = setvalptr(lit, *entry, typed, element);
            ++r.pos;
            if (rc == 0)
                rc = tsn_coll_insert(target, element.bytes.data(), element.len, listpos);
        }
        if (rc != 0)
            return rc;
    }
    // A ROW holds every one of its fields: ROW() with no members would make an element without fields.
    if (row && target->cl_cardinality == 0 && fieldEntry(ti, 1) >= 0)
        return errnum::kCollectionRowFields;
    return tsn_coll_tuple(target);
}

int spanElement(const coll_typeinfo *ti, int e, bool typed, const std::vector<tsn_literal> &recs, Span span,
                Element &out)
{
    const coll_typeentry *entry = entryAt(ti, e);
    if (entry == nullptr)
        return errnum::kTooManyValues;
    const tsn_literal &lit = recs[static_cast<size_t>(span.first)];
    if (const int check = chktypes(entry->type, lit.lit_kind); check != 0)
        return check;
    if (!isNestedEntry(entry->type))
        return setvalptr(lit, *entry, typed, out);
    out.bytes.assign(kRefRoom + 8, 0);
    // The reference's padding follows its address: keep it on an 8-byte boundary of the buffer.
    char *ref = out.bytes.data() + (8 - reinterpret_cast<uintptr_t>(out.bytes.data()) % 8) % 8;
    int rc = 0;
    if (lit.lit_kind == TSN_LIT_NULL) {
        tsn_coll_null(ref);
    } else if (lit.lit_kind == TSN_LIT_HOSTCOLL || lit.lit_kind == TSN_LIT_HOSTROW) {
        rc = hostRef(lit, ref);
    } else if (isConstructor(lit.lit_kind)) {
        // The nested value is built in a temporary; its reference points at the temporary's data, so the
        // element is copied out of it before the temporary goes.
        coll_t temp{};
        rc = tempValue(ti, e, typed ? 1 : 0, temp);
        if (rc != 0)
            return rc;
        Records r{recs.data(), span.first + 1};
        rc = rowinsert(&temp, temp.cl_typeinfo, r, 1, lit.lit_kind == SQLT_ROW, 0);
        alignas(8) char pointerRef[kRefRoom];
        if (rc == 0)
            rc = nestedRef(&temp, pointerRef);
        if (rc == 0) {
            std::vector<char> inlineForm(static_cast<size_t>(temp.cl_datalen) + kRefRoom + 16, 0);
            char *at = inlineForm.data() + (8 - reinterpret_cast<uintptr_t>(inlineForm.data()) % 8) % 8;
            const int size = collcopy(pointerRef, at, nullptr, 0, TSN_REF_INLINE);
            if (size < 0) {
                rc = size;
            } else {
                const size_t offset = static_cast<size_t>(at - inlineForm.data());
                out.bytes = std::move(inlineForm);
                out.len = size;
                out.bytes.erase(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
            }
        }
        tsn_coll_free(&temp);
        return rc;
    } else {
        return errnum::kCollectionDiffers;
    }
    if (rc == 0) {
        const size_t offset = static_cast<size_t>(ref - out.bytes.data());
        out.bytes.erase(out.bytes.begin(), out.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        out.len = kRefRoom;
    }
    return rc;
}

} // namespace clvar

using namespace clvar;

namespace {

// The level of the fields a column list names: a ROW value's own fields, else those of its ROW elements.
int fieldLevel(const coll_t *value) { return isRowValue(value) ? 1 : 2; }

// The records of an INSERT with a column list rearranged into field order, the fields left out given
// NULL, wrapped into one ROW constructor.
int recordsInFieldOrder(const coll_t *value, const char *colnames, const std::vector<tsn_literal> &recs,
                        std::vector<tsn_literal> &out)
{
    const coll_typeinfo *ti = descriptionOf(value);
    const int level = fieldLevel(value);
    const std::vector<const char *> names = namesOf(colnames);
    int from = 0;
    int end = static_cast<int>(recs.size()) - 1;
    // A ROW constructor around the values stands for the values themselves.
    if (end > 0 && recs[0].lit_kind == SQLT_ROW && recs[static_cast<size_t>(end - 1)].lit_kind == TSN_LIT_CLOSE) {
        from = 1;
        end -= 1;
    }
    const std::vector<Span> spans = valueSpans(recs, from, end);
    std::vector<int> fieldOf(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        fieldOf[i] = fieldByName(ti, names[i], level);
        if (fieldOf[i] < 0)
            return errnum::kUnknownField;
    }
    if (spans.size() != names.size())
        return errnum::kValueCount;
    out.clear();
    out.push_back({nullptr, SQLT_ROW, 0, 0, 1});
    bool first = true;
    for (int f = 0; f < ti->ti_count; ++f) {
        if (tsn_ti_entry(ti, f)->level_no != level)
            continue;
        if (!first)
            out.push_back({nullptr, TSN_LIT_NEXTFIELD, 0, 0, 0});
        first = false;
        const auto named = std::find(fieldOf.begin(), fieldOf.end(), f);
        if (named == fieldOf.end()) {
            out.push_back({nullptr, TSN_LIT_NULL, 0, 0, 0});
            continue;
        }
        const Span span = spans[static_cast<size_t>(named - fieldOf.begin())];
        out.insert(out.end(), recs.begin() + span.first, recs.begin() + span.end);
    }
    out.push_back({nullptr, TSN_LIT_CLOSE, 0, 0, 0});
    out.push_back({nullptr, 0, 0, 0, 0});
    return 0;
}

} // namespace

extern "C" int tsn_rc_construct(coll_t *value, char *colnames, tsn_literal *records, int listpos)
{
    const coll_typeinfo *ti = descriptionOf(value);
    if (ti == nullptr)
        return errnum::kCollectionUntyped;
    const bool row = isRowValue(value);
    std::vector<tsn_literal> recs = copyRecords(records);
    if (colnames != nullptr && colnames[0] != '\0') {
        std::vector<tsn_literal> ordered;
        if (const int rc = recordsInFieldOrder(value, colnames, recs, ordered); rc != 0)
            return rc;
        recs = std::move(ordered);
    }
    // A ROW value's values come inside its ROW constructor (which lands on entry 0) or bare (on its fields).
    const bool wrapped = !recs.empty() && recs[0].lit_kind == SQLT_ROW;
    const int first = !row ? 1 : wrapped ? 0 : 1;
    if (const int rc = typecheck(ti, Records{recs.data(), 0}, first, row && !wrapped); rc != 0)
        return rc;
    Records r{recs.data(), 0};
    if (row) {
        // INSERT on a ROW value sets its fields: earlier ones go first.
        if (value->cl_cardinality > 0) {
            if (const int rc = tsn_coll_delete(value, nullptr, 1); rc != 0)
                return rc;
        }
        if (!r.atEnd() && r.cur().lit_kind == SQLT_ROW)
            ++r.pos;
        return rowinsert(value, ti, r, 1, true, 0);
    }
    return rowinsert(value, ti, r, 1, false, listpos);
}
