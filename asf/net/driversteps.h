/*
 * The steps that the stream-pipe, pipe, TCP and shared-memory drivers take alike around their own work:
 * opening a connect or listen, the caller's address and buffer size, the accepted connection's record,
 * the blocking mode and wait that the caller's time-out asks of a send or receive, and the descriptors
 * that the attribute call reports.
 */
#ifndef TSN_ASF_NET_DRIVERSTEPS_H
#define TSN_ASF_NET_DRIVERSTEPS_H

#include <stdint.h>

#include <initializer_list>

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace tsn::asf::net {

// The first steps of a connect or listen: the connection record must be there; it takes its role
// (NC_REQUESTER or NC_LISTENER) and the driver's operation vector. 0, or -1 with the error set.
int32_t beginEndpoint(netctx *nc, uint32_t role, svcexec *st);

// Reads the caller's address text (kind 1) into the remote address with the driver's own reader; a call
// without text keeps the address it has. 0, or -1 with the error the reader set.
int32_t takeRemoteAddress(netctx *nc, const tlconarg *args, svcexec *st);

// The buffer size a connect or listen asks for in its options, else the driver's own.
uint32_t requestedBufferSize(const tlconarg *args, uint32_t driverDefault);

// The connection record of an accept for a new association; null, with the error set, when the
// listener has no endpoint (haveListener false) or the association no transport part.
netctx *acceptedNetctx(bool haveListener, alCS *newassoc, svcexec *st);

// An accepted connection is neither a listener nor non-blocking, whatever the record held before.
void markAccepted(netctx *nc);

// Readies a send within the caller's time-out: the connection's descriptors fds take the blocking mode it
// asks for (non-blocking for 0, blocking again for none), then, with a time-out, waitFd must become
// writable in time. False when the send cannot go on, with the error set; a send whose wait ended first
// has handed buf back to the association's send slot (one whose mode could not be set keeps it).
bool readyToSendWithin(netctx *nc, std::initializer_list<int> fds, int waitFd, alCS *assoc, rscbufctl *buf,
                       svcexec *st);

// The same for a receive, waitFd ready for the kind of event (TL_POLL_IN, TL_POLL_INPRI).
bool readyToReceiveWithin(netctx *nc, std::initializer_list<int> fds, int waitFd, int32_t kind, svcexec *st);

// A blocking connection asked for no time-out is ready as it stands, with nothing to set or wait for:
// the usual case of every send and receive, decided here without a call.
inline bool readyAsItStands(const netctx *nc, const svcexec *st)
{
    return (st == nullptr || st->timeout < 0) && !(nc->flags & NC_NONBLOCKING);
}

inline bool readyToSend(netctx *nc, std::initializer_list<int> fds, int waitFd, alCS *assoc, rscbufctl *buf,
                        svcexec *st)
{
    return readyAsItStands(nc, st) || readyToSendWithin(nc, fds, waitFd, assoc, buf, st);
}

inline bool readyToReceive(netctx *nc, std::initializer_list<int> fds, int waitFd, int32_t kind, svcexec *st)
{
    return readyAsItStands(nc, st) || readyToReceiveWithin(nc, fds, waitFd, kind, st);
}

// The attribute call on a connection that has an endpoint: its read and write descriptors into the
// caller's two words. 0, or -1 with the error set when the caller gives no words.
int32_t reportDescriptors(tlattr *attr, int32_t rfd, int32_t wfd, svcexec *st);

} // namespace tsn::asf::net

#endif // TSN_ASF_NET_DRIVERSTEPS_H
