// The arithmetic and comparison of decimals as they were computed digit by digit in base 100 before the
// library took its 128-bit integer paths: the reference that the differential test holds the library to.
// Kept as it was; not used by the library.
#include "tests/genlib/numbers/decimal_reference.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "genlib/numbers/decimal_limbs.h"

namespace decimal_reference {

constexpr int SumWindow = DECSIZE + 1; // digit positions of the addition work area
constexpr int QuotientDigits = DECSIZE + 2;

namespace {

using namespace tsn::decimal;

int setNull(dec_t *r)
{
    return normalise(r, DECPOSNULL, 0, nullptr, 0);
}

int normalisedSign(const dec_t &d)
{
    return d.sign == 0 ? 0 : 1;
}

// The 16 digit bytes of d as one big-endian word (digit 0 in the top byte), digits from n on zero.
u128 loadDigits(const dec_t &d, int n)
{
    uint64_t high, low;
    std::memcpy(&high, d.digits, 8);
    std::memcpy(&low, d.digits + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    const u128 v = (static_cast<u128>(high) << 64) | low;
    return n <= 0 ? 0 : v & (~u128{0} << (8 * (DECSIZE - n)));
}

// The inverse of loadDigits: the 16 bytes of v into out, top byte first.
void storeDigits(u128 v, uint8_t *out)
{
    uint64_t high = static_cast<uint64_t>(v >> 64), low = static_cast<uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    std::memcpy(out, &high, 8);
    std::memcpy(out + 8, &low, 8);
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
            qhat = divide128(un[j + 2], un[j + 1], v1, &rhat);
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

} // namespace

int decadsb(const dec_t *pa, const dec_t *pb, dec_t *r, int sub)
{
    if (isNull(*pa) || isNull(*pb))
        return setNull(r);
    const int aSign = normalisedSign(*pa);
    int bSign = normalisedSign(*pb);
    if (sub)
        bSign = 1 - bSign;

    const bool aIsBig = compareMagnitude(*pa, *pb) >= 0;
    const dec_t &big = aIsBig ? *pa : *pb;
    const dec_t &small = aIsBig ? *pb : *pa;
    const int bigSign = aIsBig ? aSign : bSign;
    const int smallSign = aIsBig ? bSign : aSign;
    const int nBig = clampedDigitCount(big);
    const int nSmall = clampedDigitCount(small);
    if (nSmall == 0)
        return normalise(r, bigSign, big.exponent, big.digits, nBig);

    // A larger magnitude never has the smaller exponent, so the shift is not negative.
    const int shift = big.exponent - small.exponent;
    // The work area: a carry slot, positions 1..16 as the bytes of one 128-bit word (position 1 in the
    // top byte), and position 17, which only a digit of the smaller operand can reach. Digits of the
    // smaller operand beyond position 17 are dropped.
    const u128 x = loadDigits(big, nBig);
    u128 y = 0;
    unsigned tail = 0;
    if (shift <= DECSIZE) {
        const u128 s = loadDigits(small, nSmall);
        y = shift < DECSIZE ? s >> (8 * shift) : 0;
        const int tailIndex = DECSIZE - shift;
        if (tailIndex < nSmall)
            tail = small.digits[tailIndex];
    }
    constexpr u128 Ones = ~u128{0} / 0xFF;     // 0x01 in every byte
    constexpr u128 Excess = Ones * (256 - 100); // added to every byte: a base-100 carry becomes a byte carry
    uint8_t work[SumWindow + 1];
    if (bigSign == smallSign) {
        const u128 sum = x + y;                // no byte exceeds 198
        const u128 t = sum + Excess;
        const bool carry = t < sum;
        const u128 carried = (((t ^ sum ^ Excess) >> 8) & Ones) | (static_cast<u128>(carry) << 120);
        storeDigits(t - (carried ^ Ones) * (256 - 100), work + 1);
        work[0] = carry ? 1 : 0;
        work[SumWindow] = static_cast<uint8_t>(tail);
    } else {
        // big >= small, so nothing borrows out of position 1.
        const u128 taken = y + (tail != 0 ? 1 : 0);
        const u128 diff = x - taken;
        const u128 borrowed = ((diff ^ x ^ taken) >> 8) & Ones;
        storeDigits(diff - borrowed * (256 - 100), work + 1);
        work[0] = 0;
        work[SumWindow] = static_cast<uint8_t>(tail != 0 ? 100 - tail : 0);
    }
    return normalise(r, bigSign, big.exponent + 1, work, SumWindow + 1);
}

int decadd(const dec_t *a, const dec_t *b, dec_t *sum)
{
    return decimal_reference::decadsb(a, b, sum, 0);
}

int decsub(const dec_t *a, const dec_t *b, dec_t *diff)
{
    return decimal_reference::decadsb(a, b, diff, 1);
}

int decmul(const dec_t *a, const dec_t *b, dec_t *product)
{
    if (isNull(*a) || isNull(*b))
        return setNull(product);
    const int na = clampedDigitCount(*a), nb = clampedDigitCount(*b);
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent + b->exponent;
    if (na == 0 || nb == 0)
        return normalise(product, sign, exponent, nullptr, 0);

    // Both digit strings left-aligned on 16 positions as four base-10^8 limbs each (most significant
    // last); the 32-position product then holds the na + nb product digits first.
    uint32_t x[4], y[4];
    quadLimbs(*a, na, x);
    quadLimbs(*b, nb, y);
    const auto mul = [](uint32_t p, uint32_t q) { return static_cast<uint64_t>(p) * q; };
    const uint64_t column[7] = { // at most four terms each: below 2^56
        mul(x[0], y[0]),
        mul(x[0], y[1]) + mul(x[1], y[0]),
        mul(x[0], y[2]) + mul(x[1], y[1]) + mul(x[2], y[0]),
        mul(x[0], y[3]) + mul(x[1], y[2]) + mul(x[2], y[1]) + mul(x[3], y[0]),
        mul(x[1], y[3]) + mul(x[2], y[2]) + mul(x[3], y[1]),
        mul(x[2], y[3]) + mul(x[3], y[2]),
        mul(x[3], y[3]),
    };
    // Carries without a long chain: split every column at once and pass each high part on (below
    // 5 x 10^8), split again (high parts 0..4), and ripple what is left, a carry of 0 or 1.
    constexpr uint32_t Base = static_cast<uint32_t>(Pow10_8);
    uint32_t t[8], limb[8];
    t[0] = static_cast<uint32_t>(column[0] % Base);
    for (int k = 1; k < 7; ++k)
        t[k] = static_cast<uint32_t>(column[k] % Base + column[k - 1] / Base);
    t[7] = static_cast<uint32_t>(column[6] / Base);
    limb[0] = t[0];
    for (int k = 1; k < 8; ++k)
        limb[k] = t[k] % Base + t[k - 1] / Base;
    uint32_t carry = 0;
    for (int k = 0; k < 8; ++k) {
        const uint32_t v = limb[k] + carry;
        carry = v >= Base ? 1 : 0;
        limb[k] = v - carry * Base;
    }
    uint8_t digits[4 * 8];
    for (int k = 0; k < 8; ++k)
        storeFourDigits(limb[k], digits + 4 * (7 - k));
    return normalise(product, sign, exponent, digits, na + nb);
}

int decdiv(const dec_t *a, const dec_t *b, dec_t *quotient)
{
    if (isNull(*a) || isNull(*b))
        return setNull(quotient);
    const int na = clampedDigitCount(*a), nb = clampedDigitCount(*b);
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
    const u128 dividend = sixteenDigitsValue(*a, na);
    const u128 divisor = sixteenDigitsValue(*b, nb);
    if (divisor == 0) { // only a malformed record has digits that are all zero
        normalise(quotient, 1, 0, nullptr, 0);
        return DEC_E_ZERODIVIDE;
    }
    constexpr u128 Pow100_17 = static_cast<u128>(Pow10_18) * Pow10_16;
    const uint64_t d0 = static_cast<uint64_t>(dividend), d1 = static_cast<uint64_t>(dividend >> 64);
    const uint64_t p0 = static_cast<uint64_t>(Pow100_17), p1 = static_cast<uint64_t>(Pow100_17 >> 64);
    const u128 ll = static_cast<u128>(d0) * p0, lh = static_cast<u128>(d0) * p1, hl = static_cast<u128>(d1) * p0,
               hh = static_cast<u128>(d1) * p1;
    const u128 middle = (ll >> 64) + static_cast<uint64_t>(lh) + static_cast<uint64_t>(hl);
    const u128 top = hh + (lh >> 64) + (hl >> 64) + (middle >> 64);
    const uint64_t u[4] = {static_cast<uint64_t>(ll), static_cast<uint64_t>(middle), static_cast<uint64_t>(top),
                           static_cast<uint64_t>(top >> 64)};
    u128 q = divideInteger(u, divisor);
    constexpr u128 QuotientLimit = static_cast<u128>(Pow10_18) * Pow10_18;
    if (q >= QuotientLimit) // only malformed digits get here; keep the conversion below in range
        q = QuotientLimit - 1;
    uint64_t low = 0;
    const uint64_t high = divideWide(q, Pow10_18, &low);
    uint8_t digits[QuotientDigits];
    digits[0] = static_cast<uint8_t>(high / Pow10_16);
    storeEightDigits(high % Pow10_16, digits + 1);
    digits[9] = static_cast<uint8_t>(low / Pow10_16);
    storeEightDigits(low % Pow10_16, digits + 10);
    return normalise(quotient, sign, exponent, digits, QuotientDigits);
}

int deccmp(const dec_t *a, const dec_t *b)
{
    if (isNull(*a) || isNull(*b))
        return -2;
    const int aSign = normalisedSign(*a), bSign = normalisedSign(*b);
    if (aSign != bSign)
        return aSign > bSign ? 1 : -1;
    const int c = compareMagnitude(*a, *b);
    return aSign ? c : -c;
}

} // namespace decimal_reference
