// The literal retry against a server that refuses literals: a peer between the driver and the engine
// answers the requests that carry a scripted statement text with the scripted error and its position,
// and passes every other request to the engine, which runs the rewritten statements. The tests read the
// texts the driver sent, the result and what was stored.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "odbc/handles/handles.h"
#include "tests/odbc/refusing_peer.h"
#include "tests/odbc/statement_fixture.h"

namespace {

using odbctest::Refusal;
using odbctest::RefusingPeer;

// Puts the peer in the path of the fixture's connection: the driver gets the peer's port, and the
// peer knows the engine's. A test scripts refusals with setRefusals, runs SQL, then checks both
// what was sent and what was stored.
class LiteralRetryPeer : public odbctest::Statements {
protected:
    int serverPort() override
    {
        peer_ = std::make_unique<RefusingPeer>(engine_->port(), std::vector<Refusal>{});
        return peer_->port();
    }
    void TearDown() override
    {
        // The base teardown comes first because the connection runs through the peer's port; the
        // peer has to outlive it.
        odbctest::Statements::TearDown();
        peer_.reset();
    }
    void olderServer() { static_cast<odbc::DbcBlock *>(conn_->dbc)->server_version = 730; }

    std::unique_ptr<RefusingPeer> peer_;
};

// One refusal replaces one literal. In the two-literal case 'x' at position 28 becomes a marker,
// the shorter text is refused at 34, where 'y' now starts, and the third text runs.
TEST_F(LiteralRetryPeer, RefusedLiteralsAreSentAsParameters)
{
    struct Case {
        const char *name;
        bool older;
        const char *sql;
        // Positions count characters from 1. In the first text the quote that opens 'abc' is
        // character 38 and the comma after the literal is 43; the doubled quote in 'it''s' puts
        // that comma at 45.
        std::vector<Refusal> refusals;  // the first refuses sql itself, each later one the text retried
        // With the position on the opening quote, the marker takes exactly the literal's place.
        // With it on the comma after, the blank before the literal goes too, which gives (1,?, 2)
        // instead of (1, ?, 2).
        const char *retried;            // the text that ran
        const char *stored;             // select i, t, j, u from lit where i = 1
    } cases[] = {
        {"opening quote, newer server", false, "insert into lit (i, t, j) values (1, 'abc', 2)",
         {{"values (1, 'abc', 2)", -202, 38}}, "insert into lit (i, t, j) values (1, ?, 2)", "1|abc|2|"},
        {"comma after it, older server", true, "insert into lit (i, t, j) values (1, 'abc', 2)",
         {{"values (1, 'abc', 2)", -280, 43}}, "insert into lit (i, t, j) values (1,?, 2)", "1|abc|2|"},
        {"-617 after the literal, doubled quote", false, "insert into lit (i, t, j) values (1, 'it''s', 2)",
         {{"values (1, 'it''s', 2)", -617, 45}}, "insert into lit (i, t, j) values (1,?, 2)", "1|it's|2|"},
        {"two literals, two attempts", false, "insert into lit values (1, 'x', 2, 'y')",
         {{"values (1, 'x', 2, 'y')", -282, 28}, {"values (1, ?, 2, 'y')", -202, 34}},
         "insert into lit values (1, ?, 2, ?)", "1|x|2|y"},
        {"update, the column by name", false, "update lit set T = 'new' where i = 1",
         {{"set T = 'new'", -202, 20}}, "update lit set T = ? where i = 1", "1|new|0|"},
        {"refused when it runs", false, "insert into lit (i, t, j) values (1, 'run', 2)",
         {{"values (1, 'run', 2)", -617, 43, true}}, "insert into lit (i, t, j) values (1,?, 2)", "1|run|2|"},
    };
    ASSERT_EQ(direct("create table lit (i integer, t text, j integer, u text)"), SQL_SUCCESS) << state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        direct("delete from lit");
        if (std::string(c.sql).rfind("update", 0) == 0) {
            ASSERT_EQ(direct("insert into lit (i, j) values (1, 0)"), SQL_SUCCESS) << state();
        }
        // Set on each pass because the cases share one connection: otherwise the third case would
        // inherit 730 from the second.
        static_cast<odbc::DbcBlock *>(conn_->dbc)->server_version = c.older ? 730 : 928;
        peer_->setRefusals(c.refusals);
        EXPECT_EQ(direct(c.sql), SQL_SUCCESS) << state();
        // The first two cases refuse the same text and each expects a count of one, so the counts
        // must not carry over from case to case.
        for (const Refusal &r : c.refusals)
            EXPECT_EQ(peer_->sentCount(r.text), 1) << r.text;
        EXPECT_EQ(peer_->sentCount(c.retried), 1) << c.retried;
        peer_->setRefusals({});
        EXPECT_EQ(stored("select i, t, j, u from lit where i = 1"), std::vector<std::string>{c.stored});
    }
}

TEST_F(LiteralRetryPeer, PreparedRetryBindsTheApplicationsParametersBetweenTheLiterals)
{
    ASSERT_EQ(direct("create table lit (i integer, t text, j integer)"), SQL_SUCCESS) << state();
    // Position 28 is the quote that opens 'abc'. The literal becomes marker 2, so the
    // application's parameter 2 has to be bound to marker 3.
    peer_->setRefusals({{"values (?, 'abc', ?)", -202, 28}});
    ASSERT_EQ(SQLPrepare(stmt_, (SQLCHAR *)"insert into lit values (?, 'abc', ?)", SQL_NTS), SQL_SUCCESS) << state();
    SQLINTEGER i = 0, j = 0;
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt_, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &j, 0, nullptr), SQL_SUCCESS);
    for (SQLINTEGER n : {7, 8}) {
        i = n;
        j = n * 10;
        EXPECT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << state();
    }
    EXPECT_EQ(peer_->sentCount("insert into lit values (?, ?, ?)"), 1) << "prepared once";
    EXPECT_EQ(stored("select i, t, j from lit order by i"), (std::vector<std::string>{"7|abc|70", "8|abc|80"}));
}

TEST_F(LiteralRetryPeer, RetryThatCannotRunLeavesTheServersError)
{
    // The DELETE has a correct position, 27, so the statement kind alone prevents its retry. In
    // the third case 31 is the closing parenthesis, just past 'x' at 28 to 30, and for this -202
    // the driver must not search backwards.
    struct Case {
        const char *name;
        const char *sql;
        std::vector<Refusal> refusals;
        int native;  // the error the application sees
    } cases[] = {
        {"not an INSERT or UPDATE", "delete from lit where t = 'x'", {{"where t = 'x'", -202, 27}}, -202},
        {"position beyond the text", "insert into lit values (1, 'x')", {{"values (1, 'x')", -202, 900}}, -202},
        {"no literal at or after the position", "insert into lit values (1, 'x')", {{"values (1, 'x')", -202, 31}},
         -202},
        {"the retried text fails otherwise", "insert into lit values (1, 'x')",
         {{"values (1, 'x')", -202, 28}, {"values (1, ?)", -201, 1}}, -201},
    };
    ASSERT_EQ(direct("create table lit (i integer, t text)"), SQL_SUCCESS) << state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer_->setRefusals(c.refusals);
        EXPECT_EQ(direct(c.sql), SQL_ERROR);
        state();
        EXPECT_EQ(native_, c.native);
        // Just the last case gets as far as sending a marker; the -201 of that second text then
        // replaces the first -202.
        EXPECT_EQ(peer_->sentCount("?"), c.native == -201 ? 1 : 0) << "a retried text was sent";
    }
    EXPECT_EQ(stored("select count(*) from lit"), std::vector<std::string>{"0"});
}

}  // namespace
