// End-to-end tests of the association layer over loopback TCP: a forked listener built on the layer
// (support/test_listener.h) and a client in the test process that connects through a zavevozu file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "asf.h"
#include "asf/al/exchange.h"
#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "asf/zavevozu_fixture.h"

namespace {

using asftest::Accepted;
using asftest::Assoc;
using asftest::ChildProcess;
using asftest::Env;
using asftest::ServiceListener;
using Client = asftest::Requester;

std::string assocPattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

std::string envText(const Env &env)
{
    std::string text;
    for (const auto &[name, value] : env)
        text += name + "=" + value + ";";
    return text;
}

// The listener's side of one association: accept, report what was asked, answer, then serve the script.
void serveOne(const ChildProcess::Report &report, uint32_t authkind, int32_t errcode, bool refuse,
              const std::function<void(Accepted &)> &script)
{
    svcexec st;
    if (asftest::initLayer(st) != 0) {
        report("init", std::to_string(st.asfcode));
        return;
    }
    ServiceListener listener;
    const int32_t listened = listener.listen(0, authkind);
    report("port", listened == 0 ? std::to_string(listener.port()) : "0");
    if (listened == 0) {
        Accepted accepted;
        listener.accept(accepted);
        report("accept", std::to_string(accepted.asfcode) + "/" + std::to_string(accepted.oserr));
        report("program", accepted.program);
        report("user", accepted.user);
        report("server", accepted.server);
        report("database", accepted.database);
        report("reqkind", std::to_string(accepted.reqkind));
        report("env", envText(accepted.env));
        report("peerpid", std::to_string(accepted.peerpid));
        report("peerhost", accepted.peerhost);
        if (accepted.asfcode == 0) {
            report("respond", std::to_string(ServiceListener::respond(accepted.assoc, errcode, refuse)));
            if (!refuse)
                script(accepted);
        } else if (accepted.assoc.id() != nullptr) {
            report("abort", std::to_string(asftest::abortAssoc(accepted.assoc)));
        }
    }
    asftest::terminateLayer();
}

// Receives a message, sends it back reversed, and waits for the peer's release.
void reportEchoReversed(const ChildProcess::Report &report, Accepted &accepted, size_t size)
{
    std::string message;
    report("received", std::to_string(asftest::receiveBytes(accepted.assoc, size, message)));
    report("bytes", std::to_string(message.size()));
    std::reverse(message.begin(), message.end());
    report("sent", std::to_string(asftest::sendMessage(accepted.assoc, message)));
    std::string after;
    report("afterpeerrelease", std::to_string(asftest::receiveBytes(accepted.assoc, 1, after)));
    asftest::abortAssoc(accepted.assoc);
}

class AssocEndToEnd : public ZavevozuFile {
protected:
    void TearDown() override
    {
        asftest::terminateLayer();
        ZavevozuFile::TearDown();
    }
    void writeServers(const std::vector<std::pair<std::string, std::string>> &servers, bool group)
    {
        std::string content = group ? "grp group - -\n" : "";
        for (const auto &[name, port] : servers)
            content += name + " svtlitcp 127.0.0.1 " + port + (group ? " g=grp" : "") + "\n";
        write(content);
    }
    void initClient()
    {
        svcexec st;
        ASSERT_EQ(asftest::initLayer(st), 0) << st.asfcode;
    }
};

class ConnectAndEcho : public AssocEndToEnd, public testing::WithParamInterface<Env> {};

// Plain variables let the client use the request's text form; a value holding "=" forces the binary form.
INSTANTIATE_TEST_SUITE_P(RequestForms, ConnectAndEcho,
                         testing::Values(Env{{"DBDATE", "Y4MD-"}, {"K_PLAIN", "value"}},
                                         Env{{"DBDATE", "Y4MD-"}, {"K_EQUALS", "a=b"}}));

TEST_P(ConnectAndEcho, ListenerSeesTheRequestAndMessagesEchoBothWays)
{
    const Env env = GetParam();
    ChildProcess child([](const ChildProcess::Report &report) {
        serveOne(report, 0, 0, false, [&](Accepted &a) { reportEchoReversed(report, a, 500); });
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    ASSERT_NE(port, "0");
    writeServers({{"srv1", port}}, false);
    initClient();

    Client client;
    ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", env), 0) << client.assoc.st.errstr;
    EXPECT_NE(client.assoc.id(), nullptr);
    EXPECT_EQ(client.assoc.ctx[0], 0) << "the status byte says established";
    ASSERT_NE(client.response(), nullptr) << "the client gets a status response";
    EXPECT_EQ(client.response()->form, 2);
    EXPECT_EQ(client.response()->u.status.errcode, 0);
    ASSERT_NE(client.parms.srvbparms, nullptr);
    EXPECT_EQ(client.parms.srvbparms->protolevel, 316);

    EXPECT_EQ(child.await("accept"), "0/0");
    EXPECT_EQ(child.await("program"), "vadidez");
    EXPECT_EQ(child.await("user"), "alice");
    EXPECT_EQ(child.await("server"), "srv1");
    EXPECT_EQ(child.await("database"), "mydb");
    EXPECT_EQ(child.await("reqkind"), "11");
    EXPECT_EQ(child.await("env"), envText(env));
    EXPECT_EQ(child.await("peerpid"), std::to_string(getpid()));
    EXPECT_NE(child.await("peerhost"), "");
    EXPECT_EQ(child.await("respond"), "0");

    const std::string message = assocPattern(500);
    ASSERT_EQ(asftest::sendMessage(client.assoc, message), 0);
    std::string echoed;
    ASSERT_EQ(asftest::receiveBytes(client.assoc, 500, echoed), 0);
    EXPECT_EQ(child.await("bytes"), "500");
    EXPECT_EQ(echoed, std::string(message.rbegin(), message.rend()));

    EXPECT_EQ(asftest::release(client.assoc), 0);
    EXPECT_EQ(client.assoc.id(), nullptr) << "a released association is gone";
    EXPECT_NE(child.await("afterpeerrelease"), "0");
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(AssocEndToEnd, SendAfterReleaseFindsNoAssociation)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveOne(report, 0, 0, false, [&](Accepted &a) {
            std::string after;
            report("afterpeerrelease", std::to_string(asftest::receiveBytes(a.assoc, 1, after)));
            asftest::abortAssoc(a.assoc);
        });
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();
    Client client;
    ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
    ASSERT_EQ(asftest::release(client.assoc), 0);

    svcreq send;
    std::memset(&send, 0, sizeof send);
    ASF_Init(ASF_REQ_SEND, &send);
    send.u.xfer.count = -1;
    EXPECT_EQ(ASF_Call(&client.assoc.st, &send), -1);
    EXPECT_EQ(client.assoc.st.asfcode, ASF_E_NOASSOC);
    EXPECT_NE(child.await("afterpeerrelease"), "0");
}

// The association's send buffer with bytes as its message.
rscbufctl *sendBufferWith(Assoc &assoc, const std::string &bytes)
{
    svcreq alloc;
    ASF_Init(ASF_REQ_SENDBALLOC, &alloc);
    if (ASF_Call(&assoc.st, &alloc) != 0 || alloc.u.sendbuf == nullptr
        || alloc.u.sendbuf->size < static_cast<int32_t>(bytes.size()))
        return nullptr;
    std::memcpy(alloc.u.sendbuf->p, bytes.data(), bytes.size());
    alloc.u.sendbuf->size = static_cast<int32_t>(bytes.size());
    return alloc.u.sendbuf;
}

TEST_F(AssocEndToEnd, ExchangeSendsAndReceivesTheAnswerInOneCall)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveOne(report, 0, 0, false, [&](Accepted &a) {
            for (int round = 0; round < 2; ++round) {
                std::string message;
                asftest::receiveBytes(a.assoc, 300, message);
                std::reverse(message.begin(), message.end());
                asftest::sendMessage(a.assoc, message);
            }
            std::string after;
            asftest::receiveBytes(a.assoc, 1, after);
            asftest::abortAssoc(a.assoc);
        });
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();
    Client client;
    ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);

    rscbufctl *buf = sendBufferWith(client.assoc, assocPattern(300));
    ASSERT_NE(buf, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        asfExchange exchange{};
        exchange.send = buf;
        ASSERT_EQ(ASF_Exchange(&client.assoc.st, &exchange), 0) << client.assoc.st.asfcode;
        EXPECT_EQ(exchange.done, ASF_EXCHANGE_ANSWERED);
        EXPECT_EQ(client.assoc.st.asfcode, 0);
        ASSERT_NE(exchange.reply, nullptr);
        const std::string message = assocPattern(300);
        EXPECT_EQ(std::string(exchange.reply->p, static_cast<size_t>(exchange.reply->size)),
                  std::string(message.rbegin(), message.rend()));
        // The next message goes in the send buffer given back, whole again.
        ASSERT_EQ(exchange.nextsend, buf);
        EXPECT_GE(buf->size, 300);
        std::memcpy(buf->p, message.data(), message.size());
        buf->size = static_cast<int32_t>(message.size());
    }
    EXPECT_EQ(asftest::release(client.assoc), 0);
    EXPECT_EQ(child.finish(), 0);
}

// A peer that reads the message and then goes: the exchange ends where the three requests it stands for
// would, with the same status, and the send buffer is the association's again.
TEST_F(AssocEndToEnd, ExchangeWithAPeerThatWentEndsAsTheThreeRequestsWould)
{
    struct Outcome {
        int32_t failedAt;  // 0 send, 1 send-buffer allocation, 2 receive, 3 none
        int32_t asfcode;
    };
    auto run = [&](bool inOneCall) {
        ChildProcess child([](const ChildProcess::Report &report) {
            serveOne(report, 0, 0, false, [&](Accepted &a) {
                std::string message;
                asftest::receiveBytes(a.assoc, 40, message);
                asftest::abortAssoc(a.assoc);
            });
        });
        const std::string port = child.await("port");
        EXPECT_NE(port, "");
        writeServers({{"srv1", port}}, false);
        initClient();
        Client client;
        EXPECT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
        rscbufctl *buf = sendBufferWith(client.assoc, assocPattern(40));
        EXPECT_NE(buf, nullptr);
        Outcome outcome{3, 0};
        if (inOneCall) {
            asfExchange exchange{};
            exchange.send = buf;
            EXPECT_EQ(ASF_Exchange(&client.assoc.st, &exchange), -1);
            outcome.failedAt = exchange.done == ASF_EXCHANGE_ANSWERED ? 3 : exchange.done;
            if (exchange.done >= ASF_EXCHANGE_RENEWED) {
                EXPECT_EQ(exchange.nextsend, buf);
            }
        } else {
            svcreq send{};
            ASF_Init(ASF_REQ_SEND, &send);
            send.u.xfer.count = -1;
            send.u.xfer.buf = buf;
            svcreq alloc{};
            ASF_Init(ASF_REQ_SENDBALLOC, &alloc);
            svcreq receive{};
            ASF_Init(ASF_REQ_RECEIVE, &receive);
            receive.u.xfer.count = -1;
            svcreq *steps[] = {&send, &alloc, &receive};
            for (int32_t i = 0; i < 3 && outcome.failedAt == 3; ++i)
                if (ASF_Call(&client.assoc.st, steps[i]) != 0)
                    outcome.failedAt = i;
            if (outcome.failedAt >= 2) {
                EXPECT_EQ(alloc.u.sendbuf, buf);
            }
        }
        outcome.asfcode = client.assoc.st.asfcode;
        asftest::abortAssoc(client.assoc);
        EXPECT_EQ(child.finish(), 0);
        return outcome;
    };
    const Outcome steps = run(false);
    const Outcome exchanged = run(true);
    EXPECT_EQ(steps.failedAt, 2);
    EXPECT_NE(steps.asfcode, 0);
    EXPECT_EQ(exchanged.failedAt, steps.failedAt);
    EXPECT_EQ(exchanged.asfcode, steps.asfcode);
}

TEST_F(AssocEndToEnd, ExchangeOnAReleasedAssociationEndsAsItsSendWould)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveOne(report, 0, 0, false, [&](Accepted &a) {
            std::string after;
            asftest::receiveBytes(a.assoc, 1, after);
            asftest::abortAssoc(a.assoc);
        });
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();
    Client client;
    ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
    ASSERT_EQ(asftest::release(client.assoc), 0);

    asfExchange exchange{};
    EXPECT_EQ(ASF_Exchange(&client.assoc.st, &exchange), -1);
    EXPECT_EQ(exchange.done, ASF_EXCHANGE_NONE);
    EXPECT_EQ(client.assoc.st.asfcode, ASF_E_NOASSOC);
    EXPECT_EQ(exchange.reply, nullptr);
    EXPECT_EQ(ASF_Exchange(nullptr, &exchange), -1);
    EXPECT_EQ(ASF_Exchange(&client.assoc.st, nullptr), -1);
    EXPECT_EQ(client.assoc.st.asfcode, ASF_E_NULLARG);
}

TEST_F(AssocEndToEnd, SendBeforeTheResponseIsRefusedByTheState)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        svcexec st;
        asftest::initLayer(st);
        ServiceListener listener;
        listener.listen(0, 0);
        report("port", std::to_string(listener.port()));
        Accepted accepted;
        listener.accept(accepted);
        // The accepted association waits for its response (state 2): no data may go yet.
        report("early", std::to_string(asftest::sendMessage(accepted.assoc, "x")));
        report("respond", std::to_string(ServiceListener::respond(accepted.assoc, 0, false)));
        std::string after;
        asftest::receiveBytes(accepted.assoc, 1, after);
        asftest::abortAssoc(accepted.assoc);
        asftest::terminateLayer();
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();
    Client client;
    ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
    EXPECT_EQ(child.await("early"), std::to_string(ASF_E_STATE));
    EXPECT_EQ(child.await("respond"), "0");
    EXPECT_EQ(asftest::release(client.assoc), 0);
}

TEST_F(AssocEndToEnd, RefusalOfTheFirstCandidateMovesToTheNext)
{
    ChildProcess refusing([](const ChildProcess::Report &report) {
        serveOne(report, 0, -329, true, [](Accepted &) {});
    });
    ChildProcess accepting([](const ChildProcess::Report &report) {
        serveOne(report, 0, 0, false, [&](Accepted &a) {
            std::string after;
            asftest::receiveBytes(a.assoc, 1, after);
            asftest::abortAssoc(a.assoc);
        });
    });
    const std::string first = refusing.await("port");
    const std::string second = accepting.await("port");
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    writeServers({{"srv1", first}, {"srv2", second}}, true);
    initClient();

    Client client;
    ASSERT_EQ(client.connect("mydb@grp", "alice", "secret", {}), 0) << client.assoc.st.errstr;
    EXPECT_EQ(refusing.await("respond"), "0");
    EXPECT_EQ(accepting.await("server"), "srv2");
    ASSERT_NE(client.response(), nullptr);
    EXPECT_EQ(client.response()->u.status.errcode, 0);
    EXPECT_EQ(asftest::release(client.assoc), 0);
}

TEST_F(AssocEndToEnd, RefusalOfTheLastCandidateGivesStatus7WithTheServersCode)
{
    ChildProcess refusing([](const ChildProcess::Report &report) {
        serveOne(report, 0, -1234, true, [](Accepted &) {});
    });
    const std::string port = refusing.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();

    Client client;
    EXPECT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), ASF_REFUSED);
    EXPECT_EQ(client.assoc.st.oserr, -1234);
    ASSERT_NE(client.response(), nullptr) << "the refusal's answer stays readable";
    EXPECT_EQ(client.response()->u.status.errcode, -1234);
    // The caller reads the refusal, then aborts the association.
    ASSERT_NE(client.assoc.id(), nullptr);
    EXPECT_EQ(asftest::abortAssoc(client.assoc), 0);
    EXPECT_EQ(client.assoc.id(), nullptr);
}

// Silent peers: one that takes the connection but never answers the request, and one whose queue of
// connections is full, so that it never takes the connection at all. Either attempt fails when the
// connect's budget ends, not later, and its abort resets the connection
// at once instead of waiting for the peer to close.
TEST_F(AssocEndToEnd, ConnectToASilentPeerEndsWithinItsBudget)
{
    initClient();
    for (const bool queueFull : {false, true}) {
        SCOPED_TRACE(queueFull ? "the queue is full" : "the request is not answered");
        const int silent = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(silent, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&sin), sizeof sin), 0);
        ASSERT_EQ(listen(silent, queueFull ? 0 : 4), 0);
        socklen_t len = sizeof sin;
        ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr *>(&sin), &len), 0);
        // Connections that are never accepted fill the queue.
        std::vector<int> fillers;
        for (int i = 0; queueFull && i < 4; ++i) {
            fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
            connect(fillers.back(), reinterpret_cast<sockaddr *>(&sin), sizeof sin);
        }
        writeServers({{"srv1", std::to_string(ntohs(sin.sin_port))}}, false);

        Client client;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(client.connect("mydb@srv1", "alice", "secret", {}, 2000, 1), 0);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Not before the budget ends, and not a further wait after it (a loaded machine adds scheduling
        // delay, so the upper bound leaves room for that, well below a second wait).
        EXPECT_GE(waited.count(), 1800);
        EXPECT_LE(waited.count(), 3000);
        for (int fd : fillers)
            close(fd);
        close(silent);
    }
}

TEST_F(AssocEndToEnd, AuthenticationRefusedOnTheAcceptingSideGivesStatus8)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveOne(report, 1, 0, false, [](Accepted &) {});
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();

    // Without retries the client gives up when the listener drops the association.
    Client client;
    EXPECT_LT(client.connect("mydb@srv1", "k_no_such_user", "secret", {}, 5000, 0), 0);
    const std::string accepted = child.await("accept");
    EXPECT_EQ(accepted.substr(0, accepted.find('/')), std::to_string(ASF_AUTHREFUSED));
    EXPECT_EQ(accepted.substr(accepted.find('/') + 1), "-951");
    EXPECT_EQ(child.await("abort"), "0");
}

}  // namespace

namespace {

// With the authentication left to verification, the indication accepts and the verify request decides.
TEST_F(AssocEndToEnd, VerificationRefusesAnUnknownUserAfterTheIndication)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        svcexec st;
        asftest::initLayer(st);
        ServiceListener listener;
        listener.listen(0, 0x1000000);
        report("port", std::to_string(listener.port()));
        Accepted accepted;
        report("accept", std::to_string(listener.accept(accepted)));
        svcreq verify;
        std::memset(&verify, 0, sizeof verify);
        ASF_Init(ASF_REQ_VERIFY, &verify);
        ASF_Call(&accepted.assoc.st, &verify);
        report("verify", std::to_string(accepted.assoc.st.asfcode) + "/" + std::to_string(accepted.assoc.st.oserr));
        report("abort", std::to_string(asftest::abortAssoc(accepted.assoc)));
        asftest::terminateLayer();
    });
    const std::string port = child.await("port");
    ASSERT_NE(port, "");
    writeServers({{"srv1", port}}, false);
    initClient();
    Client client;
    EXPECT_LT(client.connect("mydb@srv1", "k_no_such_user", "secret", {}, 5000, 0), 0);
    EXPECT_EQ(child.await("accept"), "0");
    EXPECT_EQ(child.await("verify"), std::to_string(ASF_AUTHREFUSED) + "/-951");
    EXPECT_EQ(child.await("abort"), "0");
}

}  // namespace
