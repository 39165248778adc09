// Fuzz target for the DBDATE setting's old pattern and the C library date format's DBDATE text: any
// text gives a pattern that fits its 12 bytes or a refusal, never a write past the buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "genlib/datetime/dtfields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    char pattern[12];
    if (dt::oldDbdatePattern(text.c_str(), pattern) == 0 && std::strlen(pattern) >= sizeof pattern)
        std::abort();
    char dbdate[6];
    if (dt::dbdateOfFormat(text.c_str(), dbdate) != nullptr && std::strlen(dbdate) != 5)
        std::abort();
    return 0;
}
