// DATETIME and INTERVAL values as formatted text: the DBTIME notation, the units of a format, the part of
// a format for one qualifier, formatted text both ways with its errors, and the token notation.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/genlib/date_env_fixture.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/datetime/dtfmt.h"
#include "sqltypes.h"
#include "value.h"

namespace {

// Checks how formats are translated, chosen, cut down to a qualifier and then used to write and
// read values. The helpers build a value from standard text, write it by a format, or read by a
// format and give the result back as standard text, with failures shown as "error " and the code.
// Tests on the DateEnv fixture set the environment through useSettings before calling the library,
// because DBTIME, GL_DATETIME and USE_DTENV change which format applies, including in the plain
// text routines the helpers rely on.
constexpr int kYearToFraction5 = TU_DTENCODE(TU_YEAR, TU_F5);

// Expects dtcvasc to read the standard notation, so call it while USE_DTENV is off; with it on,
// the same text is read by the environment's format.
dtime_t dtValue(const char *standard, int qual = kYearToFraction5)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(qual);
    EXPECT_EQ(dtcvasc(standard, &dt), 0) << standard;
    return dt;
}

// Takes the value by copy so that const test values can be passed. size is the limit told to
// dttofmtasc, not the real buffer length, which lets a test claim a short buffer; keep it below
// 256. A null format selects the one in force.
std::string formatted(dtime_t dt, const char *format, int size = 80)
{
    char out[256];
    const int rc = dttofmtasc(&dt, out, size, format);
    return rc == 0 ? std::string(out) : "error " + std::to_string(rc);
}

// Reads by the format but writes back with dttoasc, so the result shows the fields actually stored
// and not an echo of the input.
std::string parsedDatetime(const char *in, const char *format, int qual)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(qual);
    const int rc = dtcvfmtasc(in, format, &dt);
    if (rc != 0)
        return "error " + std::to_string(rc);
    char out[64];
    dttoasc(&dt, out);
    return out;
}

} // namespace

TEST_F(DateEnv, DbtimeNotationTranslates)
{
    useSettings({});
    struct Case {
        const char *source;
        bool parse;
        const char *result;
    };
    // The parse flag matters: "%.3S" becomes "%3S" for reading and "%02.3S" for writing. A bare %F
    // stands for two digits. The endings c1, J2 and j1 vanish from the text and turn the year into
    // era directives instead.
    const Case cases[] = {
        {"%Y-%m-%d %H:%M:%S", false, "%04Y-%02m-%02d %02H:%02M:%02S"},
        // The fraction directive writes its own point.
        {"%H:%M:%S.%F3", false, "%02H:%02M:%02S%iF3"},
        {"%H:%M:%S.%F", true, "%02H:%02M:%02S%iF2"},
        {"%S,%F", false, "%02S,%iF2"},
        {"%.3S", true, "%3S"},
        {"%.3S", false, "%02.3S"},
        {"%5d", false, "%5d"},
        {"%Y/%m/%dc1", false, "%Eg%04.4Ey/%02m/%02d"},
        {"%Y/%m/%dJ2", true, "%EC%Ey/%02m/%02d"},
        {"%y.%mj1", false, "%Eg%02.2Ey.%02m"},
        {"100%%", false, "100%%"},
        {"%-4", false, "error -1275"},
        {"%H%", false, "error -1276"},
    };
    for (const Case &c : cases) {
        std::string out;
        const int rc = dt::translateFormat(c.source, out, c.parse, true);
        EXPECT_EQ(rc == 0 ? out : "error " + std::to_string(rc), c.result) << c.source;
        // The C form gives the same in new memory.
        char *copy = nullptr;
        // Runs the same row through the C entry point, whose result is a new string that the
        // caller must free.
        const int crc = dbtime_to_gl_date(c.source, &copy, c.parse ? 1 : 0, 1);
        EXPECT_EQ(crc == 0 ? std::string(copy) : "error " + std::to_string(crc), c.result) << c.source;
        // The pointer must be set exactly when the call succeeds, so callers can free it either
        // way; free on a null pointer does nothing.
        EXPECT_EQ(copy == nullptr, crc != 0) << c.source;
        std::free(copy);
    }
    char *none = nullptr;
    // A null source is treated as a bad format and leaves the target pointer null, while a null
    // target has its own code.
    EXPECT_EQ(dbtime_to_gl_date(nullptr, &none, 0, 1), -1276);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(dbtime_to_gl_date("%H", nullptr, 0, 1), -1273);
}

// The format in force comes from the caller, DBTIME, GL_DATETIME (DATETIME only) or the built-in one,
// translated where it is in the DBTIME notation.
TEST_F(DateEnv, FormatInForceThroughTheCForm)
{
    struct Case {
        const char *dbtime, *glDatetime, *given;
        int interval;
        const char *result;
    };
    // An INTERVAL skips GL_DATETIME: with only that set, the fourth row gets the built-in format,
    // untranslated. The fifth row sets both variables and also passes "%S", which wins.
    const Case cases[] = {
        {"%d/%m/%Y %H.%M", nullptr, nullptr, 0, "%02d/%02m/%04Y %02H.%02M"},
        {"%d/%m/%Y %H.%M", nullptr, nullptr, 1, "%02d/%02m/%04Y %02H.%02M"},
        {nullptr, "%H:%M:%S.%F3", nullptr, 0, "%02H:%02M:%02S%iF3"},
        {nullptr, "%H:%M", nullptr, 1, "%Y-%m-%d %H:%M:%S"},
        {"%H", "%M", "%S", 0, "%02S"},
        {"%H%", nullptr, nullptr, 0, "error -1276"},
    };
    for (const Case &c : cases) {
        // Settings are applied anew for each row, and a null entry means the variable plays no
        // part in that row.
        useSettings({{"DBTIME", c.dbtime}, {"GL_DATETIME", c.glDatetime}});
        char *out = nullptr;
        const int rc = validateglsfmt(c.given, c.interval, &out, 0, 1);
        // Rows with a null dbtime can still be streamed, as a gtest message prints a null pointer
        // as "(null)".
        EXPECT_EQ(rc == 0 ? std::string(out) : "error " + std::to_string(rc), c.result) << c.dbtime;
        std::free(out);
    }
}

TEST(DatetimeFormats, UnitsOfAFormat)
{
    struct Case {
        const char *format;
        int qual;
    };
    // The result spans from the largest unit named to the smallest. %a needs a full date, so "%a
    // %H" starts at YEAR. A format without units gives 0 and a bad one a negative code, but the
    // lone '%' ending "%H%" is passed over here, though translation refuses it. The first two rows
    // use literal numbers, which would catch a change in the encoding that the macro would hide.
    const Case cases[] = {
        {"%H:%M", 0x0468},
        {"%m/%d/%iY", 0x0804},
        {"abc", 0},
        {"%F7", -1275},
        {"%Y-%m-%d %H:%M:%S", TU_DTENCODE(TU_YEAR, TU_SECOND)},
        {"%S.%F3", TU_DTENCODE(TU_SECOND, TU_F3)},
        {"%S.%4F", TU_DTENCODE(TU_SECOND, TU_F4)},
        {"%S.%iF", TU_DTENCODE(TU_SECOND, TU_F2)},
        {"%a %H", TU_DTENCODE(TU_YEAR, TU_HOUR)},
        {"%T", TU_DTENCODE(TU_HOUR, TU_SECOND)},
        {"%R", TU_DTENCODE(TU_HOUR, TU_MINUTE)},
        {"%c", TU_DTENCODE(TU_YEAR, TU_F2)},
        {"%b %d", TU_DTENCODE(TU_MONTH, TU_DAY)},
        {"%H%", TU_DTENCODE(TU_HOUR, TU_HOUR)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(getfmtqual(c.format), c.qual) << c.format;
}

// Directives outside the qualifier go, together with the separators that joined them: HOUR TO
// MINUTE leaves "%02H:%02M" with no blank in front. The text between kept directives stays as
// written.
TEST_F(DateEnv, FormatForOneQualifier)
{
    useSettings({});
    const char *source = "%iY-%02m-%02d %02H:%02M:%02S";
    struct Case {
        int qual;
        const char *format;
    };
    const Case cases[] = {
        {TU_DTENCODE(TU_YEAR, TU_DAY), "%iY-%02m-%02d"},
        {TU_DTENCODE(TU_HOUR, TU_MINUTE), "%02H:%02M"},
        {TU_DTENCODE(TU_MONTH, TU_HOUR), "%02m-%02d %02H"},
        {TU_DTENCODE(TU_YEAR, TU_SECOND), "%iY-%02m-%02d %02H:%02M:%02S"},
    };
    for (const Case &c : cases) {
        char *f = qualtofmt(c.qual, source);
        // Fatal, since comparing or reading through a null result would make the rest of the row
        // meaningless.
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f, c.format) << c.qual;
        std::free(f);
    }
    // The digit count of the fraction follows the qualifier, so F3 in the source becomes F2.
    char *f = qualtofmt(TU_DTENCODE(TU_SECOND, TU_F2), "%H:%M:%S.%iF3");
    EXPECT_STREQ(f, "%S.%iF2");
    std::free(f);
    // %D is opened up into its parts first, which is what allows the year to be cut off.
    f = qualtofmt(TU_DTENCODE(TU_MONTH, TU_DAY), "%D");
    EXPECT_STREQ(f, "%m/%d");
    std::free(f);
}

TEST_F(DateEnv, DatetimeFormattedTextBothWays)
{
    useSettings({});
    const dtime_t dt = dtValue("2024-05-06 07:08:09.12345");
    struct Case {
        const char *format;
        const char *written;
    };
    // The point before %F is not doubled, because the directive writes its own. Text without
    // directives is copied through as it is.
    const Case cases[] = {
        {"%d.%m.%Y %H:%M", "06.05.2024 07:08"},
        {"%H:%M:%S.%F3", "07:08:09.123"},
        {"%H:%M:%S.%F", "07:08:09.12"},
        {"%Y%m%d", "20240506"},
        {"%A %B %e", "Monday May  6"},
        {"at %I %p", "at 07 AM"},
        {"no units", "no units"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatted(dt, c.format), c.written) << c.format;
    EXPECT_EQ(formatted(dt, "%d.%m.%Y %H:%M", 10), "error -1273");
    // The text is 16 characters long and a size of 16 is enough, so the size leaves out the
    // closing zero byte; the buffer needs one byte more.
    EXPECT_EQ(formatted(dt, "%d.%m.%Y %H:%M", 16), "06.05.2024 07:08");
    dtime_t null = dt;
    rsetnull(SQLT_DATETIME, reinterpret_cast<char *>(&null));
    // Writing a NULL succeeds and gives an empty text.
    EXPECT_EQ(formatted(null, "%Y"), "");

    const int yearToMinute = TU_DTENCODE(TU_YEAR, TU_MINUTE);
    EXPECT_EQ(parsedDatetime("06.05.2024 07:08", "%d.%m.%Y %H:%M", yearToMinute), "2024-05-06 07:08");
    EXPECT_EQ(parsedDatetime("07:08:09.123", "%H:%M:%S.%F3", TU_DTENCODE(TU_HOUR, TU_F3)), "07:08:09.123");
    // Trailing blanks in the input are accepted, while any other leftover, like the x in the next
    // row, is an error.
    EXPECT_EQ(parsedDatetime("07:08  ", "%H:%M", TU_DTENCODE(TU_HOUR, TU_MINUTE)), "07:08");
    EXPECT_EQ(parsedDatetime("07:08x", "%H:%M", yearToMinute), "error -1263");
    EXPECT_EQ(parsedDatetime("", "%H:%M", yearToMinute), "error -1272");
    EXPECT_EQ(parsedDatetime("07:08", "", yearToMinute), "error -1277");
    // Just the prefix is compared, so the test asks for some error on 31 February without fixing
    // its code.
    EXPECT_EQ(parsedDatetime("31.02.2024", "%d.%m.%Y", TU_DTENCODE(TU_YEAR, TU_DAY)).substr(0, 7), "error -");
    // A weekday name can be written, as "Monday" above, but not read into a value.
    EXPECT_EQ(parsedDatetime("Mon 07", "%a %H", TU_DTENCODE(TU_YEAR, TU_HOUR)), "error -1263");
}

TEST_F(DateEnv, DatetimeFormatInForceAndPartialValues)
{
    rdtsetcurr(nullptr);
    useSettings({{"DBTIME", "%d/%m/%Y %H.%M"}});
    const dtime_t dt = dtValue("2024-05-06 07:08:09.12345");
    // With no format passed, DBTIME applies both to this write and to the read below.
    EXPECT_EQ(formatted(dt, nullptr), "06/05/2024 07.08");
    EXPECT_EQ(parsedDatetime("06/05/2024 07.08", nullptr, TU_DTENCODE(TU_YEAR, TU_MINUTE)), "2024-05-06 07:08");
    // 16 is the length of "06/05/2024 07.08", the text this DBTIME produces.
    EXPECT_GE(_dtimedigits(), 16);

    // A HOUR TO MINUTE value written with a date takes today's date.
    const dtime_t hm = dtValue("07:08", TU_DTENCODE(TU_HOUR, TU_MINUTE));
    dtime_t now{};
    // The qualifier is set before dtcurrent so that it gives a date without a time, ready to be
    // joined to " 07:08".
    now.dt_qual = TU_DTENCODE(TU_YEAR, TU_DAY);
    dtcurrent(&now);
    char today[32];
    dttoasc(&now, today);
    const std::string written = formatted(hm, "%Y-%m-%d %H:%M");
    EXPECT_EQ(written, std::string(today) + " 07:08");
}

TEST_F(DateEnv, IntervalFormattedTextBothWays)
{
    useSettings({});
    intrvl_t iv{};
    iv.in_qual = TU_IENCODE(5, TU_DAY, TU_HOUR);
    ASSERT_EQ(incvasc("3 04", &iv), 0);
    // Named here because the table keeps its c_str() pointer, which a temporary string would leave
    // dangling.
    const std::string wide = std::string(69, ' ') + "3";
    struct Case {
        const char *format;
        int size;
        const char *written;
    };
    // The first directive takes the whole amount in its unit: 3 days 4 hours is 76 hours, so "%M"
    // alone writes 76 * 60 = 4560. Widths too large for the buffer, even one beyond any integer
    // type, must end in -1273 and not wrap round to a small number. A month directive does not
    // suit a day-time interval and gives -1266.
    const Case cases[] = {
        {"%d days %H hours", 64, "03 days 04 hours"},
        {"%70d", 128, wide.c_str()},
        {"%2000d", 128, "error -1273"},
        {"%.2000d", 128, "error -1273"},
        {"%99999999999999999999d", 128, "error -1273"},
        {"%Ed", 64, "error -1276"},
        {"%OH", 64, "error -1276"},
        {"%iH", 64, "error -1276"},
        {"%3d|%H", 64, "  3|04"},
        {"%M minutes", 64, "4560 minutes"},
        {"%%%d", 64, "%03"},
        {"plain", 64, "plain"},
        {"%d days %H hours", 10, "error -1273"},
        {"%d %p", 64, "error -1276"},
        {"%b", 64, "error -1266"},
        {"%F7", 64, "error -1275"},
    };
    for (const Case &c : cases) {
        char out[128];
        const int rc = intofmtasc(&iv, out, c.size, c.format);
        EXPECT_EQ(rc == 0 ? std::string(out) : "error " + std::to_string(rc), c.written) << c.format;
    }
    intrvl_t negative{};
    // The minus sign goes once, before the first field, which still gets its two digits: "-05".
    negative.in_qual = TU_IENCODE(2, TU_HOUR, TU_F3);
    ASSERT_EQ(incvasc("-5:06:07.891", &negative), 0);
    char out[64];
    ASSERT_EQ(intofmtasc(&negative, out, sizeof out, "%H:%M:%S%F3"), 0);
    EXPECT_STREQ(out, "-05:06:07.891");

    struct Read {
        const char *format;
        const char *in;
        int qual;
        const char *standard;
    };
    // Reading also carries the first field into larger units, so "26:30" in DAY TO MINUTE is 1 day
    // 02:30. Each directive in the format must find its text: "1:02:03" without a fraction fails
    // with -1271 when the format ends in %F3.
    const Read reads[] = {
        {"%H:%M", "26:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), " 26:30"},
        {"%H:%M", "26:30", TU_IENCODE(2, TU_DAY, TU_MINUTE), "  1 02:30"},
        // A field after the first takes two characters, a leading blank being padding; a lone digit is the
        // value and what follows it is left to the format.
        {"%d days %H hours", "3 days 4 hours", TU_IENCODE(5, TU_DAY, TU_HOUR), "     3 04"},
        {"%d days %H hours", "3 days 04 hours", TU_IENCODE(5, TU_DAY, TU_HOUR), "error -1263"},
        {"%H:%M", "10:5", TU_IENCODE(2, TU_HOUR, TU_MINUTE), " 10:05"},
        {"%H:%M", "10:5 ", TU_IENCODE(2, TU_HOUR, TU_MINUTE), " 10:05"},
        {"%H:%M", "10: 5", TU_IENCODE(2, TU_HOUR, TU_MINUTE), " 10:05"},
        {"%H:%M", "10:5x", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1277"},
        {"%H:%OM", "10:05", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1276"},
        {"%EH:%M", "10:05", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1276"},
        {"%H:%M:%S%F3", "1:02:03.456", TU_IENCODE(2, TU_HOUR, TU_F3), "  1:02:03.456"},
        {"%H:%M:%S%F3", "1:02:03", TU_IENCODE(2, TU_HOUR, TU_F3), "error -1271"},
        {"%H:%M", "26-30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1277"},
        {"%H:%M", "26:30 x", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1277"},
        {"%H:%b", "26:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1276"},
        {"%H:%M", "", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1272"},
    };
    for (const Read &r : reads) {
        intrvl_t in{};
        in.in_qual = static_cast<int16_t>(r.qual);
        const int rc = incvfmtasc(r.in, r.format, &in);
        char text[64] = "";
        if (rc == 0)
            intoasc(&in, text);
        EXPECT_EQ(rc == 0 ? std::string(text) : "error " + std::to_string(rc), r.standard) << r.format << " " << r.in;
    }
}

TEST_F(DateEnv, TokenNotation)
{
    useSettings({});
    struct Case {
        const char *tokens;
        int size;
        const char *result;
    };
    // Tokens match in either case, and quoted text is copied without its quotes, adjoining quoted
    // parts running together. DDD, Q and WW give -5853, while an unknown word or an open quote
    // gives -5854. A result that does not fit gives -5855, but an empty notation is fine.
    const Case cases[] = {
        {"YYYY-MM-DD HH24:MI:SS", 64, "%iY-%m-%e %H:%M:%S"},
        {"DD \"of\" MONTH", 64, "%e of %B"},
        {"dy, mon dd yy hh12 am", 64, "%a, %b %e %iy %I %p"},
        {"\"a\"\"b\"", 64, "ab"},
        {"", 64, ""},
        {"DDD", 64, "error -5853"},
        {"Q", 64, "error -5853"},
        {"YYYY-WW", 64, "error -5853"},
        {"XYZ", 64, "error -5854"},
        {"\"abc", 64, "error -5854"},
        {"YYYY-MM-DD", 4, "error -5855"},
        {"YYYY", 0, "error -5855"},
    };
    for (const Case &c : cases) {
        char out[64];
        const int rc = tsn_to_gl_datetime(c.tokens, out, c.size);
        EXPECT_EQ(rc == 0 ? std::string(out) : "error " + std::to_string(rc), c.result) << c.tokens;
    }
}

TEST_F(DateEnv, UseDtenvFillsAFormatPerQualifier)
{
    useSettings({{"USE_DTENV", "1"}, {"GL_DATETIME", "%d.%m.%Y %H:%M:%S"}});
    EXPECT_EQ(get_usedtenv(), 1);
    RirEnv *env = CheckRirEnv();
    // dt_formats is indexed by the first and last unit of the qualifier, counted from year as 0,
    // so [0][2] is YEAR TO DAY and [3][4] HOUR TO MINUTE.
    ASSERT_NE(env->dt_formats[0][2], nullptr);
    // The year is followed by its blank, since the qualifier goes on past it.
    EXPECT_STREQ(env->dt_formats[0][2], "%02d.%02m.%04Y ");
    EXPECT_STREQ(env->dt_formats[3][4], "%02H:%02M");
    // A cell whose last unit is larger than its first describes no qualifier and stays null.
    EXPECT_EQ(env->dt_formats[4][3], nullptr);
}

TEST_F(DateEnv, StandardTextRoutinesFollowGlDatetimeAndUseDtenv)
{
    useSettings({{"USE_DTENV", "1"}, {"GL_DATETIME", "%d.%m.%Y %H:%M"}});
    const int yearToMinute = TU_DTENCODE(TU_YEAR, TU_MINUTE);
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(yearToMinute);
    // Read in the format of the qualifier, which USE_DTENV derives from GL_DATETIME.
    ASSERT_EQ(dtcvasc("06.05.2024 07:08", &dt), 0);
    char out[81];
    ASSERT_EQ(dttoasc(&dt, out), 0);
    EXPECT_STREQ(out, "06.05.2024 07:08");
    // A text that does not fit the format leaves the value as it was.
    EXPECT_NE(dtcvasc("2024-05-06 07:08", &dt), 0);
    ASSERT_EQ(dttoasc(&dt, out), 0);
    EXPECT_STREQ(out, "06.05.2024 07:08");
}

// Under USE_DTENV a format that cannot give the qualifier's cell is an error of its own, both ways: the
// value is neither read nor written in the standard text instead.
TEST_F(DateEnv, UseDtenvWithABadFormatGivesItsError)
{
    struct Case {
        const char *dbtime;
        int error;
    };
    // The first format ends in a lone '%' and the second has '-' where a directive is due; each
    // has its own code.
    const Case cases[] = {{"%d.%m.%Y %H:%M%", -1276}, {"%d.%m.%Y %-:%M", -1275}};
    const int yearToMinute = TU_DTENCODE(TU_YEAR, TU_MINUTE);
    // The answer to whether USE_DTENV is on is kept in these flags after the first look, so a
    // change in the environment goes unseen until they are cleared.
    const auto readUseDtenvAgain = [] { CheckGenInit()->flags &= ~(GEN_USEDTENV_READ | GEN_USEDTENV_ON); };
    for (const Case &c : cases) {
        ::unsetenv("USE_DTENV");
        // The starting value must be read in the standard notation, so the variable is removed and
        // the kept answer dropped before dtValue runs.
        readUseDtenvAgain();
        dtime_t dt = dtValue("2024-05-06 07:08", yearToMinute);
        // dtValue has made the library remember that USE_DTENV is off, so the flags are cleared
        // again before it is switched on.
        readUseDtenvAgain();
        useSettings({{"USE_DTENV", "1"}, {"DBTIME", c.dbtime}});
        EXPECT_EQ(dtcvasc("2024-05-06 07:09", &dt), c.error) << c.dbtime;
        // The filler text would show up in the comparison below if rdtimestr reported success
        // without writing.
        char out[81] = "untouched";
        // rdtimestr writes the standard notation whatever the environment says, so it can show the
        // value while dttoasc could not.
        EXPECT_EQ(rdtimestr(&dt.dt_dec, yearToMinute, out), 0) << c.dbtime;
        EXPECT_STREQ(out, "2024-05-06 07:08") << "the target keeps its value: " << c.dbtime;
        val_t val{};
        val.v_type = SQLT_DATETIME;
        val.v_prec = static_cast<int16_t>(yearToMinute);
        val.v_dec = dt.dt_dec;
        // Writing through the generic value routine has to report the same code as reading did.
        EXPECT_EQ(rvalstr(&val, out, sizeof out, 1), c.error) << c.dbtime;
    }
}

TEST_F(DateEnv, LocaleErrorFormsOfDatetimeText)
{
    useSettings({});
    dtime_t dt{};
    ASSERT_EQ(tsn_gl_convert_datetime(&dt, "06.05.2024 07:08", "%d.%m.%Y %H:%M"), 0);
    // dt went in with qualifier 0, so YEAR TO MINUTE was worked out from the directives of the
    // format.
    EXPECT_EQ(dt.dt_qual, TU_DTENCODE(TU_YEAR, TU_MINUTE));
    char out[64];
    ASSERT_EQ(dttoasc(&dt, out), 0);
    EXPECT_STREQ(out, "2024-05-06 07:08");
    EXPECT_EQ(tsn_gl_convert_datetime(&dt, "07:08", "%H:%M"), -1);
    EXPECT_EQ(tsn_gl_convert_datetime(&dt, "x", "%H"), -1);
    EXPECT_EQ(tsn_gl_convert_datetime(&dt, "x", "abc"), -1);
    EXPECT_EQ(tsn_gl_convert_datetime(&dt, nullptr, "%H"), -1);
    // This family returns just -1 and leaves the detail in the locale's error number; 9 is what a
    // null argument gives here and in the write below.
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    EXPECT_EQ(tsn_gl_format_datetime(nullptr, 64, &dt, "%H"), -1);
    EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    // The plain routines, by contrast, return -1273 directly for a null value, input or output.
    EXPECT_EQ(dttofmtasc(nullptr, out, sizeof out, "%H"), -1273);
    EXPECT_EQ(dtcvfmtasc("07", "%H", nullptr), -1273);
    EXPECT_EQ(intofmtasc(nullptr, out, sizeof out, "%H"), -1273);
    EXPECT_EQ(incvfmtasc("07", "%H", nullptr), -1273);

    const dtime_t hm = dtValue("07:08", TU_DTENCODE(TU_HOUR, TU_MINUTE));
    dtime_t copy = hm;
    ASSERT_EQ(tsn_gl_format_datetime(out, sizeof out, &copy, "%H.%M"), 0);
    EXPECT_STREQ(out, "07.08");
    // The century rule of the caller reads two-digit years.
    dtime_t ymd{};
    ymd.dt_qual = TU_DTENCODE(TU_YEAR, TU_DAY);
    // The last argument settles the century for this call: 30 is read as 1930 under 'P' and as
    // 2030 under 'F'.
    ASSERT_EQ(tsn_dtcvfmtasc("01.02.30", "%d.%m.%y", &ymd, 'P'), 0);
    ASSERT_EQ(dttoasc(&ymd, out), 0);
    EXPECT_STREQ(out, "1930-02-01");
    ASSERT_EQ(tsn_dtcvfmtasc("01.02.30", "%d.%m.%y", &ymd, 'F'), 0);
    ASSERT_EQ(dttoasc(&ymd, out), 0);
    EXPECT_STREQ(out, "2030-02-01");
    // Writing by a format under a rule: the text is the plain routine's, the rule in force comes back.
    const char before = *getdbcentury();
    // 'x' names neither rule used above, and must still write the same text and leave the rule in
    // force unchanged.
    for (int rule : {'P', 'F', 'x'}) {
        ASSERT_EQ(tsn_dttofmtasc(&ymd, out, sizeof out, "%d.%m.%y %Y", rule), 0);
        EXPECT_STREQ(out, "01.02.30 2030");
        EXPECT_EQ(*getdbcentury(), before);
    }
    // Five characters are too few for the text, so this compares the error code of both routines.
    EXPECT_EQ(tsn_dttofmtasc(&ymd, out, 5, "%d.%m.%Y", 'P'), dttofmtasc(&ymd, out, 5, "%d.%m.%Y"));
}
