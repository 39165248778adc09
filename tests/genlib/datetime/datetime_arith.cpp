// DATETIME and INTERVAL arithmetic: sums and differences against Python's datetime reckoning (month
// ends, leap days, negative intervals, the ends of the range), INTERVAL conversions and INTERVAL with
// numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datetime.h"

namespace {

// Runs sums, differences, conversions and scalings through the C datetime routines and checks the
// results, chiefly as text. Small helpers turn literals into dtime_t and intrvl_t values and
// results back into strings, and a failed call is folded into a form such as "error -1267", so one
// expected column covers both outcomes. A qualifier is stored in a value before it is read or
// computed, since it decides which fields the value holds. One test takes its rows from the file
// named by TSN_DATE_CASES; the others carry their own tables.
constexpr int kYearToSecond = TU_DTENCODE(TU_YEAR, TU_SECOND);

// One oracle line, kept as text. For the adding kinds, expected holds either a datetime or a
// negative error code.
struct ArithCase {
    std::string kind, a, b, expected;
};

// Splits each line at '|'. A file that cannot be opened makes the first getline fail and gives an
// empty vector rather than an error, so the caller has to check the count.
std::vector<ArithCase> oracleCases()
{
    std::ifstream in(TSN_DATE_CASES);
    std::vector<ArithCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        ArithCase c;
        std::getline(fields, c.kind, '|');
        // DAY lines are dropped because the test that uses these cases has no branch for them.
        if (c.kind == "DAY")
            continue;
        std::getline(fields, c.a, '|');
        std::getline(fields, c.b, '|');
        // A field missing from a short line stays an empty string.
        std::getline(fields, c.expected, '|');
        cases.push_back(c);
    }
    return cases;
}

// The qualifier goes in before dtcvasc, which reads the text by it. EXPECT_EQ is used because
// gtest's fatal ASSERT_EQ needs a function returning void; a bad literal is reported and the test
// runs on.
dtime_t datetime(const std::string &text, int qual = kYearToSecond)
{
    dtime_t dt{};
    dt.dt_qual = static_cast<int16_t>(qual);
    EXPECT_EQ(dtcvasc(text.c_str(), &dt), 0) << text;
    return dt;
}

// Works like datetime(), with in_qual set first. The interval qualifier also carries the digit
// count of the leading field, as in TU_IENCODE(5, TU_HOUR, TU_HOUR) for "99999".
intrvl_t interval(const std::string &text, int qual)
{
    intrvl_t iv{};
    iv.in_qual = static_cast<int16_t>(qual);
    EXPECT_EQ(incvasc(text.c_str(), &iv), 0) << text;
    return iv;
}

std::string asText(dtime_t &dt)
{
    char out[64];
    EXPECT_EQ(dttoasc(&dt, out), 0);
    return out;
}

std::string asText(intrvl_t &iv)
{
    char out[64];
    EXPECT_EQ(intoasc(&iv, out), 0);
    return out;
}

// Gives the sum as text, or "error " and the code. out starts with qualifier 0, so the fields in
// the returned text come from dtaddinv, not from a preset here.
std::string sumText(const char *dtText, int dtQual, const char *invText, int invQual)
{
    dtime_t dt = datetime(dtText, dtQual), out{};
    intrvl_t iv = interval(invText, invQual);
    const int rc = dtaddinv(&dt, &iv, &out);
    if (rc != 0) {
        EXPECT_EQ(out.dt_dec.sign, DECPOSNULL) << "a failed sum leaves NULL";
        return "error " + std::to_string(rc);
    }
    return asText(out);
}

TEST(DatetimeArith, SumsAndDifferencesMatchPythonDatetime)
{
    const auto cases = oracleCases();
    // Without this floor a missing or cut-off case file would let the loop pass with little or
    // nothing tested.
    ASSERT_GT(cases.size(), 5000u);
    // Leading digits are fixed per kind of case: five day digits for ADD, four year digits for
    // ADDYM and eight day digits for the result of SUB, whose width shows in the padded text.
    const int day5ToSecond = TU_IENCODE(5, TU_DAY, TU_SECOND);
    const int year4ToMonth = TU_IENCODE(4, TU_YEAR, TU_MONTH);
    const int day8ToSecond = TU_IENCODE(8, TU_DAY, TU_SECOND);
    for (const ArithCase &c : cases) {
        if (c.kind == "ADD" || c.kind == "ADDYM") {
            const int qual = c.kind == "ADD" ? day5ToSecond : year4ToMonth;
            // An expected "-1267" becomes "error -1267", the form sumText returns. A first
            // character '-' can mark an error because the datetimes here start with a digit.
            const std::string expected = c.expected[0] == '-' ? "error " + c.expected : c.expected;
            ASSERT_EQ(sumText(c.a.c_str(), kYearToSecond, c.b.c_str(), qual), expected) << c.a << " + " << c.b;
            // Subtracting the negated interval is the same operation.
            dtime_t dt = datetime(c.a), out{};
            // The interval is read afresh because its sign is about to be changed in place.
            intrvl_t iv = interval(c.b, qual);
            // Sign 0 turns into 1 and any other sign into 0, so "3" days becomes -3 and
            // subtracting it must give the same text or error as adding 3.
            iv.in_dec.sign = iv.in_dec.sign == 0 ? 1 : 0;
            const int rc = dtsubinv(&dt, &iv, &out);
            ASSERT_EQ(rc == 0 ? asText(out) : "error " + std::to_string(rc), expected) << c.a << " - -(" << c.b << ")";
        } else if (c.kind == "SUB") {
            dtime_t a = datetime(c.a), b = datetime(c.b);
            intrvl_t out{};
            // dtsub produces its result in the qualifier it finds here, so this has to come before
            // the call.
            out.in_qual = static_cast<int16_t>(day8ToSecond);
            ASSERT_EQ(dtsub(&a, &b, &out), 0) << c.a << " - " << c.b;
            ASSERT_EQ(asText(out), c.expected) << c.a << " - " << c.b;
        }
    }
}

// Pins down that adding months never clamps to the month's end: 2024-01-31 plus one month is
// -1267, not 2024-02-29. Days carry normally, so 2024-03-31 minus 31 days is 2024-02-29.
TEST(DatetimeArith, SumEdgeCases)
{
    const int yearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
    const int monthToDay = TU_DTENCODE(TU_MONTH, TU_DAY);
    const int dayToDay = TU_DTENCODE(TU_DAY, TU_DAY);
    const int hourToMinute = TU_DTENCODE(TU_HOUR, TU_MINUTE);
    const int yearToF3 = TU_DTENCODE(TU_YEAR, TU_F3);
    // Without a year, 01-29 plus a month may be 02-29, but 12-31 plus a day has nowhere to carry.
    // HOUR TO MINUTE does not wrap either: 23:30 plus 0:30 fails. An interval with a field outside
    // the datetime's own, such as days or seconds against HOUR TO MINUTE, gives -1266. Past the
    // year 9999 a day step gives -1204 and a month step -1267.
    const struct {
        const char *dt;
        int dtQual;
        const char *in;
        int inQual;
        const char *result;
    } cases[] = {
        {"2024-01-31", yearToDay, "1", TU_IENCODE(2, TU_MONTH, TU_MONTH), "error -1267"},
        {"2024-01-31", yearToDay, "1", TU_IENCODE(2, TU_DAY, TU_DAY), "2024-02-01"},
        {"2024-12-15", yearToDay, "1-01", TU_IENCODE(4, TU_YEAR, TU_MONTH), "2026-01-15"},
        {"2024-02-29", yearToDay, "1-00", TU_IENCODE(4, TU_YEAR, TU_MONTH), "error -1267"},
        {"2024-02-29", yearToDay, "4-00", TU_IENCODE(4, TU_YEAR, TU_MONTH), "2028-02-29"},
        {"2024-03-31", yearToDay, "-1", TU_IENCODE(2, TU_MONTH, TU_MONTH), "error -1267"},
        {"2024-03-31", yearToDay, "-31", TU_IENCODE(2, TU_DAY, TU_DAY), "2024-02-29"},
        {"01-31", monthToDay, "1", TU_IENCODE(2, TU_MONTH, TU_MONTH), "error -1267"},
        {"01-29", monthToDay, "1", TU_IENCODE(2, TU_MONTH, TU_MONTH), "02-29"},
        {"12-31", monthToDay, "1", TU_IENCODE(2, TU_DAY, TU_DAY), "error -1267"},
        {"30", dayToDay, "1", TU_IENCODE(2, TU_DAY, TU_DAY), "31"},
        {"31", dayToDay, "1", TU_IENCODE(2, TU_DAY, TU_DAY), "error -1267"},
        {"23:30", hourToMinute, "0:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1267"},
        {"22:30", hourToMinute, "-23:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "error -1267"},
        {"22:30", hourToMinute, "1 00", TU_IENCODE(2, TU_DAY, TU_HOUR), "error -1266"},
        {"22:30", hourToMinute, "1", TU_IENCODE(2, TU_SECOND, TU_SECOND), "error -1266"},
        {"2024-05-06 23:59:59.999", yearToF3, "0.001", TU_IENCODE(2, TU_SECOND, TU_F3), "2024-05-07 00:00:00.000"},
        {"9999-12-31", yearToDay, "1", TU_IENCODE(2, TU_DAY, TU_DAY), "error -1204"},
        {"9999-12-15", yearToDay, "0-01", TU_IENCODE(4, TU_YEAR, TU_MONTH), "error -1267"},
        {"0001-01-01", yearToDay, "-1", TU_IENCODE(2, TU_DAY, TU_DAY), "error -1204"},
        {"2024-05-06", yearToDay, "99999", TU_IENCODE(5, TU_HOUR, TU_HOUR), "error -1266"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sumText(c.dt, c.dtQual, c.in, c.inQual), c.result) << c.dt << " + " << c.in;
}

TEST(DatetimeArith, NullOperandsGiveNullAndNoError)
{
    // out starts as a copy of a real value, so finding NULL in it later proves that dtaddinv wrote
    // it.
    dtime_t dt = datetime("2024-05-06 07:08:09"), out = dt;
    intrvl_t iv{};
    iv.in_qual = static_cast<int16_t>(TU_IENCODE(2, TU_DAY, TU_DAY));
    iv.in_dec.sign = DECPOSNULL;
    EXPECT_EQ(dtaddinv(&dt, &iv, &out), 0);
    EXPECT_EQ(out.dt_dec.sign, DECPOSNULL);
    // Subtraction must not leave a flipped sign in the caller's interval, which would turn its
    // NULL into a value.
    EXPECT_EQ(dtsubinv(&dt, &iv, &out), 0);
    EXPECT_EQ(iv.in_dec.sign, DECPOSNULL) << "the NULL interval is left as it was";
}

// The same two datetimes give "1 12:00:00" or 36 hours depending on the qualifier asked for: from
// noon on 28 February 2024 to midnight on 1 March is a day and a half, as 29 February lies
// between. Asking for YEAR TO MONTH from them is refused with -1266.
TEST(DatetimeArith, DifferencesChooseTheirQualifier)
{
    // Results are padded to the leading digits plus one place for the sign, so an eight-digit day
    // takes nine characters.
    const struct {
        const char *a, *b;
        int qual, outQual;
        const char *result;
    } cases[] = {
        {"2024-03-01 00:00:00", "2024-02-28 12:00:00", kYearToSecond, TU_IENCODE(8, TU_DAY, TU_SECOND),
         "        1 12:00:00"},
        {"2024-02-28 12:00:00", "2024-03-01 00:00:00", kYearToSecond, TU_IENCODE(8, TU_DAY, TU_SECOND),
         "       -1 12:00:00"},
        {"2024-03", "2023-05", TU_DTENCODE(TU_YEAR, TU_MONTH), TU_IENCODE(4, TU_YEAR, TU_MONTH), "    0-10"},
        {"10:15", "08:30", TU_DTENCODE(TU_HOUR, TU_MINUTE), TU_IENCODE(2, TU_HOUR, TU_MINUTE), "  1:45"},
        {"2024-03-01 00:00:00", "2024-02-28 12:00:00", kYearToSecond, TU_IENCODE(4, TU_HOUR, TU_HOUR), "   36"},
        {"2024-03-01 00:00:00", "2024-02-28 12:00:00", kYearToSecond, TU_IENCODE(4, TU_YEAR, TU_MONTH),
         "error -1266"},
    };
    for (const auto &c : cases) {
        dtime_t a = datetime(c.a, c.qual), b = datetime(c.b, c.qual);
        intrvl_t out{};
        out.in_qual = static_cast<int16_t>(c.outQual);
        const int rc = dtsub(&a, &b, &out);
        EXPECT_EQ(rc == 0 ? asText(out) : "error " + std::to_string(rc), c.result) << c.a << " - " << c.b;
    }
}

// Fields finer than the target are dropped, so 25:30 becomes 1 day 01 hour. As minutes it is 25 *
// 60 + 30 = 1530, which fits four digits but gives -1265 with two. A target ending in a coarser
// unit than the source starts with, such as hours to DAY, is refused with -1266, as is mixing
// months with days.
TEST(DatetimeArith, IntervalConversions)
{
    const struct {
        const char *in;
        int from, to;
        const char *result;
    } cases[] = {
        {"25:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), TU_IENCODE(2, TU_DAY, TU_HOUR), "  1 01"},
        {"25:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), TU_IENCODE(4, TU_MINUTE, TU_MINUTE), " 1530"},
        {"25:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), TU_IENCODE(2, TU_MINUTE, TU_MINUTE), "error -1265"},
        {"-25:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), TU_IENCODE(6, TU_SECOND, TU_F2), " -91800.00"},
        {"3-07", TU_IENCODE(2, TU_YEAR, TU_MONTH), TU_IENCODE(3, TU_MONTH, TU_MONTH), "  43"},
        {"3-07", TU_IENCODE(2, TU_YEAR, TU_MONTH), TU_IENCODE(2, TU_DAY, TU_DAY), "error -1266"},
        {"1 00:00:00.5", TU_IENCODE(2, TU_DAY, TU_F1), TU_IENCODE(2, TU_DAY, TU_DAY), "  1"},
        {"2", TU_IENCODE(2, TU_HOUR, TU_HOUR), TU_IENCODE(2, TU_DAY, TU_DAY), "error -1266"},
        {"5", TU_IENCODE(2, TU_MINUTE, TU_MINUTE), TU_IENCODE(2, TU_DAY, TU_DAY), "error -1266"},
    };
    for (const auto &c : cases) {
        intrvl_t src = interval(c.in, c.from), dst{};
        dst.in_qual = static_cast<int16_t>(c.to);
        const int rc = invextend(&src, &dst);
        EXPECT_EQ(rc == 0 ? asText(dst) : "error " + std::to_string(rc), c.result) << c.in;
    }
}

// The DAY TO SECOND value counts in seconds, 86400 + 7200 + 180 + 4 = 93784, and the YEAR TO MONTH
// one in months, 12 * 12 + 11 = 155.
TEST(DatetimeArith, IntervalsAsNumbersBothWays)
{
    const struct {
        const char *in;
        int qual;
        const char *number;
    } cases[] = {
        {"1 02:03:04", TU_IENCODE(2, TU_DAY, TU_SECOND), "93784"},
        {"-1 02:03:04.25", TU_IENCODE(2, TU_DAY, TU_F2), "-93784.25"},
        {".123", TU_ENCODE(3, TU_FRAC, TU_F3), "0.123"},
        {"12-11", TU_IENCODE(2, TU_YEAR, TU_MONTH), "155"},
    };
    for (const auto &c : cases) {
        intrvl_t iv = interval(c.in, c.qual);
        dec_t number;
        ASSERT_EQ(rinvtodec(&iv.in_dec, c.qual, &number), 0);
        dec_t expected;
        ASSERT_EQ(deccvasc(c.number, static_cast<int>(std::strlen(c.number)), &expected), 0);
        EXPECT_EQ(deccmp(&number, &expected), 0) << c.in;
        intrvl_t back{};
        // rdectoinv takes the qualifier as an argument and fills just the decimal; in_qual is set
        // here so that asText can write the value.
        back.in_qual = iv.in_qual;
        ASSERT_EQ(rdectoinv(&number, &back.in_dec, c.qual), 0);
        EXPECT_EQ(asText(back), asText(iv)) << c.in;
    }
    dec_t huge;
    deccvasc("1e12", 4, &huge);
    intrvl_t out{};
    EXPECT_EQ(rdectoinv(&huge, &out.in_dec, TU_IENCODE(9, TU_DAY, TU_DAY)), -1265);
    // out began as zero, so a NULL sign shows that the refused conversion wrote it.
    EXPECT_EQ(out.in_dec.sign, DECPOSNULL);
}

// The target qualifier decides what survives: 5 days / 2 is 2 in DAY TO DAY but "2 12" in DAY TO
// HOUR. 50 days * 3 = 150 exceeds two digits and gives -1265, and a zero divisor gives -1202. A
// minus sign is kept when the leading field is zero, as in -0:45.
TEST(DatetimeArith, IntervalTimesAndDividedByNumbers)
{
    const struct {
        const char *in;
        int from;
        double factor;
        bool divide;
        int to;
        const char *result;
    } cases[] = {
        {"5", TU_IENCODE(2, TU_DAY, TU_DAY), 2, true, TU_IENCODE(2, TU_DAY, TU_DAY), "  2"},
        {"5", TU_IENCODE(2, TU_DAY, TU_DAY), 2, true, TU_IENCODE(2, TU_DAY, TU_HOUR), "  2 12"},
        {"1:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), 3, false, TU_IENCODE(2, TU_HOUR, TU_MINUTE), "  4:30"},
        {"-1:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), 0.5, false, TU_IENCODE(2, TU_HOUR, TU_MINUTE), " -0:45"},
        {"50", TU_IENCODE(2, TU_DAY, TU_DAY), 3, false, TU_IENCODE(2, TU_DAY, TU_DAY), "error -1265"},
        {"5", TU_IENCODE(2, TU_DAY, TU_DAY), 0, true, TU_IENCODE(2, TU_DAY, TU_DAY), "error -1202"},
    };
    for (const auto &c : cases) {
        intrvl_t in = interval(c.in, c.from), out{};
        out.in_qual = static_cast<int16_t>(c.to);
        const int rc = c.divide ? invdivdbl(&in, c.factor, &out) : invmuldbl(&in, c.factor, &out);
        EXPECT_EQ(rc == 0 ? asText(out) : "error " + std::to_string(rc), c.result) << c.in << " " << c.factor;
    }
}

// Operands may differ in qualifier as long as both are day-time or both year-month: 1 day over 30
// minutes is 48, and -36 months over 6 is -6.
TEST(DatetimeArith, IntervalRatios)
{
    const struct {
        const char *a;
        int qa;
        const char *b;
        int qb;
        double ratio;
    } cases[] = {
        {"1:30", TU_IENCODE(2, TU_HOUR, TU_MINUTE), "0:45", TU_IENCODE(2, TU_HOUR, TU_MINUTE), 2.0},
        {"1 00", TU_IENCODE(2, TU_DAY, TU_HOUR), "30", TU_IENCODE(2, TU_MINUTE, TU_MINUTE), 48.0},
        {"-3-00", TU_IENCODE(2, TU_YEAR, TU_MONTH), "6", TU_IENCODE(2, TU_MONTH, TU_MONTH), -6.0},
    };
    for (const auto &c : cases) {
        intrvl_t a = interval(c.a, c.qa), b = interval(c.b, c.qb);
        double ratio = 0;
        ASSERT_EQ(invdivinv(&a, &b, &ratio), 0) << c.a << " / " << c.b;
        EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.a << " / " << c.b;
    }
    // A year has no fixed number of days, so a ratio across the two kinds is an error.
    intrvl_t ym = interval("1-00", TU_IENCODE(2, TU_YEAR, TU_MONTH)), dt = interval("1", TU_IENCODE(2, TU_DAY, TU_DAY));
    double ratio = 0;
    EXPECT_EQ(invdivinv(&ym, &dt, &ratio), -1268);
}

} // namespace
