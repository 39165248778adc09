// The lone money directive written straight to bytes against the general formatter (wide text, the C
// library's digits) on the same call: the same return, error word and bytes of the whole area, over random
// and chosen amounts (ties of rounding, carries into a new digit, tiny, huge, NaN and infinities), every sign
// layout and the values no layout lists, fraction digits the locale gives or not, the formats it takes and
// the ones it leaves, areas too small, and the conventions of hand-set and generated locales.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "tests/zodado/number_format_paths.h"
#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"

namespace {

constexpr int kArea = 2048;

struct Outcome {
    int returned;
    int error;
    std::string area;
    bool operator==(const Outcome &o) const
    {
        return returned == o.returned && error == o.error && area == o.area;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    const size_t end = o.area.find('~');
    return os << o.returned << " error " << o.error << " \"" << o.area.substr(0, end) << "\"";
}

template <typename Write>
Outcome outcomeOf(gl_locale_obj *loc, int size, Write write)
{
    std::string area(kArea, '~');
    *_gl_ext_errno(loc) = 12345;
    const int n = write(area.data(), size);
    return {n, *_gl_ext_errno(loc), area};
}

void expectSame(gl_locale_obj *loc, const char *format, double amount, int size = kArea)
{
    const Outcome road = outcomeOf(loc, size, [&](char *out, int s) { return gl_mbsfmon(loc, out, s, format, amount); });
    const Outcome old = outcomeOf(loc, size, [&](char *out, int s) { return generalMoney(loc, out, s, format, amount); });
    ASSERT_EQ(road, old) << format << " of " << amount << " (" << std::hexfloat << amount << ") in " << size;
}

const char *const kTakenFormats[] = {"%n",  "%i",   "%!n",  "%(n",   "%+n",    "%^n",    "%.0n",  "%.3i",
                                     "%.n", "%!(n", "%+^i", "%(+!n", "%.10n", "%.64n", "%^^.1n", "%.00n"};
const char *const kLeftFormats[] = {"%10n",  "%-n",   "%#5n",   "%=*#5n", "x%n",  "%nx",   "%n%n", "%%%n",
                                    "%.65n", "%f",    "%",      "%.n%",   "%-12.2i", "%=0#3.1n", "%.-2n", "%N"};

std::vector<double> amounts()
{
    std::vector<double> v = {0.0,     -0.0,       0.5,        1.5,        2.5,    -2.5,    0.125,   0.375,
                             0.005,   0.015,      0.045,      999.995,    9.999999, -9.9999999, 99.995, -99.995,
                             1234567.891, -1234567.891, 1e15, 1e22, -1e23, 123456789012345678.0, DBL_MAX,
                             -DBL_MAX, DBL_MIN, -DBL_MIN, std::numeric_limits<double>::denorm_min(), 1e-7,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    std::mt19937_64 rng(54);
    for (int i = 0; i < 150; ++i) {
        const long long cents = static_cast<long long>(rng() % 2000000000001ULL) - 1000000000000LL;
        v.push_back(static_cast<double>(cents) / 100.0);
        v.push_back((static_cast<double>(static_cast<long long>(rng() % 2000001) - 1000000) + 0.5) / 8.0);
        v.push_back(std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 120) - 60));
    }
    return v;
}

// Sign layouts: every listed one for both signs, and values no layout lists (the fallback layout).
std::vector<std::array<int, 6>> layouts()
{
    std::vector<std::array<int, 6>> out;
    for (int cs = 0; cs <= 1; ++cs)
        for (int sep = 0; sep <= 2; ++sep)
            for (int posn = 0; posn <= 4; ++posn)
                out.push_back({cs, sep, posn, 1 - cs, 2 - sep, 4 - posn});
    out.push_back({2, 0, 1, 1, 3, 1});
    out.push_back({1, 0, 5, 1, 0, -1});
    out.push_back({CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX, CHAR_MAX});
    return out;
}

TEST(MoneyPlainFormat, SameAsTheGeneralFormatterInHandSetLocales)
{
    const std::vector<double> all = amounts();
    const auto layoutList = layouts();
    std::mt19937 rng(7);
    for (const HandSet &h : kHandSetConventions) {
        for (int fraction : {2, 0, 3, -1, CHAR_MAX}) {
            NumberLocale nl;
            const std::array<int, 6> &layout = layoutList[rng() % layoutList.size()];
            nl.monetary(h.point, h.separator, h.groups)
                .signs(h.negative, h.positive)
                .money(fraction == 3 ? "EUR" : "\xA4", "XTS ", fraction, layout);
            gl_locale_obj *loc = nl.get();
            SCOPED_TRACE(std::string("point \"") + h.point + "\" separator \"" + h.separator + "\" fraction " +
                         std::to_string(fraction) + " layout " + std::to_string(layout[2]) + "/" +
                         std::to_string(layout[5]));
            for (const char *format : kTakenFormats)
                for (double v : all)
                    expectSame(loc, format, v);
            for (const char *format : kLeftFormats)
                for (double v : {0.0, -1234.5, 1e300, std::numeric_limits<double>::infinity()})
                    expectSame(loc, format, v);
        }
    }
}

TEST(MoneyPlainFormat, SameAsTheGeneralFormatterInEveryLayout)
{
    for (const auto &layout : layouts()) {
        NumberLocale nl;
        nl.signs("NEG", "POS").money("$", "USD ", 2, layout);
        gl_locale_obj *loc = nl.get();
        for (const char *format : {"%n", "%i", "%+n", "%(n", "%!n", "%(+i"})
            for (double v : {-1234.567, 1234.567, 0.0, -0.004})
                expectSame(loc, format, v);
    }
}

TEST(MoneyPlainFormat, SameAsTheGeneralFormatterInAreasTooSmall)
{
    NumberLocale nl;
    nl.monetary("<>", "__", {3}).signs("NEG", "POS");
    gl_locale_obj *loc = nl.get();
    for (const char *format : {"%n", "%+i", "%.0n", "%.30n"})
        for (double v : {-1234567.891, 0.0, 42.5, -std::numeric_limits<double>::infinity()})
            for (int size = 1; size <= 40; ++size)
                expectSame(loc, format, v, size);
}

// The plain writer must actually take the usual formats, or the comparisons above only test the general one.
TEST(MoneyPlainFormat, TakesTheUsualFormats)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    for (const char *format : kTakenFormats) {
        char out[kArea];
        ASSERT_GE(generalMoney(loc, out, kArea, format, -1234.5), 0);
        EXPECT_GE(plainMoney(loc, out, kArea, format, -1234.5), 0) << format;
    }
}

// Generated locales of single-byte and multibyte code sets, with their own symbols, separators and signs.
class MoneyPlainFormatGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(MoneyPlainFormatGenerated, SameAsTheGeneralFormatter)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr) << GetParam().locale;
    std::vector<double> some = amounts();
    some.resize(200);
    for (const char *format : kTakenFormats)
        for (double v : some)
            expectSame(loaded.loc, format, v);
    for (const char *format : {"%n", "%+i"})
        for (int size = 1; size <= 24; ++size)
            expectSame(loaded.loc, format, -1234567.891, size);
}

INSTANTIATE_TEST_SUITE_P(Locales, MoneyPlainFormatGenerated, ::testing::ValuesIn(loctext::kNumberLocales),
                         loctext::parameterName);

} // namespace
