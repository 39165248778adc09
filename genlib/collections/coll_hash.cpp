/*
 * coll_hash.cpp: the hash of a whole collection value, kept in cl_hashvalue, sent inside nested
 * references and used as a quick inequality test; and the two byte hashes it is made of.
 */
#include "genlib/collections/coll_internal.h"

#include "errnums.h"

using namespace tsn::coll;

extern "C" {

// Stops at len or at the first zero byte, and returns 0 to 210. For "ab", h goes from 97 to 97 *
// 16 + 98 = 1650, and 1650 % 211 gives 173.
int tsn_hashpjw(const char *data, int len)
{
    if (len <= 0)
        return 0;
    uint32_t h = 0;
    for (int i = 0; i < len && data[i] != 0; ++i) {
        // Bytes from 0x80 up are added as negative numbers, so the result does not depend on
        // whether the platform's char is signed.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(data[i])));
        if (const uint32_t g = h & 0xF0000000u; g != 0) {
            h ^= g >> 24;
            h ^= g;
        }
    }
    return static_cast<int>(h % 211);
}

// XORs into *h without clearing it, so the caller must initialise it and can accumulate several
// elements. Six bytes count as one word plus a second word padded with two zero bytes.
void tsn_calc_hval(const char *data, int len, uint32_t *h)
{
    int i = 0;
    for (; i + 4 <= len; i += 4)
        *h ^= static_cast<uint32_t>(ldlong(data + i));
    if (i < len) {
        char tail[4] = {0, 0, 0, 0};
        for (int k = 0; i + k < len; ++k)
            tail[k] = data[i + k];
        *h ^= static_cast<uint32_t>(ldlong(tail));
    }
}

// XOR makes the result independent of element order, as a SET needs; it also means that two equal
// elements cancel out. The TSN_COLL_HASHED flag makes later calls return at once, so code that
// changes the elements must clear it.
int tsn_coll_hash(coll_t *coll)
{
    if (isNull(coll) || coll->cl_cardinality == 0) {
        coll->cl_hashvalue = 0;
        coll->cl_flags |= TSN_COLL_HASHED;
        return 0;
    }
    if ((coll->cl_flags & TSN_COLL_HASHED) != 0)
        return 0;
    const uint32_t previous = coll->cl_hashvalue;
    uint32_t h = 0;
    int missing = 0;
    const int rc = eachElement(coll, [&](int n, char *bytes, int len) {
        const coll_typeentry *e = elementEntry(coll, n);
        if (e == nullptr) {
            missing = errnum::kNoCollectionDescription;
            return 0;
        }
        switch (lowType(e->type)) {
        case SQLT_CHAR:
        case SQLT_VARCHAR:
        case SQLT_NCHAR:
        case SQLT_NVARCHAR:
        case SQLT_LVARCHAR: h ^= static_cast<uint32_t>(tsn_hashpjw(bytes, len)); break;
        case SQLT_SET:
        case SQLT_MULTISET:
        case SQLT_LIST:
        case SQLT_ROW: {
            RefView view;
            if (readRef(bytes, len, view, false) == 0 && !view.null)
                h ^= view.hash;
            break;
        }
        case SQLT_UDTVAR:
        case SQLT_UDTFIXED:
            if (len >= 5 && bytes[0] != 1)
                tsn_calc_hval(bytes + 5, len - 5, &h);
            break;
        default: tsn_calc_hval(bytes, len, &h); break;
        }
        return 0;
    });
    if (rc != 0) {
        // After a failed walk the flag stays unset, so the next call computes the hash again.
        coll->cl_hashvalue = previous;
        return rc;
    }
    coll->cl_hashvalue = h;
    coll->cl_flags |= TSN_COLL_HASHED;
    return missing;
}

} // extern "C"
