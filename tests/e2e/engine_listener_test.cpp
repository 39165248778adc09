// End-to-end tests of the engine's listener against clients that hold connections without finishing
// their connection request, floods of connections that close at once, and more sessions than the engine
// serves at once: a well-behaved client beside them is served while they still hold their connections,
// and the one beyond the session limit is refused with the limit's error while the others hold theirs.
// How long a connect takes beside such clients is measured by bench/connect_flood.cpp, not here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

constexpr int kTooManySessions = -457;

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True while the peer has not closed fd: nothing to read, or bytes that are not the end of the stream.
bool stillOpen(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) == 0)
        return true;
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool allStillOpen(const std::vector<int> &fds)
{
    return std::all_of(fds.begin(), fds.end(), stillOpen);
}

class EngineListener : public EndToEndTest {
protected:
    void startEngine(const Environment &extra = {})
    {
        Environment env = environment();
        for (const auto &[name, value] : extra)
            env[name] = value;
        engine_ = std::make_unique<TcpEngine>(env);
        ASSERT_GT(engine_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
    }
    void TearDown() override
    {
        for (int fd : held_)
            close(fd);
        engine_.reset();
        EndToEndTest::TearDown();
    }

    // The work of one client: the demonstration database built, and 10,000 rows put and fetched back.
    void serveClient(const std::string &name)
    {
        const Outcome built = demobuild({"-b", name});
        EXPECT_EQ(built.status, 0) << built.err;
        Environment env = environment();
        env["TESSARANSERVER"] = "engine";
        const Outcome rows = run(TSN_RUNTIME_CLIENT, {"rows", name + "_rows", "10000"}, env);
        EXPECT_EQ(rows.status, 0) << rows.err;
        EXPECT_NE(rows.out.find("rows=10000 intact\n"), std::string::npos) << rows.out;
    }

    std::unique_ptr<TcpEngine> engine_;
    std::vector<int> held_;
};

// Connections that send nothing, or a few bytes of a connection request, each hold a process of their
// own until the connection-request deadline; the next client is not kept waiting behind them.
TEST_F(EngineListener, IdleAndHalfSentConnectionsDoNotHoldUpOtherClients)
{
    // A deadline far beyond the test, so that no held connection is let go while the client runs.
    startEngine({{"TSN_ENGINE_CONNECT_TIMEOUT", "600"}});
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 64; ++i) {
        held_.push_back(connectTo(engine_->port()));
        const int half = connectTo(engine_->port());
        ASSERT_EQ(write(half, "\x00\x50\x01", 3), 3);
        held_.push_back(half);
    }
    serveClient("beside");
    // Served while every held connection still waits for its deadline.
    EXPECT_TRUE(allStillOpen(held_));
    EXPECT_TRUE(engine_->alive());
}

// A flood of connections closed at once, beside a client: the client is served whole while the flood goes
// on, and the engine takes the next client after it. (How much the flood slows a connect, beside
// PostgreSQL under the same flood, is measured by bench/connect_flood.cpp.)
TEST_F(EngineListener, AClientIsServedWhileAConnectCloseFloodRuns)
{
    startEngine();
    if (HasFatalFailure())
        return;
    std::atomic<bool> done{false};
    std::atomic<long> flooded{0};
    std::thread flood([&] {
        while (!done) {
            const int fd = connectTo(engine_->port());
            if (fd >= 0)
                close(fd);
            ++flooded;
        }
    });
    // The flood is under way before the client starts, and still runs when it has finished.
    while (flooded < 100)
        std::this_thread::yield();
    const long before = flooded;
    serveClient("beside");
    const long during = flooded - before;
    done = true;
    flood.join();
    EXPECT_GT(during, 0);
    EXPECT_EQ(demobuild({"-e", "beside"}).status, 0);
    EXPECT_TRUE(engine_->alive());
}

// A client's connect to the engine, its session ended at once when accepted; the connect's code.
int32_t connectOnce()
{
    asftest::Requester client;
    const int32_t code = client.connect("@engine", "someone", "anything");
    if (code == 0)
        asftest::abortAssoc(client.assoc);
    return code;
}

// The bytes of the connection request a client sends to "@capture": a listener of the test's own reads
// them until the client has been quiet a moment, then closes, so the client's connect fails.
std::string capturedRequest(const std::string &engineLine)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    if (const char *file = std::getenv("TESSARANZAVEVOZU"))
        std::ofstream(file) << engineLine << "\ncapture svtlitcp 127.0.0.1 " << ntohs(address.sin_port) << "\n";
    std::thread client([] {
        asftest::Requester requester;
        requester.connect("@capture", "someone", "anything", {}, 5000, 1);
    });
    std::string bytes;
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 20000) == 1) {
        const int fd = accept(listener, nullptr, nullptr);
        char chunk[4096];
        for (pollfd pfd{fd, POLLIN, 0}; fd >= 0 && poll(&pfd, 1, 300) == 1;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        close(fd);
    }
    close(listener);
    client.join();
    return bytes;
}

// Sends request on a new connection to port and closes it at once; false when the connect did not
// complete within a second (the listener's queue is full).
bool sendAndClose(int port, const std::string &request)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd pfd{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        connected = poll(&pfd, 1, 1000) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                    error == 0;
    }
    if (connected) {
        const ssize_t written = send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        (void)written;
    }
    close(fd);
    return connected;
}

// A flood of whole connection requests, each closed as soon as it is sent, from four threads: clients
// beside it still get in while the flood goes on (a listener whose accept queue the flood fills drops the
// client's SYN, and its connect then waits for the retries).
TEST_F(EngineListener, AFloodOfWholeRequestsClosedAtOnceKeepsNoClientOut)
{
    startEngine();
    if (HasFatalFailure())
        return;
    setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
    svcexec st;
    ASSERT_EQ(asftest::initLayer(st), 0);
    const std::string engineLine = "engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port());
    const std::string request = capturedRequest(engineLine);
    ASSERT_GT(request.size(), 16u);
    ASSERT_EQ(connectOnce(), 0);

    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 4; ++i)
        flood.emplace_back([&] {
            while (!done)
                sent += sendAndClose(engine_->port(), request) ? 1 : 0;
        });
    while (sent < 100)
        std::this_thread::yield();
    const long before = sent;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(connectOnce(), 0) << "attempt " << i;
    const long during = sent - before;
    done = true;
    for (std::thread &thread : flood)
        thread.join();
    EXPECT_GT(during, 0) << "the flood went on while the clients connected";
    EXPECT_TRUE(engine_->alive());
}

// Connections that have not sent their whole request take no place in the session count: more of them
// than the limit keep no client out while they are held.
TEST_F(EngineListener, IdleConnectionsBeyondTheSessionLimitKeepNoClientOut)
{
    startEngine({{"TSN_ENGINE_SESSIONS", "4"}, {"TSN_ENGINE_CONNECT_TIMEOUT", "600"}});
    if (HasFatalFailure())
        return;
    setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
    svcexec st;
    ASSERT_EQ(asftest::initLayer(st), 0);
    for (int i = 0; i < 8; ++i)
        held_.push_back(connectTo(engine_->port()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(connectOnce(), 0) << "attempt " << i;
    EXPECT_TRUE(allStillOpen(held_));
    EXPECT_TRUE(engine_->alive());
}

// The connection beyond the session limit is refused with the limit's error while both sessions still
// hold their places, rather than waiting for one; once a session ends, its place is free again.
TEST_F(EngineListener, TheSessionBeyondTheLimitIsRefusedAtOnce)
{
    startEngine({{"TSN_ENGINE_SESSIONS", "2"}});
    if (HasFatalFailure())
        return;
    setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
    svcexec st;
    ASSERT_EQ(asftest::initLayer(st), 0);
    auto first = std::make_unique<asftest::Requester>();
    asftest::Requester second;
    ASSERT_EQ(first->connect("@engine", "someone", "anything"), 0);
    ASSERT_EQ(second.connect("@engine", "someone", "anything"), 0);

    asftest::Requester third;
    EXPECT_NE(third.connect("@engine", "someone", "anything"), 0);
    ASSERT_NE(third.response(), nullptr);
    EXPECT_EQ(third.response()->u.status.errcode, kTooManySessions);

    asftest::abortAssoc(first->assoc);
    first.reset();
    int32_t code = -1;
    for (int attempt = 0; attempt < 50 && code != 0; ++attempt) {
        asftest::Requester again;
        code = again.connect("@engine", "someone", "anything");
        if (code == 0)
            asftest::abortAssoc(again.assoc);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(code, 0) << "the ended session's place is free again";
    asftest::abortAssoc(second.assoc);
    EXPECT_TRUE(engine_->alive());
}

} // namespace
} // namespace e2e
