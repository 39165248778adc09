// Formatted numbers: the directives the C library also defines give its text under C-like conventions; the
// locale's signs, grouping and decimal point replace its own; errors and output limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"

namespace {

// Checks formatted number text in two ways: against snprintf where the C library has the same
// directive, and against literal strings where the locale or the formatter has rules of its own.
// The tests set up a NumberLocale, take its object with get() and pass it to the formatter, which
// reports failure by a negative return and a number in the locale's error word. Later tests cover
// that error word, output limits, sign columns, locale digits and the modifier scanner by itself.
std::string cText(const char *format, long long v, bool isLong)
{
    char buf[128];
    // A variadic argument must have the type its format reads: long long for %lld, int for the
    // others.
    if (isLong)
        std::snprintf(buf, sizeof buf, format, v);
    else
        std::snprintf(buf, sizeof buf, format, static_cast<int>(v));
    return buf;
}

TEST(FormattedNumbers, IntegersMatchTheCLibrary)
{
    NumberLocale nl;
    // With the default empty positive sign, %+d would write no plus and differ from the C library.
    nl.signs("-", "+");
    gl_locale_obj *loc = nl.get();
    const char *signedFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.4d", "%i"};
    const char *unsignedFormats[] = {"%u", "%x", "%X", "%#x", "%#X", "%o", "%#o", "%08x", "%-8X|"};
    const long long values[] = {0, 1, -1, 42, -42, 123456, INT_MAX, INT_MIN};
    char out[128];
    for (long long v : values) {
        for (const char *f : signedFormats) {
            ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, f, static_cast<int>(v)), 0) << f;
            EXPECT_EQ(out, cText(f, v, false)) << f << " " << v;
        }
        if (v <= 0) // the locale writes negative values of every base with a sign
            continue;
        for (const char *f : unsignedFormats) {
            ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, f, static_cast<int>(v)), 0) << f;
            EXPECT_EQ(out, cText(f, v, false)) << f << " " << v;
        }
    }
    // The C side uses %lld so that the expected text keeps 64 bits even on platforms where long is
    // shorter.
    for (long long v : {LLONG_MIN, LLONG_MAX, -5LL}) {
        ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%ld", v), 0);
        EXPECT_EQ(out, cText("%lld", v, true));
    }
    // -1 read as unsigned is 4294967295, and as unsigned short 65535. 70000 does not fit a short
    // and leaves 70000 - 65536 = 4464.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%u|%hd|%hu", -1, 70000, -1), 0);
    EXPECT_STREQ(out, "4294967295|4464|65535");
}

TEST(FormattedNumbers, FloatsMatchTheCLibrary)
{
    NumberLocale nl;
    nl.signs("-", "+");
    gl_locale_obj *loc = nl.get();
    const char *formats[] = {"%f",   "%.2f",  "%10.3f", "%-10.3f|", "%010.2f", "%+.1f", "% .1f", "%e",
                             "%.3E", "%g",    "%G",     "%#.0f",    "%12.4e",  "%.0e",  "%.17g", "%-12g|"};
    const double values[] = {0.0, -0.0, 1.5, -1.5, 2.5, 1234567.891, 1e-5, 123456789012.0, -0.000123, 1e300};
    // The longest text is 1e300 under %f: 301 digits, a point and six decimals, 308 characters.
    char out[512];
    char expected[512];
    for (double v : values) {
        for (const char *f : formats) {
            // Only values below zero take the sign: -0.0 is written as the C library writes 0.0.
            std::snprintf(expected, sizeof expected, f, v == 0 ? 0.0 : v);
            ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, f, v), 0) << f << " " << v;
            EXPECT_STREQ(out, expected) << f << " " << v;
        }
    }
}

struct TextCase {
    const char *format;
    std::string expected;
};

TEST(FormattedNumbers, LocaleConventions)
{
    NumberLocale nl;
    nl.numeric(",", ".", {3}).signs("-", "");
    gl_locale_obj *loc = nl.get();
    char out[256];
    // 999999.5 is rounded before it is grouped: the carry to 1000000 adds a seventh digit and with
    // it a second separator.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%'d|%'.2f|%.1e|%'.0f", 1234567, 1234567.891, -0.015, 999999.5), 0);
    EXPECT_STREQ(out, "1.234.567|1.234.567,89|-1,5e-02|1.000.000");
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%+d|%+.1e|%'12.1f|", 42, 1500.0, 1234.5), 0);
    EXPECT_STREQ(out, "42| 1,5e03|     1.234,5|"); // an empty positive sign; a float's takes the other's room

    nl.numeric(".", ",", {3, 2}).signs("neg", "+");
    // The setters above replaced strings that the locale object points into, so its pointers have
    // to be taken again.
    loc = nl.get();
    // The last size of the list repeats: 123456789 splits from the right into 789, then 56, 34 and
    // 12. Without the ' flag no separators are written.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%'d|%d|%'ld", 123456789, -7, -12345678LL), 0);
    EXPECT_STREQ(out, "12,34,56,789|neg7|neg1,23,45,678");
    // A size of -1 ends the grouping, so the digits left of the first group of three stay
    // together.
    nl.numeric(".", ",", {3, -1});
    loc = nl.get();
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%'d|%'.1f", 1234567, 1234567.0), 0);
    EXPECT_STREQ(out, "1234,567|1234,567.0");
    // A size of 0 repeats the one before it, which cuts 1234567 into pairs from the right.
    nl.numeric(".", ",", {2, 0});
    loc = nl.get();
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%'d", 1234567), 0);
    EXPECT_STREQ(out, "1,23,45,67");
}

TEST(FormattedNumbers, DirectivesStringsAndSpecialValues)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    char out[256];
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%-5d|%5d", 1, 2), 0);
    EXPECT_STREQ(out, "1    |    2");
    // %b writes base 2 and %q base 4: 7 is 1 * 4 + 3, hence 13.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%#x|%#X|%#o|%b|%q|%.x", 255, 255, 8, 5, 7, 3), 0);
    EXPECT_STREQ(out, "0xff|0XFF|010|101|13|3");
    // Unlike in printf, the width of %s is also a maximum, so %5s cuts the text to abcde. The star
    // takes its width 4 from the arguments before the 7.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%5s|%.3s|%-6s|%s|%*d", "abcdefgh", "abcdefgh", "ab", "", 4, 7), 0);
    EXPECT_STREQ(out, "abcde|abc|ab    ||   7");
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%6f|%f|%-5f|%5f|%%", inf, -inf, std::nan(""), std::nan("")), 0);
    EXPECT_STREQ(out, "   Inf|-Inf|NaN  |  NaN|%");
    const gl_wchar wideText[] = {'x', 'y', 0};
    // %c takes a pointer to text and writes its first character, while %lc takes the character
    // itself.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%c|%3c|%-3c|%ls|%lc", "q", "r", "s", wideText, 't'), 0);
    EXPECT_STREQ(out, "q|  r|s  |xy|t");
}

TEST(FormattedNumbers, ErrorsAndLimits)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    char out[400];
    // The size includes the terminator: 123 needs four bytes, so size 3 ends in error 14. A format
    // that stops before its conversion letter gives 15, an unknown letter 22, and a dot followed
    // by a second % gives 45.
    struct {
        const char *format;
        int size;
        int error;
    } cases[] = {
        {"%100d", 400, 0},  {"%d", 3, 14},  {"%.%d", 400, 45}, {"%", 400, 15},
        {"%5l", 400, 15},   {"%k", 400, 22}, {"abc", 3, 14},   {"%999999999d", 400, 14},
    };
    for (const auto &c : cases) {
        // Cleared before each case, so an error left by the previous one can't be mistaken for
        // this one's.
        loc->error = 0;
        EXPECT_EQ(gl_mbsfnum(loc, out, c.size, c.format, 123) < 0, c.error != 0) << c.format;
        EXPECT_EQ(loc->error, c.error) << c.format;
    }
    loc->error = 0;
    // The integer directive %100d passes in the table above; the same width on a float is refused
    // although the area has room.
    EXPECT_EQ(gl_mbsfnum(loc, out, sizeof out, "%100f", 1.0), -1); // floating widths stop below 100
    EXPECT_EQ(loc->error, 14);
    // The smallest size that works for 123: three characters and the terminator, which the return
    // value doesn't count.
    EXPECT_EQ(gl_mbsfnum(loc, out, 4, "%d", 123), 3);
    EXPECT_STREQ(out, "123");
    EXPECT_EQ(gl_mbsfnum(loc, out, 1, ""), 0);
    EXPECT_STREQ(out, "");
    // Precisions and magnitudes far beyond a fixed work buffer.
    std::string expected(400, '\0');
    // 1e150 has 151 integer digits, so with the point and 150 decimals the text is 302 characters
    // and still fits the 400 bytes.
    std::snprintf(expected.data(), expected.size(), "%.150f", 1e150);
    ASSERT_GT(gl_mbsfnum(loc, out, sizeof out, "%.150f", 1e150), 0);
    EXPECT_STREQ(out, expected.c_str());

    gl_wchar wide[8];
    const gl_wchar format[] = {'%', 'd', 0};
    EXPECT_EQ(gl_wcsfnum(loc, wide, 8, format, -77), 3);
    EXPECT_EQ(wide[0], static_cast<gl_wchar>('-'));
    // No digits in bases above 36, and none that ever end below 2: error 9, nothing written.
    for (int base : {37, 1, 0, -8}) {
        // Position and count are passed by address, so a failing call that had written something
        // would show it in either.
        gl_wchar *at = wide;
        int count = 1;
        loc->error = 0;
        EXPECT_EQ(_gl_format_decimal(loc, 10, 0, base, &count, 8, &at, 0, -1, 0), -1) << base;
        EXPECT_EQ(loc->error, 9) << base;
        EXPECT_EQ(at, wide) << base;
        EXPECT_EQ(count, 1) << base;
    }
    for (const char *missing : {"", static_cast<const char *>(nullptr)}) { // %c without a character
        loc->error = 0;
        EXPECT_EQ(gl_mbsfnum(loc, out, sizeof out, "%c", missing), -1);
        EXPECT_EQ(loc->error, 2);
    }
    // A failing directive, or a character without a form in the code set, leaves what came before it.
    struct {
        // 0x20AC is above 255 and so has no form in a single-byte code set. Both rows receive it
        // as an argument, but only %lc reads it.
        const char *format;
        int error;
        const char *written;
    } partial[] = {{"<%d|%k", 22, "<5|"}, {"<%d|%lc", 1, "<5|"}};
    for (const auto &c : partial) {
        // Without zeros in the buffer, the comparison with "<5|" holds only if the failing call
        // itself wrote the terminator.
        std::fill(std::begin(out), std::end(out), '\x7f');
        loc->error = 0;
        EXPECT_EQ(gl_mbsfnum(loc, out, sizeof out, c.format, 5, 0x20AC), -1) << c.format;
        EXPECT_EQ(loc->error, c.error) << c.format;
        EXPECT_STREQ(out, c.written) << c.format;
    }
}

// The space flag keeps the field within its width however long the sign strings are.
TEST(FormattedNumbers, SignColumnsCountAgainstTheFloatingWidth)
{
    // Every expected text is exactly as long as its width. " plus1.5" is one blank, four
    // characters of sign and three of number, eight in all; with the space flag the same value
    // gets five blanks and no sign text.
    struct {
        const char *negative, *positive, *format;
        double value;
        const char *expected;
    } cases[] = {
        {"-", "", "% 6.1f", 1.5, "   1.5"},   {"-", "+", "% 6.1f", 1.5, "   1.5"},
        {"-", "", "% 6.1f", -1.5, "  -1.5"},  {"-", "", "%+6.1f", 1.5, "   1.5"},
        {"-", "plus", "%+8.1f", 1.5, " plus1.5"}, {"-", "plus", "% 8.1f", 1.5, "     1.5"},
        {"-", "plus", "%8.1f", -1.5, "    -1.5"},
    };
    for (const auto &c : cases) {
        NumberLocale nl;
        nl.signs(c.negative, c.positive);
        char out[64];
        ASSERT_GE(gl_mbsfnum(nl.get(), out, sizeof out, c.format, c.value), 0) << c.format;
        EXPECT_STREQ(out, c.expected) << c.format << " " << c.value << " '" << c.positive << "'";
    }
}

// Directive numbers are read in the locale's digits: here a second run of ten digits at 0xB0..0xB9.
TEST(FormattedNumbers, DirectiveDigitsAreTheLocalesDigits)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // The locale object points at the class table inside nl, so the added digits stay with this
    // one object.
    for (int b = 0xB0; b <= 0xB9; ++b)
        loc->sb_class[b] |= GL_CLASS_DIGIT;
    char out[64];
    // The literals are split because a hex escape would take the following d or f as a further
    // digit. Byte 0xB5 reads as 5 and 0xB1 0xB0 as 10, so the last directive is %10.2f and puts
    // six blanks before 1.50.
    ASSERT_GE(gl_mbsfnum(loc, out, sizeof out, "%\xb5" "d|%.\xb3" "d|%\xb1\xb0.\xb2" "f", 42, 7, 1.5), 0);
    EXPECT_STREQ(out, "   42|007|      1.50");
    int a = 0;
    // The width of 3 stops the reading after 123 and leaves 45 unread; the return value counts the
    // one item stored.
    EXPECT_EQ(gl_mbspnum(loc, "12345", "%\xb3" "d", &a), 1);
    EXPECT_EQ(a, 123);
}

TEST(FormattedNumbers, ScannerReadsPositionsAndStars)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // The text begins after the percent sign. The 0 behind the minus adds no flag, so flags holds
    // GL_FMT_LEFT alone and the width is 7. The scanner stops at the d and leaves the conversion
    // letter to its caller.
    const gl_wchar directive[] = {'2', '$', '-', '0', '7', '.', '3', 'd', 0};
    const gl_wchar *p = directive;
    int justify = 1, width = 0, precision = -1, flags = 0, position = 0;
    gl_wchar pad = ' ';
    ASSERT_EQ(_gl_scan_format_modifiers(loc, &p, &justify, &pad, &width, &precision, &flags, &position, nullptr), 0);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(flags, GL_FMT_LEFT);
    EXPECT_EQ(justify, -1);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(precision, 3);
    EXPECT_EQ(*p, static_cast<gl_wchar>('d'));
    const gl_wchar star[] = {'*', 'd', 0};
    p = star;
    // Reset so that the left flag of the first scan can't show up in the second result.
    flags = 0;
    ASSERT_EQ(_gl_scan_format_modifiers(loc, &p, &justify, &pad, &width, &precision, &flags, nullptr, nullptr), 0);
    EXPECT_EQ(flags, GL_FMT_STAR); // no argument list: the width comes later
}

} // namespace
