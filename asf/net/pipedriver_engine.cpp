/*
 * Starting a local engine over two pipes, and collecting the started engines when they end.
 *
 * The child keeps only what the engine needs: the pipe from the parent as standard input, the pipe to
 * the parent as standard output, and the inherited standard error; every descriptor above it is closed
 * before the program runs. When the program cannot run, the child says so on standard error and leaves
 * with _exit, so that nothing of the parent's (buffered output, exit handlers) runs twice.
 *
 * The library keeps the process ids of the engines it started. When the first initialisation asks for
 * it, its SIGCHLD handler waits for those ids only: the application's own children keep their exit
 * statuses for the application. When it did not ask, no handler runs: the release of a connection
 * leaves its engine to end on its own and has it collected when it does, without waiting for it.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <mutex>
#include <thread>
#include <vector>

#include "asf.h"
#include "asf/net/pipedriver.h"

namespace {

constexpr int kFirstFreeFd = 3;
constexpr rlim_t kMaxFallbackFds = 65536;
constexpr char kSetupFailed[] = "_iforkbackend: trouble setup pipes\n";

// Started engines not yet collected; 0 marks a free entry. Lock-free, so the handler may touch it.
std::atomic<pid_t> engines[PIPE_MAX_ENGINES];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the SIGCHLD handler updates the engine table");

std::atomic<int> sigstate{0};

// Released engines that no thread watches: each later call into the driver collects those that ended.
// Only calls into the driver touch it (never the handler), so it is a list that grows as needed.
std::mutex releasedLock;
std::vector<pid_t> released;

bool remember(pid_t pid)
{
    for (auto &slot : engines) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, pid))
            return true;
    }
    return false;
}

int installReaper()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = p_waitforchild;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGCHLD, &sa, nullptr);
}

int ignoreChildren()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sa.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGCHLD, &sa, nullptr);
}

// Everything the child needs, prepared before the fork: after it the child makes only calls that are
// safe between fork and exec.
struct ChildPlan {
    int toChild[2] = {-1, -1};    // the parent writes, the engine reads
    int fromChild[2] = {-1, -1};  // the engine writes, the parent reads
    const char *program = nullptr;
    char *const *argv = nullptr;
    sigset_t mask;
    int fdLimit = 0;
    char execFailed[400] = {};
    size_t execFailedLen = 0;
};

[[noreturn]] void leaveChild(const char *message, size_t length)
{
    if (write(STDERR_FILENO, message, length) < 0) {
        // Nothing more can be said.
    }
    _exit(1);
}

void closeFrom(int first, int limit)
{
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    for (int fd = first; fd < limit; ++fd)
        close(fd);
}

[[noreturn]] void runChild(const ChildPlan &plan)
{
    sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
    close(plan.toChild[1]);
    close(plan.fromChild[0]);
    // Move both ends above the standard descriptors first, so that neither is overwritten when the
    // parent had closed standard input or output and a pipe end landed on 0 or 1.
    int in = fcntl(plan.toChild[0], F_DUPFD, kFirstFreeFd);
    int out = fcntl(plan.fromChild[1], F_DUPFD, kFirstFreeFd);
    if (in < 0 || out < 0)
        leaveChild(kSetupFailed, sizeof kSetupFailed - 1);
    close(plan.toChild[0]);
    close(plan.fromChild[1]);
    if (dup2(in, STDIN_FILENO) != STDIN_FILENO || dup2(out, STDOUT_FILENO) != STDOUT_FILENO)
        leaveChild(kSetupFailed, sizeof kSetupFailed - 1);
    closeFrom(kFirstFreeFd, plan.fdLimit);
    execv(plan.program, plan.argv);
    leaveChild(plan.execFailed, plan.execFailedLen);
}

int descriptorLimit()
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > kMaxFallbackFds)
        return static_cast<int>(kMaxFallbackFds);
    return static_cast<int>(rl.rlim_cur);
}

// Collects an engine that has ended. Its entry is cleared while the ended engine still holds its process
// id, and only then is it reaped: once reaped, the id may at once belong to a new engine whose entry
// must stay. wait says whether to wait for the end. True once collected, or when it is no child of
// this process any more (someone else collected it); the engine is then forgotten.
bool collect(pid_t pid, bool wait)
{
    siginfo_t info;
    int got;
    do {
        memset(&info, 0, sizeof info);
        got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG));
    } while (got < 0 && errno == EINTR);
    if (got == 0 && info.si_pid == 0)
        return false;
    pipedriver::forgetEngine(pid);
    if (got == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

bool collectedNow(pid_t pid) { return collect(pid, false); }

// Starts a detached thread that waits for the engine to end and collects it: false when no thread
// could be started. Only this process id is waited for, so the application's own children keep their
// exit statuses.
// The thread blocks every signal, so that the application's handlers never run on it.
bool watchUntilEnd(pid_t pid)
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    bool started = true;
    try {
        std::thread([pid] { collect(pid, true); }).detach();
    } catch (const std::system_error &) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return started;
}

void closeBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
}

}  // namespace

namespace pipedriver {

pid_t startEngine(const char *program, char *const argv[], int *readFd, int *writeFd, int *err)
{
    collectReleased();
    ChildPlan plan;
    plan.program = program;
    plan.argv = argv;
    plan.fdLimit = descriptorLimit();
    int n = snprintf(plan.execFailed, sizeof plan.execFailed, "_pipe connect: Error execing '%s'\n", program);
    plan.execFailedLen = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof plan.execFailed - 1);

    if (pipe2(plan.toChild, O_CLOEXEC) != 0) {
        *err = errno;
        return -1;
    }
    if (pipe2(plan.fromChild, O_CLOEXEC) != 0) {
        *err = errno;
        closeBoth(plan.toChild);
        return -1;
    }
    // SIGCHLD waits until the new engine is in the table, so that an engine that ends at once is
    // still collected.
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &chld, &plan.mask);
    pid_t pid = fork();
    if (pid == 0)
        runChild(plan);
    int forkErr = errno;
    if (pid > 0)
        remember(pid);
    pthread_sigmask(SIG_SETMASK, &plan.mask, nullptr);

    close(plan.toChild[0]);
    close(plan.fromChild[1]);
    if (pid < 0) {
        close(plan.toChild[1]);
        close(plan.fromChild[0]);
        *err = forkErr;
        return -1;
    }
    *readFd = plan.fromChild[0];
    *writeFd = plan.toChild[1];
    return pid;
}

bool engineRunning(pid_t pid)
{
    if (pid <= 0)
        return false;
    for (auto &slot : engines)
        if (slot.load() == pid)
            return true;
    return false;
}

void forgetEngine(pid_t pid)
{
    if (pid <= 0)
        return;
    for (auto &slot : engines) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

void adoptEngine(pid_t pid)
{
    if (pid <= 0 || engineRunning(pid))
        return;
    siginfo_t info;
    int got;
    do {
        memset(&info, 0, sizeof info);
        got = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        remember(pid);
}

void releaseEngine(pid_t pid)
{
    collectReleased();
    if (sigstate.load() != 0 || !engineRunning(pid))
        return;
    // The engine ends on its own once it reads the end of its closed input, perhaps only after work
    // that takes a while (a rollback). The release neither waits for it nor stops it: an engine that has
    // not ended yet is collected by a thread of its own when it does.
    if (collectedNow(pid) || watchUntilEnd(pid))
        return;
    // No thread could be started: the engine is collected by a later call into the driver.
    std::lock_guard<std::mutex> hold(releasedLock);
    released.push_back(pid);
}

void collectReleased()
{
    std::lock_guard<std::mutex> hold(releasedLock);
    released.erase(std::remove_if(released.begin(), released.end(), collectedNow), released.end());
}

int sigState() { return sigstate.load(); }

}  // namespace pipedriver

extern "C" {

void p_waitforchild(int)
{
    int saved = errno;
    for (auto &slot : engines) {
        pid_t pid = slot.load();
        if (pid <= 0)
            continue;
        int status;
        pid_t got = waitpid(pid, &status, WNOHANG);
        // ECHILD: someone else collected it already; the entry is stale either way.
        if (got == pid || (got < 0 && errno == ECHILD))
            slot.compare_exchange_strong(pid, 0);
    }
    errno = saved;
}

int32_t initpip(svcexec *, void *initbody, int32_t, const char *)
{
    const auto *body = static_cast<const asfInitReq *>(initbody);
    if (!body || !(body->initflags & ASF_INIT_FIRST) || !(body->initflags & PIPE_INIT_REAP))
        return 0;
    if (installReaper() == 0)
        sigstate = 1;
    return 0;
}

int32_t termpip(void *, void *) { return 0; }

int32_t ASF_SigSwitch(int32_t mode)
{
    int state = sigstate.load();
    if (state == 0)
        return 0;
    if (mode == PIPE_SIG_IGNORE && state != 2) {
        if (ignoreChildren() == 0)
            sigstate = 2;
    } else if (mode == PIPE_SIG_REAP && state != 1) {
        if (installReaper() == 0) {
            sigstate = 1;
            // Engines that ended while SIGCHLD was ignored are gone; those that ended in between wait.
            p_waitforchild(SIGCHLD);
        }
    }
    return 0;
}

}  // extern "C"
