// Reading 1,000,000 rows of a typical row (INTEGER, CHAR(20), DECIMAL(10,2), DATE) through the C++ object
// interface, ITQuery::ExecForIteration and NextRow, taking each column's value (the integer as a long, the
// text as an ITString, the decimal as its dec_t, the date as its day number); beside it, in the same run,
// the runtime's own fetch of the same rows into host variables (what the object layer sits on), libpq
// reading the same rows from a private PostgreSQL cluster through a binary server cursor, FETCH n with n
// the rows the runtime carried per round trip, converted into the same host types (support/pg_binary.h),
// and libpqxx, the C++ peer, reading them through its cursor stream at the same n rows a trip: the integer
// as an int and the text as a std::string (libpqxx's own conversions), the decimal kept as its text (its
// as<double> reads through a stream, ten times what the rest of the row takes) and the date's text read
// into a day number.
// The summary gives each side's client CPU per row (getrusage of this process) and the ratios: the object
// layer over the runtime's fetch (the aim: at most 2), over libpqxx and over libpq.
#include <benchmark/benchmark.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "decimal.h"
#include "it.h"
#include "support/instruction_counter.h"
#include "support/objif_facet.h"
#include "support/sample_fetch.h"
#include "support/sample_rows.h"
#ifdef TSN_BENCH_LIBPQXX
#include <pqxx/pqxx>
#endif

namespace {

const int g_rows = bench::sampleRowCount(1000000, 100000000);
const long long g_keySum = bench::keySumOf(g_rows);

constexpr const char *kDatabase = "objifdb";
bench::FigureTable g_figures;
double g_rowsPerTurn = 0;
// The two sides, as the program's run found them.
bench::SideHandles g_sides;
// Each side's user-mode instructions per row over its whole benchmark (its cursor's set-up included),
// where the processor's counter is there.
std::map<std::string, double> g_instructionsPerRow;

void keepInstructions(const char *side, const bench::InstructionCounter &counter, long long rows)
{
    if (counter.available() && rows > 0)
        g_instructionsPerRow[side] = static_cast<double>(counter.count()) / static_cast<double>(rows);
}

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
    const bench::InstructionCounter counter;
    counter.start();
    const bench::FetchTally tally = bench::runtimeFetch(state, "objif_rows", g_rows, clock);
    counter.stop();
    keepInstructions("runtime fetch", counter, tally.rows);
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
    const bench::InstructionCounter counter;
    long long rows = 0;
    for (auto _ : state) {
        clock.start();
        counter.start();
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
        counter.stop();
        clock.stop();
        if (!ok || fetched != g_rows || keySum != g_keySum) {
            state.SkipWithError("the object interface did not deliver the rows");
            break;
        }
        rows += fetched;
    }
    keepInstructions("object interface", counter, rows);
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
    const bench::InstructionCounter counter;
    counter.start();
    const bench::FetchTally tally = bench::pgBinaryCursorFetch(state, g_sides.pg, perFetch, g_rows, clock);
    counter.stop();
    keepInstructions("libpq binary cursor", counter, tally.rows);
    clock.report(state, tally.rows, "libpq binary cursor", g_figures);
}
BENCHMARK(BM_LibpqBinaryCursor)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

#ifdef TSN_BENCH_LIBPQXX
// A date's ISO text (YYYY-MM-DD, PostgreSQL's default DateStyle) as a day number (days since 1899-12-31);
// INT32_MIN when it is not one. Read digit by digit, as a program that reads many dates would.
int32_t dayNumberOf(const char *text)
{
    auto digits = [&text](int count, char after) {
        int value = 0;
        for (int i = 0; i < count; ++i, ++text) {
            if (*text < '0' || *text > '9')
                return -1;
            value = value * 10 + (*text - '0');
        }
        return *text++ == after ? value : -1;
    };
    int year = digits(4, '-');
    const int month = digits(2, '-');
    const int day = digits(2, '\0');
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31)
        return INT32_MIN;
    // Days from 0000-03-01 by whole eras of 400 years (the years here are not negative).
    year -= month <= 2 ? 1 : 0;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    constexpr int kDay0 = 693900; // 1899-12-31 counted the same way
    return era * 146097 + dayOfEra - kDay0;
}

// The connection text of the cluster libpq reached.
std::string pgConninfo(PGconn *pg)
{
    return std::string("host=") + PQhost(pg) + " port=" + PQport(pg) + " dbname=" + PQdb(pg) + " user=" + PQuser(pg);
}

// libpqxx's cursor stream, n rows a trip (n the rows the runtime carried per round trip in this run), each
// field of each row converted to the value a C++ program takes from it.
void BM_LibpqxxCursorStream(benchmark::State &state)
{
    if (g_sides.pg == nullptr || PQstatus(g_sides.pg) != CONNECTION_OK) {
        state.SkipWithError("PostgreSQL is not running");
        return;
    }
    const long perFetch = g_rowsPerTurn > 0 ? std::lround(g_rowsPerTurn) : 120;
    try {
        pqxx::connection conn(pgConninfo(g_sides.pg));
        RunClock clock;
        const bench::InstructionCounter counter;
        long long rows = 0;
        for (auto _ : state) {
            clock.start();
            counter.start();
            long long keySum = 0;
            long long fetched = 0;
            bool ok = true;
            {
                pqxx::work work(conn);
                pqxx::icursorstream stream(work, "select i, c, d, dt from t", "rows_stream", perFetch);
                pqxx::result batch;
                while (ok && stream >> batch) {
                    for (const auto &row : batch) {
                        const int key = row[0].as<int>();
                        const std::string text = row[1].as<std::string>();
                        const std::string_view amount(row[2].c_str(), row[2].size());
                        const int32_t day = dayNumberOf(row[3].c_str());
                        benchmark::DoNotOptimize(text.data());
                        benchmark::DoNotOptimize(amount.data());
                        benchmark::DoNotOptimize(day);
                        ok = day != INT32_MIN;
                        keySum += key;
                        ++fetched;
                    }
                }
                work.commit();
            }
            counter.stop();
            clock.stop();
            if (!ok || fetched != g_rows || keySum != g_keySum) {
                state.SkipWithError("libpqxx did not deliver the rows");
                break;
            }
            rows += fetched;
        }
        state.counters["rows_per_fetch"] = static_cast<double>(perFetch);
        keepInstructions("libpqxx cursor stream", counter, rows);
        clock.report(state, rows, "libpqxx cursor stream", g_figures);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_LibpqxxCursorStream)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

void printSummary()
{
    std::printf("\nClient CPU per row (this process only):\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-24s %7.3f us/row\n", name.c_str(), figures.cpuMicrosPerRow);
    if (g_rowsPerTurn > 0)
        std::printf("  runtime: %.1f rows per round trip\n", g_rowsPerTurn);
    if (g_instructionsPerRow.empty()) {
        std::printf("Instructions per row: no processor counter here; count them under callgrind (README.md)\n");
    } else {
        std::printf("Instructions per row (user mode, the whole benchmark):\n");
        for (const auto &[name, perRow] : g_instructionsPerRow)
            std::printf("  %-24s %9.0f\n", name.c_str(), perRow);
        for (const char *peer : {"runtime fetch", "libpqxx cursor stream"}) {
            const auto ours = g_instructionsPerRow.find("object interface");
            const auto theirs = g_instructionsPerRow.find(peer);
            if (ours != g_instructionsPerRow.end() && theirs != g_instructionsPerRow.end() && theirs->second > 0)
                std::printf("  object interface / %-22s %6.2f\n", peer, ours->second / theirs->second);
        }
    }
    std::printf("Ratios of client CPU per row (lower is better; the object interface aims at 2 or less over the "
                "runtime):\n");
    bench::printRatios(g_figures, {{"object interface", "runtime fetch"},
                                   {"object interface", "libpqxx cursor stream"},
                                   {"object interface", "libpq binary cursor"},
                                   {"runtime fetch", "libpq binary cursor"}});
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBesideSampleSides(
        argc, argv, "objif_fetch", {kDatabase, "t", g_rows, false}, "objif_setup", false, g_sides, printSummary);
}
