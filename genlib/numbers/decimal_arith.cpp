// Decimal arithmetic and comparison on base-100 digits. Two plain values of one digit pair each, at most a
// pair apart, are summed in scalar registers; two whose smaller operand ends within
// position 16 in vector lanes (decimal_sum_lanes.h); where the lanes move the smaller operand
// by shifts rather than by a byte shuffle, two short enough for one word are summed in it instead. What
// the lanes leave, and every other sum, works in a 17-position window aligned on
// the larger operand (digits of the smaller one that fall outside are dropped), its positions held as
// the bytes of 128-bit words, or of one 64-bit word when the window is eight positions (two short
// operands that reach no further than position 16 skip the 17th); a product is
// computed from the operands' base-10^8 limbs with 64-bit column sums, to the 18 positions that can
// reach the result (only the limbs that short operands fill, in a routine for each range of lengths;
// operands of nine or ten positions are read as one word and the pair of their last two positions),
// and a quotient to 18 positions in two halves of nine, each from one division of a word: the divisor
// itself when it has at most eight positions (nine, where the processor divides), else, where the processor
// divides, its top word, the exact product correcting the trial quotient, and elsewhere the whole divisor
// by its two-word reciprocal. Digit bytes become limbs sixteen positions at a time, and limbs digit bytes,
// in vector lanes (decimal_lanes.h). Every result is then normalised and rounded on its 17th digit. The sum and
// difference have a copy for processors with a byte shuffle, and the product one for those with the byte
// multiply-add of the same extension; the quotient one that divides by the processor's divide
// instruction, where that is fast, and one by reciprocals of the divisor (word_division.h). Their entry
// points are bound to the copy for the processor when the library is loaded.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/numbers/decimal_lanes.h"
#include "genlib/numbers/decimal_limbs.h"
#include "genlib/numbers/decimal_sum_lanes.h"
#include "genlib/numbers/word_division.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

using namespace tsn::decimal;

constexpr int SumWindow = DECSIZE + 1; // digit positions of the addition work area

int setNull(dec_t *r)
{
    return normalise(r, DECPOSNULL, 0, nullptr, 0);
}

int normalisedSign(const dec_t &d)
{
    return d.sign == 0 ? 0 : 1;
}

// The masks of the first n (0..16) digit bytes of a big-endian digit word, as its two halves: a table of
// words for each, which an index reaches without a shift of its own.
struct DigitHalfMasks {
    std::array<uint64_t, DECSIZE + 1> high, low;
};

constexpr DigitHalfMasks FirstDigitsMask = [] {
    DigitHalfMasks masks{};
    for (int n = 1; n <= DECSIZE; ++n) {
        const u128 mask = ~u128{0} << (8 * (DECSIZE - n));
        masks.high[static_cast<size_t>(n)] = static_cast<uint64_t>(mask >> 64);
        masks.low[static_cast<size_t>(n)] = static_cast<uint64_t>(mask);
    }
    return masks;
}();

// The 16 digit bytes of d as one big-endian word (digit 0 in the top byte), digits from n (0..16) on
// zero.
u128 loadDigits(const dec_t &d, int n)
{
    uint64_t high, low;
    std::memcpy(&high, d.digits, 8);
    std::memcpy(&low, d.digits + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    return (static_cast<u128>(high & FirstDigitsMask.high[static_cast<size_t>(n)]) << 64) |
           (low & FirstDigitsMask.low[static_cast<size_t>(n)]);
}

constexpr uint64_t OnesWord = ~uint64_t{0} / 0xFF;
constexpr uint64_t ExcessWord = OnesWord * (256 - 100); // added to every byte: a base-100 carry becomes a byte carry
constexpr u128 Excess = static_cast<u128>(ExcessWord) << 64 | ExcessWord;

constexpr u128 Ones = static_cast<u128>(OnesWord) << 64 | OnesWord;

// 156 times each byte of a word whose bytes are 0 or 1: no byte of the product reaches the next, so the two
// halves of a 128-bit word are multiplied apart, each by one 64-bit multiplication.
inline u128 timesExcessByByte(u128 flags)
{
    return static_cast<u128>(static_cast<uint64_t>(flags >> 64) * (256 - 100)) << 64 |
           static_cast<uint64_t>(flags) * (256 - 100);
}

// The base-100 sum of the digit bytes of x and y (each byte at most 99 + 99); *carry is set when the sum
// carries out of the first position. A byte that did not carry out keeps the excess, taken off again.
u128 addDigits(u128 x, u128 y, bool *carry)
{
    const u128 sum = x + y;
    const u128 t = sum + Excess;
    // The bytes that did not carry out, taken as the complement of the carries (t ^ sum ^ Excess holds the
    // carry into each bit), with the first position's known apart on each branch, where it is a constant.
    const u128 notCarried = ((t ^ sum ^ ~Excess) >> 8) & Ones;
    if (t < sum) {
        *carry = true;
        return t - timesExcessByByte(notCarried);
    }
    *carry = false;
    return t - timesExcessByByte(notCarried | u128{1} << 120);
}

// The base-100 difference x - y of digit bytes, for x at least y: a byte that borrowed gives back the
// excess of its borrow.
u128 subtractDigits(u128 x, u128 y)
{
    const u128 diff = x - y;
    const u128 borrowed = ((diff ^ x ^ y) >> 8) & Ones;
    return diff - timesExcessByByte(borrowed);
}

int leadingZeroBytes(u128 v)
{
    const uint64_t high = static_cast<uint64_t>(v >> 64);
    return static_cast<int>(static_cast<unsigned>(high != 0 ? __builtin_clzll(high)
                                                            : 64 + __builtin_clzll(static_cast<uint64_t>(v))) / 8);
}

int storeRoundedCarrying(dec_t *r, int sign, int exponent, u128 digits);

// 16 digit bytes (the first one not zero, one place at exponent), plus one in the last place when up,
// into r without trailing zeros, with decload's exponent limits. The rounding is added whether it is
// one or zero (half of all results round up, which a branch would guess wrong); only a last digit of 99
// carries. The word is worked on as its two 64-bit halves, which the compiler keeps in fewer registers.
[[gnu::always_inline]] inline int storeRounded(dec_t *r, int sign, int exponent, u128 digits, bool up)
{
    if (up && static_cast<uint8_t>(digits) == 99) [[unlikely]]
        return storeRoundedCarrying(r, sign, exponent, digits);
    digits += up ? 1 : 0;
    if (digits == 0) [[unlikely]] // only digit bytes above 99 come here as nothing (a word of 255s rounded up)
        return normalise(r, sign, exponent, nullptr, 0);
    uint64_t high = static_cast<uint64_t>(digits >> 64), low = static_cast<uint64_t>(digits);
    const unsigned zeroBytes = low != 0 ? static_cast<unsigned>(__builtin_ctzll(low)) / 8
                                        : DECSIZE / 2 + static_cast<unsigned>(__builtin_ctzll(high)) / 8;
    r->ndigits = static_cast<int16_t>(DECSIZE - static_cast<int>(zeroBytes));
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    std::memcpy(r->digits, &high, 8);
    std::memcpy(r->digits + 8, &low, 8);
    return storeSignAndExponent(r, sign, exponent);
}

// The rounding of storeRounded that carries out of a last digit of 99, out of line: it is rare, and the
// common road then keeps no values across a call.
[[gnu::noinline]] int storeRoundedCarrying(dec_t *r, int sign, int exponent, u128 digits)
{
    bool carry = false;
    digits = addDigits(digits, 1, &carry);
    if (carry) { // every digit was 99: the single digit 1, one place higher
        digits = u128{1} << 120;
        ++exponent;
    }
    return storeRounded(r, sign, exponent, digits, false);
}

// The index of the highest set bit of x (not 0). GCC keeps 63 - clz as two instructions after the bit
// scan that gives the index itself, so it is asked for the scan.
inline unsigned highestSetBit(uint64_t x)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    return static_cast<unsigned>(__builtin_ia32_bsrdi(static_cast<long long>(x)));
#else
    return 63 ^ static_cast<unsigned>(__builtin_clzll(x));
#endif
}

#if TSN_DECIMAL_LANES
// storeLeadingPositions (below) with positions 0..15 in the bytes of a register (position 0 in the
// lowest), whether position 0 is zero told by the caller, who may know it before the bytes are made. The
// shift past a leading zero, the count of digits and the rare carry of a rounded 99 are branched on, so
// that only the byte add of the rounding stands between the bytes and their store: nearly every product
// and quotient has all 16 positions in use, and a count taken from the bytes would hold the store back.
[[gnu::always_inline]] inline int storeLeadingLanes(dec_t *r, int sign, int exponent, bool leadingZero, __m128i bytes,
                                                    uint32_t position16, uint32_t position17)
{
    uint32_t roundingPosition = position16;
    if (leadingZero) {
        const __m128i last = _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(position16)), 15);
        bytes = _mm_or_si128(_mm_srli_si128(bytes, 1), last);
        --exponent;
        roundingPosition = position17;
    }
    const bool up = roundingPosition >= 50;
    bytes = _mm_add_epi8(bytes, _mm_slli_si128(_mm_cvtsi32_si128(up ? 1 : 0), 15));
    const unsigned lastByte = static_cast<unsigned>(_mm_extract_epi16(bytes, 7)) >> 8;
    // Digits are at most 99: a last byte of 100 is a 99 that rounded up, and carries.
    if (up & (lastByte == 100)) [[unlikely]] {
        const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(bytes));
        const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
        const uint64_t unrounded = second - (uint64_t{1} << 56);
        const u128 digits = static_cast<u128>(__builtin_bswap64(first)) << 64 | __builtin_bswap64(unrounded);
        return storeRounded(r, sign, exponent, digits, true);
    }
    if (lastByte != 0) [[likely]] {
        r->ndigits = DECSIZE;
    } else {
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
        r->ndigits = static_cast<int16_t>(1 + highestSetBit((zeros ^ 0xFFFFu) | 1));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(r->digits), bytes);
    return storeSignAndExponent(r, sign, exponent);
}
#endif

// The 18 leading positions of a product or quotient as a result: positions 0..15 as digit bytes in memory
// order in two words (position 0 in the low byte of first), positions 16 and 17 apart. The first digit is
// at position 0 or 1 (exponent is position 0's), and the 17th significant digit decides the rounding.
// Half of all longer products round up, so the rounding is added as 0 or 1 rather than branched on, and
// only a last digit of 99 that rounds up (its byte then reads 100) leaves the common road. The start at
// position 0 or 1 is a selection that the compiler may branch on: it is known only at the end of the
// chain that the stores wait for, and a guess lets them go ahead (shifting by a computed count measured
// slower). Where the machine has vector registers the bytes go to storeLeadingLanes.
[[gnu::always_inline]] inline int storeLeadingPositions(dec_t *r, int sign, int exponent, uint64_t first,
                                                        uint64_t second, uint32_t position16, uint32_t position17)
{
#if TSN_DECIMAL_LANES
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    return storeLeadingLanes(r, sign, exponent, (first & 0xFF) == 0, bytes, position16, position17);
#else
    const bool leadingZero = (first & 0xFF) == 0;
    const uint64_t shiftedFirst = first >> 8 | second << 56;
    const uint64_t shiftedSecond = second >> 8 | static_cast<uint64_t>(position16) << 56;
    first = leadingZero ? shiftedFirst : first;
    second = leadingZero ? shiftedSecond : second;
    exponent -= leadingZero ? 1 : 0;
    const bool up = (leadingZero ? position17 : position16) >= 50;
    second += static_cast<uint64_t>(up) << 56;
    // Digits are at most 99: a last byte of 100 is a 99 that rounded up, and carries.
    if (up & ((second >> 56) == 100)) [[unlikely]] {
        second -= uint64_t{1} << 56;
        const u128 digits = static_cast<u128>(__builtin_bswap64(first)) << 64 | __builtin_bswap64(second);
        return storeRounded(r, sign, exponent, digits, true);
    }
    // The count runs to the last byte that is not zero: the byte of the highest set bit, counted from the
    // bit's own index rather than from the zero bytes after it.
    r->ndigits = static_cast<int16_t>(second != 0 ? DECSIZE / 2 + 1 + highestSetBit(second) / 8
                                                  : 1 + highestSetBit(first) / 8);
    if constexpr (std::endian::native == std::endian::big) {
        first = __builtin_bswap64(first);
        second = __builtin_bswap64(second);
    }
    std::memcpy(r->digits, &first, 8);
    std::memcpy(r->digits + 8, &second, 8);
    return storeSignAndExponent(r, sign, exponent);
#endif
}

// x / 10^18 and x % 10^18 for x below 10^36, by a multiplication with the reciprocal of 5^18 after the
// factor 2^18 is shifted out.
uint64_t divideBy10e18(u128 x, uint64_t *rem)
{
    constexpr uint64_t Five18 = 3814697265625ull; // 5^18
    constexpr u128 Inverse = ~u128{0} / Five18;   // floor((2^128 - 1) / 5^18), below 2^87
    const u128 shifted = x >> 18;
    const uint64_t x1 = static_cast<uint64_t>(shifted >> 64), x0 = static_cast<uint64_t>(shifted);
    const uint64_t m1 = static_cast<uint64_t>(Inverse >> 64), m0 = static_cast<uint64_t>(Inverse);
    const u128 p00 = static_cast<u128>(x0) * m0, p01 = static_cast<u128>(x0) * m1, p10 = static_cast<u128>(x1) * m0;
    const u128 middle = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    const u128 high = static_cast<u128>(x1) * m1 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    // The estimate is the quotient or one below it.
    uint64_t q = static_cast<uint64_t>(high);
    uint64_t r = static_cast<uint64_t>(shifted) - q * Five18;
    if (r >= Five18) {
        ++q;
        r -= Five18;
    }
    *rem = (r << 18) | (static_cast<uint64_t>(x) & ((1u << 18) - 1));
    return q;
}

// A divisor of more than 64 bits and below 2^127, ready for trial division by its top word: the shift
// that sets its top bit (1 to 63) and the top word of the shifted divisor.
struct WideDivisor {
    u128 value;
    uint64_t top;
    int shift;
};

WideDivisor wideDivisor(u128 b)
{
    const uint64_t high = static_cast<uint64_t>(b >> 64), low = static_cast<uint64_t>(b);
    const int shift = __builtin_clzll(high);
    return {b, shiftedTopWord(high, low, shift), shift};
}

// floor(n / b) for a three-word n = n2:n1:n0 when the quotient is below 2^64, its remainder in *rem: one
// division of n's top words by b's top word (both shifted so that b's top bit is set) by the processor's
// divide instruction gives a trial quotient at most two too large, which the exact product corrects.
[[gnu::always_inline]] inline uint64_t divideThreeWords(uint64_t n2, uint64_t n1, uint64_t n0, const WideDivisor &b,
                                                        u128 *rem)
{
    // n << shift still fits three words (n < b x 2^64); its top word is below the divisor's.
    const int shift = b.shift;
    uint64_t ignored;
    uint64_t q = divide128(shiftedTopWord(n2, n1, shift), shiftedTopWord(n1, n0, shift), b.top, &ignored);
    // q x b as three words, taken back while it exceeds n.
    const uint64_t bHigh = static_cast<uint64_t>(b.value >> 64), bLow = static_cast<uint64_t>(b.value);
    const u128 low = static_cast<u128>(q) * bLow;
    const u128 high = static_cast<u128>(q) * bHigh + static_cast<uint64_t>(low >> 64);
    u128 productHigh = high; // words 2:1
    uint64_t productLow = static_cast<uint64_t>(low);
    const u128 nHigh = (static_cast<u128>(n2) << 64) | n1;
    while (productHigh > nHigh || (productHigh == nHigh && productLow > n0)) {
        --q;
        const uint64_t before = productLow;
        productLow -= bLow;
        productHigh -= bHigh + (productLow > before ? 1 : 0);
    }
    const uint64_t remLow = n0 - productLow;
    const u128 remHigh = nHigh - productHigh - (remLow > n0 ? 1 : 0);
    *rem = (remHigh << 64) | remLow;
    return q;
}

// x times a factor below 2^64 as three words.
void timesWord(u128 x, uint64_t factor, uint64_t *n2, uint64_t *n1, uint64_t *n0)
{
    const u128 low = static_cast<u128>(static_cast<uint64_t>(x)) * factor;
    const u128 high = static_cast<u128>(static_cast<uint64_t>(x >> 64)) * factor + static_cast<uint64_t>(low >> 64);
    *n0 = static_cast<uint64_t>(low);
    *n1 = static_cast<uint64_t>(high);
    *n2 = static_cast<uint64_t>(high >> 64);
}

// The divisors of one position, each digit byte d as d x 10^14 (its 16-position form), with their
// reciprocals: most divisors in practice are of one position (2, 10, 12, 60, 100), and the table spares
// them the reciprocal's chain of multiplications. Bytes above 99 (malformed digits) are in it too.
constexpr auto OnePositionDivisors = [] {
    std::array<WordDivisor, 256> divisors{};
    for (uint64_t d = 1; d < divisors.size(); ++d)
        divisors[d] = wordDivisor(d * (Pow10_16 / 100));
    return divisors;
}();

// The divisor of at most eight positions whose 16-position form is d, nb its positions and first its
// first digit byte.
inline WordDivisor shortDivisor(uint64_t d, int nb, uint8_t first)
{
    if (nb == 1)
        return OnePositionDivisors[first];
    return wordDivisor(d);
}

// The halves of floor(A16 x 10^34 / B16) for a divisor of more than 64 bits (A16 and B16 the left-aligned
// 16-position forms): floor(A16 x 10^16 / B16) returned, and floor(r x 10^18 / B16) for its remainder r in
// *low, left as it was when the first half reaches 10^18 (only malformed digits). Without the divide
// instruction each half is one three-by-two division by the divisor's two-word reciprocal.
template <bool ByInstruction>
[[gnu::always_inline]] inline uint64_t wideQuotientHalves(u128 dividend, u128 divisor, uint64_t *low)
{
    uint64_t n2, n1, n0;
    u128 rem;
    timesWord(dividend, Pow10_16, &n2, &n1, &n0);
    if constexpr (!ByInstruction) {
        // The divisor and the first dividend are shifted so that the divisor's top bit is set (a divisor
        // of 10^30 and more, below 2^108, shifts by 20 to 28 bits). The first remainder stays shifted:
        // times 10^18 it is the second dividend, shifted the same.
        const uint64_t divisorHigh = static_cast<uint64_t>(divisor >> 64), divisorLow = static_cast<uint64_t>(divisor);
        const int shift = __builtin_clzll(divisorHigh);
        const u128 d = static_cast<u128>(shiftedTopWord(divisorHigh, divisorLow, shift)) << 64 | divisorLow << shift;
        const uint64_t reciprocal = reciprocalOfTwoWords(static_cast<uint64_t>(d >> 64), static_cast<uint64_t>(d));
        const uint64_t high = divideThreeByTwo(shiftedTopWord(n2, n1, shift), shiftedTopWord(n1, n0, shift),
                                               n0 << shift, d, reciprocal, &rem);
        if (high < Pow10_18) {
            timesWord(rem, Pow10_18, &n2, &n1, &n0);
            *low = divideThreeByTwo(n2, n1, n0, d, reciprocal, &rem);
        }
        return high;
    }
    const WideDivisor b = wideDivisor(divisor);
    const uint64_t high = divideThreeWords(n2, n1, n0, b, &rem);
    if (high < Pow10_18) {
        timesWord(rem, Pow10_18, &n2, &n1, &n0);
        *low = divideThreeWords(n2, n1, n0, b, &rem);
    }
    return high;
}

// floor(u / b) for a four-limb u and 0 < b < 2^107, where the quotient is known to be below 2^128.
u128 divideInteger(const uint64_t u[4], u128 b)
{
    if ((b >> 64) == 0) {
        const uint64_t d = static_cast<uint64_t>(b);
        uint64_t q[4], r = 0;
        for (int j = 3; j >= 0; --j)
            q[j] = divide128(r, u[j], d, &r);
        return (static_cast<u128>(q[1]) << 64) | q[0];
    }
    // Two-limb divisor: scale so that its top bit is set, then one trial quotient per limb, at most
    // two too large after the test with the second limb, corrected by adding back.
    const int shift = __builtin_clzll(static_cast<uint64_t>(b >> 64));
    const u128 v = b << shift;
    const uint64_t v1 = static_cast<uint64_t>(v >> 64), v0 = static_cast<uint64_t>(v);
    const uint64_t reciprocal = reciprocalOf(v1);
    uint64_t un[5];
    un[4] = shift == 0 ? 0 : u[3] >> (64 - shift);
    for (int i = 3; i > 0; --i)
        un[i] = shift == 0 ? u[i] : (u[i] << shift) | (u[i - 1] >> (64 - shift));
    un[0] = u[0] << shift;
    uint64_t q[3];
    for (int j = 2; j >= 0; --j) {
        uint64_t qhat, rhat;
        bool rhatLarge = false;
        if (un[j + 2] >= v1) {
            qhat = ~uint64_t{0};
            const u128 r = ((static_cast<u128>(un[j + 2]) << 64) | un[j + 1]) - static_cast<u128>(qhat) * v1;
            rhatLarge = (r >> 64) != 0;
            rhat = static_cast<uint64_t>(r);
        } else {
            qhat = divideByReciprocal(un[j + 2], un[j + 1], v1, reciprocal, &rhat);
        }
        while (!rhatLarge && static_cast<u128>(qhat) * v0 > ((static_cast<u128>(rhat) << 64) | un[j])) {
            --qhat;
            const uint64_t before = rhat;
            rhat += v1;
            rhatLarge = rhat < before;
        }
        // un[j..j+2] -= qhat x (v1:v0)
        const u128 p0 = static_cast<u128>(qhat) * v0;
        const u128 p1 = static_cast<u128>(qhat) * v1 + static_cast<uint64_t>(p0 >> 64);
        const uint64_t s0 = static_cast<uint64_t>(p0), s1 = static_cast<uint64_t>(p1),
                       s2 = static_cast<uint64_t>(p1 >> 64);
        const uint64_t b0 = un[j] < s0 ? 1 : 0;
        un[j] -= s0;
        const u128 t1 = static_cast<u128>(un[j + 1]) - s1 - b0;
        un[j + 1] = static_cast<uint64_t>(t1);
        const u128 t2 = static_cast<u128>(un[j + 2]) - s2 - ((t1 >> 64) != 0 ? 1 : 0);
        un[j + 2] = static_cast<uint64_t>(t2);
        if ((t2 >> 64) != 0) {
            // One too many: add the divisor back (the carry out cancels the borrow).
            --qhat;
            const u128 a0 = static_cast<u128>(un[j]) + v0;
            un[j] = static_cast<uint64_t>(a0);
            const u128 a1 = static_cast<u128>(un[j + 1]) + v1 + static_cast<uint64_t>(a0 >> 64);
            un[j + 1] = static_cast<uint64_t>(a1);
            un[j + 2] += static_cast<uint64_t>(a1 >> 64);
        }
        q[j] = qhat;
    }
    return (static_cast<u128>(q[1]) << 64) | q[0];
}

// floor(A16 x 100^17 / B16), the 18 quotient digits of long division, for the left-aligned
// 16-position forms of the digit strings.
u128 longQuotient(u128 dividend, u128 divisor)
{
    constexpr u128 Pow100_17 = static_cast<u128>(Pow10_18) * Pow10_16;
    const uint64_t d0 = static_cast<uint64_t>(dividend), d1 = static_cast<uint64_t>(dividend >> 64);
    const uint64_t p0 = static_cast<uint64_t>(Pow100_17), p1 = static_cast<uint64_t>(Pow100_17 >> 64);
    const u128 ll = static_cast<u128>(d0) * p0, lh = static_cast<u128>(d0) * p1, hl = static_cast<u128>(d1) * p0,
               hh = static_cast<u128>(d1) * p1;
    const u128 middle = (ll >> 64) + static_cast<uint64_t>(lh) + static_cast<uint64_t>(hl);
    const u128 top = hh + (lh >> 64) + (hl >> 64) + (middle >> 64);
    const uint64_t u[4] = {static_cast<uint64_t>(ll), static_cast<uint64_t>(middle), static_cast<uint64_t>(top),
                           static_cast<uint64_t>(top >> 64)};
    return divideInteger(u, divisor);
}

// The same quotient when the divisor's last eight positions are zeros (a divisor of at most eight digit
// positions): B16 = d x 10^16, so the quotient is floor(A16 x 10^18 / d), two 64-bit divisions. False
// when that quotient would not fit 128 bits (only malformed digits), for longQuotient to bound.
bool quotientByWord(u128 dividend, uint64_t d, u128 *q)
{
    const u128 low = static_cast<u128>(static_cast<uint64_t>(dividend)) * Pow10_18;
    const u128 high = static_cast<u128>(static_cast<uint64_t>(dividend >> 64)) * Pow10_18 + static_cast<uint64_t>(low >> 64);
    const uint64_t top = static_cast<uint64_t>(high >> 64);
    if (top >= d)
        return false;
    uint64_t rem;
    const uint64_t q1 = divide128(top, static_cast<uint64_t>(high), d, &rem);
    const uint64_t q0 = divide128(rem, static_cast<uint64_t>(low), d, &rem);
    *q = (static_cast<u128>(q1) << 64) | q0;
    return true;
}

// d itself when its first digit is significant (every value the library makes), else a copy in *copy
// without its leading zero digits and with the exponent lowered to match (a caller's unnormalised
// record), so that every operation reads a record by its value and finds the first significant digit
// where the integer paths expect it. A record whose digits are all zeros comes back without digits.
[[gnu::noinline]] const dec_t *dropLeadingZeros(const dec_t &d, dec_t *copy)
{
    const int n = clampedDigitCount(d);
    int first = 0;
    while (first < n && d.digits[first] == 0)
        ++first;
    copy->sign = d.sign;
    copy->exponent = static_cast<int16_t>(d.exponent - first);
    copy->ndigits = static_cast<int16_t>(n - first);
    std::memset(copy->digits, 0, sizeof copy->digits);
    std::memcpy(copy->digits, d.digits + first, static_cast<size_t>(n - first));
    return copy;
}

inline const dec_t *withoutLeadingZeros(const dec_t &d, dec_t *copy)
{
    return d.ndigits <= 0 || d.digits[0] != 0 ? &d : dropLeadingZeros(d, copy);
}

// Any two records: NULLs, unnormalised digits and digit counts out of range are dealt with here, and the
// operation then runs on the digits as it does for plain records. Out of line, so that the plain road of
// each operation stays short.
template <class Operation>
[[gnu::noinline]] int generalOperation(const dec_t *unnormalisedA, const dec_t *unnormalisedB, dec_t *r,
                                       Operation operation)
{
    if (isNull(*unnormalisedA) || isNull(*unnormalisedB))
        return setNull(r);
    dec_t aDigits, bDigits;
    const dec_t *a = withoutLeadingZeros(*unnormalisedA, &aDigits);
    const dec_t *b = withoutLeadingZeros(*unnormalisedB, &bDigits);
    return operation(a, b, clampedDigitCount(*a), clampedDigitCount(*b), r);
}

} // namespace

namespace {

// The work area of a sum or difference without a carry out of position 1, as a result: positions 1..16 in
// the bytes of window (position 1 in the top byte, at the larger operand's exponent), position 17 in tail.
// Leading zero positions are dropped and the 17th significant position, when it is within reach, rounds.
[[gnu::always_inline]] inline int storeWindow(dec_t *r, int sign, int exponent, u128 window, unsigned tail)
{
    if (window == 0) [[unlikely]] {
        const uint8_t only = static_cast<uint8_t>(tail);
        return normalise(r, sign, exponent + 1 - SumWindow, &only, 1);
    }
    const int zeros = leadingZeroBytes(window);
    if (zeros == 0)
        return storeRounded(r, sign, exponent, window, tail >= 50);
    const u128 shifted = (window << (8 * zeros)) | (static_cast<u128>(tail) << (8 * (zeros - 1)));
    return storeRounded(r, sign, exponent - zeros, shifted, false);
}

// storeWindow out of line, for a sum of equal signs whose position 1 came out zero: only bytes above 99
// do that, since position 1 holds at least the larger operand's first digit.
[[gnu::noinline]] int storeWindowOutOfLine(dec_t *r, int sign, int exponent, u128 window, unsigned tail)
{
    return storeWindow(r, sign, exponent, window, tail);
}

// storeWindow for a sum of equal signs without a carry out of position 1, whose first position is
// significant for every record of digits.
[[gnu::always_inline]] inline int storeSumWindow(dec_t *r, int sign, int exponent, u128 window, unsigned tail)
{
    if ((window >> 120) == 0) [[unlikely]]
        return storeWindowOutOfLine(r, sign, exponent, window, tail);
    return storeRounded(r, sign, exponent, window, tail >= 50);
}

// The sum of two values whose first digit is significant (or that have no digits), na and nb their
// digit counts (0..16).
[[gnu::always_inline]] inline int sumOfDigits(const dec_t *pa, const dec_t *pb, int na, int nb, dec_t *r, int sub)
{
    const int aSign = normalisedSign(*pa);
    int bSign = normalisedSign(*pb);
    if (sub)
        bSign = 1 - bSign;

    // Both digit strings as big-endian words; with the first digit significant, the magnitudes order by
    // exponent, then by those words (a value without digits is the smallest).
    const u128 xa = loadDigits(*pa, na), xb = loadDigits(*pb, nb);
    const bool aIsBig = nb == 0 || (na != 0 && (pa->exponent != pb->exponent ? pa->exponent > pb->exponent : xa >= xb));
    const dec_t &big = aIsBig ? *pa : *pb;
    const dec_t &small = aIsBig ? *pb : *pa;
    const int bigSign = aIsBig ? aSign : bSign;
    const int smallSign = aIsBig ? bSign : aSign;
    const int nBig = aIsBig ? na : nb;
    const int nSmall = aIsBig ? nb : na;
    if (nSmall == 0)
        return normalise(r, bigSign, big.exponent, big.digits, nBig);

    // A larger magnitude never has the smaller exponent, so the shift is not negative.
    const int shift = big.exponent - small.exponent;
    // The work area: a carry slot, positions 1..16 as the bytes of one 128-bit word (position 1 in the
    // top byte), and position 17, which only a digit of the smaller operand can reach. Digits of the
    // smaller operand beyond position 17 are dropped.
    const u128 x = aIsBig ? xa : xb;
    u128 y = 0;
    unsigned tail = 0;
    if (shift <= DECSIZE) {
        const u128 s = aIsBig ? xb : xa;
        y = shift < DECSIZE ? s >> (8 * shift) : 0;
        const int tailIndex = DECSIZE - shift;
        if (tailIndex < nSmall)
            tail = small.digits[tailIndex];
    }
    // The result positions: a carry (0 or 1), positions 1..16 in the bytes of window, position 17 in tail;
    // the first 16 significant ones are the result, rounded half up on the 17th (as decload would).
    const int exponent = big.exponent + 1;
    u128 window;
    if (bigSign == smallSign) {
        bool carry;
        window = addDigits(x, y, &carry); // no byte exceeds 198 before the carries
        if (carry) {
            const bool up = static_cast<uint8_t>(window) >= 50;
            return storeRounded(r, bigSign, exponent, (u128{1} << 120) | (window >> 8), up);
        }
        return storeSumWindow(r, bigSign, exponent - 1, window, tail);
    }
    // big >= small, so nothing borrows out of position 1.
    const u128 taken = y + (tail != 0 ? 1 : 0);
    window = subtractDigits(x, taken);
    return storeWindow(r, bigSign, exponent - 1, window, tail != 0 ? 100 - tail : 0);
}

// The digit counts of two records less one, or-ed: below a power of two exactly when both counts are
// 1 up to that power (a count of 0 or below sets every bit), so that one test checks both operands.
inline unsigned countsLessOne(const dec_t &a, const dec_t &b)
{
    return static_cast<unsigned>(a.ndigits - 1) | static_cast<unsigned>(b.ndigits - 1);
}

static_assert((DECSIZE & (DECSIZE - 1)) == 0, "countsLessOne tests the digit count against a power of two");

// Two values that every routine of the library makes: not NULL, 1 to 16 digits, the first significant.
inline bool arePlainValues(const dec_t &a, const dec_t &b)
{
    return a.sign != DECPOSNULL && b.sign != DECPOSNULL && countsLessOne(a, b) < DECSIZE && a.digits[0] != 0 &&
           b.digits[0] != 0;
}

} // namespace

namespace {

// The first eight digit bytes of d as one big-endian word (digit 0 in the top byte), digits from n (1..8)
// on zero.
uint64_t loadEightDigits(const dec_t &d, int n)
{
    uint64_t v;
    std::memcpy(&v, d.digits, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v & FirstDigitsMask.high[static_cast<size_t>(n)];
}

// sumOfDigits for two values of at most eight digits each (the first significant) whose work area is
// eight positions: the smaller one, shifted into place, ends within the larger one's eight positions.
// Every position is then a byte of one 64-bit word (the work area's other positions stay zero, and with
// them anything that could round), and the sum, difference and normalisation are sumOfDigits's on that
// word. The caller has checked the shape (the smaller ends within position 8). Called, like the other
// sums, so that the entry points only test and jump.
template <int Sub>
[[gnu::noinline]] int sumInOneWord(const dec_t *a, const dec_t *b, int na, int nb, dec_t *r)
{
    constexpr int sub = Sub;
    const int aSign = normalisedSign(*a);
    const int bSign = sub ? 1 - normalisedSign(*b) : normalisedSign(*b);
    const int ea = a->exponent, eb = b->exponent;
    const uint64_t xa = loadEightDigits(*a, na), xb = loadEightDigits(*b, nb);
    const bool aIsBig = ea != eb ? ea > eb : xa >= xb;
    const uint64_t x = aIsBig ? xa : xb;
    const uint64_t y = (aIsBig ? xb : xa) >> (8 * (aIsBig ? ea - eb : eb - ea));
    const int sign = aIsBig ? aSign : bSign;
    int exponent = aIsBig ? ea : eb;
    uint64_t window;
    if (aSign == bSign) {
        const uint64_t sum = x + y;
        const uint64_t t = sum + ExcessWord;
        const bool carry = t < sum;
        const uint64_t carried = (((t ^ sum ^ ExcessWord) >> 8) & OnesWord) | (static_cast<uint64_t>(carry) << 56);
        window = t - (carried ^ OnesWord) * (256 - 100);
        if (carry) // nine positions, the first a 1
            return storeRounded(r, sign, exponent + 1, u128{1} << 120 | static_cast<u128>(window) << 56, false);
    } else {
        const uint64_t diff = x - y;
        const uint64_t borrowed = ((diff ^ x ^ y) >> 8) & OnesWord;
        window = diff - borrowed * (256 - 100);
    }
    if (window == 0)
        return normalise(r, sign, exponent, nullptr, 0);
    const int zeros = __builtin_clzll(window) / 8;
    return storeRounded(r, sign, exponent - zeros, static_cast<u128>(window << (8 * zeros)) << 64, false);
}

// The smaller operand's digit word s moved shift positions down into the work area of sumOfDigits, and in
// *tail its digit that falls on position 17 (0 when none does); digits further down are dropped. The
// digit on position 17 is the last byte that s keeps when moved one position less, which also holds
// zeros past the operand's digit count: the record itself is not read again.
[[gnu::always_inline]] inline u128 alignedSmaller(u128 s, int shift, unsigned *tail)
{
    if (shift > DECSIZE) [[unlikely]] {
        *tail = 0;
        return 0;
    }
    if (shift == 0) {
        *tail = 0;
        return s;
    }
    const u128 oneLess = s >> (8 * (shift - 1));
    *tail = static_cast<uint8_t>(oneLess);
    return oneLess >> 8;
}

// sumOfDigits for two plain values, called (and jumped to, its arguments being the caller's) so that the
// sums in one word need not keep the registers that this one uses. Each operand is picked as a value
// (word, exponent, sign) rather than as a record, which keeps more of the work in registers, and a sum of
// equal signs orders its operands by exponent alone: which of two with the same exponent is called the
// larger changes nothing in a sum. The digit counts are read here rather than passed: a value read where
// it is needed holds no register from the start.
template <int Sub>
[[gnu::noinline]] int sumInTwoWords(const dec_t *a, const dec_t *b, dec_t *r)
{
    // The counts of plain values, which the compiler cannot see from here.
    const int na = a->ndigits, nb = b->ndigits;
    if (na < 1 || na > DECSIZE || nb < 1 || nb > DECSIZE)
        __builtin_unreachable();
    const int aSign = normalisedSign(*a);
    const int bSign = Sub ? 1 - normalisedSign(*b) : normalisedSign(*b);
    const int ea = a->exponent, eb = b->exponent;
    const u128 xa = loadDigits(*a, na), xb = loadDigits(*b, nb);
    if (aSign == bSign) {
        const bool aIsBig = ea >= eb;
        unsigned tail;
        const u128 y = aIsBig ? alignedSmaller(xb, ea - eb, &tail) : alignedSmaller(xa, eb - ea, &tail);
        const int exponent = aIsBig ? ea : eb;
        bool carry;
        const u128 window = addDigits(aIsBig ? xa : xb, y, &carry); // no byte exceeds 198 before the carries
        if (carry) {
            const bool up = static_cast<uint8_t>(window) >= 50;
            return storeRounded(r, aSign, exponent + 1, (u128{1} << 120) | (window >> 8), up);
        }
        return storeSumWindow(r, aSign, exponent, window, tail);
    }
    const bool aIsBig = ea != eb ? ea > eb : xa >= xb;
    unsigned tail;
    const u128 y = aIsBig ? alignedSmaller(xb, ea - eb, &tail) : alignedSmaller(xa, eb - ea, &tail);
    // The larger magnitude minus the smaller, so nothing borrows out of position 1.
    const u128 window = subtractDigits(aIsBig ? xa : xb, y + (tail != 0 ? 1 : 0));
    return storeWindow(r, aIsBig ? aSign : bSign, aIsBig ? ea : eb, window, tail != 0 ? 100 - tail : 0);
}

// sumOfDigits for two plain values of at most eight digits each whose work area is sixteen positions:
// the smaller one, shifted into place, ends within position 16, so nothing reaches position 17 and
// nothing rounds but a carry out of position 1. Each operand is one word, put in the top half of the
// work area's 128-bit word. The caller has checked the shape (the smaller ends past position 8, within
// position 16).
template <int Sub>
[[gnu::noinline]] int sumInSixteenPositions(const dec_t *a, const dec_t *b, dec_t *r)
{
    const int na = a->ndigits, nb = b->ndigits;
    if (na < 1 || na > 8 || nb < 1 || nb > 8)
        __builtin_unreachable();
    const int aSign = normalisedSign(*a);
    const int bSign = Sub ? 1 - normalisedSign(*b) : normalisedSign(*b);
    const int ea = a->exponent, eb = b->exponent;
    const uint64_t xa = loadEightDigits(*a, na), xb = loadEightDigits(*b, nb);
    if (aSign == bSign) {
        // Which of two with the same exponent is called the larger changes nothing in a sum.
        const bool aIsBig = ea >= eb;
        const u128 x = static_cast<u128>(aIsBig ? xa : xb) << 64;
        const u128 y = (static_cast<u128>(aIsBig ? xb : xa) << 64) >> (8 * (aIsBig ? ea - eb : eb - ea));
        const int exponent = aIsBig ? ea : eb;
        bool carry;
        const u128 window = addDigits(x, y, &carry);
        if (carry) {
            const bool up = static_cast<uint8_t>(window) >= 50;
            return storeRounded(r, aSign, exponent + 1, (u128{1} << 120) | (window >> 8), up);
        }
        return storeSumWindow(r, aSign, exponent, window, 0);
    }
    const bool aIsBig = ea != eb ? ea > eb : xa >= xb;
    const u128 x = static_cast<u128>(aIsBig ? xa : xb) << 64;
    const u128 y = (static_cast<u128>(aIsBig ? xb : xa) << 64) >> (8 * (aIsBig ? ea - eb : eb - ea));
    return storeWindow(r, aIsBig ? aSign : bSign, aIsBig ? ea : eb, subtractDigits(x, y), 0);
}

// The word roads of two plain values: two of at most eight digits each go to the sums in one word (the
// smaller ending within position 8) or in sixteen positions; all others to the sum in two words with
// position 17.
template <int Sub>
[[gnu::always_inline]] inline int sumOfPlainValuesInWords(const dec_t *a, const dec_t *b, dec_t *r)
{
    const int na = a->ndigits, nb = b->ndigits;
    if (countsLessOne(*a, *b) < 8) {
        const int end = endOfSmaller(*a, *b, na, nb);
        if (end <= 8)
            return sumInOneWord<Sub>(a, b, na, nb, r);
        if (end <= DECSIZE)
            return sumInSixteenPositions<Sub>(a, b, r);
    }
    return sumInTwoWords<Sub>(a, b, r);
}

#if TSN_DECIMAL_LANES
// The word roads for the pairs that the lanes leave, out of line: the counts they read again are then
// not held in registers across the lanes' work.
template <int Sub>
[[gnu::noinline]] int sumOfPlainValuesOutOfLanes(const dec_t *a, const dec_t *b, dec_t *r)
{
    return sumOfPlainValuesInWords<Sub>(a, b, r);
}

// The sum of two plain values (other than two that the sum in one word takes, on the road by shifts)
// whose smaller ends at position end: in vector lanes when its result fits them, else by the word roads, jumped to so that the
// lanes keep no register across a call; straight to the sum in two words when the smaller ends past
// position 16, which the lanes leave at once.
template <int Sub, class Mover>
[[gnu::always_inline]] inline int sumInLanesOrWords(const dec_t *a, const dec_t *b, dec_t *r, int end)
{
    if (end > DECSIZE)
        return sumInTwoWords<Sub>(a, b, r);
    return sumInLanes<Sub, Mover>(a, b, a->ndigits, b->ndigits, end, r,
                                  [](const dec_t *pa, const dec_t *pb, dec_t *sum) {
                                      return sumOfPlainValuesOutOfLanes<Sub>(pa, pb, sum);
                                  });
}

// The lanes' roads, out of line. By shifts: for two short values whose end the entry point has found
// (EndingAt), and for two of which one has more than eight digits, whose end is found here, which keeps
// it off the entry point's road. By shuffle, for every pair, its end found here: compiled for the
// processors that have the shuffle, so that it is inlined.
template <int Sub>
[[gnu::noinline]] int sumInSixteenLanesEndingAt(const dec_t *a, const dec_t *b, dec_t *r, int end)
{
    return sumInLanesOrWords<Sub, MovedByShifts>(a, b, r, end);
}

template <int Sub>
[[gnu::noinline]] int sumInSixteenLanes(const dec_t *a, const dec_t *b, dec_t *r)
{
    return sumInLanesOrWords<Sub, MovedByShifts>(a, b, r, endOfSmaller(*a, *b, a->ndigits, b->ndigits));
}

template <int Sub>
[[gnu::noinline, gnu::target("ssse3")]] int sumInSixteenLanesByShuffle(const dec_t *a, const dec_t *b, dec_t *r)
{
    return sumInLanesOrWords<Sub, MovedByShuffle>(a, b, r, endOfSmaller(*a, *b, a->ndigits, b->ndigits));
}

// decadsb's road for two plain values. Where the lanes move the smaller operand by shuffle, every pair
// goes to the lanes. Else two of at most eight digits each whose smaller ends within position 8 go to
// the sum in one word (fewer instructions than the lanes by shifts), all others to the lanes.
template <int Sub, bool Shuffle>
[[gnu::always_inline]] inline int sumOfPlainValues(const dec_t *a, const dec_t *b, dec_t *r)
{
    if constexpr (Shuffle) {
        return sumInSixteenLanesByShuffle<Sub>(a, b, r);
    } else {
        if (countsLessOne(*a, *b) < 8) {
            const int na = a->ndigits, nb = b->ndigits;
            const int end = endOfSmaller(*a, *b, na, nb);
            if (end <= 8)
                return sumInOneWord<Sub>(a, b, na, nb, r);
            return sumInSixteenLanesEndingAt<Sub>(a, b, r, end);
        }
        return sumInSixteenLanes<Sub>(a, b, r);
    }
}
#else
template <int Sub, bool Shuffle>
[[gnu::always_inline]] inline int sumOfPlainValues(const dec_t *a, const dec_t *b, dec_t *r)
{
    return sumOfPlainValuesInWords<Sub>(a, b, r);
}
#endif

// The sum or difference of two plain values of one digit pair each whose exponents differ by at most one,
// in scalar registers: the result is one or two pairs, found from the two digits alone, where the lanes'
// loads, masks and shuffle cost as much as the whole answer. Other pairs of one pair each (a wider gap, a
// byte above 99) and the zero of two equal magnitudes (which the word roads write) go on to the lanes' or
// words' road. The result's digit bytes past its count are zero, as every road writes them. Out of line,
// so that the entry point keeps no registers for it.
template <int Sub, bool Shuffle>
[[gnu::noinline]] int sumOfSinglePositions(const dec_t *a, const dec_t *b, dec_t *r)
{
    const auto otherwise = sumOfPlainValues<Sub, Shuffle>;
    const unsigned da = a->digits[0], db = b->digits[0];
    const int ea = a->exponent, eb = b->exponent;
    const bool aPositive = a->sign != 0, bPositive = (b->sign != 0) != (Sub != 0);
    if (static_cast<unsigned>(ea - eb + 1) > 2 || (da > 99) | (db > 99)) [[unlikely]]
        return otherwise(a, b, r);
    // With the first digit significant the larger magnitude has the higher exponent, else the larger digit.
    const bool aIsBig = ea != eb ? ea > eb : da >= db;
    const unsigned big = aIsBig ? da : db, small = aIsBig ? db : da;
    int exponent = aIsBig ? ea : eb;
    unsigned first, second; // the result's pairs, second 0 when it has one
    if (aPositive == bPositive) {
        if (ea != eb) {
            first = big;
            second = small;
        } else if (big + small >= 100) { // a carry: 1, then what is left, one place higher
            first = 1;
            second = big + small - 100;
            ++exponent;
        } else {
            first = big + small;
            second = 0;
        }
    } else if (ea != eb) { // big x 100 - small: a borrow from the first pair, which may leave it zero
        first = big - 1;
        second = 100 - small;
        if (first == 0) {
            first = second;
            second = 0;
            --exponent;
        }
    } else {
        if (big == small)
            return otherwise(a, b, r);
        first = big - small;
        second = 0;
    }
    std::memset(r->digits, 0, sizeof r->digits);
    r->digits[0] = static_cast<uint8_t>(first);
    r->digits[1] = static_cast<uint8_t>(second);
    r->ndigits = static_cast<int16_t>(second != 0 ? 2 : 1);
    return storeSignAndExponent(r, (aIsBig ? aPositive : bPositive) ? 1 : 0, exponent);
}

// decadsb with the operation known where it is called, and the lanes' way of moving an operand: decadd
// and decsub each have their own copies. Two values of one pair each go to the scalar road, found by one
// test of the or-ed counts.
template <int Sub, bool Shuffle>
int sumOrDifference(const dec_t *a, const dec_t *b, dec_t *r)
{
    if (arePlainValues(*a, *b)) [[likely]] {
        if (countsLessOne(*a, *b) == 0)
            return sumOfSinglePositions<Sub, Shuffle>(a, b, r);
        return sumOfPlainValues<Sub, Shuffle>(a, b, r);
    }
    return generalOperation(a, b, r, [](const dec_t *pa, const dec_t *pb, int na, int nb, dec_t *sum) {
        return sumOfDigits(pa, pb, na, nb, sum, Sub);
    });
}

} // namespace

#if TSN_DECIMAL_LANES
// The choice between the copies, which runs while the program is still being linked (decadd and decsub
// are bound to a copy then, below), before any constructor (the processor's record is read first) and
// before the sanitizers are ready: it carries none of their hooks, not even the thread sanitizer's on
// entry, which would touch a thread that does not exist yet.
#if defined(__clang__)
#define TSN_BEFORE_CONSTRUCTORS                                                                                  \
    __attribute__((disable_sanitizer_instrumentation, no_sanitize("address", "undefined", "thread", "coverage")))
#else
#define TSN_BEFORE_CONSTRUCTORS __attribute__((no_sanitize("address", "undefined", "thread"), no_sanitize_coverage))
#endif

namespace {

TSN_BEFORE_CONSTRUCTORS bool processorHasByteShuffle()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

} // namespace
#endif

#if TSN_DECIMAL_LANES && defined(__ELF__)
// decadd and decsub are bound once, when the library is loaded, to the copy for the processor: the one
// that moves the smaller operand by a byte shuffle where the processor has one, else the one by shifts.
// Calls into the shared library already go through the table of its entry points, so there the choice
// costs nothing per call; a static program pays one indirect jump.
extern "C" {
using ArithmeticRoutine = int (*)(const dec_t *, const dec_t *, dec_t *); // what an entry point is bound to

TSN_BEFORE_CONSTRUCTORS __attribute__((visibility("hidden"))) ArithmeticRoutine _tsn_decadd_road()
{
    return processorHasByteShuffle() ? sumOrDifference<0, true> : sumOrDifference<0, false>;
}

TSN_BEFORE_CONSTRUCTORS __attribute__((visibility("hidden"))) ArithmeticRoutine _tsn_decsub_road()
{
    return processorHasByteShuffle() ? sumOrDifference<1, true> : sumOrDifference<1, false>;
}
}

extern "C" int decadd(const dec_t *a, const dec_t *b, dec_t *sum) __attribute__((ifunc("_tsn_decadd_road")));
extern "C" int decsub(const dec_t *a, const dec_t *b, dec_t *diff) __attribute__((ifunc("_tsn_decsub_road")));
#else
extern "C" int decadd(const dec_t *a, const dec_t *b, dec_t *sum)
{
    return sumOrDifference<0, false>(a, b, sum);
}

extern "C" int decsub(const dec_t *a, const dec_t *b, dec_t *diff)
{
    return sumOrDifference<1, false>(a, b, diff);
}
#endif

extern "C" __attribute__((visibility("hidden"))) int _tsn_dec_byte_shuffle(void)
{
#if TSN_DECIMAL_LANES
    return processorHasByteShuffle() ? 1 : 0;
#else
    return 0;
#endif
}

extern "C" __attribute__((visibility("hidden"))) int _tsn_decadsb_copy(const dec_t *a, const dec_t *b, dec_t *r, int sub, int shuffle)
{
    if (shuffle)
        return sub ? sumOrDifference<1, true>(a, b, r) : sumOrDifference<0, true>(a, b, r);
    return sub ? sumOrDifference<1, false>(a, b, r) : sumOrDifference<0, false>(a, b, r);
}

// The library's own sum, never a program's decadd or decsub in their place: a program's decadd may itself
// hand its work to decadsb.
extern "C" int decadsb(const dec_t *a, const dec_t *b, dec_t *r, int sub)
{
    return _tsn_decadsb_copy(a, b, r, sub, _tsn_dec_byte_shuffle());
}

namespace {

// The multiply has two copies, like the sum: the plain one, and one for processors with the byte
// multiply-add (SSSE3), which reads the operands' limbs by byte products: two instructions fewer for each
// operand, and two fewer on the way from the digit bytes to the first limb product, which every later
// step waits for. decmul is bound to one of them when the library is loaded.

// The product's four upper limbs (l7 the most significant, below 10^8 each) and its positions 16 and 17
// as one number below 10^4, its first digit at position 0 or 1, as a result rounded on its 17th
// significant digit.
inline int storeProductLimbs(dec_t *product, int sign, int exponent, uint32_t l7, uint32_t l6, uint32_t l5, uint32_t l4,
                             uint32_t next4)
{
#if TSN_DECIMAL_LANES
    const bool leadingZero = l7 < 1000000; // the limb's first position is zero
    return storeLeadingLanes(product, sign, exponent, leadingZero, limbDigitLanes(l7, l6, l5, l4), next4 / 100,
                             next4 % 100);
#else
    uint64_t first, second;
    limbDigitBytes(l7, l6, l5, l4, &first, &second);
    return storeLeadingPositions(product, sign, exponent, first, second, next4 / 100, next4 % 100);
#endif
}

// The copy's readers of decimal_lanes.h.
template <bool ByteProducts>
[[gnu::always_inline]] inline uint64_t firstTwoLimbsOfCopy(const dec_t &d, int n)
{
#if TSN_DECIMAL_LANES
    if constexpr (ByteProducts)
        return firstTwoLimbsOfByByteProducts(d, n);
#endif
    return firstTwoLimbsOfFast(d, n);
}

template <bool ByteProducts>
[[gnu::always_inline]] inline uint64_t firstTwoLimbsAndPairCopy(const dec_t &d, int n, uint32_t *pair)
{
#if TSN_DECIMAL_LANES
    if constexpr (ByteProducts)
        return firstTwoLimbsAndPairByByteProducts(d, n, pair);
#endif
    return firstTwoLimbsAndPairFast(d, n, pair);
}

template <bool ByteProducts>
[[gnu::always_inline]] inline void quadLimbsCopy(const dec_t &d, int n, uint32_t limbs[4])
{
#if TSN_DECIMAL_LANES
    if constexpr (ByteProducts) {
        quadLimbsByByteProducts(d, n, limbs);
        return;
    }
#endif
    quadLimbsFast(d, n, limbs);
}

// A column's carry into the next, column / 10^8, and in *limb its own limb. The quotient is made opaque to
// the compiler once taken, so that the remainder and the next column share it: GCC otherwise shifts the
// high word of the reciprocal's product twice, in two registers. The top column keeps the plain split, which
// its clamp (topProductLimb) reads: an opaque quotient there costs GCC at -O2 more than it saves.
inline uint64_t carryOfColumn(uint64_t column, uint32_t *limb)
{
    uint64_t carry = column / Pow10_8;
    __asm__("" : "+r"(carry));
    *limb = static_cast<uint32_t>(column - carry * Pow10_8);
    return carry;
}

// The top limb of a product from its top column: only malformed digit bytes (above 99) take it past eight
// digits, and it is kept at 10^8 - 1.
inline uint32_t topProductLimb(uint64_t column)
{
    return static_cast<uint32_t>(column / Pow10_8 < Pow10_8 ? column / Pow10_8 : Pow10_8 - 1);
}

inline uint64_t limbProduct(uint32_t p, uint32_t q)
{
    return static_cast<uint64_t>(p) * q;
}

// The product of two values of at most eight positions, one of them more than four (first digits
// significant), na and nb their digit counts: their two upper limbs give the whole product, at most 16
// positions, so nothing rounds. Called (and jumped to, its arguments being the caller's), like the
// longer products, so that each keeps only the registers it uses.
template <bool ByteProducts>
[[gnu::always_inline]] inline int productOfTwoLimbs(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent + b->exponent;
    // Each operand's eight digit bytes as its two limbs in one word.
    const uint64_t x = firstTwoLimbsOfCopy<ByteProducts>(*a, na), y = firstTwoLimbsOfCopy<ByteProducts>(*b, nb);
    const uint32_t x3 = static_cast<uint32_t>(x), x2 = static_cast<uint32_t>(x >> 32);
    const uint32_t y3 = static_cast<uint32_t>(y), y2 = static_cast<uint32_t>(y >> 32);
    uint32_t l4, l5;
    uint64_t column = carryOfColumn(limbProduct(x2, y2), &l4) + limbProduct(x2, y3) + limbProduct(x3, y2);
    column = carryOfColumn(column, &l5) + limbProduct(x3, y3);
    const uint32_t l6 = static_cast<uint32_t>(column % Pow10_8);
    return storeProductLimbs(product, sign, exponent, topProductLimb(column), l6, l5, l4, 0);
}

// The product of two values of which one has more than eight positions (first digits significant), na
// and nb their digit counts, from their base-10^8 limbs.
template <bool ByteProducts>
[[gnu::always_inline]] inline int productOfLimbs(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent + b->exponent;
    uint32_t x[4], y[4];
    quadLimbsCopy<ByteProducts>(*a, na, x);
    quadLimbsCopy<ByteProducts>(*b, nb, y);
    const auto mul = limbProduct;
    uint32_t l7, l6, l5, l4, l3;
    if (na <= 12 && nb <= 12) {
        // Operands of at most twelve positions leave their lowest limbs zero: nine limb products give
        // the columns of the full product below, whose two lowest limbs are zero.
        uint64_t column = mul(x[1], y[1]) / Pow10_8 + mul(x[1], y[2]) + mul(x[2], y[1]);
        column = carryOfColumn(column, &l3) + mul(x[1], y[3]) + mul(x[2], y[2]) + mul(x[3], y[1]);
        column = carryOfColumn(column, &l4) + mul(x[2], y[3]) + mul(x[3], y[2]);
        column = carryOfColumn(column, &l5) + mul(x[3], y[3]);
        l6 = static_cast<uint32_t>(column % Pow10_8);
        l7 = topProductLimb(column);
    } else {
        // Both digit strings left-aligned on 16 positions as four base-10^8 limbs each; the schoolbook
        // product's columns (at most four products below 10^16 each) carry into eight limbs of four
        // positions, which hold the 32-position product with the na + nb product digits first. Its first
        // 18 positions are the ones that can reach the result (the first digit of a product is at
        // position 0 or 1, and only the 17th significant digit decides the rounding); the lower ones give
        // only their carries.
        uint64_t column = mul(x[0], y[0]);
        column = column / Pow10_8 + mul(x[0], y[1]) + mul(x[1], y[0]);
        column = column / Pow10_8 + mul(x[0], y[2]) + mul(x[1], y[1]) + mul(x[2], y[0]);
        column = column / Pow10_8 + mul(x[0], y[3]) + mul(x[1], y[2]) + mul(x[2], y[1]) + mul(x[3], y[0]);
        column = carryOfColumn(column, &l3) + mul(x[1], y[3]) + mul(x[2], y[2]) + mul(x[3], y[1]);
        column = carryOfColumn(column, &l4) + mul(x[2], y[3]) + mul(x[3], y[2]);
        column = carryOfColumn(column, &l5) + mul(x[3], y[3]);
        l6 = static_cast<uint32_t>(column % Pow10_8);
        l7 = topProductLimb(column);
    }
    return storeProductLimbs(product, sign, exponent, l7, l6, l5, l4, l3 / 10000);
}

// The product of two values of at most ten positions, one of them more than eight (first digits
// significant), na and nb their digit counts: productOfLimbs's columns, read from each operand as one word
// and the pair of its ninth and tenth positions, which is its third limb over 10^4. The lowest column is
// then 10^4 times the sum of the cross products of the pairs, plus the pairs' product, whose positions 18
// and 19 give only a carry: over 10^4 it gives the first carry and positions 16 and 17 by one division.
template <bool ByteProducts>
[[gnu::always_inline]] inline int productOfTenPositions(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent + b->exponent;
    uint32_t p, q;
    const uint64_t x = firstTwoLimbsAndPairCopy<ByteProducts>(*a, na, &p), y = firstTwoLimbsAndPairCopy<ByteProducts>(*b, nb, &q);
    const uint32_t x3 = static_cast<uint32_t>(x), x2 = static_cast<uint32_t>(x >> 32);
    const uint32_t y3 = static_cast<uint32_t>(y), y2 = static_cast<uint32_t>(y >> 32);
    const auto mul = limbProduct;
    const uint64_t lowest = mul(p, y2) + mul(q, x2) + mul(p, q) / 10000; // the column of 10^24, over 10^4
    const uint32_t next4 = static_cast<uint32_t>(lowest % 10000);        // positions 16 and 17
    uint64_t column = lowest / 10000 + (mul(p, y3) + mul(q, x3)) * 10000 + mul(x2, y2);
    uint32_t l4, l5;
    column = carryOfColumn(column, &l4) + mul(x2, y3) + mul(x3, y2);
    column = carryOfColumn(column, &l5) + mul(x3, y3);
    const uint32_t l6 = static_cast<uint32_t>(column % Pow10_8);
    return storeProductLimbs(product, sign, exponent, topProductLimb(column), l6, l5, l4, next4);
}

// The roads above out of line, one set for each copy: the plain one, and the one compiled for the
// processors with the byte multiply-add, so that its instructions are inlined.
[[gnu::noinline]] int productOfTwoLimbsPlain(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    return productOfTwoLimbs<false>(a, b, na, nb, product);
}

[[gnu::noinline]] int productOfLimbsPlain(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    return productOfLimbs<false>(a, b, na, nb, product);
}

[[gnu::noinline]] int productOfTenPositionsPlain(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    return productOfTenPositions<false>(a, b, na, nb, product);
}

#if TSN_DECIMAL_LANES
[[gnu::noinline, gnu::target("ssse3")]] int productOfTwoLimbsByByteProducts(const dec_t *a, const dec_t *b, int na, int nb,
                                                                      dec_t *product)
{
    return productOfTwoLimbs<true>(a, b, na, nb, product);
}

[[gnu::noinline, gnu::target("ssse3")]] int productOfLimbsByByteProducts(const dec_t *a, const dec_t *b, int na, int nb,
                                                                   dec_t *product)
{
    return productOfLimbs<true>(a, b, na, nb, product);
}

[[gnu::noinline, gnu::target("ssse3")]] int productOfTenPositionsByByteProducts(const dec_t *a, const dec_t *b, int na, int nb,
                                                                          dec_t *product)
{
    return productOfTenPositions<true>(a, b, na, nb, product);
}
#endif

// Each copy's roads for the products of more than four positions.
template <bool ByteProducts>
struct ProductRoads {
    static constexpr auto twoLimbs = productOfTwoLimbsPlain;
    static constexpr auto tenPositions = productOfTenPositionsPlain;
    static constexpr auto limbs = productOfLimbsPlain;
};

#if TSN_DECIMAL_LANES
template <>
struct ProductRoads<true> {
    static constexpr auto twoLimbs = productOfTwoLimbsByByteProducts;
    static constexpr auto tenPositions = productOfTenPositionsByByteProducts;
    static constexpr auto limbs = productOfLimbsByByteProducts;
};
#endif

// The product of two values whose first digit is significant (or that have no digits), na and nb their
// digit counts (0..16).
template <bool ByteProducts>
[[gnu::always_inline]] inline int productOfDigits(const dec_t *a, const dec_t *b, int na, int nb, dec_t *product)
{
    // The sign and exponent are worked out on the roads that store, so that the longer products' roads
    // only jump.
    const auto sign = [a, b] { return normalisedSign(*a) == normalisedSign(*b) ? 1 : 0; };
    const auto exponent = [a, b] { return a->exponent + b->exponent; };
    if (na == 0 || nb == 0)
        return normalise(product, sign(), exponent(), nullptr, 0);

    // Both counts are at least 1 here: or-ed less one, they are below 4 (or 8) when both are at most that.
    const unsigned counts = static_cast<unsigned>(na - 1) | static_cast<unsigned>(nb - 1);
    if (counts < 4) {
        // Operands of at most four positions: one product of their first limbs, at most eight positions,
        // so nothing rounds; each limb read as a word, the product's digits written as one.
        const uint64_t column = static_cast<uint64_t>(firstLimbOf(*a, na)) * firstLimbOf(*b, nb);
        const uint64_t digits = twoLimbDigitBytes(topProductLimb(column), static_cast<uint32_t>(column % Pow10_8));
        return storeLeadingPositions(product, sign(), exponent(), digits, 0, 0, 0);
    }
    if (counts < 8)
        return ProductRoads<ByteProducts>::twoLimbs(a, b, na, nb, product);
    if (na <= 10 && nb <= 10)
        return ProductRoads<ByteProducts>::tenPositions(a, b, na, nb, product);
    return ProductRoads<ByteProducts>::limbs(a, b, na, nb, product);
}

// decmul by one copy of the roads.
template <bool ByteProducts>
int product(const dec_t *a, const dec_t *b, dec_t *r)
{
    if (arePlainValues(*a, *b)) [[likely]] {
        // The counts of plain values, which the compiler does not see through the or-ed test.
        const int na = a->ndigits, nb = b->ndigits;
        if (na < 1 || na > DECSIZE || nb < 1 || nb > DECSIZE)
            __builtin_unreachable();
        return productOfDigits<ByteProducts>(a, b, na, nb, r);
    }
    return generalOperation(a, b, r, [](const dec_t *pa, const dec_t *pb, int na, int nb, dec_t *result) {
        return productOfDigits<ByteProducts>(pa, pb, na, nb, result);
    });
}

} // namespace

#if TSN_DECIMAL_LANES && defined(__ELF__)
// decmul is bound when the library is loaded, as decadd and decsub are: the byte multiply-add comes with
// the byte shuffle (both SSSE3), so the one question decides both.
extern "C" {
TSN_BEFORE_CONSTRUCTORS __attribute__((visibility("hidden"))) ArithmeticRoutine _tsn_decmul_road()
{
    return processorHasByteShuffle() ? product<true> : product<false>;
}
}

extern "C" int decmul(const dec_t *a, const dec_t *b, dec_t *r) __attribute__((ifunc("_tsn_decmul_road")));
#else
extern "C" int decmul(const dec_t *a, const dec_t *b, dec_t *r)
{
    return product<false>(a, b, r);
}
#endif

extern "C" __attribute__((visibility("hidden"))) int _tsn_decmul_copy(const dec_t *a, const dec_t *b, dec_t *r, int shuffle)
{
#if TSN_DECIMAL_LANES
    if (shuffle)
        return product<true>(a, b, r);
#else
    (void)shuffle;
#endif
    return product<false>(a, b, r);
}

namespace {

// The 18 positions of a quotient from its halves (each below 10^18, nine positions): the first of each
// half apart and the other eight as two limbs, whose digit bytes are written in vector lanes where the
// machine has them, in fewer instructions and less time than by the table of four-digit halves.
[[gnu::always_inline]] inline int storeQuotientHalves(dec_t *quotient, int sign, int exponent, uint64_t high, uint64_t low)
{
#if TSN_DECIMAL_LANES
    // Each half over 10^8 and its last limb in words; the two numbers over 10^8 (below 10^10) split into
    // the first position and a limb in the 64-bit lanes, both at once: such a number over 2^8 is below
    // 2^26, which x 90071993 / 2^45 divides by 390625 (10^8 / 2^8) exactly.
    const uint64_t highTop = high / Pow10_8, lowTop = low / Pow10_8;
    const uint64_t l1 = high - highTop * Pow10_8, l3 = low - lowTop * Pow10_8;
    const __m128i tops = _mm_set_epi64x(static_cast<long long>(lowTop), static_cast<long long>(highTop));
    const __m128i firsts = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(tops, 8), _mm_set1_epi64x(90071993)), 45);
    const __m128i leadingLimbs = _mm_sub_epi64(tops, _mm_mul_epu32(firsts, _mm_set1_epi64x(static_cast<long long>(Pow10_8))));
    const __m128i lastLimbs = _mm_set_epi64x(static_cast<long long>(l3 << 32), static_cast<long long>(l1 << 32));
    // The limbs' 16 bytes, the first eight moved up one place after the first position of the quotient and
    // the rest two places, after the first of the second half (its byte 9).
    const __m128i limbBytes = limbDigitLanes(_mm_or_si128(leadingLimbs, lastLimbs));
    const __m128i moved = _mm_or_si128(_mm_slli_si128(_mm_move_epi64(limbBytes), 1),
                                       _mm_slli_si128(_mm_srli_si128(limbBytes, 8), 10));
    const __m128i firstBytes = _mm_mul_epu32(firsts, _mm_set_epi64x(256, 1));
    const auto last = static_cast<uint32_t>(_mm_extract_epi16(limbBytes, 7)); // positions 16 and 17
    return storeLeadingLanes(quotient, sign, exponent, highTop < Pow10_8, _mm_or_si128(moved, firstBytes), last & 0xFF,
                             last >> 8);
#else
    const uint64_t highFirst = high / Pow10_16, lowFirst = low / Pow10_16;
    const uint64_t highRest = high - highFirst * Pow10_16, lowRest = low - lowFirst * Pow10_16;
    uint64_t highBytes, lowBytes;
    limbDigitBytes(static_cast<uint32_t>(highRest / Pow10_8), static_cast<uint32_t>(highRest % Pow10_8),
                   static_cast<uint32_t>(lowRest / Pow10_8), static_cast<uint32_t>(lowRest % Pow10_8), &highBytes,
                   &lowBytes);
    const uint64_t first = highFirst | highBytes << 8;
    const uint64_t second = highBytes >> 56 | lowFirst << 8 | lowBytes << 16;
    return storeLeadingPositions(quotient, sign, exponent, first, second, static_cast<uint32_t>(lowBytes >> 48) & 0xFF,
                                 static_cast<uint32_t>(lowBytes >> 56));
#endif
}

// The quotient of two values whose first digit is significant (or that have no digits), na and nb their
// digit counts (0..16); ByInstruction divides by the processor's divide instruction, else by reciprocals.
template <bool ByInstruction>
[[gnu::always_inline]] inline int quotientOfDigits(const dec_t *a, const dec_t *b, int na, int nb, dec_t *quotient)
{
    if (nb == 0) {
        normalise(quotient, 1, 0, nullptr, 0);
        return DEC_E_ZERODIVIDE;
    }
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent - b->exponent + 1;
    if (na == 0)
        return normalise(quotient, sign, exponent, nullptr, 0);

    // The 18 quotient digits of long division: floor(A x 100^(17 + nb - na) / B) with A and B the digit
    // strings as integers, which is floor(A16 x 100^17 / B16) for the left-aligned 16-position forms.
    uint64_t dividendHigh, dividendLow, divisorHigh, divisorLow;
    sixteenDigitHalvesFast(*a, na, &dividendHigh, &dividendLow);
    sixteenDigitHalvesFast(*b, nb, &divisorHigh, &divisorLow);
    const u128 dividend = static_cast<u128>(dividendHigh) * Pow10_16 + dividendLow;
    const u128 divisor = static_cast<u128>(divisorHigh) * Pow10_16 + divisorLow;
    if (divisor == 0) { // only a malformed record has digits that are all zero
        normalise(quotient, 1, 0, nullptr, 0);
        return DEC_E_ZERODIVIDE;
    }
    // The quotient's two halves of 18 decimal digits (nine positions each).
    uint64_t high = Pow10_18, low = 0;
    if constexpr (ByInstruction) {
        uint64_t rem;
        if (divisorLow == 0 && static_cast<uint64_t>(dividend >> 64) < divisorHigh) {
            // As below, a divisor of at most eight positions: B16 = d x 10^16.
            high = divideWide(dividend, divisorHigh, &rem);
            low = divideWide(static_cast<u128>(rem) * Pow10_18, divisorHigh, &rem);
        } else if (nb == 9) {
            // The instruction divides by any word, which a divisor of nine positions is once its trailing
            // zeros are set apart: B16 = d x 10^14, and the halves are floor(A16 x 100 / d) and
            // floor(r x 10^18 / d) for the remainder r of the first.
            const uint64_t d = divisorHigh * 100 + divisorLow / Pow10_14;
            const u128 scaled = static_cast<u128>(dividendHigh) * Pow10_18 + dividendLow * 100;
            if (static_cast<uint64_t>(scaled >> 64) < d) {
                high = divideWide(scaled, d, &rem);
                low = divideWide(static_cast<u128>(rem) * Pow10_18, d, &rem);
            }
        } else if (divisorLow != 0) {
            high = wideQuotientHalves<true>(dividend, divisor, &low);
        }
    } else if (divisorLow == 0 && static_cast<uint64_t>(dividend >> 64) < divisorHigh) {
        // A divisor of at most eight positions: B16 = d x 10^16 and the quotient is floor(A16 x 10^18 / d),
        // whose halves are floor(A16 / d) and floor(r x 10^18 / d) for the remainder r of the first.
        const WordDivisor d = shortDivisor(divisorHigh, nb, b->digits[0]);
        uint64_t rem;
        high = divideWide(dividend, d, &rem);
        low = divideWide(static_cast<u128>(rem) * Pow10_18, d, &rem);
    } else if (divisorLow != 0) {
        // A longer divisor (B16 at least 10^30): the halves are floor(A16 x 10^16 / B16) and
        // floor(r x 10^18 / B16), each a three-word dividend over a two-word divisor.
        high = wideQuotientHalves<false>(dividend, divisor, &low);
    }
    if (high >= Pow10_18) { // a longer divisor, or malformed digits
        u128 q;
        if (divisorLow != 0 || !quotientByWord(dividend, divisorHigh, &q))
            q = longQuotient(dividend, divisor);
        constexpr u128 QuotientLimit = static_cast<u128>(Pow10_18) * Pow10_18;
        if (q >= QuotientLimit) // only malformed digits get here; keep the conversion below in range
            q = QuotientLimit - 1;
        high = divideBy10e18(q, &low);
    }
    return storeQuotientHalves(quotient, sign, exponent, high, low);
}

template <bool ByInstruction>
int quotient(const dec_t *a, const dec_t *b, dec_t *r)
{
    if (arePlainValues(*a, *b)) [[likely]] {
        const int na = a->ndigits, nb = b->ndigits; // as in decmul
        if (na < 1 || na > DECSIZE || nb < 1 || nb > DECSIZE)
            __builtin_unreachable();
        return quotientOfDigits<ByInstruction>(a, b, na, nb, r);
    }
    return generalOperation(a, b, r, [](const dec_t *pa, const dec_t *pb, int na, int nb, dec_t *result) {
        return quotientOfDigits<ByInstruction>(pa, pb, na, nb, result);
    });
}

#if TSN_DECIMAL_LANES
// Whether the processor's 128-by-64-bit divide takes some 10 to 20 cycles rather than 40 to 90: AMD's
// from family 19h (Zen 3) on, and Intel's that have the GFNI instructions, which came with the Ice Lake
// generation (some small cores of the same years have them too; they only divide more slowly). There
// two divide instructions beat finding the divisor's reciprocal and dividing by it; elsewhere the
// reciprocal is the faster road. The processor is asked by the cpuid macros, which are the instruction
// itself: like the rest of the binding, this runs before the library's calls to other code are ready.
TSN_BEFORE_CONSTRUCTORS bool processorDividesFast()
{
    unsigned maxLeaf, vendorB, vendorC, vendorD, signature, unused, extended;
    __cpuid(0, maxLeaf, vendorB, vendorC, vendorD);
    const bool amd = vendorB == signature_AMD_ebx && vendorC == signature_AMD_ecx && vendorD == signature_AMD_edx;
    const bool intel =
        vendorB == signature_INTEL_ebx && vendorC == signature_INTEL_ecx && vendorD == signature_INTEL_edx;
    if (maxLeaf < 1)
        return false;
    __cpuid(1, signature, unused, unused, unused);
    const unsigned family = (signature >> 8 & 0xF) == 0xF ? 0xF + (signature >> 20 & 0xFF) : signature >> 8 & 0xF;
    if (amd)
        return family >= 0x19;
    if (!intel || maxLeaf < 7)
        return false;
    __cpuid_count(7, 0, unused, unused, extended, unused);
    return (extended & bit_GFNI) != 0;
}
#endif

} // namespace

#if TSN_DECIMAL_LANES && defined(__ELF__)
// decdiv is bound when the library is loaded, as decadd is: to the copy that divides by the processor's
// divide instruction where that is fast, else to the one by reciprocals.
extern "C" {
TSN_BEFORE_CONSTRUCTORS __attribute__((visibility("hidden"))) ArithmeticRoutine _tsn_decdiv_road()
{
    return processorDividesFast() ? quotient<true> : quotient<false>;
}
}

extern "C" int decdiv(const dec_t *a, const dec_t *b, dec_t *r) __attribute__((ifunc("_tsn_decdiv_road")));
#else
extern "C" int decdiv(const dec_t *a, const dec_t *b, dec_t *r)
{
    return quotient<false>(a, b, r);
}
#endif

extern "C" __attribute__((visibility("hidden"))) int _tsn_decdiv_copy(const dec_t *a, const dec_t *b, dec_t *r, int instruction)
{
    return instruction ? quotient<true>(a, b, r) : quotient<false>(a, b, r);
}

extern "C" int deccmp(const dec_t *pa, const dec_t *pb)
{
    if (isNull(*pa) || isNull(*pb))
        return -2;
    dec_t aDigits, bDigits;
    const dec_t *a = withoutLeadingZeros(*pa, &aDigits);
    const dec_t *b = withoutLeadingZeros(*pb, &bDigits);
    const int aSign = normalisedSign(*a), bSign = normalisedSign(*b);
    if (aSign != bSign)
        return aSign > bSign ? 1 : -1;
    const int c = compareMagnitude(*a, *b);
    return aSign ? c : -c;
}
