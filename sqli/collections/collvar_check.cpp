// Literal records against a value's type description: walking the description, names of fields, the
// type check of records, the value spans of a statement's records, and the comparison of descriptions.
#include <cstring>

#include "errnums.h"
#include "sqli/collections/collvar.h"

namespace clvar {

namespace {

// Matches a statement's literal records against a value's type description, which is a flat array
// of entries whose level_no gives the nesting. descriptionOf picks the description of a value and
// entryAt bounds-checks each access by index; the field functions translate between names,
// ordinals and entry indexes. typecheck then walks records and entries side by side, asking
// chktypes about each value. check_typeinfo compares two whole descriptions, which
// loadHostCollection uses to refuse a value that does not fit before the target is touched.
constexpr int kNoFit = errnum::kCollectionDiffers;  // -1818
constexpr int kTooManyValues = errnum::kTooManyValues;

// Length of a name without its trailing blanks.
int trimmed(const char *name, int len)
{
    while (len > 0 && name[len - 1] == ' ')
        --len;
    return len;
}

// Case counts, trailing blanks do not: "ab  " equals "ab", and a name of blanks equals an empty
// one.
bool sameName(const char *a, int alen, const char *b, int blen)
{
    alen = trimmed(a, alen);
    blen = trimmed(b, blen);
    return alen == blen && std::memcmp(a, b, static_cast<size_t>(alen)) == 0;
}

int entryNameLen(const coll_typeentry &e)
{
    // The stored length is held between 0 and the size of fieldname, so the comparison never reads
    // outside the array.
    const int n = e.fieldnmlen;
    return n < 0 ? 0 : n > static_cast<int>(sizeof e.fieldname) ? static_cast<int>(sizeof e.fieldname) : n;
}

} // namespace

coll_typeinfo *descriptionOf(const coll_t *value)
{
    if (value == nullptr)
        return nullptr;
    // A typed value goes by cl_typeinfo. Otherwise the server's description comes first and
    // cl_typeinfo is the fallback, so the result can still be null.
    if (value->cl_typed != 0 && value->cl_typeinfo != nullptr)
        return value->cl_typeinfo;
    return value->cl_svr_typeinfo != nullptr ? value->cl_svr_typeinfo : value->cl_typeinfo;
}

coll_typeentry *entryAt(const coll_typeinfo *ti, int i)
{
    // Null for an index out of range is an expected answer: typecheck passes -1 here once a ROW
    // has run out of fields.
    if (ti == nullptr || i < 0 || i >= ti->ti_count)
        return nullptr;
    return tsn_ti_entry(ti, i);
}

bool isRowValue(const coll_t *value)
{
    // Entry 0 describes the value itself. A collection whose elements are ROWs has its ROW entry
    // further down, so it does not count.
    const coll_typeentry *head = entryAt(descriptionOf(value), 0);
    return head != nullptr && (head->type & SQLT_TYPEMASK) == SQLT_ROW && head->level_no == 0;
}

int nextSibling(const coll_typeinfo *ti, int e)
{
    const coll_typeentry *at = entryAt(ti, e);
    if (at == nullptr)
        return -1;
    // Deeper entries belong to the subtree of e and are skipped; a shallower one ends the parent.
    // With levels 0,1,2,2,1 the sibling of entry 1 is entry 4, while entry 3 has none.
    for (int i = e + 1; i < ti->ti_count; ++i) {
        const int level = tsn_ti_entry(ti, i)->level_no;
        if (level == at->level_no)
            return i;
        if (level < at->level_no)
            return -1;
    }
    return -1;
}

int fieldByName(const coll_typeinfo *ti, const char *name, int level)
{
    const int len = static_cast<int>(std::strlen(name));
    // Entry 0 is the value itself, so the search starts at 1. Only the exact level matches, and
    // the first of equal names wins.
    for (int i = 1; ti != nullptr && i < ti->ti_count; ++i) {
        const coll_typeentry &e = *tsn_ti_entry(ti, i);
        if (e.level_no == level && sameName(e.fieldname, entryNameLen(e), name, len))
            return i;
    }
    return -1;
}

int fieldEntry(const coll_typeinfo *ti, int k)
{
    // k counts from 1 and covers only direct children of entry 0. The description must exist and
    // have an entry 0; a k beyond the last field gives -1.
    const int level = tsn_ti_entry(ti, 0)->level_no + 1;
    for (int i = 1, seen = 0; i < ti->ti_count; ++i) {
        if (tsn_ti_entry(ti, i)->level_no == level && ++seen == k)
            return i;
    }
    return -1;
}

int fieldOrdinal(const coll_typeinfo *ti, int f)
{
    // Inverse of fieldEntry for a direct field: with levels 0,1,2,2,1 entry 4 is field 2. An entry
    // inside a nested type yields the ordinal of the field that encloses it, so entry 3 gives 1.
    const int level = tsn_ti_entry(ti, 0)->level_no + 1;
    int n = 0;
    for (int i = 1; i <= f && i < ti->ti_count; ++i)
        n += tsn_ti_entry(ti, i)->level_no == level ? 1 : 0;
    return n;
}

std::vector<const char *> namesOf(const char *colnames)
{
    std::vector<const char *> names;
    // Names sit in slots of fixed width and an empty slot ends the list. The result points into
    // colnames and lives no longer than that buffer.
    for (const char *slot = colnames; slot != nullptr && slot[0] != '\0'; slot += TSN_CL_NAMESLOT)
        names.push_back(slot);
    return names;
}

int nameSlot(const char *colnames, const char *name, int len)
{
    const std::vector<const char *> names = namesOf(colnames);
    for (size_t i = 0; i < names.size(); ++i) {
        // A name may fill its slot with no terminator, hence the bounded length. The index
        // returned counts from 0, unlike the ordinals of fieldEntry.
        if (sameName(names[i], static_cast<int>(strnlen(names[i], TSN_CL_NAMESLOT)), name, len))
            return static_cast<int>(i);
    }
    return -1;
}

int chktypes(int entrytype, int kind)
{
    // These kinds pass against any entry at this point; their contents are not looked at here.
    if (kind == TSN_LIT_HOSTCOLL || kind == TSN_LIT_HOSTROW || kind == TSN_LIT_NULL)
        return 0;
    const int low = entrytype & SQLT_TYPEMASK;
    // A nested entry takes only its own constructor, so a ROW constructor against a SET entry does
    // not fit.
    if (isNestedEntry(low))
        return kind == low ? 0 : kNoFit;
    if (isConstructor(kind))
        return kNoFit;
    // Kinds from CTYPE_FIRST up are mapped to an SQL type first, so that the test below compares
    // like with like.
    const int sqlkind = kind >= CTYPE_FIRST ? rtosqltype(kind) : kind;
    const bool udtEntry = low == SQLT_UDTVAR || low == SQLT_UDTFIXED;
    const bool udtKind = sqlkind == SQLT_UDTVAR || sqlkind == SQLT_UDTFIXED;
    // Only the UDT side is decided here: both must be one or neither. An integer record against a
    // character entry therefore passes.
    return udtEntry == udtKind ? 0 : kNoFit;
}

int typecheck(const coll_typeinfo *ti, Records r, int e, bool row)
{
    // Recursion follows the constructors of the statement; each level consumes its closing record.
    struct Walk {
        const coll_typeinfo *ti;
        // Shared by reference through the recursion, so an outer level goes on at the record where
        // the inner one stopped.
        Records &r;
        int level(int e, bool row)
        {
            while (!r.atEnd()) {
                const tsn_literal &lit = r.cur();
                const int kind = lit.lit_kind;
                if (kind == TSN_LIT_CLOSE) {
                    ++r.pos;
                    return 0;
                }
                if (kind == TSN_LIT_NEXTFIELD || kind == TSN_LIT_SEPARATOR) {
                    // In a ROW a separator moves on to the next field; in a collection every
                    // element is checked against the same entry. Past the last field e becomes -1,
                    // and the next value then reports kTooManyValues.
                    if (row)
                        e = e >= 0 ? nextSibling(ti, e) : -1;
                    ++r.pos;
                    continue;
                }
                const coll_typeentry *entry = entryAt(ti, e);
                if (entry == nullptr)
                    return kTooManyValues;
                if (const int rc = chktypes(entry->type, kind); rc != 0)
                    return rc;
                ++r.pos;
                if (isConstructor(kind)) {
                    // The first child follows its parent directly in the array. For SET(ROW(a,b))
                    // the entries are SET, ROW, a, b: a ROW constructor at entry 1 recurses with
                    // entry 2, its separator moves to 3, and its closing record returns to entry
                    // 1.
                    if (const int rc = level(e + 1, kind == SQLT_ROW); rc != 0)
                        return rc;
                }
            }
            return 0;
        }
    };
    Walk walk{ti, r};
    return walk.level(e, row);
}

std::vector<tsn_literal> copyRecords(const tsn_literal *lit)
{
    std::vector<tsn_literal> out;
    for (int i = 0;; ++i) {
        // The end record is copied too, so the copy can be walked by the same rules. The input
        // must hold an end record, as nothing else stops the loop.
        out.push_back(lit[i]);
        if (Records::isEnd(lit[i]))
            return out;
    }
}

std::vector<Span> valueSpans(const std::vector<tsn_literal> &recs, int from, int end)
{
    std::vector<Span> spans;
    for (int i = from; i < end;) {
        const int kind = recs[static_cast<size_t>(i)].lit_kind;
        if (kind == TSN_LIT_NEXTFIELD || kind == TSN_LIT_SEPARATOR || kind == TSN_LIT_CLOSE) {
            ++i;
            continue;
        }
        int j = i + 1;
        if (isConstructor(kind)) {
            // A constructor and everything up to its matching close form one span [i, j). For
            // value, separator, ROW, value, close the spans are {0,1} and {2,5}. Without a close
            // the span runs to end.
            for (int depth = 1; j < end && depth > 0; ++j) {
                const int k = recs[static_cast<size_t>(j)].lit_kind;
                depth += isConstructor(k) ? 1 : k == TSN_LIT_CLOSE ? -1 : 0;
            }
        }
        spans.push_back({i, j});
        i = j;
    }
    return spans;
}

int check_typeinfo(const coll_typeinfo *want, const coll_typeinfo *got)
{
    // A missing description on either side counts as a fit, since there is nothing to compare.
    if (want == nullptr || got == nullptr)
        return 0;
    if (want->ti_count != got->ti_count)
        return kNoFit;
    for (int i = 0; i < want->ti_count; ++i) {
        const coll_typeentry &a = *tsn_ti_entry(want, i);
        const coll_typeentry &b = *tsn_ti_entry(got, i);
        // A nested type's length word says nothing of its values.
        const bool lengthDiffers = !isNestedEntry(a.type) && a.length != b.length;
        if ((a.type & SQLT_TYPEMASK) != (b.type & SQLT_TYPEMASK) || lengthDiffers ||
            !sameName(a.fieldname, entryNameLen(a), b.fieldname, entryNameLen(b)))
            return kNoFit;
    }
    return 0;
}

int loadHostCollection(const char *src, int size, coll_t *value, int has_length, int long_names)
{
    // A typed value is loaded twice: first into a temporary, whose description is compared, and
    // only then into the target. A misfit leaves the target unchanged.
    if (value->cl_typed != 0 && value->cl_typeinfo != nullptr) {
        coll_t incoming{};
        int rc = ldcollection_n(src, size, &incoming, has_length, long_names, 1, nullptr);
        if (rc == 0)
            rc = check_typeinfo(value->cl_typeinfo, incoming.cl_svr_typeinfo);
        // Freed before rc is looked at, so the temporary is released on failure as well.
        tsn_coll_free(&incoming);
        if (rc != 0)
            return rc;
    }
    return ldcollection_n(src, size, value, has_length, long_names, 1, nullptr);
}

} // namespace clvar
