// Round trips and client CPU per statement: a prepared singleton SELECT by key (three columns of one row
// of a 10,000-row keyed table into host variables) executed many times, over loopback TCP to the engine
// over the pipe transport to the local engine the pipe driver starts, and over the engine's stream pipe;
// beside them libpq's
// PQexecPrepared of the same query on a private PostgreSQL cluster over loopback TCP (text parameter and
// text results, the CHAR copied, the numeric by strtod, the date's text copied).
//
// Each reports wall time per statement, the client's own CPU time per statement (getrusage of this
// process; the engines and the server are other processes), and per statement the client's sends,
// receives and turns (a send after a receive: one per request that waits for its reply), counted at the
// C library's socket and pipe calls (support/io_counter.cpp).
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
#include "support/engine_run.h"
#include "support/sample_rows.h"
#include "support/sample_sides.h"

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
#endif

void printSummary()
{
    std::printf("\nPer statement (client CPU of this process only):\n");
    std::printf("  %-14s %10s %14s %10s %8s %9s %7s\n", "", "wall us", "client CPU us", "kernel us", "sends",
                "receives", "turns");
    for (const auto &[name, f] : g_figures)
        std::printf("  %-14s %10.2f %14.2f %10.2f %8.2f %9.2f %7.2f\n", name.c_str(), f.wallMicros, f.cpuMicros,
                    f.systemMicros, f.sends, f.receives, f.turns);
    const auto libpq = g_figures.find("libpq, TCP");
    if (libpq == g_figures.end())
        return;
    for (const char *side : {"engine, TCP", "engine, pipe", "engine, stream"})
        if (const auto engine = g_figures.find(side); engine != g_figures.end())
            std::printf("Ratio of client CPU per statement, %s / libpq: %.2f\n", side,
                        engine->second.cpuMicros / libpq->second.cpuMicros);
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
