// Two-phase commit through the linked-in driver's XA switch against the engine: resource managers opened
// from open strings, branches on two connections prepared and committed or rolled back, a prepared branch
// recovered and committed by a new connection, one-phase commit, and the branch juggling of an end of a
// branch that is not current.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "e2e/e2e_fixture.h"
#include "tests/odbc/engine_dsn_fixture.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"
#include "tests/odbc/odbc_fixture.h"

extern "C" {
extern struct xa_switch_t _Odbc_xa_switch;
// Both lookups go by the number in front of the bar in the open string, not by the rmid. They
// answer 0 and fill in the handle, or -1 when no open resource manager carries that number.
int TSNM_SQLGetXaHdbc(int id, SQLHDBC *hdbc);
int TSNM_SQLGetXaHenv(int id, SQLHENV *henv);
}

namespace {

const xa_switch_t &engineSwitch = _Odbc_xa_switch;

// The two parts lie back to back in data and only the two lengths tell where they split: "gtrid"
// and "a" give lengths 5 and 1 and the bytes "gtrida". Nothing checks the sum, so callers keep it
// within XIDDATASIZE.
XID engineXid(const std::string &gtrid, const std::string &bqual)
{
    XID xid{};
    xid.formatID = 77;
    xid.gtrid_length = static_cast<long>(gtrid.size());
    xid.bqual_length = static_cast<long>(bqual.size());
    std::memcpy(xid.data, (gtrid + bqual).data(), gtrid.size() + bqual.size());
    return xid;
}

// A statement run on a connection's session as one request (PREPARE, EXECUTE, RELEASE): 0 or -1.
int run(SQLHDBC hdbc, const std::string &text)
{
    std::string request;
    // Appends a 16-bit word high byte first, whatever the host's byte order: 29 goes out as 00 1D.
    auto put16 = [&request](int v) {
        request += static_cast<char>((v >> 8) & 0xFF);
        request += static_cast<char>(v & 0xFF);
    };
    put16(2);
    put16(0);
    put16(static_cast<int>(text.size()));
    request += text;
    // An odd text gets one zero byte so that the next word starts at an even offset. The length
    // sent before it does not count that byte: "create database xadb with log" is announced as 29
    // and takes 30.
    if (text.size() % 2 != 0)
        request += '\0';
    put16(7);
    put16(11);
    int32_t word = 0;
    // The null array and kNotRecover say that no transaction identifiers are to be read from the
    // reply. Every nonzero answer is folded into -1, so a test that needs the reason has to read
    // the connection's diagnostics.
    return odbc::xaExchange(static_cast<odbc::DbcBlock *>(hdbc), request, nullptr, odbc::kNotRecover, word) == 0 ? 0 : -1;
}

// Every test gets a new xadb with an empty table t. The open resource managers are kept by the
// driver under their rmid and not by this fixture, which is why TearDown has to close them.
class XaEngine : public odbctest::EngineDataSource {
protected:
    void SetUp() override
    {
        e2e::EndToEndTest::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before an engine is started.
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(startEngine("xa", "xadb"));
        // The database, made through a plain connection.
        odbctest::Connection c;
        // xadb does not exist yet, so this connection must come up without a database. The
        // statement after it creates xadb, and the table then goes into it on the same session.
        SQLCHAR in[] = "DSN=xa;CONNECTDATABASE=no";
        ASSERT_EQ(SQLDriverConnect(c.dbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT), SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, c.dbc);
        ASSERT_EQ(run(c.dbc, "create database xadb with log"), 0);
        ASSERT_EQ(run(c.dbc, "create table t (n integer, s char(8))"), 0);
        SQLDisconnect(c.dbc);
    }

    void TearDown() override
    {
        // These are all the rmids the tests open; a test that opens another must add it here.
        // Closing one that is not open only returns an error code, which is ignored, so tests that
        // closed their own or failed early need no special case.
        for (int rmid : {1, 2, 3})
            engineSwitch.xa_close_entry(const_cast<char *>(""), rmid, TMNOFLAGS);
        odbctest::EngineDataSource::TearDown();
    }

    // Opens resource manager rmid with an open string; its connection.
    SQLHDBC open(int rmid, const std::string &info, int id)
    {
        // The entry takes a writable char pointer, so it is given a copy. The checks are EXPECT
        // because ASSERT cannot be used in a function that returns a value; callers get null after
        // a failed lookup.
        std::string text = info;
        EXPECT_EQ(engineSwitch.xa_open_entry(text.data(), rmid, TMNOFLAGS), XA_OK) << info;
        SQLHDBC hdbc = nullptr;
        EXPECT_EQ(TSNM_SQLGetXaHdbc(id, &hdbc), 0);
        return hdbc;
    }

    // Reads the database by its file instead of through the connections under test, so a branch's
    // own uncommitted rows do not count as stored. The values come back as text, in order of n.
    std::vector<std::string> rows()
    {
        return e2e::query(databaseFile("xadb"), "select n from t order by n");
    }
};

TEST_F(XaEngine, TwoBranchesOnTwoConnectionsPreparedThenCommitted)
{
    // Two forms of open string: a number with a connection string, and a bare data-source name,
    // which is filed under id 0.
    SQLHDBC one = open(1, "12|DSN=xa", 12);
    SQLHDBC two = open(2, "xa", 0);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    SQLHENV env = nullptr;
    EXPECT_EQ(TSNM_SQLGetXaHenv(12, &env), 0);
    EXPECT_EQ(env, static_cast<odbc::DbcBlock *>(one)->owner);
    // A second open of an open resource manager changes nothing.
    char again[] = "13|DSN=xa";
    EXPECT_EQ(engineSwitch.xa_open_entry(again, 1, TMNOFLAGS), XA_OK);
    SQLHDBC none = nullptr;
    // The second open did not file the resource manager under its new number either: rmid 1 stays
    // known as 12.
    EXPECT_EQ(TSNM_SQLGetXaHdbc(13, &none), -1);

    // The same gtrid with different bquals makes these two branches of one global transaction.
    XID a = engineXid("gtrid", "a"), b = engineXid("gtrid", "b");
    ASSERT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (1, 'one')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&a, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(engineSwitch.xa_start_entry(&b, 2, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(two, "insert into t values (2, 'two')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&b, 2, TMSUCCESS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&b, 2, TMNOFLAGS), XA_OK);
    // Both branches are prepared but neither is committed, so no row may show yet.
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(engineSwitch.xa_commit_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_commit_entry(&b, 2, TMNOFLAGS), XA_OK);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"}));
    // A commit of what is no longer there is refused by the engine and recorded on the connection.
    EXPECT_EQ(engineSwitch.xa_commit_entry(&a, 1, TMNOFLAGS), XAER_NOTA);
    EXPECT_FALSE(odbctest::sqlState(SQL_HANDLE_DBC, one).empty());
    // Rmid 99 was never opened, so the call fails at the resource manager, whereas the commit
    // above reached the engine and failed on the identifier.
    EXPECT_EQ(engineSwitch.xa_commit_entry(&a, 99, TMNOFLAGS), XAER_RMERR);
}

TEST_F(XaEngine, PreparedThenRolledBackLeavesNeither)
{
    SQLHDBC one = open(1, "1|DSN=xa", 1);
    SQLHDBC two = open(2, "2|xa", 2);
    XID a = engineXid("g2", "a"), b = engineXid("g2", "b");
    ASSERT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (1, 'one')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&a, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(engineSwitch.xa_start_entry(&b, 2, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(two, "insert into t values (2, 'two')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&b, 2, TMSUCCESS), XA_OK);
    // Both branches are prepared before either is rolled back, so each rollback has to undo work
    // that was already promised to be committable.
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&b, 2, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_rollback_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_rollback_entry(&b, 2, TMNOFLAGS), XA_OK);
    EXPECT_TRUE(rows().empty());
}

TEST_F(XaEngine, PreparedBranchIsRecoveredAndCommittedFromANewConnection)
{
    SQLHDBC one = open(1, "DSN=xa", 0);
    XID a = engineXid("g3", "a");
    ASSERT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (3, 'three')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&a, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&a, 1, TMNOFLAGS), XA_OK);
    // The close comes between prepare and commit on purpose: after it no connection of this test
    // holds the branch, and only the engine still knows it.
    EXPECT_EQ(engineSwitch.xa_close_entry(const_cast<char *>(""), 1, TMNOFLAGS), XA_OK);

    open(3, "DSN=xa", 0);
    XID found[4] = {};
    // Both scan flags together start and end the scan in one call. The answer is the number of
    // identifiers filled in, here 1 of at most 4.
    ASSERT_EQ(engineSwitch.xa_recover_entry(found, 4, 3, TMSTARTRSCAN | TMENDRSCAN), 1);
    EXPECT_EQ(found[0].formatID, 77);
    // compareXids leaves the format id out of the comparison, so that is checked on its own above.
    EXPECT_EQ(odbc::compareXids(&found[0], &a), 0);
    // The commit uses the identifier the engine returned, not the local one, as a recovering
    // transaction manager would have to.
    EXPECT_EQ(engineSwitch.xa_commit_entry(&found[0], 3, TMNOFLAGS), XA_OK);
    EXPECT_EQ(rows(), std::vector<std::string>{"3"});
    EXPECT_EQ(engineSwitch.xa_recover_entry(found, 4, 3, TMSTARTRSCAN | TMENDRSCAN), 0);
}

TEST_F(XaEngine, OnePhaseCommit)
{
    SQLHDBC one = open(1, "DSN=xa", 0);
    XID a = engineXid("g4", "a");
    ASSERT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (4, 'four')"), 0);
    EXPECT_EQ(engineSwitch.xa_end_entry(&a, 1, TMSUCCESS), XA_OK);
    // TMONEPHASE commits straight after the end, with no prepare in between.
    EXPECT_EQ(engineSwitch.xa_commit_entry(&a, 1, TMONEPHASE), XA_OK);
    EXPECT_EQ(rows(), std::vector<std::string>{"4"});
}

TEST_F(XaEngine, ReadOnlyPrepareAnswersWithoutRecordingAFailure)
{
    SQLHDBC one = open(1, "DSN=xa", 0);
    XID a = engineXid("g8", "a");
    ASSERT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_end_entry(&a, 1, TMSUCCESS), XA_OK);
    // The branch did no work, so prepare answers XA_RDONLY. That ends the branch, and no commit or
    // rollback may follow.
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&a, 1, TMNOFLAGS), XA_RDONLY);
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    // XA_RDONLY is nonzero but no error, so the connection must not have even a first diagnostic
    // record.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, one, 1, state, &native, nullptr, 0, nullptr), SQL_NO_DATA) << state;
}

TEST_F(XaEngine, EndOfABranchThatIsNotCurrentSuspendsAndResumesTheCurrentOne)
{
    SQLHDBC one = open(1, "DSN=xa", 0);
    XID first = engineXid("g5", "1"), second = engineXid("g5", "2");
    ASSERT_EQ(engineSwitch.xa_start_entry(&first, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (1, 'first')"), 0);
    // Starting another branch suspends the current one.
    ASSERT_EQ(engineSwitch.xa_start_entry(&second, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(run(one, "insert into t values (2, 'second')"), 0);
    // Ending the first: the second is suspended, the first resumed and ended, the second resumed.
    EXPECT_EQ(engineSwitch.xa_end_entry(&first, 1, TMSUCCESS), XA_OK);
    // This row must join the second branch. Had that branch not been resumed, the insert would run
    // outside both, and the check below would find row 3 already stored.
    EXPECT_EQ(run(one, "insert into t values (3, 'second')"), 0);
    EXPECT_TRUE(rows().empty()) << "the statement after the end ran outside the second branch";
    EXPECT_EQ(engineSwitch.xa_end_entry(&second, 1, TMSUCCESS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_prepare_entry(&first, 1, TMNOFLAGS), XA_OK);
    EXPECT_EQ(engineSwitch.xa_commit_entry(&first, 1, TMNOFLAGS), XA_OK);
    // The second branch has ended but is not committed, so its rows 2 and 3 stay hidden while row
    // 1 shows.
    EXPECT_EQ(rows(), std::vector<std::string>{"1"});
    EXPECT_EQ(engineSwitch.xa_commit_entry(&second, 1, TMONEPHASE), XA_OK);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(XaEngine, ConnectionTheApplicationEndedFailsTheVerbsAndCloses)
{
    SQLHDBC one = open(1, "5|DSN=xa", 5);
    SQLHENV env = nullptr;
    // The environment is fetched while the connection still lives, because it is freed below and
    // the lookup no longer gives it afterwards.
    ASSERT_EQ(TSNM_SQLGetXaHenv(5, &env), 0);
    EXPECT_EQ(SQLDisconnect(one), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, one), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    XID a = engineXid("g7", "a");
    // The rmid is still registered but its connection is gone, hence XAER_RMFAIL and not the
    // XAER_RMERR of an rmid that was never opened.
    EXPECT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XAER_RMFAIL);
    SQLHENV gone = nullptr;
    EXPECT_EQ(TSNM_SQLGetXaHenv(5, &gone), -1) << "the freed environment was handed out";
    EXPECT_EQ(engineSwitch.xa_close_entry(const_cast<char *>(""), 1, TMNOFLAGS), XA_OK);
    SQLHDBC none = nullptr;
    EXPECT_EQ(TSNM_SQLGetXaHdbc(5, &none), -1);
}

TEST_F(XaEngine, FailedOpenLeavesNoResourceManager)
{
    char missing[] = "21|DSN=xa;DATABASE=nosuchdb";
    // The number part is valid, so the refusal comes from the connection to a database that does
    // not exist.
    EXPECT_EQ(engineSwitch.xa_open_entry(missing, 1, TMNOFLAGS), XAER_INVAL);
    SQLHDBC hdbc = nullptr;
    EXPECT_EQ(TSNM_SQLGetXaHdbc(21, &hdbc), -1);
    XID a = engineXid("g6", "a");
    // Rmid 1 answers as if it had never been opened, so the failed open left no entry behind.
    EXPECT_EQ(engineSwitch.xa_start_entry(&a, 1, TMNOFLAGS), XAER_RMERR);
}

}  // namespace

namespace {

// A transaction manager of its own (support/xa_tm.c) loads the driver library and drives it through the
// switch that _fntsnx_xa_switch gives.
TEST_F(XaEngine, TransactionManagerLoadsTheDriverAndTakesItsSwitch)
{
    e2e::Environment env = environment();
    // The other process finds the data source xa only through these variables, which point it to
    // the fixture's own ini files.
    env["ODBCSYSINI"] = root_;
    env["ODBCINI"] = root_ + "/odbc.ini";
    if (std::string(TSN_ODBC_PRELOAD).size() > 0) {
        env["LD_PRELOAD"] = TSN_ODBC_PRELOAD;
        env["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    e2e::Outcome outcome = e2e::run(TSN_XA_TM, {TSN_ODBC_DRIVER, "31|DSN=xa", "31"}, env);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    auto lines = e2e::keyValueLines(outcome.out);
    // The numbers are the XA codes as printed: flags 2 is TMNOMIGRATE, prepare 3 is XA_RDONLY and
    // complete -6 is XAER_PROTO.
    const std::map<std::string, std::string> expected = {
        {"name", "TESSARAN-ENGINE"}, {"flags", "2"}, {"mts", "TESSARAN-ENGINE"}, {"open", "0"}, {"hdbc", "1"},
        {"henv", "1"}, {"start", "0"}, {"end", "0"}, {"prepare", "3"}, {"start2", "0"}, {"end2", "0"},
        {"commit2", "0"}, {"recover", "0"}, {"complete", "-6"}, {"close", "0"}, {"after", "-1"},
    };
    // Only the listed keys are compared, so the program may print more without failing the test.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(lines[key], value) << key << "\n" << outcome.out << outcome.err;
}

}  // namespace

namespace {

// Statements of the application inside a branch: the branch is the transaction, so neither auto commit
// nor its absence makes the driver begin or commit work of its own (the engine refuses both in a branch).
TEST_F(XaEngine, StatementsInABranchLeaveTheTransactionToTheBranch)
{
    SQLHDBC one = open(1, "41|DSN=xa", 41);
    ASSERT_NE(one, nullptr);
    SQLHSTMT s = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, one, &s), SQL_SUCCESS);
    int n = 0;
    // The attribute is changed between branches, never inside one. Its value also serves as the
    // bqual, so the two rounds use the branches "0" and "1" and insert rows 1 and 2.
    for (SQLULEN autocommit : {SQL_AUTOCOMMIT_OFF, SQL_AUTOCOMMIT_ON}) {
        ASSERT_EQ(SQLSetConnectAttr(one, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(autocommit), 0),
                  SQL_SUCCESS)
            << odbctest::sqlState(SQL_HANDLE_DBC, one);
        XID x = engineXid("g5", std::to_string(autocommit));
        ASSERT_EQ(engineSwitch.xa_start_entry(&x, 1, TMNOFLAGS), XA_OK);
        ++n;
        const std::string insert = "insert into t values (" + std::to_string(n) + ", 'x')";
        EXPECT_EQ(SQLExecDirect(s, (SQLCHAR *)insert.c_str(), SQL_NTS), SQL_SUCCESS)
            << autocommit << " " << odbctest::sqlState(SQL_HANDLE_STMT, s);
        EXPECT_EQ(engineSwitch.xa_end_entry(&x, 1, TMSUCCESS), XA_OK);
        EXPECT_EQ(engineSwitch.xa_commit_entry(&x, 1, TMONEPHASE), XA_OK);
    }
    EXPECT_EQ(rows(), (std::vector<std::string>{"1", "2"}));
    // Freed here because TearDown closes the resource manager that owns the connection.
    SQLFreeHandle(SQL_HANDLE_STMT, s);
}

}  // namespace
