/*
 * The TCP listener of the engine: listens on loopback and serves every client in a process of its own.
 *
 * The listening process never accepts itself, so nothing a client does can hold it up. It keeps a few
 * idle acceptors, forked processes that each wait for the next connection. An acceptor tells the
 * listener (one byte on a pipe) as soon as it has taken a connection, before it reads the connection
 * request, and the listener starts another in its place at once: a client that sends nothing, or only
 * part of its request, holds one process until the connection-request deadline, and never the others.
 * The acceptor then reads the request and serves that client alone until it goes. No process ever
 * holds an association that another one serves, and a session that crashes takes no other down.
 *
 * Sessions are counted in memory shared by the listener and its acceptors: an acceptor takes a place
 * when it has a connection, and the listener gives the place back when that process ends, however it
 * ends. A connection beyond the session limit is refused, once its request has come, with -457.
 */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "asf/pfslsqi/session.h"
#include "engine/listener.h"
#include "engine/listener_assoc.h"

namespace tsn::engine {
namespace {

constexpr char kAccepted = 'a';
constexpr size_t kIdleAcceptors = 4;
// After an acceptor failed without taking a connection (the listening socket itself failed), its
// replacement waits this long, so that a broken listener does not fork in a loop. The other acceptors
// go on accepting meanwhile.
constexpr int kReplaceAfterFailureMs = 100;
constexpr int kTooManySessions = -457;

volatile sig_atomic_t g_stop = 0;

void onStop(int)
{
    g_stop = 1;
}

void onChild(int)
{
    // Collected in the main loop; the handler only makes waits return.
}

void setHandler(int signo, void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a signal ends the listener's wait
    sigaction(signo, &sa, nullptr);
}

// A whole number of the environment variable name within [low, high]; fallback when unset or not one.
int settingOf(const char *name, int fallback, int low, int high)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= low && value <= high ? static_cast<int>(value) : fallback;
}

// What an acceptor process needs once it has a connection: where to say so, and the session count.
struct AcceptorState {
    int notify = -1;
    std::atomic<int> *sessions = nullptr;
    int limit = 0;
    bool overLimit = false;
};
AcceptorState g_acceptor;

// Called by the association layer the moment the acceptor has taken a connection.
void onAccepted()
{
    if (g_acceptor.notify < 0)
        return;
    g_acceptor.overLimit = g_acceptor.sessions->fetch_add(1) >= g_acceptor.limit;
    const char word = kAccepted;
    ssize_t written = write(g_acceptor.notify, &word, 1);
    (void)written;
    close(g_acceptor.notify);
    g_acceptor.notify = -1;
    prctl(PR_SET_PDEATHSIG, 0); // from now on the process belongs to its client
}

// The acceptor: one association, served to its end. Never returns. Until it has a client it goes with
// the listener, even when the listener is killed; then it stays for its client.
[[noreturn]] void acceptAndServe(const EngineSettings &settings, assoc::Handle listener, const sigset_t &mask,
                                 pid_t listenerPid)
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != listenerPid)
        _exit(0);
    slSetAcceptedHook(onAccepted);
    assoc::Handle accepted;
    ConnectRequest request;
    const int32_t code = assoc::accept(listener, accepted, request);
    if (code != 0) {
        assoc::abort(accepted);
    } else if (g_acceptor.overLimit) {
        assoc::respond(accepted, Status::error(kTooManySessions, std::to_string(g_acceptor.limit)), 0);
        assoc::abort(accepted);
    } else {
        assoc::serve(settings, accepted, std::move(request));
    }
    _exit(0);
}

// A process the listener started: an idle acceptor (fd: the read end of its pipe) or, once it said that
// it has a connection, a session (fd -1), which holds a place in the count until it ends.
struct Child {
    pid_t pid;
    int fd;
};

Child *findChild(std::vector<Child> &children, pid_t pid)
{
    for (Child &c : children)
        if (c.pid == pid)
            return &c;
    return nullptr;
}

// Removes the child of that pid; false when it was not there.
bool eraseChild(std::vector<Child> &children, pid_t pid)
{
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->pid == pid) {
            children.erase(it);
            return true;
        }
    return false;
}

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads what an acceptor said and closes its pipe: true when it has taken a connection. One that ended
// without (the listening socket failed) is replaced only after a pause.
bool takeReport(Child &acceptor, int64_t &replaceAt)
{
    char word = 0;
    const bool accepted = read(acceptor.fd, &word, 1) == 1 && word == kAccepted;
    close(acceptor.fd);
    acceptor.fd = -1;
    if (!accepted)
        replaceAt = nowMs() + kReplaceAfterFailureMs;
    return accepted;
}

} // namespace

int runTcpListener(const EngineSettings &settings, int port, const std::function<void(int)> &ready)
{
    const int deadline = settingOf("TSN_ENGINE_CONNECT_TIMEOUT", kDefaultConnectTimeout, 1, 3600);
    const int limit = settingOf("TSN_ENGINE_SESSIONS", kDefaultSessions, 1, 100000);
    // The association layer gives a connection this long for its request.
    setenv("TSN_LISTEN_TIMEOUT", std::to_string(deadline).c_str(), 1);
    if (int32_t code = assoc::initLayer(); code != 0) {
        std::fprintf(stderr, "tsnengine: the association layer cannot start (%d)\n", code);
        return 1;
    }
    assoc::Handle listener;
    int bound = 0;
    if (int32_t code = assoc::listen(listener, "127.0.0.1|" + std::to_string(port) + "|tlitcp", bound); code != 0) {
        std::fprintf(stderr, "tsnengine: cannot listen on port %d (%d/%d)\n", port, code, listener.st.oserr);
        return 1;
    }
    void *shared = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("tsnengine: mmap");
        return 1;
    }
    auto *sessions = new (shared) std::atomic<int>(0);
    setHandler(SIGTERM, onStop);
    setHandler(SIGINT, onStop);
    setHandler(SIGCHLD, onChild);
    // The signals are taken only while the listener waits (ppoll), so none can slip in between the test
    // of the stop flag and the wait.
    sigset_t watched, original, waiting;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGCHLD);
    sigprocmask(SIG_BLOCK, &watched, &original);
    waiting = original;
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGCHLD);
    const pid_t self = getpid();
    ready(bound);

    std::vector<Child> acceptors, served;
    // Beyond the session limit, connections still get their refusal; past twice the limit of processes,
    // the next ones wait in the listen queue until a process ends.
    const size_t maxProcesses = 2 * static_cast<size_t>(limit) + kIdleAcceptors;
    int64_t replaceAt = 0;
    while (g_stop == 0) {
        while (acceptors.size() < kIdleAcceptors && acceptors.size() + served.size() < maxProcesses
               && nowMs() >= replaceAt) {
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("tsnengine: pipe");
                replaceAt = nowMs() + kReplaceAfterFailureMs;
                break;
            }
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("tsnengine: fork");
                close(fds[0]);
                close(fds[1]);
                replaceAt = nowMs() + kReplaceAfterFailureMs;
                break;
            }
            if (pid == 0) {
                close(fds[0]);
                for (const Child &other : acceptors)
                    close(other.fd);
                g_acceptor = AcceptorState{fds[1], sessions, limit, false};
                acceptAndServe(settings, listener, original, self);
            }
            close(fds[1]);
            acceptors.push_back(Child{pid, fds[0]});
        }
        std::vector<pollfd> waits;
        for (const Child &a : acceptors)
            waits.push_back(pollfd{a.fd, POLLIN, 0});
        const int64_t pause = replaceAt - nowMs();
        timespec wait{pause / 1000, (pause % 1000) * 1000000};
        ppoll(waits.data(), waits.size(),
                                acceptors.size() < kIdleAcceptors && pause > 0 ? &wait : nullptr, &waiting);
        // Acceptors that said they have a connection (or failed) first, then the processes that ended:
        // an acceptor may end before the listener has read what it said.
        for (size_t i = waits.size(); i-- > 0;)
            if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (takeReport(acceptors[i], replaceAt))
                    served.push_back(Child{acceptors[i].pid, -1});
                acceptors.erase(acceptors.begin() + static_cast<std::ptrdiff_t>(i));
            }
        for (pid_t ended; (ended = waitpid(-1, nullptr, WNOHANG)) > 0;) {
            if (eraseChild(served, ended)) {
                sessions->fetch_sub(1);
            } else if (Child *a = findChild(acceptors, ended); a != nullptr) {
                if (takeReport(*a, replaceAt))
                    sessions->fetch_sub(1);
                eraseChild(acceptors, ended);
            }
        }
    }
    // The acceptors still waiting for a client go with the listener; served clients finish.
    for (const Child &a : acceptors) {
        kill(a.pid, SIGTERM);
        close(a.fd);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return 0;
}

} // namespace tsn::engine
