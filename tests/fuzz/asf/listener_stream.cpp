// Fuzz target for the listening side of the association layer: the input is everything a client sends on
// a new TCP connection to a listener. The session layer reads the connection request's header (binary,
// six-bit text or old text form) and the request through the transport; an accepted association then
// receives the rest as data messages. Every input must end in an accepted association or a refusal
// without a crash, and the listener must take the next connection. The engine's gatherer decides by
// slConnectRequestLength when a request is whole: a request the layer accepted must be one that it
// finds whole within the input.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asf.h"
#include "asf/pfslsqi/session.h"
#include "asf/support/test_listener.h"

namespace {

constexpr size_t kMaxInput = 65536;

// The layer and its listener, set up once per process.
asftest::ServiceListener &listener()
{
    static asftest::ServiceListener *instance = [] {
        // A request that stops short ends with the peer's close; the deadline only bounds a stuck read.
        setenv("TSN_LISTEN_TIMEOUT", "2", 1);
        svcexec st{};
        if (asftest::initLayer(st) != 0)
            abort();
        auto *made = new asftest::ServiceListener;
        if (made->listen(0) != 0)
            abort();
        return made;
    }();
    return *instance;
}

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        abort();
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    asftest::ServiceListener &lsn = listener();
    const int client = connectTo(lsn.port());
    // The whole input goes before the listener reads (the socket buffer holds it), then the client's end.
    for (size_t sent = 0; sent < size;) {
        const ssize_t n = send(client, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(client, SHUT_WR);
    asftest::Accepted accepted;
    const int32_t length = slConnectRequestLength(reinterpret_cast<const char *>(data), static_cast<int32_t>(size));
    if (lsn.accept(accepted, -1) == 0) {
        if (length <= 0 || static_cast<size_t>(length) > size)
            abort();
        if (asftest::ServiceListener::respond(accepted.assoc, 0, false) == 0) {
            for (int messages = 0; messages < 64; ++messages) {
                svcreq call;
                std::memset(&call, 0, sizeof call);
                ASF_Init(ASF_REQ_RECEIVE, &call);
                call.u.xfer.count = -1;
                accepted.assoc.st.timeout = 2000;
                if (ASF_Call(&accepted.assoc.st, &call) != 0)
                    break;
            }
        }
    }
    if (accepted.assoc.id() != nullptr)
        asftest::abortAssoc(accepted.assoc);
    close(client);
    return 0;
}
