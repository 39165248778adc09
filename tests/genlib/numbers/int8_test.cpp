// Eight-byte integers: arithmetic and conversions checked against native 64- and 128-bit integers,
// overflow edges, the NULL form, text, and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decimal.h"
#include "int8.h"
#include "sqltypes.h"
#include "value.h"

namespace {

// Exercises eight-byte integer functions against native results and fixed tables. Native numbers
// go in through of() and come back through value(); NULL comes from nullInt8() and is recognised
// by sign 0. Outputs are often preset to a marker such as 12345 or 777, so that a failing call
// which still writes its result is noticed. Random inputs use fixed seeds, so a failure can be
// repeated. Max bounds the negative side too, since -2^63 counts as overflow.
constexpr int64_t Max = INT64_MAX;

// Splits a native integer into sign and magnitude, low 32 bits first: -4294967297 gives words {1,
// 1} and sign -1. Zero gets sign 1, because sign 0 marks NULL.
tsn_int8_t of(int64_t v)
{
    // Negating in unsigned arithmetic stays defined even for INT64_MIN, whose magnitude 2^63 has
    // no signed form.
    const uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    tsn_int8_t r;
    r.words[0] = static_cast<uint32_t>(m);
    r.words[1] = static_cast<uint32_t>(m >> 32);
    r.sign = v < 0 ? -1 : 1;
    return r;
}

// Undoes of(). Sign 0 is treated as positive, so a NULL with zero words reads as 0, and so does a
// negative zero; tests that care about either must check sign themselves.
int64_t value(const tsn_int8_t &v)
{
    const uint64_t m = (static_cast<uint64_t>(v.words[1]) << 32) | v.words[0];
    return v.sign < 0 ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

tsn_int8_t nullInt8()
{
    return const_int8null;
}

TEST(Int8Arithmetic, MatchesNativeIntegersAndDetectsOverflow)
{
    std::mt19937_64 rng(42);
    // 3037000499 squared is 9223372030926249001 and still fits, while 3037000500 squared is
    // 9223372037000250000, just past Max. Other entries sit around the 32-bit word boundary and at
    // the ends of the range.
    const int64_t edges[] = {0, 1, -1, 2, -2, Max, -Max, Max - 1, 1LL << 31, -(1LL << 31), (1LL << 32) + 5, 1LL << 62,
                             -(1LL << 62), 3037000499LL, 3037000500LL, -4294967296LL};
    std::vector<int64_t> values(std::begin(edges), std::end(edges));
    for (int i = 0; i < 300; ++i) {
        // Shifting by 0 to 62 bits spreads the magnitudes from small to full width. INT64_MIN is
        // swapped for 0 because negating it would overflow.
        const int64_t v = static_cast<int64_t>(rng() >> (rng() % 63));
        values.push_back(v == INT64_MIN ? 0 : (rng() & 1 ? v : -v));
    }
    for (int64_t a : values) {
        for (int64_t b : {values[rng() % values.size()], values[rng() % values.size()], int64_t{7}, int64_t{-3}}) {
            const tsn_int8_t x = of(a), y = of(b);
            // Two magnitudes below 2^63 multiply to less than 2^126, so these 128-bit results are
            // exact. Their order must match that of ops below.
            const __int128 exact[] = {static_cast<__int128>(a) + b, static_cast<__int128>(a) - b,
                                      static_cast<__int128>(a) * b};
            int (*const ops[])(const tsn_int8_t *, const tsn_int8_t *, tsn_int8_t *) = {tsn_int8add, tsn_int8sub,
                                                                                         tsn_int8mul};
            for (int k = 0; k < 3; ++k) {
                tsn_int8_t r = of(12345);
                const int rc = ops[k](&x, &y, &r);
                // The valid range is symmetric: -Max + -1 is -2^63, which a native int64_t could
                // hold but which must be reported as overflow.
                if (exact[k] > Max || exact[k] < -Max) {
                    EXPECT_EQ(rc, INT8_E_OVERFLOW) << a << " op" << k << " " << b;
                    EXPECT_EQ(value(r), 12345); // untouched
                } else {
                    EXPECT_EQ(rc, 0) << a << " op" << k << " " << b;
                    EXPECT_EQ(value(r), static_cast<int64_t>(exact[k])) << a << " op" << k << " " << b;
                }
            }
            tsn_int8_t q = of(12345);
            // Zero is split off first because the native a / b would be undefined. With b = -1 the
            // native division cannot overflow, as a is never below -Max.
            if (b == 0) {
                EXPECT_EQ(tsn_int8div(&x, &y, &q), INT8_E_ZERODIVIDE);
                EXPECT_EQ(value(q), 12345);
            } else {
                EXPECT_EQ(tsn_int8div(&x, &y, &q), 0);
                EXPECT_EQ(value(q), a / b) << a << " / " << b;
            }
            const int c = tsn_int8cmp(&x, &y);
            EXPECT_EQ(c, (a > b) - (a < b)) << a << " cmp " << b;
        }
    }
}

TEST(Int8Arithmetic, EdgeCasesAndSigns)
{
    tsn_int8_t r;
    const tsn_int8_t one = const_int8one, max = const_int8max;
    EXPECT_EQ(tsn_int8add(&max, &one, &r), INT8_E_OVERFLOW);
    const tsn_int8_t negMax = of(-Max);
    EXPECT_EQ(tsn_int8sub(&negMax, &one, &r), INT8_E_OVERFLOW);
    // 2^62 * 2 is 2^63, one past Max. 2^48 * 2^16 is 2^64, whose low 64 bits are all zero, so a
    // look at the truncated product alone would miss the overflow.
    const tsn_int8_t p62 = of(1LL << 62), two = of(2), p48 = of(1LL << 48), p16 = of(1LL << 16);
    EXPECT_EQ(tsn_int8mul(&p62, &two, &r), INT8_E_OVERFLOW);
    EXPECT_EQ(tsn_int8mul(&p48, &p16, &r), INT8_E_OVERFLOW);
    EXPECT_EQ(tsn_int8mul(&p62, &const_int8negone, &r), 0);
    EXPECT_EQ(value(r), -(1LL << 62));

    // A negative factor times zero keeps its sign on a zero magnitude: zero, but below +0.
    const tsn_int8_t zero = const_int8zero, minusSix = of(-6);
    EXPECT_EQ(tsn_int8mul(&minusSix, &zero, &r), 0);
    EXPECT_EQ(r.sign, -1);
    EXPECT_EQ(tsn_int8iszero(&r), 1);
    EXPECT_EQ(tsn_int8cmp(&r, &zero), -1);

    const tsn_int8_t null = nullInt8();
    for (auto op : {tsn_int8add, tsn_int8sub, tsn_int8mul, tsn_int8div}) {
        // The preset 5 proves that NULL is really written to the result, with both words cleared,
        // rather than the output being left alone as on overflow.
        r = of(5);
        EXPECT_EQ(op(&null, &one, &r), 0);
        EXPECT_EQ(r.sign, 0);
        EXPECT_EQ(r.words[0] | r.words[1], 0u);
    }
    // NULL takes precedence over the zero divisor: the call succeeds with NULL instead of
    // returning INT8_E_ZERODIVIDE.
    EXPECT_EQ(tsn_int8div(&null, &zero, &r), 0);
    EXPECT_EQ(r.sign, 0);

    r = of(1);
    EXPECT_EQ(tsn_int8add(&r, &r, &r), 0); // result may be an operand
    EXPECT_EQ(value(r), 2);
}

// After Max the successor starts again at 1, skipping 0 and the negative numbers, and no overflow
// is reported.
TEST(Int8Arithmetic, Serial8SuccessorWraps)
{
    tsn_int8_t next;
    EXPECT_EQ(serial8inc(&const_int8max, &next), 0);
    EXPECT_EQ(value(next), 1);
    const tsn_int8_t five = of(5);
    EXPECT_EQ(serial8inc(&five, &next), 0);
    EXPECT_EQ(value(next), 6);
    EXPECT_EQ(serial8inc(&const_int8null, &next), -2);
    EXPECT_EQ(next.sign, 0);
}

// tsn_int8cmp answers -2 when NULL meets a number, apart from its usual -1, 0 and 1.
// tsn_int8cmp_det gives an ordering instead, with NULL below 5 and equal to itself.
TEST(Int8Compare, NullOrderings)
{
    const tsn_int8_t null = nullInt8(), five = of(5), minusFive = of(-5);
    EXPECT_EQ(tsn_int8cmp(&null, &five), -2);
    EXPECT_EQ(tsn_int8cmp_det(&null, &five), -1);
    EXPECT_EQ(tsn_int8cmp_det(&five, &null), 1);
    EXPECT_EQ(tsn_int8cmp_det(&null, &null), 0);
    EXPECT_EQ(tsn_int8cmp_det(&five, &minusFive), 1);
    EXPECT_EQ(tsn_int8iszero(&null), 0);
}

// The stored form is ten bytes: a two-byte sign, the low word, then the high word, each with its
// most significant byte first. For -1 that is FF FF, 00 00 00 01, 00 00 00 00. NULL is ten zero
// bytes.
TEST(Int8Stored, GoldenBytesAndRoundTrip)
{
    unsigned char buf[10];
    const tsn_int8_t minusOne = of(-1);
    stint8(&minusOne, buf);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 10),
              (std::vector<unsigned char>{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
    const tsn_int8_t null = nullInt8();
    stint8(&null, buf);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 10), std::vector<unsigned char>(10, 0));
    for (int64_t v : {int64_t{0}, int64_t{1}, -Max, Max, int64_t{0x123456789ALL}}) {
        const tsn_int8_t x = of(v);
        stint8(&x, buf);
        tsn_int8_t back;
        ldint8(buf, &back);
        EXPECT_EQ(std::memcmp(&back, &x, 10), 0);
        EXPECT_EQ(back.sign, x.sign);
    }
}

TEST(Int8Integers, RangesAndNulls)
{
    tsn_int8_t v;
    int32_t l = 0;
    int i = 0;
    int16_t s = 0;
    // INT32_MIN is the NULL of a 32-bit integer, so it becomes NULL and not a number. For
    // tsn_int8cvint below, -32768 plays that part.
    EXPECT_EQ(tsn_int8cvlong(INT32_MIN, &v), 0);
    EXPECT_EQ(v.sign, 0);
    EXPECT_EQ(tsn_int8cvlong(-7, &v), 0);
    EXPECT_EQ(value(v), -7);
    EXPECT_EQ(tsn_int8cvint(-32768, &v), 0);
    EXPECT_EQ(v.sign, 0);

    v = of(2147483648LL);
    EXPECT_EQ(tsn_int8tolong(&v, &l), INT8_E_OVERFLOW);
    v = of(-2147483647LL);
    EXPECT_EQ(tsn_int8toint4(&v, &l), 0);
    EXPECT_EQ(l, -2147483647);
    v = nullInt8();
    EXPECT_EQ(tsn_int8tolong(&v, &l), 0);
    EXPECT_EQ(l, INT32_MIN);

    // The target is an int, yet the smallint limit applies: 40000 is past 32767 and is refused.
    v = of(40000);
    EXPECT_EQ(tsn_int8toint(&v, &i), INT8_E_SMALLINT);
    v = of(-32767);
    EXPECT_EQ(tsn_int8toint2(&v, &s), 0);
    EXPECT_EQ(s, -32767);
    v = nullInt8();
    EXPECT_EQ(tsn_int8toint(&v, &i), 0);
    EXPECT_EQ(i, -32768);

    int32_t hi = 0, lo = 0;
    v = of(0x7FFFFFFF80000001LL);
    tsn_int8high(&v, &hi);
    tsn_int8low(&v, &lo);
    EXPECT_EQ(hi, 0x7FFFFFFF);
    EXPECT_EQ(lo, static_cast<int32_t>(0x80000001u));

    int64_t off = 0;
    v = of(-(1LL << 40));
    EXPECT_EQ(int8totsnm_off_t(&v, &off), 0);
    EXPECT_EQ(off, -(1LL << 40));
    // NULL maps to -2147483648 even in this 64-bit type, and the same number turns back into NULL
    // further down, although it lies well inside the 64-bit range.
    v = nullInt8();
    EXPECT_EQ(int8totsnm_off_t(&v, &off), 0);
    EXPECT_EQ(off, -2147483648LL);
    v = of(Max);
    EXPECT_EQ(int8totsnm_off_t(&v, &off), 0);
    EXPECT_EQ(off, Max);
    v.words[1] = 0x80000000u; // a malformed magnitude of 2^63 or more
    EXPECT_EQ(int8totsnm_off_t(&v, &off), INT8_E_OVERFLOW);
    EXPECT_EQ(int8cvtsnm_off_t(-2147483648LL, &v), 0);
    EXPECT_EQ(v.sign, 0);
    EXPECT_EQ(int8cvtsnm_off_t(Max, &v), 0);
    EXPECT_EQ(value(v), Max);
    v = of(3);
    EXPECT_EQ(int8cvtsnm_off_t(INT64_MIN, &v), INT8_E_OVERFLOW);
    EXPECT_EQ(value(v), 3);
}

TEST(Int8Text, ParsesTable)
{
    struct Row {
        const char *text;
        int rc;
        int64_t expected;
        bool null;
    };
    // Fractions are cut, not rounded: 15e-1 is 1.5 and gives 1. Hexadecimal text is read as a
    // 64-bit two's complement pattern, so sixteen F digits give -1 and 0x8000000000000000, being
    // -2^63, overflows; a minus in front of it has no effect. Leading zeros count towards a limit
    // of 19 digits, so one more zero turns 1 into an overflow. Empty text is NULL, but blanks
    // alone are not a number.
    const Row rows[] = {
        {"  -123  ", 0, -123, false},
        {"1,234", 0, 1234, false},
        {"12.99", 0, 12, false},
        {"1e3", 0, 1000, false},
        {"15e-1", 0, 1, false},
        {"0x10", 0, 16, false},
        {"-0x10", 0, 16, false},
        {"0xFFFFFFFFFFFFFFFF", 0, -1, false},
        {"0x8000000000000000", INT8_E_OVERFLOW, 0, false},
        {"9223372036854775807", 0, Max, false},
        {"-9223372036854775807", 0, -Max, false},
        {"9223372036854775808", INT8_E_OVERFLOW, 0, false},
        {"00000000000000000001", INT8_E_OVERFLOW, 0, false},
        {"0000000000000000001", 0, 1, false},
        {"", 0, 0, true},
        {"   ", INT8_E_NOTNUMBER, 0, false},
        {"12 34", INT8_E_NOTNUMBER, 0, false},
        {"1x", INT8_E_NOTNUMBER, 0, false},
        {"1e19", INT8_E_OVERFLOW, 0, false},
        {"0e999999999", 0, 0, false},
        {"5e-999999999", 0, 0, false},
        {"1e", 0, 1, false},  // an empty exponent leaves the number as written
        {"7E  ", 0, 7, false},
        {"1e99999999999", INT8_E_NOTNUMBER, 0, false},
        {".5", 0, 0, false},
    };
    for (const Row &row : rows) {
        tsn_int8_t v = of(777);
        EXPECT_EQ(tsn_int8cvasc(row.text, static_cast<int>(std::strlen(row.text)), &v), row.rc) << row.text;
        // A NULL row is checked through sign, because value() would not tell NULL from a parsed
        // zero.
        if (row.null)
            EXPECT_EQ(v.sign, 0) << row.text;
        else if (row.rc == 0)
            EXPECT_EQ(value(v), row.expected) << row.text;
        else
            EXPECT_EQ(value(v), 777) << row.text; // untouched on failure
    }
    tsn_int8_t v;
    // The minus survives parsing, giving the same negative zero that multiplication can produce.
    EXPECT_EQ(tsn_int8cvasc("-0", 2, &v), 0);
    EXPECT_EQ(v.sign, -1);
    EXPECT_EQ(tsn_int8cvasc("12345", 2, &v), 0);
    EXPECT_EQ(value(v), 12);
}

TEST(Int8Text, WritesFieldsAndStars)
{
    char buf[32];
    const tsn_int8_t minusFive = of(-5), fortyTwo = of(42), null = nullInt8(), min = of(-Max);
    std::memset(buf, '?', sizeof buf);
    // -5 needs two characters, so a width of 1 is filled with a star. The '?' behind it shows that
    // no terminator follows the stars.
    EXPECT_EQ(tsn_int8tostr(&minusFive, buf, 1), INT8_E_TOOLONG);
    EXPECT_EQ(std::string(buf, 2), "*?");
    // -Max takes exactly 20 characters, a minus and 19 digits, so the width passed does not count
    // the terminator.
    EXPECT_EQ(tsn_int8tostr(&min, buf, 20), 0);
    EXPECT_STREQ(buf, "-9223372036854775807");
    EXPECT_EQ(tsn_int8tostr(&fortyTwo, buf, 0), 0);
    std::memset(buf, '?', sizeof buf);
    EXPECT_EQ(tsn_int8toasc(&fortyTwo, buf, 5), 0);
    EXPECT_EQ(std::string(buf, 6), "42   ?");
    std::memset(buf, '?', sizeof buf);
    EXPECT_EQ(tsn_int8toasc(&fortyTwo, buf, 2), 0);
    EXPECT_EQ(std::string(buf, 3), "42?"); // nothing written past the field
    EXPECT_EQ(tsn_int8toasc(&null, buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "   ");
    EXPECT_EQ(tsn_int8toasc(&minusFive, buf, 1), INT8_E_TOOLONG);
    EXPECT_EQ(buf[0], '*');

    std::mt19937_64 rng(7);
    for (int k = 0; k < 200; ++k) {
        const int64_t n = static_cast<int64_t>(rng() >> (rng() % 63 + 1)) * (rng() & 1 ? 1 : -1);
        const tsn_int8_t x = of(n);
        ASSERT_EQ(tsn_int8tostr(&x, buf, 25), 0);
        EXPECT_EQ(std::string(buf), std::to_string(n));
        tsn_int8_t back;
        // The length of 25 is more than the text, which has at most 20 characters, so parsing has
        // to stop at the terminator and ignore older bytes in buf.
        ASSERT_EQ(tsn_int8cvasc(buf, 25, &back), 0);
        EXPECT_EQ(value(back), n);
    }
}

TEST(Int8Decimal, TruncatesFractionAndConvertsExactly)
{
    dec_t d;
    tsn_int8_t v;
    ASSERT_EQ(deccvasc("12.9", 4, &d), 0);
    EXPECT_EQ(tsn_int8cvdec(&d, &v), 0);
    EXPECT_EQ(value(v), 12);
    char text[16];
    dectoasc(&d, text, 4, 0);
    EXPECT_EQ(std::string(text, 4), "12  "); // the caller's decimal was cut to 12
    ASSERT_EQ(deccvasc("-0.5", 4, &d), 0);
    EXPECT_EQ(tsn_int8cvdec(&d, &v), 0);
    EXPECT_EQ(value(v), 0);
    EXPECT_EQ(v.sign, 1);
    // The fraction must go before the range check: with .99 counted, the magnitude would exceed
    // Max.
    ASSERT_EQ(deccvasc("-9223372036854775807.99", 23, &d), 0);
    EXPECT_EQ(tsn_int8cvdec(&d, &v), 0);
    EXPECT_EQ(value(v), -Max);
    ASSERT_EQ(deccvasc("9223372036854775808", 19, &d), 0);
    EXPECT_EQ(tsn_int8cvdec(&d, &v), INT8_E_OVERFLOW);
    ASSERT_EQ(deccvasc("1e100", 5, &d), 0);
    EXPECT_EQ(tsn_int8cvdec(&d, &v), INT8_E_OVERFLOW);
    // Only the sign field changes, so this mark alone must decide that the decimal is NULL,
    // whatever digits the other fields hold.
    d.sign = DECPOSNULL;
    EXPECT_EQ(tsn_int8cvdec(&d, &v), 0);
    EXPECT_EQ(v.sign, 0);

    for (int64_t n : {int64_t{0}, int64_t{-1}, Max, -Max, int64_t{100}, int64_t{-123456789012LL}}) {
        const tsn_int8_t x = of(n);
        dec_t asDec;
        ASSERT_EQ(tsn_int8todec(&x, &asDec), 0);
        // Zero-filling leaves a terminator after the 30-character field; std::stoll then stops at
        // the blanks that pad it.
        char buf[40] = {};
        ASSERT_EQ(dectoasc(&asDec, buf, 30, 0), 0);
        EXPECT_EQ(std::stoll(buf), n);
        tsn_int8_t back;
        EXPECT_EQ(tsn_int8cvdec(&asDec, &back), 0);
        EXPECT_EQ(value(back), n);
    }
    const tsn_int8_t null = nullInt8();
    EXPECT_EQ(deccvint8(&null, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);
}

TEST(Int8Double, TruncatesSmallRoundsLargeAndHandlesNull)
{
    tsn_int8_t v;
    // -2.7 loses its fraction, while 3000000000.5 goes to 3000000001 and its negative likewise
    // away from zero. The treatment depends on magnitude, so both sizes are needed here.
    EXPECT_EQ(tsn_int8cvdbl(-2.7, &v), 0);
    EXPECT_EQ(value(v), -2);
    EXPECT_EQ(tsn_int8cvdbl(3000000000.5, &v), 0);
    EXPECT_EQ(value(v), 3000000001LL);
    EXPECT_EQ(tsn_int8cvdbl(-3000000000.5, &v), 0);
    EXPECT_EQ(value(v), -3000000001LL);
    EXPECT_EQ(tsn_int8cvdbl(INFINITY, &v), INT8_E_NOTFINITE);
    EXPECT_EQ(tsn_int8cvdbl(1e19, &v), INT8_E_OVERFLOW);
    EXPECT_EQ(tsn_int8cvdbl(1e200, &v), INT8_E_OVERFLOW);
    double nullDouble;
    // The NULL double has all bits set. That pattern is a NaN, which compares equal to nothing, so
    // it is built and compared as bytes.
    std::memset(&nullDouble, 0xFF, sizeof nullDouble);
    v = of(4);
    EXPECT_EQ(tsn_int8cvdbl(nullDouble, &v), 0);
    EXPECT_EQ(v.sign, 0);
    float nullFloat;
    std::memset(&nullFloat, 0xFF, sizeof nullFloat);
    v = of(4);
    EXPECT_EQ(tsn_int8cvflt(nullFloat, &v), 0);
    EXPECT_EQ(v.sign, 0);
    EXPECT_EQ(tsn_int8cvflt(2.5f, &v), 0);
    EXPECT_EQ(value(v), 2);

    // 2^53 + 1 and Max have no exact double: 9007199254740993 becomes 9007199254740992. The
    // expected value goes through the same cast, so the test asks for equal rounding, not
    // exactness.
    for (int64_t n : {int64_t{0}, int64_t{-5}, Max, int64_t{(1LL << 53) + 1}, int64_t{-(1LL << 40)}}) {
        const tsn_int8_t x = of(n);
        double d = 0;
        EXPECT_EQ(tsn_int8todbl(&x, &d), 0);
        EXPECT_EQ(d, static_cast<double>(n));
        float f = 0;
        EXPECT_EQ(tsn_int8toflt(&x, &f), 0);
        // The expected float is rounded twice, first to double and then to float; a direct cast
        // could differ in the last bit.
        EXPECT_EQ(f, static_cast<float>(static_cast<double>(n)));
    }
    const tsn_int8_t null = nullInt8();
    double d = 0;
    float f = 0;
    EXPECT_EQ(tsn_int8todbl(&null, &d), 0);
    EXPECT_EQ(tsn_int8toflt(&null, &f), 0);
    const std::vector<unsigned char> ones(8, 0xFF);
    EXPECT_EQ(std::memcmp(&d, ones.data(), 8), 0);
    EXPECT_EQ(std::memcmp(&f, ones.data(), 4), 0);
}

// Zero-filling leaves v_ind at 0; the remainder test sets it to -1 to make an operand NULL.
val_t int8ValueOf(int64_t n)
{
    val_t v{};
    v.v_type = SQLT_INT8;
    v.v_int8 = of(n);
    return v;
}

TEST(Int8Mod, RemainderTakesDividendSign)
{
    struct Row {
        int64_t a, b;
        int rc;
        int64_t expected;
    };
    // -7 mod 2 is -1 and 7 mod -2 is 1, so the divisor's sign has no effect. After a zero divisor
    // only the return code is checked.
    const Row rows[] = {{-7, 2, 0, -1}, {7, -2, 0, 1}, {5, 0, INT8_E_MODZERO, 0}, {Max, 10, 0, 7}};
    for (const Row &row : rows) {
        val_t a = int8ValueOf(row.a), b = int8ValueOf(row.b), r{};
        EXPECT_EQ(exmod(&a, &b, &r), row.rc) << row.a << " mod " << row.b;
        if (row.rc == 0) {
            EXPECT_EQ(r.v_type, SQLT_INT8);
            EXPECT_EQ(r.v_ind, 0);
            EXPECT_EQ(value(r.v_int8), row.expected);
        }
    }
    val_t a = int8ValueOf(3), b = int8ValueOf(2), r{};
    // The indicator outweighs the stored 3: the result is still typed SQLT_INT8, but its integer
    // is NULL.
    a.v_ind = -1;
    EXPECT_EQ(exmod(&a, &b, &r), 0);
    EXPECT_EQ(r.v_type, SQLT_INT8);
    EXPECT_EQ(r.v_int8.sign, 0);
}

} // namespace
