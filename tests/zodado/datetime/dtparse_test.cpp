// The date-time parser: names in any case, numbers and their widths, blanks and literals, the century
// rules with a fixed today, 12- and 24-hour clocks, eras and the Hebrew calendar by formatting and reading
// back, the error words, the name lists, and glibc's strptime as oracle for the directives both read alike.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/zodado/datetime/dttime_fixture.h"
#include "zodado/datetime/dtcentury.h"
#include "zodado/datetime/dttime.h"
#include "zodado/datetime/dttime_internal.h"
#include "zodado/services/libsvc.h"
#include "zodado/locale/locobj_internal.h"

namespace {

using dtfix::format;
using dtfix::moment;

// Shared by the tests below as their single-byte locale, and in the last test as the counterpart
// to a UTF-8 one.
const loctext::Generated kEnglish{"en_US", "ISO-8859-1", 819};
// Month comes first, then day and year. With today fixed, two-digit years resolve the same way
// whenever the tests run.
const gl_date kToday{6, 15, 2024};

// Parses input by fmt from a zeroed record; the record, and in *rest what the parse left (or nullptr).
gl_broken_time parse(gl_locale_obj *loc, const char *input, const char *fmt, int rule = 'R',
                     const char **rest = nullptr, gl_broken_time start = {})
{
    // Cleared first, so that an expectation on the error word afterwards sees only what this call
    // set.
    loc->error = 0;
    // The record is this function's own copy, so a caller's starting values are never changed. The
    // internal entry is used because it takes today as an argument, which the public gl_mbsptime
    // does not.
    const char *end = gl_mbsptime_internal(loc, input, fmt, &start, &kToday, rule);
    if (rest != nullptr)
        *rest = end;
    // The record comes back after a failed parse too. A test that cares must pass rest and look
    // for nullptr there.
    return start;
}

// The record counts years from 1900 and months from 0: year 124, month 5, mday 5 gives
// "2024-06-05". A zeroed record would give "1900-01-00", which is why many tests start from a real
// date instead.
std::string ymd(const gl_broken_time &t)
{
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.year + 1900, t.month + 1, t.mday);
    return out;
}

class DateTimeParse : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can use loc without
    // checking it themselves.
    void SetUp() override { ASSERT_NE(loc, nullptr); }
    loctext::Loaded english{kEnglish};
    // Borrowed from english, which owns the locale. It must stay declared after english, because
    // members are initialised in the order of their declaration.
    gl_locale_obj *loc = english.loc;
};

TEST_F(DateTimeParse, NamesInAnyCaseAndTheirAbbreviations)
{
    // The last input shows that one blank in the format takes a whole run of blanks in the text.
    for (const char *input : {"5 june 2024", "05 JUNE 2024", "5 jun 2024", "5 June 2024", "5   JuN   2024"}) {
        const char *rest = nullptr;
        const gl_broken_time t = parse(loc, input, "%d %B %Y", 'R', &rest);
        ASSERT_NE(rest, nullptr) << input << " error " << loc->error;
        EXPECT_EQ(*rest, '\0');
        EXPECT_EQ(ymd(t), "2024-06-05") << input;
        // The text names no weekday, so this value is worked out from the date; weekdays count
        // from Sunday as 0.
        EXPECT_EQ(t.wday, 3) << "computed: a Wednesday";
        // Days of the year count from 0. In the leap year 2024 the months before June hold
        // 31+29+31+30+31 = 152 days, so 5 June is day 157 and is stored as 156.
        EXPECT_EQ(t.yday, 156);
    }
    // Both directives write the same field, so the later one stays: Wednesday's 3 is replaced by
    // Thursday's 4. No date is given here that the weekdays could contradict.
    const gl_broken_time t = parse(loc, "wed, THURSDAY", "%a, %A");
    EXPECT_EQ(t.wday, 4);
}

TEST_F(DateTimeParse, NumbersBlanksAndLiterals)
{
    const char *rest = nullptr;
    // Blanks between a number and the literal after it are accepted, even though the four digits
    // have already filled the width of %Y.
    EXPECT_EQ(ymd(parse(loc, "2024 -03 -10", "%Y-%m-%d", 'R', &rest)), "2024-03-10");
    EXPECT_NE(rest, nullptr);
    parse(loc, "2024- 03-10", "%Y-%m-%d", 'R', &rest);
    EXPECT_EQ(rest, nullptr) << "the blank takes one of the two places of %m, which reads 0";
    EXPECT_EQ(loc->error, 30);

    // Input after the format is returned, not read.
    const char *input = "10.03.2024 and more";
    parse(loc, input, "%d.%m.%Y", 'R', &rest);
    // The returned pointer lies just behind the ten characters of the date, inside the caller's
    // own string.
    EXPECT_EQ(rest, input + 10);

    // Widths: %Y reads four digits, a given width reads that many, %j has none.
    EXPECT_EQ(ymd(parse(loc, "20240310", "%Y%m%d")), "2024-03-10");
    gl_broken_time t = parse(loc, "123", "%2H%1M");
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 3);
    // All four characters are read, the leading zero included, and day 366 is stored as 365.
    t = parse(loc, "0366", "%j", 'R', &rest);
    EXPECT_EQ(t.yday, 365);
    // One %n takes the whole run of tab, blank and newline.
    parse(loc, "1\t \n2", "%H%n%M", 'R', &rest);
    EXPECT_NE(rest, nullptr);

    // A number's width holds the white space before it and the blanks after its digits, and a precision
    // counts them as well.
    struct Row {
        const char *input, *format, *date, *rest; // date nullptr: fails with error
        int error;
    };
    // The width decides where each number ends. In "5 03 2024" %d takes "5 ", leaving "03" to %m.
    // In " 5 3 2024" the fields take " 5", " 3" and " 202", so the year is 202 and "4" remains.
    // With two blanks before "03", %4m takes "  03", but %3m takes "  0" and fails on month 0. For
    // "%.2d" the text "7 " makes up two places, while "7x" offers only one. A sign is not accepted
    // as part of a number.
    const Row rows[] = {
        {"5 03 2024", "%d%m %Y", "2024-03-05", "", 0},
        {" 5 3 2024", "%d%m%Y", "0202-03-05", "4", 0}, // the blank before 2024 takes one place of %Y
        {"5 3 2024", "%d%2m%5Y", "2024-03-05", "", 0},
        {"05  03 2024", "%d%4m %Y", "2024-03-05", "", 0},
        {"05  03 2024", "%d%3m %Y", nullptr, nullptr, 30},
        {"7 x", "%.2d x", "2000-01-07", "", 0},
        {"7x", "%.2d", nullptr, nullptr, 37},
        {"+5 03 2024", "%d %m %Y", nullptr, nullptr, 37},
    };
    for (const Row &r : rows) {
        // Starting from 1 January 2000 supplies what a row leaves out: "7 x" gives only the day
        // and so reads as 2000-01-07.
        const gl_broken_time parsed = parse(loc, r.input, r.format, 'R', &rest, moment(2000, 1, 1));
        // A row expected to fail is checked by pointer and error word only; its record is not
        // compared.
        if (r.date == nullptr) {
            EXPECT_EQ(rest, nullptr) << r.format << " on \"" << r.input << "\"";
            EXPECT_EQ(loc->error, r.error) << r.format << " on \"" << r.input << "\"";
            continue;
        }
        ASSERT_NE(rest, nullptr) << r.format << " on \"" << r.input << "\" error " << loc->error;
        EXPECT_EQ(ymd(parsed), r.date) << r.format << " on \"" << r.input << "\"";
        EXPECT_STREQ(rest, r.rest) << r.format << " on \"" << r.input << "\"";
    }
}

TEST_F(DateTimeParse, CenturyRulesWithAFixedToday)
{
    struct Row {
        const char *input;
        const char *format;
        int rule;
        const char *date;
    };
    // Today is 15 June 2024. R stays in the current century: 99 is 2099. P takes the latest date
    // not after today: 99 is 1999. F takes the next one to come: 1 January 2024 has passed, so 24
    // is 2124. C takes the nearest: 1980 is 44 years back and 2080 is 56 ahead, but 2070 is 46
    // ahead and 1970 is 54 back. A century read by %C overrides the rule, so "19 99" stays 1999
    // under F.
    const Row rows[] = {
        {"99", "%y", 'R', "2099-01-01"}, {"99", "%y", 'P', "1999-01-01"}, {"05", "%y", 'F', "2105-01-01"},
        {"30", "%y", 'F', "2030-01-01"}, {"24", "%y", 'P', "2024-01-01"}, {"24", "%y", 'F', "2124-01-01"},
        {"80", "%y", 'C', "1980-01-01"}, {"70", "%y", 'C', "2070-01-01"}, {"60", "%y", 'C', "2060-01-01"},
        {"90", "%y", 'C', "1990-01-01"},
        {"29/02/00", "%d/%m/%y", 'C', "2000-02-29"}, {"19 99", "%C %y", 'F', "1999-01-01"},
        {"7", "%C", 'R', "0700-01-01"},
    };
    for (const Row &r : rows) {
        const char *rest = nullptr;
        // The rules compare whole dates, so the month and day must be real ones; they come from
        // this start when the text gives only a year. It also supplies year 00 for the row that
        // reads a century alone, giving 0700.
        const gl_broken_time t = parse(loc, r.input, r.format, r.rule, &rest, moment(2000, 1, 1));
        ASSERT_NE(rest, nullptr) << r.input << " " << static_cast<char>(r.rule) << " error " << loc->error;
        EXPECT_EQ(ymd(t), r.date) << r.input << " " << static_cast<char>(r.rule);
    }
    // Every candidate date must exist in the years 1..9999, and so must the date for letters other than R.
    struct Failure {
        // Rows with error 0 expect the century given and an untouched error word.
        int month, day, year, todayYear, rule, century; // century -1: fails with error
        int error;
    };
    // For F in 9950 the date in 9999 would fit, but the one a century later, in 10099, does not,
    // and that is enough for error 31. P in year 50 fails likewise, as a century before year 5
    // there is no valid year. R does not look at the date, so 30 February passes. X checks month
    // and day, yet accepts 29 February with year 23, which is not a leap year.
    const Failure failures[] = {
        {1, 1, 99, 9950, 'F', -1, 31}, {1, 1, 99, 9950, 'C', -1, 31}, {1, 1, 5, 50, 'P', -1, 31},
        {1, 1, 5, 9950, 'R', 99, 0},   {2, 30, 24, 2024, 'X', -1, 27}, {13, 1, 24, 2024, 'X', -1, 30},
        {2, 30, 24, 2024, 'R', 20, 0}, {2, 29, 23, 2024, 'X', 20, 0},  {1, 1, 24, 2024, 'X', 20, 0},
    };
    for (const Failure &f : failures) {
        loc->error = 0;
        EXPECT_EQ(gl_getcentury_internal(loc, f.month, f.day, f.year, 6, 15, f.todayYear, f.rule), f.century)
            << f.year << " in " << f.todayYear << " " << static_cast<char>(f.rule);
        EXPECT_EQ(loc->error, f.error) << f.year << " in " << f.todayYear << " " << static_cast<char>(f.rule);
    }

    // The date fixed for the process stands for today while no today is given.
    gl_set_current_time(15, 6, 1950);
    gl_broken_time t = moment(2000, 1, 1);
    // The public entry takes no today, so it falls back on the date set for the process.
    ASSERT_NE(gl_mbsptime(loc, "99", "%y", &t, 'P'), nullptr);
    // 1 January 1999 lies after 15 June 1950, so P goes back a century to 1899.
    EXPECT_EQ(t.year + 1900, 1899);
    // The fixed date is shared by the whole process and would carry over into later tests if it
    // were not reset.
    gl_reset_time();
    t = moment(2000, 1, 1);
    ASSERT_NE(gl_mbsptime(loc, "99", "%y", &t, 'R'), nullptr);
    // Today is now the real date, so only a lower bound holds: R gives year 99 of whatever century
    // the test runs in.
    EXPECT_GE(t.year + 1900, 2099);
}

TEST_F(DateTimeParse, WeekdaysAndDaysOfYearOfCompleteDates)
{
    const char *rest = nullptr;
    // 10 March 2024 is a Sunday. A weekday that contradicts a complete date fails with the same
    // error word as an unreadable weekday name.
    parse(loc, "Mon 10 03 2024", "%a %d %m %Y", 'R', &rest);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(loc->error, 38);
    gl_broken_time t = parse(loc, "Sun 10 03 2024", "%a %d %m %Y", 'R', &rest);
    ASSERT_NE(rest, nullptr);
    // 31 days of January, 29 of February and 10 of March make day 70, stored as 69.
    EXPECT_EQ(t.yday, 69);
    t = parse(loc, "01 01 2024", "%d %m %Y");
    EXPECT_EQ(t.wday, 1);
    EXPECT_EQ(t.yday, 0);
    // 30 is within the range of %d, so this can only fail once month and year are known as well.
    parse(loc, "30 02 2024", "%d %m %Y", 'R', &rest);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(loc->error, 27);
    t = parse(loc, "29 02 2024", "%d %m %Y", 'R', &rest);
    EXPECT_NE(rest, nullptr);
    // Fields the text does not give keep the caller's values.
    t = parse(loc, "11:12", "%H:%M", 'R', &rest, moment(1999, 12, 31, 1, 2, 3));
    EXPECT_EQ(ymd(t), "1999-12-31");
    EXPECT_EQ(t.second, 3);
    EXPECT_EQ(t.hour, 11);
}

TEST_F(DateTimeParse, HoursMonthsAndFractions)
{
    EXPECT_EQ(parse(loc, "9 pm", "%H %p").hour, 9) << "the 24-hour hour wins";
    EXPECT_EQ(parse(loc, "9 pm", "%I %p").hour, 21);
    // On the 12-hour clock 12 stands for 0: 12 am is hour 0 and 12 pm is hour 12, while other pm
    // hours gain 12.
    EXPECT_EQ(parse(loc, "12 am", "%I %p").hour, 0);
    EXPECT_EQ(parse(loc, "12 PM", "%I %p").hour, 12);
    EXPECT_EQ(parse(loc, "7", "%I").hour, 7);
    EXPECT_EQ(parse(loc, "03 jun", "%m %b").month, 5) << "the later of number and name decides";
    EXPECT_EQ(parse(loc, "jun 03", "%b %m").month, 2);
    // The fraction is kept in millionths, so a single digit is scaled up: "5" is 500000.
    EXPECT_EQ(parse(loc, "5", "%F").fraction, 500000);
    // The seventh digit is dropped without rounding; rounding would give 123457.
    EXPECT_EQ(parse(loc, "1234567", "%F").fraction, 123456);
    const char *rest = nullptr;
    // The precision follows the F. Three digits are read and scaled to 123000, and the others stay
    // unread.
    EXPECT_EQ(parse(loc, "12345", "%F3", 'R', &rest).fraction, 123000);
    EXPECT_STREQ(rest, "45");
    // With the i modifier %F also reads the decimal point in front of the digits.
    EXPECT_EQ(parse(loc, ".25", "%iF").fraction, 250000);
    // A precision of 0 reads no digits, as the formatter writes none.
    EXPECT_EQ(parse(loc, "1", "%F0", 'R', &rest, moment(2000, 1, 1, 0, 0, 0, 777)).fraction, 0);
    EXPECT_STREQ(rest, "1");
    EXPECT_EQ(parse(loc, ".5", "%iF0", 'R', &rest).fraction, 0);
    // The point is still consumed when the precision is 0; only the digit is left.
    EXPECT_STREQ(rest, "5");
    EXPECT_EQ(ymd(parse(loc, "24", "%iy", 'R', nullptr, moment(2000, 1, 1))), "2024-01-01");
    EXPECT_EQ(ymd(parse(loc, "1999", "%iY", 'R', nullptr, moment(2000, 1, 1))), "1999-01-01");
    gl_broken_time t = parse(loc, "13:14:15", "%T");
    // Packs the three fields into one number, so that a single comparison covers them: 13, 14 and
    // 15 become 131415.
    EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 131415);
    // %D puts the month first, and its two-digit year goes through the century rule: 24 under R is
    // 2024.
    t = parse(loc, "03/10/24", "%D", 'R', nullptr, moment(2000, 1, 1));
    EXPECT_EQ(ymd(t), "2024-03-10");
    t = parse(loc, "10:30:00 PM", "%r");
    EXPECT_EQ(t.hour, 22);
}

TEST_F(DateTimeParse, FailuresAndTheirErrorWords)
{
    struct Row {
        const char *input;
        const char *format;
        int error;
    };
    // Hours, minutes, seconds, days and months have one error word for a value out of range and
    // another for a missing number: 26 and 36 for %H, 27 and 37 for %d. %j uses 29 for both.
    // Faults of the format itself, such as an unknown directive, a lone % or more than six places
    // for %F, give 22. A literal that does not match gives 46, and so does %n without white space.
    // "12" fails under %F3 because a precision demands that many digits.
    const Row rows[] = {
        {"24", "%H", 26},   {"x", "%H", 36},       {"0", "%I", 26},    {"60", "%S", 24},  {"", "%S", 34},
        {"60", "%M", 25},   {"", "%M", 35},        {"367", "%j", 29},  {"", "%j", 29},    {"32", "%d", 27},
        {"x", "%d", 37},    {"13", "%m", 30},      {"x", "%m", 40},    {"x", "%Y", 41},   {"100", "%C", 31},
        {"x", "%y", 41},    {"8", "%u", 28},       {"7", "%w", 9},     {"x", "%u", 38},   {"xyz", "%a", 38},
        {"xyz", "%b", 48},  {"xx", "%p", 46},      {"x", "%F", 33},    {"12", "%F3", 33}, {"5", "%iF", 47},
        {"5", "%F7", 22},   {"x", "%%", 22},       {"x", "%Q", 22},    {"x", "%iQ", 22},  {"a", "b", 46},
        {"", "%n", 46},     {"x", "%Ey", 41},      {"-5", "%d", 37},   {"x", "%*d", 22},  {"x", "%.-d", 45},
        {"10", "%d %m", 40}, {"x", "%EC", 41},     {"1", "%OOd", 22},     {"10", "%", 22},
    };
    for (const Row &r : rows) {
        const char *rest = nullptr;
        parse(loc, r.input, r.format, 'R', &rest);
        EXPECT_EQ(rest, nullptr) << r.format << " on \"" << r.input << "\"";
        EXPECT_EQ(loc->error, r.error) << r.format << " on \"" << r.input << "\"";
    }
    gl_broken_time t{};
    loc->error = 0;
    // The calls from here on check the arguments. They go through the public entry, and the error
    // word is cleared just once before them.
    EXPECT_EQ(gl_mbsptime(loc, "x", nullptr, &t, 'R'), nullptr);
    EXPECT_EQ(loc->error, 15);
    EXPECT_EQ(gl_mbsptime(loc, nullptr, "%d", &t, 'R'), nullptr);
    EXPECT_EQ(gl_mbsptime(loc, "1", "%d", nullptr, 'R'), nullptr);
    // Read after two failing calls, so it pins down the word left by the later one, for the
    // missing record.
    EXPECT_EQ(loc->error, 2);
    // Without a locale there is no error word to look at, so only the result is checked.
    EXPECT_EQ(gl_mbsptime(nullptr, "1", "%d", &t, 'R'), nullptr);
    const char *input = "abc";
    EXPECT_EQ(gl_mbsptime(loc, input, "", &t, 'R'), input) << "an empty format reads nothing";
}

TEST_F(DateTimeParse, TimeInformationLists)
{
    char **names = nullptr;
    int count = -1;
    // The caller owns both the strings and the array that holds them. The variables are captured
    // by reference, so each call frees the list fetched last, and the lambda must run before names
    // and count are overwritten.
    auto release = [&] {
        for (int i = 0; i < count; ++i)
            _gl_free_ptr(names[i]);
        _gl_free_ptr(names);
    };
    ASSERT_EQ(gl_mbstimeinfo(loc, 3, &names, &count), 0);
    ASSERT_EQ(count, 12);
    // The list starts with January at index 0, so June is at 5.
    EXPECT_STREQ(names[5], "June");
    release();
    ASSERT_EQ(gl_mbstimeinfo(loc, 8, &names, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(names[1], "PM");
    release();
    // Any non-null pointer serves here; it is never followed. It shows that a failing call itself
    // sets names to nullptr and count to 0.
    names = reinterpret_cast<char **>(&count);
    EXPECT_EQ(gl_mbstimeinfo(loc, 5, &names, &count), -1) << "no eras";
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(gl_mbstimeinfo(loc, 7, &names, &count), -1) << "no alternate digits";
    // 0 and 9 are not valid list numbers, although 8 was accepted above.
    EXPECT_EQ(gl_mbstimeinfo(loc, 0, &names, &count), -1);
    EXPECT_EQ(gl_mbstimeinfo(loc, 9, &names, &count), -1);
}

// The month must be 1 to 12, as it indexes the table unchecked. Centuries are leap years only when
// divisible by 400: 2000 has a 29 February and 1900 does not.
int daysIn(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Lookup tries: any case, the longest member first, lengths in characters (wide) or bytes (multibyte).
TEST(LookupTries, MatchTheLongestMemberInAnyCase)
{
    loctext::Loaded english(kEnglish);
    loctext::Loaded japanese({"ja_JP", "UTF-8", 57372});
    ASSERT_NE(english.loc, nullptr);
    ASSERT_NE(japanese.loc, nullptr);
    struct Row {
        gl_locale_obj *loc;
        const char *input;
        int length, value; // length -1: no match
    };
    // The tries start as null pointers and are passed by address, so the first member added can
    // create them.
    gl_mb_cache *latin = nullptr, *kanji = nullptr;
    // Each member starts with another or shares its beginning, which forces the lookup to choose
    // between a short and a long match.
    for (auto [member, value] : {std::pair{"Adar", 5}, {"Adar I", 12}, {"Adar II", 13}, {"June", 1}, {"JUN", 2}})
        ASSERT_EQ(_gl_cache_mb_string(english.loc, &latin, member, value), 0);
    // The first member is one character of three bytes, and the second adds another of three, so
    // the matches below are 3 and 6 bytes long.
    for (auto [member, value] : {std::pair{"\xe4\xb8\x89", 3}, {"\xe4\xb8\x89\xe6\x9c\x88", 33}, {"A", 7}})
        ASSERT_EQ(_gl_cache_mb_string(japanese.loc, &kanji, member, value), 0);
    ASSERT_EQ(_gl_cache_mb_string(english.loc, &latin, "June", 4), 0) << "a string given twice keeps the later value";
    // "Adar 1" follows the path towards "Adar I" through the blank, fails at "1" and must fall
    // back to "Adar", the last complete member, with length 4. "ju" is only the beginning of
    // members and so matches nothing. "june" goes on past "JUN" and gives 4, the value stored
    // last.
    const Row rows[] = {
        {english.loc, "adar ii 5784", 7, 13}, {english.loc, "ADAR I", 6, 12}, {english.loc, "adar", 4, 5},
        {english.loc, "Adar 1", 4, 5},        {english.loc, "june", 4, 4},    {english.loc, "jun", 3, 2},
        {english.loc, "ju", -1, 0},           {english.loc, "", -1, 0},
        {japanese.loc, "\xe4\xb8\x89\xe6\x9c\x88x", 6, 33}, {japanese.loc, "\xe4\xb8\x89x", 3, 3},
        {japanese.loc, "a", 1, 7},            {japanese.loc, "\xe6\x9c\x88", -1, 0},
    };
    for (const Row &r : rows) {
        // The value -2 appears in no row, so an output left unset is noticed.
        int length = -2, value = -2;
        // A trie is searched with the locale it was built for; the rows hold only the locale, and
        // the trie follows from it.
        const int rc = _gl_validate_mb_string(r.loc, r.loc == english.loc ? latin : kanji, r.input, &length, &value);
        if (r.length < 0) {
            EXPECT_EQ(rc, -1) << r.input;
            continue;
        }
        ASSERT_EQ(rc, 0) << r.input;
        EXPECT_EQ(length, r.length) << r.input;
        EXPECT_EQ(value, r.value) << r.input;
    }
    // The wide tries alike, over members enough to outgrow a first block of nodes.
    gl_wc_cache *wideMembers = nullptr;
    for (auto [member, value] : {std::pair{"Adar", 5}, {"Adar I", 12}, {"Adar II", 13}, {"June", 1}, {"JUN", 2},
                                 {"September", 9}, {"November", 11}, {"Wednesday", 3}, {"June", 4}})
        ASSERT_EQ(_gl_cache_wc_string(english.loc, &wideMembers, member, value), 0);
    // The same rows serve again. Their English inputs are plain ASCII, so a length in bytes is
    // also a length in characters.
    for (const Row &r : rows) {
        if (r.loc != english.loc)
            continue;
        // Widening byte by byte is enough for ASCII; the terminating zero has to be added by hand.
        std::vector<gl_wchar> input(r.input, r.input + std::strlen(r.input));
        input.push_back(0);
        int length = -2, value = -2;
        const int rc = _gl_validate_wc_string(english.loc, wideMembers, input.data(), &length, &value);
        if (r.length < 0) {
            EXPECT_EQ(rc, -1) << r.input;
            continue;
        }
        ASSERT_EQ(rc, 0) << r.input;
        EXPECT_EQ(length, r.length) << r.input;
        EXPECT_EQ(value, r.value) << r.input;
    }
    // A match may end in the middle of a word: "novemberish" gives November. "sept" stops before
    // any member is complete and fails.
    for (auto [input, found] : {std::pair{"SEPTEMBER 1", 9}, {"wednesday", 3}, {"novemberish", 11}, {"sept", -1}}) {
        std::vector<gl_wchar> wideInput(input, input + std::strlen(input));
        wideInput.push_back(0);
        int length = -2, value = -2;
        EXPECT_EQ(_gl_validate_wc_string(english.loc, wideMembers, wideInput.data(), &length, &value), found < 0 ? -1 : 0) << input;
        if (found >= 0) {
            EXPECT_EQ(value, found) << input;
        }
    }
    _gl_free_wc_cache(english.loc, wideMembers);
    gl_mb_cache *empty = nullptr;
    // An empty member is a match before any character is read, so it is found in front of any
    // input, with length 0.
    ASSERT_EQ(_gl_cache_mb_string(english.loc, &empty, "", 9), 0);
    int length = -1, value = -1;
    EXPECT_EQ(_gl_validate_mb_string(english.loc, empty, "abc", &length, &value), 0) << "an empty member matches";
    EXPECT_EQ(length, 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(_gl_cache_mb_string(english.loc, &empty, nullptr, 1), -1);
    gl_wc_cache *wide = nullptr;
    EXPECT_EQ(_gl_cache_wc_string(english.loc, &wide, nullptr, 1), -1) << "a missing string is refused";
    ASSERT_EQ(_gl_cache_wc_string(english.loc, &wide, "May", 4), 0);
    // 0x100 is one more than a single byte can hold, so the locale's tables have no entry for it.
    const gl_wchar may[] = {'m', 'A', 'y', 0}, beyond[] = {0x100, 0};
    EXPECT_EQ(_gl_validate_wc_string(english.loc, wide, may, &length, &value), 0);
    EXPECT_EQ(value, 4);
    english.loc->error = 0;
    EXPECT_EQ(_gl_validate_wc_string(english.loc, wide, beyond, &length, &value), -1);
    EXPECT_EQ(english.loc->error, 1) << "beyond the single-byte lower-case table";
    english.loc->error = 0;
    gl_broken_time t{};
    // The blank in the format makes the parser ask whether the input character is white space.
    // That question sets the error word, yet the parse goes on, matches 0x100 as a literal and
    // succeeds.
    const gl_wchar blankThenBeyond[] = {0x100, 0}, literal[] = {' ', 0x100, 0};
    EXPECT_NE(gl_wcsptime(english.loc, blankThenBeyond, literal, &t, 'R'), nullptr);
    EXPECT_EQ(english.loc->error, 1) << "beyond the single-byte class table";
    _gl_free_wc_cache(english.loc, wide);
    EXPECT_EQ(_gl_validate_mb_string(english.loc, nullptr, "abc", &length, &value), -1);
    _gl_free_mb_cache(english.loc, latin);
    _gl_free_mb_cache(japanese.loc, kanji);
    _gl_free_mb_cache(english.loc, empty);
    // Freeing a missing trie must be accepted as well.
    _gl_free_mb_cache(english.loc, nullptr);
}

// Formatted by the locale's formats and read back by the same formats, every day of a few years.
TEST(DateTimeRoundTrip, EraAndCalendarLocales)
{
    loctext::Loaded japanese({"ja_JP", "UTF-8", 57372});
    ASSERT_NE(japanese.loc, nullptr);
    dtfix::TimeSpec hebrewSpec;
    hebrewSpec.calendar = "hebrew\n";
    // Fourteen names, the last two for the two Adars of a leap year. "Adar" begins "AdarI", which
    // begins "AdarII", so reading %B back depends on the longest match.
    hebrewSpec.months = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat", "Adar",  "Nisan",
                         "Iyyar",  "Sivan",   "Tammuz", "Av",    "Elul",   "AdarI", "AdarII"};
    dtfix::SmallLocale hebrew(hebrewSpec);
    ASSERT_NE(hebrew.loc, nullptr);
    struct Row {
        gl_locale_obj *loc;
        const char *format;
        int firstYear, lastYear;
    };
    // The spans from 1988 and from 2018 contain the changes of the Japanese era in January 1989
    // and May 2019, where two eras share a calendar year. The Hebrew rows cover the leap year
    // 5784, in which both extra month names occur.
    const Row rows[] = {
        {japanese.loc, "%Ex", 1927, 1931},   {japanese.loc, "%Ex", 1988, 1991}, {japanese.loc, "%Ec", 2018, 2021},
        {japanese.loc, "%c", 2023, 2024},    {japanese.loc, "%EC%Ey/%m/%d", 1995, 1996},
        {japanese.loc, "%Y %Om %Od", 2024, 2024}, {hebrew.loc, "%d/%m/%Y", 2023, 2025},
        {hebrew.loc, "%d %B %Y", 2023, 2025},
    };
    for (const Row &r : rows)
        for (int year = r.firstYear; year <= r.lastYear; ++year)
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= daysIn(year, month); ++day) {
                    // The time is fixed because some of the formats do not write it; only the
                    // dates are compared.
                    const gl_broken_time t = moment(year, month, day, 13, 14, 15);
                    const std::string text = format(r.loc, r.format, t);
                    ASSERT_FALSE(text.empty()) << r.format << " " << ymd(t) << " error " << r.loc->error;
                    // Starting from zero means that the date compared below can only have come
                    // from the text.
                    gl_broken_time back{};
                    r.loc->error = 0;
                    const char *rest = gl_mbsptime_internal(r.loc, text.c_str(), r.format, &back, &kToday, 'R');
                    ASSERT_NE(rest, nullptr) << r.format << " " << text << " error " << r.loc->error;
                    EXPECT_EQ(ymd(back), ymd(t)) << r.format << " " << text;
                }
}

// Alternate digits: blanks before the number take their columns of the width, each digit one place. In
// ja_JP the alternate digits run from 〇 to 九十九, so a number is written in base 100.
TEST(DateTimeParseAlternateDigits, WidthHoldsTheBlanksBeforeTheDigits)
{
    loctext::Loaded japanese({"ja_JP", "UTF-8", 57372});
    ASSERT_NE(japanese.loc, nullptr);
    // Each string is two characters and six bytes but a single alternate digit, so it takes one
    // place of a width.
    const std::string twelve = "\xe5\x8d\x81\xe4\xba\x8c", thirteen = "\xe5\x8d\x81\xe4\xb8\x89";
    struct Row {
        std::string input;
        const char *format;
        int day;
        std::string rest; // "-": fails
    };
    // With %2Od the blank takes one place and twelve the other, so thirteen is left over. Two
    // blanks use up both places and leave none for a digit. Without a width both digits are read,
    // and 12 * 100 + 13 = 1213 is no day of a month.
    const Row rows[] = {
        {" " + twelve + thirteen, "%2Od", 12, thirteen}, {twelve + thirteen, "%1Od", 12, thirteen},
        {"  " + twelve, "%2Od", 0, "-"},                 {" " + twelve + thirteen, "%Od", 0, "-"},
        {" " + twelve, "%Od", 12, ""},
    };
    for (const Row &r : rows) {
        gl_broken_time t{};
        japanese.loc->error = 0;
        const char *rest = gl_mbsptime(japanese.loc, r.input.c_str(), r.format, &t, 'R');
        if (r.rest == "-") {
            EXPECT_EQ(rest, nullptr) << r.format << " on \"" << r.input << "\"";
            continue;
        }
        ASSERT_NE(rest, nullptr) << r.format << " on \"" << r.input << "\" error " << japanese.loc->error;
        EXPECT_EQ(t.mday, r.day) << r.format << " on \"" << r.input << "\"";
        EXPECT_EQ(rest, r.rest) << r.format << " on \"" << r.input << "\"";
    }
}

// A locale format that leads back to itself fails instead of nesting without end.
TEST(DateTimeParseNesting, SelfNestingLocaleFormatsFail)
{
    dtfix::TimeSpec spec;
    // %c reads a day and then meets itself again, while %x and %X lead to each other without
    // reading anything.
    spec.dateTime = "%d%c";
    spec.date = "%X";
    spec.time = "%x";
    dtfix::SmallLocale small(spec);
    ASSERT_NE(small.loc, nullptr);
    for (const char *f : {"%c", "%x", "%X"}) {
        gl_broken_time t{};
        small.loc->error = 0;
        // Each round of %c takes two of the ones, so the input keeps it going for several rounds.
        // Error 22, not the 37 of a missing day, shows that the nesting ended the parse.
        EXPECT_EQ(gl_mbsptime(small.loc, "1111111111111111111111", f, &t, 'R'), nullptr) << f;
        EXPECT_EQ(small.loc->error, 22) << f;
    }
}

// Whether the locale's date and time formats use only directives this library and glibc share.
bool onlyCommonDirectives(gl_locale_obj *loc)
{
    // One hit in either format rules the locale out for the comparison by "%x %X".
    for (int item : {61, 62})
        for (const char *d : {"%k", "%l", "%P", "%Z", "%s"})
            if (std::strstr(gl_get_ltime_fmts(loc, item), d) != nullptr)
                return false;
    return true;
}

// The directives strptime reads alike, on text glibc's strftime wrote in the same locale.
class ParseAgainstGlibc : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(ParseAgainstGlibc, SameFields)
{
    const loctext::Generated g = GetParam();
    ASSERT_TRUE(loctext::haveLocaledef());
    loctext::Loaded loaded(g);
    ASSERT_NE(loaded.loc, nullptr);
    loctext::ScratchDir glibcDir;
    // Both libraries work from the same locale definition, so a difference in the fields comes
    // from the parsing.
    ASSERT_TRUE(loctext::compileGlibc(glibcDir.path, g));
    const std::vector<std::string> formats = {"%A %d %B %Y %H:%M:%S", "%a %e %b %Y %I %p %M", "%Y-%m-%d %j",
                                              "%x %X", "%D %T", "%d.%m.%y %R"};
    std::vector<gl_broken_time> times;
    // The years stay within 1969 to 2037 because some formats write only two digits. glibc reads
    // 69 to 99 as 19xx and the rest as 20xx, and the nearest year to 2000 is the same throughout
    // this span. Days run from 1 to 28, which exist in any month.
    for (int year : {1969, 1999, 2000, 2024, 2037})
        for (int month = 1; month <= 12; ++month)
            for (int hour : {(month * 5 + year) % 24, month * 2 - 1}) // 12-hour hours 1 to 11 (12 reads as 12)
                if (hour % 12 != 0)
                    times.push_back(moment(year, month, 1 + (month * 7 + year) % 28, hour, month * 4, 30));
    // glibc writes each time by each format and reads it back; we read glibc's text.
    const std::string glibc = loctext::askGlibc(glibcDir.path, g, [&] {
        std::string all;
        for (const std::string &f : formats)
            for (const gl_broken_time &t : times) {
                std::tm tm{};
                // The fields can be copied as they are, since both records count years from 1900
                // and months from 0.
                tm.tm_year = t.year, tm.tm_mon = t.month, tm.tm_mday = t.mday, tm.tm_hour = t.hour;
                // strftime does not work out the weekday and day of the year; it prints what it is
                // given, so %A and %j need them set.
                tm.tm_min = t.minute, tm.tm_sec = t.second, tm.tm_wday = t.wday, tm.tm_yday = t.yday;
                char text[256];
                std::strftime(text, sizeof text, f.c_str(), &tm);
                std::tm back{};
                const char *end = strptime(text, f.c_str(), &back);
                char fields[128];
                std::snprintf(fields, sizeof fields, "%d %d %d %d %d %d", back.tm_year, back.tm_mon, back.tm_mday,
                              back.tm_hour, back.tm_min, back.tm_sec);
                // Each record is the text, \x01, the six fields or "fail", then \x02. Control
                // characters are used as separators because blanks and punctuation occur in the
                // texts.
                all += std::string(text) + '\x01' + (end != nullptr ? fields : "fail") + '\x02';
            }
        return all;
    });
    // Runs on through both loops, as the answer is one string for all formats together.
    size_t at = 0;
    int compared = 0;
    // The loops must nest and run as they did when the answer was written, because a record does
    // not say which format and time it belongs to.
    for (const std::string &f : formats)
        for (size_t i = 0; i < times.size(); ++i) {
            const size_t sep = glibc.find('\x01', at), end = glibc.find('\x02', at);
            ASSERT_NE(end, std::string::npos);
            const std::string text = glibc.substr(at, sep - at), theirs = glibc.substr(sep + 1, end - sep - 1);
            // Moved on before the checks that may skip this record; otherwise the next round would
            // read the same one again.
            at = end + 1;
            // Where glibc cannot read its own text there is nothing to compare with.
            if (theirs == "fail" || (f == "%x %X" && !onlyCommonDirectives(loaded.loc)))
                continue;
            gl_broken_time back{};
            loaded.loc->error = 0;
            // With today in 2000, rule C picks the nearest year: 69 is 1969, 31 years back, and 37
            // is 2037. This agrees with glibc's fixed split.
            const gl_date today{1, 1, 2000};
            const char *rest = gl_mbsptime_internal(loaded.loc, text.c_str(), f.c_str(), &back, &today, 'C');
            ASSERT_NE(rest, nullptr) << f << " on \"" << text << "\" error " << loaded.loc->error;
            char ours[128];
            std::snprintf(ours, sizeof ours, "%d %d %d %d %d %d", back.year, back.month, back.mday, back.hour,
                          back.minute, back.second);
            // One side is a std::string, so this compares the characters and not the addresses.
            EXPECT_EQ(ours, theirs) << f << " on \"" << text << "\"";
            ++compared;
        }
    // Records can be skipped above, so this makes sure that the test did not pass without
    // comparing anything.
    EXPECT_GT(compared, 0);
}

// googletest accepts only letters, digits and underscores in these names and needs them to be
// unique, so the locale is turned into such a name.
std::string oracleTestName(const ::testing::TestParamInfo<loctext::Generated> &test)
{
    return dtfix::localeTestName(test.param);
}

INSTANTIATE_TEST_SUITE_P(GeneratedLocales, ParseAgainstGlibc,
                         ::testing::Values(loctext::Generated{"en_US", "ISO-8859-1", 819},
                                           loctext::Generated{"de_DE", "UTF-8", 57372},
                                           loctext::Generated{"ja_JP", "UTF-8", 57372},
                                           loctext::Generated{"he_IL", "ISO-8859-8", 916},
                                           loctext::Generated{"ar_SA", "ISO-8859-6", 1089}),
                         oracleTestName);

// A trie built with the lower case of its characters below 128 remembered across its members matches as
// one that asks the locale for each character: in a single-byte and a multibyte code set, for members and
// inputs in any case, with letters beyond ASCII.
TEST(LookupTries, RememberedLowerCaseBuildsTheSameTrie)
{
    // The index serves as the value. "January" and "JANUARY" are the same in lower case, so the
    // later value, 1, stays. The empty member at index 10 matches where nothing longer does, as
    // for "x".
    const std::vector<const char *> members = {"January", "JANUARY", "jan", "Mai", "M\xc3\xa4rz", "\xc3\x84pril",
                                               "Z", "zz", "9", "Ao\xc3\xbbt", "", "AM", "pm"};
    const std::vector<const char *> inputs = {"january", "JANUAR", "Jan 5", "MAI", "m\xc3\xa4rz", "M\xc3\x84RZ",
                                              "\xc3\xa4pril", "ZZ", "z", "9x", "AO\xc3\x9bT", "Am", "PM", "x"};
    // The same bytes are used in both code sets: a two-byte letter in UTF-8 is two separate
    // characters in ISO-8859-1.
    for (const loctext::Generated &generated : {loctext::Generated{"de_DE", "UTF-8", 57372}, kEnglish}) {
        loctext::Loaded loaded(generated);
        ASSERT_NE(loaded.loc, nullptr) << generated.locale;
        gl_wc_cache *eachAsked = nullptr;
        gl_wc_cache *remembered = nullptr;
        // Kept for all members of one locale but new for the next, because the lower case it
        // remembers belongs to the locale.
        gl::dt::LowerForLookupMemo memo;
        for (size_t i = 0; i < members.size(); ++i) {
            const int askedRc = _gl_cache_wc_string(loaded.loc, &eachAsked, members[i], static_cast<int>(i));
            // Both ways of building must agree on the return code too, whether or not the member
            // is accepted.
            EXPECT_EQ(gl::dt::cacheWideString(loaded.loc, &remembered, members[i], static_cast<int>(i), memo), askedRc)
                << members[i];
        }
        for (const char *input : inputs) {
            // A character takes at least one byte, so the byte length plus one leaves room for the
            // characters and the terminating zero.
            std::vector<gl_wchar> wide(std::strlen(input) + 1);
            ASSERT_GE(loaded.loc->mbstowcs_fp(loaded.loc, wide.data(), input, static_cast<int>(wide.size())), 0);
            // Both pairs start with the same value, so the comparisons below also hold when a
            // failed lookup leaves its outputs alone.
            int askedLength = -2, askedValue = -2, length = -2, value = -2;
            const int askedRc = _gl_validate_wc_string(loaded.loc, eachAsked, wide.data(), &askedLength, &askedValue);
            EXPECT_EQ(_gl_validate_wc_string(loaded.loc, remembered, wide.data(), &length, &value), askedRc) << input;
            EXPECT_EQ(length, askedLength) << input;
            EXPECT_EQ(value, askedValue) << input;
        }
        _gl_free_wc_cache(loaded.loc, eachAsked);
        _gl_free_wc_cache(loaded.loc, remembered);
    }
}

} // namespace
