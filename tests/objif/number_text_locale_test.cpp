// Number text of the scalar values does not follow the application's C locale: with a decimal comma in
// LC_NUMERIC, floating-point numbers are still written and read with a point, and a datetime's seconds
// still reach the runtime whole.
#include <gtest/gtest.h>

#include "support/comma_process_locale.h"
#include "datetime.h"
#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {

// The fixture adds nothing to its base; the alias gives these tests a suite name of their own, and
// each TEST_F below runs under the base's locale setup.
class CommaLocale : public CommaProcessLocale {};

TEST_F(CommaLocale, FloatingPointValuesWriteAndReadAPoint)
{
    ITConnection c;
    const double half = 0.5;
    // The value is built from the raw eight bytes of the double, so no text is parsed here and the
    // first check concerns writing alone.
    MadeValue v(c, "float", 8, &half, 8);
    ASSERT_NE(v.value, nullptr);
    EXPECT_EQ(v.printed(), "0.5");
    ITString converted;
    ASSERT_EQ(v.conv->ConvertTo(converted), 1);
    EXPECT_EQ(text(converted), "0.5");
    EXPECT_EQ(v->FromPrintable(v->Printable()), 1) << "a value reads its own text";
    EXPECT_EQ(v->FromPrintable("2.25"), 1);
    double back = 0;
    ASSERT_EQ(v.conv->ConvertTo(back), 1);
    EXPECT_EQ(back, 2.25);
    // A reader that followed the locale would take this text as 3.5. The refusal must also leave
    // the 2.25 set above in place, which the next check reads.
    EXPECT_EQ(v->FromPrintable("3,5"), 0) << "a comma is no decimal point";
    EXPECT_EQ(v.printed(), "2.25");
}

TEST_F(CommaLocale, CharacterValuesWriteNumbersWithAPointAndReadThemBack)
{
    ITConnection c;
    mi_lvarchar *empty = mi_string_to_lvarchar("");
    MadeValue v(c, "varchar", -1, empty, 0);
    ASSERT_NE(v.value, nullptr);
    const struct {
        double number;
        // A double becomes text with at most six significant digits, in the manner of printf's %g:
        // 3.14159265 is cut to 3.14159, and -1234567 needs an exponent and rounds to -1.23457e+06.
        const char *text;
    } cases[] = {{0.5, "0.5"}, {3.14159265, "3.14159"}, {1e20, "1e+20"}, {-1234567.0, "-1.23457e+06"}};
    for (const auto &k : cases) {
        ASSERT_EQ(v.conv->ConvertFrom(k.number), 1);
        EXPECT_EQ(v.printed(), k.text);
    }
    ASSERT_EQ(v.conv->ConvertFrom(0.25f), 1);
    EXPECT_EQ(v.printed(), "0.25");
    ASSERT_EQ(v->FromPrintable("1.5e3"), 1);
    double d = 0;
    ASSERT_EQ(v.conv->ConvertTo(d), 1);
    EXPECT_EQ(d, 1500.0);
    // The test allocated this datum, so the test frees it, after the last use of the value built
    // from it.
    mi_var_free(empty);
}

TEST_F(CommaLocale, ADatetimesSecondsKeepTheirFraction)
{
    ITConnection c;
    dtime_t value{};
    // dtcvasc reads the qualifier to know which fields the text holds, so it has to be set before
    // the call.
    value.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F5));
    ASSERT_EQ(dtcvasc("2001-12-31 23:59:59.50000", &value), 0);
    MadeValue v(c, "datetime", 24, &value, 24);
    void *out = nullptr;
    ASSERT_EQ(v->QueryInterface(ITDateTimeIID, &out), 1);
    auto *dt = static_cast<ITDateTime *>(out);
    EXPECT_FLOAT_EQ(dt->Second(), 59.5f);
    // Setting the date keeps the time, fraction included.
    ASSERT_EQ(dt->FromDate(2002, 1, 2), 1);
    EXPECT_EQ(v.printed(), "2002-01-02 23:59:59.50000");
    // 30.25 has an exact binary form, so the five fraction digits expected below come out as 25000
    // with no rounding noise.
    ASSERT_EQ(dt->FromTime(10, 20, 30.25f), 1);
    EXPECT_EQ(v.printed(), "2002-01-02 10:20:30.25000");
    dt->Release();
}

TEST_F(CommaLocale, AnIntervalsSecondsKeepTheirFraction)
{
    ITConnection c;
    const struct {
        int qualifier;
        const char *text;
        // Day and hour are split from the total whatever the qualifier starts with: 100 hours are
        // 4 days of 24 hours and 4 hours more, while the second case already carries its day.
        int day, hour, minute;
    } cases[] = {
        {TU_IENCODE(3, TU_HOUR, TU_F5), "100:02:03.25000", 4, 4, 2},
        {TU_IENCODE(2, TU_DAY, TU_F5), "1 02:03:03.25000", 1, 2, 3},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        intrvl_t value{};
        value.in_qual = static_cast<int16_t>(k.qualifier);
        ASSERT_EQ(incvasc(k.text, &value), 0);
        MadeValue v(c, "interval", 24, &value, 24);
        void *out = nullptr;
        ASSERT_EQ(v->QueryInterface(ITDateTimeIID, &out), 1);
        auto *dt = static_cast<ITDateTime *>(out);
        EXPECT_EQ(dt->Day(), k.day);
        EXPECT_EQ(dt->Hour(), k.hour);
        EXPECT_EQ(dt->Minute(), k.minute);
        EXPECT_FLOAT_EQ(dt->Second(), 3.25f);
        // Setting the days keeps the time, fraction included.
        ASSERT_EQ(dt->FromDate(0, 0, 7), 1);
        // In the hour-based case the 7 days have to be folded back into hours: 7 * 24 + 4 = 172,
        // which still fits the three digits of the qualifier.
        EXPECT_EQ(dt->Day(), 7);
        EXPECT_EQ(dt->Hour(), k.hour);
        EXPECT_EQ(dt->Minute(), k.minute);
        EXPECT_FLOAT_EQ(dt->Second(), 3.25f);
        // QueryInterface handed out a reference of its own, which is given back before the value
        // goes out of scope at the end of the pass.
        dt->Release();
    }
}

} // namespace
