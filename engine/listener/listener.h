/*
 * The engine's side of the association layer: a listener on loopback TCP that serves every client in a
 * process of its own, and the engine that a client started over the pipe protocol, serving that client
 * on its standard input and output. Both answer each connection request through a ServerSession.
 */
#ifndef TSN_ENGINE_LISTENER_H
#define TSN_ENGINE_LISTENER_H

#include <functional>
#include <string>

#include "engine/server/server_session.h"

namespace tsn::engine {

// The listener's settings, from the environment: TSN_ENGINE_CONNECT_TIMEOUT, the seconds a new connection
// is given for its connection request (1 to 3600), and TSN_ENGINE_SESSIONS, the most sessions served at
// once (1 to 100000); a connection beyond them is refused with -457. Unset or not valid: these defaults.
// On TCP also TSN_ENGINE_PENDING, the most connections held while their request comes
// (listener_gather.h).
constexpr int kDefaultConnectTimeout = 10;
constexpr int kDefaultSessions = 256;

// Listens at 127.0.0.1 on port (0: a port the system chooses) and serves clients until SIGTERM or
// SIGINT; ready is called with the port once the listener is up. The exit status of the program: 0, or
// 1 when the listener could not be set up (the reason on standard error).
int runTcpListener(const EngineSettings &settings, int port, const std::function<void(int)> &ready);

// Listens at the address spec ("host|service|protocol") and serves clients as runTcpListener does;
// ready is called with the TCP port (0 for other transports) once the listener is up.
int runListener(const EngineSettings &settings, const std::string &spec, const std::function<void(int)> &ready);

// Serves the client that started this program over the pipe protocol. serverName and host are the
// server name and host text the client gave on the command line. The exit status of the program.
int runPipeEngine(const EngineSettings &settings, const std::string &serverName, const std::string &host);

} // namespace tsn::engine

#endif // TSN_ENGINE_LISTENER_H
