/*
 * coll_inpred.cpp: the IN test, whether a value is an element of a collection. It keeps a SET free of
 * duplicates; an update leaves the element under the cursor out of the search.
 */
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/collections/coll_internal.h"

using namespace tsn::coll;

extern "C" {

// Returns 0 when found and -1 when absent, unlike its caller tsn_coll_valuet_inpred, which
// translates both. A single work object takes each nested element in turn and is freed once after
// the walk.
int tsn_coll_nested_inpred(int type, coll_t *coll, val_t *value, int skip, tsn_coll_cmp cmp, int arg)
{
    coll_t work{};
    if (const int rc = elementObject(coll, skip, work); rc != 0)
        return rc;
    const int rc = eachElement(coll, [&](int n, char *bytes, int) {
        if (n == skip)
            return 0;
        if (const int err = tsn_coll_put_coll(&work, bytes); err != 0)
            return err;
        int isnull = 0;
        const int eq = mi_tsn_coll_equal(&value->v_coll, &work, cmp, &isnull);
        // The walk stops on any nonzero result, so "found" is passed as kCollectionFound, and
        // "different" must become 0 or the search would end at the first mismatch.
        return eq == 0 ? errnum::kCollectionFound : eq == -1 ? 0 : eq;
    });
    tsn_coll_free(&work);
    return rc == errnum::kCollectionFound ? 0 : rc == 0 ? -1 : rc;
}

// Returns kCollectionFound when the value is present, 0 when it is absent, -1 when the collection
// itself is NULL, and otherwise an error. The element numbered skip is passed over, so an update
// is not told that the value it replaces is a duplicate.
int tsn_coll_valuet_inpred(coll_t *coll, val_t *value, int skip, tsn_coll_cmp cmp, int arg)
{
    if (isNull(coll))
        return -1;
    if (coll->cl_cardinality == 0)
        return 0;
    const coll_typeentry *e = elementEntry(coll, 0);
    if (e == nullptr)
        return errnum::kNoCollectionDescription;
    if (isNestedType(e->type)) {
        const int rc = tsn_coll_nested_inpred(e->type, coll, value, skip, cmp, arg);
        return rc == 0 ? errnum::kCollectionFound : rc == -1 ? 0 : rc;
    }
    const bool extended = isVarUdtType(lowType(e->type));
    return eachElement(coll, [&](int n, char *bytes, int len) {
        if (n == skip)
            return 0;
        val_t element, result{};
        if (const int err = elementValue(*e, bytes, len, element); err != 0)
            return err;
        if (extended)
            return sameExtendedValue(*value, element) ? errnum::kCollectionFound : 0;
        if (const int err = cmp(kEqualOp, value, &element, arg, &result); err != 0)
            return err;
        return isTrue(result) ? errnum::kCollectionFound : 0;
    });
}

// Takes the candidate as stored bytes, turns it into a value record and leaves the search to
// tsn_coll_valuet_inpred, with the same results.
int tsn_coll_inpred(coll_t *coll, char *data, int len, int skip, tsn_coll_cmp cmp, int arg)
{
    if (isNull(coll))
        return -1;
    if (coll->cl_cardinality == 0)
        return 0;
    const coll_typeentry *e = elementEntry(coll, 0);
    if (e == nullptr)
        return errnum::kNoCollectionDescription;
    if (!isNestedType(e->type)) {
        val_t probe;
        if (const int rc = elementValue(*e, data, len, probe); rc != 0)
            return rc;
        const int rc = tsn_coll_valuet_inpred(coll, &probe, skip, cmp, arg);
        return rc == kNoMore ? 0 : rc;
    }
    // A null reference, marked by 1 in its third byte, is reported as absent without a search. A
    // negative len means the length is unknown, so only a given length is checked before that byte
    // is read.
    if (data == nullptr || (len >= 0 && len < 3) || data[2] == 1)
        return 0;
    coll_t probe{};
    if (const int rc = elementObject(coll, skip, probe); rc != 0)
        return rc;
    const coll_typeinfo *ti = typeinfoInUse(&probe);
    int rc = tsn_coll_put_coll(&probe, data);
    if (rc == 0) {
        val_t value{};
        // A bytewise copy that shares the memory probe owns. So probe must outlive the search, and
        // only probe is freed, once, whether or not the steps before it succeeded.
        std::memcpy(&value.v_coll, &probe, sizeof probe);
        value.v_type = static_cast<int16_t>(e->type & 0x78FF);
        value.v_xid = entryOf(ti, 0) != nullptr ? entryOf(ti, 0)->xid : 0;
        rc = tsn_coll_valuet_inpred(coll, &value, skip, cmp, arg);
    }
    tsn_coll_free(&probe);
    return rc;
}

} // extern "C"
