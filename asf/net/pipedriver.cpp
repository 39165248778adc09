/*
 * Pipe driver: connect by starting the engine, listen and accept on the engine's standard input and
 * output, whole-buffer sends, receives, the interrupt as SIGTERM, release, and hand-over.
 *
 * A pipe is a byte stream with one writer: a read of zero bytes means the other side has closed its
 * end, so it ends the connection at once (-25587) instead of being tried again. A write to an engine
 * that has gone reports -25586 and never lets SIGPIPE reach the application.
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/driverbuf.h"
#include "asf/net/driversteps.h"
#include "asf/net/handedoutcome.h"
#include "asf/net/pipedriver.h"
#include "asf/net/scbsave.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "oslib/control/ostcb.h"
#include "oslib/files/sigpipehold.h"

namespace {

using namespace tsn::asf::net;

constexpr int kErrTextMax = 428;
constexpr int32_t kPacketArgs = 4;

pipenetscb *scbOf(netctx *nc) { return nc ? static_cast<pipenetscb *>(nc->scb) : nullptr; }

pipenetscb *newScb(int32_t rfd, int32_t wfd, int32_t peer)
{
    auto *scb = static_cast<pipenetscb *>(meAlloc(1, sizeof(pipenetscb)));
    if (scb)
        *scb = pipenetscb{rfd, wfd, peer, 0};
    return scb;
}

// The server name of the candidate being connected. The connect arguments carry only the address and
// the options; the presentation layer puts the candidate's server name into the request record of the
// connect request that is running on the association, for each attempt. Empty when there is none.
const char *candidateServer(svcexec *st)
{
    apictl *api = st ? apictlOf(st->ascid) : nullptr;
    const svcreq *request = api ? api->outq.request : nullptr;
    if (!request || request->svctype != ASF_REQ_CONNECT)
        return "";
    const asfConKind *kind = request->u.conn.conkind;
    if (!kind || kind->form != 1 || !kind->rec)
        return "";
    const char *server = static_cast<const asfReqRec *>(kind->rec)->server;
    return server ? server : "";
}

// Lets go of an engine whose connection could not be completed: closing its pipes makes it end.
void abandonEngine(pid_t pid, int rfd, int wfd)
{
    close(rfd);
    close(wfd);
    pipedriver::releaseEngine(pid);
}

// The association and connection of the engine side whose interrupts arrive as SIGTERM.
std::atomic<alCS *> interruptAssoc{nullptr};
std::atomic<netctx *> interruptNetctx{nullptr};

void readFailed(svcexec *st, int32_t code, int err)
{
    driver_error(st, code, err);
    if (st)
        snprintf(st->errstr, sizeof st->errstr, "read");
}

// The connection packet from the initialisation's argument vector, joined by blanks; false when the
// layer was given no such vector. A packet that does not fit the buffer is refused.
bool packetFromArguments(rscbufctl *buf, svcexec *st, int32_t *result)
{
    const asfglbctl *glb = getASFGLBCTL();
    if (!glb || glb->lowernum < kPacketArgs || !glb->initptr[0])
        return false;
    auto *const *argv = static_cast<char *const *>(glb->initptr[0]);
    int32_t used = 0;
    for (int32_t i = 0; i < glb->lowernum && argv[i]; ++i) {
        std::string_view arg = argv[i];
        size_t need = arg.size() + (i > 0 ? 1 : 0);
        if (need > static_cast<size_t>(buf->lbuff - used)) {
            readFailed(st, errnum::kBadAddress, EMSGSIZE);
            *result = -1;
            return true;
        }
        if (i > 0)
            buf->buff[used++] = ' ';
        memcpy(buf->buff + used, arg.data(), arg.size());
        used += static_cast<int32_t>(arg.size());
    }
    buf->p = buf->buff;
    buf->size = used;
    *result = 0;
    return true;
}

}  // namespace

extern "C" {

int32_t connpip(netctx *nc, tlconarg *args, svcexec *st)
{
    if (beginEndpoint(nc, NC_REQUESTER, st) != 0)
        return -1;
    const char *text = args ? args->addrtext : nullptr;
    if (islocalhost(text, st) != 0)
        return -1;
    if (args && args->addrkind == 1) {
        if (nc->ops.cons2tladdr(text, &nc->remote, st, nc) == -1)
            return -1;
        pipedriver::setServerName(nc, candidateServer(st));
    }
    if (!nc->progpath || !nc->argv)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    nc->bufsize = PIPE_BUFSIZE;

    if (access(nc->progpath, X_OK) != 0) {
        driver_error(st, errnum::kNotExecutable, errno);
        if (st)
            snprintf(st->errstr, sizeof st->errstr, "%.*s", kErrTextMax, nc->progpath);
        return -1;
    }
    int rfd = -1, wfd = -1, err = 0;
    pid_t pid = pipedriver::startEngine(nc->progpath, nc->argv, &rfd, &wfd, &err);
    if (pid < 0)
        return driver_error(st, errnum::kStartFailed, err), -1;
    pipenetscb *scb = newScb(rfd, wfd, pid);
    if (!scb) {
        driver_error(st, ASF_E_NOMEM, errno);
        abandonEngine(pid, rfd, wfd);
        return -1;
    }
    nc->scb = scb;
    if (net_buffer_setup(nc, assocOf(st), st) != 0) {
        meFree(1, scb);
        nc->scb = nullptr;
        abandonEngine(pid, rfd, wfd);
        return -1;
    }
    return 0;
}

int32_t lisnpip(netctx *nc, tlconarg *, int32_t, svcexec *st)
{
    if (!nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    nc->scb = nullptr;
    nc->bufsize = PIPE_BUFSIZE;
    return 0;
}

int32_t accppip(netctx *, alCS *newassoc, tlconinfo **info, svcexec *st)
{
    if (!newassoc || !newassoc->tlpart)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    netctx *nc = &newassoc->tlpart->nc;
    pipenetscb *scb = newScb(STDIN_FILENO, STDOUT_FILENO, static_cast<int32_t>(getppid()));
    if (!scb)
        return driver_error(st, ASF_E_NOMEM, errno), -1;
    if (info && pipetladdr2cons(nullptr, info, nc, st) != 0) {
        meFree(1, scb);
        return -1;
    }
    nc->flags |= NC_ACCEPTED;
    nc->scb = scb;
    if (net_buffer_setup(nc, newassoc, st) != 0) {
        meFree(1, scb);
        nc->scb = nullptr;
        return -1;
    }
    nc->rcvflags |= NC_RCV_FIRST;
    if (nc->ops.siginit && nc->ops.siginit(newassoc, nc) == 0)
        nc->flags |= NC_SIGEXPEDITED;
    return 0;
}

int32_t sendpip(netctx *nc, rscbufctl *buf, svcexec *st)
{
    pipenetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    // Both ends take the mode a time-out asks for; a send waits on the write end.
    if (!readyToSend(nc, {scb->rfd, scb->wfd}, scb->wfd, assoc, buf, st))
        return -1;
    while (buf->size > 0) {
        const ssize_t n = nextOutcome(nc, [&] { return pipeWrite(scb->wfd, buf->p, static_cast<size_t>(buf->size)); });
        if (n > 0) {
            buf->p += n;
            buf->size -= static_cast<int32_t>(n);
            continue;
        }
        int err = n == 0 ? EIO : errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // The pipe is full: what is left stays described by the buffer for the repeated call.
            driver_error(st, ASF_AGAIN, 0);
            return -1;
        }
        driver_error(st, errnum::kWriteFailed, err);
        giveBack(assoc, ASF_BUF_SEND, buf);
        return -1;
    }
    giveBack(assoc, ASF_BUF_SEND, buf);
    return 0;
}

int32_t get_con_pkt(netctx *nc, rscbufctl *buf, svcexec *st)
{
    pipenetscb *scb = scbOf(nc);
    if (!scb || !buf || !buf->buff || buf->lbuff <= 0) {
        readFailed(st, errnum::kBadAddress, EINVAL);
        return -1;
    }
    int32_t result = 0;
    if (packetFromArguments(buf, st, &result))
        return result;
    ssize_t n;
    do
        n = read(scb->rfd, buf->buff, static_cast<size_t>(buf->lbuff));
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        readFailed(st, errnum::kBadAddress, n < 0 ? errno : 0);
        return -1;
    }
    buf->p = buf->buff;
    buf->size = static_cast<int32_t>(n);
    return 0;
}

int32_t recvpip(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    pipenetscb *scb = scbOf(nc);
    ReceiveBuffer slot(assocOf(st), bufp);
    rscbufctl *buf = slot.start(scb != nullptr, st);
    if (!buf)
        return -1;
    if (!buf->buff || buf->lbuff <= 0)
        return slot.fail(st, errnum::kNoMessageBuffer, 0);
    if ((nc->flags & NC_ACCEPTED) && (nc->rcvflags & NC_RCV_FIRST)) {
        nc->rcvflags &= static_cast<uint8_t>(~NC_RCV_FIRST);
        return get_con_pkt(nc, buf, st) == 0 ? 0 : slot.fail();
    }
    if (!readyToReceive(nc, {scb->rfd, scb->wfd}, scb->rfd, TL_POLL_IN, st))
        return slot.fail();
    ssize_t n;
    do
        n = nextOutcome(nc, [&] { return read(scb->rfd, buf->buff, static_cast<size_t>(buf->lbuff)); });
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK)
            driver_error(st, ASF_AGAIN, 0);
        else
            driver_error(st, errnum::kReadFailed, err);
        return slot.fail();
    }
    if (n == 0) {
        // The writer has closed its end: no data will ever come, whatever the time-out.
        ++scb->emptyreads;
        driver_error(st, errnum::kReadFailed, 0);
        return slot.fail();
    }
    scb->emptyreads = 0;
    buf->p = buf->buff;
    buf->size = static_cast<int32_t>(n);
    return 0;
}

TSN_ROUND_TRIP int32_t pipePlainEnds(const netctx *nc, int32_t *wfd)
{
    const auto *scb = static_cast<const pipenetscb *>(nc->scb);
    const bool plain = scb != nullptr && nc->ops.send == sendpip && nc->ops.recv == recvpip &&
                       (nc->flags & (NC_REQUESTER | NC_NONBLOCKING | NC_ACCEPTED)) == NC_REQUESTER &&
                       !outcomeWaiting();
    *wfd = plain ? scb->wfd : -1;
    return plain ? scb->rfd : -1;
}

TSN_ROUND_TRIP ssize_t pipeWrite(int fd, const void *bytes, size_t count)
{
    tsn::oslib::SigpipeHold sigpipe;
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EPIPE)
        sigpipe.dropRaised();
    return n;
}

int32_t soobpip(netctx *nc, rscbufctl *buf, svcexec *st)
{
    pipenetscb *scb = scbOf(nc);
    if (!scb)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    // An engine already collected may have handed its process id on: it gets no signal.
    if ((nc->flags & NC_REQUESTER) && pipedriver::engineRunning(scb->peerpid))
        kill(scb->peerpid, SIGTERM);
    giveBack(assocOf(st), ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
    return 0;
}

int32_t roobpip(netctx *, rscbufctl **bufp, svcexec *st)
{
    alCS *assoc = assocOf(st);
    if (!bufp || !assoc || bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, bufp) != 0)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    return 0;
}

int32_t discpip(netctx *nc, int32_t kind, svcexec *st)
{
    pipenetscb *scb = scbOf(nc);
    if (!scb)
        return 0;
    if (!(kind & TL_DISC_HANDEDOVER)) {
        if (nc->flags & NC_NONBLOCKING) {
            do_blocking(nc, scb->rfd, st);
            do_blocking(nc, scb->wfd, st);
        }
        nc->flags |= NC_RELEASING;
        close(scb->rfd);
        if (scb->wfd != scb->rfd)
            close(scb->wfd);
    }
    // A handed-over engine keeps running for the program that took it; should that be another process,
    // this one is still its parent and must collect it when it ends.
    if (nc->flags & NC_REQUESTER)
        pipedriver::releaseEngine(scb->peerpid);
    // A SIGTERM after this release must not reach the association's buffers.
    netctx *armed = nc;
    if (interruptNetctx.compare_exchange_strong(armed, nullptr))
        interruptAssoc = nullptr;
    net_deallocate(nc, assocOf(st));
    nc->scb = nullptr;
    return 0;
}

int32_t savepip(netctx *nc, opbuf *area, svcexec *st)
{
    const pipenetscb *scb = scbOf(nc);
    if (scb && (tsn::asf::net::keepAcrossExec(scb->rfd, true) != 0 ||
                tsn::asf::net::keepAcrossExec(scb->wfd, true) != 0))
        return driver_error(st, errnum::kNetworkError, errno), -1;
    return tsn::asf::net::saveSessionBlock(scb, PIPE_SCBLEN, area, st);
}

int32_t restpip(netctx *nc, opbuf *area, svcexec *st)
{
    alCS *assoc = assocOf(st);
    auto makeBlock = []() -> void * { return newScb(-1, -1, 0); };
    auto *scb = static_cast<pipenetscb *>(tsn::asf::net::restoreSessionBlock(nc, area, PIPE_SCBLEN, makeBlock, assoc, st));
    if (!scb)
        return -1;
    tsn::asf::net::keepAcrossExec(scb->rfd, false);
    tsn::asf::net::keepAcrossExec(scb->wfd, false);
    if (nc->flags & NC_REQUESTER)
        pipedriver::adoptEngine(scb->peerpid);
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    if (nc->ops.siginit && nc->ops.siginit(assoc, nc) == 0)
        nc->flags |= NC_SIGEXPEDITED;
    return 0;
}

int32_t attrpip(netctx *nc, tlattr *attr, svcexec *st)
{
    const pipenetscb *scb = scbOf(nc);
    if (!scb)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    return reportDescriptors(attr, scb->rfd, scb->wfd, st);
}

int32_t waitpip(netctx *, int32_t, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

void ipcpip_sighand(int)
{
    int saved = errno;
    alCS *assoc = interruptAssoc.load();
    rscbufctl *xrecv = nullptr;
    if (assoc && bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv) == 0 && xrecv->buff) {
        xrecv->buff[0] = PIPE_INTERRUPT_BYTE;
        xrecv->p = xrecv->buff;
        xrecv->size = 1;
    }
    errno = saved;
}

int32_t ipcpip_siginit(alCS *assoc, netctx *nc)
{
    if (!assoc || !nc)
        return -1;
    interruptAssoc = assoc;
    interruptNetctx = nc;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = ipcpip_sighand;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGTERM, &sa, nullptr) == 0 ? 0 : -1;
}

const opvec pipe_opvec = {
    initpip, termpip, connpip, lisnpip, accppip, sendpip, recvpip, soobpip, roobpip, discpip, savepip,
    restpip, attrpip, waitpip, pipecons2tladdr, pipetladdr2cons, nullptr, nullptr, nullptr, nullptr,
    ipcpip_siginit, nullptr,
};

}  // extern "C"
