// session_release.cpp - the end of a session, its attributes, and its hand-over to another process.
//
// An association leaves its connection when it is released or aborted; the connection itself is released
// with the last association that uses it. When the association that owns the connection's transport
// part leaves first, the part and the connection's receive buffer pass to an association that stays.

#include <cstring>

#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "errnums.h"

namespace {

using slint::code;
using slint::failed;

constexpr int32_t kAttrPrefixBlock = 2;
constexpr int32_t kAttrNothing = 258;

// The connection's transport part and receive buffer go to an association that stays on it.
void handOverConnection(slcommon *c, alCS *self)
{
    alCS *heir = nullptr;
    for (alCS *a : c->assoc)
        if (a && a != self) {
            heir = a;
            break;
        }
    if (!heir)
        return;
    rscbufctl *recv = slint::takeSlot(self, ASF_BUF_RECV);
    if (recv && slint::takeSlot(heir, ASF_BUF_RECV | ASF_BUF_PEEK) == nullptr)
        slint::putSlot(heir, ASF_BUF_RECV, recv);
    heir->tlpart = self->tlpart;
    heir->tlsize = self->tlsize;
    heir->tlshared = 0;
    for (alCS *a : c->assoc)
        if (a && a != self && a != heir)
            tlCSlink(heir, a);
    self->tlpart = nullptr;
    self->tlsize = 0;
    self->tlhandle = nullptr;
    self->opv = nullptr;
}

// Takes the association off its connection; the last one releases the connection.
int32_t leaveConnection(svcexec *st, slsqi *sl, alCS *self, int32_t kind, bool abort)
{
    slcommon *c = sl->common;
    const int32_t discKind = abort ? kind : (kind & ~SL_DISC_ABORTIVE);
    if (!c) {
        if (self->tlpart && !self->tlshared)
            tlDiscon(st, discKind);
        return 0;
    }
    const int32_t id = sl->muxid;
    tsnOS_mutexLock(c->ctl);
    const int32_t left = --c->refcount;
    if (c->assoc[id] == self)
        c->assoc[id] = nullptr;
    tsnOS_mutexUnLock(c->ctl);
    // What is still to come of this association's message is read past by whoever reads next.
    if (c->inid == id)
        c->inskip = 1;
    slint::dropPieces(c, id);
    if (c->send.owner == self)
        c->send.owner = nullptr;
    sl->common = nullptr;
    if (left > 0) {
        if (!(sl->flags & SL_F_REQUESTER))
            change_netscb_owner(self);
        if (self->tlpart && !self->tlshared)
            handOverConnection(c, self);
        else
            tlCSfree(self);
        slint::freeOwnSlots(self);
        const bool killed = c->waitstate[id] == 2;
        c->waitstate[id] = 0;
        if (!killed && (!c->recv.owner || c->recv.owner == self))
            wake_up_any_assoc(st, c, self);
        st->asfcode = 0;
        return 0;
    }
    c->recv.cur = nullptr;
    int32_t rc = 0;
    if (self->tlpart)
        rc = tlDiscon(st, discKind);
    free_common_ctl(c);
    return rc;
}

// The final message of an orderly release, framed like any data message.
int32_t sendFinal(svcexec *st, slsqi *sl, alCS *self, rscbufctl *final)
{
    if (sl->flags & SL_F_DATAHDR) {
        slpci pci{};
        pci.length = static_cast<uint32_t>(final->size + SL_HDRLEN);
        pci.kind = SL_KIND_DATA;
        pci.mux = static_cast<uint8_t>((sl->flags & SL_F_MUX) ? sl->muxid : 0);
        if (final->size + SL_HDRLEN > 0xFFFF || slSQIpci(1, final, &pci) != 0)
            return code(st, errnum::kBadSessionHeader);
    }
    return slint::sendBuffer(st, sl, self, final);
}

}  // namespace

extern "C" {

int32_t slSQIdiscon(svcexec *st, int32_t kind, rscbufctl *final)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    alCS *self = slint::selfOf(st);
    const bool abort = (kind & ~SL_DISC_ABORTIVE) == SL_DISC_ABORT;
    if (sl->state == SL_ST_RELEASED)
        return 0;
    if (sl->state == SL_ST_LISTENING) {
        // A listener has no connection of its own: its endpoint or its "sqlmux" record goes.
        if (sl->flags & SL_F_MUX)
            free_slglobal(self);
        else if (self->tlpart)
            tlDiscon(st, TL_DISC_LISTENER | (kind & SL_DISC_ABORTIVE));
        free_common_ctl(sl->common);
        sl->common = nullptr;
        sl->state = SL_ST_RELEASED;
        tsnOS_condDestroy(sl->recv.cond);
        st->asfcode = 0;
        return 0;
    }
    if (sl->state == SL_ST_REJECTED && !(sl->flags & SL_F_MUX)) {
        leaveConnection(st, sl, self, kind, true);
        sl->state = SL_ST_RELEASED;
        tsnOS_condDestroy(sl->recv.cond);
        st->asfcode = 0;
        return 0;
    }
    // A release needs an established or failed session; an abort ends a session in any state.
    if (!abort && sl->state != SL_ST_DATA && sl->state != SL_ST_FAILED)
        return code(st, errnum::kBadAssociationState);
    if (abort) {
        sl->state = SL_ST_RELEASED;
    } else if (sl->state == SL_ST_FAILED) {
        return code(st, errnum::kBadAssociationRequest);
    } else {
        if (final) {
            sl->state = SL_ST_FINALSEND;
            if (sendFinal(st, sl, self, final) != 0) {
                sl->state = SL_ST_FAILED;
                return -1;
            }
        }
        sl->state = SL_ST_RELEASED;
    }
    const int32_t rc = leaveConnection(st, sl, self, kind, abort);
    if ((rc == 0 || abort) && tsnOS_condDestroy(sl->recv.cond) != 0)
        return code(st, errnum::kAssociationInternal);
    if (rc == 0)
        st->asfcode = 0;
    return rc;
}

int32_t slSQIattrib(svcexec *st, tlattr *attr)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    if (!attr)
        return code(st, errnum::kBadAssociationRequest);
    switch (attr->code) {
    case SL_ATTR_MUXINFO: {
        if (!attr->value)
            return code(st, errnum::kBadAssociationRequest);
        if (!sl->common)
            return code(st, errnum::kBadAssociation);
        void **out = static_cast<void **>(attr->value);
        out[0] = &sl->common->refcount;
        out[1] = &sl->flags;
        return 0;
    }
    case kAttrPrefixBlock:
    case kAttrNothing: return 0;
    default: return tlAttrib(st, attr);
    }
}

int32_t slSQIsave(svcexec *st, opbuf *area)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    int32_t offset = -1;
    void *room = opAlloc(area, SL_SAVEDLEN, &offset);
    if (!room)
        return code(st, errnum::kNoServerList);
    const uint32_t words[3] = {static_cast<uint32_t>(sl->state), sl->common ? sl->common->version : 0,
                               sl->common ? sl->common->peerversion : 0};
    std::memcpy(room, words, sizeof words);
    if (tlSave(st, area) != 0)
        return -1;
    sl->state = SL_ST_SAVED;
    return 0;
}

int32_t slSQIrestore(svcexec *st, opbuf *area)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    alCS *self = slint::selfOf(st);
    int32_t offset = -1;
    void *saved = opAlloc(area, SL_SAVEDLEN, &offset);
    if (!saved)
        return code(st, errnum::kNoServerList);
    uint32_t words[3];
    std::memcpy(words, saved, sizeof words);
    std::memset(sl, 0, sizeof *sl);
    sl->state = SL_ST_RESTORING;
    slcommon *c = init_common();
    if (!c)
        return code(st, errnum::kNoMemory);
    sl->common = c;
    c->assoc[0] = self;
    c->refcount = 1;
    c->recv.owner = self;
    c->version = words[1];
    c->peerversion = words[2];
    if (!slint::makeCondition(sl))
        return code(st, errnum::kNoMemory);
    if (tlRestore(st, area) != 0) {
        sl->state = SL_ST_FAILED;
        return -1;
    }
    // A restored session uses no data headers and no multiplexing.
    sl->state = static_cast<int32_t>(words[0]);
    sl->flags = 0;
    c->recv.cur = slint::peekReceiveBuffer(self);
    return 0;
}

}  // extern "C"
