// A private PostgreSQL cluster for one benchmark run: made in a folder of the run with initdb, started
// on a free loopback port (its socket in that folder too), stopped when the object goes. Run as root,
// the server programs run as the 'postgres' user, which the folder is handed to. Built only when
// PostgreSQL's programs and libpq were found (TSN_BENCH_LIBPQ).
#ifndef TSN_BENCH_SUPPORT_PG_CLUSTER_H
#define TSN_BENCH_SUPPORT_PG_CLUSTER_H

#include <string>

namespace bench {

class PgCluster {
public:
    // Makes and starts the cluster under root/pg; started() says whether it runs.
    explicit PgCluster(const std::string &root);
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    bool started() const { return started_; }
    // libpq's connection text for the cluster over loopback TCP, without TLS.
    std::string conninfo() const;
    // The log of initdb, pg_ctl and the server (what to read when the cluster did not start).
    std::string logFile() const { return folder_ + "/log"; }

private:
    std::string folder_;
    int port_ = 0;
    bool asPostgres_ = false;
    bool started_ = false;
};

} // namespace bench

#endif // TSN_BENCH_SUPPORT_PG_CLUSTER_H
