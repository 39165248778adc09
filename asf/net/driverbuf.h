/*
 * What every driver does with the association's buffer slots: find the association of a call, hand a
 * buffer back to its slot, ready a sent buffer for the next message, keep the peer's interrupt byte, and
 * hold the buffer of a receive call.
 */
#ifndef TSN_ASF_NET_DRIVERBUF_H
#define TSN_ASF_NET_DRIVERBUF_H

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"
#include "errnums.h"

namespace tsn::asf::net {

inline alCS *assocOf(svcexec *st) { return st ? alCSfind2(st->ascid) : nullptr; }

// Puts a buffer back into a slot of the association unless the caller owns it (type -2).
inline void giveBack(alCS *assoc, int32_t flags, rscbufctl *buf)
{
    if (assoc && buf && buf->type != -2)
        bufReg(assoc, flags, buf);
}

// A sent buffer describes its whole storage again, past the header room, for the next message.
inline void rewindForNextMessage(rscbufctl *buf)
{
    buf->p = buf->buff + buf->p_offset;
    buf->size = buf->lbuff - buf->p_offset;
}

// Keeps the peer's interrupt byte, found by a receive, as the association's one-byte expedited message; a
// connection without an expedited-receive slot keeps it in its record.
inline void keepInterrupt(alCS *assoc, netctx *nc, char byte)
{
    rscbufctl *xrecv = nullptr;
    if (assoc && bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv) == 0 && xrecv->buff &&
        xrecv->lbuff > 0) {
        xrecv->buff[0] = byte;
        xrecv->p = xrecv->buff;
        xrecv->size = 1;
    } else {
        nc->oobbyte = static_cast<unsigned char>(byte);
    }
}

// The buffer a receive call fills: the caller's own, or one taken from the association's receive slot.
// A receive that cannot complete hands a slot's buffer back and clears the caller's pointer, so that the
// same call can be repeated.
class ReceiveBuffer {
public:
    ReceiveBuffer(alCS *assoc, rscbufctl **bufp) : assoc_(assoc), bufp_(bufp), fromSlot_(bufp && *bufp == nullptr) {}

    // The first steps of a receive call on a connection that may have no endpoint: the buffer to fill,
    // or null with the error set (noEndpoint without the endpoint or the caller's pointer, noBuffer when
    // the buffer was to come from the slot and the slot has none).
    rscbufctl *start(bool haveEndpoint, svcexec *st, int32_t noEndpoint = errnum::kEndpointState,
                     int32_t noBuffer = errnum::kNoMessageBuffer)
    {
        if (!haveEndpoint || !bufp_)
            return driver_error(st, noEndpoint, 0), nullptr;
        if (fromSlot_ && !(assoc_ && bufGet(assoc_, ASF_BUF_RECV, bufp_) == 0))
            return driver_error(st, noBuffer, 0), nullptr;
        return *bufp_;
    }

    // The call fails: a slot's buffer goes back to the slot. Returns -1 for the driver's answer.
    int32_t fail()
    {
        if (fromSlot_) {
            giveBack(assoc_, ASF_BUF_RECV, *bufp_);
            *bufp_ = nullptr;
        }
        return -1;
    }

    // The same, with the driver error of the call set first.
    int32_t fail(svcexec *st, int32_t code, int err)
    {
        driver_error(st, code, err);
        return fail();
    }

private:
    alCS *assoc_;
    rscbufctl **bufp_;
    bool fromSlot_;
};

} // namespace tsn::asf::net

#endif
