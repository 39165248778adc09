/*
 * The listeners of the engine: on loopback TCP, a published stream pipe, shared memory or SPX, serving
 * every client in a process of its own.
 *
 * The listening process never accepts itself, so nothing a client does can hold it up. On TCP one
 * process, the gatherer (listener_gather.h), takes every new connection and holds it, without waiting on
 * any, until its connection request has come whole, and hands it to the listener, which then forks the
 * session's process: a client that sends nothing, or only part of its request, holds a descriptor of the
 * gatherer until its deadline (or until newer ones need its room) and no process, so no number of them
 * keeps other clients out.
 *
 * On the other transports the listener keeps a few idle acceptors, forked processes that each wait for
 * the next connection through the association layer. An acceptor tells the listener (a byte on its pipe)
 * as soon as it has taken a connection, before it reads the connection request, and the listener starts
 * another in its place at once: a client that sends nothing, or only part of its request, holds one
 * process until the connection-request deadline, and never the others. An acceptor whose connection ends
 * without a session (the client closed, sent something else than a connection request, missed the
 * deadline, or was refused) says so and waits for the next connection itself.
 *
 * Either way a connection whose whole request came followed by the end of its stream gets no session
 * (its client can take no answer), so a flood of complete requests closed at once costs no process each
 * and never fills the accept queue. A process that has a session serves that client alone until it goes:
 * no process ever holds an association that another one serves, and a session that crashes takes no
 * other down.
 *
 * Sessions are counted in memory shared by the listener and its processes: a process takes a place
 * when its connection's request has come, and gives it back when the connection ends without a session;
 * the listener gives back the place of a process that ends while holding one, however it ends. A
 * connection beyond the session limit is refused with -457; one that has not sent its whole request
 * takes no place, so idle sockets never keep other clients out.
 */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "asf/net/tcpdriver.h"
#include "asf/pfslsqi/session.h"
#include "engine/listener/listener.h"
#include "engine/listener/listener_assoc.h"
#include "engine/listener/listener_gather.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// What an acceptor says on its pipe.
constexpr char kConnected = 'c'; // it has taken a connection
constexpr char kPlaced = 'p';    // its connection's request has come: it took a place in the session count
constexpr char kIdle = 'i';      // that connection ended without a session: its place is given back
constexpr size_t kIdleAcceptors = 4;
// After an acceptor ended without a session (the listening socket failed), or the gatherer ended, the
// next one is started only after this pause, so that a broken listener does not fork in a loop; the other
// acceptors go on.
constexpr int kReplaceAfterFailureMs = 100;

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

// The acceptor's side: where it reports, and the shared session count.
struct AcceptorState {
    int notify = -1;
    std::atomic<int> *sessions = nullptr;
    int limit = 0;
    bool connected = false; // the acceptor has a connection
    bool placed = false;    // its request has come and took a place
};
AcceptorState g_acceptor;

void report(char word)
{
    ssize_t written = write(g_acceptor.notify, &word, 1);
    (void)written;
}

// Called by the association layer the moment the acceptor has taken a connection.
void onConnected()
{
    g_acceptor.connected = true;
    prctl(PR_SET_PDEATHSIG, 0); // the connection's client is served even when the listener goes
    report(kConnected);
}

// A connection whose request has come takes a place in the session count: false when that is beyond
// the limit. A connection still sending its request takes none, so idle sockets cannot lock others out.
bool takePlace()
{
    g_acceptor.placed = true;
    const bool within = g_acceptor.sessions->fetch_add(1) < g_acceptor.limit;
    report(kPlaced);
    return within;
}

// The place taken, if any, is given back.
void giveBack()
{
    if (g_acceptor.placed)
        g_acceptor.sessions->fetch_sub(1);
    g_acceptor.placed = false;
    report(kIdle);
}

// Back to waiting for a connection: the place taken is given back, and the acceptor goes with the
// listener again. false when the listener is gone.
bool backToIdle(pid_t listenerPid)
{
    giveBack();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    return getppid() == listenerPid;
}

// A process the listener forked starts with the signals as a program would have them.
void takeDefaultSignals(const sigset_t &mask)
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// What becomes of a connection the layer accepted (code its result): a session, served to its end in this
// process, which then ends, when within the limit; the limit's refusal when beyond it. The connection is
// over when this returns.
void settle(const EngineSettings &settings, int32_t code, assoc::Handle &accepted, ConnectRequest &request)
{
    // A client that sent its request and closed at once (a flood of them is the usual case) takes no
    // place and no process.
    if (code == 0 && assoc::clientGone(accepted))
        code = ASF_E_NOASSOC;
    const bool within = code == 0 && takePlace();
    if (within) {
        close(g_acceptor.notify);
        assoc::serve(settings, accepted, std::move(request));
        _exit(0);
    }
    if (code == 0)
        assoc::respond(accepted, Status::error(errnum::kTooManySessions, std::to_string(g_acceptor.limit)), 0);
    assoc::abort(accepted);
}

// The acceptor: waits for connections until one becomes a session, serves that to its end. Never
// returns.
[[noreturn]] void acceptAndServe(const EngineSettings &settings, assoc::Handle listener, const sigset_t &mask,
                                 pid_t listenerPid)
{
    takeDefaultSignals(mask);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != listenerPid)
        _exit(0);
    slSetAcceptedHook(onConnected);
    for (;;) {
        g_acceptor.connected = false;
        g_acceptor.placed = false;
        assoc::Handle accepted;
        ConnectRequest request;
        const int32_t code = assoc::accept(listener, accepted, request);
        settle(settings, code, accepted, request);
        // Without a connection the listening socket itself failed: this acceptor ends.
        if (!g_acceptor.connected || !backToIdle(listenerPid))
            _exit(0);
    }
}

// The process of a connection the gatherer handed over, its request whole: the layer accepts it from
// there and reads the request at once. Never returns.
[[noreturn]] void serveGathered(const EngineSettings &settings, assoc::Handle listener, int connection,
                                const sigset_t &mask)
{
    takeDefaultSignals(mask);
    g_acceptor.connected = true;
    tlitcp_hand_connection(connection);
    assoc::Handle accepted;
    ConnectRequest request;
    const int32_t code = assoc::accept(listener, accepted, request);
    settle(settings, code, accepted, request);
    giveBack();
    _exit(0);
}

// A process the listener started, with the read end of its pipe (-1 once it is serving a session).
struct Child {
    pid_t pid;
    int fd;
    bool connected; // it has a connection: not idle
    bool placed;    // it holds a place in the session count
    bool gathered;  // it was started for a connection the gatherer handed over, not as an acceptor
};

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads what a child said: true when it is still an acceptor that may speak again.
bool readReports(Child &child)
{
    char words[64];
    const ssize_t n = read(child.fd, words, sizeof words);
    for (ssize_t i = 0; i < n; ++i) {
        child.connected = child.gathered || words[i] != kIdle;
        child.placed = words[i] == kPlaced || (child.placed && words[i] == kConnected);
    }
    if (n > 0 || (n < 0 && errno == EINTR))
        return true;
    close(child.fd); // the child serves a session now, or has ended
    child.fd = -1;
    return false;
}

// Whether the address spec is one the gatherer serves: TCP, whose listening socket it takes calls from.
bool gatheredTransport(const std::string &spec)
{
    const std::string tcp = "|tlitcp";
    return spec.size() > tcp.size() && spec.compare(spec.size() - tcp.size(), tcp.size(), tcp) == 0;
}

} // namespace

int runTcpListener(const EngineSettings &settings, int port, const std::function<void(int)> &ready)
{
    return runListener(settings, "127.0.0.1|" + std::to_string(port) + "|tlitcp", ready);
}

int runListener(const EngineSettings &settings, const std::string &spec, const std::function<void(int)> &ready)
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
    if (int32_t code = assoc::listen(listener, spec, bound, settings.csm); code != 0) {
        std::fprintf(stderr, "tsnengine: cannot listen at %s (%d/%d)\n", spec.c_str(), code, listener.st.oserr);
        return 1;
    }
    // On TCP the gatherer takes the calls from the listening socket and hands whole requests over the
    // channel, which the listener keeps both ends of, so that a gatherer started again finds it.
    const bool gathering = gatheredTransport(spec);
    const GatherSettings gather{deadline * 1000,
                                static_cast<size_t>(settingOf("TSN_ENGINE_PENDING", kDefaultPendingConnections, 1, 100000))};
    int listening = -1;
    int channel[2] = {-1, -1};
    if (gathering && ((listening = assoc::readDescriptor(listener)) < 0 ||
                      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)) {
        std::fprintf(stderr, "tsnengine: cannot take calls at %s\n", spec.c_str());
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

    std::vector<Child> children;
    pid_t gatherer = -1;
    // Past this many processes, connections wait (in the listen queue, or held by the gatherer) until one
    // ends.
    const size_t maxProcesses = 2 * static_cast<size_t>(limit) + kIdleAcceptors;
    int64_t replaceAt = 0;
    // Forks a process with a pipe to report on (gathered: for a connection handed over; else an acceptor);
    // in the child, run takes over. false when the fork failed (the next is tried after a pause).
    auto startChild = [&](bool gathered, const std::function<void()> &run) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("tsnengine: pipe");
            replaceAt = nowMs() + kReplaceAfterFailureMs;
            return false;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("tsnengine: fork");
            close(fds[0]);
            close(fds[1]);
            replaceAt = nowMs() + kReplaceAfterFailureMs;
            return false;
        }
        if (pid == 0) {
            close(fds[0]);
            for (const Child &other : children)
                if (other.fd >= 0)
                    close(other.fd);
            for (int end : channel)
                if (end >= 0)
                    close(end);
            g_acceptor = AcceptorState{fds[1], sessions, limit, false, false};
            run();
            _exit(0);
        }
        close(fds[1]);
        children.push_back(Child{pid, fds[0], gathered, false, gathered});
        return true;
    };
    while (g_stop == 0) {
        size_t idle = 0;
        for (const Child &c : children)
            idle += c.fd >= 0 && !c.connected;
        if (gathering && gatherer < 0 && nowMs() >= replaceAt) {
            gatherer = fork();
            if (gatherer == 0) {
                takeDefaultSignals(original);
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != self)
                    _exit(0);
                close(channel[0]);
                for (const Child &other : children)
                    if (other.fd >= 0)
                        close(other.fd);
                gatherRequests(listening, channel[1], gather);
            }
            if (gatherer < 0) {
                std::perror("tsnengine: fork");
                replaceAt = nowMs() + kReplaceAfterFailureMs;
            }
        }
        for (; !gathering && idle < kIdleAcceptors && children.size() < maxProcesses && nowMs() >= replaceAt;
             ++idle)
            if (!startChild(false, [&] { acceptAndServe(settings, listener, original, self); }))
                break;
        std::vector<pollfd> waits;
        std::vector<size_t> owners;
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i].fd >= 0) {
                waits.push_back(pollfd{children[i].fd, POLLIN, 0});
                owners.push_back(i);
            }
        // Connections handed over are taken while there is room for their processes.
        const bool taking = gathering && children.size() < maxProcesses;
        if (taking)
            waits.push_back(pollfd{channel[0], POLLIN, 0});
        const bool starting = gathering ? gatherer < 0 : idle < kIdleAcceptors;
        const int64_t pause = replaceAt - nowMs();
        timespec wait{pause / 1000, (pause % 1000) * 1000000};
        ppoll(waits.data(), waits.size(), starting && pause > 0 ? &wait : nullptr, &waiting);
        for (size_t w = 0; w < owners.size(); ++w)
            if ((waits[w].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                readReports(children[owners[w]]);
        if (taking && (waits.back().revents & POLLIN) != 0)
            for (int connection; children.size() < maxProcesses && (connection = takeGathered(channel[0])) >= 0;) {
                startChild(true, [&] { serveGathered(settings, listener, connection, original); });
                close(connection);
            }
        for (pid_t ended; (ended = waitpid(-1, nullptr, WNOHANG)) > 0;) {
            if (ended == gatherer) {
                gatherer = -1; // its held connections went with it; the next one starts after a pause
                replaceAt = nowMs() + kReplaceAfterFailureMs;
                continue;
            }
            for (auto it = children.begin(); it != children.end(); ++it) {
                if (it->pid != ended)
                    continue;
                // What it said before it ended counts: it may have ended right after taking a place.
                while (it->fd >= 0 && readReports(*it)) {
                }
                if (it->placed)
                    sessions->fetch_sub(1);
                else if (!it->connected)
                    replaceAt = nowMs() + kReplaceAfterFailureMs; // an acceptor that failed
                children.erase(it);
                break;
            }
        }
    }
    // The acceptors still waiting for a client and the connections still held go with the listener;
    // served clients finish.
    if (gatherer > 0)
        kill(gatherer, SIGTERM);
    for (const Child &c : children) {
        if (c.fd >= 0 && !c.connected)
            kill(c.pid, SIGTERM);
        if (c.fd >= 0)
            close(c.fd);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return 0;
}

} // namespace tsn::engine
