// End-to-end tests of the association layer's communication support glue over loopback TCP: a forked
// listener and a client whose zavevozu entry both name a module of a concsm.cfg written here (the test
// handshake module), with the edge cases of a message's way through the modules: a module's own
// message only partly sent, a buffer handed back that was not the module's, and handshake input still
// pending when the first message arrives.
#include <gtest/gtest.h>

#include <cstdlib>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/asfcss/asfcss.h"
#include "asf/asfcss/asfcss_internal.h"
#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "asf/zavevozu_fixture.h"
#include "css/css.h"
#include "errnums.h"

namespace {

using asftest::Accepted;
using asftest::Assoc;
using asftest::ChildProcess;
using asftest::ServiceListener;
using Client = asftest::Requester;

// Large messages fill the connection mostly by themselves, so that it is the small private note before
// a message that finds it full.
constexpr size_t kMessageSize = 3000;

// The listener's side: listen with the module, accept and verify one association (the module's
// handshake), answer it, then run the script.
void serveWithModule(const ChildProcess::Report &report, const char *module, const std::function<void(Assoc &)> &script)
{
    svcexec st;
    if (asftest::initLayer(st) != 0) {
        report("port", "0");
        return;
    }
    ServiceListener listener;
    report("port", listener.listenWithModules(module) == 0 ? std::to_string(listener.port()) : "0");
    Accepted accepted;
    if (listener.accept(accepted) == 0) {
        report("verify", std::to_string(ServiceListener::verify(accepted.assoc)));
        report("respond", std::to_string(ServiceListener::respond(accepted.assoc, 0, false)));
        script(accepted.assoc);
    }
    asftest::terminateLayer();
}

rscbufctl *sendBuffer(Assoc &assoc, const std::string &bytes)
{
    svcreq alloc;
    std::memset(&alloc, 0, sizeof alloc);
    ASF_Init(ASF_REQ_SENDBALLOC, &alloc);
    if (ASF_Call(&assoc.st, &alloc) != 0 || alloc.u.sendbuf == nullptr ||
        alloc.u.sendbuf->size < static_cast<int32_t>(bytes.size()))
        return nullptr;
    std::memcpy(alloc.u.sendbuf->p, bytes.data(), bytes.size());
    alloc.u.sendbuf->size = static_cast<int32_t>(bytes.size());
    return alloc.u.sendbuf;
}

int32_t sendBuffer(Assoc &assoc, rscbufctl *buf)
{
    svcreq send;
    std::memset(&send, 0, sizeof send);
    ASF_Init(ASF_REQ_SEND, &send);
    send.u.xfer.count = -1;
    send.u.xfer.buf = buf;
    return ASF_Call(&assoc.st, &send);
}

class SupportGlue : public ZavevozuFile {
protected:
    void SetUp() override
    {
        ZavevozuFile::SetUp();
        const std::string config = dir + "/concsm.cfg";
        std::ofstream(config) << "HELLO(\"" << TSN_CSM_HELLO << "\")\n"
                              << "NOTES(\"" << TSN_CSM_HELLO << "\", \"\", \"note\")\n"
                              << "GREETING(\"" << TSN_CSM_HELLO << "\", \"\", \"greet\")\n"
                              << "PINGS(\"" << TSN_CSM_HELLO << "\", \"\", \"ping\")\n"
                              << "ONEWAY(\"" << TSN_CSM_HELLO << "\", \"\", \"oneway\")\n"
                              << "LATEONEWAY(\"" << TSN_CSM_HELLO << "\", \"\", \"oneway-late\")\n";
        setenv("TESSARANCONCSMCFG", config.c_str(), 1);
    }
    void TearDown() override
    {
        asftest::terminateLayer();
        unsetenv("TESSARANCONCSMCFG");
        ZavevozuFile::TearDown();
    }
    // Connects the client to the child's listener through an entry naming module.
    void connect(ChildProcess &child, Client &client, const std::string &module)
    {
        const std::string port = child.await("port");
        ASSERT_NE(port, "");
        ASSERT_NE(port, "0");
        write("srv1 svtlitcp 127.0.0.1 " + port + " csm=(" + module + ")\n");
        svcexec st;
        ASSERT_EQ(asftest::initLayer(st), 0) << st.asfcode;
        // The listener trusts its own host and user, as the module authenticates no one.
        ASSERT_EQ(client.connect("mydb@srv1", "", ""), 0) << client.assoc.st.asfcode;
        EXPECT_EQ(child.await("verify"), "0");
        EXPECT_EQ(child.await("respond"), "0");
    }

    // The file whose appearance lets the listener of readLate start reading.
    std::string startReading() const { return dir + "/start_reading"; }

    // Sends numbered messages of kMessageSize bytes, each preceded by the module's private note, with a
    // short time-out while the peer reads nothing, until a send stops part-way (status 6), and then lets
    // the peer read. The number of messages sent or under way.
    int sendUntilInterrupted(Assoc &assoc, rscbufctl **interrupted)
    {
        int sent = 0;
        assoc.st.timeout = 20;
        for (int i = 0; i < 20000; ++i) {
            std::string message = std::to_string(i) + ":";
            message.resize(kMessageSize, 'x');
            rscbufctl *buf = sendBuffer(assoc, message);
            if (buf == nullptr)
                break;
            ++sent;
            if (sendBuffer(assoc, buf) != 0) {
                EXPECT_EQ(assoc.st.asfcode, ASF_AGAIN);
                *interrupted = buf;
                std::ofstream{startReading()};
                return sent;
            }
        }
        ADD_FAILURE() << "no send stopped part-way";
        return sent;
    }
};

// The listener reads nothing until the file start appears (the client's send has stopped part-way, however
// slow the machine), then every message up to "end": how many came, and whether each came whole and in
// its turn.
void readLate(const ChildProcess::Report &report, Assoc &assoc, const std::string &start)
{
    for (int i = 0; i < 6000 && access(start.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int count = 0;
    bool inTurn = true;
    for (std::string message; asftest::receiveBytes(assoc, 1, message) == 0 && message != "end"; ++count)
        inTurn = inTurn && message.size() == kMessageSize && message.rfind(std::to_string(count) + ":", 0) == 0;
    report("received", std::to_string(count) + (inTurn ? " in turn" : " damaged"));
    std::string after;
    asftest::receiveBytes(assoc, 1, after);
    asftest::abortAssoc(assoc);
}

TEST_F(SupportGlue, PartlySentModuleMessageGoesOnWhenTheSameBufferComesAgain)
{
    ChildProcess child([start = startReading()](const ChildProcess::Report &report) {
        serveWithModule(report, "NOTES", [&](Assoc &a) { readLate(report, a, start); });
    });
    Client client;
    connect(child, client, "NOTES");
    rscbufctl *interrupted = nullptr;
    const int sent = sendUntilInterrupted(client.assoc, &interrupted);
    ASSERT_NE(interrupted, nullptr);
    // The same buffer again, now without a time-out: the rest goes out once, nothing twice.
    client.assoc.st.timeout = -1;
    client.assoc.st.asfcode = 0;
    ASSERT_EQ(sendBuffer(client.assoc, interrupted), 0) << client.assoc.st.asfcode;
    ASSERT_EQ(asftest::sendMessage(client.assoc, "end"), 0);
    EXPECT_EQ(child.await("received", 30000), std::to_string(sent) + " in turn");
    EXPECT_EQ(asftest::release(client.assoc), 0);
    EXPECT_EQ(child.finish(), 0);
}

// The client's first message waits for a private exchange (its module's ping and the peer module's
// pong) whose answer comes only after the client's time-out: the send reports the time-out (status 6)
// and keeps the exchange, and the same buffer passed again receives the answer and sends the message
// once.
TEST_F(SupportGlue, PrivateExchangeAnswerLaterThanTheTimeOutIsATimeOut)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveWithModule(report, "PINGS", [&](Assoc &a) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            std::string message;
            report("got", asftest::receiveBytes(a, 5, message) == 0 ? message : "error");
            std::string after;
            asftest::receiveBytes(a, 1, after);
            asftest::abortAssoc(a);
        });
    });
    Client client;
    connect(child, client, "PINGS");
    rscbufctl *buf = sendBuffer(client.assoc, "query");
    ASSERT_NE(buf, nullptr);
    client.assoc.st.timeout = 100;
    EXPECT_NE(sendBuffer(client.assoc, buf), 0);
    EXPECT_EQ(client.assoc.st.asfcode, ASF_AGAIN);
    client.assoc.st.timeout = -1;
    client.assoc.st.asfcode = 0;
    ASSERT_EQ(sendBuffer(client.assoc, buf), 0) << client.assoc.st.asfcode;
    EXPECT_EQ(child.await("got"), "query");
    EXPECT_EQ(asftest::release(client.assoc), 0);
    EXPECT_EQ(child.finish(), 0);
}

TEST_F(SupportGlue, InterruptedMessageContinuedWithAnotherBufferFails)
{
    ChildProcess child([start = startReading()](const ChildProcess::Report &report) {
        serveWithModule(report, "NOTES", [&](Assoc &a) { readLate(report, a, start); });
    });
    Client client;
    connect(child, client, "NOTES");
    rscbufctl *interrupted = nullptr;
    sendUntilInterrupted(client.assoc, &interrupted);
    ASSERT_NE(interrupted, nullptr);
    char storage[16] = "other";
    rscbufctl other{};
    other.buff = other.p = storage;
    other.lbuff = other.size = 5;
    EXPECT_EQ(asf_css_process_out_message(&client.assoc.st, &other), -1);
    EXPECT_EQ(client.assoc.st.asfcode, errnum::kCsmOtherBuffer);
    // A failed context allows only the abort.
    EXPECT_EQ(asf_css_release_context(&client.assoc.st), -1);
    EXPECT_EQ(client.assoc.st.asfcode, errnum::kCsmBadState);
    EXPECT_EQ(asf_css_free_send_buffer(&client.assoc.st, interrupted), 0);
    EXPECT_EQ(asftest::abortAssoc(client.assoc), 0);
}

TEST_F(SupportGlue, HandshakeInputThatArrivesBeforeTheFirstMessageIsTheModules)
{
    ChildProcess child([](const ChildProcess::Report &report) {
        serveWithModule(report, "GREETING", [&](Assoc &a) {
            report("sent", std::to_string(asftest::sendMessage(a, "hi")));
            std::string after;
            asftest::receiveBytes(a, 1, after);
            asftest::abortAssoc(a);
        });
    });
    Client client;
    connect(child, client, "HELLO");
    // The client's create ended with handshake input still to come: its first incoming message (the
    // connection's response, read by the connect above) went to the module with no input first, which
    // then took the rest of the handshake; the peer's own messages follow unchanged.
    std::string message;
    ASSERT_EQ(asftest::receiveBytes(client.assoc, 1, message), 0);
    EXPECT_EQ(message, "hi");

    // Only the module's own buffer may go back to it.
    char text[] = "hi";
    csm_buffer foreign{text, 2};
    struct Case {
        csm_buffer *buffer;
        int32_t direction;
        int32_t code;
    } cases[] = {
        {&foreign, 0, CSS_E_BUFOWNER},
        {nullptr, 0, ASF_E_NULLARG},
        {&foreign, 2, CSS_E_LOCK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(asf_css_buffer_done(&client.assoc.st, c.buffer, c.direction), -1);
        EXPECT_EQ(client.assoc.st.asfcode, c.code);
    }
    EXPECT_EQ(asf_css_free_recv_buffer(&client.assoc.st, 1), 0);
    EXPECT_EQ(asftest::release(client.assoc), 0);
    EXPECT_EQ(child.finish(), 0);
}

// Calls that name no association or no support context: a status block of no association gives the
// null-argument code for an outgoing message, and the missing context is reported where no association
// is asked for.
TEST(SupportGlueCalls, WithoutAssociationOrContext)
{
    char storage[8] = "data";
    rscbufctl message{};
    message.buff = message.p = storage;
    message.lbuff = message.size = 4;
    rscbufctl *view = nullptr;
    char text[] = "hi";
    csm_buffer buffer{text, 2};
    svcexec bare{};
    char ctx[2] = {0, 0};
    alCS *assoc = alCSalloc(&bare, ASF_ROLE_REQUESTER, ctx);
    ASSERT_NE(assoc, nullptr);
    bare.ascid = assoc;
    ASSERT_EQ(sqlCSalloc(&bare, 0, "sv", "tlitcp"), 0); // the presentation part, without a support context
    struct Case {
        const char *call;
        std::function<int32_t(svcexec *)> run;
        bool withAssociation;
        int32_t code;
    } cases[] = {
        {"outgoing", [&](svcexec *st) { return asf_css_process_out_message(st, &message); }, false, ASF_E_NULLARG},
        {"incoming", [&](svcexec *st) { return asf_css_process_in_message(st, &view); }, false, errnum::kCsmNoContext},
        {"release", [](svcexec *st) { return asf_css_release_context(st); }, false, ASF_E_NULLARG},
        {"free receive buffer", [](svcexec *st) { return asf_css_free_recv_buffer(st, 1); }, false, ASF_E_NULLARG},
        {"free receive buffer", [](svcexec *st) { return asf_css_free_recv_buffer(st, 1); }, true, errnum::kCsmNoContext},
        {"buffer done", [&](svcexec *st) { return asf_css_buffer_done(st, &buffer, 0); }, false, ASF_E_NOASSOC},
        {"buffer done", [&](svcexec *st) { return asf_css_buffer_done(st, &buffer, 1); }, true, errnum::kCsmNoContext},
        {"buffer done", [](svcexec *st) { return asf_css_buffer_done(st, nullptr, 0); }, true, ASF_E_NULLARG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.withAssociation ? " on an association" : ""));
        svcexec st{};
        st.ascid = c.withAssociation ? assoc : nullptr;
        EXPECT_EQ(c.run(&st), -1);
        EXPECT_EQ(st.asfcode, c.code);
    }
    // Nothing to give back is no error, with or without a context.
    svcexec st{};
    EXPECT_EQ(asf_css_free_recv_buffer(&st, 0), 0);
    EXPECT_EQ(asf_css_free_recv_buffer(nullptr, 1), -1);
    alCSfree(assoc);
}

// The glue's records: a new context is empty and made (state 0), and initialising a used one empties it
// again; a status record is cleared before a call of the services; null records are refused.
TEST(SupportGlueCalls, ContextAndStatusRecords)
{
    asf_css_context *ctx = asf_css_context_alloc();
    ASSERT_NE(ctx, nullptr);
    asfcss::SupportContext &c = *ctx;
    EXPECT_EQ(c.services, nullptr);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(c.continuation, 0);
    EXPECT_EQ(c.lastOut, nullptr);
    c.state = asfcss::kFailed;
    c.pending = 1;
    c.io.inbox = "left over";
    EXPECT_EQ(asf_css_context_init(ctx), 0);
    EXPECT_EQ(c.state, 0);
    EXPECT_EQ(c.pending, 0);
    EXPECT_TRUE(c.io.inbox.empty());
    EXPECT_EQ(asf_css_context_free(ctx), 0);

    css_status st{};
    st.code = -14565;
    st.result = 2;
    std::snprintf(st.text, sizeof st.text, "%s", "old");
    EXPECT_EQ(init_css_status(&st), 0);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(st.result, 0);
    EXPECT_STREQ(st.text, "");

    void *memory = asf_css_alloc(16);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(static_cast<const char *>(memory)[15], 0);
    EXPECT_EQ(asf_css_free(memory), 0);

    EXPECT_EQ(asf_css_free(nullptr), -1);
    EXPECT_EQ(asf_css_context_init(nullptr), -1);
    EXPECT_EQ(asf_css_context_free(nullptr), -1);
    EXPECT_EQ(init_css_status(nullptr), -1);
}

// The module processes only what the client sends (outgoing on the client, incoming on the listener):
// those messages go through it, marked and checked, while the listener's answers go to the session as
// they are, with no module framing, and reach the client unchanged. The late module reads its handshake
// answer only once the listener's connection response is there too: the session hands both over in one
// piece, and the response must still reach the connect.
TEST_F(SupportGlue, ModuleOfOneDirectionLeavesTheOtherToTheSession)
{
    for (const char *module : {"ONEWAY", "LATEONEWAY"}) {
        SCOPED_TRACE(module);
        ChildProcess child([module](const ChildProcess::Report &report) {
            serveWithModule(report, module, [&](Assoc &a) {
                std::string message;
                report("got", asftest::receiveBytes(a, 5, message) == 0 ? message : "error");
                report("sent", std::to_string(asftest::sendMessage(a, "reply")));
                std::string after;
                asftest::receiveBytes(a, 1, after);
                asftest::abortAssoc(a);
            });
        });
        Client client;
        connect(child, client, module);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(asftest::sendMessage(client.assoc, "query"), 0) << client.assoc.st.asfcode;
        EXPECT_EQ(child.await("got"), "query");
        EXPECT_EQ(child.await("sent"), "0");
        std::string message;
        ASSERT_EQ(asftest::receiveBytes(client.assoc, 5, message), 0) << client.assoc.st.asfcode;
        EXPECT_EQ(message, "reply");
        EXPECT_EQ(asftest::release(client.assoc), 0);
        EXPECT_EQ(child.finish(), 0);
        asftest::terminateLayer();
    }
}

}  // namespace
