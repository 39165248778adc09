// Pairing of decimal digit characters into base-100 digit bytes and back.
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"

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
    // "00" to "99", two characters a digit byte; a malformed byte reads as 99.
    static constexpr char Pairs[201] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (int i = 0; i < n; ++i) {
        const unsigned v = bytes[i] > 99 ? 99u : bytes[i];
        std::memcpy(out, Pairs + 2 * v, 2);
        out += 2;
    }
    *out = '\0';
    return out;
}
