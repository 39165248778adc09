// Conversions between decimal numbers and machine integers and floating-point numbers.
//
// A double becomes a dec_t through its correctly rounded shortest-form digits at a fixed count of
// significant digits (17, or 16 under TSN_USE_PREC_16), so that 0.1 reads back as 0.10000000000000001;
// a dec_t becomes the double nearest to its exact value.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "envtable.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_limbs.h"
#include "genlib/control/gentcb.h"

namespace {

using namespace tsn::decimal;

constexpr int DoubleDigits = 17;
constexpr int FloatDigits = 9;

// The magnitude of v in base-100 digits at exponent 10 (v may be any 64-bit value).
int loadInteger(int64_t v, dec_t *d)
{
    uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint8_t digits[10];
    for (int i = 9; i >= 0; --i) {
        digits[i] = static_cast<uint8_t>(magnitude % 100);
        magnitude /= 100;
    }
    return decload(d, v < 0 ? 0 : 1, 10, digits, 10);
}

// The integer part of d (at most exponent 5, so it fits easily in 64 bits), with d's sign.
int64_t integerPart(const dec_t &d)
{
    const int n = clampedDigitCount(d);
    int64_t v = 0;
    for (int i = 0; i < d.exponent; ++i)
        v = v * 100 + (i < n ? digitAt(d, i) : 0);
    return d.sign == 0 ? -v : v;
}

bool isNullDoublePattern(double x)
{
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    for (unsigned char b : bytes)
        if (b != 0xFF)
            return false;
    return true;
}

} // namespace

extern "C" int deccvlong(int32_t l, dec_t *d)
{
    if (l == INT32_MIN)
        return decload(d, DECPOSNULL, 0, nullptr, 0);
    return loadInteger(l, d);
}

extern "C" int deccvint(int i, dec_t *d)
{
    if (i == -32768)
        return decload(d, DECPOSNULL, 0, nullptr, 0);
    return loadInteger(i, d);
}

extern "C" int dectolong(const dec_t *d, int32_t *l)
{
    if (isNull(*d)) {
        *l = INT32_MIN;
        return 0;
    }
    if (d->exponent > 5)
        return DEC_E_OVERFLOW;
    if (d->exponent == 5) {
        // The fraction counts here: 2147483647.5 is already out of range.
        dec_t limit;
        loadInteger(d->sign == 0 ? -2147483647LL : 2147483647LL, &limit);
        int c = deccmp(d, &limit);
        if (d->sign == 0 ? c < 0 : c > 0)
            return DEC_E_OVERFLOW;
    }
    *l = static_cast<int32_t>(integerPart(*d));
    return 0;
}

extern "C" int dectoint(const dec_t *d, int *i)
{
    if (isNull(*d)) {
        *i = -32768;
        return 0;
    }
    if (d->exponent > 3)
        return DEC_E_OVERFLOW;
    const int64_t v = integerPart(*d);
    if (v < -32767 || v > 32767)
        return DEC_E_OVERFLOW;
    *i = static_cast<int>(v);
    return 0;
}

extern "C" int dectodbl(const dec_t *d, double *x)
{
    if (isNull(*d)) {
        std::memset(x, 0xFF, sizeof *x);
        return 0;
    }
    const int n = clampedDigitCount(*d);
    if (n == 0) {
        *x = 0.0;
        return 0;
    }
    // The digits as an integer with a decimal exponent; from_chars rounds to nearest like strtod but
    // without depending on the C library's locale.
    char text[2 * DECSIZE + 16];
    char *end = dec1to2(d->digits, n, text);
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, 2 * (d->exponent - n)).ptr;
    double v = 0.0;
    std::from_chars(text, end, v);
    *x = d->sign == 0 ? -v : v;
    return 0;
}

extern "C" int dectoflt(const dec_t *d, float *f)
{
    if (isNull(*d)) {
        std::memset(f, 0xFF, sizeof *f);
        return 0;
    }
    double x = 0.0;
    int rc = dectodbl(d, &x);
    if (rc == 0)
        *f = static_cast<float>(x);
    return rc;
}

extern "C" int deccvfd(double x, dec_t *d, int n)
{
    // The NULL pattern is itself a NaN, so it must be recognised before the finiteness test.
    if (isNullDoublePattern(x))
        return decload(d, DECPOSNULL, 0, nullptr, 0);
    if (!std::isfinite(x))
        return DEC_E_NOTFINITE;
    if (x == 0.0)
        return decload(d, 1, 0, nullptr, 0);
    n = n < 1 ? 1 : (n > 2 * DECSIZE ? 2 * DECSIZE : n);

    // Scientific form with n significant digits, correctly rounded: d.ddd...e[+-]xx.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, n - 1);
    char digits[2 * DECSIZE + 1];
    int count = 0;
    const char *p = text;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;
    digits[count] = '\0';
    int exponent10 = 0;
    if (p < result.ptr)
        std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent10);
    const int decpt = exponent10 + 1; // decimal digits before the point in 0.ddd form

    unsigned char bytes[DECSIZE + 1];
    const int odd = decpt & 1;
    const int nbytes = dec2to1(digits, bytes, odd);
    const int exponent = (decpt + 1 - ((decpt + 1) < 0 ? 1 : 0)) / 2; // floor((decpt + 1) / 2)
    return decload(d, x < 0 ? 0 : 1, exponent, bytes, nbytes);
}

extern "C" int get_useprec16(void)
{
    gentcb *block = CheckGenInit();
    if (block == nullptr) {
        const char *value = idx_ggetenv("TSN_USE_PREC_16", TSN_ENV_TSN_USE_PREC_16);
        return value != nullptr && std::strcmp(value, "1") == 0 ? 1 : 0;
    }
    if ((block->flags & GEN_PREC16_READ) == 0) {
        const char *value = idx_ggetenv("TSN_USE_PREC_16", TSN_ENV_TSN_USE_PREC_16);
        block->flags |= GEN_PREC16_READ;
        if (value != nullptr && std::strcmp(value, "1") == 0)
            block->flags |= GEN_PREC16_ON;
    }
    return (block->flags & GEN_PREC16_ON) != 0 ? 1 : 0;
}

extern "C" int deccvdbl(double x, dec_t *d)
{
    return deccvfd(x, d, get_useprec16() ? DoubleDigits - 1 : DoubleDigits);
}

extern "C" int deccvflt(double x, dec_t *d)
{
    return deccvfd(x, d, get_useprec16() ? FloatDigits - 1 : FloatDigits);
}

extern "C" int is_valid_double(double x)
{
    return std::isfinite(x) ? 1 : 0;
}
