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
// The floor of each: bare round trips over loopback TCP, as many as the engine's fetch makes and each
// answered with as many bytes as the engine's reply, what those round trips cost a client before it does
// anything with the rows. The summary gives the ratio to libpq they alone come to (about the least any
// client making them can reach) and each side's CPU above the floor.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sqlhdr.h"
#include "support/echo_peer.h"
#include "support/sample_fetch.h"

namespace {

// The rows of the table: 1,000,000, or TSN_BENCH_ROWS (a smaller table for a run under callgrind).
const int g_rows = bench::sampleRowCount(1000000, 100000000);
const long long g_keySum = bench::keySumOf(g_rows);

// What each benchmark measured in its last run, for the summary.
bench::FigureTable g_figures;
// The two sides, as the program's run found them.
bench::SideHandles g_sides;

// What a round trip of the engine's fetch carries at a fetch buffer size.
struct EngineTurn {
    double rows = 0;
    double replyBytes = 0;
};
// By fetch buffer size, as measured in this run.
std::map<int64_t, EngineTurn> g_engineTurns;

// The engine's round trip at a fetch buffer size: as its fetch of the table found it in this run, or,
// before that has run, as a read of the table's first rows finds it. No rows when the engine is not there.
EngineTurn engineTurnAt(int64_t buffer)
{
    if (const auto known = g_engineTurns.find(buffer); known != g_engineTurns.end())
        return known->second;
    if (!g_sides.engineReady)
        return {};
    const int16_t savedBuffer = FetBufSize;
    FetBufSize = static_cast<int16_t>(buffer);
    const bench::FetchTally tally = bench::runtimeFetchSample("fetch_sample", std::min(g_rows, 100000));
    FetBufSize = savedBuffer;
    const EngineTurn turn{tally.rowsPerTurn(), tally.bytesPerTurn()};
    if (turn.rows > 0)
        g_engineTurns[buffer] = turn;
    return turn;
}

using bench::RunClock;

// The engine: a cursor over the table, opened, fetched to its end and closed in each iteration.
void BM_EngineFetchTcp(benchmark::State &state)
{
    if (!g_sides.engineReady) {
        state.SkipWithError("the engine is not running or its table was not made");
        return;
    }
    const int16_t savedBuffer = FetBufSize;
    FetBufSize = static_cast<int16_t>(state.range(0));
    RunClock clock;
    clock.watchServer(g_sides.enginePid);
    const bench::FetchTally tally = bench::runtimeFetch(state, "fetch_rows", g_rows, clock);
    FetBufSize = savedBuffer;
    if (tally.turns > 0 && tally.rows > 0) {
        g_engineTurns[state.range(0)] = EngineTurn{tally.rowsPerTurn(), tally.bytesPerTurn()};
        state.counters["rows_per_turn"] = tally.rowsPerTurn();
    }
    clock.report(state, tally.rows, "engine, TCP, fetch buffer " + std::to_string(state.range(0)), g_figures);
}
BENCHMARK(BM_EngineFetchTcp)->ArgName("fetbufsize")->Arg(4096)->Arg(32767)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

// The engine fetch's round trips alone: an 8-byte request to an echo process over loopback TCP, answered
// at once with as many bytes as the engine's reply, as many times as the engine's fetch of the table goes
// to it, in each iteration.
void BM_BareRoundTripsTcp(benchmark::State &state)
{
    const EngineTurn turn = engineTurnAt(state.range(0));
    if (turn.rows <= 0) {
        state.SkipWithError("the engine's round trips are not known: it is not running or its table was not made");
        return;
    }
    bench::EchoPeer echo(bench::EchoPeer::Link::Tcp);
    if (!echo.error().empty()) {
        state.SkipWithError(echo.error().c_str());
        return;
    }
    const long long turns = std::llround(g_rows / turn.rows);
    const auto replyBytes = static_cast<uint32_t>(std::lround(turn.replyBytes));
    RunClock clock;
    long long rows = 0;
    for (auto _ : state) {
        clock.start();
        bool answered = true;
        for (long long i = 0; i < turns && answered; ++i)
            answered = echo.turn(0, bench::EchoPeer::Wait::Spin, replyBytes);
        clock.stop();
        if (!answered) {
            state.SkipWithError("the echo stopped");
            break;
        }
        rows += g_rows;
    }
    state.counters["reply_bytes"] = replyBytes;
    clock.report(state, rows, "bare round trips, buffer " + std::to_string(state.range(0)), g_figures);
}
BENCHMARK(BM_BareRoundTripsTcp)->ArgName("fetbufsize")->Arg(4096)->Arg(32767)->Iterations(3)->UseRealTime()->Unit(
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
    if (g_sides.pg == nullptr || PQstatus(g_sides.pg) != CONNECTION_OK) {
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
        PGresult *result = PQexec(g_sides.pg, kPgSelect);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == g_rows && use(result);
        PQclear(result);
        clock.stop();
        if (!ok) {
            state.SkipWithError("the full result did not hold the rows");
            break;
        }
        rows += g_rows;
    }
    clock.report(state, rows, key, g_figures);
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
        bool ok = PQsendQuery(g_sides.pg, kPgSelect) == 1 && PQsetSingleRowMode(g_sides.pg) == 1;
        while (PGresult *result = PQgetResult(g_sides.pg)) {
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
    clock.report(state, rows, "libpq, single-row mode", g_figures);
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

// A binary server cursor read by FETCH n with n the rows the engine carried per round trip at the same
// fetch buffer size (its figure in this run, or the size's usual figure when the engine is not there).
void BM_LibpqFetchBinaryCursor(benchmark::State &state)
{
    if (!pgReady(state))
        return;
    const EngineTurn turn = engineTurnAt(state.range(0));
    const long perFetch = turn.rows > 0 ? std::lround(turn.rows) : (state.range(0) <= 4096 ? 120 : 1000);
    RunClock clock;
    clock.watchServer(g_sides.pgBackendPid);
    const bench::FetchTally tally = bench::pgBinaryCursorFetch(state, g_sides.pg, perFetch, g_rows, clock);
    clock.report(state, tally.rows, "libpq, binary cursor, buffer " + std::to_string(state.range(0)), g_figures);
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
        PGresult *result = PQexecParams(g_sides.pg, kPgSelect, 0, nullptr, nullptr, nullptr, nullptr, 1);
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == g_rows
                        && bench::convertBinaryRows(result, row) == g_keySum;
        PQclear(result);
        clock.stop();
        if (!ok) {
            state.SkipWithError("the binary full result did not hold the rows");
            break;
        }
        rows += g_rows;
    }
    clock.report(state, rows, "libpq, binary full result", g_figures);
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
        bool ok = PQsendQueryParams(g_sides.pg, kPgSelect, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1
                  && PQsetSingleRowMode(g_sides.pg) == 1;
        while (PGresult *result = PQgetResult(g_sides.pg)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                const long long sum = bench::convertBinaryRows(result, row);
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
    clock.report(state, rows, "libpq, binary single-row mode", g_figures);
}
BENCHMARK(BM_LibpqFetchBinarySingleRow)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// Against the fair peers: the ratio the engine fetch's round trips alone come to, and each side's CPU per
// row above those round trips, ours over libpq's.
void printFloorShares()
{
    bool headed = false;
    for (const int buffer : {4096, 32767}) {
        const std::string size = std::to_string(buffer);
        const auto floor = g_figures.find("bare round trips, buffer " + size);
        const auto ours = g_figures.find("engine, TCP, fetch buffer " + size);
        const auto peer = g_figures.find("libpq, binary cursor, buffer " + size);
        if (floor == g_figures.end() || ours == g_figures.end() || peer == g_figures.end())
            continue;
        if (!headed)
            std::printf("Beside the bare round trips (what the engine's round trips alone cost a client):\n");
        headed = true;
        const double floorCpu = floor->second.cpuMicrosPerRow;
        const double oursAbove = ours->second.cpuMicrosPerRow - floorCpu;
        const double peerAbove = peer->second.cpuMicrosPerRow - floorCpu;
        std::printf("  buffer %-6s their ratio to libpq %.2f; above them engine %.3f, libpq %.3f us/row", size.c_str(),
                    floorCpu / peer->second.cpuMicrosPerRow, oursAbove, peerAbove);
        if (peerAbove > 0)
            std::printf(", ratio %.2f", oursAbove / peerAbove);
        std::printf("\n");
    }
}

// The servers' CPU for the same rows: per row and per round trip of the engine's fetch, the engine's over
// PostgreSQL's backend serving the binary cursor that fetches as many rows at a time.
void printServerShares()
{
    bool headed = false;
    for (const int buffer : {4096, 32767}) {
        const std::string size = std::to_string(buffer);
        const auto ours = g_figures.find("engine, TCP, fetch buffer " + size);
        const auto peer = g_figures.find("libpq, binary cursor, buffer " + size);
        const auto turn = g_engineTurns.find(buffer);
        if (ours == g_figures.end() || peer == g_figures.end() || turn == g_engineTurns.end())
            continue;
        const double oursRow = ours->second.serverMicrosPerRow;
        const double peerRow = peer->second.serverMicrosPerRow;
        if (oursRow <= 0 || peerRow <= 0)
            continue;
        if (!headed)
            std::printf("Server CPU (the engine's processes; PostgreSQL's backend), per row and per fetch of the "
                        "engine's rows per round trip:\n");
        headed = true;
        std::printf("  buffer %-6s engine %.3f us/row, %.1f us per %.0f rows; PostgreSQL %.3f us/row, %.1f us; "
                    "ratio %.2f\n",
                    size.c_str(), oursRow, oursRow * turn->second.rows, turn->second.rows, peerRow,
                    peerRow * turn->second.rows, oursRow / peerRow);
    }
}

void printSummary()
{
    std::printf("\nClient CPU per row (this process only; of it in the kernel) and rows per second:\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-40s %10.0f rows/s  %7.3f us/row  (kernel %.3f)\n", name.c_str(), figures.rowsPerSecond,
                    figures.cpuMicrosPerRow, figures.systemMicrosPerRow);
    for (const auto &[buffer, turn] : g_engineTurns)
        std::printf("  engine, fetch buffer %-6lld %.1f rows and %.0f bytes received per round trip\n",
                    static_cast<long long>(buffer), turn.rows, turn.replyBytes);
    // Engine run and peer, by key; the first pairs are the ones the client is judged against.
    static const std::vector<std::pair<const char *, const char *>> kRatios = {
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
    bench::printRatios(g_figures, kRatios);
    printFloorShares();
    printServerShares();
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBesideSampleSides(
        argc, argv, "fetch_rows", {"fetchdb", "t", g_rows, false}, "tcp", true, g_sides, printSummary);
}
