// sigpipehold.h - keeps SIGPIPE away from the program while this thread writes to a pipe, FIFO or
// socket whose reader may have gone. The write then fails with EPIPE and the caller decides what that
// means; the signal, whose default ends the program, never arrives. A library that writes to such an
// output holds the signal back this way, since it cannot know the program's disposition of it.
#ifndef TSN_OSLIB_SIGPIPEHOLD_H
#define TSN_OSLIB_SIGPIPEHOLD_H

#include <signal.h>

namespace tsn::oslib {

// Blocks SIGPIPE in this thread for its lifetime. A write that failed with EPIPE raised the signal,
// which stays pending while blocked: dropRaised takes it back before the mask returns. A SIGPIPE that
// was already pending when the hold began belongs to the caller and stays. A thread that blocks SIGPIPE
// itself is left as it is.
class SigpipeHold {
public:
    SigpipeHold();
    SigpipeHold(const SigpipeHold &) = delete;
    SigpipeHold &operator=(const SigpipeHold &) = delete;
    ~SigpipeHold();

    void dropRaised();

private:
    sigset_t pipeOnly_;
    bool blockedBefore_ = false;
    bool pendingBefore_ = false;
};

}  // namespace tsn::oslib

#endif
