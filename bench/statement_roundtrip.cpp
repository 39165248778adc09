// Round trips and client CPU per statement: a prepared singleton SELECT by key (three columns of one row
// of a 10,000-row keyed table into host variables) executed many times, over loopback TCP to the engine,
// over the pipe transport to the local engine the pipe driver starts, over the engine's stream pipe and over
// shared memory.
//
// Beside them, on a private PostgreSQL cluster over loopback TCP: libpq's PQexecPrepared with a binary
// int4 parameter and binary results converted into the same host types (support/pg_binary.h), the fair
// peer; the same in pipeline mode (statements sent in batches before their results are read: a reference
// for what batching reaches, not a peer of one statement waiting for its reply); and the text form
// (text parameter and results, the numeric by strtod).
//
// The floor of any statement is a bare ping-pong of 8 bytes with a second process of this program, over
// loopback TCP and over a pair of pipes: one send and one receive per turn, nothing else (support/echo_peer.h).
//
// The TCP exchanges are also taken turn about in blocks over the same seconds (BM_TcpTurnAbout), beside a
// ping-pong whose echo answers at the engine's pace.
//
// Each reports wall time per statement, the client's own CPU time per statement (getrusage of this
// process; the engines, the server and the echoing process are other processes) split into user and
// system time by the time spent inside the socket calls, and per statement the client's sends, receives
// and turns (a send after a receive: one per request that waits for its reply), counted at the C
// library's socket and pipe calls (support/io_counter.cpp), and its context switches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "decimal.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "support/echo_peer.h"
#include "support/engine_run.h"
#include "support/sample_rows.h"
#include "support/sample_sides.h"
#ifdef TSN_BENCH_LIBPQ
#include "support/pg_binary.h"
#endif

namespace {

constexpr int kKeys = 10000;
constexpr const char *kDatabase = "roundtripdb";

// The key of the n-th statement: every key in turn, in a scattered order.
int32_t keyOf(int64_t n)
{
    return static_cast<int32_t>((n * 7919) % kKeys) + 1;
}

// Per statement: the client's user time is the wall time outside its socket calls (and libpq's poll), read
// from the time-stamp counter at each call (support/io_counter.cpp), and its system time the rest of its
// CPU time. The process's own user and system figures split its CPU time by the timer tick that finds it
// in one or the other, a few hundred times a second: too few samples over a run of short turns. Waits
// are the context switches of a wait for the answer, preemptions those where the scheduler took the
// processor (on one processor, a woken echo may run before the client reaches its receive).
struct Figures {
    double wallMicros = 0;
    double cpuMicros = 0;
    double userMicros = 0;
    double systemMicros = 0;
    double sends = 0;
    double receives = 0;
    double turns = 0;
    double waits = 0;
    double preemptions = 0;
    // The server's CPU per statement, when its process was watched (0 otherwise).
    double serverMicros = 0;
};
std::map<std::string, Figures> g_figures;

bool g_engineReady = false;
// The engine's TCP listener, whose processes serve the TCP connections.
pid_t g_enginePid = 0;
#ifdef TSN_BENCH_LIBPQ
PGconn *g_pg = nullptr;
#endif

// What the client's figures are made from, read at one moment.
struct ClientReading {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = bench::processCpuSeconds();
    bench::IoCounts io = bench::ioCounts();
    bench::ContextSwitches switches = bench::processSwitches();
};

// The client's totals over the statements of one or more timed loops.
struct ClientTotals {
    double wall = 0;
    double cpu = 0;
    double inCalls = 0;
    bench::IoCounts io;
    bench::ContextSwitches switches;
    int64_t statements = 0;

    // What a loop of count statements that began at start added.
    void add(const ClientReading &start, int64_t count)
    {
        const ClientReading end;
        wall += std::chrono::duration<double>(end.wall - start.wall).count();
        cpu += end.cpu - start.cpu;
        inCalls += bench::callSeconds(end.io.callTicks - start.io.callTicks);
        io.sends += end.io.sends - start.io.sends;
        io.receives += end.io.receives - start.io.receives;
        io.turns += end.io.turns - start.io.turns;
        switches.waits += end.switches.waits - start.switches.waits;
        switches.taken += end.switches.taken - start.switches.taken;
        statements += count;
    }
    double waitPerStatement() const { return statements > 0 ? (wall - cpu) / static_cast<double>(statements) : 0; }
    Figures perStatement() const
    {
        const double n = static_cast<double>(statements);
        Figures f;
        f.wallMicros = wall * 1e6 / n;
        f.cpuMicros = cpu * 1e6 / n;
        f.userMicros = (wall - inCalls) * 1e6 / n;
        f.systemMicros = f.cpuMicros - f.userMicros;
        f.sends = static_cast<double>(io.sends) / n;
        f.receives = static_cast<double>(io.receives) / n;
        f.turns = static_cast<double>(io.turns) / n;
        f.waits = static_cast<double>(switches.waits) / n;
        f.preemptions = static_cast<double>(switches.taken) / n;
        return f;
    }
};

// The client's figures around the timed loop of one benchmark, and the CPU time of the server process (and
// those below it) when one is given.
class StatementClock {
public:
    explicit StatementClock(pid_t server = 0)
        : server_(server), serverStart_(server > 0 ? bench::processTreeCpuSeconds(server) : 0)
    {
    }
    void report(benchmark::State &state, const std::string &key) const
    {
        if (state.iterations() <= 0)
            return;
        ClientTotals totals;
        totals.add(start_, static_cast<int64_t>(state.iterations()));
        Figures figures = totals.perStatement();
        if (server_ > 0) {
            figures.serverMicros = (bench::processTreeCpuSeconds(server_) - serverStart_) * 1e6
                                   / static_cast<double>(state.iterations());
            state.counters["server_cpu_us"] = figures.serverMicros;
        }
        state.counters["client_cpu_us"] = figures.cpuMicros;
        state.counters["of_it_user_us"] = figures.userMicros;
        state.counters["sends"] = figures.sends;
        state.counters["receives"] = figures.receives;
        state.counters["turns"] = figures.turns;
        g_figures[key] = figures;
    }

private:
    pid_t server_ = 0;
    double serverStart_ = 0;
    ClientReading start_;
};

sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

// The prepared SELECT by key on a connection of its own to a server, with its host variables.
class EngineStatement {
public:
    explicit EngineStatement(const char *server) : connection_(std::string("rt_") + server)
    {
        if (!g_engineReady) {
            error_ = "the engine is not running or its table was not made";
            return;
        }
        if (bench::engineConnect(std::string(kDatabase) + "@" + server, connection_) != 0) {
            error_ = "CONNECT failed: " + std::to_string(sqlca.sqlcode);
            return;
        }
        connected_ = true;
        prepared_ = sqli_prep(0, "by_key", " select c , d , dt from k where i = ?", nullptr, nullptr, -1, 0, 0);
        if (prepared_ == nullptr || sqlca.sqlcode != 0) {
            error_ = "PREPARE failed: " + std::to_string(sqlca.sqlcode);
            return;
        }
        inputs_.sqld = 1;
        inputs_.sqlvar = inputItems_;
        outputs_.sqld = 3;
        outputs_.sqlvar = outputItems_;
        // One statement before timing, to see that the row is the key's.
        const int32_t key = keyOf(0);
        const std::string expected = "row " + std::to_string(key);
        if (!run(key) || std::strncmp(name_, expected.c_str(), expected.size()) != 0)
            error_ = "the SELECT did not give the key's row: " + std::to_string(sqlca.sqlcode);
    }
    ~EngineStatement()
    {
        if (prepared_ != nullptr)
            sqli_curs_free(0, prepared_);
        if (connected_)
            bench::engineDisconnect(connection_);
    }
    EngineStatement(const EngineStatement &) = delete;
    EngineStatement &operator=(const EngineStatement &) = delete;

    const std::string &error() const { return error_; }
    // The key's row read into the host variables; false with sqlca's code left for failure().
    bool run(int32_t key)
    {
        wanted_ = key;
        const bool ok = sqli_exec(0, prepared_, &inputs_, nullptr, nullptr, &outputs_, nullptr, 0) == 0;
        benchmark::DoNotOptimize(amount_);
        return ok;
    }
    static std::string failure() { return "EXECUTE failed: " + std::to_string(sqlca.sqlcode); }

private:
    std::string connection_;
    std::string error_;
    bool connected_ = false;
    sqcursor *prepared_ = nullptr;
    int32_t wanted_ = 0;
    char name_[21] = {};
    dec_t amount_{};
    int32_t day_ = 0;
    sqlvar_struct inputItems_[1] = {hostVariable(CTYPE_INT, &wanted_, sizeof wanted_)};
    sqlvar_struct outputItems_[3] = {hostVariable(CTYPE_CHAR, name_, sizeof name_),
                                     hostVariable(CTYPE_DECIMAL, &amount_, sizeof amount_),
                                     hostVariable(CTYPE_DATE, &day_, sizeof day_)};
    sqlda inputs_{};
    sqlda outputs_{};
};

// For a run under callgrind's cache simulation: TSN_BENCH_COLD_BYTES=<n> has the client write through n
// bytes before each statement, outside the runtime's calls, as a server's work between two statements
// takes the client's cache lines. The runtime's misses (--toggle-collect=sqli_exec) are then the lines a
// statement touches when it starts cold. The writing is timed with the statements: not for timing runs.
class ColdStart {
public:
    ColdStart()
    {
        const char *bytes = std::getenv("TSN_BENCH_COLD_BYTES");
        size_ = bytes != nullptr ? std::strtoul(bytes, nullptr, 10) : 0;
        if (size_ > 0)
            area_ = static_cast<unsigned char *>(std::calloc(size_, 1));
    }
    ~ColdStart() { std::free(area_); }
    ColdStart(const ColdStart &) = delete;
    ColdStart &operator=(const ColdStart &) = delete;

    void sweep()
    {
        for (size_t i = 0; area_ != nullptr && i < size_; i += kLine)
            area_[i]++;
    }

private:
    static constexpr size_t kLine = 64;
    size_t size_ = 0;
    unsigned char *area_ = nullptr;
};

// The prepared SELECT on a connection of its own to server, executed once per iteration; serverPid, when
// given, the engine's process whose CPU time is counted.
void engineRoundTrips(benchmark::State &state, const char *server, const std::string &key, pid_t serverPid = 0)
{
    EngineStatement statement(server);
    if (!statement.error().empty()) {
        state.SkipWithError(statement.error().c_str());
        return;
    }
    ColdStart cold;
    int64_t n = 0;
    bool failed = false;
    const StatementClock clock(serverPid);
    for (auto _ : state) {
        cold.sweep();
        if (!statement.run(keyOf(++n))) {
            failed = true;
            break;
        }
    }
    if (failed)
        state.SkipWithError(EngineStatement::failure().c_str());
    else
        clock.report(state, key);
}

void BM_EnginePreparedSelectTcp(benchmark::State &state)
{
    engineRoundTrips(state, bench::kTcpServer, "engine, TCP", g_enginePid);
}
BENCHMARK(BM_EnginePreparedSelectTcp)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EnginePreparedSelectPipe(benchmark::State &state)
{
    engineRoundTrips(state, bench::kPipeServer, "engine, pipe");
}
BENCHMARK(BM_EnginePreparedSelectPipe)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EnginePreparedSelectStreamPipe(benchmark::State &state)
{
    engineRoundTrips(state, bench::kStreamServer, "engine, stream");
}
BENCHMARK(BM_EnginePreparedSelectStreamPipe)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_EnginePreparedSelectSharedMemory(benchmark::State &state)
{
    engineRoundTrips(state, bench::kSharedMemoryServer, "engine, shared memory");
}
BENCHMARK(BM_EnginePreparedSelectSharedMemory)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

#ifdef TSN_BENCH_LIBPQ
void BM_LibpqExecPrepared(benchmark::State &state)
{
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running or its table was not made");
        return;
    }
    // Prepared once per connection; a later call of this function finds it there.
    static bool prepared = false;
    if (!prepared) {
        PGresult *result = PQprepare(g_pg, "by_key", "select c, d, dt from k where i = $1", 1, nullptr);
        prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!prepared) {
            state.SkipWithError(PQerrorMessage(g_pg));
            return;
        }
    }
    char name[21];
    double amount = 0;
    char day[11];
    const auto copyText = [](char *into, size_t room, const PGresult *result, int column) {
        const size_t length = std::min(static_cast<size_t>(PQgetlength(result, 0, column)), room - 1);
        std::memcpy(into, PQgetvalue(result, 0, column), length);
        into[length] = '\0';
    };
    int64_t n = 0;
    bool failed = false;
    const StatementClock clock;
    for (auto _ : state) {
        char keyText[12];
        std::snprintf(keyText, sizeof keyText, "%d", keyOf(++n));
        const char *values[] = {keyText};
        PGresult *result = PQexecPrepared(g_pg, "by_key", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
            PQclear(result);
            failed = true;
            break;
        }
        copyText(name, sizeof name, result, 0);
        amount = std::strtod(PQgetvalue(result, 0, 1), nullptr);
        copyText(day, sizeof day, result, 2);
        PQclear(result);
        benchmark::DoNotOptimize(amount);
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(day);
    }
    if (failed)
        state.SkipWithError("PQexecPrepared did not give one row");
    else
        clock.report(state, "libpq, TCP");
}
BENCHMARK(BM_LibpqExecPrepared)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The binary form of the query prepared once on the connection: an empty text, or why it is not there
// (PostgreSQL not running, or refusing it).
std::string pgBinaryReady()
{
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK)
        return "PostgreSQL is not running or its table was not made";
    static bool prepared = false;
    if (!prepared) {
        const Oid int4Type = 23;
        PGresult *result = PQprepare(g_pg, "by_key_binary", "select c, d, dt from k where i = $1", 1, &int4Type);
        prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!prepared)
            return PQerrorMessage(g_pg);
    }
    return {};
}

// pgBinaryReady, the benchmark skipped when it is not.
bool pgBinaryPrepared(benchmark::State &state)
{
    const std::string error = pgBinaryReady();
    if (!error.empty())
        state.SkipWithError(error.c_str());
    return error.empty();
}

// The key as a binary int4 parameter.
struct BinaryKey {
    uint32_t network = 0;
    const char *values[1] = {reinterpret_cast<const char *>(&network)};
    const int lengths[1] = {4};
    const int formats[1] = {1};
    void set(int32_t key) { network = __builtin_bswap32(static_cast<uint32_t>(key)); }
};

// The binary form executed for one key, its row converted into row; false when it gave no one row.
bool pgBinaryStatement(BinaryKey &key, int32_t wanted, bench::PgHostRow &row)
{
    key.set(wanted);
    PGresult *result = PQexecPrepared(g_pg, "by_key_binary", 1, key.values, key.lengths, key.formats, 1);
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                    && bench::pgHostRow(result, 0, false, row);
    PQclear(result);
    benchmark::DoNotOptimize(row);
    return ok;
}

void BM_LibpqExecPreparedBinary(benchmark::State &state)
{
    if (!pgBinaryPrepared(state))
        return;
    BinaryKey key;
    bench::PgHostRow row;
    int64_t n = 0;
    bool failed = false;
    const StatementClock clock(PQbackendPID(g_pg));
    for (auto _ : state) {
        if (!pgBinaryStatement(key, keyOf(++n), row)) {
            failed = true;
            break;
        }
    }
    if (failed)
        state.SkipWithError("the binary PQexecPrepared did not give one row");
    else
        clock.report(state, "libpq, binary");
}
BENCHMARK(BM_LibpqExecPreparedBinary)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Pipeline mode: kBatch statements sent, one sync, then their results read; figures per statement.
void BM_LibpqPipelineBinary(benchmark::State &state)
{
    constexpr int kBatch = 100;
    if (!pgBinaryPrepared(state))
        return;
    if (PQenterPipelineMode(g_pg) != 1) {
        state.SkipWithError("libpq did not enter pipeline mode");
        return;
    }
    BinaryKey key;
    bench::PgHostRow row;
    int64_t n = 0;
    bool failed = false;
    const StatementClock clock(PQbackendPID(g_pg));
    while (!failed && state.KeepRunningBatch(kBatch)) {
        for (int i = 0; i < kBatch && !failed; ++i) {
            key.set(keyOf(++n));
            failed = PQsendQueryPrepared(g_pg, "by_key_binary", 1, key.values, key.lengths, key.formats, 1) != 1;
        }
        failed = failed || PQpipelineSync(g_pg) != 1;
        for (int i = 0; i < kBatch && !failed; ++i) {
            PGresult *result = PQgetResult(g_pg);
            failed = PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1
                     || !bench::pgHostRow(result, 0, false, row);
            PQclear(result);
            benchmark::DoNotOptimize(row);
            PQclear(PQgetResult(g_pg)); // the NULL that ends each statement's results
        }
        PGresult *sync = PQgetResult(g_pg);
        failed = failed || PQresultStatus(sync) != PGRES_PIPELINE_SYNC;
        PQclear(sync);
    }
    PQexitPipelineMode(g_pg);
    if (failed)
        state.SkipWithError("the pipeline did not give one row per statement");
    else
        clock.report(state, "libpq, pipeline");
}
BENCHMARK(BM_LibpqPipelineBinary)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

// Ping-pong of 8 bytes with the echo, once per iteration.
void pingPong(benchmark::State &state, bench::EchoPeer::Link link, const std::string &key)
{
    bench::EchoPeer echo(link);
    if (!echo.error().empty()) {
        state.SkipWithError(echo.error().c_str());
        return;
    }
    bool failed = false;
    const StatementClock clock;
    for (auto _ : state) {
        if (!echo.turn()) {
            failed = true;
            break;
        }
    }
    if (failed)
        state.SkipWithError("the echo stopped");
    else
        clock.report(state, key);
}

void BM_PingPongTcp(benchmark::State &state)
{
    pingPong(state, bench::EchoPeer::Link::Tcp, "ping-pong, TCP");
}
BENCHMARK(BM_PingPongTcp)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PingPongPipe(benchmark::State &state)
{
    pingPong(state, bench::EchoPeer::Link::Pipes, "ping-pong, pipe");
}
BENCHMARK(BM_PingPongPipe)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The TCP exchanges taken turn about in blocks over the same seconds, so that the load of a shared
// machine, which moves from one second to the next, weighs on each alike (a block is long enough that
// the first exchange after a change of peer weighs little): the engine's statement, libpq's
// binary statement, the bare ping-pong, and the ping-pong at the engine's pace. A client's CPU time per
// exchange grows with how long it waits for the answer, not only with what it does: on a virtual machine a
// processor left idle halts, and the process woken on it pays kernel time for coming back cold. The bare
// echo answers within microseconds, which no server does; the paced echo holds each answer back by as
// much as the engine's client waited longer than the bare ping-pong's over the blocks so far, which makes
// it the floor at the engine's answer time. The paced echo spins and touches no memory; the swept one
// first writes through 1 MiB (which may take longer than the delay), as a server's statement goes through
// its code and data, and then spins out the delay. When both processes share one processor the client
// wakes to what the other left in the caches: the swept echo shows how much of the client's time beside
// the engine is the engine's work taking the client's cache lines rather than the client's own.
enum TurnSide { kTurnEngine, kTurnLibpq, kTurnBare, kTurnPaced, kTurnSwept, kTurnSides };
constexpr const char *kTurnNames[kTurnSides] = {"turn about: engine", "turn about: libpq", "turn about: ping-pong",
                                                 "turn about: paced", "turn about: swept"};
constexpr int kTurnBlock = 500;
double g_pacedDelayMicros = 0;

void BM_TcpTurnAbout(benchmark::State &state)
{
    EngineStatement engine(bench::kTcpServer);
    if (!engine.error().empty()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    bench::EchoPeer echo(bench::EchoPeer::Link::Tcp);
    if (!echo.error().empty()) {
        state.SkipWithError(echo.error().c_str());
        return;
    }
#ifdef TSN_BENCH_LIBPQ
    const bool withLibpq = pgBinaryReady().empty();
    BinaryKey pgKey;
    bench::PgHostRow pgRow;
#else
    const bool withLibpq = false;
#endif
    ClientTotals totals[kTurnSides];
    int64_t n = 0;
    int round = 0;
    std::string failure;
    for (auto _ : state) {
        for (int k = 0; k < kTurnSides && failure.empty(); ++k) {
            const auto side = static_cast<TurnSide>((k + round) % kTurnSides);
            if (side == kTurnLibpq && !withLibpq)
                continue;
            const double extraWait =
                std::max(0.0, totals[kTurnEngine].waitPerStatement() - totals[kTurnBare].waitPerStatement());
            const bool paced = side == kTurnPaced || side == kTurnSwept;
            const auto delay = paced ? static_cast<uint32_t>(extraWait * 1e9) : 0U;
            const auto wait = side == kTurnSwept ? bench::EchoPeer::Wait::Sweep : bench::EchoPeer::Wait::Spin;
            const ClientReading start;
            for (int i = 0; i < kTurnBlock && failure.empty(); ++i) {
                switch (side) {
                case kTurnEngine:
                    if (!engine.run(keyOf(++n)))
                        failure = EngineStatement::failure();
                    break;
                case kTurnLibpq:
#ifdef TSN_BENCH_LIBPQ
                    if (!pgBinaryStatement(pgKey, keyOf(++n), pgRow))
                        failure = "the binary PQexecPrepared did not give one row";
#endif
                    break;
                default:
                    if (!echo.turn(delay, wait))
                        failure = "the echo stopped";
                    break;
                }
            }
            totals[side].add(start, kTurnBlock);
            if (side == kTurnPaced)
                g_pacedDelayMicros = delay / 1e3;
        }
        ++round;
        if (!failure.empty())
            break;
    }
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (int side = 0; side < kTurnSides; ++side) {
        if (totals[side].statements > 0) {
            g_figures[kTurnNames[side]] = totals[side].perStatement();
            state.counters[std::string(kTurnNames[side] + 12) + "_cpu_us"] = g_figures[kTurnNames[side]].cpuMicros;
        }
    }
}
// Each iteration is a round of one block a side, the sides' order turned by one each round.
BENCHMARK(BM_TcpTurnAbout)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nPer statement (client CPU of this process only):\n");
    std::printf("  %-21s %8s %13s %8s %10s %6s %9s %6s %6s %12s\n", "", "wall us", "client CPU us", "user us",
                "system us", "sends", "receives", "turns", "waits", "preemptions");
    for (const auto &[name, f] : g_figures)
        std::printf("  %-21s %8.2f %13.2f %8.2f %10.2f %6.2f %9.2f %6.2f %6.2f %12.2f\n", name.c_str(), f.wallMicros,
                    f.cpuMicros, f.userMicros, f.systemMicros, f.sends, f.receives, f.turns, f.waits, f.preemptions);
    // Engine run and peer; the binary libpq form and the ping-pong of the same transport are the ones the
    // client is judged against.
    static const char *const kRatios[][2] = {
        {"turn about: engine", "turn about: libpq"}, {"turn about: engine", "turn about: ping-pong"},
        {"turn about: engine", "turn about: paced"},  {"turn about: engine", "turn about: swept"},
        {"turn about: libpq", "turn about: ping-pong"}, {"turn about: libpq", "turn about: paced"},
        {"turn about: libpq", "turn about: swept"},
        {"engine, TCP", "libpq, binary"},     {"engine, TCP", "ping-pong, TCP"},
        {"engine, pipe", "ping-pong, pipe"},  {"engine, stream", "ping-pong, pipe"},
        {"engine, shared memory", "ping-pong, pipe"},
        {"engine, TCP", "libpq, TCP"},        {"engine, TCP", "libpq, pipeline"},
        {"libpq, binary", "ping-pong, TCP"},
    };
    if (g_figures.count(kTurnNames[kTurnPaced]) != 0)
        std::printf("The paced echo held its answers back by %.2f us at the end.\n", g_pacedDelayMicros);
    std::printf("Ratios of client CPU per statement (lower is better):\n");
    for (const auto &pair : kRatios) {
        const auto ours = g_figures.find(pair[0]);
        const auto peer = g_figures.find(pair[1]);
        if (ours != g_figures.end() && peer != g_figures.end())
            std::printf("  %-21s / %-21s %.2f\n", pair[0], pair[1], ours->second.cpuMicros / peer->second.cpuMicros);
    }
    // The user time is what the client's own code costs; the system time of the same send and receive
    // grows with the server's pace and with what its work leaves in the caches. A client whose own code
    // cost no more than the ping-pong's loop would come to the last ratio.
    const auto engine = g_figures.find(kTurnNames[kTurnEngine]);
    const auto bare = g_figures.find(kTurnNames[kTurnBare]);
    if (engine == g_figures.end() || bare == g_figures.end())
        return;
    std::printf("Turn about, system time per statement over the ping-pong's:\n");
    for (const TurnSide side : {kTurnEngine, kTurnLibpq, kTurnPaced, kTurnSwept}) {
        if (const auto ours = g_figures.find(kTurnNames[side]); ours != g_figures.end())
            std::printf("  %-21s %.2f\n", kTurnNames[side], ours->second.systemMicros / bare->second.systemMicros);
    }
    std::printf("  engine with the ping-pong's user time: %.2f of its CPU\n",
                (engine->second.systemMicros + bare->second.userMicros) / bare->second.cpuMicros);
}

// The servers' CPU per statement: the engine's processes serving the TCP connection, PostgreSQL's backend
// serving the binary statement.
void printServerShares()
{
    const auto engine = g_figures.find("engine, TCP");
    const auto peer = g_figures.find("libpq, binary");
    if (engine == g_figures.end() || peer == g_figures.end() || engine->second.serverMicros <= 0
        || peer->second.serverMicros <= 0)
        return;
    std::printf("Server CPU per statement: engine %.2f us, PostgreSQL %.2f us; ratio %.2f\n",
                engine->second.serverMicros, peer->second.serverMicros,
                engine->second.serverMicros / peer->second.serverMicros);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::SampleSides sides("statement_roundtrip", {kDatabase, "k", kKeys, true}, "setup", false);
    if (!sides.made())
        return 1;
    g_engineReady = sides.engineReady();
    g_enginePid = sides.enginePid();
#ifdef TSN_BENCH_LIBPQ
    g_pg = sides.pg();
#endif
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    printServerShares();
    benchmark::Shutdown();
    return 0;
}
