// What the server answers, as an application sees it through unixODBC's driver manager: the SQLSTATEs of
// the engine's integrity and catalog errors, a statement that another thread cancels, a wide parameter
// of half a character, and numeric parameters under a client whose numeric conventions write a ',' for
// the decimal point.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "statement_fixture.h"

namespace {

class ServerAnswers : public odbctest::Statements {};

TEST_F(ServerAnswers, IntegrityAndCatalogErrorsTakeOdbcsClasses)
{
    ASSERT_EQ(direct("create table t (k integer primary key, v integer not null, c integer check (c > 0))"),
              SQL_SUCCESS)
        << state();
    ASSERT_EQ(direct("create table child (k integer references t (k))"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into t values (1, 1, 1)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into child values (1)"), SQL_SUCCESS) << state();
    struct Case {
        const char *sql;
        const char *state;
    } cases[] = {
        {"insert into t values (1, 2, 2)", "23000"},
        {"insert into t values (2, null, 2)", "23000"},
        {"insert into t values (3, 3, -1)", "23000"},
        {"insert into child values (9)", "23000"},
        {"delete from t where k = 1", "23000"},
        {"select * from no_such_table", "42S02"},
        {"select no_such_column from t", "42S22"},
        {"create table t (a integer)", "42S01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(direct(c.sql), SQL_ERROR);
        EXPECT_EQ(state(), c.state);
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }
}

TEST_F(ServerAnswers, CountDatetimeAndNameErrorsTakeOdbcsClasses)
{
    ASSERT_EQ(direct("create table v (a integer, d date, ts datetime year to second, iv interval day(2) to day)"),
              SQL_SUCCESS)
        << state();
    struct Case {
        const char *sql;
        const char *state;
        SQLINTEGER native;
    } cases[] = {
        {"insert into v (a, d) values (1)", "21S01", -236},
        {"insert into v (ts) values ('2020-01-01 10:61:00')", "22008", -1263},
        {"insert into v (ts) values ('2020-01-01 10-00:00')", "22007", -1262},
        {"insert into v (ts) values ('2020-01-01 10:00:00 x')", "22007", -1264},
        {"insert into v (iv) values ('123')", "22008", -1261},
        {"select a from v x, v y", "42000", -324},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(direct(c.sql), SQL_ERROR);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(native_, c.native);
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }
}

// A statement that waited in vain for another connection's lock: HYT00 whatever it was doing, and the
// transaction that holds the lock goes on.
TEST_F(ServerAnswers, StatementRefusedForALockTakesHYT00)
{
    ASSERT_EQ(direct("create table l (a integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLSetConnectAttr(conn_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    ASSERT_EQ(direct("insert into l values (1)"), SQL_SUCCESS) << state();
    odbctest::Connection other;
    ASSERT_EQ(SQLDriverConnect(other.dbc, nullptr, (SQLCHAR *)"DSN=tsn", SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, other.dbc);
    SQLHSTMT blocked = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, other.dbc, &blocked), SQL_SUCCESS);
    EXPECT_EQ(direct("insert into l values (2)", blocked), SQL_ERROR);
    EXPECT_EQ(state(blocked), "HYT00");
    SQLFreeHandle(SQL_HANDLE_STMT, blocked);
    SQLDisconnect(other.dbc);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(stored("select a from l"), std::vector<std::string>{"1"});
}

TEST_F(ServerAnswers, CancelFromAnotherThreadEndsALongQueryWithHY008)
{
    ASSERT_EQ(direct("create table t (a integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into t values (1)"), SQL_SUCCESS) << state();
    for (int n = 1; n < 1024; n *= 2)
        ASSERT_EQ(direct(std::string("insert into t select a + ") + std::to_string(n) + " from t"), SQL_SUCCESS) << state();
    // Three copies of the table joined: about 10^9 rows to count, many seconds of work. The engine runs a
    // SELECT as its rows are fetched, so the wait is in SQLExecDirect or SQLFetch.
    SQLRETURN rc = SQL_SUCCESS;
    std::string failure;
    std::thread running([&] {
        rc = direct("select count(*) from t a, t b, t c");
        if (rc == SQL_SUCCESS)
            rc = SQLFetch(stmt_);
        failure = state();
    });
    // Time enough for the fetch to wait on the server; one cancel then (a cancel of an idle statement
    // would clear its diagnostics).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS);
    running.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(failure, "HY008");
    // The connection goes on.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(direct("select count(*) from t"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    SQLINTEGER rows = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(rows, 1024);
}

// SQLCancel of a statement interrupts its own request only: a query of another statement of the same
// connection runs on to its answer.
TEST_F(ServerAnswers, CancelOfOneStatementLeavesAnotherRunning)
{
    ASSERT_EQ(direct("create table t (a integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into t values (1)"), SQL_SUCCESS) << state();
    for (int n = 1; n < 1024; n *= 2)
        ASSERT_EQ(direct(std::string("insert into t select a + ") + std::to_string(n) + " from t"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("create table s (a integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into s select a from t where a <= 64"), SQL_SUCCESS) << state();
    SQLHSTMT idle = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &idle), SQL_SUCCESS);
    // About 64 million rows to count: seconds of the engine's work even on an idle machine, so the cancel
    // below lands while the query runs.
    SQLRETURN rc = SQL_ERROR;
    SQLINTEGER rows = 0;
    std::string failure;
    std::atomic<bool> done{false};
    std::thread running([&] {
        rc = direct("select count(*) from t a, t b, s c");
        if (rc == SQL_SUCCESS)
            rc = SQLFetch(stmt_);
        if (rc == SQL_SUCCESS)
            rc = SQLGetData(stmt_, 1, SQL_C_SLONG, &rows, 0, nullptr);
        failure = state();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(SQLCancel(idle), SQL_SUCCESS) << state(idle);
    const bool cancelledWhileRunning = !done;
    running.join();
    EXPECT_TRUE(cancelledWhileRunning) << "the query ended before the cancel";
    EXPECT_EQ(rc, SQL_SUCCESS) << failure;
    EXPECT_EQ(rows, 1024 * 1024 * 64);
    SQLFreeHandle(SQL_HANDLE_STMT, idle);
}

TEST_F(ServerAnswers, WideParameterOfAnOddByteCountIsRefused)
{
    ASSERT_EQ(direct("create table w (s varchar(10))"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into w values (?)", SQL_NTS), SQL_SUCCESS) << state();
    SQLWCHAR text[] = {'a', 'b', 'c', 0};
    SQLLEN length = 5;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 10, 0, text, sizeof text, &length),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
    EXPECT_EQ(state(), "HY090");
    length = 6;
    EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(stored("select s from w"), std::vector<std::string>{"abc"});
}

// DBMONEY names ',' as the decimal separator and the client locale writes one too: the numbers of every
// numeric C type still arrive as the values they are, and a number's column text is ODBC's, with a '.'.
class CommaPointClient : public odbctest::Statements {
protected:
    CommaPointClient() { connectOptions_ = ";CLIENT_LOCALE=de_DE.8859-1"; }
    void SetUp() override
    {
        setenv("DBMONEY", "DM,", 1);
        Statements::SetUp();
    }
    void TearDown() override
    {
        Statements::TearDown();
        unsetenv("DBMONEY");
    }
};

TEST_F(CommaPointClient, NumericParametersArriveWhole)
{
    ASSERT_EQ(direct("create table n (d decimal(12,3), f float, i integer, b int8, m money(10,2))"), SQL_SUCCESS)
        << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into n values (?, ?, ?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    double d = 1234.5, f = -0.25;
    SQLINTEGER i = -42;
    SQLBIGINT b = 9007199254740993LL;
    SQL_NUMERIC_STRUCT m{};
    m.precision = 10;
    m.scale = 2;
    m.sign = 1;
    m.val[0] = 0x39;  // 12345: 123.45
    m.val[1] = 0x30;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 12, 3, &d, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &f, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 4, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 5, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_DECIMAL, 10, 2, &m, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched("select d, f, i, b, m from n"),
              std::vector<std::string>{"1234.500|-0.25|-42|9007199254740993|123.45"});
    ASSERT_EQ(direct("select d, m from n"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    for (SQLUSMALLINT column : {1, 2}) {
        SQLWCHAR wide[32] = {};
        SQLLEN length = 0;
        ASSERT_EQ(SQLGetData(stmt_, column, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_SUCCESS) << state();
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(wide)), column == 1 ? u"1234.500" : u"123.45");
    }
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);

    // The same values as a parameter array through an insert cursor, whose rows the driver writes in the
    // columns' stored forms: numbers arrive whole there too, a number given as text for a numeric type
    // being ODBC's numeric literal.
    ASSERT_EQ(direct("delete from n"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into n values (?, ?, ?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
    attribute(2255, 1);
    attribute(SQL_ATTR_PARAM_BIND_TYPE, 0);
    attribute(SQL_ATTR_PARAMSET_SIZE, 2);
    double ds[2] = {1234.5, 1234.5}, fs[2] = {-0.25, -0.25};
    SQLINTEGER is[2] = {-42, -42};
    SQLBIGINT bs[2] = {b, b};
    char ms[2][8] = {"123.45", " 1.5"};
    SQLLEN msLength[2] = {SQL_NTS, SQL_NTS};
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 12, 3, ds, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, fs, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, is, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 4, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, bs, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, ms, sizeof ms[0], msLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(fetched("select d, f, i, b, m from n order by m"),
              (std::vector<std::string>{"1234.500|-0.25|-42|9007199254740993|1.50",
                                        "1234.500|-0.25|-42|9007199254740993|123.45"}));
}

// Text bound for a numeric SQL type is ODBC's numeric literal, with '.' for the point whatever the
// client's conventions: it travels as the number it is (a DECIMAL, or a FLOAT beyond the decimal range),
// on the normal path and through an insert cursor. Text that is no literal is 22018, a number no double
// holds 22003; a double beyond the decimal range also arrives whole.
TEST_F(CommaPointClient, CharacterValuesForNumericTypesAreNumericLiterals)
{
    ASSERT_EQ(direct("create table c (d decimal(12,3), f float, i integer, g float)"), SQL_SUCCESS) << state();
    for (int sets : {1, 2}) {
        SCOPED_TRACE(sets);
        ASSERT_EQ(direct("delete from c"), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into c values (?, ?, ?, ?)", SQL_NTS), SQL_SUCCESS) << state();
        attribute(2255, sets > 1 ? 1 : 0);
        attribute(SQL_ATTR_PARAMSET_SIZE, static_cast<SQLULEN>(sets));
        char d[2][16] = {"1234.5", "1234.5"}, f[2][16] = {" -1.5e200 ", " -1.5e200 "}, i[2][16] = {"+42", "+42"};
        double g[2] = {2.5e300, 2.5e300};
        SQLLEN nts[2] = {SQL_NTS, SQL_NTS};
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 12, 3, d, sizeof d[0], nts),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DOUBLE, 0, 0, f, sizeof f[0], nts),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, i, sizeof i[0], nts),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(stmt_, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, g, 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
        EXPECT_EQ(fetched("select d, f, i, g from c"),
                  std::vector<std::string>(static_cast<size_t>(sets), "1234.500|-1.5e+200|42|2.5e+300"));

        struct Refused {
            const char *d, *f;
            const char *state;
        } refused[] = {{"12,5", "1", "22018"}, {"1.5.", "1", "22018"}, {"1", "1e999", "22003"}};
        for (const Refused &r : refused) {
            SCOPED_TRACE(r.d);
            for (int s = 0; s < sets; ++s) {
                std::snprintf(d[s], sizeof d[s], "%s", r.d);
                std::snprintf(f[s], sizeof f[s], "%s", r.f);
            }
            EXPECT_EQ(SQLExecute(stmt_), SQL_ERROR);
            EXPECT_EQ(state(), r.state);
        }
        freshStatement();
    }
}

}  // namespace
