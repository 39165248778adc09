// The numeric and monetary conventions of an environment from DBMONEY or the locale, the currency
// symbols, money text both ways, and the translation of the decimal separator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decimal.h"
#include "genlib/numbers/numtext.h"
#include "zodado/numbers/glnum.h"
#include "tests/genlib/numtext_fixture.h"

namespace {

using numtext_test::NumText;
using numtext_test::settings;
using numtext_test::useLocale;

// Checks which symbols and separators an environment takes from DBMONEY or from its locale, and
// how numbers and money are written and read under them. Each test picks its conventions with
// useLocale before it calls a conversion, because they are shared state that the later calls
// depend on; some tests switch midway. The outcome is read from settings() and tsn_local_lconv(),
// and after some refusals from the locale's error word. Rows of this type drive the first test,
// where a null pointer stands for an unset variable or a different or skipped check.
struct ConventionsRow {
    const char *locale;
    const char *dbmoney; // nullptr: unset
    const char *front;
    const char *back;    // nullptr: the locale's own currency symbol
    const char *point;
    const char *thousands;
    int precedes;
    // The source the conventions came from: MONEY_FROM_DBMONEY or MONEY_FROM_LOCALE.
    int ready;
    const char *money; // 1234.5 with two places as money text; nullptr: not checked
};

TEST_F(NumText, ConventionsFromDbmoneyOrTheLocale)
{
    const std::string letters30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd";
    // A front symbol holds at most 28 characters. With 30 letters and no '.' or ',' among them,
    // the first 28 form the front, the 29th, 'c', becomes the decimal point and 'd' the back
    // symbol.
    const std::string front28 = letters30.substr(0, 28);
    // With DBMONEY unset, en_US gets dollar conventions marked as coming from DBMONEY, while de_DE
    // uses its locale. An empty DBMONEY falls back to the locale in both. The thousands separator
    // is '.' where the point is ',', and ',' in the other rows. Digits do not survive in a symbol:
    // "US$1." gives the front "US$*", and ".1EUR2" gives the back "EUR".
    const ConventionsRow rows[] = {
        {"en_US.8859-1", nullptr, "$", "", ".", ",", 1, MONEY_FROM_DBMONEY, "$1234.50"},
        {"en_US.8859-1", "DM,", "DM", "", ",", ".", 1, MONEY_FROM_DBMONEY, "DM1234,50"},
        {"en_US.8859-1", ".EUR", "", "EUR", ".", ",", 0, MONEY_FROM_DBMONEY, "1234.50EUR"},
        {"en_US.8859-1", "US$1.", "US$*", "", ".", ",", 1, MONEY_FROM_DBMONEY, "US$*1234.50"},
        {"en_US.8859-1", ".1EUR2", "", "EUR", ".", ",", 0, MONEY_FROM_DBMONEY, nullptr},
        {"en_US.8859-1", letters30.c_str(), front28.c_str(), "d", "c", ",", 1, MONEY_FROM_DBMONEY, nullptr},
        {"en_US.8859-1", "", "$", "", ".", ",", 1, MONEY_FROM_LOCALE, "$1234.50"},
        {"de_DE.8859-1", nullptr, "", nullptr, ",", ".", 0, MONEY_FROM_LOCALE, nullptr},
        {"de_DE.8859-1", "", "", nullptr, ",", ".", 0, MONEY_FROM_LOCALE, nullptr},
        {"de_DE.8859-1", "$.", "$", "", ".", ",", 1, MONEY_FROM_DBMONEY, "$1234.50"},
        {"de_DE.8859-1", "DM,", "DM", "", ",", ".", 1, MONEY_FROM_DBMONEY, "DM1234,50"},
    };
    for (const ConventionsRow &row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " DBMONEY=" + (row.dbmoney != nullptr ? row.dbmoney : "(unset)"));
        ASSERT_TRUE(useLocale(row.locale, row.dbmoney));
        const local_lconv &lc = *tsn_local_lconv();
        const RirEnvSettings &s = settings();
        EXPECT_EQ(s.money_ready, row.ready);
        EXPECT_STREQ(s.front_symbol, row.front);
        // Without a fixed expectation the symbol must equal the locale's own and must not be
        // empty, or two missing symbols would pass as a match.
        if (row.back != nullptr) {
            EXPECT_STREQ(s.back_symbol, row.back);
        } else {
            EXPECT_STRNE(s.back_symbol, "");
            EXPECT_STREQ(s.back_symbol, lc.currency_symbol);
        }
        EXPECT_STREQ(lc.decimal_point, row.point);
        EXPECT_STREQ(lc.mon_decimal_point, row.point);
        EXPECT_STREQ(lc.thousands_sep, row.thousands);
        EXPECT_EQ(lc.decimal_point_len, 1);
        EXPECT_EQ(lc.decimal_point_width, 1);
        EXPECT_EQ(lc.p_cs_precedes, row.precedes);
        EXPECT_EQ(rfrontlen(), static_cast<int>(std::strlen(row.front)));
        // The default flag is set just for an unset DBMONEY under en_US. An empty string counts as
        // a setting, and de_DE has no default to apply.
        const bool defaulted = (s.defaulted & RIRENV_DEFAULTED(RIRENV_DBMONEY)) != 0;
        EXPECT_EQ(defaulted, row.dbmoney == nullptr && std::strncmp(row.locale, "en_US", 5) == 0);
        if (row.dbmoney != nullptr && *row.dbmoney != '\0') {
            EXPECT_STREQ(s.setting[RIRENV_DBMONEY], row.dbmoney);
            // The back symbol takes precedence as the currency symbol: the 30-letter row has both
            // and must report "d".
            const char *symbol = *s.back_symbol != '\0' ? s.back_symbol : s.front_symbol;
            EXPECT_STREQ(lc.currency_symbol, symbol);
        }
        if (row.money != nullptr) {
            dec_t d;
            ASSERT_EQ(deccvdbl(1234.5, &d), 0);
            char buf[40] = {};
            ASSERT_EQ(tsn_gl_format_money(buf, sizeof buf, &d, nullptr), 0);
            EXPECT_STREQ(buf, row.money);
            dec_t back;
            ASSERT_EQ(tsn_gl_convert_money(&back, buf, nullptr), 0) << buf;
            EXPECT_EQ(deccmp(&d, &back), 0) << buf;
        }
    }
}

TEST_F(NumText, GermanLocaleKeepsItsOwnDecimalSeparatorUnderDbmoney)
{
    // DBMONEY replaces the decimal point in force, but the locale's own ',' must stay available in
    // locale_decimal_point.
    ASSERT_TRUE(useLocale("de_DE.8859-1", "$."));
    const local_lconv &lc = *tsn_local_lconv();
    EXPECT_STREQ(lc.decimal_point, ".");
    EXPECT_STREQ(lc.locale_decimal_point, ",");
    EXPECT_EQ(lc.locale_decimal_point_len, 1);
    EXPECT_EQ(genlcscale(), 2);
}

TEST_F(NumText, MoneyTextBothWays)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    char out[64];
    rmondec("  ", 2, out);
    EXPECT_STREQ(out, "");
    rmondec("$1,234.50", 9, out);
    EXPECT_STREQ(out, "1234.50");
    // Only len bytes are looked at.
    rmondec("$1,234.50", 4, out);
    EXPECT_STREQ(out, "12");
    // The returned pointer is at the terminator: "$1234.50" has 8 characters, hence out + 8.
    char *back = rdecmon("1234.50", out);
    EXPECT_STREQ(out, "$1234.50");
    EXPECT_EQ(back, out + 8);

    ASSERT_TRUE(useLocale("en_US.8859-1", "DM,"));
    // The thousands separators go, but the decimal point stays as the environment writes it, so
    // the result has ',' and not '.'.
    rmondec("DM1.234,50", 10, out);
    EXPECT_STREQ(out, "1234,50");
    // The front symbol is put before the whole text, minus sign included.
    rdecmon("-7,25", out);
    EXPECT_STREQ(out, "DM-7,25");

    ASSERT_TRUE(useLocale("en_US.8859-1", ".EUR"));
    rmondec("1,234.50EUR", 11, out);
    EXPECT_STREQ(out, "1234.50");
    rdecmon("1234.50", out);
    EXPECT_STREQ(out, "1234.50EUR");
}

TEST_F(NumText, MoneyTextRefusals)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    dec_t d;
    ASSERT_EQ(deccvasc("123456789012345678901234567890", 30, &d), 0);
    char small[8];
    // A field too small for even the exponent form: the error word says 9.
    EXPECT_EQ(tsn_gl_format_money(small, 4, &d, nullptr), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    EXPECT_EQ(tsn_gl_format_money(small, 0, &d, nullptr), -1);
    EXPECT_EQ(tsn_gl_convert_money(&d, "$12x", nullptr), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    // A format may hold at most one conversion. "%%" is not counted as one, and a format without a
    // conversion passes too.
    EXPECT_EQ(check_mon_fmt("%n and %%"), 0);
    EXPECT_EQ(check_mon_fmt("no conversion"), 0);
    EXPECT_EQ(check_mon_fmt("%n %i"), -1);
    EXPECT_EQ(tsn_gl_convert_money(&d, "1", "%n %i"), -1);
    // 22 reports a bad format, whereas 9 above reports an amount that does not fit or cannot be
    // read.
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 22);
    EXPECT_EQ(tsn_gl_format_money(small, sizeof small, &d, "%n%n"), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 22);
}

TEST_F(NumText, MoneyByLocaleFormat)
{
    for (const char *locale : {"en_US.8859-1", "de_DE.8859-1", "fr_FR.utf8", "ja_JP.utf8"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(useLocale(locale, nullptr));
        for (const double value : {1234567.25, -0.5, 0.0, -98765.4}) {
            dec_t d;
            ASSERT_EQ(deccvdbl(value, &d), 0);
            double x = 0;
            // gl_mbsfmon takes a double, so the reference text is made from the decimal converted
            // back, and both sides start from the same number.
            ASSERT_EQ(dectodbl(&d, &x), 0);
            for (const char *format : {"%n", "%i", "%=*#10.2n", "Amount: %(n", "%^n"}) {
                char buf[80];
                ASSERT_EQ(tsn_gl_format_money(buf, sizeof buf, &d, format), 0) << value << " " << format;
                char expected[80];
                ASSERT_GE(gl_mbsfmon(CheckRirEnv()->locale, expected, sizeof expected, format, x), 0);
                EXPECT_STREQ(buf, expected);
            }
            // Ungrouped text reads back at the locale's money places.
            char buf[80];
            ASSERT_EQ(tsn_gl_format_money(buf, sizeof buf, &d, "%^n"), 0);
            dec_t back;
            ASSERT_EQ(tsn_gl_convert_money(&back, buf, "%n"), 0) << buf;
            double y = 0;
            ASSERT_EQ(dectodbl(&back, &y), 0);
            // Text rounded to the locale's places can be off by half a unit in the last one.
            // Without decimal places -98765.4 may read back as -98765, which is 0.4 away; with two
            // places the limit is 0.005.
            EXPECT_NEAR(y, x, genlcscale() >= 2 ? 0.005 : 0.5) << buf;
        }
        dec_t d;
        char tiny[4];
        ASSERT_EQ(deccvasc("1234567", 7, &d), 0);
        EXPECT_EQ(tsn_gl_format_money(tiny, sizeof tiny, &d, "%n"), -1);
        EXPECT_EQ(tsn_gl_convert_money(&d, "no amount", "%n"), -1);
    }
}

TEST_F(NumText, SeparatorTranslation)
{
    ASSERT_TRUE(useLocale("en_US.8859-1", "DM,"));
    struct Row {
        const char *text;
        int len;
        int keep;
        int rc;
        const char *result;
    };
    // With keep at 0 a text that is too long may lose its fraction, so "3.25" in 3 becomes "3";
    // with keep at 1 the same text is refused with -1273. An exponent is left as it stands.
    const Row rows[] = {
        {"3.25", 10, 1, 0, "3,25"},
        {"3.25", 3, 0, 0, "3"},    // the fraction gives way
        {"3.25", 3, 1, -1273, nullptr},
        {"1234", 3, 0, -1273, nullptr}, // no fraction to give up
        {"-1.5e+07", 20, 0, 0, "-1,5e+07"},
    };
    for (const Row &row : rows) {
        // rdecstr rewrites its argument in place, so the literal is copied into a writable buffer.
        char text[32];
        std::strcpy(text, row.text);
        EXPECT_EQ(rdecstr(text, row.len, row.keep), row.rc) << row.text;
        if (row.result != nullptr) {
            EXPECT_STREQ(text, row.result) << row.text;
        }
    }
    char out[16];
    EXPECT_EQ(gDecstrtoANSI("1.234,5", out, sizeof out), 0);
    EXPECT_STREQ(out, "1234.5");
    // "12::5" is five characters and needs a sixth byte for the terminator, so 6 is the smallest
    // size that works.
    EXPECT_EQ(gdecimalpoint("12,5", ",", 1, "::", 2, out, 6), 0);
    EXPECT_STREQ(out, "12::5");
    EXPECT_EQ(gdecimalpoint("12,5", ",", 1, "::", 2, out, 5), -1273); // no room for the terminator
    // The size limit holds even when the text has no separator to replace.
    EXPECT_EQ(gdecimalpoint("123456", ",", 1, ".", 1, out, 4), -1273);

    ASSERT_TRUE(useLocale("en_US.8859-1", nullptr));
    char plain[] = "3.25";
    EXPECT_EQ(rdecstr(plain, 1, 0), 0); // the separator is '.' already: nothing to do
    EXPECT_STREQ(plain, "3.25");
}

TEST_F(NumText, MultibyteLocaleConventions)
{
    ASSERT_TRUE(useLocale("ja_JP.utf8", nullptr));
    const local_lconv &lc = *tsn_local_lconv();
    EXPECT_EQ(settings().money_ready, MONEY_FROM_LOCALE);
    EXPECT_STREQ(lc.decimal_point, ".");
    EXPECT_EQ(lc.decimal_point_len, 1);
    // The yen sign is two bytes in UTF-8 and stands before the amount.
    EXPECT_STREQ(settings().front_symbol, lc.currency_symbol);
    // rfrontlen counts bytes, so the single yen character gives more than 1.
    EXPECT_GT(rfrontlen(), 1);
    dec_t d;
    ASSERT_EQ(deccvasc("1234", 4, &d), 0);
    char buf[40];
    ASSERT_EQ(tsn_gl_format_money(buf, sizeof buf, &d, nullptr), 0);
    // The yen has no decimal places here, so the text ends at "1234" where the dollar would add
    // ".00".
    EXPECT_EQ(std::string(buf), std::string(lc.currency_symbol) + "1234");
    dec_t back;
    ASSERT_EQ(tsn_gl_convert_money(&back, buf, nullptr), 0);
    EXPECT_EQ(deccmp(&d, &back), 0);
}

} // namespace
