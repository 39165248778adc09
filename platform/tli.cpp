/*
 * IPX endpoints over local sockets. A connection endpoint is an AF_UNIX stream socket, a datagram
 * endpoint an AF_UNIX datagram socket whose every datagram starts with the sender's 12-byte address.
 */
#include "platform/tli.h"

#include <dirent.h>
#include <stddef.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

__thread int tsn_t_errno = 0;

namespace {

constexpr unsigned char kNetwork[4] = {0, 0, 0, 1};
constexpr unsigned char kNode[6] = {0, 0, 0, 0, 0, 1};
constexpr unsigned char kBroadcastNode[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr size_t kEntryLen = 64;
constexpr size_t kEntriesPerResponse = 7;  // 2 + 7 * 64 bytes fit the 450 a SAP reader takes
constexpr size_t kDatagramMax = 2048;
constexpr unsigned kFirstDynamic = 0x4000;

int fail(int code, int err = 0)
{
    tsn_t_errno = code;
    if (err)
        errno = err;
    return -1;
}

std::string networkFolder()
{
    const char *env = getenv("TSN_IPX_NET");
    if (env && *env)
        return env;
    return "/tmp/tsn-ipx-" + std::to_string(getuid());
}

// The folder of the network: made when missing; a link or another user's folder is refused.
bool openNetwork(std::string *dir)
{
    *dir = networkFolder();
    if (mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (lstat(dir->c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool socketPath(char kind, unsigned socketNo, sockaddr_un *sun, socklen_t *len)
{
    std::string dir;
    if (!openNetwork(&dir))
        return false;
    char name[16];
    snprintf(name, sizeof name, "/%c-%04x", kind, socketNo & 0xffff);
    std::string path = dir + name;
    if (path.size() >= sizeof sun->sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    memset(sun, 0, sizeof *sun);
    sun->sun_family = AF_UNIX;
    memcpy(sun->sun_path, path.c_str(), path.size() + 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

int socketType(int fd)
{
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return -1;
    return type;
}

char kindOf(int fd) { return socketType(fd) == SOCK_DGRAM ? 'd' : 's'; }

void writeAddress(unsigned socketNo, unsigned char *out)
{
    memcpy(out, kNetwork, 4);
    memcpy(out + 4, kNode, 6);
    out[10] = static_cast<unsigned char>(socketNo >> 8);
    out[11] = static_cast<unsigned char>(socketNo);
}

unsigned socketOf(const unsigned char *addr) { return static_cast<unsigned>(addr[10] << 8 | addr[11]); }

// True when the address is one of this machine (its node, or every node) on this network (or 0).
bool reachable(const unsigned char *addr)
{
    static const unsigned char zero[4] = {};
    bool net = memcmp(addr, kNetwork, 4) == 0 || memcmp(addr, zero, 4) == 0;
    bool node = memcmp(addr + 4, kNode, 6) == 0 || memcmp(addr + 4, kBroadcastNode, 6) == 0;
    return net && node;
}

unsigned socketOfPath(const sockaddr_un &sun, socklen_t len)
{
    if (len <= offsetof(sockaddr_un, sun_path))
        return 0;
    const char *slash = strrchr(sun.sun_path, '/');
    return slash && strlen(slash) == 7 ? static_cast<unsigned>(strtoul(slash + 3, nullptr, 16)) : 0;
}

// The socket number an endpoint is bound at, from its socket file's name; 0 when unbound.
unsigned boundSocket(int fd)
{
    sockaddr_un sun;
    socklen_t len = sizeof sun;
    return getsockname(fd, reinterpret_cast<sockaddr *>(&sun), &len) == 0 ? socketOfPath(sun, len) : 0;
}

// A socket file nobody serves any longer: a connect to it is refused.
bool stale(const sockaddr_un &sun, socklen_t len, char kind)
{
    int probe = socket(AF_UNIX, (kind == 'd' ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool refused = connect(probe, reinterpret_cast<const sockaddr *>(&sun), len) != 0 && errno == ECONNREFUSED;
    close(probe);
    return refused;
}

// Binds the endpoint's socket file. Only an asked-for number replaces a stale file: the probe that
// finds one out would leave a call behind at a live listener, so free numbers are sought without it.
int bindSocket(int fd, unsigned socketNo, bool replaceStale)
{
    char kind = kindOf(fd);
    sockaddr_un sun;
    socklen_t len;
    if (!socketPath(kind, socketNo, &sun, &len))
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&sun), len) == 0)
        return 0;
    if (errno != EADDRINUSE || !replaceStale || !stale(sun, len, kind))
        return -1;
    unlink(sun.sun_path);
    return bind(fd, reinterpret_cast<sockaddr *>(&sun), len);
}

unsigned freshSocket(int fd)
{
    unsigned start = kFirstDynamic + static_cast<unsigned>(getpid() % 0x3000);
    for (unsigned i = 0; i < 0xbfff; ++i) {
        unsigned candidate = kFirstDynamic + (start - kFirstDynamic + i) % 0xbfff;
        if (candidate == TSN_SAPSOCKET)
            continue;
        if (bindSocket(fd, candidate, false) == 0)
            return candidate;
        if (errno != EADDRINUSE)
            return 0;
    }
    errno = EADDRINUSE;
    return 0;
}

// ---- the network's Service Advertising agent ----

uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

std::string recordName(uint16_t type, const unsigned char *name)
{
    char buf[16];
    snprintf(buf, sizeof buf, "sap-%04x", type);
    std::string out = buf;
    out += '-';
    for (size_t i = 0; i < 48 && name[i]; ++i) {
        snprintf(buf, sizeof buf, "%02x", name[i]);
        out += buf;
    }
    return out;
}

void recordEntries(const std::string &dir, const unsigned char *payload, size_t size)
{
    for (size_t off = 2; off + kEntryLen <= size; off += kEntryLen) {
        const unsigned char *entry = payload + off;
        std::string path = dir + '/' + recordName(be16(entry), entry + 2);
        if (be16(entry + 62) >= 16) {
            unlink(path.c_str());
            continue;
        }
        std::string temp = path + ".new";
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        int32_t pid = getpid();
        bool ok = write(fd, entry, kEntryLen) == static_cast<ssize_t>(kEntryLen) &&
                  write(fd, &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid);
        close(fd);
        if (!ok || rename(temp.c_str(), path.c_str()) != 0)
            unlink(temp.c_str());
    }
}

std::vector<unsigned char> recordedEntries(const std::string &dir, uint16_t type)
{
    std::vector<unsigned char> out;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return out;
    char prefix[16];
    snprintf(prefix, sizeof prefix, "sap-%04x-", type);
    while (dirent *e = readdir(d)) {
        size_t n = strlen(e->d_name);
        if (strncmp(e->d_name, prefix, strlen(prefix)) != 0 || (n > 4 && strcmp(e->d_name + n - 4, ".new") == 0))
            continue;
        std::string path = dir + '/' + e->d_name;
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        unsigned char rec[kEntryLen + 4];
        bool whole = read(fd, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec);
        close(fd);
        int32_t pid;
        memcpy(&pid, rec + kEntryLen, sizeof pid);
        if (!whole || (kill(pid, 0) != 0 && errno == ESRCH)) {
            unlink(path.c_str());
            continue;
        }
        out.insert(out.end(), rec, rec + kEntryLen);
    }
    closedir(d);
    return out;
}

// Answers a general service query with datagrams from the SAP socket to the asking endpoint.
int answerQuery(int fd, const std::string &dir, uint16_t type)
{
    unsigned asker = boundSocket(fd);
    sockaddr_un to;
    socklen_t tolen;
    if (!asker || !socketPath('d', asker, &to, &tolen))
        return 0;
    std::vector<unsigned char> entries = recordedEntries(dir, type);
    for (size_t off = 0; off < entries.size(); off += kEntriesPerResponse * kEntryLen) {
        size_t n = std::min(entries.size() - off, kEntriesPerResponse * kEntryLen);
        std::vector<unsigned char> dgram(TSN_IPXADDRLEN + 2);
        writeAddress(TSN_SAPSOCKET, dgram.data());
        dgram[TSN_IPXADDRLEN + 1] = 2;
        dgram.insert(dgram.end(), entries.begin() + static_cast<long>(off),
                     entries.begin() + static_cast<long>(off + n));
        sendto(fd, dgram.data(), dgram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), tolen);
    }
    return 0;
}

int sapAgent(int fd, const unsigned char *payload, size_t size)
{
    std::string dir;
    if (!openNetwork(&dir))
        return fail(TSN_TSYSERR, errno);
    if (size >= 4 && be16(payload) == 1)
        return answerQuery(fd, dir, be16(payload + 2));
    if (size >= 2 && be16(payload) == 2)
        recordEntries(dir, payload, size);
    return 0;
}

bool addressFits(const tsn_netbuf &b) { return b.buf && b.len == TSN_IPXADDRLEN; }

}  // namespace

extern "C" {

int tsn_t_open(const char *device, int, void *)
{
    int type;
    if (device && strcmp(device, "/dev/mspx") == 0)
        type = SOCK_STREAM;
    else if (device && strcmp(device, "/dev/mipx") == 0)
        type = SOCK_DGRAM;
    else
        return fail(TSN_TSYSERR, ENOENT);
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    return fd < 0 ? fail(TSN_TSYSERR, errno) : fd;
}

int tsn_t_bind(int fd, const struct tsn_t_bind *req, struct tsn_t_bind *ret)
{
    unsigned socketNo = 0;
    if (req && req->addr.len) {
        if (!addressFits(req->addr))
            return fail(TSN_TBADADDR);
        socketNo = socketOf(reinterpret_cast<const unsigned char *>(req->addr.buf));
    }
    if (socketNo) {
        if (bindSocket(fd, socketNo, true) != 0)
            return fail(errno == EADDRINUSE ? TSN_TADDRBUSY : TSN_TSYSERR, errno);
    } else if (!(socketNo = freshSocket(fd))) {
        return fail(errno == EADDRINUSE ? TSN_TNOADDR : TSN_TSYSERR, errno);
    }
    unsigned qlen = req ? req->qlen : 0;
    if (qlen && kindOf(fd) == 's' && listen(fd, static_cast<int>(qlen)) != 0)
        return fail(TSN_TSYSERR, errno);
    if (ret) {
        if (ret->addr.maxlen < TSN_IPXADDRLEN || !ret->addr.buf)
            return fail(TSN_TBUFOVFLW);
        writeAddress(socketNo, reinterpret_cast<unsigned char *>(ret->addr.buf));
        ret->addr.len = TSN_IPXADDRLEN;
        ret->qlen = qlen;
    }
    return 0;
}

int tsn_t_unbind(int fd)
{
    sockaddr_un sun;
    socklen_t len = sizeof sun;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&sun), &len) != 0)
        return fail(TSN_TBADF, errno);
    if (!boundSocket(fd))
        return fail(TSN_TOUTSTATE);
    unlink(sun.sun_path);
    return 0;
}

int tsn_t_connect(int fd, const tsn_t_call *sndcall, tsn_t_call *rcvcall)
{
    if (!sndcall || !addressFits(sndcall->addr))
        return fail(TSN_TBADADDR);
    const auto *addr = reinterpret_cast<const unsigned char *>(sndcall->addr.buf);
    if (!reachable(addr))
        return fail(TSN_TLOOK, ECONNREFUSED);
    sockaddr_un sun;
    socklen_t len;
    if (!socketPath('s', socketOf(addr), &sun, &len))
        return fail(TSN_TSYSERR, errno);
    int rc;
    do
        rc = connect(fd, reinterpret_cast<sockaddr *>(&sun), len);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return fail(errno == ECONNREFUSED || errno == ENOENT ? TSN_TLOOK : TSN_TSYSERR, errno);
    if (rcvcall && rcvcall->addr.buf && rcvcall->addr.maxlen >= TSN_IPXADDRLEN) {
        memcpy(rcvcall->addr.buf, addr, TSN_IPXADDRLEN);
        rcvcall->addr.len = TSN_IPXADDRLEN;
    }
    return 0;
}

int tsn_t_listen(int fd, tsn_t_call *call)
{
    if (!call)
        return fail(TSN_TBADADDR);
    sockaddr_un peer;
    socklen_t len = sizeof peer;
    int conn;
    do
        conn = accept4(fd, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
    while (conn < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (conn < 0)
        return fail(errno == EAGAIN ? TSN_TNODATA : TSN_TSYSERR, errno);
    if (call->addr.buf && call->addr.maxlen >= TSN_IPXADDRLEN) {
        writeAddress(socketOfPath(peer, len), reinterpret_cast<unsigned char *>(call->addr.buf));
        call->addr.len = TSN_IPXADDRLEN;
    }
    call->sequence = conn;
    return 0;
}

int tsn_t_accept(int, int resfd, const tsn_t_call *call)
{
    if (!call || call->sequence < 0)
        return fail(TSN_TBADADDR);
    if (dup3(call->sequence, resfd, O_CLOEXEC) < 0)
        return fail(TSN_TBADF, errno);
    close(call->sequence);
    return 0;
}

int tsn_t_snd(int fd, const char *buf, unsigned int nbytes, int)
{
    ssize_t n = send(fd, buf, nbytes, MSG_NOSIGNAL);
    return n < 0 ? fail(errno == EPIPE || errno == ECONNRESET ? TSN_TLOOK : TSN_TSYSERR, errno)
                 : static_cast<int>(n);
}

int tsn_t_rcv(int fd, char *buf, unsigned int nbytes, int *flags)
{
    if (flags)
        *flags = 0;
    ssize_t n = recv(fd, buf, nbytes, 0);
    if (n == 0 && nbytes)
        return fail(TSN_TLOOK);
    return n < 0 ? fail(errno == EAGAIN ? TSN_TNODATA : TSN_TSYSERR, errno) : static_cast<int>(n);
}

int tsn_t_sndudata(int fd, const tsn_t_unitdata *ud)
{
    if (!ud || !addressFits(ud->addr) || (ud->udata.len && !ud->udata.buf) ||
        ud->udata.len > kDatagramMax - TSN_IPXADDRLEN)
        return fail(TSN_TBADADDR);
    const auto *addr = reinterpret_cast<const unsigned char *>(ud->addr.buf);
    const auto *payload = reinterpret_cast<const unsigned char *>(ud->udata.buf);
    unsigned from = boundSocket(fd);
    if (!from)
        return fail(TSN_TOUTSTATE);
    if (!reachable(addr))
        return 0;  // no other machine on this network: the datagram is lost, as datagrams may be
    if (socketOf(addr) == TSN_SAPSOCKET)
        return sapAgent(fd, payload, ud->udata.len);
    sockaddr_un to;
    socklen_t tolen;
    if (!socketPath('d', socketOf(addr), &to, &tolen))
        return fail(TSN_TSYSERR, errno);
    std::vector<unsigned char> dgram(TSN_IPXADDRLEN);
    writeAddress(from, dgram.data());
    dgram.insert(dgram.end(), payload, payload + ud->udata.len);
    if (sendto(fd, dgram.data(), dgram.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), tolen) < 0 &&
        errno != ECONNREFUSED && errno != ENOENT && errno != EAGAIN)
        return fail(TSN_TSYSERR, errno);
    return 0;
}

int tsn_t_rcvudata(int fd, tsn_t_unitdata *ud, int *flags)
{
    if (!ud)
        return fail(TSN_TBADADDR);
    unsigned char dgram[kDatagramMax];
    ssize_t n;
    do
        n = recv(fd, dgram, sizeof dgram, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return fail(errno == EAGAIN ? TSN_TNODATA : TSN_TSYSERR, errno);
    if (n < static_cast<ssize_t>(TSN_IPXADDRLEN))
        return fail(TSN_TSYSERR, EPROTO);
    if (ud->addr.buf && ud->addr.maxlen >= TSN_IPXADDRLEN) {
        memcpy(ud->addr.buf, dgram, TSN_IPXADDRLEN);
        ud->addr.len = TSN_IPXADDRLEN;
    }
    size_t size = static_cast<size_t>(n) - TSN_IPXADDRLEN;
    size_t room = ud->udata.buf ? ud->udata.maxlen : 0;
    size_t taken = size < room ? size : room;
    if (taken)
        memcpy(ud->udata.buf, dgram + TSN_IPXADDRLEN, taken);
    ud->udata.len = static_cast<unsigned>(taken);
    ud->opt.len = 0;
    if (flags)
        *flags = taken < size ? 1 : 0;
    return 0;
}

int tsn_t_look(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(TSN_TBADF, errno);
    char byte;
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return TSN_T_DATA;
    if (n == 0 && socketType(fd) == SOCK_STREAM)
        return TSN_T_DISCONNECT;
    return 0;
}

int tsn_t_close(int fd)
{
    return close(fd) == 0 ? 0 : fail(TSN_TBADF, errno);
}

}  // extern "C"
