// Calendars: every day from year 1 to 9999 converted to the Hebrew and tabular Islamic calendars and
// back, against ICU's "hebrew" and "islamic-tbla" calendars, the boundary cases of both, and the Gregorian
// leap rule for any year.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <unicode/ucal.h>

#include "zodado/datetime/dtcalendar.h"
#include "zodado/datetime/dtcentury.h"

namespace {

using namespace std::chrono;

// An ICU calendar in UTC, read at noon of a day.
class IcuCalendar {
public:
    explicit IcuCalendar(const char *locale)
    {
        static const UChar kUtc[] = {'U', 'T', 'C', 0};
        UErrorCode status = U_ZERO_ERROR;
        cal_ = ucal_open(kUtc, -1, locale, UCAL_DEFAULT, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    }
    ~IcuCalendar() { ucal_close(cal_); }
    IcuCalendar(const IcuCalendar &) = delete;
    IcuCalendar &operator=(const IcuCalendar &) = delete;

    void setDay(sys_days day)
    {
        UErrorCode status = U_ZERO_ERROR;
        ucal_setMillis(cal_, (static_cast<double>(day.time_since_epoch().count()) + 0.5) * 86400000.0, &status);
    }
    int get(UCalendarDateFields field)
    {
        UErrorCode status = U_ZERO_ERROR;
        return ucal_get(cal_, field, &status);
    }

private:
    UCalendar *cal_ = nullptr;
};

alt_tm gregorianRecord(sys_days day)
{
    const year_month_day ymd{day};
    alt_tm tm{};
    tm.year = int(ymd.year()) - 1900;
    tm.month = tm.month_index = int(unsigned(ymd.month())) - 1;
    tm.mday = int(unsigned(ymd.day()));
    tm.hour = 13;
    tm.minute = 14;
    tm.fraction = 123456;
    return tm;
}

// The Gregorian fields of a converted record against the day they stand for.
void expectGregorian(const alt_tm &tm, sys_days day)
{
    const year_month_day ymd{day};
    const int yday = static_cast<int>((day - sys_days{ymd.year() / January / 1}).count());
    ASSERT_TRUE(tm.year == int(ymd.year()) - 1900 && tm.month == int(unsigned(ymd.month())) - 1 &&
                tm.month_index == tm.month && tm.mday == int(unsigned(ymd.day())) && tm.yday == yday &&
                tm.wday == int(weekday{day}.c_encoding()) && tm.hour == 13 && tm.minute == 14 &&
                tm.fraction == 123456)
        << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day()) << " came back as "
        << tm.year + 1900 << "/" << tm.month << "/" << tm.mday;
}

// The Hebrew year and day of year of a day by the arithmetic of Reingold and Dershowitz's Calendrical
// Calculations, written here independently of the library: the judge where ICU and the library differ.
struct TextbookHebrew {
    static int64_t elapsed(int64_t y)
    {
        const int64_t months = (235 * y - 234) / 19;
        const int64_t parts = 12084 + 13753 * months;
        int64_t day = 29 * months + parts / 25920;
        if ((3 * (day + 1)) % 7 < 3)
            ++day;
        return day;
    }
    static int64_t newYear(int64_t y) // fixed day number (1 = 1 January of year 1) of 1 Tishri
    {
        const int64_t ny0 = elapsed(y - 1), ny1 = elapsed(y), ny2 = elapsed(y + 1);
        const int64_t correction = ny2 - ny1 == 356 ? 2 : ny1 - ny0 == 382 ? 1 : 0;
        return -1373427 + ny1 + correction;
    }
    static void date(sys_days day, int64_t &year, int64_t &yday)
    {
        const int64_t fixed = day.time_since_epoch().count() + 719163;
        year = (fixed + 1373427) * 98496 / 35975351;
        while (newYear(year + 1) <= fixed)
            ++year;
        yday = fixed - newYear(year);
    }
};

// ICU is the oracle for every day; in the few years where ICU itself departs from the textbook
// arithmetic (it postpones some years after a leap year differently), the textbook decides.
TEST(Calendars, EveryHebrewDateMatchesIcuBothWays)
{
    IcuCalendar icu("en@calendar=hebrew");
    const sys_days first = year{1} / January / 1, last = year{9999} / December / 31;
    int icuDeparts = 0;
    for (sys_days day = first; day <= last; day += days{1}) {
        const alt_tm greg = gregorianRecord(day);
        alt_tm heb{};
        ASSERT_EQ(gl_cal_gregorian_to_hebrew(&greg, &heb), 0);
        icu.setDay(day);
        const int icuYear = icu.get(UCAL_YEAR);
        const int icuMonth = icu.get(UCAL_MONTH); // 0..12 in every year, 5 (Adar I) only in leap years
        const bool leap = (7 * static_cast<int64_t>(icuYear) + 1) % 19 < 7;
        // Ours: month numbers 0..12 in a leap year, 0..11 in a common one; name indexes 12 and 13 for
        // Adar I and II, Nisan to Elul one below their number.
        const int month = leap || icuMonth < 6 ? icuMonth : icuMonth - 1;
        const int index = !leap ? month : icuMonth == 5 ? 12 : icuMonth == 6 ? 13 : icuMonth > 6 ? icuMonth - 1 : icuMonth;
        const bool matchesIcu = heb.year + 1900 == icuYear && heb.month == month && heb.month_index == index &&
                                heb.mday == icu.get(UCAL_DATE) && heb.yday == icu.get(UCAL_DAY_OF_YEAR) - 1;
        if (!matchesIcu) {
            int64_t textbookYear, textbookYday;
            TextbookHebrew::date(day, textbookYear, textbookYday);
            ASSERT_TRUE(heb.year + 1900 == textbookYear && heb.yday == textbookYday)
                << int(year_month_day{day}.year()) << " day " << (day - first).count() << ": ours "
                << heb.year + 1900 << "/" << heb.month << "/" << heb.mday << ", ICU " << icuYear << "/" << icuMonth
                << "/" << icu.get(UCAL_DATE) << ", textbook " << textbookYear << " day " << textbookYday;
            ++icuDeparts;
        }
        ASSERT_TRUE(heb.wday == icu.get(UCAL_DAY_OF_WEEK) - 1 && heb.hour == 13) << (day - first).count();
        alt_tm back{};
        ASSERT_EQ(gl_cal_hebrew_to_gregorian(&heb, &back), 0);
        expectGregorian(back, day);
        heb.month = -1; // by the month's name instead of its number
        ASSERT_EQ(gl_cal_hebrew_to_gregorian(&heb, &back), 0);
        expectGregorian(back, day);
    }
    // ICU's departures stay the exception: about 1% of the days.
    EXPECT_LT(icuDeparts, 3652059 / 50);
}

TEST(Calendars, EveryIslamicDateMatchesIcuBothWays)
{
    IcuCalendar icu("en@calendar=islamic-tbla");
    const sys_days first = year{622} / July / 18, last = year{9999} / December / 31;
    for (sys_days day = first; day <= last; day += days{1}) {
        const alt_tm greg = gregorianRecord(day);
        alt_tm isl{};
        ASSERT_EQ(gl_cal_gregorian_to_islamic(&greg, &isl), 0);
        icu.setDay(day);
        ASSERT_TRUE(isl.year + 1900 == icu.get(UCAL_EXTENDED_YEAR) && isl.month == icu.get(UCAL_MONTH) &&
                    isl.month_index == isl.month && isl.mday == icu.get(UCAL_DATE) &&
                    isl.yday == icu.get(UCAL_DAY_OF_YEAR) - 1 && isl.wday == icu.get(UCAL_DAY_OF_WEEK) - 1)
            << (day - first).count() << ": ours " << isl.year + 1900 << "/" << isl.month << "/" << isl.mday
            << ", ICU " << icu.get(UCAL_EXTENDED_YEAR) << "/" << icu.get(UCAL_MONTH) << "/" << icu.get(UCAL_DATE);
        alt_tm back{};
        ASSERT_EQ(gl_cal_islamic_to_gregorian(&isl, &back), 0);
        expectGregorian(back, day);
    }
}

alt_tm record(int year, int month, int day, int index = 0)
{
    alt_tm tm{};
    tm.year = year - 1900;
    tm.month = month;
    tm.month_index = index;
    tm.mday = day;
    return tm;
}

TEST(Calendars, HebrewBoundaries)
{
    const struct {
        int gy, gm, gd;
        int hy, month, index, day, wday;
    } cases[] = {
        {2000, 8, 30, 5761, 0, 0, 1, 6},  {2024, 9, 3, 5785, 0, 0, 1, 4},  {2024, 2, 11, 5784, 6, 13, 1, 1},
        {2024, 2, 9, 5784, 5, 12, 29, 6}, {2024, 3, 10, 5784, 7, 6, 2, 3}, {1, 0, 1, 3761, 3, 3, 18, 1},
    };
    for (const auto &c : cases) {
        const alt_tm greg = record(c.gy, c.gm, c.gd);
        alt_tm heb{};
        ASSERT_EQ(gl_cal_gregorian_to_hebrew(&greg, &heb), 0);
        EXPECT_EQ(heb.year + 1900, c.hy);
        EXPECT_EQ(heb.month, c.month);
        EXPECT_EQ(heb.month_index, c.index);
        EXPECT_EQ(heb.mday, c.day);
        EXPECT_EQ(heb.wday, c.wday);
    }
    // 5761 is a deficient year of 353 days.
    alt_tm start{}, end{};
    const alt_tm a = record(2000, 8, 30), b = record(2001, 8, 18);
    gl_cal_gregorian_to_hebrew(&a, &start);
    gl_cal_gregorian_to_hebrew(&b, &end);
    EXPECT_EQ(end.year, start.year + 1);
    EXPECT_EQ(end.yday, 0);
    // Before 18 Tevet 3761 and past the range the conversions fail with an all-zero record.
    alt_tm out = record(5000, 1, 1);
    const alt_tm early = record(3761, 3, 17);
    EXPECT_EQ(gl_cal_hebrew_to_gregorian(&early, &out), -1);
    EXPECT_EQ(out.year, 0);
    EXPECT_EQ(out.mday, 0);
    const alt_tm late = record(10000, 1, 24);
    EXPECT_EQ(gl_cal_gregorian_to_hebrew(&late, &out), -1);
    const alt_tm lastDay = record(10000, 1, 23);
    EXPECT_EQ(gl_cal_gregorian_to_hebrew(&lastDay, &out), 0);
    // By name: index 13 in 5784 is Adar II; index 12 in a common year does not exist.
    alt_tm byName = record(5784, -1, 1, 13), greg{};
    ASSERT_EQ(gl_cal_hebrew_to_gregorian(&byName, &greg), 0);
    EXPECT_EQ(greg.year + 1900, 2024);
    EXPECT_EQ(greg.month, 2);
    EXPECT_EQ(greg.mday, 11);
    byName = record(5785, -1, 1, 12);
    EXPECT_EQ(gl_cal_hebrew_to_gregorian(&byName, &greg), -1);
    byName = record(5785, -1, 1, -1);
    EXPECT_EQ(gl_cal_hebrew_to_gregorian(&byName, &greg), -1);
}

TEST(Calendars, IslamicBoundaries)
{
    const struct {
        int gy, gm, gd;
        int iy, month, day, wday;
    } cases[] = {
        {2024, 6, 7, 1446, 0, 1, 0},
        {2024, 6, 6, 1445, 11, 30, 6},
        {622, 6, 18, 1, 0, 1, 4},
    };
    for (const auto &c : cases) {
        const alt_tm greg = record(c.gy, c.gm, c.gd);
        alt_tm isl{};
        ASSERT_EQ(gl_cal_gregorian_to_islamic(&greg, &isl), 0);
        EXPECT_EQ(isl.year + 1900, c.iy);
        EXPECT_EQ(isl.month, c.month);
        EXPECT_EQ(isl.mday, c.day);
        EXPECT_EQ(isl.wday, c.wday);
    }
    alt_tm out{};
    const alt_tm early = record(622, 6, 17);
    EXPECT_EQ(gl_cal_gregorian_to_islamic(&early, &out), -1);
    const alt_tm muharram = record(1446, 0, 1);
    ASSERT_EQ(gl_cal_islamic_to_gregorian(&muharram, &out), 0);
    EXPECT_EQ(out.year + 1900, 2024);
    EXPECT_EQ(out.month, 6);
    EXPECT_EQ(out.mday, 7);
    EXPECT_EQ(out.yday, 188);
    const alt_tm noMonth = record(1446, -1, 1, -1);
    EXPECT_EQ(gl_cal_islamic_to_gregorian(&noMonth, &out), -1);
}

// The Gregorian leap rule of the calendars, the century rules and the readers, against the rule as stated
// (divisible by 4 and not by 100, or by 400), for years on both sides of zero, near the ends of the 64-bit
// range, and through the day of the year of 1 March as every year-taking caller sees it.
TEST(Calendars, GregorianLeapRuleForAnyYear)
{
    const auto stated = [](int64_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); };
    for (int64_t year = -40000; year <= 40000; ++year) {
        ASSERT_EQ(gl_gregorian_leap(year) != 0, stated(year)) << year;
        ASSERT_EQ(_gl_gregorian_yearday(1, 2, static_cast<int>(year)), 59 + (stated(year) ? 1 : 0)) << year;
    }
    // Seventeen years up from each of these and seventeen down from the top of the range.
    const int64_t from[] = {INT64_MIN, INT64_MIN + 100, -400LL * 1000003 - 8, 400LL * 1000003 - 8,
                            -100LL * 1000003 - 8, 100LL * 1000003 - 8, INT32_MIN, INT32_MAX - 8, -2008};
    for (int64_t year : from)
        for (int64_t k = 0; k <= 16; ++k)
            EXPECT_EQ(gl_gregorian_leap(year + k) != 0, stated(year + k)) << year + k;
    for (int64_t k = 0; k <= 16; ++k)
        EXPECT_EQ(gl_gregorian_leap(INT64_MAX - k) != 0, stated(INT64_MAX - k)) << INT64_MAX - k;
    for (int year : {INT32_MIN, INT32_MIN + 4, INT32_MAX - 3, -2000, -1900, -400, -100, -4, 0})
        EXPECT_EQ(_gl_gregorian_yearday(1, 2, year), 59 + (stated(year) ? 1 : 0)) << year;
}

TEST(Calendars, LocaleCalendarChoosesTheConversion)
{
    gl_locale_obj loc{};
    const alt_tm greg = record(2024, 6, 7);
    alt_tm out{};
    loc.calendar = 1;
    ASSERT_EQ(gl_cal_gregorian_to_local(&loc, &greg, &out), 0);
    EXPECT_EQ(out.year, greg.year);
    loc.calendar = 3;
    ASSERT_EQ(gl_cal_gregorian_to_local(&loc, &greg, &out), 0);
    EXPECT_EQ(out.year + 1900, 1446);
    EXPECT_EQ(gl_getcentury(&loc, 1, 1, 46, 'R'), 14);
    loc.calendar = 2;
    EXPECT_EQ(gl_alt_getcentury(&loc, 0, 0, 0, 'R'), 57);
    loc.calendar = 4;
    out = record(1, 1, 1);
    EXPECT_EQ(gl_cal_gregorian_to_local(&loc, &greg, &out), -1);
    EXPECT_EQ(gl_cal_local_to_gregorian(&loc, &greg, &out), -1);
    EXPECT_EQ(out.mday, 1) << "an unknown calendar leaves the output alone";
    EXPECT_EQ(gl_alt_getcentury(&loc, 0, 0, 0, 'R'), 0);
}

} // namespace
