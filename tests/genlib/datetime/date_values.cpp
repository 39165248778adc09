// DATE values: day numbers, weekdays and month/day/year against Python's datetime and std::chrono,
// today's date, the century rule, the day and month names and the old DBDATE pattern.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datetime.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"

namespace {

// Returns the rest of each line that starts with the kind and a bar. The bar is part of the
// comparison, so a longer kind with the same beginning does not match. A file that cannot be
// opened yields an empty list, not an error.
std::vector<std::string> oracleLines(const std::string &kind)
{
    std::ifstream in(TSN_DATE_CASES);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, kind.size() + 1, kind + "|") == 0)
            lines.push_back(line.substr(kind.size() + 1));
    }
    return lines;
}

std::vector<std::string> splitBar(const std::string &line)
{
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    // A bar at the very end of the line adds no empty part: "a|b|" gives two.
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    return parts;
}

// Fixes today for one test and returns to the clock after it.
struct FixedToday {
    int32_t date;
    explicit FixedToday(int year, int month, int day)
    {
        int16_t mdy[3] = {static_cast<int16_t>(month), static_cast<int16_t>(day), static_cast<int16_t>(year)};
        // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
        // constructor.
        EXPECT_EQ(rmdyjul(mdy, &date), 0);
        rsettoday(&date);
    }
    ~FixedToday() { rsettoday(nullptr); }
};

// The fields of a line are the day number, year, month, day of the month and weekday, whereas the
// mdy array holds month, day, year; hence the crossed indexes.
TEST(DateValues, DayNumbersMatchPythonOrdinals)
{
    const auto lines = oracleLines("DAY");
    // Guards against a missing or shortened case file, with which the loop would pass without
    // checking anything.
    ASSERT_GT(lines.size(), 60000u);
    for (const std::string &line : lines) {
        const auto f = splitBar(line);
        const int32_t day = std::stoi(f[0]);
        int16_t mdy[3];
        ASSERT_EQ(rjulmdy(day, mdy), 0) << line;
        EXPECT_EQ(mdy[2], std::stoi(f[1])) << line;
        EXPECT_EQ(mdy[0], std::stoi(f[2])) << line;
        EXPECT_EQ(mdy[1], std::stoi(f[3])) << line;
        EXPECT_EQ(rdayofweek(day), std::stoi(f[4])) << line;
        int32_t back = 0;
        ASSERT_EQ(rmdyjul(mdy, &back), 0) << line;
        EXPECT_EQ(back, day) << line;
    }
}

// Day 0 is 31 December 1899, so adding the day number to that origin gives the calendar date.
// ASSERT stops at the first mismatch; the range has more than three and a half million days.
TEST(DateValues, EveryDayOfTheRangeRoundTripsAgainstChrono)
{
    using namespace std::chrono;
    const sys_days origin = year{1899} / December / 31;
    for (int32_t day = TSN_DATE_MIN; day <= TSN_DATE_MAX; ++day) {
        const year_month_day ymd{origin + days{day}};
        int16_t mdy[3];
        ASSERT_EQ(rjulmdy(day, mdy), 0);
        ASSERT_TRUE(mdy[2] == int(ymd.year()) && mdy[0] == int(unsigned(ymd.month())) &&
                    mdy[1] == int(unsigned(ymd.day())))
            << day;
        int32_t back = 0;
        ASSERT_EQ(rmdyjul(mdy, &back), 0);
        ASSERT_EQ(back, day);
    }
}

// The array starts with sevens, so the zeros expected for a refused day must have been written by
// rjulmdy. The null date gives the same zeros but returns 0, so only the return code tells the two
// apart.
TEST(DateValues, SplitRefusesDaysOutsideTheRange)
{
    const struct {
        int32_t day;
        int rc;
        int16_t month, dayOfMonth, year;
    } cases[] = {
        {0, 0, 12, 31, 1899},          {1, 0, 1, 1, 1900},
        {TSN_DATE_MIN, 0, 1, 1, 1},    {TSN_DATE_MAX, 0, 12, 31, 9999},
        {TSN_DATE_MAX + 1, -1210, 0, 0, 0}, {TSN_DATE_MIN - 1, -1210, 0, 0, 0},
        {INT32_MAX, -1210, 0, 0, 0},   {TSN_DATE_NULL, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        int16_t mdy[3] = {7, 7, 7};
        EXPECT_EQ(rjulmdy(c.day, mdy), c.rc) << c.day;
        EXPECT_EQ(mdy[0], c.month) << c.day;
        EXPECT_EQ(mdy[1], c.dayOfMonth) << c.day;
        EXPECT_EQ(mdy[2], c.year) << c.day;
    }
}

// 13/40/10000 is wrong in all three fields and reports the year, -1204; 13/1/2000 reports the
// month, -1205. A single zero field is an error, but three zeros together are the null date. 29
// February 2000 is day 36584: 36524 days up to the end of 1999 and 60 more.
TEST(DateValues, JoinChecksYearThenMonthThenDay)
{
    const struct {
        int16_t month, day, year;
        int rc;
        int32_t date;
    } cases[] = {
        {2, 29, 1900, -1206, 0},  {2, 29, 2000, 0, 36584}, {13, 1, 2000, -1205, 0},
        {1, 1, 0, -1204, 0},      {0, 1, 2000, -1205, 0},  {13, 40, 10000, -1204, 0},
        {4, 31, 2024, -1206, 0},  {12, 31, 9999, 0, TSN_DATE_MAX}, {1, 0, 2024, -1206, 0},
        {0, 0, 0, 0, TSN_DATE_NULL},
    };
    for (const auto &c : cases) {
        int16_t mdy[3] = {c.month, c.day, c.year};
        int32_t out = 12345;
        EXPECT_EQ(rmdyjul(mdy, &out), c.rc) << c.month << "/" << c.day << "/" << c.year;
        EXPECT_EQ(out, c.rc == 0 ? c.date : 12345) << "a failed join leaves the output alone";
    }
}

TEST(DateValues, ZeroDateIsRefusedUnderNoZeroSetting)
{
    ::setenv("TSN_NOZEROMDY", "1", 1);
    int16_t mdy[3] = {0, 0, 0};
    int32_t out = 5;
    EXPECT_EQ(rmdyjul(mdy, &out), -1206);
    EXPECT_EQ(out, 5);
    ::unsetenv("TSN_NOZEROMDY");
    // The same call succeeds once the variable is gone, so the setting is not remembered from the
    // first call.
    EXPECT_EQ(rmdyjul(mdy, &out), 0);
    EXPECT_EQ(out, TSN_DATE_NULL);
}

TEST(DateValues, WeekdayIsZeroToSixForEveryInteger)
{
    EXPECT_EQ(rdayofweek(0), 0);
    EXPECT_EQ(rdayofweek(TSN_DATE_MIN), 1);
    EXPECT_EQ(rdayofweek(TSN_DATE_NULL), 0);
    // Far outside the DATE range the weekday stays a weekday: no overflow, no negative remainder.
    for (int32_t day : {INT32_MAX, INT32_MAX - 1, INT32_MIN + 1, -693596, -700000}) {
        // The sum is made in 64 bits because INT32_MAX + 693595 does not fit in 32. Adding 7 after
        // the first remainder lifts negative ones: day -693596 gives -1, then 6. Since 693595 is a
        // multiple of 7, day 0 is weekday 0, a Sunday.
        const int w = rdayofweek(day);
        EXPECT_TRUE(w >= 0 && w <= 6) << day;
        EXPECT_EQ(w, static_cast<int>(((int64_t{day} + 693595) % 7 + 7) % 7)) << day;
    }
}

TEST(DateValues, LeapYears)
{
    EXPECT_EQ(rleapyear(1900), 0);
    EXPECT_EQ(rleapyear(2000), 1);
    EXPECT_EQ(rleapyear(2024), 1);
    EXPECT_EQ(rleapyear(2100), 0);
}

TEST(DateValues, TodayFollowsAFixedDateAndReturnsToTheClock)
{
    int32_t fixed = 12345;
    rsettoday(&fixed);
    int32_t today = 0;
    rtoday(&today);
    EXPECT_EQ(today, fixed);
    rsettoday(nullptr);
    rtoday(&today);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900, so both are shifted to calendar values.
    int16_t mdy[3] = {static_cast<int16_t>(local.tm_mon + 1), static_cast<int16_t>(local.tm_mday),
                      static_cast<int16_t>(local.tm_year + 1900)};
    int32_t expected = 0;
    rmdyjul(mdy, &expected);
    EXPECT_LE(std::abs(today - expected), 1); // the clock may pass midnight between the two readings
}

// The cached date is keyed to the time zone: a new TZ gives the new zone's date at once, not after the
// quarter hour.
TEST(DateValues, TodayCacheNoticesATimeZoneChange)
{
    const char *saved = std::getenv("TZ");
    // The value is copied because changing TZ may invalidate the pointer that getenv returned.
    const std::string savedTz = saved != nullptr ? saved : "";
    // In the POSIX notation used for TZ the sign is reversed: ETC-14 is 14 hours ahead of UTC and
    // ETC+12 is 12 hours behind it.
    int32_t east = 0, west = 0;
    ::setenv("TZ", "ETC-14", 1);
    tzset();
    rsettoday(nullptr);
    rtoday(&east);
    ::setenv("TZ", "ETC+12", 1);
    // Nothing resets the cache or calls tzset between the two readings, so rtoday itself has to
    // notice the new zone.
    rtoday(&west);
    EXPECT_GE(east - west, 1) << "26 hours apart, the two zones never share a date";
    if (saved != nullptr)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    tzset();
    rsettoday(nullptr);
}

TEST(DateValues, CenturyRulesAgainstAFixedToday)
{
    FixedToday today(2024, 6, 15);
    // The pointer leads to the letter actually in force. Writing through it switches the rule for
    // getcentury, and the saved letter is put back at the end.
    char *rule = getdbcentury();
    const char saved = *rule;
    // Today itself is neither past nor future: 6/15/24 gives 19 under 'P' and 21 under 'F'. 'C'
    // takes the nearest year: from 2024, 74 is 2074, 50 years ahead, but 75 is 1975, 49 years
    // back. With month and day zero only the years are compared. A full year such as 1999 gives
    // its own century. The last column also holds the negative error codes.
    const struct {
        char rule;
        int month, day, year, century;
    } cases[] = {
        {'R', 6, 14, 24, 20}, {'R', 1, 1, 99, 20},  {'P', 6, 14, 24, 20}, {'P', 6, 15, 24, 19},
        {'P', 6, 16, 24, 19}, {'F', 6, 16, 24, 20}, {'F', 6, 15, 24, 21}, {'F', 6, 14, 24, 21},
        {'C', 1, 1, 74, 20},  {'C', 1, 1, 75, 19},  {'C', 6, 15, 24, 20}, {'C', 1, 1, 25, 20},
        {'P', 0, 0, 24, 19},  {'F', 0, 0, 24, 21},  {'R', 0, 0, 5, 20},   {'R', 3, 3, 1999, 19},
        // 29 February of a century year without one counts as 1 March; a day that no month has fails.
        {'P', 2, 29, 0, 20},  {'F', 2, 29, 0, 21},  {'C', 2, 29, 0, 20},  {'P', 4, 31, 24, -1206},
        {'C', 13, 1, 24, -1205},
    };
    for (const auto &c : cases) {
        *rule = c.rule;
        EXPECT_EQ(getcentury(c.month, c.day, c.year), c.century)
            << c.rule << " " << c.month << "/" << c.day << "/" << c.year;
    }
    *rule = saved;
}

// The second argument is the fallback, returned when the first is not a known letter.
TEST(DateValues, CenturyLettersAreValidatedAndKept)
{
    EXPECT_EQ(validate_dbcentury('x', 'P'), 'P');
    EXPECT_EQ(validate_dbcentury('C', 'P'), 'C');
    EXPECT_EQ(validate_dbcentury(0, 'F'), 'F');
    const char rule = *getdbcentury();
    EXPECT_TRUE(rule == 'R' || rule == 'C' || rule == 'F' || rule == 'P');
}

TEST(DateValues, DayAndMonthNamesComeFromTheMessageFiles)
{
    // The name arrays are read only after this call has succeeded.
    ASSERT_EQ(_initmdarray(), 0);
    EXPECT_NE(_inmdflag, 0);
    EXPECT_STREQ(_dayarray[0], "Sun");
    EXPECT_STREQ(_dayarray[6], "Sat");
    EXPECT_STREQ(_monarray[11], "Dec");
    EXPECT_STREQ(_montharray[0], "January");
    EXPECT_STREQ(_montharray[6], "July");
    EXPECT_STREQ(_montharray[11], "December");
}

TEST(DateValues, OldPatternFollowsDbdate)
{
    // The pattern is computed once per process: ctest runs each test in its own.
    ::unsetenv("DBDATE");
    char buffer[12];
    fmtstr(buffer);
    EXPECT_STREQ(buffer, "mm/dd/yyyy");
}

// A missing separator becomes a slash, and 0 means none. A text without a year length, with a
// repeated field or with a field left out is refused. The longest pattern, "mm/dd/eyyyy", fills
// the 12 bytes exactly with its terminator.
TEST(DateValues, OldPatternsOfDbdateTexts)
{
    const struct {
        const char *dbdate, *pattern;
    } cases[] = {
        {"MDY4/", "mm/dd/yyyy"}, {"DMY2-", "dd-mm-yy"}, {"Y4MD0", "yyyymmdd"},  {"dmy4.", "dd.mm.yyyy"},
        {"Y2DM ", "yy/dd/mm"},   {"MDY4", "mm/dd/yyyy"}, {"MDY4/J2", "mm/dd/eyyyy"}, {"MDY", nullptr},
        {"MDDY4/", nullptr},     {"MY4/", nullptr},     {"", nullptr},
    };
    for (const auto &c : cases) {
        char out[12] = "unchanged";
        const int rc = dt::oldDbdatePattern(c.dbdate, out);
        if (c.pattern == nullptr) {
            EXPECT_EQ(rc, -1212) << c.dbdate;
        } else {
            EXPECT_EQ(rc, 0) << c.dbdate;
            EXPECT_STREQ(out, c.pattern) << c.dbdate;
        }
    }
}

// The result is five characters and a terminator, hence the six-byte buffers. It keeps the
// directive letters as written, then adds 4 and the separator: "%d.%m.%Y" becomes "dmY4.". The 4
// is given even for the two-digit %y.
TEST(DateValues, SystemDateFormatGivesADbdateText)
{
    char buffer[6];
    const char *result = getdbdate(buffer);
    ASSERT_NE(result, nullptr); // the C locale's "%m/%d/%y"
    EXPECT_STREQ(result, "mdy4/");
    // Only the three-field shape is taken: longer or multibyte formats are refused, never copied past
    // the six bytes.
    const struct {
        const char *format, *result;
    } cases[] = {
        {"%d.%m.%Y", "dmY4."},
        {"%Y-%m-%d", "Ymd4-"},
        {"%A %d %B %Y", nullptr},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88%d\xe6\x97\xa5", nullptr},
        {"%m/%d", nullptr},
        {"%H:%M:%S", nullptr},
        {"", nullptr},
        {"%m/%d/%q", nullptr},
    };
    for (const auto &c : cases) {
        char out[6] = "xxxxx";
        const char *r = dt::dbdateOfFormat(c.format, out);
        if (c.result == nullptr)
            EXPECT_EQ(r, nullptr) << c.format;
        else
            EXPECT_STREQ(r, c.result) << c.format;
    }
}

} // namespace
