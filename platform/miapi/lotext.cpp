// The text form of a large-object handle: its 72 bytes as 144 hexadecimal digits, lower case when
// written; either case is read, and nothing else.
#include <cstdlib>
#include <cstring>

#include "mi.h"
#include "oslib/storedforms/hexdigit.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr size_t kTextLength = 2 * MI_LO_SIZE;

} // namespace

extern "C" {

char *mi_lo_to_string(const mi_lo *handle)
{
    if (handle == nullptr)
        return nullptr;
    auto *text = static_cast<char *>(std::malloc(kTextLength + 1));
    if (text == nullptr)
        return nullptr;
    for (size_t i = 0; i < MI_LO_SIZE; ++i) {
        text[2 * i] = kDigits[handle->lo_bytes[i] >> 4];
        text[2 * i + 1] = kDigits[handle->lo_bytes[i] & 0xF];
    }
    text[kTextLength] = '\0';
    return text;
}

mi_lo *mi_lo_from_string(const char *text)
{
    if (text == nullptr || strnlen(text, kTextLength + 1) != kTextLength)
        return nullptr;
    mi_lo handle;
    for (size_t i = 0; i < MI_LO_SIZE; ++i) {
        const int high = tsn::oslib::hexDigitValue(text[2 * i]);
        const int low = tsn::oslib::hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return nullptr;
        handle.lo_bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    auto *copy = static_cast<mi_lo *>(std::malloc(sizeof(mi_lo)));
    if (copy != nullptr)
        *copy = handle;
    return copy;
}

} // extern "C"
