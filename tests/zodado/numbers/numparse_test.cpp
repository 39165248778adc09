// Number parsing: fields, literals, suppression, widths and precisions, errors; and the round trip of
// formatted decimals through the parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"
#include "zodado/services/libsvc.h"

namespace {

// One locale serves every call here, and the result tells three outcomes apart: a positive count
// of stored fields, 0 when the first field cannot be read, and -1 for a refused input, which also
// sets the error word.
TEST(NumberParsing, IntegerFieldsAndLiterals)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    int a = 0, b = 0;
    EXPECT_EQ(gl_mbspnum(loc, "12 34", "%d %d", &a, &b), 2);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    loc->error = 0;
    // The space stands where the format wants a comma. The result is -1 with error 22, not a count
    // of 1 for the field read before it.
    EXPECT_EQ(gl_mbspnum(loc, "12 34", "%d,%d", &a, &b), -1);
    EXPECT_EQ(loc->error, 22);
    loc->error = 0;
    unsigned u = 0;
    // An unsigned field refuses the minus sign with an error, while "%d" takes the same text.
    EXPECT_EQ(gl_mbspnum(loc, "-5", "%u", &u), -1);
    EXPECT_EQ(loc->error, 22);
    EXPECT_EQ(gl_mbspnum(loc, "-5", "%d", &a), 1);
    EXPECT_EQ(a, -5);
    EXPECT_EQ(gl_mbspnum(loc, "abc", "%d", &a), 0);
    // The width stops the first field after three digits, so 456 is left for the second although
    // nothing separates them.
    EXPECT_EQ(gl_mbspnum(loc, "123456", "%3d%d", &a, &b), 2);
    EXPECT_EQ(a, 123);
    EXPECT_EQ(b, 456);
    // A suppressed field reads the 7 but takes no argument and is not counted, so only b is passed
    // and the result is 1.
    EXPECT_EQ(gl_mbspnum(loc, "7 8", "%*d %d", &b), 1);
    EXPECT_EQ(b, 8);
    // With precision 4 a shorter number must be followed by blanks: 12 and two spaces fill four
    // places, then the literal x matches. In the next case x comes right after 12, so the field
    // fails.
    EXPECT_EQ(gl_mbspnum(loc, "12  x", "%.4dx", &a), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(gl_mbspnum(loc, "12x", "%.4d", &a), 0);
    short h = 0;
    long long l = 0;
    // The binary field reads -101 as -(4 + 1) = -5 into a short. "%%" only matches the percent
    // sign, so four directives give a count of 3.
    EXPECT_EQ(gl_mbspnum(loc, "ff|-101|9223372036854775807|%", "%x|%hb|%ld|%%", &a, &h, &l), 3);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(l, INT64_MAX);
    loc->error = 0;
    EXPECT_EQ(gl_mbspnum(loc, "99999999999999999999999", "%ld", &l), 1); // out of range still counts
    EXPECT_EQ(loc->error, 6);
    // However long the text after the number, only the number is read.
    const std::string longTail = "5 " + std::string(300, 'a');
    EXPECT_EQ(gl_mbspnum(loc, longTail.c_str(), "%d", &a), 1);
    EXPECT_EQ(a, 5);
    // A hexadecimal field passes the 0x prefix and stops at the first z, which is no digit in base
    // 16: 1 * 16 + 15 = 31.
    EXPECT_EQ(gl_mbspnum(loc, ("0x1F" + std::string(300, 'z')).c_str(), "%x", &a), 1);
    EXPECT_EQ(a, 31);
}

// Without an argument list a format is read as long as none of its fields stores a value.
TEST(NumberParsing, NoArgumentListForFormatsThatStoreNothing)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    struct Case {
        std::u32string input, format;
        int result, error;
    };
    // In the last row the suppressed field is passed first, and the call fails only because "%d"
    // has nowhere to store the 8.
    const Case cases[] = {
        {U"ab %", U"ab %%", 0, 0},
        {U"7 x", U"%*d x", 0, 0},
        {U"1.5 abc", U"%*f %*s", 0, 0},
        {U"ab", U"xy", -1, 22},
        {U"7", U"%d", -1, GL_ERR_NULL_ARG},
        {U"7 8", U"%*d %d", -1, GL_ERR_NULL_ARG},
    };
    for (const Case &c : cases) {
        const std::vector<gl_wchar> input(c.input.begin(), c.input.end() + 1);
        const std::vector<gl_wchar> format(c.format.begin(), c.format.end() + 1);
        // Cleared for each row, or a code left by the row before could pass for this one's.
        loc->error = 0;
        EXPECT_EQ(gl_wcspnum1(loc, input.data(), format.data(), nullptr), c.result);
        EXPECT_EQ(loc->error, c.error);
    }
}

// The wide front end clears the error word before it reads, and stores each kind of field.
TEST(NumberParsing, WideFrontEndReadsFieldsWithAClearedErrorWord)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    const std::u32string input = U"12 -3.5 ab z";
    const std::u32string format = U"%d %f %ls %lc";
    const std::vector<gl_wchar> in(input.begin(), input.end() + 1);
    const std::vector<gl_wchar> fmt(format.begin(), format.end() + 1);
    int n = 0;
    double d = 0;
    gl_wchar word[8] = {};
    gl_wchar one = 0;
    // A stale error is planted so that the 0 expected after the call can only come from the reader
    // clearing it.
    loc->error = 22;
    EXPECT_EQ(gl_wcspnum(loc, in.data(), fmt.data(), &n, &d, word, &one), 4);
    EXPECT_EQ(loc->error, 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(d, -3.5);
    EXPECT_EQ(std::u32string(word, word + 2), U"ab");
    // The array starts out zeroed, so this shows that the string field stored nothing beyond the
    // two letters before the space.
    EXPECT_EQ(word[2], 0u);
    EXPECT_EQ(one, static_cast<gl_wchar>(U'z'));

    const std::u32string mismatch = U"%d,%d";
    const std::vector<gl_wchar> bad(mismatch.begin(), mismatch.end() + 1);
    EXPECT_EQ(gl_wcspnum(loc, in.data(), bad.data(), &n, &n), -1);
    EXPECT_EQ(loc->error, 22);
}

// A text the locale cannot convert to wide characters fails both front ends alike, with the error word
// the conversion left.
TEST(NumberParsing, UnconvertibleTextKeepsTheConversionsError)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // Replacing the locale's conversion function makes each conversion fail with 7, a code the
    // callers must pass on. The number reader shows the failure as -1, the money reader as a null
    // pointer.
    loc->mbstowcs_fp = [](gl_locale_obj *l, gl_wchar *, const char *, int) {
        l->error = 7;
        return -1;
    };
    int n = 0;
    double amount = 0;
    loc->error = 0;
    EXPECT_EQ(gl_mbspnum(loc, "12", "%d", &n), -1);
    EXPECT_EQ(loc->error, 7);
    loc->error = 0;
    EXPECT_EQ(gl_mbspmon(loc, "12", "%n", &amount), nullptr);
    EXPECT_EQ(loc->error, 7);
}

// A field with a width passes every blank after its digits when width remains, then spaces while it lasts.
TEST(NumberParsing, IntegerFieldWithWidthPassesTheBlanksAfterIt)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // In the first row 12 uses two of the three places, so one is left and all five spaces are
    // passed, ending at 7. In the third row the digits use up the width and the scan stops at 3.
    // The last row fails because the bar stands where precision 4 wants a blank.
    struct {
        const char *text;
        int width, precision;
        long long value;
        int endAt; // -1: the field fails
    } cases[] = {
        {"12     |", 3, -1, 12, 7}, {"12\t \t|", 4, -1, 12, 5}, {"123  |", 3, -1, 123, 3},
        {" -7 |", 4, -1, -7, 4},   {"12  |", 3, 4, 12, 4},      {"12|", 3, 4, 0, -1},
    };
    for (const auto &c : cases) {
        const auto text = NumberLocale::wide(c.text);
        const gl_wchar *pos = text.data();
        uint64_t magnitude = 0;
        int negative = 0;
        // The scanner moves pos itself and returns the sign apart from the unsigned magnitude, so
        // the checks below put the two together and measure the end from the start of the text.
        const int r = _gl_scan_decimal(loc, &magnitude, &negative, 10, &pos, c.width, c.precision);
        if (c.endAt < 0) {
            EXPECT_EQ(r, -1) << c.text;
            continue;
        }
        ASSERT_EQ(r, 0) << c.text;
        EXPECT_EQ(negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude), c.value) << c.text;
        EXPECT_EQ(pos - text.data(), c.endAt) << c.text;
    }
}

TEST(NumberParsing, StringsCharactersAndFloats)
{
    NumberLocale nl;
    // The comma is the decimal point and the dot the separator here, the reverse of "1,234.25",
    // and a negative number starts with a word instead of a single character.
    nl.numeric(",", ".", {3}).signs("neg", "");
    gl_locale_obj *loc = nl.get();
    char s[16] = {}, c = 0;
    EXPECT_EQ(gl_mbspnum(loc, "ab cd", "%s", s), 1);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(gl_mbspnum(loc, "abcd", "%2s%c", s, &c), 2);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(c, 'c');
    double d = 0;
    EXPECT_EQ(gl_mbspnum(loc, " 1,5", "%f", &d), 1);
    EXPECT_DOUBLE_EQ(d, 1.5);
    EXPECT_EQ(gl_mbspnum(loc, " 1,5", "%-f", &d), 0); // '-' keeps the space, which ends the field
    EXPECT_EQ(gl_mbspnum(loc, "neg1.234,25;", "%'f;", &d), 1);
    EXPECT_DOUBLE_EQ(d, -1234.25);
    int i = 0;
    EXPECT_EQ(gl_mbspnum(loc, "neg42", "%d", &i), 1);
    EXPECT_EQ(i, -42);
    // The blanks after 2,5 pad the real field to its precision, and "%d" still finds the 9. An x
    // directly after the number fails the field with error 45 below.
    EXPECT_EQ(gl_mbspnum(loc, "2,5   9", "%.5f%d", &d, &i), 2);
    EXPECT_EQ(i, 9);
    loc->error = 0;
    EXPECT_EQ(gl_mbspnum(loc, "2,5x", "%.5f", &d), 0);
    EXPECT_EQ(loc->error, 45);
    loc->error = 0;
    EXPECT_EQ(gl_mbspnum(loc, "ab", "%2.1c", &c), -1);
    EXPECT_EQ(loc->error, 22);
    loc->error = 0;
    // The format ends before any conversion letter, which has its own error, 15, unlike the 22 for
    // the refused character field above.
    EXPECT_EQ(gl_mbspnum(loc, "1", "%l", &i), -1);
    EXPECT_EQ(loc->error, 15);
}

// Decimals written by the formatter under each convention read back to the same value.
TEST(NumberParsing, FormattedDecimalsReadBack)
{
    struct {
        const char *point, *separator, *negative;
    } conventions[] = {{".", ",", "-"}, {",", ".", "-"}, {",", " ", "neg"}};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(17);
    for (const auto &c : conventions) {
        NumberLocale nl;
        nl.numeric(c.point, c.separator, {3}).signs(c.negative, "");
        gl_locale_obj *loc = nl.get();
        for (int n = 0; n < 2000; ++n) {
            // Amounts run from -1000000000000 to 999999999999 cents. Whole cents of this size are
            // exact in a double, and the result can be compared as an integer.
            const long long cents = static_cast<long long>(random() % 2000000000000ULL) - 1000000000000LL;
            const double value = static_cast<double>(cents) / 100.0;
            char text[64];
            ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%'.2f", value), 0);
            double back = 0;
            ASSERT_EQ(gl_mbspnum(loc, text, "%'f", &back), 1) << text;
            // The half is added away from zero because the cast cuts off the fraction: 0.29 *
            // 100.0 gives a little less than 29, which would become 28 without it.
            EXPECT_EQ(static_cast<long long>(back * 100.0 + (back < 0 ? -0.5 : 0.5)), cents) << text;
            // The exponent's sign is written with the sign strings but read as '+' or '-' only.
            if (std::string(c.negative) == "-") {
                // Eighteen significant digits are enough to restore any double exactly, so this
                // comparison needs no rounding.
                ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%.17e", value / 1e7), 0);
                ASSERT_EQ(gl_mbspnum(loc, text, "%f", &back), 1) << text;
                EXPECT_EQ(back, value / 1e7) << text;
            }
            long long whole = 0;
            ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%ld", cents), 0);
            ASSERT_EQ(gl_mbspnum(loc, text, "%ld", &whole), 1) << text;
            EXPECT_EQ(whole, cents);
        }
    }
}

// The same round trip under the generated locales, with their own separators (fr_FR's is a multibyte
// character in UTF-8) and decimal points.
TEST(NumberParsing, GeneratedLocalesReadBackTheirOwnText)
{
    // The French literals are split after each separator because a hex escape takes in all hex
    // digits that follow, and the 2 of 234 would become part of it.
    struct {
        const char *file;
        const char *sample; // 1234567.5 as "%'.1f" writes it
    } locales[] = {{"en_us/e01c.lco", "1,234,567.5"},
                   {"de_de/0333.lco", "1.234.567,5"},
                   {"fr_fr/e01c.lco", "1\xe2\x80\xaf" "234\xe2\x80\xaf" "567,5"},
                   {"ja_jp/e007.lco", "1,234,567.5"}};
    std::mt19937_64 random(5);
    for (const auto &l : locales) {
        gl_locale_obj *loc = nullptr;
        ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
        gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, l.file));
        // The string returned by the locale call is released unread, so a failed load is noticed
        // by these fields. The locale is unloaded and the loop goes on, so one missing file does
        // not hide the results of the others.
        if (loc->decimal_point == nullptr || loc->mbstowcs_fp == nullptr) {
            gl_lc_unload(loc);
            ADD_FAILURE() << l.file << " did not load";
            continue;
        }
        char text[96];
        ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%'.1f", 1234567.5), 0) << l.file;
        // The exact text is checked first, since a round trip alone would also succeed if writer
        // and reader shared the same wrong separator.
        EXPECT_STREQ(text, l.sample) << l.file;
        for (int n = 0; n < 1000; ++n) {
            const long long cents = static_cast<long long>(random() % 200000000000ULL) - 100000000000LL;
            const double value = static_cast<double>(cents) / 100.0;
            ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%'.2f", value), 0) << l.file;
            double back = 0;
            ASSERT_EQ(gl_mbspnum(loc, text, "%'f", &back), 1) << l.file << " " << text;
            EXPECT_EQ(static_cast<long long>(back * 100.0 + (back < 0 ? -0.5 : 0.5)), cents) << text;
            ASSERT_GT(gl_mbsfnum(loc, text, sizeof text, "%'ld", cents), 0);
            char *end = nullptr;
            loc->error = 0;
            EXPECT_EQ(gl_mbstol(loc, text, &end, 10, 1), cents) << l.file << " " << text;
            // The end must be the terminator: the reader has passed every separator, including
            // those of several bytes, and reports its position in bytes.
            EXPECT_EQ(*end, '\0') << text;
        }
        loc->error = 5; // a measurement that succeeds leaves the error word alone
        // A four-digit year, two digits each for month and day and two hyphens need at least 10.
        EXPECT_GE(gl_mbsfmtexpand(loc, 1, "%Y-%m-%d"), 10) << l.file;
        EXPECT_EQ(loc->error, 5);
        EXPECT_EQ(gl_mbsfmtexpand(loc, 2, "%Y"), -1);
        const gl_wchar badWide[] = {'%', 'Y', '-', '%', 'Q', 0};
        for (int wide = 0; wide < 2; ++wide) { // a format the date-time formatter refuses
            // Cleared on both passes, or the 22 left by the multibyte call could stand in for the
            // wide one's.
            loc->error = 0;
            EXPECT_EQ(wide ? gl_wcsfmtexpand(loc, 1, badWide) : gl_mbsfmtexpand(loc, 1, "%Y-%Q"), -1) << l.file;
            EXPECT_EQ(loc->error, 22) << l.file;
        }
        gl_lc_unload(loc);
    }
}

} // namespace
