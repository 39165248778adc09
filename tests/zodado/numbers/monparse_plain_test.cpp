// The lone money directive read from plain bytes against the general reader (wide copies of the text and
// the format) on the same call: the same end, value, error word and errno, over amounts the formatter wrote
// in every sign layout and with every flag, those texts cut, doubled and spaced, loose pieces (signs,
// points, separators, symbols, parentheses, exponents, bytes outside the code set), the locale's signs and
// symbols around zero and other amounts, digit runs of every shape between separators, the formats it takes
// and the ones it leaves, in hand-set and generated locales. Where it declines it must read no argument and
// change nothing.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "tests/zodado/number_format_paths.h"
#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"

namespace {

constexpr double kUnstored = -777.25;

struct Outcome {
    long end; // offset of the end in the input, -1 for a failed read
    int error;
    int errnoValue;
    uint64_t bits;
    bool operator==(const Outcome &o) const
    {
        return end == o.end && error == o.error && errnoValue == o.errnoValue && bits == o.bits;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    double v = 0;
    std::memcpy(&v, &o.bits, sizeof v);
    return os << "end " << o.end << " error " << o.error << " errno " << o.errnoValue << " value " << v;
}

template <typename Read>
Outcome outcomeOf(gl_locale_obj *loc, const std::string &input, int errorBefore, Read read)
{
    double value = kUnstored;
    *_gl_ext_errno(loc) = errorBefore;
    errno = EDOM;
    const char *end = read(&value);
    Outcome o{end == nullptr ? -1 : static_cast<long>(end - input.c_str()), *_gl_ext_errno(loc), errno, 0};
    std::memcpy(&o.bits, &value, sizeof value);
    return o;
}

void expectSame(gl_locale_obj *loc, const std::string &input, const char *format)
{
    for (int errorBefore : {0, 12345}) {
        const Outcome road = outcomeOf(loc, input, errorBefore, [&](double *v) {
            return gl_mbspmon(loc, input.c_str(), format, v);
        });
        const Outcome general = outcomeOf(loc, input, errorBefore, [&](double *v) {
            return generalMoneyRead(loc, input.c_str(), format, v);
        });
        ASSERT_EQ(road, general) << format << " of \"" << input << "\"";
        double value = kUnstored;
        *_gl_ext_errno(loc) = errorBefore;
        if (!plainMoneyRead(loc, input.c_str(), format, &value).taken) {
            ASSERT_EQ(value, kUnstored) << "declined but stored: " << format << " " << input;
            ASSERT_EQ(*_gl_ext_errno(loc), errorBefore);
        }
    }
}

const char *const kTakenFormats[] = {"%n", "%i", "%'n", "%'i", "%''n"};
const char *const kLeftFormats[] = {"%5n", "%-n", "%0n", "%.2n", "x%n", "%n ", " %n", "%%%n", "%f", "%", "%+n", "%1$n",
                                   "\xE2\x82\xAC", "%\xC3\xA9", "\xA0%n"};

// Texts of amounts as the formatter writes them (every flag), then cut, doubled, spaced and mixed with
// loose pieces.
std::vector<std::string> texts(gl_locale_obj *loc, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> out = {"", " ", "-", "+", "()", "1", "-1", "(1)", "1e5", "1,234.5", "1.234,5",
                                    "  $ 12", "$-12", "12-", "-$1,2,3", "\xA0" "12", "1\xB7" "5", "\xC3\xA9",
                                    "\xE2\x82\xAC.%%.%%n\n"};
    // Numbers at the edges of the one-division conversion and of the work areas: digits beyond an exact
    // double, powers beyond an exact one, exponents, out of range and subnormal values, grouped runs past the
    // grouping limit, and forms without a digit.
    const std::string many(300, '7'), manyGrouped = [] {
        std::string t = "1";
        for (int i = 0; i < 90; ++i)
            t += ",234";
        return t;
    }();
    for (const std::string &t :
         {std::string("9007199254740992"), std::string("9007199254740993"), std::string("18446744073709551616"),
          std::string("1234567890123456789.5"), std::string("0.0000000000000000000001"),
          std::string("0.00000000000000000000001"), std::string("1e400"), std::string("-1e-400"),
          std::string("4.9e-324"), std::string("2.5e-310"), std::string("1.5e5e5"), std::string("-0"),
          std::string("-0.00"), std::string("."), std::string("-."), std::string(".5"), std::string("-.5e3"),
          std::string("5."), std::string(",234.5"), std::string("12,34"), std::string("1,234,"),
          std::string("1,,234"), std::string("1,2345"), std::string("-$0,001.00"), many, "1." + many,
          many + ".5", manyGrouped, "$" + manyGrouped + ".25", "-" + manyGrouped})
        out.push_back(t);
    std::vector<std::string> pieces = {"0", "7", "12", "345", "1,234", ".", ",", " ", "-", "+", "(", ")", "$",
                                       "USD ", "e", "E-", "\t", "\xA0", "\xAD", "x"};
    for (const char *s : {loc->currency_symbol, loc->int_curr_symbol, loc->mon_decimal_point, loc->mon_thousands_sep,
                          loc->negative_sign, loc->positive_sign})
        if (s != nullptr && *s != '\0')
            pieces.emplace_back(s);
    const double amounts[] = {0.0, 1.5, -1.5, 1234567.891, -1234567.891, 0.004, -0.004, 1e15, -99.995};
    for (const char *f : {"%n", "%i", "%!n", "%(n", "%+n", "%^n", "%.0n", "%.4i", "%#8n", "%=*#8n", "%-14n"}) {
        for (double a : amounts) {
            char written[256];
            if (gl_mbsfmon(loc, written, sizeof written, f, a) < 0)
                continue;
            const std::string text = written;
            out.push_back(text);
            out.push_back(text.substr(0, text.size() / 2));
            out.push_back(text + text);
            out.push_back(" " + text + " ");
        }
    }
    // Signs, symbols and parentheses around zero and other amounts, where the positive layout can hold a
    // negative text (a zero read with its sign) and where either layout's first bytes fail, are read once
    // with the layout chosen from the first bytes and once by trying both.
    const auto locale = [](const char *s, const char *otherwise) { return std::string(s != nullptr ? s : otherwise); };
    const std::string negative = locale(loc->negative_sign, "-"), positive = locale(loc->positive_sign, "+"),
                      symbol = locale(loc->currency_symbol, "$"), international = locale(loc->int_curr_symbol, "USD "),
                      point = locale(loc->mon_decimal_point, ".");
    const std::string heads[] = {"",
                                 negative,
                                 positive,
                                 "-",
                                 "+",
                                 "(",
                                 " ",
                                 symbol,
                                 international,
                                 negative + symbol,
                                 symbol + negative,
                                 negative + " " + symbol,
                                 "(" + symbol,
                                 negative + negative,
                                 symbol + " " + negative + " "};
    const std::string bodies[] = {"0",  "0" + point + "00", "00",  "1" + point + "50", point + "00",
                                  "",   "-0",               "+0",  "-12",             "-1e400"};
    const std::string tails[] = {"", negative, positive, ")", " " + symbol, symbol, " ", "-", " " + negative};
    for (const std::string &head : heads)
        for (const std::string &body : bodies)
            for (const std::string &tail : tails)
                out.push_back(head + body + tail);
    // Digit runs of every shape between the locale's separators, for rules of one size and of several.
    const std::string separator = locale(loc->mon_thousands_sep, ",");
    const std::vector<std::vector<std::string>> shapes = {
        {"1", "234", "567"}, {"12", "34", "567"}, {"1", "23", "45", "678"}, {"1234", "567"}, {"", "234"},
        {"1", "2", "3"},     {"123", "4567"},     {"12", "345", "67"},       {"9", "8765"},  {"1", "234", "56", "789"}};
    for (const std::vector<std::string> &runs : shapes) {
        std::string digits = runs[0];
        for (size_t i = 1; i < runs.size(); ++i)
            digits += separator + runs[i];
        out.push_back(digits);
        out.push_back(negative + symbol + digits + point + "25");
    }
    // Groups of the usual size cut off or broken at each byte (a non-digit, a digit, the terminator), chains
    // of groups to past the most separators the usual amount holds, fractions to past 19 digits in all, and
    // digit runs of every length to past 19 starting at every alignment (the white space before is skipped).
    const std::string twoGroups = "1" + separator + "234" + separator + "567";
    for (size_t at = 1; at <= twoGroups.size(); ++at) {
        out.push_back(twoGroups.substr(0, at));
        for (const char odd : {'x', '7', ' '}) {
            std::string broken = twoGroups;
            if (at < broken.size())
                broken[at] = odd;
            out.push_back(broken + point + "5");
        }
    }
    for (const std::string group : {"8", "876"})
        for (std::string chain = "9"; chain.size() < 24 * (separator.size() + group.size()); chain += separator + group)
            out.push_back(chain + point + "5");
    for (std::string fraction; fraction.size() <= 20; fraction += "3") {
        out.push_back("12" + point + fraction);
        out.push_back("1" + separator + "234" + separator + "567" + separator + "890" + point + fraction);
    }
    for (std::string run = "8"; run.size() <= 21; run += static_cast<char>('0' + run.size() % 10))
        for (size_t space = 0; space < 8; ++space)
            out.push_back(std::string(space, ' ') + run + (space % 2 == 0 ? "" : point + "1"));
    for (int round = 0; round < 120; ++round) {
        std::string text;
        for (unsigned n = 1 + rng() % 6; n > 0; --n)
            text += pieces[rng() % pieces.size()];
        out.push_back(text);
    }
    return out;
}

void compareEverything(gl_locale_obj *loc, unsigned seed)
{
    for (const std::string &text : texts(loc, seed)) {
        for (const char *format : kTakenFormats)
            ASSERT_NO_FATAL_FAILURE(expectSame(loc, text, format));
        for (const char *format : kLeftFormats)
            ASSERT_NO_FATAL_FAILURE(expectSame(loc, text, format));
    }
}

TEST(MoneyPlainRead, SameAsTheGeneralReaderInHandSetLocales)
{
    std::mt19937 rng(54);
    const std::array<int, 6> layouts[] = {{1, 0, 1, 1, 0, 1}, {0, 1, 0, 0, 2, 0}, {1, 2, 2, 0, 1, 3},
                                          {0, 0, 3, 1, 1, 4}, {1, 1, 4, 1, 2, 2}, {2, 5, 9, 1, 0, 1}};
    for (const HandSet &h : kHandSetConventions) {
        NumberLocale nl;
        const std::array<int, 6> &layout = layouts[rng() % std::size(layouts)];
        nl.monetary(h.point, h.separator, h.groups).signs(h.negative, h.positive).money("$", "USD ", 2, layout);
        SCOPED_TRACE(std::string("point \"") + h.point + "\" separator \"" + h.separator + "\" sign \"" + h.negative +
                     "\"");
        ASSERT_NO_FATAL_FAILURE(compareEverything(nl.get(), 7));
    }
}

// Points and separators that meet the digit reader's corners: a separator that is a digit or an exponent
// letter, a point that is one, a point equal to the separator, a separator of two bytes, none at all, a point
// too long to hold, and groups of one or of no size.
TEST(MoneyPlainRead, SameAsTheGeneralReaderWhereThePointAndSeparatorMislead)
{
    const HandSet corners[] = {
        {".", "1", {3}, "-", ""},  {".", "e", {3}, "-", ""},   {"e", ",", {3}, "-", ""},  {",", ",", {3}, "-", ""},
        {".", ",,", {3}, "-", ""}, {".", "", {3}, "-", ""},    {"..................", ",", {3}, "-", ""},
        {".", ",", {1, 1}, "", ""}, {".", ",", {3, 0}, "-", "+"}, {".", "-", {2}, "-", ""},  {"-", ",", {3}, "-", ""},
    };
    for (const HandSet &h : corners) {
        NumberLocale nl;
        nl.monetary(h.point, h.separator, h.groups).signs(h.negative, h.positive).money("$", "USD ", 2);
        SCOPED_TRACE(std::string("point \"") + h.point + "\" separator \"" + h.separator + "\"");
        ASSERT_NO_FATAL_FAILURE(compareEverything(nl.get(), 3));
    }
}

// The plain reader must actually take the usual formats, or the comparisons above only test the general one.
TEST(MoneyPlainRead, TakesTheUsualFormats)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    for (const char *format : kTakenFormats) {
        double value = 0;
        const bool international = std::strchr(format, 'i') != nullptr;
        const gl::mon::PlainRead read =
            plainMoneyRead(loc, international ? "-USD 1,234.50" : "-$1,234.50", format, &value);
        ASSERT_TRUE(read.taken) << format;
        ASSERT_NE(read.end, nullptr) << format;
    }
    double value = 0;
    ASSERT_NE(gl_mbspmon(loc, "-$1,234.50", "%'n", &value), nullptr);
    EXPECT_EQ(value, -1234.5);
}

class MoneyPlainReadGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(MoneyPlainReadGenerated, SameAsTheGeneralReader)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr) << GetParam().locale;
    compareEverything(loaded.loc, 11);
}

INSTANTIATE_TEST_SUITE_P(Locales, MoneyPlainReadGenerated, ::testing::ValuesIn(loctext::kNumberLocales),
                         loctext::parameterName);

} // namespace
