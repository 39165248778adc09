// DATETIME and INTERVAL values: standard text both ways for every qualifier, the errors of the parser,
// extension, the DATE bridge, the current time and DBTODAY, and the unit names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "datetime.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"
#include "sqltypes.h"
#include "zodado/services/extfunc.h"

namespace {

// The tests cross these two lists in full, so they also produce pairs that end before they start,
// which the library has to refuse.
constexpr int kStarts[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND, TU_FRAC};
constexpr int kEnds[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND,
                         TU_F1,   TU_F2,    TU_F3,  TU_F4,   TU_F5};

// The standard text of 2024-05-06 07:08:09.12345 cut to the units start..end, written here field by
// field from the unit table rather than by the library's own formatter.
std::string referenceText(int start, int end)
{
    // Whole units are numbered two apart, so unit / 2 indexes both tables. Month to minute gives
    // "05-06 07:08": the separator belongs to the unit after it and is left out before the first
    // one.
    static const char *const kFields[] = {"2024", "05", "06", "07", "08", "09"};
    static const char kBefore[] = {0, '-', '-', ' ', ':', ':'};
    std::string text;
    if (start != TU_FRAC) {
        for (int unit = start; unit <= end && unit <= TU_SECOND; unit += 2) {
            if (unit != start)
                text += kBefore[unit / 2];
            text += kFields[unit / 2];
        }
    }
    // The distance from TU_SECOND is the number of fraction digits, so TU_F3 adds ".123". The
    // digits are cut, not rounded. A pair that ends before it starts, such as day to year, adds
    // nothing anywhere and yields an empty string.
    if (end > TU_SECOND)
        text.append(".").append(std::string("12345").substr(0, static_cast<size_t>(end - TU_SECOND)));
    return text;
}

// Reads the text and writes it back. A failed parse comes back as "error" and its code, so that
// one column of a test table can hold either outcome.
std::string dtText(const char *in, int qual, int *rc = nullptr)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(qual);
    const int r = dtcvasc(in, &dt);
    if (rc != nullptr)
        *rc = r;
    if (r != 0)
        return "error " + std::to_string(r);
    char out[64];
    EXPECT_EQ(dttoasc(&dt, out), 0);
    return out;
}

std::string invText(const char *in, int qual)
{
    intrvl_t iv{};
    iv.in_qual = static_cast<int16_t>(qual);
    const int r = incvasc(in, &iv);
    if (r != 0)
        return "error " + std::to_string(r);
    char out[64];
    EXPECT_EQ(intoasc(&iv, out), 0);
    return out;
}

TEST(DatetimeText, EveryDatetimeQualifierReadsAndWritesItsStandardText)
{
    for (int start : kStarts) {
        for (int end : kEnds) {
            // A start at the fraction takes any end from TU_F1 up, so it is tested apart from the
            // plain comparison of end with start.
            const bool valid = start == TU_FRAC ? end >= TU_F1 : end >= start;
            const int qual = TU_DTENCODE(start, end);
            dtime_t dt{};
            dt.dt_qual = static_cast<int16_t>(qual);
            const std::string text = referenceText(start, end);
            if (!valid) {
                // The text for some of these pairs is empty, which under a valid qualifier reads
                // as NULL with code 0. Expecting -1268 here therefore also shows that the
                // qualifier is checked before blank text is accepted.
                EXPECT_EQ(dtcvasc(text.c_str(), &dt), -1268) << std::hex << qual;
                continue;
            }
            EXPECT_EQ(dtText(text.c_str(), qual), text) << std::hex << qual;
        }
    }
}

TEST(DatetimeText, EveryIntervalQualifierReadsAndWritesItsStandardText)
{
    for (int start : kStarts) {
        for (int end : kEnds) {
            // An interval holds either years and months or days and smaller units. A range that
            // crosses from month to day is refused, since a month has no fixed number of days.
            const bool mixed = start <= TU_MONTH && end >= TU_DAY;
            const bool shape = start == TU_FRAC ? end >= TU_F1 : end >= start;
            for (int width : {1, 2, 5, 9}) {
                // A fraction start takes its digit count from the end unit, so the four widths
                // repeat the same qualifier there.
                const int qual = start == TU_FRAC ? TU_ENCODE(end - TU_SECOND + 0, TU_FRAC, end)
                                                  : TU_IENCODE(width, start, end);
                intrvl_t iv{};
                iv.in_qual = static_cast<int16_t>(qual);
                if (mixed || !shape) {
                    EXPECT_EQ(incvasc("1", &iv), -1268) << std::hex << qual;
                    continue;
                }
                // The first field is 7 (one digit fits every width) and every later field is the
                // reference; the output right-aligns the first field after one blank, with the sign.
                std::string rest = referenceText(start, end);
                // Cuts off the first field but keeps the separator after it: day to hour turns "06
                // 07" into " 07", and the 7 put in front makes "7 07".
                if (start != TU_FRAC)
                    rest = rest.substr(start == TU_YEAR ? 4 : 2);
                const std::string first = start == TU_FRAC ? "" : "7";
                const std::string positive = first + rest;
                const std::string pad(static_cast<size_t>(start == TU_FRAC ? 0 : width - 1), ' ');
                EXPECT_EQ(invText(positive.c_str(), qual), " " + pad + positive) << std::hex << qual;
                const std::string negative = "-" + positive;
                // The minus sign stands directly before the first digit and uses up one pad blank.
                // With width 5 the pad is four blanks; append(pad, 1) copies it from position 1,
                // giving one blank plus three, then "-7". Width 1 has an empty pad, where position
                // 1 would throw, so it takes the other branch.
                const std::string expected = start == TU_FRAC || width == 1
                                                 ? "-" + pad + positive
                                                 : std::string(" ").append(pad, 1).append("-").append(positive);
                EXPECT_EQ(invText(negative.c_str(), qual), expected) << std::hex << qual;
            }
        }
    }
}

TEST(DatetimeText, ParserErrors)
{
    const int yearToSecond = TU_DTENCODE(TU_YEAR, TU_SECOND);
    const int yearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
    // This qualifier requires a fraction: text that stops at the seconds gives -1262, while a
    // short one is filled with zeros, ".5" becoming ".500".
    const int yearToF3 = TU_DTENCODE(TU_YEAR, TU_F3);
    const int fracToF3 = TU_ENCODE(3, TU_FRAC, TU_F3);
    // The codes separate the kinds of failure: -1261 for a first field with too many digits, -1262
    // for a missing field or wrong separator, -1263 for a value out of range, -1264 for text left
    // over at the end. Blank text is no error and is written back as an empty string.
    const struct {
        const char *text;
        int qual;
        const char *result;
    } cases[] = {
        {"2024-05-06 07:08:09", yearToSecond, "2024-05-06 07:08:09"},
        {"2024-5-6 7:8:9", yearToSecond, "2024-05-06 07:08:09"},
        {"  2024-05-06 07:08:09  ", yearToSecond, "2024-05-06 07:08:09"},
        {"2024-05-06", yearToSecond, "error -1262"},
        {"2024-05-06 07:08:09.5", yearToSecond, "error -1264"},
        {"2024-05-06 07:08:09.5", yearToF3, "2024-05-06 07:08:09.500"},
        {"2024-05-06 07:08:09", yearToF3, "error -1262"},
        {"2024-05-06 07:08:09.123456", yearToF3, "error -1264"},
        {"2024-13-01", yearToDay, "error -1263"},
        {"2024-02-30", yearToDay, "error -1263"},
        {"2023-02-29", yearToDay, "error -1263"},
        {"2024-02-29", yearToDay, "2024-02-29"},
        {"0000-01-01", yearToDay, "error -1263"},
        {"12024-01-01", yearToDay, "error -1261"},
        {"2024-123-01", yearToDay, "error -1263"},
        {"2024/05/06", yearToDay, "error -1262"},
        {"2024-05-x6", yearToDay, "error -1262"},
        {"2024-05-06 x", yearToDay, "error -1264"},
        {"2024-05-06 24:00:00", yearToSecond, "error -1263"},
        {"2024-05-06 23:60:00", yearToSecond, "error -1263"},
        {".123", fracToF3, ".123"},
        {"0.123", fracToF3, ".123"},
        {"1.123", fracToF3, "error -1263"},
        {"123", fracToF3, "error -1263"},
        {"000", fracToF3, "error -1271"},
        {"", yearToSecond, ""},
        {"   ", yearToSecond, ""},
        {"-2024-05-06", yearToDay, "error -1262"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dtText(c.text, c.qual), c.result) << '"' << c.text << '"';
}

TEST(DatetimeText, FailedParseLeavesNull)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_DAY));
    // A good value goes in first, so the NULL found at the end must come from the failed call.
    ASSERT_EQ(dtcvasc("2024-05-06", &dt), 0);
    EXPECT_EQ(dtcvasc("2024-13-06", &dt), -1263);
    EXPECT_EQ(dt.dt_dec.sign, DECPOSNULL);
}

TEST(DatetimeText, IntervalTextAndErrors)
{
    // Five digits are reserved for the days, so "3 04" is written with one sign position and four
    // blanks before the 3. Later fields do not carry over: 24 hours is an error, not another day.
    const int day5ToHour = TU_IENCODE(5, TU_DAY, TU_HOUR);
    const struct {
        const char *text;
        int qual;
        const char *result;
    } cases[] = {
        {"3 04", day5ToHour, "     3 04"},
        {"-3 04", day5ToHour, "    -3 04"},
        {"- 3 04", day5ToHour, "    -3 04"},
        {"12345 23", day5ToHour, " 12345 23"},
        {"-12345 23", day5ToHour, "-12345 23"},
        {"3 24", day5ToHour, "error -1263"},
        {"123456", TU_IENCODE(5, TU_DAY, TU_DAY), "error -1261"},
        {"99-11", TU_IENCODE(2, TU_YEAR, TU_MONTH), " 99-11"},
        {"99-12", TU_IENCODE(2, TU_YEAR, TU_MONTH), "error -1263"},
        {"1 00:00:00.12345", TU_IENCODE(2, TU_DAY, TU_F5), "  1 00:00:00.12345"},
        {"1", TU_IENCODE(2, TU_YEAR, TU_DAY), "error -1268"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(invText(c.text, c.qual), c.result) << '"' << c.text << '"';
}

TEST(DatetimeText, TwoDigitYearsTakeTheirCenturyFromTheRule)
{
    int32_t today = 0;
    // rmdyjul takes month, day, year in that order. Today is fixed at 2024-06-15 because the
    // centuries expected below depend on it.
    int16_t mdy[3] = {6, 15, 2024};
    rmdyjul(mdy, &today);
    rsettoday(&today);
    const int yearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
    // A date equal to today counts as neither past nor future: for 24-06-15, P goes back to 1924
    // and F on to 2124. F turns 00-02-29 into 2100, which is no leap year, hence the error, while
    // P finds 2000. The unknown letter x gives the same result as R here.
    const struct {
        char rule;
        const char *text, *result;
    } cases[] = {
        {'R', "24-05-06", "2024-05-06"}, {'P', "24-06-15", "1924-06-15"}, {'F', "24-06-15", "2124-06-15"},
        {'P', "00-02-29", "2000-02-29"}, {'F', "00-02-29", "error -1263"}, {'C', "99-01-01", "1999-01-01"},
        {'x', "24-05-06", "2024-05-06"},
    };
    // The returned pointer leads to the setting itself, so the test writes through it and has to
    // put the saved letter back.
    char *rule = getdbcentury();
    const char saved = *rule;
    *rule = 'R';
    for (const auto &c : cases) {
        dtime_t dt{};
        dt.dt_qual = static_cast<int16_t>(yearToDay);
        const int rc = tsn_dtcvasc(c.text, &dt, c.rule);
        char out[32] = "";
        if (rc == 0)
            dttoasc(&dt, out);
        EXPECT_EQ(rc == 0 ? std::string(out) : "error " + std::to_string(rc), c.result) << c.rule << c.text;
        EXPECT_EQ(*rule, 'R') << "the caller's rule holds for one call only";
    }
    *rule = saved;
    // Withdraws the fixed date, which would otherwise stay in force for later tests.
    rsettoday(nullptr);
}

// A fixed current time for one test.
struct FixedNow {
    // Kept as a member so that the digits handed to rdtsetcurr live until the destructor withdraws
    // them.
    dtime_t now{};
    explicit FixedNow(const char *text)
    {
        now.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F5));
        EXPECT_EQ(dtcvasc(text, &now), 0);
        rdtsetcurr(&now.dt_dec);
    }
    // Runs even when an ASSERT leaves the test early, so the fixed time does not reach the next
    // test.
    ~FixedNow() { rdtsetcurr(nullptr); }
};

TEST(DatetimeText, ExtensionFillsFromTheCurrentTimeAndDefaults)
{
    FixedNow now("2031-07-09 10:11:12.34567");
    // Missing units before the value's first come from the current time, and those after its last
    // take their lowest value: day 15 becomes 2031-07 from the clock and 00:00 by default. Day 31
    // works because the fixed month is July. Going to a narrower qualifier drops the leading
    // units.
    const struct {
        int from;
        const char *text;
        int to;
        const char *result;
    } cases[] = {
        {TU_DTENCODE(TU_DAY, TU_DAY), "15", TU_DTENCODE(TU_YEAR, TU_MINUTE), "2031-07-15 00:00"},
        {TU_DTENCODE(TU_YEAR, TU_YEAR), "2024", TU_DTENCODE(TU_YEAR, TU_DAY), "2024-01-01"},
        {TU_DTENCODE(TU_DAY, TU_DAY), "31", TU_DTENCODE(TU_MONTH, TU_DAY), "07-31"},
        {TU_DTENCODE(TU_YEAR, TU_SECOND), "2024-05-06 07:08:09", TU_DTENCODE(TU_HOUR, TU_F2), "07:08:09.00"},
        {TU_DTENCODE(TU_HOUR, TU_HOUR), "05", TU_DTENCODE(TU_YEAR, TU_F3), "2031-07-09 05:00:00.000"},
    };
    for (const auto &c : cases) {
        dtime_t src{}, dst{};
        src.dt_qual = static_cast<int16_t>(c.from);
        // The target's qualifier must be set before dtextend, which takes from it the units to
        // produce.
        dst.dt_qual = static_cast<int16_t>(c.to);
        ASSERT_EQ(dtcvasc(c.text, &src), 0) << c.text;
        ASSERT_EQ(dtextend(&src, &dst), 0) << c.text;
        char out[64];
        dttoasc(&dst, out);
        EXPECT_STREQ(out, c.result) << c.text;
    }
}

TEST(DatetimeText, CurrentTimeAndInvalidQualifier)
{
    FixedNow now("2031-07-09 10:11:12.34567");
    dtime_t dt{};
    dt.dt_qual = 0x7FFF; // count 127: invalid
    dtcurrent(&dt);
    // An invalid qualifier is replaced in the value itself by year to fraction(3). The .34567 of
    // the fixed time is then cut to .345; rounding would give .346.
    EXPECT_EQ(dt.dt_qual, TU_DTENCODE(TU_YEAR, TU_F3));
    char out[64];
    dttoasc(&dt, out);
    EXPECT_STREQ(out, "2031-07-09 10:11:12.345");
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_HOUR, TU_MINUTE));
    dtcurrent(&dt);
    dttoasc(&dt, out);
    EXPECT_STREQ(out, "10:11");
}

TEST(DatetimeText, DbtodayShiftsTheCurrentTimeAndToday)
{
    gentcb *block = CheckGenInit();
    ASSERT_NE(block, nullptr);
    ::setenv("DBTODAY", "2000-01-01 00:00:00", 1);
    // Clearing these flags makes the library look at DBTODAY again instead of relying on what it
    // found earlier. The same is needed after the variable is removed.
    block->flags &= ~(GEN_DBTODAY_BUSY | GEN_DBTODAY_VALID | GEN_DBTODAY_NONE);
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_SECOND));
    dtcurrent(&dt);
    char out[64];
    dttoasc(&dt, out);
    // The clock runs on from the moment set, so a window of one minute is accepted. Comparing as
    // strings works because the fields have fixed widths and run from year to second.
    EXPECT_TRUE(std::strcmp(out, "2000-01-01 00:00:00") >= 0 && std::strcmp(out, "2000-01-01 00:01:00") < 0) << out;
    int32_t today = 0;
    rtoday(&today);
    // Day numbers count from 1899-12-31 as day 0, which makes 2000-01-01 day 36525.
    EXPECT_EQ(today, 36525);
    ::unsetenv("DBTODAY");
    block->flags &= ~(GEN_DBTODAY_BUSY | GEN_DBTODAY_VALID | GEN_DBTODAY_NONE);
    rtoday(&today);
    EXPECT_GT(today, 36525);
}

TEST(DatetimeText, DateBridgeBothWays)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_MINUTE));
    // 36584 is 59 days after 2000-01-01, that is 2000-02-29. The hour and minute, which a date
    // does not have, become zero.
    ASSERT_EQ(rdatedt(36584, &dt.dt_dec, dt.dt_qual), 0);
    char out[64];
    dttoasc(&dt, out);
    EXPECT_STREQ(out, "2000-02-29 00:00");
    int32_t date = 0;
    EXPECT_EQ(rdttodate(&dt.dt_dec, dt.dt_qual, &date), 0);
    EXPECT_EQ(date, 36584);
    EXPECT_EQ(rdatedt(TSN_DATE_MAX + 1, &dt.dt_dec, dt.dt_qual), -1210);
}

TEST(DatetimeText, BrokenDownTimeBridgeBothWays)
{
    const int yearToF4 = TU_DTENCODE(TU_YEAR, TU_F4);
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(yearToF4);
    ASSERT_EQ(dtcvasc("2024-02-29 23:59:58.1234", &dt), 0);
    gl_broken_time tm;
    ASSERT_EQ(dtdectotm(&tm, &dt.dt_dec, yearToF4), 0);
    // The record counts years from 1900 and months from 0, so 2024-02 is 124 and 1. The fraction
    // is in millionths of a second: .1234 becomes 123400.
    EXPECT_EQ(tm.year, 124);
    EXPECT_EQ(tm.month, 1);
    EXPECT_EQ(tm.mday, 29);
    EXPECT_EQ(tm.hour, 23);
    EXPECT_EQ(tm.second, 58);
    EXPECT_EQ(tm.fraction, 123400);
    dtime_t back{};
    ASSERT_EQ(tmtodtdec(&tm, &back.dt_dec, yearToF4), 0);
    EXPECT_EQ(deccmp(&back.dt_dec, &dt.dt_dec), 0);
    // A record of HOUR TO MINUTE starts from day 1 and zeros; a YEAR qualifier needs a year.
    const int hourToMinute = TU_DTENCODE(TU_HOUR, TU_MINUTE);
    dtime_t hm{};
    hm.dt_qual = static_cast<int16_t>(hourToMinute);
    ASSERT_EQ(dtcvasc("07:08", &hm), 0);
    ASSERT_EQ(dtdectotm(&tm, &hm.dt_dec, hourToMinute), 0);
    EXPECT_TRUE(tm.mday == 1 && tm.month == 0 && tm.year == 0 && tm.hour == 7 && tm.minute == 8);
    // With years counted from 1900, -1900 stands for year 0, which the packing refuses.
    tm.year = -1900;
    EXPECT_EQ(tmtodtdec(&tm, &back.dt_dec, yearToF4), -1);
}

TEST(DatetimeText, LocalTimeOfAMoment)
{
    const char *saved = std::getenv("TZ");
    // Copied because the setenv that follows may invalidate the pointer getenv returned.
    const std::string savedTz = saved != nullptr ? saved : "";
    ::setenv("TZ", "UTC0", 1);
    tzset();
    const time_t moment = 951782400; // 2000-02-29 00:00:00 UTC
    struct tm record;
    ASSERT_EQ(tsn_localtime(&moment, &record), &record);
    // tm_yday counts from 0: 31 days of January and 28 of February come before the 29th, giving
    // 59.
    EXPECT_TRUE(record.tm_year == 100 && record.tm_mon == 1 && record.tm_mday == 29 && record.tm_yday == 59);
    dec_t digits;
    ASSERT_EQ(rdatetime(&moment, TU_DTENCODE(TU_YEAR, TU_F2), &digits), 0);
    char out[64];
    rdtimestr(&digits, TU_DTENCODE(TU_YEAR, TU_F2), out);
    EXPECT_STREQ(out, "2000-02-29 00:00:00.00");
    if (saved != nullptr)
        ::setenv("TZ", savedTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    // The C library has to read TZ again after it is restored, or UTC would stay in force for
    // later tests.
    tzset();
}

TEST(DatetimeText, UnitNamesAndQualifierDescriptions)
{
    EXPECT_STREQ(rtuname(TU_YEAR), "year");
    EXPECT_STREQ(rtuname(TU_SECOND), "second");
    EXPECT_STREQ(rtuname(TU_F3), "fraction");
    // The first field's width appears for day(5) but not for a year of 4 digits. An interval from
    // year to day is not valid and yields length 0.
    const struct {
        int type, qual;
        const char *text;
    } cases[] = {
        {SQLT_INTERVAL, TU_IENCODE(5, TU_DAY, TU_SECOND), "day(5) to second"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), "year to fraction(3)"},
        {SQLT_DATETIME, TU_DTENCODE(TU_HOUR, TU_MINUTE), "hour to minute"},
        {SQLT_INTERVAL, TU_IENCODE(4, TU_YEAR, TU_MONTH), "year to month"},
        {SQLT_INTERVAL, TU_IENCODE(2, TU_YEAR, TU_DAY), ""},
    };
    for (const auto &c : cases) {
        char text[64];
        // The filler makes a stray terminator visible: the byte after the returned length must
        // still be Z, so callers have to end the text themselves.
        std::memset(text, 'Z', sizeof text);
        const int n = rtudesc(c.type, c.qual, text);
        EXPECT_EQ(std::string(text, static_cast<size_t>(n)), c.text);
        EXPECT_EQ(text[n], 'Z') << "no terminator is written";
    }
}

TEST(DatetimeText, CompactDropsRepeats)
{
    char a[] = "a", b[] = "b", blank[] = " ";
    // The blank entry is dropped and runs of neighbours shrink to one, leaving a, b, a, b. An
    // entry that returns after a different one stays, so this does not make the whole list unique.
    char *list[] = {blank, a, a, b, a, b, b};
    EXPECT_EQ(compact(list, 7), 4);
    EXPECT_STREQ(list[0], "a");
    EXPECT_STREQ(list[3], "b");
}

} // namespace
