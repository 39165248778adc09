// Handle life cycle and states, called on the driver directly (a driver manager answers many sequence
// errors itself before they reach the driver).
#include <gtest/gtest.h>

#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

using odbctest::sqlState;

namespace {

class HandleLifeCycle : public ::testing::Test {
protected:
    odbctest::IniFiles files_;
    odbctest::Connection c_;
    // Stands the connection in for a connected one: the handle layer reads only its state.
    void markConnected(int32_t state) { static_cast<odbc::DbcBlock *>(c_.dbc)->state = state; }
};

TEST_F(HandleLifeCycle, UnknownHandleTypeFailsWithoutRecord)
{
    SQLHANDLE out = nullptr;
    EXPECT_EQ(SQLAllocHandle(5, c_.env, &out), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_ENV, c_.env), "");
}

TEST_F(HandleLifeCycle, StatementNeedsAConnectedConnection)
{
    SQLHSTMT stmt = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &stmt), SQL_ERROR);
    SQLINTEGER native = 0;
    EXPECT_EQ(sqlState(SQL_HANDLE_DBC, c_.dbc, &native), "08003");
    EXPECT_EQ(native, -11017);
}

TEST_F(HandleLifeCycle, ConnectedConnectionAndBusyEnvironmentCannotBeFreed)
{
    markConnected(4);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c_.dbc), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DBC, c_.dbc), "HY010");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, c_.env), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_ENV, c_.env), "HY010");
    markConnected(2);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c_.dbc), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, c_.env), SQL_SUCCESS);
    c_.dbc = nullptr;
    c_.env = nullptr;
}

TEST_F(HandleLifeCycle, FreedHandlesAnswerInvalidHandle)
{
    markConnected(4);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_INVALID_HANDLE);
    // A handle of another type, or no handle at all, is refused the same way.
    EXPECT_EQ(SQLFreeStmt(c_.dbc, SQL_CLOSE), SQL_INVALID_HANDLE);
    int local = 0;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, &local, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_INVALID_HANDLE);

    // The pooled block is handed out again, live once more.
    SQLHSTMT again = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &again), SQL_SUCCESS);
    EXPECT_EQ(again, stmt);
    EXPECT_EQ(SQLFreeStmt(again, SQL_CLOSE), SQL_SUCCESS);
    markConnected(2);
}

TEST_F(HandleLifeCycle, StatementOptionsAndCursorStates)
{
    markConnected(4);
    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &stmt), SQL_SUCCESS);
    struct Case {
        int32_t state;
        SQLUSMALLINT option;
        SQLRETURN rc;
        const char *sqlstate;
    };
    const Case cases[] = {
        {2, SQL_CLOSE, SQL_SUCCESS, ""},        // prepared without a cursor: nothing to close
        {2, 4, SQL_ERROR, "HY092"},             // no such option
        {8, SQL_CLOSE, SQL_ERROR, "HY010"},     // waiting for data at execution
        {8, SQL_UNBIND, SQL_ERROR, "HY010"},
        {5, SQL_CLOSE, SQL_SUCCESS, ""},
    };
    auto *block = static_cast<odbc::StmtBlock *>(stmt);
    for (const Case &c : cases) {
        block->state = c.state;
        EXPECT_EQ(SQLFreeStmt(stmt, c.option), c.rc) << c.state << " " << c.option;
        EXPECT_EQ(sqlState(SQL_HANDLE_STMT, stmt), c.sqlstate) << c.state << " " << c.option;
    }
    block->state = 2;
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_STMT, stmt), "24000");
    block->state = 8;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_ERROR);
    block->state = 1;
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    markConnected(2);
}

TEST_F(HandleLifeCycle, FreeingWithAnUnknownTypeRecordsOnTheHandle)
{
    EXPECT_EQ(SQLFreeHandle(7, c_.dbc), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_DBC, c_.dbc), "HY092");
}

}  // namespace
