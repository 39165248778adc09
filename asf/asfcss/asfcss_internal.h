/*
 * asfcss_internal.h - the support context of an association and what the glue's files share.
 */
#ifndef ASF_ASFCSS_INTERNAL_H
#define ASF_ASFCSS_INTERNAL_H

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

// What the module I/O works with: the status block of the call under way, the framing of module
// messages inside the session data, and the message received last.
struct Io {
    int sendState = 0;                 // 0 initial, 1 failed, 2 sent, 3 partly sent
    svcexec *status = nullptr;
    rscbufctl scratch{};               // the framed message being sent
    std::vector<char> sendStorage;
    std::string inbox;                 // session data received and not yet taken as a message
    std::vector<char> message;         // the last message taken
    csm_buffer received{};
};

struct SupportContext {
    cssctx *services = nullptr;
    int32_t moduleFlags = 0;
    int32_t continuation = kNone;
    int32_t state = kMade;
    int32_t pending = 0;               // bit 0: handshake input expected before the first message
    char *userStorage = nullptr;       // the caller's outgoing buffer, to know it when it comes again
    int32_t userLength = 0;
    csm_buffer *interrupted = nullptr; // module output whose sending was interrupted
    bool haveReceived = false;
    csm_buffer *lastOut = nullptr;     // handed to the caller; back to its module at the next call
    rscbufctl view{};
    css_ioops ioref{};
    Io io;
};

SupportContext *contextOf(svcexec *status);
void setContext(svcexec *status, SupportContext *ctx);
// Copies a services' failure into the status block; returns -1.
int32_t copyError(svcexec *status, const css_status &st);
int32_t fail(svcexec *status, int32_t code);
void setIoref(SupportContext *ctx, svcexec *status);

// Module I/O (asfcss_io.cpp).
int ioSend(void *user, csm_buffer *buffer);
int ioRecv(void *user, csm_buffer **out);
int ioDone(void *user, csm_buffer *buffer);

}  // namespace asfcss

#endif /* ASF_ASFCSS_INTERNAL_H */
