// DATE, DATETIME and INTERVAL values: fields, setters that keep the other half of the value, text under
// DBDATE and GL_DATE beside the runtime's own text, NULL and SetData.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "datetime.h"
#include "locale_fixture.h"
#include "value_fixture.h"

using objif_test::MadeValue;
using objif_test::text;

namespace {

// Returns null when the value has no such interface, since out starts as null. Otherwise the
// caller owns a reference and must release it.
ITDateTime *dateTimeOf(const MadeValue &v)
{
    void *out = nullptr;
    v->QueryInterface(ITDateTimeIID, &out);
    return static_cast<ITDateTime *>(out);
}

// A value of a qualifier read from text by the runtime.
dtime_t datetimeOf(int qualifier, const char *s)
{
    dtime_t d{};
    // The qualifier must be in place before the conversion, because dtcvasc reads the text
    // according to it.
    d.dt_qual = static_cast<int16_t>(qualifier);
    EXPECT_EQ(dtcvasc(s, &d), 0) << s;
    return d;
}

intrvl_t intervalOf(int qualifier, const char *s)
{
    intrvl_t i{};
    // As with a DATETIME, the qualifier tells incvasc which fields to expect and how many digits
    // the first may have.
    i.in_qual = static_cast<int16_t>(qualifier);
    EXPECT_EQ(incvasc(s, &i), 0) << s;
    return i;
}

struct Fields {
    int year, month, day, hour, minute;
    float second;
};

// The seconds are compared with a small tolerance, since they come back as a float; the other
// fields must match exactly.
void expectFields(ITDateTime *dt, const Fields &f)
{
    EXPECT_EQ(dt->Year(), f.year);
    EXPECT_EQ(dt->Month(), f.month);
    EXPECT_EQ(dt->Day(), f.day);
    EXPECT_EQ(dt->Hour(), f.hour);
    EXPECT_EQ(dt->Minute(), f.minute);
    EXPECT_FLOAT_EQ(dt->Second(), f.second);
}

} // namespace

TEST(DateValues, FieldsSettersAndNull)
{
    ITConnection c;
    int32_t day = 0;
    // rmdyjul takes month, day and year in this order.
    int16_t mdy[3] = {2, 29, 2024};
    ASSERT_EQ(rmdyjul(mdy, &day), 0);
    MadeValue d(c, "date", 4, &day, 4);
    ITDateTime *dt = dateTimeOf(d);
    ASSERT_NE(dt, nullptr);
    // A DATE has no time of day, and its time fields answer -1 rather than 0, which would look
    // like midnight.
    expectFields(dt, {2024, 2, 29, -1, -1, -1.0f});
    // 2023 is not a leap year, so 29 February is refused.
    EXPECT_EQ(dt->FromDate(2023, 2, 29), 0);
    EXPECT_EQ(dt->Year(), 2024) << "a refused date leaves the value";
    EXPECT_EQ(dt->FromTime(1, 2, 3.0f), 0);
    EXPECT_EQ(dt->FromDate(2000, 1, 1), 1);
    // Day 1 is 1 January 1900. The hundred years from 1900 to 1999 have 24 leap days, 36524 days
    // in all, so 1 January 2000 is day 36525.
    EXPECT_EQ(*static_cast<int32_t *>(d.datum()->Data()), 36525);
    // Three zeros are accepted and give a value that is not NULL; NULL is reached through SetData
    // without data.
    EXPECT_EQ(dt->FromDate(0, 0, 0), 1);
    EXPECT_EQ(d->IsNull(), 0);
    EXPECT_EQ(d.datum()->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(d.printed(), "null");
    EXPECT_EQ(dt->Month(), -1);
    // A DATE takes four bytes, so a length of 8 is refused. The value stays NULL, as it does after
    // the unreadable text below.
    EXPECT_EQ(d.datum()->SetData(&day, 8, nullptr), 0);
    EXPECT_EQ(d->FromPrintable("not a date"), 0);
    EXPECT_EQ(d->IsNull(), 1);
    dt->Release();
}

TEST(DateValues, DatetimeFieldsAndSettersKeepTheOtherHalf)
{
    ITConnection c;
    const int q = TU_DTENCODE(TU_YEAR, TU_F5);
    const dtime_t value = datetimeOf(q, "2001-12-31 23:59:59.50000");
    MadeValue v(c, "datetime", 24, &value, 24);
    ITDateTime *dt = dateTimeOf(v);
    ASSERT_NE(dt, nullptr);
    expectFields(dt, {2001, 12, 31, 23, 59, 59.5f});
    // Only the time is replaced and the date stays; FromDate below does the opposite.
    ASSERT_EQ(dt->FromTime(10, 20, 30.25f), 1);
    EXPECT_EQ(v.printed(), "2001-12-31 10:20:30.25000");
    ASSERT_EQ(dt->FromDate(2024, 2, 29), 1);
    EXPECT_EQ(v.printed(), "2024-02-29 10:20:30.25000");
    EXPECT_EQ(dt->FromDate(2023, 2, 29), 0);
    EXPECT_EQ(v->FromPrintable("nonsense"), 0);
    EXPECT_EQ(v.printed(), "2024-02-29 10:20:30.25000");

    const dtime_t later = datetimeOf(q, "2002-01-01 00:00:00.00000");
    MadeValue next(c, "datetime", 24, &later, 24);
    ASSERT_EQ(v->FromPrintable("2001-12-31 23:59:59.5"), 1);
    // The two moments lie half a second apart but differ in every field from year to second, so
    // the comparison must give the year the most weight.
    EXPECT_EQ(v->LessThan(next.value), 1);
    EXPECT_EQ(next->LessThan(v.value), 0);

    // The value is NULL, so its qualifier is passed separately: the setters need to know its
    // fields although there is no content.
    MadeValue nothing(c, "datetime", 24, &value, 24, true, q);
    ITDateTime *none = dateTimeOf(nothing);
    EXPECT_EQ(nothing.printed(), "null");
    // A NULL DATETIME gives 0 for its fields, unlike a NULL DATE, which gives -1.
    EXPECT_EQ(none->Month(), 0);
    EXPECT_EQ(none->FromDate(2020, 5, 6), 1) << "a NULL value takes the date alone";
    EXPECT_EQ(none->Day(), 6);
    // Null data means NULL only together with the length 0; with a length of 8 it is refused.
    EXPECT_EQ(nothing.datum()->SetData(nullptr, 8, nullptr), 0);
    none->Release();
    dt->Release();
}

TEST(DateValues, IntervalFieldsAreReducedFromTotals)
{
    ITConnection c;
    // The first argument is the number of digits of the leading field.
    const intrvl_t yearMonth = intervalOf(TU_IENCODE(4, TU_YEAR, TU_MONTH), "2-06");
    const intrvl_t months = intervalOf(TU_IENCODE(3, TU_MONTH, TU_MONTH), "30");
    const intrvl_t dayFraction = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "1 02:03:04.50000");
    MadeValue ym(c, "interval", 24, &yearMonth, 24);
    MadeValue m(c, "interval", 24, &months, 24);
    MadeValue df(c, "interval", 24, &dayFraction, 24);
    ITDateTime *a = dateTimeOf(ym), *b = dateTimeOf(m), *d = dateTimeOf(df);
    EXPECT_EQ(a->Year(), 2);
    EXPECT_EQ(a->Month(), 6);
    // The value holds 30 months and has no year field, yet it is split as 2 years and 6 months,
    // like the value written as 2-06.
    EXPECT_EQ(b->Year(), 2);
    EXPECT_EQ(b->Month(), 6);
    // Fields that an interval of years and months does not have answer 0, not the -1 of a DATE.
    EXPECT_EQ(a->Day(), 0);
    EXPECT_EQ(a->Hour(), 0);
    EXPECT_EQ(a->Minute(), 0);
    EXPECT_EQ(a->Second(), 0.0f);
    expectFields(d, {0, 0, 1, 2, 3, 4.5f});
    EXPECT_EQ(a->FromTime(1, 2, 3.0f), 0);
    EXPECT_EQ(b->FromDate(1, 2, 3), 0) << "MONTH TO MONTH takes the day form and refuses it";
    EXPECT_EQ(a->FromDate(3, 1, 0), 1);
    // The expected text is written by the runtime from an equal value, so the padding of the
    // leading field need not be spelled out here.
    char expected[64] = {};
    intrvl_t three = intervalOf(TU_IENCODE(4, TU_YEAR, TU_MONTH), "3-01");
    ASSERT_EQ(intoasc(&three, expected), 0);
    EXPECT_EQ(ym.printed(), expected);
    // For an interval of days only the third argument counts here; hours, minutes and seconds are
    // kept.
    EXPECT_EQ(d->FromDate(0, 0, 5), 1);
    expectFields(d, {0, 0, 5, 2, 3, 4.5f});
    EXPECT_EQ(df.datum()->SetData(nullptr, 0, nullptr), 1);
    EXPECT_EQ(df.printed(), "null");
    a->Release();
    b->Release();
    d->Release();

    // An interval that starts below DAY still splits into days, hours and minutes.
    const struct {
        int qualifier;
        const char *text;
        Fields fields;
    } belowDays[] = {
        {TU_IENCODE(3, TU_HOUR, TU_SECOND), "100:02:03", {0, 0, 4, 4, 2, 3.0f}},
        {TU_IENCODE(3, TU_HOUR, TU_SECOND), "-100:02:03", {0, 0, -4, -4, -2, -3.0f}},
        {TU_IENCODE(4, TU_MINUTE, TU_SECOND), "1501:07", {0, 0, 1, 1, 1, 7.0f}},
        {TU_IENCODE(5, TU_SECOND, TU_SECOND), "90061", {0, 0, 1, 1, 1, 1.0f}},
    };
    for (const auto &below : belowDays) {
        SCOPED_TRACE(below.text);
        const intrvl_t value = intervalOf(below.qualifier, below.text);
        MadeValue v(c, "interval", 24, &value, 24);
        ITDateTime *dt = dateTimeOf(v);
        expectFields(dt, below.fields);
        dt->Release();
    }
}

// A setter on a negative interval gives a negative interval: fields given with the value's sign are
// taken, and fields of both signs are refused with the value kept.
TEST(DateValues, IntervalSettersKeepTheSign)
{
    const int dayToSecond = TU_IENCODE(2, TU_DAY, TU_SECOND);
    const int yearToMonth = TU_IENCODE(4, TU_YEAR, TU_MONTH);
    // A row succeeds when the new fields and the kept half agree in sign. In -100:02:03 the hours
    // hold 4 days and 4 hours; FromTime(-1, -2, -3) replaces the part below a day, and 4 * 24 + 1
    // gives -97:02:03. Years and months are set together, so nothing is kept and the sign may
    // turn. A zero half has no sign to defend, and -0 marks zero days with a negative time.
    const struct {
        int qualifier;
        const char *start; // nullptr: a NULL value
        bool setsDate;     // FromDate(a, b, c) or FromTime(a, b, c)
        int a, b;
        float c;
        const char *expected; // nullptr: refused
    } cases[] = {
        {dayToSecond, "-1 02:03:04", false, -5, -6, -7.0f, "-1 05:06:07"},
        {dayToSecond, "-1 02:03:04", false, 5, 6, 7.0f, nullptr},
        {dayToSecond, "-1 02:03:04", true, 0, 0, -5, "-5 02:03:04"},
        {dayToSecond, "-1 02:03:04", true, 0, 0, 0, "-0 02:03:04"},
        {dayToSecond, "-1 02:03:04", true, 0, 0, 5, nullptr},
        {dayToSecond, "1 02:03:04", true, 0, 0, -5, nullptr},
        {dayToSecond, "0 02:03:04", false, -1, -2, -3.0f, "-0 01:02:03"},
        {dayToSecond, "-0 00:00:00", false, 1, 2, 3.0f, "0 01:02:03"},
        {dayToSecond, nullptr, true, 0, 0, -3, "-3 00:00:00"},
        {TU_IENCODE(2, TU_DAY, TU_F5), "-1 02:03:04.50000", true, 0, 0, -2, "-2 02:03:04.50000"},
        {TU_IENCODE(2, TU_DAY, TU_F5), "-0 00:00:00.50000", true, 0, 0, 0, "-0 00:00:00.50000"},
        {TU_IENCODE(2, TU_DAY, TU_F5), "-0 00:00:00.50000", true, 0, 0, -1, "-1 00:00:00.50000"},
        {TU_IENCODE(3, TU_HOUR, TU_SECOND), "-100:02:03", false, -1, -2, -3.0f, "-97:02:03"},
        {dayToSecond, "1 02:03:04", false, 10, 20, 30.0f, "1 10:20:30"},
        {dayToSecond, "-1 02:03:04", false, -23, -59, -59.0f, "-1 23:59:59"},
        {dayToSecond, "1 02:03:04", false, 100, 0, 0.0f, nullptr},
        {yearToMonth, "2-06", true, 12, 11, 0, "12-11"},
        {yearToMonth, "2-06", true, -2, 0, 0, "-2-00"},
        {yearToMonth, "2-06", true, -2, -3, 0, "-2-03"},
        {yearToMonth, "-1-01", true, 2, 3, 0, "2-03"},
        {yearToMonth, "2-06", true, -2, 3, 0, nullptr},
    };
    ITConnection c;
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.start != nullptr ? k.start : "NULL") + (k.setsDate ? " FromDate " : " FromTime ") +
                     std::to_string(k.a) + " " + std::to_string(k.b) + " " + std::to_string(k.c));
        // For the NULL row the start text only has to be readable under the qualifier, which is
        // DAY TO SECOND there.
        const intrvl_t start = intervalOf(k.qualifier, k.start != nullptr ? k.start : "0 00:00:00");
        MadeValue v(c, "interval", 24, &start, 24, k.start == nullptr, k.qualifier);
        ITDateTime *dt = dateTimeOf(v);
        const std::string before = v.printed();
        // One float column serves both setters, so it is turned back into a whole number of days
        // for FromDate.
        const int done = k.setsDate ? dt->FromDate(k.a, k.b, static_cast<int>(k.c)) : dt->FromTime(k.a, k.b, k.c);
        if (k.expected == nullptr) {
            EXPECT_EQ(done, 0);
            // A refusal must leave the value untouched, including the half the setter would have
            // replaced.
            EXPECT_EQ(v.printed(), before);
        } else {
            EXPECT_EQ(done, 1);
            // The expected text goes through the runtime and back, so both sides carry the same
            // padding.
            intrvl_t wanted = intervalOf(k.qualifier, k.expected);
            char text[64] = {};
            ASSERT_EQ(intoasc(&wanted, text), 0);
            EXPECT_EQ(v.printed(), text);
        }
        dt->Release();
    }
}

// Seconds reach the value rounded to five digits; a fraction that rounds up makes a whole second.
TEST(DateValues, SecondsAreSetToFiveFractionDigits)
{
    ITConnection c;
    const int qualifier = TU_DTENCODE(TU_YEAR, TU_F5);
    const dtime_t moment = datetimeOf(qualifier, "2001-12-31 23:59:59.50000");
    // 30.999999 rounds to 31.00000 and carries into the whole seconds. 59.999996 would round to
    // 60, which is no valid second, so it stops at 59.99999 and the minute is left alone.
    const struct {
        float seconds;
        const char *expected;
    } cases[] = {
        {30.25f, "2001-12-31 10:20:30.25000"},
        {30.999999f, "2001-12-31 10:20:31.00000"},
        {0.000001f, "2001-12-31 10:20:00.00000"},
        {59.99999f, "2001-12-31 10:20:59.99999"},
        {59.999996f, "2001-12-31 10:20:59.99999"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.expected);
        MadeValue v(c, "datetime", 24, &moment, 24);
        ITDateTime *dt = dateTimeOf(v);
        EXPECT_EQ(dt->FromTime(10, 20, k.seconds), 1);
        EXPECT_EQ(v.printed(), k.expected);
        dt->Release();
    }
    const intrvl_t span = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "-1 02:03:04.50000");
    MadeValue v(c, "interval", 24, &span, 24);
    ITDateTime *dt = dateTimeOf(v);
    // Rounding goes by size and not by direction: -3.999999 becomes -4.00000, further from zero.
    // The day, which FromTime does not set, stays -1.
    EXPECT_EQ(dt->FromTime(-1, -2, -3.999999f), 1);
    intrvl_t wanted = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "-1 01:02:04.00000");
    char text[64] = {};
    ASSERT_EQ(intoasc(&wanted, text), 0);
    EXPECT_EQ(v.printed(), text);
    EXPECT_EQ(dt->Day(), -1);
    EXPECT_EQ(dt->Hour(), -1);
    EXPECT_EQ(dt->Minute(), -2);
    EXPECT_FLOAT_EQ(dt->Second(), -4.0f);
    // The limit below 60 holds on the negative side too, without a carry into the minutes.
    EXPECT_EQ(dt->FromTime(-1, -2, -59.999996f), 1);
    wanted = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "-1 01:02:59.99999");
    ASSERT_EQ(intoasc(&wanted, text), 0);
    EXPECT_EQ(v.printed(), text);
    dt->Release();
}

// Under one second a negative interval's text carries no sign; the value's own sign is the seconds' sign.
TEST(DateValues, NegativeIntervalUnderOneSecond)
{
    ITConnection c;
    const intrvl_t span = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "-0 00:00:00.50000");
    MadeValue v(c, "interval", 24, &span, 24);
    ITDateTime *dt = dateTimeOf(v);
    // With days, hours, minutes and whole seconds all zero, only the fraction can show that the
    // value is negative.
    EXPECT_FLOAT_EQ(dt->Second(), -0.5f);
    dt->Release();
}

// Seconds that are no number, or more than any field holds, are refused and the value kept.
TEST(DateValues, SecondsThatCannotBeWrittenAreRefused)
{
    ITConnection c;
    const dtime_t moment = datetimeOf(TU_DTENCODE(TU_YEAR, TU_F5), "2001-12-31 23:59:59.50000");
    const intrvl_t span = intervalOf(TU_IENCODE(2, TU_DAY, TU_F5), "-1 02:03:04.50000");
    MadeValue d(c, "datetime", 24, &moment, 24);
    MadeValue i(c, "interval", 24, &span, 24);
    // Besides the values that are no finite number, 1e20 is finite but far beyond the range of the
    // integer types, so it must be caught before any conversion.
    for (const float seconds : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1e20f, -1e20f}) {
        SCOPED_TRACE(seconds);
        for (MadeValue *v : {&d, &i}) {
            // Taken again for each value and each number, so that a partly written field would
            // show at once.
            const std::string before = v->printed();
            ITDateTime *dt = dateTimeOf(*v);
            EXPECT_EQ(dt->FromTime(1, 2, seconds), 0);
            EXPECT_EQ(v->printed(), before);
            dt->Release();
        }
    }
}

TEST(DateValues, TextFollowsDbdateAndGlDateAsTheRuntimeWritesIt)
{
    struct Setting {
        const char *name;
        const char *value;
        const char *locale;
    } settings[] = {
        {"DBDATE", "MDY4/", nullptr},  {"DBDATE", "Y4MD-", nullptr},       {"DBDATE", "DMY2.", nullptr},
        {"GL_DATE", "%d %B %Y", nullptr}, {"DBDATE", "Y4MD-", "de_DE.8859-1"},
    };
    int32_t day = 0;
    int16_t mdy[3] = {7, 4, 2021};
    ASSERT_EQ(rmdyjul(mdy, &day), 0);
    for (const Setting &s : settings) {
        SCOPED_TRACE(std::string(s.name) + "=" + s.value);
        // The setting and the locale are in place before the connection is made, and they stay
        // until it and the value are gone at the end of the inner block.
        setenv(s.name, s.value, 1);
        objif_test::useLocale(s.locale);
        {
            ITConnection c;
            MadeValue d(c, "date", 4, &day, 4);
            char expected[1025] = {};
            // rdatestr writes under the same environment, so no expected text has to be given for
            // each format.
            ASSERT_EQ(rdatestr(day, expected), 0);
            EXPECT_EQ(d.printed(), expected);
            const std::string written = d.printed();
            // The text is read back under the same setting and must give the same day number, so
            // writing and reading agree on the order of the fields.
            ASSERT_EQ(d->FromPrintable(written.c_str()), 1) << written;
            EXPECT_EQ(*static_cast<int32_t *>(d.datum()->Data()), day);
        }
        // Removed before the next row, or DBDATE would still be set while GL_DATE is tried.
        unsetenv(s.name);
    }
    objif_test::useLocale(nullptr);
}

// The setters of an interval write nothing on the program's standard error.
TEST(DateValues, IntervalSettersWriteNothingOnStandardError)
{
    ITConnection c;
    const int dayToSecond = TU_IENCODE(2, TU_DAY, TU_SECOND);
    const intrvl_t start = intervalOf(dayToSecond, "1 02:03:04");
    MadeValue v(c, "interval", 24, &start, 24, false, dayToSecond);
    ITDateTime *dt = dateTimeOf(v);
    ASSERT_NE(dt, nullptr);
    testing::internal::CaptureStderr();
    // Between the start and the end of the capture only the two setters run. Their results are
    // checked afterwards, so that nothing the checks print can get into the captured text.
    const int times = dt->FromTime(5, 6, 7.0f);
    const int dates = dt->FromDate(0, 0, 3);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(times, 1);
    EXPECT_EQ(dates, 1);
    EXPECT_EQ(written, "");
    dt->Release();
}
