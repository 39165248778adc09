// decimal_limbs.h: C++ helpers shared by the decimal routines: reading a caller's dec_t defensively
// (digit counts kept in range, so that a malformed record never leads outside its array), the
// normalisation rule behind decload, and the moves of base-100 digits into and out of machine integers
// (base-10^8 limbs, 64- and 128-bit values) for multiplication and division.
#ifndef TSN_GENLIB_DECIMAL_LIMBS_H
#define TSN_GENLIB_DECIMAL_LIMBS_H

#include <cstdint>
#include <bit>
#include <cstring>

#include "decimal.h"

namespace tsn::decimal {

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

// The digits of count that are not zeros at either end: [*first, *last), empty when all are zero.
inline void significantDigits(const uint8_t *digits, int count, int *first, int *last)
{
    int f = 0;
    while (f < count && digits[f] == 0)
        ++f;
    int l = count;
    while (l > f && digits[l - 1] == 0)
        --l;
    *first = f;
    *last = l;
}

// The rule behind decload, inline for the arithmetic: drops leading and trailing zero digits, rounds
// half up on a 17th digit (only it decides), keeps the exponent within -64..62 (else the digits stay,
// with exponent -64 or 63, and the result is DEC_E_UNDERFLOW or DEC_E_OVERFLOW). digits may be d's own.
inline int normalise(dec_t *d, int sign, int exponent, const uint8_t *digits, int count)
{
    if (sign == DECPOSNULL) {
        d->sign = DECPOSNULL;
        d->exponent = 0;
        d->ndigits = 0;
        return 0;
    }
    if (count < 0 || digits == nullptr)
        count = 0;
    int first, last;
    significantDigits(digits, count, &first, &last);
    if (first == last) {
        d->sign = 1;
        d->exponent = DECEXPMIN;
        d->ndigits = 0;
        return 0;
    }
    exponent -= first;
    int n = last - first;
    if (n <= DECSIZE) {
        std::memmove(d->digits, digits + first, static_cast<size_t>(n));
    } else {
        uint8_t kept[DECSIZE];
        std::memcpy(kept, digits + first, DECSIZE);
        n = DECSIZE;
        if (digits[first + DECSIZE] >= 50) {
            int i = DECSIZE - 1;
            while (i >= 0 && kept[i] == 99)
                kept[i--] = 0;
            if (i >= 0) {
                ++kept[i];
            } else {
                // The carry ran out of the first digit: the single digit 1, one place higher.
                kept[0] = 1;
                n = 1;
                ++exponent;
            }
        }
        while (n > 1 && kept[n - 1] == 0)
            --n;
        std::memcpy(d->digits, kept, DECSIZE);
    }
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

using u128 = unsigned __int128;

inline constexpr uint64_t Pow10_8 = 100000000ull;
inline constexpr uint64_t Pow10_14 = 100000000000000ull;
inline constexpr uint64_t Pow10_16 = 10000000000000000ull;
inline constexpr uint64_t Pow10_18 = 1000000000000000000ull;

// Eight base-100 digit bytes in w (first digit in the low byte) as two base-10^8 limbs, combined in
// parallel lanes of the word: pairs, then quads. The first quad ends in the low 32 bits.
inline uint64_t quadsOf(uint64_t w)
{
    w = (w & 0x00FF00FF00FF00FFull) * 100 + ((w >> 8) & 0x00FF00FF00FF00FFull);
    return (w & 0x0000FFFF0000FFFFull) * 10000 + ((w >> 16) & 0x0000FFFF0000FFFFull);
}

// The 16 digit bytes of d as two words (first digit in the low byte of the first), digits from n on
// zero.
inline void digitWords(const dec_t &d, int n, uint64_t *first, uint64_t *second)
{
    uint64_t w0, w1;
    std::memcpy(&w0, d.digits, 8);
    std::memcpy(&w1, d.digits + 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
        w0 = __builtin_bswap64(w0);
        w1 = __builtin_bswap64(w1);
    }
    const auto keep = [](int count) { return count >= 8 ? ~0ull : (count <= 0 ? 0ull : (1ull << (8 * count)) - 1); };
    *first = w0 & keep(n);
    *second = w1 & keep(n - 8);
}

// Eight digit bytes in a word as one integer below 10^16.
inline uint64_t valueOf(uint64_t w)
{
    const uint64_t q = quadsOf(w);
    return (q & 0xFFFFFFFFull) * Pow10_8 + (q >> 32);
}

// Two values below 10^4 in the 32-bit lanes of v as base-100 digit pairs, (x / 100) << 8 | x % 100 in
// each lane: one multiplication divides both lanes (10486 / 2^20 is 1/100 closely enough below 10^4,
// and no lane's product reaches the next lane).
inline uint64_t hundredsInLanes(uint64_t v)
{
    const uint64_t q = ((v * 10486) >> 20) & 0x0000007F0000007Full;
    return v + q * (256 - 100);
}

// A limb below 10^8 as four base-100 digit bytes in a word, the most significant in the top byte.
inline uint32_t fourDigitBytes(uint32_t v)
{
    const uint32_t high = v / 10000;
    const uint64_t pairs = hundredsInLanes(static_cast<uint64_t>(high) << 32 | (v - high * 10000));
    return static_cast<uint32_t>(pairs >> 16 | pairs);
}

// Four base-100 digit bytes from a limb below 10^8, most significant first.
inline void storeFourDigits(uint32_t v, uint8_t *out)
{
    const uint32_t high = v / 10000, low = v % 10000;
    out[0] = static_cast<uint8_t>(high / 100);
    out[1] = static_cast<uint8_t>(high % 100);
    out[2] = static_cast<uint8_t>(low / 100);
    out[3] = static_cast<uint8_t>(low % 100);
}

// The digits of d as four base-10^8 limbs of 16 left-aligned positions (digits from n on count as 0),
// least significant first: the value of the digit string times 100^(16 - n).
inline void quadLimbs(const dec_t &d, int n, uint32_t limbs[4])
{
    uint64_t first, second;
    digitWords(d, n, &first, &second);
    const uint64_t high = quadsOf(first), low = quadsOf(second);
    limbs[3] = static_cast<uint32_t>(high);
    limbs[2] = static_cast<uint32_t>(high >> 32);
    limbs[1] = static_cast<uint32_t>(low);
    limbs[0] = static_cast<uint32_t>(low >> 32);
}

// The first n (1..4) digit bytes of d as one limb, the others zero: quadLimbs's most significant limb,
// read as one 32-bit word.
inline uint32_t firstLimbOf(const dec_t &d, int n)
{
    uint32_t w;
    std::memcpy(&w, d.digits, 4);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap32(w);
    static constexpr uint32_t InUse[5] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};
    w &= InUse[n];
    w = (w & 0x00FF00FFu) * 100 + ((w >> 8) & 0x00FF00FFu);
    return (w & 0xFFFFu) * 10000 + (w >> 16);
}

// The first n (1..8) digit bytes of d as quadLimbs's two most significant limbs, read as one 64-bit word:
// positions 0..3 in the low 32 bits, 4..7 in the high ones.
inline uint64_t firstTwoLimbsOf(const dec_t &d, int n)
{
    static constexpr uint64_t InUse[9] = {0, 0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull,
                                          0xFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFull, ~0ull};
    uint64_t w;
    std::memcpy(&w, d.digits, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return quadsOf(w & InUse[n]);
}

// The first n (0..10) digit bytes of d as firstTwoLimbsOf's two limbs (positions 0..3 in the low 32 bits,
// 4..7 in the high ones), and in *pair positions 8 and 9 as one number, 100 times the first plus the
// second (quadLimbs's third limb over 10^4); digits from n on count as zeros.
inline uint64_t firstTwoLimbsAndPair(const dec_t &d, int n, uint32_t *pair)
{
    static constexpr uint32_t PairInUse[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFFFF}; // bytes 8, 9 in memory order
    uint16_t last;
    std::memcpy(&last, d.digits + 8, 2);
    if constexpr (std::endian::native == std::endian::big)
        last = __builtin_bswap16(last);
    const uint32_t lastInUse = last & PairInUse[n];
    *pair = (lastInUse & 0xFF) * 100 + (lastInUse >> 8);
    return firstTwoLimbsOf(d, n < 8 ? n : 8);
}

// The same 16 positions as two integers below 10^16: positions 0..7 in *high, 8..15 in *low.
inline void sixteenDigitHalves(const dec_t &d, int n, uint64_t *high, uint64_t *low)
{
    uint64_t first, second;
    digitWords(d, n, &first, &second);
    *high = valueOf(first);
    *low = valueOf(second);
}

// The same 16 positions as one integer.
inline u128 sixteenDigitsValue(const dec_t &d, int n)
{
    uint64_t high, low;
    sixteenDigitHalves(d, n, &high, &low);
    return static_cast<u128>(high) * Pow10_16 + low;
}

// v (below 10^16) as eight base-100 digit bytes, most significant first.
inline void storeEightDigits(uint64_t v, uint8_t *out)
{
    storeFourDigits(static_cast<uint32_t>(v / Pow10_8), out);
    storeFourDigits(static_cast<uint32_t>(v % Pow10_8), out + 4);
}

// (high:low) / d with high < d: the quotient, and the remainder in *rem.
inline uint64_t divide128(uint64_t high, uint64_t low, uint64_t d, uint64_t *rem)
{
#if defined(__x86_64__)
    uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(low), "d"(high), "rm"(d));
    *rem = r;
    return q;
#else
    const u128 n = (static_cast<u128>(high) << 64) | low;
    *rem = static_cast<uint64_t>(n % d);
    return static_cast<uint64_t>(n / d);
#endif
}

// x / d and x % d for x below d x 2^64.
inline uint64_t divideWide(u128 x, uint64_t d, uint64_t *rem)
{
    return divide128(static_cast<uint64_t>(x >> 64), static_cast<uint64_t>(x), d, rem);
}

} // namespace tsn::decimal

#endif
