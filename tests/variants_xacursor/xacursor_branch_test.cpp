// A program with the XA-style cursor unit that drives transaction branches through the XA requests, as
// the XA library of a transaction manager does, with the transaction id current in the runtime's block:
// a prepared statement is copied into each branch and prepared there when it runs, and FREE in a branch
// marks the copies of its name to be prepared again.
#include <gtest/gtest.h>

#include "platform/xa_types.h"
#include "sqlca.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/sqcursor.h"
#include "variants_xacursor/xacursor_fixture.h"

namespace xacursor {
namespace {

constexpr int kXaClose = 66, kXaEnd = 68, kXaCommit = 67, kXaStart = 72, kXaOpen = 82;

class XaBranches : public TwoConnections {
protected:
    void SetUp() override
    {
        TwoConnections::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(use("a"), 0);
        block_ = getsqlitcb();
        ASSERT_EQ(block_->current_conn->capabilities[2] & (0x80 | 0x40), 0) << "statements end with the branch";
        ASSERT_EQ(xaText(kXaOpen, "", TMNOFLAGS), XA_OK);
        block_->xa_mode = 1;
    }
    void TearDown() override
    {
        if (block_ != nullptr) {
            block_->xa_mode = 0;
            block_->xa_xid.format_id = -1;
            xaText(kXaClose, "", TMNOFLAGS);
        }
        TwoConnections::TearDown();
    }
    // Starts a branch on the server and makes its id the runtime's current one.
    void start(const sq_xid &branch)
    {
        ASSERT_EQ(xaBranch(kXaStart, branch, TMNOFLAGS), XA_OK);
        block_->xa_xid = branch;
    }
    void commit(const sq_xid &branch)
    {
        ASSERT_EQ(xaBranch(kXaEnd, branch, TMSUCCESS), XA_OK);
        ASSERT_EQ(xaBranch(kXaCommit, branch, TMONEPHASE), XA_OK);
        block_->xa_xid.format_id = -1;
    }
    int rows()
    {
        sqcursor *count = declare("counter", "select count(*) from t");
        int value = -1;
        if (count == nullptr || sqli_curs_open(0, count, nullptr, nullptr, nullptr, 0, 0) != 0
            || fetchNumber(count, &value) != 0)
            return -1;
        sqli_curs_close(0, count);
        return value;
    }

    sqlitcb *block_ = nullptr;
};

TEST_F(XaBranches, EachBranchPreparesItsOwnCopyAndFreeMarksTheCopiesForPreparingAgain)
{
    sqcursor *original = sqli_prep(0, "ins", "insert into t values ( 50 )", nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(original, nullptr) << SQLCODE;
    const int before = rows();

    // Each branch runs a copy of its own, prepared as it runs.
    const sq_xid first = xid("branch-one");
    start(first);
    sqcursor *copy = sqli_curs_locate(0, "ins", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    EXPECT_NE(copy->flags & SQC_XA_UNPREPARED, 0u);
    ASSERT_EQ(sqli_exec(0, copy, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(copy->flags & SQC_XA_UNPREPARED, 0u);
    EXPECT_NE(copy->flags & SQC_XA_PREPARED, 0u);
    EXPECT_EQ(sqli_curs_locate(0, "ins", SQLI_LOCATE_STATEMENT), copy) << "found again in its branch";
    commit(first);

    const sq_xid second = xid("branch-two");
    start(second);
    sqcursor *other = sqli_curs_locate(0, "ins", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, copy);
    ASSERT_NE(other, original);
    ASSERT_EQ(sqli_exec(0, other, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    // FREE in a branch marks every copy of the name to be prepared again and drops this one.
    EXPECT_EQ(sqli_curs_free(0, other), 0);
    EXPECT_FALSE(onList(other));
    ASSERT_TRUE(onList(copy));
    EXPECT_NE(copy->flags & SQC_XA_STALE, 0u);
    EXPECT_EQ(original->flags & SQC_XA_STALE, 0u);
    commit(second);

    // The first branch's id again: its marked copy is not used; a fresh one is prepared.
    start(first);
    sqcursor *fresh = sqli_curs_locate(0, "ins", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, copy);
    EXPECT_NE(fresh->flags & SQC_XA_UNPREPARED, 0u);
    ASSERT_EQ(sqli_exec(0, fresh, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    commit(first);
    EXPECT_EQ(rows(), before + 3) << "every branch's row is committed";
}

}  // namespace
}  // namespace xacursor
