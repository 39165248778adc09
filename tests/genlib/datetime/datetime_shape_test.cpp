// DATETIME text by the caller's format, and DATE text by a format, through the format's fixed shape against
// the general way on the same call: the same result, every byte of the value or of the text area, and the locale's error word.
// Over formats the shape takes and ones it leaves, taking turns, texts of the exact shape with any digits
// and loose ones, values of the format's qualifier and of others, NULL, digits no value holds and areas
// too small; in locales switched between calls while the format stays the same text in the same buffer.
#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/genlib/date_env_fixture.h"
#include "genlib/datetime/dtfmt.h"
#include "genlib/locale/rirenv.h"
#include "sqltypes.h"
#include "value.h"

namespace {

const char *const kFormats[] = {"%d.%m.%Y %H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y%m%d", "%H:%M", "%d/%m/%Y", "%m-%d %H",
                                "%S", "T%Hh%Mm", "%Y  %m", " %d", "%d ", "%02d.%02m.%04Y",
                                // left to the general way
                                "%H:%M:%S.%F3", "%y/%m/%d", "%b %d %Y", "%5Y", "%Y-%m-%d %H:%M:%S%%", "no units", "",
                                "%d.%m.%Y c1", "%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S"};

int &errorWord() { return *_gl_ext_errno(CheckRirEnv()->locale); }

std::string paddedDigits(int v, int width)
{
    std::string out(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i, v /= 10)
        out[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    return out;
}

// Texts of the format's exact shape (four-digit years, two digits otherwise) with any values, and loose ones.
std::vector<std::string> textsFor(const char *format, std::mt19937 &rng)
{
    static const char *const kPieces[] = {"7", "-", " ", "\t", ".", "x", "\xA0", "\xC3\xA9"};
    static const int kValues[] = {0, 1, 2, 12, 13, 23, 24, 28, 29, 30, 31, 59, 60, 99, 1900, 2023, 2024, 9999};
    std::vector<std::string> out = {"", " ", "29.02.2024 23:59:59", "29.02.2023 10:00:00", "2024-02-29 01:02:03  "};
    for (int round = 0; round < 60; ++round) {
        std::string text;
        const bool loose = round % 4 == 3;
        for (const char *p = format; *p != '\0'; ++p) {
            if (*p != '%') {
                text += loose && rng() % 5 == 0 ? kPieces[rng() % std::size(kPieces)] : std::string(1, *p);
                continue;
            }
            while (p[1] >= '0' && p[1] <= '9')
                ++p;
            if (*++p == '\0')
                break;
            const int width = (*p == 'Y' ? 4 : 2) + (loose && rng() % 3 == 0 ? static_cast<int>(rng() % 3) - 1 : 0);
            text += paddedDigits(rng() % 2 == 0 ? kValues[rng() % std::size(kValues)] : static_cast<int>(rng() % 10000),
                             width);
        }
        if (rng() % 5 == 0)
            text += rng() % 2 == 0 ? "  " : kPieces[rng() % std::size(kPieces)];
        out.push_back(text);
    }
    return out;
}

// Qualifiers of values beside a format's: its own, and ones that start no earlier (an earlier start takes
// units from the clock, which may move between the two calls compared).
std::vector<int> valueQualifiers(int formatQual)
{
    std::vector<int> out = {formatQual};
    const int start = formatQual > 0 ? TU_START(formatQual) : TU_YEAR;
    for (int end : {TU_DAY, TU_MINUTE, TU_SECOND, TU_F3})
        if (end >= start)
            out.push_back(TU_DTENCODE(start, end));
    return out;
}

// A value of qual: a random valid one, NULL, or digits no value holds.
dtime_t valueOf(int qual, std::mt19937 &rng)
{
    dtime_t v{};
    v.dt_qual = static_cast<int16_t>(qual);
    const unsigned kind = rng() % 8;
    if (kind == 0) {
        rsetnull(SQLT_DATETIME, reinterpret_cast<char *>(&v));
        return v;
    }
    dtime_t full{};
    full.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F5));
    const std::string text = std::to_string(1 + rng() % 9999) + "-" + std::to_string(1 + rng() % 12) + "-" +
                             std::to_string(1 + rng() % 28) + " " + std::to_string(rng() % 24) + ":" +
                             std::to_string(rng() % 60) + ":" + std::to_string(rng() % 60) + "." +
                             paddedDigits(static_cast<int>(rng() % 100000), 5);
    EXPECT_EQ(dtcvasc(const_cast<char *>(text.c_str()), &full), 0) << text;
    EXPECT_EQ(dtextend(&full, &v), 0) << text;
    if (kind == 1)
        v.dt_dec.digits[rng() % (v.dt_dec.ndigits > 0 ? v.dt_dec.ndigits : 1)] = static_cast<uint8_t>(100 + rng() % 100);
    else if (kind == 2)
        v.dt_dec.digits[0] = static_cast<uint8_t>(rng() % 100);
    return v;
}

// The formats' texts in a random order, so that calls take turns between formats beyond the few a thread
// keeps, each format copied into one buffer as a caller reusing its own: the shape kept must follow its bytes.
void compareAll(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::pair<const char *, std::string>> calls;
    for (const char *source : kFormats)
        for (std::string &text : textsFor(source, rng))
            calls.emplace_back(source, std::move(text));
    std::shuffle(calls.begin(), calls.end(), rng);
    char format[128];
    for (const auto &[source, text] : calls) {
        std::strcpy(format, source);
        const int formatQual = getfmtqual(format);
        const std::vector<int> quals = valueQualifiers(formatQual > 0 ? formatQual : TU_DTENCODE(TU_YEAR, TU_SECOND));
        const int qual = quals[rng() % 2 == 0 ? 0 : rng() % quals.size()];

        dtime_t byShape, general;
        std::memset(&byShape, 0x5A, sizeof byShape);
        std::memset(&general, 0x5A, sizeof general);
        byShape.dt_qual = general.dt_qual = static_cast<int16_t>(qual);
        errorWord() = 12345;
        int rc = dtcvfmtasc(text.c_str(), format, &byShape);
        int error = errorWord();
        errorWord() = 12345;
        ASSERT_EQ(rc, dt::parseValue(text.c_str(), format, &general, false)) << format << " of \"" << text << "\"";
        ASSERT_EQ(std::memcmp(&byShape, &general, sizeof general), 0) << format << " of \"" << text << "\"";
        ASSERT_EQ(error, errorWord()) << format << " of \"" << text << "\"";

        dtime_t value = valueOf(qual, rng);
        const int size = rng() % 3 == 0 ? static_cast<int>(rng() % 22) : 63;
        char shapeText[64], generalText[64];
        std::memset(shapeText, 0x5A, sizeof shapeText);
        std::memset(generalText, 0x5A, sizeof generalText);
        errorWord() = 12345;
        rc = dttofmtasc(&value, shapeText, size, format);
        error = errorWord();
        errorWord() = 12345;
        ASSERT_EQ(rc, dt::formatValue(&value, generalText, size, format, false)) << format << " size " << size;
        ASSERT_EQ(std::memcmp(shapeText, generalText, sizeof generalText), 0)
            << format << ": " << shapeText << " / " << generalText;
        ASSERT_EQ(error, errorWord()) << format;
    }
}

// DATE text by formats of the locale library's notation, as the date settings make them, through the shape
// and the general way: the same result, every byte of the text area and the error word, over dates of the
// whole range and past its ends, NULL, and areas too small.
void compareDates(unsigned seed)
{
    static const char *const kDateFormats[] = {"%m/%d/%iY", "%d.%m.%iY", "%iY-%m-%d", "%Y%m%d", "%d/%m/%Y %H:%M",
                                               "%02m%02d%04iY",
                                               // left to the general way
                                               "%m/%d/%iy", "%b %d %iY", "%A %d", "%j", "%iY%%", ""};
    static const int32_t kEdges[] = {TSN_DATE_MIN, TSN_DATE_MIN - 1, TSN_DATE_MAX, TSN_DATE_MAX + 1, 0, -1, 45350,
                                     TSN_DATE_NULL, INT32_MIN + 1, INT32_MAX};
    std::mt19937 rng(seed);
    char format[64];
    for (int i = 0; i < 4000; ++i) {
        std::strcpy(format, kDateFormats[rng() % std::size(kDateFormats)]);
        const int32_t date = rng() % 4 == 0 ? kEdges[rng() % std::size(kEdges)]
                                            : TSN_DATE_MIN + static_cast<int32_t>(rng() % (TSN_DATE_MAX - TSN_DATE_MIN + 1));
        const int size = rng() % 3 == 0 ? static_cast<int>(rng() % 22) : 63;
        char shapeText[64], generalText[64];
        std::memset(shapeText, 0x5A, sizeof shapeText);
        std::memset(generalText, 0x5A, sizeof generalText);
        errorWord() = 12345;
        const int rc = dtofmtasc(date, format, shapeText, size);
        const int error = errorWord();
        errorWord() = 12345;
        ASSERT_EQ(rc, dt::dateText(date, format, generalText, size, false)) << format << " " << date << " size " << size;
        ASSERT_EQ(std::memcmp(shapeText, generalText, sizeof generalText), 0)
            << format << " " << date << ": " << shapeText << " / " << generalText;
        ASSERT_EQ(error, errorWord()) << format << " " << date;
    }
}

} // namespace

TEST_F(DateEnv, DateTextByShapeIsTheGeneralWay)
{
    const char *const locales[] = {nullptr, "de_DE.utf8", "ja_JP.ujis", "en_US.8859-1"};
    unsigned seed = 61;
    for (const char *locale : locales) {
        useSettings({{"CLIENT_LOCALE", locale}});
        ASSERT_NO_FATAL_FAILURE(compareDates(seed++)) << (locale != nullptr ? locale : "default");
        gFreeEVars();
        FreeAllRirEnv();
    }
    // The date setting's own format goes by its shape.
    useSettings({});
    int rc = -1;
    char text[16];
    ASSERT_TRUE(dt::formatDateByShape(45350, "%m/%d/%iY", text, sizeof text, rc));
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(text, "02/29/2024");
}

TEST_F(DateEnv, FormattedDatetimeByShapeIsTheGeneralWay)
{
    const char *const locales[] = {nullptr, "de_DE.utf8", "ja_JP.ujis", "en_US.8859-1", nullptr};
    unsigned seed = 31;
    for (const char *locale : locales) {
        useSettings({{"CLIENT_LOCALE", locale}});
        ASSERT_NO_FATAL_FAILURE(compareAll(seed++)) << (locale != nullptr ? locale : "default");
        gFreeEVars();
        FreeAllRirEnv();
    }
}

// The usual formats go by their shape: a check that the comparisons above compare two ways.
TEST_F(DateEnv, UsualFormatsGoByTheirShape)
{
    useSettings({});
    dtime_t value{};
    value.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_SECOND));
    int rc = -1;
    ASSERT_TRUE(dt::parseByShape("29.02.2024 23:59:58", "%d.%m.%Y %H:%M:%S", &value, rc));
    ASSERT_EQ(rc, 0);
    char text[32];
    ASSERT_TRUE(dt::formatByShape(&value, text, sizeof text - 1, "%Y-%m-%d %H:%M:%S", rc));
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(text, "2024-02-29 23:59:58");
    EXPECT_FALSE(dt::parseByShape("29.02.2023 23:59:58", "%d.%m.%Y %H:%M:%S", &value, rc)) << "no such day";
    EXPECT_FALSE(dt::parseByShape("29.02.2024 23:59:58", "%d.%m.%Y %H:%M:%S.%F3", &value, rc)) << "fractions";
}
