// A rowset of 1,000 rows with a TEXT and a BYTE column (about 200 and 100 bytes a row) fetched with one
// SQLFetch into bound columns through unixODBC's driver manager: from the stand-in engine over loopback
// TCP through the project's driver, and in the same run from a private PostgreSQL cluster through psqlodbc
// (text and bytea, read through a server cursor of 1,000 rows a round trip). The figures are the round
// trips of one rowset (the client's sends that follow a receive, io_counter.cpp) and the client's own CPU
// per rowset (driver manager and driver); the summary gives the ratio ours / psqlodbc.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/engine_run.h"
#include "support/odbc_sides.h"
#include "support/sample_sides.h"

namespace {

constexpr SQLULEN kRows = 1000;
constexpr size_t kNoteRoom = 512, kPicRoom = 256;
constexpr const char *kSelect = "select k, note, pic from docs order by k";

std::string g_ourConnect;
std::string g_pgConnect;

struct Figures {
    double tripsPerRowset = 0;
    double cpuMillisPerRowset = 0;
};
std::map<std::string, Figures> g_figures;

// The engine's table, made through our driver: row k holds a note of 200 bytes and 100 bytes of picture.
bool makeEngineTable(const std::string &connect)
{
    bench::OdbcConnection c(connect);
    if (!c.error.empty())
        return false;
    SQLHSTMT s = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s);
    bool ok = SQL_SUCCEEDED(
        SQLExecDirect(s, (SQLCHAR *)"create table docs (k integer, note text, pic byte)", SQL_NTS));
    SQLINTEGER key = 0;
    std::string note(200, 'n'), pic(100, '\xAB');
    SQLLEN noteLength = 200, picLength = 100;
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0, nullptr);
    SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 200, 0, note.data(), 200, &noteLength);
    SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100, 0, pic.data(), 100, &picLength);
    for (SQLULEN k = 1; ok && k <= kRows; ++k) {
        key = static_cast<SQLINTEGER>(k);
        ok = SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)"insert into docs values (?, ?, ?)", SQL_NTS));
    }
    if (!ok)
        std::fprintf(stderr, "odbc_blob_rowset: engine table: %s\n",
                     bench::odbcDiagnostic(SQL_HANDLE_STMT, s).c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
}

// Fetches the one rowset: the rows that came, or 0 with error set.
SQLULEN fetchRowset(SQLHSTMT s, std::string &error)
{
    static std::vector<SQLINTEGER> keys(kRows);
    static std::vector<char> notes(kRows * kNoteRoom);
    static std::vector<unsigned char> pics(kRows * kPicRoom);
    static std::vector<SQLLEN> lengths(3 * kRows);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(s, 1, SQL_C_SLONG, keys.data(), sizeof(SQLINTEGER), lengths.data());
    SQLBindCol(s, 2, SQL_C_CHAR, notes.data(), kNoteRoom, lengths.data() + kRows);
    SQLBindCol(s, 3, SQL_C_BINARY, pics.data(), kPicRoom, lengths.data() + 2 * kRows);
    if (!SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR *)kSelect, SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(s))) {
        error = bench::odbcDiagnostic(SQL_HANDLE_STMT, s);
        return 0;
    }
    SQLCloseCursor(s);
    if (lengths[2 * kRows + kRows - 1] != 100 || notes[(kRows - 1) * kNoteRoom + 199] != 'n') {
        error = "the values did not all come";
        return 0;
    }
    return fetched;
}

void rowsetPasses(benchmark::State &state, const std::string &connect, const char *side)
{
    if (connect.empty()) {
        state.SkipWithError("this side did not start");
        return;
    }
    bench::OdbcConnection c(connect);
    if (!c.error.empty()) {
        state.SkipWithError(("connect: " + c.error).c_str());
        return;
    }
    SQLHSTMT s = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s);
    double cpu = 0;
    uint64_t trips = 0, passes = 0;
    for (auto _ : state) {
        std::string error;
        const double cpuStart = bench::processCpuSeconds();
        const uint64_t tripsStart = bench::ioCounts().turns;
        const SQLULEN rows = fetchRowset(s, error);
        trips += bench::ioCounts().turns - tripsStart;
        cpu += bench::processCpuSeconds() - cpuStart;
        if (rows != kRows) {
            state.SkipWithError(error.empty() ? "the rows did not all come" : error.c_str());
            break;
        }
        ++passes;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (passes == 0)
        return;
    const Figures f{static_cast<double>(trips) / static_cast<double>(passes),
                    cpu * 1e3 / static_cast<double>(passes)};
    state.counters["round_trips"] = f.tripsPerRowset;
    state.counters["client_cpu_ms"] = f.cpuMillisPerRowset;
    g_figures[side] = f;
}

void BM_BlobRowsetEngine(benchmark::State &state) { rowsetPasses(state, g_ourConnect, "tsnodbc"); }
BENCHMARK(BM_BlobRowsetEngine)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
void BM_BlobRowsetPostgres(benchmark::State &state) { rowsetPasses(state, g_pgConnect, "psqlodbc"); }
BENCHMARK(BM_BlobRowsetPostgres)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nA rowset of %lu rows with TEXT and BYTE (bytea): round trips and client CPU per rowset\n",
                static_cast<unsigned long>(kRows));
    for (const auto &[name, f] : g_figures)
        std::printf("  %-10s %8.1f round trips  %8.3f ms\n", name.c_str(), f.tripsPerRowset, f.cpuMillisPerRowset);
    const auto ours = g_figures.find("tsnodbc"), peer = g_figures.find("psqlodbc");
    if (ours != g_figures.end() && peer != g_figures.end())
        std::printf("Ratio of client CPU (tsnodbc / psqlodbc, lower is better): %.2f\n",
                    ours->second.cpuMillisPerRowset / peer->second.cpuMillisPerRowset);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const bench::SampleSides sides("odbc_blob_rowset", {"odbcblobdb", "t", 1, false}, "setup", false);
    if (!sides.made())
        return 1;
    const char *scratch = std::getenv("HOME");  // the sides point HOME at the run's folder
    if (scratch == nullptr || !bench::writeDriverFiles(scratch, "odbcblobdb"))
        return 1;
    if (sides.engineReady() && makeEngineTable(std::string("DSN=") + bench::kOdbcDsn))
        g_ourConnect = std::string("DSN=") + bench::kOdbcDsn;
#ifdef TSN_BENCH_LIBPQ
    if (PGconn *pg = sides.pg(); pg != nullptr) {
        PGresult *made = PQexec(pg, "create table docs (k integer, note text, pic bytea); "
                                    "insert into docs select k, repeat('n', 200), "
                                    "decode(repeat('ab', 100), 'hex') from generate_series(1, 1000) k");
        if (PQresultStatus(made) == PGRES_COMMAND_OK)
            g_pgConnect = bench::psqlodbcConnectText(pg, static_cast<long>(kRows));
        else
            std::fprintf(stderr, "odbc_blob_rowset: PostgreSQL table: %s\n", PQerrorMessage(pg));
        PQclear(made);
    }
#endif
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
