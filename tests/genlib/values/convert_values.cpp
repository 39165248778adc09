// Conversions of a value record to each target type, and the precision and qualifier checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "genlib/control/gentcb.h"
#include "tests/genlib/values/value_records.h"
#include "value.h"

namespace {

val_t decValueAnyPrecision(int type, const char *text)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    // 16 digits, with 0xFF as the scale, which means a floating point position; the value is not
    // tied to a fixed number of decimals.
    v.v_prec = 0x10FF;
    deccvasc(text, static_cast<int>(std::strlen(text)), &v.v_dec);
    return v;
}

val_t int8ValueOfText(const char *text)
{
    val_t v{};
    v.v_type = SQLT_INT8;
    tsn_int8cvasc(text, static_cast<int>(std::strlen(text)), &v.v_int8);
    return v;
}

// Builds a datetime by parsing text under the given qualifier. The parse is checked with EXPECT_EQ
// because the ASSERT forms of gtest return without a value and cannot be used in a function that
// returns one.
val_t datetimeValue(const char *text, int qual)
{
    val_t v{};
    v.v_type = SQLT_DATETIME;
    v.v_prec = static_cast<int16_t>(qual);
    EXPECT_EQ(rstrdtime(text, &v.v_dec, qual), 0);
    return v;
}

// The interval counterpart: the text has to match the units of the qualifier, such as "1 02" for
// day to hour in 0x0446.
val_t intervalValue(const char *text, int qual)
{
    val_t v{};
    v.v_type = SQLT_INTERVAL;
    v.v_prec = static_cast<int16_t>(qual);
    EXPECT_EQ(rstrinv(text, &v.v_dec, qual), 0);
    return v;
}

// Only the type and the indicator matter here; v_ind of -1 makes the record null, whatever its
// zeroed data would mean.
val_t nullOf(int type)
{
    val_t v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_ind = -1;
    return v;
}

// Gives a decimal one fixed spelling, so tests can compare values without caring about scale:
// 12.50 becomes "12.5".
std::string decText(const dec_t &d)
{
    if (d.sign == DECPOSNULL)
        return "null";
    char buf[41];
    // dectoasc fills the 40 characters with blanks and adds no terminator, hence the extra byte
    // and the explicit zero.
    dectoasc(&d, buf, 40, -1);
    buf[40] = '\0';
    std::string s(buf);
    s = s.substr(0, s.find_last_not_of(' ') + 1);
    // Written the shortest way: no trailing fraction zeros, no bare point.
    if (s.find('.') != std::string::npos) {
        // Zeros are cut only when there is a point. Without that condition 100 would turn into
        // "1".
        s = s.substr(0, s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

// Each target renders its result as text, so one table covers them all.
using Target = std::function<std::string(val_t &)>;

const Target kToInt = [](val_t &v) { return std::to_string(toint(&v)); };
const Target kToLong = [](val_t &v) { return std::to_string(tolong(&v)); };
const Target kToDate = [](val_t &v) { return std::to_string(todate(&v)); };
const Target kToInt8 = [](val_t &v) {
    tsn_int8_t out;
    toint8(&v, &out);
    // A sign of 0 marks a null INT8. It is tested before printing, since failed conversions leave
    // the same state as null values.
    if (out.sign == 0)
        return std::string("null");
    char buf[32];
    tsn_int8tostr(&out, buf, 30);
    return std::string(buf);
};
const Target kToDouble = [](val_t &v) {
    char buf[64];
    // 17 significant digits tell any two doubles apart, which is why 0.1 is expected as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", todouble(&v));
    return std::string(buf);
};
const Target kToDecimal = [](val_t &v) {
    // Zeroed first, so that decText has a defined value to read even if the conversion stores
    // nothing.
    dec_t d{};
    todecimal(&v, &d);
    return decText(d);
};
const Target kToMoney = [](val_t &v) {
    dec_t d{};
    todecimalmon(&v, &d);
    return decText(d);
};
// Returns a target bound to one qualifier. Qualifier 0 asks for the source's own, which the result
// must then carry: 0x0468 in gives 0x0468 out.
Target toDatetime(int qual)
{
    return [qual](val_t &v) {
        dtime_t dt{};
        if (todatetime(&v, &dt, qual) != 0)
            return std::string("error");
        EXPECT_EQ(dt.dt_qual, qual != 0 ? qual : v.v_prec);
        char buf[64];
        rdtimestr(&dt.dt_dec, dt.dt_qual, buf);
        return std::string(buf);
    };
}
// Works like toDatetime, but the text from rinvstr keeps its leading blanks: the first field is
// right-aligned to its width with room for a sign, so 26 in 0x0566 prints as four blanks and "26".
Target toInterval(int qual)
{
    return [qual](val_t &v) {
        intrvl_t in{};
        if (tointerval(&v, &in, qual) != 0)
            return std::string("error");
        char buf[64];
        rinvstr(&in.in_dec, in.in_qual, buf);
        return std::string(buf);
    };
}
const Target kToBool = [](val_t &v) {
    // 0x55 is 85 in the table and shows that a failed conversion left the byte alone. The cast to
    // unsigned makes the null pattern read 255 even where char is signed.
    char b = 0x55;
    tocbool(&v, &b);
    return std::to_string(static_cast<unsigned char>(b));
};

// One row of the matrix. An empty result means that the text is not compared and only the error
// counts.
struct ConversionCase {
    const char *name;
    val_t source;
    Target target;
    std::string result;
    int error;
};

// Runs each source through its target and checks both the result and toerrno. An error need not go
// with a null result: 40000 as SMALLINT and day 3000000 as DATE come back unchanged with a range
// error. The lowest value of SMALLINT and INTEGER is the null pattern, so it counts as out of
// range when it arrives as data, while a real null gives it with error 0.
TEST(ValueConversions, Matrix)
{
    // The boolean records hold only pointers to these bytes, and so do their copies in the table.
    static char two = 2, one = 1;
    val_t boolTwo{}, boolOne{};
    boolTwo.v_type = boolOne.v_type = SQLT_BOOLEAN;
    boolTwo.v_data = &two;
    boolOne.v_data = &one;
    val_t blob{};
    blob.v_type = SQLT_BYTE;
    val_t udt{};
    udt.v_type = SQLT_UDTFIXED;
    int32_t jan1st2024 = 0;
    int16_t mdy[3] = {1, 1, 2024};
    // The day number comes from the library, so the date rows need no literal for 1 January 2024.
    rmdyjul(mdy, &jan1st2024);

    // Fractions are cut, not rounded, for integer targets: 12.9 gives 12 and -7.75 gives -7.
    // Intervals are recomputed in the target's units: 1 day 2 hours is 26 hours, 2 years 3 months
    // is 27 months, and 1 day 23:59 cut to days is 1. 99 days 23 hours would be 2399 hours, too
    // wide for the two digits of 0x0266. Months cannot become days, since a month has no fixed
    // length, so that row fails with -1266.
    const std::vector<ConversionCase> cases = {
        // SMALLINT targets
        {"int of smallint", intValue(SQLT_SMALLINT, -5), kToInt, "-5", 0},
        {"int of integer 40000", intValue(SQLT_INTEGER, 40000), kToInt, "40000", -1214},
        {"int of integer -32768", intValue(SQLT_INTEGER, -32768), kToInt, "-32768", -1214},
        {"int of smallint null pattern", intValue(SQLT_SMALLINT, -32768), kToInt, "-32768", -1214},
        {"int of null", nullOf(SQLT_INTEGER), kToInt, "-32768", 0},
        {"int of text", charValue(" 17 "), kToInt, "17", 0},
        {"int of blob", blob, kToInt, "-32768", -608},
        {"int of boolean", boolOne, kToInt, "-32768", -1260},
        // INTEGER targets
        {"long of decimal 2147483648.5", decValueAnyPrecision(SQLT_DECIMAL, "2147483648.5"), kToLong, "-2147483648", -1215},
        {"long of text 12.9", charValue("12.9"), kToLong, "12", 0},
        {"long of money", decValueAnyPrecision(SQLT_MONEY, "-7.75"), kToLong, "-7", 0},
        {"long of float", floatValue(1e3), kToLong, "1000", 0},
        {"long of int8", int8ValueOfText("-123456"), kToLong, "-123456", 0},
        {"long of big int8", int8ValueOfText("4294967296"), kToLong, "-2147483648", -1215},
        {"long of integer null pattern", intValue(SQLT_INTEGER, INT_MIN), kToLong, "-2147483648", -1215},
        {"long of bad text", charValue("12x"), kToLong, "-2147483648", -1213},
        {"long of udt", udt, kToLong, "-2147483648", -1260},
        {"long of text", charValue("abc"), kToLong, "-2147483648", -1213},
        // DATE targets
        {"date of integer 3000000", intValue(SQLT_INTEGER, 3000000), kToDate, "3000000", -1210},
        {"date of text", charValue("01/01/2024"), kToDate, std::to_string(jan1st2024), 0},
        {"date of datetime", datetimeValue("2024-01-01 10:11", 0x0C08), kToDate, std::to_string(jan1st2024), 0},
        {"date of bad text", charValue("13/01/2024"), kToDate, "-2147483648", -1205},
        {"date of null", nullOf(SQLT_CHAR), kToDate, "-2147483648", 0},
        // INT8 targets
        {"int8 of text", charValue("-9223372036854775807"), kToInt8, "-9223372036854775807", 0},
        {"int8 of smallint", intValue(SQLT_SMALLINT, 12), kToInt8, "12", 0},
        {"int8 of decimal", decValueAnyPrecision(SQLT_DECIMAL, "123.9"), kToInt8, "123", 0},
        {"int8 of float", floatValue(-2.0), kToInt8, "-2", 0},
        {"int8 of blob", blob, kToInt8, "null", -608},
        {"int8 of datetime", datetimeValue("2024", 0x0400), kToInt8, "null", -1260},
        // FLOAT targets
        {"double of text", charValue("1.5e-3"), kToDouble, "0.0015", 0},
        {"double of decimal", decValueAnyPrecision(SQLT_DECIMAL, "0.1"), kToDouble, "0.10000000000000001", 0},
        {"double of int8", int8ValueOfText("-40"), kToDouble, "-40", 0},
        {"double of date", intValue(SQLT_DATE, 45000), kToDouble, "45000", 0},
        {"double of udt", udt, kToDouble, "0", -1260},
        // DECIMAL and MONEY targets
        {"decimal of text", charValue(" 12.50 "), kToDecimal, "12.5", 0},
        {"decimal of float", floatValue(0.5), kToDecimal, "0.5", 0},
        {"decimal of int8", int8ValueOfText("99999999999"), kToDecimal, "99999999999", 0},
        {"decimal of money text fails", charValue("$1,234.50"), kToDecimal, "", -1213},
        {"money of money text", charValue("  $1,234.50"), kToMoney, "1234.5", 0},
        {"decimal of null", nullOf(SQLT_INTEGER), kToDecimal, "null", 0},
        {"decimal of boolean", boolOne, kToDecimal, "null", -1260},
        // DATETIME targets
        {"datetime of text", charValue("2024-05-06 07:08:09"), toDatetime(0x0E0A), "2024-05-06 07:08:09", 0},
        {"datetime of date", intValue(SQLT_DATE, jan1st2024), toDatetime(0x0C08), "2024-01-01 00:00", 0},
        {"datetime cut to fewer units", datetimeValue("2024-05-06 07:08:09", 0x0E0A), toDatetime(0x0804),
         "2024-05-06", 0},
        {"datetime in its own qualifier", datetimeValue("07:08", 0x0468), toDatetime(0), "07:08", 0},
        {"datetime of bad qualifier", datetimeValue("07:08", 0x0468), toDatetime(0x0486), "error", -1268},
        {"datetime of integer", intValue(SQLT_INTEGER, 1), toDatetime(0x0E0A), "error", -1260},
        // INTERVAL targets
        {"interval of text", charValue("-3 04"), toInterval(0x0746), "    -3 04", 0},
        {"interval in other units", intervalValue("1 02", 0x0446), toInterval(0x0566), "    26", 0},
        {"interval in finer units", intervalValue("2-03", 0x0602), toInterval(0x0622), "     27", 0},
        {"interval in coarser units", intervalValue("1 23:59", 0x0648), toInterval(0x0244), "  1", 0},
        {"interval too wide", intervalValue("99 23", 0x0446), toInterval(0x0266), "error", -1265},
        {"interval across classes", intervalValue("2-03", 0x0602), toInterval(0x0244), "error", -1266},
        {"interval of year to day", intervalValue("1 02", 0x0446), toInterval(0x0804), "error", -1268},
        {"interval of blob", blob, toInterval(0x0244), "error", -608},
        // BOOLEAN targets
        {"bool of t", charValue("t"), kToBool, "1", 0},
        {"bool of F", charValue("F"), kToBool, "0", 0},
        {"bool of true", charValue("true"), kToBool, "85", -1260},
        {"bool of boolean 2", boolTwo, kToBool, "85", -1260},
        {"bool of boolean 1", boolOne, kToBool, "1", 0},
        {"bool of null", nullOf(SQLT_BOOLEAN), kToBool, "255", 0},
        {"bool of integer", intValue(SQLT_INTEGER, 1), kToBool, "85", -1260},
    };
    for (const ConversionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, because the case is const and the target may change the record.
        val_t source = c.source;
        set_toerrno(-99999); // every conversion clears it first
        const std::string result = c.target(source);
        // In the row for money text as DECIMAL the content after the failure is left open.
        if (!c.result.empty()) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(get_toerrno(), c.error);
    }
}

TEST(ValueConversions, TodayInAnyCaseIsTodaysDate)
{
    int32_t today = 0;
    rtoday(&today);
    // The word is matched without regard to case and gives the same day as rtoday.
    val_t v = charValue("ToDaY");
    EXPECT_EQ(todate(&v), today);
}

TEST(ValueConversions, BlankTextIsANullDouble)
{
    val_t v = charValue("   ");
    int isnull = 0;
    // The return value is 0.0 for blank text and for null alike, so only the flag separates them
    // from a real zero. It is also set back to 0 for "2.5", so callers may reuse the variable.
    EXPECT_EQ(todblnull(&v, &isnull), 0.0);
    EXPECT_EQ(isnull, 1);
    val_t n = nullOf(SQLT_FLOAT);
    EXPECT_EQ(todblnull(&n, &isnull), 0.0);
    EXPECT_EQ(isnull, 1);
    val_t x = charValue("2.5");
    EXPECT_EQ(todblnull(&x, &isnull), 2.5);
    EXPECT_EQ(isnull, 0);
}

TEST(ValueConversions, LongTextIsCopiedBeforeParsing)
{
    std::string text(200, ' ');
    // The only digit stands behind 150 blanks and in front of 49 more, so reading just the
    // beginning of the text would find no number.
    text[150] = '7';
    val_t v = charValue(text.c_str());
    EXPECT_EQ(tolong(&v), 7);
    EXPECT_EQ(get_toerrno(), 0);
}

TEST(ValueConversions, DecimalIntoAnIntervalKeepsItsDigits)
{
    val_t v = decValueAnyPrecision(SQLT_DECIMAL, "5");
    intrvl_t in{};
    ASSERT_EQ(tointerval(&v, &in, 0x0244), 0);
    EXPECT_EQ(in.in_qual, 0x0244);
    // No unit arithmetic takes place: the 5 is taken over digit for digit and the qualifier is
    // simply put on it, here making it days.
    EXPECT_EQ(deccmp(&in.in_dec, &v.v_dec), 0);
}

// The conversion to INT8 truncates the DECIMAL of the value record itself.
TEST(ValueConversions, DecimalToInt8TruncatesTheValueRecord)
{
    val_t v = decValueAnyPrecision(SQLT_DECIMAL, "12.9");
    tsn_int8_t out;
    ASSERT_EQ(toint8(&v, &out), 0);
    char text[32];
    tsn_int8tostr(&out, text, 30);
    EXPECT_STREQ(text, "12");
    // The fraction is gone for later readers too: the same record now gives 12.0 and not 12.9.
    // Whoever still needs the full value has to convert it first or keep a copy.
    EXPECT_EQ(todouble(&v), 12.0);
}

TEST(ValueConversions, TextAsANumber)
{
    val_t v = charValue("2.25");
    EXPECT_EQ(atodub(&v), 2.25);
    val_t bad = charValue("x");
    // The return value is left unchecked on purpose of the error: text that is no number is
    // reported through toerrno alone here.
    atodub(&bad);
    EXPECT_EQ(get_toerrno(), -1213);
}

TEST(PrecisionCheck, RoundsToTheScaleAndChecksTheIntegerDigits)
{
    struct PrecCase {
        const char *value;
        int precword;
        int rc;
        const char *after;
    };
    // The precision word holds the digits in its high byte and the scale in its low one. Under
    // 0x0402 only two integer digits are free; 99.995 first rounds to 100.00, which needs three,
    // and so fails. The range is therefore checked after rounding, and the rounded value stays in
    // the decimal even on failure. Scale 0xFF means floating: four significant digits turn
    // 123456.789 into 123500.
    for (const PrecCase &c : std::vector<PrecCase>{{"99.995", 0x0402, -1, "100"},
                                           {"0.001", 0x0503, 0, "0.001"},
                                           {"123.456", 0x0502, 0, "123.46"},
                                           {"1234.5", 0x0502, -1, "1234.5"},
                                           {"123456.789", 0x04FF, 0, "123500"}}) {
        dec_t d;
        deccvasc(c.value, static_cast<int>(std::strlen(c.value)), &d);
        EXPECT_EQ(chkprec(&d, c.precword), c.rc) << c.value;
        EXPECT_EQ(decText(d), c.after) << c.value;
    }
}

TEST(QualifierCheck, ValidAndInvalidQualifiers)
{
    struct QualCase {
        int interval, qual, rc;
    };
    // Year to day, 0x0804, is fine for a datetime but not for an interval, which may not span
    // months and days. 0x0260 is refused because its first unit comes after its last, yet 0x01CB
    // passes with unit C before B. 0x0F4A shows that an interval's first field may be wide: nine
    // digits of days and six for hours, minutes and seconds make 15.
    for (const QualCase &c : std::vector<QualCase>{{1, 0x0804, -1268}, {0, 0x0804, 0},   {0, 0x01CB, 0},
                                           {0, 0, -1268},      {1, 0x0602, 0},   {1, 0x0F4A, 0},
                                           {0, 0x0E0A, 0},     {0, 0x1900, -1268}, {0, 0x0260, -1268},
                                           {1, 0x0446, 0},     {1, 0x0024, -1268}}) {
        // Without the reset, a valid qualifier could be judged by the error code that the previous
        // row left behind.
        set_toerrno(0);
        EXPECT_EQ(_chk_qual(c.interval, c.qual), c.rc) << std::hex << c.qual;
        EXPECT_EQ(get_toerrno(), c.rc);
    }
}

TEST(DatetimeSplit, DateFieldsOfADatetime)
{
    val_t v = datetimeValue("2024-05-06 07:08:09", 0x0E0A);
    int16_t mdy[3] = {};
    EXPECT_EQ(todate1(&v, mdy), 0);
    // The order is month, day, year; the time of day is dropped.
    EXPECT_EQ(mdy[0], 5);
    EXPECT_EQ(mdy[1], 6);
    EXPECT_EQ(mdy[2], 2024);
}

TEST(DatetimeSplit, UnpackPlacesDigitsByUnit)
{
    dec_t d;
    ASSERT_EQ(rstrdtime("2024-05-06 07:08:09.12", &d, 0x100C), 0);
    unsigned char digits[8];
    std::memset(digits, 0xEE, sizeof digits);
    dtunpack_datetime(&d, 0x100C, digits);
    // Each byte holds two decimal digits, so the year takes two bytes and the other units one
    // each. The 16 digits of 0x100C fill the eight bytes exactly, with the fraction .12 last.
    const unsigned char expected[8] = {20, 24, 5, 6, 7, 8, 9, 12};
    EXPECT_EQ(std::memcmp(digits, expected, 8), 0);
    // Digits finer than the qualifier never pass the end of the buffer.
    std::memset(digits, 0xEE, sizeof digits);
    // The decimal still holds all 16 digits, but the qualifier asks for 8. Four bytes are written,
    // and the fifth has to keep its fill of 0xEE.
    dtunpack_datetime(&d, 0x0804, digits);
    const unsigned char day[5] = {20, 24, 5, 6, 0xEE};
    EXPECT_EQ(std::memcmp(digits, day, 5), 0);
}

} // namespace
