// DECIMAL and MONEY values: conversions in and out with the runtime's ranges, comparison through doubles,
// SetData, and text both ways under DBMONEY settings and client locales, beside the runtime's own text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "genlib/numbers/numtext.h"
#include "locale_fixture.h"
#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {

// The length goes to deccvasc explicitly, without the terminating null. Its status isn't passed
// on, so callers give it plain literals such as "40000" or "1.5".
dec_t decimalOf(const char *s)
{
    dec_t d{};
    deccvasc(s, static_cast<int>(std::char_traits<char>::length(s)), &d);
    return d;
}

// The client locale and DBMONEY of one case, set up before the values and undone after.
struct Setting {
    // Null is handed on to useLocale as it stands, the same call that ends the locale test.
    const char *locale;
    // Null removes the variable from the environment, which differs from setting it to an empty
    // text.
    const char *dbmoney;
};

void useSetting(const Setting &s)
{
    // The environment belongs to the process, so without the unset a case with no DBMONEY would
    // still run under the "DM," or "$." of the case before it.
    if (s.dbmoney != nullptr)
        setenv("DBMONEY", s.dbmoney, 1);
    else
        unsetenv("DBMONEY");
    objif_test::useLocale(s.locale);
}

} // namespace

// One value is carried through the whole test, so each step starts from what the last successful
// one stored; moving a step changes what the later ones see.
TEST(DecimalValues, ConversionsOutAndIn)
{
    ITConnection c;
    const dec_t forty = decimalOf("40000");
    MadeValue v(c, "decimal", 22, &forty, 22);
    ASSERT_NE(v.value, nullptr);
    int i = 0;
    long l = 0;
    // The int conversion keeps to the 16-bit range: 40000 is refused although a C++ int could hold
    // it, while 32767 below is accepted.
    EXPECT_EQ(v.conv->ConvertTo(i), 0);
    EXPECT_EQ(v.conv->ConvertTo(l), 1);
    EXPECT_EQ(l, 40000);
    ASSERT_EQ(v.conv->ConvertFrom(32767), 1);
    EXPECT_EQ(v.conv->ConvertTo(i), 1);
    ASSERT_EQ(v->FromPrintable("3000000000"), 1);
    double d = 0;
    // 3000000000 lies above 2147483647, so the long conversion refuses it even where long has 64
    // bits; the double takes it.
    EXPECT_EQ(v.conv->ConvertTo(l), 0);
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    ASSERT_EQ(v->FromPrintable("12.75"), 1);
    ITInt8 whole;
    EXPECT_EQ(v.conv->ConvertTo(whole), 1);
    // The fraction is cut off, not rounded: 12.75 gives 12, where rounding would give 13.
    EXPECT_EQ(static_cast<long>(whole), 12);
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 12.75) << "the value keeps its fraction";
    // Text that is no number is refused and leaves the stored 12.75 untouched, as the next
    // conversion shows.
    EXPECT_EQ(v->FromPrintable("twelve"), 0);
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 12.75);
    // The smallest short and 32-bit numbers are numbers like any other.
    struct Whole {
        // A lambda without captures converts to this plain function pointer; the type of the
        // argument inside it picks the ConvertFrom overload under test.
        int (*convert)(ITConversions *);
        const char *printed;
    } wholes[] = {
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<short>(-32768)); }, "-32768.0"},
        {[](ITConversions *x) { return x->ConvertFrom(INT_MIN); }, "-2147483648.0"},
        {[](ITConversions *x) { return x->ConvertFrom(static_cast<long>(INT_MIN)); }, "-2147483648.0"},
        {[](ITConversions *x) { return x->ConvertFrom(INT_MAX); }, "2147483647.0"},
    };
    for (const Whole &w : wholes) {
        SCOPED_TRACE(w.printed);
        ASSERT_EQ(w.convert(v.conv), 1);
        EXPECT_EQ(v->IsNull(), 0);
        EXPECT_EQ(v.printed(), w.printed);
        EXPECT_EQ(v.conv->ConvertTo(d), 1);
        EXPECT_EQ(d, std::strtod(w.printed, nullptr));
    }
    // The same number is refused as a long, being outside 32 bits, and accepted as an ITInt8.
    EXPECT_EQ(v.conv->ConvertFrom(5000000000L), 0);
    EXPECT_EQ(v.conv->ConvertFrom(ITInt8(5000000000L)), 1);
    EXPECT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 5e9);

    // Null data makes the value NULL, after which a conversion to double fails instead of giving
    // 0.
    EXPECT_EQ(v.datum()->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(v->IsNull(), 1);
    EXPECT_EQ(v.printed(), "null");
    EXPECT_EQ(v.conv->ConvertTo(d), 0);
    // A length other than the 22 bytes of the type is refused; the full length then ends the NULL
    // state.
    EXPECT_EQ(v.datum()->SetData(const_cast<dec_t *>(&forty), 16, nullptr), 0);
    EXPECT_EQ(v.datum()->SetData(const_cast<dec_t *>(&forty), 22, nullptr), 1);
    EXPECT_EQ(v->IsNull(), 0);
}

TEST(DecimalValues, ComparisonThroughDoubles)
{
    ITConnection c;
    // 1.5 is exact in binary, so the decimal, money and float values meet as identical doubles.
    const dec_t oneHalf = decimalOf("1.5");
    const double oneHalfD = 1.5;
    MadeValue dec(c, "decimal", 22, &oneHalf, 22);
    MadeValue money(c, "money", 22, &oneHalf, 22);
    MadeValue dbl(c, "float", 8, &oneHalfD, 8);
    // The data is the same 1.5 as in dec, so the answers of 0 below come from the last argument
    // alone.
    MadeValue nothing(c, "decimal", 22, &oneHalf, 22, true);
    MadeValue raw(c, "opaque_thing", 4, &oneHalf, 4);
    EXPECT_EQ(dec->Equal(dbl.value), 1);
    EXPECT_EQ(dec->Equal(money.value), 1);
    EXPECT_EQ(dec->Equal(nothing.value), 0);
    EXPECT_EQ(dec->LessThan(nothing.value), 0);
    EXPECT_EQ(dec->CompatibleType(raw.value), 0);
    EXPECT_EQ(dec->CompatibleType(dbl.value), 1);
}

TEST(DecimalValues, TextFollowsDbmoneyAndTheClientLocaleAsTheRuntimeWritesIt)
{
    const Setting settings[] = {
        {nullptr, nullptr}, {nullptr, "DM,"}, {nullptr, "$."}, {"en_US.utf8", nullptr}, {"de_DE.8859-1", nullptr},
    };
    // Made once in the plain form: the runtime's text reader follows the settings too.
    dec_t amount{};
    // -1234.5 is exact as a double, which lets the value read back be compared without a
    // tolerance.
    ASSERT_EQ(deccvdbl(-1234.5, &amount), 0);
    for (const Setting &s : settings) {
        SCOPED_TRACE(std::string(s.locale ? s.locale : "default") + " / " + (s.dbmoney ? s.dbmoney : "-"));
        useSetting(s);
        ITConnection c;
        MadeValue money(c, "money", 22, &amount, 22);
        MadeValue dec(c, "decimal", 22, &amount, 22);
        char expected[128];
        // The runtime formats the expected text under the setting just made, so no locale's format
        // is spelled out here.
        ASSERT_EQ(tsn_gl_format_money(expected, sizeof expected, &amount, nullptr), 0);
        EXPECT_EQ(money.printed(), expected);
        ASSERT_EQ(tsn_gl_format_number(expected, sizeof expected, &amount, nullptr), 0);
        EXPECT_EQ(dec.printed(), expected);
        // What the value writes it reads back.
        const std::string written = money.printed();
        ASSERT_EQ(money->FromPrintable(written.c_str()), 1) << written;
        double d = 0;
        EXPECT_EQ(money.conv->ConvertTo(d), 1);
        EXPECT_EQ(d, -1234.5) << written;
    }
    unsetenv("DBMONEY");
    objif_test::useLocale(nullptr);
}
