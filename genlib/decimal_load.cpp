// Normalisation of decimal numbers: every producer of a dec_t ends here, so that digits, exponent range
// and the forms of zero and NULL hold one rule. Also the copy and the zero test.
#include <algorithm>
#include <cstring>

#include "decimal.h"
#include "genlib/decimal_limbs.h"

using tsn::decimal::clampedDigitCount;

extern "C" int decload(dec_t *d, int sign, int exponent, const unsigned char *digits, int count)
{
    if (sign == DECPOSNULL) {
        d->sign = DECPOSNULL;
        d->exponent = 0;
        d->ndigits = 0;
        return 0;
    }
    if (count < 0 || digits == nullptr)
        count = 0;
    int first = 0;
    while (first < count && digits[first] == 0)
        ++first;
    int last = count;
    while (last > first && digits[last - 1] == 0)
        --last;
    if (first == last) {
        d->sign = 1;
        d->exponent = DECEXPMIN;
        d->ndigits = 0;
        return 0;
    }
    exponent -= first;

    // Work on a copy: the source may be the destination's own digits.
    unsigned char kept[DECSIZE];
    int n = last - first;
    if (n > DECSIZE) {
        std::memcpy(kept, digits + first, DECSIZE);
        // Only the 17th digit decides; anything after it is ignored.
        bool roundUp = digits[first + DECSIZE] >= 50;
        n = DECSIZE;
        if (roundUp) {
            int i = DECSIZE - 1;
            while (i >= 0 && kept[i] == 99)
                kept[i--] = 0;
            if (i >= 0) {
                ++kept[i];
            } else {
                kept[0] = 1;
                n = 1;
                ++exponent;
            }
        }
        while (n > 1 && kept[n - 1] == 0)
            --n;
    } else {
        std::memcpy(kept, digits + first, static_cast<size_t>(n));
    }
    std::memcpy(d->digits, kept, static_cast<size_t>(n));
    d->ndigits = static_cast<int16_t>(n);
    d->sign = static_cast<int16_t>(sign == 0 ? 0 : 1);

    if (exponent < DECEXPMIN) {
        d->exponent = DECEXPMIN;
        return DEC_E_UNDERFLOW;
    }
    if (exponent > DECEXPMAX) {
        d->exponent = DECEXPMAX + 1;
        return DEC_E_OVERFLOW;
    }
    d->exponent = static_cast<int16_t>(exponent);
    return 0;
}

extern "C" void deccopy(const dec_t *src, dec_t *dst)
{
    if (src == dst)
        return;
    int n = clampedDigitCount(*src);
    dst->exponent = src->exponent;
    dst->sign = src->sign;
    dst->ndigits = static_cast<int16_t>(n);
    std::memmove(dst->digits, src->digits, static_cast<size_t>(n));
}

extern "C" int dec_is_zero(const dec_t *d)
{
    return d->ndigits <= 0 && d->exponent == DECEXPMIN ? 1 : 0;
}
