// INT8 arithmetic with overflow detection at 2^63, the SERIAL8 successor, comparison and the constants.
// Magnitudes are worked on as native 64-bit (and, for products, 128-bit) integers.
#include "int8.h"
#include "genlib/numbers/int8_internal.h"

using namespace tsn::int8;

extern "C" {
// Words are stored low half first, then the sign: 1, -1, or 0 for NULL. NULL and zero both have
// zero words here, so only the sign tells them apart.
const tsn_int8_t const_int8one = {{1, 0}, 1};
const tsn_int8_t const_int8zero = {{0, 0}, 1};
const tsn_int8_t const_int8null = {{0, 0}, 0};
const tsn_int8_t const_int8negone = {{1, 0}, -1};
// 2^63 - 1: the top bit of the high word stays clear, because the magnitude limit is 2^63 for
// either sign.
const tsn_int8_t const_int8max = {{0xFFFFFFFFu, 0x7FFFFFFFu}, 1};
}

namespace {

// Sum of a and b where b's sign is taken as bNegative.
int addSigned(const tsn_int8_t &a, const tsn_int8_t &b, bool bNegative, tsn_int8_t *r)
{
    const bool aNegative = isNegative(a);
    const uint64_t ma = magnitude(a), mb = magnitude(b);
    const bool aIsBig = ma >= mb;
    const uint64_t big = aIsBig ? ma : mb, small = aIsBig ? mb : ma;
    if (aNegative == bNegative) {
        // Summed in 128 bits so that the limit test sees the true total even if an operand's
        // magnitude uses all 64 bits.
        const unsigned __int128 sum = static_cast<unsigned __int128>(big) + small;
        if (sum >= MagnitudeLimit)
            return INT8_E_OVERFLOW;
        *r = make(static_cast<uint64_t>(sum), aNegative);
        return 0;
    }
    if (big >= MagnitudeLimit)
        return INT8_E_OVERFLOW; // only a malformed operand has such a magnitude
    // With unlike signs the larger magnitude gives the sign: 3 + (-10) has big 10 and small 3, so
    // -7. Equal magnitudes give a positive zero.
    const bool negative = ma == mb ? false : (aIsBig ? aNegative : bNegative);
    *r = make(big - small, negative);
    return 0;
}

} // namespace

extern "C" int gint8add(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r)
{
    if (isNull(*a) || isNull(*b)) {
        setNull(r);
        return 0;
    }
    return addSigned(*a, *b, isNegative(*b), r);
}

extern "C" int gint8sub(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r)
{
    if (isNull(*a) || isNull(*b)) {
        setNull(r);
        return 0;
    }
    // Subtracts by adding b with its sign reversed, without changing *b: 5 - (-3) is summed as 5 +
    // 3.
    return addSigned(*a, *b, !isNegative(*b), r);
}

extern "C" int gint8mul(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *r)
{
    if (isNull(*a) || isNull(*b)) {
        setNull(r);
        return 0;
    }
    // Two 64-bit magnitudes always fit a 128-bit product, so nothing wraps before the limit test.
    const unsigned __int128 product = static_cast<unsigned __int128>(magnitude(*a)) * magnitude(*b);
    if (product >= MagnitudeLimit)
        return INT8_E_OVERFLOW;
    *r = make(static_cast<uint64_t>(product), isNegative(*a) != isNegative(*b));
    return 0;
}

extern "C" int gint8div(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *quotient, tsn_int8_t *remainder)
{
    // NULL is tested before the zero divisor, so NULL / 0 is NULL and not an error.
    if (isNull(*a) || isNull(*b)) {
        setNull(quotient);
        return 0;
    }
    const uint64_t ma = magnitude(*a), mb = magnitude(*b);
    if (mb == 0)
        return INT8_E_ZERODIVIDE;
    if (ma < mb) {
        // The dividend is copied first, so quotient may be the same object as a. For -3 / 7 the
        // quotient is 0 and the remainder -3.
        tsn_int8_t dividend = *a;
        *quotient = make(0, false);
        if (remainder != nullptr)
            *remainder = dividend;
        return 0;
    }
    const bool aNegative = isNegative(*a);
    // Both results are complete before either is stored, so an output may overlay an operand. For
    // -7 / 2 they are -3 and -1.
    const tsn_int8_t q = make(ma / mb, aNegative != isNegative(*b));
    const tsn_int8_t rem = make(ma % mb, aNegative);
    *quotient = q;
    if (remainder != nullptr)
        *remainder = rem;
    return 0;
}

extern "C" int tsn_int8add(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *sum)
{
    return gint8add(a, b, sum);
}

extern "C" int tsn_int8sub(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *diff)
{
    return gint8sub(a, b, diff);
}

extern "C" int tsn_int8mul(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *product)
{
    return gint8mul(a, b, product);
}

extern "C" int tsn_int8div(const tsn_int8_t *a, const tsn_int8_t *b, tsn_int8_t *quotient)
{
    return gint8div(a, b, quotient, nullptr);
}

// Gives the next serial: after the largest value it starts again at 1 instead of overflowing. NULL
// gives NULL and the return value -2.
extern "C" int serial8inc(const tsn_int8_t *v, tsn_int8_t *next)
{
    if (isNull(*v)) {
        setNull(next);
        return -2;
    }
    if (!isNegative(*v) && magnitude(*v) == MagnitudeLimit - 1) {
        *next = const_int8one;
        return 0;
    }
    return gint8add(v, &const_int8one, next);
}

// Returns -1, 0 or 1, or -2 when either side is NULL, so a caller must test for -2 before reading
// a negative result as "less".
extern "C" int tsn_int8cmp(const tsn_int8_t *a, const tsn_int8_t *b)
{
    if (isNull(*a) || isNull(*b))
        return -2;
    const bool aNegative = isNegative(*a), bNegative = isNegative(*b);
    if (aNegative != bNegative)
        return aNegative ? -1 : 1;
    const uint64_t ma = magnitude(*a), mb = magnitude(*b);
    const int c = ma == mb ? 0 : (ma < mb ? -1 : 1);
    // Among negatives the larger magnitude is the smaller value: -5 against -3 has c = 1 and
    // returns -1.
    return aNegative ? -c : c;
}

// Ranks NULL as well: two NULLs are equal and NULL sorts below any value, so -2 is never returned.
extern "C" int tsn_int8cmp_det(const tsn_int8_t *a, const tsn_int8_t *b)
{
    const bool aNull = isNull(*a), bNull = isNull(*b);
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    return tsn_int8cmp(a, b);
}

extern "C" int tsn_int8iszero(const tsn_int8_t *v)
{
    // The NULL test is needed because a NULL's words are zero too.
    return !isNull(*v) && magnitude(*v) == 0 ? 1 : 0;
}

extern "C" void tsn_int8copy(const tsn_int8_t *src, tsn_int8_t *dst)
{
    *dst = *src;
}
