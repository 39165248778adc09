// The plain date-time reader (numbers of a Gregorian date and time straight from the bytes) against the
// general reader (wide copies, the directive walk) on the same call: the same end of text, the same record
// and the same error word, over the formats it takes and the ones it leaves, random and chosen texts (digits
// too few and too many, signs, blanks, values out of range, impossible dates, bytes outside the code set),
// records holding other values first, in hand-made Gregorian, Hebrew and thirteen-month locales and in
// generated single-byte and multibyte ones. Where it declines it must change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/datetime/dttime_fixture.h"
#include "tests/zodado/locale_text.h"
#include "zodado/datetime/dtparse_internal.h"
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
        gl_broken_time tm = start;
        *_gl_ext_errno(loc) = errorBefore;
        if (!gl::dt::parsePlain(loc, input.c_str(), format, &tm, &kToday, 'R').taken) {
            ASSERT_EQ(std::memcmp(&tm, &start, sizeof tm), 0) << "declined but changed: " << format << " " << input;
            ASSERT_EQ(*_gl_ext_errno(loc), errorBefore);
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

// The usual formats are read by the plain reader: a check that the comparisons above compare two ways.
TEST(DateTimePlainParse, TakesTheUsualFormats)
{
    loctext::Loaded english({"en_US", "ISO-8859-1", 819});
    ASSERT_NE(english.loc, nullptr);
    struct Row {
        const char *format, *text;
    } const rows[] = {{"%Y-%m-%d %H:%M:%S", "2024-02-29 23:59:58"},
                      {"%02d.%02m.%04Y %02H:%02M:%02S", "29.02.2024 23:59:58"},
                      {"%d %m %Y", "29   02  2024 trailing"}};
    for (const Row &row : rows) {
        gl_broken_time tm{};
        const gl::dt::PlainParse read = gl::dt::parsePlain(english.loc, row.text, row.format, &tm, &kToday, 'R');
        ASSERT_TRUE(read.taken) << row.format;
        ASSERT_NE(read.end, nullptr) << row.format;
        EXPECT_EQ(tm.year, 124);
        EXPECT_EQ(tm.month, 1);
        EXPECT_EQ(tm.mday, 29);
        EXPECT_EQ(tm.wday, 4) << "a Thursday";
        EXPECT_EQ(tm.yday, 59);
    }
}

} // namespace
