// A statement handle used for one statement after another keeps nothing of the earlier ones (the
// parameter count), and the bookmark column of a result read with SQLGetData and through a bound column.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "tests/odbc/clients_fixture.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::LinkedDriver;

TEST_F(LinkedDriver, ParameterCountIsThatOfTheStatementNowPrepared)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    SQLExecDirect(s, (SQLCHAR *)"drop table reuse", SQL_NTS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"create table reuse (a integer, b integer, c integer)", SQL_NTS), SQL_SUCCESS);
    const struct {
        const char *text;
        SQLSMALLINT params;
    } cases[] = {
        {"insert into reuse values (?, ?, ?)", 3},
        {"select a from reuse where b = ?", 1},
        {"select a from reuse", 0},
        {"update reuse set a = ? where b = ?", 2},
    };
    SQLINTEGER value = 1;
    for (const auto &k : cases) {
        // Parameters bound for the earlier statement stay bound; the count follows the markers.
        for (SQLUSMALLINT n = 1; n <= 3; ++n)
            SQLBindParameter(s, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, nullptr);
        ASSERT_EQ(SQLPrepare(s, (SQLCHAR *)k.text, SQL_NTS), SQL_SUCCESS) << k.text;
        SQLSMALLINT count = -1;
        ASSERT_EQ(SQLNumParams(s, &count), SQL_SUCCESS);
        EXPECT_EQ(count, k.params) << k.text;
        SQLFreeStmt(s, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

TEST_F(LinkedDriver, BookmarkColumnGivesTheRowNumber)
{
    startEngine(false);
    odbctest::Connection c;
    ASSERT_EQ(SQLConnect(c.dbc, (SQLCHAR *)"tsn", SQL_NTS, nullptr, 0, nullptr, 0), SQL_SUCCESS)
        << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    SQLExecDirect(s, (SQLCHAR *)"drop table marks", SQL_NTS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"create table marks (a integer)", SQL_NTS), SQL_SUCCESS);
    for (int i = 1; i <= 5; ++i) {
        const std::string insert = "insert into marks values (" + std::to_string(i * 10) + ")";
        ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)insert.c_str(), SQL_NTS), SQL_SUCCESS);
    }
    SQLLEN ind = 0;
    BOOKMARK mark = 0;  // SQL_C_BOOKMARK is as wide as SQLULEN
    // Without bookmarks column 0 is refused.
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"select a from marks order by a", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(s), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(s, 0, SQL_C_BOOKMARK, &mark, 0, &ind), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, s), "07009");
    SQLFreeHandle(SQL_HANDLE_STMT, s);

    // A static cursor with bookmarks, on a statement not yet prepared.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s), SQL_SUCCESS);
    static_cast<odbc::DbcBlock *>(c.dbc)->info.scrollable_cursors = 1;  // as ENABLESCROLLABLECURSORS=1 gives
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_USE_BOOKMARKS, (SQLPOINTER)SQL_UB_ON, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(s, (SQLCHAR *)"select a from marks order by a", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    ASSERT_EQ(SQLGetData(s, 0, SQL_C_BOOKMARK, &mark, 0, &ind), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    EXPECT_EQ(mark, 3u);
    unsigned char bytes[8] = {};
    ASSERT_EQ(SQLGetData(s, 0, SQL_C_VARBOOKMARK, bytes, sizeof bytes, &ind), SQL_SUCCESS);
    EXPECT_EQ(ind, 4);
    // The bookmark takes the cursor back to its row; a bound bookmark column is filled by the fetch.
    BOOKMARK bound = 0;
    SQLINTEGER a = 0;
    ASSERT_EQ(SQLBindCol(s, 0, SQL_C_BOOKMARK, &bound, sizeof bound, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(s, 1, SQL_C_SLONG, &a, sizeof a, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_EQ(bound, 1u);
    ASSERT_EQ(SQLSetStmtAttr(s, SQL_ATTR_FETCH_BOOKMARK_PTR, &mark, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLFetchScroll(s, SQL_FETCH_BOOKMARK, 1), SQL_SUCCESS) << odbctest::sqlState(SQL_HANDLE_STMT, s);
    EXPECT_EQ(bound, 4u);
    EXPECT_EQ(a, 40);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    EXPECT_EQ(SQLDisconnect(c.dbc), SQL_SUCCESS);
}

}  // namespace
