// The SIGPIPE hold of writers to outputs whose reader may have gone (see sigpipehold.h).
#include "oslib/files/sigpipehold.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace tsn::oslib {

SigpipeHold::SigpipeHold()
{
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
}

SigpipeHold::~SigpipeHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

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
