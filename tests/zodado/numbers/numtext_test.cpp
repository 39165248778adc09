// Integers and real numbers between the locale's text and numbers: signs, grouping, decimal points, errors
// and end positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <vector>

#include "tests/zodado/number_format_paths.h"
#include "tests/zodado/numbers/number_locale.h"
#include "zodado/services/libsvc.h"
#include "zodado/numbers/glnum.h"

namespace {

std::vector<gl_wchar> W(const std::string &s) { return NumberLocale::wide(s); }

struct GroupedCase {
    std::initializer_list<int> groups;
    const char *text;
    long value; // LONG_MAX: error 7
};

TEST(LocaleIntegerText, GroupedIntegersFollowTheGroupingRule)
{
    const GroupedCase cases[] = {
        {{3}, "1,234,567", 1234567},
        {{3}, "1234,567", LONG_MAX},    // a separator belongs between 1 and 2
        {{3}, "1,23,567", LONG_MAX},
        {{3}, "567", 567},
        {{3, 2}, "12,34,56,789", 123456789},
        {{3, 0}, "1234,567", 1234567},  // no separators left of a size 0
        {{3}, "-1,234", -1234},         // the sign stands outside the groups
    };
    for (const auto &c : cases) {
        NumberLocale nl;
        nl.numeric(".", ",", c.groups);
        gl_locale_obj *loc = nl.get();
        const auto text = W(c.text);
        gl_wchar *end = nullptr;
        const long v = gl_wcstol(loc, text.data(), &end, 10, 1);
        EXPECT_EQ(v, c.value) << c.text;
        if (c.value == LONG_MAX) {
            EXPECT_EQ(loc->error, 7) << c.text;
        } else {
            EXPECT_EQ(loc->error, 0) << c.text;
            EXPECT_EQ(end, text.data() + text.size() - 1) << c.text;
        }
    }
}

TEST(LocaleIntegerText, SignStringsBasesAndEnds)
{
    NumberLocale nl;
    nl.signs("neg", "pos");
    gl_locale_obj *loc = nl.get();
    struct {
        const char *text;
        int base;
        long value;
        size_t endAt;
    } cases[] = {
        {"neg42", 10, -42, 5},   // the whole sign string is passed
        {"  pos42x", 10, 42, 7}, // blanks, sign string, digits; the end stops at x
        {"-7", 10, -7, 2},
        {"ff", 16, 255, 2},
        {"zz", 36, 1295, 2},
        {"x", 10, 0, 0},         // nothing read: the end is the start
        {"  x", 10, 0, 2},       // nothing read: the end is after the white space skipped
        {"  negx", 10, 0, 2},
    };
    for (const auto &c : cases) {
        const auto text = W(c.text);
        gl_wchar *end = nullptr;
        EXPECT_EQ(gl_wcstol(loc, text.data(), &end, c.base, 0), c.value) << c.text;
        EXPECT_EQ(end - text.data(), static_cast<long>(c.endAt)) << c.text;
    }
    const auto big = W("99999999999999999999999");
    errno = 0;
    EXPECT_EQ(gl_wcstol(loc, big.data(), nullptr, 10, 0), LONG_MAX);
    EXPECT_EQ(errno, ERANGE);
}

TEST(LocaleIntegerText, MultibyteFormsReportEmptyAndOutOfRange)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    struct {
        const char *text;
        long value;
        int error;
    } cases[] = {
        {"", LONG_MAX, 6},
        {"99,999,999,999,999,999,999,999", LONG_MAX, 6},
        {"-99,999,999,999,999,999,999,999", LONG_MAX, 6},
        {"1,234", 1234, 0},
        {"12,34", LONG_MAX, 7},
    };
    for (const auto &c : cases) {
        loc->error = 0;
        EXPECT_EQ(gl_mbstol(loc, c.text, nullptr, 10, 1), c.value) << c.text;
        EXPECT_EQ(loc->error, c.error) << c.text;
    }
    loc->error = 0;
    EXPECT_EQ(gl_mbstoul(loc, "", nullptr, 10, 0), ULONG_MAX);
    EXPECT_EQ(loc->error, 6);
    loc->error = 0; // malformed grouping gives the wide reader's LONG_MAX, unsigned as well
    EXPECT_EQ(gl_mbstoul(loc, "12,34", nullptr, 10, 1), static_cast<unsigned long>(LONG_MAX));
    EXPECT_EQ(loc->error, 7);
    char *end = nullptr;
    const char *text = " 4711 rest";
    EXPECT_EQ(gl_mbstoul(loc, text, &end, 10, 0), 4711UL);
    EXPECT_EQ(end, text + 5);
}

TEST(LocaleIntegerText, LongInputHasNoFixedBuffer)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    const std::string zeros = std::string(600, '0') + "42";
    char *end = nullptr;
    EXPECT_EQ(gl_mbstol(loc, zeros.c_str(), &end, 10, 0), 42);
    EXPECT_EQ(end, zeros.c_str() + zeros.size());
    // Grouped text keeps its limit of 255 elements.
    std::string grouped = "1";
    for (int i = 0; i < 70; ++i)
        grouped += ",000";
    loc->error = 0;
    EXPECT_EQ(gl_mbstol(loc, grouped.c_str(), nullptr, 10, 1), LONG_MAX);
    EXPECT_EQ(loc->error, 7);
    // The limit counts the elements after the sign: a sign and 255 of them are read.
    std::string signedZeros = "-000";
    for (int i = 0; i < 63; ++i)
        signedZeros += ",000";
    loc->error = 0;
    EXPECT_EQ(gl_mbstol(loc, signedZeros.c_str(), nullptr, 10, 1), 0);
    EXPECT_EQ(loc->error, 0);
    const auto wideLong = W(std::string(300, '1'));
    loc->error = 0;
    EXPECT_EQ(gl_wcstoul(loc, wideLong.data(), nullptr, 10, 0), static_cast<unsigned long>(LONG_MAX));
    EXPECT_EQ(loc->error, 7);
}

TEST(LocaleIntegerText, IntegersToText)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    gl_wchar out[64];
    EXPECT_EQ(gl_ltowcs(loc, out, 9, -123456, 10, 1), 9);
    EXPECT_EQ(std::vector<gl_wchar>(out, out + 9), W("-123,456"));
    out[0] = 'x';
    gl_ltowcs(loc, out, 8, -123456, 10, 1);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(gl_ltowcs(loc, out, 0, -123456, 10, 1), 9); // the needed length, even with no room at all
    EXPECT_EQ(gl_ltowcs(loc, nullptr, 0, 1234, 10, 1), 6);
    for (int base : {1, 37}) {
        out[0] = 'x';
        gl_ltowcs(loc, out, 64, 5, base, 0);
        EXPECT_EQ(out[0], 0u) << base;
    }
    gl_ltowcs(loc, out, 64, 255, 16, 0);
    EXPECT_EQ(std::vector<gl_wchar>(out, out + 3), W("FF"));
    gl_ltowcs(loc, out, 64, LONG_MIN, 10, 0);
    EXPECT_EQ(std::vector<gl_wchar>(out, out + 21), W("-9223372036854775808"));

    nl.numeric(".", ".", {3, 2});
    loc = nl.get();
    char bytes[32];
    gl_ultombs(loc, bytes, sizeof bytes, 123456789UL, 10, 1);
    EXPECT_STREQ(bytes, "12.34.56.789");
    gl_ltombs(loc, bytes, sizeof bytes, 0, 2, 0);
    EXPECT_STREQ(bytes, "0");
    // A small output gets the empty string, never more than its size.
    char small[4] = {'a', 'b', 'c', 'd'};
    gl_ltombs(loc, small, sizeof small, 123456, 10, 0);
    EXPECT_STREQ(small, "");
    // A separator longer than any fixed room still gets the whole text.
    nl.numeric(".", "<--separator-of-20->", {1});
    loc = nl.get();
    std::vector<char> longText(2000);
    gl_ltombs(loc, longText.data(), longText.size(), LONG_MIN, 2, 1);
    EXPECT_EQ(std::string(longText.data()).size(), 1 + 64 + 63 * 20u);
    gl_ultombs(loc, longText.data(), longText.size(), 12, 10, 1);
    EXPECT_STREQ(longText.data(), "1<--separator-of-20->2");
}

// A separator of several bytes (U+202F in fr_FR UTF-8) is written whole or the text not at all.
TEST(LocaleIntegerText, MultibyteTextIsNeverCutInsideACharacter)
{
    gl_locale_obj *loc = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, "fr_fr/e01c.lco"));
    ASSERT_NE(loc->thousands_sep, nullptr);
    const std::string whole = "1\xe2\x80\xaf" "234";
    for (size_t size = 1; size <= whole.size() + 1; ++size) {
        std::vector<char> out(size + 1, 'x');
        loc->error = 0;
        gl_ltombs(loc, out.data(), size, 1234, 10, 1);
        if (size == whole.size() + 1) {
            EXPECT_EQ(std::string(out.data()), whole);
            EXPECT_EQ(loc->error, 0);
        } else {
            EXPECT_EQ(out[0], '\0') << size;
            EXPECT_EQ(loc->error, 14) << size;
        }
        EXPECT_EQ(out[size], 'x') << size;
    }
    // The formatter whose wide text fits but whose bytes do not ends its output, terminated, before the
    // first character that does not fit.
    char formatted[8];
    std::fill(std::begin(formatted), std::end(formatted), 'x');
    loc->error = 0;
    EXPECT_EQ(gl_mbsfnum(loc, formatted, 7, "%'d", 1234), -1);
    EXPECT_EQ(loc->error, 14);
    EXPECT_STREQ(formatted, "1\xe2\x80\xaf" "23");
    gl_lc_unload(loc);
}

TEST(LocaleRealText, DecimalPointsGroupingAndExponents)
{
    struct {
        const char *point, *separator, *text;
        int grouping;
        double value;
        size_t endAt;
    } cases[] = {
        {",", ".", "3,5", 0, 3.5, 3},
        {",", ".", "-1.234,25", 1, -1234.25, 9},
        {".", ",", "1.5e3", 1, 1500.0, 5},
        {".", ",", "1.5e", 1, 1.5, 3},      // no digit after the marker: stops before it
        {".", ",", "2e-2", 0, 0.02, 4},
        {".", ",", ".25", 0, 0.25, 3},
        {".", ",", "  +7", 0, 7.0, 4},
        {".", ",", "x1", 0, 0.0, 0},
        {"", ",", "-1.50", 0, -1.5, 5}, // no decimal point: '.' as the formatters write it
    };
    for (const auto &c : cases) {
        NumberLocale nl;
        nl.numeric(c.point, c.separator, {3});
        gl_locale_obj *loc = nl.get();
        const auto text = W(c.text);
        gl_wchar *end = nullptr;
        EXPECT_DOUBLE_EQ(gl_wcstod(loc, text.data(), &end, c.grouping), c.value) << c.text;
        EXPECT_EQ(end - text.data(), static_cast<long>(c.endAt)) << c.text;
    }
}

TEST(LocaleRealText, MonetaryConventionsAndErrors)
{
    NumberLocale nl;
    nl.numeric(".", ",", {3}).monetary(",", " ", {3}).signs("(", "");
    gl_locale_obj *loc = nl.get();
    const auto money = W("(1 234,5");
    EXPECT_DOUBLE_EQ(gl_wcstod_num_mon(loc, money.data(), nullptr, 1, 1), -1234.5);
    const auto badGroups = W("1,2345.5");
    gl_wchar *end = nullptr;
    EXPECT_EQ(gl_wcstod(loc, badGroups.data(), &end, 1), 0.0);
    EXPECT_EQ(loc->error, 7);
    EXPECT_EQ(end, badGroups.data());

    loc->error = 0;
    EXPECT_EQ(gl_mbstod(loc, "", nullptr, 0), 2147483647.0);
    EXPECT_EQ(loc->error, 6);
    loc->error = 0;
    EXPECT_EQ(gl_mbstod(loc, "1e999", nullptr, 0), 2147483647.0);
    EXPECT_EQ(loc->error, 6);
    loc->error = 0;
    EXPECT_EQ(gl_mbstod(loc, "-", nullptr, 1), 0.0); // grouped: an empty run of digits, then no number
    EXPECT_EQ(loc->error, 46);
    const auto noNumber = W("  -x");
    loc->error = 0;
    EXPECT_EQ(gl_wcstod(loc, noNumber.data(), &end, 1), 0.0);
    EXPECT_EQ(loc->error, 46);
    EXPECT_EQ(end, noNumber.data() + 3); // after the white space and the sign it read
    char *bend = nullptr;
    const char *text = "12,345.5 kg";
    EXPECT_DOUBLE_EQ(gl_mbstod(loc, text, &bend, 1), 12345.5);
    EXPECT_EQ(bend, text + 8);
}

TEST(LocaleRealText, DecimalCharIndexAndSymbols)
{
    EXPECT_EQ(gl_getDecimalCharIndex("   -12,5"), 6);
    EXPECT_EQ(gl_getDecimalCharIndex("12x"), -1);
    EXPECT_EQ(gl_getDecimalCharIndex(".5"), 0);

    NumberLocale nl;
    nl.numeric(".", "''", {3});
    gl_locale_obj *loc = nl.get();
    const auto text = W("1''2");
    EXPECT_EQ(gl_iswgrpsymb(loc, text.data() + 1, 0, 0), 2);
    EXPECT_EQ(gl_iswgrpsymb(loc, text.data() + 2, 1, 0), 2);
    EXPECT_EQ(gl_iswgrpsymb(loc, text.data() + 1, 2, 0), 0);
    EXPECT_EQ(gl_iswcdecml(loc, text.data(), 0, 0), 0);
    const auto e = W("e+5E-E3x");
    EXPECT_EQ(gl_iswcexponent(e.data()), 2);
    EXPECT_EQ(gl_iswcexponent(e.data() + 3), 2);
    EXPECT_EQ(gl_iswcexponent(e.data() + 5), 1);
    EXPECT_EQ(gl_iswcexponent(e.data() + 7), 0);
}

} // namespace

// Real numbers just below the smallest normal double that round up to it: the C library's reader reports
// them out of range (errno ERANGE, the value rounded to the smallest normal double), and the locale's readers
// pass that on as the out-of-range answer (error 6, with gl_mbstod's error value), as they do for numbers
// that stay subnormal. The cases are the texts whose exact value lies in the band between the largest
// subnormal and the smallest normal double, on both sides of zero, beside ones just outside it.
namespace {

struct CReader {
    double value;
    int error;
};

// The C library's own answer in the C locale.
CReader cReader(const char *text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    errno = 0;
    const double value = strtod_l(text, nullptr, c);
    return {value, errno};
}

const char *const kTexts[] = {
    "2.2250738585072012e-308",  // below the smallest normal double, rounded up to it
    "2.22507385850720125e-308", // the same band
    "-2.2250738585072012e-308", // and its negative
    "2.2250738585072011e-308",  // subnormal after rounding
    "2.2250738585072014e-308",  // the smallest normal double itself (above it, exactly: no range error)
    "1e-400",                   // below every double
};

// The C library reports ERANGE for the band; the tests below are only meaningful where it does.
TEST(TinyRealText, TheCLibraryReportsTheBandOutOfRange)
{
    EXPECT_EQ(cReader("2.2250738585072012e-308").error, ERANGE);
    EXPECT_EQ(cReader("2.2250738585072014e-308").error, 0);
}

TEST(TinyRealText, MultibyteReaderGivesTheOutOfRangeAnswerAsTheCLibraryReportsIt)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    for (const char *text : kTexts) {
        const CReader c = cReader(text);
        loc->error = 0;
        errno = 0;
        const double value = gl_mbstod(loc, text, nullptr, 0);
        if (c.error == ERANGE) {
            EXPECT_EQ(value, 2147483647.0) << text;
            EXPECT_EQ(loc->error, 6) << text;
        } else {
            EXPECT_EQ(value, c.value) << text;
            EXPECT_EQ(loc->error, 0) << text;
        }
    }
}

TEST(TinyRealText, FloatingFieldSetsTheRangeErrorAsTheCLibraryReportsIt)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    for (const char *text : kTexts) {
        const CReader c = cReader(text);
        for (const bool byBytes : {true, false}) {
            double value = -1;
            loc->error = 0;
            errno = 0;
            const int n = byBytes ? gl_mbspnum(loc, text, "%lf", &value) : generalRead(loc, text, "%lf", &value);
            EXPECT_EQ(n, 1) << text;
            EXPECT_EQ(value, c.value) << text;
            EXPECT_EQ(errno, c.error) << text << (byBytes ? " (bytes)" : " (general)");
            EXPECT_EQ(loc->error, c.error == ERANGE ? 6 : 0) << text << (byBytes ? " (bytes)" : " (general)");
        }
    }
}

} // namespace
