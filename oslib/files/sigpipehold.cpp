// The SIGPIPE hold of writers to outputs whose reader may have gone (see sigpipehold.h).
#include "oslib/files/sigpipehold.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace tsn::oslib {

// Only a thread that blocked SIGPIPE before can have one pending (an unblocked one is delivered), so the
// pending set is asked for only then; otherwise the hold is the mask's two changes.
SigpipeHold::SigpipeHold()
{
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t previous;
    sigemptyset(&previous);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous);
    blockedBefore_ = sigismember(&previous, SIGPIPE) == 1;
    if (blockedBefore_) {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    }
}

SigpipeHold::~SigpipeHold()
{
    if (!blockedBefore_)
        pthread_sigmask(SIG_UNBLOCK, &pipeOnly_, nullptr);
}

void SigpipeHold::dropRaised()
{
    if (pendingBefore_)
        return;
    const int saved = errno;
    const timespec none{};
    while (sigtimedwait(&pipeOnly_, nullptr, &none) < 0 && errno == EINTR) {
    }
    errno = saved;
}

}  // namespace tsn::oslib
