// A well-behaved client's connect beside two kinds of hostile clients:
// - a flood of complete connection requests that are closed at once (four threads, each sending a real
//   client's request on a fresh loopback connection and closing it, as fast as the listener takes them).
//   A listener that spends more on each flooded connection than the flood does fills its accept queue:
//   the good client's SYN is then dropped and retried a second or more later;
// - idle connections that never send a byte (600 of them, TSN_BENCH_IDLE_SOCKETS sets another count),
//   each opened again as soon as the listener lets it go. A listener that gives each a process, or counts
//   it against its clients, keeps the good client waiting or refuses it.
//
// Each side is timed alone, beside the flood and beside the idle connections: the engine over loopback
// TCP (the runtime's CONNECT to a database and DISCONNECT), and PostgreSQL (libpq's connect to a database
// and finish), whose flood replays libpq's startup packet. The benchmark's time is the wall time of one
// connect and disconnect. After the table: the median and the worst of each, the flood's requests per
// second, the connects that failed beside the idle connections, the ratio beside / alone of each side,
// and that ratio of the engine over PostgreSQL's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_run.h"
#include "support/request_flood.h"
#include "support/sample_rows.h"
#include "support/sample_sides.h"

namespace {

using Clock = std::chrono::steady_clock;

// Connects timed per benchmark; TSN_BENCH_CONNECTS sets another count (a few for a run under a profiler).
constexpr int kConnects = 15;
constexpr int kFloodThreads = 4;
constexpr int kIdleSockets = 600;
constexpr const char *kDatabase = "flooddb";

// One side: how its good client connects, where its flood goes and what it sends.
struct Side {
    std::function<bool()> connectOnce; // connects and disconnects; false when the connect failed
    int port = 0;
    std::string request;
};

std::map<std::string, Side> g_sides;
std::map<std::string, std::vector<double>> g_seconds; // "<side>/<alone|flood>" -> each connect's wall time
std::map<std::string, double> g_floodRate;            // side -> requests per second of its flood
std::map<std::string, int> g_idleFailed;              // side -> connects that failed beside the idle ones
std::map<std::string, int> g_idleOpen;                // side -> idle connections open at the end
int g_idleCount = kIdleSockets;

// What the good client's connects are timed beside.
enum class Beside { Nothing, Flood, Idle };
const char *const kBesideKey[] = {"alone", "flood", "idle"};
const char *const kBesideName[] = {"alone", "besideFlood", "besideIdle"};

void timeConnects(benchmark::State &state, const std::string &name, Beside beside)
{
    const auto side = g_sides.find(name);
    if (side == g_sides.end() || side->second.request.empty()) {
        state.SkipWithError("this side did not start");
        return;
    }
    std::unique_ptr<bench::RequestFlood> flood;
    std::unique_ptr<bench::IdleSockets> idle;
    if (beside == Beside::Flood)
        flood = std::make_unique<bench::RequestFlood>(side->second.port, side->second.request, kFloodThreads);
    if (beside == Beside::Idle)
        idle = std::make_unique<bench::IdleSockets>(side->second.port, g_idleCount);
    if (beside != Beside::Nothing)
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the accept queue has filled, if it will
    const auto floodStart = Clock::now();
    const std::string key = name + "/" + kBesideKey[static_cast<int>(beside)];
    for (auto _ : state) {
        const auto begin = Clock::now();
        const bool connected = side->second.connectOnce();
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        // Beside the idle connections a refusal is a result of its own (the side keeps the good client
        // out); elsewhere it ends the benchmark.
        if (!connected && beside != Beside::Idle) {
            state.SkipWithError("the good client's connect failed");
            break;
        }
        if (!connected)
            ++g_idleFailed[name];
        else
            g_seconds[key].push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (idle)
        g_idleOpen[name] = idle->open();
    if (flood) {
        const double spent = std::chrono::duration<double>(Clock::now() - floodStart).count();
        const long sent = flood->sent();
        flood.reset();
        g_floodRate[name] = spent > 0 ? static_cast<double>(sent) / spent : 0;
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void printSummary()
{
    std::printf("\nconnect and disconnect, wall milliseconds (median / worst)\n");
    std::map<std::string, double> ratio;
    for (const auto &[name, side] : g_sides) {
        const auto alone = g_seconds.find(name + "/alone");
        const auto flood = g_seconds.find(name + "/flood");
        if (alone == g_seconds.end() || flood == g_seconds.end())
            continue;
        std::printf("%-10s alone %8.2f / %8.2f   beside the flood %8.2f / %8.2f   flood %6.0f requests/s\n",
                    name.c_str(), median(alone->second) * 1e3, worst(alone->second) * 1e3,
                    median(flood->second) * 1e3, worst(flood->second) * 1e3, g_floodRate[name]);
        ratio[name] = median(flood->second) / std::max(median(alone->second), 1e-6);
        std::printf("%-10s beside / alone (medians): %.2f, worst beside / median alone: %.2f\n", name.c_str(),
                    ratio[name], worst(flood->second) / std::max(median(alone->second), 1e-6));
    }
    if (ratio.count("engine") != 0 && ratio.count("postgres") != 0)
        std::printf("ratio of the ratios engine / postgres: %.2f\n", ratio["engine"] / ratio["postgres"]);

    std::printf("\nbeside %d idle connections, wall milliseconds (median / worst of the connects that succeeded)\n",
                g_idleCount);
    std::map<std::string, double> idleRatio;
    for (const auto &[name, side] : g_sides) {
        const auto alone = g_seconds.find(name + "/alone");
        const auto idle = g_seconds.find(name + "/idle");
        const int failed = g_idleFailed[name];
        if (alone == g_seconds.end() || (idle == g_seconds.end() && failed == 0))
            continue;
        const std::vector<double> times = idle != g_seconds.end() ? idle->second : std::vector<double>{};
        std::printf("%-10s beside idle %8.2f / %8.2f   failed %d of %zu   idle connections open at the end %d\n",
                    name.c_str(), median(times) * 1e3, worst(times) * 1e3, failed, times.size() + failed,
                    g_idleOpen[name]);
        if (times.empty())
            continue;
        idleRatio[name] = median(times) / std::max(median(alone->second), 1e-6);
        std::printf("%-10s beside idle / alone (medians): %.2f\n", name.c_str(), idleRatio[name]);
    }
    if (idleRatio.count("engine") != 0 && idleRatio.count("postgres") != 0)
        std::printf("ratio of the ratios beside idle, engine / postgres: %.2f\n",
                    idleRatio["engine"] / idleRatio["postgres"]);
}

void addEngineSide(int port)
{
    Side side;
    side.port = port;
    side.connectOnce = [] {
        const std::string target = std::string(kDatabase) + "@" + bench::kTcpServer;
        if (bench::engineConnect(target, "good") != 0)
            return false;
        bench::engineDisconnect("good");
        return true;
    };
    // The request of the same connect, sent to a capture listener named in the client's server file.
    side.request = bench::captureRequest([](int capturePort) {
        if (const char *file = std::getenv("TESSARANZAVEVOZU"))
            std::ofstream(file, std::ios::app) << "bench_capture svtlitcp 127.0.0.1 " << capturePort << "\n";
        if (bench::engineConnect(std::string(kDatabase) + "@bench_capture", "capture") == 0)
            bench::engineDisconnect("capture");
    });
    if (side.request.empty())
        std::fprintf(stderr, "connect_flood: no connection request was captured from the engine's client\n");
    // TSN_BENCH_FLOOD_REQUEST=<file> keeps the request, to replay it against an engine under a profiler.
    if (const char *keep = std::getenv("TSN_BENCH_FLOOD_REQUEST"))
        std::ofstream(keep, std::ios::binary) << side.request;
    g_sides["engine"] = side;
}

#ifdef TSN_BENCH_LIBPQ
void addPostgresSide(PGconn *pg)
{
    Side side;
    side.port = std::atoi(PQport(pg));
    const std::string conninfo = std::string("host=127.0.0.1 port=") + PQport(pg) + " user=" + PQuser(pg) +
                                 " dbname=" + PQdb(pg) + " sslmode=disable gssencmode=disable";
    side.connectOnce = [conninfo] {
        PGconn *conn = PQconnectdb(conninfo.c_str());
        const bool ok = PQstatus(conn) == CONNECTION_OK;
        PQfinish(conn);
        return ok;
    };
    side.request = bench::captureRequest([conninfo](int capturePort) {
        PQfinish(PQconnectdb((conninfo + " port=" + std::to_string(capturePort)).c_str()));
    });
    g_sides["postgres"] = side;
}
#endif

void registerSide(const std::string &name)
{
    const char *count = std::getenv("TSN_BENCH_CONNECTS");
    const int connects = count != nullptr && std::atoi(count) > 0 ? std::atoi(count) : kConnects;
    for (const Beside beside : {Beside::Nothing, Beside::Flood, Beside::Idle})
        benchmark::RegisterBenchmark(("Connect/" + name + "/" + kBesideName[static_cast<int>(beside)]).c_str(),
                                     [name, beside](benchmark::State &s) { timeConnects(s, name, beside); })
            ->UseManualTime()
            ->Iterations(connects)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (const char *count = std::getenv("TSN_BENCH_IDLE_SOCKETS"); count != nullptr && std::atoi(count) > 0)
        g_idleCount = std::atoi(count);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::SampleSides sides("connect_flood", {kDatabase, "t", 1, false}, "setup", false);
    if (!sides.made())
        return 1;
    if (sides.engineReady())
        addEngineSide(sides.enginePort());
#ifdef TSN_BENCH_LIBPQ
    if (PGconn *pg = sides.pg())
        addPostgresSide(pg);
#endif
    registerSide("engine");
    registerSide("postgres");
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
