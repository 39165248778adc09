// The linked-in driver's query time-out against the TCP engine: a statement that runs past its
// SQL_ATTR_QUERY_TIMEOUT is stopped on the engine and fails with HYT00 within about a second of it, and the
// connection runs the next statement.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "e2e/e2e_fixture.h"
#include "tests/odbc/engine_dsn_fixture.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

// Every SQLSTATE the statement's diagnostic records hold.
std::set<std::string> statesOf(SQLHSTMT stmt)
{
    std::set<std::string> states;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, i, state, &native, text, sizeof text, &length)))
            break;
        states.insert(reinterpret_cast<const char *>(state));
    }
    return states;
}

SQLRETURN execute(SQLHSTMT stmt, const std::string &text)
{
    std::string copy = text;
    return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(copy.data()), SQL_NTS);
}

class QueryTimeout : public odbctest::EngineDataSource {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(startEngine("tsn", "timeouts"));
        SQLCHAR in[] = "DSN=tsn;CONNECTDATABASE=no";
        ASSERT_EQ(SQLDriverConnect(c_.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &stmt_), SQL_SUCCESS);
    }

    void TearDown() override
    {
        if (stmt_ != nullptr)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        SQLDisconnect(c_.dbc);
        odbctest::EngineDataSource::TearDown();
    }

    odbctest::Connection c_;
    SQLHSTMT stmt_ = nullptr;
};

TEST_F(QueryTimeout, StatementPastItsTimeOutStopsAndTheConnectionGoesOn)
{
    ASSERT_EQ(execute(stmt_, "create database timeouts"), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(execute(stmt_, "create table t (a integer)"), SQL_SUCCESS);
    ASSERT_EQ(execute(stmt_, "insert into t values (1)"), SQL_SUCCESS);
    for (int n = 1; n < 1024; n *= 2)
        ASSERT_EQ(execute(stmt_, "insert into t select a + " + std::to_string(n) + " from t"), SQL_SUCCESS);

    // Three copies of the table joined: about 10^9 rows to count, many seconds of work.
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    const auto started = std::chrono::steady_clock::now();
    // The engine runs a SELECT as its rows are fetched.
    SQLRETURN rc = execute(stmt_, "select count(*) from t a, t b, t c");
    if (rc == SQL_SUCCESS)
        rc = SQLFetch(stmt_);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(statesOf(stmt_).count("HYT00"), 1u);
    EXPECT_LT(took, std::chrono::seconds(3));

    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    ASSERT_EQ(execute(stmt_, "select count(*) from t"), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, stmt_);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS);
    SQLINTEGER rows = 0;
    ASSERT_EQ(SQLGetData(stmt_, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(rows, 1024);
}

} // namespace
