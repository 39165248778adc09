// Floating-point display text does not follow the program's C locale: with a decimal comma in LC_NUMERIC
// (an application that called setlocale()), the exponent forms are written with the environment's own point
// ('.' by default, DBMONEY's when it sets one) and read back with it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "genlib/control/gentcb.h"
#include "genlib/numbers/numtext.h"
#include "tests/genlib/numtext_fixture.h"
#include "support/comma_process_locale.h"
#include "value.h"

namespace {

class FloatTextInCommaProgram : public CommaProcessLocale {
protected:
    void TearDown() override
    {
        numtext_test::useLocale(nullptr, nullptr);
        CommaProcessLocale::TearDown();
    }
};

std::string shownFloat(double x)
{
    val_t v{};
    v.v_type = SQLT_FLOAT;
    v.v_double = x;
    char out[256] = {};
    EXPECT_EQ(rvalstr(&v, out, 0, 1), 0);
    return out;
}

TEST_F(FloatTextInCommaProgram, ExponentFormsKeepTheEnvironmentsPoint)
{
    char buf[64];
    const struct {
        const char *dbmoney;
        char point;
    } environments[] = {{nullptr, '.'}, {"DM,", ','}};
    for (const auto &e : environments) {
        ASSERT_TRUE(numtext_test::useLocale("en_US.8859-1", e.dbmoney));
        SCOPED_TRACE(e.point);
        const auto pointed = [&e](std::string text) {
            text[text.find('.')] = e.point;
            return text;
        };
        EXPECT_EQ(std::string(_gnftoasc(1e200, buf, 12, 1)), pointed("1.0000e+200"));
        EXPECT_EQ(std::string(_gnftoasc(-1e-200, buf, 13, 1)), pointed("-1.0000e-200"));
        EXPECT_EQ(std::string(_gnftoasc(2.5, buf, 20, 1)), pointed("2.5"));
        EXPECT_EQ(shownFloat(1e200), pointed("1.000000e+200"));
        double back = 0;
        ASSERT_EQ(rstod(pointed("2.5e3").c_str(), &back), 0);
        EXPECT_EQ(back, 2500.0);
    }
    ASSERT_TRUE(numtext_test::useLocale("en_US.8859-1", nullptr));
    EXPECT_STREQ(_gftoasc(0.0, buf, 20), "0.000000e+00");
    EXPECT_STREQ(_gftoasc(-1e-300, buf, 20), "-1.000000e-300");
}

} // namespace
