/*
 * Error recording and the buffer slots of a connection.
 *
 * A connection's buffers live in the association's four slots: a send buffer of the connection's buffer
 * size and a receive buffer of at least kWholeReply bytes, each with the association's header room in
 * front of the data, a one-byte
 * expedited-send buffer, and an expedited-receive buffer whose one byte is the byte that follows the
 * association's caller status byte (so the caller sees an interrupt byte without asking for it).
 */
#include <string.h>

#include <algorithm>
#include <cerrno>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace {

constexpr int32_t kSpxBufSize = 534;
// A reply carries up to a whole fetch buffer of rows (at most 32767 bytes) with the item headers around
// them, more than one buffer of the connection's size: receive storage that holds such a reply takes it
// in with one receive call instead of one per buffer. Only what the peer has sent is read, so the peer
// sees no difference; requests still go out in buffers of the connection's size.
constexpr int32_t kWholeReply = 64 * 1024;

rscbufctl *newBuffer(char *storage, int32_t lbuff, int32_t offset)
{
    auto *buf = static_cast<rscbufctl *>(meAlloc(1, sizeof(rscbufctl)));
    if (!buf)
        return nullptr;
    buf->buff = storage;
    buf->lbuff = lbuff;
    buf->p_offset = offset;
    buf->p = storage + offset;
    buf->size = 0;
    buf->type = ASF_BUF_WHOLE;
    buf->next = nullptr;
    return buf;
}

rscbufctl *newOwnedBuffer(int32_t lbuff, int32_t offset)
{
    char *storage = static_cast<char *>(meAlloc(1, static_cast<size_t>(lbuff)));
    if (!storage)
        return nullptr;
    rscbufctl *buf = newBuffer(storage, lbuff, offset);
    if (!buf)
        meFree(1, storage);
    return buf;
}

void freeBuffer(rscbufctl *buf, bool withStorage)
{
    if (!buf)
        return;
    if (withStorage && buf->buff)
        meFree(1, buf->buff);
    meFree(1, buf);
}

// Takes the buffer out of a slot (none when the slot is empty).
rscbufctl *takeSlot(alCS *assoc, int32_t flags)
{
    rscbufctl *buf = nullptr;
    if (!assoc || bufGet(assoc, flags, &buf) != 0)
        return nullptr;
    return buf;
}

}  // namespace

extern "C" {

svcexec *driver_error(svcexec *st, int32_t code, int32_t oserr)
{
    if (st) {
        st->asfcode = code;
        st->oserr = oserr;
    }
    return st;
}

int32_t net_buffer_setup(netctx *nc, alCS *assoc, svcexec *st)
{
    if (!nc || !assoc)
        return driver_error(st, ASF_E_NOASSOC, 0), -1;
    bool spx = nc->protoid == TL_PROTO_SPX;
    int32_t lbuff = spx ? kSpxBufSize : static_cast<int32_t>(nc->bufsize);
    int32_t offset = assoc->hdrroom + (spx ? 1 : 0);
    char *xrecvByte = assoc->ctx ? assoc->ctx + 1 : reinterpret_cast<char *>(&nc->oobbyte);

    rscbufctl *send = newOwnedBuffer(lbuff, offset);
    rscbufctl *recv = newOwnedBuffer(spx ? lbuff : std::max(lbuff, kWholeReply), offset);
    rscbufctl *xsend = newOwnedBuffer(1, 0);
    rscbufctl *xrecv = newBuffer(xrecvByte, 1, 0);
    int err = errno;
    bool ok = send && recv && xsend && xrecv && lbuff > offset;
    if (ok) {
        ok = bufReg(assoc, ASF_BUF_SEND, send) == 0;
        ok = ok && bufReg(assoc, ASF_BUF_RECV, recv) == 0;
        ok = ok && bufReg(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, xsend) == 0;
        ok = ok && bufReg(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv) == 0;
        if (!ok) {
            // Take back whatever was registered before the failure.
            rscbufctl *out = nullptr;
            if (bufGet(assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &out) == 0 && out == send)
                takeSlot(assoc, ASF_BUF_SEND);
            if (bufGet(assoc, ASF_BUF_RECV | ASF_BUF_PEEK, &out) == 0 && out == recv)
                takeSlot(assoc, ASF_BUF_RECV);
            if (bufGet(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &out) == 0 && out == xsend)
                takeSlot(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE);
        }
    }
    if (!ok) {
        freeBuffer(send, true);
        freeBuffer(recv, true);
        freeBuffer(xsend, true);
        freeBuffer(xrecv, false);
        driver_error(st, ASF_E_NOMEM, err ? err : ENOMEM);
        return -1;
    }
    return 0;
}

int32_t net_deallocate(netctx *nc, alCS *assoc)
{
    freeBuffer(takeSlot(assoc, ASF_BUF_SEND), true);
    freeBuffer(takeSlot(assoc, ASF_BUF_RECV), true);
    freeBuffer(takeSlot(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE), true);
    freeBuffer(takeSlot(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE), false);
    if (nc && nc->scb) {
        meFree(1, nc->scb);
        nc->scb = nullptr;
    }
    return 0;
}

int32_t shm_deallocate(netctx *nc, alCS *assoc)
{
    (void)nc;
    // The send and receive storage belongs to the shared segment.
    freeBuffer(takeSlot(assoc, ASF_BUF_SEND), false);
    freeBuffer(takeSlot(assoc, ASF_BUF_RECV), false);
    freeBuffer(takeSlot(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE), true);
    freeBuffer(takeSlot(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE), false);
    return 0;
}

}  // extern "C"
