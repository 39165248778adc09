// Reading 1,000,000 rows of a typical row (INTEGER, CHAR(20), DECIMAL(10,2), DATE) through the C++ object
// interface, ITQuery::ExecForIteration and NextRow, taking each column's value (the integer as a long, the
// text as an ITString, the decimal as its dec_t, the date as its day number); beside it, in the same run,
// the runtime's own fetch of the same rows into host variables (what the object layer sits on), and libpq
// reading the same rows from a private PostgreSQL cluster through a binary server cursor, FETCH n with n
// the rows the runtime carried per round trip, converted into the same host types (support/pg_binary.h).
// The summary gives each side's client CPU per row (getrusage of this process) and the ratios: the object
// layer over the runtime's fetch (the aim: at most 2) and over libpq.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decimal.h"
#include "it.h"
#include "support/objif_facet.h"
#include "support/sample_fetch.h"
#include "support/sample_rows.h"

namespace {

const int g_rows = bench::sampleRowCount(1000000, 100000000);
const long long g_keySum = bench::keySumOf(g_rows);

constexpr const char *kDatabase = "objifdb";
bench::FigureTable g_figures;
double g_rowsPerTurn = 0;
// The two sides, as the program's run found them.
bench::SideHandles g_sides;

using bench::facet;
using bench::RunClock;

// The runtime's own fetch on a connection of its own: a cursor read to its end into host variables.
void BM_RuntimeFetch(benchmark::State &state)
{
    if (!g_sides.engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    if (bench::engineConnect(std::string(kDatabase) + "@" + std::getenv("TESSARANSERVER"), "runtime") != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    RunClock clock;
    const bench::FetchTally tally = bench::runtimeFetch(state, "objif_rows", g_rows, clock);
    if (tally.turns > 0 && tally.rows > 0)
        g_rowsPerTurn = tally.rowsPerTurn();
    bench::engineDisconnect("runtime");
    clock.report(state, tally.rows, "runtime fetch", g_figures);
}
BENCHMARK(BM_RuntimeFetch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The object interface: every row a value object, each column's value taken from it.
void BM_ObjectInterfaceFetch(benchmark::State &state)
{
    if (!g_sides.engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    ITConnection conn(ITDBInfo(kDatabase, ITString::Null, ITString::Null, ITString::Null));
    if (conn.IsOpen() == 0) {
        state.SkipWithError("cannot open the connection");
        return;
    }
    ITQuery query(conn);
    RunClock clock;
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
    clock.report(state, rows, "object interface", g_figures);
}
BENCHMARK(BM_ObjectInterfaceFetch)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TSN_BENCH_LIBPQ
// A binary server cursor read by FETCH n, n the rows the runtime carried per round trip in this run.
void BM_LibpqBinaryCursor(benchmark::State &state)
{
    if (g_sides.pg == nullptr || PQstatus(g_sides.pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running");
        return;
    }
    const long perFetch = g_rowsPerTurn > 0 ? std::lround(g_rowsPerTurn) : 120;
    RunClock clock;
    const bench::FetchTally tally = bench::pgBinaryCursorFetch(state, g_sides.pg, perFetch, g_rows, clock);
    clock.report(state, tally.rows, "libpq binary cursor", g_figures);
}
BENCHMARK(BM_LibpqBinaryCursor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per row (this process only):\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-24s %7.3f us/row\n", name.c_str(), figures.cpuMicrosPerRow);
    if (g_rowsPerTurn > 0)
        std::printf("  runtime: %.1f rows per round trip\n", g_rowsPerTurn);
    std::printf("Ratios of client CPU per row (lower is better; the object interface aims at 2 or less over the "
                "runtime):\n");
    bench::printRatios(g_figures, {{"object interface", "runtime fetch"},
                                   {"object interface", "libpq binary cursor"},
                                   {"runtime fetch", "libpq binary cursor"}});
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBesideSampleSides(
        argc, argv, "objif_fetch", {kDatabase, "t", g_rows, false}, "objif_setup", false, g_sides, printSummary);
}
