/*
 * IPX endpoints over local sockets. A connection endpoint is an AF_UNIX sequenced-packet socket, so that
 * every send arrives as one message as on SPX; a datagram endpoint an AF_UNIX datagram socket whose every
 * datagram starts with the sender's 12-byte address.
 *
 * Sending a datagram and closing or unbinding an endpoint are async-signal-safe (a listener re-advertises
 * and withdraws its service from signal handlers): they use only system calls, stack buffers and the
 * network folder's name that the last tsn_t_open fixed. Answering a SAP query is not, and never runs in
 * a handler.
 */
#include "platform/tli.h"

#include <dirent.h>
#include <stddef.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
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

constexpr size_t kFolderMax = 200;
constexpr int kTrackedFds = 1024;

// The network folder's name, fixed by tsn_t_open (never in a handler) and read by everything else:
// written into the buffer not published, then published, so that a handler never sees half a name.
char folderNames[2][kFolderMax];
std::atomic<const char *> folderName{nullptr};

// The process that bound each endpoint: only it removes the socket file when it closes the endpoint,
// never a forked child that closes its copy.
pid_t boundBy[kTrackedFds];

void fixNetworkFolder()
{
    const char *env = getenv("TSN_IPX_NET");
    char name[kFolderMax];
    if (env && *env)
        snprintf(name, sizeof name, "%s", env);
    else
        snprintf(name, sizeof name, "/tmp/tsn-ipx-%u", static_cast<unsigned>(getuid()));
    const char *now = folderName.load();
    if (now && strcmp(now, name) == 0)
        return;
    char *spare = now == folderNames[0] ? folderNames[1] : folderNames[0];
    memcpy(spare, name, sizeof name);
    folderName.store(spare);
}

// Appends text to the buffer of the given size at *at; false when it does not fit.
bool append(char *buf, size_t size, size_t *at, const char *text)
{
    size_t n = strlen(text);
    if (*at + n >= size)
        return false;
    memcpy(buf + *at, text, n + 1);
    *at += n;
    return true;
}

void hexDigits(unsigned value, int digits, char *out)
{
    static const char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[i] = kHex[value & 0xf];
    out[digits] = '\0';
}

// The folder of the network: made when missing; a link or another user's folder is refused.
const char *openNetwork()
{
    const char *dir = folderName.load();
    if (!dir) {
        errno = ENOENT;
        return nullptr;
    }
    if (mkdir(dir, 0700) != 0 && errno != EEXIST)
        return nullptr;
    struct stat st;
    if (lstat(dir, &st) != 0)
        return nullptr;
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) {
        errno = EACCES;
        return nullptr;
    }
    return dir;
}

bool socketPath(char kind, unsigned socketNo, sockaddr_un *sun, socklen_t *len)
{
    const char *dir = openNetwork();
    if (!dir)
        return false;
    char name[8] = {'/', kind, '-'};
    hexDigits(socketNo & 0xffff, 4, name + 3);
    memset(sun, 0, sizeof *sun);
    size_t at = 0;
    if (!append(sun->sun_path, sizeof sun->sun_path, &at, dir) ||
        !append(sun->sun_path, sizeof sun->sun_path, &at, name)) {
        errno = ENAMETOOLONG;
        return false;
    }
    sun->sun_family = AF_UNIX;
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + 1);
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

int typeOfKind(char kind) { return kind == 'd' ? SOCK_DGRAM : SOCK_SEQPACKET; }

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
    if (!slash || strlen(slash) != 7)
        return 0;
    unsigned value = 0;
    for (const char *p = slash + 3; *p; ++p) {
        int digit = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
        if (digit < 0)
            return 0;
        value = value << 4 | static_cast<unsigned>(digit);
    }
    return value;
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
    int probe = socket(AF_UNIX, typeOfKind(kind) | SOCK_CLOEXEC, 0);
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

// The record file of an entry: "sap-<type>-<name in hex>" in the network folder.
bool recordPath(const char *dir, uint16_t type, const unsigned char *name, char *path, size_t size)
{
    size_t at = 0;
    char part[8];
    hexDigits(type, 4, part);
    if (!append(path, size, &at, dir) || !append(path, size, &at, "/sap-") || !append(path, size, &at, part) ||
        !append(path, size, &at, "-"))
        return false;
    for (size_t i = 0; i < 48 && name[i]; ++i) {
        hexDigits(name[i], 2, part);
        if (!append(path, size, &at, part))
            return false;
    }
    return true;
}

// Records or withdraws the entries of a response; async-signal-safe.
void recordEntries(const char *dir, const unsigned char *payload, size_t size)
{
    for (size_t off = 2; off + kEntryLen <= size; off += kEntryLen) {
        const unsigned char *entry = payload + off;
        char path[PATH_MAX], temp[PATH_MAX];
        size_t at = 0;
        if (!recordPath(dir, be16(entry), entry + 2, path, sizeof path) || !append(temp, sizeof temp, &at, path) ||
            !append(temp, sizeof temp, &at, ".new"))
            continue;
        if (be16(entry + 62) >= 16) {
            unlink(path);
            continue;
        }
        int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        unsigned char rec[kEntryLen + sizeof(int32_t)];
        int32_t pid = getpid();
        memcpy(rec, entry, kEntryLen);
        memcpy(rec + kEntryLen, &pid, sizeof pid);
        bool ok = write(fd, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec);
        close(fd);
        if (!ok || rename(temp, path) != 0)
            unlink(temp);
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
int answerQuery(int fd, const char *dir, uint16_t type)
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
    const char *dir = openNetwork();
    if (!dir)
        return fail(TSN_TSYSERR, errno);
    if (size >= 4 && be16(payload) == 1)
        return answerQuery(fd, dir, be16(payload + 2));
    if (size >= 2 && be16(payload) == 2)
        recordEntries(dir, payload, size);
    return 0;
}

bool addressFits(const tsn_netbuf &b) { return b.buf && b.len == TSN_IPXADDRLEN; }

bool tracked(int fd) { return fd >= 0 && fd < kTrackedFds; }

// Removes the endpoint's socket file when it names this endpoint; async-signal-safe.
int removeSocketFile(int fd)
{
    sockaddr_un sun;
    socklen_t len = sizeof sun;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&sun), &len) != 0)
        return fail(TSN_TBADF, errno);
    if (tracked(fd))
        boundBy[fd] = 0;
    if (!socketOfPath(sun, len))
        return fail(TSN_TOUTSTATE);
    unlink(sun.sun_path);
    return 0;
}

}  // namespace

extern "C" {

int tsn_t_open(const char *device, int, void *)
{
    int type;
    fixNetworkFolder();
    if (device && strcmp(device, "/dev/mspx") == 0)
        type = SOCK_SEQPACKET;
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
    if (tracked(fd))
        boundBy[fd] = getpid();
    unsigned qlen = req ? req->qlen : 0;
    if (qlen && kindOf(fd) == 's' && listen(fd, static_cast<int>(qlen)) != 0) {
        int err = errno;
        removeSocketFile(fd);
        return fail(TSN_TSYSERR, err);
    }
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
    return removeSocketFile(fd);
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
    // A non-blocking endpoint whose listener's queue is full: the call is not taken yet.
    if (rc != 0 && errno == EAGAIN)
        return fail(TSN_TNODATA, errno);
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
    // The call's own socket takes the place of the endpoint opened for it, and with it its address.
    if (tracked(resfd) && boundBy[resfd] == getpid())
        removeSocketFile(resfd);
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
    // A message longer than the room stays where it is: a sequenced-packet read would drop its rest.
    ssize_t whole = recv(fd, buf, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (whole > static_cast<ssize_t>(nbytes))
        return fail(TSN_TBUFOVFLW, EMSGSIZE);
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
    unsigned char dgram[kDatagramMax];
    writeAddress(from, dgram);
    if (ud->udata.len)
        memcpy(dgram + TSN_IPXADDRLEN, payload, ud->udata.len);
    if (sendto(fd, dgram, TSN_IPXADDRLEN + ud->udata.len, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to), tolen) < 0 &&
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
    if (n == 0 && socketType(fd) == SOCK_SEQPACKET)
        return TSN_T_DISCONNECT;
    return 0;
}

int tsn_t_sync(int fd)
{
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return fail(TSN_TBADF, errno);
    if (tracked(fd) && boundSocket(fd) != 0)
        boundBy[fd] = getpid();
    return 0;
}

int tsn_t_close(int fd)
{
    if (tracked(fd) && boundBy[fd] == getpid())
        removeSocketFile(fd);
    return close(fd) == 0 ? 0 : fail(TSN_TBADF, errno);
}

}  // extern "C"
