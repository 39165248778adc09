// word_division.h: division of a two-word integer by a one-word divisor without the processor's divide
// instruction, which takes some 40 to 90 cycles on x86-64 processors before AMD's Zen 3 and Intel's Ice
// Lake (decimal_arith.cpp's usual quotients use the instruction on those): the divisor's reciprocal is
// found from a table of 256 eleven-bit seeds refined by three Newton steps, and each division by it is
// two multiplications and two corrections (Moller and Granlund, "Improved division by invariant integers").
#ifndef TSN_GENLIB_WORD_DIVISION_H
#define TSN_GENLIB_WORD_DIVISION_H

#include <array>
#include <cstdint>

namespace tsn::decimal {

using u128 = unsigned __int128;

// floor((2^19 - 3 x 2^8) / d9) for the divisor's top nine bits d9 (256..511): an approximation of
// 2^74 / d, good to about eleven bits, that the Newton steps start from.
inline constexpr std::array<uint16_t, 256> ReciprocalSeeds = [] {
    std::array<uint16_t, 256> seeds{};
    for (uint32_t i = 0; i < 256; ++i)
        seeds[i] = static_cast<uint16_t>(((1u << 19) - 3 * (1u << 8)) / (i + 256));
    return seeds;
}();

// floor((2^128 - 1) / d) - 2^64 for d with its top bit set: each Newton step doubles the good bits
// (11, 21, 34, 64) and the last step makes the reciprocal exact. Every product wraps modulo 2^64 by design.
constexpr uint64_t reciprocalOf(uint64_t d)
{
    const uint64_t d0 = d & 1;
    const uint64_t d40 = (d >> 24) + 1;
    const uint64_t d63 = (d >> 1) + d0; // d / 2 rounded up
    const uint64_t v0 = ReciprocalSeeds[(d >> 55) - 256];
    const uint64_t v1 = (v0 << 11) - ((v0 * v0 * d40) >> 40) - 1;
    const uint64_t v2 = (v1 << 13) + ((v1 * ((uint64_t{1} << 60) - v1 * d40)) >> 47);
    const uint64_t e = ((v2 >> 1) & (0 - d0)) - v2 * d63;
    const uint64_t v3 = (v2 << 31) + static_cast<uint64_t>((static_cast<u128>(v2) * e) >> 65);
    const u128 p = static_cast<u128>(v3) * d + d;
    return v3 - static_cast<uint64_t>(p >> 64) - d;
}

// (high:low) / d with high < d, d with its top bit set and reciprocal = reciprocalOf(d): the quotient,
// and the remainder in *rem.
inline uint64_t divideByReciprocal(uint64_t high, uint64_t low, uint64_t d, uint64_t reciprocal, uint64_t *rem)
{
    u128 q = static_cast<u128>(reciprocal) * high;
    q += (static_cast<u128>(high) << 64) | low;
    uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1;
    const uint64_t q0 = static_cast<uint64_t>(q);
    uint64_t r = low - q1 * d;
    if (r > q0) {
        --q1;
        r += d;
    }
    if (r >= d) {
        ++q1;
        r -= d;
    }
    *rem = r;
    return q1;
}

// floor((2^192 - 1) / d) - 2^64 for a two-word d = d1:d0 with d1's top bit set: the word reciprocal of d1
// corrected for d0, by which three words divide by d with one trial quotient and one correction (Moller
// and Granlund's three-by-two division). Every sum and product wraps modulo 2^64 by design.
constexpr uint64_t reciprocalOfTwoWords(uint64_t d1, uint64_t d0)
{
    uint64_t v = reciprocalOf(d1);
    uint64_t p = d1 * v + d0;
    if (p < d0) { // the sum carried
        --v;
        if (p >= d1) {
            --v;
            p -= d1;
        }
        p -= d1;
    }
    const u128 t = static_cast<u128>(v) * d0;
    const uint64_t t1 = static_cast<uint64_t>(t >> 64), t0 = static_cast<uint64_t>(t);
    p += t1;
    if (p < t1) { // the sum carried
        --v;
        if (p > d1 || (p == d1 && t0 >= d0))
            --v;
    }
    return v;
}

// (u2:u1:u0) / d for a two-word d with its top bit set, u2:u1 below d and reciprocal =
// reciprocalOfTwoWords(d): the quotient, and the remainder in *rem. The trial quotient from u2 is the
// quotient or one above it; one more correction is rare.
inline uint64_t divideThreeByTwo(uint64_t u2, uint64_t u1, uint64_t u0, u128 d, uint64_t reciprocal, u128 *rem)
{
    const uint64_t d1 = static_cast<uint64_t>(d >> 64), d0 = static_cast<uint64_t>(d);
    const u128 q = static_cast<u128>(reciprocal) * u2 + (static_cast<u128>(u2) << 64 | u1);
    uint64_t q1 = static_cast<uint64_t>(q >> 64);
    const uint64_t q0 = static_cast<uint64_t>(q);
    const uint64_t r1 = u1 - q1 * d1;
    u128 r = (static_cast<u128>(r1) << 64 | u0) - static_cast<u128>(d0) * q1 - d;
    ++q1;
    if (static_cast<uint64_t>(r >> 64) >= q0) {
        --q1;
        r += d;
    }
    if (static_cast<uint64_t>(r >> 64) >= d1) [[unlikely]] {
        if (r >= d) {
            ++q1;
            r -= d;
        }
    }
    *rem = r;
    return q1;
}

// The top word of high:low shifted left by s (0..63): one double-width shift, which the compiler,
// not knowing s below 64, otherwise follows by a test and two selections.
inline uint64_t shiftedTopWord(uint64_t high, uint64_t low, int s)
{
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("shldq %%cl, %1, %0" : "+r"(high) : "r"(low), "c"(s) : "cc");
    return high;
#else
    return s == 0 ? high : high << s | low >> (64 - s);
#endif
}

// A divisor below 2^64 (not 0) shifted so that its top bit is set, with its reciprocal: for several
// divisions by the same divisor.
struct WordDivisor {
    uint64_t normalised;
    uint64_t reciprocal;
    int shift;
};

constexpr WordDivisor wordDivisor(uint64_t d)
{
    const int shift = __builtin_clzll(d);
    const uint64_t normalised = d << shift;
    return {normalised, reciprocalOf(normalised), shift};
}

// x / d and x % d for x below d x 2^64.
inline uint64_t divideWide(u128 x, const WordDivisor &d, uint64_t *rem)
{
    const u128 shifted = x << d.shift;
    uint64_t r;
    const uint64_t q = divideByReciprocal(static_cast<uint64_t>(shifted >> 64), static_cast<uint64_t>(shifted),
                                          d.normalised, d.reciprocal, &r);
    *rem = r >> d.shift;
    return q;
}

} // namespace tsn::decimal

#endif
