// Decimal arithmetic and comparison on base-100 digits. Sums work digit by digit in a 17-digit window
// aligned on the larger operand (digits of the smaller one that fall outside are dropped); products and
// quotients are computed exactly in base-10^8 limbs and then rounded by decload on the 17th digit.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "decimal.h"
#include "genlib/decimal_internal.h"
#include "genlib/decimal_limbs.h"

namespace {

using namespace tsn::decimal;

constexpr int SumWindow = DECSIZE + 1; // digit positions of the addition work area
constexpr int QuotientDigits = DECSIZE + 2;

int setNull(dec_t *r)
{
    return decload(r, DECPOSNULL, 0, nullptr, 0);
}

int normalisedSign(const dec_t &d)
{
    return d.sign == 0 ? 0 : 1;
}

// Quotient of the little-endian limbs u[0..m) by v[0..n) (n >= 1, v[n-1] != 0) into q[0..m-n+1).
void divideLimbs(const uint32_t *u, int m, const uint32_t *v, int n, uint32_t *q)
{
    if (n == 1) {
        uint64_t rem = 0;
        for (int j = m - 1; j >= 0; --j) {
            uint64_t cur = rem * LimbBase + u[j];
            q[j] = static_cast<uint32_t>(cur / v[0]);
            rem = cur % v[0];
        }
        return;
    }
    // Scale both so that the divisor's top limb is at least half the base: each trial quotient is then
    // at most one too large after the two-limb test.
    const uint64_t scale = LimbBase / (static_cast<uint64_t>(v[n - 1]) + 1);
    int64_t un[12] = {};
    uint64_t vn[4] = {};
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t p = v[i] * scale + carry;
        vn[i] = p % LimbBase;
        carry = p / LimbBase;
    }
    carry = 0;
    for (int i = 0; i < m; ++i) {
        uint64_t p = u[i] * scale + carry;
        un[i] = static_cast<int64_t>(p % LimbBase);
        carry = p / LimbBase;
    }
    un[m] = static_cast<int64_t>(carry);

    for (int j = m - n; j >= 0; --j) {
        uint64_t num = static_cast<uint64_t>(un[j + n]) * LimbBase + static_cast<uint64_t>(un[j + n - 1]);
        uint64_t qhat = num / vn[n - 1];
        uint64_t rhat = num % vn[n - 1];
        while (qhat >= LimbBase || qhat * vn[n - 2] > rhat * LimbBase + static_cast<uint64_t>(un[j + n - 2])) {
            --qhat;
            rhat += vn[n - 1];
            if (rhat >= LimbBase)
                break;
        }
        int64_t borrow = 0;
        carry = 0;
        for (int i = 0; i < n; ++i) {
            uint64_t p = qhat * vn[i] + carry;
            carry = p / LimbBase;
            int64_t t = un[i + j] - static_cast<int64_t>(p % LimbBase) - borrow;
            borrow = t < 0 ? 1 : 0;
            un[i + j] = t + borrow * static_cast<int64_t>(LimbBase);
        }
        un[j + n] -= static_cast<int64_t>(carry) + borrow;
        if (un[j + n] < 0) {
            --qhat;
            int64_t c = 0;
            for (int i = 0; i < n; ++i) {
                int64_t s = un[i + j] + static_cast<int64_t>(vn[i]) + c;
                c = s >= static_cast<int64_t>(LimbBase) ? 1 : 0;
                un[i + j] = s - c * static_cast<int64_t>(LimbBase);
            }
            un[j + n] += c;
        }
        q[j] = static_cast<uint32_t>(qhat);
    }
}

} // namespace

extern "C" int decadsb(const dec_t *pa, const dec_t *pb, dec_t *r, int sub)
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
        return decload(r, bigSign, big.exponent, big.digits, nBig);

    // A larger magnitude never has the smaller exponent, so the shift is not negative.
    const int shift = big.exponent - small.exponent;
    const int n = std::min(SumWindow, std::max(nBig, shift + nSmall));
    uint8_t work[SumWindow + 1] = {};
    uint8_t other[SumWindow + 1] = {};
    for (int i = 0; i < nBig; ++i)
        work[1 + i] = static_cast<uint8_t>(digitAt(big, i));
    for (int j = 0; j < nSmall && shift + j < n; ++j)
        other[1 + shift + j] = static_cast<uint8_t>(digitAt(small, j));

    if (bigSign == smallSign) {
        int carry = 0;
        for (int i = n; i >= 0; --i) {
            int v = work[i] + other[i] + carry;
            carry = v >= 100 ? 1 : 0;
            work[i] = static_cast<uint8_t>(v - 100 * carry);
        }
    } else {
        int borrow = 0;
        for (int i = n; i >= 0; --i) {
            int v = work[i] - other[i] - borrow;
            borrow = v < 0 ? 1 : 0;
            work[i] = static_cast<uint8_t>(v + 100 * borrow);
        }
    }
    return decload(r, bigSign, big.exponent + 1, work, n + 1);
}

extern "C" int decadd(const dec_t *a, const dec_t *b, dec_t *sum)
{
    return decadsb(a, b, sum, 0);
}

extern "C" int decsub(const dec_t *a, const dec_t *b, dec_t *diff)
{
    return decadsb(a, b, diff, 1);
}

extern "C" int decmul(const dec_t *a, const dec_t *b, dec_t *product)
{
    if (isNull(*a) || isNull(*b))
        return setNull(product);
    const int na = clampedDigitCount(*a), nb = clampedDigitCount(*b);
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent + b->exponent;
    if (na == 0 || nb == 0)
        return decload(product, sign, exponent, nullptr, 0);

    uint32_t la[4], lb[4];
    const int ca = toLimbs(a->digits, na, (4 - na % 4) % 4, la);
    const int cb = toLimbs(b->digits, nb, (4 - nb % 4) % 4, lb);
    uint64_t acc[8] = {};
    for (int i = 0; i < ca; ++i)
        for (int j = 0; j < cb; ++j)
            acc[i + j] += static_cast<uint64_t>(la[i]) * lb[j];
    uint32_t limbs[8];
    uint64_t carry = 0;
    for (int k = 0; k < ca + cb; ++k) {
        uint64_t v = acc[k] + carry;
        limbs[k] = static_cast<uint32_t>(v % LimbBase);
        carry = v / LimbBase;
    }
    // The padded product has exactly 4 * (ca + cb) digits; the first na + nb are those of a x b.
    uint8_t digits[32];
    fromLimbs(limbs, ca + cb, digits);
    return decload(product, sign, exponent, digits, na + nb);
}

extern "C" int decdiv(const dec_t *a, const dec_t *b, dec_t *quotient)
{
    if (isNull(*a) || isNull(*b))
        return setNull(quotient);
    const int na = clampedDigitCount(*a), nb = clampedDigitCount(*b);
    if (nb == 0) {
        decload(quotient, 1, 0, nullptr, 0);
        return DEC_E_ZERODIVIDE;
    }
    const int sign = normalisedSign(*a) == normalisedSign(*b) ? 1 : 0;
    const int exponent = a->exponent - b->exponent + 1;
    if (na == 0)
        return decload(quotient, sign, exponent, nullptr, 0);

    // The 18 quotient digits of long division: floor(A x 100^(17 + nb - na) / B) with A and B the digit
    // strings as integers. The divisor is padded to whole limbs and the dividend with it.
    const int nbLimbs = (nb + 3) / 4;
    const int bPad = 4 * nbLimbs - nb;
    uint32_t v[4];
    toLimbs(b->digits, nb, bPad, v);
    uint32_t u[10];
    const int m = toLimbs(a->digits, na, QuotientDigits - 1 + nb + bPad - na, u);
    uint32_t q[10] = {};
    divideLimbs(u, m, v, nbLimbs, q);
    const int qLimbs = m - nbLimbs + 1;
    uint8_t digits[40];
    fromLimbs(q, qLimbs, digits);
    return decload(quotient, sign, exponent, digits + 4 * qLimbs - QuotientDigits, QuotientDigits);
}

extern "C" int deccmp(const dec_t *a, const dec_t *b)
{
    if (isNull(*a) || isNull(*b))
        return -2;
    const int aSign = normalisedSign(*a), bSign = normalisedSign(*b);
    if (aSign != bSign)
        return aSign > bSign ? 1 : -1;
    const int c = compareMagnitude(*a, *b);
    return aSign ? c : -c;
}
