// decimal_limbs.h: C++ helpers shared by the decimal routines: reading a caller's dec_t defensively
// (digit counts and digit values kept in range, so that a malformed record never leads outside its
// array) and moving base-100 digits into and out of base-10^8 limbs for multiplication and division.
#ifndef TSN_GENLIB_DECIMAL_LIMBS_H
#define TSN_GENLIB_DECIMAL_LIMBS_H

#include <cstdint>

#include "decimal.h"

namespace tsn::decimal {

inline constexpr uint32_t LimbBase = 100000000; // four base-100 digits per limb

// The digit count of d limited to 0..DECSIZE.
inline int clampedDigitCount(const dec_t &d)
{
    return d.ndigits < 0 ? 0 : (d.ndigits > DECSIZE ? DECSIZE : d.ndigits);
}

// Base-100 digit i of d, a malformed digit read as 99.
inline uint32_t digitAt(const dec_t &d, int i)
{
    return d.digits[i] > 99 ? 99u : d.digits[i];
}

inline bool isNull(const dec_t &d)
{
    return d.sign == DECPOSNULL;
}

// Compares the magnitudes of two non-NULL values: -1, 0, 1. A value without digits is the smallest.
inline int compareMagnitude(const dec_t &a, const dec_t &b)
{
    int na = clampedDigitCount(a), nb = clampedDigitCount(b);
    if (na == 0 || nb == 0)
        return na == nb ? 0 : (na == 0 ? -1 : 1);
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        uint32_t x = digitAt(a, i), y = digitAt(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The digit string d[0..n) followed by pad zero digits as little-endian base-10^8 limbs, the last limb
// taking the leading digits when the total is not a multiple of four. Returns the limb count.
inline int toLimbs(const uint8_t *digits, int n, int pad, uint32_t *limbs)
{
    int total = n + pad;
    int count = (total + 3) / 4;
    for (int l = 0; l < count; ++l) {
        uint32_t v = 0;
        int end = total - 4 * l; // one past the last digit of this limb
        for (int i = end - 4; i < end; ++i) {
            uint32_t dg = (i >= 0 && i < n) ? (digits[i] > 99 ? 99u : digits[i]) : 0u;
            v = v * 100 + dg;
        }
        limbs[l] = v;
    }
    return count;
}

// count little-endian limbs as exactly 4 * count base-100 digits, most significant first.
inline void fromLimbs(const uint32_t *limbs, int count, uint8_t *digits)
{
    for (int l = 0; l < count; ++l) {
        uint32_t v = limbs[l];
        uint8_t *p = digits + 4 * (count - 1 - l);
        p[3] = static_cast<uint8_t>(v % 100);
        v /= 100;
        p[2] = static_cast<uint8_t>(v % 100);
        v /= 100;
        p[1] = static_cast<uint8_t>(v % 100);
        p[0] = static_cast<uint8_t>(v / 100);
    }
}

} // namespace tsn::decimal

#endif
