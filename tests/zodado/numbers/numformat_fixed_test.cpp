// The fixed-point directive written straight to bytes against the general formatter (wide text and the C
// library's digits) on the same call: the same return, error word and bytes of the whole area, over random
// and chosen values (ties of rounding, tiny, huge, NaN and infinities), the formats it takes and the ones it
// leaves to the general formatter, areas too small, and the conventions of hand-set and generated locales.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/locale_text.h"
#include "tests/zodado/number_format_paths.h"
#include "tests/zodado/numbers/number_locale.h"
#include "zodado/numbers/glnum.h"

namespace {

// Makes each call twice, through gl_mbsfnum and through generalFormat, and fails if the return,
// the error word or a byte of the output area differs. outcomeOf takes the snapshot of one call
// and expectSame compares two of them; the comparison tests vary the locale, format, value and
// size. Equal results alone can't show which writer did the work, so a separate test calls
// fixedFormat directly.
constexpr int kArea = 2048;

struct Outcome {
    int returned;
    int error;
    std::string area;
    // The whole area counts, so bytes written behind the terminator or past the given size make
    // two outcomes differ.
    bool operator==(const Outcome &o) const
    {
        return returned == o.returned && error == o.error && area == o.area;
    }
};

// Prints the area up to the first filler byte. Two outcomes that differ only further on look alike
// in the failure message.
std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    const size_t end = o.area.find('~');
    return os << o.returned << " error " << o.error << " \"" << o.area.substr(0, end) << "\"";
}

// Both the filler and the preset error word make an untouched place recognisable: a writer that
// clears the error and one that leaves it alone give different outcomes.
template <typename Write>
Outcome outcomeOf(gl_locale_obj *loc, int size, Write write)
{
    std::string area(kArea, '~');
    *_gl_ext_errno(loc) = 12345;
    // The writer is told the size under test while the area keeps its full length, so an overrun
    // within it lands in bytes that are compared.
    const int n = write(area.data(), size);
    return {n, *_gl_ext_errno(loc), area};
}

// The default size leaves ample room: the 309 integer digits of DBL_MAX with a one-byte separator
// between each pair take 617 bytes before the fraction. A failed ASSERT leaves only this helper,
// and the caller's loops go on.
void expectSame(gl_locale_obj *loc, const char *format, double value, int size = kArea)
{
    const Outcome road = outcomeOf(loc, size, [&](char *out, int s) { return gl_mbsfnum(loc, out, s, format, value); });
    const Outcome old = outcomeOf(loc, size, [&](char *out, int s) { return generalFormat(loc, out, s, format, value); });
    // The hexfloat form identifies the exact double, which the shorter decimal form may not.
    ASSERT_EQ(road, old) << format << " of " << value << " (" << std::hexfloat << value << ") in " << size;
}

// Flags from ', + and space in any order or number, an optional precision of at most 64, then a
// plain f. A format added here must also be accepted by fixedFormat, as TakesTheUsualFormats
// checks.
const char *const kTakenFormats[] = {"%f",    "%.0f",   "%.2f",   "%.f",   "%'.2f",  "%'f",   "%+.3f",
                                     "% .1f", "%+'.2f", "% +f",   "%.17f", "%.40f",  "%.64f", "%'.0f",
                                     "%''.1f", "%+ .2f", "%.00f", "%'.10f"};
// Each entry breaks that shape in some way: a width, another flag, a length modifier, a position,
// text around the directive, another conversion, or precision 65. The tests ask only for equal
// results here, not that fixedFormat refuses them.
const char *const kLeftFormats[] = {"%10.2f", "%-.2f", "%#.0f", "%0.2f", "x%.2f", "%.2fx",  "%.2e",  "%lf",
                                    "%.65f",  "%.2F",  "%.-2f", "%*.2f", "%1$f",  "%'12f", "%.2f%%", "%"};

std::vector<double> values()
{
    // 0.125 and 0.375 are exact ties at two decimals, while 0.005 and 0.015 have no exact binary
    // form and lie slightly off the tie. 999.995 at no decimals carries to 1000, which gains a
    // digit and, with grouping by three, a separator.
    std::vector<double> v = {0.0,
                             -0.0,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             0.125,
                             0.375,
                             0.005,
                             0.015,
                             0.045,
                             999.995,
                             9.999999,
                             -9.9999999,
                             1234567.891,
                             -1234567.891,
                             1e15,
                             1e22,
                             -1e23,
                             123456789012345678.0,
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             -DBL_MIN,
                             std::numeric_limits<double>::denorm_min(),
                             1e-7,
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(2024);
    for (int i = 0; i < 400; ++i) {
        // Amounts in cents and with an exact tie at the second and third decimal, then any finite bits.
        const long long cents = static_cast<long long>(rng() % 2000000000001ULL) - 1000000000000LL;
        v.push_back(static_cast<double>(cents) / 100.0);
        // (k + 0.5) / 8 is an odd number of sixteenths, exact in binary, with a fourth and last
        // decimal of 5. For k = 0 it is 0.0625, halfway between 0.062 and 0.063 at three decimals.
        v.push_back((static_cast<double>(static_cast<long long>(rng() % 2000001) - 1000000) + 0.5) / 8.0);
        double bits = 0;
        // Random bits reach the full range of exponents; patterns that are NaN or infinite are
        // drawn again.
        do {
            const uint64_t b = rng();
            std::memcpy(&bits, &b, sizeof bits);
        } while (!std::isfinite(bits));
        v.push_back(bits);
        v.push_back(std::ldexp(static_cast<double>(rng() % 1000000), static_cast<int>(rng() % 120) - 60));
    }
    return v;
}

TEST(FixedDirective, SameAsTheGeneralFormatterInHandSetLocales)
{
    const std::vector<double> all = values();
    for (const HandSet &h : kHandSetConventions) {
        NumberLocale nl;
        nl.numeric(h.point, h.separator, h.groups).signs(h.negative, h.positive);
        gl_locale_obj *loc = nl.get();
        SCOPED_TRACE(std::string("point \"") + h.point + "\" separator \"" + h.separator + "\"");
        for (const char *format : kTakenFormats)
            for (double v : all)
                expectSame(loc, format, v);
        for (const char *format : kLeftFormats)
            for (double v : {0.0, -1234.5, 1e300, std::numeric_limits<double>::infinity()})
                expectSame(loc, format, v);
    }
}

TEST(FixedDirective, SameAsTheGeneralFormatterInAreasTooSmall)
{
    // Signs and separators of several bytes let the end of the area fall inside one.
    // NEG1__234__567<>89 has 18 bytes and needs 19 with its terminator, so sizes 1 to 24 run from
    // too small to large enough.
    NumberLocale nl;
    nl.numeric("<>", "__", {3}).signs("NEG", "POS");
    gl_locale_obj *loc = nl.get();
    for (const char *format : {"%'.2f", "%+f", "%.0f"})
        for (double v : {-1234567.891, 0.0, 42.5, -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
            for (int size = 1; size <= 24; ++size)
                expectSame(loc, format, v, size);
}

// The fast writer must actually take the usual formats, or the comparison above only tests the general one.
TEST(FixedDirective, TakesTheUsualFormats)
{
    NumberLocale nl;
    gl_locale_obj *loc = nl.get();
    for (const char *format : kTakenFormats) {
        char out[kArea];
        // Shows first that the format is valid, so that a negative return below can only mean the
        // fast writer did not take it.
        ASSERT_GE(generalFormat(loc, out, kArea, format, -1234.5), 0);
        EXPECT_GE(fixedFormat(loc, out, kArea, format, -1234.5), 0) << format;
    }
}

// Generated locales of single-byte and multibyte code sets, with their own separators and signs.
class FixedDirectiveGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(FixedDirectiveGenerated, SameAsTheGeneralFormatter)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr) << GetParam().locale;
    std::vector<double> some = values();
    // Keeps the 30 chosen values and the first 270 random ones, which bounds the work for each
    // generated locale.
    some.resize(300);
    for (const char *format : kTakenFormats)
        for (double v : some)
            expectSame(loaded.loc, format, v);
    for (const char *format : {"%'.2f", "%+'f"})
        for (int size = 1; size <= 20; ++size)
            expectSame(loaded.loc, format, -1234567.891, size);
}

INSTANTIATE_TEST_SUITE_P(Locales, FixedDirectiveGenerated, ::testing::ValuesIn(loctext::kNumberLocales),
                         loctext::parameterName);

} // namespace
