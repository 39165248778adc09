/*
 * TCP driver on BSD sockets: connect, listen, accept, send, receive, expedited data, release, save
 * and restore.
 *
 * The driver keeps the steps, codes and time-outs of the transport interface it stands in for:
 * - connect: a non-blocking connect that waits for the caller's time budget (75 s without one);
 * - listen: bind with the socket options, a queue of 500 calls;
 * - send: the whole buffer over partial writes; status 6 when the wait ends or the connection is full;
 * - receive: one read into the buffer's storage; status 6 when nothing arrives in time, and the call
 *   can be repeated with the same buffer;
 * - the interrupt byte travels as urgent (out-of-band) data and lands in the expedited-receive slot;
 * - an orderly release shuts the sending side down and waits up to 100 s for the peer's close.
 * The one-byte 'N' prefix of SPX messages is only ever looked for on SPX: a TCP stream is never touched.
 * SPX endpoints keep message boundaries: each send is one message, the prefix included.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/driverbuf.h"
#include "asf/net/driversteps.h"
#include "asf/net/handedoutcome.h"
#include "asf/net/scbsave.h"
#include "asf/net/spxdriver.h"
#include "asf/net/tcpdriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "oslib/control/ostcb.h"
#include "platform/tli.h"

namespace {

using namespace tsn::asf::net;

constexpr int32_t kServTypeOrderly = 2;
constexpr int kRestoreSyncTries = 31;
constexpr int kReleaseSyncTries = 30;
constexpr int kReleaseDrain = 100;

// The thread's reply goes on after the message being sent (tcpMoreFollows).
thread_local bool moreFollows = false;

tlinetscb *scbOf(netctx *nc) { return nc ? static_cast<tlinetscb *>(nc->scb) : nullptr; }

bool isSpx(const netctx *nc) { return nc->protoid == TL_PROTO_SPX; }

tlinetscb *newScb()
{
    auto *scb = static_cast<tlinetscb *>(meAlloc(1, sizeof(tlinetscb)));
    if (scb)
        scb->fd = -1;
    return scb;
}

// Provider information of a TCP endpoint: connection-oriented with orderly release, urgent data of one
// byte, no connect or disconnect data.
tlinfo tcpInfo()
{
    return tlinfo{static_cast<int32_t>(sizeof(struct sockaddr_in)), -1, 0, 1, -2, -2, kServTypeOrderly};
}

uint32_t optionMask(const tlconarg *args)
{
    uint32_t keepalive = 1;
    if (args && args->options)
        keepalive = args->options->keepalive & 1;
    return net_setoptions(keepalive);
}

void closeFd(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Closes an endpoint; an SPX endpoint's address goes with it.
void closeEndpoint(const netctx *nc, int fd)
{
    if (fd >= 0 && isSpx(nc))
        tsn_t_close(fd);
    else
        closeFd(fd);
}

// Opens the endpoint of a netctx: a TCP socket, or an SPX endpoint of the IPX layer.
int openEndpoint(netctx *nc, svcexec *st)
{
    if (isSpx(nc))
        return spx_open(nc, st);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        driver_error(st, errnum::kOpenFailed, errno);
    return fd;
}

// The local address of a socket into a transport address.
void readLocalAddress(int fd, tladdr *addr)
{
    struct sockaddr_in sin;
    socklen_t len = sizeof sin;
    if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&sin), &len) == 0)
        sockaddr_in2tladdr(&sin, addr);
}

// Waits for the connection of a non-blocking connect: 0 connected, else the error (ETIMEDOUT when the
// wait ended first).
int waitConnected(int fd, int32_t waitMs)
{
    if (waitMs > 0 && sysv_select_poll(fd, 0, waitMs, TL_POLL_OUT) != 0)
        return errno && errno != EINTR ? errno : ETIMEDOUT;
    struct pollfd pfd = {fd, POLLOUT, 0};
    if (waitMs <= 0 && poll(&pfd, 1, 0) <= 0)
        return ETIMEDOUT;
    int soerr = 0;
    socklen_t len = sizeof soerr;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0)
        return errno;
    if (soerr)
        return soerr;
    struct sockaddr_in peer;
    len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &len) != 0)
        return errno == ENOTCONN ? ETIMEDOUT : errno;
    return 0;
}

// Binds a TCP socket to any local address and connects it to the netctx's remote address within the
// caller's time budget (only a caller without one waits the full 75 s); the socket ends blocking.
int32_t connectSocket(netctx *nc, int fd, svcexec *st)
{
    struct sockaddr_in any;
    tladdr anyAddr{};
    tladdr2sockaddr_in(&anyAddr, &any);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&any), sizeof any) != 0)
        return driver_error(st, errnum::kBindFailed, errno), -1;
    readLocalAddress(fd, &nc->local);
    if (do_non_blocking(nc, fd, st) != 0)
        return -1;

    struct sockaddr_in peer;
    tladdr2sockaddr_in(&nc->remote, &peer);
    // An interrupted connect goes on in the background: it is waited for like one in progress.
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return driver_error(st, errnum::kServerUnreachable, errno), -1;
        int32_t waitMs = st && st->timeout >= 0 ? st->timeout : TLI_CONNWAIT_MS;
        int err = waitConnected(fd, waitMs);
        if (err != 0)
            return driver_error(st, errnum::kServerUnreachable, err), -1;
    }
    return do_blocking(nc, fd, st);
}

// Binds a TCP socket to the netctx's remote address and listens; the port granted goes into both
// addresses (it differs from the one asked only for port 0).
int32_t listenSocket(netctx *nc, int fd, svcexec *st)
{
    struct sockaddr_in want, got;
    tladdr2sockaddr_in(&nc->remote, &want);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&want), sizeof want) != 0 ||
        listen(fd, TLI_LISTENQUEUE) != 0)
        return driver_error(st, errnum::kBindFailed, errno), -1;
    socklen_t len = sizeof got;
    if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&got), &len) != 0)
        return driver_error(st, errnum::kBindFailed, errno), -1;
    tlnetbuf requested = {sizeof want, sizeof want, &want};
    tlnetbuf returned = {sizeof got, sizeof got, &got};
    if (nc->ops.port_bind && nc->ops.port_bind(&requested, &returned, &nc->remote) != 0)
        return driver_error(st, errnum::kBindFailed, EADDRINUSE), -1;
    sockaddr_in2tladdr(&got, &nc->local);
    nc->remote.port = nc->local.port;
    return 0;
}

// A connection handed to the next accept (tlitcp_hand_connection), or -1.
int g_handedConnection = -1;

// Waits for the next call on a listening TCP socket: its connection, the caller's address in peer.
int acceptSocket(int lfd, struct sockaddr_in *peer, svcexec *st)
{
    if (g_handedConnection >= 0) {
        const int fd = g_handedConnection;
        g_handedConnection = -1;
        socklen_t len = sizeof *peer;
        if (getpeername(fd, reinterpret_cast<struct sockaddr *>(peer), &len) != 0) {
            const int error = errno;
            close(fd);
            return driver_error(st, errnum::kListenFailed, error), -1;
        }
        return fd;
    }
    for (;;) {
        struct pollfd pfd = {lfd, POLLIN, 0};
        int n = poll(&pfd, 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1 || !(pfd.revents & POLLIN))
            return driver_error(st, errnum::kListenFailed, n < 0 ? errno : EIO), -1;
        socklen_t len = sizeof *peer;
        int fd = accept4(lfd, reinterpret_cast<struct sockaddr *>(peer), &len, SOCK_CLOEXEC);
        if (fd >= 0)
            return fd;
        // A call that went away before it was taken is no failure of the listener.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
            continue;
        return driver_error(st, errnum::kListenFailed, errno), -1;
    }
}

// Reads urgent data waiting on the socket into the association's expedited-receive slot; the byte is
// dropped when the slot is empty. True when a byte was read.
bool takeUrgentByte(alCS *assoc, int fd)
{
    char byte;
    ssize_t n;
    do
        n = recv(fd, &byte, 1, MSG_OOB | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        return false;
    rscbufctl *xrecv = nullptr;
    if (!assoc || bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv) != 0 || !xrecv->buff)
        return true;
    xrecv->buff[0] = byte;
    xrecv->p = xrecv->buff;
    xrecv->size = 1;
    return true;
}

// Whether a receive first looks for a waiting urgent byte, which an ordinary receive starting at the
// urgent mark would drop. Peers send urgent data only to interrupt: an accepted connection looks every
// time, and so does one whose urgent data comes by signal; a requester, to whose side servers send
// urgent data only in answer to its interrupt, looks from its interrupt until an urgent byte has come,
// and otherwise spares the system call.
bool urgentPossible(const netctx *nc)
{
    return !(nc->flags & NC_REQUESTER) || (nc->flags & NC_SIGEXPEDITED) || (nc->rcvflags & NC_RCV_URGENT);
}

bool urgentPending(int fd)
{
    struct pollfd pfd = {fd, POLLPRI, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLPRI);
}

bool peerGone(int err) { return err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ESHUTDOWN; }

// The association and netctx of the one restored connection whose urgent data arrives by signal.
alCS *volatile signalAssoc = nullptr;
netctx *volatile signalNetctx = nullptr;

sigset_t expeditedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGURG);
    sigaddset(&set, SIGIO);
    return set;
}

}  // namespace

extern "C" {

int32_t inittli(svcexec *, void *, int32_t, const char *) { return 0; }
int32_t termtli(void *, void *) { return 0; }
int32_t waittli(netctx *, int32_t, svcexec *) { return 0; }

int32_t attrtli(netctx *nc, tlattr *attr, svcexec *st)
{
    const tlinetscb *scb = scbOf(nc);
    if (!scb)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    return reportDescriptors(attr, scb->fd, scb->fd, st);
}

int32_t conntli(netctx *nc, tlconarg *args, svcexec *st)
{
    if (beginEndpoint(nc, NC_REQUESTER, st) != 0 || takeRemoteAddress(nc, args, st) != 0)
        return -1;
    nc->bufsize = requestedBufferSize(args, TLI_DEFBUFSIZE);

    int fd = openEndpoint(nc, st);
    if (fd < 0)
        return -1;
    tlinetscb *scb = nullptr;
    auto fail = [&]() {
        closeEndpoint(nc, fd);
        meFree(1, scb);
        nc->scb = nullptr;
        return -1;
    };

    if (isSpx(nc)) {
        if (spx_connect(fd, nc, st) != 0)
            return fail();
    } else if (connectSocket(nc, fd, st) != 0) {
        return fail();
    }
    nc->ops.setopts(nc, fd, optionMask(args));

    scb = newScb();
    if (!scb) {
        driver_error(st, ASF_E_NOMEM, errno);
        return fail();
    }
    scb->info = tcpInfo();
    nc->scb = scb;
    if (net_buffer_setup(nc, assocOf(st), st) != 0)
        return fail();
    scb->fd = fd;
    scb->spxprefix = isSpx(nc) ? 1 : 0;
    nc->rcvflags |= 0x3;
    return 0;
}

int32_t lisntli(netctx *nc, tlconarg *args, int32_t mode, svcexec *st)
{
    if (mode != 0 && mode != 2)
        return 0;
    if (!nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    nc->flags |= NC_LISTENER;
    tlinetscb *scb = newScb();
    if (!scb)
        return driver_error(st, ASF_E_NOMEM, errno), -1;
    int fd = -1;
    auto fail = [&]() {
        closeEndpoint(nc, fd);
        if (scb)
            meFree(1, scb->calls);
        meFree(1, scb);
        nc->scb = nullptr;
        return -1;
    };
    if (load_operation_vector(nc) != 0) {
        driver_error(st, errnum::kNoVector, 0);
        return fail();
    }
    if (mode == 0 && takeRemoteAddress(nc, args, st) != 0)
        return fail();
    nc->bufsize = requestedBufferSize(args, TLI_DEFBUFSIZE);

    fd = openEndpoint(nc, st);
    if (fd < 0)
        return fail();
    scb->optmask = optionMask(args);
    nc->ops.setopts(nc, fd, scb->optmask);

    if ((isSpx(nc) ? spx_listen(fd, nc, st) : listenSocket(nc, fd, st)) != 0)
        return fail();

    scb->calls = static_cast<tlcalltab *>(meAlloc(1, sizeof(tlcalltab)));
    if (!scb->calls) {
        driver_error(st, ASF_E_NOMEM, errno);
        return fail();
    }
    scb->calls->count = TLI_LISTENQUEUE;
    scb->fd = fd;
    scb->info = tcpInfo();
    nc->scb = scb;
    return 0;
}

int32_t accptli(netctx *listener, alCS *newassoc, tlconinfo **info, svcexec *st)
{
    tlinetscb *lscb = scbOf(listener);
    netctx *nc = acceptedNetctx(lscb != nullptr, newassoc, st);
    if (!nc)
        return -1;
    // The caller's address: a sockaddr_in for TCP, the 12-byte IPX address for SPX.
    union {
        struct sockaddr_in sin;
        unsigned char ipx[12];
    } peer;
    int fd = isSpx(listener) ? spx_accept(lscb->fd, listener, peer.ipx, st) : acceptSocket(lscb->fd, &peer.sin, st);
    if (fd < 0)
        return -1;
    if (isSpx(listener))
        memcpy(nc->local.service, listener->remote.service, sizeof nc->local.service);
    tlinetscb *scb = nullptr;
    auto fail = [&]() {
        closeEndpoint(listener, fd);
        meFree(1, scb);
        nc->scb = nullptr;
        return -1;
    };
    nc->ops.xaddr2tladdr(&peer, &nc->local);
    if (nc->ops.tladdr2cons(&nc->local, info, nc, st) != 0)
        return fail();
    markAccepted(nc);
    nc->ops.setopts(nc, fd, lscb->optmask);
    scb = newScb();
    if (!scb) {
        driver_error(st, ASF_E_NOMEM, errno);
        return fail();
    }
    nc->scb = scb;
    if (net_buffer_setup(nc, newassoc, st) != 0)
        return fail();
    scb->fd = fd;
    scb->info = lscb->info;
    scb->spxprefix = 0;
    nc->rcvflags |= 0x3;
    return 0;
}

void tcpMoreFollows(int more)
{
    moreFollows = more != 0;
}

int32_t sendtli(netctx *nc, rscbufctl *buf, svcexec *st)
{
    tlinetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    if (!readyToSend(nc, {scb->fd}, scb->fd, assoc, buf, st))
        return -1;
    // The 'N' prefix goes into the header room in front of the data, or, without room, into a copy:
    // an SPX message is sent whole, so the prefix must travel in the same send.
    bool prefixed = false;
    std::string framed;
    if (scb->spxprefix && isSpx(nc)) {
        if (buf->p > buf->buff) {
            --buf->p;
            *buf->p = 'N';
            ++buf->size;
            prefixed = true;
        } else {
            framed.assign(1, 'N');
            framed.append(buf->p, static_cast<size_t>(buf->size));
        }
    }
    while (buf->size > 0) {
        const char *from = framed.empty() ? buf->p : framed.data();
        size_t count = framed.empty() ? static_cast<size_t>(buf->size) : framed.size();
        const int flags = MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0);
        ssize_t n = nextOutcome(nc, [&] { return send(scb->fd, from, count, flags); });
        if (n >= 0 && !framed.empty()) {
            // A message goes whole or not at all.
            buf->p += buf->size;
            buf->size = 0;
            continue;
        }
        if (n >= 0) {
            buf->p += n;
            buf->size -= static_cast<int32_t>(n);
            prefixed = false;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The connection is full: what is left stays described by the buffer for the repeated call,
            // which puts the prefix in front again.
            if (prefixed) {
                ++buf->p;
                --buf->size;
            }
            driver_error(st, ASF_AGAIN, 0);
            return -1;
        }
        driver_error(st, peerGone(errno) ? errnum::kPeerClosed : errnum::kNetworkCallFailed, errno);
        giveBack(assoc, ASF_BUF_SEND, buf);
        return -1;
    }
    giveBack(assoc, ASF_BUF_SEND, buf);
    return 0;
}

int32_t recvtli(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    tlinetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    ReceiveBuffer slot(assoc, bufp);
    rscbufctl *buf = slot.start(scb != nullptr, st, errnum::kEndpointState, errnum::kEndpointState);
    if (!buf)
        return -1;
    if (!readyToReceive(nc, {scb->fd}, scb->fd, TL_POLL_INPRI, st))
        return slot.fail();
    sigset_t previous;  // set by the mask call when there is one
    bool bySignal = nc->flags & NC_SIGEXPEDITED;
    if (bySignal) {
        sigset_t blocked = expeditedSignals();
        pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    }
    ssize_t n;
    int err = 0;
    for (;;) {
        if (urgentPossible(nc) && urgentPending(scb->fd) && takeUrgentByte(assoc, scb->fd))
            nc->rcvflags &= static_cast<uint8_t>(~NC_RCV_URGENT);
        // A message longer than the buffer would be cut without a word: SPX asks for its whole length.
        n = nextOutcome(nc, [&] {
            return recv(scb->fd, buf->buff, static_cast<size_t>(buf->lbuff), isSpx(nc) ? MSG_TRUNC : 0);
        });
        if (n >= 0 || errno != EINTR)
            break;
    }
    err = errno;
    if (bySignal)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (n < 0) {
        if (err == EAGAIN || err == EWOULDBLOCK)
            driver_error(st, ASF_AGAIN, 0);
        else if (peerGone(err))
            driver_error(st, errnum::kPeerClosed, err);
        else
            driver_error(st, errnum::kNetworkCallFailed, err);
        slot.fail();
        return -1;
    }
    if (n == 0) {
        // The peer released the connection.
        driver_error(st, errnum::kPeerClosed, 0);
        slot.fail();
        return -1;
    }
    if (n > buf->lbuff) {
        driver_error(st, errnum::kNetworkError, EMSGSIZE);
        slot.fail();
        return -1;
    }
    if (nc->rcvflags & NC_RCV_FIRST) {
        nc->rcvflags &= static_cast<uint8_t>(~NC_RCV_FIRST);
        if (isSpx(nc))
            scb->spxprefix = buf->buff[0] == 'N' ? 1 : 0;
    }
    bool prefixed = scb->spxprefix && isSpx(nc);
    buf->p = buf->buff + (prefixed ? 1 : 0);
    buf->size = static_cast<int32_t>(n) - (prefixed ? 1 : 0);
    return 0;
}

int32_t soobtli(netctx *nc, rscbufctl *buf, svcexec *st)
{
    tlinetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    if (!(nc->flags & NC_REQUESTER)) {
        giveBack(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
        return 0;
    }
    if (isSpx(nc)) {
        int32_t rc = spx_interrupt(scb->fd, buf, st);
        giveBack(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
        return rc;
    }
    nc->rcvflags |= NC_RCV_URGENT;
    ssize_t n;
    do
        n = send(scb->fd, buf->p, static_cast<size_t>(buf->size), MSG_OOB | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    int err = errno;
    giveBack(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
    if (n < 0) {
        if (st)
            st->oserr = err;
        return -1;
    }
    return 0;
}

int32_t roobtli(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    alCS *assoc = assocOf(st);
    tlinetscb *scb = scbOf(nc);
    if (!bufp)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    // An urgent byte still waiting in the socket is taken into the slot first.
    if (scb && urgentPending(scb->fd) && takeUrgentByte(assoc, scb->fd))
        nc->rcvflags &= static_cast<uint8_t>(~NC_RCV_URGENT);
    if (!assoc || bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, bufp) != 0)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    return 0;
}

int32_t wait_release(int32_t fd)
{
    char drain[kReleaseDrain];
    for (;;) {
        struct pollfd pfd = {fd, POLLIN, 0};
        int n = poll(&pfd, 1, TLI_RELEASEWAIT_MS);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        if (!(pfd.revents & POLLIN))
            return (pfd.revents & POLLHUP) ? 1 : -1;
        ssize_t got = recv(fd, drain, sizeof drain, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 1;
    }
}

int32_t disctli(netctx *nc, int32_t kind, svcexec *st)
{
    tlinetscb *scb = scbOf(nc);
    if (!scb)
        return 0;
    int fd = scb->fd;
    if (kind & TL_DISC_HANDEDOVER) {
        // The connection goes on in the program that takes it over, whatever kind of release this is.
    } else if ((kind & TL_DISC_ABORTIVE) || kind == TL_DISC_LISTENER) {
        if (fd >= 0 && (kind & TL_DISC_ABORTIVE)) {
            // An abortive release resets the connection at once instead of lingering.
            struct linger lg = {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        }
        closeEndpoint(nc, fd);
    } else {
        nc->flags |= NC_RELEASING;
        if (fd >= 0) {
            int tries = 0;
            while (fcntl(fd, F_GETFL) == -1 && errno == EINTR && ++tries < kReleaseSyncTries) {
            }
            if (nc->flags & NC_NONBLOCKING)
                do_blocking(nc, fd, st);
            if (scb->info.servtype == kServTypeOrderly && shutdown(fd, SHUT_WR) == 0)
                wait_release(fd);
            if (isSpx(nc))
                tsn_t_unbind(fd);
            closeEndpoint(nc, fd);
        }
    }
    meFree(1, scb->calls);
    scb->calls = nullptr;
    net_deallocate(nc, assocOf(st));
    nc->scb = nullptr;
    return 0;
}

int32_t savetli(netctx *nc, opbuf *area, svcexec *st)
{
    const tlinetscb *scb = scbOf(nc);
    if (scb && tsn::asf::net::keepAcrossExec(scb->fd, true) != 0)
        return driver_error(st, -1, errno), -1;
    if (tsn::asf::net::saveSessionBlock(scb, TLI_SCBLEN, area, st) != 0)
        return -1;
    return isSpx(nc) && (nc->flags & NC_LISTENER) ? spx_save_listener(nc, area, st) : 0;
}

int32_t resttli(netctx *nc, opbuf *area, svcexec *st)
{
    alCS *assoc = assocOf(st);
    auto makeBlock = []() -> void * { return newScb(); };
    void *block = tsn::asf::net::restoreSessionBlock(nc, area, TLI_SCBLEN, makeBlock, assoc, st);
    auto *scb = static_cast<tlinetscb *>(block);
    if (!scb)
        return -1;
    // A listener's call table belonged to the process that saved it.
    scb->calls = nullptr;
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    // An SPX endpoint's socket file is the taking program's to remove from now on.
    const auto synchronise = [nc](int fd) { return isSpx(nc) ? tsn_t_sync(fd) : fcntl(fd, F_GETFL); };
    int tries = 0;
    while (synchronise(scb->fd) == -1) {
        if (++tries > kRestoreSyncTries) {
            if (st)
                st->oserr = errno;
            return -1;
        }
    }
    tsn::asf::net::keepAcrossExec(scb->fd, false);
    if (isSpx(nc) && (nc->flags & NC_LISTENER) && spx_restore_listener(nc, area, st) != 0)
        return -1;
    if (nc->ops.siginit && nc->ops.siginit(assoc, nc) == 0 && !isSpx(nc))
        nc->flags |= NC_SIGEXPEDITED;
    return 0;
}

void tlitcp_sighand(int)
{
    int saved = errno;
    alCS *assoc = signalAssoc;
    netctx *nc = signalNetctx;
    tlinetscb *scb = scbOf(nc);
    if (assoc && scb) {
        if (urgentPending(scb->fd))
            takeUrgentByte(assoc, scb->fd);
        struct pollfd pfd = {scb->fd, POLLRDHUP, 0};
        rscbufctl *xrecv = nullptr;
        if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLRDHUP | POLLHUP)) &&
            bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv) == 0 && xrecv->buff) {
            // The peer is gone: the caller sees it as the expedited byte 'K'.
            if (assoc->ctx)
                assoc->ctx[0] = 1;
            xrecv->buff[0] = 'K';
            xrecv->p = xrecv->buff;
            xrecv->size = 1;
        }
    }
    errno = saved;
}

int32_t tlitcp_siginit(alCS *assoc, netctx *nc)
{
    tlinetscb *scb = scbOf(nc);
    if (!scb)
        return -1;
    signalAssoc = assoc;
    signalNetctx = nc;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = tlitcp_sighand;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGURG, &sa, nullptr) != 0 || sigaction(SIGIO, &sa, nullptr) != 0)
        return -1;
    int fl = fcntl(scb->fd, F_GETFL);
    if (fcntl(scb->fd, F_SETOWN, getpid()) != 0 || fl == -1 || fcntl(scb->fd, F_SETFL, fl | O_ASYNC) != 0)
        return -1;
    return 0;
}

TSN_ROUND_TRIP int32_t tcpPlainEnds(const netctx *nc, int32_t *wfd)
{
    const auto *scb = static_cast<const tlinetscb *>(nc->scb);
    const bool plain = scb != nullptr && nc->ops.send == sendtli && nc->ops.recv == recvtli && !isSpx(nc) &&
                       (nc->flags & (NC_REQUESTER | NC_NONBLOCKING | NC_SIGEXPEDITED)) == NC_REQUESTER &&
                       (nc->rcvflags & (NC_RCV_FIRST | NC_RCV_URGENT)) == 0 && !outcomeWaiting();
    *wfd = plain ? scb->fd : -1;
    return *wfd;
}

// The TCP and "kzr" vectors hold the same routines.
#define TLI_TCP_VECTOR                                                                                      \
    {                                                                                                       \
        inittli, termtli, conntli, lisntli, accptli, sendtli, recvtli, soobtli, roobtli, disctli, savetli,   \
            resttli, attrtli, waittli, tcpcons2tladdr, tcptladdr2cons, tlitcp_load_addr, tladdr2sockaddr_in, \
            sockaddr_in2tladdr, tlitcp_setopts, tlitcp_siginit, tlitcpport_bind                              \
    }

const opvec tlitcp_opvec = TLI_TCP_VECTOR;
const opvec kzrtli_opvec = TLI_TCP_VECTOR;

}  // extern "C"

extern "C" void tlitcp_hand_connection(int fd)
{
    if (g_handedConnection >= 0)
        close(g_handedConnection);
    g_handedConnection = fd;
}
