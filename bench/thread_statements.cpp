// Statements per second of the thread-safe runtime from 1, 2, 4 and 8 threads, each thread on its own
// connection to the engine over loopback TCP executing a prepared singleton SELECT by key (three columns
// of one row of a 10,000-row keyed table into host variables); beside it libpq, which is thread-safe per
// connection, doing the same from as many threads on a private PostgreSQL cluster (PQexecPrepared with a
// text parameter, one connection per thread). Both servers run one process per connection.
//
// It prints, per thread count, the statements per second of each side (wall time), each side's scaling
// (statements per second over its single-thread figure) and the ratio engine / libpq (above 1: the
// engine side does more), and the client's own CPU per statement (getrusage of this process). The engine
// side's statement costs client work and a server round trip; on a machine with fewer free cores than
// threads plus servers the figures mostly show the machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "sqlca.h"
#include "sqlconnect.h"
#include "sqlda.h"
#include "sqlhdr.h"
#include "sqltypes.h"
#include "support/engine_run.h"
#include "support/sample_rows.h"
#include "support/sample_sides.h"

namespace {

constexpr int kKeys = 10000;
constexpr const char *kDatabase = "threadsdb";
constexpr int kThreadCounts[] = {1, 2, 4, 8};

int32_t keyOf(int64_t n)
{
    return static_cast<int32_t>((n * 7919) % kKeys) + 1;
}

bench::SampleSides *g_sides = nullptr;

sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

// Each benchmark thread opens its own connection, prepares the SELECT on it and runs it per iteration.
void BM_EngineThreads(benchmark::State &state)
{
    if (g_sides == nullptr || !g_sides->engineReady()) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    const std::string connection = std::string("t").append(std::to_string(state.thread_index()));
    if (bench::engineConnect(std::string(kDatabase).append("@").append(bench::kTcpServer), connection) != 0) {
        state.SkipWithError(("CONNECT failed: " + std::to_string(sqlca.sqlcode)).c_str());
        return;
    }
    sqcursor *prepared = sqli_prep(0, "by_key", " select c , d , dt from k where i = ?", nullptr, nullptr, -1, 0, 0);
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
    int64_t n = state.thread_index() * 1000;
    int32_t failure = prepared == nullptr ? sqlca.sqlcode : 0;
    for (auto _ : state) {
        if (failure != 0)
            break;
        wanted = keyOf(++n);
        if (sqli_exec(0, prepared, &inputs, nullptr, nullptr, &outputs, nullptr, 0) != 0)
            failure = sqlca.sqlcode;
        benchmark::DoNotOptimize(amount);
    }
    if (failure != 0)
        state.SkipWithError(("PREPARE or EXECUTE failed: " + std::to_string(failure)).c_str());
    state.SetItemsProcessed(state.iterations());
    sqli_curs_free(0, prepared);
    bench::engineDisconnect(connection);
}

#ifdef TSN_BENCH_LIBPQ
std::string g_conninfo;

void BM_LibpqThreads(benchmark::State &state)
{
    if (g_sides == nullptr || g_sides->pg() == nullptr) {
        state.SkipWithError("PostgreSQL is not running or its table was not made");
        return;
    }
    PGconn *pg = PQconnectdb(g_conninfo.c_str());
    PGresult *made = PQprepare(pg, "by_key", "select c, d, dt from k where i = $1", 1, nullptr);
    bool failed = PQresultStatus(made) != PGRES_COMMAND_OK;
    PQclear(made);
    char name[21];
    double amount = 0;
    int64_t n = state.thread_index() * 1000;
    for (auto _ : state) {
        if (failed)
            break;
        char keyText[12];
        std::snprintf(keyText, sizeof keyText, "%d", keyOf(++n));
        const char *values[] = {keyText};
        PGresult *result = PQexecPrepared(pg, "by_key", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
            failed = true;
        } else {
            std::strncpy(name, PQgetvalue(result, 0, 0), sizeof name - 1);
            name[sizeof name - 1] = '\0';
            amount = std::strtod(PQgetvalue(result, 0, 1), nullptr);
        }
        PQclear(result);
        benchmark::DoNotOptimize(amount);
    }
    if (failed)
        state.SkipWithError(PQerrorMessage(pg));
    state.SetItemsProcessed(state.iterations());
    PQfinish(pg);
}
#endif

// The console table, and per benchmark and thread count the statements per second and the client CPU.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    struct Figure {
        double perSecond = 0;
        double cpuMicros = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.iterations <= 0 || run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end())
                continue;
            const std::string side = run.run_name.function_name;
            Figure &figure = figures_[side][static_cast<int>(run.threads)];
            if (rate->second.value > figure.perSecond) {
                figure.perSecond = rate->second.value;
                // CPU time over all threads of the run, per statement.
                figure.cpuMicros = run.cpu_accumulated_time * 1e6 / static_cast<double>(run.iterations);
            }
        }
    }

    void printSummary() const
    {
        const auto side = [this](const char *name) {
            const auto found = figures_.find(name);
            return found != figures_.end() ? found->second : std::map<int, Figure>{};
        };
        const std::map<int, Figure> engine = side("BM_EngineThreads");
        const std::map<int, Figure> libpq = side("BM_LibpqThreads");
        std::printf("\n%-8s %14s %8s %10s %14s %8s %10s %8s\n", "threads", "engine stmt/s", "scaling", "cpu us/st",
                    "libpq stmt/s", "scaling", "cpu us/st", "ratio");
        for (int threads : kThreadCounts) {
            const auto ours = engine.find(threads);
            const auto theirs = libpq.find(threads);
            const double oursRate = ours != engine.end() ? ours->second.perSecond : 0;
            const double theirsRate = theirs != libpq.end() ? theirs->second.perSecond : 0;
            const double oursBase = engine.count(1) != 0 ? engine.at(1).perSecond : 0;
            const double theirsBase = libpq.count(1) != 0 ? libpq.at(1).perSecond : 0;
            std::printf("%-8d %14.0f %8.2f %10.1f %14.0f %8.2f %10.1f %8.2f\n", threads, oursRate,
                        oursBase > 0 ? oursRate / oursBase : 0, ours != engine.end() ? ours->second.cpuMicros : 0,
                        theirsRate, theirsBase > 0 ? theirsRate / theirsBase : 0,
                        theirs != libpq.end() ? theirs->second.cpuMicros : 0,
                        theirsRate > 0 ? oursRate / theirsRate : 0);
        }
    }

private:
    std::map<std::string, std::map<int, Figure>> figures_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    bench::SampleSides sides("bench_thread_statements", {kDatabase, "k", kKeys, true}, "threads_setup", false);
    g_sides = &sides;
    for (int threads : kThreadCounts)
        benchmark::RegisterBenchmark("BM_EngineThreads", BM_EngineThreads)
            ->Threads(threads)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
#ifdef TSN_BENCH_LIBPQ
    if (sides.pg() != nullptr)
        g_conninfo = PQdb(sides.pg()) != nullptr
                         ? std::string("host=") + PQhost(sides.pg()) + " port=" + PQport(sides.pg()) +
                               " dbname=" + PQdb(sides.pg()) + " user=" + PQuser(sides.pg()) + " sslmode=disable"
                         : "";
    for (int threads : kThreadCounts)
        benchmark::RegisterBenchmark("BM_LibpqThreads", BM_LibpqThreads)
            ->Threads(threads)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    g_sides = nullptr;
    return 0;
}
