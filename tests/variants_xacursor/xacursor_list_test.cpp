// The XA-style cursor unit against the engine: one list of statements and cursors for the whole process,
// found by name whatever connection is current, closed and freed together; automatic free kept as a
// setting but never sent; the XA copies of a prepared statement marked for preparing again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/cursor_build.h"
#include "sqli/outcomes/diag.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/protocol/wiretrace.h"
#include "sqltypes.h"
#include "variants_xacursor/xacursor_fixture.h"

namespace xacursor {
namespace {

using XaCursors = TwoConnections;

TEST_F(XaCursors, ACursorDeclaredOnOneConnectionIsFoundByNameOnAnother)
{
    ASSERT_EQ(use("a"), 0);
    sqcursor *cursor = declare("c1", "select n from t order by n");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(use("b"), 0);
    EXPECT_EQ(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), cursor);
    EXPECT_EQ(&chlist->cursor, cursor) << "the record found moves to the head of the one list";
    EXPECT_EQ(getsqlitcb()->current_conn->cursors, nullptr) << "no connection keeps a list of its own";
    EXPECT_EQ(_sqgetchlist(getsqlitcb()), &chlist);
    connp *current = getsqlitcb()->current_conn;
    set_cur_conn(nullptr, getsqlitcb());
    EXPECT_EQ(_sqgetchlist(getsqlitcb()), nullptr) << "without a current connection";
    // The teardown's disconnection of every connection needs a current one.
    set_cur_conn(current, getsqlitcb());
}

// Each connection's open cursor is closed on that connection, with another one current or none: opened
// again, each reads its own first row again.
TEST_F(XaCursors, CloseCursorsClosesEveryConnectionsOpenCursorsAndFreeCursorsEmptiesTheList)
{
    struct Opened {
        const char *connection;
        const char *name;
        sqcursor *cursor;
        int first;
    } opened[] = {{"a", "ca", nullptr, 1}, {"b", "cb", nullptr, 100}};
    for (Opened &each : opened) {
        ASSERT_EQ(use(each.connection), 0);
        each.cursor = declare(each.name, "select n from t order by n");
        ASSERT_NE(each.cursor, nullptr);
        ASSERT_EQ(sqli_curs_open(0, each.cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        int value = 0;
        ASSERT_EQ(fetchNumber(each.cursor, &value), 0);
        EXPECT_EQ(value, each.first);
    }
    sqlitcb *block = getsqlitcb();
    connp *current = block->current_conn;
    set_cur_conn(nullptr, block);
    _sqclose_cursors(block);
    set_cur_conn(current, block);
    for (Opened &each : opened) {
        EXPECT_EQ(each.cursor->flags & (SQC_OPEN | SQC_IDVALID), 0u) << each.name;
        ASSERT_EQ(use(each.connection), 0);
        ASSERT_EQ(sqli_curs_open(0, each.cursor, nullptr, nullptr, nullptr, 0, 0), 0) << each.name;
        int value = 0;
        ASSERT_EQ(fetchNumber(each.cursor, &value), 0);
        EXPECT_EQ(value, each.first) << each.name << " was closed on its own connection";
    }
    EXPECT_EQ(use("b"), 0);
    _sqfree_cursors(block);
    EXPECT_EQ(chlist, nullptr);
    sqcursor *again = sqli_curs_locate(0, "ca", SQLI_LOCATE_CURSOR);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->cmd_text, nullptr) << "a new record";
}

// The client-to-server buffers of a binary wire trace, from byte offset on.
std::string sentSince(const std::string &path, size_t offset)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string sent;
    constexpr size_t kHeader = 2 + 4 + 8;
    for (size_t at = offset; at + kHeader <= bytes.size();) {
        auto byte = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(bytes[at + i])); };
        size_t length = byte(2) << 24 | byte(3) << 16 | byte(4) << 8 | byte(5);
        if (bytes.compare(at, 2, "CS") == 0)
            sent += bytes.substr(at + kHeader, length);
        at += kHeader + length;
    }
    return sent;
}

TEST_F(XaCursors, OpenWithAutomaticFreeSendsNoAutofreeAndTheCursorStaysDeclaredAfterClose)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    // The engine takes AUTOFREE without announcing it: the connection is made to know it can.
    block->current_conn->capabilities[0] |= 0x40;
    sqcursor *cursor = declare("auto1", "select n from t");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(sqli_autofree_set(1, cursor, 1), 0);
    EXPECT_NE(cursor->flags & SQC_AUTOFREE, 0u) << "the setting is recorded";

    char dir[] = "/tmp/xacursorXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string base = std::string(dir) + "/t";
    setenv("SQLIDEBUG", ("2:" + base).c_str(), 1);
    _sqdbgsetup();
    const std::string path = base + "_" + std::to_string(getpid());
    const size_t start = sentSince(path, 0).size() + 8;  // past the file header
    // With re-optimisation asked too: this build sends neither request.
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 1), 0);
    _sqdbg = SQDBG_OFF;
    unsetenv("SQLIDEBUG");
    const std::string sent = sentSince(path, start);
    std::system(("rm -rf " + std::string(dir)).c_str());
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.substr(sent.size() - 4), std::string("\0\6\0\14", 4)) << "OPEN ends the request";
    EXPECT_EQ(sent.find(std::string("\0\x6c\0\6", 4)), std::string::npos) << "no AUTOFREE";
    EXPECT_EQ(sent.find(std::string("\0\x57", 2)), std::string::npos) << "no REOPTOPEN";

    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_TRUE(onList(cursor));
    ASSERT_NE(cursor->cmd_text, nullptr);
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0) << "still declared";
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
}

// XA copies of a statement: made per transaction, counted out of is_orig_declared once prepared, and
// marked by mark_xa_re_prep (statements only) so that the next locate makes a fresh copy.
TEST_F(XaCursors, ReprepareMarksTouchOnlyXaCopiesOfStatementsAndIsOrigDeclaredSkipsThem)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    ASSERT_EQ(block->current_conn->capabilities[2] & (0x80 | 0x40), 0) << "statements end with the branch";
    block->xa_mode = 1;
    sqcursor *original = sqli_prep(0, "s1", "select n from t", nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(original, nullptr);
    sqcursor *cursor = sqli_curs_locate(0, "k1", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "k1", original, 0, 0), 0);
    EXPECT_NE(original->flags & SQC_LINKED, 0u);

    block->xa_xid = xid("branch1");
    sqcursor *copy = sqli_curs_locate(0, "s1", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);
    EXPECT_NE(copy->flags & SQC_XA_UNPREPARED, 0u);
    EXPECT_EQ(is_orig_declared(copy), 0) << "a copy not yet prepared is the first of the name";
    copy->flags |= SQC_XA_PREPARED;
    EXPECT_EQ(is_orig_declared(copy), 1) << "a prepared copy is passed over for the declared original";

    sqcursor *namesake = sqli_curs_locate(0, "s1", SQLI_LOCATE_CURSOR);  // a cursor of the same name
    ASSERT_NE(namesake, nullptr);
    namesake->flags |= SQC_XA_PREPARED;
    mark_xa_re_prep("s1");
    EXPECT_NE(copy->flags & SQC_XA_STALE, 0u);
    EXPECT_EQ(original->flags & SQC_XA_STALE, 0u) << "no XA copy bits";
    EXPECT_EQ(namesake->flags & SQC_XA_STALE, 0u) << "not a statement";
    EXPECT_EQ(is_orig_declared(copy), 1);
    sqcursor *fresh = sqli_curs_locate(0, "s1", SQLI_LOCATE_STATEMENT);
    EXPECT_NE(fresh, copy) << "a copy marked for preparing again is not found";
    block->xa_mode = 0;
    block->xa_xid.format_id = -1;
}

// Names are folded or kept by the process's word, not by the DELIMIDENT setting of a connection.
TEST_F(XaCursors, TheProcessWordDecidesWhetherNamesAreFolded)
{
    setenv("DELIMIDENT", "y", 1);
    struct Case {
        int word;
        const char *stored;
    } cases[] = {{0, "mixedname"}, {1, "MixedName"}};
    for (const Case &c : cases) {
        delimident = c.word;
        sqcursor *record = sqli_curs_locate(0, "MixedName", SQLI_LOCATE_CURSOR);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->_SQCname, c.stored);
    }
    delimident = 0;
    unsetenv("DELIMIDENT");
}

// The deferred-prepare setting leaves sqlca and the diagnostics area as the statement before it left them.
TEST_F(XaCursors, TheDeferredPrepareSettingLeavesThePreviousOutcome)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    EXPECT_LT(statement("select n from no_such_table"), 0);
    ASSERT_GE(block->diag_area->count, 1);
    const int32_t failed = SQLCODE;
    EXPECT_EQ(sqli_defprep_set(0, 1), 0);
    EXPECT_NE(block->options & SQ_OPT_DEFPREP, 0);
    EXPECT_EQ(SQLCODE, failed) << "the last statement's outcome stands";
    EXPECT_GE(block->diag_area->count, 1);
    EXPECT_EQ(sqli_defprep_set(0, 0), 0);

}

// A deferred open keeps no copy of its inputs: the FETCH that opens the cursor reads the program's
// variables as they are then.
TEST_F(XaCursors, ADeferredOpenKeepsNoCopyOfItsInputsAndRecordsNoOutcome)
{
    ASSERT_EQ(use("a"), 0);
    sqlitcb *block = getsqlitcb();
    block->current_conn->optofc = 1;  // as OPTOFC=1 at connect
    int above = 0;
    sqlvar_struct item{};
    item.sqltype = CTYPE_INT;
    item.sqllen = sizeof above;
    item.sqldata = reinterpret_cast<char *>(&above);
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = &item;
    sqcursor *cursor = sqli_curs_locate(0, "later", SQLI_LOCATE_CURSOR);
    ASSERT_NE(cursor, nullptr);
    std::string text = "select n from t where n > ? order by n";
    char *texts[] = {text.data(), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "later", texts, &in, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);

    for (int round = 0; round < 2; ++round) {
        above = 0;
        ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_PENDING);
        EXPECT_EQ(cursor->saved_in_vars, nullptr);
        if (round == 0) {
            EXPECT_EQ(sqli_curs_close(0, cursor), 0);
            continue;
        }
        above = 2;
        int value = 0;
        ASSERT_EQ(fetchNumber(cursor, &value), 0);
        EXPECT_EQ(value, 3) << "the input as it was at FETCH";
        EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    }
    block->current_conn->optofc = 0;
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);  // the record names this test's variables
}

}  // namespace
}  // namespace xacursor
