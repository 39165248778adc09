// End-to-end multiplexing over loopback TCP: a second association to the same server shares the first
// one's connection when the server entry asks for it (option m=1) and the listening program has a
// "sqlmux" listener; each association's messages reach only its own peer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "asf/zavevozu_fixture.h"

namespace {

using asftest::Accepted;
using asftest::ChildProcess;
using asftest::Requester;
using asftest::ServiceListener;

// Reads one message of n bytes on an association and sends it back reversed.
std::string echoReversedText(Accepted &accepted, size_t n)
{
    std::string message;
    const int32_t got = asftest::receiveBytes(accepted.assoc, n, message);
    std::reverse(message.begin(), message.end());
    if (got == 0)
        asftest::sendMessage(accepted.assoc, message);
    return got == 0 ? message : "receive " + std::to_string(got);
}

// The server: a TCP listener and a "sqlmux" listener. While it waits for data on the first association
// it looks for a multiplexed request that the reading has queued.
void serveMultiplexed(const ChildProcess::Report &report)
{
    svcexec st;
    asftest::initLayer(st);
    ServiceListener tcp, mux;
    const int32_t listened = tcp.listen(0, 0);
    report("mux", std::to_string(mux.listen(0, 0, "sqlmux")));
    report("port", listened == 0 ? std::to_string(tcp.port()) : "0");
    Accepted first, second;
    report("first", std::to_string(tcp.accept(first)));
    report("firstrespond", std::to_string(ServiceListener::respond(first.assoc, 0, false)));

    first.assoc.st.timeout = 200;
    int32_t waited = ASF_AGAIN;
    for (int round = 0; round < 50 && waited == ASF_AGAIN; ++round) {
        std::string none;
        waited = asftest::receiveBytes(first.assoc, 1, none);
        if (waited == ASF_AGAIN && mux.accept(second) == 0)
            break;
    }
    first.assoc.st.timeout = -1;
    report("second", std::to_string(second.asfcode) + "/" + second.database);
    if (second.assoc.id() == nullptr || second.asfcode != 0)
        return;
    report("secondrespond", std::to_string(ServiceListener::respond(second.assoc, 0, false)));
    report("echo2", echoReversedText(second, 3));
    report("echo1", echoReversedText(first, 4));
    std::string after;
    report("afterrelease", std::to_string(asftest::receiveBytes(first.assoc, 1, after)));
    asftest::abortAssoc(second.assoc);
    asftest::abortAssoc(first.assoc);
    asftest::terminateLayer();
}

class MultiplexEndToEnd : public ZavevozuFile {
protected:
    void TearDown() override
    {
        asftest::terminateLayer();
        ZavevozuFile::TearDown();
    }
};

TEST_F(MultiplexEndToEnd, SecondAssociationSharesTheConnectionAndKeepsItsOwnMessages)
{
    ChildProcess server(serveMultiplexed);
    EXPECT_EQ(server.await("mux"), "0");
    const std::string port = server.await("port");
    ASSERT_NE(port, "");
    ASSERT_NE(port, "0");
    write("srv1 svtlitcp 127.0.0.1 " + port + " m=1\n");
    svcexec st;
    ASSERT_EQ(asftest::initLayer(st), 0);

    Requester one, two;
    ASSERT_EQ(one.connect("db1@srv1", "alice", "secret"), 0) << one.assoc.st.errstr;
    EXPECT_EQ(server.await("firstrespond"), "0");
    ASSERT_EQ(two.connect("db2@srv1", "alice", "secret"), 0) << two.assoc.st.errstr;
    EXPECT_EQ(server.await("second"), "0/db2");
    EXPECT_EQ(server.await("secondrespond"), "0");
    ASSERT_NE(two.response(), nullptr);
    EXPECT_EQ(two.response()->u.status.errcode, 0);

    const auto *a = static_cast<const alCS *>(one.assoc.id());
    const auto *b = static_cast<const alCS *>(two.assoc.id());
    ASSERT_NE(b->tlpart, nullptr);
    EXPECT_EQ(b->tlpart, a->tlpart) << "the second association rides on the first one's connection";

    // Messages cross on the shared connection and come back to the association that sent them.
    ASSERT_EQ(asftest::sendMessage(two.assoc, "two"), 0);
    ASSERT_EQ(asftest::sendMessage(one.assoc, "one!"), 0);
    std::string back2, back1;
    EXPECT_EQ(asftest::receiveBytes(two.assoc, 3, back2), 0);
    EXPECT_EQ(asftest::receiveBytes(one.assoc, 4, back1), 0);
    EXPECT_EQ(back2, "owt");
    EXPECT_EQ(back1, "!eno");
    EXPECT_EQ(server.await("echo2"), "owt");
    EXPECT_EQ(server.await("echo1"), "!eno");

    EXPECT_EQ(asftest::release(two.assoc), 0);
    EXPECT_EQ(asftest::release(one.assoc), 0);
    EXPECT_NE(server.await("afterrelease"), "0");
    EXPECT_EQ(server.finish(), 0);
}

}  // namespace
