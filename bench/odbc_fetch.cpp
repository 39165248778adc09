// Fetching 1,000,000 rows (INTEGER, CHAR(20), DECIMAL(10,2), DATE) with bound columns through unixODBC's
// driver manager: from the stand-in engine over loopback TCP through the project's driver (tsnodbc.so of
// the staged tree), and in the same run from a private PostgreSQL cluster on loopback through psqlodbc
// (Debian's odbc-postgresql), the same statement and the same C types on both sides: SQL_C_SLONG, a
// char[21], the DECIMAL as text (char[32]) and SQL_C_TYPE_DATE. Each side fetches one row a call
// (SQLFetch) and rowsets of 100 (SQL_ATTR_ROW_ARRAY_SIZE). The figure is the client's own CPU per row
// (getrusage of this process, driver manager and driver included: the engine and the PostgreSQL server
// run in processes of their own); the summary gives the ratio ours / psqlodbc.
//
// psqlodbc reads the rows through a server cursor (UseDeclareFetch=1) as many a round trip as our driver
// takes: a first pass on our side counts its round trips, and the peer's Fetch is set to the rows each
// carried. Left to its defaults psqlodbc reads the whole result into memory before the first row.
//
// The way pyodbc reads rows: 200,000 rows, each with SQLFetch and then SQLGetData for every column in the
// C types pyodbc asks for (seen in the driver manager's trace of bench_pyodbc_fetch): the INTEGER as
// SQL_C_LONG, the CHAR and the DECIMAL as wide characters (SQL_C_WCHAR) into a buffer of 4096 bytes, the
// DATE as SQL_C_TYPE_TIMESTAMP.
//
// The same work the other way: 100,000 rows of those four columns inserted with parameter arrays of 1,000
// rows in one transaction, through our driver with insert cursors (ENABLEINSERTCURSORS: the rows go in
// PUT requests) and without them (one EXECUTE per row, the requests of many rows sent before their
// replies are read), and through psqlodbc with server-side prepare,
// the settings a user tuning an array insert picks on each side.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/engine_run.h"
#include "support/odbc_sides.h"
#include "support/sample_sides.h"

namespace {

// The table's rows; TSN_BENCH_ODBC_ROWS makes it smaller for a run under callgrind, whose figures per row
// come from the passes alone (--toggle-collect='*fetchPasses*' or '*getDataPasses*').
int g_rows = 1000000;
long long keySum(long long rows) { return rows * (rows + 1) / 2; }
constexpr const char *kSelect = "select i, c, d, dt from t";

std::string g_ourConnect;
std::string g_pgConnect;
long g_rowsPerTrip = 0;  // rows a round trip carries on our side, found before the benchmarks

struct Figures {
    double rowsPerSecond = 0;
    double cpuMicrosPerRow = 0;
};
std::map<std::string, Figures> g_figures;

using Connection = bench::OdbcConnection;

std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle) { return bench::odbcDiagnostic(type, handle); }

// A side's connection and a statement on it, for one benchmark: when the side did not start or does not
// connect, the benchmark is skipped and stmt stays null.
struct SideStatement {
    std::optional<Connection> connection;
    SQLHSTMT stmt = nullptr;
    SideStatement(benchmark::State &state, const std::string &connect)
    {
        if (connect.empty()) {
            state.SkipWithError("this side did not start");
            return;
        }
        connection.emplace(connect);
        if (!connection->error.empty()) {
            state.SkipWithError(("connect: " + connection->error).c_str());
            return;
        }
        SQLAllocHandle(SQL_HANDLE_STMT, connection->dbc, &stmt);
    }
    SideStatement(const SideStatement &) = delete;
    SideStatement &operator=(const SideStatement &) = delete;
    ~SideStatement()
    {
        if (stmt)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
};

// The timed passes of one benchmark: their wall time, this process's CPU time and the rows they carried.
struct PassTimes {
    double wall = 0, cpu = 0;
    long long rows = 0;

    template <class Pass>
    auto time(Pass &&pass)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = bench::processCpuSeconds();
        auto result = pass();
        cpu += bench::processCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        return result;
    }

    // The figures per row, in the benchmark's counters and under name in the summary, once rows came.
    void record(benchmark::State &state, const std::string &name) const
    {
        if (rows == 0)
            return;
        const Figures figures{static_cast<double>(rows) / wall, cpu * 1e6 / static_cast<double>(rows)};
        state.SetItemsProcessed(rows);
        state.counters["client_cpu_us_per_row"] = figures.cpuMicrosPerRow;
        g_figures[name] = figures;
    }
};

// Column-wise bound buffers for a rowset of n rows.
struct Rowset {
    explicit Rowset(size_t n) : key(n), name(n * 21), amount(n * 32), day(n), lengths(4 * n) {}
    std::vector<SQLINTEGER> key;
    std::vector<char> name;
    std::vector<char> amount;
    std::vector<SQL_DATE_STRUCT> day;
    std::vector<SQLLEN> lengths;
};

// Executes the select and fetches every row into the bound columns: the key sum, or -1.
long long fetchAll(SQLHSTMT s, size_t rowsetSize, std::string &error)
{
    Rowset r(rowsetSize);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowsetSize), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLLEN *len = r.lengths.data();
    SQLBindCol(s, 1, SQL_C_SLONG, r.key.data(), sizeof(SQLINTEGER), len);
    SQLBindCol(s, 2, SQL_C_CHAR, r.name.data(), 21, len + rowsetSize);
    SQLBindCol(s, 3, SQL_C_CHAR, r.amount.data(), 32, len + 2 * rowsetSize);
    SQLBindCol(s, 4, SQL_C_TYPE_DATE, r.day.data(), sizeof(SQL_DATE_STRUCT), len + 3 * rowsetSize);
    if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kSelect)), SQL_NTS))) {
        error = diagnostic(SQL_HANDLE_STMT, s);
        return -1;
    }
    long long sum = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(s);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            error = diagnostic(SQL_HANDLE_STMT, s);
            return -1;
        }
        for (SQLULEN i = 0; i < fetched; ++i)
            sum += r.key[i];
    }
    SQLCloseCursor(s);
    return sum;
}

void fetchPasses(benchmark::State &state, const std::string &connect, const char *side)
{
    SideStatement c(state, connect);
    if (!c.stmt)
        return;
    const auto rowsetSize = static_cast<size_t>(state.range(0));
    PassTimes times;
    for (auto _ : state) {
        std::string error;
        const long long sum = times.time([&] { return fetchAll(c.stmt, rowsetSize, error); });
        if (sum != keySum(g_rows)) {
            state.SkipWithError(error.empty() ? "the rows did not all come" : error.c_str());
            break;
        }
        times.rows += g_rows;
    }
    times.record(state, std::string(side) + ", rowset " + std::to_string(rowsetSize));
}

void BM_OdbcFetchEngine(benchmark::State &state) { fetchPasses(state, g_ourConnect, "tsnodbc"); }
BENCHMARK(BM_OdbcFetchEngine)->Arg(1)->Arg(100)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OdbcFetchPostgres(benchmark::State &state) { fetchPasses(state, g_pgConnect, "psqlodbc"); }
BENCHMARK(BM_OdbcFetchPostgres)->Arg(1)->Arg(100)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int getDataRowCount() { return std::min(g_rows, 200000); }

// Executes the select and reads its first getDataRowCount() rows a row at a time, a column at a time, as pyodbc
// does: the key sum, or -1.
long long getDataAll(SQLHSTMT s, std::string &error)
{
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(kSelect)), SQL_NTS))) {
        error = diagnostic(SQL_HANDLE_STMT, s);
        return -1;
    }
    long long sum = 0;
    SQLINTEGER key = 0;
    SQLWCHAR text[2048];
    SQL_TIMESTAMP_STRUCT day{};
    SQLLEN length = 0;
    for (int n = 0; n < getDataRowCount(); ++n) {
        if (!SQL_SUCCEEDED(SQLFetch(s)) || !SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_LONG, &key, sizeof key, &length)) ||
            !SQL_SUCCEEDED(SQLGetData(s, 2, SQL_C_WCHAR, text, sizeof text, &length)) ||
            !SQL_SUCCEEDED(SQLGetData(s, 3, SQL_C_WCHAR, text, sizeof text, &length)) ||
            !SQL_SUCCEEDED(SQLGetData(s, 4, SQL_C_TYPE_TIMESTAMP, &day, sizeof day, &length))) {
            error = diagnostic(SQL_HANDLE_STMT, s);
            return -1;
        }
        sum += key;
    }
    SQLCloseCursor(s);
    return sum;
}

void getDataPasses(benchmark::State &state, const std::string &connect, const char *side)
{
    SideStatement c(state, connect);
    if (!c.stmt)
        return;
    PassTimes times;
    for (auto _ : state) {
        std::string error;
        const long long sum = times.time([&] { return getDataAll(c.stmt, error); });
        if (sum != keySum(getDataRowCount())) {
            state.SkipWithError(error.empty() ? "the rows did not all come" : error.c_str());
            break;
        }
        times.rows += getDataRowCount();
    }
    times.record(state, std::string(side) + ", SQLGetData");
}

void BM_OdbcGetDataEngine(benchmark::State &state) { getDataPasses(state, g_ourConnect, "tsnodbc"); }
BENCHMARK(BM_OdbcGetDataEngine)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OdbcGetDataPostgres(benchmark::State &state) { getDataPasses(state, g_pgConnect, "psqlodbc"); }
BENCHMARK(BM_OdbcGetDataPostgres)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kInsertRows = 100000;
constexpr SQLULEN kInsertArray = 1000;
constexpr const char *kInsertTable = "create table ins (i integer, c char(20), d decimal(10,2), dt date)";

SQLRETURN run(SQLHSTMT s, const char *sql)
{
    return SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql)), SQL_NTS);
}

// Inserts kInsertRows rows in arrays of kInsertArray, committed once: "" or the failure.
std::string insertAll(SQLHDBC dbc, SQLHSTMT s)
{
    Rowset r(kInsertArray);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kInsertArray), 0);
    if (!SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>("insert into ins values (?, ?, ?, ?)")),
                                  SQL_NTS)))
        return diagnostic(SQL_HANDLE_STMT, s);
    SQLLEN *len = r.lengths.data();
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, r.key.data(), 0, nullptr);
    SQLBindParameter(s, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, r.name.data(), 21, len + kInsertArray);
    SQLBindParameter(s, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, r.amount.data(), 32, len + 2 * kInsertArray);
    SQLBindParameter(s, 4, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, r.day.data(), 0, nullptr);
    for (int first = 0; first < kInsertRows; first += static_cast<int>(kInsertArray)) {
        for (SQLULEN k = 0; k < kInsertArray; ++k) {
            const int n = first + static_cast<int>(k);
            r.key[k] = n;
            len[kInsertArray + k] = std::snprintf(&r.name[k * 21], 21, "name %d", n);
            len[2 * kInsertArray + k] = std::snprintf(&r.amount[k * 32], 32, "%d.%02d", n % 100000, n % 100);
            r.day[k] = SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(2000 + n % 25), static_cast<SQLUSMALLINT>(1 + n % 12),
                                       static_cast<SQLUSMALLINT>(1 + n % 28)};
        }
        if (!SQL_SUCCEEDED(SQLExecute(s)))
            return diagnostic(SQL_HANDLE_STMT, s);
    }
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
        return diagnostic(SQL_HANDLE_DBC, dbc);
    SQLFreeStmt(s, SQL_RESET_PARAMS);
    return "";
}

void insertRows(benchmark::State &state, const std::string &connect, const char *side)
{
    SideStatement c(state, connect);
    if (!c.stmt)
        return;
    SQLHSTMT s = c.stmt;
    SQLHDBC dbc = c.connection->dbc;
    run(s, "drop table ins");
    if (!SQL_SUCCEEDED(run(s, kInsertTable))) {
        state.SkipWithError(("create: " + diagnostic(SQL_HANDLE_STMT, s)).c_str());
        return;
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    PassTimes times;
    for (auto _ : state) {
        const std::string error = times.time([&] { return insertAll(dbc, s); });
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        times.rows += kInsertRows;
        state.PauseTiming();
        run(s, "delete from ins");
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        state.ResumeTiming();
    }
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    run(s, "drop table ins");
    times.record(state, std::string(side) + ", array insert");
}

void BM_OdbcInsertEngine(benchmark::State &state)
{
    const bool cursors = state.range(0) != 0;
    insertRows(state, g_ourConnect.empty() ? "" : g_ourConnect + (cursors ? ";ICUR=1" : ";ICUR=0"),
               cursors ? "tsnodbc insert cursor" : "tsnodbc per row");
}
BENCHMARK(BM_OdbcInsertEngine)->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OdbcInsertPostgres(benchmark::State &state)
{
    insertRows(state, g_pgConnect.empty() ? "" : g_pgConnect + ";UseServerSidePrepare=1", "psqlodbc");
}
BENCHMARK(BM_OdbcInsertPostgres)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary()
{
    std::printf("\nRows per round trip on both sides: %ld\n", g_rowsPerTrip);
    std::printf("Client CPU per row (this process: driver manager and driver) and rows per second:\n");
    for (const auto &[name, figures] : g_figures)
        std::printf("  %-36s %10.0f rows/s  %7.3f us/row\n", name.c_str(), figures.rowsPerSecond,
                    figures.cpuMicrosPerRow);
    std::printf("Ratios of client CPU per row (tsnodbc / psqlodbc, lower is better):\n");
    for (const char *rowset : {"rowset 1", "rowset 100", "SQLGetData"}) {
        const auto ours = g_figures.find(std::string("tsnodbc, ") + rowset);
        const auto peer = g_figures.find(std::string("psqlodbc, ") + rowset);
        if (ours != g_figures.end() && peer != g_figures.end())
            std::printf("  %-12s %.2f\n", rowset, ours->second.cpuMicrosPerRow / peer->second.cpuMicrosPerRow);
    }
    const auto peer = g_figures.find("psqlodbc, array insert");
    for (const char *ours : {"tsnodbc insert cursor", "tsnodbc per row"}) {
        const auto found = g_figures.find(std::string(ours) + ", array insert");
        if (found != g_figures.end() && peer != g_figures.end())
            std::printf("  array insert, %-22s %.2f\n", ours + 8,
                        found->second.cpuMicrosPerRow / peer->second.cpuMicrosPerRow);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (const char *rows = std::getenv("TSN_BENCH_ODBC_ROWS"); rows != nullptr && std::atoi(rows) > 0)
        g_rows = std::atoi(rows);
    const bench::SampleSides sides("odbc_fetch", {"odbcfetchdb", "t", g_rows, false}, "setup", false);
    if (!sides.made())
        return 1;
    const char *scratch = std::getenv("HOME");  // the sides point HOME at the run's folder
    if (scratch == nullptr || !bench::writeDriverFiles(scratch, "odbcfetchdb"))
        return 1;
    if (sides.engineReady()) {
        g_ourConnect = std::string("DSN=") + bench::kOdbcDsn;
        g_rowsPerTrip = bench::odbcRowsPerTrip(g_ourConnect, kSelect);
    }
#ifdef TSN_BENCH_LIBPQ
    if (PGconn *pg = sides.pg(); pg != nullptr && g_rowsPerTrip > 0)
        g_pgConnect = bench::psqlodbcConnectText(pg, g_rowsPerTrip);
#endif
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
