// CHAR and VARCHAR stored forms: CHAR is a blank-padded field without a NUL, VARCHAR a length byte and
// the data. Loads produce NUL-terminated strings.

#include "oslib/storedforms/byteorder.h"
#include "oslib/storedforms/padstr.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int kVarcharMaxLength = 255; // what the one-byte length can hold
constexpr char kBlank = ' ';
}

extern "C" {

void ldchar(const char *src, int n, char *dst)
{
    int len = tsn_byleng(src, n);
    std::memmove(dst, src, static_cast<size_t>(len)); // src and dst may be the same buffer
    dst[len] = '\0';
}

void stchar(const char *src, char *dst, int n)
{
    if (n <= 0)
        return;
    int len = src ? stnleng(src, n) : 0;
    std::memcpy(dst, src ? src : "", static_cast<size_t>(len));
    std::memset(dst + len, kBlank, static_cast<size_t>(n - len));
}

void ldvarchar(const char *src, int n, char *dst)
{
    int len = std::min(static_cast<int>(static_cast<unsigned char>(src[0])), std::max(n, 0));
    std::memmove(dst, src + 1, static_cast<size_t>(len));
    dst[len] = '\0';
}

void stvarchar(const char *src, char *dst, int n)
{
    if (!src) {
        dst[0] = 1;
        dst[1] = 0;
        return;
    }
    // The length byte names only bytes that are in the field, and never wraps past 255.
    int field = std::max(n, 0);
    int len = stnleng(src, field);
    dst[0] = static_cast<char>(std::min(len, kVarcharMaxLength));
    std::memcpy(dst + 1, src, static_cast<size_t>(len));
    std::memset(dst + 1 + len, kBlank, static_cast<size_t>(field - len));
}

} // extern "C"
