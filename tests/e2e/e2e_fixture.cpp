// The end-to-end fixture (see e2e_fixture.h).
#include "e2e/e2e_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// Variables a child keeps from the test's own environment: the sanitizers' settings and the search path.
constexpr const char *kInherited[] = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// Each entry becomes one "name=value" string. The strings own the bytes that spawn hands to
// execve, so the returned list has to outlive the pointers taken from it.
std::vector<std::string> envStrings(const Environment &env)
{
    std::vector<std::string> strings;
    for (const auto &[name, value] : env)
        strings.push_back(name + "=" + value);
    return strings;
}

// Forks and runs program with the given descriptors as its standard output and error.
pid_t spawn(const std::string &program, const std::vector<std::string> &args, const Environment &env, int outFd,
            int errFd)
{
    // The program's path goes first as argv[0], which is why callers leave it out of args. All
    // strings and pointer arrays are built before the fork: tests call run from several threads,
    // and a child forked while another thread holds the allocator's lock could hang on its first
    // allocation.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envList = envStrings(env);
    // These pointers refer to the buffers inside argStrings, so that vector must not change from
    // here until execve.
    std::vector<char *> argv;
    for (std::string &a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &e : envList)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child reads end of file on its standard input instead of sharing the test's.
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        // dup2 leaves close-on-exec unset on the copy, so descriptors 1 and 2 survive execve
        // although the pipe ends were opened with O_CLOEXEC. When errFd already is STDERR_FILENO,
        // as start passes it, the second call changes nothing and the child writes to the test's
        // own standard error.
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // Drops descriptors 3 to 63, including those the test process opened without
        // close-on-exec.
        for (int fd = 3; fd < 64; ++fd)
            close(fd);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers
        // copied from the parent, and run then reports status 127.
        _exit(127);
    }
    return pid;
}

// Makes a single read of at most 4096 bytes. At the end of the stream or on an error the string
// keeps its size, and callers compare sizes before and after to notice that.
void drain(int fd, std::string &into)
{
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0)
        into.append(chunk, static_cast<size_t>(n));
}

} // namespace

// Compares the link targets under /proc/<pid>/fd with file as plain text, so file must be the
// absolute, resolved path that the kernel reports. Processes whose fd folder cannot be opened are
// passed over.
std::vector<pid_t> holdersOf(const std::string &file)
{
    std::vector<pid_t> holders;
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return holders;
    while (dirent *entry = readdir(proc)) {
        // atoi gives 0 for entries that are not processes, such as "self" or "meminfo", and the
        // check below drops them.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == getpid())
            continue;
        const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
        DIR *dir = opendir(fds.c_str());
        if (dir == nullptr)
            continue;
        while (dirent *fd = readdir(dir)) {
            char target[4096];
            // readlink adds no terminating null, so the length comes from n. The entries "." and
            // ".." are not links and fail here.
            const ssize_t n = readlink((fds + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, static_cast<size_t>(n)) == file) {
                holders.push_back(pid);
                // One match is enough; a process with several descriptors on the file is listed
                // once.
                break;
            }
        }
        closedir(dir);
    }
    closedir(proc);
    return holders;
}

std::map<std::string, std::string> keyValueLines(const std::string &out)
{
    std::map<std::string, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Lines without one are
        // left out.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            lines[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lines;
}

std::string stageDir()
{
    const char *dir = std::getenv("RIRAVAROVIR");
    return dir != nullptr ? dir : "";
}

// Collects both streams until they end, then waits for the exit, with one deadline covering both
// phases. The Outcome starts with status -1, which is what a failed pipe or a timeout returns.
Outcome run(const std::string &program, const std::vector<std::string> &args, const Environment &env, int timeoutMs)
{
    Outcome outcome;
    int out[2], err[2];
    // Close-on-exec keeps these ends out of children that other threads start at the same moment;
    // a write end held there would delay the end of the stream here.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return outcome;
    const pid_t pid = spawn(program, args, env, out[1], err[1]);
    // The parent must give up its write ends, or the reads below would never see the end of the
    // streams.
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        // Waits at most 100 ms at a time so that the deadline is checked even when the program
        // prints nothing.
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // A closed write end may show as POLLHUP without POLLIN, so both lead to a read.
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            std::string &into = i == 0 ? outcome.out : outcome.err;
            const size_t before = into.size();
            drain(fds[i].fd, into);
            // Poll reported the descriptor ready yet nothing was added: the stream has ended or
            // failed.
            if (into.size() == before)
                (i == 0 ? outOpen : errOpen) = false;
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    pid_t done = 0;
    // A program can close its outputs before it exits, so the exit is polled for separately,
    // within what is left of the time.
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still running at the deadline: it is killed and reaped so no zombie stays. The output read
    // so far is returned with status -1.
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return outcome;
    }
    // An exit with code 3 gives 3; a death by signal gives -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

pid_t start(const std::string &program, const std::vector<std::string> &args, const Environment &env, int &outFd)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = spawn(program, args, env, out[1], STDERR_FILENO);
    close(out[1]);
    // The caller now owns the read end and has to close it. When the pipe cannot be made, outFd is
    // left as it was.
    outFd = out[0];
    return pid;
}

// Waits up to 20 seconds for the engine's first output line and takes the port from it. The
// constructor reports no error itself: port() stays 0 when no number arrives, so tests check it
// before connecting.
TcpEngine::TcpEngine(const Environment &env, const std::vector<std::string> &args)
{
    pid_ = start(stageDir() + "/lib/tsnengine", args, env, outFd_);
    if (pid_ < 0)
        return;
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{outFd_, POLLIN, 0};
        if (poll(&pfd, 1, 100) > 0) {
            const size_t before = line.size();
            drain(outFd_, line);
            // The output ended before a whole line came, so waiting longer is pointless.
            if (line.size() == before)
                break;
        }
    }
    // "40123\n" gives 40123; an empty line gives 0.
    port_ = std::atoi(line.c_str());
}

// Asks the engine to end with SIGTERM and allows it 10 seconds before SIGKILL, reaping it in both
// cases.
TcpEngine::~TcpEngine()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Closed after the engine has gone, so output written during its shutdown still has a reader.
    if (outFd_ >= 0)
        close(outFd_);
}

bool TcpEngine::alive() const
{
    int status = 0;
    // waitpid returns 0 only while the child runs. An ended child is reaped by this call, and
    // later calls get -1, which also reads as not alive.
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

std::vector<std::string> query(const std::string &databaseFile, const std::string &sql)
{
    std::vector<std::string> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << databaseFile;
        return rows;
    }
    // A session that has just ended may still hold the file while it checkpoints its log.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The text is null for an SQL NULL, which becomes an empty field: (1, NULL, 'x') gives
            // "1||x".
            const unsigned char *text = sqlite3_column_text(statement, i);
            if (i > 0)
                row += '|';
            row += text != nullptr ? reinterpret_cast<const char *>(text) : "";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Takes the first executable sqlite3 in PATH order and runs it through run. HOME names a folder
// that should not exist, so no personal .sqliterc alters the output.
std::vector<std::string> stockSqlite(const std::string &databaseFile, const std::string &sql)
{
    std::string tool;
    const char *path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    // For "/a:/b" the first pass tries "/a/sqlite3" and moves start to 3, the second tries
    // "/b/sqlite3" and moves it past the end, which stops the loop.
    for (size_t start = 0; start <= folders.size() && tool.empty();) {
        size_t end = folders.find(':', start);
        end = end == std::string::npos ? folders.size() : end;
        const std::string candidate = folders.substr(start, end - start) + "/sqlite3";
        if (access(candidate.c_str(), X_OK) == 0)
            tool = candidate;
        start = end + 1;
    }
    if (tool.empty()) {
        ADD_FAILURE() << "the sqlite3 tool is not on PATH";
        return {};
    }
    // A session that has just ended may still hold the file while it checkpoints its log: wait for it.
    const Outcome outcome = run(tool, {"-cmd", ".timeout 10000", "-readonly", "-bail", databaseFile, sql},
                                {{"HOME", "/nonexistent"}});
    EXPECT_EQ(outcome.status, 0) << sql << ": " << outcome.err;
    std::vector<std::string> lines;
    // The newline ends a line rather than separating two: "a\nb\n" gives "a" and "b" with no empty
    // line after them.
    for (size_t start = 0; start < outcome.out.size();) {
        size_t end = outcome.out.find('\n', start);
        end = end == std::string::npos ? outcome.out.size() : end;
        lines.push_back(outcome.out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void expectStockToolAgrees(
    const std::string &databaseFile,
    const std::function<std::vector<std::string>(const std::vector<std::string> &tables)> &engineCounts)
{
    // A sound database answers with the single row "ok"; each problem found would be a row of its
    // own.
    EXPECT_EQ(stockSqlite(databaseFile, "pragma integrity_check"), (std::vector<std::string>{"ok"})) << databaseFile;
    // The name filter leaves out SQLite's internal tables, such as sqlite_sequence.
    const std::vector<std::string> tables =
        stockSqlite(databaseFile, "select name from sqlite_master where type = 'table' and name not like 'sqlite%'");
    EXPECT_FALSE(tables.empty());
    const std::vector<std::string> counts = engineCounts(tables);
    // Has to be fatal, because the loop below indexes counts by table.
    ASSERT_EQ(counts.size(), tables.size()) << "the engine counted a table too few or too many";
    for (size_t i = 0; i < tables.size(); ++i) {
        // The quotes let a table name that is an SQL keyword work.
        const std::vector<std::string> counted = stockSqlite(databaseFile, "select count(*) from \"" + tables[i] + "\"");
        EXPECT_EQ(counted, std::vector<std::string>{counts[i]}) << tables[i];
    }
}

void EndToEndTest::SetUp()
{
    // The skip returns from this function only, so a derived SetUp must test IsSkipped() before
    // going on. root_ is still empty then, and TearDown removes nothing.
    if (stageDir().empty() || !std::filesystem::exists(stageDir() + "/lib/tsnengine"))
        GTEST_SKIP() << "no staged tree with the engine (RIRAVAROVIR)";
    std::string pattern = (std::filesystem::temp_directory_path() / "tsn_e2e_XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dataDir_ = root_ + "/data";
    zavevozu_ = root_ + "/zavevozu";
    std::filesystem::create_directories(dataDir_);
}

void EndToEndTest::TearDown()
{
    // With an error code, remove_all reports failures there instead of throwing out of the
    // teardown.
    std::error_code ec;
    if (!root_.empty())
        std::filesystem::remove_all(root_, ec);
}

Environment EndToEndTest::environment() const
{
    // Starts empty, so a child sees nothing of the test's environment beyond kInherited and the
    // names set here.
    Environment env;
    for (const char *name : kInherited)
        if (const char *value = std::getenv(name))
            env[name] = value;
    env["RIRAVAROVIR"] = stageDir();
    env["HOME"] = root_;
    env["TSN_ENGINE_DATA"] = dataDir_;
    env["TESSARANZAVEVOZU"] = zavevozu_;
    env["TSN_LOCAL_DIR"] = root_;
    return env;
}

void EndToEndTest::writeServer(const std::string &line)
{
    // Replaces the earlier content. The temporary stream closes at the end of the statement, so
    // the line is in the file before a client started next reads it.
    std::ofstream(zavevozu_) << line << "\n";
}

Outcome EndToEndTest::demobuild(const std::vector<std::string> &args, const std::string &server)
{
    Environment env = environment();
    env["TESSARANSERVER"] = server;
    return run(stageDir() + "/bin/demobuild", args, env);
}

namespace {

// What the cached databases depend on: the staged demobuild and engine, by modification time and size.
std::string cacheKey()
{
    // Each program adds "seconds.nanoseconds.size-", for example "100.5.2048-101.7.4096-". If
    // either cannot be examined the key is empty, which turns the cache off in demoDatabase.
    std::string key;
    for (const char *program : {"/bin/demobuild", "/lib/tsnengine"}) {
        struct stat st {};
        if (stat((stageDir() + program).c_str(), &st) != 0)
            return {};
        key += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "."
               + std::to_string(st.st_size) + "-";
    }
    return key;
}

} // namespace

Outcome EndToEndTest::demoDatabase(const std::string &name, const std::vector<std::string> &steps,
                                   const std::string &server)
{
    // Runs the steps in order and stops at the first that fails, whose outcome is returned.
    auto build = [&] {
        Outcome outcome;
        for (const std::string &step : steps)
            if ((outcome = demobuild({step, name}, server)).status != 0)
                break;
        return outcome;
    };
    const char *buildDir = std::getenv("TSN_BUILD_DIR");
    std::string key = cacheKey();
    if (buildDir == nullptr || key.empty())
        return build();
    // The steps belong to the key because they decide the content: with the key above, steps -b
    // and -e and name "demo" give "100.5.2048-101.7.4096--b-e-demo.db".
    for (const std::string &step : steps)
        key += step;
    const std::filesystem::path cached = std::filesystem::path(buildDir) / "testcache" / (key + "-" + name + ".db");
    std::error_code ec;
    if (std::filesystem::exists(cached, ec)) {
        // If the copy fails, control falls through to a normal build.
        std::filesystem::copy_file(cached, databaseFile(name), std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec)
            return Outcome{0, "", ""};
    }
    Outcome built = build();
    // Only a file whose every change is in it (no write-ahead log left beside it) is kept.
    if (built.status != 0 || std::filesystem::exists(databaseFile(name) + "-wal", ec))
        return built;
    // The copy is made under a name with this process's id and then renamed within the same
    // folder. The rename is atomic, so another test process sees a complete cached file or none.
    const std::filesystem::path partial = cached.string() + "." + std::to_string(getpid());
    std::filesystem::create_directories(cached.parent_path(), ec);
    if (std::filesystem::copy_file(databaseFile(name), partial, ec))
        std::filesystem::rename(partial, cached, ec);
    // Failing to fill the cache only removes the partial copy; the database in the data folder and
    // the outcome stand.
    if (ec)
        std::filesystem::remove(partial, ec);
    return built;
}

} // namespace e2e
