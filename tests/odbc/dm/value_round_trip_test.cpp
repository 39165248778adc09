// Values of every column kind inserted and read back as text through unixODBC's driver manager, over the
// engine's TCP listener: the edges of DECIMAL's precisions and scales, MONEY and floating DECIMAL, the
// integer kinds' extremes and NULL, CHAR and VARCHAR texts, DATE limits, floats, DATETIME and INTERVAL,
// computed select-list values, and rows many enough that a fetch takes several replies.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "statement_fixture.h"

namespace {

// Creates tables, inserts values written as SQL literals and compares what a select returns with
// an expected text. The texts() helper runs one query on a fresh statement and turns each outcome,
// be it a value, a NULL or a failure, into a string, so a test compares whole result columns with
// one vector. One test covers single stored values, one covers expressions and aggregates over a
// small table, and one reads 1500 wide rows. Rows are read back by an ordering column wherever
// several are expected.
class ValueRoundTrip : public odbctest::Statements {
protected:
    // The first column of each row of sql as SQLGetData's text, "NULL" for a NULL, or the SQLSTATE of
    // a failure as "error <state>".
    std::vector<std::string> texts(const std::string &sql)
    {
        freshStatement();
        std::vector<std::string> out;
        // A failure becomes a one-element vector, so the caller's comparison prints the SQLSTATE
        // instead of an empty result.
        if (direct(sql) != SQL_SUCCESS)
            return {"error " + state()};
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt_);
            if (rc == SQL_NO_DATA)
                break;
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
                return {"error " + state()};
            char text[512] = {};
            SQLLEN length = 0;
            // The buffer must stay longer than the longest value read. The widest here is a
            // char(250). A value that does not fit would be cut with SQL_SUCCESS_WITH_INFO, which
            // this test for SQL_ERROR lets through.
            if (SQLGetData(stmt_, 1, SQL_C_CHAR, text, sizeof text, &length) == SQL_ERROR)
                return {"error " + state()};
            // NULL is told apart by the length alone. The zeroed buffer would otherwise make it
            // look like the empty varchar, which reads back as "".
            out.emplace_back(length == SQL_NULL_DATA ? "NULL" : text);
        }
        return out;
    }
};

TEST_F(ValueRoundTrip, EachValueReadsBackAsItsColumnHoldsIt)
{
    // Several rows pin rounding. In decimal(5,2), 999.999 rounds to 1000.00, which needs six
    // digits and gives 22003, and -0.0049 rounds to zero and loses its sign. A plain decimal keeps
    // 16 significant digits, so 1234567890123456789... becomes 1234567890123457 followed by zeros.
    // CHAR lengths count bytes: the é of 'héllo' takes two in UTF-8, so char(5) holds "héll".
    // Dates given as integers count days from 1899-12-31, so -1 is the day before. -32768 and
    // -2147483648 are refused, although the values one higher fit.
    struct Case {
        const char *type;
        const char *literal;
        const char *expected; // what SQLGetData gives, or the SQLSTATE the insert is refused with
    } cases[] = {
        {"decimal(1,0)", "9", "9"},
        {"decimal(1,0)", "-9", "-9"},
        {"decimal(1,1)", ".9", "0.9"},
        {"decimal(1,1)", "-0.1", "-0.1"},
        {"decimal(2,1)", "-0", "0.0"},
        {"decimal(5,2)", "0.0", "0.00"},
        {"decimal(5,2)", "1", "1.00"},
        {"decimal(5,2)", "100", "100.00"},
        {"decimal(5,2)", "-100.5", "-100.50"},
        {"decimal(5,2)", "0.05", "0.05"},
        {"decimal(5,2)", "-0.0049", "0.00"},
        {"decimal(5,2)", "999.999", "error 22003"},
        {"decimal(5,2)", "'2.5e1'", "25.00"},
        {"decimal(5,2)", "'-1.5E-1'", "-0.15"},
        {"decimal(5,5)", ".00001", "0.00001"},
        {"decimal(16,0)", "9999999999999999", "9999999999999999"},
        {"decimal(31,30)", "-1.000000000000000000000000000001", "-1.000000000000000000000000000001"},
        {"decimal(32,0)", "99999999999999999999999999999999", "99999999999999999999999999999999"},
        {"decimal(32,16)", "-1234567890123456.1234567890123456", "-1234567890123456.1234567890123456"},
        {"decimal(32,32)", "0.00000000000000000000000000000001", "0.00000000000000000000000000000001"},
        {"decimal(32,32)", "-0.99999999999999999999999999999999", "-0.99999999999999999999999999999999"},
        {"decimal", "1e100",
         "10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.0"},
        {"decimal", "-1.5e-100",
         "-0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000015"},
        {"decimal", "123456789012345678901234567890123", "123456789012345700000000000000000.0"},
        {"decimal", "-0.000001", "-0.000001"},
        {"decimal(16)", "0.1", "0.1"},
        {"money", "-12345.678", "-12345.68"},
        {"money(10,4)", "0", "0.0000"},
        {"money(5,0)", "-100", "-100"},
        {"smallint", "32767", "32767"},
        {"smallint", "-32767", "-32767"},
        {"smallint", "-32768", "error 22003"},
        {"smallint", "null", "NULL"},
        {"integer", "2147483647", "2147483647"},
        {"integer", "-2147483647", "-2147483647"},
        {"integer", "-2147483648", "error 22003"},
        {"integer", "null", "NULL"},
        {"int8", "9223372036854775807", "9223372036854775807"},
        {"int8", "-9223372036854775807", "-9223372036854775807"},
        {"int8", "null", "NULL"},
        {"serial", "2147483647", "2147483647"},
        {"serial8", "922337203685477580", "922337203685477580"},
        {"char(5)", "'abc  '", "abc  "},
        {"char(5)", "''", "     "},
        {"char(5)", "'héllo'", "héll"},
        {"char(5)", "'abcdefgh'", "abcde"},
        {"char(1)", "null", "NULL"},
        {"nchar(9)", "'日本語'", "日本語"},
        {"varchar(10)", "'a b  '", "a b  "},
        {"varchar(10)", "''", ""},
        {"varchar(3)", "'abcd'", "abc"},
        {"lvarchar(3000)", "'ééé'", "ééé"},
        {"date", "0", "1899-12-31"},
        {"date", "-1", "1899-12-30"},
        {"date", "-693594", "0001-01-01"},
        {"date", "2958464", "9999-12-31"},
        {"date", "2958465", "error 22007"},
        {"date", "null", "NULL"},
        {"float", "-0.0", "0"},
        {"float", "1e308", "1e+308"},
        {"smallfloat", "3.4e38", "3.4e+38"},
        {"smallfloat", "-1e-5", "-1e-05"},
        {"datetime year to fraction(5)", "'9999-12-31 23:59:59.99999'", "9999-12-31 23:59:59.99999"},
        {"datetime year to fraction(5)", "'0001-01-01 00:00:00.00000'", "0001-01-01 00:00:00.00000"},
        {"interval day(5) to second", "'-99999 23:59:59'", "-99999 23:59:59"},
    };
    // Numbers the tables v1, v2 and so on, so that no case has to drop the table of the one
    // before.
    int n = 0;
    for (const Case &c : cases) {
        std::string table = "v";
        table.append(std::to_string(++n));
        freshStatement();
        ASSERT_EQ(direct("create table " + table + " (c " + c.type + ")"), SQL_SUCCESS) << c.type << " " << state();
        freshStatement();
        // A refused insert is compared with the expected text here, and the select is skipped
        // because the table is empty. If a case expects an error but the insert succeeds, the
        // comparison after the select fails instead.
        if (direct("insert into " + table + " values (" + c.literal + ")") != SQL_SUCCESS) {
            EXPECT_EQ("error " + state(), c.expected) << c.type << " " << c.literal;
            continue;
        }
        EXPECT_EQ(texts("select c from " + table), std::vector<std::string>{c.expected}) << c.type << " " << c.literal;
    }
}

TEST_F(ValueRoundTrip, ComputedValuesReadBackAsComputed)
{
    ASSERT_EQ(direct("create table d (id integer, a decimal(5,2), b decimal(32,10), m money(8,2), f decimal)"),
              SQL_SUCCESS)
        << state();
    // The id keeps the rows in a known order, and the row of NULLs shows both that expressions
    // pass NULL on and that aggregates skip it.
    for (const char *row : {"1, 1.5, 0.0000000001, 10, 1e-10", "2, -0.05, -12345678901234567890.5, -0.01, -2",
                            "3, 999.99, 0, 0, 0", "4, null, null, null, null"}) {
        freshStatement();
        ASSERT_EQ(direct(std::string("insert into d values (") + row + ")"), SQL_SUCCESS) << row << " " << state();
    }
    // There is one expected text per row of d, or a single one for an aggregate. Arithmetic such
    // as a + 0 drops the column's scale (1.5), while -a and a cast to decimal keep a fixed one
    // (-1.50). The cast to integer cuts towards zero, so 999.99 gives 999. The sum of a is 1.5 -
    // 0.05 + 999.99 = 1001.44, and its average divides by the three values that are not NULL,
    // whereas count(*) gives 4.
    const struct {
        const char *expression;
        std::vector<std::string> expected;
    } cases[] = {
        {"a + 0", { "1.5", "-0.05", "999.99", "NULL" }},
        {"-a", { "-1.50", "0.05", "-999.99", "NULL" }},
        {"a * 3", { "4.5", "-0.15", "2999.97", "NULL" }},
        {"b / 3", { "0.000000000033333333333333333333333333333333", "-4115226300411522630.166666666667", "0.0", "NULL" }},
        {"cast(a as decimal(32,10))", { "1.5000000000", "-0.0500000000", "999.9900000000", "NULL" }},
        {"cast(b as char(40))", { "0.0000000001                            ", "-12345678901234567890.5000000000        ", "0.0000000000                            ", "NULL" }},
        {"cast(a as integer)", { "1", "0", "999", "NULL" }},
        {"m * 2", { "20.0", "-0.02", "0.0", "NULL" }},
        {"f + 1", { "1.0000000001", "-1.0", "1.0", "NULL" }},
        {"sum(a)", { "1001.44" }},
        {"avg(a)", { "333.8133333333333333333333333333" }},
        {"sum(b)", { "-12345678901234567890.4999999999" }},
        {"avg(m)", { "3.33" }},
        {"min(f)", { "-2.0" }},
        {"count(*)", { "4" }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(texts(std::string("select ") + c.expression + " from d order by id"), c.expected) << c.expression;
}

// Rows whose replies take several fetch buffers and several of the transport's messages each come back
// whole and in order.
TEST_F(ValueRoundTrip, ManyWideRowsComeBackWhole)
{
    ASSERT_EQ(direct("create table w (id serial, c char(250), d decimal(30,10), v varchar(200))"), SQL_SUCCESS)
        << state();
    // At 250 bytes a row, column c alone comes to 375,000 bytes.
    constexpr int kRows = 1500;
    for (int i = 0; i < kRows; ++i) {
        freshStatement();
        std::string sql = "insert into w (c, d, v) values ('row ";
        sql.append(std::to_string(i)).append("', ").append(std::to_string(i)).append(".0000000001, '");
        // The varchar's length runs from 0 to 199 and starts over, so row 200 holds an empty text
        // and row 201 a single v. Rows thus differ in size.
        sql.append(static_cast<size_t>(i % 200), 'v').append("')");
        ASSERT_EQ(direct(sql), SQL_SUCCESS) << state();
    }
    const std::vector<std::string> c = texts("select c from w order by id");
    const std::vector<std::string> d = texts("select d from w order by id");
    const std::vector<std::string> v = texts("select v from w order by id");
    // The sizes are asserted before the loop indexes the vectors. If the query failed, the message
    // shows the error text held in the first element.
    ASSERT_EQ(c.size(), static_cast<size_t>(kRows)) << (c.empty() ? "" : c[0]);
    ASSERT_EQ(d.size(), static_cast<size_t>(kRows));
    ASSERT_EQ(v.size(), static_cast<size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        std::string row = "row ";
        row.append(std::to_string(i));
        // A char(250) comes back padded with blanks to its full length, so the expected text is
        // padded too.
        row.resize(250, ' ');
        EXPECT_EQ(c[static_cast<size_t>(i)], row);
        EXPECT_EQ(d[static_cast<size_t>(i)], std::to_string(i).append(".0000000001"));
        EXPECT_EQ(v[static_cast<size_t>(i)], std::string(static_cast<size_t>(i % 200), 'v'));
    }
}

} // namespace
