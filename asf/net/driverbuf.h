/*
 * What every driver does with the association's buffer slots: find the association of a call, hand a
 * buffer back to its slot, and hold the buffer of a receive call.
 */
#ifndef TSN_ASF_NET_DRIVERBUF_H
#define TSN_ASF_NET_DRIVERBUF_H

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

namespace tsn::asf::net {

inline alCS *assocOf(svcexec *st) { return st ? alCSfromId2(st->ascid) : nullptr; }

// Puts a buffer back into a slot of the association unless the caller owns it (type -2).
inline void giveBack(alCS *assoc, int32_t flags, rscbufctl *buf)
{
    if (assoc && buf && buf->type != -2)
        bufReg(assoc, flags, buf);
}

// The buffer a receive call fills: the caller's own, or one taken from the association's receive slot.
// A receive that cannot complete hands a slot's buffer back and clears the caller's pointer, so that the
// same call can be repeated.
class ReceiveBuffer {
public:
    ReceiveBuffer(alCS *assoc, rscbufctl **bufp) : assoc_(assoc), bufp_(bufp), fromSlot_(*bufp == nullptr) {}

    // False when the buffer was to come from the slot and the slot has none.
    bool take() { return !fromSlot_ || (assoc_ && bufGet(assoc_, ASF_BUF_RECV, bufp_) == 0); }

    rscbufctl *get() const { return *bufp_; }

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
