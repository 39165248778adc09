// Fuzz target: the stored (row-buffer) form of a collection value, total length first. The first byte
// chooses the identifier width; the value is loaded, walked with its nested values, changed, rebuilt
// and stored again.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/collection_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    coll_t coll{};
    const char *form = reinterpret_cast<const char *>(data + 1);
    if (ldcollection_n(form, static_cast<int>(size - 1), &coll, 1, data[0] & 1, 1, nullptr) == 0)
        fuzzcoll::exercise(&coll);
    tsn_coll_free(&coll);
    return 0;
}
