// The XA-style cursor unit with records of two server sessions on its one list: a request on a record goes
// to the session that knows the record's statement whatever connection is current; a session that ends or
// leaves its database takes only its own records; the end of a transaction flushes and closes every
// connection's cursors, each on its own connection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqli/connection.h"
#include "sqli/connrec.h"
#include "sqli/sqcursor.h"
#include "variants_xacursor/xacursor_fixture.h"

namespace xacursor {
namespace {

using XaSessions = TwoConnections;

int open(sqcursor *cursor)
{
    return sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
}

int next(sqcursor *cursor)
{
    int value = -1;
    return fetchNumber(cursor, &value) == 0 ? value : SQLCODE;
}

// A's rows are 1, 2, 3 and B's 100, 101, 102: a value fetched tells which session answered.
TEST_F(XaSessions, RequestsOnACursorGoToTheConnectionThatKnowsItsStatement)
{
    ASSERT_EQ(use("a"), 0);
    sqcursor *ca = declare("ra", "select n from t order by n");
    sqcursor *insert = declare("ia", "insert into t values ( ? )");
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(insert, nullptr);
    ASSERT_EQ(open(ca), 0);
    ASSERT_EQ(open(insert), 0);
    ASSERT_EQ(use("b"), 0);
    connp *b = getsqlitcb()->current_conn;
    sqcursor *cb = declare("rb", "select n from t order by n");
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(open(cb), 0);

    struct Step {
        const char *what;
        std::function<int()> run;
        int expected;
    } steps[] = {
        {"FETCH of A's cursor", [&] { return next(ca); }, 1},
        {"FETCH of B's cursor", [&] { return next(cb); }, 100},
        {"FETCH of A's cursor again", [&] { return next(ca); }, 2},
        {"PUT on A's insert cursor", [&] { return putNumber(insert, 77); }, 0},
        {"CLOSE of A's insert cursor sends its row", [&] { return sqli_curs_close(0, insert); }, 0},
        {"CLOSE of A's cursor", [&] { return sqli_curs_close(0, ca); }, 0},
        {"B's cursor is where it was", [&] { return next(cb); }, 101},
        {"OPEN of A's cursor", [&] { return open(ca); }, 0},
        {"it reads A's rows from the start", [&] { return next(ca); }, 1},
        {"FREE of A's cursor", [&] { return sqli_curs_free(0, ca); }, 0},
        {"B's cursor is still where it was", [&] { return next(cb); }, 102},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.run(), step.expected) << step.what;
        EXPECT_EQ(getsqlitcb()->current_conn, b) << step.what << ": B is current again";
    }
    EXPECT_EQ(countWhere("n = 77"), 0) << "the row did not reach B";
    ASSERT_EQ(use("a"), 0);
    EXPECT_EQ(countWhere("n = 77"), 1) << "the row reached A";
    EXPECT_EQ(sqli_curs_free(0, insert), 0);
    EXPECT_EQ(sqli_curs_free(0, cb), 0);
}

// A session that ends, or leaves its database, takes the records whose statements it knew. A's open
// cursor and prepared statement, and a cursor declared while B was current but never sent, stay and
// still work.
TEST_F(XaSessions, ASessionThatEndsTakesOnlyTheRecordsItsServerKnew)
{
    struct Case {
        const char *how;
        std::function<int()> end;
    } cases[] = {
        {"DATABASE", [] { return statement("database xcb"); }},
        {"DISCONNECT", [] { return sqli_connect_close(SQL_DISCONNECT_NAMED, "b", SQL_DISCONNECT_ABORT, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ(use("a"), 0);
        sqcursor *ka = declare("ka", "select n from t order by n");
        ASSERT_NE(ka, nullptr);
        ASSERT_EQ(open(ka), 0);
        EXPECT_EQ(next(ka), 1);
        sqcursor *sa = sqli_prep(0, "sa", "select n from t", nullptr, nullptr, 0, 0, 0);
        ASSERT_NE(sa, nullptr);
        ASSERT_EQ(use("b"), 0);
        sqcursor *kb = declare("kb", "select n from t");
        ASSERT_NE(kb, nullptr);
        ASSERT_EQ(open(kb), 0);
        sqcursor *kd = declare("kd", "select n from t");
        ASSERT_NE(kd, nullptr);

        EXPECT_EQ(c.end(), 0);
        EXPECT_FALSE(onList(kb)) << "B's open cursor";
        EXPECT_TRUE(onList(ka));
        EXPECT_TRUE(onList(sa));
        EXPECT_TRUE(onList(kd)) << "declared only";
        ASSERT_EQ(use("a"), 0);
        EXPECT_EQ(next(ka), 2) << "A's cursor reads on";
        sqcursor *ksa = sqli_curs_locate(0, "ksa", SQLI_LOCATE_CURSOR);
        ASSERT_EQ(sqli_curs_decl_dynm(0, ksa, "ksa", sa, 0, 0), 0);
        EXPECT_EQ(open(ksa), 0) << "A's statement is still prepared";
        for (sqcursor *record : {ka, ksa, sa, kd})
            EXPECT_EQ(sqli_curs_free(0, record), 0);
    }
}

// At the end of a transaction every connection's open cursors are flushed (a commit) or emptied (a
// rollback) and closed, each on its own connection, with no connection current.
TEST_F(XaSessions, EndOfTransactionFlushesAndClosesEachCursorOnItsOwnConnection)
{
    struct Case {
        int kind;
        int rows;
    } cases[] = {{SQ_STMT_COMMIT, 1}, {SQ_STMT_ROLLBACK, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string suffix = std::to_string(c.kind);
        ASSERT_EQ(use("a"), 0);
        sqcursor *insert = declare("xi" + suffix, "insert into t values ( ? )");
        ASSERT_NE(insert, nullptr);
        ASSERT_EQ(open(insert), 0);
        ASSERT_EQ(putNumber(insert, 500 + c.kind), 0);
        ASSERT_EQ(use("b"), 0);
        sqcursor *reader = declare("xr" + suffix, "select n from t order by n");
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(open(reader), 0);
        ASSERT_EQ(next(reader), 100);

        sqlitcb *block = getsqlitcb();
        connp *current = block->current_conn;
        set_cur_conn(nullptr, block);
        EXPECT_EQ(_sqxclose(c.kind, block), 0);
        EXPECT_EQ(block->current_conn, nullptr);
        set_cur_conn(current, block);
        EXPECT_EQ(insert->flags & SQC_OPEN, 0u);
        EXPECT_EQ(reader->flags & SQC_OPEN, 0u);
        EXPECT_EQ(countWhere("n >= 500"), 0) << "nothing reached B";
        ASSERT_EQ(open(reader), 0);
        EXPECT_EQ(next(reader), 100) << "B's cursor was closed on B";
        EXPECT_EQ(sqli_curs_free(0, reader), 0);
        ASSERT_EQ(use("a"), 0);
        EXPECT_EQ(countWhere("n = " + std::to_string(500 + c.kind)), c.rows);
        EXPECT_EQ(sqli_curs_free(0, insert), 0);
    }
}

}  // namespace
}  // namespace xacursor
