/*
 * Stream pipes over AF_UNIX SOCK_SEQPACKET sockets: one kind byte, then the message's data.
 */
#include "platform/stropts.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr unsigned char kOrdinary = 0;
constexpr unsigned char kHighPriority = 1;
constexpr int kBacklog = 16;

bool addressOf(const char *path, sockaddr_un &addr)
{
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (!path || !*path || strlen(path) >= sizeof addr.sun_path) {
        errno = path && *path ? ENAMETOOLONG : EINVAL;
        return false;
    }
    strcpy(addr.sun_path, path);
    return true;
}

int newSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

// Whether someone answers at the path: a stream pipe nobody serves any more may be replaced.
bool served(const sockaddr_un &addr)
{
    int fd = newSocket();
    if (fd < 0)
        return true;
    int rc;
    do
        rc = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    bool answered = rc == 0 || errno != ECONNREFUSED;
    close(fd);
    return answered;
}

// Whether the process at the other end of a connection is this user or the system: only they may serve
// a stream pipe to this user, since the shared folder lets anyone plant a pipe at a service's name and
// whoever serves it reads what the opener sends, passwords included.
bool trustedPeer(int fd)
{
    ucred peer{};
    socklen_t len = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && (peer.uid == geteuid() || peer.uid == 0);
}

// Makes room at the path for a new stream pipe: only a stale stream pipe of this user goes.
bool clearPath(const sockaddr_un &addr)
{
    struct stat st;
    if (lstat(addr.sun_path, &st) != 0)
        return errno == ENOENT;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid() || served(addr)) {
        errno = EEXIST;
        return false;
    }
    return unlink(addr.sun_path) == 0;
}

}  // namespace

extern "C" {

int tsn_putmsg(int fd, const tsn_strbuf *ctl, const tsn_strbuf *data, int flags)
{
    if ((ctl && ctl->len > 0) || (data && data->len > 0 && !data->buf)) {
        errno = EINVAL;
        return -1;
    }
    unsigned char kind = (flags & TSN_RS_HIPRI) ? kHighPriority : kOrdinary;
    iovec parts[2] = {{&kind, 1}, {nullptr, 0}};
    if (data && data->len > 0)
        parts[1] = {data->buf, static_cast<size_t>(data->len)};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
    return n < 0 ? -1 : 0;
}

int tsn_getmsg(int fd, tsn_strbuf *ctl, tsn_strbuf *data, int *flags)
{
    if (!data || data->maxlen < 0 || (data->maxlen > 0 && !data->buf)) {
        errno = EINVAL;
        return -1;
    }
    unsigned char kind = kOrdinary;
    iovec parts[2] = {{&kind, 1}, {data->buf, static_cast<size_t>(data->maxlen)}};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = 2;
    ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0)
        return -1;
    if (msg.msg_flags & MSG_TRUNC) {
        errno = EMSGSIZE;
        return -1;
    }
    if (ctl)
        ctl->len = -1;
    if (flags)
        *flags = kind == kHighPriority ? TSN_RS_HIPRI : 0;
    data->len = n > 0 ? static_cast<int>(n - 1) : 0;
    return 0;
}

int tsn_isastream(int fd)
{
    int type = 0, domain = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return errno == ENOTSOCK ? 0 : -1;
    len = sizeof domain;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
        return -1;
    return type == SOCK_SEQPACKET && domain == AF_UNIX ? 1 : 0;
}

int tsn_stropen(const char *path)
{
    sockaddr_un addr;
    if (!addressOf(path, addr))
        return -1;
    int fd = newSocket();
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno == ECONNREFUSED ? ENOENT : errno;
        close(fd);
        errno = err;
        return -1;
    }
    if (!trustedPeer(fd)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int tsn_strpublish(const char *path)
{
    sockaddr_un addr;
    if (!addressOf(path, addr) || !clearPath(addr))
        return -1;
    int fd = newSocket();
    if (fd < 0)
        return -1;
    // The name is made for this user alone (0600) from the start; fchmod cannot reach a socket's name.
    mode_t old = umask(0177);
    int rc = bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    umask(old);
    if (rc != 0 || listen(fd, kBacklog) != 0) {
        int err = errno;
        if (rc == 0)
            unlink(addr.sun_path);
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int tsn_straccept(int fd)
{
    for (;;) {
        int got = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (got >= 0 || (errno != EINTR && errno != ECONNABORTED))
            return got;
    }
}

}  // extern "C"
