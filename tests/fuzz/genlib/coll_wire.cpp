// Fuzz target: a collection value as the message stream carries it, without a length word. The first
// byte chooses the identifier width (bit 0) and the short form (bit 1) with one of the descriptions a
// program supplies (bits 2-3); the value is loaded, walked, changed, rebuilt and stored again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/collection_walk.h"

namespace {

// LIST of INTEGER, SET of VARCHAR(20), ROW(INTEGER, LIST(VARCHAR(20))), MULTISET of SET of INTEGER.
coll_typeinfo *description(int which)
{
    static const int16_t kShapes[4][4][2] = {
        {{SQLT_LIST, 0}, {SQLT_INTEGER, 1}, {-1, 0}, {-1, 0}},
        {{SQLT_SET, 0}, {SQLT_VARCHAR, 1}, {-1, 0}, {-1, 0}},
        {{SQLT_ROW, 0}, {SQLT_INTEGER, 1}, {SQLT_LIST, 1}, {SQLT_VARCHAR, 2}},
        {{SQLT_MULTISET, 0}, {SQLT_SET, 1}, {SQLT_INTEGER, 2}, {-1, 0}},
    };
    int count = 0;
    while (count < 4 && kShapes[which][count][0] >= 0)
        ++count;
    auto *ti = static_cast<coll_typeinfo *>(std::calloc(1, sizeof(coll_typeinfo) + count * sizeof(coll_typeentry)));
    ti->ti_count = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        coll_typeentry *e = tsn_ti_entry(ti, i);
        e->seqno = static_cast<int16_t>(i);
        e->type = kShapes[which][i][0];
        e->level_no = kShapes[which][i][1];
        e->length = static_cast<int16_t>(e->type == SQLT_INTEGER ? 4 : e->type == SQLT_VARCHAR ? 20 : 0);
    }
    return ti;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const bool shortForm = (data[0] & 2) != 0;
    coll_typeinfo *ti = shortForm ? description((data[0] >> 2) & 3) : nullptr;
    coll_t coll{};
    const char *form = reinterpret_cast<const char *>(data + 1);
    if (ldcollection_n(form, static_cast<int>(size - 1), &coll, 0, data[0] & 1, shortForm ? 2 : 1, ti) == 0)
        fuzzcoll::exercise(&coll);
    tsn_coll_free(&coll);
    std::free(ti);
    return 0;
}
