// The display text of DECIMAL, MONEY, FLOAT and SMALLFLOAT values under a locale's conventions and under
// DBMONEY: the separators, the currency symbols, and money in the locale's monetary form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "genlib/numbers/numtext.h"
#include "tests/genlib/numtext_fixture.h"
#include "value.h"
#include "zodado/numbers/glnum.h"

namespace {

using numtext_test::NumText;
using numtext_test::useLocale;

val_t numberValue(int type, const char *text, int prec)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    if (type == SQLT_FLOAT) {
        EXPECT_EQ(rstod(text, &v.v_double), 0) << text;
        return v;
    }
    dec_t d;
    EXPECT_EQ(deccvasc(text, static_cast<int>(std::strlen(text)), &d), 0) << text;
    if (type == SQLT_SMALLFLOAT)
        dectoflt(&d, &v.v_float);
    else
        v.v_dec = d;
    return v;
}

std::string shownValueText(val_t v)
{
    char out[128];
    const int rc = rvalstr(&v, out, 0, 1);
    return rc == 0 ? std::string(out) : "error " + std::to_string(rc);
}

TEST_F(NumText, DisplayTextFollowsTheConventions)
{
    struct Row {
        const char *locale;
        const char *dbmoney;
        int type;
        const char *value; // written with the conventions' separator
        int prec;
        const char *text;  // nullptr: the locale's monetary form (below)
    };
    const Row rows[] = {
        {"de_DE.8859-1", nullptr, SQLT_DECIMAL, "1234,5", 0x0A03, "1234,500"},
        {"de_DE.8859-1", nullptr, SQLT_FLOAT, "-0,125", 0, "-0,125"},
        {"de_DE.8859-1", nullptr, SQLT_SMALLFLOAT, "2,5", 0, "2,5000000000000000"},
        {"de_DE.8859-1", nullptr, SQLT_SMALLFLOAT, "0,5", 0, "0,5"},
        {"de_DE.8859-1", nullptr, SQLT_MONEY, "1234,5", 0x0802, "1234,50 EUR"},
        {"de_DE.8859-1", nullptr, SQLT_MONEY, "-7", 0x0802, "-7,00 EUR"},
        {"de_DE.8859-1", "DM,", SQLT_MONEY, "1234,5", 0x0802, "DM1234,50"},
        {"de_DE.8859-1", "DM,", SQLT_FLOAT, "1e200", 0, "1,000000e+200"},
        {"en_US.8859-1", ".EUR", SQLT_MONEY, "-1234.5", 0x0802, "-1234.50EUR"},
        {"en_US.8859-1", "DM,", SQLT_DECIMAL, "0,25", 0x0502, "0,25"},
        {"fr_FR.utf8", nullptr, SQLT_MONEY, "99,5", 0x0802, nullptr},
        {"ja_JP.utf8", nullptr, SQLT_MONEY, "1234", 0x0800, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.value + " DBMONEY=" + (row.dbmoney != nullptr ? row.dbmoney : "(unset)"));
        ASSERT_TRUE(useLocale(row.locale, row.dbmoney));
        const val_t v = numberValue(row.type, row.value, row.prec);
        if (row.text != nullptr) {
            EXPECT_EQ(shownValueText(v), row.text);
            continue;
        }
        // The locale's monetary form without symbol or grouping, between the environment's symbols.
        double x = 0;
        ASSERT_EQ(dectodbl(&v.v_dec, &x), 0);
        char number[80];
        ASSERT_GE(gl_mbsfmon(CheckRirEnv()->locale, number, sizeof number, "%^!n", x), 0);
        const RirEnvSettings &s = *CheckRirEnv()->settings;
        EXPECT_EQ(shownValueText(v), std::string(s.front_symbol) + number + s.back_symbol);
    }
}

TEST_F(NumText, LocaleMoneyGivesUpPlacesToFitItsField)
{
    ASSERT_TRUE(useLocale("de_DE.8859-1", nullptr));
    const val_t v = numberValue(SQLT_MONEY, "12345,67", 0x0802);
    const int symbols = rfrontlen() + rbacklen();
    char out[64];
    // The number and the space that separates the symbol: nine columns take all places; eight, one
    // place; seven, none; six are too narrow.
    const std::pair<int, const char *> rows[] = {{9, "12345,67 "}, {8, "12345,7 "}, {7, "12346 "}};
    for (const auto &[columns, number] : rows) {
        const int n = columns + symbols;
        ASSERT_EQ(rvalstr(const_cast<val_t *>(&v), out, n, 1), 0) << columns;
        const RirEnvSettings &s = *CheckRirEnv()->settings;
        std::string expected = std::string(s.front_symbol) + number + s.back_symbol;
        expected.resize(static_cast<size_t>(n), ' ');
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), expected);
    }
    EXPECT_EQ(rvalstr(const_cast<val_t *>(&v), out, 6 + symbols, 1), -1207);
}

} // namespace
