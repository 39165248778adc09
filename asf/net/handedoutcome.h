// handedoutcome.h - the outcome of a send or receive system call that a caller made on a connection's
// descriptor itself (the association layer's direct road), handed to the connection's driver. The
// driver's next send or receive on that connection takes it as its own first call's, so that whatever the
// call met (a part of the message written, an interruption, an error, the peer gone) is dealt with there,
// as if the driver had made the call. At most one outcome a thread waits.
#ifndef TSN_ASF_NET_HANDEDOUTCOME_H
#define TSN_ASF_NET_HANDEDOUTCOME_H

#include <sys/types.h>

#include <cerrno>

#include "asf/tl/transport.h"

namespace tsn::asf::net {

struct HandedOutcome {
    const netctx *nc = nullptr;
    ssize_t n = 0;
    int err = 0;
};

// Read on every round trip: a variable of the header's own, which every caller reaches without a call.
inline thread_local HandedOutcome handedOutcome;

inline void handOutcome(const netctx *nc, long n, int err)
{
    handedOutcome = HandedOutcome{nc, n, err};
}

// Forgets an outcome that no call took.
inline void dropOutcome()
{
    handedOutcome.nc = nullptr;
}

// Whether an outcome waits for a call of any connection of this thread.
inline bool outcomeWaiting()
{
    return handedOutcome.nc != nullptr;
}

// The outcome of the next system call on nc: the one handed over when there is one (errno set as the
// call left it on a failure), else call's.
template <class Call>
ssize_t nextOutcome(const netctx *nc, Call call)
{
    if (nc == nullptr || handedOutcome.nc != nc)
        return call();
    handedOutcome.nc = nullptr;
    if (handedOutcome.n < 0)
        errno = handedOutcome.err;
    return handedOutcome.n;
}

}  // namespace tsn::asf::net

#endif  // TSN_ASF_NET_HANDEDOUTCOME_H
