// End-to-end tests of the engine's listener with more than one client: clients served side by side each
// get their own answers, and a client that sends bytes the engine cannot take gets an error reply or a
// closed connection while the engine goes on serving the others.
#include <stdlib.h>

#include <cstring>
#include <thread>

#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr int kProtocolError = -408;

std::string bytesOf(std::initializer_list<int> words, const std::string &tail = {})
{
    std::string out;
    for (int w : words) {
        out.push_back(static_cast<char>((w >> 8) & 0xFF));
        out.push_back(static_cast<char>(w & 0xFF));
    }
    return out + tail;
}

int wordAt(const std::string &bytes, size_t at)
{
    return static_cast<int16_t>((static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]));
}

// Receives what the engine sends within timeoutMs; false when the association ended or failed.
bool receiveSome(asftest::Assoc &assoc, int32_t timeoutMs, std::string &out)
{
    svcreq call;
    std::memset(&call, 0, sizeof call);
    ASF_Init(ASF_REQ_RECEIVE, &call);
    call.u.xfer.count = -1;
    assoc.st.timeout = timeoutMs;
    const int32_t rc = ASF_Call(&assoc.st, &call);
    assoc.st.timeout = -1;
    if (rc != 0 || call.u.xfer.buf == nullptr)
        return false;
    out.append(call.u.xfer.buf->p, static_cast<size_t>(call.u.xfer.buf->size));
    return true;
}

class EngineClients : public EndToEndTest {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        engine_ = std::make_unique<TcpEngine>(environment());
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    }
    void TearDown() override
    {
        engine_.reset();
        EndToEndTest::TearDown();
    }
    std::unique_ptr<TcpEngine> engine_;
};

TEST_F(EngineClients, ClientsServedSideBySideGetTheirOwnAnswers)
{
    constexpr int kClients = 4;
    std::vector<Outcome> outcomes(kClients + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] { outcomes[i] = demobuild({"-b", "db" + std::to_string(i)}); });
    threads.emplace_back([&] { outcomes[kClients] = demobuild({"-e", "absent"}); });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(outcomes[i].status, 0) << i << ": " << outcomes[i].err;
        EXPECT_EQ(query(databaseFile("db" + std::to_string(i)), "select count(*) from systables where tabtype = 'V'"),
                  (std::vector<std::string>{"2"}));
    }
    EXPECT_EQ(outcomes[kClients].err, "following database sqlcode -329, isam code -111.\n");
    EXPECT_TRUE(engine_->alive());
}

TEST_F(EngineClients, MalformedRequestsGetAnErrorReplyOrAClosedConnection)
{
    setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
    svcexec st;
    ASSERT_EQ(asftest::initLayer(st), 0);
    const std::string capabilities = bytesOf({126, 6}, "\xFF\xFE\x9F\xFE\x74\xA8") + bytesOf({12});
    struct Case {
        const char *what;
        std::string bytes;
        bool complete; // the request is whole: an answer is due
    } cases[] = {
        {"unknown request code", bytesOf({999, 12}), true},
        {"negative value count", bytesOf({1, 0, 4}, "abcd") + bytesOf({5, -1, 12}), true},
        {"huge long value", bytesOf({5, 1, 43, 0, 0, 0, 0, 0x7FFF, -1, 12}), true},
        {"huge PUT", bytesOf({17, 0x7FFF, -1, 0x7FFF, -1, 12}), true},
        {"odd byte", std::string(1, '\x01'), false},
        {"truncated statement text", bytesOf({1, 0, 200}, "select"), false},
    };
    for (const Case &c : cases) {
        asftest::Requester client;
        ASSERT_EQ(client.connect("@engine", "someone", "anything"), 0) << c.what;
        ASSERT_EQ(asftest::sendMessage(client.assoc, capabilities), 0) << c.what;
        std::string reply;
        while (reply.size() < 22 && receiveSome(client.assoc, 10000, reply)) {
        }
        ASSERT_EQ(reply.size(), 22u) << c.what;
        ASSERT_EQ(asftest::sendMessage(client.assoc, c.bytes), 0) << c.what;
        std::string answer;
        if (c.complete) {
            const bool open = receiveSome(client.assoc, 10000, answer);
            if (open) {
                ASSERT_GE(answer.size(), 4u) << c.what;
                EXPECT_EQ(wordAt(answer, 0), 13) << c.what;
                EXPECT_EQ(wordAt(answer, 2), kProtocolError) << c.what;
            }
        } else {
            // Nothing is answered for a request that has not ended.
            EXPECT_FALSE(receiveSome(client.assoc, 300, answer) && !answer.empty()) << c.what;
        }
        asftest::abortAssoc(client.assoc);
        EXPECT_TRUE(engine_->alive()) << c.what;
    }

    // The engine still serves a well-behaved client.
    asftest::Requester client;
    ASSERT_EQ(client.connect("@engine", "someone", "anything"), 0);
    ASSERT_EQ(asftest::sendMessage(client.assoc, capabilities), 0);
    std::string reply;
    while (reply.size() < 22 && receiveSome(client.assoc, 10000, reply)) {
    }
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(wordAt(reply, 0), 126);
    asftest::abortAssoc(client.assoc);
    // The layer stays up: the runtime of other tests in this process may have started it and still use it.
    unsetenv("TESSARANZAVEVOZU");
}

} // namespace
} // namespace e2e
