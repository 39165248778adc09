// pyodbc reading 200,000 rows (INTEGER, CHAR(20), DECIMAL(10,2), DATE) with fetchmany through unixODBC's
// driver manager: from the stand-in engine over loopback TCP through the project's driver (tsnodbc.so of
// the staged tree), and in the same run from a private PostgreSQL cluster on loopback through psqlodbc
// (Debian's odbc-postgresql) reading as many rows a round trip as our driver does. The reading is
// pyodbc_fetch.py in Debian's Python, a fresh process for each run: the figure is that child's CPU time
// (user and system, from wait4) per row, the interpreter, pyodbc, the driver manager and the driver
// together, as a user of pyodbc would see it; the engine and the server run in processes of their own.
// Beside them the same loop runs with no database over rows made in Python, the interpreter's share.
//
// The runs alternate (the baseline, then both drivers, the drivers' order turned each round) so that a
// change in the machine's load falls on both sides alike; the summary gives each round's ratio ours /
// psqlodbc, and the smallest, median and largest of them, of the whole child and net of the baseline.
//
// Not a Google Benchmark program: the work happens in the children, which it times as a whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_number.h"
#include "support/engine_run.h"
#include "support/odbc_sides.h"
#include "support/sample_sides.h"

namespace {

constexpr const char *kSelect = "select i, c, d, dt from t";

// A setting from the environment when it is a positive count, else fallback.
long countSetting(const char *name, long fallback)
{
    const char *text = std::getenv(name);
    const long value = text != nullptr ? std::atol(text) : 0;
    return value > 0 ? value : fallback;
}

// One run of the Python child: what it printed and the CPU it used.
struct ChildRun {
    bool ok = false;
    long long rows = 0;
    long long keySum = 0;
    double cpuSeconds = 0;
    double systemSeconds = 0;  // the kernel's part of cpuSeconds
    std::string stretches;     // the child's second line, if any: CPU per row of each stretch of batches
};

// Runs the reading loop in Debian's Python with the loop's first argument (a connection text, or
// --no-database), its standard output read back. With TSN_BENCH_CALLGRIND=<file prefix> the child runs
// under callgrind, whose counts go to <prefix>.<pid>. With TSN_BENCH_PYODBC_WRAP=<program> the child is
// that program, given the Python command as its arguments, so that a layout or a CPU can be fixed or
// counters taken (setarch -R, taskset, perf stat) while the engine and the server stay as they are.
ChildRun runChild(const std::string &source, long rows, long batch)
{
    std::vector<std::string> command;
    if (const char *profile = std::getenv("TSN_BENCH_CALLGRIND"))
        command = {"valgrind", "--tool=callgrind", "--trace-children=yes",
                   std::string("--callgrind-out-file=") + profile + ".%p"};
    if (const char *wrap = std::getenv("TSN_BENCH_PYODBC_WRAP"); wrap != nullptr && *wrap != '\0')
        command.emplace_back(wrap);
    command.insert(command.end(), {TSN_BENCH_PYTHON, TSN_BENCH_PYODBC_SCRIPT, source, std::to_string(rows),
                                   std::to_string(batch)});
    ChildRun run;
    std::string reply;
    rusage usage{};
    if (!tsnbench::outputOfChild(std::move(command), &reply, &usage))
        return run;
    run.ok = std::sscanf(reply.c_str(), "%lld %lld", &run.rows, &run.keySum) == 2;
    if (const size_t end = reply.find('\n'); end != std::string::npos) {
        run.stretches = reply.substr(end + 1);
        while (!run.stretches.empty() && run.stretches.back() == '\n')
            run.stretches.pop_back();
    }
    run.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6 +
                     run.systemSeconds;
    return run;
}

struct Side {
    const char *name;
    std::string source;  // the child's first argument; empty when the side did not start
    bool checkKeys;      // the rows are the table's: their keys add up to the table's sum
    std::vector<double> microsPerRow;  // by round; NaN for a round whose child failed
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The figures of the rounds that ran, sorted, and their smallest, median and largest.
void printSpread(const char *what, const std::vector<double> &figures)
{
    std::vector<double> values;
    std::copy_if(figures.begin(), figures.end(), std::back_inserter(values), [](double v) { return !std::isnan(v); });
    std::sort(values.begin(), values.end());
    std::printf("  %-34s", what);
    for (const double value : values)
        std::printf(" %.2f", value);
    if (!values.empty())
        std::printf("   min %.2f  median %.2f  max %.2f", values.front(), median(values), values.back());
    std::printf("\n");
}

} // namespace

int main()
{
    const long rows = countSetting("TSN_BENCH_PYODBC_ROWS", 200000);
    const long batch = countSetting("TSN_BENCH_PYODBC_BATCH", 1000);
    const long rounds = countSetting("TSN_BENCH_PYODBC_RUNS", 3);
    const bench::SampleSides sides("pyodbc_fetch", {"pyodbcdb", "t", static_cast<int>(rows), false}, "setup", false);
    if (!sides.made())
        return 1;
    const char *scratch = std::getenv("HOME");  // the sides point HOME at the run's folder
    if (scratch == nullptr || !bench::writeDriverFiles(scratch, "pyodbcdb"))
        return 1;

    Side baseline{"python, no database", "--no-database", false, {}};
    Side ours{"tsnodbc", "", true, {}};
    Side peer{"psqlodbc", "", true, {}};
    long rowsPerTrip = 0;
    if (sides.engineReady()) {
        ours.source = std::string("DSN=") + bench::kOdbcDsn;
        rowsPerTrip = bench::odbcRowsPerTrip(ours.source, kSelect);
    }
#ifdef TSN_BENCH_LIBPQ
    if (PGconn *pg = sides.pg(); pg != nullptr && rowsPerTrip > 0)
        peer.source = bench::psqlodbcConnectText(pg, rowsPerTrip);
#endif
    std::printf("pyodbc fetchmany(%ld) of %ld rows, %ld rows per round trip on both sides\n", batch, rows,
                rowsPerTrip);

    const long long keySum = static_cast<long long>(rows) * (rows + 1) / 2;
    int failures = 0;
    for (long round = 0; round < rounds; ++round) {
        std::vector<Side *> order{&baseline, &ours, &peer};
        if (round % 2 == 1)
            std::swap(order[1], order[2]);
        for (Side *side : order) {
            if (side->source.empty())
                continue;
            const ChildRun run = runChild(side->source, rows, batch);
            if (!run.ok || run.rows != rows || (side->checkKeys && run.keySum != keySum)) {
                std::fprintf(stderr, "pyodbc_fetch: %s: the child failed or did not read every row\n", side->name);
                side->microsPerRow.push_back(std::nan(""));
                ++failures;
                continue;
            }
            side->microsPerRow.push_back(run.cpuSeconds * 1e6 / static_cast<double>(rows));
            std::printf("  round %ld  %-20s %7.3f us/row (system %.3f)\n", round + 1, side->name,
                        side->microsPerRow.back(), run.systemSeconds * 1e6 / static_cast<double>(rows));
            if (!run.stretches.empty())
                std::printf("    by stretch (us/row): %s\n", run.stretches.c_str());
            std::fflush(stdout);
        }
    }

    std::printf("Child CPU per row (user + system, microseconds; each round's figure, sorted):\n");
    for (const Side *side : {&baseline, &ours, &peer})
        printSpread(side->name, side->microsPerRow);
    std::vector<double> whole, net;
    for (size_t k = 0; k < std::min(ours.microsPerRow.size(), peer.microsPerRow.size()); ++k) {
        whole.push_back(ours.microsPerRow[k] / peer.microsPerRow[k]);
        if (k < baseline.microsPerRow.size())
            net.push_back((ours.microsPerRow[k] - baseline.microsPerRow[k]) /
                          (peer.microsPerRow[k] - baseline.microsPerRow[k]));
    }  // a failed round's NaN carries into its ratios, which the spread leaves out
    std::printf("Ratios of child CPU per round (tsnodbc / psqlodbc, lower is better):\n");
    printSpread("whole child", whole);
    printSpread("net of the no-database loop", net);
    return failures == 0 ? 0 : 1;
}
