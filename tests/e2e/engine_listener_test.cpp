// End-to-end tests of the engine's listener against clients that hold connections without finishing
// their connection request, floods of connections that close at once, and more sessions than the engine
// serves at once: a well-behaved client beside them is served while they still hold their connections,
// and the one beyond the session limit is refused with the limit's error while the others hold theirs.
// Connections that never finish their request are let go at their deadline, or, when more are held than
// the engine holds at once, the oldest first.
// How long a connect takes beside such clients is measured by bench/connect_flood.cpp, not here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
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

// True once the peer has closed fd (the end of the stream, or a reset), waiting up to waitMs for it;
// nothing the peer sent before is taken.
bool closedByPeer(int fd, int waitMs)
{
    pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
    if (poll(&pfd, 1, waitMs) != 1)
        return false;
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN) || (pfd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Room for count more descriptors in this process: the soft limit is raised towards the hard one when
// it is short. false when even the hard limit is.
bool roomForDescriptors(rlim_t count)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const rlim_t wanted = count + 64;
    if (limit.rlim_cur >= wanted)
        return true;
    if (limit.rlim_max < wanted)
        return false;
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

std::string capturedRequest(const std::string &engineLine);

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
    // The engine started, and this process's association layer set up to reach it as "@engine".
    void startEngineForClients(const Environment &extra = {})
    {
        startEngine(extra);
        if (HasFatalFailure())
            return;
        setenv("TESSARANZAVEVOZU", zavevozu_.c_str(), 1);
        svcexec st;
        ASSERT_EQ(asftest::initLayer(st), 0);
    }

    // The bytes of the connection request a client of this engine sends.
    std::string engineRequest() const
    {
        return capturedRequest("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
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

// Connections that send nothing, or a few bytes of a connection request, are held until the
// connection-request deadline; the next client is not kept waiting behind them, however many there are:
// here more than the processes the engine ever runs at once with its default limit (twice 256, and 4).
TEST_F(EngineListener, IdleAndHalfSentConnectionsDoNotHoldUpOtherClients)
{
    constexpr int kPairs = 320;
    ASSERT_TRUE(roomForDescriptors(2 * kPairs)) << "the descriptor limit is too low for this test";
    // A deadline far beyond the test, so that no held connection is let go while the client runs.
    startEngine({{"TSN_ENGINE_CONNECT_TIMEOUT", "600"}});
    if (HasFatalFailure())
        return;
    for (int i = 0; i < kPairs; ++i) {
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
    startEngineForClients();
    if (HasFatalFailure())
        return;
    const std::string request = engineRequest();
    ASSERT_GT(request.size(), 16u);
    ASSERT_EQ(connectOnce(), 0);

    // The flood goes on while its connects are tried: once the listener's queue is full they may all wait
    // out their second, and then none is sent while the clients get in.
    std::atomic<bool> done{false};
    std::atomic<long> sent{0};
    std::atomic<long> tried{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 4; ++i)
        flood.emplace_back([&] {
            while (!done) {
                sent += sendAndClose(engine_->port(), request) ? 1 : 0;
                ++tried;
            }
        });
    while (sent < 100)
        std::this_thread::yield();
    const long before = tried;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(connectOnce(), 0) << "attempt " << i;
    // A try of the flood may take its second while quick clients get in: one that ends after they began
    // went on while they connected.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (tried == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long during = tried - before;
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
    startEngineForClients({{"TSN_ENGINE_SESSIONS", "4"}, {"TSN_ENGINE_CONNECT_TIMEOUT", "600"}});
    if (HasFatalFailure())
        return;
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
    startEngineForClients({{"TSN_ENGINE_SESSIONS", "2"}});
    if (HasFatalFailure())
        return;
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

// The deadline bounds the whole connection request, however its bytes come: a connection that sends
// nothing and one that keeps sending a real request a byte at a time, too slowly to finish it, are both
// let go at the deadline; a request that comes whole in pieces within it is served.
TEST_F(EngineListener, RequestsNotWholeByTheDeadlineAreLetGo)
{
    startEngineForClients({{"TSN_ENGINE_CONNECT_TIMEOUT", "2"}});
    if (HasFatalFailure())
        return;
    const std::string request = engineRequest();
    ASSERT_GT(request.size(), 64u);

    const int silent = connectTo(engine_->port());
    const int trickle = connectTo(engine_->port());
    held_ = {silent, trickle};
    // A byte every 100 ms would take the request past the deadline several times over.
    size_t sent = 0;
    bool letGo = false;
    for (; sent < request.size() - 1 && !letGo; ++sent) {
        letGo = send(trickle, &request[sent], 1, MSG_NOSIGNAL) != 1 || closedByPeer(trickle, 100);
    }
    EXPECT_TRUE(letGo) << "the trickling connection was held past its deadline";
    EXPECT_LT(sent, request.size() - 1);
    EXPECT_TRUE(closedByPeer(silent, 10000)) << "the silent connection was held past its deadline";

    // In three pieces, well within the deadline: whole, so served.
    const int pieces = connectTo(engine_->port());
    held_.push_back(pieces);
    const size_t third = request.size() / 3;
    for (size_t from = 0; from < request.size(); from += third) {
        const std::string piece = request.substr(from, third);
        ASSERT_EQ(send(pieces, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    pollfd answer{pieces, POLLIN, 0};
    ASSERT_EQ(poll(&answer, 1, 10000), 1);
    char reply[64];
    EXPECT_GT(recv(pieces, reply, sizeof reply, 0), 0) << "the request that came in pieces was answered";
    EXPECT_EQ(connectOnce(), 0);
    EXPECT_TRUE(engine_->alive());
}

// Past the number of connections the engine holds while their requests come, the oldest are let go to
// make room for the newest, and a client beside them still connects.
TEST_F(EngineListener, PastTheHeldConnectionsTheOldestAreLetGo)
{
    startEngineForClients({{"TSN_ENGINE_PENDING", "8"}, {"TSN_ENGINE_CONNECT_TIMEOUT", "600"}});
    if (HasFatalFailure())
        return;
    std::vector<int> oldest;
    for (int i = 0; i < 8; ++i)
        oldest.push_back(connectTo(engine_->port()));
    held_ = oldest;
    // The eight are held before the newer ones come.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(allStillOpen(oldest));
    std::vector<int> newest;
    for (int i = 0; i < 8; ++i)
        newest.push_back(connectTo(engine_->port()));
    held_.insert(held_.end(), newest.begin(), newest.end());
    for (size_t i = 0; i < oldest.size(); ++i)
        EXPECT_TRUE(closedByPeer(oldest[i], 10000)) << "oldest connection " << i;
    EXPECT_TRUE(allStillOpen(newest));
    EXPECT_EQ(connectOnce(), 0);
    EXPECT_TRUE(engine_->alive());
}

} // namespace
} // namespace e2e
