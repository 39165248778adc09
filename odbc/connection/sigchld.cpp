// The SIGCHLD chain of the application's and the association layer's handlers.
#include "odbc/connection/sigchld.h"

#include <signal.h>

namespace odbc {
namespace {

// Keeps the two dispositions in process-wide statics that the signal handler reads. The calls have
// an order: save before the layer starts, chain after it, restore once it is shut down.
struct sigaction g_client{};
struct sigaction g_layer{};

bool isHandler(const struct sigaction &a)
{
    if ((a.sa_flags & SA_SIGINFO) != 0)
        return a.sa_sigaction != nullptr;
    return a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN;
}

bool sameHandler(const struct sigaction &a, const struct sigaction &b)
{
    return (a.sa_flags & SA_SIGINFO) == (b.sa_flags & SA_SIGINFO) &&
           ((a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler);
}

void run(const struct sigaction &a, int sig, siginfo_t *info, void *context)
{
    if ((a.sa_flags & SA_SIGINFO) != 0)
        a.sa_sigaction(sig, info, context);
    else
        a.sa_handler(sig);
}

void chained(int sig, siginfo_t *info, void *context)
{
    run(g_layer, sig, info, context);
    run(g_client, sig, info, context);
}

}  // namespace

void saveClientSigchld() { sigaction(SIGCHLD, nullptr, &g_client); }

void chainSigchld()
{
    struct sigaction now{};
    // Chaining needs two real and different handlers. The last test matters on a repeated call:
    // taking chained itself for the layer's handler would make it call itself without end.
    if (sigaction(SIGCHLD, nullptr, &now) != 0 || !isHandler(now) || !isHandler(g_client) ||
        sameHandler(now, g_client) || ((now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == chained))
        return;
    // Stored before the chain is installed, because a signal may arrive right after.
    g_layer = now;
    struct sigaction chain{};
    chain.sa_sigaction = chained;
    // Stop notifications stay suppressed if the layer had asked for that.
    chain.sa_flags = SA_SIGINFO | SA_RESTART | (now.sa_flags & SA_NOCLDSTOP);
    sigemptyset(&chain.sa_mask);
    sigaddset(&chain.sa_mask, SIGCHLD);
    sigaction(SIGCHLD, &chain, nullptr);
}

void restoreClientSigchld()
{
    struct sigaction now{};
    // A handler that someone installed over the chain is left alone.
    if (sigaction(SIGCHLD, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == chained)
        sigaction(SIGCHLD, &g_client, nullptr);
}

}  // namespace odbc
