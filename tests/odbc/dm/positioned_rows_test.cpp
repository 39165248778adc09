// Positioned changes of any row of a rowset through unixODBC's driver manager: SQLSetPos updates,
// deletes and refreshes each row of rowsets of 1, 3 and 100 rows, the change reaching that row and no
// other, and the fetches after it going on where they were.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "statement_fixture.h"

namespace {

constexpr int kRows = 250;

class PositionedRows : public odbctest::Statements {
protected:
    PositionedRows() { connectOptions_ = ";ENABLESCROLLABLECURSORS=1"; }
    void SetUp() override
    {
        Statements::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(direct("create table t (k integer, v varchar(20))"), SQL_SUCCESS) << state();
        std::vector<SQLINTEGER> keys(kRows);
        for (int i = 0; i < kRows; ++i)
            keys[static_cast<size_t>(i)] = i + 1;
        attribute(SQL_ATTR_PARAMSET_SIZE, kRows);
        ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, keys.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(direct("insert into t values (?, 'kept')"), SQL_SUCCESS) << state();
        freshStatement();
    }
};

// Row j (from 1) of the second rowset is deleted when j % 3 == 0 and updated otherwise; its bound value
// is first spoiled and refreshed back from the row as fetched.
TEST_F(PositionedRows, EveryRowOfARowsetIsChangedAndNoOther)
{
    struct Case {
        SQLULEN rowset;
        SQLULEN cursorType;
    };
    const Case cases[] = {{1, SQL_CURSOR_FORWARD_ONLY}, {1, SQL_CURSOR_STATIC}, {3, SQL_CURSOR_STATIC},
                          {100, SQL_CURSOR_STATIC}};
    for (const Case &c : cases) {
        SCOPED_TRACE("rowset " + std::to_string(c.rowset) + ", cursor type " + std::to_string(c.cursorType));
        ASSERT_EQ(direct("update t set v = 'kept'"), SQL_SUCCESS) << state();
        freshStatement();
        const SQLULEN n = c.rowset;
        attribute(SQL_ATTR_CURSOR_TYPE, c.cursorType);
        attribute(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
        attribute(SQL_ATTR_ROW_ARRAY_SIZE, n);
        std::vector<SQLUSMALLINT> status(n);
        attribute(SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(status.data()));
        ASSERT_EQ(direct("select k, v from t order by k"), SQL_SUCCESS) << state();
        std::vector<SQLINTEGER> keys(n);
        std::vector<char> values(n * 21);
        std::vector<SQLLEN> keyInd(n), valueInd(n);
        ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, keys.data(), 0, keyInd.data()), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(stmt_, 2, SQL_C_CHAR, values.data(), 21, valueInd.data()), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        ASSERT_EQ(keys[0], static_cast<SQLINTEGER>(n + 1));
        std::vector<std::string> expected(kRows, "kept");
        std::vector<bool> gone(kRows, false);
        for (SQLULEN j = 1; j <= n; ++j) {
            SCOPED_TRACE(j);
            char *value = &values[(j - 1) * 21];
            std::snprintf(value, 21, "spoiled");
            ASSERT_EQ(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(j), SQL_REFRESH, SQL_LOCK_NO_CHANGE), SQL_SUCCESS)
                << state();
            EXPECT_STREQ(value, "kept");
            const int key = keys[j - 1];
            const bool deletes = j % 3 == 0;
            std::snprintf(value, 21, "row %d", key);
            valueInd[j - 1] = SQL_NTS;
            ASSERT_EQ(SQLSetPos(stmt_, static_cast<SQLSETPOSIROW>(j), deletes ? SQL_DELETE : SQL_UPDATE,
                                SQL_LOCK_NO_CHANGE),
                      SQL_SUCCESS)
                << state();
            SQLLEN count = 0;
            EXPECT_EQ(SQLRowCount(stmt_, &count), SQL_SUCCESS);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(status[j - 1], deletes ? SQL_ROW_DELETED : SQL_ROW_UPDATED);
            expected[static_cast<size_t>(key - 1)] = "row " + std::to_string(key);
            gone[static_cast<size_t>(key - 1)] = deletes;
        }
        // The fetches go on from the rowset after the one changed.
        ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << state();
        EXPECT_EQ(keys[0], static_cast<SQLINTEGER>(2 * n + 1));
        EXPECT_EQ(keyInd[0], 4);
        ASSERT_EQ(SQLCloseCursor(stmt_), SQL_SUCCESS);
        std::vector<std::string> want;
        for (int k = 1; k <= kRows; ++k)
            if (!gone[static_cast<size_t>(k - 1)])
                want.push_back(std::to_string(k) + "|" + expected[static_cast<size_t>(k - 1)]);
        EXPECT_EQ(fetched("select k, v from t order by k"), want);
        freshStatement();
        // Rows deleted by this case come back for the next.
        for (int k = 1; k <= kRows; ++k) {
            if (gone[static_cast<size_t>(k - 1)]) {
                ASSERT_EQ(direct("insert into t values (" + std::to_string(k) + ", 'kept')"), SQL_SUCCESS) << state();
            }
        }
    }
}

}  // namespace
