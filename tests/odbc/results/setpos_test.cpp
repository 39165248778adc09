// SQLSetPos and SQLBulkOperations through the linked-in driver against the engine: positioning, the
// refresh of bound buffers from the fetched row, adds of rows that leave serial and ignored columns to
// the database, positioned changes that can reach no other row than the cursor's, and the refusals.
// What was stored is read back from the database file itself.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/handles.h"
#include "tests/odbc/statement_fixture.h"

namespace {

class Positioned : public odbctest::Statements {
protected:
    void SetUp() override
    {
        Statements::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        static_cast<odbc::DbcBlock *>(conn_->dbc)->info.scrollable_cursors = 1;
        ASSERT_EQ(direct("create table t (id serial, a integer, b varchar(8), c integer)"), SQL_SUCCESS) << state();
        for (const char *row : {"(0, 1, 'one', 10)", "(0, 2, 'two', 20)", "(0, 3, 'three', 30)"})
            ASSERT_EQ(direct(std::string("insert into t values ") + row), SQL_SUCCESS) << state();
    }

    std::vector<std::string> stored() { return Statements::stored("select id, a, trim(b), c from t order by id"); }
    // Opens a cursor over t with rowsets of size rows bound column-wise into a and b.
    void openCursor(SQLULEN cursorType, SQLULEN concurrency, SQLULEN size, const char *select = nullptr)
    {
        freshStatement();
        attribute(SQL_ATTR_CURSOR_TYPE, cursorType);
        attribute(SQL_ATTR_CONCURRENCY, concurrency);
        attribute(SQL_ATTR_ROW_ARRAY_SIZE, size);
        attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status_));
        ASSERT_EQ(direct(select != nullptr ? select : "select a, b from t order by a"), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, a_, 0, aInd_), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, b_, sizeof b_[0], bInd_), SQL_SUCCESS);
    }

    SQLINTEGER a_[3] = {};
    SQLLEN aInd_[3] = {};
    char b_[3][9] = {};
    SQLLEN bInd_[3] = {};
    SQLUSMALLINT status_[3] = {};
};

const std::vector<std::string> kStartRows = {"1|1|one|10", "2|2|two|20", "3|3|three|30"};

TEST_F(Positioned, BulkAddLeavesSerialAndIgnoredColumnsToTheDatabase)
{
    freshStatement();
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    attribute(SQL_ATTR_ROW_ARRAY_SIZE, 2);
    SQLUSMALLINT status[2] = {SQL_ROW_NOROW, SQL_ROW_NOROW};
    attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status));
    ASSERT_EQ(direct("select id, a, b, c from t where 1 = 0"), SQL_SUCCESS) << state();
    SQLINTEGER id[2] = {77, 78}, a[2] = {4, 5}, c[2] = {99, 98};
    char b[2][9] = {"four", "five"};
    SQLLEN idInd[2] = {0, 0}, aInd[2] = {0, 0}, bInd[2] = {SQL_NTS, SQL_NTS}, cInd[2] = {SQL_COLUMN_IGNORE, 0};
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, id, 0, idInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_SLONG, a, 0, aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 3, SQL_C_CHAR, b, sizeof b[0], bInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_SLONG, c, 0, cInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBulkOperations(stmt_, SQL_ADD), SQL_SUCCESS) << state();
    // The serial column takes the database's next numbers; c is ignored in the first row, so it is left
    // out of the statement (and of every row).
    std::vector<std::string> expected = kStartRows;
    expected.push_back("4|4|four|");
    expected.push_back("5|5|five|");
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(status[0], SQL_ROW_ADDED);
    EXPECT_EQ(status[1], SQL_ROW_ADDED);
    status[1] = SQL_ROW_NOROW;

    // SQLSetPos adds one row of the buffers; c is not ignored in row 2.
    ASSERT_EQ(SQLSetPos(stmt_, 2, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    expected.push_back("6|5|five|98");
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(status[1], SQL_ROW_ADDED);
    EXPECT_EQ(SQLSetPos(stmt_, 3, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state(), "HY107");
}

TEST_F(Positioned, ColumnGivenAtExecutionTimeIsPutThroughTheStatement)
{
    freshStatement();
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    ASSERT_EQ(direct("select a, b from t where 1 = 0"), SQL_SUCCESS) << state();
    SQLINTEGER a = 7;
    char b[9] = "";
    SQLLEN aInd = 0, bInd = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &a, 0, &aInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, b, sizeof b, &bInd), SQL_SUCCESS);
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << state();
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt_, &token), SQL_NEED_DATA) << state();
    EXPECT_EQ(token, static_cast<SQLPOINTER>(b));
    ASSERT_EQ(SQLPutData(stmt_, (SQLPOINTER) "la", 2), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLPutData(stmt_, (SQLPOINTER) "te", 2), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLParamData(stmt_, &token), SQL_SUCCESS) << state();
    std::vector<std::string> expected = kStartRows;
    expected.push_back("4|7|late|");
    EXPECT_EQ(stored(), expected);
    // The statement has its cursor again.
    EXPECT_EQ(SQLBulkOperations(stmt_, SQL_FETCH_BY_BOOKMARK), SQL_ERROR);
    EXPECT_EQ(state(), "HY092");
    // A cancelled sequence adds nothing and also leaves the cursor.
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_ADD, SQL_LOCK_NO_CHANGE), SQL_NEED_DATA) << state();
    ASSERT_EQ(SQLCancel(stmt_), SQL_SUCCESS_WITH_INFO) << state();
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(SQLBulkOperations(stmt_, SQL_FETCH_BY_BOOKMARK), SQL_ERROR);
    EXPECT_EQ(state(), "HY092");
}

TEST_F(Positioned, PositionAndRefreshReadTheFetchedRowAgain)
{
    openCursor(SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, 3);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << state();
    ASSERT_STREQ(b_[1], "two");
    std::strcpy(b_[1], "changed");
    a_[1] = -1;
    ASSERT_EQ(SQLSetPos(stmt_, 2, SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    EXPECT_STREQ(b_[1], "two");
    EXPECT_EQ(a_[1], 2);
    // SQL_POSITION makes row 3 the row SQLGetData reads, from its first byte.
    ASSERT_EQ(SQLSetPos(stmt_, 3, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    char text[9] = {};
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(stmt_, 2, SQL_C_CHAR, text, sizeof text, &length), SQL_SUCCESS) << state();
    EXPECT_STREQ(text, "three");
    EXPECT_EQ(stored(), kStartRows);
}

TEST_F(Positioned, ChangesNameTheCursorRowAndReachNoOther)
{
    openCursor(SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK, 1);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(a_[0], 2);
    std::strcpy(b_[0], "new");
    bInd_[0] = SQL_NTS;
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    std::vector<std::string> expected = kStartRows;
    expected[1] = "2|2|new|20";
    EXPECT_EQ(stored(), expected);

    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    ASSERT_EQ(a_[0], 3);
    ASSERT_EQ(SQLSetPos(stmt_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_SUCCESS) << state();
    expected.pop_back();
    EXPECT_EQ(stored(), expected);
    // Past the last row the cursor names no row: the server refuses and nothing changes.
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA);
    EXPECT_EQ(SQLSetPos(stmt_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(stored(), expected);
}

TEST_F(Positioned, Refusals)
{
    // After a statement without a cursor, and before any statement.
    EXPECT_EQ(SQLSetPos(stmt_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state(), "24000");
    EXPECT_EQ(SQLBulkOperations(stmt_, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(state(), "24000");
    SQLHSTMT fresh = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, conn_->dbc, &fresh), SQL_SUCCESS);
    EXPECT_EQ(SQLSetPos(fresh, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_STMT, fresh), "HY010");
    SQLFreeHandle(SQL_HANDLE_STMT, fresh);

    openCursor(SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, 3);
    ASSERT_EQ(SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << state();
    struct Case {
        SQLSETPOSIROW row;
        SQLUSMALLINT operation;
        SQLUSMALLINT lock;
        const char *sqlstate;
    };
    const Case cases[] = {
        {1, SQL_POSITION, SQL_LOCK_EXCLUSIVE, "HY092"},  // only SQL_LOCK_NO_CHANGE
        {0, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY109"},  // row 0 names no one row
        {0, SQL_REFRESH, SQL_LOCK_NO_CHANGE, "HY092"},
        {4, SQL_POSITION, SQL_LOCK_NO_CHANGE, "HY107"},  // beyond the rowset
        {1, SQL_UPDATE, SQL_LOCK_NO_CHANGE, "HY092"},    // a read-only cursor
        {1, SQL_DELETE, SQL_LOCK_NO_CHANGE, "HY092"},
        {1, SQL_ADD, SQL_LOCK_NO_CHANGE, "HY092"},
        {1, 9, SQL_LOCK_NO_CHANGE, "HY010"},             // no such operation
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SQLSetPos(stmt_, c.row, c.operation, c.lock), SQL_ERROR) << c.row << " " << c.operation;
        EXPECT_EQ(state(), c.sqlstate) << c.row << " " << c.operation;
    }
    for (SQLSMALLINT operation : {SQL_UPDATE_BY_BOOKMARK, SQL_DELETE_BY_BOOKMARK, SQL_FETCH_BY_BOOKMARK}) {
        EXPECT_EQ(SQLBulkOperations(stmt_, operation), SQL_ERROR);
        EXPECT_EQ(state(), "HY092");
    }

    // A forward-only cursor positions only on its current row; a join's rows are no table's rows.
    openCursor(SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_LOCK, 1, "select x.a, x.b from t x, t y where x.a = y.a");
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_EQ(SQLSetPos(stmt_, 2, SQL_POSITION, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state(), "HY109");
    EXPECT_EQ(SQLSetPos(stmt_, 1, SQL_UPDATE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_EQ(state(), "HY092");
    EXPECT_EQ(stored(), kStartRows);
}

TEST_F(Positioned, CatalogResultHasNoRowsToPositionOrChange)
{
    freshStatement();
    attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    SQLCHAR table[] = "t";
    ASSERT_EQ(SQLColumns(stmt_, nullptr, 0, nullptr, 0, table, SQL_NTS, nullptr, 0), SQL_SUCCESS) << state();
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    char name[129] = {};
    SQLLEN nameInd = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 4, SQL_C_CHAR, name, sizeof name, &nameInd), SQL_SUCCESS);
    for (SQLUSMALLINT operation : {SQL_POSITION, SQL_REFRESH, SQL_UPDATE, SQL_DELETE, SQL_ADD}) {
        EXPECT_EQ(SQLSetPos(stmt_, 1, operation, SQL_LOCK_NO_CHANGE), SQL_ERROR) << operation;
        EXPECT_EQ(state(), "24000") << operation;
    }
    EXPECT_EQ(SQLBulkOperations(stmt_, SQL_ADD), SQL_ERROR);
    EXPECT_EQ(state(), "24000");
    // The result set is still there to read.
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(stored(), kStartRows);
}

}  // namespace
