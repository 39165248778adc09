// session_internal.h - helpers shared by the session layer's files.
#pragma once

#include <cstdint>

#include "asf/pfslsqi/session.h"

namespace slint {

constexpr int kMemClass = 1;

// Sets a status block's time-out for the calls made in a scope and restores it afterwards.
class TimeoutScope {
public:
    TimeoutScope(svcexec *st, int32_t ms) : st_(st), saved_(st->timeout) { st->timeout = ms; }
    ~TimeoutScope() { st_->timeout = saved_; }
    TimeoutScope(const TimeoutScope &) = delete;
    TimeoutScope &operator=(const TimeoutScope &) = delete;

private:
    svcexec *st_;
    int32_t saved_;
};

// Makes a status block name another association for the transport calls made in a scope.
class AscidScope {
public:
    AscidScope(svcexec *st, alCS *assoc) : st_(st), saved_(st->ascid) { st->ascid = assoc; }
    ~AscidScope() { st_->ascid = saved_; }
    AscidScope(const AscidScope &) = delete;
    AscidScope &operator=(const AscidScope &) = delete;

private:
    svcexec *st_;
    void *saved_;
};

// Records a failure: asfcode = code (oserr kept), -1.
inline int32_t code(svcexec *st, int32_t asfcode)
{
    st->asfcode = asfcode;
    return -1;
}

// Records a failure and puts the session into the failed state.
inline int32_t failed(svcexec *st, slsqi *sl, int32_t asfcode)
{
    sl->state = SL_ST_FAILED;
    return code(st, asfcode);
}

inline uint16_t load16(const unsigned char *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The association whose SQL part a status block names.
inline alCS *selfOf(svcexec *st) { return alCSfind2(st->ascid); }

// Clears the send, receive and expedited blocks of a session part; the receive condition stays.
void clearBlocks(slsqi *sl);

// Makes the association's condition "sl_mux_recv"; false when it cannot be made.
bool makeCondition(slsqi *sl);

// Receives into the connection's current buffer when it holds no unread data; 0, or -1 with the
// transport's status (6 when the time-out passed; the buffer then stays the current one).
int32_t fillCurrent(svcexec *st, slcommon *c, int32_t timeoutMs);

// Takes the association's buffer of a slot (null when empty) and puts one back.
rscbufctl *takeSlot(alCS *assoc, int32_t flags);
void putSlot(alCS *assoc, int32_t flags, rscbufctl *buf);

// The connection's receive buffer, looked at in the association's receive slot (it stays there).
rscbufctl *peekReceiveBuffer(alCS *assoc);

// Empties a send buffer: p at the header room, nothing in it.
void emptyBuffer(rscbufctl *buf);

// Send, expedited-send and expedited-receive slots of an association joining a connection, sized like
// the connection owner's send buffer. 0, or -406 with nothing left behind.
int32_t makeJoinSlots(alCS *self, alCS *owner);
// Frees the association's send buffer and expedited buffers (and a receive buffer when it has one).
void freeOwnSlots(alCS *self);

// The association that owns the connection's transport part.
alCS *connectionOwner(slcommon *c);

// Sends bytes of the layer's own (a refusal) in a buffer of its own, blocking. 0 or -1.
int32_t sendOwnBytes(svcexec *st, const unsigned char *bytes, int32_t n);

// Sends a buffer under the connection's send right when it is shared. 0 or -1 with the transport's code.
int32_t sendBuffer(svcexec *st, slsqi *sl, alCS *self, rscbufctl *buf);

// Makes a tlconinfo (memory class 1) holding a copy of an address record.
tlconinfo *copyConInfo(const tladdrrec *addr);

// Reads a connection with data headers until what the association waits for is there: with wantAnswer
// the header of its multiplexed connect answer (complete in the receive context), else a piece of its
// own data message (in the current buffer). Messages of other associations are kept for them on the way.
// 0, or -1 with asfcode set (6 when the time-out passed; nothing is lost and the call can be repeated).
int32_t pump(svcexec *st, slsqi *sl, alCS *self, bool wantAnswer, int32_t timeoutMs);

// Frees the pieces kept for a multiplex id and the piece last delivered to it.
void dropPieces(slcommon *c, int32_t id);

}  // namespace slint
