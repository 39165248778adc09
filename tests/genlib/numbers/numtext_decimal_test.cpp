// Decimal text under the conventions of each locale: the fixed-width display and its limits, grouping,
// round trips through text, and decimals by a locale number format.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "decimal.h"
#include "genlib/numbers/numtext.h"
#include "tests/genlib/numtext_fixture.h"

namespace {

using numtext_test::NumText;
using numtext_test::useLocale;

// Writes decimals as text and reads them back under the separators of many locales, checking field
// widths, grouping, round trips and locale number formats. decimalOfText supplies inputs and
// expected values; it parses under the conventions in force at that moment, so its argument must
// use the separators of the last useLocale call. A decimal once parsed keeps its value across a
// change of locale, which lets results from different locales be compared with deccmp.
dec_t decimalOfText(const char *text)
{
    dec_t d;
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), 0) << text;
    return d;
}

TEST_F(NumText, DecimalFieldWidthsAndOverflowUnderGermanConventions)
{
    ASSERT_TRUE(useLocale("de_DE.8859-1", nullptr));
    struct Row {
        const char *value;
        int len;
        int right;
        int rc;
        const char *field;
    };
    // A narrow field gives up decimal places first: 1234,5 with two places fits in 7, drops to
    // "1234,5" in 6 and is rounded to "1235" in 5. When the whole digits no longer fit, the
    // exponent form is tried, and stars with -1 come last. A right of -1 asks for the places the
    // value has. The 20-digit number in 19 characters keeps 14 places, and the dropped digits
    // 67890 round the last one up to 6.
    const Row rows[] = {
        {"1234,5", 10, 2, 0, "1234,50   "},
        {"1234,5", 7, 2, 0, "1234,50"},
        {"1234,5", 6, 2, 0, "1234,5"},   // one place fewer
        {"1234,5", 5, 2, 0, "1235 "},    // no places: rounded, no separator
        {"1234,5", 4, 2, 0, "1235"},
        {"123456,5", 5, 2, 0, "1e05 "},
        {"123456,5", 4, 2, -1, "****"},
        {"1234,5", 3, 2, -1, "***"},
        {"-0,001", 6, 2, 0, "0,00  "},   // shown as zero: no sign
        {"-0,001", 6, -1, 0, "-0,001"},
        {"0,00001", 8, -1, 0, "0,00001 "},
        {"0,00001", 6, -1, 0, "1e-05 "},
        {"1e100", 10, 0, 0, "1e100     "},
        {"-1e-100", 8, -1, 0, "-1e-100 "},
        {"-1e-100", 6, -1, -1, "******"},
        {"12345678901234567890", 24, 0, 0, "12345678901234567890    "},
        {"12345678901234567890", 19, 0, 0, "1,23456789012346e19"},
    };
    for (const Row &row : rows) {
        const dec_t d = decimalOfText(row.value);
        // The field has exactly len characters filled with '?', so the comparison also proves that
        // the whole width is written, padding included.
        std::string field(static_cast<size_t>(row.len), '?');
        EXPECT_EQ(dectoasc(&d, field.data(), row.len, row.right), row.rc) << row.value << " in " << row.len;
        EXPECT_EQ(field, row.field) << row.value << " in " << row.len;
    }
}

TEST_F(NumText, GroupingFollowsTheLocale)
{
    struct Row {
        const char *locale;
        const char *text;
        const char *value; // nullptr: refused
    };
    // Separators must mark off groups of three, with one to three digits in front. Under de_DE '.'
    // is such a separator, so "1234.567" is refused for its four leading digits and not read as a
    // fraction.
    const Row rows[] = {
        {"de_DE.8859-1", "1.234,5", "1234.5"},
        {"de_DE.8859-1", "1.234.567", "1234567"},
        {"de_DE.8859-1", "12.34,5", nullptr},
        {"de_DE.8859-1", "1234.567", nullptr},
        {"de_DE.8859-1", "1,5.3", nullptr},      // a separator after the point
        {"en_US.8859-1", "1,234.5", "1234.5"},
        {"en_US.8859-1", "1,23,456", nullptr},
        {"en_US.8859-1", "-1,234,567.25", "-1234567.25"},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(useLocale(row.locale, nullptr));
        dec_t d;
        const int rc = deccvasc(row.text, static_cast<int>(std::strlen(row.text)), &d);
        if (row.value == nullptr) {
            EXPECT_EQ(rc, -1213) << row.locale << " " << row.text;
            continue;
        }
        ASSERT_EQ(rc, 0) << row.locale << " " << row.text;
        // The expected values are spelled with '.', so that has to be the decimal point before
        // they are parsed. The next row sets its own locale again.
        ASSERT_TRUE(useLocale("en_US.8859-1", "$."));
        const dec_t expected = decimalOfText(row.value);
        EXPECT_EQ(deccmp(&d, &expected), 0) << row.locale << " " << row.text;
    }
}

// Random decimals of 1 to 32 digits at every scale through the display text and back, and through a
// locale number format and back, in every installed locale.
TEST_F(NumText, DecimalsRoundTripThroughTextInEveryLocale)
{
    const char *const locales[] = {"en_US.8859-1", "de_DE.8859-1", "fr_FR.8859-1", "es_ES.8859-1",
                                   "ru_RU.8859-5", "el_GR.8859-7", "pl_PL.8859-2", "tr_TR.8859-9",
                                   "he_IL.8859-8", "ar_SA.8859-6", "th_TH.thai620", "ja_JP.ujis",
                                   "ja_JP.sjis",   "ko_KR.ksc",    "zh_CN.gb",     "zh_TW.big5",
                                   "en_US.utf8",   "de_DE.utf8",   "fr_FR.utf8",   "ja_JP.utf8"};
    for (const char *locale : locales) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(useLocale(locale, nullptr));
        // Seeding inside the loop gives each locale the same decimals, so a failure in just one of
        // them points to its conventions.
        std::mt19937_64 rng(5156);
        int failures = 0;
        for (int i = 0; i < 2000 && failures < 5; ++i) {
            const int digits = 1 + static_cast<int>(rng() % 32);
            std::string text = (rng() & 1) != 0 ? "-" : "";
            for (int k = 0; k < digits; ++k)
                text.push_back(static_cast<char>('0' + rng() % 10));
            const int exponent = static_cast<int>(rng() % 80) - 40;
            text.append("e").append(std::to_string(exponent));
            dec_t d;
            ASSERT_EQ(deccvasc(text.c_str(), static_cast<int>(text.size()), &d), 0) << text;

            char field[80];
            dec_t back;
            // Places of -1 keep the full fraction. The field is padded with blanks and not
            // terminated, so it is read back at its full size.
            if (dectoasc(&d, field, sizeof field, -1) != 0 || deccvasc(field, sizeof field, &back) != 0
                || deccmp(&d, &back) != 0) {
                ADD_FAILURE() << text << " shown as " << std::string(field, sizeof field);
                ++failures;
            }
            // A double's worth of digits through the locale's printf and scanf forms.
            double x = 0;
            // The decimal may have up to 32 digits, more than a double holds, so it is first
            // narrowed to what the double keeps. "%.16e" then writes 17 significant digits, enough
            // to tell doubles apart.
            ASSERT_EQ(dectodbl(&d, &x), 0);
            dec_t rounded;
            ASSERT_EQ(deccvdbl(x, &rounded), 0);
            char formatted[80];
            if (tsn_gl_format_number(formatted, sizeof formatted, &rounded, "%.16e") != 0
                || tsn_gl_convert_number(&back, formatted, "%e") != 0 || deccmp(&rounded, &back) != 0) {
                ADD_FAILURE() << text << " formatted as " << formatted;
                ++failures;
            }
        }
    }
}

TEST_F(NumText, DecimalsByLocaleNumberFormat)
{
    ASSERT_TRUE(useLocale("de_DE.8859-1", nullptr));
    // 1 stands for a floating conversion, 2 for an integer one, 0 for no usable conversion and -1
    // for more than one. Flags, widths and surrounding text do not matter, but the length modifier
    // in "%lf" makes it unusable.
    const std::pair<const char *, int> kinds[] = {
        {"%e", 1}, {"%10.2f", 1}, {"%'G", 1}, {"%d", 2}, {"x = %+5x", 2}, {"%q", 2}, {"%s", 0},
        {"plain", 0}, {"%%", 0}, {"%d %d", -1}, {"%lf", 0},
    };
    for (const auto &[format, kind] : kinds)
        EXPECT_EQ(get_num_fmt_type(format), kind) << format;

    char buf[64];
    const dec_t d = decimalOfText("1234567,5");
    // Without a format the text is not grouped; the quote flag below adds the locale's separators.
    EXPECT_EQ(tsn_gl_format_number(buf, sizeof buf, &d, nullptr), 0);
    EXPECT_STREQ(buf, "1234567,5");
    EXPECT_EQ(tsn_gl_format_number(buf, sizeof buf, &d, "%'.2f"), 0);
    EXPECT_STREQ(buf, "1.234.567,50");
    // An integer conversion cuts the fraction: 1234567,5 gives 1234567 and is not rounded up.
    EXPECT_EQ(tsn_gl_format_number(buf, sizeof buf, &d, "%d"), 0);
    EXPECT_STREQ(buf, "1234567");
    EXPECT_EQ(tsn_gl_format_number(buf, 5, &d, nullptr), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    // The same unusable format leaves 9 in the error word when writing, but 22 when reading at the
    // end of this test.
    EXPECT_EQ(tsn_gl_format_number(buf, sizeof buf, &d, "%s"), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);

    dec_t out;
    // Reading without a format accepts grouped text, although writing without one does not group.
    EXPECT_EQ(tsn_gl_convert_number(&out, "1.234,25", nullptr), 0);
    const dec_t expected = decimalOfText("1234,25");
    EXPECT_EQ(deccmp(&out, &expected), 0);
    EXPECT_EQ(tsn_gl_convert_number(&out, "-32768", "%d"), 0);
    const dec_t smallest = decimalOfText("-32768");
    EXPECT_EQ(deccmp(&out, &smallest), 0); // a value, not NULL
    EXPECT_EQ(tsn_gl_convert_number(&out, "12x", nullptr), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    EXPECT_EQ(tsn_gl_convert_number(&out, "12", "%s"), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 22);
}

} // namespace
