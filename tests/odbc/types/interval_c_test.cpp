// INTERVAL values and ODBC's interval C types: the display text read into a count, the count spread over
// each interval type's fields, the structure written as a parameter's text, the column's type name, and
// the whole road through the linked-in driver against the engine.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

#include "tests/odbc/clients_fixture.h"
#include "datetime.h"
#include "odbc/types/interval_c.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::LinkedDriver;

// Checks interval conversion first through the conversion functions alone, then through ODBC
// calls. The first test turns text and a qualifier into an odbc::IntervalCount and spreads that
// count over an SQL_INTERVAL_STRUCT, so each case covers both steps. The second goes the other
// way, from structure to text and from qualifier to type name. The last binds two structures as
// parameters, inserts them and reads the columns back with SQLGetData, once in a different
// interval type. The three qualifiers here serve the first two tests.
constexpr int32_t dayToSecond = TU_IENCODE(3, TU_DAY, TU_SECOND);
constexpr int32_t hourToFraction = TU_IENCODE(2, TU_HOUR, TU_F3);
constexpr int32_t yearToMonth = TU_IENCODE(4, TU_YEAR, TU_MONTH);

TEST(IntervalCTypes, TextIsSpreadOverTheFieldsOfEachType)
{
    const struct {
        const char *text;
        int32_t qualifier;
        SQLSMALLINT c_type;
        // With 1 the structure is still filled: five days, 10:20:30 as hour to minute gives 5 * 24
        // + 10 = 130 hours and 20 minutes, and the 30 seconds are lost.
        int spread;  // 0 whole, 1 lower fields cut, -1 no conversion
        // The slots mean year and month for the year-month types, and day, hour, minute, second
        // and fraction for the others. The leading field takes in all larger units: 5 days
        // 10:20:30 as seconds is 432000 + 36000 + 1200 + 30 = 469230, and 2007-03 as months is
        // 2007 * 12 + 3 = 24087. The fraction counts millionths, so .250 is 250000.
        SQLUINTEGER fields[5];
        bool negative;
    } cases[] = {
        {"  5 10:20:30", dayToSecond, SQL_C_INTERVAL_DAY_TO_SECOND, 0, {5, 10, 20, 30, 0}, false},
        {"  5 10:20:30", dayToSecond, SQL_C_INTERVAL_HOUR_TO_MINUTE, 1, {0, 130, 20, 0, 0}, false},
        {"  5 10:20:30", dayToSecond, SQL_C_INTERVAL_SECOND, 0, {0, 0, 0, 469230, 0}, false},
        {" -1 00:00:01", dayToSecond, SQL_C_INTERVAL_DAY, 1, {1, 0, 0, 0, 0}, true},
        {"10:00:01.250", hourToFraction, SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, {0, 0, 600, 1, 250000}, false},
        {"2007-03", yearToMonth, SQL_C_INTERVAL_YEAR_TO_MONTH, 0, {2007, 3, 0, 0, 0}, false},
        {"2007-03", yearToMonth, SQL_C_INTERVAL_MONTH, 0, {0, 24087, 0, 0, 0}, false},
        {"-1-11", yearToMonth, SQL_C_INTERVAL_YEAR, 1, {1, 0, 0, 0, 0}, true},
        {"2007-03", yearToMonth, SQL_C_INTERVAL_DAY, -1, {}, false},
        {"  5 10:20:30", dayToSecond, SQL_C_INTERVAL_YEAR_TO_MONTH, -1, {}, false},
    };
    for (const auto &c : cases) {
        odbc::IntervalCount count;
        ASSERT_TRUE(odbc::intervalCountOfText(c.text, c.qualifier, count)) << c.text;
        SQL_INTERVAL_STRUCT v{};
        EXPECT_EQ(odbc::intervalStructOfCount(count, c.c_type, v), c.spread) << c.text << " " << c.c_type;
        // Without a conversion there are no fields to compare; the return value is the whole
        // result.
        if (c.spread < 0)
            continue;
        // ODBC numbers the C interval types from 101 and the SQLINTERVAL values from 1 in the same
        // order, so the difference is 100 for each.
        EXPECT_EQ(v.interval_type, c.c_type - 100);
        // The sign stands apart from the fields, which are unsigned: -1-11 as years gives year 1
        // with the sign set.
        EXPECT_EQ(v.interval_sign, c.negative ? SQL_TRUE : SQL_FALSE) << c.text;
        // intval is a union, so the type decides which member may be read.
        if (c.c_type == SQL_C_INTERVAL_YEAR || c.c_type == SQL_C_INTERVAL_MONTH ||
            c.c_type == SQL_C_INTERVAL_YEAR_TO_MONTH) {
            EXPECT_EQ(v.intval.year_month.year, c.fields[0]) << c.text;
            EXPECT_EQ(v.intval.year_month.month, c.fields[1]) << c.text;
        } else {
            const SQL_DAY_SECOND_STRUCT &d = v.intval.day_second;
            EXPECT_EQ((std::vector<SQLUINTEGER>{d.day, d.hour, d.minute, d.second, d.fraction}),
                      (std::vector<SQLUINTEGER>(c.fields, c.fields + 5)))
                << c.text << " " << c.c_type;
        }
    }
    odbc::IntervalCount count;
    // The text that starts with '2' is tried as year to month, where its third field is one too
    // many; the others are tried as day to second.
    for (const char *bad : {"", "x", "5 10:20:30:40:50", "2007-03-04"})
        EXPECT_FALSE(odbc::intervalCountOfText(bad, bad[0] == '2' ? yearToMonth : dayToSecond, count)) << bad;
}

TEST(IntervalCTypes, StructuresBecomeTheServersTextAndColumnsNameTheirQualifier)
{
    SQL_INTERVAL_STRUCT v{};
    v.interval_type = SQL_IS_DAY_TO_SECOND;
    v.interval_sign = SQL_TRUE;
    // The days are written without padding, hours to seconds with two digits and the fraction with
    // six, so 500000 becomes .500000.
    v.intval.day_second = {3, 4, 5, 6, 500000};
    std::string text;
    ASSERT_TRUE(odbc::textOfIntervalStruct(v, text));
    EXPECT_EQ(text, "-3 04:05:06.500000");
    v.interval_type = SQL_IS_YEAR_TO_MONTH;
    // The structure is used again, so the sign set for the first value has to be cleared.
    v.interval_sign = SQL_FALSE;
    v.intval.year_month = {12, 7};
    ASSERT_TRUE(odbc::textOfIntervalStruct(v, text));
    EXPECT_EQ(text, "12-7");
    // ODBC's interval types end at 13, SQL_IS_MINUTE_TO_SECOND; 14 is the first value beyond them
    // and has to be refused.
    v.interval_type = static_cast<SQLINTERVAL>(14);
    EXPECT_FALSE(odbc::textOfIntervalStruct(v, text));

    EXPECT_EQ(odbc::intervalTypeName(dayToSecond), "INTERVAL DAY(3) TO SECOND");
    EXPECT_EQ(odbc::intervalTypeName(hourToFraction), "INTERVAL HOUR(2) TO FRACTION(3)");
    // The digits of a leading field are named when the qualifier has some; with 0 the leading
    // FRACTION stands bare, while the closing one shows its 5.
    EXPECT_EQ(odbc::intervalTypeName(TU_IENCODE(0, TU_FRAC, TU_F5)), "INTERVAL FRACTION TO FRACTION(5)");
    EXPECT_EQ(odbc::intervalTypeName(yearToMonth), "INTERVAL YEAR(4) TO MONTH");
}

TEST_F(LinkedDriver, IntervalColumnsAndParametersTakeTheIntervalCTypes)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    // The result is ignored, because the table need not exist yet.
    SQLExecDirect(s, (SQLCHAR *)"drop table spans", SQL_NTS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"create table spans (d interval day(3) to second, y interval year to month)",
                            SQL_NTS),
              SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    // Zeroing leaves interval_sign at SQL_FALSE, so the first value is positive without being
    // told.
    SQL_INTERVAL_STRUCT in[2] = {};
    in[0].interval_type = SQL_IS_DAY_TO_SECOND;
    in[0].intval.day_second = {12, 1, 2, 3, 0};
    in[1].interval_type = SQL_IS_YEAR_TO_MONTH;
    in[1].interval_sign = SQL_TRUE;
    in[1].intval.year_month = {2, 6};
    // Binding stores the address; the structure is read when the statement is executed, so in must
    // stay alive and unchanged until the insert.
    ASSERT_EQ(SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, 12, 0,
                               &in[0], sizeof in[0], nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_INTERVAL_YEAR_TO_MONTH, SQL_INTERVAL_YEAR_TO_MONTH, 6, 0,
                               &in[1], sizeof in[1], nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"insert into spans values (?, ?)", SQL_NTS), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    // Drops the bindings to in before the same handle runs a select that has no parameters.
    ASSERT_EQ(SQLFreeStmt(s, SQL_RESET_PARAMS), SQL_SUCCESS);

    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"select d, y from spans", SQL_NTS), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    char name[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLColAttribute(s, 1, SQL_DESC_TYPE_NAME, name, sizeof name, &length, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(name, "INTERVAL DAY(3) TO SECOND");
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    SQL_INTERVAL_STRUCT out{};
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(s, 1, SQL_C_INTERVAL_DAY_TO_SECOND, &out, sizeof out, &ind), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    // A fixed-size C type reports the size of its structure, not the length of the value's text.
    EXPECT_EQ(ind, static_cast<SQLLEN>(sizeof out));
    EXPECT_EQ(out.intval.day_second.day, 12u);
    EXPECT_EQ(out.intval.day_second.second, 3u);
    // The inserted -(2-6) comes back as one field: 2 * 12 + 6 = 30 months with the sign set.
    ASSERT_EQ(SQLGetData(s, 2, SQL_C_INTERVAL_MONTH, &out, sizeof out, &ind), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_STMT, s);
    EXPECT_EQ(out.interval_sign, SQL_TRUE);
    EXPECT_EQ(out.intval.year_month.month, 30u);
    // A day-to-second value has no year-month form.
    EXPECT_EQ(SQLGetData(s, 1, SQL_C_INTERVAL_YEAR, &out, sizeof out, &ind), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "07006");
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

}  // namespace
