// directroad.cpp - a round trip's steps straight on a plain association's descriptors (see directroad.h).
//
// What each step leaves is what the layered step leaves on success: the status block cleared as a call
// begins, errno 0, the send buffer back in its slot describing its storage again, the session's send
// finished (slSendDone) and the read handed out whole (slDeliverRead). The send step clears the status
// block and errno once for all three: a plain step leaves both as they were, and a step handed to the
// layers clears them again. The queue entries are left alone: they are idle before and after a layered
// step, and nothing reads an idle entry's other fields.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "asf/al/directroad.h"
#include "asf/al/srvcq.h"
#include "asf/net/driverbuf.h"
#include "asf/net/handedoutcome.h"
#include "asf/net/pipedriver.h"
#include "asf/net/tcpdriver.h"
#include "asf/pfslsqi/present.h"
#include "asf/pfslsqi/session.h"
#include "oslib/control/codeplace.h"

namespace {

TSN_ROUND_TRIP_DATA bool allowed = true;
thread_local long sentCount = 0;

using Writer = ssize_t(int fd, const void *bytes, size_t count);

// A TCP socket's send, which reports a peer that has gone by EPIPE alone.
ssize_t sendQuietly(int fd, const void *bytes, size_t count)
{
    return ::send(fd, bytes, count, MSG_NOSIGNAL);
}

// The drivers whose connections the road can carry: the descriptors of a connection that is plain to its
// driver (its read end returned, the write end in *wfd; -1 when it is not), and the write that the driver
// would make on it.
struct Transport {
    int32_t (*plainEnds)(const netctx *nc, int32_t *wfd);
    Writer *write;
};
const Transport transports[] = {
    {tcpPlainEnds, sendQuietly},
    {pipePlainEnds, pipeWrite},
};

// The parts a step uses, found when the round trip begins.
struct Road {
    alCS *block = nullptr;
    slsqi *sl = nullptr;
    netctx *nc = nullptr;
    int rfd = -1;
    int wfd = -1;
    Writer *write = nullptr;
};

bool idle(const SrvcQ &entry)
{
    return entry.busy == 0 && entry.request == nullptr;
}

// Whether the status block's association is one the road can carry (see directroad.h), with its parts.
bool find(svcexec *status, Road *road)
{
    alCS *block = alCSfind2(status->ascid);
    if (block == nullptr || (block->flags & ASF_LOCKED) != 0 || status->timeout >= 0 || block->tlpart == nullptr
        || asfDbgOn(ASF_DBG_OPER | ASF_DBG_ERROR) != 0)
        return false;
    const pfPart *part = pfPartOf(block);
    if (part == nullptr || part->state != PF_ST_CONNECTED || part->cssctx != nullptr
        || part->peerlevel == PF_LEVEL_DIRECT)
        return false;
    slsqi *sl = slPartOfAssoc(block);
    if (sl == nullptr || sl->state != SL_ST_DATA || (sl->flags & (SL_F_DATAHDR | SL_F_MUX)) != 0
        || sl->send.buf != nullptr || sl->common == nullptr || sl->common->recv.cur == nullptr)
        return false;
    netctx *nc = &block->tlpart->nc;
    for (const Transport &transport : transports) {
        int32_t wfd = -1;
        const int32_t rfd = transport.plainEnds(nc, &wfd);
        if (rfd >= 0) {
            road->rfd = rfd;
            road->wfd = wfd;
            road->write = transport.write;
            break;
        }
    }
    if (road->write == nullptr)
        return false;
    road->block = block;
    road->sl = sl;
    road->nc = nc;
    return true;
}

// Whether a step may still take the road: the association established, the step's entry idle.
bool stillPlain(const Road &road, const SrvcQ &entry)
{
    return road.block->api->state == ASF_ST_ESTABLISHED && idle(entry);
}

void beginStep(svcexec *status)
{
    srvcq::beginCall(status);
    status->asfcode = 0;
    errno = 0;
}

// The request's message out in one write. False when the step is the layered road's (with the call's
// outcome handed to the driver when it was made).
bool sendStep(svcexec *status, const Road &road, rscbufctl *buf)
{
    if (!stillPlain(road, road.block->api->outq) || buf == nullptr || road.block->slot[ASF_SLOT_SEND] != buf
        || buf->size <= 0 || buf->type == -2)
        return false;
    beginStep(status);
    const ssize_t n = road.write(road.wfd, buf->p, static_cast<size_t>(buf->size));
    if (n != buf->size) {
        tsn::asf::net::handOutcome(road.nc, n, errno);
        return false;
    }
    tsn::asf::net::rewindForNextMessage(buf);
    slSendDone(road.sl, road.block, buf);
    return true;
}

// The send buffer for the next message: the one just sent, left in its slot.
rscbufctl *nextSendStep(const Road &road)
{
    rscbufctl *buf = road.block->slot[ASF_SLOT_SEND];
    if (!stillPlain(road, road.block->api->outq) || buf == nullptr)
        return nullptr;
    buf->type = ASF_BUF_WHOLE;
    return buf;
}

// The answer's first buffer in, in one read(2) into the session's receive buffer (on a socket, the same
// as a recv(2) without flags).
rscbufctl *receiveStep(const Road &road)
{
    slcommon *common = road.sl->common;
    rscbufctl *cur = common->recv.cur;
    const int32_t me = road.sl->muxid;
    if (!stillPlain(road, road.block->api->inq) || cur->size > 0 || cur->buff == nullptr || cur->lbuff <= 0
        || common->queue[me] != nullptr || common->delivered[me] != nullptr)
        return nullptr;
    const ssize_t n = ::read(road.rfd, cur->buff, static_cast<size_t>(cur->lbuff));
    if (n <= 0 || n > cur->lbuff) {
        tsn::asf::net::handOutcome(road.nc, n, errno);
        return nullptr;
    }
    cur->p = cur->buff;
    cur->size = static_cast<int32_t>(n);
    rscbufctl *reply = nullptr;
    slDeliverRead(road.sl, road.block, &reply);
    return reply;
}

}  // namespace

namespace directroad {

TSN_ROUND_TRIP void run(svcexec *status, asfExchange *exchange)
{
    Road road;
    if (!allowed || !find(status, &road) || !sendStep(status, road, exchange->send))
        return;
    ++sentCount;
    exchange->done = ASF_EXCHANGE_SENT;
    exchange->nextsend = nextSendStep(road);
    if (exchange->nextsend == nullptr)
        return;
    exchange->done = ASF_EXCHANGE_RENEWED;
    exchange->reply = receiveStep(road);
    if (exchange->reply != nullptr)
        exchange->done = ASF_EXCHANGE_ANSWERED;
}

void settle()
{
    tsn::asf::net::dropOutcome();
}

}  // namespace directroad

void directroad::allow(bool allowedNow)
{
    allowed = allowedNow;
}

long directroad::sentOnRoad()
{
    return sentCount;
}
