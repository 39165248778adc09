// End-to-end tests of communication support modules between the runtime and the engine over TCP: the
// client's zavevozu entry and the engine's listener name a module of concsm.cfg, and a relay between
// them records (and may damage) the bytes on the wire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// Accepts clients on a loopback port and joins each to the engine's port, keeping what the client sent.
// With damageAfter set, the last byte of the first piece that the engine sends after that many bytes is
// flipped.
class Relay {
public:
    Relay(int target, size_t damageAfter = 0) : target_(target), damageAfter_(damageAfter)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { loop(); });
    }
    ~Relay()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    std::string clientBytes()
    {
        std::lock_guard<std::mutex> hold(m_);
        return fromClient_;
    }

private:
    int connectTarget() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(target_));
        if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void loop()
    {
        struct Pair {
            int client, server;
            size_t fromServer = 0;
            bool done = false;
            bool damaged = false;
        };
        std::vector<Pair> pairs;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair &p : pairs) {
                fds.push_back({p.done ? -1 : p.client, POLLIN, 0});
                fds.push_back({p.done ? -1 : p.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            const size_t polled = pairs.size();
            if (fds[0].revents & POLLIN) {
                const int c = accept(listener_, nullptr, nullptr);
                const int s = c >= 0 ? connectTarget() : -1;
                if (s >= 0)
                    pairs.push_back({c, s});
                else if (c >= 0)
                    close(c);
            }
            for (size_t i = 0; i < polled; ++i) {
                Pair &p = pairs[i];
                for (int side = 0; side < 2; ++side) {
                    const pollfd &f = fds[1 + 2 * i + static_cast<size_t>(side)];
                    if (!(f.revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buf[65536];
                    const ssize_t n = read(f.fd, buf, sizeof buf);
                    if (n <= 0) {
                        // The other end learns that this one went; the pair is polled no more.
                        shutdown(side == 0 ? p.server : p.client, SHUT_WR);
                        p.done = true;
                        continue;
                    }
                    if (side == 0) {
                        std::lock_guard<std::mutex> hold(m_);
                        fromClient_.append(buf, static_cast<size_t>(n));
                    } else if (damageAfter_ != 0 && !p.damaged && p.fromServer >= damageAfter_) {
                        // The last byte of a piece belongs to a message's body, never to its length.
                        buf[n - 1] ^= 0x01;
                        p.damaged = true;
                    }
                    if (side == 1)
                        p.fromServer += static_cast<size_t>(n);
                    (void)!write(side == 0 ? p.server : p.client, buf, static_cast<size_t>(n));
                }
            }
        }
        for (const Pair &p : pairs) {
            close(p.client);
            close(p.server);
        }
    }

    int target_;
    size_t damageAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::string fromClient_;
};

std::map<std::string, std::string> linesOf(const std::string &out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

class ModulesOnEngine : public EndToEndTest {
protected:
    // The engine and its clients read one concsm.cfg; the engine's listener runs module.
    void startEngine(const std::string &module, size_t damageAfter = 0)
    {
        config_ = root_ + "/concsm.cfg";
        std::ofstream(config_) << "# test modules\n"
                               << "XOR(\"client=" << TSN_CSM_XOR << ", server=" << TSN_CSM_XOR << "\", \"77\")\n"
                               << "CKSUM(\"" << TSN_CSM_CKSUM << "\")\n"
                               << "HELLO(\"" << TSN_CSM_HELLO << "\")\n"
                               << "PINGING(\"" << TSN_CSM_HELLO << "\", \"\", \"ping\")\n";
        Environment env = environment();
        env["TSN_ENGINE_CSM"] = module;
        env["TESSARANCONCSMCFG"] = config_;
        engine_ = std::make_unique<TcpEngine>(env);
        ASSERT_GT(engine_->port(), 0) << "the engine did not announce its port";
        relay_ = std::make_unique<Relay>(engine_->port(), damageAfter);
        ASSERT_GT(relay_->port(), 0);
        writeServer("engine svtlitcp 127.0.0.1 " + std::to_string(relay_->port()) + " csm=(" + module + ")");
    }
    void TearDown() override
    {
        relay_.reset();
        engine_.reset();
        EndToEndTest::TearDown();
    }
    Environment clientEnvironment() const
    {
        Environment env = environment();
        env["TESSARANCONCSMCFG"] = config_;
        env["TESSARANSERVER"] = "engine";
        return env;
    }

    void buildAndFetchThroughHandshake(const std::string &module);

    std::string config_;
    std::unique_ptr<TcpEngine> engine_;
    std::unique_ptr<Relay> relay_;
};

TEST_F(ModulesOnEngine, DemobuildAndTenThousandRowsThroughTheTransformModule)
{
    startEngine("XOR");
    Outcome built = run(stageDir() + "/bin/demobuild", {"-b"}, clientEnvironment());
    ASSERT_EQ(built.status, 0) << built.err;

    const Outcome outcome = run(TSN_RUNTIME_CLIENT, {"rows", "mr", "10000"}, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = linesOf(outcome.out);
    EXPECT_EQ(lines.at("put_close"), "0");
    EXPECT_EQ(lines.at("fetch_end"), "100");
    EXPECT_EQ(lines.at("rows"), "10000 intact");

    const std::string wire = relay_->clientBytes();
    EXPECT_GT(wire.size(), 100000u);
    for (const char *clear : {"create table", "insert into", "select n", "select row", "customer"})
        EXPECT_EQ(wire.find(clear), std::string::npos) << clear << " travels in the clear";
    EXPECT_TRUE(engine_->alive());
}

// The client's create sends a greeting that the engine's accept answers before the first message; with
// "PINGING" each side's first message waits for a ping to be answered by the other side's module within
// its receive.
void ModulesOnEngine::buildAndFetchThroughHandshake(const std::string &module)
{
    startEngine(module);
    Outcome built = run(stageDir() + "/bin/demobuild", {"-b"}, clientEnvironment());
    ASSERT_EQ(built.status, 0) << built.err;
    const Outcome outcome = run(TSN_RUNTIME_CLIENT, {"rows", "mr", "1000"}, clientEnvironment());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(linesOf(outcome.out).at("rows"), "1000 intact");
    const std::string wire = relay_->clientBytes();
    EXPECT_NE(wire.find("HELLO"), std::string::npos);
    EXPECT_EQ(wire.find("PING") != std::string::npos, module == "PINGING");
    EXPECT_TRUE(engine_->alive());
}

TEST_F(ModulesOnEngine, HandshakeModuleGreetsThroughTheAssociationLayer)
{
    buildAndFetchThroughHandshake("HELLO");
}

TEST_F(ModulesOnEngine, PrivateExchangesBothWaysThroughTheAssociationLayer)
{
    buildAndFetchThroughHandshake("PINGING");
}

// Whichever reply the damage meets (the connection's, a statement's, a put's, an open's or a fetch's), the
// step that reads it fails with the module's code and the program goes on without its connection.
class DamagedReply : public ModulesOnEngine, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedReply, IsTheChecksumError)
{
    startEngine("CKSUM", GetParam());
    const Outcome outcome = run(TSN_RUNTIME_CLIENT, {"rows", "mr", "50"}, clientEnvironment(), 60000);
    EXPECT_NE(outcome.status, -1) << "the client hung or died";
    const auto lines = linesOf(outcome.out);
    bool failed = false;
    for (const auto &[key, value] : lines)
        failed = failed || value.find("-5001") != std::string::npos;
    EXPECT_TRUE(failed) << outcome.out;
    EXPECT_TRUE(engine_->alive());
}

INSTANTIATE_TEST_SUITE_P(AfterBytes, DamagedReply, ::testing::Values(1, 300, 400, 500));

}  // namespace
}  // namespace e2e
