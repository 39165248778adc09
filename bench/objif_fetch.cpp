// Reading 1,000,000 rows of a typical row (INTEGER, CHAR(20), DECIMAL(10,2), DATE) through the C++ object
// interface, ITQuery::ExecForIteration and NextRow, taking each column's value (the integer as a long, the
// text as an ITString, the decimal as its dec_t, the date as its day number); beside it, in the same run,
// the runtime's own fetch of the same rows into host variables (what the object layer sits on), and libpq
// reading the same rows from a private PostgreSQL cluster through a binary server cursor, FETCH n with n
// the rows the runtime carried per round trip, converted into the same host types (support/pg_binary.h).
// The summary gives each side's client CPU per row (getrusage of this process) and the ratios: the object
// layer over the runtime's fetch (the aim: at most 2) and over libpq.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "decimal.h"
#include "it.h"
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

constexpr const char *kDatabase = "objifdb";
std::map<std::string, double> g_cpuMicrosPerRow;
double g_rowsPerTurn = 0;
bool g_engineReady = false;
#ifdef TSN_BENCH_LIBPQ
PGconn *g_pg = nullptr;
#endif

// Client CPU of the timed parts, reported per row.
class CpuClock {
public:
    void start() { start_ = bench::processCpuSeconds(); }
    void stop() { cpu_ += bench::processCpuSeconds() - start_; }
    void report(benchmark::State &state, long long rows, const char *key) const
    {
        if (rows <= 0)
            return;
        state.SetItemsProcessed(rows);
        const double perRow = cpu_ * 1e6 / static_cast<double>(rows);
        state.counters["client_cpu_us_per_row"] = perRow;
        g_cpuMicrosPerRow[key] = perRow;
    }

private:
    double start_ = 0;
    double cpu_ = 0;
};

sqlvar_struct hostVariable(int ctype, void *data, int length)
{
    sqlvar_struct item{};
    item.sqltype = static_cast<int16_t>(ctype);
    item.sqllen = length;
    item.sqldata = static_cast<char *>(data);
    return item;
}

// The runtime's own fetch on a connection of its own: a cursor read to its end into host variables.
void BM_RuntimeFetch(benchmark::State &state)
{
    if (!g_engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    if (bench::engineConnect(std::string(kDatabase) + "@" + std::getenv("TESSARANSERVER"), "runtime") != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    sqcursor *cursor = sqli_curs_locate(0, "objif_rows", SQLI_LOCATE_CURSOR);
    char text[] = " select i , c , d , dt from t";
    char *texts[] = {text, nullptr};
    if (cursor == nullptr
        || sqli_curs_decl_stat(0, cursor, "objif_rows", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) < 0) {
        state.SkipWithError("DECLARE failed");
        bench::engineDisconnect("runtime");
        return;
    }
    int32_t key = 0;
    char name[21];
    dec_t amount{};
    int32_t day = 0;
    sqlvar_struct outputs[] = {hostVariable(CTYPE_INT, &key, sizeof key), hostVariable(CTYPE_CHAR, name, sizeof name),
                               hostVariable(CTYPE_DECIMAL, &amount, sizeof amount),
                               hostVariable(CTYPE_DATE, &day, sizeof day)};
    CpuClock clock;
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
        sqli_curs_close(0, cursor);
        clock.stop();
        benchmark::DoNotOptimize(amount);
        benchmark::DoNotOptimize(day);
        if (fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("the runtime's fetch did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    sqli_curs_free(0, cursor);
    const uint64_t turns = bench::ioCounts().turns - ioStart.turns;
    if (turns > 0 && rows > 0)
        g_rowsPerTurn = static_cast<double>(rows) / static_cast<double>(turns);
    bench::engineDisconnect("runtime");
    clock.report(state, rows, "runtime fetch");
}
BENCHMARK(BM_RuntimeFetch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The value interface of T that v answers, with one reference (released by the caller).
template <class T>
T *facet(ITValue *v, unsigned long iid)
{
    void *found = nullptr;
    return v != nullptr && v->QueryInterface(iid, &found) == 1 ? static_cast<T *>(found) : nullptr;
}

// The object interface: every row a value object, each column's value taken from it.
void BM_ObjectInterfaceFetch(benchmark::State &state)
{
    if (!g_engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    ITConnection conn(ITDBInfo(kDatabase, ITString::Null, ITString::Null, ITString::Null));
    if (conn.IsOpen() == 0) {
        state.SkipWithError("cannot open the connection");
        return;
    }
    ITQuery query(conn);
    CpuClock clock;
    long long rows = 0;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        bool ok = query.ExecForIteration("select i, c, d, dt from t") == 1;
        while (ITRow *row = ok ? query.NextRow() : nullptr) {
            ITValue *i = row->Column(0);
            ITValue *c = row->Column(1);
            ITValue *d = row->Column(2);
            ITValue *dt = row->Column(3);
            ITConversions *key = facet<ITConversions>(i, ITConversionsIID);
            ITConversions *name = facet<ITConversions>(c, ITConversionsIID);
            ITDatum *amount = facet<ITDatum>(d, ITDatumIID);
            ITDatum *day = facet<ITDatum>(dt, ITDatumIID);
            long k = 0;
            ITString text;
            dec_t number{};
            int32_t dayNumber = 0;
            ok = key != nullptr && name != nullptr && amount != nullptr && day != nullptr && key->ConvertTo(k) == 1
                 && name->ConvertTo(text) == 1;
            if (ok) {
                std::memcpy(&number, amount->Data(), sizeof number);
                std::memcpy(&dayNumber, day->Data(), sizeof dayNumber);
            }
            benchmark::DoNotOptimize(number);
            benchmark::DoNotOptimize(dayNumber);
            benchmark::DoNotOptimize(text.Data());
            keySum += k;
            ++fetched;
            for (ITEssential *e : {static_cast<ITEssential *>(key), static_cast<ITEssential *>(name),
                                   static_cast<ITEssential *>(amount), static_cast<ITEssential *>(day),
                                   static_cast<ITEssential *>(i), static_cast<ITEssential *>(c),
                                   static_cast<ITEssential *>(d), static_cast<ITEssential *>(dt)}) {
                if (e != nullptr)
                    e->Release();
            }
            row->Release();
            if (!ok)
                query.Finish();
        }
        clock.stop();
        if (!ok || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("the object interface did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    clock.report(state, rows, "object interface");
}
BENCHMARK(BM_ObjectInterfaceFetch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TSN_BENCH_LIBPQ
bool pgCommand(const char *text)
{
    PGresult *result = PQexec(g_pg, text);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

// A binary server cursor read by FETCH n, n the rows the runtime carried per round trip in this run.
void BM_LibpqBinaryCursor(benchmark::State &state)
{
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running");
        return;
    }
    const long perFetch = g_rowsPerTurn > 0 ? std::lround(g_rowsPerTurn) : 120;
    const std::string fetch = "fetch " + std::to_string(perFetch) + " from rows_cursor";
    CpuClock clock;
    long long rows = 0;
    bench::PgHostRow row;
    for (auto _ : state) {
        clock.start();
        long long keySum = 0;
        long long fetched = 0;
        bool ok = pgCommand("begin") && pgCommand("declare rows_cursor binary cursor for select i, c, d, dt from t");
        while (ok) {
            PGresult *result = PQexecParams(g_pg, fetch.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
            const int count = PQresultStatus(result) == PGRES_TUPLES_OK ? PQntuples(result) : -1;
            for (int r = 0; r < count && ok; ++r) {
                ok = bench::pgHostRow(result, r, true, row);
                keySum += row.key;
                benchmark::DoNotOptimize(row);
            }
            PQclear(result);
            ok = ok && count >= 0;
            fetched += count > 0 ? count : 0;
            if (count <= 0)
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
    clock.report(state, rows, "libpq binary cursor");
}
BENCHMARK(BM_LibpqBinaryCursor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per row (this process only):\n");
    for (const auto &[name, perRow] : g_cpuMicrosPerRow)
        std::printf("  %-24s %7.3f us/row\n", name.c_str(), perRow);
    if (g_rowsPerTurn > 0)
        std::printf("  runtime: %.1f rows per round trip\n", g_rowsPerTurn);
    static const char *const kRatios[][2] = {
        {"object interface", "runtime fetch"},
        {"object interface", "libpq binary cursor"},
        {"runtime fetch", "libpq binary cursor"},
    };
    std::printf("Ratios of client CPU per row (lower is better; the object interface aims at 2 or less over the "
                "runtime):\n");
    for (const auto &pair : kRatios) {
        const auto ours = g_cpuMicrosPerRow.find(pair[0]);
        const auto peer = g_cpuMicrosPerRow.find(pair[1]);
        if (ours != g_cpuMicrosPerRow.end() && peer != g_cpuMicrosPerRow.end())
            std::printf("  %-18s / %-20s %.2f\n", pair[0], pair[1], ours->second / peer->second);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    takeRowCount();
    const bench::SampleSides sides("objif_fetch", {kDatabase, "t", g_rows, false}, "objif_setup", false);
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
