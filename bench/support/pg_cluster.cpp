// The private PostgreSQL cluster of a benchmark run (see pg_cluster.h).
#include "support/pg_cluster.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "support/engine_run.h"

namespace bench {
namespace {

constexpr const char *kServerUser = "postgres";

// A loopback port that nothing listens on now (the system's choice for a socket bound to port 0).
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace

PgCluster::PgCluster(const std::string &root)
{
    folder_ = root + "/pg";
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        return;
    // The server refuses to run as root: its programs run as the server user, who must own the folder
    // and be able to pass through the run's folder to reach it.
    asPostgres_ = geteuid() == 0;
    if (asPostgres_) {
        const passwd *user = getpwnam(kServerUser);
        if (user == nullptr || chmod(root.c_str(), 0711) != 0
            || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0)
            return;
    }
    port_ = freePort();
    if (port_ == 0)
        return;
    const std::string bin = TSN_BENCH_PG_BIN;
    const auto command = [this](std::vector<std::string> args) {
        if (asPostgres_)
            args.insert(args.begin(), {"/usr/sbin/runuser", "-u", kServerUser, "--"});
        return args;
    };
    const std::string data = folder_ + "/data";
    if (runProgram(command({bin + "/initdb", "-D", data, "-A", "trust", "-U", kServerUser, "-E", "UTF8",
                            "--locale=C", "--no-sync"}),
                   logFile() + ".initdb")
        != 0)
        return;
    const std::string options =
        "-k " + folder_ + " -p " + std::to_string(port_) + " -c listen_addresses=127.0.0.1";
    started_ = runProgram(command({bin + "/pg_ctl", "-D", data, "-l", logFile(), "-w", "-o", options, "start"}),
                          logFile() + ".pg_ctl")
               == 0;
}

PgCluster::~PgCluster()
{
    if (!started_)
        return;
    std::vector<std::string> args = {std::string(TSN_BENCH_PG_BIN) + "/pg_ctl", "-D", folder_ + "/data", "-m",
                                     "fast", "-w", "stop"};
    if (asPostgres_)
        args.insert(args.begin(), {"/usr/sbin/runuser", "-u", kServerUser, "--"});
    runProgram(args, logFile() + ".pg_ctl");
}

std::string PgCluster::conninfo() const
{
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=" + kServerUser
           + " dbname=postgres sslmode=disable gssencmode=disable";
}

} // namespace bench
