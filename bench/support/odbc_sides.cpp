/*
 * Sets up the ODBC driver manager's files and opens connections through it. writeDriverFiles must
 * run before a connection that relies on those files, because the manager finds them through the
 * environment variables set there. OdbcConnection keeps a failed connect as text, and
 * odbcRowsPerTrip uses such a connection together with the process-wide turn count from ioCounts.
 */
#include "support/odbc_sides.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "support/engine_run.h"

namespace bench {

bool writeDriverFiles(const std::string &folder, const std::string &database)
{
    const std::string driver = std::string(TSN_BENCH_STAGE_DIR) + "/lib/tsnodbc.so";
    std::ofstream(folder + "/odbcinst.ini") << "[Tessaran]\nDriver = " << driver << "\n\n[PostgreSQL]\nDriver = "
                                            << TSN_BENCH_PSQLODBC << "\n";
    // A data source names the engine's server from zavevozu; a DSN-less string would need the host too.
    std::ofstream(folder + "/odbc.ini") << "[" << kOdbcDsn << "]\nDriver = Tessaran\nSERVER = " << kTcpServer
                                        << "\nDATABASE = " << database << "\n";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    // Each output stream above was a temporary, closed at the end of its statement, so both files
    // can be opened afresh here.
    return std::ifstream(folder + "/odbcinst.ini").good() && std::ifstream(folder + "/odbc.ini").good();
}

std::string odbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // A message longer than text is cut to fit and still counts as success. Neither return path
    // gives an empty string, which lets OdbcConnection use an empty error to mean connected.
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return "no diagnostic";
    return std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(text);
}

OdbcConnection::OdbcConnection(const std::string &text)
{
    SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env);
    // The version must be set before a connection handle can be allocated from the environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string copy = text;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(copy.data()), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT)))
        error = odbcDiagnostic(SQL_HANDLE_DBC, dbc);
}

OdbcConnection::~OdbcConnection()
{
    // Only a connection that was made is disconnected; the handles are freed either way, the
    // connection before its environment.
    if (error.empty())
        SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

long odbcRowsPerTrip(const std::string &connect, const char *select)
{
    constexpr int kProbeRows = 20000;
    OdbcConnection c(connect);
    if (!c.error.empty())
        return 0;
    SQLHSTMT s = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &s);
    long rows = 0;
    uint64_t turns = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(select)), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(s))) {
        // The first fetch is already done, so the turns of executing and of the first rows stay
        // out of the difference.
        const uint64_t before = ioCounts().turns;
        for (rows = 1; rows < kProbeRows && SQL_SUCCEEDED(SQLFetch(s)); ++rows) {
        }
        turns = ioCounts().turns - before;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    // With 20000 rows read in 100 turns the result is 200. A result that needed no further turn
    // after its first row gives 0, which also avoids dividing by zero.
    return turns == 0 ? 0 : std::lround(static_cast<double>(rows) / static_cast<double>(turns));
}

#ifdef TSN_BENCH_LIBPQ
std::string psqlodbcConnectText(PGconn *pg, long rowsPerTrip)
{
    return std::string("DRIVER={PostgreSQL};SERVER=") + PQhost(pg) + ";PORT=" + PQport(pg) + ";DATABASE=" + PQdb(pg) +
           ";UID=" + PQuser(pg) + ";SSLmode=disable;UseDeclareFetch=1;Fetch=" + std::to_string(rowsPerTrip) +
           ";ConnSettings=SET synchronize_seqscans TO off";
}
#endif

} // namespace bench
