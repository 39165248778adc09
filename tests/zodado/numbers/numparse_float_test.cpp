// The lone floating directive read straight from bytes against the general reader (wide copies and the
// locale's real-number reader) on the same call: the same return, error word, errno and stored value, over
// chosen and random texts (signs, points, exponents, white space, digits too many for a double, values out
// of range and subnormal, bytes outside the code set), the formats it takes and the ones it leaves, in
// hand-set and generated locales.
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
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
    int returned;
    int error;
    int errnoValue;
    uint64_t bits;
    bool operator==(const Outcome &o) const
    {
        return returned == o.returned && error == o.error && errnoValue == o.errnoValue && bits == o.bits;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    double v = 0;
    std::memcpy(&v, &o.bits, sizeof v);
    return os << o.returned << " error " << o.error << " errno " << o.errnoValue << " value " << v;
}

template <typename Read>
Outcome outcomeOf(gl_locale_obj *loc, int errorBefore, Read read)
{
    double value = kUnstored;
    *_gl_ext_errno(loc) = errorBefore;
    errno = EDOM;
    const int n = read(&value);
    Outcome o{n, *_gl_ext_errno(loc), errno, 0};
    std::memcpy(&o.bits, &value, sizeof value);
    return o;
}

void expectSame(gl_locale_obj *loc, const std::string &input, const char *format)
{
    for (int errorBefore : {0, 12345}) {
        const Outcome road = outcomeOf(loc, errorBefore, [&](double *v) {
            return gl_mbspnum(loc, input.c_str(), format, v);
        });
        const Outcome old = outcomeOf(loc, errorBefore, [&](double *v) {
            return generalRead(loc, input.c_str(), format, v);
        });
        ASSERT_EQ(road, old) << format << " of \"" << input << "\"";
    }
}

const char *const kTakenFormats[] = {"%f", "%lf", "%Lf", "%e", "%E", "%g", "%G", "%le"};
const char *const kLeftFormats[] = {"%'f", "%5f", "%-f", "%.3f", "x%f", "%f ", " %f", "%hf", "%*f", "%%f", "%F"};

// Texts of the pieces a reader meets: digits, points, signs, exponents, spaces and other characters, those
// of the locale among them.
std::vector<std::string> texts(gl_locale_obj *loc, unsigned seed)
{
    std::vector<std::string> pieces = {"0", "1", "5", "9", "12", "000", ".", ",", "e", "E", "e+", "e-", "+",
                                       "-", " ", "\t", "\n", "x", "inf", "nan", "\xB7", "\xC3\xA9", "\xAD"};
    for (const char *s : {loc->decimal_point, loc->thousands_sep, loc->num_negative_sign, loc->num_positive_sign})
        if (s != nullptr && *s != '\0')
            pieces.emplace_back(s);
    std::vector<std::string> out = {"",         "1234.5",      "  -0.25",  "+7",        "-",         ".",
                                    ".5",       "5.",          "1e5",      "1e",        "1e+",       "e5",
                                    "1.5e3e4",  "-.e5",        "1e400",    "-1e400",    "1e-400",    "2e-310",
                                    "0e99999",  "0.0000",      "  12abc",  "1,234.5",   "\t\n3.25",  "0x1p3",
                                    "inf",      "-nan",        "4.9e-324", "2.2250738585072014e-308"};
    out.push_back(std::string(300, '7'));
    out.push_back("0." + std::string(400, '0') + "1");
    std::mt19937 rng(seed);
    for (int i = 0; i < 1500; ++i) {
        std::string s;
        for (unsigned n = rng() % 7; n > 0; --n)
            s += pieces[rng() % pieces.size()];
        out.push_back(s);
    }
    std::mt19937_64 bitsRng(seed);
    for (int i = 0; i < 300; ++i) {
        double v = 0;
        const uint64_t b = bitsRng();
        std::memcpy(&v, &b, sizeof v);
        char text[64];
        const auto r = std::to_chars(text, text + sizeof text, v, i % 2 ? std::chars_format::scientific
                                                                         : std::chars_format::general);
        std::string t(text, r.ptr);
        if (const char *point = loc->decimal_point; point != nullptr && *point != '\0' && t.find('.') != t.npos)
            t.replace(t.find('.'), 1, point);
        out.push_back(t);
    }
    return out;
}

void expectSameEverywhere(gl_locale_obj *loc, unsigned seed)
{
    for (const std::string &t : texts(loc, seed)) {
        for (const char *format : kTakenFormats)
            expectSame(loc, t, format);
        for (const char *format : kLeftFormats)
            expectSame(loc, t, format);
    }
}

TEST(LoneFloatRead, SameAsTheGeneralReaderInHandSetLocales)
{
    unsigned seed = 1;
    for (const HandSet &h : kHandSetConventions) {
        NumberLocale nl;
        nl.numeric(h.point, h.separator, h.groups).signs(h.negative, h.positive);
        SCOPED_TRACE(std::string("point \"") + h.point + "\" signs \"" + h.negative + "\" \"" + h.positive + "\"");
        expectSameEverywhere(nl.get(), seed++);
    }
}

// The byte reader must actually take the usual formats, or the comparison above only tests the general one.
TEST(LoneFloatRead, TakesTheUsualFormats)
{
    NumberLocale nl;
    for (const char *format : kTakenFormats) {
        double v = 0;
        EXPECT_EQ(floatRead(nl.get(), "-1234.5", format, &v), 1) << format;
        EXPECT_EQ(v, -1234.5);
    }
    double v = 0;
    EXPECT_EQ(floatRead(nl.get(), "1234.5", "%'f", &v), gl::num::kDeclined);
    EXPECT_EQ(floatRead(nl.get(), std::string(300, '7').c_str(), "%f", &v), gl::num::kDeclined);
}

class LoneFloatReadGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(LoneFloatReadGenerated, SameAsTheGeneralReader)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr) << GetParam().locale;
    expectSameEverywhere(loaded.loc, GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Locales, LoneFloatReadGenerated, ::testing::ValuesIn(loctext::kNumberLocales),
                         loctext::parameterName);

} // namespace
