// Scratch folder, client environment, the TCP engine and the child programs of the benchmarks.
#include "support/engine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace bench {
namespace {

// Forks and executes argv with stdout on outFd and stderr on errFd; -1 when the fork fails.
pid_t spawn(const std::vector<std::string> &argv, int outFd, int errFd)
{
    // The copies give execv the writable char pointers it takes, and they must outlive the
    // pointers. Both vectors are built before fork, so the child makes only plain system calls and
    // never allocates memory.
    std::vector<std::string> copies = argv;
    std::vector<char *> pointers;
    for (std::string &arg : copies)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            dup2(devnull, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        // Runs after the dup2 calls, because outFd and errFd are usually in this range themselves
        // and live on only as descriptors 1 and 2.
        for (int fd = 3; fd < 256; ++fd)
            close(fd);
        execv(pointers[0], pointers.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and runProgram then returns 127.
        _exit(127);
    }
    return pid;
}

} // namespace

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tsn_bench_XXXXXX").string();
    // mkdtemp replaces the six X characters in place. On failure path_ stays empty, and the
    // destructor then removes nothing.
    if (mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string enginePath()
{
    const std::string path = std::string(TSN_BENCH_STAGE_DIR) + "/lib/tsnengine";
    return access(path.c_str(), X_OK) == 0 ? path : std::string();
}

TcpEngine::TcpEngine(const std::vector<std::string> &args)
{
    const std::string program = enginePath();
    int out[2];
    // Returning here leaves pid_ at -1 and port_ at 0, so the destructor has no process to stop.
    if (program.empty() || pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, out[1], STDERR_FILENO);
    // With this copy of the write end closed, read reports the end of the stream if the engine
    // exits early, instead of the loop waiting out its deadline.
    close(out[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The port line may arrive in pieces, so chunks are gathered until a newline. The 100 ms poll
    // lets a silent engine still meet the 20 second deadline.
    while (pid_ > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd pfd{out[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char chunk[64];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        line.append(chunk, static_cast<size_t>(n));
    }
    close(out[0]);
    // A first line of "40123" gives port 40123; an empty line gives 0, for which clientEnvironment
    // writes no kTcpServer entry.
    port_ = std::atoi(line.c_str());
}

TcpEngine::~TcpEngine()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // waitpid returns 0 while the engine still runs and its pid once it is reaped. After 10
    // seconds SIGKILL, which cannot be caught, lets the blocking wait finish.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void clientEnvironment(const std::string &root, int tcpPort)
{
    const std::string zavevozu = root + "/zavevozu";
    {
        // The inner block closes the stream, so the entries are flushed before the environment
        // points at the file.
        std::ofstream file(zavevozu, std::ios::trunc);
        file << kPipeServer << " feipcpip &local tsnengine\n";
        file << kStreamServer << " svipcstr localhost " << kStreamService << "\n";
        file << kSharedMemoryServer << " svipcshm localhost " << kStreamService << "\n";
        if (tcpPort > 0)
            file << kTcpServer << " svtlitcp 127.0.0.1 " << tcpPort << "\n";
    }
    std::filesystem::create_directories(root + "/data");
    setenv("RIRAVAROVIR", TSN_BENCH_STAGE_DIR, 1);
    setenv("HOME", root.c_str(), 1);
    setenv("TSN_ENGINE_DATA", (root + "/data").c_str(), 1);
    setenv("TESSARANZAVEVOZU", zavevozu.c_str(), 1);
    setenv("TSN_LOCAL_DIR", root.c_str(), 1);
    setenv("TESSARANSERVER", kTcpServer, 1);
}

namespace {

double seconds(const timeval &t)
{
    // For example, 2 s and 500000 us give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processSystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_stime);
}

double processTreeCpuSeconds(pid_t root)
{
    double seconds = 0;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(root) + "/task";
    // With the error code, a process that is gone gives an empty range and a sum of 0 rather than
    // an exception.
    for (const auto &task : std::filesystem::directory_iterator(tasks, error)) {
        unsigned long long runNanos = 0;
        // The first field is the thread's run time: 1500000000 adds 1.5 seconds.
        if (std::ifstream schedstat(task.path() / "schedstat"); schedstat >> runNanos)
            seconds += static_cast<double>(runNanos) * 1e-9;
        // Each thread lists only the children it forked itself, so all threads are visited and no
        // child is added twice.
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;)
            seconds += processTreeCpuSeconds(child);
    }
    return seconds;
}

ContextSwitches processSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return ContextSwitches{static_cast<uint64_t>(usage.ru_nvcsw), static_cast<uint64_t>(usage.ru_nivcsw)};
}

int runProgram(const std::vector<std::string> &argv, const std::string &logFile)
{
    // O_CLOEXEC applies to this descriptor alone; the copies dup2 makes for the child's output
    // stay open across execv.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        return -1;
    const pid_t pid = spawn(argv, log, log);
    close(log);
    if (pid < 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A program ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace bench
