// The XA-style cursor unit with records of two server sessions on its one list: a request on a record goes
// to the session that knows the record's statement whatever connection is current; a session that ends or
// leaves its database takes only its own records; the end of a transaction flushes and closes every
// connection's cursors, each on its own connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqltypes.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/sqcursor.h"
#include "variants_xacursor/xacursor_fixture.h"

namespace xacursor {
namespace {

using XaSessions = TwoConnections;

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

sqcursor *prepare(const char *name, const char *text)
{
    return sqli_prep(0, name, text, nullptr, nullptr, 0, 0, 0);
}

int execute(sqcursor *record)
{
    return sqli_exec(0, record, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

// EXECUTE of a singleton SELECT into one INTEGER, with one INTEGER input or none: the value, or SQLCODE.
int executeInto(sqcursor *record, int *input)
{
    auto one = [](int *number) {
        sqlvar_struct item{};
        item.sqltype = CTYPE_INT;
        item.sqllen = sizeof *number;
        item.sqldata = reinterpret_cast<char *>(number);
        return item;
    };
    int value = -1;
    sqlvar_struct items[] = {one(&value), one(input != nullptr ? input : &value)};
    sqlda out{};
    out.sqld = 1;
    out.sqlvar = &items[0];
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = &items[1];
    sqli_exec(0, record, input != nullptr ? &in : nullptr, nullptr, nullptr, &out, nullptr, 1);
    return SQLCODE == 0 ? value : SQLCODE;
}

// The number of columns a DESCRIBE reports, or SQLCODE.
int describedColumns(sqcursor *record)
{
    sqlda *described = nullptr;
    if (sqli_describe_stmt(0, record, &described, nullptr) < 0 || described == nullptr)
        return SQLCODE;
    const int count = described->sqld;
    std::free(described);
    return count;
}

// Statements made in the same order on both sessions have the same ids there: each request on one of A's
// records with B current would, sent on B, reach B's statement of that id.
TEST_F(XaSessions, StatementsRunAndAreReplacedWhereTheServerKnowsThem)
{
    struct Made {
        sqcursor *insert;
        sqcursor *single;
        sqcursor *reader;
        sqcursor *cursor;
    };
    auto make = [](const std::string &suffix, int value, const char *single) {
        Made made{};
        const std::string insert = "insert into t values ( " + std::to_string(value) + " )";
        made.insert = prepare(("ins" + suffix).c_str(), insert.c_str());
        made.single = prepare(("one" + suffix).c_str(), single);
        made.reader = prepare(("rd" + suffix).c_str(), "select n from t order by n");
        made.cursor = sqli_curs_locate(0, ("k" + suffix).c_str(), SQLI_LOCATE_CURSOR);
        if (made.cursor != nullptr
            && sqli_curs_decl_dynm(0, made.cursor, ("k" + suffix).c_str(), made.reader, 0, 0) != 0)
            made.cursor = nullptr;
        return made;
    };
    ASSERT_EQ(use("a"), 0);
    const Made a = make("a", 55, "select n from t where n = ?");
    ASSERT_TRUE(a.insert && a.single && a.reader && a.cursor);
    ASSERT_EQ(open(a.cursor), 0);
    ASSERT_EQ(use("b"), 0);
    connp *b = getsqlitcb()->current_conn;
    const Made onB = make("b", 56, "select n from t where n = 102");
    ASSERT_TRUE(onB.insert && onB.single && onB.reader && onB.cursor);
    ASSERT_EQ(open(onB.cursor), 0);
    for (auto [mine, theirs] : {std::pair{a.insert, onB.insert}, std::pair{a.single, onB.single},
                                std::pair{a.cursor, onB.cursor}})
        ASSERT_EQ(mine->stmt_id, theirs->stmt_id) << "the sessions number their statements alike";

    int three = 3;
    struct Step {
        const char *what;
        std::function<int()> run;
        int expected;
    } steps[] = {
        {"EXECUTE of A's statement", [&] { return execute(a.insert); }, 0},
        {"EXECUTE INTO of A's statement", [&] { return executeInto(a.single, &three); }, 3},
        {"DESCRIBE of A's statement", [&] { return describedColumns(a.single); }, 1},
        {"FETCH of A's cursor", [&] { return next(a.cursor); }, 1},
        {"DECLARE of A's cursor again, on a text", [&] {
             std::string text = "select n from t order by n desc";
             char *texts[] = {text.data(), nullptr};
             return sqli_curs_decl_stat(0, a.cursor, "ka", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
         }, 0},
        {"which is now B's", [&] { return open(a.cursor) == 0 ? next(a.cursor) : SQLCODE; }, 102},
        {"B's cursor of the same id is untouched", [&] { return next(onB.cursor); }, 100},
        {"PREPARE of A's statement name again", [&] { return prepare("insa", "insert into t values ( 66 )") ? 0 : SQLCODE; }, 0},
        {"B's statement of the same id is untouched", [&] { return execute(onB.insert); }, 0},
        {"the statement prepared again runs on B", [&] { return execute(a.insert); }, 0},
        {"B's singleton", [&] { return executeInto(onB.single, nullptr); }, 102},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(step.run(), step.expected) << step.what;
        EXPECT_EQ(getsqlitcb()->current_conn, b) << step.what << ": B is current again";
    }
    EXPECT_EQ(countWhere("n = 55"), 0) << "A's first insert did not reach B";
    EXPECT_EQ(countWhere("n = 66"), 1) << "the statement prepared again ran on B";
    EXPECT_EQ(countWhere("n = 56"), 1);
    ASSERT_EQ(use("a"), 0);
    EXPECT_EQ(countWhere("n = 55"), 1) << "A's first insert reached A";
    EXPECT_EQ(countWhere("n = 66"), 0);
    for (const Made &made : {a, onB})
        for (sqcursor *record : {made.cursor, made.reader, made.single, made.insert})
            EXPECT_EQ(sqli_curs_free(0, record), 0);
}

// A connection left for none keeps its words: made current again, it is in XA mode as it was, also after
// the end of a transaction has closed its cursor on it with none current.
TEST_F(XaSessions, AConnectionLeftForNoneKeepsItsWords)
{
    ASSERT_EQ(use("a"), 0);
    sqcursor *cursor = declare("wa", "select n from t");
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(open(cursor), 0);
    sqlitcb *block = getsqlitcb();
    connp *a = block->current_conn;
    block->xa_mode = 1;
    block->xa_word = 0x5a;
    set_cur_conn(nullptr, block);
    EXPECT_EQ(block->xa_mode, 0);
    EXPECT_EQ(_sqxclose(SQ_STMT_ROLLBACK, block), 0);
    EXPECT_EQ(cursor->flags & SQC_OPEN, 0u);
    EXPECT_EQ(block->current_conn, nullptr);
    set_cur_conn(a, block);
    EXPECT_EQ(block->xa_mode, 1);
    EXPECT_EQ(block->xa_word, 0x5au);
    block->xa_mode = 0;
    block->xa_word = 0;
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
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
