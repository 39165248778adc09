/*
 * The breaks of a served client (see listener_interrupt.h).
 */
#include "engine/listener/listener_interrupt.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tsn::engine::assoc {
namespace {

constexpr char kBreakByte = 'B';
constexpr long kLookEveryNs = 10 * 1000 * 1000;

bool isTcpSocket(int fd)
{
    int type = 0;
    int domain = 0;
    socklen_t length = sizeof type;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return false;
    length = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0)
        return false;
    return type == SOCK_STREAM && (domain == AF_INET || domain == AF_INET6);
}

bool notBefore(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

} // namespace

TransportInterrupts::TransportInterrupts(Handle &accepted) : expedited_(&accepted.ctx[1])
{
    const int fd = readDescriptor(accepted);
    if (isTcpSocket(fd))
        socket_ = fd;
}

void TransportInterrupts::newRequest()
{
    *expedited_ = 0;
}

bool TransportInterrupts::requested()
{
    if (*expedited_ == kBreakByte) {
        *expedited_ = 0;
        return true;
    }
    return socket_ >= 0 && urgentByteCame();
}

// The urgent byte stays in the socket until it is taken; the driver takes it only when it receives, so
// while a statement runs it is looked for here (a coarse clock keeps the look rare).
bool TransportInterrupts::urgentByteCame()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (!notBefore(now, nextLook_))
        return false;
    nextLook_ = now;
    nextLook_.tv_nsec += kLookEveryNs;
    if (nextLook_.tv_nsec >= 1000000000L) {
        nextLook_.tv_nsec -= 1000000000L;
        ++nextLook_.tv_sec;
    }
    pollfd urgent{socket_, POLLPRI, 0};
    if (poll(&urgent, 1, 0) != 1 || (urgent.revents & POLLPRI) == 0)
        return false;
    char byte = 0;
    ssize_t n;
    do
        n = recv(socket_, &byte, 1, MSG_OOB | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == 1 && byte == kBreakByte;
}

} // namespace tsn::engine::assoc
