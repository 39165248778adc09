/*
 * The listeners of the engine: on loopback TCP or on a published stream pipe, serving every client in a
 * process of its own.
 *
 * The listening process never accepts itself. It keeps a few acceptors, forked processes that each wait
 * for the next association; an acceptor that has one tells the listener (which forks another in its
 * place) and then serves that client alone until the client goes. So clients are served side by side,
 * each by its own session, a client slow to send its connection request holds up one acceptor only, and
 * no process ever holds an association that another one serves.
 */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/listener.h"
#include "engine/listener_assoc.h"

namespace tsn::engine {
namespace {

constexpr char kAccepted = 'a';
constexpr char kAcceptFailed = 'f';
constexpr useconds_t kRetryDelayUs = 100000;
constexpr size_t kAcceptors = 4;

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

void reapChildren()
{
    int status = 0;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
}

// The acceptor: one association, served to its end. Never returns. Until it has a client it goes with
// the listener, even when the listener is killed; then it stays for its client.
[[noreturn]] void acceptAndServe(const EngineSettings &settings, assoc::Handle listener, int notify,
                                 const sigset_t &mask, pid_t listenerPid)
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != listenerPid)
        _exit(0);
    assoc::Handle accepted;
    ConnectRequest request;
    const int32_t code = assoc::accept(listener, accepted, request);
    prctl(PR_SET_PDEATHSIG, 0);
    const char word = code == 0 ? kAccepted : kAcceptFailed;
    ssize_t written = write(notify, &word, 1);
    (void)written;
    close(notify);
    if (code == 0)
        assoc::serve(settings, accepted, std::move(request));
    else
        assoc::abort(accepted);
    _exit(0);
}

} // namespace

int runTcpListener(const EngineSettings &settings, int port, const std::function<void(int)> &ready)
{
    return runListener(settings, "127.0.0.1|" + std::to_string(port) + "|tlitcp", ready);
}

int runListener(const EngineSettings &settings, const std::string &spec, const std::function<void(int)> &ready)
{
    if (int32_t code = assoc::initLayer(); code != 0) {
        std::fprintf(stderr, "tsnengine: the association layer cannot start (%d)\n", code);
        return 1;
    }
    assoc::Handle listener;
    int bound = 0;
    if (int32_t code = assoc::listen(listener, spec, bound); code != 0) {
        std::fprintf(stderr, "tsnengine: cannot listen at %s (%d/%d)\n", spec.c_str(), code, listener.st.oserr);
        return 1;
    }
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

    // Each acceptor with the read end of the pipe on which it says that it has a client.
    struct Acceptor {
        pid_t pid;
        int fd;
    };
    std::vector<Acceptor> acceptors;
    while (g_stop == 0) {
        while (acceptors.size() < kAcceptors) {
            int fds[2];
            if (pipe(fds) != 0) {
                std::perror("tsnengine: pipe");
                g_stop = 1;
                break;
            }
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("tsnengine: fork");
                close(fds[0]);
                close(fds[1]);
                g_stop = 1;
                break;
            }
            if (pid == 0) {
                close(fds[0]);
                for (const Acceptor &other : acceptors)
                    close(other.fd);
                acceptAndServe(settings, listener, fds[1], original, self);
            }
            close(fds[1]);
            acceptors.push_back(Acceptor{pid, fds[0]});
        }
        std::vector<pollfd> waits;
        for (const Acceptor &a : acceptors)
            waits.push_back(pollfd{a.fd, POLLIN, 0});
        const int woken = ppoll(waits.data(), waits.size(), nullptr, &waiting);
        reapChildren();
        if (woken <= 0)
            continue; // a signal: a child ended, or the listener is to stop
        bool failed = false;
        for (size_t i = waits.size(); i-- > 0;) {
            if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char word = 0;
            if (read(acceptors[i].fd, &word, 1) != 1 || word != kAccepted)
                failed = true;
            close(acceptors[i].fd);
            acceptors.erase(acceptors.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (failed)
            usleep(kRetryDelayUs); // an acceptor that failed: do not spin on a broken listener
    }
    // The acceptors still waiting for a client go with the listener; served clients finish.
    for (const Acceptor &a : acceptors) {
        kill(a.pid, SIGTERM);
        close(a.fd);
    }
    reapChildren();
    return 0;
}

} // namespace tsn::engine
