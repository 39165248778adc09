/*
 * coll_equal.cpp: equality of two collection values. LIST and ROW compare in order; SET, MULTISET and
 * COLLECTION without regard to order, by sorting the elements on a key and comparing neighbours, or,
 * where keys cannot order the values, by matching the elements pair by pair. Elements are compared by
 * the caller's comparison function; nested values recursively.
 */
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/padstr.h"
#include "valexpr.h"

namespace tsn::coll {

// Turns stored bytes into a value record that the comparison functions can take. A nonzero result
// means that value must not be used.
int elementValue(const coll_typeentry &entry, char *bytes, int len, val_t &value)
{
    // elementFits only vouches for the smallest packed form of any precision, so packed types are
    // also checked against the size that this entry's own precision needs. Without the second test
    // a short element could be read past its end.
    const int low = lowType(entry.type);
    if (!elementFits(low, bytes, len) || (isPacked(low) && len < packedSize(entry.length)))
        return errnum::kCollectionInconsistent;
    value = val_t{};
    const int type = entry.type & 0x78FF;
    value.v_type = static_cast<int16_t>(type);
    ElementForm form;
    // For packed types rdataval is given the precision word from the entry, not the byte count;
    // other types get the byte count.
    return rdataval(bytes, type, isPacked(low) ? entry.length : len, &value);
}

bool sameExtendedValue(const val_t &a, const val_t &b)
{
    if (a.v_ind < 0 || b.v_ind < 0 || lowType(a.v_type) != lowType(b.v_type))
        return false;
    // Two values of length zero or less are equal without their data pointers being touched.
    return a.v_len == b.v_len && (a.v_len <= 0 || std::memcmp(a.v_data, b.v_data, static_cast<size_t>(a.v_len)) == 0);
}

namespace {

// One element during a comparison. bytes points at the element where the walk found it and is not
// owned, so neither collection may change while records of it are in use.
struct Record {
    uint32_t key;
    char *bytes;
    int len;
};

// Two work objects for nested elements, freed on every exit.
struct WorkPair {
    // Zeroed at the start because compareNested and the destructor both free these objects,
    // possibly before anything was loaded into them.
    coll_t a{}, b{};
    ~WorkPair()
    {
        tsn_coll_free(&a);
        tsn_coll_free(&b);
    }
};

void resetWork(coll_t &work)
{
    tsn_coll_free(&work);
}

// Loads both nested elements into the work objects and compares them as whole collections, which
// may recurse; each level of mi_tsn_coll_equal has its own WorkPair. The field numbers are 1-based
// for a ROW and 0 otherwise. The result is 0, -1 or an error, and since isnull is dropped here, a
// NULL nested value simply counts as different.
int compareNested(coll_t *ca, char *da, int fieldA, coll_t *cb, char *db, int fieldB, tsn_coll_cmp cmp, WorkPair &work)
{
    resetWork(work.a);
    resetWork(work.b);
    if (const int rc = tsn_coll_elem_coll(ca, &work.a, da, fieldA); rc != 0)
        return rc;
    if (const int rc = tsn_coll_elem_coll(cb, &work.b, db, fieldB); rc != 0)
        return rc;
    int isnull = 0;
    return mi_tsn_coll_equal(&work.a, &work.b, cmp, &isnull);
}

// Equality of two non-nested elements described by entry: 0 equal, -1 different, or an error.
int compareElements(const coll_typeentry &entry, char *da, int la, char *db, int lb, tsn_coll_cmp cmp, int arg)
{
    val_t a, b, result{};
    if (const int rc = elementValue(entry, da, la, a); rc != 0)
        return rc;
    if (const int rc = elementValue(entry, db, lb, b); rc != 0)
        return rc;
    // Extended types never reach the caller's comparison function; their stored bytes decide.
    if (isVarUdtType(lowType(entry.type)))
        return sameExtendedValue(a, b) ? 0 : -1;
    if (const int rc = cmp(kEqualOp, &a, &b, arg, &result); rc != 0)
        return rc;
    return isTrue(result) ? 0 : -1;
}

// Every element of both values, by reference; -1 when their counts differ.
int collectBoth(coll_t *a, coll_t *b, std::vector<Record> &ra, std::vector<Record> &rb)
{
    const std::pair<coll_t *, std::vector<Record> *> sides[] = {{a, &ra}, {b, &rb}};
    for (const auto &side : sides) {
        std::vector<Record> *out = side.second;
        const int rc = eachElement(side.first, [out](int, char *bytes, int len) {
            out->push_back(Record{0, bytes, len});
            return 0;
        });
        if (rc != 0)
            return rc;
    }
    return ra.size() == rb.size() ? 0 : -1;
}

// The sort only works if equal values get equal keys. Character data is therefore hashed over the
// length tsn_byleng gives, not the stored length. Where no such key exists, pairwise is set, and
// it applies to the whole comparison, not just to this element. Nested references lend the hash
// they carry, or 0 if null or unreadable.
uint32_t keyOf(int low, const Record &r, bool &pairwise)
{
    uint32_t h = 0;
    switch (low) {
    case SQLT_CHAR:
    case SQLT_VARCHAR:
    case SQLT_LVARCHAR: return static_cast<uint32_t>(tsn_hashpjw(r.bytes, tsn_byleng(r.bytes, r.len)));
    case SQLT_NCHAR:
    case SQLT_NVARCHAR: pairwise = true; return 0;
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
        if (r.len > 0 && (r.bytes[0] & 0x1) != 0)
            return 0;
        break;
    default:
        if (isNestedType(low)) {
            RefView view;
            return readRef(r.bytes, r.len, view, false) == 0 && !view.null ? view.hash : 0;
        }
        break;
    }
    tsn_calc_hval(r.bytes, r.len, &h);
    return h;
}

// Compares position by position and stops at the first difference or error. The description comes
// from a alone, which is enough because mi_tsn_coll_equal has already matched the types of both.
int orderedEqual(coll_t *a, coll_t *b, tsn_coll_cmp cmp, WorkPair &work)
{
    const bool row = isRowValue(a);
    std::vector<Record> ra, rb;
    if (const int rc = collectBoth(a, b, ra, rb); rc != 0)
        return rc;
    for (size_t i = 0; i < ra.size(); ++i) {
        // Each field of a ROW has its own entry, numbered from 1, whereas all elements of a LIST
        // share the one that 0 selects.
        const int n = row ? static_cast<int>(i) + 1 : 0;
        const coll_typeentry *e = elementEntry(a, n);
        if (e == nullptr)
            return errnum::kNoCollectionDescription;
        const int rc = isNestedType(e->type) ? compareNested(a, ra[i].bytes, n, b, rb[i].bytes, n, cmp, work)
                                             : compareElements(*e, ra[i].bytes, ra[i].len, rb[i].bytes, rb[i].len, cmp, 0);
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Neighbours with one key on one side that hold different values: 1, or 0, or an error.
int keysCollide(const coll_typeentry &e, std::vector<Record> &r, tsn_coll_cmp cmp)
{
    for (size_t i = 1; i < r.size(); ++i) {
        if (r[i].key != r[i - 1].key)
            continue;
        const int rc = compareElements(e, r[i - 1].bytes, r[i - 1].len, r[i].bytes, r[i].len, cmp, 0);
        if (rc == -1)
            return 1;
        if (rc != 0)
            return rc;
    }
    return 0;
}

// Tries the sorted comparison first and falls back to matching pairs, which costs up to the
// product of the two sizes. The caller may force the fallback through pairwise; a flag in the
// element entry, keyOf or a key collision can also bring it about.
int unorderedEqual(coll_t *a, coll_t *b, int low, bool pairwise, tsn_coll_cmp cmp, WorkPair &work)
{
    const coll_typeentry *e = elementEntry(a, 0);
    if (e == nullptr)
        return errnum::kNoCollectionDescription;
    // A copy, because the type is rewritten below for the comparisons and the collection's own
    // description must stay as it is.
    coll_typeentry entry = *e;
    if (low == SQLT_UDTVAR || low == SQLT_UDTFIXED) {
        pairwise = pairwise || (entry.flags & TSN_TI_PAIRWISE) != 0;
        entry.type = static_cast<int16_t>((entry.type & ~SQLT_TYPEMASK) | SQLT_UDTFIXED);
    }
    std::vector<Record> ra, rb;
    if (const int rc = collectBoth(a, b, ra, rb); rc != 0)
        return rc;
    for (auto *side : {&ra, &rb})
        for (Record &r : *side)
            r.key = keyOf(low, r, pairwise);
    const bool nested = isNestedType(low);
    if (!pairwise) {
        for (auto *side : {&ra, &rb}) {
            if (!side->empty())
                tsn_coll_qsort(side->data(), 0, static_cast<int>(side->size()) - 1);
        }
        // The sort leaves elements with one key in no particular order. If values x and y share a
        // key, one side may hold x, y and the other y, x, and comparing by position would wrongly
        // report a difference. Repeats of one value do no harm.
        for (auto *side : {&ra, &rb}) {
            const int rc = keysCollide(entry, *side, cmp);
            if (rc < 0)
                return rc;
            pairwise = pairwise || rc == 1;
        }
    }
    if (!pairwise) {
        for (size_t i = 0; i < ra.size(); ++i) {
            if (compareElements(entry, ra[i].bytes, ra[i].len, rb[i].bytes, rb[i].len, cmp, 0) != 0)
                return -1;
        }
        return 0;
    }
    // Each element of b can be used up once, so repeats are counted properly. With {1,1,2} against
    // {1,2,2}, the second 1 finds its only partner taken and the result is -1. As the sizes are
    // equal, finding a partner for every element of a is enough.
    std::vector<char> matched(rb.size(), 0);
    for (const Record &x : ra) {
        bool found = false;
        for (size_t j = 0; j < rb.size() && !found; ++j) {
            if (matched[j] != 0)
                continue;
            int rc;
            if (nested) {
                rc = compareNested(a, x.bytes, 0, b, rb[j].bytes, 0, cmp, work);
                if (rc != 0 && rc != -1)
                    return rc;
            } else {
                rc = compareElements(entry, x.bytes, x.len, rb[j].bytes, rb[j].len, cmp, 0);
            }
            found = rc == 0;
            matched[j] = found ? 1 : 0;
        }
        if (!found)
            return -1;
    }
    return 0;
}

} // namespace

} // namespace tsn::coll

using namespace tsn::coll;

extern "C" {

// Sorts records lo to hi, both inclusive, by ascending key; records must point at an array of
// Record. Records with equal keys may change their relative order.
void tsn_coll_qsort(void *records, int lo, int hi)
{
    auto *r = static_cast<Record *>(records);
    while (lo < hi) {
        // The key is copied because the swaps may move the record it came from.
        const uint32_t pivot = r[lo].key;
        int i = lo, j = hi;
        while (i <= j) {
            while (r[i].key < pivot)
                ++i;
            while (r[j].key > pivot)
                --j;
            // Equal keys are swapped as well, so both indexes always advance. Keys 3,1,2 with
            // pivot 3 become 2,1,3, leaving lo..1 and 2..hi to sort.
            if (i <= j)
                std::swap(r[i++], r[j--]);
        }
        // The smaller half recursively, the larger by the loop, so that the depth stays logarithmic.
        if (j - lo < hi - i) {
            tsn_coll_qsort(r, lo, j);
            lo = i;
        } else {
            tsn_coll_qsort(r, i, hi);
            hi = j;
        }
    }
}

// Compares the number of entries and their base types in order; lengths, names and flags are not
// looked at. A missing or empty description is an error, even when both sides are the same.
int tsn_coll_type_equal(coll_typeinfo *a, coll_typeinfo *b)
{
    if (a == nullptr || b == nullptr || a->ti_count <= 0 || a->ti_count != b->ti_count)
        return errnum::kCollectionKinds;
    for (int i = 0; i < a->ti_count; ++i) {
        if (lowType(tsn_ti_entry(a, i)->type) != lowType(tsn_ti_entry(b, i)->type))
            return errnum::kCollectionKinds;
    }
    return 0;
}

int collelmtcmp(int opcode, val_t *left, val_t *right, int arg, val_t *result)
{
    return excmp(opcode, left, right, result);
}

// Only the type comes from the caller; precision and the rest come from the element entry of
// coll_a, or are zero if it has none. coll_b plays no part.
int tsn_call_equal_func(int type, coll_t *coll_a, char *data_a, int len_a, coll_t *coll_b, char *data_b, int len_b,
                        tsn_coll_cmp cmp, int arg)
{
    coll_typeentry entry{};
    if (const coll_typeentry *e = elementEntry(coll_a, 0); e != nullptr)
        entry = *e;
    entry.type = static_cast<int16_t>(type);
    return compareElements(entry, data_a, len_a, data_b, len_b, cmp, arg);
}

// Returns 0 for equal, -1 for different and otherwise an error. isnull tells a -1 caused by a NULL
// operand from a real difference. The cheap tests on types, counts and hashes come first. Both
// arguments may be written to, since tsn_coll_hash stores its result in them.
int mi_tsn_coll_equal(coll_t *a, coll_t *b, tsn_coll_cmp cmp, int *isnull)
{
    *isnull = 0;
    if (isNull(a) || isNull(b)) {
        *isnull = 1;
        return -1;
    }
    if (const int rc = tsn_coll_type_equal(typeinfoInUse(a), typeinfoInUse(b)); rc != 0)
        return rc;
    if (a->cl_cardinality != b->cl_cardinality)
        return -1;
    if (const int rc = tsn_coll_hash(a); rc != 0)
        return rc;
    if (const int rc = tsn_coll_hash(b); rc != 0)
        return rc;
    const coll_typeinfo *ti = typeinfoInUse(a);
    const coll_typeentry *element = elementEntry(a, 0);
    const int low = element != nullptr ? lowType(element->type) : -1;
    const bool udt = low == SQLT_UDTVAR || low == SQLT_UDTFIXED;
    bool pairwise = low == SQLT_NCHAR || low == SQLT_NVARCHAR || isNestedType(low) ||
                    (udt && (tsn_ti_entry(ti, 0)->flags & TSN_TI_PAIRWISE) != 0);
    // Types for which equal values may still have different collection hashes. For CHAR,
    // tsn_coll_hash covers the full stored length, unlike keyOf.
    const bool hashesTell = !(low == SQLT_CHAR || low == SQLT_VARCHAR || low == SQLT_NCHAR || low == SQLT_NVARCHAR ||
                              (udt && element->xid == 1));
    // Only different hashes settle anything. The integers {1,6} and {2,5} both hash to 7 by XOR,
    // so equal hashes still need the full comparison.
    if (ti->ti_count == 2 && !pairwise && hashesTell && a->cl_hashvalue != b->cl_hashvalue)
        return -1;
    WorkPair work;
    const int kind = lowType(tsn_ti_entry(ti, 0)->type);
    if (kind == SQLT_LIST || kind == SQLT_ROW)
        return orderedEqual(a, b, cmp, work);
    return unorderedEqual(a, b, low, pairwise, cmp, work);
}

int tsn_coll_equal(coll_t *a, coll_t *b)
{
    int isnull = 0;
    return mi_tsn_coll_equal(a, b, collelmtcmp, &isnull);
}

} // extern "C"
