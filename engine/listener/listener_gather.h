/*
 * The gatherer of the TCP listener: one process that takes every new connection from the listening
 * socket and holds it, without blocking on any, until its connection request has come whole; then it
 * hands the connection to the listener, which starts its session. Idle and half-sent connections cost a
 * descriptor each and no process, so no number of them keeps a client that sends its request out.
 */
#ifndef TSN_ENGINE_LISTENER_GATHER_H
#define TSN_ENGINE_LISTENER_GATHER_H

#include <cstddef>

namespace tsn::engine {

struct GatherSettings {
    int deadlineMs = 0;  // how long a connection is held for its whole request
    size_t mostHeld = 0; // connections held at once; past it the oldest is let go for the newest
};

// The setting TSN_ENGINE_PENDING, the most connections held at once while they send their request (1 to
// 100000); unset or not valid: this default. Also bounded by the descriptors the gatherer may open.
constexpr int kDefaultPendingConnections = 4096;

// Runs the gatherer on the listening socket (made non-blocking here): each connection whose request is
// whole goes to the listener over channel (one end of a Unix stream socket pair); one that closes,
// sends what cannot be a connection request, or misses its deadline is closed, and so is one whose
// client sent its whole request and closed at once (it can take no answer). Never returns.
[[noreturn]] void gatherRequests(int listening, int channel, const GatherSettings &settings);

// The listener's side of the channel: the next connection handed over (a blocking socket, close-on-exec),
// or -1 when none waits. One whose client has gone since, its whole request sent and its side closed,
// is closed here, so that a flood of such connections costs no process each.
int takeGathered(int channel);

} // namespace tsn::engine

#endif // TSN_ENGINE_LISTENER_GATHER_H
