// decimal_lanes.h: base-100 digit bytes and base-10^8 limbs converted sixteen digit positions at a time,
// for products and quotients. A record's digits become their four limbs in the lanes of one vector
// register, in eight vector instructions instead of two masked words taken apart pair by pair; limbs
// become digit bytes in the lanes too, or, without them, by a table of the digit pairs of every four-digit
// half, whose lookups do not wait on each other. Where the machine has no vector register (not a 64-bit
// x86 with SSE2) the readers are the word-at-a-time forms of decimal_limbs.h, with the same results for
// every input, digit bytes above 99 included; where it has the byte multiply-add (SSSE3) the product's
// copy for it reads by that.
#ifndef TSN_GENLIB_DECIMAL_LANES_H
#define TSN_GENLIB_DECIMAL_LANES_H

#include <array>
#include <cstdint>

#include "decimal.h"
#include "genlib/numbers/decimal_limbs.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#include <tmmintrin.h>
#define TSN_DECIMAL_LANES 1
#else
#define TSN_DECIMAL_LANES 0
#endif

namespace tsn::decimal {

#if TSN_DECIMAL_LANES

// Byte masks of the first n (0..16) digit bytes of a record, in memory order, each on a 16-byte boundary
// so that a vector instruction may take one straight from memory.
alignas(16) inline constexpr auto DigitsInUseMask = [] {
    std::array<std::array<uint8_t, DECSIZE>, DECSIZE + 1> masks{};
    for (int n = 0; n <= DECSIZE; ++n)
        for (int i = 0; i < n; ++i)
            masks[static_cast<size_t>(n)][static_cast<size_t>(i)] = 0xFF;
    return masks;
}();

// The first n (0..16) digit bytes of d as their pairs in 32-bit lanes, positions 0..7 in *firstPairs and
// 8..15 in *lastPairs, made by 16-bit multiply-adds of the bytes widened to 16 bits.
inline void pairLanes(const dec_t &d, int n, __m128i *firstPairs, __m128i *lastPairs)
{
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d.digits));
    bytes = _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(DigitsInUseMask[static_cast<size_t>(n)].data())));
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairWeights = _mm_set1_epi32(1 << 16 | 100);
    *firstPairs = _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), pairWeights);
    *lastPairs = _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), pairWeights);
}

// Limbs of four positions from two registers of pairs: the pairs packed back to 16 bits (a pair is at
// most 255 x 100 + 255, which stays below 2^15) and joined by one more multiply-add.
inline __m128i quadsOfPairs(__m128i highPairs, __m128i lowPairs)
{
    return _mm_madd_epi16(_mm_packs_epi32(highPairs, lowPairs), _mm_set1_epi32(1 << 16 | 10000));
}

// The first n digit bytes of d as four limbs in the 32-bit lanes, the most significant in lane 0: each
// limb is the value of its four bytes as base-100 digits (below 10^8 when they are digits; a byte above 99
// counts with its own value, as quadsOf counts it).
inline __m128i limbLanes(const dec_t &d, int n)
{
    __m128i firstPairs, lastPairs;
    pairLanes(d, n, &firstPairs, &lastPairs);
    return quadsOfPairs(firstPairs, lastPairs);
}

#endif

// quadLimbs(d, n, limbs): the four limbs, least significant first.
inline void quadLimbsFast(const dec_t &d, int n, uint32_t limbs[4])
{
#if TSN_DECIMAL_LANES
    _mm_storeu_si128(reinterpret_cast<__m128i *>(limbs), _mm_shuffle_epi32(limbLanes(d, n), 0x1B));
#else
    quadLimbs(d, n, limbs);
#endif
}

// sixteenDigitHalves(d, n, high, low): positions 0..7 and 8..15 as two integers, each the first limb
// times 10^8 plus the second, made in the 64-bit lanes.
inline void sixteenDigitHalvesFast(const dec_t &d, int n, uint64_t *high, uint64_t *low)
{
#if TSN_DECIMAL_LANES
    const __m128i limbs = limbLanes(d, n);
    const __m128i halves = _mm_add_epi64(_mm_mul_epu32(limbs, _mm_set1_epi64x(static_cast<long long>(Pow10_8))),
                                         _mm_srli_epi64(limbs, 32));
    *high = static_cast<uint64_t>(_mm_cvtsi128_si64(halves));
    *low = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
#else
    sixteenDigitHalves(d, n, high, low);
#endif
}

#if TSN_DECIMAL_LANES

// The first n (0..16) digit bytes of d as their pairs in the 32-bit lanes of two registers, positions
// 0..7 in *firstPairs and 8..15 in *lastPairs, and the limbs of the first eight positions in the low
// 64 bits of the result (positions 0..3 in the low 32 bits): limbLanes's first half.
inline __m128i firstHalfLanes(const dec_t &d, int n, __m128i *lastPairs)
{
    __m128i firstPairs;
    pairLanes(d, n, &firstPairs, lastPairs);
    return quadsOfPairs(firstPairs, firstPairs);
}

#endif

// firstTwoLimbsOf(d, n): the two limbs of the first eight positions, from the lanes.
inline uint64_t firstTwoLimbsOfFast(const dec_t &d, int n)
{
#if TSN_DECIMAL_LANES
    __m128i lastPairs;
    return static_cast<uint64_t>(_mm_cvtsi128_si64(firstHalfLanes(d, n, &lastPairs)));
#else
    return firstTwoLimbsOf(d, n);
#endif
}

// firstTwoLimbsAndPair(d, n, pair) for n of at most 10: positions 8 and 9 are the first pair of the
// second half.
inline uint64_t firstTwoLimbsAndPairFast(const dec_t &d, int n, uint32_t *pair)
{
#if TSN_DECIMAL_LANES
    __m128i lastPairs;
    const __m128i limbs = firstHalfLanes(d, n, &lastPairs);
    *pair = static_cast<uint32_t>(_mm_cvtsi128_si32(lastPairs));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(limbs));
#else
    return firstTwoLimbsAndPair(d, n, pair);
#endif
}

#if TSN_DECIMAL_LANES

// The readers above for processors with the byte multiply-add (SSSE3): each pair of digit bytes weighed
// 100 and 1 in one instruction, straight from the bytes, where the plain lanes first widen them to 16
// bits in two halves and pack the pairs back. The results are the same for every byte (a pair is at most
// 255 x 100 + 255, which nothing saturates). *pairs gets the pairs in the 16-bit lanes, positions 2i and
// 2i + 1 in lane i; the limbs come back in the 32-bit lanes, the most significant in lane 0. The bytes in
// use are masked by comparing n with each byte's position rather than by the mask table: n is itself a
// load, and a lookup by it would be a second load that the multiply-adds wait for.
[[gnu::target("ssse3")]] inline __m128i limbLanesByByteProducts(const dec_t &d, int n, __m128i *pairs)
{
    const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inUse = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), positions);
    const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d.digits)), inUse);
    *pairs = _mm_maddubs_epi16(bytes, _mm_set1_epi16(1 << 8 | 100));
    return _mm_madd_epi16(*pairs, _mm_set1_epi32(1 << 16 | 10000));
}

[[gnu::target("ssse3")]] inline void quadLimbsByByteProducts(const dec_t &d, int n, uint32_t limbs[4])
{
    __m128i pairs;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(limbs), _mm_shuffle_epi32(limbLanesByByteProducts(d, n, &pairs), 0x1B));
}

[[gnu::target("ssse3")]] inline uint64_t firstTwoLimbsOfByByteProducts(const dec_t &d, int n)
{
    __m128i pairs;
    return static_cast<uint64_t>(_mm_cvtsi128_si64(limbLanesByByteProducts(d, n, &pairs)));
}

[[gnu::target("ssse3")]] inline uint64_t firstTwoLimbsAndPairByByteProducts(const dec_t &d, int n, uint32_t *pair)
{
    __m128i pairs;
    const __m128i limbs = limbLanesByByteProducts(d, n, &pairs);
    *pair = static_cast<uint32_t>(_mm_extract_epi16(pairs, 4));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(limbs));
}

#endif

// Four limbs below 10^8, the most significant first, as sixteen base-100 digit bytes in memory order:
// bytes 0..7 in *first and 8..15 in *second, the first byte in the low byte of each word. The
// word-at-a-time form, limb by limb.
inline void limbDigitBytesByWords(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3, uint64_t *first,
                                  uint64_t *second)
{
    // fourDigitBytes puts a limb's first digit in the top byte.
    const auto inOrder = [](uint32_t limb) { return static_cast<uint64_t>(__builtin_bswap32(fourDigitBytes(limb))); };
    *first = inOrder(l1) << 32 | inOrder(l0);
    *second = inOrder(l3) << 32 | inOrder(l2);
}

// The two base-100 digit bytes of every value below 10^4, the first in the low byte.
inline constexpr auto DigitPairsOfFour = [] {
    std::array<uint16_t, 10000> pairs{};
    for (uint32_t v = 0; v < 10000; ++v)
        pairs[v] = static_cast<uint16_t>(v / 100 | (v % 100) << 8);
    return pairs;
}();

// A limb below 10^8 as its four digit bytes in memory order (the first in the low byte): its two halves
// below 10^4 looked up. The lookups of all limbs are independent of each other and short, where a
// division into digits in the lanes or in a word is a chain of multiplications that the rest of a product
// or quotient waits for.
inline uint32_t limbBytes(uint32_t limb)
{
    const uint32_t high = limb / 10000, low = limb - high * 10000;
    return DigitPairsOfFour[high] | static_cast<uint32_t>(DigitPairsOfFour[low]) << 16;
}

// The same bytes as limbDigitBytesByWords, limb by limb from the table.
inline void limbDigitBytes(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3, uint64_t *first, uint64_t *second)
{
    *first = static_cast<uint64_t>(limbBytes(l1)) << 32 | limbBytes(l0);
    *second = static_cast<uint64_t>(limbBytes(l3)) << 32 | limbBytes(l2);
}

#if TSN_DECIMAL_LANES
// The same bytes as limbDigitBytes in the lanes of one register, byte 0 in the lowest: for a product,
// whose limbs come last in its chain, fewer instructions wait on them than on the lookups of the table,
// and for a quotient, in fewer instructions and less time.
// Each limb is split into halves below 10^4 by a multiplication with the reciprocal (two limbs a
// multiplication), and each half into its two digits by one more.
// The limbs come in the 32-bit lanes, l0 in the lowest.
inline __m128i limbDigitLanes(__m128i limbs)
{
    const __m128i reciprocal = _mm_set1_epi64x(3518437209); // a limb times this, shifted right by 45, over 10^4
    const __m128i evenHigh = _mm_srli_epi64(_mm_mul_epu32(limbs, reciprocal), 45);
    const __m128i oddHigh = _mm_and_si128(_mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(limbs, 32), reciprocal), 13),
                                          _mm_set1_epi64x(static_cast<long long>(0xFFFFFFFF00000000ull)));
    const __m128i high = _mm_or_si128(evenHigh, oddHigh);
    const __m128i low = _mm_sub_epi32(limbs, _mm_madd_epi16(high, _mm_set1_epi32(10000)));
    const __m128i halves = _mm_or_si128(high, _mm_slli_epi32(low, 16)); // below 10^4, in memory order
    // x * 5243 >> 19 is x / 100 below 10^4; the lane then holds x / 100 in its first byte and x % 100 in
    // its second: 256 x - 25599 (x / 100), taken modulo 2^16.
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
    return _mm_sub_epi16(_mm_slli_epi16(halves, 8), _mm_mullo_epi16(hundreds, _mm_set1_epi16(25599)));
}

inline __m128i limbDigitLanes(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3)
{
    return limbDigitLanes(_mm_set_epi64x(static_cast<long long>(static_cast<uint64_t>(l3) << 32 | l2),
                                         static_cast<long long>(static_cast<uint64_t>(l1) << 32 | l0)));
}
#endif

// Two limbs below 10^8, the most significant first, as eight digit bytes in memory order (the first byte
// in the low byte of the word).
inline uint64_t twoLimbDigitBytes(uint32_t l0, uint32_t l1)
{
    return static_cast<uint64_t>(limbBytes(l1)) << 32 | limbBytes(l0);
}

} // namespace tsn::decimal

#endif
