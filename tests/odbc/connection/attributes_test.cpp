// Connection and statement attributes: accepted values, substitutes with their warning, state rules,
// the pending options of an unconnected connection, the isolation statements, and the row and parameter
// attributes that live in the descriptors. Connected states are marked on the handles: nothing here goes
// to a server.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "odbc/connection/attributes.h"
#include "odbc/connection/session.h"
#include "odbc/descriptors/descriptor.h"
#include "odbc/handles/handles.h"
#include "tests/odbc/odbc_fixture.h"

namespace {

using odbctest::integer;
using odbctest::sqlState;

// The cast gives the tests the driver's own block behind the handle, so they can read fields no
// ODBC call returns and force a state without a server. It holds only while the driver is linked
// in directly: a driver manager would hand out handles of its own.
odbc::DbcBlock *block(SQLHDBC dbc) { return static_cast<odbc::DbcBlock *>(dbc); }

// The outcome of a call as "" for success, "info:STATE" for a warning and the SQLSTATE for an error.
std::string outcome(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle)
{
    if (rc == SQL_SUCCESS)
        return "";
    // Every other return code ends in a bare state, so an expected "HY024" proves the state of the
    // first diagnostic but does not by itself tell SQL_ERROR from another failing code.
    return (rc == SQL_SUCCESS_WITH_INFO ? "info:" : "") + sqlState(type, handle);
}

TEST(ConnectionAttributes, ValuesSubstitutesAndRefusals)
{
    // One connection serves the whole table, so the rows depend on their order and a new row has
    // to fit the value left by those before it.
    odbctest::Connection c;
    struct Case {
        SQLINTEGER attribute;
        intptr_t value;
        SQLINTEGER length;
        const char *result;
        SQLUINTEGER readBack;  // checked when not 99
    };
    // A refused value must leave the old one in place. The challenge length still reads 0 after -1
    // and only becomes 64 with the next row, and scrollable cursors read 0 after the refused 2 and
    // 1 after the accepted 1. A fetch buffer size of 4096 or 40000 is replaced by 32767 with a
    // warning.
    const Case cases[] = {
        {odbc::kAttrFetchBufferSize, 32767, 0, "", 32767},
        {odbc::kAttrFetchBufferSize, 40000, 0, "info:01S02", 32767},
        {odbc::kAttrFetchBufferSize, 4096, 0, "info:01S02", 32767},
        {odbc::kAttrPamResponseBufLen, 600, SQL_NTS, "HY105", 0},
        {odbc::kAttrPamResponseBufLen, 600, SQL_IS_INTEGER, "info:01S02", 512},
        {odbc::kAttrPamChallengeBufLen, -1, SQL_IS_INTEGER, "HY090", 0},
        {odbc::kAttrPamChallengeBufLen, 64, SQL_IS_INTEGER, "", 64},
        {SQL_ATTR_TXN_ISOLATION, SQL_TXN_REPEATABLE_READ, 0, "HYC00", 99},
        {SQL_ATTR_TXN_ISOLATION, 16, 0, "HY092", 99},
        {SQL_ATTR_ACCESS_MODE, 2, 0, "HY024", 0},
        {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, 0, "", SQL_MODE_READ_ONLY},
        {SQL_ATTR_LOGIN_TIMEOUT, 5, 0, "HYC00", 99},
        {SQL_ATTR_TRANSLATE_OPTION, 1, 0, "08003", 99},
        {odbc::kAttrScrollableCursors, 2, 0, "HY009", 0},
        {odbc::kAttrScrollableCursors, 1, 0, "", 1},
        {odbc::kAttrDefaultUdtFetchType, SQL_C_BINARY, 0, "", static_cast<SQLUINTEGER>(SQL_C_BINARY)},
        {4321, 0, 0, "HY092", 99},
    };
    for (const Case &k : cases) {
        SQLRETURN rc = SQLSetConnectAttr(c.dbc, k.attribute, integer(k.value), k.length);
        EXPECT_EQ(outcome(rc, SQL_HANDLE_DBC, c.dbc), k.result) << k.attribute << " " << k.value;
        if (k.readBack == 99)
            continue;
        // The preset is a value no row expects, so a getter that reports success without writing
        // anything fails the comparison.
        SQLUINTEGER value = 12345;
        EXPECT_EQ(SQLGetConnectAttr(c.dbc, k.attribute, &value, 0, nullptr), SQL_SUCCESS) << k.attribute;
        EXPECT_EQ(value, k.readBack) << k.attribute << " " << k.value;
    }
    // An option set by attribute keeps its keyword bit, so a data source does not override it.
    EXPECT_NE(block(c.dbc)->info.flags & odbc::kBitScrollableCursors, 0u);
    EXPECT_NE(block(c.dbc)->info.flags & odbc::kBitFetchBufferSize, 0u);

    // Before connecting the catalog is the connection settings' DATABASE.
    SQLCHAR catalog[] = "stores";
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, catalog, SQL_NTS), SQL_SUCCESS);
    char name[16] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, "stores");
    // The length counts the six characters of "stores" without the terminator.
    EXPECT_EQ(length, 6);
    EXPECT_NE(block(c.dbc)->info.flags & odbc::kBitDatabase, 0u);
    // Three bytes hold two characters and the terminator, hence "st" and a warning instead of an
    // error.
    EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CURRENT_CATALOG, name, 3, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(name, "st");

    // Connected: attributes of the connect are refused.
    block(c.dbc)->state = 4;
    EXPECT_EQ(outcome(SQLSetConnectAttr(c.dbc, SQL_ATTR_ODBC_CURSORS, integer(SQL_CUR_USE_DRIVER), 0),
                      SQL_HANDLE_DBC, c.dbc),
              "08002");
    EXPECT_EQ(outcome(SQLSetConnectAttr(c.dbc, odbc::kAttrOptofc, integer(1), 0), SQL_HANDLE_DBC, c.dbc), "08002");
    // No session was ever opened, so the mark has to be taken back before the connection object
    // goes away: a handle in the connected state is refused by SQLFreeHandle.
    block(c.dbc)->state = 2;
}

TEST(ConnectionAttributes, PendingOptionsKeepTheLastSetting)
{
    odbctest::Connection c;
    odbc::DbcBlock *dbc = block(c.dbc);
    // An unconnected handle queues only real changes. Auto-commit on is the value already in
    // force, so nothing is added to the list.
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS);
    EXPECT_TRUE(dbc->pending.empty()) << "auto-commit is already on";
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, integer(SQL_TXN_READ_UNCOMMITTED), 0), SQL_SUCCESS);
    // The second isolation level replaces the first in its entry instead of adding one, so three
    // effective calls leave two entries, with auto-commit still in front.
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, integer(SQL_TXN_SERIALIZABLE), 0), SQL_SUCCESS);
    ASSERT_EQ(dbc->pending.size(), 2u);
    EXPECT_EQ(dbc->pending[0].attribute, SQL_ATTR_AUTOCOMMIT);
    EXPECT_EQ(dbc->pending[0].value, SQL_AUTOCOMMIT_OFF);
    EXPECT_EQ(dbc->pending[1].attribute, SQL_ATTR_TXN_ISOLATION);
    EXPECT_EQ(dbc->pending[1].value, SQL_TXN_SERIALIZABLE);
    // Switching back to the current value drops the waiting change.
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS);
    // What remains is the isolation entry, which the next step applies.
    EXPECT_EQ(dbc->pending.size(), 1u);

    // Applied once connected; a server that is not a full one is sent nothing and keeps the default.
    dbc->state = 4;
    // The level is set by hand because no connect has filled it in. The pending serializable level
    // is then dropped and the getter gives this default.
    dbc->default_isolation = SQL_TXN_READ_COMMITTED;
    int32_t word = 0;
    odbc::applyPendingOptions(dbc, word);
    EXPECT_TRUE(dbc->pending.empty());
    SQLUINTEGER isolation = 0;
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_TXN_ISOLATION, &isolation, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(isolation, static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));

    // Auto-commit off on a database without logging stays on.
    dbc->db_logged = 0;
    // Without a log there are no transactions to leave open, so the driver keeps auto-commit on
    // and says so with the substitute warning instead of an error.
    EXPECT_EQ(outcome(SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, integer(SQL_AUTOCOMMIT_OFF), 0),
                      SQL_HANDLE_DBC, c.dbc),
              "info:01S02");
    EXPECT_EQ(dbc->autocommit, SQL_AUTOCOMMIT_ON);
    dbc->state = 2;
}

TEST(ConnectionAttributes, IsolationStatementTexts)
{
    // The leading space is part of each text and is compared too.
    EXPECT_STREQ(odbc::isolationStatement(SQL_TXN_READ_UNCOMMITTED), " SET ISOLATION TO DIRTY READ");
    EXPECT_STREQ(odbc::isolationStatement(SQL_TXN_READ_COMMITTED), " SET ISOLATION TO COMMITTED READ");
    // The ODBC name and the server's name differ here: the serializable level is the statement's
    // REPEATABLE READ.
    EXPECT_STREQ(odbc::isolationStatement(SQL_TXN_SERIALIZABLE), " SET ISOLATION TO REPEATABLE READ");
    EXPECT_STREQ(odbc::isolationStatement(odbc::kAttrCursorStability), " SET ISOLATION TO CURSOR STABILITY");
    // ODBC's own repeatable read has no statement. The null agrees with the HYC00 that setting
    // this level gives, and a caller has to check for it before sending the text.
    EXPECT_EQ(odbc::isolationStatement(SQL_TXN_REPEATABLE_READ), nullptr);
}

// Gives each test a statement on a connection that is only marked as connected. The mark has to
// come before the statement is allocated, and both marks are taken back in the reverse order at
// the end.
class StatementAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        block(c.dbc)->state = 4;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    }
    void TearDown() override
    {
        // A test may leave the statement in any forced state, so it goes back to 1 before the
        // handle is freed. The connection's mark is cleared last, while the member that owns the
        // connection still exists.
        stmtBlock()->state = 1;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        block(c.dbc)->state = 2;
    }
    odbc::StmtBlock *stmtBlock() { return static_cast<odbc::StmtBlock *>(stmt); }
    SQLULEN number(SQLINTEGER attribute)
    {
        // As with the connection attributes, the preset shows up when the getter succeeds without
        // writing.
        SQLULEN v = 12345;
        EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &v, 0, nullptr), SQL_SUCCESS) << attribute;
        return v;
    }

    odbctest::Connection c;
    SQLHSTMT stmt = nullptr;
};

TEST_F(StatementAttributes, ValuesAndSubstitutes)
{
    struct Case {
        bool scrollable;  // the connection allows scrollable cursors
        SQLINTEGER attribute;
        intptr_t value;
        const char *result;
        // The attribute read back may differ from the one set, which shows how one setting carries
        // over to another.
        SQLINTEGER readAttribute;
        SQLULEN readBack;
    };
    // The rows share one statement and run in order. A static cursor makes the statement
    // scrollable while the connection allows it, and the next row, which does not allow it, turns
    // that off again. Rows with nothing of their own to read back look at SQL_ATTR_NOSCAN, which
    // stays 0. The array sizes 50 and 3 are used again after the loop.
    const Case cases[] = {
        {false, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, "info:01S02", SQL_ATTR_CURSOR_TYPE,
         SQL_CURSOR_FORWARD_ONLY},
        {true, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, "info:01S02", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC},
        {true, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "", SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE},
        {false, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, "info:01S02", SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE},
        {false, SQL_ATTR_CURSOR_TYPE, 7, "HY009", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY},
        {false, SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER, "info:01S02", SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK},
        {false, SQL_ATTR_KEYSET_SIZE, 10, "info:01S02", SQL_ATTR_KEYSET_SIZE, 0},
        {false, SQL_ATTR_QUERY_TIMEOUT, 5, "", SQL_ATTR_QUERY_TIMEOUT, 5},
        {false, SQL_ATTR_MAX_ROWS, 1000, "", SQL_ATTR_MAX_ROWS, 1000},
        {false, SQL_ATTR_ROW_ARRAY_SIZE, 0, "HY009", SQL_ATTR_ROW_ARRAY_SIZE, 1},
        {false, SQL_ATTR_ROW_ARRAY_SIZE, 50, "", SQL_ATTR_ROW_ARRAY_SIZE, 50},
        {false, SQL_ATTR_PARAMSET_SIZE, 3, "", SQL_ATTR_PARAMSET_SIZE, 3},
        {false, SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, "HYC00", SQL_ATTR_NOSCAN, 0},
        {false, SQL_ATTR_SIMULATE_CURSOR, 0, "HY092", SQL_ATTR_NOSCAN, 0},
        {false, SQL_ATTR_IMP_ROW_DESC, 0, "HY017", SQL_ATTR_NOSCAN, 0},
        {false, SQL_ROW_NUMBER, 0, "HY092", SQL_ATTR_NOSCAN, 0},
    };
    odbc::DbcBlock *dbc = block(c.dbc);
    for (const Case &k : cases) {
        // The driver looks at the connection's flag when the attribute is set: a keyset-driven
        // request becomes forward-only with 0 and static with 1.
        dbc->info.scrollable_cursors = k.scrollable ? 1 : 0;
        SQLRETURN rc = SQLSetStmtAttr(stmt, k.attribute, integer(k.value), 0);
        EXPECT_EQ(outcome(rc, SQL_HANDLE_STMT, stmt), k.result) << k.attribute << " " << k.value;
        EXPECT_EQ(number(k.readAttribute), k.readBack) << k.attribute << " " << k.value;
    }
    // Row attributes are the ARD's header, parameter attributes the APD's and IPD's.
    SQLUSMALLINT statuses[3];
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &processed, 0), SQL_SUCCESS);
    // These sizes are the last ones accepted by the table, 50 rows and 3 parameter sets. They show
    // that the statement attributes have no copy of their own to get out of step with the
    // descriptors.
    EXPECT_EQ(stmtBlock()->desc.ard.array_size, 50u);
    EXPECT_EQ(stmtBlock()->desc.apd.array_size, 3u);
    EXPECT_EQ(stmtBlock()->desc.ipd.array_status_ptr, statuses);
    EXPECT_EQ(stmtBlock()->desc.ird.rows_processed_ptr, &processed);

    // SQLSetScrollOptions: a keyset-driven request gives a static cursor when scrolling is allowed.
    dbc->info.scrollable_cursors = 1;
    // The rowset size of 10 is read back through SQL_ROWSET_SIZE, the attribute that belongs to
    // this older call.
    ASSERT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_KEYSET_DRIVEN, 10), SQL_SUCCESS);
    EXPECT_EQ(number(SQL_ROWSET_SIZE), 10u);
    EXPECT_EQ(number(SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_STATIC));
    EXPECT_EQ(SQLSetScrollOptions(stmt, 9, SQL_SCROLL_STATIC, 10), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_STMT, stmt), "HY108");
    // Here 5 is taken as a keyset size, and a keyset smaller than the rowset of 10 is out of
    // range.
    EXPECT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, 5, 10), SQL_ERROR);
    EXPECT_EQ(sqlState(SQL_HANDLE_STMT, stmt), "HY107");
}

TEST_F(StatementAttributes, StateRulesAndDescriptorsInUse)
{
    struct Case {
        int32_t state;
        SQLINTEGER attribute;
        const char *result;
    };
    // The same attribute gets different answers by state: the cursor type gives HY011 in state 2
    // and 24000 in state 5, while the row limit is accepted in 5 and refused with HY010 in 8.
    // SQL_ATTR_METADATA_ID is accepted even in 8.
    const Case cases[] = {
        {2, SQL_ATTR_CURSOR_TYPE, "HY011"}, {3, SQL_ATTR_CONCURRENCY, "HY011"}, {5, SQL_ATTR_CURSOR_TYPE, "24000"},
        {5, SQL_ATTR_MAX_ROWS, ""},          {8, SQL_ATTR_MAX_ROWS, "HY010"},   {8, SQL_ATTR_METADATA_ID, ""},
    };
    for (const Case &k : cases) {
        // The state is written directly, so no statement has to be prepared or executed to reach
        // it.
        stmtBlock()->state = k.state;
        SQLRETURN rc = SQLSetStmtAttr(stmt, k.attribute, integer(0), 0);
        EXPECT_EQ(outcome(rc, SQL_HANDLE_STMT, stmt), k.result) << k.state << " " << k.attribute;
    }
    stmtBlock()->state = 1;

    // An application descriptor of another connection is refused; null brings the implicit one back.
    odbctest::Connection other;
    block(other.dbc)->state = 4;
    SQLHDESC foreign = nullptr, own = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, other.dbc, &foreign), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, c.dbc, &own), SQL_SUCCESS);
    EXPECT_EQ(outcome(SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, foreign, 0), SQL_HANDLE_STMT, stmt), "HY024");
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, own, 0), SQL_SUCCESS);
    SQLHDESC inUse = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &inUse, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(inUse, own);
    // The parameter set size must land in the descriptor now in use, so it is looked for in the
    // application's own one and not in the statement's.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, integer(4), 0), SQL_SUCCESS);
    EXPECT_EQ(static_cast<odbc::DescBlock *>(own)->array_size, 4u);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &inUse, 0, nullptr), SQL_SUCCESS);
    // The implicit descriptor is a member of the statement block, so its address identifies it.
    EXPECT_EQ(inUse, &stmtBlock()->desc.apd);
    // Going back to the implicit descriptor must also remove the statement from the list the
    // application's descriptor keeps, or that list would still point to a statement that no longer
    // uses it.
    EXPECT_TRUE(static_cast<odbc::DescBlock *>(own)->links.empty());
    block(other.dbc)->state = 2;
}

}  // namespace
