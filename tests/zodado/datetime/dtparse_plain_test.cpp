// The plain date-time reader (numbers of a Gregorian date and time straight from the bytes) and the reader
// of text of one fixed shape against the general reader (wide copies, the directive walk) on the same call:
// the same end of text, the same record and the same error word, over the formats they take and the ones
// they leave, random and chosen texts (digits too few and too many, signs, blanks, values out of range,
// impossible dates, bytes outside the code set), records holding other values first, in hand-made
// Gregorian, Hebrew and thirteen-month locales and in generated single-byte and multibyte ones, and in
// locales changed, reloaded or replaced between two calls with one format. Where a reader declines it must
// change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/datetime/dttime_fixture.h"
#include "tests/zodado/locale_text.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/locale/lcoread.h"
#include "zodado/services/libsvc.h"

namespace {

const gl_date kToday{6, 15, 2024};

struct Outcome {
    long end; // offset of the end in the input, -1 for a failed parse
    gl_broken_time tm;
    int error;
    bool operator==(const Outcome &o) const
    {
        return end == o.end && error == o.error && std::memcmp(&tm, &o.tm, sizeof tm) == 0;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o)
{
    return os << "end " << o.end << " error " << o.error << " tm " << o.tm.year << "/" << o.tm.month << "/"
              << o.tm.mday << " " << o.tm.hour << ":" << o.tm.minute << ":" << o.tm.second << "." << o.tm.fraction
              << " wday " << o.tm.wday << " yday " << o.tm.yday;
}

gl_broken_time startRecord(std::mt19937 &rng)
{
    gl_broken_time t{};
    // Every byte set, padding included, so that a field written or left shows in the comparison.
    std::memset(&t, 0x5A, sizeof t);
    t.fraction = static_cast<int64_t>(rng() % 1000000);
    t.second = static_cast<int>(rng() % 60);
    t.minute = static_cast<int>(rng() % 60);
    t.hour = static_cast<int>(rng() % 24);
    t.mday = 1 + static_cast<int>(rng() % 28);
    t.month = static_cast<int>(rng() % 12);
    t.year = static_cast<int>(rng() % 200);
    t.wday = static_cast<int>(rng() % 7);
    t.yday = static_cast<int>(rng() % 365);
    return t;
}

template <typename Read>
Outcome outcomeOf(gl_locale_obj *loc, const std::string &input, gl_broken_time start, int errorBefore, Read read)
{
    *_gl_ext_errno(loc) = errorBefore;
    const char *end = read(&start);
    return Outcome{end == nullptr ? -1 : static_cast<long>(end - input.c_str()), start, *_gl_ext_errno(loc)};
}

// The reader's answer is the general reader's, and a declined call leaves record and error word alone.
void expectSame(gl_locale_obj *loc, const std::string &input, const char *format, const gl_broken_time &start)
{
    for (int errorBefore : {0, 12345}) {
        const Outcome road = outcomeOf(loc, input, start, errorBefore, [&](gl_broken_time *tm) {
            return gl_mbsptime_internal(loc, input.c_str(), format, tm, &kToday, 'R');
        });
        const Outcome general = outcomeOf(loc, input, start, errorBefore, [&](gl_broken_time *tm) {
            return gl::dt::parseGeneral(loc, input.c_str(), format, tm, &kToday, 'R');
        });
        ASSERT_EQ(road, general) << format << " of \"" << input << "\"";
        for (auto reader : {gl::dt::parsePlain, gl::dt::parseShape}) {
            bool taken = false;
            const Outcome alone = outcomeOf(loc, input, start, errorBefore, [&](gl_broken_time *tm) {
                const gl::dt::PlainParse read = reader(loc, input.c_str(), format, tm, &kToday, 'R');
                taken = read.taken;
                return read.end;
            });
            if (taken) {
                ASSERT_EQ(alone, general) << format << " of \"" << input << "\"";
            } else {
                ASSERT_EQ(std::memcmp(&alone.tm, &start, sizeof start), 0)
                    << "declined but changed: " << format << " " << input;
                ASSERT_EQ(alone.error, errorBefore);
            }
        }
    }
}

const char *const kTakenFormats[] = {
    "%Y-%m-%d %H:%M:%S", "%d.%m.%Y %H:%M:%S", "%02d.%02m.%04Y %02H:%02M:%02S", "%e/%m/%Y", "%H:%M", "%Y%m%d",
    "%3d", "%1m", "%%%Y", "%-2d", "%+04Y", " %d  %m ", "%d%%", "%9Y", "%0d", "%#'5M", "T%Hh%Mm", "%Y\t%m", "%m/%d"};
const char *const kLeftFormats[] = {"%y", "%b %Y", "%j", "%d %B", "%.2d", "%*d", "%5$d", "%Od", "%Ed", "%iY",
                                    "%iF", "%T", "%", "%00d", "%10d", "%d %p %I", "%C%y", "%a %d", "%F",
                                    "%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d"};

// Texts built from a format's directives with digits too few, enough and too many, between literals that
// match, differ or carry extra blanks; and texts of loose pieces.
std::vector<std::string> textsFor(const char *format, std::mt19937 &rng)
{
    static const char *const kPieces[] = {"0", "1", "7", "12", "31", "13", "00", "2024", "99999", "-", "+", " ",
                                          "  ", "\t", "\n", ".", ":", "/", "%", "T", "x", "\xA0", "\xC3\xA9", "\xB7"};
    std::vector<std::string> out = {"", "2024-02-29 23:59:59", "2023-02-29 10:00:00", "0000-01-01 00:00:00",
                                    "29.02.2024 01:02:03", "31.04.2024 01:02:03", "9999-12-31 23:59:59",
                                    " 2024-1-2 3:4:5", "2024-13-01", "12:60", "24:00", "1.1.1 1:1:1", "13/05", "00/00", "12/31"};
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (const char *p = format; *p != '\0'; ++p) {
            if (*p != '%') {
                const unsigned pick = rng() % 10;
                if (pick == 0)
                    text += kPieces[rng() % std::size(kPieces)];
                else if (pick == 1)
                    text += " ";
                if (pick != 2)
                    text += *p;
                continue;
            }
            while (p[1] != '\0' && std::strchr("-0123456789+#' .*$", p[1]) != nullptr)
                ++p;
            if (*++p == '\0')
                break;
            const unsigned digits = rng() % 6;
            const unsigned pick = rng() % 12;
            if (pick == 0)
                text += kPieces[rng() % std::size(kPieces)];
            for (unsigned i = 0; i < digits + (*p == 'Y' ? 2 : 0); ++i)
                text += static_cast<char>('0' + rng() % (i == 0 ? 4 : 10));
            if (pick == 1)
                text += " ";
        }
        if (rng() % 4 == 0)
            text += kPieces[rng() % std::size(kPieces)];
        out.push_back(text);
    }
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (unsigned n = rng() % 8; n > 0; --n)
            text += kPieces[rng() % std::size(kPieces)];
        out.push_back(text);
    }
    return out;
}

void compareEverything(gl_locale_obj *loc, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<const char *> formats(std::begin(kTakenFormats), std::end(kTakenFormats));
    formats.insert(formats.end(), std::begin(kLeftFormats), std::end(kLeftFormats));
    for (const char *format : formats)
        for (const std::string &text : textsFor(format, rng))
            ASSERT_NO_FATAL_FAILURE(expectSame(loc, text, format, startRecord(rng)));
}

TEST(DateTimePlainParse, SameAsTheGeneralReaderInHandMadeLocales)
{
    for (const dtfix::TimeSpec &spec : dtfix::handMadeTimeSpecs()) {
        dtfix::SmallLocale small(spec);
        ASSERT_NE(small.loc, nullptr);
        ASSERT_NO_FATAL_FAILURE(compareEverything(small.loc, 54));
    }
}

class DateTimePlainParseGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(DateTimePlainParseGenerated, SameAsTheGeneralReader)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr);
    compareEverything(loaded.loc, 7);
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTimePlainParseGenerated,
                         ::testing::ValuesIn(loctext::kDateLocales),
                         loctext::parameterName);

// A shape is compiled for what a locale is when the format is first read in it; the same format read again in
// the same object after a change to its contents, or in a new object, perhaps at the freed one's address,
// is read as the general reader reads it there. Each row reads its texts before and after the change.
struct LocaleChange {
    const char *what;
    const char *format;
    std::vector<std::string> texts;
    dtfix::TimeSpec before, after; // reloaded as LC_TIME in place, or (replace) as a new object
    bool replace = false;
    void (*poke)(gl_locale_obj *) = nullptr; // a change made straight in the object, undone by unpoke
    void (*unpoke)(gl_locale_obj *) = nullptr;
};

dtfix::TimeSpec thirteenMonths()
{
    dtfix::TimeSpec spec;
    spec.months.push_back("Undecimber");
    return spec;
}

dtfix::TimeSpec hebrewCalendar()
{
    dtfix::TimeSpec spec;
    spec.calendar = "hebrew\n";
    return spec;
}

gl_wchar kDigitSign[] = {'1', 0};
gl_wchar *savedSign = nullptr;

void setClass(gl_locale_obj *loc, unsigned char c, unsigned short mask, bool on)
{
    loc->sb_class[c] = static_cast<unsigned short>(on ? loc->sb_class[c] | mask : loc->sb_class[c] & ~mask);
}

const LocaleChange kChanges[] = {
    {"thirteen months to twelve in place", "%m", {"13", "12", "01"}, thirteenMonths(), {}},
    {"twelve months to thirteen in place", "%Y-%m-%d", {"2024-13-01", "2024-12-31"}, {}, thirteenMonths()},
    {"Gregorian to Hebrew in place", "%Y-%m-%d %H:%M:%S", {"5784-01-01 10:20:30", "2024-02-29 23:59:59"}, {}, hebrewCalendar()},
    {"Hebrew to Gregorian in place", "%Y-%m-%d", {"5784-01-01", "2024-02-29"}, hebrewCalendar(), {}},
    {"thirteen months to twelve, a new object", "%m/%d", {"13/01", "12/31"}, thirteenMonths(), {}, true},
    {"Gregorian to Hebrew, a new object", "%d.%m.%Y", {"01.01.5784", "29.02.2024"}, {}, hebrewCalendar(), true},
    {"a digit made a blank", "%Y%m%d", {"20240229", "19991231", "20000101"}, {}, {}, false,
     [](gl_locale_obj *loc) { setClass(loc, '0', GL_CLASS_BLANK, true); },
     [](gl_locale_obj *loc) { setClass(loc, '0', GL_CLASS_BLANK, false); }},
    {"a digit made a space", "%H:%M", {"10:20", "01:02"}, {}, {}, false,
     [](gl_locale_obj *loc) { setClass(loc, '0', GL_CLASS_SPACE, true); },
     [](gl_locale_obj *loc) { setClass(loc, '0', GL_CLASS_SPACE, false); }},
    {"'%' made a blank", "%d%%%m", {"01%02", "31%12"}, {}, {}, false,
     [](gl_locale_obj *loc) { setClass(loc, '%', GL_CLASS_BLANK, true); },
     [](gl_locale_obj *loc) { setClass(loc, '%', GL_CLASS_BLANK, false); }},
    {"the last literal made a blank", "%d.%m.", {"01.02.", "01.02.  ", "31.12. x"}, {}, {}, false,
     [](gl_locale_obj *loc) { setClass(loc, '.', GL_CLASS_BLANK, true), setClass(loc, ' ', GL_CLASS_BLANK, true); },
     [](gl_locale_obj *loc) { setClass(loc, '.', GL_CLASS_BLANK, false), setClass(loc, ' ', GL_CLASS_BLANK, false); }},
    {"a negative sign of a digit", "%Y%m%d", {"20240229", "19991231"}, {}, {}, false,
     [](gl_locale_obj *loc) { savedSign = loc->num_negative_sign_w, loc->num_negative_sign_w = kDigitSign; },
     [](gl_locale_obj *loc) { loc->num_negative_sign_w = savedSign; }},
    {"the calendar changed in the object", "%Y-%m-%d", {"5784-01-01", "2024-02-29"}, {}, {}, false,
     [](gl_locale_obj *loc) { loc->calendar = 2; }, [](gl_locale_obj *loc) { loc->calendar = 1; }},
};

void reloadTime(gl_locale_obj *loc, const dtfix::TimeSpec &spec)
{
    using namespace lcofix;
    gl_free_category(loc, GL_LC_TIME);
    TextStream in(header() + ctype() + collate() + numeric() + monetary() + dtfix::timeSection(spec) + messages());
    ASSERT_EQ(read_one_category(loc, GL_LC_TIME, in.get()), 0);
}

void readAll(gl_locale_obj *loc, const LocaleChange &change)
{
    std::mt19937 rng(11);
    for (const std::string &text : change.texts)
        ASSERT_NO_FATAL_FAILURE(expectSame(loc, text, change.format, startRecord(rng))) << change.what;
}

void readBeforeAndAfter(const LocaleChange &change)
{
    auto first = std::make_unique<dtfix::SmallLocale>(change.before);
    ASSERT_NE(first->loc, nullptr);
    ASSERT_NO_FATAL_FAILURE(readAll(first->loc, change));
    if (change.poke != nullptr) {
        change.poke(first->loc);
        readAll(first->loc, change);
        change.unpoke(first->loc);
        ASSERT_NO_FATAL_FAILURE(readAll(first->loc, change));
    } else if (change.replace) {
        // The allocator usually hands the freed object's memory to the next one of its size.
        first.reset();
        dtfix::SmallLocale second(change.after);
        ASSERT_NE(second.loc, nullptr);
        ASSERT_NO_FATAL_FAILURE(readAll(second.loc, change));
    } else {
        ASSERT_NO_FATAL_FAILURE(reloadTime(first->loc, change.after));
        ASSERT_NO_FATAL_FAILURE(readAll(first->loc, change));
    }
}

TEST(DateTimeShapeParse, NeverReadsByAShapeOfOtherLocaleContents)
{
    for (const LocaleChange &change : kChanges) {
        SCOPED_TRACE(change.what);
        EXPECT_NO_FATAL_FAILURE(readBeforeAndAfter(change));
    }
}

// Texts of the usual shapes with each field at and past its limits, short and long, with other literal
// bytes, bytes next to the digits and the leap days of the century years, each read by a format and by one
// of the same length that differs in a single byte (so that the kept format changes on every read): every
// way reads it as the general reader does, the shape takes exactly the texts it should, and what it takes
// gets the weekday and day of the year of the calendar's own count.
TEST(DateTimeShapeParse, FieldsAtTheirLimitsAsTheGeneralReader)
{
    loctext::Loaded english({"en_US", "ISO-8859-1", 819});
    ASSERT_NE(english.loc, nullptr);
    struct Row {
        const char *format, *sibling; // the sibling reads none of the texts by the shape
        std::vector<std::pair<const char *, bool>> texts; // text, taken by the shape
    };
    const Row rows[] = {
        {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S",
         {{"0001-01-01 00:00:00", true},   {"9999-12-31 23:59:59", true},  {"0000-01-01 00:00:00", false},
          {"2024-00-10 10:10:10", false},  {"2024-13-10 10:10:10", false}, {"2024-04-30 10:10:10", true},
          {"2024-04-31 10:10:10", false},  {"2024-01-00 10:10:10", false}, {"2024-01-32 10:10:10", false},
          {"2024-01-31 24:00:00", false},  {"2024-01-31 23:60:00", false}, {"2024-01-31 23:59:60", false},
          {"2024-01-31 10:10:1", false},   {"2024-01-31 10:10:100", false}, {"2024-01-31 10:10:10   ", true},
          {"2024-01-31 10:10:10 x", false}, {"2024-01-31 10:10:10\t", false}, {"2024/01/31 10:10:10", false},
          {"2024-01-3: 10:10:10", false},  {"202/-01-31 10:10:10", false}, {"+024-01-31 10:10:10", false},
          {" 024-01-31 10:10:10", false},  {"2024-1-31 10:10:10", false},  {"10000-01-31 10:10:10", false},
          {"", false},                     {"2024", false},                {"2024-01-31 10:10:1\xB7", false}}},
        {"%d.%m.%Y", "%d/%m/%Y",
         {{"29.02.1600", true}, {"29.02.1700", false}, {"29.02.1800", false}, {"29.02.1900", false},
          {"29.02.2000", true}, {"29.02.2100", false}, {"29.02.2400", true},  {"29.02.0004", true},
          {"29.02.0100", false}, {"29.02.0400", true}, {"29.02.2023", false}, {"29.02.9996", true},
          {"28.02.9999", true}, {"01.03.2024", true},  {"31.12.2024", true},  {"31.12.2023", true}}},
        {"%H:%M", "%H.%M",
         {{"00:00", true}, {"23:59", true}, {"24:00", false}, {"23:60", false}, {"9:30", false},
          {"09:3", false}, {"09:300", false}, {"09:30 ", true}, {"09;30", false}}},
    };
    std::mt19937 rng(29);
    for (const Row &row : rows) {
        for (const auto &[text, shaped] : row.texts) {
            for (const char *format : {row.format, row.sibling}) {
                const gl_broken_time start = startRecord(rng);
                ASSERT_NO_FATAL_FAILURE(expectSame(english.loc, text, format, start));
                gl_broken_time tm = start;
                const gl::dt::PlainParse read = gl::dt::parseShape(english.loc, text, format, &tm, &kToday, 'R');
                const bool expected = shaped && format == row.format;
                EXPECT_EQ(read.taken, expected) << format << " of \"" << text << "\"";
                if (!expected || std::strchr(format, 'Y') == nullptr)
                    continue;
                EXPECT_EQ(tm.wday, _gl_gregorian_weekday(tm.mday, tm.month, tm.year + 1900)) << text;
                EXPECT_EQ(tm.yday, _gl_gregorian_yearday(tm.mday, tm.month, tm.year + 1900)) << text;
            }
        }
    }
}

// The arguments are checked as before the shape was tried: with the format's shape kept by a read it took,
// a missing input, record or format still fails with its error word (2 or 15) and leaves the record alone,
// and no locale gives nullptr. A locale whose LC_TIME is gone then reads the same text as the general
// reader does there.
TEST(DateTimeShapeParse, ArgumentErrorsComeBeforeTheShape)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    gl_locale_obj *loc = small.loc;
    const char *format = "%Y-%m-%d %H:%M:%S", *text = "2024-02-29 23:59:58";
    std::mt19937 rng(41);
    const gl_broken_time start = startRecord(rng);
    struct Row {
        const char *input, *format;
        bool record;
        int error;
    } const rows[] = {{nullptr, format, true, 2}, {text, nullptr, true, 15}, {text, format, false, 2}};
    for (const Row &row : rows) {
        gl_broken_time kept = start;
        ASSERT_TRUE(gl::dt::parseShape(loc, text, format, &kept, &kToday, 'R').taken);
        gl_broken_time tm = start;
        *_gl_ext_errno(loc) = 12345;
        EXPECT_EQ(gl_mbsptime(loc, row.input, row.format, row.record ? &tm : nullptr, 'R'), nullptr);
        const char *missing = row.input == nullptr ? "input" : row.format == nullptr ? "format" : "record";
        EXPECT_EQ(*_gl_ext_errno(loc), row.error) << missing;
        EXPECT_EQ(std::memcmp(&tm, &start, sizeof tm), 0);
    }
    gl_broken_time tm = start;
    EXPECT_EQ(gl_mbsptime(nullptr, text, format, &tm, 'R'), nullptr);
    EXPECT_EQ(std::memcmp(&tm, &start, sizeof tm), 0);

    gl_free_category(loc, GL_LC_TIME);
    for (const char *read : {text, "2024-02-30 23:59:58", "0001-01-01 00:00:00"})
        ASSERT_NO_FATAL_FAILURE(expectSame(loc, read, format, start));
    gl_broken_time untouched = start;
    EXPECT_FALSE(gl::dt::parseShape(loc, text, format, &untouched, &kToday, 'R').taken);
}

// The weekday and day of the year a whole date is given, through the readers of numbers, against the
// calendar's own count, over dates spread across the years 1 to 9999 (day numbers below and above zero).
TEST(DateTimePlainParse, WeekdaysAndYearDaysAcrossTheYears)
{
    dtfix::SmallLocale small;
    ASSERT_NE(small.loc, nullptr);
    for (int year = 1; year <= 9999; year += 37) {
        for (int month = 1; month <= 12; month += 5) {
            const int day = 1 + (year + month) % 28;
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            gl_broken_time tm{};
            ASSERT_NE(gl_mbsptime_internal(small.loc, text, "%Y-%m-%d", &tm, &kToday, 'R'), nullptr) << text;
            EXPECT_EQ(tm.wday, _gl_gregorian_weekday(day, month - 1, year)) << text;
            EXPECT_EQ(tm.yday, _gl_gregorian_yearday(day, month - 1, year)) << text;
        }
    }
}

// The usual formats are read by the plain reader, and their usual text by the shape: a check that the
// comparisons above compare the ways they mean to.
TEST(DateTimePlainParse, TakesTheUsualFormats)
{
    loctext::Loaded english({"en_US", "ISO-8859-1", 819});
    ASSERT_NE(english.loc, nullptr);
    struct Row {
        const char *format, *text;
        bool shaped; // text of the format's fixed shape
    } const rows[] = {{"%Y-%m-%d %H:%M:%S", "2024-02-29 23:59:58", true},
                      {"%02d.%02m.%04Y %02H:%02M:%02S", "29.02.2024 23:59:58  ", true},
                      {"%d %m %Y", "29   02  2024 trailing", false}};
    for (const Row &row : rows) {
        gl_broken_time shapedTm{};
        const gl::dt::PlainParse shaped = gl::dt::parseShape(english.loc, row.text, row.format, &shapedTm, &kToday, 'R');
        EXPECT_EQ(shaped.taken, row.shaped) << row.format;
        gl_broken_time tm{};
        const gl::dt::PlainParse read = gl::dt::parsePlain(english.loc, row.text, row.format, &tm, &kToday, 'R');
        ASSERT_TRUE(read.taken) << row.format;
        if (row.shaped) {
            EXPECT_EQ(shaped.end, read.end) << row.format;
            EXPECT_EQ(std::memcmp(&shapedTm, &tm, sizeof tm), 0) << row.format;
        }
        ASSERT_NE(read.end, nullptr) << row.format;
        EXPECT_EQ(tm.year, 124);
        EXPECT_EQ(tm.month, 1);
        EXPECT_EQ(tm.mday, 29);
        EXPECT_EQ(tm.wday, 4) << "a Thursday";
        EXPECT_EQ(tm.yday, 59);
    }
}

} // namespace
