// The TCP driver over real loopback connections: connect, accept, refusal and the connect time budget.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "tcp_fixture.h"

namespace {

// Drives connection set-up through tlConnect, tlListen and tlAccept, then inspects what they leave
// in the association, the status block and the kernel socket. The successful cases build a
// TestConnection, which accepts on a second thread while the requester connects. The failing cases
// use a lone requester, so tlConnect's result and the status block carry the outcome: -1 with
// asfcode -908, while oserr, where it is checked, separates a refusal from a time-out.
TEST(TcpConnect, AcceptedPeerIsNamedLocalhostWithItsPort)
{
    TestConnection c;
    ASSERT_NE(c.info, nullptr);
    ASSERT_NE(c.info->addr, nullptr);
    EXPECT_EQ(c.info->addr->kind, 8);
    std::string text = c.info->addr->text;
    EXPECT_EQ(text.rfind("localhost|", 0), 0u) << text;
    // The suffix is 7 characters with its bar. On a shorter text the subtraction wraps round and
    // substr throws, which also fails the test.
    EXPECT_EQ(text.substr(text.size() - 7), "|tlitcp");
    EXPECT_EQ(c.requester.assoc->tlpart->state, TL_ST_CONNECTED);
    EXPECT_EQ(c.accepted.assoc->tlpart->state, TL_ST_CONNECTED);
    EXPECT_TRUE(c.requester.nc().flags & NC_REQUESTER);
    EXPECT_TRUE(c.accepted.nc().flags & NC_ACCEPTED);
    // Both pointers lead into the netctx embedded in the transport part, so they are valid only as
    // long as tlpart is.
    EXPECT_EQ(c.requester.assoc->tlhandle, &c.requester.nc());
    EXPECT_EQ(c.requester.assoc->opv, &c.requester.nc().ops);
}

TEST(TcpConnect, SocketOptionsFollowTheServerOptions)
{
    struct Case {
        uint32_t keepalive;
        bool expectKeepalive;
    } cases[] = {{1, true}, {0, false}};
    for (const Case &k : cases) {
        SqlhOptions options{};
        options.keepalive = k.keepalive;
        TestConnection c(&options);
        netctx &nc = c.requester.nc();
        EXPECT_TRUE(nc.flags & NC_NODELAY);
        EXPECT_TRUE(nc.flags & NC_LINGER);
        EXPECT_EQ((nc.flags & NC_KEEPALIVE) != 0, k.expectKeepalive);
        int value = 0;
        socklen_t len = sizeof value;
        ASSERT_EQ(getsockopt(c.requester.fd(), SOL_SOCKET, SO_KEEPALIVE, &value, &len), 0);
        EXPECT_EQ(value != 0, k.expectKeepalive);
        ASSERT_EQ(getsockopt(c.requester.fd(), IPPROTO_TCP, TCP_NODELAY, &value, &len), 0);
        EXPECT_NE(value, 0);
        struct linger lg {};
        // getsockopt overwrites len with the size it returned, here that of an int. Without this
        // reset the kernel would copy only the first member of the struct and l_linger would stay
        // 0.
        len = sizeof lg;
        ASSERT_EQ(getsockopt(c.requester.fd(), SOL_SOCKET, SO_LINGER, &lg, &len), 0);
        EXPECT_EQ(lg.l_linger, 60);
    }
}

TEST(TcpConnect, BufferSizeOptionSizesTheSlots)
{
    SqlhOptions options{};
    options.keepalive = 1;
    options.bufsize = 1000;
    TestConnection c(&options);
    ASSERT_NE(c.requester.assoc->slot[ASF_SLOT_SEND], nullptr);
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_SEND]->lbuff, 1000);
    // The 1000 bytes are the usable length; the header room is an offset in front of the data and
    // does not reduce lbuff.
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_SEND]->p_offset, ASF_HEADER_ROOM);
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_XSEND]->lbuff, 1);
    // The expedited receive slot has no storage of its own: it writes straight into the second
    // byte of the caller's two-byte ctx.
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_XRECV]->buff, c.requester.ctx + 1);
}

TEST(TcpConnect, RefusedPortFailsWithConnectError)
{
    uint16_t closedPort;
    {
        // The listener lives only in this block. Its destructor closes the port the system chose,
        // so the connect below meets a number that was just in use and now has no listener.
        TestListener l;
        closedPort = l.port;
    }
    TestAssoc requester(ASF_ROLE_REQUESTER);
    std::string address = "127.0.0.1|" + std::to_string(closedPort) + "|tlitcp";
    tlconarg args{1, address.c_str(), nullptr};
    EXPECT_EQ(tlConnect(&requester.st, &args), -1);
    EXPECT_EQ(requester.st.asfcode, -908);
    EXPECT_EQ(requester.st.oserr, ECONNREFUSED);
    EXPECT_EQ(requester.assoc->tlpart->state, TL_ST_IDLE);
    EXPECT_TRUE(requester.assoc->tlpart->flags & TL_FAILED);
    // The part survives a failed connect but its control block does not, so fd() must not be
    // called on this association.
    EXPECT_EQ(requester.assoc->tlpart->nc.scb, nullptr);
}

// A listening socket whose accept queue is full drops further connection requests, so a connect to it
// stays pending: the driver must give up when the caller's time budget ends.
TEST(TcpConnect, ConnectGivesUpWhenTheTimeBudgetEnds)
{
    int full = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(full, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
    ASSERT_EQ(listen(full, 0), 0);
    socklen_t len = sizeof sin;
    // The bind asked for port 0, so the number actually assigned has to be read back before anyone
    // can connect.
    getsockname(full, reinterpret_cast<sockaddr *>(&sin), &len);
    std::vector<int> fillers;
    // On Linux a backlog of 0 still admits one finished connection, so three attempts are more
    // than the queue takes. They are non-blocking because those left over stay pending and would
    // otherwise hang the test here.
    for (int i = 0; i < 3; ++i) {
        int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        fillers.push_back(f);
    }
    usleep(100000);

    TestAssoc requester(ASF_ROLE_REQUESTER);
    requester.st.timeout = 1000;
    std::string address = "127.0.0.1|" + std::to_string(ntohs(sin.sin_port)) + "|tlitcp";
    tlconarg args{1, address.c_str(), nullptr};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tlConnect(&requester.st, &args), -1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(requester.st.asfcode, -908);
    EXPECT_EQ(requester.st.oserr, ETIMEDOUT);
    // A loose upper bound: it tolerates a slow machine, yet lies far below the time the kernel
    // would go on repeating the request by itself.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(requester.assoc->tlpart->nc.scb, nullptr);
    for (int f : fillers)
        close(f);
    close(full);
}

TEST(TcpConnect, SpxWithoutAnAdvertisedServerFailsToConnect)
{
    // No server advertises "svc": the search for it ends after its 10 s with the connect error.
    TestAssoc requester(ASF_ROLE_REQUESTER);
    tlconarg args{1, "srv|svc|tlispx", nullptr};
    EXPECT_EQ(tlConnect(&requester.st, &args), -1);
    EXPECT_EQ(requester.st.asfcode, -908);
}

}  // namespace
