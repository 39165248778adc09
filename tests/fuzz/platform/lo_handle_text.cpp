// Fuzz target for the text form of large-object handles: any text is read as a handle; text that is read
// must be 144 hexadecimal digits and print as the same digits in lower case, and that print must be read
// again as the same handle; text that is refused gives no handle.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mi.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isHandleText(const std::string &text)
{
    if (text.size() != 2 * MI_LO_SIZE)
        return false;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    mi_lo *handle = mi_lo_from_string(text.c_str());
    require((handle != nullptr) == isHandleText(text));
    if (handle == nullptr)
        return 0;
    char *printed = mi_lo_to_string(handle);
    require(printed != nullptr);
    std::string lower = text;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    require(lower == printed);
    mi_lo *again = mi_lo_from_string(printed);
    require(again != nullptr && std::memcmp(again, handle, sizeof(mi_lo)) == 0);
    mi_free(again);
    mi_free(printed);
    mi_free(handle);
    return 0;
}
