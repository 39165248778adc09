// Session controls on the current connection: break callbacks, interrupts, serial owner, transaction
// events and credentials handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sqli/connection/conn_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;

// The callbacks are never called here; they are two separate functions so that a second one can be
// offered while the first is installed.
void on_break(int32_t) {}
void on_break_too(int32_t) {}

class Controls : public conntest::Connections {};

TEST_F(Controls, BreakCallbackStateTable)
{
    // Without a current connection there is nowhere to keep a callback, hence -437.
    EXPECT_EQ(sqlbreakcallback(100, on_break), -437);
    ASSERT_EQ(connect("@srv", "b"), 0);
    struct CallbackCase {
        int32_t timeout;
        tsn_break_func callback;
        int32_t code;
        int32_t kept_timeout;
        bool kept_callback;
    };
    // The rows build on each other on one connection. The first installs a callback with timeout
    // 100, the next three are refused and must leave both values as they were, and the last, -1
    // with a null callback, removes it and sets the timeout back to -1.
    const CallbackCase cases[] = {
        {100, on_break, 0, 100, true},
        {-1, on_break_too, -438, 100, true},
        {-2, on_break_too, -435, 100, true},
        {200, nullptr, -436, 100, true},
        {-1, nullptr, 0, -1, false},
    };
    for (const CallbackCase &c : cases) {
        SCOPED_TRACE(c.timeout);
        EXPECT_EQ(sqlbreakcallback(c.timeout, c.callback), c.code);
        EXPECT_EQ(current()->break_timeout, c.kept_timeout);
        EXPECT_EQ(current()->break_callback != nullptr, c.kept_callback);
    }
    int argument = 0;
    // The form with an argument keeps the caller's pointer itself, so what it points to has to
    // live as long as the callback is installed.
    EXPECT_EQ(sqlbreakcallback_withparams(50, [](int32_t, void *) {}, &argument), 0);
    EXPECT_EQ(current()->callback_with_arg, 1);
    EXPECT_EQ(current()->callback_arg, &argument);
}

TEST_F(Controls, InterruptAndRequestUnderWay)
{
    // With no connection sqlbreak returns 1, while sqldone returns 0 because no request is under
    // way.
    EXPECT_EQ(sqlbreak(), 1);
    EXPECT_EQ(sqldone(), 0);
    ASSERT_EQ(connect("@srv", "i"), 0);
    EXPECT_EQ(sqlbreak(), 0);
    ASSERT_EQ(peer().association_events().size(), 1u);
    EXPECT_EQ(peer().association_events()[0].type, ASF_REQ_RESYNC);
    EXPECT_EQ(peer().association_events()[0].association, 1);
    // The flag is set by hand, since no call in this test leaves a request running. While it is
    // set, sqldone answers -439.
    block()->request_under_way = 1;
    EXPECT_EQ(sqldone(), -439);
    block()->request_under_way = 0;
    EXPECT_EQ(sqldone(), 0);
}

TEST_F(Controls, SignalModesGoToTheChildSignalSwitchOnceTheLayerRuns)
{
    ASSERT_EQ(connect("@srv", "s"), 0);
    EXPECT_EQ(sqlsignal(0, nullptr, 2), 0);
    EXPECT_EQ(sqlsignal(0, nullptr, 0), 0);
    // Mode 0 is accepted too but does not reach the switch, so 2 is the one value recorded.
    EXPECT_EQ(peer().sigswitches(), std::vector<int32_t>{2});
}

TEST_F(Controls, SerialOwnerIsAskedOnlyOfNewerServers)
{
    // Room for 128 characters and the terminating null.
    char owner[129];
    ASSERT_EQ(connect("@old", "old"), 0);
    size_t sent = peer().sent().size();
    EXPECT_EQ(tsn_getserowner(owner), 0);
    EXPECT_STREQ(owner, "tessaran");
    // Without bit 0x20 the owner is filled in by the client and nothing is sent.
    EXPECT_EQ(peer().sent().size(), sent);

    // The first connection can be left without a transaction question: its bytes have bit 0x80
    // clear and "@old" opened no database.
    ASSERT_EQ(connect("@new", "new", Bytes{0x20, 0}), 0);
    peer().expect(Wire().i16(SQLI_SEROWNER).i16(kEot)).reply(Wire().i16(SQLI_SEROWNER).str(std::string(201, 'o')).i16(kEot));
    EXPECT_EQ(tsn_getserowner(owner), 0);
    // The answer of 201 characters is cut to 128, yet the reply is read to its end.
    EXPECT_EQ(std::string(owner), std::string(128, 'o'));
    EXPECT_TRUE(peer().done());
}

TEST_F(Controls, TransactionEventsOnlyFromNewerServers)
{
    // The code tells how far the call got: -1803 without a connection, -554 when the server lacks
    // bit 0x20, and -1822 when no event is waiting.
    tsn_xactevent_rec event{};
    EXPECT_EQ(tsn_xactevent(&event), -1803);
    ASSERT_EQ(connect("@old", "old"), 0);
    EXPECT_EQ(tsn_xactevent(&event), -554);
    ASSERT_EQ(connect("@new", "new", Bytes{0x20, 0}), 0);
    EXPECT_EQ(tsn_xactevent(&event), -1822);
    current()->tx_event[0] = 1;
    current()->tx_event[1] = 2;
    current()->tx_event[2] = 3;
    // A null record is refused with the same code and leaves the event waiting, as the next call
    // shows. A successful read consumes it, so the last call finds none.
    EXPECT_EQ(tsn_xactevent(nullptr), -1822);
    EXPECT_EQ(tsn_xactevent(&event), 0);
    EXPECT_EQ(event.event[0], 1);
    EXPECT_EQ(event.event[1], 2);
    EXPECT_EQ(event.event[2], 3);
    EXPECT_EQ(tsn_xactevent(&event), -1822);
}

TEST_F(Controls, RollbackWorkIsSentOnTheCurrentConnection)
{
    ASSERT_EQ(connect("@srv", "r"), 0);
    peer()
        .expect(Wire().i16(20).i16(0).i16(kEot))
        .reply(Wire().i16(SQLI_DONE).i16(0).i32(0).i32(0).i32(0).i16(kEot));
    EXPECT_EQ(_sqrollback(block()), 0);
    EXPECT_TRUE(peer().done());
}

TEST_F(Controls, CredentialsHandleTravelsAsItsKind)
{
    int handle = 0;
    tsn_conn_cred *credentials = tsn_alloc_conn_cred(&handle);
    ASSERT_NE(credentials, nullptr);
    expect_setup(Bytes{0, 0});
    ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "@srv", "h", credentials, 0), 0);
    tsn_free_conn_cred(&credentials);
    EXPECT_EQ(credentials, nullptr);
    // The first free cleared the pointer, so this call gets a null one and must do nothing. The
    // user variant also accepts a null address.
    tsn_free_conn_cred(&credentials);
    tsn_free_conn_user(nullptr);
    EXPECT_EQ(current()->cred_kind, CONN_CRED_HANDLE);
    // The connection holds the caller's handle pointer itself, which stays usable after the
    // credentials record is freed.
    EXPECT_EQ(current()->cred_handle, &handle);
    ASSERT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(peer().connects()[0].auth_kind, CONN_CRED_HANDLE);
}

}  // namespace
