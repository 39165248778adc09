/*
 * The steps the transport drivers take alike around their own work.
 */
#include "asf/net/driversteps.h"

#include "asf.h"
#include "asf/net/driverbuf.h"
#include "errnums.h"

namespace tsn::asf::net {

namespace {

// Shared steps for transport drivers: readying an endpoint, taking addresses and buffer sizes,
// marking an accepted connection, and waiting before a transfer. Both wait functions go through
// readyWithin, which fits the descriptors' blocking mode to the call's time-out and then polls one
// descriptor. Its three results let the send side tell a time-out, after which the buffer returns
// to its slot, from a failed mode change.
enum class Readiness { ready, modeFailed, timedOut };

// The blocking mode, then the wait, of a call within the caller's time-out.
Readiness readyWithin(netctx *nc, std::initializer_list<int> fds, int waitFd, int32_t kind, svcexec *st)
{
    const int32_t timeout = st ? st->timeout : -1;
    // The flag is tested once, before the loop, so a change to it during the first descriptor's
    // switch cannot skip the second. A positive time-out leaves the mode alone: with 5, only the
    // poll below bounds the wait.
    if (timeout == 0 && !(nc->flags & NC_NONBLOCKING)) {
        for (int fd : fds)
            if (do_non_blocking(nc, fd, st) != 0)
                return Readiness::modeFailed;
    } else if (timeout < 0 && (nc->flags & NC_NONBLOCKING)) {
        for (int fd : fds)
            if (do_blocking(nc, fd, st) != 0)
                return Readiness::modeFailed;
    }
    if (timeout >= 0 && sysv_select_poll(waitFd, 0, timeout, kind) != 0) {
        driver_error(st, ASF_AGAIN, 0);
        return Readiness::timedOut;
    }
    return Readiness::ready;
}

} // namespace

int32_t beginEndpoint(netctx *nc, uint32_t role, svcexec *st)
{
    if (!nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    // The role is added to the flags already there and stays set even if loading the vector fails.
    nc->flags |= role;
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    return 0;
}

int32_t takeRemoteAddress(netctx *nc, const tlconarg *args, svcexec *st)
{
    // Without arguments, or with another address kind, nc->remote stays untouched and the call
    // still succeeds.
    if (args && args->addrkind == 1 && nc->ops.cons2tladdr(args->addrtext, &nc->remote, st, nc) == -1)
        return -1;
    return 0;
}

uint32_t requestedBufferSize(const tlconarg *args, uint32_t driverDefault)
{
    // Zero or negative sizes fall back to the default, so the cast never wraps.
    if (args && args->options && args->options->bufsize > 0)
        return static_cast<uint32_t>(args->options->bufsize);
    return driverDefault;
}

netctx *acceptedNetctx(bool haveListener, alCS *newassoc, svcexec *st)
{
    if (!haveListener || !newassoc || !newassoc->tlpart)
        return driver_error(st, ASF_E_NULLARG, 0), nullptr;
    return &newassoc->tlpart->nc;
}

void markAccepted(netctx *nc)
{
    // With NC_NONBLOCKING cleared, a negative time-out switches nothing, so the accepted
    // descriptor must really be blocking.
    nc->flags = (nc->flags | NC_ACCEPTED) & ~static_cast<uint32_t>(NC_LISTENER | NC_NONBLOCKING);
}

bool readyToSendWithin(netctx *nc, std::initializer_list<int> fds, int waitFd, alCS *assoc, rscbufctl *buf,
                       svcexec *st)
{
    const Readiness r = readyWithin(nc, fds, waitFd, TL_POLL_OUT, st);
    // After a failed mode change the buffer is not given back here.
    if (r == Readiness::timedOut)
        giveBack(assoc, ASF_BUF_SEND, buf);
    return r == Readiness::ready;
}

bool readyToReceiveWithin(netctx *nc, std::initializer_list<int> fds, int waitFd, int32_t kind, svcexec *st)
{
    return readyWithin(nc, fds, waitFd, kind, st) == Readiness::ready;
}

int32_t reportDescriptors(tlattr *attr, int32_t rfd, int32_t wfd, svcexec *st)
{
    if (!attr || !attr->value)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    // The value must have room for two int32_t words, the receive descriptor first.
    auto *words = static_cast<int32_t *>(attr->value);
    words[0] = rfd;
    words[1] = wfd;
    return 0;
}

} // namespace tsn::asf::net
