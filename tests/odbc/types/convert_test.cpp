// Column values into C types: range and cast errors, fractional truncation, text cut into buffers and
// delivered in pieces, dates and times, NULLs, and the numeric structure.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "datetime.h"
#include "decimal.h"
#include "odbc/handles/handles.h"
#include "odbc/types/convert.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbc::ColumnValue;

// Builds column values by hand and converts them straight through odbc::convertToC, with no
// statement or server data involved. The builders fill a ColumnValue as a column of that type
// would carry it; the Convert fixture's run() hands it to the conversion with a prepared target,
// and the tests then look at the return code, the SQLSTATE, the length and the bytes. Results are
// the ODBC return codes as numbers: 0 success, 1 success with information, -1 error, 100 no data.
// State and buffer belong to the latest run(), so they must be checked before the next one.
ColumnValue integerValue(int32_t n)
{
    ColumnValue v;
    v.type = SQLT_INTEGER;
    v.value.v_int = n;
    return v;
}

ColumnValue decimalValue(const char *text, int precision, int scale)
{
    ColumnValue v;
    v.type = SQLT_DECIMAL;
    // Precision goes in the high byte and scale in the low one: DECIMAL(12,2) is 12 * 256 + 2 =
    // 3074. The scale decides the digits printed later, as when "-0.5" with scale 2 becomes
    // "-0.50".
    v.length_word = precision * 256 + scale;
    deccvasc(text, static_cast<int>(std::strlen(text)), &v.value.v_dec);
    return v;
}

ColumnValue textValue(const char *text, int16_t type = SQLT_VARCHAR)
{
    ColumnValue v;
    v.type = type;
    // A plain C string carries no length, so the value ends at its first zero byte; binary test
    // data must not contain one.
    v.bytes = text;
    return v;
}

ColumnValue floatValue(double x)
{
    ColumnValue v;
    v.type = SQLT_FLOAT;
    v.value.v_double = x;
    return v;
}

ColumnValue dateValue(int y, int m, int d)
{
    ColumnValue v;
    v.type = SQLT_DATE;
    // rmdyjul takes month, day, year in that order, and gives the day number that a DATE holds as
    // an integer.
    int16_t mdy[3] = {static_cast<int16_t>(m), static_cast<int16_t>(d), static_cast<int16_t>(y)};
    rmdyjul(mdy, &v.value.v_int);
    return v;
}

ColumnValue datetimeValue(const char *text)
{
    ColumnValue v;
    v.type = SQLT_DATETIME;
    dtime_t dt{};
    // The qualifier has to be set before dtcvasc, which reads the text by it: year down to three
    // digits of a fraction.
    dt.dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F3));
    dtcvasc(text, &dt);
    // The qualifier is given both as the column's length word and beside the decimal digits of the
    // value.
    v.length_word = dt.dt_qual;
    v.value.v_prec = dt.dt_qual;
    v.value.v_dec = dt.dt_dec;
    return v;
}

class Convert : public ::testing::Test {
protected:
    // Converts v into a buffer of c_type and room bytes: the result, the buffer and the length.
    int16_t run(const ColumnValue &v, int16_t c_type, SQLLEN room = 64, odbc::PieceState *piece = nullptr)
    {
        // A recognisable filler keeps an earlier result from passing for a new one, and shows a
        // missing terminator, since no byte of it is zero.
        std::memset(buffer_, 0x7f, sizeof buffer_);
        // Neither a real length nor SQL_NULL_DATA (-1), so a length left unwritten fails the
        // comparison.
        length_ = -99;
        odbc::CTarget t;
        t.c_type = c_type;
        t.data = buffer_;
        // The room is what the conversion is told, not the size of buffer_, which is 128 bytes.
        // Tests pass small values here to force a cut; a larger one than 128 would let the
        // conversion write past the array.
        t.room = room;
        t.length = &length_;
        // Length and indicator share one variable, so a NULL shows up in length_ as SQL_NULL_DATA.
        t.indicator = &length_;
        // Matters for SQL_C_NUMERIC: -123.456 comes out as 12345 with scale 2.
        t.scale = 2;
        // Without this, a SQLSTATE left by an earlier run would be read by state() after a
        // success, where the tests expect an empty one.
        odbc::clearDiagnostics(handle());
        int32_t word = 0;
        return odbc::convertToC(handle(), odbc::codeSetsOf(handle()), odbc::kFormUcs2, v, t, piece, word);
    }
    // The conversion posts its diagnostics on a handle; the connection serves, as its handle is
    // the driver's own block and state() can read it back through the ODBC calls.
    odbc::HandleHeader *handle() { return static_cast<odbc::HandleHeader *>(c_.dbc); }
    std::string state() { return odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc); }
    template <typename T>
    T as() const
    {
        // Copied rather than cast, because a byte array need not be aligned for T.
        T value;
        std::memcpy(&value, buffer_, sizeof value);
        return value;
    }

    odbctest::Connection c_;
    unsigned char buffer_[128];
    SQLLEN length_ = 0;
};

struct IntegerCase {
    const char *what;
    ColumnValue value;
    int16_t c_type;
    int16_t result;
    const char *state;
    // Compared only when result is not negative. An unsigned 64-bit value is given as the signed
    // number with the same bits.
    int64_t expected;
};

TEST_F(Convert, NumbersIntoIntegerTypes)
{
    // The rows sit on both sides of each limit. 70000 is above 32767, so a short gives 22003;
    // 12.75 becomes 12 and -3.5 becomes -3, cut toward zero with 01S07. 9223372036854775807 fits a
    // signed bigint while one more does not, and 18446744073709551615 fills an unsigned one, which
    // reads back as -1.
    const IntegerCase cases[] = {
        {"integer into long", integerValue(70000), SQL_C_SLONG, 0, "", 70000},
        {"integer beyond a short", integerValue(70000), SQL_C_SSHORT, -1, "22003", 0},
        {"negative into unsigned", integerValue(-5), SQL_C_USHORT, -1, "22003", 0},
        {"tinyint edge", integerValue(-128), SQL_C_STINYINT, 0, "", -128},
        {"decimal with a fraction", decimalValue("12.75", 12, 2), SQL_C_SLONG, 1, "01S07", 12},
        {"negative decimal", decimalValue("-3.5", 5, 1), SQL_C_SBIGINT, 1, "01S07", -3},
        {"whole decimal", decimalValue("1234567890123", 15, 0), SQL_C_SBIGINT, 0, "", 1234567890123},
        {"float", floatValue(2.0), SQL_C_SSHORT, 0, "", 2},
        {"huge float", floatValue(1e30), SQL_C_SBIGINT, -1, "22003", 0},
        {"float beyond every decimal", floatValue(1e200), SQL_C_SLONG, -1, "22003", 0},
        {"decimal beyond an unsigned bigint", decimalValue("10000000000000000000000", 23, 0), SQL_C_UBIGINT, -1,
         "22003", 0},
        {"two to the 63rd into a signed bigint", decimalValue("9223372036854775808", 19, 0), SQL_C_SBIGINT, -1,
         "22003", 0},
        {"largest unsigned bigint", decimalValue("18446744073709551615", 20, 0), SQL_C_UBIGINT, 0, "", -1},
        {"largest signed bigint", decimalValue("9223372036854775807", 19, 0), SQL_C_SBIGINT, 0, "", INT64_MAX},
        {"smallest signed bigint", decimalValue("-9223372036854775808", 19, 0), SQL_C_SBIGINT, 0, "", INT64_MIN},
        {"below the smallest signed bigint", decimalValue("-9223372036854775809", 19, 0), SQL_C_SBIGINT, -1, "22003",
         0},
        {"text with blanks", textValue("  42 "), SQL_C_SLONG, 0, "", 42},
        {"text not a number", textValue("4x"), SQL_C_SLONG, -1, "22018", 0},
        {"date", dateValue(2024, 2, 29), SQL_C_SLONG, -1, "07006", 0},
    };
    for (const IntegerCase &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(run(k.value, k.c_type), k.result);
        EXPECT_EQ(state(), k.state);
        // After an error the buffer holds no value to compare.
        if (k.result < 0)
            continue;
        // The value must be read at the width of its C type, since the bytes beyond it are still
        // filler. The default serves both bigint types; the one SQL_C_USHORT row is an error and
        // has already been skipped.
        switch (k.c_type) {
        case SQL_C_SLONG: EXPECT_EQ(as<int32_t>(), k.expected); break;
        case SQL_C_SSHORT: EXPECT_EQ(as<int16_t>(), k.expected); break;
        case SQL_C_STINYINT: EXPECT_EQ(as<int8_t>(), k.expected); break;
        default: EXPECT_EQ(as<int64_t>(), k.expected); break;
        }
    }
}

TEST_F(Convert, TextIsCutAndDeliveredInPieces)
{
    // Three bytes hold two characters and the terminator. The length still reports the whole text,
    // 5, which is how a caller learns how much room it needs.
    ASSERT_EQ(run(textValue("hello"), SQL_C_CHAR, 3), 1);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer_), "he");
    EXPECT_EQ(length_, 5);
    EXPECT_EQ(state(), "01004");
    // Pieces: each call goes on where the last stopped and tells what is left; then no data.
    odbc::PieceState piece;
    const std::string whole = "abcdefgh";
    std::string got;
    // A room of 4 takes three characters a call, so "abc", "def" and "gh" arrive with 8, 5 and 2
    // characters left before each call. The last piece fits and returns 0 instead of 1.
    const SQLLEN lefts[] = {8, 5, 2};
    const int16_t results[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        // The same value is passed every time; the position is remembered in piece alone, so one
        // PieceState must stay with one column value.
        EXPECT_EQ(run(textValue(whole.c_str(), SQLT_TEXT), SQL_C_CHAR, 4, &piece), results[i]) << i;
        EXPECT_EQ(length_, lefts[i]) << i;
        got += reinterpret_cast<char *>(buffer_);
    }
    EXPECT_EQ(got, whole);
    // The text was used up by the third call, so a fourth gives SQL_NO_DATA (100) rather than an
    // empty string.
    EXPECT_EQ(run(textValue(whole.c_str(), SQLT_TEXT), SQL_C_CHAR, 4, &piece), 100);
    // Wide pieces keep whole characters: a room of 5 bytes holds one UCS-2 character and the terminator.
    odbc::PieceState wide;
    EXPECT_EQ(run(textValue("xyz"), SQL_C_WCHAR, 5, &wide), 1);
    // Lengths of wide text count bytes, not characters: three characters are 6.
    EXPECT_EQ(length_, 6);
    EXPECT_EQ(as<uint16_t>(), u'x');
    // Binary: no terminator.
    EXPECT_EQ(run(textValue("\x01\x02\x03", SQLT_BYTE), SQL_C_BINARY, 3), 0);
    EXPECT_EQ(length_, 3);
    EXPECT_EQ(buffer_[2], 3);
    // A fixed-length value goes whole in one call: the next call for the column has no data.
    odbc::PieceState fixed;
    EXPECT_EQ(run(integerValue(7), SQL_C_SLONG, 4, &fixed), 0);
    EXPECT_EQ(run(integerValue(7), SQL_C_SLONG, 4, &fixed), 100);
    // Numbers and dates as text.
    EXPECT_EQ(run(decimalValue("-0.5", 5, 2), SQL_C_CHAR), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer_), "-0.50");
    EXPECT_EQ(run(floatValue(0.1), SQL_C_CHAR), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer_), "0.1");
    EXPECT_EQ(run(dateValue(2024, 2, 29), SQL_C_CHAR), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer_), "2024-02-29");
}

// One value after another into the same kinds of targets: each arrives whole and alone, whatever the
// longer value converted before it left behind, and dates keep their zero-padded fields.
TEST_F(Convert, EachValueArrivesAloneAfterLongerOnes)
{
    struct Case {
        const char *what;
        ColumnValue value;
        int16_t c_type;
        std::u16string wide;  // expected text, read as UCS-2 for SQL_C_WCHAR and as ASCII for SQL_C_CHAR
    };
    // The order is part of the test: a long value comes before shorter ones of the same target
    // type. run() refills the buffer each time, so a leftover found here would come from the
    // conversion's side. The decimals also show the scale filling up, "7" giving "7.00".
    const Case cases[] = {
        {"long text", textValue("longer than the next ones"), SQL_C_WCHAR, u"longer than the next ones"},
        {"short text", textValue("ab"), SQL_C_WCHAR, u"ab"},
        {"empty text", textValue(""), SQL_C_WCHAR, u""},
        {"long decimal", decimalValue("-12345678901234.25", 16, 2), SQL_C_CHAR, u"-12345678901234.25"},
        {"short decimal", decimalValue("7", 3, 2), SQL_C_CHAR, u"7.00"},
        {"first year", dateValue(1, 1, 1), SQL_C_CHAR, u"0001-01-01"},
        {"three-digit year", dateValue(999, 12, 31), SQL_C_WCHAR, u"0999-12-31"},
        {"last year", dateValue(9999, 12, 31), SQL_C_CHAR, u"9999-12-31"},
        {"integer", integerValue(-2147483647), SQL_C_CHAR, u"-2147483647"},
        {"small integer", integerValue(5), SQL_C_WCHAR, u"5"},
    };
    for (const Case &c : cases) {
        ASSERT_GE(run(c.value, c.c_type), 0) << c.what;
        std::u16string got;
        if (c.c_type == SQL_C_WCHAR) {
            EXPECT_EQ(length_, static_cast<SQLLEN>(2 * c.wide.size())) << c.what;
            // Bounded by the buffer, so a missing terminator ends in a failed comparison and not
            // in a read past the array.
            for (size_t i = 0; i < sizeof buffer_ / 2; ++i) {
                uint16_t unit;
                std::memcpy(&unit, buffer_ + 2 * i, 2);
                if (unit == 0)
                    break;
                got += static_cast<char16_t>(unit);
            }
        } else {
            EXPECT_EQ(length_, static_cast<SQLLEN>(c.wide.size())) << c.what;
            for (const char *p = reinterpret_cast<char *>(buffer_); *p != '\0'; ++p)
                got += static_cast<char16_t>(*p);
        }
        EXPECT_TRUE(got == c.wide) << c.what;
    }
}

// A number into SQL_C_BINARY is the bytes of its column's binary form; a buffer that cannot hold them
// all is 22003, and what is no number stays refused.
TEST_F(Convert, NumbersIntoBinaryAreTheirColumnsBinaryForm)
{
    ASSERT_EQ(run(integerValue(-7), SQL_C_BINARY), 0);
    EXPECT_EQ(length_, 4);
    EXPECT_EQ(as<int32_t>(), -7);
    ASSERT_EQ(run(floatValue(0.25), SQL_C_BINARY), 0);
    EXPECT_EQ(length_, 8);
    EXPECT_EQ(as<double>(), 0.25);
    ASSERT_EQ(run(decimalValue("-12.34", 6, 2), SQL_C_BINARY), 0);
    EXPECT_EQ(length_, static_cast<SQLLEN>(sizeof(SQL_NUMERIC_STRUCT)));
    const auto numeric = as<SQL_NUMERIC_STRUCT>();
    EXPECT_EQ(numeric.precision, 6);
    EXPECT_EQ(numeric.scale, 2);
    // In SQL_NUMERIC_STRUCT a sign of 0 means negative and 1 positive.
    EXPECT_EQ(numeric.sign, 0);
    // The digits are one integer without the point, lowest byte first: 210 + 4 * 256 = 1234, which
    // with scale 2 is 12.34.
    EXPECT_EQ(numeric.val[0] | numeric.val[1] << 8, 1234);
    // Three bytes cannot hold a four-byte integer, and a part of one would be meaningless, so this
    // is an error and not a truncation.
    EXPECT_EQ(run(integerValue(1), SQL_C_BINARY, 3), -1);
    EXPECT_EQ(state(), "22003");
    EXPECT_EQ(run(dateValue(2024, 2, 29), SQL_C_BINARY), -1);
    EXPECT_EQ(state(), "07006");
}

// Only fractional digits of a number, or the fraction of a second of a date, are cut with 01004; a buffer
// too short for the rest is out of range.
TEST_F(Convert, NumbersAndDatesIntoShortCharacterBuffers)
{
    // Each room counts the terminator. "123456" needs 7 bytes; "-12.75" in 5 keeps "-12." and
    // loses only fraction digits; "-12.5" in 3 would lose a whole digit and fails. 1e30 cut to
    // four characters would lose its exponent. The timestamp up to its point is 20 characters, so
    // 21 bytes lose just the fraction, while 19 would cut into the seconds.
    struct Case {
        const char *what;
        ColumnValue value;
        int16_t c_type;
        SQLLEN room;
        int16_t result;
        const char *state;
        const char *text;  // narrow results
    } cases[] = {
        {"whole digits cut", integerValue(123456), SQL_C_CHAR, 4, -1, "22003", nullptr},
        {"whole digits just fit", integerValue(123456), SQL_C_CHAR, 7, 0, "", "123456"},
        {"sign and whole digits", decimalValue("-12.5", 4, 1), SQL_C_CHAR, 3, -1, "22003", nullptr},
        {"fraction cut", decimalValue("-12.75", 4, 2), SQL_C_CHAR, 5, 1, "01004", "-12."},
        {"real in exponent form", floatValue(1e30), SQL_C_CHAR, 5, -1, "22003", nullptr},
        {"wide whole digits", integerValue(123456), SQL_C_WCHAR, 10, -1, "22003", nullptr},
        {"date cut", dateValue(2024, 2, 29), SQL_C_CHAR, 10, -1, "22003", nullptr},
        {"fraction of a second cut", datetimeValue("2001-02-03 04:05:06.789"), SQL_C_CHAR, 21, 1, "01004",
         "2001-02-03 04:05:06."},
        {"seconds cut", datetimeValue("2001-02-03 04:05:06.789"), SQL_C_CHAR, 19, -1, "22003", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(run(k.value, k.c_type, k.room), k.result);
        EXPECT_EQ(state(), k.state);
        if (k.text != nullptr) {
            EXPECT_STREQ(reinterpret_cast<char *>(buffer_), k.text);
        }
    }
}

TEST_F(Convert, DatesAndTimes)
{
    ASSERT_EQ(run(dateValue(1999, 12, 31), SQL_C_TYPE_DATE), 0);
    auto date = as<SQL_DATE_STRUCT>();
    EXPECT_EQ(date.year, 1999);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 31);
    ASSERT_EQ(run(datetimeValue("2001-02-03 04:05:06.789"), SQL_C_TYPE_TIMESTAMP), 0);
    auto stamp = as<SQL_TIMESTAMP_STRUCT>();
    EXPECT_EQ(stamp.year, 2001);
    EXPECT_EQ(stamp.second, 6);
    // The fraction counts billionths of a second, so .789 is 789000000.
    EXPECT_EQ(stamp.fraction, 789000000u);
    // A timestamp into a date drops its time with a warning; into a time, its fraction.
    EXPECT_EQ(run(datetimeValue("2001-02-03 04:05:06.789"), SQL_C_TYPE_DATE), 1);
    EXPECT_EQ(state(), "01S07");
    // A fraction of zero loses nothing, hence 0 and no warning.
    EXPECT_EQ(run(datetimeValue("2001-02-03 04:05:06.000"), SQL_C_TYPE_TIME), 0);
    EXPECT_EQ(as<SQL_TIME_STRUCT>().hour, 4);
    // The pair of types is refused here with 07006 whatever the value; text below is an allowed
    // source, so a day that does not exist fails on its value with 22007.
    EXPECT_EQ(run(dateValue(2001, 2, 3), SQL_C_TYPE_TIME), -1);
    EXPECT_EQ(state(), "07006");
    EXPECT_EQ(run(textValue("2024-02-30"), SQL_C_TYPE_DATE), -1);
    EXPECT_EQ(state(), "22007");
    EXPECT_EQ(run(textValue(" 2024-02-29 "), SQL_C_TYPE_DATE), 0);
    EXPECT_EQ(as<SQL_DATE_STRUCT>().day, 29);
}

TEST_F(Convert, NullsBitsAndNumericStructures)
{
    ColumnValue null = integerValue(0);
    null.null = true;
    EXPECT_EQ(run(null, SQL_C_SLONG), 0);
    EXPECT_EQ(length_, SQL_NULL_DATA);
    // Calls the conversion directly because run() always supplies a length and an indicator. With
    // neither set there is nowhere to report the NULL, which is 22002.
    odbc::CTarget bare;
    bare.c_type = SQL_C_SLONG;
    bare.data = buffer_;
    int32_t word = 0;
    odbc::clearDiagnostics(handle());
    EXPECT_EQ(odbc::convertToC(handle(), odbc::codeSetsOf(handle()), odbc::kFormUcs2, null, bare, nullptr, word), -1);
    EXPECT_EQ(state(), "22002");
    // A bit takes 1.5 as 1 with its fraction cut, but 2 is out of range.
    EXPECT_EQ(run(decimalValue("1.5", 3, 1), SQL_C_BIT), 1);
    EXPECT_EQ(buffer_[0], 1);
    EXPECT_EQ(run(integerValue(2), SQL_C_BIT), -1);
    EXPECT_EQ(state(), "22003");
    // Scale 2 drops the last digit, so the result is 1 and the stored integer is 57 + 48 * 256 =
    // 12345.
    ASSERT_EQ(run(decimalValue("-123.456", 6, 3), SQL_C_NUMERIC), 1);
    auto n = as<SQL_NUMERIC_STRUCT>();
    EXPECT_EQ(n.sign, 0);
    EXPECT_EQ(n.scale, 2);
    EXPECT_EQ(n.val[0] | (n.val[1] << 8), 12345);
    EXPECT_EQ(run(textValue("12"), SQL_C_DOUBLE), 0);
    EXPECT_EQ(as<double>(), 12.0);
    // 1e300 is a valid double but far beyond the largest float, about 3.4e38.
    EXPECT_EQ(run(floatValue(1e300), SQL_C_FLOAT), -1);
    EXPECT_EQ(state(), "22003");
}

}  // namespace
