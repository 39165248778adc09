// Fetching 1,000,000 rows of a typical row (INTEGER, CHAR(20), DECIMAL(10,2), DATE) through a cursor into
// host variables, from the stand-in engine over loopback TCP; beside it, in the same run, libpq fetching
// the same rows (int, char(20), numeric(10,2), date) from a private PostgreSQL cluster on loopback TCP.
// Each side reports rows per second (wall time) and the client's own CPU time per row (getrusage of this
// process: the engine and the PostgreSQL server run in processes of their own). The closing summary gives
// the ratios of client CPU per row, engine client over each libpq run.
//
// The engine side fetches into an int, a char[21], a dec_t and a day number, with the default fetch
// buffer and with the largest one, and counts its round trips (turns) per row.
//
// The fair peers take binary results and convert them into the same host types (support/pg_binary.h):
// a server cursor read by FETCH n, n being the rows the engine side carried per round trip at the same
// buffer size in this run; the full binary result (PQexecParams); binary single-row mode.
//
// Beside them, libpq's text results (libpq's usual path), as one full result (PQexec) and in single-row
// mode, converted the way a C program would: the integer by strtol, the CHAR copied, the numeric by
// strtod, the date's text copied; a last libpq run only looks at each value (PQgetvalue, PQgetlength),
// the least any libpq program does. Text results mostly measure page faults of the big result and parse
// the numeric into a double: they are not the peer the ratios are judged against.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
#include "support/sample_sides.h"
#ifdef TSN_BENCH_LIBPQ
#include "support/pg_binary.h"
#endif

namespace {

// The rows of the table: 1,000,000, or TSN_BENCH_ROWS (a smaller table for a run under callgrind).
int g_rows = 1000000;
long long g_keySum = static_cast<long long>(g_rows) * (g_rows + 1) / 2;

void takeRowCount()
{
    const char *wanted = std::getenv("TSN_BENCH_ROWS");
    const long rows = wanted != nullptr ? std::strtol(wanted, nullptr, 10) : 0;
    if (rows <= 0 || rows > 100000000)
        return;
    g_rows = static_cast<int>(rows);
    g_keySum = static_cast<long long>(g_rows) * (g_rows + 1) / 2;
}

// What each benchmark measured in its last run, for the summary.
struct Figures {
    double rowsPerSecond = 0;
    double cpuMicrosPerRow = 0;
    double systemMicrosPerRow = 0;
};
std::map<std::string, Figures> g_figures;
// Rows per round trip of the engine's fetch, by fetch buffer size, as measured in this run.
std::map<int64_t, double> g_rowsPerTurn;

bool g_engineReady = false;
#ifdef TSN_BENCH_LIBPQ
PGconn *g_pg = nullptr;
#endif

// Wall and client CPU time of a whole benchmark, turned into its counters and figures.
class RunClock {
public:
    void start()
    {
        wallStart_ = std::chrono::steady_clock::now();
        cpuStart_ = bench::processCpuSeconds();
        systemStart_ = bench::processSystemSeconds();
    }
    void stop()
    {
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
        cpu_ += bench::processCpuSeconds() - cpuStart_;
        system_ += bench::processSystemSeconds() - systemStart_;
    }
    void report(benchmark::State &state, long long rows, const std::string &key) const
    {
        if (rows <= 0)
            return;
        const Figures figures{static_cast<double>(rows) / wall_, cpu_ * 1e6 / static_cast<double>(rows),
                              system_ * 1e6 / static_cast<double>(rows)};
        state.SetItemsProcessed(rows);
        state.counters["client_cpu_us_per_row"] = figures.cpuMicrosPerRow;
        state.counters["of_it_system_us"] = figures.systemMicrosPerRow;
        g_figures[key] = figures;
    }

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
    double systemStart_ = 0;
    double wall_ = 0;
    double cpu_ = 0;
    double system_ = 0;
};

sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

// The engine: a cursor over the table, opened, fetched to its end and closed in each iteration.
void BM_EngineFetchTcp(benchmark::State &state)
{
    if (!g_engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    const int16_t savedBuffer = FetBufSize;
    FetBufSize = static_cast<int16_t>(state.range(0));
    sqcursor *cursor = sqli_curs_locate(0, "fetch_rows", SQLI_LOCATE_CURSOR);
    char text[] = " select i , c , d , dt from t";
    char *texts[] = {text, nullptr};
    if (cursor == nullptr
        || sqli_curs_decl_stat(0, cursor, "fetch_rows", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) < 0) {
        state.SkipWithError("DECLARE failed");
        FetBufSize = savedBuffer;
        return;
    }
    int32_t key = 0;
    char name[21];
    dec_t amount{};
    int32_t day = 0;
    sqlvar_struct outputs[] = {hostVariable(CTYPE_INT, &key, sizeof key), hostVariable(CTYPE_CHAR, name, sizeof name),
                               hostVariable(CTYPE_DECIMAL, &amount, sizeof amount),
                               hostVariable(CTYPE_DATE, &day, sizeof day)};
    RunClock clock;
    long long rows = 0;
    const bench::IoCounts ioStart = bench::ioCounts();
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0);
        while (_iqnftch(cursor, 0, nullptr, 4, outputs, SQLI_FETCH_NEXT, 0, 0) == 0) {
            keySum += key;
            ++fetched;
        }
        const int32_t end = sqlca.sqlcode;
        sqli_curs_close(0, cursor);
        clock.stop();
        benchmark::DoNotOptimize(amount);
        benchmark::DoNotOptimize(day);
        if (end != 100 || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError(("fetch ended with " + std::to_string(end) + " after " + std::to_string(fetched)
                                 + " rows")
                                    .c_str());
            break;
        }
        rows += fetched;
    }
    sqli_curs_free(0, cursor);
    FetBufSize = savedBuffer;
    const uint64_t turns = bench::ioCounts().turns - ioStart.turns;
    if (turns > 0 && rows > 0) {
        g_rowsPerTurn[state.range(0)] = static_cast<double>(rows) / static_cast<double>(turns);
        state.counters["rows_per_turn"] = g_rowsPerTurn[state.range(0)];
    }
    clock.report(state, rows, "engine, TCP, fetch buffer " + std::to_string(state.range(0)));
}
BENCHMARK(BM_EngineFetchTcp)->ArgName("fetbufsize")->Arg(4096)->Arg(32767)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

#ifdef TSN_BENCH_LIBPQ
constexpr const char *kPgSelect = "select i, c, d, dt from t";

// The row's values out of a text result, converted as a C program would.
struct PgRow {
    long key = 0;
    char name[21] = {};
    double amount = 0;
    char day[11] = {};
};

void copyText(char *into, size_t room, const PGresult *result, int row, int column)
{
    const size_t length = std::min(static_cast<size_t>(PQgetlength(result, row, column)), room - 1);
    std::memcpy(into, PQgetvalue(result, row, column), length);
    into[length] = '\0';
}

long long convertRows(const PGresult *result, PgRow &row)
{
    long long keySum = 0;
    const int count = PQntuples(result);
    for (int r = 0; r < count; ++r) {
        row.key = std::strtol(PQgetvalue(result, r, 0), nullptr, 10);
        copyText(row.name, sizeof row.name, result, r, 1);
        row.amount = std::strtod(PQgetvalue(result, r, 2), nullptr);
        copyText(row.day, sizeof row.day, result, r, 3);
        keySum += row.key;
        benchmark::DoNotOptimize(row);
    }
    return keySum;
}

bool pgReady(benchmark::State &state)
{
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running or its table was not made");
        return false;
    }
    return true;
}

// The query as one full result (PQexec) in each iteration, timed with what use does with it; use tells
// whether the result's rows were the table's.
template <typename Use>
void fetchFullResult(benchmark::State &state, const std::string &key, Use use)
{
    if (!pgReady(state))
        return;
    RunClock clock;
    long long rows = 0;
    for (auto _ : state) {
        clock.start();
        PGresult *result = PQexec(g_pg, kPgSelect);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == g_rows && use(result);
        PQclear(result);
        clock.stop();
        if (!ok) {
            state.SkipWithError("the full result did not hold the rows");
            break;
        }
        rows += g_rows;
    }
    clock.report(state, rows, key);
}

void BM_LibpqFetchFullResult(benchmark::State &state)
{
    PgRow row;
    fetchFullResult(state, "libpq, full result",
                    [&row](const PGresult *result) { return convertRows(result, row) == g_keySum; });
}
BENCHMARK(BM_LibpqFetchFullResult)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LibpqFetchSingleRow(benchmark::State &state)
{
    if (!pgReady(state))
        return;
    RunClock clock;
    long long rows = 0;
    PgRow row;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        bool ok = PQsendQuery(g_pg, kPgSelect) == 1 && PQsetSingleRowMode(g_pg) == 1;
        while (PGresult *result = PQgetResult(g_pg)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                keySum += convertRows(result, row);
                ++fetched;
            } else if (status != PGRES_TUPLES_OK) {
                ok = false;
            }
            PQclear(result);
        }
        clock.stop();
        if (!ok || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("single-row mode did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    clock.report(state, rows, "libpq, single-row mode");
}
BENCHMARK(BM_LibpqFetchSingleRow)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The least a libpq program does: the full result, each value looked at, nothing converted.
void BM_LibpqFetchFullResultUnconverted(benchmark::State &state)
{
    fetchFullResult(state, "libpq, full result unconverted", [](const PGresult *result) {
        size_t bytes = 0;
        for (int r = 0; r < g_rows; ++r)
            for (int column = 0; column < 4; ++column) {
                benchmark::DoNotOptimize(PQgetvalue(result, r, column));
                bytes += static_cast<size_t>(PQgetlength(result, r, column));
            }
        benchmark::DoNotOptimize(bytes);
        return true;
    });
}
BENCHMARK(BM_LibpqFetchFullResultUnconverted)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The binary rows of result converted into host variables; the sum of their keys, or -1 when a value did
// not convert.
long long convertBinaryRows(const PGresult *result, bench::PgHostRow &row)
{
    long long keySum = 0;
    const int count = PQntuples(result);
    for (int r = 0; r < count; ++r) {
        if (!bench::pgHostRow(result, r, true, row))
            return -1;
        keySum += row.key;
        benchmark::DoNotOptimize(row);
    }
    return keySum;
}

bool pgCommand(const char *text)
{
    PGresult *result = PQexec(g_pg, text);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

// A binary server cursor read by FETCH n with n the rows the engine carried per round trip at the same
// fetch buffer size (its figure in this run, or the size's usual figure when the engine did not run).
void BM_LibpqFetchBinaryCursor(benchmark::State &state)
{
    if (!pgReady(state))
        return;
    const auto measured = g_rowsPerTurn.find(state.range(0));
    const long perFetch = measured != g_rowsPerTurn.end() ? std::lround(measured->second)
                                                          : (state.range(0) <= 4096 ? 120 : 1000);
    const std::string fetch = "fetch " + std::to_string(perFetch) + " from rows_cursor";
    const std::string declare = std::string("declare rows_cursor binary cursor for ") + kPgSelect;
    RunClock clock;
    long long rows = 0;
    bench::PgHostRow row;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        bool ok = pgCommand("begin") && pgCommand(declare.c_str());
        while (ok) {
            PGresult *result = PQexecParams(g_pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
            const int count = PQntuples(result);
            const long long sum = PQresultStatus(result) == PGRES_TUPLES_OK ? convertBinaryRows(result, row) : -1;
            PQclear(result);
            ok = sum >= 0;
            keySum += sum;
            fetched += count;
            if (count == 0)
                break;
        }
        ok = pgCommand("close rows_cursor") && pgCommand("commit") && ok;
        clock.stop();
        if (!ok || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("the binary cursor did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    state.counters["rows_per_fetch"] = static_cast<double>(perFetch);
    clock.report(state, rows, "libpq, binary cursor, buffer " + std::to_string(state.range(0)));
}
BENCHMARK(BM_LibpqFetchBinaryCursor)->ArgName("fetbufsize")->Arg(4096)->Arg(32767)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

void BM_LibpqFetchBinaryFullResult(benchmark::State &state)
{
    if (!pgReady(state))
        return;
    RunClock clock;
    long long rows = 0;
    bench::PgHostRow row;
    for (auto _ : state) {
        clock.start();
        PGresult *result = PQexecParams(g_pg, kPgSelect, 0, nullptr, nullptr, nullptr, nullptr, 1);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == g_rows
                        && convertBinaryRows(result, row) == g_keySum;
        PQclear(result);
        clock.stop();
        if (!ok) {
            state.SkipWithError("the binary full result did not hold the rows");
            break;
        }
        rows += g_rows;
    }
    clock.report(state, rows, "libpq, binary full result");
}
BENCHMARK(BM_LibpqFetchBinaryFullResult)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LibpqFetchBinarySingleRow(benchmark::State &state)
{
    if (!pgReady(state))
        return;
    RunClock clock;
    long long rows = 0;
    bench::PgHostRow row;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        bool ok = PQsendQueryParams(g_pg, kPgSelect, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1
                  && PQsetSingleRowMode(g_pg) == 1;
        while (PGresult *result = PQgetResult(g_pg)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                const long long sum = convertBinaryRows(result, row);
                ok = ok && sum >= 0;
                keySum += sum;
                ++fetched;
            } else if (status != PGRES_TUPLES_OK) {
                ok = false;
            }
            PQclear(result);
        }
        clock.stop();
        if (!ok || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("binary single-row mode did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    clock.report(state, rows, "libpq, binary single-row mode");
}
BENCHMARK(BM_LibpqFetchBinarySingleRow)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per row (this process only; of it in the kernel) and rows per second:\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-40s %10.0f rows/s  %7.3f us/row  (kernel %.3f)\n", name.c_str(), figures.rowsPerSecond,
                    figures.cpuMicrosPerRow, figures.systemMicrosPerRow);
    for (const auto &[buffer, rowsPerTurn] : g_rowsPerTurn)
        std::printf("  engine, fetch buffer %-6lld %.1f rows per round trip\n", static_cast<long long>(buffer),
                    rowsPerTurn);
    // Engine run and peer, by key; the first pairs are the ones the client is judged against.
    static const char *const kRatios[][2] = {
        {"engine, TCP, fetch buffer 4096", "libpq, binary cursor, buffer 4096"},
        {"engine, TCP, fetch buffer 32767", "libpq, binary cursor, buffer 32767"},
        {"engine, TCP, fetch buffer 4096", "libpq, binary single-row mode"},
        {"engine, TCP, fetch buffer 32767", "libpq, binary full result"},
        {"engine, TCP, fetch buffer 4096", "libpq, full result"},
        {"engine, TCP, fetch buffer 32767", "libpq, full result"},
        {"engine, TCP, fetch buffer 4096", "libpq, full result unconverted"},
        {"engine, TCP, fetch buffer 4096", "libpq, single-row mode"},
    };
    std::printf("Ratios of client CPU per row (ours / peer, lower is better):\n");
    for (const auto &pair : kRatios) {
        const auto ours = g_figures.find(pair[0]);
        const auto peer = g_figures.find(pair[1]);
        if (ours == g_figures.end() || peer == g_figures.end())
            continue;
        std::printf("  %-32s / %-36s %.2f\n", pair[0], pair[1],
                    ours->second.cpuMicrosPerRow / peer->second.cpuMicrosPerRow);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    takeRowCount();
    const bench::SampleSides sides("fetch_rows", {"fetchdb", "t", g_rows, false}, "tcp", true);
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
