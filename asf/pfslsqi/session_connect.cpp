// session_connect.cpp - the requester's connect exchange.
//
// A new connection: the transport connects, the request goes out behind a header of kind 1 (as "sq" and
// six-bit text for the ASCII form; no header at all below session version 60), and the answer comes
// back as kind 2 or 3, or, from a server too old for headers, as an old-form reply recognised by its
// first bytes (kinds 8 and 9). A multiplexed association joins an existing connection instead: its
// request goes as kind 10 with the new multiplex id and is answered by kind 11 or 12; a refusal (12)
// makes it start again on a connection of its own.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "asf/pfslsqi/session_pci.h"
#include "errnums.h"

namespace {

using slint::code;
using slint::failed;

constexpr uint32_t kOldFormBelow = 16;   // a header this short may be an old server's reply
constexpr uint16_t kOldServerMark = 15;

void copyAddress(slcommon *c, const tlconarg *args)
{
    c->addr.kind = args->addrkind;
    std::snprintf(c->addr.text, sizeof c->addr.text, "%s", args->addrtext ? args->addrtext : "");
}

// Joins the connection of another association under a new multiplex id.
int32_t joinConnection(slsqi *sl, alCS *self, slcommon *c, int32_t id)
{
    alCS *owner = slint::connectionOwner(c);
    if (!owner || tlCSlink(owner, self) != 0)
        return errnum::kNoMemory;
    if (slint::makeJoinSlots(self, owner) != 0) {
        tlCSfree(self);
        return errnum::kNoMemory;
    }
    sl->common = c;
    sl->flags = SL_F_DATAHDR | SL_F_MUX;
    sl->muxid = id;
    tsnOS_mutexLock(c->ctl);
    c->assoc[id] = self;
    ++c->refcount;
    tsnOS_mutexUnLock(c->ctl);
    std::memset(&c->send.pci, 0, sizeof c->send.pci);
    c->send.pci.kind = SL_KIND_MUXCONNECT;
    c->send.pci.mux = static_cast<uint8_t>(id);
    return 0;
}

// Undoes joinConnection after the peer refused the multiplexed association.
void leaveRefusedConnection(svcexec *st, slsqi *sl, alCS *self)
{
    slcommon *c = sl->common;
    const int32_t id = sl->muxid;
    tsnOS_mutexLock(c->ctl);
    --c->refcount;
    c->assoc[id] = nullptr;
    tsnOS_mutexUnLock(c->ctl);
    std::memset(&c->send.pci, 0, sizeof c->send.pci);
    if (c->send.owner == self)
        c->send.owner = nullptr;
    if (c->recv.owner == self)
        wake_up_any_assoc(st, c, self);
    slint::dropPieces(c, id);
    sl->flags = 0;
    sl->muxid = 0;
    sl->common = nullptr;
    slint::freeOwnSlots(self);
    tlCSfree(self);
}

// Adds as much of the request as the buffer still holds.
void appendRequest(slsqi *sl, rscbufctl *buf)
{
    const rscbufctl *req = sl->send.buf;
    const int32_t room = buf->lbuff - static_cast<int32_t>(buf->p - buf->buff) - buf->size;
    const int32_t n = std::min<int32_t>(room, req->size - static_cast<int32_t>(sl->send.sent));
    if (n <= 0)
        return;
    std::memcpy(buf->p + buf->size, req->p + sl->send.sent, static_cast<size_t>(n));
    buf->size += n;
    sl->send.sent += static_cast<uint32_t>(n);
}

int32_t sendPiece(svcexec *st, slsqi *sl, alCS *self, rscbufctl *buf)
{
    if (slint::sendBuffer(st, sl, self, buf) == 0)
        return 0;
    // A send that stopped half-way keeps its buffer out of the slot: it goes back.
    if (!slint::takeSlot(self, ASF_BUF_SEND | ASF_BUF_PEEK))
        slint::putSlot(self, ASF_BUF_SEND, buf);
    sl->state = SL_ST_FAILED;
    return -1;
}

// State 10: the first piece of the request, behind its header.
int32_t sendFirstPiece(svcexec *st, slsqi *sl, alCS *self)
{
    sl->state = SL_ST_REQSENDING;
    slcommon *c = sl->common;
    rscbufctl *buf = slint::takeSlot(self, ASF_BUF_SEND);
    if (!buf)
        return failed(st, sl, errnum::kNoMessageBuffer);
    slint::emptyBuffer(buf);
    const bool withHeader = c->version >= SL_VERSION_MIN;
    if (withHeader && slSQIpci(1, buf, &c->send.pci) != 0) {
        slint::putSlot(self, ASF_BUF_SEND, buf);
        return failed(st, sl, errnum::kBadSessionHeader);
    }
    // Without data headers later messages need no room in front of their data.
    if (!(sl->flags & SL_F_DATAHDR) && buf->p_offset >= SL_HDRLEN)
        buf->p_offset -= SL_HDRLEN;
    if (withHeader && sl->reqform == SL_FORM_TEXT) {
        if (buf->p + SL_ASCIIHDRLEN > buf->buff + buf->lbuff) {
            slint::putSlot(self, ASF_BUF_SEND, buf);
            return failed(st, sl, errnum::kBadSessionHeader);
        }
        slint::asciiHeader(c->send.pci, buf->p);
        buf->size = SL_ASCIIHDRLEN;
    }
    appendRequest(sl, buf);
    return sendPiece(st, sl, self, buf);
}

// State 11: the rest of the request.
int32_t sendRest(svcexec *st, slsqi *sl, alCS *self)
{
    while (sl->send.sent < static_cast<uint32_t>(sl->send.buf->size)) {
        rscbufctl *buf = slint::takeSlot(self, ASF_BUF_SEND);
        if (!buf)
            return failed(st, sl, errnum::kNoMessageBuffer);
        slint::emptyBuffer(buf);
        appendRequest(sl, buf);
        if (sendPiece(st, sl, self, buf) != 0)
            return -1;
    }
    sl->state = SL_ST_REQREADING;
    return 0;
}

int32_t readFailed(svcexec *st, slsqi *sl)
{
    if (st->asfcode != errnum::kBadSessionHeader)
        st->asfcode = errnum::kExchangeFailed;
    sl->state = SL_ST_FAILED;
    return -1;
}

// Copies the answer's payload into a new reply buffer and ends the exchange by the answer's kind.
int32_t takeAnswer(svcexec *st, slsqi *sl)
{
    slcommon *c = sl->common;
    rscbufctl *cur = c->recv.cur;
    const uint8_t kind = c->recv.pci.kind;
    const int32_t need = static_cast<int32_t>(c->recv.pci.length) - SL_HDRLEN;
    rscbufctl *reply = slBufAlloc(need);
    if (!reply)
        return failed(st, sl, errnum::kNoMemory);
    *sl->recv.out = reply;
    while (reply->size < need) {
        if (slint::fillCurrent(st, c, st->timeout) != 0)
            return readFailed(st, sl);
        const int32_t take = std::min(cur->size, need - reply->size);
        std::memcpy(reply->p + reply->size, cur->p, static_cast<size_t>(take));
        reply->size += take;
        cur->p += take;
        cur->size -= take;
    }
    std::memset(&c->recv.pci, 0, sizeof c->recv.pci);
    switch (kind) {
    case SL_KIND_ACCEPT:
    case SL_KIND_OLDACCEPT:
    case SL_KIND_MUXACCEPT: sl->state = SL_ST_DATA; return 0;
    case SL_KIND_REJECT:
    case SL_KIND_OLDREJECT:
        sl->state = SL_ST_REJECTED;
        st->asfcode = ASF_REFUSED;
        // The server has said all it will: the connection goes at once (its buffers with it).
        c->recv.cur = nullptr;
        {
            const int32_t saved = st->oserr;
            tlDiscon(st, SL_DISC_ABORT | SL_DISC_ABORTIVE);
            st->asfcode = ASF_REFUSED;
            st->oserr = saved;
        }
        return 0;
    case SL_KIND_MUXREFUSE:
        sl->state = SL_ST_REJECTED;
        st->asfcode = ASF_MUXREFUSED;
        return 0;
    default: return failed(st, sl, errnum::kBadSessionHeader);
    }
}

// State 12 on a new connection: the answer's header, or an old server's reply without one. The answer is
// awaited within the connect's time budget (the status block's time-out), never without limit: a peer
// that takes the connection and never answers must not hold the connect past that budget.
int32_t readAnswer(svcexec *st, slsqi *sl)
{
    slcommon *c = sl->common;
    rscbufctl *cur = c->recv.cur;
    if (!cur)
        return readFailed(st, sl);
    slpci &pci = c->recv.pci;
    uint32_t fillBase = 0;   // header bytes taken before the current buffer was filled
    bool placed = false;
    for (;;) {
        if (cur->size == 0) {
            fillBase = pci.parsed;
            if (slint::fillCurrent(st, c, st->timeout) != 0)
                return readFailed(st, sl);
        }
        if (slSQIpci(2, cur, &pci) == 0)
            break;
        // Fewer than 6 bytes so far: an old server's short reply is known by its first value.
        if (fillBase == 0 && pci.parsed >= 2 && slint::load16(pci.raw) == kOldServerMark) {
            auto *data = reinterpret_cast<unsigned char *>(cur->p) - pci.parsed;
            const int32_t n = static_cast<int32_t>(pci.parsed);
            const int32_t drop = resp50pci(sl->reqclass, data, n, &pci);
            if (drop >= 0) {
                cur->p = reinterpret_cast<char *>(data) + drop;
                cur->size = n - drop;
                placed = true;
                break;
            }
        }
    }
    if (!placed) {
        if (pci.length == 0)
            return failed(st, sl, errnum::kBadSessionHeader);
        if (pci.length < kOldFormBelow) {
            if (fillBase != 0)
                return failed(st, sl, errnum::kBadSessionHeader);  // the reply's first bytes are in an earlier buffer
            auto *data = reinterpret_cast<unsigned char *>(cur->p) - SL_HDRLEN;
            const int32_t n = SL_HDRLEN + cur->size;
            const int32_t drop = resp50pci(sl->reqclass, data, n, &pci);
            cur->p = reinterpret_cast<char *>(data) + drop;
            cur->size = n - drop;
        }
    }
    const bool validKind = pci.kind == SL_KIND_ACCEPT || pci.kind == SL_KIND_REJECT ||
                           pci.kind == SL_KIND_OLDACCEPT || pci.kind == SL_KIND_OLDREJECT;
    if (pci.length < SL_HDRLEN || pci.length > SL_MAXCONNECT || !validKind) {
        std::memset(&pci, 0, sizeof pci);
        return failed(st, sl, errnum::kBadSessionHeader);
    }
    if (!(pci.mux & SL_MUXBIT))
        sl->flags &= static_cast<uint8_t>(~(SL_F_DATAHDR | SL_F_MUX));
    pci.mux &= static_cast<uint8_t>(~SL_MUXBIT);
    c->peerversion = pci.mux;
    c->version = std::min<uint32_t>(c->version, c->peerversion);
    return takeAnswer(st, sl);
}

// State 12 of a multiplexed association: its answer among the other messages of the connection.
int32_t readMuxAnswer(svcexec *st, slsqi *sl, alCS *self)
{
    slcommon *c = sl->common;
    if (!c->recv.cur)
        return readFailed(st, sl);
    if (slint::pump(st, sl, self, true, st->timeout) != 0) {
        if (st->asfcode != ASF_AGAIN)
            kill_muxed_assocs(c, self);
        return readFailed(st, sl);
    }
    slpci &pci = c->recv.pci;
    // An accepted multiplexed association must keep its headers: without them it cannot share.
    if (pci.length > SL_MAXCONNECT || (pci.kind == SL_KIND_MUXACCEPT && !(pci.mux & SL_MUXBIT))) {
        std::memset(&pci, 0, sizeof pci);
        kill_muxed_assocs(c, self);
        return failed(st, sl, errnum::kBadSessionHeader);
    }
    return takeAnswer(st, sl);
}

// Runs the exchange from the current state until it is connected (20), rejected (13) or failed (100).
void runExchange(svcexec *st, slsqi *sl, alCS *self)
{
    while (sl->state != SL_ST_REJECTED && sl->state != SL_ST_DATA && sl->state != SL_ST_FAILED) {
        if (st->asfcode != 0) {
            sl->state = SL_ST_FAILED;
            break;
        }
        switch (sl->state) {
        case SL_ST_REQNEW: sendFirstPiece(st, sl, self); break;
        case SL_ST_REQSENDING: sendRest(st, sl, self); break;
        case SL_ST_REQREADING: sl->muxid > 0 ? readMuxAnswer(st, sl, self) : readAnswer(st, sl); break;
        default: failed(st, sl, errnum::kNoServerList); break;
        }
    }
    if (sl->state == SL_ST_DATA)
        slint::clearBlocks(sl);
}

}  // namespace

extern "C" int32_t slSQIreq(svcexec *st, uint32_t formbits, tlconarg *args, int32_t version, rscbufctl *request,
                            rscbufctl **reply, alCS *muxonto)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    alCS *self = slint::selfOf(st);
    if (!args || !request || !reply || request->size < 0 || (request->size > 0 && !request->p))
        return code(st, errnum::kBadAssociationRequest);
    if (request->size > SL_MAXCONNECT - SL_HDRLEN)
        return code(st, errnum::kBadSessionHeader);
    *reply = nullptr;
    for (;;) {
        st->asfcode = 0;
        sl->state = SL_ST_REQNEW;
        slint::clearBlocks(sl);
        if (!slint::makeCondition(sl))
            return code(st, errnum::kNoMemory);
        slcommon *c = nullptr;
        bool joined = false;
        slsqi *other = muxonto && muxonto != self ? slPartOfAssoc(muxonto) : nullptr;
        if (other && other->common && other->state == SL_ST_DATA && (other->flags & SL_F_MUX) &&
            (other->flags & SL_F_DATAHDR) && other->common->recv.cur) {
            const int32_t id = new_mux_id(other->common);
            if (id > 0) {
                if (joinConnection(sl, self, other->common, id) != 0)
                    return code(st, errnum::kNoMemory);
                c = other->common;
                joined = true;
            }
        }
        if (!joined) {
            c = init_common();
            if (!c)
                return code(st, errnum::kNoMemory);
            sl->common = c;
            sl->muxid = 0;
            sl->flags = 0;
            c->assoc[0] = self;
            c->refcount = 1;
            copyAddress(c, args);
            c->version = version < SL_VERSION_MIN ? 0 : static_cast<uint32_t>(version);
            c->send.pci.kind = SL_KIND_CONNECT;
            c->send.pci.mux = static_cast<uint8_t>(c->version & ~SL_MUXBIT);
            if (args->options && args->options->multiplex) {
                sl->flags = SL_F_DATAHDR | SL_F_MUX;
                c->send.pci.mux |= SL_MUXBIT;
            }
            if (tlConnect(st, args) == 0)
                c->recv.cur = slint::peekReceiveBuffer(self);
        }
        sl->flags |= SL_F_REQUESTER;
        c->recv.owner = self;
        c->send.owner = nullptr;
        sl->send.buf = request;
        sl->send.sent = 0;
        c->send.pci.length = static_cast<uint32_t>(request->size + SL_HDRLEN);
        c->send.pci.word = 0;
        sl->reqform = joined ? SL_FORM_BINARY : (formbits & SL_FORM_MASK);
        sl->recv.out = reply;
        sl->reqclass = static_cast<int32_t>(formbits & SL_CLASS_MASK);
        runExchange(st, sl, self);
        if (st->asfcode == ASF_MUXREFUSED && joined) {
            leaveRefusedConnection(st, sl, self);
            slBufFree(*reply);
            *reply = nullptr;
            muxonto = nullptr;
            continue;
        }
        return st->asfcode != 0 ? -1 : 0;
    }
}
