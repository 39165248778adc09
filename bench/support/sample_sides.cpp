// The engine and PostgreSQL sides of an engine benchmark, with their sample tables (see sample_sides.h).
#include "support/sample_sides.h"

#include <chrono>
#include <cstdio>

#include "sqlca.h"
#include "support/sample_rows.h"

namespace bench {

// Starts the benchmark's database servers over one scratch folder and has the same table
// description loaded into each. The constructor does all the work in order: folder, client
// environment, engine, then PostgreSQL if libpq is compiled in. Failures are not thrown from here
// or returned: they show up as engineReady_ staying false or pg_ staying null, which callers test
// before using a side.
SampleSides::SampleSides(const char *program, const SampleTable &table, const char *connection,
                         bool keepConnection)
    : connection_(connection), keepConnection_(keepConnection)
{
    if (!made()) {
        std::fprintf(stderr, "%s: no scratch folder\n", program);
        return;
    }
    clientEnvironment(scratch_.path(), 0);
    startEngine(program, table);
#ifdef TSN_BENCH_LIBPQ
    startPostgres(program, table);
#else
    std::fprintf(stderr, "%s: built without libpq; only the engine side runs\n", program);
#endif
}

// Connections are closed here, while the engine objects still exist. Members then go in reverse
// order of declaration, so scratch_, declared first, outlives the servers working in it.
SampleSides::~SampleSides()
{
#ifdef TSN_BENCH_LIBPQ
    if (pg_ != nullptr)
        PQfinish(pg_);
    cluster_.reset();
#endif
    if (engineReady_ && keepConnection_)
        engineDisconnect(connection_);
}

void SampleSides::startEngine(const char *program, const SampleTable &table)
{
    if (enginePath().empty()) {
        std::fprintf(stderr, "%s: the build staged no engine; the engine side is skipped\n", program);
        return;
    }
    engine_ = std::make_unique<TcpEngine>();
    // The port is known only once the engine object exists, so the environment set earlier with
    // port 0 is set again before connecting.
    clientEnvironment(scratch_.path(), engine_->port());
    // The same engine program on the stream pipe, serving the same data folder.
    streamEngine_ = std::make_unique<TcpEngine>(std::vector<std::string>{"-s", kStreamService});
    // And on shared memory.
    sharedMemoryEngine_ = std::make_unique<TcpEngine>(std::vector<std::string>{"-m", kStreamService});
    std::string failure;
    // The clock starts after the engines are constructed, so the reported time covers connecting
    // and filling the table, not launching them.
    const auto started = std::chrono::steady_clock::now();
    if (engine_->port() <= 0)
        failure = "the engine did not say its port";
    else if (const int code = engineConnect(std::string("@") + kTcpServer, connection_); code != 0)
        failure = "CONNECT: " + std::to_string(code) + " " + sqlca.sqlerrm;
    else
        engineReady_ = engineSampleTable(table.database, table.table, table.rows, table.keyed, &failure) == 0;
    if (!keepConnection_)
        engineDisconnect(connection_);
    if (engineReady_)
        std::fprintf(stderr, "%s: engine table of %d rows made in %.1f s\n", program, table.rows,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    else
        std::fprintf(stderr, "%s: the engine's table was not made: %s\n", program, failure.c_str());
}

#ifdef TSN_BENCH_LIBPQ
void SampleSides::startPostgres(const char *program, const SampleTable &table)
{
    cluster_ = std::make_unique<PgCluster>(scratch_.path());
    if (!cluster_->started()) {
        std::fprintf(stderr, "%s: PostgreSQL did not start (see %s); the libpq side is skipped\n", program,
                     cluster_->logFile().c_str());
        return;
    }
    pg_ = PQconnectdb(cluster_->conninfo().c_str());
    // An empty string means success. The libpq message is copied into the string because PQfinish
    // below frees the original.
    const std::string failure = PQstatus(pg_) == CONNECTION_OK
                                    ? pgSampleTable(pg_, table.table, table.rows, table.keyed)
                                    : PQerrorMessage(pg_);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s: PostgreSQL's table was not made: %s\n", program, failure.c_str());
        PQfinish(pg_);
        // Null marks this side as left out and keeps the destructor from finishing the connection
        // twice.
        pg_ = nullptr;
    }
}
#endif

} // namespace bench
