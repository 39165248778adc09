// Pairing of decimal digit characters into base-100 digit bytes and back.
#include "decimal.h"
#include "genlib/decimal_internal.h"

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

extern "C" int dec2to1(const char *text, unsigned char *out, int odd)
{
    // 32 digit positions fill 16 bytes; with odd set the first position is the implied leading zero.
    int positions = odd ? 1 : 0;
    int count = 0;
    const char *p = text;
    while (positions < 2 * DECSIZE && isDigit(*p)) {
        if (positions % 2 == 0) {
            out[count++] = static_cast<unsigned char>((*p - '0') * 10);
        } else {
            if (count == 0)
                out[count++] = 0;
            out[count - 1] = static_cast<unsigned char>(out[count - 1] + (*p - '0'));
        }
        ++positions;
        ++p;
    }
    return count;
}

extern "C" char *dec1to2(const unsigned char *bytes, int n, char *out)
{
    for (int i = 0; i < n; ++i) {
        unsigned v = bytes[i] > 99 ? 99u : bytes[i];
        *out++ = static_cast<char>('0' + v / 10);
        *out++ = static_cast<char>('0' + v % 10);
    }
    *out = '\0';
    return out;
}
