// The packed decimal: the stored form of a dec_t in row buffers and its form on the wire.
//
// Byte 0 holds the sign in bit 7 and the excess-64 exponent (inverted for negative values); the digit
// bytes follow, most significant first, negative values in base-100 complement. NULL is all zero bytes;
// a reader takes any form that begins with two zero bytes for NULL.
#include <algorithm>
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_limbs.h"

namespace {

using namespace tsn::decimal;

constexpr int ExponentBias = 64;
constexpr unsigned char SignBit = 0x80;
constexpr int MaxLoadedDigits = DECSIZE + 1;

// The NULL test of every reader of the form: the first two bytes (the only one, in a one-byte form) zero.
bool readsAsNull(const unsigned char *buf, int len)
{
    return len < 1 || (buf[0] == 0 && (len == 1 || buf[1] == 0));
}

// decload of digits read from the stored form. A value of at most DECSIZE digits needs no rounding:
// its zero digits at both ends are dropped and the rest copied, the same as decload does, without
// decload's general work; anything else goes to decload.
int loadStored(dec_t *d, int sign, int exponent, const unsigned char *digits, int count)
{
    if (count > DECSIZE)
        return decload(d, sign, exponent, digits, count);
    int first, last;
    significantDigits(digits, count, &first, &last);
    exponent -= first;
    if (first == last || exponent < DECEXPMIN || exponent > DECEXPMAX)
        return decload(d, sign, exponent + first, digits, count);
    for (int i = first; i < last; ++i)
        d->digits[i - first] = digits[i];
    d->ndigits = static_cast<int16_t>(last - first);
    d->sign = static_cast<int16_t>(sign);
    d->exponent = static_cast<int16_t>(exponent);
    return 0;
}

} // namespace

extern "C" void deccomplement(unsigned char *bytes, int n)
{
    int i = n - 1;
    while (i >= 0 && bytes[i] == 0)
        --i;
    if (i < 0)
        return;
    bytes[i] = static_cast<unsigned char>(100 - bytes[i]);
    for (--i; i >= 0; --i)
        bytes[i] = static_cast<unsigned char>(99 - bytes[i]);
}

extern "C" int decstore(const dec_t *d, unsigned char *buf, int len)
{
    if (len <= 0)
        return 0;
    std::memset(buf, 0, static_cast<size_t>(len));
    if (isNull(*d))
        return 0;
    const int n = clampedDigitCount(*d);
    const int room = len - 1;
    int head = (d->exponent + ExponentBias) & 0x7F;
    unsigned char *digits = buf + 1;
    const int stored = std::min(n, room);
    for (int i = 0; i < stored; ++i)
        digits[i] = static_cast<unsigned char>(digitAt(*d, i));
    if (n > room && room > 0 && digitAt(*d, room) >= 50) {
        int i = room - 1;
        while (i >= 0 && digits[i] == 99)
            digits[i--] = 0;
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = 1;
            head = std::min(head + 1, 0x7F); // an overflow value has nowhere further to go
        }
    }
    if (d->sign == 0 && n > 0) {
        deccomplement(digits, room);
        buf[0] = static_cast<unsigned char>(head ^ 0x7F);
    } else {
        buf[0] = static_cast<unsigned char>(head | SignBit);
    }
    // A negative value at exponent 63 whose first digit is 99 would begin with the two zero bytes that
    // every reader of the form takes for NULL: it is refused rather than stored as something it is not.
    if (readsAsNull(buf, len)) {
        std::memset(buf, 0, static_cast<size_t>(len));
        return DEC_E_OVERFLOW;
    }
    return 0;
}

extern "C" void stdecimal(const dec_t *d, unsigned char *buf, int len)
{
    decstore(d, buf, len);
}

extern "C" int lddecimal(const unsigned char *buf, int len, dec_t *d)
{
    // Two leading zero bytes are NULL, as every writer and reader of the form has it (the writer refuses
    // the one kind of value that would begin so).
    if (readsAsNull(buf, len))
        return decload(d, DECPOSNULL, 0, nullptr, 0);

    const int room = len - 1;
    const int count = std::min(room, MaxLoadedDigits);
    unsigned char complemented[MaxLoadedDigits];
    const unsigned char *digits = buf + 1;
    const bool positive = (buf[0] & SignBit) != 0;
    int exponent;
    if (positive) {
        exponent = (buf[0] & 0x7F) - ExponentBias;
    } else {
        // Undo the complement over the whole digit field: its last nonzero byte may lie past the
        // digits that are kept.
        int last = room - 1;
        while (last >= 0 && buf[1 + last] == 0)
            --last;
        for (int i = 0; i < count; ++i) {
            if (i < last)
                complemented[i] = static_cast<unsigned char>(99 - buf[1 + i]);
            else if (i == last)
                complemented[i] = static_cast<unsigned char>(100 - buf[1 + i]);
            else
                complemented[i] = buf[1 + i];
        }
        digits = complemented;
        exponent = (~buf[0] & 0x7F) - ExponentBias;
    }
    return loadStored(d, positive ? 1 : 0, exponent, digits, count);
}
