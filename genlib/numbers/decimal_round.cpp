// Rounding and truncation of decimal numbers to a number of decimal places, and the precision words
// (significant digits and scale) that describe a value.
#include <algorithm>

#include "decimal.h"
#include "genlib/numbers/decimal_limbs.h"

namespace {

using namespace tsn::decimal;

// Places beyond these limits act like them: no value has digits there, and the bound keeps the
// arithmetic on scale free of overflow.
constexpr int ScaleLimit = 300;

int boundedScale(int scale)
{
    return std::clamp(scale, -ScaleLimit, ScaleLimit);
}

int floorHalf(int x)
{
    return x >= 0 ? x / 2 : -((1 - x) / 2);
}

void setZero(dec_t *d)
{
    decload(d, 1, 0, nullptr, 0);
}

} // namespace

extern "C" void dectrunc(dec_t *d, int scale)
{
    if (isNull(*d))
        return;
    scale = boundedScale(scale);
    const int n = clampedDigitCount(*d);
    const int keep = d->exponent + floorHalf(scale + 1);
    if (keep > n)
        return;
    if (keep <= 0) {
        setZero(d);
        return;
    }
    int count = keep;
    if (scale & 1) {
        // An odd scale ends inside the last kept base-100 digit: its units decimal goes.
        d->digits[count - 1] = static_cast<uint8_t>(d->digits[count - 1] - d->digits[count - 1] % 10);
    }
    while (count > 0 && d->digits[count - 1] == 0)
        --count;
    if (count == 0) {
        setZero(d);
        return;
    }
    d->ndigits = static_cast<int16_t>(count);
}

extern "C" void decround(dec_t *d, int scale)
{
    if (isNull(*d))
        return;
    scale = boundedScale(scale);
    if (scale >= 2 * (clampedDigitCount(*d) - d->exponent))
        return;
    // Half a unit of the last kept place, with d's sign: rounding is half away from zero.
    dec_t half;
    half.sign = static_cast<int16_t>(d->sign == 0 ? 0 : 1);
    half.ndigits = 1;
    half.digits[0] = (scale & 1) ? 5 : 50;
    half.exponent = static_cast<int16_t>(-(scale & ~1) / 2);
    decadd(d, &half, d); // an overflow keeps its digits at exponent 63; truncation still applies
    dectrunc(d, scale);
}

extern "C" int dec2prec(const dec_t *d)
{
    const int n = clampedDigitCount(*d);
    if (isNull(*d) || n == 0)
        return 0;
    const int lastIsTens = d->digits[n - 1] % 10 == 0 ? 1 : 0;
    const int scale = 2 * (n - d->exponent) - lastIsTens;
    const int precision = 2 * n - lastIsTens - (d->digits[0] < 10 ? 1 : 0);
    if (scale >= 0)
        return PRECMAKE(precision, scale);
    return PRECMAKE(precision - scale, 0);
}

extern "C" int decprec(const dec_t *d)
{
    const int word = dec2prec(d);
    const int precision = PRECTOT(word), scale = PRECDEC(word);
    return PRECMAKE(std::max(precision, scale), scale);
}

extern "C" int chkprec(dec_t *d, int precword)
{
    const int precision = PRECTOT(precword), scale = PRECDEC(precword);
    int word = dec2prec(d);
    int digits = PRECTOT(word), valueScale = PRECDEC(word);
    if (scale == DECUNKNOWN) {
        // A floating DECIMAL keeps its precision in significant digits.
        if (digits > precision)
            decround(d, precision + valueScale - digits);
        return 0;
    }
    if (valueScale > scale) {
        decround(d, scale);
        word = decprec(d);
        digits = PRECTOT(word);
        valueScale = PRECDEC(word);
    } else if (digits < valueScale) {
        digits = valueScale;
    }
    return precision - scale < digits - valueScale ? -1 : 0;
}
