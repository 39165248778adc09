// A statement whose refused literals were rewritten into markers at prepare time: each execution binds
// the literals and the application's parameters on the helper statement that holds the rewritten text.
// The connection has no server, so the executions stop after the binding; the tests read what the
// helper's markers were bound to.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <utility>

#include "odbc/handles/handles.h"
#include "odbc/statement/literal_retry.h"
#include "odbc/statement/statement.h"
#include "tests/odbc/odbc_fixture.h"
#include "tests/odbc/offline_statement_fixture.h"

namespace {

// Where a marker reads its value and its length.
using Place = std::pair<const void *, const SQLLEN *>;

class RetriedStatement : public odbctest::OfflineStatement {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(odbctest::OfflineStatement::SetUp());
        SQLHSTMT handle = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c_.dbc, &handle), SQL_SUCCESS);
        helper_ = static_cast<odbc::StmtBlock *>(handle);
        // The rewritten text: parameter 1, the literal, parameter 2.
        auto retry = std::make_shared<odbc::LiteralRetry>();
        retry->literals = {"it's"};
        retry->slots = {-1, 0, -2};
        retry->prepared_only = true;
        stmt_->exec.literals = retry;
        stmt_->helper = helper_;
        helper_->parent = stmt_;
    }
    int16_t execute()
    {
        int32_t word = 0;
        return odbc::executeRetried(stmt_, odbc::kEntryExecute, word);
    }
    // Where the helper's marker p reads its value and its length, its bind offset counted.
    Place boundAt(SQLSMALLINT p)
    {
        odbc::DescBlock &apd = helper_->desc.apd;
        const odbc::DescRecord *rec = apd.record(p);
        const SQLLEN offset = apd.bind_offset_ptr != nullptr ? *apd.bind_offset_ptr : 0;
        const auto *data = static_cast<const char *>(rec->data_ptr) + offset;
        const auto *length = reinterpret_cast<const SQLLEN *>(reinterpret_cast<const char *>(rec->indicator_ptr) + offset);
        return {data, length};
    }

    odbc::StmtBlock *helper_ = nullptr;
};

TEST_F(RetriedStatement, BindOffsetMovesTheApplicationsBuffersAndNotTheLiterals)
{
    struct Row {
        SQLINTEGER a;
        SQLLEN aLength;
        SQLINTEGER b;
        SQLLEN bLength;
    } rows[2] = {};
    SQLLEN offset = sizeof(Row);
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].a, 0,
                               &rows[0].aLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].b, 0,
                               &rows[0].bLength),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    EXPECT_EQ(execute(), SQL_ERROR);  // no server
    EXPECT_EQ(boundAt(1), Place(&rows[1].a, &rows[1].aLength));
    EXPECT_EQ(boundAt(3), Place(&rows[1].b, &rows[1].bLength));
    const odbc::LiteralRetry &retry = *stmt_->exec.literals;
    EXPECT_EQ(boundAt(2), Place(retry.buffers[0].data(), retry.lengths[0].data()));
    EXPECT_STREQ(static_cast<const char *>(boundAt(2).first), "it's");
}

TEST_F(RetriedStatement, HelperOutlivesClosingAndReleasingBindings)
{
    for (SQLUSMALLINT option : {SQL_CLOSE, SQL_UNBIND, SQL_RESET_PARAMS}) {
        EXPECT_EQ(SQLFreeStmt(stmt_, option), SQL_SUCCESS) << option;
        EXPECT_EQ(stmt_->helper, helper_) << option;
        // The next execution runs the helper: it fails for want of a server, not out of sequence.
        EXPECT_EQ(execute(), SQL_ERROR) << option;
        EXPECT_NE(odbctest::sqlState(SQL_HANDLE_STMT, stmt_), "HY010") << option;
    }
}

}  // namespace
