// Ending transactions through the linked-in driver against the engine: SQLEndTran and SQLTransact on a
// connection and on an environment, with auto commit off in logged and ANSI databases, the cursors a
// commit closes or keeps, and the calls that are refused.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/statement_fixture.h"

namespace {

class Transactions : public odbctest::Statements {
protected:
    odbc::DbcBlock *dbc() { return static_cast<odbc::DbcBlock *>(conn_->dbc); }
    void manualCommit(SQLHDBC on)
    {
        ASSERT_EQ(SQLSetConnectAttr(on, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                  SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, on);
    }
    // A second connection of the fixture's environment to a database, made when asked.
    SQLHDBC secondConnection(const std::string &database, bool make)
    {
        SQLHDBC other = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, conn_->env, &other), SQL_SUCCESS);
        std::string in = make ? "DSN=tsn;CONNECTDATABASE=no" : "DSN=tsn;DATABASE=" + database;
        EXPECT_EQ(SQLDriverConnect(other, nullptr, (SQLCHAR *)in.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, other);
        if (make) {
            EXPECT_EQ(run(other, "create database " + database + " with log"), SQL_SUCCESS);
        }
        return other;
    }
    static SQLRETURN run(SQLHDBC on, const std::string &sql)
    {
        SQLHSTMT s = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, on, &s);
        SQLRETURN rc = SQLExecDirect(s, (SQLCHAR *)sql.c_str(), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return rc;
    }
    // The values of column 1 of a query, read on a connection.
    static std::vector<int> values(SQLHDBC on, const std::string &sql)
    {
        SQLHSTMT s = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, on, &s);
        std::vector<int> out;
        EXPECT_EQ(SQLExecDirect(s, (SQLCHAR *)sql.c_str(), SQL_NTS), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_STMT, s);
        SQLINTEGER v = 0;
        SQLBindCol(s, 1, SQL_C_SLONG, &v, 0, nullptr);
        while (SQLFetch(s) == SQL_SUCCESS)
            out.push_back(v);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return out;
    }
};

// Rollback takes the rows back, commit keeps them for every other session; in a logged database (where
// the driver begins the transaction) and in an ANSI one (where the server does).
TEST_F(Transactions, RollbackTakesRowsBackAndCommitKeepsThem)
{
    struct Case {
        const char *database;
        const char *made;
    };
    const Case cases[] = {{"execdb", nullptr}, {"ansidb", "create database ansidb with log mode ansi"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.database);
        if (c.made != nullptr) {
            ASSERT_EQ(direct(c.made), SQL_SUCCESS) << state() << native_;
        }
        ASSERT_EQ(direct("create table t (i integer)"), SQL_SUCCESS) << state();
        manualCommit(conn_->dbc);
        ASSERT_EQ(direct("insert into t values (1)"), SQL_SUCCESS) << state();
        EXPECT_EQ(values(conn_->dbc, "select i from t"), std::vector<int>{1});
        // A transaction is open: disconnecting is refused until it ends.
        EXPECT_EQ(SQLDisconnect(conn_->dbc), SQL_ERROR);
        EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc), "25000");
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_ROLLBACK), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc);
        EXPECT_EQ(values(conn_->dbc, "select i from t"), std::vector<int>{});

        ASSERT_EQ(direct("insert into t values (2)"), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_COMMIT), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc);
        EXPECT_EQ(dbc()->tx_open, 0);
        SQLHDBC other = secondConnection(c.database, false);
        EXPECT_EQ(values(other, "select i from t"), std::vector<int>{2});
        SQLDisconnect(other);
        SQLFreeHandle(SQL_HANDLE_DBC, other);
        ASSERT_EQ(SQLSetConnectAttr(conn_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
                  SQL_SUCCESS);
    }
}

// SQL_CB_CLOSE: the end of a transaction closes the connection's cursors (a prepared statement stays
// prepared); with cursors kept over commits (CURSORBEHAVIOR=1) the cursor reads on.
TEST_F(Transactions, EndingClosesCursorsUnlessTheyAreKept)
{
    ASSERT_EQ(direct("create table c (i integer)"), SQL_SUCCESS) << state();
    for (int k = 1; k <= 3; ++k)
        ASSERT_EQ(direct("insert into c values (" + std::to_string(k) + ")"), SQL_SUCCESS) << state();
    manualCommit(conn_->dbc);
    SQLINTEGER v = 0;
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"select i from c order by i", SQL_NTS), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &v, 0, nullptr), SQL_SUCCESS);
    for (SQLSMALLINT completion : {SQL_COMMIT, SQL_ROLLBACK}) {
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, completion), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc);
        EXPECT_EQ(block()->state, 3);
        EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
        EXPECT_EQ(state(), "HY010");
    }

    dbc()->info.cursor_behavior = odbc::kCursorPreserve;
    ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_COMMIT), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(v, 2);
    SQLCloseCursor(stmt_);
}

// An environment ends the transaction of each of its connections: SQLEndTran on the environment and the
// ODBC 2 SQLTransact with and without a connection.
TEST_F(Transactions, EnvironmentEndsEveryConnection)
{
    SQLHDBC other = secondConnection("otherdb", true);
    ASSERT_EQ(run(other, "create table o (i integer)"), SQL_SUCCESS);
    ASSERT_EQ(direct("create table t (i integer)"), SQL_SUCCESS) << state();
    manualCommit(conn_->dbc);
    manualCommit(other);
    auto insertBoth = [&](int k) {
        ASSERT_EQ(direct("insert into t values (" + std::to_string(k) + ")"), SQL_SUCCESS) << state();
        ASSERT_EQ(run(other, "insert into o values (" + std::to_string(k) + ")"), SQL_SUCCESS);
    };
    insertBoth(1);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_ENV, conn_->env, SQL_ROLLBACK), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_ENV, conn_->env);
    EXPECT_EQ(values(conn_->dbc, "select i from t"), std::vector<int>{});
    EXPECT_EQ(values(other, "select i from o"), std::vector<int>{});

    insertBoth(2);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_ENV, conn_->env, SQL_COMMIT), SQL_SUCCESS);
    insertBoth(3);
    ASSERT_EQ(SQLTransact(conn_->env, SQL_NULL_HDBC, SQL_ROLLBACK), SQL_SUCCESS);
    insertBoth(4);
    ASSERT_EQ(SQLTransact(SQL_NULL_HENV, other, SQL_COMMIT), SQL_SUCCESS);
    ASSERT_EQ(SQLTransact(SQL_NULL_HENV, conn_->dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(values(conn_->dbc, "select i from t order by i"), std::vector<int>{2});
    EXPECT_EQ(values(other, "select i from o order by i"), (std::vector<int>{2, 4}));
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, conn_->env, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(other), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

// With auto commit on, or no transaction open, nothing is sent: a transaction the application began
// itself with BEGIN WORK is still there to be committed by its own statement.
TEST_F(Transactions, NothingIsSentWithoutAnOpenManualTransaction)
{
    ASSERT_EQ(direct("create table n (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("begin work"), SQL_SUCCESS) << state();
    ASSERT_EQ(direct("insert into n values (1)"), SQL_SUCCESS) << state();
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(direct("commit work"), SQL_SUCCESS) << state();
    EXPECT_EQ(stored("select i from n"), std::vector<std::string>{"1"});

    manualCommit(conn_->dbc);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(dbc()->tx_open, 0);
}

// With auto commit off, SET ISOLATION and the database statements open no transaction, and leaving a
// database ends its transaction: the next statement begins one in the new database.
TEST_F(Transactions, DatabaseAndIsolationStatementsOpenNoTransaction)
{
    ASSERT_EQ(direct("create table t (i integer)"), SQL_SUCCESS) << state();
    manualCommit(conn_->dbc);
    ASSERT_EQ(direct("set isolation to committed read"), SQL_SUCCESS) << state();
    EXPECT_EQ(dbc()->tx_open, 0);
    ASSERT_EQ(direct("insert into t values (1)"), SQL_SUCCESS) << state();
    EXPECT_EQ(dbc()->tx_open, 1);
    ASSERT_EQ(direct("create database nextdb with log"), SQL_SUCCESS) << state();
    EXPECT_EQ(dbc()->tx_open, 0);
    ASSERT_EQ(direct("create table n (i integer)"), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(direct("select i from n"), SQL_ERROR);
    state();
    EXPECT_EQ(native_, -206);
}

// Refused calls, each leaving the open transaction as it was; and a transaction the server ended by
// itself: a rollback succeeds, a commit reports the server's error.
TEST_F(Transactions, RefusalsLeaveTheTransactionOpen)
{
    ASSERT_EQ(direct("create table r (i integer, v varchar(10))"), SQL_SUCCESS) << state();
    manualCommit(conn_->dbc);
    ASSERT_EQ(direct("insert into r values (1, 'a')"), SQL_SUCCESS) << state();
    odbctest::Connection unconnected;

    struct Case {
        const char *name;
        SQLSMALLINT type;
        SQLHANDLE handle;
        SQLSMALLINT completion;
        SQLRETURN rc;
        const char *state;
        SQLINTEGER native;
    };
    const Case cases[] = {
        {"bad completion", SQL_HANDLE_DBC, conn_->dbc, 7, SQL_ERROR, "HY012", -11069},
        {"bad completion on the environment", SQL_HANDLE_ENV, conn_->env, -1, SQL_ERROR, "HY012", -11069},
        {"statement handle type", SQL_HANDLE_STMT, stmt_, SQL_COMMIT, SQL_INVALID_HANDLE, "", 0},
        {"connection given as environment", SQL_HANDLE_ENV, conn_->dbc, SQL_COMMIT, SQL_INVALID_HANDLE, "", 0},
        {"null handle", SQL_HANDLE_DBC, nullptr, SQL_COMMIT, SQL_INVALID_HANDLE, "", 0},
        {"not connected", SQL_HANDLE_DBC, unconnected.dbc, SQL_COMMIT, SQL_ERROR, "08003", -11017},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SQLEndTran(c.type, c.handle, c.completion), c.rc);
        if (c.rc == SQL_ERROR) {
            SQLINTEGER native = 0;
            EXPECT_EQ(odbctest::sqlState(c.type, c.handle, &native), c.state);
            EXPECT_EQ(native, c.native);
        }
        EXPECT_EQ(dbc()->tx_open, 1);
    }
    // An ODBC 2 application gets its own state.
    static_cast<odbc::EnvBlock *>(conn_->env)->odbc_version = SQL_OV_ODBC2;
    EXPECT_EQ(SQLTransact(SQL_NULL_HENV, conn_->dbc, 9), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc), "S1012");
    static_cast<odbc::EnvBlock *>(conn_->env)->odbc_version = SQL_OV_ODBC3;

    // A statement waiting for data at execution.
    SQLHSTMT waiting = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &waiting), SQL_SUCCESS);
    SQLLEN atExec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(waiting, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, (SQLPOINTER)1, 0, &atExec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(waiting, (SQLCHAR *)"insert into r values (2, ?)", SQL_NTS), SQL_NEED_DATA);
    for (SQLSMALLINT type : {SQL_HANDLE_DBC, SQL_HANDLE_ENV}) {
        SQLHANDLE h = type == SQL_HANDLE_DBC ? SQLHANDLE{conn_->dbc} : SQLHANDLE{conn_->env};
        EXPECT_EQ(SQLEndTran(type, h, SQL_COMMIT), SQL_ERROR) << type;
        EXPECT_EQ(odbctest::sqlState(type, h), "HY010") << type;
    }
    ASSERT_TRUE(SQL_SUCCEEDED(SQLCancel(waiting)));
    SQLFreeHandle(SQL_HANDLE_STMT, waiting);

    // A connection whose XA branch runs leaves the transaction to the transaction manager.
    dbc()->xa_associated = 1;
    SQLINTEGER native = 0;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_COMMIT), SQL_ERROR);
    odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc, &native);
    EXPECT_EQ(native, -537);
    dbc()->xa_associated = 0;

    // Still open: the row is there, and a rollback takes it back.
    EXPECT_EQ(values(conn_->dbc, "select i from r"), std::vector<int>{1});
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(stored("select count(*) from r"), std::vector<std::string>{"0"});

    // The driver believes a transaction is open that the server no longer has.
    for (SQLSMALLINT completion : {SQL_ROLLBACK, SQL_COMMIT}) {
        dbc()->tx_open = 1;
        native = 0;
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, conn_->dbc, completion);
        odbctest::sqlState(SQL_HANDLE_DBC, conn_->dbc, &native);
        EXPECT_EQ(rc, completion == SQL_ROLLBACK ? SQL_SUCCESS : SQL_ERROR) << completion;
        EXPECT_EQ(native, completion == SQL_ROLLBACK ? 0 : -255) << completion;
        EXPECT_EQ(dbc()->tx_open, 0);
    }
}

}  // namespace
