// Number and money text, and the numbers of the library's own files, do not follow the program's C locale:
// with a decimal comma and '.' grouping in LC_NUMERIC (an application that called setlocale()), a locale
// whose point is '.' still writes and reads '.', and a file's "2.5" still reads as two and a half. (The
// locale's positive sign is empty, so an exponent's '+' is too.)
#include <gtest/gtest.h>

#include <string>

#include "support/comma_process_locale.h"
#include "tests/zodado/lco_fixture.h"
#include "tests/zodado/numbers/number_locale.h"
#include "tests/zodado/stream_fixture.h"
#include "zodado/numbers/glnum.h"
#include "zodado/gllocale.h"
#include "zodado/locale/lcoread.h"
#include "zodado/services/libsvc.h"
#include "zodado/names/registry.h"

namespace {

class NumberTextInCommaProgram : public CommaProcessLocale {
protected:
    NumberLocale locale;
};

TEST_F(NumberTextInCommaProgram, NumbersAreWrittenWithTheLocalesPointAndGrouping)
{
    const struct {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        {"%'.2f", 1234.5, "1,234.50"},     {"%.2f", -0.25, "-0.25"},        {"%10.2f", 1234.5, "   1234.50"},
        {"%'12.1f", 1234567.0, " 1,234,567.0"}, {"%-8.1f|", 2.5, "2.5     |"}, {"%.3e", 12345.678, "1.235e04"},
        {"%E", 0.5, "5.000000E-01"},       {"%g", 0.5, "0.5"},              {"%G", 1e-10, "1E-10"},
        {"x %.1f y", 2.5, "x 2.5 y"},
    };
    for (const auto &k : cases) {
        char out[64] = {};
        const int n = gl_mbsfnum(locale.get(), out, sizeof out, k.format, k.value);
        EXPECT_EQ(std::string(out), k.text) << k.format;
        EXPECT_EQ(n, static_cast<int>(std::string(k.text).size())) << k.format;
    }
}

TEST_F(NumberTextInCommaProgram, MoneyIsWrittenWithTheLocalesPointAndGrouping)
{
    const struct {
        const char *format;
        double value;
        const char *text;
    } cases[] = {{"%n", 1234.5, "$1,234.50"}, {"%^n", 1234.5, "$1234.50"}, {"%.3n", 0.0625, "$0.063"}};
    for (const auto &k : cases) {
        char out[64] = {};
        ASSERT_GT(gl_mbsfmon(locale.get(), out, sizeof out, k.format, k.value), 0) << k.format;
        EXPECT_EQ(std::string(out), k.text) << k.format;
    }
}

TEST_F(NumberTextInCommaProgram, NumbersAndMoneyAreReadWithTheLocalesPoint)
{
    double number = 0;
    ASSERT_EQ(gl_mbspnum(locale.get(), "1,234.75", "%'f", &number), 1);
    EXPECT_EQ(number, 1234.75);
    ASSERT_EQ(gl_mbspnum(locale.get(), "2.5e3", "%f", &number), 1);
    EXPECT_EQ(number, 2500.0);
    EXPECT_EQ(gl_mbstod(locale.get(), "0.125", nullptr, 0), 0.125);
    double amount = 0;
    ASSERT_NE(gl_mbspmon(locale.get(), "$1,234.50", "%'n", &amount), nullptr);
    EXPECT_EQ(amount, 1234.5);
}

TEST_F(NumberTextInCommaProgram, TheLibrarysFilesReadTheirNumbersWithAPoint)
{
    TextStream factor(" 1.5 ");
    EXPECT_EQ(_gl_get_dbl(factor.get()), 1.5) << "a conversion file's expansion factor";

    int status = 0;
    gl_cache_registry(reinterpret_cast<gl_locale_obj *>(&status), "/nonexistent/registry");
    gl_locale_obj *loc = nullptr;
    ASSERT_EQ(gl_create_null_locale_4(&loc), 0);
    TextStream file(lcofix::header() + lcofix::ctype(" 2.5\n"));
    EXPECT_EQ(read_one_category(loc, GL_LC_CTYPE, file.get()), 0);
    EXPECT_EQ(loc->case_conv_factor, 2.5) << "a locale's case growth factor";
    gl_lc_unload(loc);
    gl_free_registry_cache();
}

} // namespace
