// session_data.cpp - data transfer of an established session: send, receive, interrupt, and the reading
// of a connection that several associations share.
//
// With data headers every message is {length, 6, multiplex id, 0} and its payload; a message may come in
// several transport reads and is delivered in as many pieces. On a shared connection the reader takes
// whatever message comes next: a piece for another association is copied into that association's queue
// and handed over by its own next receive, a multiplexed connect request is queued for the process's
// "sqlmux" listener (or refused with 16 zero bytes when there is none), and the reading goes on. So one
// thread can serve every association of a connection and never waits for a message that it has itself
// already read.

#include <algorithm>
#include <cstring>

#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "errnums.h"
#include "oslib/control/codeplace.h"

namespace {

using slint::code;
using slint::failed;

constexpr unsigned char kInterruptByte = 'B';

void finishMessage(slcommon *c)
{
    std::memset(&c->recv.pci, 0, sizeof c->recv.pci);
    c->inid = -1;
    c->inskip = 0;
    c->inreq = nullptr;
}

// The refusal of a multiplexed request that cannot be taken: header {22, 12, 0x80, 0} and 16 zeros.
int32_t sendRefusal(svcexec *st)
{
    unsigned char msg[SL_REFUSAL_LEN] = {};
    msg[1] = SL_REFUSAL_LEN;
    msg[2] = SL_KIND_MUXREFUSE;
    msg[3] = SL_MUXBIT;
    return slint::sendOwnBytes(st, msg, SL_REFUSAL_LEN);
}

// A piece of another association's message, kept until that association reads.
int32_t keepPiece(svcexec *st, slcommon *c, int32_t id, const char *data, int32_t n)
{
    if (c->queuedbytes + n > SL_QUEUE_MAXBYTES)
        return code(st, errnum::kBadSessionHeader);
    auto *chunk = static_cast<slchunk *>(meAlloc(slint::kMemClass, sizeof(slchunk) + static_cast<size_t>(n)));
    if (!chunk)
        return code(st, errnum::kNoMemory);
    chunk->data = reinterpret_cast<char *>(chunk + 1);
    chunk->size = n;
    std::memcpy(chunk->data, data, static_cast<size_t>(n));
    slchunk **link = &c->queue[id];
    while (*link)
        link = &(*link)->next;
    *link = chunk;
    c->queuedbytes += n;
    return 0;
}

// A multiplexed connect request: collected for the "sqlmux" listener when there is one and the id can
// be given, otherwise refused and skipped.
int32_t startMuxRequest(svcexec *st, slsqi *sl, alCS *self, slcommon *c)
{
    const slpci &pci = c->recv.pci;
    const int32_t id = pci.mux & ~SL_MUXBIT;
    const bool takeable = sqlmux_listener_exists() && (sl->flags & SL_F_MUX) && id > 0 && id < SL_MAXMUX &&
                          !c->assoc[id] && pci.length <= SL_MAXCONNECT;
    if (takeable) {
        auto *node = static_cast<slmuxreq *>(meAlloc(slint::kMemClass, sizeof(slmuxreq)));
        char *payload = static_cast<char *>(meAlloc(slint::kMemClass, pci.length - SL_HDRLEN + 1));
        if (node && payload) {
            node->pci = pci;
            node->payload = payload;
            node->from = self;
            node->common = c;
            c->inreq = node;
            return 0;
        }
        if (node)
            meFree(slint::kMemClass, node);
        if (payload)
            meFree(slint::kMemClass, payload);
    }
    c->inskip = 1;
    return sendRefusal(st);
}

// The end of a collected request: it goes to the listener's queue, or is refused after all.
int32_t endMuxRequest(svcexec *st, slcommon *c)
{
    slmuxreq *node = c->inreq;
    c->inreq = nullptr;
    if (enque_mux_msg(st, node) == 0)
        return 0;
    free_mux_msg(node);
    st->asfcode = 0;
    return sendRefusal(st);
}

// Consumes what the current buffer holds of a message that the reader does not keep for itself.
int32_t consumeForOthers(svcexec *st, slcommon *c, int32_t timeoutMs)
{
    if (slint::fillCurrent(st, c, timeoutMs) != 0)
        return -1;
    rscbufctl *cur = c->recv.cur;
    slpci &pci = c->recv.pci;
    const int32_t take = std::min<int32_t>(cur->size, static_cast<int32_t>(pci.length) - SL_HDRLEN);
    int32_t rc = 0;
    if (c->inreq) {
        std::memcpy(c->inreq->payload + c->inreq->size, cur->p, static_cast<size_t>(take));
        c->inreq->size += take;
    } else if (!c->inskip) {
        rc = keepPiece(st, c, c->inid, cur->p, take);
    }
    if (rc != 0)
        return rc;
    cur->p += take;
    cur->size -= take;
    pci.length -= static_cast<uint32_t>(take);
    if (pci.length > SL_HDRLEN)
        return 0;
    rc = c->inreq ? endMuxRequest(st, c) : 0;
    finishMessage(c);
    return rc;
}

// Starts the message whose header has just been parsed.
int32_t startMessage(svcexec *st, slsqi *sl, alCS *self, slcommon *c, bool wantAnswer, bool *answer)
{
    slpci &pci = c->recv.pci;
    const int32_t me = sl->muxid;
    const int32_t id = pci.mux & ~SL_MUXBIT;
    if (pci.length <= SL_HDRLEN)
        return code(st, errnum::kBadSessionHeader);
    switch (pci.kind) {
    case SL_KIND_DATA:
        if (wantAnswer && id == me)
            return code(st, errnum::kBadSessionHeader);
        if (id != me && ((!(sl->flags & SL_F_MUX) && id != 0) || id >= SL_MAXMUX || !c->assoc[id]))
            return code(st, errnum::kBadSessionHeader);
        c->inid = id;
        return 0;
    case SL_KIND_MUXCONNECT: return startMuxRequest(st, sl, self, c);
    case SL_KIND_MUXACCEPT:
    case SL_KIND_MUXREFUSE:
        // A refusal may carry id 0: a receiver that could not take the request does not name it.
        if (wantAnswer && (sl->flags & SL_F_MUX) &&
            (id == me || (pci.kind == SL_KIND_MUXREFUSE && id == 0))) {
            *answer = true;
            return 0;
        }
        return code(st, errnum::kBadSessionHeader);
    default: return code(st, errnum::kUnexpectedReply);
    }
}

void deliver(slsqi *sl, const char *data, int32_t n, char *storage, int32_t lbuff, alCS *self, rscbufctl **out)
{
    rscbufctl &d = sl->delivered;
    d.p = const_cast<char *>(data);
    d.size = n;
    d.buff = storage;
    d.lbuff = lbuff;
    d.type = ASF_BUF_WHOLE;
    d.next = nullptr;
    d.p_offset = self->hdrroom;
    *out = &d;
}

void deliverChunk(slsqi *sl, slcommon *c, slchunk *chunk, alCS *self, rscbufctl **out)
{
    chunk->next = nullptr;
    c->delivered[sl->muxid] = chunk;
    deliver(sl, chunk->data, chunk->size, chunk->data, chunk->size, self, out);
}

// A receive that failed: protocol errors and lost connections take every association of the
// connection down with them; a time-out (status 6) leaves everything as it was.
int32_t receiveFailed(svcexec *st, slsqi *sl, alCS *self)
{
    if (st->asfcode == ASF_AGAIN)
        return -1;
    if (sl->common)
        kill_muxed_assocs(sl->common, self);
    if (st->asfcode == errnum::kBadSessionHeader || st->asfcode == errnum::kAssociationInternal)
        sl->state = SL_ST_FAILED;
    return -1;
}

void resetSendBuffer(rscbufctl *buf)
{
    buf->p = buf->buff + buf->p_offset;
    buf->size = buf->lbuff - buf->p_offset;
}

}  // namespace

namespace slint {

int32_t pump(svcexec *st, slsqi *sl, alCS *self, bool wantAnswer, int32_t timeoutMs)
{
    slcommon *c = sl->common;
    const int32_t me = sl->muxid;
    for (;;) {
        if (c->waitstate[me] == 2)
            return code(st, errnum::kBadSessionHeader);
        slpci &pci = c->recv.pci;
        if (pci.parsed == SL_HDRLEN) {
            if (c->inid == me && !c->inskip && !c->inreq)
                return fillCurrent(st, c, timeoutMs);
            if (consumeForOthers(st, c, timeoutMs) != 0)
                return -1;
            continue;
        }
        if (fillCurrent(st, c, timeoutMs) != 0)
            return -1;
        if (slSQIpci(2, c->recv.cur, &pci) != 0)
            continue;
        bool answer = false;
        if (startMessage(st, sl, self, c, wantAnswer, &answer) != 0) {
            finishMessage(c);
            return -1;
        }
        if (answer)
            return 0;
    }
}

}  // namespace slint

extern "C" {

int32_t slSQIsend(svcexec *st, rscbufctl *buf)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    return slSendOn(st, sl, slint::selfOf(st), buf);
}

int32_t slSendOn(svcexec *st, slsqi *sl, alCS *self, rscbufctl *buf)
{
    if (sl->state != SL_ST_DATA)
        return code(st, errnum::kBadAssociationState);
    if (!buf || !buf->p || buf->size < 0)
        return code(st, errnum::kBadAssociationRequest);
    // A send repeated after status 6 goes on with the same buffer, whose header is already there.
    const bool repeated = sl->send.buf == buf;
    if ((sl->flags & SL_F_DATAHDR) && !repeated) {
        if (buf->size + SL_HDRLEN > 0xFFFF)
            return code(st, errnum::kBadSessionHeader);
        slpci pci{};
        pci.length = static_cast<uint32_t>(buf->size + SL_HDRLEN);
        pci.kind = SL_KIND_DATA;
        pci.mux = static_cast<uint8_t>((sl->flags & SL_F_MUX) ? sl->muxid : 0);
        if (slSQIpci(1, buf, &pci) != 0)
            return code(st, errnum::kBadSessionHeader);
    }
    sl->send.buf = buf;
    // A connection of its own needs no send right: the buffer goes straight to its transport.
    const int32_t rc = (sl->flags & SL_F_MUX) ? slint::sendBuffer(st, sl, self, buf) : tlSendVia(st, self, buf);
    if (rc == 0) {
        slSendDone(sl, self, buf);
    } else if (st->asfcode != ASF_AGAIN) {
        sl->send.buf = nullptr;
        if (st->asfcode == errnum::kBadSessionHeader)
            sl->state = SL_ST_FAILED;
    }
    return rc;
}

TSN_ROUND_TRIP void slSendDone(slsqi *sl, alCS *self, rscbufctl *buf)
{
    sl->send.buf = nullptr;
    std::memset(&sl->common->send.pci, 0, sizeof sl->common->send.pci);
    if (self->slot[ASF_SLOT_SEND] == buf)
        resetSendBuffer(buf);
}

TSN_ROUND_TRIP void slDeliverRead(slsqi *sl, alCS *self, rscbufctl **out)
{
    rscbufctl *cur = sl->common->recv.cur;
    deliver(sl, cur->p, cur->size, cur->buff, cur->lbuff, self, out);
    cur->p += cur->size;
    cur->size = 0;
}

int32_t slSQIrecv(svcexec *st, rscbufctl **out)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    return slRecvOn(st, sl, slint::selfOf(st), out);
}

int32_t slRecvOn(svcexec *st, slsqi *sl, alCS *self, rscbufctl **out)
{
    if (!out)
        return code(st, errnum::kBadAssociationRequest);
    *out = nullptr;
    if (sl->state != SL_ST_DATA)
        return code(st, errnum::kBadAssociationState);
    slcommon *c = sl->common;
    if (!c || !c->recv.cur) {
        if (c)
            kill_muxed_assocs(c, self);
        return failed(st, sl, errnum::kAssociationInternal);
    }
    const int32_t me = sl->muxid;
    // The piece handed over by the previous call is done with.
    slchunk *done = c->delivered[me];
    c->delivered[me] = nullptr;
    while (done) {
        slchunk *next = done->next;
        meFree(slint::kMemClass, done);
        done = next;
    }
    if ((sl->flags & SL_F_MUX) && wait_for_recv_ownership(st, c, self) != 0) {
        kill_muxed_assocs(c, self);
        return failed(st, sl, errnum::kBadSessionHeader);
    }
    if (slchunk *kept = c->queue[me]) {
        c->queue[me] = kept->next;
        c->queuedbytes -= kept->size;
        deliverChunk(sl, c, kept, self, out);
        return 0;
    }
    rscbufctl *cur = c->recv.cur;
    if (!(sl->flags & SL_F_DATAHDR)) {
        if (slint::fillCurrent(st, c, st->timeout) != 0)
            return receiveFailed(st, sl, self);
        slDeliverRead(sl, self, out);
        return 0;
    }
    if (slint::pump(st, sl, self, false, st->timeout) != 0)
        return receiveFailed(st, sl, self);
    slpci &pci = c->recv.pci;
    const int32_t take = std::min<int32_t>(cur->size, static_cast<int32_t>(pci.length) - SL_HDRLEN);
    if (sl->flags & SL_F_MUX) {
        // On a shared connection the piece is copied: the buffer is refilled for the next reader.
        if (keepPiece(st, c, me, cur->p, take) != 0)
            return receiveFailed(st, sl, self);
        slchunk *kept = c->queue[me];
        c->queue[me] = kept->next;
        c->queuedbytes -= kept->size;
        deliverChunk(sl, c, kept, self, out);
    } else {
        deliver(sl, cur->p, take, cur->buff, cur->lbuff, self, out);
    }
    cur->p += take;
    cur->size -= take;
    pci.length -= static_cast<uint32_t>(take);
    if (pci.length <= SL_HDRLEN)
        finishMessage(c);
    return 0;
}

int32_t slSQIresync(svcexec *st)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    if (sl->state != SL_ST_DATA)
        return code(st, errnum::kBadAssociation);
    if (sl->muxid != 0)
        return 0;
    alCS *self = slint::selfOf(st);
    if (self->role != ASF_ROLE_REQUESTER)
        return code(st, errnum::kBadAssociation);
    rscbufctl *xbuf = slint::takeSlot(self, ASF_BUF_SEND | ASF_BUF_EXPEDITE);
    if (!xbuf || !xbuf->buff || xbuf->lbuff < 1) {
        slint::putSlot(self, ASF_BUF_SEND | ASF_BUF_EXPEDITE, xbuf);
        return code(st, errnum::kNoMessageBuffer);
    }
    xbuf->p = xbuf->buff;
    xbuf->p[0] = static_cast<char>(kInterruptByte);
    xbuf->size = 1;
    return tlSndexpt(st, xbuf);
}

}  // extern "C"
