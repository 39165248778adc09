// A client's break as the session's interrupt source reports it: a long SELECT and a long statement that
// writes without a transaction stop with -213 and the session serves the next request; a statement that
// writes inside a transaction runs to its end, so the transaction keeps its earlier work; a source that
// never reports a break stops nothing.
#include <gtest/gtest.h>

#include <string>

#include "engine/session/interrupt.h"
#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

constexpr int kInterrupted = -213;

// Reports a break once it has been asked a given number of times.
class BreakAfter final : public InterruptSource {
public:
    explicit BreakAfter(int questions) : left_(questions) {}
    bool requested() override { return left_ > 0 && --left_ == 0; }
    bool asked() const { return left_ <= 0; }

private:
    int left_;
};

class StatementInterrupt : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database breaks with log");
        run("create table t (a integer)");
        run("insert into t values (1)");
        for (int n = 1; n < 512; n *= 2)
            run("insert into t select a + " + std::to_string(n) + " from t");
    }

    // Runs text as the runtime runs a statement; the error number, or 0.
    int statement(const std::string &text)
    {
        Reply r(exchange(Request().command(text).i16(7).i16(11).eot()));
        const int code = r.code();
        return code == 13 ? r.err().code : 0;
    }
};

TEST_F(StatementInterrupt, BreakStopsTheStatementAndTheSessionGoesOn)
{
    const char *statements[] = {
        "select count(*) from t a, t b, t c",
        "insert into t select a.a from t a, t b, t c",
    };
    for (const char *text : statements) {
        SCOPED_TRACE(text);
        BreakAfter source(20);
        session_->setInterruptSource(&source);
        EXPECT_EQ(statement(text), kInterrupted);
        session_->setInterruptSource(nullptr);
        EXPECT_EQ(statement("select count(*) from t"), 0);
    }
    // The interrupted INSERT left no row behind.
    Reply r(exchange(Request().command("select count(*) from t").i16(16).i16(11).eot()));
    ASSERT_EQ(r.code(), 14);
    EXPECT_EQ(r.tuple(), std::string("\0\0\2\0", 4));
}

TEST_F(StatementInterrupt, WriteInsideATransactionRunsToItsEndAndNothingIsLost)
{
    ASSERT_EQ(statement("begin work"), 0);
    ASSERT_EQ(statement("insert into t values (-1)"), 0);
    BreakAfter source(2);
    session_->setInterruptSource(&source);
    EXPECT_EQ(statement("insert into t select a.a + 100000 from t a, t b where b.a <= 4"), 0);
    EXPECT_TRUE(source.asked());
    // A read in the same transaction still stops; the transaction goes on.
    BreakAfter again(20);
    session_->setInterruptSource(&again);
    EXPECT_EQ(statement("select count(*) from t a, t b, t c"), kInterrupted);
    session_->setInterruptSource(nullptr);
    EXPECT_EQ(statement("commit work"), 0);
    Reply r(exchange(Request().command("select count(*) from t where a = -1").i16(16).i16(11).eot()));
    ASSERT_EQ(r.code(), 14);
    EXPECT_EQ(r.tuple(), std::string("\0\0\0\1", 4));
}

TEST_F(StatementInterrupt, NoBreakStopsNothing)
{
    BreakAfter never(0);
    session_->setInterruptSource(&never);
    Reply r(exchange(Request().command("select count(*) from t a, t b").i16(16).i16(11).eot()));
    ASSERT_EQ(r.code(), 14) << errorOf(r.bytes());
    EXPECT_EQ(r.tuple(), std::string("\0\4\0\0", 4));
}

} // namespace
} // namespace tsn::engine::testing
