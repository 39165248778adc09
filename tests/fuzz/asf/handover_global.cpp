// Fuzz target for the global data that an executed program reads from the pipe named by ASF_G: one
// whole record of seven words is taken, anything else is refused.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "asf/al/handover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact copy, so that a read past the bytes is seen.
    std::vector<char> bytes(data, data + size);
    asfglbctl glb{};
    const int32_t n = size > HO_BLOCK_MAX ? HO_BLOCK_MAX : static_cast<int32_t>(size);
    if (hoTakeGlob(bytes.data(), n, &glb) == 0 && n != HO_GLOB_LEN)
        abort();
    return 0;
}
