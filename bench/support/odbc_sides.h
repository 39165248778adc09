// What the benchmarks that go through unixODBC's driver manager to our driver and to psqlodbc share: the
// driver manager's files in the run's folder, a connection and the text of its last diagnostic, our
// driver's rows per round trip, and psqlodbc's connection text reading as many rows a round trip.
#ifndef TSN_BENCH_SUPPORT_ODBC_SIDES_H
#define TSN_BENCH_SUPPORT_ODBC_SIDES_H

#include <sql.h>
#include <sqlext.h>

#include <string>

#ifdef TSN_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

namespace bench {

// The data source of our driver that writeDriverFiles names ("DSN=" + kOdbcDsn connects to it).
inline constexpr const char *kOdbcDsn = "tsnbench";

// Writes odbcinst.ini (drivers "Tessaran", the staged tsnodbc.so, and "PostgreSQL", psqlodbc) and odbc.ini
// (kOdbcDsn on the engine's TCP server and database) into folder, and points ODBCSYSINI and ODBCINI of this
// process (and the children it starts) at them, never at the system's files. False when they were not written.
bool writeDriverFiles(const std::string &folder, const std::string &database);

// The state and text of a handle's first diagnostic record.
std::string odbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle);

// An ODBC 3 environment and a connection made from a connection text; error holds the failure.
struct OdbcConnection {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    std::string error;
    explicit OdbcConnection(const std::string &text);
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection &) = delete;
    OdbcConnection &operator=(const OdbcConnection &) = delete;
};

// Our driver's rows per round trip over select: the turns of reading its first rows a row at a time in this
// process (io_counter.cpp counts them). 0 when it did not connect or read.
long odbcRowsPerTrip(const std::string &connect, const char *select);

#ifdef TSN_BENCH_LIBPQ
// psqlodbc's connection text for the database pg is connected to, reading rowsPerTrip rows a round trip
// through a server cursor (left to its defaults it reads the whole result into memory before the first
// row), without TLS and without synchronized scans: a pass that stops inside the table would otherwise
// have the next start where it stopped.
std::string psqlodbcConnectText(PGconn *pg, long rowsPerTrip);
#endif

} // namespace bench

#endif // TSN_BENCH_SUPPORT_ODBC_SIDES_H
