// Decimal text: parsing with separators, grouping, exponents and hexadecimal; the digit strings; the
// fixed-width display with its fall-back to exponent form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decimal.h"

namespace {

// Checks how decimal text is read and written: parsing into a dec_t, display in fields of fixed
// width, and the bare digit strings with a separate point position and sign. Most tests parse a
// text with parsedDecimal and show the record again through field or plain, so a wrong result can
// come from either direction. The field helper returns the buffer at its full width, which lets
// the tests check padding and embedded zero bytes as well as the digits.
std::string field(const dec_t &d, int len, int right, bool floating = false, int *rc = nullptr)
{
    // The question marks would show up in the comparison if a display call left part of the field
    // unwritten.
    std::string buf(static_cast<size_t>(len), '?');
    const int r = floating ? dbltoasc(&d, buf.data(), len, right) : dectoasc(&d, buf.data(), len, right);
    if (rc != nullptr)
        *rc = r;
    return buf;
}

dec_t parsedDecimal(const char *text, int expectedRc = 0)
{
    dec_t d;
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), expectedRc) << text;
    return d;
}

std::string plain(const dec_t &d)
{
    std::string s = field(d, 60, -1);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

TEST(DecimalText, ParsesTheConventionsAndRefusesMalformedText)
{
    struct Row {
        const char *text;
        int rc;
        const char *shown; // nullptr: NULL
    };
    // Grouping commas must be three digits apart, so 1,234,567 is read and 12,34.5 is refused. A
    // bare e counts as no exponent, and text of blanks only is NULL. Refused text leaves a zero in
    // the record, which the last column checks too.
    const Row rows[] = {
        {"   ", 0, nullptr},
        {"1e", 0, "1.0"},
        {"1,234.5", 0, "1234.5"},
        {"1,234,567", 0, "1234567.0"},
        {"12,34.5", -1213, "0.0"},
        {"1,23", -1213, "0.0"},
        {"0x1A", 0, "26.0"},
        {"-0x10", 0, "-16.0"},
        {"- 5", -1213, "0.0"},
        {"+7.25", 0, "7.25"},
        {"  -.5  ", 0, "-0.5"},
        {"1.5e-3", 0, "0.0015"},
        {"1.2.3", -1213, "0.0"},
        {"12abc", -1213, "0.0"},
        {"1.5\n", 0, "1.5"},
        {"1e125", -1213, "0.0"},
        {"1e-131", -1213, "0.0"},
        {"1e-129", 0, "1e-129"},
        {"abc", -1213, "0.0"},
        {"0.000", 0, "0.0"},
    };
    for (const Row &row : rows) {
        const dec_t d = parsedDecimal(row.text, row.rc);
        if (row.shown == nullptr)
            EXPECT_EQ(d.sign, DECPOSNULL) << row.text;
        else
            EXPECT_EQ(plain(d), row.shown) << row.text;
    }
}

TEST(DecimalText, ExponentLimitKeepsValueAtOverflowExponent)
{
    // 1e124 is 0.01 times 100 to the 63rd, so parsing accepts an exponent that decload reports as
    // overflow. 0.1e125 is the same value and passes, although 1e125 is refused.
    dec_t d = parsedDecimal("1e124");
    EXPECT_EQ(d.exponent, 63);
    d = parsedDecimal("0.1e125");
    EXPECT_EQ(d.exponent, 63);
}

TEST(DecimalText, KeepsThirtyTwoDigitsWithoutRounding)
{
    const char *forty = "1234567890123456789012345678901234567899";
    const dec_t d = parsedDecimal(forty);
    EXPECT_EQ(plain(d), "1234567890123456789012345678901200000000.0");
    // The first base-100 digit holds only the single 1, so sixteen digits cover 31 decimal digits;
    // the other eight are shown as zeros.
    const dec_t odd = parsedDecimal("123456789012345678901234567890123456789"); // 39 digits: odd exponent
    EXPECT_EQ(plain(odd), "123456789012345678901234567890100000000.0");
}

TEST(DecimalText, LengthBoundsTheText)
{
    dec_t d;
    // Only the given number of characters is read, so the text needs no terminator at that point;
    // a length of zero reads as NULL.
    EXPECT_EQ(deccvasc("12345", 3, &d), 0);
    EXPECT_EQ(plain(d), "123.0");
    EXPECT_EQ(deccvasc("12", 0, &d), 0);
    EXPECT_EQ(d.sign, DECPOSNULL);
}

TEST(DecimalText, FixedFieldsAndFallBacks)
{
    struct Row {
        const char *value;
        int len;
        int right;
        const char *expected;
        int rc;
    };
    // Decimals are given up before the exponent form is tried: 1234.57 needs seven places, so a
    // width of 6 shows 1234.6 and a width of 4 shows 1235. Stars and -1 come when nothing fits. A
    // value that rounds to zero loses its minus sign, and 9.96e99 rounds up into a longer
    // exponent, 1e100.
    const Row rows[] = {
        {"1234.5678", 6, 2, "1234.6", 0},
        {"1234.5678", 4, 2, "1235", 0},
        {"1234.5678", 3, 2, "***", -1},
        {"123456789", 5, 0, "1e08 ", 0},
        {"-0.001", 5, 2, "0.00 ", 0},
        {"-0.009", 6, 2, "-0.01 ", 0},
        {"0.00001", 8, 2, "0.00    ", 0},
        {"0.00001", 6, -1, "1e-05 ", 0},
        {"100", 6, -1, "100.0 ", 0},
        {"0.25", 6, -1, "0.25  ", 0},
        {"-1.5e-120", 10, -1, "-1.5e-120 ", 0},
        {"9.96e99", 5, 0, "1e100", 0},
        {"12.5", 4, 0, "13  ", 0},
    };
    for (const Row &row : rows) {
        int rc = 0;
        const std::string got = field(parsedDecimal(row.value), row.len, row.right, false, &rc);
        EXPECT_EQ(got, row.expected) << row.value << " len " << row.len << " right " << row.right;
        EXPECT_EQ(rc, row.rc) << row.value;
    }
    // Only the sign is set, so the display must recognise NULL before it looks at any other field.
    dec_t null;
    null.sign = DECPOSNULL;
    EXPECT_EQ(field(null, 4, 2), "    ");
}

TEST(DecimalText, FloatingDisplayEndsAfterLastDigit)
{
    const std::string half = field(parsedDecimal("0.5"), 10, 6, true);
    // The eight places of 0.500000 are used, with zero bytes after the last digit, and blanks fill
    // the rest. The explicit length keeps those zero bytes in the expected string.
    EXPECT_EQ(half, std::string("0.5\0\0\0\0\0  ", 10));
    // Unlike dectoasc, this display keeps the minus sign of a value that rounds to zero.
    EXPECT_EQ(field(parsedDecimal("-0.001"), 6, 2, true), "-0.00 ");
    EXPECT_EQ(field(parsedDecimal("2.5"), 6, 2, true), "2.50  ");
}

TEST(DecimalText, DigitStrings)
{
    int decpt = 99, sign = 99;
    const dec_t small = parsedDecimal("0.001");
    char buf[16];
    EXPECT_EQ(tsn_decfcvt(&small, 1, &decpt, &sign, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "0");
    EXPECT_EQ(decpt, 0);
    EXPECT_STREQ(decfcvt(&small, 1, &decpt, &sign), "0");

    const dec_t v = parsedDecimal("-123.456");
    // dececvt counts significant digits and decfcvt counts places after the point. The point
    // position 3 puts 12346 at 123.46, and the minus sign is reported only through sign.
    EXPECT_STREQ(dececvt(&v, 5, &decpt, &sign), "12346");
    EXPECT_EQ(decpt, 3);
    EXPECT_EQ(sign, 1);
    EXPECT_STREQ(decfcvt(&v, 1, &decpt, &sign), "1235");
    EXPECT_STREQ(dececvt(&v, 8, &decpt, &sign), "12345600");

    const dec_t nines = parsedDecimal("99.96");
    // Rounding 99.96 to one place carries to 100.0, so the string grows by a digit and the point
    // moves from 2 to 3.
    EXPECT_STREQ(decfcvt(&nines, 1, &decpt, &sign), "1000");
    EXPECT_EQ(decpt, 3);
    EXPECT_STREQ(dececvt(&nines, 2, &decpt, &sign), "10");
    EXPECT_EQ(decpt, 3);

    EXPECT_EQ(tsn_dececvt(&v, 5, &decpt, &sign, buf, 5), DEC_E_BUFFER); // no room for the terminator
    EXPECT_EQ(tsn_dececvt(&v, 5, &decpt, &sign, buf, 0), DEC_E_BUFFER);
    EXPECT_EQ(tsn_dececvt(&v, 5, &decpt, &sign, buf, 6), 0);
    EXPECT_STREQ(buf, "12346");

    dec_t null;
    null.sign = DECPOSNULL;
    // The preset 7 shows that NULL leaves the point position untouched while the string is filled
    // with blanks.
    decpt = 7;
    EXPECT_STREQ(dececvt(&null, 3, &decpt, &sign), "   ");
    EXPECT_EQ(decpt, 7);
}

} // namespace
