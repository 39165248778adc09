// Shared by the collection fuzz targets: everything a program does with a loaded collection value,
// its nested values included, down to a bounded depth.
#ifndef TSN_TESTS_FUZZ_SUPPORT_COLLECTION_WALK_H
#define TSN_TESTS_FUZZ_SUPPORT_COLLECTION_WALK_H

#include <cstdlib>
#include <vector>

#include "collection.h"

namespace fuzzcoll {

inline void walk(coll_t *coll, int depth)
{
    char *text = nullptr;
    if (tsn_cltypetostr(coll->cl_svr_typeinfo, 1, &text) == 0)
        std::free(text);
    tsn_coll_hash(coll);
    int isnull = 0;
    mi_tsn_coll_equal(coll, coll, collelmtcmp, &isnull);
    coll_cursor cursor;
    if (tsn_coll_open(coll, &cursor) != 0)
        return;
    coll_typeentry *field = nullptr;
    const bool row = tsn_coll_get_row_typeinfo(coll, 1, &field) == 0;
    for (int n = 1; n <= 64; ++n) {
        char *bytes = nullptr;
        int len = 0;
        if (tsn_coll_next(coll, &cursor, &bytes, &len) != 0)
            break;
        const int type = tsn_coll_row_elem_type(coll, row ? n : 0);
        if (depth > 0 && (type & 0xFF) >= SQLT_SET && (type & 0xFF) <= SQLT_COLLECTION) {
            coll_t nested{};
            if (tsn_coll_elem_coll(coll, &nested, bytes, row ? n : 0) == 0)
                walk(&nested, depth - 1);
            tsn_coll_free(&nested);
        }
    }
    tsn_coll_close(coll, &cursor);
}

// Walks the value, changes it (a delete and an update of the first element) and rebuilds it, and
// stores the result.
inline void exercise(coll_t *coll)
{
    walk(coll, 3);
    coll_cursor cursor;
    if (tsn_coll_open(coll, &cursor) != 0)
        return;
    char *first = nullptr;
    int len = 0;
    if (tsn_coll_next(coll, &cursor, &first, &len) == 0 && len >= 0 && len < 4096) {
        std::vector<char> copy(first, first + len);
        tsn_coll_update(coll, &cursor, copy.data(), len);
        tsn_coll_next(coll, &cursor, &(first = nullptr), &len);
        tsn_coll_delete(coll, &cursor, 0);
    }
    tsn_coll_close(coll, &cursor);
    if (tsn_coll_tuple(coll) == 0 && coll->cl_len >= 0 && coll->cl_len < (1 << 24)) {
        const coll_typeinfo *ti = coll->cl_svr_typeinfo;
        const size_t entries = ti != nullptr && ti->ti_count > 0 ? static_cast<size_t>(ti->ti_count) : 1;
        std::vector<char> out(4 + 136 + entries * 414 + 12 + static_cast<size_t>(coll->cl_len));
        stcollection(coll, out.data(), 1);
    }
}

} // namespace fuzzcoll

#endif // TSN_TESTS_FUZZ_SUPPORT_COLLECTION_WALK_H
