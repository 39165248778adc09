/*
 * The association-layer calls of the engine's listeners (ASF_Call only): the layer's first
 * initialisation, a listener, accepting an association with its connect request, the answer, and whole
 * messages in and out; and the serving of one accepted association by a ServerSession.
 */
#ifndef TSN_ENGINE_LISTENER_ASSOC_H
#define TSN_ENGINE_LISTENER_ASSOC_H

#include <cstdint>
#include <string>
#include <string_view>

#include "asf.h"
#include "engine/server/server_session.h"

namespace tsn::engine::assoc {

// A status block for the calls on one association, with the caller context the layer writes into.
struct Handle {
    char ctx[2] = {1, 0}; // status byte, then the out-of-band byte
    svcexec st{};
    Handle();
    void *id() const { return st.ascid; }
};

// The layer's first initialisation (one protocol-table entry for every protocol); 0 or the asfcode.
int32_t initLayer();

// Listens at the service target text (kind 1: "host|service|protocol"); 0 or the asfcode, with
// the port the transport listens on (TCP) in port. csm, when not empty, names the communication support
// modules that every association accepted on the listener runs, as the csm option of an entry.
int32_t listen(Handle &listener, const std::string &spec, int &port, const std::string &csm = {});

// Waits for the next association on the listener and reads its connect request into request (and, on a
// listener with modules, verifies it: the modules' handshake); 0 or the asfcode. accepted then holds the new association (also after a failure, when the layer made one).
int32_t accept(Handle &listener, Handle &accepted, ConnectRequest &request);

// Answers an accepted association: verdict 0 accepts it (with the warning word), an error refuses it
// with that error and its ISAM code. 0 or the asfcode.
int32_t respond(Handle &accepted, const Status &verdict, uint16_t warnings);

// Sends bytes as whole messages, as many as the send buffer needs; false when the association failed.
// On TCP the messages of one call leave together: each would otherwise wake the client's receive.
bool send(Handle &accepted, std::string_view bytes);
// Receives the next message into bytes (timeout in milliseconds, -1 none); 0 or the asfcode (6 when the
// time ran out).
int32_t receive(Handle &accepted, int32_t timeout, std::string &bytes);

// The read descriptor of the association's transport, or -1.
int readDescriptor(Handle &accepted);

// Whether the client of an accepted association has already gone: its side of the connection is closed
// and nothing it sent waits to be read. Such a client can take no answer, so it gets no session.
bool clientGone(Handle &accepted);

void release(Handle &accepted);
void abort(Handle &accepted);

// Serves an accepted association until its client goes: the answer to its connect request, then every
// request through a session. Ends the association.
void serve(const EngineSettings &settings, Handle &accepted, ConnectRequest request);

} // namespace tsn::engine::assoc

#endif // TSN_ENGINE_LISTENER_ASSOC_H
