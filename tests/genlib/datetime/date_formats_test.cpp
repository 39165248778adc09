// DATE text under the date settings: DBDATE translated into a format, the format in force chosen from
// DBDATE, GL_DATE and the locale, the DBDATE scanners, patterns of the classic date functions, %-formats,
// and the display width of a DATE.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/genlib/date_env_fixture.h"
#include "genlib/datetime/datetext.h"

namespace {

// Gives the written DATE or its error code as one string, so that a case table can hold either
// outcome in a single column. readBack and strdate do the same for the reading direction, and a
// test often sends the text written here back through strdate.
std::string dateText(int32_t d)
{
    char out[1024];
    const int rc = rdatestr(d, out);
    return rc == 0 ? std::string(out) : "error " + std::to_string(rc);
}

// The date a text reads as, written yyyy-mm-dd, "null", or the error.
std::string readBack(int rc, int32_t d)
{
    if (rc != 0)
        return "error " + std::to_string(rc);
    // The null date has to be caught before the split, because rjulmdy succeeds on it with three
    // zeros and the text would become 0000-00-00.
    if (d == TSN_DATE_NULL)
        return "null";
    int16_t mdy[3];
    rjulmdy(d, mdy);
    char out[24];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
    return out;
}

// Zero is a real date, 1899-12-31, so a conversion that reported success without storing a result
// would show up as that day.
std::string strdate(const char *in)
{
    int32_t d = 0;
    const int rc = rstrdate(in, &d);
    return readBack(rc, d);
}

} // namespace

// In order, 1 stands for the day, 2 for the month and 3 for the year, listed as they are written:
// MDY gives 2, 1, 3. A digit 4 selects the four-digit year and 2 the two-digit one, and a doubled
// Y counts as 2. Era forms replace %iY or %iy with an era name, %Eg or %EC, and a padded era year.
// Lower-case letters are accepted as well.
TEST(DbdateTranslation, FormsOrderAndEraKind)
{
    struct Case {
        const char *dbdate;
        int rc;
        const char *format;
        int order[3];
        int era;
    };
    const Case cases[] = {
        {"MDY4/", 0, "%m/%d/%iY", {2, 1, 3}, 0},
        {"DMY2", 0, "%d/%m/%iy", {1, 2, 3}, 0},
        {"Y4MD-", 0, "%iY-%m-%d", {3, 2, 1}, 0},
        {"y4md-", 0, "%iY-%m-%d", {3, 2, 1}, 0},
        {"Y4MD0", 0, "%iY%m%d", {3, 2, 1}, 0},
        {"DMYY.", 0, "%d.%m.%iy", {1, 2, 3}, 0},
        {"MDY4,", 0, "%m,%d,%iY", {2, 1, 3}, 0},
        {"GY4MD.", 0, "%Eg%04.4Ey.%m.%d", {3, 2, 1}, 3},
        {"EY2MD/", 0, "%EC%02.2Ey/%m/%d", {3, 2, 1}, 3},
        {"NYMD/", 0, "%Eg%02.2Ey/%m/%d", {3, 2, 1}, 1},
        {"MDY4/C1", 0, "%m/%d/%Eg%04.4Ey", {2, 1, 3}, 2},
        {"MDY4/j2", 0, "%m/%d/%EC%04.4Ey", {2, 1, 3}, 1},
        {"MDY3", -1212, nullptr, {}, 0},
        {"MDYX", -1212, nullptr, {}, 0},
        {"MMY4", -1212, nullptr, {}, 0},
        {"MDE4", -1212, nullptr, {}, 0},
        {"MDY", -1212, nullptr, {}, 0},
        {"MDY4/X1", -1212, nullptr, {}, 0},
        {"MDY4/C3", -1212, nullptr, {}, 0},
        {"", -1212, nullptr, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dbdate);
        // The longest formats in the table take 16 characters and a terminator, so they fit in 19
        // bytes.
        char buffer[19];
        char *format = nullptr;
        int era = -1;
        int order[3] = {-1, -1, -1};
        ASSERT_EQ(dbdate_to_gl_date(c.dbdate, &format, &era, order, buffer), c.rc);
        // After a refusal only the code is compared; the format, era and order are not looked at.
        if (c.rc != 0)
            continue;
        // The returned pointer is the caller's own buffer, not a new allocation.
        EXPECT_EQ(format, buffer);
        EXPECT_STREQ(format, c.format);
        EXPECT_EQ(era, c.era);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(order[i], c.order[i]);
    }
    char *format = nullptr;
    int order[3];
    // Null pointers for the era and the buffer are answered with -1218, distinct from the -1212 of
    // a bad DBDATE text.
    EXPECT_EQ(dbdate_to_gl_date("MDY4/", &format, nullptr, order, nullptr), -1218);
}

// DBDATE wins when both are set: the second case ignores the GL_DATE of "%Y". The field order is
// known for the default format and for DBDATE, but not for a format taken from GL_DATE or from the
// German locale.
TEST_F(DateEnv, FormatInForceComesFromDbdateThenGlDateThenTheLocale)
{
    struct Case {
        const char *client;
        const char *dbdate;
        const char *glDate;
        const char *format;
        int orderKnown;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "%m/%d/%iY", 1},
        {nullptr, "DMY4-", "%Y", "%d-%m-%iY", 1},
        {nullptr, nullptr, "%d %B %Y", "%d %B %Y", 0},
        {"de_DE.8859-1", nullptr, nullptr, "%d.%m.%Y", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // Called by hand because the format in force is kept once the environment is initialised.
        // Each case needs the state of the one before it released.
        SetUp();
        useSettings({{"CLIENT_LOCALE", c.client}, {"DBDATE", c.dbdate}, {"GL_DATE", c.glDate}});
        const RirEnvSettings &s = *CheckRirEnv()->settings;
        EXPECT_EQ(s.date_format_set, 1);
        EXPECT_STREQ(s.date_format, c.format);
        EXPECT_EQ(s.date_order_known, c.orderKnown);
    }
}

TEST_F(DateEnv, CallersBufferGetsACopyAndTheEnvironmentKeepsItsOwn)
{
    // 14 characters and 40 more make 54, too long for the 19-byte buffer. The caller then gets an
    // empty string with a zero return code, while the environment still holds the whole format.
    const std::string longFormat = "%A, %d. %B %Y " + std::string(40, 'x');
    struct Case {
        const char *dbdate;
        const char *glDate;
        const char *format;
        const char *buffer;
    };
    const Case cases[] = {
        {"Y4MD-", nullptr, "%iY-%m-%d", "%iY-%m-%d"},
        {nullptr, "%d %B %Y", "%d %B %Y", "%d %B %Y"},
        {nullptr, longFormat.c_str(), longFormat.c_str(), ""},
    };
    useSettings({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // The 8 bytes past the 19 are filled with '#' to show a write beyond the size a caller has
        // to provide.
        char buffer[19 + 8];
        std::memset(buffer, '#', sizeof buffer);
        // The settings are passed as arguments here, so the environment variables stay unset
        // throughout.
        ASSERT_EQ(nogetenv_getglsfmt(c.dbdate, c.glDate, buffer, 1), 0);
        EXPECT_STREQ(buffer, c.buffer);
        EXPECT_EQ(buffer[19], '#');
        const RirEnvSettings &s = *CheckRirEnv()->settings;
        EXPECT_NE(s.date_format, buffer);
        EXPECT_STREQ(s.date_format, c.format);
    }
    // The environment's copy is released with it, not the caller's buffer.
    EXPECT_EQ(initdatetime(), 0);
}

// The variable is set directly because useSettings asserts that the initialisation succeeds.
TEST_F(DateEnv, BadDbdateEndsTheInitialisation)
{
    ::setenv("DBDATE", "MDY3", 1);
    EXPECT_EQ(chkglsinit(), -1212);
    // It starts as a real date, so the null date found below must have been stored by the failing
    // call.
    int32_t d = 0;
    EXPECT_NE(rstrdate("12/25/2024", &d), 0);
    EXPECT_EQ(d, TSN_DATE_NULL);
}

TEST_F(DateEnv, MonthNamesAreLoweredWithEnglishInGregorianLocales)
{
    useSettings({{"CLIENT_LOCALE", "de_DE.8859-1"}});
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    EXPECT_EQ(s.gregorian, 1);
    ASSERT_NE(s.month_names, nullptr);
    // The built-in English block stands before the locale's own.
    EXPECT_STREQ(s.month_names->text[0], "january");
    ASSERT_NE(s.month_names->next, nullptr);
    // A lower-case a-umlaut as the single byte E4, the encoding of the 8859-1 locale chosen above.
    EXPECT_STREQ(s.month_names->next->text[2], "m\xe4rz");
    EXPECT_STREQ(s.month_abbrevs->text[11], "dec");
    EXPECT_STREQ(s.month_abbrevs->next->text[11], "dez");
    // No USE_DTENV: no DATETIME format is derived.
    for (const auto &row : CheckRirEnv()->dt_formats)
        for (const char *entry : row)
            EXPECT_EQ(entry, nullptr);
}

// In UTF-8 the umlaut is two bytes, C3 84 in upper case and C3 A4 in lower case, so changing the
// case byte by byte as ASCII would miss it. English names stay readable in the German locale: DEZ
// and DEC both give December.
TEST_F(DateEnv, MonthNamesReadInAnyCaseOfTheLocale)
{
    useSettings({{"CLIENT_LOCALE", "de_DE.utf8"}, {"DBDATE", "DMY4/"}});
    // tolower_string changes the text in place, so it needs a writable copy that is freed
    // afterwards.
    char *upper = strdup("M\xc3\x84RZ");
    ASSERT_NE(upper, nullptr);
    EXPECT_GT(tolower_string(upper), 0);
    EXPECT_STREQ(upper, "m\xc3\xa4rz");
    std::free(upper);
    struct Case {
        const char *in;
        const char *date;
    };
    const Case cases[] = {
        {"25 M\xc3\x84RZ 2024", "2024-03-25"},
        {"25 M\xc3\xa4rz 2024", "2024-03-25"},
        {"25 DEZ 2024", "2024-12-25"},
        {"25 DEC 2024", "2024-12-25"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strdate(c.in), c.date) << c.in;
}

// In "2024/25Dec" a slash stood between the year and the day, so one is also wanted between the
// day and the month, and the text is refused with -1218. "2024/2512" fails for the same reason,
// although its digits could be split.
TEST_F(DateEnv, StrictTextSkipsBeforeTheThirdFieldWhatItSkippedBeforeTheSecond)
{
    useSettings({{"DBDATE", "Y4DM/"}});
    struct Case {
        const char *in;
        const char *date;
    };
    const Case cases[] = {
        {"2024/25/12", "2024-12-25"},
        {"2024/25/Dec", "2024-12-25"},
        {"2024/25Dec", "error -1218"},
        {"2024/2512", "error -1218"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strdate(c.in), c.date) << c.in;
}

TEST_F(DateEnv, DbdateTextReadsManyWrittenForms)
{
    // Today has to be fixed because "122524" and "1/5/24" carry two-digit years, whose century can
    // depend on the current date.
    fixToday(6, 15, 2026);
    useSettings({{"DBDATE", "MDY4/"}});
    struct Case {
        const char *in;
        const char *date;
    };
    // The codes name the field that failed: -1204 for the missing year of "12/25", -1205 for month
    // 13, -1206 for 30 February. "x" gives -1205 because MDY4/ reads the month first. Anything but
    // blanks after a complete date gives -1218, and blank text is the null date rather than an
    // error. Six digits are taken as 2, 2 and 2, eight as 2, 2 and 4.
    const Case cases[] = {
        {"12/25/2024", "2024-12-25"},
        {"12-25-2024", "2024-12-25"},
        {"12 25 2024", "2024-12-25"},
        {"12252024", "2024-12-25"},
        {"122524", "2024-12-25"},
        {"1/5/24", "2024-01-05"},
        {"  12/25/2024  ", "2024-12-25"},
        {"Dec 25 2024", "2024-12-25"},
        {"december 25 2024", "2024-12-25"},
        {"DEC 25 2024", "2024-12-25"},
        {"12/25/2024 x", "error -1218"},
        {"12/25/2024 5", "error -1218"},
        {"12/25", "error -1204"},
        {"13/25/2024", "error -1205"},
        {"02/30/2024", "error -1206"},
        {"02/29/2023", "error -1206"},
        {"", "null"},
        {"   ", "null"},
        {"x", "error -1205"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strdate(c.in), c.date) << c.in;
}

// Each form is written, read back and measured, so the three functions have to agree on one
// DBDATE.
TEST_F(DateEnv, DbdateFormsWriteAndReadBack)
{
    fixToday(6, 15, 2026);
    struct Case {
        const char *dbdate;
        const char *written;
    };
    const Case cases[] = {
        {"MDY4/", "12/25/2024"}, {"DMY4.", "25.12.2024"}, {"Y4MD-", "2024-12-25"}, {"Y2MD-", "24-12-25"},
        {"DMY2/", "25/12/24"},   {"Y4MD0", "20241225"},   {"MDY2,", "12,25,24"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dbdate);
        SetUp();
        fixToday(6, 15, 2026);
        useSettings({{"DBDATE", c.dbdate}});
        const int32_t d = date(12, 25, 2024);
        EXPECT_EQ(dateText(d), c.written);
        EXPECT_EQ(strdate(c.written), "2024-12-25");
        // The display width equals the written length: 10 for MDY4/, but 8 for Y4MD0, which has no
        // separators, and for DMY2/, which has a short year.
        EXPECT_EQ(_datdigits(), static_cast<int>(std::strlen(c.written)));
    }
}

// Without separators the number of digits decides: six are split as 24, 05, 06 even though the
// format has a four-digit year, and eight as 2024, 05, 06. With separators, single digits are
// enough.
TEST_F(DateEnv, CompactTextSplitsAFourDigitYear)
{
    fixToday(6, 15, 2026);
    useSettings({{"DBDATE", "Y4MD-"}});
    EXPECT_EQ(strdate("240506"), "2024-05-06");
    EXPECT_EQ(strdate("20240506"), "2024-05-06");
    EXPECT_EQ(strdate("2024-5-6"), "2024-05-06");
}

TEST_F(DateEnv, GlDateDirectivesInLocales)
{
    struct Case {
        const char *client;
        const char *glDate;
        const char *written;
    };
    // In the leap year 2024, 335 days pass before December, so the 25th is day 360.
    const Case cases[] = {
        {"en_US.8859-1", "%A %d %B %Y", "Wednesday 25 December 2024"},
        {"en_US.8859-1", "%a %b %e %iy", "Wed Dec 25 24"},
        {"en_US.8859-1", "%j", "360"},
        {"de_DE.8859-1", "%A, %d. %B %Y", "Mittwoch, 25. Dezember 2024"},
        {"de_DE.8859-1", "%x", "25.12.2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.glDate);
        SetUp();
        useSettings({{"CLIENT_LOCALE", c.client}, {"GL_DATE", c.glDate}});
        const int32_t d = date(12, 25, 2024);
        EXPECT_EQ(dateText(d), c.written);
        // A day of the year without its year does not name one date, so %j is checked in the
        // writing direction only.
        if (std::strcmp(c.glDate, "%j") != 0) {
            EXPECT_EQ(strdate(c.written), "2024-12-25");
        }
    }
}

// Reiwa counts 2019 as its year 1, which makes 2024 year 6, and 1989 is year 1 of Heisei. The
// expected literals are split after the era name because a hexadecimal escape would otherwise
// swallow the digits that follow it.
TEST_F(DateEnv, JapaneseErasBothWays)
{
    useSettings({{"CLIENT_LOCALE", "ja_JP.ujis"}, {"GL_DATE", "%EC%02.2Ey/%m/%d"}});
    const int32_t d = date(12, 25, 2024);
    const std::string written = dateText(d);
    // Reiwa 6 in EUC-JP.
    EXPECT_EQ(written, "\xce\xe1\xcf\xc2" "06/12/25");
    EXPECT_EQ(strdate(written.c_str()), "2024-12-25");
    // A date in the Heisei era.
    const int32_t heisei = date(1, 8, 1989);
    EXPECT_EQ(dateText(heisei), "\xca\xbf\xc0\xae" "01/01/08");
}

TEST_F(DateEnv, PatternsWriteAndRead)
{
    fixToday(6, 15, 2026);
    useSettings({});
    const int32_t d = date(12, 25, 2024);
    struct Write {
        const char *pattern;
        const char *written;
    };
    // The number of letters selects the form: mm is 12 and mmm is Dec, while ddd gives the
    // weekday, as ww does. Upper-case pattern letters work too, and other characters such as
    // brackets and commas are copied.
    const Write writes[] = {
        {"mm/dd/yyyy", "12/25/2024"},
        {"ddd, mmm dd yyyy", "Wed, Dec 25 2024"},
        {"DD.MM.YY", "25.12.24"},
        {"yyyymmdd", "20241225"},
        {"ww", "Wed"},
        {"(yyyy)", "(2024)"},
    };
    for (const Write &w : writes) {
        char out[1024];
        ASSERT_EQ(rfmtdate(d, w.pattern, out), 0) << w.pattern;
        EXPECT_STREQ(out, w.written) << w.pattern;
    }
    // A blank pattern succeeds without touching the output, whereas a null pattern is refused.
    char untouched[8] = "keep";
    EXPECT_EQ(rfmtdate(d, "   ", untouched), 0);
    EXPECT_STREQ(untouched, "keep");
    EXPECT_EQ(rfmtdate(d, nullptr, untouched), -1212);

    struct Read {
        const char *pattern;
        const char *in;
        const char *date;
    };
    // Reading is looser than with rstrdate: the separators need not match the pattern, words
    // before the date are skipped and a trailing "x" is ignored. A further number still gives
    // -1218. A pattern that lacks a field, such as "mm/yyyy", is refused with -1212 before the
    // text can matter.
    const Read reads[] = {
        {"mm/dd/yyyy", "12/25/2024", "2024-12-25"},
        {"mm/dd/yyyy", "12/25/2024 x", "2024-12-25"},
        {"mm/dd/yyyy", "12/25/2024 5", "error -1218"},
        {"dd-mm-yyyy", "25.12.2024", "2024-12-25"},
        {"yyyy-mm-dd", "-12-25", "error -1204"},
        {"mm-dd-yyyy", "12--2024", "error -1206"},
        {"yyyymmdd", "20241225", "2024-12-25"},
        {"mmm dd yyyy", "on Dec 25, 2024", "2024-12-25"},
        {"mm/yyyy", "12/2024", "error -1212"},
    };
    for (const Read &r : reads) {
        // 77 is the day 1900-03-18, so an output left unwritten on success would not match any
        // expected date.
        int32_t out = 77;
        const int rc = rdefmtdate(&out, r.pattern, r.in);
        EXPECT_EQ(readBack(rc, out), r.date) << r.pattern << " " << r.in;
    }
}

// The setting affects rdefmtdate alone: it leaves 77 in place, while rstrdate still stores the
// null date for blank text.
TEST_F(DateEnv, EmptyTextUnderKwzKeepsTheOutputOfRdefmtdate)
{
    useSettings({{"KWZ_RDEFMTDATE", "1"}});
    int32_t out = 77;
    EXPECT_EQ(rdefmtdate(&out, "mm/dd/yyyy", "   "), 0);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(rstrdate("  ", &out), 0);
    EXPECT_EQ(out, TSN_DATE_NULL);
}

TEST_F(DateEnv, LocaleFormatConversions)
{
    useSettings({});
    int32_t d = 0;
    // A format without a year is completed with 1900.
    ASSERT_EQ(dcvfmtasc(&d, "%m/%d", "12/25"), 0);
    EXPECT_EQ(readBack(0, d), "1900-12-25");
    EXPECT_EQ(dcvfmtasc(&d, "%m/%d/%iY", "13/25/2024"), -1205);
    char out[16];
    // "15 March 2024" needs 13 characters and a terminator, more than the 8 bytes allowed by the
    // last argument.
    EXPECT_EQ(dtofmtasc(date(3, 15, 2024), "%d %B %Y", out, 8), -1273);
    // 1900 is not a leap year, so 25 December is day 359, one less than in 2024.
    d = date(12, 25, 1900);
    EXPECT_EQ(tsn_gl_format_date(out, sizeof out, &d, "%j"), 0);
    EXPECT_STREQ(out, "359");
    // 31 + 29 + 15 = 75, padded with a zero to three digits.
    int32_t march = date(3, 15, 2024);
    EXPECT_EQ(tsn_gl_format_date(out, sizeof out, &march, "%j"), 0);
    EXPECT_STREQ(out, "075");
    // This function answers -1 for a date that does not exist, not the -1206 of the classic
    // functions.
    EXPECT_EQ(tsn_gl_convert_date(&d, "02/30/2024", "%m/%d/%iY"), -1);
    EXPECT_EQ(tsn_gl_convert_date(&d, "07/04/1976", nullptr), 0);
    EXPECT_EQ(readBack(0, d), "1976-07-04");

    // Missing texts and results are refused, never read or written through.
    for (const char *format : {"%m/%d/%iY", static_cast<const char *>(nullptr)}) {
        *_gl_ext_errno(CheckRirEnv()->locale) = 0;
        // The error word was cleared just before, so the 9 read below comes from this call, with a
        // format and without one.
        EXPECT_EQ(tsn_gl_convert_date(&d, nullptr, format), -1);
        EXPECT_EQ(*_gl_ext_errno(CheckRirEnv()->locale), 9);
    }
    EXPECT_EQ(tsn_gl_format_date(nullptr, 16, &d, "%j"), -1);
    EXPECT_EQ(rstrdate(nullptr, &d), -1218);
    EXPECT_EQ(rstrdate("07/04/1976", nullptr), -1218);
    EXPECT_EQ(rdatestr(d, nullptr), -1218);
    EXPECT_EQ(rfmtdate(d, "mm/dd/yyyy", nullptr), -1218);
    EXPECT_EQ(rdefmtdate(&d, "mm/dd/yyyy", nullptr), -1218);
    EXPECT_EQ(rdefmtdate(nullptr, "mm/dd/yyyy", "07/04/1976"), -1218);
    EXPECT_EQ(dcvfmtasc(&d, "%m/%d", nullptr), -1218);
    EXPECT_EQ(dtofmtasc(d, nullptr, out, sizeof out), -1218);
    EXPECT_EQ(rgetglsdate(d, nullptr), -1218);
}

// The fields come back as month, day, year whatever the order in DBDATE, but the year keeps its
// written form: DMY2/ gives 24, not 2024.
TEST_F(DateEnv, FieldsAsWrittenAndMonthInText)
{
    useSettings({{"DBDATE", "DMY2/"}});
    int16_t mdy[3];
    ASSERT_EQ(rgetglsdate(date(12, 25, 2024), mdy), 0);
    EXPECT_EQ(mdy[0], 12);
    EXPECT_EQ(mdy[1], 25);
    EXPECT_EQ(mdy[2], 24);
    int month = 0;
    EXPECT_EQ(_ggtmonth("due in OCT", &month), 0);
    EXPECT_EQ(month, 10);
    EXPECT_EQ(_ggtmonth("nothing", &month), -1);
}

// Seen from 15 June 2026, 'P' puts 02/01/30 in the past, 1930, and 'F' in the future, 2030. For
// 29.02.00, 'P' finds 2000, a leap year, but 'F' leads to 2100, which has no 29 February, hence
// -1206.
TEST_F(DateEnv, CallersCenturyRuleReadsTwoDigitYears)
{
    fixToday(6, 15, 2026);
    useSettings({{"DBDATE", "MDY2/"}});
    int32_t d = 0;
    ASSERT_EQ(tsn_strdate("02/01/30", &d, 'P'), 0);
    EXPECT_EQ(readBack(0, d), "1930-02-01");
    ASSERT_EQ(tsn_strdate("02/01/30", &d, 'F'), 0);
    EXPECT_EQ(readBack(0, d), "2030-02-01");
    ASSERT_EQ(tsn_defmtdate(&d, "dd.mm.yy", "29.02.00", 'P'), 0);
    EXPECT_EQ(readBack(0, d), "2000-02-29");
    EXPECT_EQ(tsn_defmtdate(&d, "dd.mm.yy", "29.02.00", 'F'), -1206);
}

TEST_F(DateEnv, DbdateEraFormsBothWays)
{
    struct Case {
        const char *dbdate;
        const char *written;
    };
    // Reiwa and its alternative name in EUC-JP; an era year in the first and in the third place.
    const Case cases[] = {
        {"EY2MD/", "\xce\xe1\xcf\xc2" "06/12/25"},
        {"DMEY4.", "25.12.\xce\xe1\xcf\xc2" "0006"},
        {"MDY4/j2", "12/25/\xce\xe1\xcf\xc2" "0006"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dbdate);
        SetUp();
        useSettings({{"CLIENT_LOCALE", "ja_JP.ujis"}, {"DBDATE", c.dbdate}});
        EXPECT_EQ(dateText(date(12, 25, 2024)), c.written);
        EXPECT_EQ(strdate(c.written), "2024-12-25");
    }
    // A text without an era name where one is wanted.
    EXPECT_EQ(strdate("25.12.0006"), "error -1237");
}

// Byte order would give Alpha, Beta, alpha, beta, with capitals first.
TEST_F(DateEnv, NamesSortByTheLocalesCollation)
{
    useSettings({});
    const char *names[] = {"beta", "Alpha", "alpha", "Beta"};
    // qsort hands frmcmpr the addresses of the array's elements, so the comparison receives
    // pointers to the string pointers.
    std::qsort(names, 4, sizeof names[0], frmcmpr);
    // The locale's collation sets the letters before their case, unlike byte order.
    EXPECT_STREQ(names[0], "alpha");
    EXPECT_STREQ(names[1], "Alpha");
    EXPECT_STREQ(names[2], "beta");
    EXPECT_STREQ(names[3], "Beta");
}
