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
// loopback TCP and over a pair of pipes: one send and one receive per turn, nothing else.
//
// Each reports wall time per statement, the client's own CPU time per statement (getrusage of this
// process; the engines, the server and the echoing process are other processes), and per statement the
// client's sends, receives and turns (a send after a receive: one per request that waits for its reply),
// counted at the C library's socket and pipe calls (support/io_counter.cpp).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct Figures {
    double wallMicros = 0;
    double cpuMicros = 0;
    double systemMicros = 0;
    double sends = 0;
    double receives = 0;
    double turns = 0;
};
std::map<std::string, Figures> g_figures;

bool g_engineReady = false;
#ifdef TSN_BENCH_LIBPQ
PGconn *g_pg = nullptr;
#endif

// Wall time, client CPU time and socket calls around the timed loop of one benchmark.
class StatementClock {
public:
    StatementClock()
        : wallStart_(std::chrono::steady_clock::now()), cpuStart_(bench::processCpuSeconds()),
          systemStart_(bench::processSystemSeconds()), ioStart_(bench::ioCounts())
    {
    }
    void report(benchmark::State &state, const std::string &key) const
    {
        const double statements = static_cast<double>(state.iterations());
        if (statements <= 0)
            return;
        const bench::IoCounts io = bench::ioCounts();
        Figures figures;
        figures.wallMicros =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count() * 1e6 / statements;
        figures.cpuMicros = (bench::processCpuSeconds() - cpuStart_) * 1e6 / statements;
        figures.systemMicros = (bench::processSystemSeconds() - systemStart_) * 1e6 / statements;
        figures.sends = static_cast<double>(io.sends - ioStart_.sends) / statements;
        figures.receives = static_cast<double>(io.receives - ioStart_.receives) / statements;
        figures.turns = static_cast<double>(io.turns - ioStart_.turns) / statements;
        state.counters["client_cpu_us"] = figures.cpuMicros;
        state.counters["of_it_system_us"] = figures.systemMicros;
        state.counters["sends"] = figures.sends;
        state.counters["receives"] = figures.receives;
        state.counters["turns"] = figures.turns;
        g_figures[key] = figures;
    }

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_;
    double systemStart_;
    bench::IoCounts ioStart_;
};

sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

// The prepared SELECT on a connection of its own to server, executed once per iteration.
void engineRoundTrips(benchmark::State &state, const char *server, const std::string &key)
{
    if (!g_engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    const std::string connection = std::string("rt_") + server;
    if (bench::engineConnect(std::string(kDatabase) + "@" + server, connection) != 0) {
        state.SkipWithError(("CONNECT failed: " + std::to_string(sqlca.sqlcode)).c_str());
        return;
    }
    sqcursor *prepared = sqli_prep(0, "by_key", " select c , d , dt from k where i = ?", nullptr, nullptr, -1, 0, 0);
    if (prepared == nullptr || sqlca.sqlcode != 0) {
        state.SkipWithError(("PREPARE failed: " + std::to_string(sqlca.sqlcode)).c_str());
        bench::engineDisconnect(connection);
        return;
    }
    int32_t wanted = 0;
    char name[21];
    dec_t amount{};
    int32_t day = 0;
    sqlvar_struct inputItems[] = {hostVariable(CTYPE_INT, &wanted, sizeof wanted)};
    sqlvar_struct outputItems[] = {hostVariable(CTYPE_CHAR, name, sizeof name),
                                   hostVariable(CTYPE_DECIMAL, &amount, sizeof amount),
                                   hostVariable(CTYPE_DATE, &day, sizeof day)};
    sqlda inputs{};
    inputs.sqld = 1;
    inputs.sqlvar = inputItems;
    sqlda outputs{};
    outputs.sqld = 3;
    outputs.sqlvar = outputItems;

    // One statement before timing, to see that the row is the key's.
    wanted = keyOf(0);
    const std::string expected = "row " + std::to_string(wanted);
    if (sqli_exec(0, prepared, &inputs, nullptr, nullptr, &outputs, nullptr, 0) != 0
        || std::strncmp(name, expected.c_str(), expected.size()) != 0) {
        state.SkipWithError(("the SELECT did not give the key's row: " + std::to_string(sqlca.sqlcode)).c_str());
    } else {
        int64_t n = 0;
        int32_t failure = 0;
        const StatementClock clock;
        for (auto _ : state) {
            wanted = keyOf(++n);
            if (sqli_exec(0, prepared, &inputs, nullptr, nullptr, &outputs, nullptr, 0) != 0) {
                failure = sqlca.sqlcode;
                break;
            }
            benchmark::DoNotOptimize(amount);
        }
        if (failure != 0)
            state.SkipWithError(("EXECUTE failed: " + std::to_string(failure)).c_str());
        else
            clock.report(state, key);
    }
    sqli_curs_free(0, prepared);
    bench::engineDisconnect(connection);
}

void BM_EnginePreparedSelectTcp(benchmark::State &state)
{
    engineRoundTrips(state, bench::kTcpServer, "engine, TCP");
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

// The binary form of the query prepared once on the connection; false (and the benchmark skipped) when
// PostgreSQL is not there or refuses it.
bool pgBinaryPrepared(benchmark::State &state)
{
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running or its table was not made");
        return false;
    }
    static bool prepared = false;
    if (!prepared) {
        const Oid int4Type = 23;
        PGresult *result = PQprepare(g_pg, "by_key_binary", "select c, d, dt from k where i = $1", 1, &int4Type);
        prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!prepared)
            state.SkipWithError(PQerrorMessage(g_pg));
    }
    return prepared;
}

// The key as a binary int4 parameter.
struct BinaryKey {
    uint32_t network = 0;
    const char *values[1] = {reinterpret_cast<const char *>(&network)};
    const int lengths[1] = {4};
    const int formats[1] = {1};
    void set(int32_t key) { network = __builtin_bswap32(static_cast<uint32_t>(key)); }
};

void BM_LibpqExecPreparedBinary(benchmark::State &state)
{
    if (!pgBinaryPrepared(state))
        return;
    BinaryKey key;
    bench::PgHostRow row;
    int64_t n = 0;
    bool failed = false;
    const StatementClock clock;
    for (auto _ : state) {
        key.set(keyOf(++n));
        PGresult *result = PQexecPrepared(g_pg, "by_key_binary", 1, key.values, key.lengths, key.formats, 1);
        failed = PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1
                 || !bench::pgHostRow(result, 0, false, row);
        PQclear(result);
        if (failed)
            break;
        benchmark::DoNotOptimize(row);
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
    const StatementClock clock;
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

// A second process of this program that echoes 8-byte messages from in to out until in ends.
class Echo {
public:
    Echo(int in, int out, int closeInChild)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (closeInChild >= 0)
                close(closeInChild);
            char message[8];
            while (readAll(in, message) && write(out, message, sizeof message) == sizeof message) {
            }
            _exit(0);
        }
    }
    ~Echo()
    {
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    Echo(const Echo &) = delete;
    Echo &operator=(const Echo &) = delete;
    bool started() const { return pid_ > 0; }

    static bool readAll(int fd, char (&message)[8])
    {
        size_t got = 0;
        while (got < sizeof message) {
            const ssize_t n = read(fd, message + got, sizeof message - got);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    pid_t pid_ = -1;
};

// Ping-pong of 8 bytes: written to out, the echo read from in, once per iteration.
void pingPong(benchmark::State &state, int out, int in, const std::string &key)
{
    char message[8] = {'p', 'i', 'n', 'g', 0, 0, 0, 0};
    bool failed = false;
    const StatementClock clock;
    for (auto _ : state) {
        if (write(out, message, sizeof message) != sizeof message || !Echo::readAll(in, message)) {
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
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        state.SkipWithError("no loopback listener");
        if (listener >= 0)
            close(listener);
        return;
    }
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server =
        connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? accept(listener, nullptr, nullptr) : -1;
    close(listener);
    if (server < 0) {
        state.SkipWithError("no loopback connection");
        close(client);
        return;
    }
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
        const Echo echo(server, server, client);
        close(server);
        if (echo.started())
            pingPong(state, client, client, "ping-pong, TCP");
        else
            state.SkipWithError("fork failed");
        close(client);
    }
}
BENCHMARK(BM_PingPongTcp)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PingPongPipe(benchmark::State &state)
{
    int toEcho[2];
    int fromEcho[2];
    if (pipe(toEcho) != 0)
        return state.SkipWithError("no pipe");
    if (pipe(fromEcho) != 0) {
        close(toEcho[0]);
        close(toEcho[1]);
        return state.SkipWithError("no pipe");
    }
    {
        // The echo keeps its ends; the write end of toEcho must close in it so that it sees the end.
        const Echo echo(toEcho[0], fromEcho[1], toEcho[1]);
        close(toEcho[0]);
        close(fromEcho[1]);
        if (echo.started())
            pingPong(state, toEcho[1], fromEcho[0], "ping-pong, pipe");
        else
            state.SkipWithError("fork failed");
        close(toEcho[1]);
        close(fromEcho[0]);
    }
}
BENCHMARK(BM_PingPongPipe)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void printSummary()
{
    std::printf("\nPer statement (client CPU of this process only):\n");
    std::printf("  %-21s %10s %14s %10s %8s %9s %7s\n", "", "wall us", "client CPU us", "kernel us", "sends",
                "receives", "turns");
    for (const auto &[name, f] : g_figures)
        std::printf("  %-21s %10.2f %14.2f %10.2f %8.2f %9.2f %7.2f\n", name.c_str(), f.wallMicros, f.cpuMicros,
                    f.systemMicros, f.sends, f.receives, f.turns);
    // Engine run and peer; the binary libpq form and the ping-pong of the same transport are the ones the
    // client is judged against.
    static const char *const kRatios[][2] = {
        {"engine, TCP", "libpq, binary"},     {"engine, TCP", "ping-pong, TCP"},
        {"engine, pipe", "ping-pong, pipe"},  {"engine, stream", "ping-pong, pipe"},
        {"engine, shared memory", "ping-pong, pipe"},
        {"engine, TCP", "libpq, TCP"},        {"engine, TCP", "libpq, pipeline"},
        {"libpq, binary", "ping-pong, TCP"},
    };
    std::printf("Ratios of client CPU per statement (lower is better):\n");
    for (const auto &pair : kRatios) {
        const auto ours = g_figures.find(pair[0]);
        const auto peer = g_figures.find(pair[1]);
        if (ours != g_figures.end() && peer != g_figures.end())
            std::printf("  %-21s / %-16s %.2f\n", pair[0], pair[1], ours->second.cpuMicros / peer->second.cpuMicros);
    }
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
#ifdef TSN_BENCH_LIBPQ
    g_pg = sides.pg();
#endif
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
