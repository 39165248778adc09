// decimal_sum_lanes.h: the sum or difference of two plain values whose result fits sixteen positions,
// worked in the byte lanes of one vector register: each operand's digit bytes in one load, the smaller
// one moved into place (by one byte shuffle where the processor has it, else by shifts of its halves;
// the caller picks the way), the lanes added or subtracted with their carries or borrows moved one lane
// toward the first position in one step (and again, out of line, while one runs on through a lane it
// made 100 or -1). It takes only the pairs where that is the whole answer: digits 0..99 on both sides,
// the smaller operand ending within position 16 (nothing rounds, nothing is dropped), a carry out of the
// first position only when the last position is free for it, a result that is not zero. Every other pair is
// left untouched to the word roads of decimal_arith.cpp, which give it its result; for the pairs taken
// the result, digit bytes past the count included, is theirs too.
#ifndef TSN_GENLIB_DECIMAL_SUM_LANES_H
#define TSN_GENLIB_DECIMAL_SUM_LANES_H

#include <array>
#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_lanes.h"
#include "genlib/numbers/decimal_limbs.h"

#if TSN_DECIMAL_LANES
#include <tmmintrin.h>
#endif

namespace tsn::decimal {

// A stored result's sign and exponent, the exponent held to its limits: 0, or the underflow or overflow.
[[gnu::always_inline]] inline int storeSignAndExponent(dec_t *r, int sign, int exponent)
{
    r->sign = static_cast<int16_t>(sign == 0 ? 0 : 1);
    // One unsigned comparison finds either limit.
    if (static_cast<unsigned>(exponent - DECEXPMIN) > static_cast<unsigned>(DECEXPMAX - DECEXPMIN)) [[unlikely]] {
        if (exponent < DECEXPMIN) {
            r->exponent = DECEXPMIN;
            return DEC_E_UNDERFLOW;
        }
        r->exponent = DECEXPMAX + 1;
        return DEC_E_OVERFLOW;
    }
    r->exponent = static_cast<int16_t>(exponent);
    return 0;
}

// The position where the smaller of two plain values of na and nb digits ends when the larger is placed
// on position 1 (the one of the lower exponent is the smaller; b, when the exponents are equal).
inline int endOfSmaller(const dec_t &a, const dec_t &b, int na, int nb)
{
    const int shift = a.exponent - b.exponent;
    return shift >= 0 ? shift + nb : na - shift;
}

#if TSN_DECIMAL_LANES

// The 16 byte lanes of v as one 128-bit integer, lane 0 lowest.
[[gnu::always_inline]] inline u128 lanesAsInteger(__m128i v)
{
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
    return static_cast<u128>(high) << 64 | static_cast<uint64_t>(_mm_cvtsi128_si64(v));
}

[[gnu::always_inline]] inline __m128i integerAsLanes(u128 v)
{
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(v)),
                              _mm_cvtsi64_si128(static_cast<long long>(v >> 64)));
}

// The number of the last lane that is set in a mask of lanes (not empty), plus one.
[[gnu::always_inline]] inline int lanesUpToLastSet(unsigned lanes)
{
    if (lanes == 0)
        __builtin_unreachable();
    return (__builtin_clz(lanes) ^ 31) + 1;
}

// The result of digit lanes whose last set lane is in significant, the first one set: its exponent
// big's plus exponentChange, its sign a's, the other one when Flip. The exponent and sign are read after
// the digits are stored (which leave the header of r, a and big alone), so that no register holds them
// through the work.
template <bool Flip>
[[gnu::always_inline]] inline int storeLanes(__m128i digits, unsigned significant, int exponentChange,
                                             const dec_t *big, const dec_t *a, dec_t *r)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(r->digits), digits);
    const int exponent = big->exponent + exponentChange;
    const bool positive = (a->sign != 0) != Flip;
    r->ndigits = static_cast<int16_t>(lanesUpToLastSet(significant));
    return storeSignAndExponent(r, positive ? 1 : 0, exponent);
}

// storeLanes for a difference whose first leading lanes cancelled (significant, not empty, has its
// first lane clear): the others moved up to the first lane. Out of line, as it is rare.
template <bool Flip>
[[gnu::noinline]] int storeLanesMovedUp(__m128i digits, unsigned significant, const dec_t *big, const dec_t *a,
                                        dec_t *r)
{
    const int leading = __builtin_ctz(significant);
    return storeLanes<Flip>(integerAsLanes(lanesAsInteger(digits) >> (8 * leading)), significant >> leading,
                            -leading, big, a, r);
}

// Sum lanes of 0..99 after their carries, and whether a carry left the first lane, as a result: the
// digit 1 before the others on such a carry, which fit only when the last lane is free (else the 17th
// digit rounds, left to otherwise(a, b, r)).
template <bool Flip, class Otherwise>
[[gnu::always_inline]] inline int storeCarried(__m128i digits, int carriedOut, const dec_t *big, const dec_t *a,
                                               const dec_t *b, dec_t *r, Otherwise otherwise)
{
    unsigned significant =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()))) ^ 0xFFFFu;
    if (carriedOut == 0)
        return storeLanes<Flip>(digits, significant, 0, big, a, r);
    if ((significant & 0x8000) != 0)
        return otherwise(a, b, r);
    digits = _mm_or_si128(_mm_slli_si128(digits, 1), _mm_cvtsi32_si128(1));
    return storeLanes<Flip>(digits, significant << 1 | 1, 1, big, a, r);
}

// Sum lanes of which some reached 100 from the carry of the next lane: each such lane becomes 0 and
// carries on, until none is left (a carry runs through at most fifteen nines). Out of line, as it is
// rare.
template <bool Flip, class Otherwise>
[[gnu::noinline]] int carriedSum(__m128i digits, int carriedOut, const dec_t *big, const dec_t *a, const dec_t *b,
                                 dec_t *r, Otherwise otherwise)
{
    const __m128i hundreds = _mm_set1_epi8(100);
    for (__m128i full = _mm_cmpeq_epi8(digits, hundreds); _mm_movemask_epi8(full) != 0;
         full = _mm_cmpeq_epi8(digits, hundreds)) {
        carriedOut |= _mm_movemask_epi8(full) & 1;
        digits = _mm_sub_epi8(_mm_andnot_si128(full, digits), _mm_srli_si128(full, 1));
    }
    return storeCarried<Flip>(digits, carriedOut, big, a, b, r, otherwise);
}

// Difference lanes of 0..99 after their borrows as a result, its cancelled first lanes dropped.
template <bool Flip, class Otherwise>
[[gnu::always_inline]] inline int storeBorrowed(__m128i digits, const dec_t *big, const dec_t *a, const dec_t *b,
                                                dec_t *r, Otherwise otherwise)
{
    const unsigned significant =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128()))) ^ 0xFFFFu;
    if ((significant & 1) == 0) [[unlikely]] {
        if (significant == 0) // two different magnitudes never cancel; the word roads would write the zero
            return otherwise(a, b, r);
        return storeLanesMovedUp<Flip>(digits, significant, big, a, r);
    }
    return storeLanes<Flip>(digits, significant, 0, big, a, r);
}

// Difference lanes of which some reached -1 from the borrow of the next lane: each such lane becomes 99
// and borrows on, until none is left; nothing borrows out of the first lane of the larger magnitude. Out
// of line, as it is rare.
template <bool Flip, class Otherwise>
[[gnu::noinline]] int borrowedDifference(__m128i digits, const dec_t *big, const dec_t *a, const dec_t *b, dec_t *r,
                                         Otherwise otherwise)
{
    const __m128i hundreds = _mm_set1_epi8(100);
    for (__m128i empty = _mm_cmplt_epi8(digits, _mm_setzero_si128()); _mm_movemask_epi8(empty) != 0;
         empty = _mm_cmplt_epi8(digits, _mm_setzero_si128()))
        digits = _mm_add_epi8(_mm_add_epi8(digits, _mm_and_si128(empty, hundreds)), _mm_srli_si128(empty, 1));
    return storeBorrowed<Flip>(digits, big, a, b, r, otherwise);
}

// The digit lanes x of the larger operand big plus or minus (Opposite) the digit lanes y of the smaller
// one, already moved toward the last position to where they end within the sixteenth, as a result with
// big's exponent and with a's sign, the other one when Flip; otherwise(a, b, r) when that result is not
// the lanes' alone, or when a lane of unusable has its top bit set (a byte above 99 in either operand,
// which the lanes' work has then run on without harm). Nothing borrows out of the first lane of the
// larger magnitude. The bytes above 99 are tested with the rare outcomes of the work, in one mask: they
// are as rare.
template <bool Opposite, bool Flip, class Otherwise>
[[gnu::always_inline]] inline int alignedSumInLanes(__m128i x, __m128i y, __m128i unusable, const dec_t *big,
                                                    const dec_t *a, const dec_t *b, dec_t *r, Otherwise otherwise)
{
    const __m128i hundreds = _mm_set1_epi8(100);
    if constexpr (!Opposite) {
        const __m128i sum = _mm_add_epi8(x, y); // at most 198 a lane
        const __m128i carries = _mm_cmpeq_epi8(_mm_max_epu8(sum, hundreds), sum);
        // Each carry goes one lane toward the first position: a lane less the all-ones of the next one.
        __m128i digits = _mm_sub_epi8(_mm_sub_epi8(sum, _mm_and_si128(carries, hundreds)), _mm_srli_si128(carries, 1));
        // A carry that runs on through a 99 leaves a lane of 100.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(digits, hundreds), unusable)) != 0) [[unlikely]] {
            if (_mm_movemask_epi8(unusable) != 0)
                return otherwise(a, b, r);
            return carriedSum<Flip>(digits, _mm_movemask_epi8(carries) & 1, big, a, b, r, otherwise);
        }
        return storeCarried<Flip>(digits, _mm_movemask_epi8(carries) & 1, big, a, b, r, otherwise);
    } else {
        const __m128i borrows = _mm_cmpgt_epi8(y, x); // digits 0..99 compare as signed bytes
        const __m128i digits = _mm_add_epi8(_mm_add_epi8(_mm_sub_epi8(x, y), _mm_and_si128(borrows, hundreds)),
                                            _mm_srli_si128(borrows, 1));
        // A borrow that runs on through a 0 leaves a lane of -1.
        if (_mm_movemask_epi8(_mm_or_si128(digits, unusable)) != 0) [[unlikely]] {
            if (_mm_movemask_epi8(unusable) != 0)
                return otherwise(a, b, r);
            return borrowedDifference<Flip>(digits, big, a, b, r, otherwise);
        }
        return storeBorrowed<Flip>(digits, big, a, b, r, otherwise);
    }
}

// The smaller operand's lanes moved shift (0..15) lanes toward the last position, the first shift lanes
// zero, on every processor: the two 64-bit halves shifted as one 128-bit integer.
struct MovedByShifts {
    [[gnu::always_inline]] static __m128i movedUp(__m128i small, int shift)
    {
        if (shift < 0 || shift >= DECSIZE)
            __builtin_unreachable();
        return integerAsLanes(lanesAsInteger(small) << (8 * shift));
    }
};

// The byte shuffle controls that move sixteen lanes shift (0..15) lanes toward the last: lane i takes
// lane i - shift, and a control with its top bit set clears the lanes before.
alignas(16) inline constexpr auto LanesMovedUpBy = [] {
    std::array<std::array<uint8_t, DECSIZE>, DECSIZE> controls{};
    for (int shift = 0; shift < DECSIZE; ++shift)
        for (int i = 0; i < DECSIZE; ++i)
            controls[static_cast<size_t>(shift)][static_cast<size_t>(i)] =
                static_cast<uint8_t>(i >= shift ? i - shift : 0x80);
    return controls;
}();

// MovedByShifts's lanes by one byte shuffle, for processors that have it (SSSE3): one instruction where
// the halves take a dozen and a trip through memory. Only routines compiled for such a processor inline
// it, and only those bound to one at load time run it.
struct MovedByShuffle {
    [[gnu::target("ssse3")]] static __m128i movedUp(__m128i small, int shift)
    {
        if (shift < 0 || shift >= DECSIZE)
            __builtin_unreachable();
        const uint8_t *control = LanesMovedUpBy[static_cast<size_t>(shift)].data();
        return _mm_shuffle_epi8(small, _mm_load_si128(reinterpret_cast<const __m128i *>(control)));
    }
};

// The first n (1..16) digit bytes of d in the byte lanes, the others zero.
[[gnu::always_inline]] inline __m128i digitLanes(const dec_t &d, int n)
{
    const uint8_t *inUse = DigitsInUseMask[static_cast<size_t>(n)].data();
    return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d.digits)),
                         _mm_load_si128(reinterpret_cast<const __m128i *>(inUse)));
}

// The lanes of two operands' digits with the top bit set where a byte is above 99 on either side: 28
// more, saturated, sets the top bit of exactly those bytes.
[[gnu::always_inline]] inline __m128i aboveNinetyNine(__m128i xa, __m128i xb)
{
    return _mm_adds_epu8(_mm_max_epu8(xa, xb), _mm_set1_epi8(28));
}

// A difference of two plain values of one exponent (digits 0..99), a leading: its larger magnitude found
// by the first lane that differs. Out of line: the common sums keep fewer registers without it.
template <class Otherwise>
[[gnu::noinline]] int differenceOfOneExponent(const dec_t *a, const dec_t *b, dec_t *r, Otherwise otherwise)
{
    const int na = a->ndigits, nb = b->ndigits;
    if (na < 1 || na > DECSIZE || nb < 1 || nb > DECSIZE)
        __builtin_unreachable();
    const __m128i xa = digitLanes(*a, na), xb = digitLanes(*b, nb);
    const __m128i unusable = aboveNinetyNine(xa, xb);
    const unsigned greater = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(xa, xb)));
    const unsigned less = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(xb, xa)));
    const unsigned differ = greater | less;
    if (differ == 0) // equal magnitudes: zero, which the word roads write
        return otherwise(a, b, r);
    if ((greater & (differ & (0u - differ))) != 0)
        return alignedSumInLanes<true, false>(xa, xb, unusable, a, a, b, r, otherwise);
    return alignedSumInLanes<true, true>(xb, xa, unusable, b, a, b, r, otherwise);
}

// The sum (Sub 0) or difference (Sub 1) of two plain values (not NULL, 1 to 16 digits, the first
// significant; na and nb their counts, end their endOfSmaller) into r, with its return code;
// otherwise(a, b, r) for a pair this road does not take, r untouched until then. Mover moves the smaller
// operand's lanes into place (MovedByShifts or MovedByShuffle).
template <int Sub, class Mover, class Otherwise>
[[gnu::always_inline]] inline int sumInLanes(const dec_t *a, const dec_t *b, int na, int nb, int end, dec_t *r,
                                             Otherwise otherwise)
{
    if (na < 1 || na > DECSIZE || nb < 1 || nb > DECSIZE)
        __builtin_unreachable();
    // The smaller operand (the one of the lower exponent) must end within position 16: nothing rounds and
    // nothing is dropped. Found first, before any other work.
    if (end > DECSIZE)
        return otherwise(a, b, r);
    const int shift = a->exponent - b->exponent;
    const __m128i xa = digitLanes(*a, na), xb = digitLanes(*b, nb);
    const __m128i unusable = aboveNinetyNine(xa, xb);
    // With the first digits significant the magnitudes order by exponent, then by the first digit that
    // differs; in a sum which of two with one exponent is called the larger changes nothing. The result
    // has the sign of the larger: a's, or the opposite of a's in a difference that b leads.
    if ((a->sign != 0) == ((b->sign != 0) != (Sub != 0))) {
        if (shift >= 0)
            return alignedSumInLanes<false, false>(xa, Mover::movedUp(xb, shift), unusable, a, a, b, r, otherwise);
        return alignedSumInLanes<false, false>(xb, Mover::movedUp(xa, -shift), unusable, b, a, b, r, otherwise);
    }
    if (shift > 0)
        return alignedSumInLanes<true, false>(xa, Mover::movedUp(xb, shift), unusable, a, a, b, r, otherwise);
    if (shift < 0)
        return alignedSumInLanes<true, true>(xb, Mover::movedUp(xa, -shift), unusable, b, a, b, r, otherwise);
    return differenceOfOneExponent(a, b, r, otherwise);
}

#endif

} // namespace tsn::decimal

#endif
