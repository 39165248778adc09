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
#include "support/engine_run.h"
#include "support/sample_sides.h"

namespace {

int g_rows = 100000;
constexpr const char *kDatabase = "objifinsdb";
std::map<std::string, double> g_cpuMicrosPerRow;
bool g_engineReady = false;
#ifdef TSN_BENCH_LIBPQ
PGconn *g_pg = nullptr;
#endif

void takeRowCount()
{
    const char *wanted = std::getenv("TSN_BENCH_ROWS");
    const long rows = wanted != nullptr ? std::strtol(wanted, nullptr, 10) : 0;
    if (rows > 0 && rows <= 10000000)
        g_rows = static_cast<int>(rows);
}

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

template <class T>
T *facet(ITValue *v, unsigned long iid)
{
    void *found = nullptr;
    return v != nullptr && v->QueryInterface(iid, &found) == 1 ? static_cast<T *>(found) : nullptr;
}

void BM_ObjectInterfacePreparedInsert(benchmark::State &state)
{
    if (!g_engineReady) {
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
    CpuClock clock;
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
    clock.report(state, rows, "object interface");
}
BENCHMARK(BM_ObjectInterfacePreparedInsert)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef TSN_BENCH_LIBPQ
bool pgCommand(const char *text)
{
    PGresult *result = PQexec(g_pg, text);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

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
    if (g_pg == nullptr || PQstatus(g_pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running");
        return;
    }
    PGresult *prepared = nullptr;
    if (!pgCommand("set synchronous_commit = off") ||
        !pgCommand("create table ins (i integer, t varchar(20), d numeric(10,2), dt date)") ||
        PQresultStatus(prepared = PQprepare(g_pg, "ins", "insert into ins values ($1, $2, $3, $4)", 4, nullptr)) !=
            PGRES_COMMAND_OK) {
        PQclear(prepared);
        state.SkipWithError("cannot make the table or prepare");
        return;
    }
    PQclear(prepared);
    CpuClock clock;
    long long rows = 0;
    for (auto _ : state) {
        bool ok = pgCommand("delete from ins");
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
            PGresult *result = PQexecPrepared(g_pg, "ins", 4, values, lengths, formats, 1);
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
    clock.report(state, rows, "libpq exec prepared");
}
BENCHMARK(BM_LibpqExecPreparedBinary)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per inserted row (this process only):\n");
    for (const auto &[name, perRow] : g_cpuMicrosPerRow)
        std::printf("  %-22s %7.3f us/row\n", name.c_str(), perRow);
    const auto ours = g_cpuMicrosPerRow.find("object interface");
    const auto peer = g_cpuMicrosPerRow.find("libpq exec prepared");
    if (ours != g_cpuMicrosPerRow.end() && peer != g_cpuMicrosPerRow.end())
        std::printf("Ratio object interface / libpq exec prepared (lower is better): %.2f\n",
                    ours->second / peer->second);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    takeRowCount();
    // A table of one row makes the database on both sides; the inserts go to a table of their own.
    const bench::SampleSides sides("objif_insert", {kDatabase, "t", 1, false}, "objif_insert_setup", false);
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
