// What the benchmarks against the stand-in engine share: a scratch folder for the run, the client's
// environment pointing at it, the engine listening on loopback TCP, the client's own CPU time, and counts
// of the client's socket and pipe calls (io_counter.cpp).
#ifndef TSN_BENCH_SUPPORT_ENGINE_RUN_H
#define TSN_BENCH_SUPPORT_ENGINE_RUN_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A folder under the system's temporary folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The server names the client environment knows: the engine over loopback TCP, the local engine that
// the pipe driver starts, the engine's stream pipe kStreamService, and its shared memory under the same
// service.
inline constexpr const char *kTcpServer = "bench_tcp";
inline constexpr const char *kPipeServer = "bench_pipe";
inline constexpr const char *kStreamServer = "bench_str";
inline constexpr const char *kStreamService = "bench";
inline constexpr const char *kSharedMemoryServer = "bench_shm";

// The staged engine program, or an empty text when the build staged none.
std::string enginePath();

// The engine listening on 127.0.0.1 at a port of the system's choosing (or with the listener arguments
// given), started with this process's environment (so after clientEnvironment); stopped with SIGTERM
// when the object goes.
class TcpEngine {
public:
    explicit TcpEngine(const std::vector<std::string> &args = {"-l", "0"});
    ~TcpEngine();
    TcpEngine(const TcpEngine &) = delete;
    TcpEngine &operator=(const TcpEngine &) = delete;
    int port() const { return port_; }
    // The listener's process; the sessions it serves run in processes it forks.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// Sets this process's environment for the runtime and the engines it starts: the staged tree, HOME and
// the engine's data folder and the stream pipes' folder inside root, and a zavevozu file in root naming
// kPipeServer, kStreamServer and kSharedMemoryServer (and kTcpServer
// once the TCP engine's port is known: call again with it).
void clientEnvironment(const std::string &root, int tcpPort);

// CPU seconds (user and system) of this process alone: engines and servers run in other processes.
double processCpuSeconds();
// The system (kernel) part of it.
double processSystemSeconds();

// CPU seconds another process and every process below it have run so far, every thread counted, read
// from the scheduler's nanosecond figures (/proc/<pid>/task/<tid>/schedstat): the server side of a
// benchmark, whose sessions a listener forks. Processes that ended are no longer counted. 0 when the
// process is gone.
double processTreeCpuSeconds(pid_t root);

// Context switches of this process: waits that gave up the processor, and turns the scheduler took from it.
struct ContextSwitches {
    uint64_t waits = 0;
    uint64_t taken = 0;
};
ContextSwitches processSwitches();

// Socket and pipe calls of this process since it started. A turn is a send that follows a receive (or
// the first send): each request that waits for its reply costs one.
struct IoCounts {
    uint64_t sends = 0;
    uint64_t receives = 0;
    uint64_t turns = 0;
    // Time-stamp counter ticks spent inside those calls (callSeconds converts them): the rest of the
    // wall time of a loop that nothing else shares the processor with is the process's user time.
    uint64_t callTicks = 0;
    // Bytes the receives brought.
    uint64_t receivedBytes = 0;
};
IoCounts ioCounts();
double callSeconds(uint64_t ticks);

// Runs program with args and waits; its output goes to logFile (appended). The exit status, or -1.
int runProgram(const std::vector<std::string> &argv, const std::string &logFile);

} // namespace bench

#endif // TSN_BENCH_SUPPORT_ENGINE_RUN_H
