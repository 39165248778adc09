// The sample table of the engine benchmarks, the same rows on both sides: row i (from 1) holds
//   i INTEGER, c CHAR(20) 'row <i>', d DECIMAL(10,2) (i % 80000) * 1.25, dt DATE 1998-05-20 + (i - 1) % 3650.
// On the engine it is made through the client runtime on the current connection; on PostgreSQL through
// libpq (when the build has it).
#ifndef TSN_BENCH_SUPPORT_SAMPLE_ROWS_H
#define TSN_BENCH_SUPPORT_SAMPLE_ROWS_H

#include <string>

#ifdef TSN_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

namespace bench {

// Runs a statement without host variables on the current connection; SQLCODE.
int engineStatement(const std::string &text);

// Connects to target (database@server or @server) as connection name; SQLCODE.
int engineConnect(const std::string &target, const std::string &name);
// Disconnects connection name.
void engineDisconnect(const std::string &name);

// Creates database and in it the table named table with rows 1..count (primary key i when keyed).
// The rows are written by INSERT ... SELECT statements that double the table. SQLCODE of the first failure
// or 0; on failure *what says which statement failed.
int engineSampleTable(const std::string &database, const std::string &table, int count, bool keyed,
                      std::string *what);

#ifdef TSN_BENCH_LIBPQ
// The same table in the connected PostgreSQL database, filled from generate_series and vacuumed; an empty
// text or libpq's error.
std::string pgSampleTable(PGconn *conn, const std::string &table, int count, bool keyed);
#endif

} // namespace bench

#endif // TSN_BENCH_SUPPORT_SAMPLE_ROWS_H
