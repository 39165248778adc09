// decimal_lanes.h: base-100 digit bytes and base-10^8 limbs converted sixteen digit positions at a time,
// for products and quotients. A record's digits become their four limbs in the lanes of one vector
// register, in eight vector instructions instead of two masked words taken apart pair by pair; four
// limbs become their digit bytes in the lanes of one register too, or, where there is none, by a table of
// the digit pairs of every four-digit half, whose lookups do not wait on each other. Where the machine has
// no vector register (not a 64-bit x86 with SSE2) the readers are the word-at-a-time forms of
// decimal_limbs.h, with the same results for every input, digit bytes above 99 included.
#ifndef TSN_GENLIB_DECIMAL_LANES_H
#define TSN_GENLIB_DECIMAL_LANES_H

#include <array>
#include <cstdint>

#include "decimal.h"
#include "genlib/numbers/decimal_limbs.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define TSN_DECIMAL_LANES 1
#else
#define TSN_DECIMAL_LANES 0
#endif

namespace tsn::decimal {

#if TSN_DECIMAL_LANES

// Byte masks of the first n (0..16) digit bytes of a record, in memory order.
inline constexpr auto DigitsInUseMask = [] {
    std::array<std::array<uint8_t, DECSIZE>, DECSIZE + 1> masks{};
    for (int n = 0; n <= DECSIZE; ++n)
        for (int i = 0; i < n; ++i)
            masks[static_cast<size_t>(n)][static_cast<size_t>(i)] = 0xFF;
    return masks;
}();

// Sixteen bytes as four limbs in the 32-bit lanes, each the value of its four bytes as base-100 digits
// (below 10^8 when they are digits; a byte above 99 counts with its own value, as quadsOf counts it), the
// first four bytes' in lane 0. Pairs are formed with 16-bit multiply-adds of the bytes widened to 16 bits,
// quads with one more multiply-add of the pairs, packed back to 16 bits (a pair is at most
// 255 x 100 + 255, which stays below 2^15).
inline __m128i limbsOfBytes(__m128i bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i pairWeights = _mm_set1_epi32(1 << 16 | 100);
    const __m128i quadWeights = _mm_set1_epi32(1 << 16 | 10000);
    const __m128i firstPairs = _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), pairWeights);
    const __m128i lastPairs = _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), pairWeights);
    return _mm_madd_epi16(_mm_packs_epi32(firstPairs, lastPairs), quadWeights);
}

// The first n digit bytes of d as four limbs in the 32-bit lanes, the most significant in lane 0.
inline __m128i limbLanes(const dec_t &d, int n)
{
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d.digits));
    bytes = _mm_and_si128(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i *>(DigitsInUseMask[static_cast<size_t>(n)].data())));
    return limbsOfBytes(bytes);
}

// The 64-bit lanes of v added, in the low lane.
inline __m128i sumOfHalves(__m128i v)
{
    return _mm_add_epi64(v, _mm_unpackhi_epi64(v, v));
}

inline uint64_t lowLane(__m128i v)
{
    return static_cast<uint64_t>(_mm_cvtsi128_si64(v));
}

inline uint64_t highLane(__m128i v)
{
    return static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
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

// The column sums of the product of two values of at most eight positions (na and nb 1..8) from their
// two leading limbs x3, x2 and y3, y2 (x3 and y3 the most significant), the least significant column
// first: x2 y2, x2 y3 + x3 y2, x3 y3. Both operands' eight digit bytes are read into one vector register,
// their four limbs made at once and the four products taken two at a time; without vector registers,
// from each operand's eight bytes read as one word.
inline void twoLimbColumns(const dec_t &a, int na, const dec_t &b, int nb, uint64_t columns[3])
{
#if TSN_DECIMAL_LANES
    const auto firstEight = [](const void *p) { return _mm_loadl_epi64(static_cast<const __m128i *>(p)); };
    const __m128i bytes = _mm_unpacklo_epi64(firstEight(a.digits), firstEight(b.digits));
    const __m128i inUse = _mm_unpacklo_epi64(firstEight(DigitsInUseMask[static_cast<size_t>(na)].data()),
                                             firstEight(DigitsInUseMask[static_cast<size_t>(nb)].data()));
    const __m128i limbs = limbsOfBytes(_mm_and_si128(bytes, inUse)); // x3, x2, y3, y2
    const __m128i x = _mm_shuffle_epi32(limbs, _MM_SHUFFLE(1, 1, 0, 0));              // x3, x2 in lanes 0, 2
    const __m128i y = _mm_shuffle_epi32(limbs, _MM_SHUFFLE(3, 3, 2, 2));              // y3, y2
    const __m128i yCrossed = _mm_shuffle_epi32(limbs, _MM_SHUFFLE(2, 2, 3, 3));       // y2, y3
    const __m128i outer = _mm_mul_epu32(x, y);                                        // x3 y3, x2 y2
    const __m128i middle = sumOfHalves(_mm_mul_epu32(x, yCrossed));                   // x3 y2 + x2 y3
    columns[0] = highLane(outer);
    columns[1] = lowLane(middle);
    columns[2] = lowLane(outer);
#else
    const uint64_t x = firstTwoLimbsOf(a, na), y = firstTwoLimbsOf(b, nb);
    const uint64_t x3 = static_cast<uint32_t>(x), x2 = x >> 32, y3 = static_cast<uint32_t>(y), y2 = y >> 32;
    columns[0] = x2 * y2;
    columns[1] = x2 * y3 + x3 * y2;
    columns[2] = x3 * y3;
#endif
}

// The column sums of the product of two values of at most twelve positions (na and nb 1..12) from their
// three leading limbs x3, x2, x1 and y3, y2, y1, the least significant column first: x1 y1,
// x1 y2 + x2 y1, x1 y3 + x2 y2 + x3 y1, x2 y3 + x3 y2, x3 y3. The nine products are taken two at a time
// in vector lanes where there are some.
inline void threeLimbColumns(const dec_t &a, int na, const dec_t &b, int nb, uint64_t columns[5])
{
#if TSN_DECIMAL_LANES
    const __m128i x = limbLanes(a, na), y = limbLanes(b, nb); // x3, x2, x1, x0: x3 and x1 in lanes 0, 2
    const __m128i xMiddle = _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 1, 1, 1)); // x2, x2
    const __m128i yMiddle = _mm_shuffle_epi32(y, _MM_SHUFFLE(1, 1, 1, 1)); // y2, y2
    const __m128i yCrossed = _mm_shuffle_epi32(y, _MM_SHUFFLE(0, 0, 2, 2)); // y1, y3
    const __m128i outer = _mm_mul_epu32(x, y);                              // x3 y3, x1 y1
    const __m128i nextToOuter = _mm_add_epi64(_mm_mul_epu32(x, yMiddle), _mm_mul_epu32(xMiddle, y));
    const __m128i crossed = _mm_mul_epu32(x, yCrossed); // x3 y1, x1 y3
    const __m128i centre = _mm_add_epi64(sumOfHalves(crossed), _mm_mul_epu32(xMiddle, yMiddle));
    columns[0] = highLane(outer);
    columns[1] = highLane(nextToOuter);
    columns[2] = lowLane(centre);
    columns[3] = lowLane(nextToOuter);
    columns[4] = lowLane(outer);
#else
    uint32_t x[4], y[4];
    quadLimbs(a, na, x);
    quadLimbs(b, nb, y);
    const auto mul = [](uint32_t p, uint32_t q) { return static_cast<uint64_t>(p) * q; };
    columns[0] = mul(x[1], y[1]);
    columns[1] = mul(x[1], y[2]) + mul(x[2], y[1]);
    columns[2] = mul(x[1], y[3]) + mul(x[2], y[2]) + mul(x[3], y[1]);
    columns[3] = mul(x[2], y[3]) + mul(x[3], y[2]);
    columns[4] = mul(x[3], y[3]);
#endif
}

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
inline void limbDigitBytesByTable(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3, uint64_t *first,
                                  uint64_t *second)
{
    *first = static_cast<uint64_t>(limbBytes(l1)) << 32 | limbBytes(l0);
    *second = static_cast<uint64_t>(limbBytes(l3)) << 32 | limbBytes(l2);
}

#if TSN_DECIMAL_LANES

// The same bytes with all four limbs in the lanes of one vector register: each step divides every limb (or
// half, or pair) at once, where the table takes a division and two lookups for each limb, the work that
// most of a product's instructions went to. Each division is a multiplication by a rounded-up reciprocal,
// exact over the range it is used on: a limb below 4.9 x 10^8 by 10^4 (2^40 / 10^4 rounded up), a half
// below 43,690 by 100 (2^19 / 100 rounded up).
inline void limbDigitBytesInLanes(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3, uint64_t *first,
                                  uint64_t *second)
{
    const __m128i limbs = _mm_set_epi32(static_cast<int>(l3), static_cast<int>(l2), static_cast<int>(l1),
                                        static_cast<int>(l0));
    // The upper halves, floor(limb / 10^4), from the even and the odd lanes' 64-bit products.
    const __m128i reciprocal = _mm_set1_epi32(109951163);
    const __m128i evenHalves = _mm_srli_epi64(_mm_mul_epu32(limbs, reciprocal), 40);
    const __m128i oddHalves = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(limbs, 32), reciprocal), 40);
    const __m128i upper = _mm_or_si128(evenHalves, _mm_slli_epi64(oddHalves, 32));
    // Each limb's 16-bit halves in memory order, the upper first: the lower half is the limb less 10^4
    // times the upper, taken in 16 bits, where it fits.
    const __m128i lowerInHigh =
        _mm_sub_epi16(_mm_slli_epi32(limbs, 16), _mm_mullo_epi16(_mm_slli_epi32(upper, 16), _mm_set1_epi16(10000)));
    const __m128i halves = _mm_or_si128(upper, lowerInHigh);
    // Each half h x 100 + u as its two digit bytes, h in the low byte: h + 256 u is 256 times the half less
    // 25,599 h.
    const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
    const __m128i bytes = _mm_sub_epi16(_mm_slli_epi16(halves, 8), _mm_mullo_epi16(hundreds, _mm_set1_epi16(25599)));
    *first = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
    *second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
}

#endif

// Four limbs below 10^8 as their sixteen digit bytes (limbDigitBytesByWords's layout): in vector lanes
// where there are some, else by the table.
inline void limbDigitBytes(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3, uint64_t *first, uint64_t *second)
{
#if TSN_DECIMAL_LANES
    limbDigitBytesInLanes(l0, l1, l2, l3, first, second);
#else
    limbDigitBytesByTable(l0, l1, l2, l3, first, second);
#endif
}

// Two limbs below 10^8, the most significant first, as eight digit bytes in memory order (the first byte
// in the low byte of the word).
inline uint64_t twoLimbDigitBytes(uint32_t l0, uint32_t l1)
{
    return static_cast<uint64_t>(limbBytes(l1)) << 32 | limbBytes(l0);
}

} // namespace tsn::decimal

#endif
