/*
 * Fixture of the end-to-end tests: a scratch folder per test (home, engine data folder, zavevozu file),
 * the staged programs run as child processes with an environment of the test's making, the stand-in
 * engine listening on loopback, and reads of the engine's database files.
 */
#ifndef TSN_TESTS_E2E_FIXTURE_H
#define TSN_TESTS_E2E_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

using Environment = std::map<std::string, std::string>;

struct Outcome {
    int status = -1; // exit status, or -1 when the program did not exit by itself
    std::string out;
    std::string err;
};

// The staged installation tree (RIRAVAROVIR of the test run); empty when the run did not set it.
std::string stageDir();

// Runs program with args (without the program name) in env alone; killed after timeoutMs.
Outcome run(const std::string &program, const std::vector<std::string> &args, const Environment &env,
            int timeoutMs = 120000);

// Starts program with args in env, its standard output on a pipe; pid and the pipe's read end.
pid_t start(const std::string &program, const std::vector<std::string> &args, const Environment &env, int &outFd);

// The engine listening on a port of the system's choosing (or with the listener's arguments given), for
// as long as the object lives.
class TcpEngine {
public:
    explicit TcpEngine(const Environment &env, const std::vector<std::string> &args = {"-l", "0"});
    ~TcpEngine();
    TcpEngine(const TcpEngine &) = delete;
    TcpEngine &operator=(const TcpEngine &) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // The engine process is still there (it has not crashed or ended).
    bool alive() const;

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int port_ = 0;
};

// The "key=value" lines a test program printed, by key (a later line wins).
std::map<std::string, std::string> keyValueLines(const std::string &out);

// Results of a query on a database file, each row its columns joined by '|'.
std::vector<std::string> query(const std::string &databaseFile, const std::string &sql);

// The lines the stock sqlite3 tool (found on PATH) prints for sql on a database file opened read-only;
// a failure of the tool is reported as a test failure.
std::vector<std::string> stockSqlite(const std::string &databaseFile, const std::string &sql);

// The stock sqlite3 tool finds the database file whole (PRAGMA integrity_check) and counts in every
// table the rows that engineCounts gives for it (the engine's "select count(*) from <table>" of each
// table, in the order given: a caller may ask them all on one connection).
void expectStockToolAgrees(
    const std::string &databaseFile,
    const std::function<std::vector<std::string>(const std::vector<std::string> &tables)> &engineCounts);

// The processes other than this one that hold file open (an engine serving its database).
std::vector<pid_t> holdersOf(const std::string &file);

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment of a client or an engine of this test: the staged tree, the scratch home and data
    // folder, the test's zavevozu file; the stream pipes are published in the scratch folder.
    Environment environment() const;
    // Writes the zavevozu file with one line.
    void writeServer(const std::string &line);
    // Runs the staged demobuild with the server named server.
    Outcome demobuild(const std::vector<std::string> &args, const std::string &server = "engine");
    // Gives the test's data folder the database that demobuild's steps (`-b`, then `-e`, `-i` ...) make
    // under name on server, for tests that need the database rather than runs of demobuild: built once,
    // then copied from the build folder's cache, which is kept per staged demobuild and engine (a rebuilt
    // one builds it again). The outcome of the last step run.
    Outcome demoDatabase(const std::string &name, const std::vector<std::string> &steps = {"-b"},
                         const std::string &server = "engine");
    std::string databaseFile(const std::string &name) const { return dataDir_ + "/" + name + ".db"; }

    std::string root_;
    std::string dataDir_;
    std::string zavevozu_;
};

} // namespace e2e

#endif // TSN_TESTS_E2E_FIXTURE_H
