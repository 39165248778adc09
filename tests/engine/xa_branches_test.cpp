// The engine's XA requests over byte buffers: branches started, suspended, resumed and ended on a session,
// prepared branches kept in the database file for any later session, recover, one-phase commit, and the
// XA codes of requests out of order.
#include <string>
#include <vector>

#include "engine/protocol_fixture.h"
#include "engine/sqlcore.h"
#include "platform/xa_types.h"

namespace tsn::engine::testing {
namespace {

// Sends XA requests as byte buffers to server sessions and checks the code each reply carries
// after the leading 73. A branch is started (72), changed through statement(), ended (68), and
// then either prepared (70) and committed (67) or committed at once with TMONEPHASE. statement()
// works in whatever branch its session is running, and outside a branch its change is committed at
// once. count() reads through a separate session, so it shows what has been committed and not what
// a branch holds.
constexpr int kXaErr = 73;

// The two ids lie back to back with no separator, then zeros up to the fixed size: "g1" and "b"
// give "g1b" and padding. The lengths sent beside the data are what lets a reader split them
// again.
std::string xidData(const std::string &gtrid, const std::string &bqual)
{
    std::string data = gtrid + bqual;
    data.resize(XIDDATASIZE, '\0');
    return data;
}

class XaBranchTest : public ProtocolTest {
protected:
    // The database and its tables must exist before connect() opens xadb, so they are made on the
    // fixture's first session, which is then replaced by one that opened the database through XA.
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database xadb with log");
        run("create table t (n integer, s char(10))");
        // The primary key gives the tests a way to make a statement fail partway; t has no key and
        // takes duplicates.
        run("create table k (id integer primary key, v varchar(20))");
        session_ = connect();
    }

    // A client connection with the database open as the XA resource manager.
    std::unique_ptr<ServerSession> connect()
    {
        auto session = newSession();
        negotiate(session.get());
        // An EXPECT, not an ASSERT, because gtest's fatal checks cannot be used in a function that
        // returns a value.
        EXPECT_EQ(open(session.get()), XA_OK);
        return session;
    }

    int open(ServerSession *session, const std::string &database = "xadb")
    {
        return answer(Request().i16(82).str(database).i32(1).i32(0).eot(), session);
    }

    // An XID request (start 72, end 68, rollback 65, prepare 70, commit 67, forget 69).
    int xa(ServerSession *session, int code, const std::string &gtrid, long flags, const std::string &bqual = "b",
           int32_t formatId = 7)
    {
        return answer(Request()
                          .i16(code)
                          .i32(formatId)
                          .i32(static_cast<int32_t>(gtrid.size()))
                          .i32(static_cast<int32_t>(bqual.size()))
                          .raw(xidData(gtrid, bqual))
                          .i32(1)
                          .i32(static_cast<int32_t>(flags))
                          .eot(),
                      session);
    }

    int answer(const std::string &request, ServerSession *session)
    {
        // Each r.code() call takes the next number off the reply, so the order of the calls
        // matters: 73, the XA result, then the closing 12. The result is saved before the 12 is
        // read.
        Reply r(exchange(request, session));
        EXPECT_EQ(r.code(), kXaErr) << errorOf(r.bytes());
        const int code = r.code();
        EXPECT_EQ(r.code(), 12);
        return code;
    }

    // The global ids that recover lists.
    std::vector<std::string> recover(ServerSession *session, int32_t count, long flags)
    {
        Reply r(exchange(Request().i16(71).i32(count).i32(1).i32(static_cast<int32_t>(flags)).eot(), session));
        EXPECT_EQ(r.code(), kXaErr);
        // Where other XA replies carry a result code, this one carries the number of XIDs that
        // follow.
        const int n = r.code();
        std::vector<std::string> ids;
        for (int i = 0; i < n; ++i) {
            // This is the default format id of xa(), so branches to be recovered here must be
            // started with it.
            EXPECT_EQ(r.in().i32(), 7);
            const int32_t gl = r.in().i32();
            const int32_t bl = r.in().i32();
            // The whole fixed-size block is read whatever the lengths say, or the next XID would
            // be read from the wrong place.
            const std::string data(r.in().raw(XIDDATASIZE));
            // The branch qualifier must be one byte long, as the default "b" is.
            EXPECT_EQ(bl, 1);
            // The global id is the first gl bytes: from "g3b" with a length of 2 comes "g3".
            ids.push_back(data.substr(0, static_cast<size_t>(gl)));
        }
        EXPECT_EQ(r.code(), 12);
        return ids;
    }

    // Runs a statement on a session (in its branch, when one runs); the error number, 0 for success.
    int statement(ServerSession *session, const std::string &text)
    {
        Reply r(exchange(Request().command(text).i16(22).i16(7).i16(11).eot(), session));
        // The reply is a run of messages, each led by its code. The bodies of 8 and 15 have to be
        // read through so that the next r.code() lands on a code. An unexpected code gives -1,
        // since its body cannot be skipped.
        for (;;) {
            const int code = r.code();
            if (r.in().isShort() || code == 12)
                return 0;
            if (code == 13)
                return r.err().code;
            if (code == 8)
                r.describe();
            else if (code == 15)
                r.done();
            else
                return -1;
        }
    }

    // The rows of a table that a session outside every branch sees.
    int64_t count(const std::string &table)
    {
        // A new session is opened on the data directory for each count, bypassing the protocol, so
        // no branch or earlier transaction colours the result.
        SessionOptions options;
        options.dataDir = dataDir_;
        Session reader(options);
        ExecResult result;
        EXPECT_EQ(reader.openDatabase("xadb", false, result).code, 0);
        int id = -1;
        // The argument is pasted in after "from", so it may carry a where clause, as in "t where n
        // <> 1".
        EXPECT_EQ(reader.prepare("select count(*) from " + table, id).code, 0);
        Statement *s = reader.statement(id);
        std::vector<Value> row;
        bool more = false;
        EXPECT_EQ(s->execute(result).code, 0);
        EXPECT_EQ(s->fetch(row, more).code, 0);
        return row.empty() ? -1 : row[0].integer;
    }
};

TEST_F(XaBranchTest, TwoBranchesOnTwoSessionsPreparedThenCommittedAreBothVisible)
{
    // A running branch holds the database's write lock, as any transaction does, until it is ended.
    auto other = connect();
    // Both branches share the global id g1 and differ in the qualifier, "b" here and "c" below,
    // which makes them separate branches with their own prepare and commit.
    ASSERT_EQ(xa(session_.get(), 72, "g1", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (1, 'one')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "g1", TMSUCCESS), XA_OK);
    ASSERT_EQ(xa(other.get(), 72, "g1", TMNOFLAGS, "c"), XA_OK);
    EXPECT_EQ(statement(other.get(), "insert into t values (2, 'two')"), 0);
    EXPECT_EQ(statement(other.get(), "insert into k values (5, 'five')"), 0);
    EXPECT_EQ(xa(other.get(), 68, "g1", TMSUCCESS, "c"), XA_OK);
    // Ended branches are apart from everyone else until they commit.
    EXPECT_EQ(count("t"), 0);
    // Preparing must not publish anything: the counts below are still 0 until the commits.
    EXPECT_EQ(xa(session_.get(), 70, "g1", TMNOFLAGS), XA_OK);
    EXPECT_EQ(xa(other.get(), 70, "g1", TMNOFLAGS, "c"), XA_OK);
    EXPECT_EQ(count("t"), 0);
    EXPECT_EQ(count("k"), 0);
    EXPECT_EQ(xa(session_.get(), 67, "g1", TMNOFLAGS), XA_OK);
    EXPECT_EQ(xa(other.get(), 67, "g1", TMNOFLAGS, "c"), XA_OK);
    // Both rows of t, although the two branches had each written the table's first row.
    EXPECT_EQ(count("t"), 2);
    EXPECT_EQ(count("k"), 1);
    EXPECT_TRUE(recover(session_.get(), 10, TMSTARTRSCAN | TMENDRSCAN).empty());
}

TEST_F(XaBranchTest, PreparedThenRolledBackLeavesNothing)
{
    ASSERT_EQ(xa(session_.get(), 72, "g2", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (2, 'two')"), 0);
    EXPECT_EQ(statement(session_.get(), "insert into k values (6, 'six')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "g2", TMSUCCESS), XA_OK);
    EXPECT_EQ(xa(session_.get(), 70, "g2", TMNOFLAGS), XA_OK);
    EXPECT_EQ(xa(session_.get(), 65, "g2", TMNOFLAGS), XA_OK);
    EXPECT_EQ(count("t"), 0);
    EXPECT_EQ(count("k"), 0);
    // Once rolled back, the branch is forgotten, so its XID is unknown to a later commit.
    EXPECT_EQ(xa(session_.get(), 67, "g2", TMNOFLAGS), XAER_NOTA);
}

TEST_F(XaBranchTest, PreparedBranchIsRecoveredAndCommittedByANewSession)
{
    // Run before the branch starts, so this row is already committed and the branch has an
    // existing row to update as well as a new one to insert.
    ASSERT_EQ(statement(session_.get(), "insert into t values (1, 'kept')"), 0);
    ASSERT_EQ(xa(session_.get(), 72, "g3", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "update t set s = 'changed' where n = 1"), 0);
    EXPECT_EQ(statement(session_.get(), "insert into k values (7, 'seven')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "g3", TMSUCCESS), XA_OK);
    EXPECT_EQ(xa(session_.get(), 70, "g3", TMNOFLAGS), XA_OK);
    // Dropping the session that prepared the branch shows that the branch does not depend on it.
    session_.reset();

    auto later = connect();
    EXPECT_EQ(recover(later.get(), 10, TMSTARTRSCAN | TMENDRSCAN), std::vector<std::string>{"g3"});
    EXPECT_EQ(xa(later.get(), 67, "g3", TMNOFLAGS), XA_OK);
    EXPECT_EQ(count("k"), 1);
    // This delete proves that the update was committed: had it been lost, the row would still say
    // 'kept', would not match, and the count below would be 1.
    EXPECT_EQ(statement(later.get(), "delete from t where s = 'changed'"), 0);
    EXPECT_EQ(count("t"), 0);
}

TEST_F(XaBranchTest, OnePhaseCommitOfAnEndedBranch)
{
    ASSERT_EQ(xa(session_.get(), 72, "g4", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (4, 'four')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "g4", TMSUCCESS), XA_OK);
    // With TMONEPHASE the ended branch commits without having been prepared.
    EXPECT_EQ(xa(session_.get(), 67, "g4", TMONEPHASE), XA_OK);
    EXPECT_EQ(count("t"), 1);
    // A branch ended with TMFAIL is only rolled back.
    ASSERT_EQ(xa(session_.get(), 72, "g5", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (5, 'five')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "g5", TMFAIL), XA_OK);
    // The commit is answered with a rollback code and row 5 is dropped, so the count stays at 1,
    // the row from g4.
    EXPECT_EQ(xa(session_.get(), 67, "g5", TMONEPHASE), XA_RBROLLBACK);
    EXPECT_EQ(count("t"), 1);
}

TEST_F(XaBranchTest, FailedStatementLeavesNothingInTheBranch)
{
    // Two rows with the same n are fine in t but collide on the primary key of k when copied
    // there.
    ASSERT_EQ(statement(session_.get(), "insert into t values (1, 'a')"), 0);
    ASSERT_EQ(statement(session_.get(), "insert into t values (1, 'b')"), 0);
    ASSERT_EQ(xa(session_.get(), 72, "f", TMNOFLAGS), XA_OK);
    // The first row goes in before the second fails the statement, which SQLite undoes whole.
    EXPECT_NE(statement(session_.get(), "insert into k (id, v) select n, s from t"), 0);
    // The branch must still be usable after the failure. The final count of 1 is this row; a
    // leftover from the failed copy would make it 2.
    EXPECT_EQ(statement(session_.get(), "insert into k values (9, 'nine')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "f", TMSUCCESS), XA_OK);
    EXPECT_EQ(xa(session_.get(), 67, "f", TMONEPHASE), XA_OK);
    EXPECT_EQ(count("k"), 1);
}

TEST_F(XaBranchTest, SuspendedBranchIsResumedWithItsOwnChanges)
{
    ASSERT_EQ(xa(session_.get(), 72, "x1", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (1, 'x1')"), 0);
    // Suspending x1 frees the session to start x2 while x1 keeps its changes unfinished.
    EXPECT_EQ(xa(session_.get(), 68, "x1", TMSUSPEND), XA_OK);
    ASSERT_EQ(xa(session_.get(), 72, "x2", TMNOFLAGS), XA_OK);
    EXPECT_EQ(statement(session_.get(), "insert into t values (2, 'x2')"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "x2", TMSUCCESS), XA_OK);
    // TMRESUME picks up the existing branch; a plain start of a known XID is refused as a
    // duplicate.
    ASSERT_EQ(xa(session_.get(), 72, "x1", TMRESUME), XA_OK);
    // The resumed branch sees its own row, not the other branch's.
    EXPECT_EQ(statement(session_.get(), "update t set s = 'x1b' where n = 1"), 0);
    // A delete that finds no row still succeeds, so the proof is the count at the end: if x1 had
    // seen and deleted x2's row, 1 row would be left instead of 2.
    EXPECT_EQ(statement(session_.get(), "delete from t where n = 2"), 0);
    EXPECT_EQ(xa(session_.get(), 68, "x1", TMSUCCESS), XA_OK);
    // The branches commit in the opposite order to their starts, and neither may disturb the
    // other.
    EXPECT_EQ(xa(session_.get(), 67, "x2", TMONEPHASE), XA_OK);
    EXPECT_EQ(xa(session_.get(), 67, "x1", TMONEPHASE), XA_OK);
    EXPECT_EQ(count("t"), 2);
}

TEST_F(XaBranchTest, RowsOthersChangedSinceTheBranchWroteThemFailItsCommit)
{
    // The branch's statement runs and ends; another session then changes the table; the branch commits in
    // one phase or, prepared, in two. Writing over the other session's change would lose it.
    struct Case {
        const char *what;
        const char *branch;
        // These run in order, outside any branch, after the branch has ended and, where asked,
        // been prepared.
        std::vector<const char *> others;
        bool prepared;
        // A conflict gives XA_RBROLLBACK in one phase, but XAER_RMERR after a prepare, where the
        // branch is kept. Changes to different rows do not conflict, and neither do two deletes of
        // the same row, since the outcome is the same.
        int expected;
        const char *kept;  // a where clause of t afterwards
        int keptRows;      // and the rows it finds
    } cases[] = {
        {"update over an update", "update t set s = 'mine' where n = 2", {"update t set s = 'theirs' where n = 2"},
         false, XA_RBROLLBACK, "s = 'theirs'", 1},
        {"update of a deleted row whose id a new row took", "update t set s = 'mine' where n = 2",
         {"delete from t where n = 2", "insert into t values (3, 'new')"}, true, XAER_RMERR, "n = 3 and s = 'new'", 1},
        {"update of a deleted row", "update t set s = 'mine' where n = 2", {"delete from t where n = 2"}, false,
         XA_RBROLLBACK, "n <> 2", 1},
        {"delete of an updated row", "delete from t where n = 2", {"update t set s = 'theirs' where n = 2"}, true,
         XAER_RMERR, "s = 'theirs'", 1},
        {"update beside another row's update", "update t set s = 'mine' where n = 2",
         {"update t set s = 'theirs' where n = 1"}, true, XA_OK, "s = 'mine' or s = 'theirs'", 2},
        {"delete of a row deleted meanwhile", "delete from t where n = 2", {"delete from t where n = 2"}, false,
         XA_OK, "n <> 1", 0},
    };
    auto other = connect();
    int round = 0;
    for (const Case &c : cases) {
        // Each case gets its own global id, c0 to c5, so no round meets a branch from an earlier
        // one.
        const std::string g = "c" + std::to_string(round++);
        // Every round starts again from the rows 1 and 2, whatever the last case left behind.
        ASSERT_EQ(statement(other.get(), "delete from t"), 0);
        ASSERT_EQ(statement(other.get(), "insert into t values (1, 'one')"), 0);
        ASSERT_EQ(statement(other.get(), "insert into t values (2, 'two')"), 0);
        ASSERT_EQ(xa(session_.get(), 72, g, TMNOFLAGS), XA_OK) << c.what;
        EXPECT_EQ(statement(session_.get(), c.branch), 0) << c.what;
        EXPECT_EQ(xa(session_.get(), 68, g, TMSUCCESS), XA_OK) << c.what;
        if (c.prepared) {
            EXPECT_EQ(xa(session_.get(), 70, g, TMNOFLAGS), XA_OK) << c.what;
        }
        for (const char *text : c.others)
            EXPECT_EQ(statement(other.get(), text), 0) << c.what << ": " << text;
        EXPECT_EQ(xa(session_.get(), 67, g, c.prepared ? TMNOFLAGS : TMONEPHASE), c.expected) << c.what;
        // What the other session wrote must survive. For "update over an update" the clause s =
        // 'theirs' finds 1 row, so 'mine' did not replace it.
        EXPECT_EQ(count(std::string("t where ") + c.kept), c.keptRows) << c.what;
        if (c.prepared && c.expected != XA_OK) {
            // The branch stays prepared for the transaction manager to roll back.
            EXPECT_EQ(recover(other.get(), 5, TMSTARTRSCAN | TMENDRSCAN), std::vector<std::string>{g}) << c.what;
            // The rollback comes from a session that never ran the branch. It also clears the
            // list, so that the next recover finds just its own branch.
            EXPECT_EQ(xa(other.get(), 65, g, TMNOFLAGS), XA_OK) << c.what;
        }
    }
}

TEST_F(XaBranchTest, RequestsOutOfOrderGetTheirCodes)
{
    // This session has negotiated but not opened a database, which is what makes its start a
    // protocol error.
    auto closed = newSession();
    negotiate(closed.get());
    EXPECT_EQ(xa(closed.get(), 72, "g", TMNOFLAGS), XAER_PROTO) << "before open";
    EXPECT_EQ(open(closed.get(), "nosuchdb"), XAER_RMERR);

    // Branch r keeps running through the whole table below, so each refused request must leave it
    // as it was.
    ASSERT_EQ(xa(session_.get(), 72, "r", TMNOFLAGS), XA_OK);
    // All requests use the qualifier "b". "r" names the running branch, and "q" stays unknown
    // because its start, the first case, is refused.
    struct Case {
        const char *what;
        int code;
        std::string gtrid;
        long flags;
        int expected;
    } cases[] = {
        {"second start while one runs", 72, "q", TMNOFLAGS, XAER_PROTO},
        {"end of an unknown branch", 68, "q", TMSUCCESS, XAER_NOTA},
        {"prepare of the running branch", 70, "r", TMNOFLAGS, XAER_PROTO},
        {"rollback of the running branch", 65, "r", TMNOFLAGS, XAER_PROTO},
        {"end without a kind", 68, "r", TMNOFLAGS, XAER_INVAL},
        {"forget of what was never completed", 69, "q", TMNOFLAGS, XAER_NOTA},
        {"an empty global id", 70, "", TMNOFLAGS, XAER_INVAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xa(session_.get(), c.code, c.gtrid, c.flags), c.expected) << c.what;
    // What would end or leave the branch's transaction is refused inside it.
    EXPECT_EQ(statement(session_.get(), "commit work"), -537);
    EXPECT_EQ(statement(session_.get(), "create table u (n integer)"), -537);
    // The end succeeds, which shows that the refused statements left the branch running.
    EXPECT_EQ(xa(session_.get(), 68, "r", TMSUCCESS), XA_OK);
    EXPECT_EQ(xa(session_.get(), 72, "r", TMNOFLAGS), XAER_DUPID);
    // The refusal leaves the branch in place, so it can still be prepared next.
    EXPECT_EQ(xa(session_.get(), 67, "r", TMNOFLAGS), XAER_PROTO) << "two-phase commit of an unprepared branch";
    // A branch without changes is read-only: prepare answers so and nothing is kept.
    EXPECT_EQ(xa(session_.get(), 70, "r", TMNOFLAGS), XA_RDONLY);
    EXPECT_TRUE(recover(session_.get(), 5, TMSTARTRSCAN).empty());
}

TEST_F(XaBranchTest, RecoverScansInSteps)
{
    for (const char *g : {"a", "b", "c"}) {
        // One session can prepare several branches, as each is ended before the next starts. None
        // is committed, so all three stay for recover to list.
        ASSERT_EQ(xa(session_.get(), 72, g, TMNOFLAGS), XA_OK);
        ASSERT_EQ(statement(session_.get(), "insert into t values (1, 'r')"), 0);
        ASSERT_EQ(xa(session_.get(), 68, g, TMSUCCESS), XA_OK);
        ASSERT_EQ(xa(session_.get(), 70, g, TMNOFLAGS), XA_OK);
    }
    // TMSTARTRSCAN puts the scan at the beginning and the count limits the step, so 2 of the 3
    // branches come back.
    EXPECT_EQ(recover(session_.get(), 2, TMSTARTRSCAN), (std::vector<std::string>{"a", "b"}));
    // Without a flag the scan goes on where the last call stopped, leaving c; the call after that
    // finds nothing more.
    EXPECT_EQ(recover(session_.get(), 2, TMNOFLAGS), std::vector<std::string>{"c"});
    EXPECT_EQ(recover(session_.get(), 2, TMENDRSCAN), std::vector<std::string>{});
    // A count of 0 is valid and lists nothing, although three branches are waiting.
    EXPECT_EQ(recover(session_.get(), 0, TMSTARTRSCAN), std::vector<std::string>{});
    Reply bad(exchange(Request().i16(71).i32(-1).i32(1).i32(0).eot()));
    EXPECT_EQ(bad.code(), kXaErr);
    // A negative count is refused with an error in the place where the number of XIDs would stand.
    EXPECT_EQ(bad.code(), XAER_INVAL);
}

} // namespace
} // namespace tsn::engine::testing
