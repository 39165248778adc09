// Decimal numbers: normalisation, the edge cases of arithmetic, rounding, integer and floating-point
// conversions, precision words and the packed stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "genlib/control/gentcb.h"

namespace {

// Checks the decimal library by building dec_t records by hand or from text, running one operation
// on them and comparing the return code and the resulting record. A value is its sign times
// 0.d1d2d3... times 100 to the exponent, with base-100 digits, so make(1, 1, {12, 50}) is 12.5.
// The file-local helpers are shared by the tests, while the DecimalDouble fixture guards the one
// piece of lasting state, the precision flags in the control block. The random tests use fixed
// seeds, so a failing round number can be reproduced.
dec_t make(int sign, int exponent, std::vector<int> digits)
{
    dec_t d{};
    d.sign = static_cast<int16_t>(sign);
    d.exponent = static_cast<int16_t>(exponent);
    d.ndigits = static_cast<int16_t>(digits.size());
    for (size_t i = 0; i < digits.size(); ++i)
        d.digits[i] = static_cast<uint8_t>(digits[i]);
    return d;
}

// A parse failure marks the test as failed but does not stop it, because EXPECT is used in a
// function that returns a value; the caller then goes on with whatever record deccvasc left.
dec_t fromText(const char *text)
{
    dec_t d;
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), 0) << text;
    return d;
}

// The field is filled to 79 characters with trailing blanks, so the terminator is set by hand and
// the blanks are cut. For an all-blank field the search gives npos, npos + 1 wraps to 0, and the
// result is the empty string.
std::string toText(const dec_t &d)
{
    char buf[80];
    EXPECT_EQ(dectoasc(&d, buf, 79, -1), 0);
    buf[79] = '\0';
    std::string s(buf);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::vector<int> digitsOfDecimal(const dec_t &d)
{
    return std::vector<int>(d.digits, d.digits + d.ndigits);
}

// The sign alone marks a NULL; the digits and exponent are cleared here only to give the record a
// fixed content.
dec_t nullDec()
{
    dec_t d{};
    d.sign = DECPOSNULL;
    return d;
}

// Zero has one accepted form, and all three fields are compared so that a negative zero or a
// leftover exponent fails the test.
bool isZero(const dec_t &d)
{
    return d.sign == 1 && d.ndigits == 0 && d.exponent == DECEXPMIN;
}

TEST(DecimalLoad, DropsZerosRoundsSeventeenthDigitAndCarriesOut)
{
    dec_t d;
    // Each leading zero dropped lowers the exponent by one, so 3 becomes 1; the trailing zero goes
    // without touching it. The value stays 12.5.
    const unsigned char padded[] = {0, 0, 12, 50, 0};
    EXPECT_EQ(decload(&d, 1, 3, padded, 5), 0);
    EXPECT_EQ(d.exponent, 1);
    EXPECT_EQ(digitsOfDecimal(d), (std::vector<int>{12, 50}));

    // The seventeenth 99 is at least 50 and rounds up the sixteenth; the carry then runs through
    // all sixteen digits and leaves a single 1 with the exponent raised from 2 to 3.
    unsigned char nines[18];
    std::memset(nines, 99, sizeof nines);
    EXPECT_EQ(decload(&d, 0, 2, nines, 17), 0);
    EXPECT_EQ(d.exponent, 3);
    EXPECT_EQ(digitsOfDecimal(d), (std::vector<int>{1}));
    EXPECT_EQ(d.sign, 0);

    const unsigned char zeros[] = {0, 0, 0};
    EXPECT_EQ(decload(&d, 0, 5, zeros, 3), 0);
    EXPECT_TRUE(isZero(d)); // no negative zero

    // The NULL sign wins over the digits: the same zeros that gave a plain zero above now give
    // NULL.
    EXPECT_EQ(decload(&d, -1, 5, zeros, 3), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);
}

TEST(DecimalLoad, ExponentLimitsKeepDigitsAndReport)
{
    dec_t d;
    const unsigned char one[] = {7};
    // The largest exponent accepted without a code is 62. At 63 the overflow is reported, yet the
    // record still holds the exponent and digits, so a caller can see the value that went over.
    EXPECT_EQ(decload(&d, 1, 63, one, 1), DEC_E_OVERFLOW);
    EXPECT_EQ(d.exponent, 63);
    EXPECT_EQ(digitsOfDecimal(d), (std::vector<int>{7}));
    // Below the range the exponent is held at -64, unlike the overflow case where 63 stays
    // visible. The two calls that follow pin the last accepted exponent at either end.
    EXPECT_EQ(decload(&d, 1, -65, one, 1), DEC_E_UNDERFLOW);
    EXPECT_EQ(d.exponent, -64);
    EXPECT_EQ(decload(&d, 1, 62, one, 1), 0);
    EXPECT_EQ(decload(&d, 1, -64, one, 1), 0);
}

TEST(DecimalArithmetic, EdgeCasesOfTheFourOperations)
{
    // 0.50 + 0.50 carries out of the first position: the digits become 1, 0, the exponent goes
    // from 0 to 1 and the trailing zero is dropped.
    dec_t half = make(1, 0, {50}), r;
    EXPECT_EQ(decadd(&half, &half, &r), 0);
    EXPECT_EQ(r.exponent, 1);
    EXPECT_EQ(digitsOfDecimal(r), (std::vector<int>{1}));

    dec_t one = make(1, 1, {1});
    EXPECT_EQ(decsub(&one, &one, &r), 0);
    EXPECT_TRUE(isZero(r));

    dec_t two = make(1, 1, {2}), three = make(1, 1, {3});
    EXPECT_EQ(decdiv(&two, &three, &r), 0);
    // 2 / 3 is 66 repeated in base 100. Sixteen digits are kept, and the seventeenth, also 66,
    // rounds the last one up to 67.
    std::vector<int> expected(15, 66);
    expected.push_back(67);
    EXPECT_EQ(digitsOfDecimal(r), expected);
    EXPECT_EQ(r.exponent, 0);

    dec_t zero;
    deccvlong(0, &zero);
    // The result is filled with junk first, so the zero found after the failed division must have
    // been written by decdiv and cannot be left over from the subtraction.
    std::memset(&r, 0x33, sizeof r);
    EXPECT_EQ(decdiv(&one, &zero, &r), DEC_E_ZERODIVIDE);
    EXPECT_TRUE(isZero(r));

    // NULL on either side gives NULL with code 0; it is an ordinary result, not an error.
    const dec_t null = nullDec();
    for (auto op : {decadd, decsub, decmul, decdiv}) {
        EXPECT_EQ(op(&null, &one, &r), 0);
        EXPECT_EQ(r.sign, DECPOSNULL);
        EXPECT_EQ(op(&one, &null, &r), 0);
        EXPECT_EQ(r.sign, DECPOSNULL);
    }
    EXPECT_EQ(decdiv(&null, &zero, &r), 0); // NULL is tested before the zero divisor
    EXPECT_EQ(r.sign, DECPOSNULL);
}

TEST(DecimalArithmetic, ThirtyTwoDigitOperandsAndExponentLimits)
{
    // 32 significant digits in, the product rounded on the 17th base-100 digit.
    const dec_t big = fromText("99999999999999999999999999999999");
    ASSERT_EQ(big.ndigits, 16);
    dec_t r;
    // The exact sum is 199...98 with 33 decimal digits, which is seventeen base-100 digits. The
    // last, 98, rounds up and the carry turns the whole into 2 followed by 32 zeros.
    EXPECT_EQ(decadd(&big, &big, &r), 0);
    EXPECT_EQ(toText(r), "200000000000000000000000000000000.0");
    const dec_t one = fromText("1");
    // Here the sum is exactly 10 to the 32nd; the carry passes through every digit and no rounding
    // is involved.
    EXPECT_EQ(decadd(&big, &one, &r), 0);
    EXPECT_EQ(toText(r), "100000000000000000000000000000000.0");

    const dec_t huge = make(1, 62, {99, 99});
    // The exponents add up to about 124, but the record shows 63: an overflow stops one above the
    // largest valid exponent, however far the result went.
    EXPECT_EQ(decmul(&huge, &huge, &r), DEC_E_OVERFLOW);
    EXPECT_EQ(r.exponent, 63);
    const dec_t high = make(1, 62, {40});
    EXPECT_EQ(decadd(&high, &high, &r), 0); // 0.80 x 100^62 still fits
    // 0.60 + 0.60 is 1.20, so the carry moves the exponent from 62 to 63 and the sum overflows,
    // where 0.80 did not.
    const dec_t top = make(1, 62, {60});
    EXPECT_EQ(decadd(&top, &top, &r), DEC_E_OVERFLOW);

    const dec_t tiny = make(1, -64, {1});
    EXPECT_EQ(decmul(&tiny, &tiny, &r), DEC_E_UNDERFLOW);
    EXPECT_EQ(r.exponent, -64);
    EXPECT_EQ(decdiv(&tiny, &huge, &r), DEC_E_UNDERFLOW);
}

TEST(DecimalCompare, NullSignsAndMagnitudes)
{
    const dec_t null = nullDec();
    const dec_t a = fromText("-0.5"), zero = fromText("0"), b = fromText("12.5"), c = fromText("12.50001");
    // The answer -2 is kept apart from the ordering results -1, 0 and 1, so a caller that tests
    // only for a negative result would take NULL for "less".
    EXPECT_EQ(deccmp(&null, &a), -2);
    EXPECT_EQ(deccmp(&a, &null), -2);
    EXPECT_EQ(deccmp(&a, &zero), -1);
    EXPECT_EQ(deccmp(&zero, &a), 1);
    EXPECT_EQ(deccmp(&b, &c), -1);
    EXPECT_EQ(deccmp(&c, &c), 0);
    // For two negative values the order of the magnitudes is turned round: 12.5 is below 12.50001,
    // but -12.5 is above -12.50001.
    const dec_t nb = fromText("-12.5"), nc = fromText("-12.50001");
    EXPECT_EQ(deccmp(&nb, &nc), 1);
}

TEST(DecimalRound, TableOfRoundAndTrunc)
{
    struct Row {
        const char *value;
        int scale;
        bool round;
        const char *expected;
    };
    // Halves go away from zero, as 2.5 to 3 and -2.5 to -3 show, while truncation only cuts. A
    // negative scale works to the left of the point: 1250 at -2 becomes 1300, and 987 at -5 has no
    // digit left and becomes zero.
    const Row rows[] = {
        {"2.5", 0, true, "3.0"},       {"-2.5", 0, true, "-3.0"},    {"-2.59", 1, false, "-2.5"},
        {"1234", -2, true, "1200.0"},  {"1250", -2, true, "1300.0"}, {"0.05", 1, false, "0.0"},
        {"99.995", 2, true, "100.0"},  {"123.456", 2, true, "123.46"}, {"123.456", 5, true, "123.456"},
        {"0.5", 0, true, "1.0"},       {"0.4", 0, true, "0.0"},      {"987", -5, true, "0.0"},
    };
    for (const Row &row : rows) {
        dec_t d = fromText(row.value);
        if (row.round)
            decround(&d, row.scale);
        else
            dectrunc(&d, row.scale);
        EXPECT_EQ(toText(d), row.expected) << row.value << (row.round ? " round " : " trunc ") << row.scale;
    }
    dec_t null = nullDec();
    // NULL has no digits to round, and both calls must leave its sign as it is.
    dectrunc(&null, 0);
    decround(&null, 0);
    EXPECT_EQ(null.sign, DECPOSNULL);
    dec_t d = fromText("5");
    decround(&d, -2147483647 - 1); // extreme scales neither overflow nor crash
    EXPECT_TRUE(isZero(d));
    d = fromText("5");
    dectrunc(&d, 2147483647);
    EXPECT_EQ(toText(d), "5.0");
}

TEST(DecimalIntegers, RangesNullsAndTruncation)
{
    int i = 0;
    int32_t l = 0;
    // dectoint writes an int but keeps to the 16-bit range from -32767 to 32767. The fraction is
    // cut towards zero, so 32767.9 still fits and gives 32767.
    dec_t d = fromText("32767.9");
    EXPECT_EQ(dectoint(&d, &i), 0);
    EXPECT_EQ(i, 32767);
    d = fromText("32768");
    EXPECT_EQ(dectoint(&d, &i), DEC_E_OVERFLOW);
    d = fromText("-32767.5");
    EXPECT_EQ(dectoint(&d, &i), 0);
    EXPECT_EQ(i, -32767);
    const dec_t null = nullDec();
    EXPECT_EQ(dectoint(&null, &i), 0);
    // The value -32768 stands for NULL in both directions, which is why it lies outside the range
    // for numbers.
    EXPECT_EQ(i, -32768);
    EXPECT_EQ(deccvint(-32768, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);

    d = fromText("2147483646.9");
    EXPECT_EQ(dectolong(&d, &l), 0);
    EXPECT_EQ(l, 2147483646);
    // A fraction above the largest value is refused here, whereas dectoint accepted 32767.9. The
    // whole number 2147483647 does convert, as the loop further down shows.
    d = fromText("2147483647.5");
    EXPECT_EQ(dectolong(&d, &l), DEC_E_OVERFLOW);
    // This would fit an int32_t, but INT32_MIN is the NULL pattern, so converting it as a number
    // would make it unreadable as one.
    d = fromText("-2147483648");
    EXPECT_EQ(dectolong(&d, &l), DEC_E_OVERFLOW);
    d = fromText("-2147483647");
    EXPECT_EQ(dectolong(&d, &l), 0);
    EXPECT_EQ(l, -2147483647);
    d = fromText("-0.75");
    EXPECT_EQ(dectolong(&d, &l), 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(dectolong(&null, &l), 0);
    EXPECT_EQ(l, INT32_MIN);

    // 99 and 100 sit on either side of the step from one base-100 digit to two, and the last two
    // values are the ends of the range that is not NULL.
    for (int32_t v : {0, 1, -1, 99, 100, -12345, 2147483647, -2147483647}) {
        ASSERT_EQ(deccvlong(v, &d), 0);
        int32_t back = 0;
        EXPECT_EQ(dectolong(&d, &back), 0);
        EXPECT_EQ(back, v);
    }
    EXPECT_EQ(deccvlong(INT32_MIN, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);
}

// Pins the precision switch to off before each test and puts it back afterwards, so neither the
// environment nor an earlier test decides how many digits a floating-point conversion keeps.
class DecimalDouble : public ::testing::Test {
  protected:
    void SetUp() override { setPrec16(false); }
    void TearDown() override { setPrec16(false); }
    // The switch is read once into the control block; tests set the remembered answer directly.
    static void setPrec16(bool on)
    {
        gentcb *block = CheckGenInit();
        ASSERT_NE(block, nullptr);
        // Setting the READ bit along with the answer keeps a conversion from consulting the
        // environment; the ON bit is cleared first so that a call with false really turns it off.
        block->flags = (block->flags & ~GEN_PREC16_ON) | GEN_PREC16_READ | (on ? GEN_PREC16_ON : 0);
    }
};

TEST_F(DecimalDouble, SeventeenOrSixteenSignificantDigits)
{
    dec_t d;
    ASSERT_EQ(deccvdbl(0.1, &d), 0);
    EXPECT_EQ(toText(d), "0.10000000000000001");
    ASSERT_EQ(deccvdbl(-1.5, &d), 0);
    EXPECT_EQ(toText(d), "-1.5");
    // Doubles of this size are 16 apart, so the literal is already held as 123456789012345680 and
    // the text shows that value.
    ASSERT_EQ(deccvdbl(123456789012345678.0, &d), 0);
    EXPECT_EQ(toText(d), "123456789012345680.0");
    ASSERT_EQ(deccvdbl(0.001, &d), 0);
    EXPECT_EQ(toText(d), "0.001");
    // A float is converted with nine significant digits, not seventeen: 0.1f is about
    // 0.10000000149, which gives 0.100000001.
    ASSERT_EQ(deccvflt(0.1f, &d), 0);
    EXPECT_EQ(toText(d), "0.100000001");
    setPrec16(true);
    ASSERT_EQ(deccvdbl(0.1, &d), 0);
    EXPECT_EQ(toText(d), "0.1");
    ASSERT_EQ(deccvflt(0.1f, &d), 0);
    EXPECT_EQ(toText(d), "0.1");
}

TEST_F(DecimalDouble, SwitchIsReadOnceFromTheEnvironment)
{
    gentcb *block = CheckGenInit();
    ASSERT_NE(block, nullptr);
    // Undoes what SetUp did, so that the next conversion takes the path that reads the
    // environment.
    block->flags &= ~(GEN_PREC16_READ | GEN_PREC16_ON);
    ::setenv("TSN_USE_PREC_16", "1", 1);
    dec_t d;
    ASSERT_EQ(deccvdbl(0.1, &d), 0);
    EXPECT_EQ(toText(d), "0.1");
    // Both bits must now be set: one records the answer, the other that it has been asked for.
    EXPECT_EQ(block->flags & (GEN_PREC16_READ | GEN_PREC16_ON), GEN_PREC16_READ | GEN_PREC16_ON);
    ::setenv("TSN_USE_PREC_16", "0", 1); // remembered: later changes are not seen
    ASSERT_EQ(deccvdbl(0.1, &d), 0);
    EXPECT_EQ(toText(d), "0.1");
    ::unsetenv("TSN_USE_PREC_16");
}

TEST_F(DecimalDouble, NullPatternIsNullAndNonFiniteIsRefused)
{
    double nullDouble;
    // All bits set is also a NaN pattern, so the conversion has to recognise this NULL form before
    // it refuses values that are not finite.
    std::memset(&nullDouble, 0xFF, sizeof nullDouble);
    dec_t d = fromText("7");
    EXPECT_EQ(deccvdbl(nullDouble, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);
    d = fromText("7");
    EXPECT_EQ(deccvdbl(INFINITY, &d), DEC_E_NOTFINITE);
    EXPECT_EQ(deccvdbl(NAN, &d), DEC_E_NOTFINITE);
    EXPECT_EQ(toText(d), "7.0"); // left as it was
    EXPECT_EQ(deccvdbl(0.0, &d), 0);
    EXPECT_TRUE(isZero(d));
    EXPECT_EQ(deccvdbl(-0.0, &d), 0);
    EXPECT_TRUE(isZero(d));
    // Finite but too large: the highest valid exponent, 62, reaches just below 1e124.
    EXPECT_EQ(deccvdbl(1e300, &d), DEC_E_OVERFLOW);
    EXPECT_EQ(is_valid_double(1.0), 1);
    EXPECT_EQ(is_valid_double(NAN), 0);
}

TEST_F(DecimalDouble, ToDoubleIsNearestAndNullIsAllOnes)
{
    // The long value needs seventeen base-100 digits and loses its tail on parsing, yet must still
    // give the same double as strtod on the full text.
    for (const char *text : {"0.1", "12.5", "-3.14159265358979323846264338327950", "1e-120", "9.99e124", "0"}) {
        const dec_t d = fromText(text);
        double x = 0;
        EXPECT_EQ(dectodbl(&d, &x), 0);
        EXPECT_EQ(x, std::strtod(text, nullptr)) << text;
        float f = 0;
        EXPECT_EQ(dectoflt(&d, &f), 0);
        EXPECT_EQ(f, static_cast<float>(std::strtod(text, nullptr))) << text;
    }
    const dec_t null = nullDec();
    double x = 0;
    float f = 0;
    EXPECT_EQ(dectodbl(&null, &x), 0);
    EXPECT_EQ(dectoflt(&null, &f), 0);
    // NULL is compared byte by byte because a NaN never equals anything, itself included; the
    // float form uses the first four of these bytes.
    const std::vector<unsigned char> ones(8, 0xFF);
    EXPECT_EQ(std::memcmp(&x, ones.data(), 8), 0);
    EXPECT_EQ(std::memcmp(&f, ones.data(), 4), 0);
}

TEST(DecimalPrecision, WordsAndPrecisionCheck)
{
    struct Row {
        const char *value;
        int word;
        int raised;
    };
    // A precision word holds the number of digits in its high byte and the scale in its low byte,
    // so 123.45 gives 0x0502. The two functions differ for 0.05: dec2prec counts one digit, while
    // decprec raises the count to the scale, 2.
    const Row rows[] = {
        {"123.45", 5 << 8 | 2, 5 << 8 | 2},
        {"100", 3 << 8, 3 << 8},
        {"0.05", 1 << 8 | 2, 2 << 8 | 2},
        {"0", 0, 0},
        {"-1.5", 2 << 8 | 1, 2 << 8 | 1},
    };
    for (const Row &row : rows) {
        const dec_t d = fromText(row.value);
        EXPECT_EQ(dec2prec(&d), row.word) << row.value;
        EXPECT_EQ(decprec(&d), row.raised) << row.value;
    }
    const dec_t null = nullDec();
    EXPECT_EQ(dec2prec(&null), 0);

    dec_t d = fromText("99.995");
    // 0x0402 leaves two places before the point. 99.995 rounds to 100.00, which needs three, so
    // the check has to be made on the rounded value.
    EXPECT_EQ(chkprec(&d, 0x0402), -1);
    EXPECT_EQ(toText(d), "100.0"); // rounded even though it does not fit
    d = fromText("0.001");
    EXPECT_EQ(chkprec(&d, 0x0503), 0);
    d = fromText("123.456");
    EXPECT_EQ(chkprec(&d, 0x0502), 0);
    EXPECT_EQ(toText(d), "123.46");
    d = fromText("1234.5");
    // Five digits with two after the point leave three before it, and 1234.5 needs four.
    EXPECT_EQ(chkprec(&d, 0x0502), -1);
    d = fromText("3.14159");
    // With an unknown scale the precision counts significant digits, so three of them leave 3.14.
    EXPECT_EQ(chkprec(&d, PRECMAKE(3, DECUNKNOWN)), 0);
    EXPECT_EQ(toText(d), "3.14");
}

// The length counts the leading sign and exponent byte, so len 4 has room for three digit bytes.
struct PackedRow {
    const char *value;
    int len;
    std::vector<unsigned char> bytes;
};

TEST(DecimalPacked, GoldenBytes)
{
    // The first byte is 0x80 plus the exponent plus 64: 12.5 has exponent 1 and gives 0xC1. A
    // negative value complements that byte to 0x3E, takes its digits from 99 and the last nonzero
    // one from 100: 12, 50 become 87, 50. Short fields round first, so 9999.99 in two digits
    // carries to 1 with exponent 3.
    const PackedRow rows[] = {
        {"12.5", 4, {0xC1, 0x0C, 0x32, 0x00}},
        {"-12.5", 4, {0x3E, 0x57, 0x32, 0x00}},
        {"0", 4, {0x80, 0x00, 0x00, 0x00}},
        {"1.99999", 3, {0xC1, 0x02, 0x00}},
        {"-1.99999", 3, {0x3E, 0x62, 0x00}},
        {"9999.99", 3, {0xC3, 0x01, 0x00}},
    };
    for (const PackedRow &row : rows) {
        const dec_t d = fromText(row.value);
        std::vector<unsigned char> buf(static_cast<size_t>(row.len), 0xEE);
        stdecimal(&d, buf.data(), row.len);
        EXPECT_EQ(buf, row.bytes) << row.value;
    }
    const dec_t null = nullDec();
    std::vector<unsigned char> buf(4, 0xEE);
    stdecimal(&null, buf.data(), 4);
    EXPECT_EQ(buf, std::vector<unsigned char>(4, 0));
}

// Every stored form, well made or not, loads into exactly the record that decload makes of its digits
// (the complement undone for a negative value): same sign, exponent, digit count and digit bytes.
TEST(DecimalPacked, LoadsEveryFormAsDecloadOfItsDigits)
{
    // A shift-and-xor generator would stay at zero for ever from a zero state, so the fixed seed
    // must not be zero.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 200000; ++round) {
        const int len = 1 + static_cast<int>(next() % 20);
        std::vector<unsigned char> buf(static_cast<size_t>(len));
        for (unsigned char &b : buf) {
            const uint64_t r = next();
            // Mostly digits, with runs of zeros at either end and now and then a malformed byte.
            b = static_cast<unsigned char>(r % 8 == 0 ? 0 : (r % 97 == 0 ? 100 + r % 156 : (r >> 8) % 100));
        }
        buf[0] = static_cast<unsigned char>(next());
        if (buf[0] == 0 && (buf.size() == 1 || buf[1] == 0))
            buf[0] = 1;  // not the NULL form

        // The old way: every digit byte (up to 17) through decload.
        const int room = len - 1;
        // One digit more than a record holds is passed on, because decload rounds by the
        // seventeenth; bytes after that are not given to it.
        const int count = std::min(room, DECSIZE + 1);
        std::vector<unsigned char> digits(buf.begin() + 1, buf.begin() + 1 + count);
        const bool positive = (buf[0] & 0x80) != 0;
        const int exponent = (positive ? buf[0] & 0x7F : ~buf[0] & 0x7F) - 64;
        if (!positive) {
            // The search covers the whole field, not just the digits passed on. If the last
            // nonzero byte lies beyond the seventeenth, every digit passed on is taken from 99;
            // trailing zeros are never complemented.
            int last = room - 1;
            while (last >= 0 && buf[static_cast<size_t>(1 + last)] == 0)
                --last;
            for (int i = 0; i < count && i <= last; ++i) {
                unsigned char &digit = digits[static_cast<size_t>(i)];
                digit = static_cast<unsigned char>((i < last ? 99 : 100) - digit);
            }
        }
        dec_t expected, loaded;
        // Both records start with the same fill, so memcmp over the whole structure also compares
        // the bytes that a load leaves unwritten.
        std::memset(&expected, 0x5A, sizeof expected);
        std::memset(&loaded, 0x5A, sizeof loaded);
        const int expected_code = decload(&expected, positive ? 1 : 0, exponent, digits.data(), count);
        ASSERT_EQ(lddecimal(buf.data(), len, &loaded), expected_code) << round;
        ASSERT_EQ(std::memcmp(&loaded, &expected, sizeof loaded), 0) << round;
    }
}

TEST(DecimalPacked, LoadsNullAndRoundTripsEveryLength)
{
    dec_t d = fromText("1");
    const unsigned char null[] = {0, 0, 0, 0};
    EXPECT_EQ(lddecimal(null, 4, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);

    const char *values[] = {"12.5", "-12.5", "0", "-0.000001", "123456789012345678901234567890.12",
                            "-99999999999999999999999999999999", "1e-128", "-1e123", "5e120"};
    for (const char *text : values) {
        const dec_t v = fromText(text);
        // One byte for sign and exponent plus the digits is the shortest field that loses nothing;
        // the extra lengths add zero padding that loading must drop again.
        const int len = v.ndigits + 1;
        for (int extra : {0, 3, 20}) {
            std::vector<unsigned char> buf(static_cast<size_t>(len + extra));
            stdecimal(&v, buf.data(), len + extra);
            dec_t back;
            EXPECT_EQ(lddecimal(buf.data(), len + extra, &back), 0) << text;
            EXPECT_EQ(deccmp(&back, &v), 0) << text << " len " << len + extra;
        }
    }
}

// Two leading zero bytes are NULL, whatever follows. The one kind of value that would be stored so (a
// negative value at exponent 63 with first digit 99 and more digits) is refused and stored as NULL;
// every other value, exponent 63 included, is stored and read back.
TEST(DecimalPacked, TwoZeroBytesAreNullAndNoValueIsStoredSo)
{
    const unsigned char leading_zeros[] = {0x00, 0x00, 0x12, 0x34};
    dec_t back = fromText("1");
    EXPECT_EQ(lddecimal(leading_zeros, 4, &back), 0);
    EXPECT_EQ(back.sign, DECPOSNULL);

    struct Case {
        const char *what;
        dec_t value;
        int len;
        int stored;  // what decstore gives
        int loaded;  // what lddecimal gives for a stored value
    };
    // A negative value at exponent 63 has 0x00 as its first byte, and a first digit 99 followed by
    // more becomes 99 - 99 = 0, which makes two zero bytes. With 98 the second byte is 1; as the
    // only digit, 99 is taken from 100 and also gives 1.
    const Case cases[] = {
        {"negative, exponent 63, first digit 99", make(0, 63, {99, 5}), 3, DEC_E_OVERFLOW, 0},
        {"negative, exponent 63, first digit 98", make(0, 63, {98, 5}), 3, 0, DEC_E_OVERFLOW},
        {"negative, exponent 63, only digit 99", make(0, 63, {99}), 2, 0, DEC_E_OVERFLOW},
        {"positive, exponent 63", make(1, 63, {99, 5}), 3, 0, DEC_E_OVERFLOW},
        {"negative, exponent 62, first digit 99", make(0, 62, {99, 5}), 3, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> buf(static_cast<size_t>(c.len), 0xEE);
        EXPECT_EQ(decstore(&c.value, buf.data(), c.len), c.stored);
        if (c.stored != 0) {
            EXPECT_EQ(buf, std::vector<unsigned char>(static_cast<size_t>(c.len), 0));
            continue;
        }
        // Exponent 63 is reported as overflow on loading, but the record is filled in all the same
        // and must equal the original.
        EXPECT_EQ(lddecimal(buf.data(), c.len, &back), c.loaded);
        EXPECT_EQ(deccmp(&back, &c.value), 0);
    }
}

TEST(DecimalPacked, MalformedRecordsStayInBounds)
{
    // Both the digit count and the digit bytes are out of range. The calls whose results go
    // unchecked are here only to be run on such a record.
    dec_t bad = make(1, 1, {});
    bad.ndigits = 200;
    std::memset(bad.digits, 250, sizeof bad.digits);
    unsigned char buf[40];
    stdecimal(&bad, buf, sizeof buf);
    dec_t r, copy;
    deccopy(&bad, &copy);
    EXPECT_LE(copy.ndigits, DECSIZE);
    decadd(&bad, &bad, &r);
    decmul(&bad, &bad, &r);
    EXPECT_EQ(decdiv(&bad, &bad, &r), 0);
    EXPECT_LE(r.ndigits, DECSIZE);
    char text[10];
    dectoasc(&bad, text, sizeof text, 2);
}

// A sum or difference of records with bytes above 99 (none of the library's own) gives the record it
// always gave: the carries and borrows of each byte are taken from the binary sum, and a first position
// that wraps to zero is dropped like a leading zero. A table of such records, with the results they had.
TEST(DecimalArithmetic, SumsOfBytesAboveNinetyNineKeepTheirResults)
{
    struct Case {
        dec_t a, b;
        dec_t sum, difference;
    };
    // In the first row 50 + 60 gives 10 with a carry, and 200 + 150 + 1 = 351 wraps to 95 in a
    // byte; as that is below 100, no carry leaves the first position and the exponent stays 3.
    const Case cases[] = {
        {make(1, 3, {200, 50, 7}), make(1, 3, {150, 60}), make(1, 3, {95, 10, 7}), make(1, 3, {49, 90, 7})},
        {make(1, 9, {99, 99, 99, 99, 99, 99, 99, 99, 255}), make(1, 1, {255, 1}),
         make(1, 10, {1, 0, 0, 0, 0, 0, 0, 0, 1, 154, 1}), make(1, 9, {99, 99, 99, 99, 99, 99, 99, 98, 99, 99})},
        {make(1, 2, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}),
         make(1, 0, {255, 255, 255, 255, 255, 255, 255, 255}), make(1, 1, {1, 156, 156, 156, 156, 156, 156, 156, 154}),
         make(1, 2, {255, 255})},
        {make(1, 4, {1, 180, 2}), make(0, 4, {1, 190, 3}), make(0, 3, {10, 1}), make(1, 4, {4, 14, 5})},
        {make(1, 8, {120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}), make(1, -8, {230}), make(1, 9, {1, 20}),
         make(1, 8, {120, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})},
        {make(0, 1, {101, 102, 103, 104, 105, 106, 107, 108}), make(0, -5, {250, 249, 248, 247, 246, 245, 244, 243}),
         make(0, 2, {1, 2, 3, 4, 5, 6, 8, 3, 2, 149, 148, 147, 146, 145, 143}),
         make(0, 1, {101, 102, 103, 104, 105, 104, 211, 213, 106, 107, 108, 109, 110, 113})},
    };
    // Only the digits in use are compared; bytes past ndigits are not part of the expected result.
    const auto same = [](const dec_t &got, const dec_t &want) {
        return got.sign == want.sign && got.exponent == want.exponent && got.ndigits == want.ndigits &&
               std::memcmp(got.digits, want.digits, static_cast<size_t>(want.ndigits)) == 0;
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        dec_t r;
        EXPECT_EQ(decadd(&c.a, &c.b, &r), 0) << i;
        EXPECT_TRUE(same(r, c.sum)) << "sum " << i;
        EXPECT_EQ(decsub(&c.a, &c.b, &r), 0) << i;
        EXPECT_TRUE(same(r, c.difference)) << "difference " << i;
    }
}

// Records that pass for plain values (not NULL, 1 to 16 digits, the first not zero) but hold bytes that
// are not digits (above 99) take the short roads of every operation: each must stay within its tables
// and the records (the sanitizers watch), and leave a result of at most 16 digits.
TEST(DecimalArithmetic, BytesAboveNinetyNineStayInBounds)
{
    std::mt19937_64 rng(99);
    const auto record = [&rng](int exponentNear) {
        dec_t d;
        d.sign = static_cast<int16_t>(rng() % 2);
        d.ndigits = static_cast<int16_t>(1 + rng() % DECSIZE);
        // The offset runs from -18 to 18. As a record has at most sixteen digits, the operands
        // overlap fully, partly or not at all.
        d.exponent = static_cast<int16_t>(exponentNear + static_cast<int>(rng() % 37) - 18);
        for (uint8_t &byte : d.digits)
            byte = static_cast<uint8_t>(rng() % 2 == 0 ? 100 + rng() % 156 : rng() % 100);
        if (d.digits[0] == 0)
            d.digits[0] = 255;
        return d;
    };
    using Operation = int (*)(const dec_t *, const dec_t *, dec_t *);
    for (int round = 0; round < 50000; ++round) {
        const dec_t a = record(0), b = record(a.exponent);
        for (const Operation op : {Operation{decadd}, Operation{decsub}, Operation{decmul}, Operation{decdiv}}) {
            dec_t r;
            // The fill makes ndigits 0x5A5A, far above DECSIZE, so an operation that returned
            // without setting the count would fail the check below.
            std::memset(&r, 0x5A, sizeof r);
            op(&a, &b, &r);
            ASSERT_GE(r.ndigits, 0) << round;
            ASSERT_LE(r.ndigits, DECSIZE) << round;
        }
        // Neither record is NULL, so -2 must not appear here.
        const int order = deccmp(&a, &b);
        ASSERT_TRUE(order >= -1 && order <= 1) << round;
    }
}

} // namespace
