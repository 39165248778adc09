// The first connection of a process through unixODBC's driver manager: to the stand-in engine over
// loopback TCP through the project's driver (tsnodbc.so of the staged tree), and beside it to a private
// PostgreSQL cluster through psqlodbc, both through data sources in files of the run's folder. A short-lived
// program (a script, a CGI, isql -b) pays this on every start: the driver loaded by the driver manager,
// its environment and locale set up, the connection made.
//
// Every iteration runs this program again as a fresh process ("--connect-once <connection text>"), which
// connects once, disconnects, and reports the CPU time (user and system) its connection took, from
// before the environment handle to after the connect; the benchmark's time is that CPU time. After the
// table the program prints min / median / max of each side and the ratio of the medians, ours / psqlodbc.
// With TSN_BENCH_CALLGRIND set to a file prefix each child runs under valgrind's callgrind, which writes
// its instruction counts to <prefix>.<pid> (the times are then callgrind's, not comparable).
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/child_number.h"
#include "support/engine_run.h"
#include "support/sample_sides.h"

namespace {

constexpr const char *kChildFlag = "--connect-once";
constexpr int kConnects = 7;

std::string g_self;
std::map<std::string, std::vector<double>> g_cpuMicros;

double cpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The child: one connection, its CPU microseconds on standard output; exit status 1 when it failed.
int connectOnce(const char *text)
{
    const double start = cpuMicros();
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string copy = text;
    const bool connected = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(copy.data()),
                                                          SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    const double spent = cpuMicros() - start;
    if (!connected) {
        SQLCHAR state[6] = {}, message[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
        std::fprintf(stderr, "connect: %s %s\n", state, message);
    } else {
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    std::printf("%.0f\n", spent);
    return connected ? 0 : 1;
}

// Runs the program as a child that connects once; its connection's CPU microseconds, or -1.
double childConnect(const std::string &text) { return tsnbench::numberFromChild(g_self, {kChildFlag, text}, nullptr); }

void firstConnect(benchmark::State &state, const std::string &name, const std::string *text)
{
    if (text->empty()) {
        state.SkipWithError("this side did not start");
        return;
    }
    for (auto _ : state) {
        const double micros = childConnect(*text);
        if (micros < 0) {
            state.SkipWithError("the child did not connect (its message is above)");
            break;
        }
        g_cpuMicros[name].push_back(micros);
        state.SetIterationTime(micros / 1e6);
    }
}

std::string g_ourConnect;
std::string g_pgConnect;

bool writeDriverFiles(const std::string &folder)
{
    const std::string driver = std::string(TSN_BENCH_STAGE_DIR) + "/lib/tsnodbc.so";
    std::ofstream(folder + "/odbcinst.ini") << "[Tessaran]\nDriver = " << driver << "\n\n[PostgreSQL]\nDriver = "
                                            << TSN_BENCH_PSQLODBC << "\n";
    std::ofstream(folder + "/odbc.ini") << "[tsnbench]\nDriver = Tessaran\nSERVER = " << bench::kTcpServer
                                        << "\nDATABASE = firstconnectdb\n";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    return std::ifstream(folder + "/odbcinst.ini").good();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printSummary()
{
    std::printf("\nfirst connect, CPU microseconds of the connecting process (min / median / max)\n");
    for (const auto &[name, values] : g_cpuMicros) {
        if (values.empty())
            continue;
        std::printf("%-10s %10.0f %10.0f %10.0f\n", name.c_str(), *std::min_element(values.begin(), values.end()),
                    median(values), *std::max_element(values.begin(), values.end()));
    }
    const auto ours = g_cpuMicros.find("tsnodbc");
    const auto theirs = g_cpuMicros.find("psqlodbc");
    if (ours != g_cpuMicros.end() && theirs != g_cpuMicros.end() && median(theirs->second) > 0)
        std::printf("ratio tsnodbc / psqlodbc (medians): %.2f\n", median(ours->second) / median(theirs->second));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return connectOnce(argv[2]);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    g_self.assign(self, static_cast<size_t>(length));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::SampleSides sides("first_connect", {"firstconnectdb", "t", 1, false}, "setup", false);
    if (!sides.made())
        return 1;
    const char *scratch = std::getenv("HOME"); // the sides point HOME at the run's folder
    if (scratch == nullptr || !writeDriverFiles(scratch))
        return 1;
    if (sides.engineReady())
        g_ourConnect = "DSN=tsnbench";
#ifdef TSN_BENCH_LIBPQ
    if (PGconn *pg = sides.pg())
        g_pgConnect = std::string("DRIVER={PostgreSQL};SERVER=") + PQhost(pg) + ";PORT=" + PQport(pg) +
                      ";DATABASE=" + PQdb(pg) + ";UID=" + PQuser(pg) + ";SSLmode=disable";
#endif
    benchmark::RegisterBenchmark("FirstConnect/tsnodbc",
                                 [](benchmark::State &s) { firstConnect(s, "tsnodbc", &g_ourConnect); })
        ->UseManualTime()
        ->Iterations(kConnects)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstConnect/psqlodbc",
                                 [](benchmark::State &s) { firstConnect(s, "psqlodbc", &g_pgConnect); })
        ->UseManualTime()
        ->Iterations(kConnects)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
