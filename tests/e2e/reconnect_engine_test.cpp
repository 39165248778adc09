// End-to-end tests of a connection whose engine dies in the middle of a fetch: the statement that meets the
// dead engine fails (FETCH, CLOSE, FREE, OPEN, EXECUTE, PUT, a singleton SELECT, DISCONNECT), the ones after
// it find the connection gone, and the next CONNECT to the server works, over the pipe to the engine it
// starts, loopback TCP, a stream pipe and shared memory. Run in the sanitizer build, a record used after
// the lost connection freed it is reported there. Each case prints the time the CONNECT after the kill took.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

enum class Transport { Pipe, Tcp, StreamPipe, SharedMemory };

struct Case {
    Transport transport;
    const char *steps; // what the program does after the kill, in order (see runtime_client)
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    static const char *const names[] = {"Pipe", "Tcp", "StreamPipe", "SharedMemory"};
    std::string steps = info.param.steps;
    std::replace(steps.begin(), steps.end(), ',', '_');
    return std::string(names[static_cast<int>(info.param.transport)]) + "_" + steps;
}

// Reads the child's output until it holds text or the child's output ends.
bool readUntil(int fd, std::string &out, const std::string &text)
{
    char chunk[256];
    while (out.find(text) == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        out.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

class ReconnectAfterKill : public EndToEndTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        EndToEndTest::SetUp();
        if (IsSkipped())
            return;
        switch (GetParam().transport) {
        case Transport::Tcp:
            engine_ = std::make_unique<TcpEngine>(environment());
            ASSERT_GT(engine_->port(), 0) << "the engine did not announce its port";
            writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(engine_->port()));
            break;
        case Transport::StreamPipe:
            engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-s", "rc"});
            ASSERT_TRUE(engine_->alive()) << "the engine did not publish its stream pipe";
            writeServer("engine svipcstr localhost rc");
            break;
        case Transport::SharedMemory:
            engine_ = std::make_unique<TcpEngine>(environment(), std::vector<std::string>{"-m", "rc"});
            ASSERT_TRUE(engine_->alive()) << "the engine did not publish its shared memory";
            writeServer("engine svipcshm localhost rc");
            break;
        case Transport::Pipe:
            writeServer("engine feipcpip &local tsnengine");
            break;
        }
    }
    void TearDown() override
    {
        engine_.reset();
        EndToEndTest::TearDown();
    }

    std::unique_ptr<TcpEngine> engine_;
};

TEST_P(ReconnectAfterKill, TheNextConnectWorks)
{
    Environment env = environment();
    env["TESSARANSERVER"] = "engine";
    const Outcome made = run(TSN_RUNTIME_CLIENT, {"rows", "rc", "3000"}, env);
    ASSERT_EQ(keyValueLines(made.out)["rows"], "3000 intact") << made.out << made.err;

    int outFd = -1;
    const pid_t client = start(TSN_RUNTIME_CLIENT, {"reconnect", "rc", GetParam().steps}, env, outFd);
    ASSERT_GT(client, 0);
    std::string out;
    ASSERT_TRUE(readUntil(outFd, out, "ready=1")) << out;
    ASSERT_EQ(keyValueLines(out)["first_fetch"], "0") << out;
    ASSERT_EQ(keyValueLines(out)["open_puts"], "0") << out;
    // The engine serving this program is the one that holds the database open; an engine of the program
    // that made the rows may still be ending and goes too.
    const std::vector<pid_t> engines = holdersOf(databaseFile("rc"));
    ASSERT_FALSE(engines.empty());
    for (pid_t engine : engines)
        kill(engine, SIGKILL);
    if (GetParam().transport != Transport::Pipe) {
        ASSERT_TRUE(engine_->alive()) << "the listener went with its session";
    }
    kill(client, SIGUSR1);

    int status = -1;
    const auto killedAt = std::chrono::steady_clock::now();
    while (waitpid(client, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - killedAt < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (waitpid(client, &status, WNOHANG) == 0) {
        kill(client, SIGKILL);
        waitpid(client, &status, 0);
        ADD_FAILURE() << "the program hung after its engine was killed";
    }
    readUntil(outFd, out, "\n\n");
    close(outFd);
    // A sanitizer's report ends the program with a failing status (its text is on the standard error).
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << out;
    auto lines = keyValueLines(out);
    // The first step meets the dead end: a statement on it fails, with the one of the transport's errors
    // that fits the moment it met it; a DISCONNECT ends the connection either way.
    const std::string steps = GetParam().steps;
    const std::string first = steps.substr(0, steps.find(','));
    if (first != "nothing" && first != "current" && first != "all") {
        ASSERT_EQ(lines.count(first), 1u) << out;
        EXPECT_LT(std::stoi(lines[first]), 0) << out;
    }
    EXPECT_EQ(lines["connect"], "0") << out;
    EXPECT_EQ(lines["count"], "3000") << out;
    std::cout << "reconnect after kill, " << caseName({GetParam(), 0}) << ": " << lines["connect_us"] << " us\n";
}

// What a program may do first after its engine died, and what it may do after the first statement failed.
const char *const kSteps[] = {
    "nothing", "fetch",  "fetch,close,free", "fetch,open,fetch", "fetch,current", "fetch,all", "close",
    "close,free", "free", "open", "execute", "put", "select", "current", "all",
};

// A statement after the lost connection's own finds no connection and makes the implicit one to the
// default server again. A process has one shared-memory connection: that one holds it, and the CONNECT
// after it is refused (-27000) as any second one is; those cases are left out for shared memory.
bool makesAnImplicitConnection(const std::string &steps)
{
    const std::string after = steps.find(',') == std::string::npos ? "" : steps.substr(steps.find(','));
    return after.find("close") != std::string::npos || after.find("open") != std::string::npos
           || after.find("free") != std::string::npos || after.find("fetch") != std::string::npos;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Transport transport : {Transport::Pipe, Transport::Tcp, Transport::StreamPipe, Transport::SharedMemory})
        for (const char *steps : kSteps)
            if (transport != Transport::SharedMemory || !makesAnImplicitConnection(steps))
                cases.push_back({transport, steps});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Transports, ReconnectAfterKill, ::testing::ValuesIn(allCases()), caseName);

} // namespace
} // namespace e2e
