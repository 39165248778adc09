// littlebytes.h: the numbers of the table images, written and read as little-endian bytes whatever the
// machine's byte order, so that an image means the same on every machine that reads it.
#ifndef TSN_ZODADO_CODETABLES_LITTLEBYTES_H
#define TSN_ZODADO_CODETABLES_LITTLEBYTES_H

#include <bit>
#include <cstring>
#include <string>
#include <type_traits>

namespace gl::multi {

template <typename Number> void putLittle(std::string *out, Number value)
{
    static_assert(std::is_unsigned_v<Number>);
    for (size_t i = 0; i < sizeof value; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The number at bytes in one load.
template <typename Number> Number readLittle(const unsigned char *bytes)
{
    static_assert(std::is_unsigned_v<Number>);
    Number value = 0;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof value == 8)
            value = __builtin_bswap64(value);
        else if constexpr (sizeof value == 4)
            value = __builtin_bswap32(value);
        else if constexpr (sizeof value == 2)
            value = __builtin_bswap16(value);
    }
    return value;
}

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLES_LITTLEBYTES_H
