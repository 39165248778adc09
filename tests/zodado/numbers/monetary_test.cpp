// Money as text: amounts written under a locale's monetary conventions (digits, rounding, grouping, fill,
// alignment, sign and currency layouts), read back under the same conventions, and errors and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"

namespace {

// The conventions of a US locale: "$", "USD ", '.', ',', groups of 3, two fraction digits, sign '-' before
// the currency symbol, which precedes the digits without a space.
std::string money(gl_locale_obj *loc, const char *format, double amount, int size = 128)
{
    // Filling the area with a nonzero byte means the terminator found below has to come from the
    // formatter. The returned count must equal the text length without that terminator.
    std::vector<char> out(static_cast<size_t>(size), '\x7f');
    const int n = gl_mbsfmon(loc, out.data(), size, format, amount);
    // A failure comes back as text, such as "error 14", so one string comparison covers both the
    // output and the error word.
    if (n < 0)
        return "error " + std::to_string(loc->error);
    EXPECT_EQ(static_cast<size_t>(n), std::string(out.data()).size()) << format;
    return out.data();
}

TEST(MoneyFormat, DirectivesUnderUsConventions)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // With "%=*#5n", 12.5 gives " $****12.50": five digit positions and their one separator make
    // six columns, 12 fills two and the fill character the other four. The leading space holds the
    // column that '-' takes for -12.5. Rounding goes half away from zero, so 2.5 under "%.0n" is
    // "$3". The 0.995 row fixes rounding by the decimal digits, since the double itself lies
    // slightly below 0.995 and its exact value would round to 0.99. The "%.8n" row expects
    // rounding to 1.123457 and then two zeros.
    struct Case {
        const char *format;
        double amount;
        const char *expected;
    } cases[] = {
        {"%n", 1234.567, "$1,234.57"},
        {"%n", -1234.567, "-$1,234.57"},
        {"%.0n", 2.5, "$3"},
        {"%.0n", 0.4, "$0"},
        {"%^n", 1234567, "$1234567.00"},
        {"%!n", 1234567, "1,234,567.00"},
        {"%(n", -5, "($5.00)"},
        {"%(n", 5, "$5.00"},
        {"%=*#5n", 12.5, " $****12.50"},
        {"%=*#5n", -12.5, "-$****12.50"},
        {"%#5n", 12.5, " $    12.50"},
        {"%#2n", 123456.5, " $123,456.50"},
        {"%12n", 1.5, "       $1.50"},
        {"%-12n", 1.5, "$1.50       "},
        {"%i", 1, "USD 1.00"},
        {"%n", 999.996, "$1,000.00"},
        {"%n", 0.995, "$1.00"},
        {"%.8n", 1.123456789, "$1.12345700"},
        {"%n", 0, "$0.00"},
        {"%n", 1e20, "$100,000,000,000,000,000,000.00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(money(loc, c.format, c.amount), c.expected) << c.format << " " << c.amount;
    }
    char out[64];
    // "%%" takes no argument, so -2.25 belongs to the second directive. The count 17 is 7 for each
    // bracketed amount plus 3 for " % ".
    ASSERT_EQ(gl_mbsfmon(loc, out, sizeof out, "[%n] %% [%.1n]", 1.0, -2.25), 17);
    EXPECT_STREQ(out, "[$1.00] % [-$2.3]");
    // An empty format counts as success: it returns 0 and still writes the terminator.
    ASSERT_EQ(gl_mbsfmon(loc, out, sizeof out, ""), 0);
    EXPECT_STREQ(out, "");
}

TEST(MoneyFormat, ErrorsAndLimits)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // An unknown directive and a format that ends right after '%' both give error 20, while error
    // 14 below stands for text that does not fit.
    EXPECT_EQ(money(loc, "%x", 1), "error 20");
    EXPECT_EQ(money(loc, "%", 1), "error 20");
    EXPECT_EQ(money(loc, "%n", 1234.5, 5), "error 14");
    EXPECT_EQ(money(loc, "%n", 1234.5, 10), "$1,234.50"); // exactly the text and its terminator
    EXPECT_EQ(money(loc, "%n", 1234.5, 9), "error 14");
    // Literal text obeys the same limit as amounts: "ab" needs three bytes with its terminator.
    EXPECT_EQ(money(loc, "ab", 0, 2), "error 14");
    // A huge precision or width is reported as lack of room, the same as an area that is too
    // short.
    EXPECT_EQ(money(loc, "%.16777216n", 1), "error 14");
    EXPECT_EQ(money(loc, "%99999999n", 1), "error 14");

    // What was written before the failing directive stays in the output.
    char out[32];
    EXPECT_EQ(gl_mbsfmon(loc, out, sizeof out, "<%n|%q", 1.0, 2.0), -1);
    EXPECT_EQ(loc->error, 20);
    EXPECT_STREQ(out, "<$1.00|");
    gl_wchar wout[4];
    const gl_wchar wformat[] = {'%', 'n', 0};
    // "$1.00" needs six wide characters with its terminator and has room for four, so the call
    // fails and leaves an empty string.
    EXPECT_EQ(gl_wcsfmon(loc, wout, 4, wformat, 1.0), -1);
    EXPECT_EQ(loc->error, 14);
    EXPECT_EQ(wout[0], 0u);
    EXPECT_EQ(gl_wcsfmon(loc, wout, 0, wformat, 1.0), -1);

    // A character without a form in the code set ends the text there, terminated.
    const gl_wchar euro[] = {0x20AC, 0};
    // The field now points at a local array, so it is set back to null before the next call
    // formats with "$" again.
    loc->currency_symbol_w = const_cast<gl_wchar *>(euro);
    // The area still holds the text of the earlier call, so it is overwritten to prove that the
    // terminator after "<" is new.
    std::fill(std::begin(out), std::end(out), '\x7f');
    EXPECT_EQ(gl_mbsfmon(loc, out, sizeof out, "<%n", 1.5), -1);
    EXPECT_EQ(loc->error, 1);
    EXPECT_STREQ(out, "<");
    loc->currency_symbol_w = nullptr;

    // A fill character the single-byte classes cannot test leaves no error behind a call that succeeds.
    const gl_wchar wideFill[] = {'%', '=', 0x2603, '#', '3', 'n', 0};
    gl_wchar filled[32];
    // The failed call above left 1 in the error word, and it has to be cleared for the check after
    // the next call to mean anything.
    loc->error = 0;
    EXPECT_EQ(gl_wcsfmon(loc, filled, 32, wideFill, 1.5), 8); // " $" two fill characters "1.50"
    EXPECT_EQ(loc->error, 0);
    EXPECT_EQ(filled[2], 0x2603u);
}

TEST(MoneyFormat, VeryLargeAmountsAndWidthsGrowTheirBuffers)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    std::vector<char> out(2000);
    // 1e300 has 301 digits before the decimal point, so with "$" the text is 302 characters long.
    ASSERT_GT(gl_mbsfmon(loc, out.data(), 2000, "%^.0n", 1e300), 300);
    EXPECT_EQ(std::string(out.data()).substr(0, 6), "$10000");
    ASSERT_EQ(gl_mbsfmon(loc, out.data(), 2000, "%400n", 1.0), 400);
    EXPECT_EQ(std::string(out.data()).substr(395), "$1.00");
    // The 303 characters are "$0." and 300 fraction digits.
    ASSERT_EQ(gl_mbsfmon(loc, out.data(), 2000, "%.300n", 0.5), 303);
    // 300 digit positions in groups of three bring 99 separators, and the fill covers those
    // columns too, which takes the length past 390.
    ASSERT_GT(gl_mbsfmon(loc, out.data(), 2000, "%#300n", 1.0), 390);
    // Infinities keep the sign and symbol of the layout but get no fraction digits, and NaN is
    // written without a sign.
    EXPECT_EQ(money(loc, "%n", INFINITY), "$Inf");
    EXPECT_EQ(money(loc, "%n", -INFINITY), "-$Inf");
    EXPECT_EQ(money(loc, "%n", NAN), "$NaN");
}

// Every sign position, separation and currency side, with the sign strings "+" and "-". Where negative
// amounts take parentheses (sign position 0), positive ones take the sign before the amount.
struct LayoutCase {
    // These values go into the locale for both signs: whether the symbol comes before the digits,
    // how a space separates the parts, and where the sign stands.
    int csPrecedes, sepBySpace, signPosn;
    const char *positive; // %+n of 1.5
    const char *negative; // %n of -1.5
};

// Separation 1 puts the space between the digits and the symbol, or the symbol together with its
// sign, as in "$- 1.50". Separation 2 puts it between sign and symbol, and just where the two
// touch: {1, 2, 1} gives "- $1.50", but {1, 2, 2} gives "$1.50-" because the digits stand between
// them.
constexpr LayoutCase kLayouts[] = {
    {1, 0, 0, "+$1.50", "($1.50)"},    {1, 1, 0, "+$ 1.50", "($ 1.50)"},  {1, 2, 0, "+ $1.50", "($1.50)"},
    {1, 0, 1, "+$1.50", "-$1.50"},     {1, 1, 1, "+$ 1.50", "-$ 1.50"},   {1, 2, 1, "+ $1.50", "- $1.50"},
    {1, 0, 2, "$1.50+", "$1.50-"},     {1, 1, 2, "$ 1.50+", "$ 1.50-"},   {1, 2, 2, "$1.50+", "$1.50-"},
    {1, 0, 3, "+$1.50", "-$1.50"},     {1, 1, 3, "+$ 1.50", "-$ 1.50"},   {1, 2, 3, "+ $1.50", "- $1.50"},
    {1, 0, 4, "$+1.50", "$-1.50"},     {1, 1, 4, "$+ 1.50", "$- 1.50"},   {1, 2, 4, "$ +1.50", "$ -1.50"},
    {0, 0, 0, "+1.50$", "(1.50$)"},    {0, 1, 0, "+1.50 $", "(1.50 $)"},  {0, 2, 0, "+1.50$", "(1.50$)"},
    {0, 0, 1, "+1.50$", "-1.50$"},     {0, 1, 1, "+1.50 $", "-1.50 $"},   {0, 2, 1, "+1.50$", "-1.50$"},
    {0, 0, 2, "1.50$+", "1.50$-"},     {0, 1, 2, "1.50 $+", "1.50 $-"},   {0, 2, 2, "1.50$ +", "1.50$ -"},
    {0, 0, 3, "1.50+$", "1.50-$"},     {0, 1, 3, "1.50 +$", "1.50 -$"},   {0, 2, 3, "1.50+ $", "1.50- $"},
    {0, 0, 4, "1.50$+", "1.50$-"},     {0, 1, 4, "1.50 $+", "1.50 $-"},   {0, 2, 4, "1.50$ +", "1.50$ -"},
};

TEST(MoneyLayouts, EveryCombinationWritesAndReadsBack)
{
    for (const LayoutCase &c : kLayouts) {
        NumberLocale nl;
        // The first three layout values apply to positive amounts and the last three to negative
        // ones.
        nl.signs("-", "+").money("$", "USD ", 2, {c.csPrecedes, c.sepBySpace, c.signPosn == 0 ? 1 : c.signPosn,
                                                  c.csPrecedes, c.sepBySpace, c.signPosn});
        gl_locale_obj *loc = nl.get();
        const std::string where = std::to_string(c.csPrecedes) + std::to_string(c.sepBySpace) +
                                  std::to_string(c.signPosn);
        const std::string positive = money(loc, "%+n", 1.5), negative = money(loc, "%n", -1.5);
        EXPECT_EQ(positive, c.positive) << where;
        EXPECT_EQ(negative, c.negative) << where;
        for (const auto &[text, amount] : {std::pair{negative, -1.5}, std::pair{positive, 1.5}}) {
            double read = 0;
            // The same "%n" reads both signs, so the reader has to find the matching layout from
            // the text itself.
            char *end = gl_mbspmon(loc, text.c_str(), "%n", &read);
            ASSERT_NE(end, nullptr) << where << " " << text << " error " << loc->error;
            EXPECT_EQ(read, amount) << where << " " << text;
            // Checking the end matters for trailing parts: a reader that stopped before the last
            // sign or symbol of "1.50$-" would leave bytes behind.
            EXPECT_EQ(*end, '\0') << where << " " << text;
        }
    }
}

TEST(MoneyLayouts, AmountsWithoutTheirSymbolReadBack)
{
    for (const LayoutCase &c : kLayouts) {
        NumberLocale nl;
        nl.signs("-", "+").money("$", "USD ", 2, {c.csPrecedes, c.sepBySpace, c.signPosn == 0 ? 1 : c.signPosn,
                                                  c.csPrecedes, c.sepBySpace, c.signPosn});
        gl_locale_obj *loc = nl.get();
        const std::string where = std::to_string(c.csPrecedes) + std::to_string(c.sepBySpace) +
                                  std::to_string(c.signPosn);
        // '!' leaves out the symbol, which "%n" must then accept as missing. The positive amount
        // also needs '+', or its text would carry no sign to read back.
        for (const auto &[format, amount] : {std::pair{"%!n", -1.5}, std::pair{"%!+n", 1.5}}) {
            const std::string text = money(loc, format, amount);
            double read = 0;
            char *end = gl_mbspmon(loc, text.c_str(), "%n", &read);
            ASSERT_NE(end, nullptr) << where << " " << text << " error " << loc->error;
            EXPECT_EQ(read, amount) << where << " " << text;
            EXPECT_EQ(*end, '\0') << where << " " << text;
        }
    }
}

TEST(MoneyLayouts, ConventionsWithoutALayoutKeepSignAndDigits)
{
    NumberLocale nl;
    // All six layout values and the fraction digits are 127 here, and the sign strings are empty.
    // The formatter is still expected to write two fraction digits and to mark a negative amount
    // with '-'.
    nl.signs("", "").money("", "", 127, {127, 127, 127, 127, 127, 127});
    gl_locale_obj *loc = nl.get();
    EXPECT_EQ(money(loc, "%n", -1234.5), "-1,234.50");
    EXPECT_EQ(money(loc, "%n", 3), "3.00");
    double read = 0;
    // The input has no separators because "%n" without the ' flag stops reading at the first one.
    ASSERT_NE(gl_mbspmon(loc, "-1234.50", "%n", &read), nullptr);
    EXPECT_EQ(read, -1234.5);
}

TEST(MoneyParse, AmountsLiteralsAndErrors)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    // The ' flag decides whether separators are read: "$1,234.57" gives 1234.57 over 9 bytes with
    // it, and 1 over 2 bytes without. Skipped white space counts as consumed, and "%5n" stops
    // after "$12.5". Error 9 means the text holds no amount; error 22 means a literal that does
    // not match or a directive the reader does not know.
    struct Case {
        const char *input;
        const char *format;
        double amount;   // stored amount
        int consumed;    // bytes passed, or -1 for NULL
        int error;       // the error word on NULL
    } cases[] = {
        {"$1,234.57", "%'n", 1234.57, 9, 0},
        {"$1,234.57", "%n", 1, 2, 0},
        {"-$5.00", "%n", -5, 6, 0},
        {"5.00", "%n", 5, 4, 0},
        {"  $7.25 rest", "%n", 7.25, 7, 0},
        {"USD 12.00", "%i", 12, 9, 0},
        {"$abc", "%n", 0, -1, 9},
        {"", "%n", 0, -1, 9},
        {"%$1.00", "%%%n", 1, 6, 0},
        {"#$1.00", "%%%n", 0, -1, 22},
        {"$1.00", "%x", 0, -1, 22},
        {"$1.00", "%", 0, -1, 22},
        {"$12.50 USD", "%5n", 12.5, 5, 0},
        {"2147483647", "%n", 2147483647.0, 10, 0},
        {"[$3.00]", "[%n]", 3, 7, 0},
        {"[$3.00}", "[%n]", 3, -1, 22},
        {"$1.00", "%.x", 0, -1, 22},
    };
    for (const Case &c : cases) {
        double read = 0;
        // Clearing the error word keeps a value left by an earlier row from satisfying the check
        // of this one.
        loc->error = 0;
        const char *end = gl_mbspmon(loc, c.input, c.format, &read);
        const std::string what = std::string(c.input) + " with " + c.format;
        if (c.consumed < 0) {
            EXPECT_EQ(end, nullptr) << what;
            EXPECT_EQ(loc->error, c.error) << what;
            // On failure the stored amount is not compared, so the amounts in those rows have no
            // effect.
            continue;
        }
        ASSERT_NE(end, nullptr) << what << " error " << loc->error;
        EXPECT_EQ(end - c.input, c.consumed) << what;
        EXPECT_DOUBLE_EQ(read, c.amount) << what;
    }
}

TEST(MoneyParse, SeveralAmountsAndSignsThatAreMissing)
{
    NumberLocale nl;
    nl.signs("-", "+").money("$", "USD ", 2, {1, 0, 1, 1, 0, 1});
    gl_locale_obj *loc = nl.get();
    double a = 0, b = 0, c = 0;
    const char *input = "+$1.00 -$2.50 $3.25";
    const char *end = gl_mbspmon(loc, input, "%n %n %n", &a, &b, &c);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(a, 1.0);
    EXPECT_EQ(b, -2.5);
    EXPECT_EQ(c, 3.25); // without the positive sign string, the amount still reads and the format goes on

    // The wide form returns the wide position.
    const gl_wchar wide[] = {'$', '9', '.', '5', ' ', 'x', 0};
    const gl_wchar wformat[] = {'%', 'n', 0};
    gl_wchar *wend = gl_wcspmon(loc, wide, wformat, &a);
    ASSERT_NE(wend, nullptr);
    // The distance counts wide characters: "$9.5" is four, and the space after it is not consumed.
    EXPECT_EQ(wend - wide, 4);
    EXPECT_EQ(a, 9.5);
}

// Amounts written under a format read back to the same amount at the format's precision.
TEST(MoneyRoundTrip, GeneratedAmountsUnderSeveralConventions)
{
    // The layout has the positive values first and the negative ones after, so the two signs can
    // differ, as in the "Fr." row. The row with a space as separator also has a space before its
    // symbol, so the reader must tell the two apart.
    struct Conventions {
        const char *point, *separator, *currency, *negative, *positive;
        std::array<int, 6> layout;
    } conventions[] = {
        {".", ",", "$", "-", "", {1, 0, 1, 1, 0, 1}},
        {",", ".", "EUR", "-", "", {0, 1, 1, 0, 1, 1}},
        {",", " ", "EUR", "-", "", {0, 1, 1, 0, 1, 1}},
        {".", ",", "\\", "-", "", {1, 0, 1, 1, 0, 4}},
        {".", "'", "Fr.", "-", "", {1, 1, 4, 1, 1, 2}},
        {".", ",", "$", "-", "", {1, 0, 1, 1, 0, 0}},
        {"", ",", "$", "-", "", {1, 0, 1, 1, 0, 1}}, // no decimal point: '.' both ways
    };
    for (const Conventions &cv : conventions) {
        NumberLocale nl;
        nl.monetary(cv.point, cv.separator, {3}).signs(cv.negative, cv.positive).money(cv.currency, "XXX ", 2, cv.layout);
        gl_locale_obj *loc = nl.get();
        // The fixed seed gives the same amounts under every convention and in every run; the
        // unsigned arithmetic below wraps by definition.
        unsigned seed = 17;
        for (int i = 0; i < 2000; ++i) {
            seed = seed * 1103515245u + 12345u;
            const long long cents = static_cast<long long>(seed % 2000000000u) - 1000000000LL;
            // Every third amount keeps the full range, up to 10,000,000.00 either way. The others
            // lose two digits by integer division first, so 123456789 becomes 1234567 and then
            // 12345.67, which varies the number of groups.
            const double amount = static_cast<double>(cents / (i % 3 == 0 ? 1 : 100)) / 100.0;
            char out[64];
            ASSERT_GT(gl_mbsfmon(loc, out, sizeof out, "%n", amount), 0);
            double read = 0;
            // The ' flag is needed here because the formatter groups the digits.
            const char *end = gl_mbspmon(loc, out, "%'n", &read);
            ASSERT_NE(end, nullptr) << out << " error " << loc->error;
            EXPECT_EQ(*end, '\0') << out;
            // The tolerance is less than half a cent, so an amount that is off by one cent fails.
            EXPECT_NEAR(read, amount, 0.004) << out;
        }
    }
}

} // namespace
