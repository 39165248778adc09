/*
 * The TCP listener of the engine: listens on loopback and serves every client in a process of its own.
 *
 * The listening process never accepts itself. It forks one acceptor at a time; the acceptor waits for
 * the next association, tells the listener that it has one (so the listener can fork the next acceptor),
 * and then serves that client alone until the client goes. So clients are served side by side, each by
 * its own session, and no process ever holds an association that another one serves.
 */
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/listener.h"
#include "engine/listener_assoc.h"

namespace tsn::engine {
namespace {

constexpr char kAccepted = 'a';
constexpr char kAcceptFailed = 'f';
constexpr useconds_t kRetryDelayUs = 100000;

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

// The acceptor: one association, served to its end. Never returns.
[[noreturn]] void acceptAndServe(const EngineSettings &settings, assoc::Handle listener, int notify)
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGCHLD, SIG_DFL);
    assoc::Handle accepted;
    ConnectRequest request;
    const int32_t code = assoc::accept(listener, accepted, request);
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
    setHandler(SIGTERM, onStop);
    setHandler(SIGINT, onStop);
    setHandler(SIGCHLD, onChild);
    ready(bound);

    while (g_stop == 0) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("tsnengine: pipe");
            return 1;
        }
        const pid_t acceptor = fork();
        if (acceptor < 0) {
            std::perror("tsnengine: fork");
            close(fds[0]);
            close(fds[1]);
            return 1;
        }
        if (acceptor == 0) {
            close(fds[0]);
            acceptAndServe(settings, listener, fds[1]);
        }
        close(fds[1]);
        char word = 0;
        ssize_t n;
        do {
            n = read(fds[0], &word, 1);
            reapChildren();
        } while (n < 0 && errno == EINTR && g_stop == 0);
        close(fds[0]);
        if (g_stop != 0) {
            // The acceptor still waiting for a client goes with the listener; served clients finish.
            if (n <= 0)
                kill(acceptor, SIGTERM);
            break;
        }
        if (word != kAccepted)
            usleep(kRetryDelayUs); // an acceptor that failed: do not spin on a broken listener
    }
    reapChildren();
    return 0;
}

} // namespace tsn::engine
