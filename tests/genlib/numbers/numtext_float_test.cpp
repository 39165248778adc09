// Doubles and small integers to and from text under the environment's conventions: the locale's
// reader behind a translated separator, the format checks, the display forms, the integer readers and
// the self-contained double reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "genlib/control/gentcb.h"
#include "genlib/numbers/numtext.h"
#include "tests/genlib/numtext_fixture.h"

namespace {

using numtext_test::NumText;
using numtext_test::useLocale;

// Runs fixed tables and seeded random numbers through the text readers and the display writers,
// and compares return codes, texts and values. Each test calls useLocale first, because the
// separator a reader accepts and a writer puts out comes from the environment prepared there; the
// fixture sets the defaults again afterwards. The random tests take strtod as the reference for
// reading, and the last one also feeds display text back to rstod. NotNumber is the code expected
// for text that is not a number; the other codes stand in the rows as figures.
constexpr int NotNumber = -1213;

// Compares bytes because the NULL double, all bits set, is a NaN: == would be false even against
// itself, and std::isnan would accept other NaNs too.
bool isNullDouble(double x)
{
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    for (unsigned char b : bytes)
        if (b != 0xFF)
            return false;
    return true;
}

TEST_F(NumText, TextToDouble)
{
    struct Row {
        const char *dbmoney;
        const char *text;
        int rc;
        double value; // NAN: the NULL double
    };
    // Blank and empty texts are no error but give NULL, and 1e400 gives infinity with code 0,
    // where rstod_pload below reports -1223. With DBMONEY "DM," the comma replaces the point:
    // "-1,25e2" is -1.25 x 100 = -125, while "3.5" is refused.
    const Row rows[] = {
        {nullptr, "   ", 0, NAN},
        {nullptr, "", 0, NAN},
        {nullptr, "0x1F", 0, 31},
        {nullptr, "1.5e", NotNumber, 0},
        {nullptr, "1.5e-3", 0, 0.0015},
        {nullptr, "  -2.25  ", 0, -2.25},
        {nullptr, "+.5", 0, 0.5},
        {nullptr, "12abc", NotNumber, 0},
        {nullptr, "1.5.2", NotNumber, 0},
        {nullptr, "1-5", NotNumber, 0},
        {nullptr, "1e5-", NotNumber, 0},
        {nullptr, "1e+-5", NotNumber, 0},
        {nullptr, "--1", NotNumber, 0},
        {nullptr, "1,234.5", NotNumber, 0},
        {nullptr, "1e400", 0, HUGE_VAL},
        {"DM,", "3,5", 0, 3.5},
        {"DM,", "3.5", NotNumber, 0},
        {"DM,", "-1,25e2", 0, -125},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text) + " DBMONEY=" + (row.dbmoney != nullptr ? row.dbmoney : "(unset)"));
        // The environment is built again for each row, since DBMONEY changes between rows.
        ASSERT_TRUE(useLocale("en_US.8859-1", row.dbmoney));
        double x = 0;
        EXPECT_EQ(rstod(row.text, &x), row.rc);
        if (row.rc != 0)
            continue;
        // NAN in a row is only a marker; an equality check against it could not succeed.
        if (std::isnan(row.value))
            EXPECT_TRUE(isNullDouble(x));
        else
            EXPECT_EQ(x, row.value);
    }
}

// The usual numbers are read in one pass: every one must give strtod's double bit for bit (both round
// correctly), whatever its form, blanks, sign or separator.
TEST_F(NumText, UsualNumbersReadBitForBitAsStrtod)
{
    std::mt19937_64 rng(54);
    const char *forms[] = {"%.17g", "%.6e", "%.3f", "%.0f", "%.17E", "%+.9g"};
    for (const char *dbmoney : {static_cast<const char *>(nullptr), "DM,"}) {
        ASSERT_TRUE(useLocale("en_US.8859-1", dbmoney));
        for (int i = 0; i < 3000; ++i) {
            // The upper 53 random bits fit a double's significand, so the cast does not round. The
            // scale runs from 2^-150 to 2^49, which keeps magnitudes below 2^102 and even the
            // "%.0f" text far shorter than the buffer.
            double value = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
            if ((rng() & 1) != 0)
                value = -value;
            char text[400];
            std::snprintf(text, sizeof text, forms[i % std::size(forms)], value);
            // The reference is read from the printed text, not taken from value, because forms
            // such as "%.3f" drop digits. It must be taken before the point becomes a comma.
            const double expected = std::strtod(text, nullptr);
            // The form and both blank counts follow from i, so each of the six forms always meets
            // the same blanks: "%.3f" (i % 6 = 2) gets two in front and none behind.
            std::string given = std::string(static_cast<size_t>(i % 3), ' ') + text + std::string(static_cast<size_t>(i % 2), ' ');
            if (dbmoney != nullptr)
                for (char &c : given)
                    c = c == '.' ? ',' : c;
            double x = 0;
            ASSERT_EQ(rstod(given.c_str(), &x), 0) << given;
            // Comparing bytes tells -0 from 0, which == does not; "%.0f" prints small negative
            // values as "-0".
            ASSERT_EQ(std::memcmp(&x, &expected, sizeof x), 0) << given;
        }
    }
}

TEST_F(NumText, DoubleToTextByFormat)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", "DM,"));
    char buf[64];
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 3.5, nullptr), 0);
    EXPECT_STREQ(buf, "3,5");
    // Without a format the text has six significant digits, as %G gives: 1234567 becomes
    // 1,23457E+06.
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 1234567.0, nullptr), 0);
    EXPECT_STREQ(buf, "1,23457E+06");
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 3.25, "%.3f"), 0);
    EXPECT_STREQ(buf, "3,250");
    // Six digits and the terminating zero do not fit in four bytes.
    EXPECT_EQ(tsn_gl_format_double(buf, 4, 123456.0, nullptr), -1207);
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 1.0, "%d"), -415);
    // A text longer than the caller's buffer is refused; a width the formatter refuses is a bad format.
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 1.0, "%90.1f"), -1207);
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 1.0, "%500.1f"), -415);

    // With DBMONEY unset the comma now comes from the locale itself, for writing and reading
    // alike.
    ASSERT_TRUE(useLocale("de_DE.8859-1", nullptr));
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 3.5, nullptr), 0);
    EXPECT_STREQ(buf, "3,5");
    EXPECT_EQ(tsn_gl_format_double(buf, sizeof buf, 3.25, "%.2f"), 0);
    EXPECT_STREQ(buf, "3,25");
    double x = 0;
    EXPECT_EQ(rstod("3,25", &x), 0);
    EXPECT_EQ(x, 3.25);
    EXPECT_EQ(tsn_gl_convert_double(&x, "-4,5", nullptr), 0);
    EXPECT_EQ(x, -4.5);
    EXPECT_EQ(tsn_gl_convert_double(&x, "4,5x", nullptr), NotNumber);
}

TEST_F(NumText, DoubleFormatCheck)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    // A format passes with exactly one floating conversion, whatever text, flags, width or
    // precision go with it. "%%" is literal text and does not count, so it may stand beside a
    // conversion but is refused alone.
    const std::pair<const char *, int> rows[] = {
        {"%10.3lf", 0}, {"%-e", 0}, {"value %G %%", 0}, {"%'+ #12.4g", 0}, {"%d", -1},
        {"%e%e", -1},   {"none", -1}, {"%%", -1},       {"%", -1},           {"%e and %f", -1},
    };
    for (const auto &[format, rc] : rows)
        EXPECT_EQ(chk_double_fmt(format), rc) << format;
}

TEST_F(NumText, DisplayForms)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    char buf[64];
    // The field size includes the terminating zero: this text has 11 characters and fills a field
    // of 12.
    EXPECT_STREQ(_gnftoasc(1e200, buf, 12, 1), "1.0000e+200");
    // A field too narrow for the exponent form is filled with asterisks, five and the terminating
    // zero here, and is not reported as an error.
    EXPECT_STREQ(_gnftoasc(1e200, buf, 6, 1), "*****");
    EXPECT_STREQ(_gnftoasc(-1e-200, buf, 13, 1), "-1.0000e-200");
    EXPECT_STREQ(_gnftoasc(2.5, buf, 20, 1), "2.5");
    // The last argument 0 shows the value at float precision: 0.1 as a float is 0.10000000149...,
    // which nine significant digits show as 0.100000001. Nine digits of the double would give 0.1.
    EXPECT_STREQ(_gnftoasc(0.1, buf, 30, 0), "0.100000001");
    EXPECT_STREQ(_gftoasc(0.0, buf, 20), "0.000000e+00");
    EXPECT_STREQ(_gftoasc(2.5, buf, 20), "2.5");
    // An exponent text longer than the field is refused, not written past it.
    EXPECT_EQ(_gftoasc(1e300, buf, 8), nullptr);
    // The function returns only a text pointer, so the reason for the null is fetched separately.
    EXPECT_EQ(get_toerrno(), -1207);

    ASSERT_TRUE(useLocale("en_US.8859-1", "DM,"));
    EXPECT_STREQ(_gnftoasc(1e200, buf, 12, 1), "1,0000e+200");
    EXPECT_STREQ(_gnftoasc(2.5, buf, 20, 1), "2,5");
}

TEST_F(NumText, SmallIntegers)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    struct Row {
        const char *text;
        int shortRc;
        int shortValue;
        int longRc;
        long longValue;
    };
    // The lowest value of each type stands for NULL, which is what blank text gives, so a written
    // "-32768" is out of range for rstoi and "-2147483648" for rstol. Text after a blank is
    // ignored ("12 x" is 12), but text joined to the digits is refused ("12x").
    const Row rows[] = {
        {"32767", 0, 32767, 0, 32767},
        {"32768", -1214, 0, 0, 32768},
        {"-32768", -1214, 0, 0, -32768},
        {"-32767", 0, -32767, 0, -32767},
        {"12 x", 0, 12, 0, 12},
        {" +7\n", 0, 7, 0, 7},
        {"   ", 0, -32768, 0, -2147483648L},
        {"2147483647", -1214, 0, 0, 2147483647L},
        {"2147483648", -1214, 0, -1215, 0},
        {"-2147483648", -1214, 0, -1215, 0},
        {"99999999999999999999", -1214, 0, -1215, 0},
        {"-", NotNumber, 0, NotNumber, 0},
        {"12x", NotNumber, 0, NotNumber, 0},
        {"1.5", NotNumber, 0, NotNumber, 0},
    };
    for (const Row &row : rows) {
        int i = 0;
        long l = 0;
        EXPECT_EQ(rstoi(row.text, &i), row.shortRc) << row.text;
        if (row.shortRc == 0) {
            EXPECT_EQ(i, row.shortValue) << row.text;
        }
        EXPECT_EQ(rstol(row.text, &l), row.longRc) << row.text;
        if (row.longRc == 0) {
            EXPECT_EQ(l, row.longValue) << row.text;
        }
    }
}

TEST_F(NumText, SelfContainedDoubleReader)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    struct Row {
        const char *text;
        int rc;
        double value;
    };
    // Reading ends at a blank, so "1.5 rest" is 1.5. An exponent without digits has its own code,
    // -1216, and both overflow and underflow give -1223. "123e306" is 1.23e308, which a double can
    // hold, yet -1223 is expected: the reader's range is narrower than the type's.
    const Row rows[] = {
        {"12.5", 0, 12.5},     {"-0.25", 0, -0.25},  {".5", 0, 0.5},        {"1e3", 0, 1000},
        {"2.5E-2", 0, 0.025},  {"0x10", 0, 16},      {"-0x10", 0, -16},     {"007", 0, 7},
        {"1.5 rest", 0, 1.5},  {"x1", NotNumber, 0}, {"1x", NotNumber, 0},  {"1e", -1216, 0},
        {"1eq", -1216, 0},     {"1e400", -1223, 0},  {"1e-400", -1223, 0},  {"123e306", -1223, 0},
    };
    for (const Row &row : rows) {
        double x = 0;
        EXPECT_EQ(rstod_pload(row.text, &x), row.rc) << row.text;
        if (row.rc == 0) {
            // Allows a few units in the last place, unlike the exact comparisons made for rstod.
            EXPECT_DOUBLE_EQ(x, row.value) << row.text;
        }
    }
    double x = 0;
    EXPECT_EQ(rstod_pload("  ", &x), 0);
    EXPECT_TRUE(isNullDouble(x));
}

// Doubles of every magnitude the display form covers, written with 17 significant digits: the locale's
// reading gives what strtod gives, and the display text reads back as the same double.
TEST_F(NumText, FloatTextAgreesWithStrtodAndRoundTrips)
{
    std::mt19937_64 rng(17);
    for (const char *locale : {"en_US.8859-1", "de_DE.8859-1", "fr_FR.utf8"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(useLocale(locale, nullptr));
        // Kept as a string, because a locale's decimal point may take more than one byte.
        const std::string point = tsn_local_lconv()->decimal_point;
        int failures = 0;
        // The failures are not fatal, so the loop stops itself once five are counted for a locale.
        for (int i = 0; i < 3000 && failures < 5; ++i) {
            const double mantissa = std::ldexp(static_cast<double>(rng() >> 11), -53);
            const int exponent = static_cast<int>(rng() % 500) - 250;
            double value = mantissa * std::pow(10.0, exponent);
            if ((rng() & 1) != 0)
                value = -value;
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", value);
            const double expected = std::strtod(text, nullptr);
            std::string local = text;
            // "%.17g" may print no point at all, as for 0, and then there is nothing to replace.
            if (const size_t dot = local.find('.'); dot != std::string::npos)
                local.replace(dot, 1, point);
            double x = 0;
            if (rstod(local.c_str(), &x) != 0 || x != expected) {
                ADD_FAILURE() << local << " read as " << x;
                ++failures;
            }
            const double a = std::fabs(value);
            // Zero and magnitudes outside 1e-130 to 1e124 have been checked for reading by now and
            // skip only the display round trip.
            if (a == 0 || a < 1e-130 || a > 1e124)
                continue;
            char shown[64];
            const char *display = _gnftoasc(value, shown, 40, 1);
            if (display == nullptr || rstod(display, &x) != 0 || x != value) {
                ADD_FAILURE() << text << " shown as " << (display != nullptr ? display : "(error)");
                ++failures;
            }
        }
    }
}

} // namespace
