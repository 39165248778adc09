// What an application reads about a result and its own calls, through unixODBC's driver manager: the
// bookmark column's attributes, the IRD's types beside SQLDescribeCol's, SQLGetData's target type and
// the ARD it grows, the done reply's counters and the rows that fit the fetch buffer, and the row and
// column numbers of diagnostics inside parameter arrays and rowsets.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "statement_fixture.h"

namespace {

// Each test creates its own table, runs a select or insert through the inherited `stmt_`, and
// compares what the ODBC calls report with values worked out from the column definitions.
// `numericAttribute` and `irdField` fetch one number about a column, the first through
// SQLColAttribute and the second through the implementation row descriptor, so a test can set the
// two answers side by side. `diagnostics` turns the statement's error records into strings that
// can be compared whole. A test that needs another ODBC version builds its own environment,
// connection and statement.
class ResultDetails : public odbctest::Statements {
protected:
    // The return code goes into `last_`, not to the caller, so a check of `last_` concerns the
    // latest call alone. The value starts at -99, which is what comes back when the driver refuses
    // the field and writes nothing.
    SQLLEN numericAttribute(SQLUSMALLINT column, SQLUSMALLINT field)
    {
        SQLLEN value = -99;
        last_ = SQLColAttribute(stmt_, column, field, nullptr, 0, nullptr, &value);
        return value;
    }
    // Suits 16-bit descriptor fields such as SQL_DESC_CONCISE_TYPE: a field of a wider type would
    // be written past `value`. If the descriptor handle or the field cannot be had, -99 comes back
    // and the comparison in the test fails.
    SQLSMALLINT irdField(SQLSMALLINT record, SQLSMALLINT field)
    {
        SQLHDESC ird = nullptr;
        SQLSMALLINT value = -99;
        if (SQLGetStmtAttr(stmt_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr) == SQL_SUCCESS)
            SQLGetDescField(ird, record, field, &value, 0, nullptr);
        return value;
    }
    // The SQLSTATE, row and column number of each diagnostic record of the statement.
    std::vector<std::string> diagnostics()
    {
        std::vector<std::string> out;
        // Diagnostic records count from 1. The loop has no bound of its own and ends at the first
        // answer other than SQL_SUCCESS, which past the last record is SQL_NO_DATA.
        for (SQLSMALLINT n = 1;; ++n) {
            SQLCHAR sqlstate[6] = {};
            SQLINTEGER native = 0;
            SQLCHAR text[256];
            SQLSMALLINT length = 0;
            if (SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, n, sqlstate, &native, text, sizeof text, &length) !=
                SQL_SUCCESS)
                break;
            // ODBC types the row number as SQLLEN and the column number as SQLINTEGER. The two
            // variables must keep these widths, because the calls write through bare pointers.
            SQLLEN row = 0;
            SQLINTEGER column = 0;
            SQLGetDiagField(SQL_HANDLE_STMT, stmt_, n, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            SQLGetDiagField(SQL_HANDLE_STMT, stmt_, n, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            out.push_back(std::string(reinterpret_cast<char *>(sqlstate)) + " row " + std::to_string(row) +
                          " column " + std::to_string(column));
        }
        return out;
    }
    SQLRETURN last_ = SQL_SUCCESS;
};

TEST_F(ResultDetails, BookmarkColumnAndServerFlagsAnswerSQLColAttribute)
{
    ASSERT_EQ(direct("create table t (a integer not null, b varchar(10))"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into t values (1, 'x')"), SQL_SUCCESS) << state();
    freshStatement();
    ASSERT_EQ(direct("select a, b from t"), SQL_SUCCESS) << state();
    // Bookmarks are off by default, so column 0 is refused and the preset -99 survives. The call
    // has to come before the checks of `last_` and `state()`, which read what it left behind.
    EXPECT_EQ(numericAttribute(0, SQL_DESC_TYPE), -99);
    EXPECT_EQ(last_, SQL_ERROR);
    EXPECT_EQ(state(), "07009");
    // Bit 0 of this field follows nullability: clear for `a`, which is declared not null, and set
    // for `b`. The mask leaves the other bits out of the comparison.
    EXPECT_EQ(numericAttribute(1, 1900) & 1, 0);  // NOT NULL
    EXPECT_EQ(numericAttribute(2, 1900) & 1, 1);
    EXPECT_EQ(numericAttribute(2, 1904), 0);
    EXPECT_EQ(numericAttribute(2, 1905), 0);
    EXPECT_EQ(last_, SQL_SUCCESS);

    freshStatement();
    // This has to precede the select, as ODBC refuses a change of the bookmark attribute while a
    // cursor is open.
    attribute(SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE);
    ASSERT_EQ(direct("select a, b from t"), SQL_SUCCESS) << state();
    // Variable bookmarks are binary: four bytes of SQL_BINARY.
    EXPECT_EQ(numericAttribute(0, SQL_DESC_CONCISE_TYPE), SQL_BINARY);
    EXPECT_EQ(last_, SQL_SUCCESS) << state();
    EXPECT_EQ(numericAttribute(0, SQL_DESC_TYPE), SQL_BINARY);
    EXPECT_EQ(numericAttribute(0, SQL_DESC_NULLABLE), SQL_NO_NULLS);
    EXPECT_EQ(numericAttribute(0, SQL_DESC_OCTET_LENGTH), 4);
    EXPECT_EQ(numericAttribute(0, SQL_DESC_LENGTH), 4);
    EXPECT_EQ(numericAttribute(0, SQL_DESC_UNNAMED), SQL_UNNAMED);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    // Four bytes, matching the octet length of 4 described above; the first row's bookmark reads
    // as the integer 1.
    SQLINTEGER mark = 0;
    EXPECT_EQ(SQLGetData(stmt_, 0, SQL_C_VARBOOKMARK, &mark, sizeof mark, nullptr), SQL_SUCCESS) << state();
    EXPECT_EQ(mark, 1);
}

// The table stays empty, since the types come from the description of the select and no fetch is
// needed. SQLDescribeCol, the descriptor and SQLColAttribute must give the same type for a column,
// or an application would convert differently depending on which it asked.
TEST_F(ResultDetails, ImplementationRowDescriptorHoldsTheDescribedTypes)
{
    ASSERT_EQ(direct("create table d (hm datetime hour to minute, ys datetime year to second, "
                     "dy datetime year to day, ds interval day to second, ym interval year to month)"),
              SQL_SUCCESS)
        << state();
    ASSERT_EQ(direct("select * from d"), SQL_SUCCESS) << state();
    // In the order of the table's columns, so column c is compared with `expected[c - 1]`. An hour
    // to minute column counts as a time although it has no seconds.
    const SQLSMALLINT expected[] = {SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_TYPE_DATE, SQL_INTERVAL_DAY_TO_SECOND,
                                    SQL_INTERVAL_YEAR_TO_MONTH};
    for (SQLUSMALLINT c = 1; c <= 5; ++c) {
        SQLSMALLINT type = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, c, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, expected[c - 1]) << c;
        EXPECT_EQ(irdField(static_cast<SQLSMALLINT>(c), SQL_DESC_CONCISE_TYPE), type) << c;
        EXPECT_EQ(numericAttribute(c, SQL_DESC_CONCISE_TYPE), type) << c;
    }
}

TEST_F(ResultDetails, GetDataTakesItsColumnIntoTheArdAndRefusesUnknownTargetTypes)
{
    ASSERT_EQ(direct("create table g (a integer, b varchar(10), c integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into g values (7, 'seven', 8)"), SQL_SUCCESS) << state();
    freshStatement();
    ASSERT_EQ(direct("select a, b, c from g"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    SQLINTEGER value = 0;
    // A driver-specific C type the manager passes on, which this driver does not know.
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_DRIVER_C_TYPE_BASE + 1, &value, sizeof value, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "HY003");
    // The refusal of column 1 must leave the row readable, so this call goes on to column 3 of the
    // same row.
    EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_SLONG, &value, sizeof value, nullptr), SQL_SUCCESS) << state();
    EXPECT_EQ(value, 8);
    // The count is the highest record number, not the number of columns read: reading column 3
    // grows the descriptor to 3 although column 2 was never asked for.
    EXPECT_EQ(descriptorCount(SQL_ATTR_APP_ROW_DESC), 3);
}

TEST_F(ResultDetails, DoneCountersAndRowsOfTheFetchBufferAreStatementAttributes)
{
    ASSERT_EQ(direct("create table s (k serial, v char(100))"), SQL_SUCCESS) << state();
    SQLINTEGER serial = -1, rows = -1;
    // The table is new, so its serial column hands out 1 and then 2. The attribute is read after
    // each insert to show that it follows the latest one and does not keep the first.
    for (int expected : {1, 2}) {
        ASSERT_EQ(direct("insert into s (v) values ('x')"), SQL_SUCCESS) << state();
        EXPECT_EQ(SQLGetStmtAttr(stmt_, 1049, &serial, sizeof serial, nullptr), SQL_SUCCESS) << state();
        EXPECT_EQ(serial, expected);
    }
    // No row length before a result set describes one.
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 2326, &rows, sizeof rows, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "24000");
    freshStatement();
    ASSERT_EQ(direct("select k, v from s"), SQL_SUCCESS) << state();
    EXPECT_EQ(SQLGetStmtAttr(stmt_, 2326, &rows, sizeof rows, nullptr), SQL_SUCCESS) << state();
    // A row takes 104 bytes, 4 for the serial and 100 for the char. The division rounds down to
    // 315: 315 rows fill 32760 bytes, and one more would pass 32767.
    EXPECT_EQ(rows, 32767 / 104);
}

TEST_F(ResultDetails, DiagnosticsNameTheirRowAndColumn)
{
    ASSERT_EQ(direct("create table k (id integer primary key, s varchar(20))"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into k values (?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    // The second set repeats key 1 and breaks the primary key, while sets 1 and 3 go in. That mix
    // is why the execution below returns SQL_SUCCESS_WITH_INFO and its first record names row 2.
    SQLINTEGER ids[3] = {1, 1, 2};
    char texts[3][8] = {"one", "uno", "two"};
    SQLLEN lengths[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
    attribute(SQL_ATTR_PARAMSET_SIZE, 3);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ids, 0, nullptr),
              SQL_SUCCESS);
    // The buffer length of 8 is also the stride of the array: the driver finds the text of set i
    // at i * 8 bytes from the start.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, texts, sizeof texts[0],
                               lengths),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS_WITH_INFO);
    const std::vector<std::string> sets = diagnostics();
    ASSERT_FALSE(sets.empty());
    // The violation belongs to the row as a whole, so the column is reported as unknown.
    EXPECT_EQ(sets[0], "23000 row 2 column " + std::to_string(SQL_COLUMN_NUMBER_UNKNOWN));
    // The same sets again: none goes in, and an execution none of whose sets succeeded failed.
    EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
    // Keys 1 and 2 are stored by now, so 1, 1 and 2 all collide and each set leaves a record of
    // its own.
    EXPECT_EQ(diagnostics().size(), 3u);

    freshStatement();
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 2);
    ASSERT_EQ(direct("select id, s from k order by id"), SQL_SUCCESS) << state();
    SQLINTEGER id[2] = {};
    // Three bytes hold two characters and the terminator, so "one" and "two" are both cut. The ids
    // fit their integers, which leaves one warning per row, both for column 2.
    char cut[2][3] = {};
    SQLLEN idInd[2] = {}, cutInd[2] = {};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, id, 0, idInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, cut, sizeof cut[0], cutInd), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt_), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diagnostics(), (std::vector<std::string>{"01004 row 1 column 2", "01004 row 2 column 2"}));
}

// Values their C type cannot hold: a FLOAT beyond the decimal range into a bit or a numeric, a DECIMAL
// with more whole digits than the numeric's precision leaves, an INTERVAL whose leading fields a
// character buffer would cut (only its fraction of a second may be cut, with 01004).
TEST_F(ResultDetails, ValuesBeyondTheirTargetsAreOutOfRange)
{
    ASSERT_EQ(direct("create table r (f float, d decimal(7,2), iv interval day(3) to fraction(3))"), SQL_SUCCESS)
        << state();
    ASSERT_EQ(direct("insert into r values (1e200, 12345.67, '123 10:20:30.125')"), SQL_SUCCESS) << state();
    freshStatement();
    ASSERT_EQ(direct("select f, d, iv from r"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
    // The type is set before precision and scale because ODBC resets those two to defaults when
    // SQL_DESC_TYPE changes. SQL_ARD_TYPE then makes SQLGetData take all three from the descriptor
    // record; with SQL_C_NUMERIC as the target, the precision and scale set here would not be
    // used. The scale is fixed at 2, so callers vary the precision alone.
    auto numericOf = [&](SQLUSMALLINT column, SQLSMALLINT precision, SQL_NUMERIC_STRUCT &n) {
        SQLSetDescField(ard, static_cast<SQLSMALLINT>(column), SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_NUMERIC), 0);
        SQLSetDescField(ard, static_cast<SQLSMALLINT>(column), SQL_DESC_PRECISION,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(precision)), 0);
        SQLSetDescField(ard, static_cast<SQLSMALLINT>(column), SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(2), 0);
        return SQLGetData(stmt_, column, SQL_ARD_TYPE, &n, sizeof n, nullptr);
    };
    unsigned char bit = 9;
    EXPECT_EQ(SQLGetData(stmt_, 1, SQL_C_BIT, &bit, sizeof bit, nullptr), SQL_ERROR);
    EXPECT_EQ(state(), "22003");
    SQL_NUMERIC_STRUCT n{};
    // Even the largest precision, 38, is far too small for 1e200, which has 201 whole digits.
    EXPECT_EQ(numericOf(1, 38, n), SQL_ERROR);
    EXPECT_EQ(state(), "22003");
    // Precision 6 with scale 2 leaves four whole digits, and 12345.67 needs five. With precision 7
    // the same column of the same row fits, so a refused read must not use the value up.
    EXPECT_EQ(numericOf(2, 6, n), SQL_ERROR);
    EXPECT_EQ(state(), "22003");
    ASSERT_EQ(numericOf(2, 7, n), SQL_SUCCESS) << state();
    EXPECT_EQ(n.precision, 7);
    EXPECT_EQ(n.scale, 2);
    // `val` holds the unscaled number with the lowest byte first: 12345.67 at scale 2 is 1234567,
    // or the bytes 0x87, 0xD6, 0x12.
    EXPECT_EQ(n.val[0] | n.val[1] << 8 | n.val[2] << 16, 1234567);

    char text[32] = {};
    SQLLEN length = 0;
    // Twelve bytes leave room for eleven characters, but "123 10:20:30" has twelve, so the seconds
    // would lose a digit. Fifteen bytes hold fourteen characters, enough for all whole fields, and
    // the cut falls in the fraction.
    EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, text, 12, &length), SQL_ERROR);
    EXPECT_EQ(state(), "22003");
    EXPECT_EQ(SQLGetData(stmt_, 3, SQL_C_CHAR, text, 15, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(state(), "01004");
    // A search instead of an equality check, so that padding before the days or a remnant of the
    // fraction does not matter.
    EXPECT_NE(std::string(text).find("123 10:20:30"), std::string::npos) << text;
}

}  // namespace

namespace {

// Expression columns carry the names the server's describe gives them, and a floating DECIMAL result
// (the server's type of sums and arithmetic on decimals) is described with half its digits on each side
// of the point: an application that reads it as SQL_C_NUMERIC by the described precision and scale gets
// every digit of such values.
TEST_F(ResultDetails, ExpressionColumnsAreNamedAndDescribedToHoldTheirValues)
{
    ASSERT_EQ(direct("create table amounts (amount decimal(12,2), n integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into amounts values (1234567890.55, 7)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into amounts values (1.00, 8)"), SQL_SUCCESS) << state();
    freshStatement();
    // The filter on `n` keeps the row of 1234567890.55 alone, so the grouping yields a single row
    // and one fetch is enough.
    ASSERT_EQ(direct("select count(*), sum(amount), amount + 0, amount * 2, sum(n), amount total from amounts "
                     "where n = 7 group by amount"),
              SQL_SUCCESS)
        << state();
    const struct {
        const char *name;
        SQLSMALLINT scale;
        const char *value;
    } columns[] = {{"(count(*))", 0, "1"},          {"(sum)", 16, "1234567890.55"}, {"(expression)", 16, "1234567890.55"},
                   {"(expression)", 16, "2469135781.1"}, {"(sum)", 16, "7"},            {"total", 2, "1234567890.55"}};
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    for (SQLUSMALLINT c = 1; c <= 6; ++c) {
        const auto &want = columns[c - 1];
        SCOPED_TRACE(c);
        SQLCHAR name[64] = {};
        SQLSMALLINT nameLength = 0, type = 0, scale = -1, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt_, c, name, sizeof name, &nameLength, &type, &size, &scale, &nullable),
                  SQL_SUCCESS)
            << state();
        EXPECT_STREQ(reinterpret_cast<char *>(name), want.name);
        // Scale and digits are compared for columns described as SQL_DECIMAL; for the rest the
        // name is the whole check.
        if (type != SQL_DECIMAL)
            continue;
        EXPECT_EQ(scale, want.scale);
        // The application's numeric record takes the described precision and scale.
        SQLHDESC ard = nullptr;
        ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, c, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, c, SQL_DESC_PRECISION, (SQLPOINTER)(SQLLEN)size, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, c, SQL_DESC_SCALE, (SQLPOINTER)(SQLLEN)scale, 0), SQL_SUCCESS);
        SQL_NUMERIC_STRUCT number{};
        ASSERT_EQ(SQLGetData(stmt_, c, SQL_ARD_TYPE, &number, sizeof number, nullptr), SQL_SUCCESS) << state();
        // Precision 38 can need up to 127 bits, more than a 64-bit integer has. The loop starts at
        // byte 15 because `val` stores the lowest byte first.
        unsigned __int128 magnitude = 0;
        for (int i = 15; i >= 0; --i)
            magnitude = magnitude * 256 + number.val[i];
        std::string digits;
        for (; magnitude != 0; magnitude /= 10)
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        // Counting from the end puts the point before the last `scale` digits, which needs at
        // least that many digits; the values here are all 1 or more, so they have them. The sum 7
        // at scale 16 is 7 followed by sixteen zeros and becomes "7.0000000000000000".
        digits.insert(digits.end() - number.scale, '.');
        // Zeros are dropped up to the point, which stops the loop and so protects zeros of the
        // whole part. "7.0000000000000000" shrinks to "7." and then to "7", and 2469135781.10 ends
        // in ".1" as the table above expects.
        while (digits.back() == '0')
            digits.pop_back();
        if (digits.back() == '.')
            digits.pop_back();
        EXPECT_EQ(digits, want.value);
    }
}

}  // namespace

namespace {

// The leading precision of an INTERVAL column is its first field's digits.
TEST_F(ResultDetails, IntervalColumnsCarryTheirLeadingPrecision)
{
    ASSERT_EQ(direct("create table spans (ym interval year(3) to month, ds interval day(5) to second, "
                     "m interval minute to second)"),
              SQL_SUCCESS)
        << state();
    freshStatement();
    ASSERT_EQ(direct("select ym, ds, m from spans"), SQL_SUCCESS) << state();
    SQLHDESC ird = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(stmt_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    // The first two are the precisions written in the column definitions; `m` gives none and takes
    // the default of 2.
    const SQLINTEGER leading[] = {3, 5, 2};
    for (SQLSMALLINT c = 1; c <= 3; ++c) {
        SQLINTEGER precision = -1;
        ASSERT_EQ(SQLGetDescField(ird, c, SQL_DESC_DATETIME_INTERVAL_PRECISION, &precision, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(precision, leading[c - 1]) << c;
    }
}

// An integer attribute is written whatever buffer length the application gives, as ODBC has it.
TEST_F(ResultDetails, RowsInTheFetchBufferIgnoreTheBufferLength)
{
    ASSERT_EQ(direct("create table s (k integer)"), SQL_SUCCESS) << state();
    freshStatement();
    ASSERT_EQ(direct("select k from s"), SQL_SUCCESS) << state();
    // None of these lengths may matter, not even 0 or 2, which are too short for the integer.
    // `rows` starts at -1, so a value left unwritten fails the check below.
    for (SQLINTEGER room : {0, 2, 4}) {
        SQLINTEGER rows = -1;
        EXPECT_EQ(SQLGetStmtAttr(stmt_, 2326, &rows, room, nullptr), SQL_SUCCESS) << state();
        EXPECT_GT(rows, 0) << room;
    }
}

// An ODBC 2 application's column number out of range is S1002 (invalid column number), not a parameter's
// S1093; an ODBC 3 application's is 07009 for both.
TEST_F(ResultDetails, ColumnNumberOutOfRangeHasItsOdbc2State)
{
    ASSERT_EQ(direct("create table one (k integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into one values (1)"), SQL_SUCCESS) << state();
    // The ODBC version belongs to the environment and must be set before a connection is allocated
    // from it, so each pass builds its own chain of handles instead of using the fixture's.
    for (SQLINTEGER version : {SQL_OV_ODBC2, SQL_OV_ODBC3}) {
        SCOPED_TRACE(version);
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        SQLHSTMT stmt = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)version, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=tsn", SQL_NTS, nullptr, 0, nullptr,
                                                   SQL_DRIVER_NOPROMPT)))
            << odbctest::sqlState(SQL_HANDLE_DBC, dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(stmt, (SQLCHAR *)"select k from one", SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        SQLINTEGER k = 0;
        // The result has one column, which makes 2 the first number out of range. The length of 0
        // plays no part, as ODBC ignores it for fixed-length C types.
        EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_SLONG, &k, 0, nullptr), SQL_ERROR);
        SQLCHAR sqlstate[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[256] = {};
        SQLSMALLINT length = 0;
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, sqlstate, &native, text, sizeof text, &length), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char *>(sqlstate), version == SQL_OV_ODBC2 ? "S1002" : "07009");
        // The first letter is left off so that the search finds the word with a capital or a small
        // p: the message must speak of a column too, not just the SQLSTATE.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(text)).find("arameter"), std::string::npos) << text;
        // The order is fixed: ODBC will not free a connection that is still connected, nor an
        // environment that still has connections.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
}

}  // namespace
