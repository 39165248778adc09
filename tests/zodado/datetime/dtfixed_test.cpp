// Date-time text of one fixed shape against the general reader and writer on the same text and record: a
// text the shape reads is read by the general reader to the same end and the same numbers, and what the
// shape writes is every byte the general writer writes. Over formats the shape takes and ones it leaves,
// texts of the exact shape with any digits (values out of range, impossible dates) and loose texts (digits
// too few and too many, blanks, signs, bytes outside the code set), numbers of every range and areas too
// small, in hand-made Gregorian, Hebrew and thirteen-month locales and in generated single-byte and
// multibyte ones.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/datetime/dttime_fixture.h"
#include "tests/zodado/locale_text.h"
#include "zodado/datetime/dtfixed.h"
#include "zodado/datetime/dtparse_internal.h"
#include "zodado/services/libsvc.h"

namespace {

using gl::dt::FixedShape;

const gl_date kToday{6, 15, 2024};

// Formats in the locale library's notation, as the data-type library translates its callers' ones.
const char *const kFormats[] = {"%02d.%02m.%04Y %02H:%02M:%02S", "%04Y-%02m-%02d %02H:%02M:%02S", "%Y%m%d", "%H:%M",
                                "%05Y/%03d", "%02S", "T%02Hh%02Mm", "%d %m %Y", "%Y\t%m", " %d", "%d ", "%d  %m",
                                "%02m%02d%04Y%02H%02M%02S",
                                // numbers wider than their directives, the text longer than the shape holds
                                "%09Y%09Y%09Y%09Y%09Yxxxxxxxxxxxxxxxxxxxxxx",
                                // written by the shape, read by the general way
                                "%iY", "%02d.%02m.%iY",
                                // left to the general ways
                                "%%%Y", "%e/%m/%Y", "%3d", "%y", "%d %b", "%", "%00d",
                                "%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d"};

// The digits of v in width places (the low ones when v has more).
std::string digitsOf(int v, int width)
{
    std::string out(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, v /= 10)
        out[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    return out;
}

// Texts of a format's exact shape (every number at its width, of any value) with loose ones mixed in.
std::vector<std::string> textsFor(const char *format, std::mt19937 &rng)
{
    static const char *const kPieces[] = {"0", "7", "31", "13", "2024", "-", "+", " ", "\t", ".", ":", "%", "\xA0",
                                          "\xC3\xA9"};
    static const int kValues[] = {0, 1, 2, 9, 12, 13, 23, 24, 28, 29, 30, 31, 32, 59, 60, 99, 1900, 2023, 2024, 9999};
    std::vector<std::string> out = {"", "2024-02-29 23:59:59", "2023-02-29 10:00:00", "29.02.2024 01:02:03",
                                    "31.04.2024 01:02:03", "00.01.2024 00:00:00", "01.01.0000 00:00:00", "12:60"};
    for (int round = 0; round < 80; ++round) {
        std::string text;
        const bool loose = round % 4 == 3;
        for (const char *p = format; *p != '\0'; ++p) {
            if (*p != '%') {
                if (loose && rng() % 6 == 0)
                    text += kPieces[rng() % std::size(kPieces)];
                else
                    text += *p;
                continue;
            }
            int width = 0;
            if (p[1] == '0' && p[2] >= '1' && p[2] <= '9') {
                width = p[2] - '0';
                p += 2;
            }
            if (*++p == '\0')
                break;
            if (width == 0)
                width = *p == 'Y' ? 4 : 2;
            if (loose && rng() % 3 == 0)
                width += static_cast<int>(rng() % 3) - 1;
            const int v = rng() % 2 == 0 ? kValues[rng() % std::size(kValues)] : static_cast<int>(rng() % 10000);
            text += digitsOf(v, width);
        }
        if (rng() % 5 == 0)
            text += rng() % 2 == 0 ? "   " : kPieces[rng() % std::size(kPieces)];
        out.push_back(text);
    }
    return out;
}

// The numbers the shape reads, as the general reader's record holds them.
int64_t recordUnit(const gl_broken_time &tm, int unit)
{
    switch (unit) {
    case gl::dt::kFixedYear: return int64_t{tm.year} + 1900;
    case gl::dt::kFixedMonth: return int64_t{tm.month} + 1;
    case gl::dt::kFixedDay: return tm.mday;
    case gl::dt::kFixedHour: return tm.hour;
    case gl::dt::kFixedMinute: return tm.minute;
    default: return tm.second;
    }
}

void compareReading(gl_locale_obj *loc, unsigned seed)
{
    std::mt19937 rng(seed);
    for (const char *format : kFormats) {
        const FixedShape shape = gl::dt::compileFixedShape(loc, format, true);
        if (!shape.usable)
            continue;
        for (const std::string &text : textsFor(format, rng)) {
            const int64_t start[gl::dt::kFixedUnits] = {0, 1, 1, 0, 0, 0};
            int64_t units[gl::dt::kFixedUnits];
            std::memcpy(units, start, sizeof units);
            const char *end = gl::dt::readFixedShape(shape, text.c_str(), units);
            if (end == nullptr)
                continue;
            gl_broken_time tm{};
            tm.mday = 1;
            tm.year = -1900;
            *_gl_ext_errno(loc) = 0;
            const char *generalEnd = gl_mbsptime_internal(loc, text.c_str(), format, &tm, &kToday, 'R');
            ASSERT_EQ(generalEnd, end) << format << " of \"" << text << "\"";
            for (int unit = 0; unit < gl::dt::kFixedUnits; ++unit)
                ASSERT_EQ(units[unit], recordUnit(tm, unit)) << format << " of \"" << text << "\" unit " << unit;
        }
    }
}

void compareWriting(gl_locale_obj *loc, unsigned seed)
{
    std::mt19937 rng(seed);
    static const int kValues[] = {-1, 0, 1, 9, 10, 12, 13, 23, 24, 31, 59, 60, 99, 100, 999, 1000, 2024, 9999, 10000};
    for (const char *format : kFormats) {
        const FixedShape shape = gl::dt::compileFixedShape(loc, format, false);
        if (!shape.usable)
            continue;
        for (int round = 0; round < 400; ++round) {
            int64_t units[gl::dt::kFixedUnits];
            for (int64_t &u : units)
                u = rng() % 2 == 0 ? kValues[rng() % std::size(kValues)] : static_cast<int64_t>(rng() % 60);
            if (rng() % 2 == 0)
                units[gl::dt::kFixedYear] = 1 + static_cast<int64_t>(rng() % 9999);
            const int size = rng() % 4 == 0 ? static_cast<int>(rng() % 24) : 80;
            char fixed[80], general[80];
            std::memset(fixed, 0x5A, sizeof fixed);
            std::memset(general, 0x5A, sizeof general);
            const int written = gl::dt::writeFixedShape(shape, units, fixed, size);
            if (written < 0) {
                ASSERT_EQ(fixed[0], 0x5A) << "declined but wrote: " << format;
                continue;
            }
            gl_broken_time tm{};
            tm.year = static_cast<int>(units[gl::dt::kFixedYear] - 1900);
            tm.month = static_cast<int>(units[gl::dt::kFixedMonth] - 1);
            tm.mday = static_cast<int>(units[gl::dt::kFixedDay]);
            tm.hour = static_cast<int>(units[gl::dt::kFixedHour]);
            tm.minute = static_cast<int>(units[gl::dt::kFixedMinute]);
            tm.second = static_cast<int>(units[gl::dt::kFixedSecond]);
            ASSERT_EQ(gl_mbsftime(loc, general, size, format, &tm), written) << format;
            ASSERT_EQ(std::memcmp(fixed, general, sizeof fixed), 0) << format << ": " << fixed << " / " << general;
        }
    }
}

TEST(DateTimeFixedShape, SameAsTheGeneralWaysInHandMadeLocales)
{
    for (const dtfix::TimeSpec &spec : dtfix::handMadeTimeSpecs()) {
        dtfix::SmallLocale small(spec);
        ASSERT_NE(small.loc, nullptr);
        ASSERT_NO_FATAL_FAILURE(compareReading(small.loc, 54));
        ASSERT_NO_FATAL_FAILURE(compareWriting(small.loc, 54));
    }
}

class DateTimeFixedShapeGenerated : public ::testing::TestWithParam<loctext::Generated> {};

TEST_P(DateTimeFixedShapeGenerated, SameAsTheGeneralWays)
{
    loctext::Loaded loaded(GetParam());
    ASSERT_NE(loaded.loc, nullptr);
    ASSERT_NO_FATAL_FAILURE(compareReading(loaded.loc, 7));
    ASSERT_NO_FATAL_FAILURE(compareWriting(loaded.loc, 7));
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTimeFixedShapeGenerated,
                         ::testing::ValuesIn(loctext::kDateLocales),
                         loctext::parameterName);

// The usual formats have a shape, and a locale of another calendar has none: a check that the comparisons
// above compare two ways, and of what the shape is.
TEST(DateTimeFixedShape, ShapesOfTheUsualFormats)
{
    loctext::Loaded english({"en_US", "ISO-8859-1", 819});
    ASSERT_NE(english.loc, nullptr);
    const FixedShape reading = gl::dt::compileFixedShape(english.loc, "%02d.%02m.%04Y %02H:%02M:%02S", true);
    ASSERT_TRUE(reading.usable);
    EXPECT_EQ(reading.length, 19);
    int64_t units[gl::dt::kFixedUnits] = {};
    const char text[] = "29.02.2024 23:59:58  ";
    EXPECT_EQ(gl::dt::readFixedShape(reading, text, units), text + 19);
    const int64_t expected[] = {2024, 2, 29, 23, 59, 58};
    EXPECT_EQ(std::memcmp(units, expected, sizeof units), 0);
    EXPECT_EQ(gl::dt::readFixedShape(reading, "29.02.2023 23:59:58", units), nullptr) << "no such day";
    EXPECT_EQ(gl::dt::readFixedShape(reading, "29.02.2024 23:59", units), nullptr) << "short text";

    const FixedShape writing = gl::dt::compileFixedShape(english.loc, "%04Y-%02m-%02d %02H:%02M:%02S", false);
    ASSERT_TRUE(writing.usable);
    char out[32];
    EXPECT_EQ(gl::dt::writeFixedShape(writing, expected, out, sizeof out), 19);
    EXPECT_STREQ(out, "2024-02-29 23:59:58");
    EXPECT_EQ(gl::dt::writeFixedShape(writing, expected, out, 19), -1) << "no room for the terminator";

    dtfix::TimeSpec hebrewSpec;
    hebrewSpec.calendar = "hebrew\n";
    dtfix::SmallLocale hebrew(hebrewSpec);
    ASSERT_NE(hebrew.loc, nullptr);
    EXPECT_FALSE(gl::dt::compileFixedShape(hebrew.loc, "%Y-%m-%d", true).usable);
    EXPECT_FALSE(gl::dt::compileFixedShape(hebrew.loc, "%Y-%m-%d", false).usable);
}

// Every byte at every place of a text, across whole words, a last word overlapping the one before it and a
// word shorter than eight bytes: a literal's place takes its own byte alone, a digit's place the ten digits
// alone (the bytes whose high half is 3 above '9' included), and the numbers read are those of the text.
TEST(DateTimeFixedShape, EveryByteAtEveryPlace)
{
    gl::dt::FixedShapeLocale plain;
    plain.limit = 0x100;
    plain.monthCount = 12;
    plain.readsNumbers = true;
    struct Case {
        const char *format, *text;
    };
    // The texts' numbers keep within their ranges whatever a single digit becomes, but for a month's
    // tens, which checks the range.
    const Case cases[] = {{"%Y-%m-%d %H:%M:%S", "1999-01-11 11:11:11"}, {"%H:%M", "11:11"}, {"%Y%m%d", "20000111"},
                          {"x%Yy%H", "x1234y11"}};
    for (const Case &c : cases) {
        const FixedShape shape = gl::dt::compileFixedShape(plain, c.format, true);
        ASSERT_TRUE(shape.usable) << c.format;
        ASSERT_EQ(shape.length, static_cast<int>(std::strlen(c.text))) << c.format;
        for (int place = 0; place < shape.length; ++place) {
            for (int b = 1; b < 0x100; ++b) {
                std::string text = c.text;
                text[static_cast<size_t>(place)] = static_cast<char>(b);
                const bool digit = b >= '0' && b <= '9';
                bool expected = shape.isLiteral[place] ? b == static_cast<unsigned char>(c.text[place]) : digit;
                int64_t want[gl::dt::kFixedUnits] = {};
                for (int k = 0; expected && k < shape.numberCount; ++k) {
                    const FixedShape::Number &n = shape.numbers[k];
                    int v = 0;
                    for (int i = 0; i < n.width; ++i)
                        v = v * 10 + (text[static_cast<size_t>(n.at + i)] - '0');
                    want[n.unit] = v;
                    expected = v >= n.least && v <= n.most;
                }
                int64_t units[gl::dt::kFixedUnits] = {};
                const char *end = gl::dt::readFixedShape(shape, text.c_str(), units);
                ASSERT_EQ(end != nullptr, expected) << c.format << " place " << place << " byte " << b;
                if (expected) {
                    EXPECT_EQ(std::memcmp(units, want, sizeof units), 0) << c.format << " place " << place << " byte " << b;
                }
            }
        }
    }
}

} // namespace
