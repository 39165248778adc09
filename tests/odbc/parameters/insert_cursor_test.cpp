// Parameter arrays of an INSERT through an insert cursor, against the engine: rows of every column type
// the driver binds (NULLs, long values, BYTE and TEXT) stored as the set-by-set execution stores them,
// a refused row reported at its place with the rows before it kept, ignored sets, data at execution, and
// the stored form of single fields.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "odbc/statement/exchange.h"
#include "odbc/parameters/insert_cursor.h"
#include "odbc/statement/statement.h"
#include "value.h"
#include "tests/odbc/statement_fixture.h"

namespace {

using odbctest::Statements;

constexpr SQLINTEGER kAttrInsertCursor = 2255;
constexpr SQLULEN kRows = 1000;

// Gives a std::string to start a concatenation with, since two character pointers cannot be added.
std::string sqlText(const char *s) { return s; }

// Helpers that set up the statement for one array execution. Those that use ASSERT_EQ return void
// because a failed assertion leaves the function with a plain return. The tests call enable before
// SQLPrepare, and call arrayOf again with one set and null pointers where their arrays die before
// the statement does.
class InsertCursor : public Statements {
protected:
    void enable(SQLHSTMT on, bool yes)
    {
        // The flag travels in the pointer argument itself, as 1 or 0, not as an address.
        ASSERT_EQ(SQLSetStmtAttr(on, kAttrInsertCursor, reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(yes)), 0),
                  SQL_SUCCESS);
    }
    // The statement keeps these pointers and the driver writes through them at execution, so the
    // arrays must outlive SQLExecute. Without an operations array every set is executed.
    void arrayOf(SQLULEN rows, SQLUSMALLINT *status, SQLULEN *processed, SQLUSMALLINT *operations = nullptr)
    {
        ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_OPERATION_PTR, operations, 0), SQL_SUCCESS);
    }
    // Parameter set number of the first diagnostic record, counted from 1. It must be read before
    // another ODBC call on the statement clears the records; if the field cannot be read the
    // result is 0.
    SQLINTEGER diagRowNumber()
    {
        SQLLEN row = 0;
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
        return static_cast<SQLINTEGER>(row);
    }
};

// The column-wise arrays of a table of every type the driver binds, with NULLs in every column.
struct EveryType {
    static constexpr const char *kColumns =
        "(i integer, s smallint, b int8, f float, r smallfloat, d decimal(12,2), m money(10,2), dt date, "
        "ts datetime year to fraction(3), iv interval day to second, ch char(12), vc varchar(40), nc nchar(8), "
        "lv lvarchar(3000), bo boolean, t text, y byte)";
    // Has to agree with the columns above, the table in bind and the question marks of the INSERT;
    // all of them, and ind, follow the same column order.
    static constexpr int kParams = 17;
    std::vector<SQLINTEGER> i;
    std::vector<SQLSMALLINT> s;
    std::vector<SQLBIGINT> b;
    std::vector<double> f;
    std::vector<float> r;
    std::vector<SQL_NUMERIC_STRUCT> d;
    std::vector<char> m;   // text, 16 bytes a row
    std::vector<SQL_DATE_STRUCT> dt;
    std::vector<SQL_TIMESTAMP_STRUCT> ts;
    std::vector<SQL_INTERVAL_STRUCT> iv;
    std::vector<char> ch;  // 13 bytes a row
    std::vector<SQLWCHAR> vc;  // 41 units a row
    std::vector<char> nc;  // 9 bytes a row
    std::vector<char> lv;  // 3001 bytes a row
    std::vector<unsigned char> bo;
    std::vector<char> t;   // 2001 bytes a row
    std::vector<unsigned char> y;  // 2000 bytes a row
    // One length/NULL array per parameter, indexed by parameter first and row second, because
    // SQLBindParameter takes a contiguous array for each parameter.
    std::vector<std::vector<SQLLEN>> ind;

    // The vectors start zero-filled, so text shorter than its slot is already terminated, which
    // the default SQL_NTS indicators rely on.
    explicit EveryType(size_t rows)
        : i(rows), s(rows), b(rows), f(rows), r(rows), d(rows), m(rows * 16), dt(rows), ts(rows), iv(rows),
          ch(rows * 13), vc(rows * 41), nc(rows * 9), lv(rows * 3001), bo(rows), t(rows * 2001), y(rows * 2000),
          ind(kParams, std::vector<SQLLEN>(rows, SQL_NTS))
    {
        // Every value is computed from the row number, so a row that differs can be traced to its
        // source. Row 500 gets i = 0, and s equals the row number as long as there are at most
        // 3000 rows.
        for (size_t n = 0; n < rows; ++n) {
            i[n] = static_cast<SQLINTEGER>(n) - 500;
            s[n] = static_cast<SQLSMALLINT>(n % 3000);
            // Beyond 32 bits from row 1 on, so a value cut to an integer would show up.
            b[n] = static_cast<SQLBIGINT>(n) * 7000000000LL;
            // Eighths here and halves in the next line are exact in binary, so no rounding can
            // blur the comparison.
            f[n] = static_cast<double>(n) / 8.0;
            r[n] = static_cast<float>(n % 64) / 2;
            SQL_NUMERIC_STRUCT &num = d[n];
            num = SQL_NUMERIC_STRUCT{};
            num.precision = 12;
            num.scale = 2;
            // In this structure 1 means positive and 0 negative. With scale 2, row 1 has magnitude
            // 108 and so stands for -1.08, and row 2 has 209 and stands for 2.09.
            num.sign = n % 2 == 0 ? 1 : 0;
            uint32_t magnitude = static_cast<uint32_t>(n * 101 + 7);
            std::memcpy(num.val, &magnitude, sizeof magnitude);
            std::snprintf(&m[n * 16], 16, "%zu.%02zu", n % 900, n % 100);
            // Days stop at 28, so every combination of year and month gives a valid date.
            dt[n] = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(1990 + n % 40), static_cast<SQLUSMALLINT>(1 + n % 12),
                                    static_cast<SQLUSMALLINT>(1 + n % 28)};
            // The fraction is in nanoseconds and a whole number of milliseconds from 1 to 999,
            // which fraction(3) holds without loss: row 0 has 1000000, that is .001.
            ts[n] = SQL_TIMESTAMP_STRUCT{2020, 2, 29, static_cast<SQLUSMALLINT>(n % 24), static_cast<SQLUSMALLINT>(n % 60),
                                         static_cast<SQLUSMALLINT>(n % 59), static_cast<SQLUINTEGER>((n % 999 + 1) * 1000000)};
            SQL_INTERVAL_STRUCT &span = iv[n];
            span = SQL_INTERVAL_STRUCT{};
            span.interval_type = SQL_IS_DAY_TO_SECOND;
            // Every fifth row is negative, row 0 among them, where the span itself is zero.
            span.interval_sign = n % 5 == 0 ? SQL_TRUE : SQL_FALSE;
            span.intval.day_second = {static_cast<SQLUINTEGER>(n % 90), static_cast<SQLUINTEGER>(n % 24),
                                      static_cast<SQLUINTEGER>(n % 60), static_cast<SQLUINTEGER>(n % 60), 0};
            std::snprintf(&ch[n * 13], 13, "c%u", static_cast<unsigned>(n));
            // Between 2 and 31 units, with characters outside ASCII in every row, so the
            // conversion from wide text is exercised; the slot of 41 units always keeps a
            // terminating zero.
            const std::u16string wide = u"v\u00e9" + std::u16string(n % 30, u'\u00fc');
            std::copy(wide.begin(), wide.end(), &vc[n * 41]);
            std::snprintf(&nc[n * 9], 9, "n%zu", n % 1000);
            std::memset(&lv[n * 3001], 'l', n % 3000);  // up to 2999 bytes: every row its own length
            bo[n] = static_cast<unsigned char>(n % 2);
            std::memset(&t[n * 2001], 'a' + static_cast<int>(n % 26), n % 2000);
            // Explicit lengths replace SQL_NTS for t and y: binary data has no terminator and may
            // contain zero bytes. Row 0 gives both columns a value of length 0, which is not the
            // same as NULL.
            ind[15][n] = static_cast<SQLLEN>(n % 2000);
            for (size_t k = 0; k < n % 2000; ++k)
                y[n * 2000 + k] = static_cast<unsigned char>(n + k);
            ind[16][n] = static_cast<SQLLEN>(n % 2000);
            // Runs last so that SQL_NULL_DATA overrides the lengths set above. The NULLs move
            // diagonally through the columns: row 0 has them in parameters 0 and 13, row 12 in 1
            // and 14. Since i is NULL when n % 13 is 0 and s when it is 12, no row lacks both sort
            // keys.
            for (int p = 0; p < kParams; ++p)
                if ((n + static_cast<size_t>(p)) % 13 == 0)
                    ind[static_cast<size_t>(p)][n] = SQL_NULL_DATA;
        }
    }

    // Binds the arrays column-wise. ODBC reads the data and indicators only at execution, so this
    // object must stay alive and its vectors must not be resized until then.
    void bind(SQLHSTMT stmt)
    {
        struct Param {
            SQLSMALLINT c_type, sql_type;
            SQLULEN size;
            SQLSMALLINT digits;
            void *data;
            // Bytes from one row's value to the next, passed as the buffer length. It is 0 for
            // fixed-size C types, where the step is the size of the type; wide text needs bytes,
            // not units.
            SQLLEN stride;
        };
        const Param params[kParams] = {
            {SQL_C_SLONG, SQL_INTEGER, 0, 0, i.data(), 0},
            {SQL_C_SSHORT, SQL_SMALLINT, 0, 0, s.data(), 0},
            {SQL_C_SBIGINT, SQL_BIGINT, 0, 0, b.data(), 0},
            {SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, f.data(), 0},
            {SQL_C_FLOAT, SQL_REAL, 0, 0, r.data(), 0},
            {SQL_C_NUMERIC, SQL_DECIMAL, 12, 2, d.data(), 0},
            {SQL_C_CHAR, SQL_DECIMAL, 10, 2, m.data(), 16},
            {SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, dt.data(), 0},
            {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, ts.data(), 0},
            {SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL_DAY_TO_SECOND, 12, 0, iv.data(), 0},
            {SQL_C_CHAR, SQL_CHAR, 12, 0, ch.data(), 13},
            {SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, vc.data(), 41 * sizeof(SQLWCHAR)},
            {SQL_C_CHAR, SQL_CHAR, 8, 0, nc.data(), 9},
            {SQL_C_CHAR, SQL_VARCHAR, 3000, 0, lv.data(), 3001},
            {SQL_C_BIT, SQL_BIT, 1, 0, bo.data(), 0},
            {SQL_C_CHAR, SQL_LONGVARCHAR, 2000, 0, t.data(), 2001},
            {SQL_C_BINARY, SQL_LONGVARBINARY, 2000, 0, y.data(), 2000},
        };
        for (int p = 0; p < kParams; ++p) {
            const Param &param = params[p];
            ASSERT_EQ(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(p + 1), SQL_PARAM_INPUT, param.c_type,
                                       param.sql_type, param.size, param.digits, param.data, param.stride,
                                       ind[static_cast<size_t>(p)].data()),
                      SQL_SUCCESS)
                << "parameter " << p + 1;
        }
    }
};

// Sends the same arrays once through the insert cursor and once set by set, then compares the two
// tables row by row. The set-by-set table serves as the expected result, so the test need not
// spell out how each type is printed.
TEST_F(InsertCursor, ArrayOfEveryTypeIsStoredAsSetBySetExecutionStoresIt)
{
    for (const char *table : {"by_put", "by_execute"})
        ASSERT_EQ(direct(sqlText("create table ") + table + " " + EveryType::kColumns), SQL_SUCCESS) << state();
    EveryType values(kRows);
    std::vector<SQLUSMALLINT> operations(kRows, SQL_PARAM_PROCEED);
    // The ignored set lies in the middle of the run, so rows on both sides of it must keep their
    // own status entries.
    operations[500] = SQL_PARAM_IGNORE;
    for (const char *table : {"by_put", "by_execute"}) {
        SCOPED_TRACE(table);
        const bool put = std::strcmp(table, "by_put") == 0;
        enable(stmt_, put);
        // 99 is none of the ODBC parameter statuses, so an entry the driver leaves unwritten fails
        // the check below.
        std::vector<SQLUSMALLINT> status(kRows, 99);
        SQLULEN processed = 0;
        arrayOf(kRows, status.data(), &processed, operations.data());
        const std::string insert = sqlText("insert into ") + table + " values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)insert.c_str(), SQL_NTS), SQL_SUCCESS) << state();
        values.bind(stmt_);
        // Confirms which path is taken before executing; otherwise both tables could be filled the
        // same way and the comparison would prove nothing.
        EXPECT_EQ(odbc::usesInsertCursor(block()), put);
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state() << " " << native_ << " " << diagRowNumber();
        // The ignored set counts as processed, giving 1000, but not as an inserted row, giving 999
        // below.
        EXPECT_EQ(processed, kRows);
        for (SQLULEN n = 0; n < kRows; ++n)
            ASSERT_EQ(status[n], n == 500 ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS) << "row " << n;
        EXPECT_EQ(rowCount(), static_cast<SQLLEN>(kRows - 1));
        // The status array and the counter belong to this pass of the loop, so the statement must
        // let go of them before they are destroyed.
        arrayOf(1, nullptr, nullptr);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
    // These two keys give a total order: rows with a NULL i still have distinct values of s.
    // Without it the row-by-row comparison could pair different rows.
    const std::string order = " order by i, s";
    const std::vector<std::string> byPut = stored("select * from by_put" + order);
    const std::vector<std::string> byExecute = stored("select * from by_execute" + order);
    ASSERT_EQ(byPut.size(), kRows - 1);
    for (size_t n = 0; n < byPut.size(); ++n)
        ASSERT_EQ(byPut[n], byExecute[n]) << "row " << n;
    // lv is parameter 13, hence NULL where n % 13 is 0: rows 0, 13, ... 988, which are 77. The
    // ignored row 500 is not one of them.
    EXPECT_EQ(stored("select count(*) from by_put where lv is null")[0], "77");
    // i = 497 is row 997. Its remainder by 13 is 9, so only parameter 4 is NULL, and t, y and bo
    // can be checked: 997 % 2000 is 997 and 997 % 2 is 1.
    EXPECT_EQ(stored("select length(t), length(y), bo from by_put where i = 497")[0], "997|997|1");
}

// Repeats a primary key at a chosen row and checks that the error, the statuses and the table all
// agree on where the run stopped, even though many rows travel to the server together.
TEST_F(InsertCursor, RefusedRowIsReportedAtItsPlaceAndTheRowsBeforeItStay)
{
    struct Case {
        const char *name;
        SQLULEN rows;
        // With 16 rows to a buffer, row 5 is in the first, row 73 in the fifth (rows 64 to 79),
        // and row 39 in the third, which is only partly filled.
        SQLULEN duplicate;  // the row (from 0) that repeats row 1's key
    } cases[] = {
        {"in the first buffer", 10, 5},
        {"in a later buffer", 100, 73},  // rows of 2 KB: 16 to a buffer
        {"the last row", 40, 39},
    };
    ASSERT_EQ(direct("create table keyed (k integer primary key, pad char(2000))"), SQL_SUCCESS) << state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The keys of the previous case would otherwise collide with this one's before the
        // intended row.
        direct("delete from keyed");
        enable(stmt_, true);
        std::vector<SQLINTEGER> keys(c.rows);
        for (SQLULEN n = 0; n < c.rows; ++n)
            keys[n] = n == c.duplicate ? 1 : static_cast<SQLINTEGER>(n);
        // Filled to the brim with no terminating zero, which is why the indicators give the length
        // 7 instead of SQL_NTS.
        std::vector<char> pad(c.rows * 8, 'p');
        std::vector<SQLLEN> padLength(c.rows, 7);
        std::vector<SQLUSMALLINT> status(c.rows, 99);
        SQLULEN processed = 0;
        arrayOf(c.rows, status.data(), &processed);
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into keyed values (?, ?)", SQL_NTS), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 2000, 0, pad.data(), 8,
                                   padLength.data()),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt_), SQL_ERROR);
        // Called for native_, which the next check reads; the returned text is not needed.
        state();
        EXPECT_LT(native_, 0) << "the server's error";
        // Diagnostics count sets from 1, so duplicate 5 is reported as 6. The processed count is
        // also 6, because it includes the set that failed.
        EXPECT_EQ(diagRowNumber(), static_cast<SQLINTEGER>(c.duplicate + 1));
        EXPECT_EQ(processed, c.duplicate + 1);
        for (SQLULEN n = 0; n < c.rows; ++n) {
            const SQLUSMALLINT want = n < c.duplicate ? SQL_PARAM_SUCCESS
                                      : n == c.duplicate ? SQL_PARAM_ERROR
                                                         : SQL_PARAM_UNUSED;
            ASSERT_EQ(status[n], want) << "row " << n;
        }
        // The rows before the duplicate have keys 0 to duplicate - 1: for 73 the table holds 73
        // rows and the largest key is 72.
        EXPECT_EQ(stored("select count(*), max(k) from keyed")[0],
                  std::to_string(c.duplicate) + "|" + std::to_string(c.duplicate - 1));
        arrayOf(1, nullptr, nullptr);  // the arrays of this case go out of scope
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
}

// Rows at the edge of the insert row buffer (32767 bytes): a row that fills it exactly, and a row larger
// than it, which goes alone in its PUT; NULLs of both columns among them.
TEST_F(InsertCursor, RowsThatFillOrOverflowTheBufferAreStoredWhole)
{
    struct Case {
        const char *name;
        // An integer takes 4 bytes, so the widths give rows of 32767, 32766 and 32771 bytes.
        int width;  // the CHAR column's length: the row is 4 bytes more
    } cases[] = {
        {"a row that fills the buffer", 32763},
        {"a row one byte short of it", 32762},
        {"a row larger than the buffer", 32767},
    };
    constexpr SQLULEN kSets = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = "wide" + std::to_string(c.width);
        ASSERT_EQ(direct("create table " + table + " (k integer, w char(" + std::to_string(c.width) + "))"), SQL_SUCCESS)
            << state();
        enable(stmt_, true);
        std::vector<SQLINTEGER> keys(kSets);
        std::vector<SQLLEN> keyInd(kSets, 0);
        // The texts are only two characters long; it is the declared width of the CHAR column that
        // makes the row large.
        std::vector<char> text(kSets * 8, '\0');
        std::vector<SQLLEN> textInd(kSets, SQL_NTS);
        for (SQLULEN n = 0; n < kSets; ++n) {
            keys[n] = static_cast<SQLINTEGER>(n);
            std::snprintf(&text[n * 8], 8, "w%d", static_cast<int>(n));
        }
        // The NULLs fall in different rows, so each column is tested as NULL beside a value in the
        // other.
        keyInd[1] = SQL_NULL_DATA;
        textInd[3] = SQL_NULL_DATA;
        std::vector<SQLUSMALLINT> status(kSets, 99);
        SQLULEN processed = 0;
        arrayOf(kSets, status.data(), &processed);
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)("insert into " + table + " values (?, ?)").c_str(), SQL_NTS), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0,
                                   keyInd.data()),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, static_cast<SQLULEN>(c.width), 0,
                                   text.data(), 8, textInd.data()),
                  SQL_SUCCESS);
        EXPECT_TRUE(odbc::usesInsertCursor(block()));
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
        EXPECT_EQ(processed, kSets);
        for (SQLULEN n = 0; n < kSets; ++n)
            EXPECT_EQ(status[n], SQL_PARAM_SUCCESS) << "row " << n;
        EXPECT_EQ(rowCount(), static_cast<SQLLEN>(kSets));
        // The order is fixed here by sorting the printed rows. The row with a NULL key prints as
        // "|w1|2" and comes last, since '|' sorts after the digits.
        std::vector<std::string> rows = stored("select k, trim(w), length(w) from " + table);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (std::vector<std::string>{"0|w0|2", "2|w2|2", "3||", "4|w4|2", "|w1|2"}));
        arrayOf(1, nullptr, nullptr);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
        ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    }
}

// The third of four texts is not a number. The two rows before it must still reach the table, and
// the fourth set must be left untried.
TEST_F(InsertCursor, ValueThatFitsNoFieldStopsTheRunAtItsRow)
{
    ASSERT_EQ(direct("create table numbers (n integer, d date)"), SQL_SUCCESS) << state();
    enable(stmt_, true);
    char numbers[4][8] = {"1", "2", "x3", "4"};
    SQL_DATE_STRUCT dates[4] = {{2024, 1, 1}, {2024, 1, 2}, {2024, 1, 3}, {2024, 1, 4}};
    SQLLEN lengths[4] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
    SQLUSMALLINT status[4] = {99, 99, 99, 99};
    SQLULEN processed = 0;
    arrayOf(4, status, &processed);
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into numbers values (?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    // Text of a character SQL type, which the field's stored form reads (for a numeric SQL type the driver
    // would read it as a numeric literal itself).
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, numbers, 8, lengths),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, dates, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_ERROR);
    state();
    EXPECT_EQ(native_, -1213) << "character to number conversion";
    // Index 2 in the arrays is set 3 in the diagnostics, and the processed count includes it.
    EXPECT_EQ(diagRowNumber(), 3);
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[1], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[2], SQL_PARAM_ERROR);
    EXPECT_EQ(status[3], SQL_PARAM_UNUSED);
    EXPECT_EQ(stored("select n from numbers order by n"), (std::vector<std::string>{"1", "2"}));
}

// Mixes sets whose text arrives through SQLPutData with one that is complete at binding, and
// checks that each value ends up in its own row.
TEST_F(InsertCursor, DataAtExecutionSetsGoInBetweenTheBufferedRows)
{
    ASSERT_EQ(direct("create table pieces (n integer, t text, v varchar(100))"), SQL_SUCCESS) << state();
    enable(stmt_, true);
    SQLINTEGER n[3] = {1, 2, 3};
    char v[3][8] = {"a", "b", "c"};
    // The second parameter comes at execution time in rows 1 and 3, bound in row 2 (a NULL).
    SQLLEN tLength[3] = {SQL_DATA_AT_EXEC, SQL_NULL_DATA, SQL_LEN_DATA_AT_EXEC(0)};
    // The NULL is in row 3, next to a value supplied in pieces, so the parameter after the long
    // one must still be taken from the right set.
    SQLLEN vLength[3] = {SQL_NTS, SQL_NTS, SQL_NULL_DATA};
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    arrayOf(3, status, &processed);
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into pieces values (?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, n, 0, nullptr), SQL_SUCCESS);
    // For data at execution the pointer is no address but a token that SQLParamData hands back;
    // here it is the parameter number.
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0,
                               reinterpret_cast<SQLPOINTER>(2), 0, tLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, v, 8, vLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_NEED_DATA) << state();
    // Each piece is sent twice, so the stored lengths are 140000 and 2. The first value is far
    // larger than the 32767-byte row buffer.
    const std::string pieces[2] = {std::string(70000, 'p'), "q"};
    for (const std::string &piece : pieces) {
        SQLPOINTER token = nullptr;
        // The first call asks for row 1's value; the second ends that value and asks for row 3's.
        // Row 2 never asks, as its text is NULL.
        ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << state();
        EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(2));
        ASSERT_EQ(SQLPutData(stmt_, (SQLPOINTER)piece.data(), static_cast<SQLLEN>(piece.size())), SQL_SUCCESS);
        ASSERT_EQ(SQLPutData(stmt_, (SQLPOINTER)piece.data(), static_cast<SQLLEN>(piece.size())), SQL_SUCCESS);
    }
    // A third call is needed to end the last value and complete the execution.
    ASSERT_EQ(SQLParamData(stmt_, nullptr), SQL_SUCCESS) << state();
    EXPECT_EQ(processed, 3u);
    EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[1], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[2], SQL_PARAM_SUCCESS);
    EXPECT_EQ(stored("select n, length(t), v is null from pieces order by n"),
              (std::vector<std::string>{"1|140000|0", "2||0", "3|2|1"}));
}

// Single fields in their stored forms: the bytes where the form is plain, else the value read back.
TEST(InsertCursorFields, ValuesTakeTheStoredFormsOfTheirColumns)
{
    struct Case {
        int16_t type;
        // For DECIMAL this packs the precision above the scale, so (10 << 8) | 2 is 2562; for
        // DATETIME and INTERVAL it is the encoded qualifier.
        int32_t length;
        bool null;
        const char *text;
        // Numbers are stored high byte first: 258 is 00 00 01 02. Expected values with zero bytes
        // are built with an explicit length, as a plain literal would end at the first zero.
        std::string stored;  // the field's bytes; else compare the value read back with shown, or text
        // Set where the column's qualifier changes the text: a missing time is filled with zeros,
        // and a fraction of nine digits is cut to three.
        const char *shown = nullptr;
    } cases[] = {
        {SQLT_CHAR, 4, false, "ab", "ab  "},
        {SQLT_SMALLINT, 2, false, "-2", "\xFF\xFE"},
        {SQLT_INTEGER, 4, false, "258", std::string("\0\0\x01\x02", 4)},
        {SQLT_INTEGER, 4, true, "", std::string("\x80\0\0\0", 4)},
        {SQLT_FLOAT, 8, false, "0.25", std::string("\x3F\xD0\0\0\0\0\0\0", 8)},
        {SQLT_SMALLFLOAT, 4, false, "-2", std::string("\xC0\0\0\0", 4)},
        {SQLT_DATE, 4, false, "1900-01-01", std::string("\0\0\0\x01", 4)},
        {SQLT_LVARCHAR, 100, false, "xy", std::string("\0\0\0\0\x02xy", 7)},
        {SQLT_LVARCHAR, 100, true, "", std::string("\x01\0\0\0\0", 5)},
        {SQLT_BOOLEAN, 1, false, "1", std::string("\0\0\0\0\x01\x01", 6)},
        {SQLT_BOOLEAN, 1, false, "0", std::string("\0\0\0\0\x01\0", 6)},
        {SQLT_VARCHAR, 10, false, "abc", ""},
        {SQLT_DECIMAL, (10 << 8) | 2, false, "-1.50", ""},
        {SQLT_INT8, 10, false, "-9000000000", ""},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), false, "2024-02-29 13:14:15.123", ""},
        {SQLT_INTERVAL, TU_IENCODE(3, TU_DAY, TU_SECOND), false, "12 03:04:05", ""},
        {SQLT_INTERVAL, TU_IENCODE(2, TU_DAY, TU_SECOND), false, "-5 01:02:03", ""},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), false, "2020-02-29 00:00:00", "", "2020-02-29 00:00:00.000"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_F3), false, "2020-02-29 10:00:00.123456789", "",
         "2020-02-29 10:00:00.123"},
        {SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_SECOND), false, "2020-02-29", "", "2020-02-29 00:00:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
        odbc::ColumnDesc column;
        column.type_word = c.type;
        column.server_type = c.type;
        column.length = column.length_before = c.length;
        // The leading character shows that appendField adds to the row without disturbing what is
        // there. The field therefore begins at offset 1, and its size is one less than the row's.
        std::string row = "<";
        ASSERT_EQ(odbc::appendField(column, c.null, c.text, row), 0);
        // These two types carry their own length in the field, so their size does not follow from
        // the type and declared length. VARCHAR does not belong here: "abc" in a VARCHAR(10) must
        // still take the full fixed size.
        const bool variable = c.type == SQLT_LVARCHAR || c.type == SQLT_BOOLEAN;
        if (!variable) {
            EXPECT_EQ(row.size() - 1, static_cast<size_t>(odbc::fixedFieldSize(c.type, c.length)));
        }
        if (!c.stored.empty()) {
            EXPECT_EQ(row, "<" + c.stored);
            continue;
        }
        char text[128] = {};
        // Reads the field back through the client library, an independent check that the bytes
        // form a valid value of that type.
        ASSERT_EQ(rdatastr(row.data() + 1, c.type, c.length, text, 0, 0), 0);
        const char *shown = text;
        // Numbers and intervals may come back padded on the left, which is no part of the value.
        while (*shown == ' ')
            ++shown;
        EXPECT_STREQ(shown, c.shown != nullptr ? c.shown : c.text);
    }
    // Text that is no number must be reported through a nonzero result, not stored as some
    // default.
    odbc::ColumnDesc number;
    number.type_word = number.server_type = SQLT_INTEGER;
    number.length = number.length_before = 4;
    std::string row;
    EXPECT_NE(odbc::appendField(number, false, "twelve", row), 0);
}

}  // namespace
