// The date-time formatter: each directive's output, modifiers and range checks in a small locale, eras,
// alternate digits and the Hebrew calendar, locale formats that nest themselves, the size-bound mode, and
// glibc's strftime as oracle for the directives both define alike in the generated locales.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/zodado/datetime/dttime_fixture.h"
#include "zodado/datetime/dttime.h"
#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"

namespace {

using dtfix::format;
using dtfix::moment;

// One row of a directive table. With a text in expected the call must succeed and the error member
// is not looked at, so such rows carry 0; with nullptr the call must return 0 and leave exactly
// this error word.
struct Case {
    const char *format;
    gl_broken_time time;
    const char *expected; // nullptr: the call fails with error
    int error;
};

// Runs each row through the same locale. The count is compared with strlen of the expected text,
// so it is a count of bytes without the terminator.
void expectCases(gl_locale_obj *loc, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        // The error word is cleared before each row because a call that succeeds need not reset
        // it, and a word left by the row before could pass for this row's.
        loc->error = 0;
        // A value the formatter is not expected to return, so a count that was never stored fails
        // both branches.
        int rc = -2;
        const std::string out = format(loc, c.format, c.time, 256, &rc);
        if (c.expected != nullptr) {
            EXPECT_EQ(out, c.expected) << c.format;
            EXPECT_EQ(rc, static_cast<int>(std::strlen(c.expected))) << c.format;
        } else {
            EXPECT_EQ(rc, 0) << c.format;
            EXPECT_EQ(loc->error, c.error) << c.format;
        }
    }
}

// Takes the moment by value, so kSunday stays as it is, and changes that one field alone. The
// others are not brought into line: with mday 5 the weekday and day of the year are still those of
// 10 March, which is why %j stays 070 in the table below. Calls can be nested to spoil two fields
// at once.
gl_broken_time with(gl_broken_time t, int32_t gl_broken_time::*field, int32_t value)
{
    t.*field = value;
    return t;
}

// The last argument counts millionths of a second, so 5000 prints as 005000. In a leap year 10
// March is day 31 + 29 + 10 = 70, the 070 expected of %j.
const gl_broken_time kSunday = moment(2024, 3, 10, 9, 5, 3, 5000); // Sunday 10 March 2024 09:05:03.005

// The rows pin down how width, precision and flags differ: a width pads with blanks, or with zeros
// after a 0 flag, while a precision pads numbers with zeros and cuts names, except that precision
// 0 leaves the name whole. Sunday is 7 for %u and 0 for %w. %R and %T write their parts unpadded
// (9:5) unless a precision asks for two digits.
TEST(DateTimeFormat, PlainDirectives)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    // An hour past noon, for the twelve-hour clock: 13 becomes 01 with PM, while hours 0 and 12 in
    // the rows below both become 12.
    const gl_broken_time afternoon = moment(2024, 3, 10, 13, 45, 0);
    // Years are stored less 1900, so 99 - 1900 is the year 99 and must print as 0099. A stored
    // 12345 is the year 14245, and %y still gives 45: it takes the last two digits without a range
    // check, unlike %Y.
    expectCases(small.loc, {
        {"%a %A %b %h %B", kSunday, "Sun Sunday Mar Mar March", 0},
        {"%d|%e|%.2e|%3e|%j|%m|%C|%g|%y|%Y", with(kSunday, &gl_broken_time::mday, 5),
         "05| 5|05|  5|070|03|20|20|24|2024", 0},
        {"%Y|%y|%iY|%iy", with(kSunday, &gl_broken_time::year, 99 - 1900), "0099|99|0099|99", 0},
        {"%y|%iy", with(kSunday, &gl_broken_time::year, 12345), "45|45", 0},
        {"%H|%I|%M|%S|%p", kSunday, "09|09|05|03|AM", 0},
        {"%I|%p", afternoon, "01|PM", 0},
        {"%I", with(kSunday, &gl_broken_time::hour, 0), "12", 0},
        {"%I", with(kSunday, &gl_broken_time::hour, 12), "12", 0},
        {"%u|%w", kSunday, "07|00", 0},
        {"%u|%w", moment(2024, 3, 9), "06|06", 0},
        {"%R|%.2R|%T|%D", kSunday, "9:5|09:05|9:5:3|03/10/24", 0},
        {"%F|%F3|%iF|%iF4|%.1F|%8F|%-8F|", kSunday, "005000|005|.00|.0050|0|  005000|005000  |", 0},
        {"%n%t%%", kSunday, "\n\t%", 0},
        {"%c|%x|%X|%r", kSunday, "Sun 10 Mar 2024|10.03.2024|09:05:03|09:05:03 AM", 0},
        {"[%5d|%-5d|%05d|%.3d|%-.3d]", kSunday, "[   10|10   |00010|010|010]", 0},
        {"[%8a|%-8a|%08a|%.3A|%.0A]", kSunday, "[     Sun|Sun     |00000Sun|Sun|Sunday]", 0},
        {"%+d|% d|%#d|%'d", kSunday, "10|10|10|10", 0},
    });
}

// Each field has its own error word, from 23 for the fraction to 31 for the year, and a malformed
// directive gives 22, or 45 when a precision has no digits. The values sit just past a limit: year
// 8100 is 10000, the first with five digits, and -1901 is the year -1. The day's limit is two
// digits and not the month's length, so 99 is written and 100 refused. When second and hour are
// both bad, %T reports the second.
TEST(DateTimeFormat, FailuresAndTheirErrorWords)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    // One more than 999999, the largest fraction that six digits can hold.
    gl_broken_time badFraction = kSunday;
    badFraction.fraction = 1000000;
    expectCases(small.loc, {
        {"%Y", with(kSunday, &gl_broken_time::year, 8100), nullptr, 31},
        {"%C", with(kSunday, &gl_broken_time::year, -1901), nullptr, 31},
        {"%D", with(kSunday, &gl_broken_time::year, 8100), nullptr, 31},
        {"%F", badFraction, nullptr, 23},
        {"%S", with(kSunday, &gl_broken_time::second, 60), nullptr, 24},
        {"%M", with(kSunday, &gl_broken_time::minute, -1), nullptr, 25},
        {"%H", with(kSunday, &gl_broken_time::hour, 24), nullptr, 26},
        {"%p", with(kSunday, &gl_broken_time::hour, -1), nullptr, 26},
        {"%d", with(kSunday, &gl_broken_time::mday, 0), nullptr, 27},
        {"%d", with(kSunday, &gl_broken_time::mday, 99), "99", 0},
        {"%e", with(kSunday, &gl_broken_time::mday, 100), nullptr, 27},
        {"%a", with(kSunday, &gl_broken_time::wday, 7), nullptr, 28},
        {"%u", with(kSunday, &gl_broken_time::wday, -1), nullptr, 28},
        {"%j", with(kSunday, &gl_broken_time::yday, 366), nullptr, 29},
        {"%m", with(kSunday, &gl_broken_time::month, 12), nullptr, 30},
        {"%B", with(kSunday, &gl_broken_time::month, -1), nullptr, 30},
        {"%T", with(with(kSunday, &gl_broken_time::second, 60), &gl_broken_time::hour, 24), nullptr, 24},
        {"%Q", kSunday, nullptr, 22},
        {"abc%", kSunday, nullptr, 22},
        {"%-", kSunday, nullptr, 22},
        {"%F7", kSunday, nullptr, 22},
        {"%iQ", kSunday, nullptr, 22},
        {"%*d", kSunday, nullptr, 22},
        {"%1$d", kSunday, nullptr, 22},
        {"%.-d", kSunday, nullptr, 45},
        {"%.", kSunday, nullptr, 45},
        {"%999999999d", kSunday, nullptr, 22},
        {"%OOd", kSunday, nullptr, 22}, // no alternate digits: the O is passed over, the second is no directive
        {"%EEY", kSunday, nullptr, 22},
    });
}

// A locale without month names has no month in range: every number or name of the month fails, also for
// months below zero, whose numbers would otherwise be written from their magnitude.
TEST(DateTimeFormat, NoMonthIsInRangeOfAnEmptyMonthList)
{
    // The month's upper limit is the locale's own month count, so an empty list leaves no valid
    // value, not even 0.
    dtfix::TimeSpec spec;
    spec.months.clear();
    dtfix::SmallLocale small(spec);
    ASSERT_NE(small.loc, nullptr);
    // Makes sure the locale really loaded with no months; otherwise month 0 would be valid and the
    // rows below would test something else.
    ASSERT_EQ(small.loc->mon_count, 0);
    // The number written is the month plus 1, so -2 would be -1 and its magnitude would come out
    // as a plausible 01. The %Y row shows that a bad month harms only the formats that use it.
    for (const int32_t month : {0, -1, -2, -12}) {
        const gl_broken_time t = with(kSunday, &gl_broken_time::month, month);
        expectCases(small.loc, {
            {"%m", t, nullptr, 30},
            {"%d.%m.%Y", t, nullptr, 30},
            {"%D", t, nullptr, 30},
            {"%b", t, nullptr, 30},
            {"%Y", t, "2024", 0},
        });
    }
}

// A return of 0 has two meanings, an empty result or a failure, and only the error word tells them
// apart. The steps below therefore clear it first and then walk the area's size up to the smallest
// that works.
TEST(DateTimeFormat, EmptyFormatsSmallBuffersAndNullFormats)
{
    dtfix::SmallLocale small;
    gl_locale_obj *loc = small.loc;
    ASSERT_NE(loc, nullptr);
    gl_broken_time t = kSunday;
    char out[16];
    // The filler makes a stray write visible: a byte that is still x was not touched.
    std::memset(out, 'x', sizeof out);
    loc->error = 0;
    // One byte is enough for an empty result, since it holds just the terminator.
    EXPECT_EQ(gl_mbsftime(loc, out, 1, "", &t), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(loc->error, 0) << "an empty result leaves the error word alone";

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(gl_mbsftime(loc, out, 1, "x", &t), 0);
    EXPECT_EQ(loc->error, 14);
    EXPECT_EQ(out[0], 'x') << "a failed multibyte call leaves the caller's area untouched";
    // For a four-digit year size 3 cannot hold the digits (41), size 4 holds them without the
    // terminator (14), and size 5 succeeds with count 4. Two-digit fields have no word of their
    // own: %d%d in four bytes gives 14.
    EXPECT_EQ(gl_mbsftime(loc, out, 3, "%Y", &t), 0);
    EXPECT_EQ(loc->error, 41) << "a year that does not fit is its own error";
    EXPECT_EQ(gl_mbsftime(loc, out, 4, "%Y", &t), 0);
    EXPECT_EQ(loc->error, 14) << "the year fits, its terminator does not";
    EXPECT_EQ(gl_mbsftime(loc, out, 5, "%Y", &t), 4);
    EXPECT_EQ(gl_mbsftime(loc, out, 4, "%d%d", &t), 0);
    EXPECT_EQ(loc->error, 14) << "the terminator needs its place";
    EXPECT_EQ(gl_mbsftime(loc, out, 5, "%d%d", &t), 4);

    // Missing arguments give 0 instead of being followed. With a null locale there is no error
    // word to read, so only the returned value is checked.
    EXPECT_EQ(gl_mbsftime(loc, out, sizeof out, nullptr, &t), 0);
    EXPECT_EQ(gl_mbsftime(loc, out, sizeof out, "%d", nullptr), 0);
    EXPECT_EQ(loc->error, 2);
    EXPECT_EQ(gl_mbsftime(nullptr, out, sizeof out, "%d", &t), 0);
    EXPECT_STREQ(gl_get_ltime_fmts(nullptr, 0), "");
    gl_wchar wide[16];
    loc->error = 0;
    alt_tm alt;
    // The wide entry point takes the other record type, so the moment is converted first; the
    // third argument is the month's index, here the Gregorian month itself.
    tm_to_alt_tm(&t, &alt, t.month);
    // A null format has its own word, 15, in the wide call, different from the 2 for a null record
    // above.
    EXPECT_EQ(gl_wcsftime1(loc, wide, 16, nullptr, &alt, nullptr, nullptr), 0);
    EXPECT_EQ(loc->error, 15);
    // The wide format needs its own 0 at the end. The result is 10.03, five characters, so index 4
    // is the last digit and index 5 the terminator.
    const gl_wchar fmt[] = {'%', 'd', '.', '%', 'm', 0};
    ASSERT_EQ(gl_wcsftime(loc, wide, 16, fmt, &t), 5);
    EXPECT_EQ(wide[0], static_cast<gl_wchar>('1'));
    EXPECT_EQ(wide[4], static_cast<gl_wchar>('3'));
    EXPECT_EQ(wide[5], 0u);
}

// A format of 900 characters and a result of 1100 bytes, so that neither fits a small fixed
// working area.
TEST(DateTimeFormat, LongFormatsAndOutputs)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    std::string fmt, expected;
    for (int i = 0; i < 100; ++i) {
        fmt += "%Y-%m-%d ";
        expected += "2024-03-10 ";
    }
    std::string out(2000, 'x');
    gl_broken_time t = kSunday;
    ASSERT_EQ(gl_mbsftime(small.loc, out.data(), static_cast<int>(out.size()), fmt.c_str(), &t),
              static_cast<int>(expected.size()));
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // The size equals the text's length, which leaves no place for the terminator: the whole call
    // fails, not just the last byte.
    EXPECT_EQ(gl_mbsftime(small.loc, out.data(), static_cast<int>(expected.size()), fmt.c_str(), &t), 0);
    EXPECT_EQ(small.loc->error, 14);
}

// A locale format that leads back to itself fails instead of nesting without end.
TEST(DateTimeFormat, SelfNestingLocaleFormatsFail)
{
    dtfix::TimeSpec spec;
    // Two kinds of loop: the date-time format names itself, while the date format leads to the
    // time format and that one back to the date.
    spec.dateTime = "%a %c";
    spec.date = "%X";
    spec.time = "%x";
    dtfix::SmallLocale small(spec);
    ASSERT_NE(small.loc, nullptr);
    for (const char *f : {"%c", "%x", "%X", "%Ec"}) {
        small.loc->error = 0;
        int rc = -2;
        format(small.loc, f, kSunday, 256, &rc);
        EXPECT_EQ(rc, 0) << f;
        EXPECT_EQ(small.loc->error, 22) << f;
        // The size-bound mode expands the same nested formats and must stop too. It returns 0 for
        // good formats as well, as boundOf below relies on, so the point here is that the call
        // comes back at all.
        int chars = 0, bytes = 0;
        alt_tm alt;
        tm_to_alt_tm(&kSunday, &alt, kSunday.month);
        EXPECT_EQ(gl_mbsftime1(small.loc, nullptr, 0, f, &alt, &chars, &bytes), 0);
    }
}

// The locale for the era tests, with alternate digits on request. Each alternate digit is two
// characters long, so a test can tell a count of digits from a count of characters: 05 becomes
// @0@5, four characters.
dtfix::TimeSpec eraSpec(bool digits)
{
    dtfix::TimeSpec spec;
    // Colons separate the parts: counting forward, from year 1, starting on 8 January 1989,
    // without an end, then the name, the short name and the format that %EY expands.
    spec.eras = {"+:1:1989/01/08:+*:Heisei:H:%EC%Ey"};
    if (digits)
        spec.digits = {"@0", "@1", "@2", "@3", "@4", "@5", "@6", "@7", "@8", "@9"};
    return spec;
}

// An era year begins on the anniversary of the era's start and not on 1 January: 5 January 1990 is
// still year 01 and 8 January is 02. For 10 March 2024 the count is 2024 - 1989 + 1 = 36. A date
// that belongs to no era fails with 9, while an invalid day still fails with its own 27.
TEST(DateTimeFormat, EraDirectives)
{
    dtfix::SmallLocale small(eraSpec(false));
    ASSERT_NE(small.loc, nullptr);
    EXPECT_EQ(gl_get_era_count(small.loc), 1);
    EXPECT_EQ(gl_get_era_count(nullptr), -1);
    // The era's first day and the day before it, the two sides of the boundary.
    const gl_broken_time first = moment(1989, 1, 8), before = moment(1989, 1, 7);
    expectCases(small.loc, {
        {"%EC|%Eg|%Ey|%EY|%Ex|%Ec", first, "Heisei|H|01|Heisei01|Heisei01|Heisei01 00", 0},
        {"%Ey", moment(1990, 1, 8), "02", 0},
        {"%Ey", moment(1990, 1, 5), "01", 0}, // before the start's anniversary
        {"%Ey", moment(2024, 3, 10), "36", 0},
        {"%EC", before, nullptr, 9},
        {"%Eg", before, nullptr, 9},
        {"%EY", before, nullptr, 9},
        {"%Ey", before, nullptr, 9},
        {"%EC", with(first, &gl_broken_time::mday, 0), nullptr, 27},
        {"%EQ", first, nullptr, 22},
        {"%Od|%Oy", first, "08|89", 0}, // no alternate digits: the plain forms
    });
}

// Width counts characters and precision counts digits. For 05 as @0@5, %.3Od adds one alternate
// zero, and %06Od does the same because two places are left. %05Od has only one place left, too
// little for a two-character zero, so a blank fills it.
TEST(DateTimeFormat, AlternateDigits)
{
    dtfix::SmallLocale withEras(eraSpec(true));
    dtfix::TimeSpec plain;
    // The same digits without the era, so that a difference between the two locales can only come
    // from the era.
    plain.digits = eraSpec(true).digits;
    dtfix::SmallLocale noEras(plain);
    ASSERT_NE(withEras.loc, nullptr);
    ASSERT_NE(noEras.loc, nullptr);
    const gl_broken_time t = moment(2024, 3, 5, 7, 8, 9);
    expectCases(noEras.loc, {
        {"%Om|%OD|%Oy|%EY", t, "@0@3|@3/@5/@2@4|@2@4|2024", 0},
        {"%Od|%Oe|%OH|%OI|%OM|%OS|%Ou|%Ow|%Oj|%OC", t, "@0@5| @5|@0@7|@0@7|@0@8|@0@9|@0@2|@0@2|@0@6@5|@2@0", 0},
        {"%OR|%OT", t, "@7:@8|@7:@8:@9", 0},
        {"[%5Od|%-5Od|%05Od|%06Od|%.3Od|%4Oe]", t, "[ @0@5|@0@5 | @0@5|@0@0@5|@0@0@5|   @5]", 0},
        {"%Od", with(t, &gl_broken_time::mday, 0), nullptr, 27},
        {"%OY", t, nullptr, 22},
        {"%Oy", with(t, &gl_broken_time::year, 8100), nullptr, 31}, // unlike %y, checked
        {"%y", with(t, &gl_broken_time::year, 8100), "00", 0},
    });
    // With an era %Oy writes the era's year in alternate digits, 36 and not the 24 of 2024; %Ey
    // gives the same year in plain digits.
    expectCases(withEras.loc, {{"%Oy|%Ey", t, "@3@6|36", 0}});
}

// Checks that numbers, month names and the locale's own date format all come from the converted
// date. The expected text is built with the library's conversion, so an error in that conversion
// itself would not show here.
TEST(DateTimeFormat, HebrewCalendarLocale)
{
    dtfix::TimeSpec spec;
    spec.calendar = "hebrew\n";
    spec.months = {"Tishri", "Heshvan", "Kislev", "Tevet", "Shevat", "Adar",  "Nisan",
                   "Iyyar",  "Sivan",   "Tammuz", "Av",    "Elul",   "AdarI", "AdarII"};
    dtfix::SmallLocale small(spec);
    ASSERT_NE(small.loc, nullptr);
    // 10 and 25 March 2024 fall in the two Adars of the Hebrew leap year 5784, and 16 September
    // 2023 is the first day of that year.
    for (const gl_broken_time &t :
         {moment(2024, 3, 10), moment(2024, 3, 25), moment(2023, 9, 16), moment(2000, 1, 1)}) {
        alt_tm gregorian, hebrew;
        tm_to_alt_tm(&t, &gregorian, t.month);
        ASSERT_EQ(gl_cal_gregorian_to_hebrew(&gregorian, &hebrew), 0);
        char expected[64];
        // Names are picked by month_index and numbers by month. The two are separate fields,
        // because a name's place in the list need not be the month's number in the year.
        std::snprintf(expected, sizeof expected, "%02d.%02d.%04d %s|%02d.%02d.%04d", hebrew.mday, hebrew.month + 1,
                      hebrew.year + 1900, spec.months[static_cast<size_t>(hebrew.month_index)].c_str(), hebrew.mday,
                      hebrew.month + 1, hebrew.year + 1900);
        EXPECT_EQ(format(small.loc, "%d.%m.%Y %B|%x", t), expected);
    }
}

// Asks for an upper bound on the output, in bytes or in characters: no output area, and a pointer
// for just one of the two counts. In this mode 0 is the normal return value, and the answer
// arrives through the pointer.
int boundOf(gl_locale_obj *loc, const char *fmt, bool bytes)
{
    int n = 0;
    // A zeroed record has day 0, which writing %d refuses with 27. Measuring must accept it, since
    // the bound depends on the format and the locale and not on a date.
    alt_tm alt{};
    EXPECT_EQ(gl_mbsftime1(loc, nullptr, 0, fmt, &alt, bytes ? nullptr : &n, bytes ? &n : nullptr), 0);
    return n;
}

// The sums are spelled out directive by directive, with a 1 for each separator.
TEST(DateTimeFormat, SizeBounds)
{
    dtfix::SmallLocale small(eraSpec(true));
    ASSERT_NE(small.loc, nullptr);
    gl_locale_obj *loc = small.loc;
    EXPECT_EQ(boundOf(loc, "%Y-%m-%d", false), 10);
    EXPECT_EQ(boundOf(loc, "%Y-%m-%d", true), 10);
    EXPECT_EQ(boundOf(loc, "%Y-%B-%d", false), 17); // "September"
    EXPECT_EQ(boundOf(loc, "%20A", false), 20);
    // Each part counts at its full two digits although %R and %T may write fewer; a precision of 3
    // raises %R to 3 + 1 + 3 = 7.
    EXPECT_EQ(boundOf(loc, "%D|%T|%R|%.3R", false), 8 + 1 + 8 + 1 + 5 + 1 + 7);
    // A number in alternate digits is allowed 20 characters, so %OD and %OT need 3 * 20 + 2
    // separators and %OR 2 * 20 + 1. The last 3 are the bars.
    EXPECT_EQ(boundOf(loc, "%Od|%OD|%OT|%OR", false), 20 + 62 + 62 + 41 + 3);
    EXPECT_EQ(boundOf(loc, "%c", false), 3 + 1 + 2 + 1 + 3 + 1 + 4); // %a %d %b %Y
    EXPECT_EQ(boundOf(loc, "%EY", false), 6 + 2);                     // %EC%Ey
    // The bound may exceed what is written: %iF4 gives five characters, a point and four digits,
    // but counts as 6.
    EXPECT_EQ(boundOf(loc, "%F|%iF|%iF4", false), 6 + 1 + 6 + 1 + 6);
}

// Outputs of many dates stay within the bound, in characters and in bytes, also in a multibyte locale.
TEST(DateTimeFormat, OutputsStayWithinTheirBounds)
{
    const loctext::Generated locales[] = {{"en_US", "ISO-8859-1", 819}, {"ja_JP", "UTF-8", 57372}};
    const char *formats[] = {"%c", "%x %X %r", "%A %B %e %p", "%EC %Ey %EY %Ex %Ec", "%Od %Om %Oy %OD %OT %OR",
                             "%-12B|%012a|%.2A", "%D %T %R %j %u %w %C %g %iY %iy %F %iF"};
    for (const auto &g : locales) {
        loctext::Loaded loaded(g);
        ASSERT_NE(loaded.loc, nullptr) << g.locale;
        gl_locale_obj *loc = loaded.loc;
        for (const char *f : formats) {
            // Both bounds are taken once per format and must hold for every date tried below.
            const int chars = boundOf(loc, f, false), bytes = boundOf(loc, f, true);
            for (int year : {1930, 1989, 2019, 2024})
                for (int month = 1; month <= 12; ++month) {
                    // The day stays within 1 to 28 and the hour within 0 to 23, so every month
                    // gets a valid date.
                    gl_broken_time t = moment(year, month, 1 + (month * 5) % 28, (month * 7) % 24, 59, 58, 123456);
                    char out[512];
                    loc->error = 0;
                    const int n = gl_mbsftime(loc, out, sizeof out, f, &t);
                    // A failure is allowed here, for example an era directive where the locale has
                    // no era for the date, but not for lack of room: the area is far larger than
                    // these texts.
                    if (n == 0) {
                        EXPECT_NE(loc->error, 14) << g.locale << " " << f;
                        continue;
                    }
                    EXPECT_LE(n, bytes) << g.locale << " " << f << " " << out;
                    // The returned count is in bytes, so the characters are counted separately for
                    // the other bound. In UTF-8 Japanese the two differ.
                    EXPECT_LE(_gl_im_mbslen(loc, out), chars) << g.locale << " " << f << " " << out;
                }
        }
    }
}

// A multibyte result longer in bytes than the area fails whole, though its characters would fit.
TEST(DateTimeFormat, MultibyteResultMustFitInBytes)
{
    loctext::Loaded ja({"ja_JP", "UTF-8", 57372});
    ASSERT_NE(ja.loc, nullptr);
    gl_broken_time t = moment(2024, 3, 10);
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(gl_mbsftime(ja.loc, out, 4, "%B", &t), 0); // "3月": two characters, four bytes
    EXPECT_EQ(ja.loc->error, 14);
    EXPECT_EQ(out[0], 'x');
    // One byte for the 3, three for the month sign and one for the terminator make 5 the smallest
    // area that works.
    EXPECT_EQ(gl_mbsftime(ja.loc, out, 5, "%B", &t), 4);
    EXPECT_STREQ(out, "3\xe6\x9c\x88");
}

// Items 61 to 63 are the formats behind %x, %X and %r, and 67 and 68 those behind %Ex and %Ec. An
// item that is no time format gives an empty string, not null.
TEST(DateTimeFormat, LocaleFormatItems)
{
    dtfix::SmallLocale small(eraSpec(false));
    ASSERT_NE(small.loc, nullptr);
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 0), "%a %d %b %Y");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 61), "%d.%m.%iY");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 62), "%H:%M:%S");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 63), "%I:%M:%S %p");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 67), "%EY");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 68), "%EY %H");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 69), "%H");
    EXPECT_STREQ(gl_get_ltime_fmts(small.loc, 1), "");
}

// Stands in for the locale's allocation function and makes every request through it fail.
void *noMemory(size_t) { return nullptr; }

// Text that is no multibyte text gives -1 with the conversion's error word; a format too long for the
// fixed area without memory for its copy gives 0 and leaves the error word alone.
TEST(DateTimeFormat, FormatsThatCannotBeConvertedOrCopied)
{
    loctext::Loaded utf8({"de_DE", "UTF-8", 57372});
    ASSERT_NE(utf8.loc, nullptr);
    gl_locale_obj *loc = utf8.loc;
    gl_broken_time t = kSunday;
    char out[64];
    loc->error = 0;
    // The byte 0xFF occurs nowhere in valid UTF-8, so converting the format fails. That gives -1,
    // which sets it apart from the 0 of a formatting failure.
    EXPECT_EQ(gl_mbsftime(loc, out, sizeof out, "%d \xff%m", &t), -1);
    EXPECT_EQ(loc->error, 1);

    const std::string longFormat(300, 'x');
    // Room for all 300 bytes and the terminator, so that a failure below cannot come from the
    // output area.
    std::vector<char> wide(400);
    loc->error = 0;
    ASSERT_EQ(gl_setextfunc(loc, GL_EXT_MALLOC, reinterpret_cast<gl_ext_func>(noMemory)), 0);
    const int rc = gl_mbsftime(loc, wide.data(), static_cast<int>(wide.size()), longFormat.c_str(), &t);
    // Read before the allocation function is put back, so that the restoring call cannot disturb
    // the value under test.
    const int error = loc->error;
    ASSERT_EQ(gl_setextfunc(loc, GL_EXT_MALLOC, nullptr), 0);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(error, 0);
    // The same call with memory available again succeeds, which shows that the 0 above came from
    // the failed allocation alone.
    EXPECT_EQ(gl_mbsftime(loc, wide.data(), static_cast<int>(wide.size()), longFormat.c_str(), &t), 300);
}

// A locale without an am/pm string writes nothing for it; measuring names and digits for a width leaves no
// error word behind a format that succeeds.
TEST(DateTimeFormat, MissingNamesAndWidthsOfSucceedingFormats)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    gl_locale_obj *loc = small.loc;
    // The byte and the wide pointer are both saved and both cleared, because the formatter may
    // take a name from either. They go back before the expectations, so the locale is whole again
    // for whatever follows, its teardown included.
    char *const am = loc->am;
    gl_wchar *const amWide = loc->am_w;
    loc->am = nullptr;
    loc->am_w = nullptr;
    int rc = -2;
    loc->error = 0;
    const std::string out = format(loc, "[%p|%3p|%H]", kSunday, 64, &rc);
    loc->am = am;
    loc->am_w = amWide;
    // A missing name counts as an empty one: nothing for %p, and three blanks when a width of 3 is
    // asked for.
    EXPECT_EQ(out, "[|   |09]");
    EXPECT_EQ(loc->error, 0);

    for (const loctext::Generated &g : {loctext::Generated{"ja_JP", "UTF-8", 57372},
                                        loctext::Generated{"he_IL", "UTF-8", 57372},
                                        loctext::Generated{"ar_SA", "UTF-8", 57372}}) {
        loctext::Loaded loaded(g);
        ASSERT_NE(loaded.loc, nullptr) << g.locale;
        for (int month = 1; month <= 12; ++month) {
            loaded.loc->error = 0;
            // Widths, cuts and alternate digits over multibyte names, where places and bytes are
            // not the same. The error word must still be 0 after success, since callers read it to
            // explain a result of 0.
            const std::string text = format(loaded.loc, "%30A|%-30B|%.4b|%10p|%8Od|%8Oy", moment(2024, month, 9 + month, 15),
                                            256, &rc);
            ASSERT_GT(rc, 0) << g.locale << " error " << loaded.loc->error;
            EXPECT_EQ(loaded.loc->error, 0) << g.locale << " " << text;
        }
    }
}

// Directives that glibc's strftime defines the same way, in the generated locales against glibc's own
// compilation of the same sources. The locale's formats are compared where they use only such directives.
struct OracleLocale {
    loctext::Generated locale;
    const char *nested; // the nested directives whose locale formats glibc writes alike
    const char *era;    // era directives to compare, or ""
};

// Each row names just the locale formats that can be compared. The Japanese locale appears in two
// code sets, so the same names are also checked through a second multibyte encoding.
constexpr OracleLocale kOracleLocales[] = {
    {{"en_US", "ISO-8859-1", 819}, "%x %X %r", ""},
    {{"de_DE", "ISO-8859-1", 819}, "%x", ""},
    {{"de_DE", "UTF-8", 57372}, "%x", ""},
    {{"ja_JP", "UTF-8", 57372}, "%c %x %X %r", "%EC|%EY|%Ex|%Ec"},
    {{"ja_JP", "EUC-JP", 57351}, "%c %x %X %r", "%EC|%EY"},
    {{"he_IL", "ISO-8859-8", 916}, "%c %x %X", ""},
    {{"ar_SA", "ISO-8859-6", 1089}, "%x", ""},
};

class FormatAgainstGlibc : public ::testing::TestWithParam<OracleLocale> {};

// Formats every moment with one long format, does the same with strftime under glibc's compiled
// copy of the locale, and compares the two joined texts.
TEST_P(FormatAgainstGlibc, SameOutput)
{
    const OracleLocale &o = GetParam();
    ASSERT_TRUE(loctext::haveLocaledef());
    loctext::Loaded loaded(o.locale);
    ASSERT_NE(loaded.loc, nullptr) << o.locale.locale;
    // Holds glibc's compiled locale and must live until askGlibc has returned.
    loctext::ScratchDir glibcDir;
    ASSERT_TRUE(loctext::compileGlibc(glibcDir.path, o.locale));
    const std::string fmt = std::string("%a|%A|%b|%B|%h|%d|%e|%H|%I|%j|%m|%M|%p|%S|%y|%Y|%C|%D|%n|%t|%%|") +
                            o.nested + "|" + o.era;
    std::vector<gl_broken_time> times;
    // Seven years by twelve months, 84 moments. Days stay within 1 to 28, minutes run from 13 to
    // 46 and seconds from 10 to 59, so each minute and second has two digits and its padding plays
    // no part in the comparison.
    for (int year : {1930, 1989, 1999, 2000, 2019, 2024, 2038})
        for (int month = 1; month <= 12; ++month)
            times.push_back(moment(year, month, 1 + (month * 11 + year) % 28, (month * 5 + year) % 24,
                                   10 + month * 3, 10 + (year % 50)));
    std::string ours;
    // The byte 1 closes each moment's text, so that a missing piece in one cannot be made up by an
    // extra piece in the next.
    for (const gl_broken_time &t : times)
        ours += format(loaded.loc, fmt, t, 1024) + "\x01";
    const std::string theirs = loctext::askGlibc(glibcDir.path, o.locale, [&] {
        std::string all;
        for (const gl_broken_time &t : times) {
            // Both records count years from 1900 and months from 0, so the fields are copied
            // unchanged. The members not set here, such as the daylight saving flag, are zero.
            std::tm tm{};
            tm.tm_year = t.year;
            tm.tm_mon = t.month;
            tm.tm_mday = t.mday;
            tm.tm_hour = t.hour;
            tm.tm_min = t.minute;
            tm.tm_sec = t.second;
            tm.tm_wday = t.wday;
            tm.tm_yday = t.yday;
            char out[1024];
            const size_t n = std::strftime(out, sizeof out, fmt.c_str(), &tm);
            all += std::string(out, n) + "\x01";
        }
        return all;
    });
    EXPECT_EQ(ours, theirs);
}

// Test names must be unique and made of letters, digits and underscores, which locale names with a
// hyphen in the code set are not.
std::string oracleTestName(const ::testing::TestParamInfo<OracleLocale> &test)
{
    return dtfix::localeTestName(test.param.locale);
}

INSTANTIATE_TEST_SUITE_P(GeneratedLocales, FormatAgainstGlibc, ::testing::ValuesIn(kOracleLocales),
                         oracleTestName);

// Formats of plain bytes take a shorter road than the wide engine (no wide copy of the format or the
// result): every count, byte and error word must still be the engine's, in single-byte and multibyte
// locales, for fields in and out of range, names the locale lacks, and buffers of every size around the
// text's length, where a failure leaves the buffer as it was.
void expectSameAsWideEngine(gl_locale_obj *loc, const std::string &where)
{
    // The list mixes plain formats with flags, widths, nested and era directives, unfinished ones
    // and texts longer than ninety-six bytes. %Y%Q matters most for the untouched area: it fails
    // only after a year has already been formatted.
    const char *formats[] = {"%Y-%m-%d %H:%M:%S", "%a %d %B %Y", "%A %b %h %e %p", "%D|%T|%R", "%C %y %j %u %w %I",
                             "%m/%d/%Y", "%%%n%t", "", "plain text", "%d.%m.%Y %H:%M:%S", "%Y%Q", "%5d", "%-d %.3S",
                             "%Ey %Od", "%x %X %c", "%F %iF3", "%e", "%", "%m/%d/%iY", "%d%m%iy", "%iQ", "%i",
                             "%02d.%02m.%04Y %02H:%02M:%02S", "%03j %05iY %02iy %02C %09T %02D", "%0e", "%2d",
                             "%02a", "%-2d", "%00d", "%0", "%02", "%01d %03Y %09m %04H %01Y %02j",
                             "a literal run of more than eight bytes %d, eight b %m, and one:%Y",
                             "%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H%M%S%d%m%Y%H",
                             "%Y-%m-%d %H:%M:%S and a format longer than the kept formats are, which is ninety-six bytes"};
    std::vector<gl_broken_time> times;
    for (const gl_broken_time &t : {moment(2024, 3, 10, 9, 5, 3), moment(1900, 1, 1), moment(9999, 12, 31, 23, 59, 59),
                                    moment(1, 7, 4, 12, 0, 0), moment(2000, 2, 29, 0, 0, 0), moment(1999, 10, 5, 11, 59, 7)})
        times.push_back(t);
    const gl_broken_time base = moment(2024, 3, 10, 9, 5, 3);
    // One bad field at a time on an otherwise valid moment, so that the error word points to that
    // field alone.
    const std::pair<int32_t gl_broken_time::*, int32_t> outOfRange[] = {
        {&gl_broken_time::second, 60}, {&gl_broken_time::minute, -1}, {&gl_broken_time::hour, 24},
        {&gl_broken_time::mday, 0},    {&gl_broken_time::mday, 100},  {&gl_broken_time::wday, 7},
        {&gl_broken_time::yday, 366},  {&gl_broken_time::month, 12},  {&gl_broken_time::month, -1},
        {&gl_broken_time::year, 8100}, {&gl_broken_time::year, -1901}};
    for (const auto &[field, value] : outOfRange)
        times.push_back(with(base, field, value));
    for (const char *fmt : formats) {
        std::vector<gl_wchar> wideFormat;
        // The formats are plain ASCII, so widening each byte gives the same characters in every
        // locale used here.
        for (const char *p = fmt; *p != '\0'; ++p)
            wideFormat.push_back(static_cast<unsigned char>(*p));
        wideFormat.push_back(0);
        for (const gl_broken_time &t : times) {
            // The engine's text, in the locale's bytes.
            gl_wchar wide[512];
            gl_broken_time wt = t;
            loc->error = 0;
            const int wideCount = gl_wcsftime(loc, wide, 512, wideFormat.data(), &wt);
            const int wideError = loc->error;
            std::string expected;
            if (wideCount > 0) {
                // Four bytes for each of the 512 wide places, as much as a UTF-8 character needs.
                char bytes[2048];
                ASSERT_GE(gl_full_wcstombs(loc, bytes, wide, sizeof bytes), 0);
                expected = bytes;
            }
            const std::string what = where + " " + fmt + " " + std::to_string(t.year) + "/" + std::to_string(t.month) +
                                     "/" + std::to_string(t.mday) + " " + std::to_string(t.hour) + ":" +
                                     std::to_string(t.minute) + ":" + std::to_string(t.second) + " wday " +
                                     std::to_string(t.wday) + " yday " + std::to_string(t.yday);
            const int length = static_cast<int>(expected.size());
            // Ample room, an exact fit, one byte short, then 1, 0 and a negative size. For a text
            // of 10 bytes these are 512, 11, 10, 1, 0 and -1, of which only the first two may
            // succeed.
            for (int size : {512, length + 1, length, 1, 0, -1}) {
                char out[512];
                std::memset(out, 0x7f, sizeof out);
                gl_broken_time mt = t;
                loc->error = 0;
                const int n = gl_mbsftime(loc, out, size, fmt, &mt);
                const std::string at = what + " size " + std::to_string(size);
                // Three outcomes: the text and its terminator fit, and count, bytes and terminator
                // must agree; the engine failed or the room is too small, and the call must fail
                // without writing; or the engine gave an empty text without an error, and nothing
                // is checked.
                if (wideCount > 0 && length + 1 <= size) {
                    EXPECT_EQ(n, length) << at;
                    // The max keeps a return of -1 from turning into a huge length, so a failing
                    // case is reported instead of reading past the area.
                    EXPECT_EQ(std::string(out, static_cast<size_t>(std::max(n, 0))), expected) << at;
                    EXPECT_EQ(out[std::max(n, 0)], '\0') << at;
                    EXPECT_EQ(loc->error, 0) << at;
                } else if (wideCount > 0 || (*fmt != '\0' && wideError != 0)) {
                    EXPECT_EQ(n, 0) << at;
                    EXPECT_NE(loc->error, 0) << at;
                    EXPECT_EQ(out[0], 0x7f) << at << ": a failure writes nothing";
                    // The error word is compared only in the large area. In a small one the call
                    // may run out of room before it reaches the bad directive, and then reports
                    // that instead.
                    if (wideCount <= 0 && size >= 512) {
                        EXPECT_EQ(loc->error, wideError) << at;
                    }
                }
            }
        }
    }
}

// The engine writes a name's wide copy; the plain road writes the name's bytes only where the two are
// the same. A caller's wide copies one letter shorter, one longer, or different in the last letter send
// every such name to the engine, whose text the result must still be.
TEST(DateTimeFormat, PlainNamesDeferToAWideCopyThatDiffers)
{
    loctext::Loaded loaded(loctext::Generated{"en_US", "ISO-8859-1", 819});
    ASSERT_NE(loaded.loc, nullptr);
    gl_locale_obj *loc = loaded.loc;
    ASSERT_NE(loc->mon_w, nullptr);
    // Owns the changed wide texts while the locale points at them, so it may be cleared only once
    // the saved pointers are back.
    std::vector<std::vector<gl_wchar>> copies;
    // Makes a zero-terminated wide copy of a name, changed in one way: Sun becomes Su for 0, Sunx
    // for 1 and Suo for 2, where flipping the lowest bit turns n into o.
    const auto changed = [&copies](const char *name, int how) {
        std::vector<gl_wchar> wide;
        for (const char *p = name; *p != '\0'; ++p)
            wide.push_back(static_cast<unsigned char>(*p));
        if (how == 0 && !wide.empty())
            wide.pop_back(); // a letter shorter
        else if (how == 1)
            wide.push_back('x'); // a letter longer
        else if (!wide.empty())
            wide.back() ^= 1; // the last letter differs
        wide.push_back(0);
        copies.push_back(std::move(wide));
        return copies.back().data();
    };
    // Only the short day names and the full month names are changed, which %a and %B write; the
    // other names keep their matching copies.
    gl_wchar *savedDays[7];
    std::vector<gl_wchar *> savedMonths(loc->mon_w, loc->mon_w + loc->mon_count);
    std::copy(loc->abday_w, loc->abday_w + 7, savedDays);
    for (int how = 0; how < 3; ++how) {
        copies.clear();
        copies.reserve(7 + static_cast<size_t>(loc->mon_count));
        for (int i = 0; i < 7; ++i)
            loc->abday_w[i] = changed(loc->abday[i], how);
        for (int i = 0; i < loc->mon_count; ++i)
            loc->mon_w[i] = changed(loc->mon[i], how);
        expectSameAsWideEngine(loc, "wide copies changed " + std::to_string(how));
        // The locale's own pointers return after each round, before the changed texts are freed
        // and before the locale is torn down.
        std::copy(savedDays, savedDays + 7, loc->abday_w);
        std::copy(savedMonths.begin(), savedMonths.end(), loc->mon_w);
    }
}

// Applies the comparison to unchanged locales, where the wide copies belong to the names.
TEST(DateTimeFormat, PlainFormatsMatchTheWideEngine)
{
    // The hand-made sections: Gregorian, another calendar, thirteen months, and no months at all.
    std::vector<dtfix::TimeSpec> specs = dtfix::handMadeTimeSpecs();
    // Adds a default section and empties its month list, so that every month is out of range for
    // both roads.
    specs.emplace_back().months.clear();
    for (size_t i = 0; i < specs.size(); ++i) {
        dtfix::SmallLocale small(specs[i]);
        ASSERT_NE(small.loc, nullptr) << i;
        expectSameAsWideEngine(small.loc, "small " + std::to_string(i));
    }
    for (const loctext::Generated &g : {loctext::Generated{"en_US", "ISO-8859-1", 819},
                                        loctext::Generated{"de_DE", "UTF-8", 57372},
                                        loctext::Generated{"ja_JP", "EUC-JP", 57351}}) {
        loctext::Loaded loaded(g);
        ASSERT_NE(loaded.loc, nullptr) << g.locale;
        expectSameAsWideEngine(loaded.loc, std::string(g.locale) + "." + g.charmap);
    }
}

} // namespace
