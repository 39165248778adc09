// Conversions between INT8 values and 16- and 32-bit integers, 64-bit file offsets, decimal numbers
// and floating-point numbers.
//
// The decimal and floating-point conversions work on the exact values: a dec_t loses its fraction
// (towards zero), a large double is first rounded to the digits a FLOAT shows (17 significant, 16 under
// TSN_USE_PREC_16) and then to an integer half away from zero, an INT8 becomes the nearest double.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_limbs.h"
#include "genlib/numbers/int8_internal.h"
#include "int8.h"

using namespace tsn::int8;

namespace {

constexpr int32_t Int4Null = INT32_MIN;
constexpr int SmallintNull = -32768;
constexpr int SmallintMax = 32767;
constexpr double DirectLimit = 2147483648.0; // doubles below 2^31 in magnitude convert directly
constexpr int IntegerDigitsMax = 10;         // base-100 digits of the largest magnitude

// Integer part of a non-NULL dec_t as a magnitude; false when it reaches 2^63.
bool decimalMagnitude(const dec_t &d, uint64_t *out)
{
    const int n = tsn::decimal::clampedDigitCount(d);
    if (n == 0 || d.exponent <= 0) {
        *out = 0;
        return true;
    }
    if (d.exponent > IntegerDigitsMax)
        return false;
    unsigned __int128 v = 0;
    for (int i = 0; i < d.exponent; ++i)
        v = v * 100 + (i < n ? tsn::decimal::digitAt(d, i) : 0);
    if (v >= MagnitudeLimit)
        return false;
    *out = static_cast<uint64_t>(v);
    return true;
}

bool isAllOnes(const void *p, size_t n)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] != 0xFF)
            return false;
    return true;
}

} // namespace

extern "C" int tsn_int8cvlong(int32_t l, tsn_int8_t *v)
{
    if (l == Int4Null) {
        setNull(v);
        return 0;
    }
    *v = make(l < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(l)) : static_cast<uint64_t>(l), l < 0);
    return 0;
}

extern "C" int tsn_int8tolong(const tsn_int8_t *v, int32_t *l)
{
    if (isNull(*v)) {
        *l = Int4Null;
        return 0;
    }
    const uint64_t m = magnitude(*v);
    if (m >= (uint64_t{1} << 31))
        return INT8_E_OVERFLOW;
    *l = isNegative(*v) ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
    return 0;
}

extern "C" int tsn_int8toint4(const tsn_int8_t *v, int32_t *l)
{
    return tsn_int8tolong(v, l);
}

extern "C" int tsn_int8cvint(int i, tsn_int8_t *v)
{
    if (i == SmallintNull || i == INT32_MIN) {
        setNull(v);
        return 0;
    }
    return tsn_int8cvlong(i, v);
}

extern "C" int tsn_int8toint(const tsn_int8_t *v, int *i)
{
    if (isNull(*v)) {
        *i = SmallintNull;
        return 0;
    }
    const uint64_t m = magnitude(*v);
    if (m > SmallintMax)
        return INT8_E_SMALLINT;
    *i = isNegative(*v) ? -static_cast<int>(m) : static_cast<int>(m);
    return 0;
}

extern "C" int tsn_int8toint2(const tsn_int8_t *v, int16_t *s)
{
    int i = 0;
    const int rc = tsn_int8toint(v, &i);
    if (rc == 0)
        *s = static_cast<int16_t>(i);
    return rc;
}

extern "C" int tsn_int8high(const tsn_int8_t *v, int32_t *w)
{
    *w = isNull(*v) ? Int4Null : static_cast<int32_t>(v->words[1]);
    return 0;
}

extern "C" int tsn_int8low(const tsn_int8_t *v, int32_t *w)
{
    *w = isNull(*v) ? Int4Null : static_cast<int32_t>(v->words[0]);
    return 0;
}

extern "C" int int8totsnm_off_t(const tsn_int8_t *v, int64_t *off)
{
    if (isNull(*v)) {
        *off = Int4Null;
        return 0;
    }
    if (v->words[1] & 0x80000000u)
        return INT8_E_OVERFLOW;
    const int64_t m = static_cast<int64_t>(magnitude(*v));
    *off = isNegative(*v) ? -m : m;
    return 0;
}

extern "C" int int8cvtsnm_off_t(int64_t off, tsn_int8_t *v)
{
    if (off == Int4Null) {
        setNull(v);
        return 0;
    }
    if (off == INT64_MIN)
        return INT8_E_OVERFLOW; // its magnitude, 2^63, has no INT8 form
    *v = make(off < 0 ? static_cast<uint64_t>(-off) : static_cast<uint64_t>(off), off < 0);
    return 0;
}

extern "C" int tsn_int8cvdec(dec_t *d, tsn_int8_t *v)
{
    if (d->sign == DECPOSNULL) {
        setNull(v);
        return 0;
    }
    // The caller's value keeps only its integer part (normalised, so that a cut to nothing is zero).
    const int n = tsn::decimal::clampedDigitCount(*d);
    const int keep = d->exponent <= 0 ? 0 : (d->exponent < n ? d->exponent : n);
    decload(d, d->sign, d->exponent, d->digits, keep);
    uint64_t m = 0;
    if (!decimalMagnitude(*d, &m))
        return INT8_E_OVERFLOW;
    *v = make(m, m != 0 && d->sign == 0);
    return 0;
}

extern "C" int tsn_int8todec(const tsn_int8_t *v, dec_t *d)
{
    if (isNull(*v))
        return decload(d, DECPOSNULL, 0, nullptr, 0);
    uint64_t m = magnitude(*v);
    uint8_t digits[IntegerDigitsMax];
    for (int i = IntegerDigitsMax - 1; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(m % 100);
        m /= 100;
    }
    return decload(d, isNegative(*v) ? 0 : 1, IntegerDigitsMax, digits, IntegerDigitsMax);
}

extern "C" int deccvint8(const tsn_int8_t *v, dec_t *d)
{
    return tsn_int8todec(v, d);
}

extern "C" int tsn_int8cvdbl(double x, tsn_int8_t *v)
{
    // The NULL pattern is a NaN, so it is recognised before the finiteness test.
    if (isAllOnes(&x, sizeof x)) {
        setNull(v);
        return 0;
    }
    if (!std::isfinite(x))
        return INT8_E_NOTFINITE;
    if (std::fabs(x) < DirectLimit) {
        *v = make(static_cast<uint64_t>(std::fabs(x)), x < 0);
        return 0;
    }
    dec_t d;
    if (deccvdbl(x, &d) != 0)
        return INT8_E_OVERFLOW;
    decround(&d, 0);
    uint64_t m = 0;
    if (!decimalMagnitude(d, &m))
        return INT8_E_OVERFLOW;
    *v = make(m, x < 0);
    return 0;
}

extern "C" int tsn_int8cvflt(double x, tsn_int8_t *v)
{
    const float f = static_cast<float>(x);
    if (std::isnan(x) && isAllOnes(&f, sizeof f)) {
        setNull(v);
        return 0;
    }
    return tsn_int8cvdbl(x, v);
}

extern "C" int tsn_int8todbl(const tsn_int8_t *v, double *x)
{
    if (isNull(*v)) {
        std::memset(x, 0xFF, sizeof *x);
        return 0;
    }
    // A 64-bit integer converts to the nearest double, as its decimal text would.
    const double m = static_cast<double>(magnitude(*v));
    *x = isNegative(*v) ? -m : m;
    return 0;
}

extern "C" int tsn_int8toflt(const tsn_int8_t *v, float *f)
{
    if (isNull(*v)) {
        std::memset(f, 0xFF, sizeof *f);
        return 0;
    }
    double x = 0.0;
    if (tsn_int8todbl(v, &x) != 0)
        return INT8_E_SMALLFLOAT;
    const double a = std::fabs(x);
    if (a != 0.0 && (a > FLT_MAX || a < FLT_MIN))
        return INT8_E_SMALLFLOAT;
    *f = static_cast<float>(x);
    return 0;
}
