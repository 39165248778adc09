// The entries of the XA-style cursor unit where they differ from the ordinary build: no outcome in the
// diagnostics area, the ANSI keyword warning in sqlca only, FREE's rules for statements of XA work, the
// automatic-free setting chosen by the first argument, and the stored-row area found on the process's list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "sqlca.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "variants_xacursor/xacursor_fixture.h"

namespace xacursor {
namespace {

using XaEntries = TwoConnections;

// Whatever they answer, failures of their own, of the server or of a collection cursor's entry included,
// the cursor entries leave nothing in the diagnostics area (each starts by emptying it).
TEST_F(XaEntries, CursorEntriesRecordNoOutcomeInTheDiagnosticsArea)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    sqcursor *good = declare("good", "select n from t");
    sqcursor *bad = declare("bad", "select n from no_such_table");
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    sqcursor collection{};  // a statement prepared for the client's collection code, never declared
    collection.coll_marker = 1;
    collection.flags = SQC_PREPARED;
    struct Entry {
        const char *what;
        std::function<int()> call;
        bool fails;
    } entries[] = {
        {"OPEN without a record", [] { return sqli_curs_open(0, nullptr, nullptr, nullptr, nullptr, 0, 0); }, true},
        {"CLOSE without a record", [] { return sqli_curs_close(0, nullptr); }, true},
        {"FREE without a record", [] { return sqli_curs_free(0, nullptr); }, true},
        {"automatic free without a record", [] { return sqli_autofree_set(1, nullptr, 1); }, true},
        {"OPEN the server refuses", [&] { return open(bad); }, true},
        {"OPEN", [&] { return open(good); }, false},
        {"CLOSE", [&] { return sqli_curs_close(0, good); }, false},
        {"CLOSE of a collection statement", [&] { return sqli_curs_close(0, &collection); }, false},
        {"FREE", [&] { return sqli_curs_free(0, good); }, false},
    };
    for (const Entry &entry : entries) {
        EXPECT_LT(statement("select n from no_such_table"), 0);
        ASSERT_GE(block->diag_area->count, 1) << "a statement records its outcome";
        const int code = entry.call();
        EXPECT_EQ(code < 0, entry.fails) << entry.what << ": " << code;
        EXPECT_EQ(code, SQLCODE) << entry.what;
        EXPECT_EQ(block->diag_area->count, 0) << entry.what;
    }
    EXPECT_EQ(sqli_curs_free(0, bad), 0);
}

// A cursor named by an ANSI reserved word, with DBANSIWARN set: the warning is in sqlca only.
TEST_F(XaEntries, TheAnsiKeywordWarningOfDeclareIsInSqlcaOnly)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    setenv("DBANSIWARN", "1", 1);
    block->ansiwarn_unread = 1;
    sqcursor *cursor = declare("select", "select n from t");
    unsetenv("DBANSIWARN");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn5, 'W');
    EXPECT_EQ(block->diag_area->count, 0);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

// FREE of a statement prepared in XA work (0x20000) on a server that does not keep statements across
// transactions. Rule 1 asks for no associated transaction, not for XA mode; rule 2 removes a statement
// that is not an XA copy at once only with a current connection; otherwise rule 3 marks the name's XA
// copies for preparing again and removes the record only when it is an XA copy itself.
TEST_F(XaEntries, FreeOfAStatementOfXaWorkFollowsTheTransactionAndTheConnection)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    connp *a = block->current_conn;
    ASSERT_EQ(a->capabilities[2] & (0x80 | 0x40), 0);
    struct Case {
        const char *name;
        bool in_transaction;
        bool connection;
        uint32_t freed_bits;
        bool freed_stays;
        bool other_marked;
    } cases[] = {
        {"rule1", false, true, SQC_XA_PREPARED, false, false},
        {"rule2", true, true, 0, false, false},
        {"rule3", true, false, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        block->xa_mode = 1;
        auto made_in = [&](const char *branch, uint32_t bits) {
            block->xa_xid = xid(branch);
            sqcursor *record = sqli_curs_locate(0, c.name, SQLI_LOCATE_STATEMENT);
            if (record != nullptr)
                record->flags = SQC_PREPARED | bits;
            return record;
        };
        sqcursor *other = made_in("other", SQC_XA_PREPARED);
        sqcursor *freed = made_in("freed", c.freed_bits);
        ASSERT_NE(other, nullptr);
        ASSERT_NE(freed, nullptr);
        ASSERT_NE(other, freed);
        if (!c.in_transaction)
            block->xa_xid.format_id = -1;
        if (!c.connection)
            set_cur_conn(nullptr, block);
        EXPECT_EQ(sqli_curs_free(0, freed), 0);
        set_cur_conn(a, block);
        EXPECT_EQ(onList(freed), c.freed_stays);
        EXPECT_EQ((other->flags & SQC_XA_STALE) != 0, c.other_marked);
    }
    block->xa_mode = 0;
    block->xa_xid.format_id = -1;
    _sqfree_cursors(block);
}

// Modes 2 and 3 switch automatic free for the process; every other mode names a cursor, and the first
// argument chooses on or off. The setting is recorded only.
TEST_F(XaEntries, AutomaticFreeIsSetForTheProcessByModes2And3AndForACursorByTheFirstArgument)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    sqcursor *cursor = declare("af", "select n from t");
    ASSERT_NE(cursor, nullptr);
    struct Case {
        int first;
        int mode;
        uint16_t process;  // the block's bits afterwards
        uint32_t own;      // the cursor's bits afterwards
    } cases[] = {
        {0, 2, SQ_OPT_AUTOFREE, 0},
        {0, 3, SQ_OPT_NOAUTOFREE, 0},
        {1, 1, SQ_OPT_NOAUTOFREE, SQC_AUTOFREE},
        {0, 1, SQ_OPT_NOAUTOFREE, SQC_NOAUTOFREE},
        {1, 7, SQ_OPT_NOAUTOFREE, SQC_AUTOFREE},
        {0, 0, SQ_OPT_NOAUTOFREE, SQC_NOAUTOFREE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sqli_autofree_set(c.first, cursor, c.mode), 0) << c.first << "," << c.mode;
        EXPECT_EQ(block->options & (SQ_OPT_AUTOFREE | SQ_OPT_NOAUTOFREE), c.process) << c.first << "," << c.mode;
        EXPECT_EQ(cursor->flags & (SQC_AUTOFREE | SQC_NOAUTOFREE), c.own) << c.first << "," << c.mode;
    }
    block->options = static_cast<uint16_t>(block->options & ~(SQ_OPT_AUTOFREE | SQ_OPT_NOAUTOFREE));
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

// The stored-row area of a record made while A was current is found while B is current; a record on no
// entry has none.
TEST_F(XaEntries, TheStoredRowAreaIsFoundOnTheProcessList)
{
    ASSERT_EQ(use("a"), 0);
    sqcursor *cursor = declare("rows", "select n from t");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(use("b"), 0);
    sqdrw_store *store = _iqlocate_drw_store(cursor);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store, &_sqcurnode_of(cursor)->drw);
    sqcursor loose{};
    EXPECT_EQ(_iqlocate_drw_store(&loose), nullptr);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
}

}  // namespace
}  // namespace xacursor
