/*
 * The breaks of a served client as the transport brings them: the byte the association layer leaves in
 * the association's expedited-receive place (the pipe engine's SIGTERM handler puts 'B' there, and the
 * TCP, stream-pipe and shared-memory drivers put there what they read while receiving), and on TCP the
 * urgent byte that waits in the socket while the engine runs a statement and reads nothing.
 */
#ifndef TSN_ENGINE_LISTENER_INTERRUPT_H
#define TSN_ENGINE_LISTENER_INTERRUPT_H

#include <time.h>

#include "engine/session/interrupt.h"
#include "engine/listener/listener_assoc.h"

namespace tsn::engine::assoc {

class TransportInterrupts final : public InterruptSource {
public:
    explicit TransportInterrupts(Handle &accepted);

    // A new request begins: a break that came while the engine waited for it was meant for no statement.
    void newRequest();
    bool requested() override;

private:
    bool urgentByteCame();

    volatile char *expedited_; // the association's expedited-receive byte
    int socket_ = -1;          // a TCP connection's socket, whose urgent byte is looked for; else -1
    timespec nextLook_{};      // the socket is looked at no more often than every few milliseconds
};

} // namespace tsn::engine::assoc

#endif // TSN_ENGINE_LISTENER_INTERRUPT_H
