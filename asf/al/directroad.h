// directroad.h - the steps of a round trip (exchange.h) taken straight on the descriptors of a plain TCP
// or pipe association, past the per-layer bookkeeping.
//
// A round trip of an established association that the layers would carry as one write and one read and
// nothing else (no support context, no data headers or multiplexing, a blocking TCP socket told of no
// urgent data or a blocking pipe to an engine the client started, no time-out, no trace, no lock, its
// queue entries idle) needs none of what each layer checks and records on the way: the road makes the
// two calls itself, as the connection's driver would make them (a pipe's write keeps SIGPIPE from the
// program), and leaves the association, its parts and the status block as the layers would have left
// them. It looks again before each step, so
// that a change of state sends the rest of the round trip the layered way. A system call that comes out
// other than plainly (a part of the message sent, an error, an interruption, the peer gone) is handed to
// the driver, and the layered road takes that step next as if the driver had made the call itself: its
// outcomes are the layers' own.
#ifndef ASF_AL_DIRECTROAD_H
#define ASF_AL_DIRECTROAD_H

#include "asf/al/alcs.h"
#include "asf/al/exchange.h"

namespace directroad {

// Takes the round trip's steps on the road while they go plainly; exchange->done (and its nextsend and
// reply) says how far it came. Any step short of ASF_EXCHANGE_ANSWERED is left to the layered road,
// which must call settle() when it is done.
void run(svcexec *status, asfExchange *exchange);

// Forgets a system call's outcome that the layered road did not take (it went through ASF_Call instead).
void settle();

// For the tests that compare the two roads: whether round trips may take this one (they may unless told
// otherwise), and how many round trips of this thread have sent their message on it.
void allow(bool allowed);
long sentOnRoad();

}  // namespace directroad

#endif  // ASF_AL_DIRECTROAD_H
