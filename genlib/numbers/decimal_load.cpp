// Normalisation of decimal numbers: every producer of a dec_t ends here, so that digits, exponent range
// and the forms of zero and NULL hold one rule. Also the copy and the zero test.
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_limbs.h"

using tsn::decimal::clampedDigitCount;

extern "C" int decload(dec_t *d, int sign, int exponent, const unsigned char *digits, int count)
{
    return tsn::decimal::normalise(d, sign, exponent, digits, count);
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
