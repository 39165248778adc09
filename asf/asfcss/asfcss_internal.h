/*
 * asfcss_internal.h - the support context of an association and what the glue's files share.
 */
#ifndef ASF_ASFCSS_INTERNAL_H
#define ASF_ASFCSS_INTERNAL_H

#include <list>
#include <string>
#include <vector>

#include "asf/asfcss/asfcss.h"
#include "css/css.h"

namespace asfcss {

// States of the support context.
enum State {
    kMade = 0,
    kOpening = 1,
    kReady = 2,
    kProcessingOut = 3,
    kSendingOut = 4,
    kRepeatOut = 5,      // the caller passes the interrupted buffer again: processing is repeated
    kRepeatSend = 6,     // the same, the module's output partly sent
    kReceiving = 7,
    kProcessingIn = 8,
    kPeerClosed = 9,
    kFailed = 10
};

// Continuations of a message.
enum Continuation { kNone = 0, kNeedInput = 1, kMoreOutput = 2 };

// A message received for the modules, in storage of its own until the services give it back.
struct Received {
    csm_buffer buffer{};
    std::vector<char> bytes;
};

// What the module I/O works with: the status block of the call under way, the framing of module
// messages inside the session data, and the messages received and not yet given back.
struct Io {
    int sendState = 0;                 // 0 initial, 1 failed, 2 sent, 3 partly sent
    bool recvTimedOut = false;         // the last receive ended at the session's time-out
    svcexec *status = nullptr;
    rscbufctl scratch{};               // the framed message being sent
    std::vector<char> sendStorage;
    const csm_buffer *sending = nullptr;   // the module buffer that scratch holds, while partly sent
    std::string inbox;                 // session data received and not yet taken as a message
    std::list<Received> received;
    std::string unprocessed;           // inbox data handed to a receiver that passes the modules by
    rscbufctl unprocessedView{};
};

}  // namespace asfcss

// The support context of an association (the C interface names it; the glue's code calls it
// SupportContext).
struct asf_css_context {
    cssctx *services = nullptr;
    int32_t moduleFlags = 0;
    int32_t continuation = asfcss::kNone;
    int32_t state = asfcss::kMade;
    int32_t pending = 0;               // bit 0: handshake input expected before the first message
    char *userStorage = nullptr;       // the caller's outgoing buffer, to know it when it comes again
    int32_t userLength = 0;
    csm_buffer message{};              // the caller's outgoing message, at one address for the services
    csm_buffer *interrupted = nullptr; // module output whose sending was interrupted
    csm_buffer *received = nullptr;    // the received message being processed
    csm_buffer *lastOut = nullptr;     // handed to the caller; back to its module at the next call
    rscbufctl view{};
    css_ioops ioref{};
    asfcss::Io io;
};

namespace asfcss {

using SupportContext = ::asf_css_context;

SupportContext *contextOf(svcexec *status);
// Whether the status block names an association with a presentation part.
bool hasAssociation(svcexec *status);
void setContext(svcexec *status, SupportContext *ctx);
// Copies a services' failure into the status block; returns -1.
int32_t asf_css_err(svcexec *status, const css_status &st);
int32_t fail(svcexec *status, int32_t code);
// The output last handed to the caller goes back to its module.
void free_last_user_buf(SupportContext *ctx);
void set_ioref(SupportContext *ctx, svcexec *status);

// Module I/O (asfcss_io.cpp).
int asf_css_send(void *user, csm_buffer *buffer);
int asf_css_recv(void *user, csm_buffer **out);
int asf_css_done(void *user, csm_buffer *buffer);
// Whether the last send stopped part-way, to be continued by sending the same buffer again.
bool partlySent(const Io &io);
// Whether a failure of the services left a private exchange that the next call in the same direction
// continues: its message partly sent, or its answer not received before the time-out.
bool exchangeInterrupted(const Io &io, const css_status &st);

}  // namespace asfcss

#endif /* ASF_ASFCSS_INTERNAL_H */
