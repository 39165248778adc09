// session_common.cpp - the session layer's records: session parts, shared connection records, buffers,
// multiplex ids, send and receive rights, and the "sqlmux" listener records with their request queues.
//
// The locks and conditions are made and taken through the OS layer's wrappers, under the names the
// protocol gives them; in this build they do nothing, and nothing here waits: a right held by another
// association is one that association left behind, since no other thread runs.

#include <cstring>
#include <initializer_list>

#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "errnums.h"
#include "oslib/control/codeplace.h"

namespace {

using slint::kMemClass;

constexpr int kListenerSlot = 0;  // the global control's lower-layer pointer that heads the listener list

// Returns the address of the global slot, not its value, so callers can walk the list by links and
// rewrite the head like any other link. It is null only when there is no global control, while an
// empty list gives a valid address that holds null.
slglobal **listenerList()
{
    asfglbctl *glb = getASFGLBCTL();
    return glb ? reinterpret_cast<slglobal **>(&glb->layerptr[kListenerSlot]) : nullptr;
}

bool initContext(slcontext *ctx, const char *name) { return tsnOS_mutexInit(&ctx->lock, name, 0) == 0; }

void freeChunks(slchunk *chunk)
{
    while (chunk) {
        // The link is read before the chunk is freed, since it lies inside the freed memory.
        slchunk *next = chunk->next;
        meFree(kMemClass, chunk);
        chunk = next;
    }
}

// Wraps storage the caller has already obtained. On failure that storage is not freed here, so the
// caller still has to release it.
rscbufctl *newSlotBuffer(int32_t lbuff, int32_t offset, char *storage)
{
    auto *buf = static_cast<rscbufctl *>(meAlloc(kMemClass, sizeof(rscbufctl)));
    if (!buf)
        return nullptr;
    buf->buff = storage;
    buf->lbuff = lbuff;
    buf->p_offset = offset;
    // Data starts behind the offset, which leaves room for headers in front: with offset 100 and
    // lbuff 4096, 3996 bytes remain for data.
    buf->p = storage + offset;
    buf->size = 0;
    buf->type = ASF_BUF_WHOLE;
    return buf;
}

// withStorage tells whether the data area was allocated on its own. It must be false for a buffer
// whose bytes lie inside another structure.
void freeSlotBuffer(rscbufctl *buf, bool withStorage)
{
    if (!buf)
        return;
    if (withStorage && buf->buff)
        meFree(kMemClass, buf->buff);
    meFree(kMemClass, buf);
}

// Removes the multiplexed requests of a connection from every listener queue.
void purgeRequestsOf(slcommon *c)
{
    // A queued request points at its connection record, so free_common_ctl runs this before it
    // frees the record. Otherwise a listener could later take a request whose connection is gone.
    slglobal **list = listenerList();
    if (!list)
        return;
    for (slglobal *g = *list; g; g = g->next) {
        slmuxreq **link = &g->head;
        // The tail is rebuilt during the walk as the last node kept. For a queue A, B, C where A
        // and C belong to c, it goes from null to B and stays there; if no node is kept, head and
        // tail both end null.
        g->tail = nullptr;
        while (*link) {
            slmuxreq *node = *link;
            if (node->common == c) {
                *link = node->next;
                free_mux_msg(node);
                // The link now holds the successor of the removed node, so it must not advance, or
                // that successor would be skipped.
                continue;
            }
            g->tail = node;
            link = &node->next;
        }
    }
}

}  // namespace

namespace slint {

void clearBlocks(slsqi *sl)
{
    // The condition handle lies inside the recv block that is zeroed below. It is saved and put
    // back because slSQIreq clears the blocks again once connected, when the handle must survive.
    const tsnOS_cond_t cond = sl->recv.cond;
    std::memset(&sl->send, 0, sizeof sl->send);
    std::memset(&sl->recv, 0, sizeof sl->recv);
    std::memset(&sl->xsend, 0, sizeof sl->xsend);
    std::memset(&sl->xrecv, 0, sizeof sl->xrecv);
    std::memset(&sl->delivered, 0, sizeof sl->delivered);
    sl->recv.cond = cond;
}

bool makeCondition(slsqi *sl) { return tsnOS_condInit(&sl->recv.cond, "sl_mux_recv") == 0; }

// Makes sure the connection's current buffer holds at least one unread byte. It returns 0 with
// data present, or -1 with a status set here or left by the transport.
int32_t fillCurrent(svcexec *st, slcommon *c, int32_t timeoutMs)
{
    rscbufctl *cur = c->recv.cur;
    if (!cur) {
        st->asfcode = errnum::kAssociationInternal;
        return -1;
    }
    // Unread bytes are used up first, so a caller can loop over this and receive only when the
    // buffer has run dry.
    if (cur->size > 0)
        return 0;
    TimeoutScope scope(st, timeoutMs);
    // The transport gets a copy of the pointer. Whatever it stores there, cur still names the
    // connection's own buffer, whose size is tested next.
    rscbufctl *named = cur;
    if (tlRecv(st, &named) != 0)
        return -1;
    if (cur->size <= 0) {
        // The transport answered without data: the peer's state changed under it.
        st->asfcode = errnum::kBadSessionHeader;
        return -1;
    }
    return 0;
}

// Without the peek flag the caller takes the buffer over and must register it again or free it.
// With the flag, the slot keeps it. Null covers both a missing association and a failed lookup.
rscbufctl *takeSlot(alCS *assoc, int32_t flags)
{
    rscbufctl *buf = nullptr;
    if (!assoc || bufGet(assoc, flags, &buf) != 0)
        return nullptr;
    return buf;
}

void putSlot(alCS *assoc, int32_t flags, rscbufctl *buf)
{
    if (assoc && buf)
        bufReg(assoc, flags, buf);
}

rscbufctl *peekReceiveBuffer(alCS *assoc) { return takeSlot(assoc, ASF_BUF_RECV | ASF_BUF_PEEK); }

// Moves the data pointer back to the header offset, because sending or reading may have moved it.
// The stored bytes stay but no longer count.
void emptyBuffer(rscbufctl *buf)
{
    buf->p = buf->buff + buf->p_offset;
    buf->size = 0;
}

// Gives a joining association its own send, expedited send and expedited receive buffers. It
// returns the error number instead of storing it in a status block, so the caller decides what to
// report.
int32_t makeJoinSlots(alCS *self, alCS *owner)
{
    // The owner's send buffer is only peeked at for its size. If the owner has none, lbuff is 0
    // and the test below refuses the join, as it does when the header room would leave no space
    // for data.
    rscbufctl *model = takeSlot(owner, ASF_BUF_SEND | ASF_BUF_PEEK);
    const int32_t lbuff = model ? model->lbuff : 0;
    const int32_t offset = self->hdrroom;
    if (lbuff <= offset)
        return errnum::kNoMemory;
    char *storage = static_cast<char *>(meAlloc(kMemClass, static_cast<size_t>(lbuff)));
    char *xstorage = static_cast<char *>(meAlloc(kMemClass, 1));
    rscbufctl *send = storage ? newSlotBuffer(lbuff, offset, storage) : nullptr;
    rscbufctl *xsend = xstorage ? newSlotBuffer(1, 0, xstorage) : nullptr;
    // The expedited receive byte is not allocated: it lies in the association's context or in its
    // transport part. This is why its buffer is always freed without storage.
    char *oob = self->ctx ? self->ctx + 1 : (self->tlpart ? reinterpret_cast<char *>(&self->tlpart->nc.oobbyte) : nullptr);
    rscbufctl *xrecv = oob ? newSlotBuffer(1, 0, oob) : nullptr;
    if (!send || !xsend || !xrecv || bufReg(self, ASF_BUF_SEND, send) != 0) {
        // Each pair is undone by how far it got: a finished buffer is freed together with its
        // storage, while storage whose control block could not be made is freed alone.
        if (send)
            freeSlotBuffer(send, true);
        else if (storage)
            meFree(kMemClass, storage);
        if (xsend)
            freeSlotBuffer(xsend, true);
        else if (xstorage)
            meFree(kMemClass, xstorage);
        freeSlotBuffer(xrecv, false);
        return errnum::kNoMemory;
    }
    bufReg(self, ASF_BUF_SEND | ASF_BUF_EXPEDITE, xsend);
    bufReg(self, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv);
    return 0;
}

// Takes each buffer out of its slot before freeing it, so no slot keeps a dead pointer.
// leaveRefusedConnection calls this before it frees the association's transport part.
void freeOwnSlots(alCS *self)
{
    freeSlotBuffer(takeSlot(self, ASF_BUF_SEND), true);
    freeSlotBuffer(takeSlot(self, ASF_BUF_SEND | ASF_BUF_EXPEDITE), true);
    // This buffer's byte belongs to the association, as set up in makeJoinSlots, so only the
    // control block is freed.
    freeSlotBuffer(takeSlot(self, ASF_BUF_RECV | ASF_BUF_EXPEDITE), false);
    freeSlotBuffer(takeSlot(self, ASF_BUF_RECV), true);
}

// Finds the association that holds the transport part itself. Those that joined later are marked
// as sharing it and are passed over. Null means that no such association is left.
alCS *connectionOwner(slcommon *c)
{
    for (alCS *a : c->assoc)
        if (a && a->tlpart && !a->tlshared)
            return a;
    return nullptr;
}

// Sends a short message from storage on this stack frame, so the buffer is valid only until the
// function returns.
int32_t sendOwnBytes(svcexec *st, const unsigned char *bytes, int32_t n)
{
    unsigned char storage[SL_REFUSAL_LEN] = {};
    if (n > static_cast<int32_t>(sizeof storage))
        return code(st, errnum::kBadSessionHeader);
    std::memcpy(storage, bytes, static_cast<size_t>(n));
    // Type -2: the buffer is the layer's own and never goes into a slot.
    rscbufctl buf{};
    buf.buff = reinterpret_cast<char *>(storage);
    buf.p = buf.buff;
    buf.size = n;
    buf.lbuff = n;
    buf.type = -2;
    TimeoutScope blocking(st, -1);
    return tlSend(st, &buf);
}

// On a multiplexed connection the send right is held around the transport call, so that messages
// of different associations do not mix. An unshared connection skips this.
int32_t sendBuffer(svcexec *st, slsqi *sl, alCS *self, rscbufctl *buf)
{
    slcommon *c = sl->common;
    const bool shared = (sl->flags & SL_F_MUX) != 0;
    if (shared && get_send_ownership(st, c, self) != 0)
        return -1;
    const int32_t rc = tlSend(st, buf);
    if (shared) {
        // Giving the right back may overwrite the status. If the send failed, its code is restored
        // and reported; if only the release failed, the call returns -1 with the release's code.
        const int32_t saved = st->asfcode;
        if (relinquish_send_ownership(st, c) != 0 && rc == 0)
            return -1;
        if (rc != 0)
            st->asfcode = saved;
    }
    return rc;
}

// Copies the address record, so the result does not depend on the caller's record staying in
// place. The two parts are separate allocations, and both must be freed.
tlconinfo *copyConInfo(const tladdrrec *addr)
{
    auto *info = static_cast<tlconinfo *>(meAlloc(kMemClass, sizeof(tlconinfo)));
    auto *rec = static_cast<tladdrrec *>(meAlloc(kMemClass, sizeof(tladdrrec)));
    if (!info || !rec) {
        if (info)
            meFree(kMemClass, info);
        if (rec)
            meFree(kMemClass, rec);
        return nullptr;
    }
    *rec = *addr;
    info->addr = rec;
    return info;
}

void dropPieces(slcommon *c, int32_t id)
{
    // The byte count is reduced while the chunks still exist, since their sizes are stored in
    // them. Only the queued pieces count here: chunks of 10 and 30 bytes lower it by 40, and
    // delivered pieces leave it unchanged.
    for (slchunk *chunk = c->queue[id]; chunk; chunk = chunk->next)
        c->queuedbytes -= chunk->size;
    freeChunks(c->queue[id]);
    c->queue[id] = nullptr;
    freeChunks(c->delivered[id]);
    c->delivered[id] = nullptr;
}

}  // namespace slint

extern "C" {

rscbufctl *slBufAlloc(int32_t size)
{
    if (size < 0)
        return nullptr;
    // Control block, header room and data form a single allocation. The extra byte at the end is
    // not included in lbuff, so code that keeps to lbuff never reaches it.
    const size_t total = sizeof(rscbufctl) + SL_HDRLEN + static_cast<size_t>(size) + 1;
    auto *buf = static_cast<rscbufctl *>(meAlloc(kMemClass, total));
    if (!buf)
        return nullptr;
    // Room for a session header in front, so that the buffer can also be sent as a data message.
    buf->buff = reinterpret_cast<char *>(buf + 1);
    buf->p_offset = SL_HDRLEN;
    buf->lbuff = SL_HDRLEN + size;
    buf->p = buf->buff + SL_HDRLEN;
    buf->size = 0;
    buf->type = ASF_BUF_WHOLE;
    return buf;
}

// One free releases everything, since the data follows the control block. freeSlotBuffer with
// storage must not be used on such a buffer: it would free a pointer into the middle of the
// allocation.
void slBufFree(rscbufctl *buf)
{
    if (buf)
        meFree(kMemClass, buf);
}

int32_t slSQIpartSize(void) { return static_cast<int32_t>(sizeof(slsqi)); }

TSN_ROUND_TRIP slsqi *slPartOfAssoc(alCS *assoc)
{
    alCS *block = alCSfind2(assoc);
    // The cast below is allowed only if the part is marked present and is at least as large as
    // slsqi; a smaller block would be read past its end.
    if (!block || block->sqlstate != ASF_SQLPART_PRESENT || !block->slpart ||
        block->slsize < static_cast<int32_t>(sizeof(slsqi)))
        return nullptr;
    return static_cast<slsqi *>(block->slpart);
}

slsqi *slPartOf(svcexec *st)
{
    if (!st)
        return nullptr;
    // Every entry starts from a clear status: what an earlier call left there is no outcome of this one.
    st->asfcode = 0;
    st->oserr = 0;
    slsqi *sl = slPartOfAssoc(static_cast<alCS *>(st->ascid));
    if (!sl)
        st->asfcode = errnum::kBadAssociation;
    return sl;
}

slcommon *init_common(void)
{
    auto *c = static_cast<slcommon *>(meAlloc(kMemClass, sizeof(slcommon)));
    if (!c)
        return nullptr;
    c->inid = -1;
    // The checks are chained, so the first failure stops further creation and the record is given
    // up as a whole.
    bool ok = tsnOS_mutexInit(&c->ctl, "slcommon_ctl", 0) == 0;
    ok = ok && initContext(&c->send, "slcommon_send") && initContext(&c->recv, "slcommon_recv");
    ok = ok && initContext(&c->xsend, "slcommon_xsend") && initContext(&c->xrecv, "slcommon_xrecv");
    if (!ok) {
        free_common_ctl(c);
        return nullptr;
    }
    return c;
}

void free_common_ctl(slcommon *c)
{
    if (!c)
        return;
    // Requests and pieces go before the record itself, because they are found through it or point
    // to it.
    purgeRequestsOf(c);
    for (int32_t id = 0; id < SL_MAXMUX; ++id)
        slint::dropPieces(c, id);
    free_mux_msg(c->inreq);
    for (slcontext *ctx : {&c->send, &c->recv, &c->xsend, &c->xrecv})
        tsnOS_mutexDestroy(ctx->lock);
    tsnOS_mutexDestroy(c->ctl);
    meFree(kMemClass, c);
}

int32_t new_mux_id(slcommon *c)
{
    if (!c)
        return -1;
    // Id 0 is left out because slSQIreq gives it to the association that opens the connection. The
    // lowest free id wins: with 1 and 3 in use the result is 2. Nothing is reserved until the
    // caller fills the slot.
    for (int32_t id = 1; id < SL_MAXMUX; ++id)
        if (!c->assoc[id])
            return id;
    return -1;
}

// On success the lock stays held and is released by relinquish_send_ownership, so each successful
// call needs that counterpart. The same association may ask while it is still recorded as owner.
int32_t get_send_ownership(svcexec *st, slcommon *c, alCS *assoc)
{
    if (tsnOS_mutexLock(c->send.lock) != 0)
        return slint::code(st, errnum::kBadSessionHeader);
    if (c->send.owner && c->send.owner != assoc) {
        tsnOS_mutexUnLock(c->send.lock);
        return slint::code(st, errnum::kBadSessionHeader);
    }
    c->send.owner = assoc;
    return 0;
}

int32_t relinquish_send_ownership(svcexec *st, slcommon *c)
{
    c->send.owner = nullptr;
    if (tsnOS_mutexUnLock(c->send.lock) != 0)
        return slint::code(st, errnum::kBadSessionHeader);
    return 0;
}

int32_t wait_for_recv_ownership(svcexec *st, slcommon *c, alCS *assoc)
{
    slsqi *sl = slPartOfAssoc(assoc);
    // A requester returns without touching the right, since slSQIreq has already recorded it as
    // the receive owner.
    if (!sl || (sl->flags & SL_F_REQUESTER))
        return 0;
    const int32_t id = sl->muxid;
    if (tsnOS_mutexLock(c->recv.lock) != 0)
        return slint::code(st, errnum::kBadSessionHeader);
    // State 2 is set by kill_muxed_assocs and is final here: the association gets an error, and
    // the state is not reset.
    if (c->waitstate[id] == 2) {
        tsnOS_mutexUnLock(c->recv.lock);
        return slint::code(st, errnum::kBadSessionHeader);
    }
    // No other thread runs in this build: a right held elsewhere was left behind and is taken over.
    c->recv.owner = assoc;
    c->waitstate[id] = 0;
    if (tsnOS_mutexUnLock(c->recv.lock) != 0)
        return slint::code(st, errnum::kBadSessionHeader);
    return 0;
}

int32_t delegate_recv_ownership(svcexec *st, slcommon *c, alCS *from, alCS *to)
{
    // The right can be passed on by its holder, or by anyone while it is free. A null target
    // simply releases it.
    if (c->recv.owner && c->recv.owner != from)
        return slint::code(st, errnum::kAssociationInternal);
    c->recv.owner = to;
    return 0;
}

int32_t wake_up_assoc(slcommon *c, alCS *assoc)
{
    // Without a named association, the lowest id in wait state 1 is chosen. If none is waiting,
    // nothing is signalled and the result is 0.
    if (!assoc) {
        for (int32_t id = 0; id < SL_MAXMUX && !assoc; ++id)
            if (c->assoc[id] && c->waitstate[id] == 1)
                assoc = c->assoc[id];
    }
    slsqi *sl = slPartOfAssoc(assoc);
    return sl ? tsnOS_condSignal(sl->recv.cond) : 0;
}

int32_t wake_up_any_assoc(svcexec *st, slcommon *c, alCS *from)
{
    if (c->recv.owner && c->recv.owner != from)
        return slint::code(st, errnum::kAssociationInternal);
    alCS *next = nullptr;
    for (int32_t id = 0; id < SL_MAXMUX && !next; ++id)
        if (c->assoc[id] && c->assoc[id] != from && c->waitstate[id] == 1)
            next = c->assoc[id];
    // The new owner is recorded before it is signalled. If nobody else is waiting, this stores
    // null and the right becomes free.
    c->recv.owner = next;
    return next ? wake_up_assoc(c, next) : 0;
}

void kill_muxed_assocs(slcommon *c, alCS *assoc)
{
    (void)assoc;
    for (int32_t id = 0; id < SL_MAXMUX; ++id) {
        if (!c->assoc[id])
            continue;
        // The state is set before the signal, so a woken association finds it in
        // wait_for_recv_ownership and gives up. The association passed in is marked too if it is
        // still in the table.
        c->waitstate[id] = 2;
        wake_up_assoc(c, c->assoc[id]);
    }
}

slglobal *init_slglobal(svcexec *st, alCS *listener)
{
    slglobal **list = listenerList();
    asfglbctl *glb = getASFGLBCTL();
    if (!list || !glb) {
        slint::code(st, errnum::kAssociationInternal);
        return nullptr;
    }
    auto *g = static_cast<slglobal *>(meAlloc(kMemClass, sizeof(slglobal)));
    if (!g || tsnOS_mutexInit(&g->lock, "slglobal_lock", 0) != 0 || tsnOS_condInit(&g->cond, "muxcon_available") != 0) {
        if (g)
            meFree(kMemClass, g);
        slint::code(st, errnum::kNoMemory);
        return nullptr;
    }
    g->listener = listener;
    if (tsnOS_mutexLock(glb->lock) != 0) {
        meFree(kMemClass, g);
        slint::code(st, errnum::kAssociationInternal);
        return nullptr;
    }
    // New listeners go to the end, so the first one stays at the head, where enque_mux_msg
    // delivers its requests.
    slglobal **link = list;
    while (*link)
        link = &(*link)->next;
    *link = g;
    tsnOS_mutexUnLock(glb->lock);
    return g;
}

int32_t free_slglobal(alCS *listener)
{
    slglobal **list = listenerList();
    if (!list)
        return -1;
    for (slglobal **link = list; *link; link = &(*link)->next) {
        slglobal *g = *link;
        if (g->listener != listener)
            continue;
        *link = g->next;
        // Requests still waiting belong to the queue and are freed with the listener.
        while (g->head) {
            slmuxreq *node = g->head;
            g->head = node->next;
            free_mux_msg(node);
        }
        tsnOS_condDestroy(g->cond);
        tsnOS_mutexDestroy(g->lock);
        meFree(kMemClass, g);
        return 0;
    }
    return -1;
}

int32_t sqlmux_listener_exists(void)
{
    slglobal **list = listenerList();
    return list && *list ? 1 : 0;
}

// Hands the request to the first listener in the list. On success the queue owns the node; every
// failure returns before the node is touched, so the caller keeps it.
int32_t enque_mux_msg(svcexec *st, slmuxreq *node)
{
    slglobal **list = listenerList();
    asfglbctl *glb = getASFGLBCTL();
    if (!list || !*list || !glb)
        return slint::code(st, errnum::kBadSessionHeader);
    if (tsnOS_mutexLock(glb->lock) != 0)
        return slint::code(st, errnum::kBadSessionHeader);
    slglobal *g = *list;
    // The global lock is taken before the listener's and released after it. Code that needs both
    // must keep this order, or two threads could block each other.
    if (tsnOS_mutexLock(g->lock) != 0) {
        tsnOS_mutexUnLock(glb->lock);
        return slint::code(st, errnum::kBadSessionHeader);
    }
    node->next = nullptr;
    if (g->tail)
        g->tail->next = node;
    else
        g->head = node;
    g->tail = node;
    tsnOS_condSignal(g->cond);
    tsnOS_mutexUnLock(g->lock);
    tsnOS_mutexUnLock(glb->lock);
    return 0;
}

int32_t wait_for_mux_msg(alCS *listener, slmuxreq **node)
{
    *node = nullptr;
    slglobal **list = listenerList();
    if (!list)
        return -1;
    slglobal *g = *list;
    while (g && g->listener != listener)
        g = g->next;
    if (!g || tsnOS_mutexLock(g->lock) != 0)
        return -1;
    // Nothing else runs while this thread would wait: an empty queue stays empty.
    slmuxreq *first = g->head;
    if (first) {
        g->head = first->next;
        // When the last request is taken the tail must be cleared too, or the next enqueue would
        // append to a node that is no longer in the queue.
        if (!g->head)
            g->tail = nullptr;
        first->next = nullptr;
    }
    tsnOS_mutexUnLock(g->lock);
    *node = first;
    // The caller now owns the request. An empty queue and an unknown listener both give -1 with a
    // null node.
    return first ? 0 : -1;
}

// Attaches the new association to the requesting connection. The link comes first, so a failed
// link leaves the reference count unchanged.
int32_t process_mux_msg(svcexec *st, slmuxreq *node, alCS *newassoc)
{
    slcommon *c = node->common;
    alCS *owner = c ? slint::connectionOwner(c) : nullptr;
    if (!owner || tlCSlink(owner, newassoc) != 0)
        return slint::code(st, errnum::kAssociationInternal);
    if (tsnOS_mutexLock(c->ctl) != 0)
        return slint::code(st, errnum::kAssociationInternal);
    ++c->refcount;
    tsnOS_mutexUnLock(c->ctl);
    // The receive right moves to the new association without a check of the previous holder.
    c->recv.owner = newassoc;
    return 0;
}

// The payload is a separate allocation and is freed first, while the node can still be read. Null
// is accepted, so free_common_ctl can pass an unset request.
void free_mux_msg(slmuxreq *node)
{
    if (!node)
        return;
    if (node->payload)
        meFree(kMemClass, node->payload);
    meFree(kMemClass, node);
}

int32_t slSQIinit(svcexec *st, asfInitReq *body)
{
    (void)body;
    if (st)
        st->asfcode = 0;
    return 0;
}

int32_t slSQIterm(svcexec *st)
{
    if (st)
        st->asfcode = 0;
    return 0;
}

int32_t slSQIrecvpci(void) { return 0; }

}  // extern "C"
