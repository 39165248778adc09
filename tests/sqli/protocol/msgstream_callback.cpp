// The break callback around the message stream's waits while a request is under way.
#include <gtest/gtest.h>

#include <vector>

#include "sqli/protocol/msgstream.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Wire;

// Records what the break callback is told while the message stream waits on a scripted peer whose
// sends and receives can time out or fail. Kind 1 comes when a wait begins, 2 each time it times
// out and goes on, and 0 when it ends, and none come unless request_under_way is set. The callback
// is a plain function pointer, so the records are globals, and SetUp has to empty them before each
// test.
std::vector<int32_t> g_kinds;
std::vector<void *> g_arguments;

void record_kind(int32_t kind)
{
    g_kinds.push_back(kind);
}

void record_kind_and_argument(int32_t kind, void *argument)
{
    g_kinds.push_back(kind);
    g_arguments.push_back(argument);
}

class BreakCallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_kinds.clear();
        g_arguments.clear();
        // The member has the type of the two-argument form, so the one-argument function is cast
        // to fit. callback_with_arg tells which form to call, and only the test that installs the
        // other form sets it.
        conn()->break_callback = reinterpret_cast<sq_breakfunc>(reinterpret_cast<void (*)()>(record_kind));
        conn()->break_timeout = 500;
    }
    connp *conn() { return session.conn(); }
    scripted::Session session;
};

TEST_F(BreakCallback, ReplyTakingTwoTimeoutsGivesBeginGoesOnGoesOnEnded)
{
    session.block()->request_under_way = 1;
    session.peer().receive_timeout().receive_timeout().reply(Wire().i16(12));
    EXPECT_EQ(_igetint(session.pipe()), 12);
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{1, 2, 2, 0}));
    // Two receives time out and the third brings the bytes, each under the fixture's limit of 500.
    EXPECT_EQ(session.peer().receive_timeouts(), (std::vector<int32_t>{500, 500, 500}));
    // Once the wait is over the pipe is back to having no time limit.
    EXPECT_EQ(session.pipe()->status.timeout, -1);
}

TEST_F(BreakCallback, FlushThatTimesOutCallsBackAndSendsTheRestOnce)
{
    session.block()->request_under_way = 1;
    // One byte of the four is accepted before the timeout; only the other three may follow.
    session.peer().send_timeout(1);
    _iputlong(0x0A0B0C0D, session.pipe());
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(Wire().i32(0x0A0B0C0D)));
}

TEST_F(BreakCallback, NoCallbacksAndNoTimeLimitOutsideARequest)
{
    session.peer().reply(Wire().i16(12));
    EXPECT_EQ(_igetint(session.pipe()), 12);
    EXPECT_TRUE(g_kinds.empty());
    // The limit stays at -1 although break_timeout is 500, because no request is under way.
    EXPECT_EQ(session.peer().receive_timeouts(), (std::vector<int32_t>{-1}));
}

TEST_F(BreakCallback, ArgumentIsPassedAndChoosesItsOwnTimeout)
{
    int argument = 0;
    // The limit is looked up by callback_arg: &argument selects 250, and neither the null entry's
    // 100 nor the fixture's 500 is used.
    conn_break_timeout pairs[] = {{nullptr, 100}, {&argument, 250}};
    conn()->break_callback = record_kind_and_argument;
    conn()->callback_with_arg = 1;
    conn()->callback_arg = &argument;
    conn()->break_timeouts = pairs;
    conn()->break_timeout_count = 2;
    session.block()->request_under_way = 1;
    session.peer().receive_timeout().reply(Wire().i16(12));
    EXPECT_EQ(_igetint(session.pipe()), 12);
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(g_arguments, (std::vector<void *>{&argument, &argument, &argument}));
    EXPECT_EQ(session.peer().receive_timeouts(), (std::vector<int32_t>{250, 250}));
    // The array is local to the test while the session lives on in the fixture, so the connection
    // must not keep pointing to it.
    conn()->break_timeouts = nullptr;
    conn()->break_timeout_count = 0;
}

TEST_F(BreakCallback, FailedReceiveEndsTheWait)
{
    session.block()->request_under_way = 1;
    session.peer().receive_failure({-25580, 0, "lost"});
    EXPECT_EQ(_igetint(session.pipe()), -1);
    // A failure ends the wait with 0 as success does, and no 2 appears since nothing timed out.
    EXPECT_EQ(g_kinds, (std::vector<int32_t>{1, 0}));
}

}  // namespace
