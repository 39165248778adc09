/*
 * The engine started by a client over the pipe protocol: the connection is the engine's standard input
 * (from the client) and standard output (to the client), taken through the association layer's pipe
 * driver; the engine serves that one client and ends when it goes. Standard output carries nothing but
 * the protocol: diagnostics go to standard error.
 */
#include <cstdio>
#include <string>

#include "engine/listener/listener.h"
#include "engine/listener/listener_assoc.h"

namespace tsn::engine {

int runPipeEngine(const EngineSettings &settings, const std::string &, const std::string &host)
{
    if (int32_t code = assoc::initLayer(); code != 0) {
        std::fprintf(stderr, "tsnengine: the association layer cannot start (%d)\n", code);
        return 1;
    }
    assoc::Handle listener;
    int port = 0;
    if (int32_t code = assoc::listen(listener, host + "|tsnengine|ipcpip", port); code != 0) {
        std::fprintf(stderr, "tsnengine: cannot take the pipe connection (%d/%d)\n", code, listener.st.oserr);
        return 1;
    }
    assoc::Handle accepted;
    ConnectRequest request;
    if (int32_t code = assoc::accept(listener, accepted, request); code != 0) {
        std::fprintf(stderr, "tsnengine: no connection request on the pipe (%d/%d)\n", code, accepted.st.oserr);
        assoc::abort(accepted);
        return 1;
    }
    assoc::serve(settings, accepted, std::move(request));
    return 0;
}

} // namespace tsn::engine
