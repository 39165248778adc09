// A prepared INSERT of a typical row (INTEGER, VARCHAR(20), DECIMAL(10,2), DATE) run 100,000 times with
// changing parameters through the C++ object interface (ITStatement, each parameter a value object set
// through its conversions), beside libpq's PQexecPrepared with binary parameters doing the same inserts
// into a private PostgreSQL cluster, in the same run. Both sides commit each row on its own (the engine's
// database has no log; PostgreSQL runs in autocommit without waiting for its log to reach the disk, which
// costs the client nothing and would only stretch the run). The summary gives each side's client CPU per row
// (getrusage of this process) and the ratio.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "it.h"
#include "support/objif_facet.h"
#include "support/sample_fetch.h"

namespace {

const int g_rows = bench::sampleRowCount(100000, 10000000);
constexpr const char *kDatabase = "objifinsdb";
bench::FigureTable g_figures;
// The two sides, as the program's run found them.
bench::SideHandles g_sides;

using bench::facet;
using bench::RunClock;

void BM_ObjectInterfacePreparedInsert(benchmark::State &state)
{
    if (!g_sides.engineReady) {
        state.SkipWithError("the engine is not running");
        return;
    }
    ITConnection conn(ITDBInfo(kDatabase, ITString::Null, ITString::Null, ITString::Null));
    ITQuery query(conn);
    if (conn.IsOpen() == 0 || query.ExecForStatus("create table ins (i integer, t varchar(20), d decimal(10,2), dt date)") != 1) {
        state.SkipWithError("cannot open the connection or make the table");
        return;
    }
    ITStatement insert(conn);
    if (insert.Prepare("insert into ins values (?, ?, ?, ?)", 4) != 1) {
        state.SkipWithError("cannot prepare");
        return;
    }
    ITValue *params[4] = {insert.Param(0), insert.Param(1), insert.Param(2), insert.Param(3)};
    ITConversions *key = facet<ITConversions>(params[0], ITConversionsIID);
    ITConversions *name = facet<ITConversions>(params[1], ITConversionsIID);
    ITConversions *amount = facet<ITConversions>(params[2], ITConversionsIID);
    ITDatum *day = facet<ITDatum>(params[3], ITDatumIID);
    RunClock clock;
    long long rows = 0;
    for (auto _ : state) {
        bool ok = key != nullptr && name != nullptr && amount != nullptr && day != nullptr &&
                  query.ExecForStatus("delete from ins") == 1;
        clock.start();
        char text[24];
        for (int r = 1; r <= g_rows && ok; ++r) {
            std::snprintf(text, sizeof text, "name %d", r);
            int32_t dayNumber = 45000 + r % 1000;
            ok = key->ConvertFrom(r) == 1 && name->ConvertFrom(text) == 1 &&
                 amount->ConvertFrom(static_cast<double>(r % 100000) / 4) == 1 &&
                 day->SetData(&dayNumber, sizeof dayNumber, nullptr) == 1 && insert.Exec() == 1;
        }
        clock.stop();
        if (!ok) {
            state.SkipWithError("the object interface did not insert the rows");
            break;
        }
        rows += g_rows;
    }
    for (ITEssential *e : {static_cast<ITEssential *>(key), static_cast<ITEssential *>(name),
                           static_cast<ITEssential *>(amount), static_cast<ITEssential *>(day)}) {
        if (e != nullptr)
            e->Release();
    }
    for (ITValue *p : params) {
        if (p != nullptr)
            p->Release();
    }
    clock.report(state, rows, "object interface", g_figures);
}
BENCHMARK(BM_ObjectInterfacePreparedInsert)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TSN_BENCH_LIBPQ
using bench::pgCommand;

// PostgreSQL's binary NUMERIC of a value with two decimals (cents >= 0): base-10000 digits.
int numericOf(long cents, uint16_t *out)
{
    uint16_t digits[8];
    int n = 0;
    const long whole = cents / 100;
    const long fraction = cents % 100;
    for (long w = whole; w > 0; w /= 10000)
        digits[n++] = static_cast<uint16_t>(w % 10000);
    const int wholeDigits = n;
    for (int a = 0, b = n - 1; a < b; ++a, --b)
        std::swap(digits[a], digits[b]);
    digits[n++] = static_cast<uint16_t>(fraction * 100);
    out[0] = htons(static_cast<uint16_t>(n));
    out[1] = htons(static_cast<uint16_t>(wholeDigits - 1));
    out[2] = htons(0);
    out[3] = htons(2);
    for (int k = 0; k < n; ++k)
        out[4 + k] = htons(digits[k]);
    return (4 + n) * 2;
}

void BM_LibpqExecPreparedBinary(benchmark::State &state)
{
    if (g_sides.pg == nullptr || PQstatus(g_sides.pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running");
        return;
    }
    PGresult *prepared = nullptr;
    if (!pgCommand(g_sides.pg, "set synchronous_commit = off") ||
        !pgCommand(g_sides.pg, "create table ins (i integer, t varchar(20), d numeric(10,2), dt date)") ||
        PQresultStatus(prepared = PQprepare(g_sides.pg, "ins", "insert into ins values ($1, $2, $3, $4)", 4, nullptr)) !=
            PGRES_COMMAND_OK) {
        PQclear(prepared);
        state.SkipWithError("cannot make the table or prepare");
        return;
    }
    PQclear(prepared);
    RunClock clock;
    long long rows = 0;
    for (auto _ : state) {
        bool ok = pgCommand(g_sides.pg, "delete from ins");
        clock.start();
        char text[24];
        uint16_t numeric[16];
        for (int r = 1; r <= g_rows && ok; ++r) {
            const uint32_t key = htonl(static_cast<uint32_t>(r));
            const int textLength = std::snprintf(text, sizeof text, "name %d", r);
            const int numericLength = numericOf(static_cast<long>(r % 100000) * 25, numeric);
            // Days since 2000-01-01.
            const uint32_t day = htonl(static_cast<uint32_t>(r % 1000));
            const char *values[] = {reinterpret_cast<const char *>(&key), text, reinterpret_cast<const char *>(numeric),
                                    reinterpret_cast<const char *>(&day)};
            const int lengths[] = {4, textLength, numericLength, 4};
            const int formats[] = {1, 1, 1, 1};
            PGresult *result = PQexecPrepared(g_sides.pg, "ins", 4, values, lengths, formats, 1);
            ok = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
        }
        clock.stop();
        if (!ok) {
            state.SkipWithError("libpq did not insert the rows");
            break;
        }
        rows += g_rows;
    }
    clock.report(state, rows, "libpq exec prepared", g_figures);
}
BENCHMARK(BM_LibpqExecPreparedBinary)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per inserted row (this process only):\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-22s %7.3f us/row\n", name.c_str(), figures.cpuMicrosPerRow);
    const auto ours = g_figures.find("object interface");
    const auto peer = g_figures.find("libpq exec prepared");
    if (ours != g_figures.end() && peer != g_figures.end())
        std::printf("Ratio object interface / libpq exec prepared (lower is better): %.2f\n",
                    ours->second.cpuMicrosPerRow / peer->second.cpuMicrosPerRow);
}

} // namespace

int main(int argc, char **argv)
{
    // A table of one row makes the database on both sides; the inserts go to a table of their own.
    return bench::runBesideSampleSides(
        argc, argv, "objif_insert", {kDatabase, "t", 1, false}, "objif_insert_setup", false, g_sides, printSummary);
}
