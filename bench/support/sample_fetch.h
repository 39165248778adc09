// What the benchmarks that read or write the sample table (sample_rows.h) share around their timed loops:
// the row count a run asks for, the clock of the timed parts and the figures it leaves for the summary,
// the runtime's own fetch of the table into host variables, libpq's binary cursor over the same rows, the
// ratio lines of the summary, and the program's run between the two sides (sample_sides.h).
#ifndef TSN_BENCH_SUPPORT_SAMPLE_FETCH_H
#define TSN_BENCH_SUPPORT_SAMPLE_FETCH_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sqlda.h"
#include "sqlhdr.h"
#include "support/sample_sides.h"
#ifdef TSN_BENCH_LIBPQ
#include "support/pg_binary.h"
#endif

namespace bench {

// The rows a run uses: TSN_BENCH_ROWS when it is a count from 1 to most (a small table for a run under
// callgrind), else fallback.
int sampleRowCount(int fallback, long most);
// What the keys 1..rows add up to: a read of the whole table checks its sum against it.
long long keySumOf(int rows);

// What a benchmark measured in its run of least client CPU per row (with --benchmark_repetitions, the
// fastest repetition), for the summary.
struct RunFigures {
    double rowsPerSecond = 0;
    double cpuMicrosPerRow = 0;
    double systemMicrosPerRow = 0;
    // The server's CPU per row, when the clock watched a server (0 otherwise).
    double serverMicrosPerRow = 0;
};
using FigureTable = std::map<std::string, RunFigures>;

// Wall and client CPU time of the timed parts of a benchmark, turned into its counters and figures.
class RunClock {
public:
    // Counts the CPU time of server (a process and those below it, processTreeCpuSeconds) over the timed
    // parts too.
    void watchServer(pid_t server) { server_ = server; }
    void start();
    void stop();
    // Sets the benchmark's items and per-row counters and keeps the figures under key in into, unless a
    // run before took less client CPU per row.
    void report(benchmark::State &state, long long rows, const std::string &key, FigureTable &into) const;

private:
    std::chrono::steady_clock::time_point wallStart_;
    double cpuStart_ = 0;
    double systemStart_ = 0;
    double wall_ = 0;
    double cpu_ = 0;
    double system_ = 0;
    pid_t server_ = 0;
    double serverStart_ = 0;
    double serverCpu_ = 0;
};

// A host variable of the runtime's C type ctype over length bytes at data.
sqlvar_struct hostVariable(int ctype, void *data, int length);

// The rows, round trips and bytes received of a benchmark's reads.
struct FetchTally {
    long long rows = 0;
    uint64_t turns = 0;
    uint64_t receivedBytes = 0;
    double rowsPerTurn() const { return turns > 0 ? static_cast<double>(rows) / static_cast<double>(turns) : 0; }
    double bytesPerTurn() const
    {
        return turns > 0 ? static_cast<double>(receivedBytes) / static_cast<double>(turns) : 0;
    }
};

// The runtime's own fetch of the sample table on the current connection, timed by clock: a cursor named
// cursorName declared once, then in each iteration opened, read to its end into an int, a char[21], a
// dec_t and a day number, and closed. A read that does not deliver the table's rows stops the benchmark
// with an error.
FetchTally runtimeFetch(benchmark::State &state, const char *cursorName, int tableRows, RunClock &clock);
// The same fetch, untimed, of the first rows rows (or the table's, when fewer), through a cursor named
// cursorName declared for it: what the runtime's reads take with the current fetch buffer. No rows when
// the cursor could not be read.
FetchTally runtimeFetchSample(const char *cursorName, long long rows);

// Prints "ours / peer  ratio" of client CPU per row for each pair of keys that figures both hold.
void printRatios(const FigureTable &figures, const std::vector<std::pair<const char *, const char *>> &pairs);

#ifdef TSN_BENCH_LIBPQ
// Runs a command that gives no rows; true when it succeeded.
bool pgCommand(PGconn *pg, const char *text);
// The binary rows of result converted into host variables (pg_binary.h); the sum of their keys, or -1 when
// a value did not convert.
long long convertBinaryRows(const PGresult *result, PgHostRow &row);
// The sample table's rows read through a binary server cursor by FETCH perFetch in each iteration,
// converted into host variables (pg_binary.h), timed by clock. A read that does not deliver the rows
// stops the benchmark with an error.
FetchTally pgBinaryCursorFetch(benchmark::State &state, PGconn *pg, long perFetch, int tableRows, RunClock &clock);
#endif

// What the benchmarks of a program learn of the two sides before they run.
struct SideHandles {
    bool engineReady = false;
    // The engine's TCP listener, whose processes serve the benchmarks' connections.
    pid_t enginePid = 0;
#ifdef TSN_BENCH_LIBPQ
    PGconn *pg = nullptr;
    // The PostgreSQL backend that serves pg.
    pid_t pgBackendPid = 0;
#endif
};

// The program's run: Google Benchmark's arguments read, both sides started with table (the engine's set-up
// on connection named connection, kept for the benchmarks when keepConnection) and described in sides,
// the benchmarks run and summary printed. The exit status.
int runBesideSampleSides(int argc, char **argv, const char *program, const SampleTable &table, const char *connection,
                         bool keepConnection, SideHandles &sides, void (*summary)());

} // namespace bench

#endif // TSN_BENCH_SUPPORT_SAMPLE_FETCH_H
