// The two sides of an engine benchmark, each holding the sample table (sample_rows.h) before the
// benchmarks run: the engine on loopback TCP (and on a stream pipe), started from the staged tree, and a private PostgreSQL
// cluster reached through libpq (when the build has it). Everything lives in a scratch folder of the run
// and is stopped and removed when the object goes. A side that does not start, or whose table is not
// made, is told on stderr and left out; the other still runs.
#ifndef TSN_BENCH_SUPPORT_SAMPLE_SIDES_H
#define TSN_BENCH_SUPPORT_SAMPLE_SIDES_H

#include <memory>
#include <string>

#include "support/engine_run.h"
#ifdef TSN_BENCH_LIBPQ
#include <libpq-fe.h>

#include "support/pg_cluster.h"
#endif

namespace bench {

// The sample table both sides hold: database (the engine's), table name, rows 1..rows, primary key i
// when keyed.
struct SampleTable {
    const char *database;
    const char *table;
    int rows;
    bool keyed;
};

class SampleSides {
public:
    // program names the benchmark in the messages. The engine side makes its table on a connection named
    // connection: when keepConnection the benchmarks go on using it (it is closed when the object goes),
    // otherwise it is closed once the table is made.
    SampleSides(const char *program, const SampleTable &table, const char *connection, bool keepConnection);
    // Closes the connections, stops PostgreSQL and the engine, and removes the scratch folder.
    ~SampleSides();
    SampleSides(const SampleSides &) = delete;
    SampleSides &operator=(const SampleSides &) = delete;

    // The scratch folder was made; without it neither side was started.
    bool made() const { return !scratch_.path().empty(); }
    // The engine runs and holds the table.
    bool engineReady() const { return engineReady_; }
    // The engine's loopback TCP port (0 when it did not start).
    int enginePort() const { return engine_ ? engine_->port() : 0; }
    // The engine's TCP listener (0 when it did not start).
    pid_t enginePid() const { return engine_ ? engine_->pid() : 0; }
#ifdef TSN_BENCH_LIBPQ
    // The connection to PostgreSQL, whose database holds the table; nullptr when that side is left out.
    PGconn *pg() const { return pg_; }
#endif

private:
    void startEngine(const char *program, const SampleTable &table);
#ifdef TSN_BENCH_LIBPQ
    void startPostgres(const char *program, const SampleTable &table);
#endif

    ScratchDir scratch_;
    std::unique_ptr<TcpEngine> engine_;
    std::unique_ptr<TcpEngine> streamEngine_;
    std::unique_ptr<TcpEngine> sharedMemoryEngine_;
    std::string connection_;
    bool keepConnection_ = false;
    bool engineReady_ = false;
#ifdef TSN_BENCH_LIBPQ
    std::unique_ptr<PgCluster> cluster_;
    PGconn *pg_ = nullptr;
#endif
};

} // namespace bench

#endif // TSN_BENCH_SUPPORT_SAMPLE_SIDES_H
