/*
 * Stream-pipe driver: connect by opening the published pipe, listen by publishing it and accept its
 * openers, one whole message per send and receive, the interrupt as a high-priority message, release.
 *
 * A high-priority message that arrives among the data is the peer's interrupt: its first byte goes to
 * the association's expedited-receive slot and the receive goes on to the next ordinary message.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/driverbuf.h"
#include "asf/net/localaddr.h"
#include "asf/net/strpipedriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/ostcb.h"
#include "platform/stropts.h"

namespace {

using tsn::asf::net::assocOf;
using tsn::asf::net::giveBack;
using tsn::asf::net::ReceiveBuffer;

constexpr size_t kPathMax = TL_ADDRTEXTLEN - 1;
constexpr char kDefaultDir[] = "/TESSARANTMP";
constexpr char kDirSetting[] = "TSN_LOCAL_DIR";
constexpr char kSuffix[] = ".str";
constexpr mode_t kSharedDirMode = 01777;

thread_local char pipePath[kPathMax + 1];

// A stream pipe this process published: its name goes when its listener is released or the process
// ends, so that no client opens a name nobody will answer (the processes serving sessions still hold
// the listening descriptor they inherited). A process forked from the publisher leaves it alone.
struct Published {
    int fd;
    pid_t publisher;
    dev_t dev;
    ino_t ino;
    std::string path;
};
std::mutex publishedLock;
std::vector<Published> published;

void withdraw(const Published &p)
{
    struct stat st;
    if (p.publisher == getpid() && lstat(p.path.c_str(), &st) == 0 && st.st_dev == p.dev && st.st_ino == p.ino)
        unlink(p.path.c_str());
}

void withdrawAll()
{
    std::lock_guard<std::mutex> hold(publishedLock);
    for (const Published &p : published)
        withdraw(p);
    published.clear();
}

void remember(int fd, const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(publishedLock);
    static const bool hooked = atexit(withdrawAll) == 0;
    (void)hooked;
    published.push_back(Published{fd, getpid(), st.st_dev, st.st_ino, path});
}

// The listener on fd is released: its name goes.
void forget(int fd)
{
    std::lock_guard<std::mutex> hold(publishedLock);
    for (auto it = published.begin(); it != published.end(); ++it) {
        if (it->fd == fd && it->publisher == getpid()) {
            withdraw(*it);
            published.erase(it);
            return;
        }
    }
}

strnetscb *scbOf(netctx *nc) { return nc ? static_cast<strnetscb *>(nc->scb) : nullptr; }

const char *folder()
{
    const char *dir = getenv(kDirSetting);
    return dir && *dir ? dir : kDefaultDir;
}

uint32_t bufferSize(const tlconarg *args)
{
    if (args && args->options && args->options->bufsize > 0)
        return static_cast<uint32_t>(args->options->bufsize);
    return STR_BUFSIZE;
}

// Takes the address of a connect or listen into the driver's path.
int32_t takeAddress(netctx *nc, const tlconarg *args, svcexec *st)
{
    if (args && args->addrkind == 1 && nc->ops.cons2tladdr(args->addrtext, &nc->remote, st, nc) == -1)
        return -1;
    if (!*pipePath)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    return 0;
}

// Makes the endpoint record of a connection on fd with its buffers; closes fd on failure.
int32_t attach(netctx *nc, int fd, alCS *assoc, svcexec *st)
{
    auto *scb = static_cast<strnetscb *>(meAlloc(1, sizeof(strnetscb)));
    if (!scb) {
        driver_error(st, ASF_E_NOMEM, errno);
        close(fd);
        return -1;
    }
    scb->fd = fd;
    nc->scb = scb;
    if (assoc && net_buffer_setup(nc, assoc, st) != 0) {
        meFree(1, scb);
        nc->scb = nullptr;
        close(fd);
        return -1;
    }
    return 0;
}

int32_t modeForTimeout(netctx *nc, int fd, int32_t timeout, svcexec *st)
{
    if (timeout == 0 && !(nc->flags & NC_NONBLOCKING))
        return do_non_blocking(nc, fd, st);
    if (timeout < 0 && (nc->flags & NC_NONBLOCKING))
        return do_blocking(nc, fd, st);
    return 0;
}

int32_t put(int fd, rscbufctl *buf, int flags)
{
    tsn_strbuf data = {0, buf->size, buf->p};
    int rc;
    do
        rc = tsn_putmsg(fd, nullptr, &data, flags);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Stores the first byte of a high-priority message as the association's one-byte expedited message.
void keepInterrupt(alCS *assoc, netctx *nc, const rscbufctl *buf, int32_t len)
{
    if (len <= 0)
        return;
    rscbufctl *xrecv = nullptr;
    if (assoc && bufGet(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE | ASF_BUF_PEEK, &xrecv) == 0 && xrecv->buff &&
        xrecv->lbuff > 0) {
        xrecv->buff[0] = buf->buff[0];
        xrecv->p = xrecv->buff;
        xrecv->size = 1;
    } else {
        nc->oobbyte = static_cast<unsigned char>(buf->buff[0]);
    }
}

}  // namespace

extern "C" {

const char *strpipe_path(void) { return pipePath; }

int32_t initstr(svcexec *, void *, int32_t, const char *) { return 0; }

int32_t termstr(void *, void *) { return 0; }

int32_t unixcons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *)
{
    pipePath[0] = '\0';
    if (addr)
        memset(addr, 0, sizeof *addr);
    if (!text)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view all = text;
    size_t bar = all.find('|');
    if (bar == std::string_view::npos || bar == 0)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view service = all.substr(bar + 1);
    service = service.substr(0, service.find('|'));
    // The service names a file in the folder: it may not climb out of it.
    if (service.empty() || service.find('/') != std::string_view::npos || service == "." || service == "..")
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string path = std::string(folder()) + "/" + std::string(service) + kSuffix;
    if (path.size() > kPathMax)
        return driver_error(st, errnum::kBadAddress, ENAMETOOLONG), -1;
    memcpy(pipePath, path.c_str(), path.size() + 1);
    if (addr) {
        size_t n = std::min(service.size(), sizeof addr->service - 1);
        memcpy(addr->service, service.data(), n);
    }
    return 0;
}

int32_t unixtladdr2cons(const tladdr *, tlconinfo **info, netctx *, svcexec *st)
{
    std::string suffix = std::string("|") + pipePath + "|ipcstr";
    return tsn::asf::net::localAddressRecord(info, suffix, st);
}

int32_t connstr(netctx *nc, tlconarg *args, svcexec *st)
{
    if (!nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    nc->flags |= NC_REQUESTER;
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    if (takeAddress(nc, args, st) != 0)
        return -1;
    nc->bufsize = bufferSize(args);
    int fd = tsn_stropen(pipePath);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    int isStream;
    do
        isStream = tsn_isastream(fd);
    while (isStream < 0 && errno == EINTR);
    if (isStream != 1) {
        driver_error(st, errnum::kServerUnreachable, isStream < 0 ? errno : ENOSTR);
        close(fd);
        return -1;
    }
    return attach(nc, fd, assocOf(st), st);
}

int32_t lisnstr(netctx *nc, tlconarg *args, int32_t mode, svcexec *st)
{
    if (mode != 0 && mode != 2)
        return 0;
    if (!nc)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    nc->flags |= NC_LISTENER;
    if (load_operation_vector(nc) != 0)
        return driver_error(st, errnum::kNoVector, 0), -1;
    if (takeAddress(nc, args, st) != 0)
        return -1;
    nc->bufsize = bufferSize(args);
    // The shared folder is made like the system's temporary folder when it is missing.
    if (mkdir(folder(), kSharedDirMode) == 0)
        chmod(folder(), kSharedDirMode);
    int fd = tsn_strpublish(pipePath);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    if (attach(nc, fd, nullptr, st) != 0) {
        unlink(pipePath);
        return -1;
    }
    remember(fd, pipePath);
    return 0;
}

int32_t accpstr(netctx *listener, alCS *newassoc, tlconinfo **info, svcexec *st)
{
    strnetscb *lscb = scbOf(listener);
    if (!lscb || !newassoc || !newassoc->tlpart)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    netctx *nc = &newassoc->tlpart->nc;
    int fd = tsn_straccept(lscb->fd);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    if (info && nc->ops.tladdr2cons && nc->ops.tladdr2cons(&nc->local, info, nc, st) != 0) {
        close(fd);
        return -1;
    }
    nc->flags = (nc->flags | NC_ACCEPTED) & ~static_cast<uint32_t>(NC_LISTENER | NC_NONBLOCKING);
    nc->bufsize = listener->bufsize;
    return attach(nc, fd, newassoc, st);
}

int32_t sendstr(netctx *nc, rscbufctl *buf, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    int32_t timeout = st ? st->timeout : -1;
    if (modeForTimeout(nc, scb->fd, timeout, st) != 0)
        return -1;
    if (timeout >= 0 && sysv_select_poll(scb->fd, 0, timeout, TL_POLL_OUT) != 0) {
        driver_error(st, ASF_AGAIN, 0);
        giveBack(assoc, ASF_BUF_SEND, buf);
        return -1;
    }
    if (put(scb->fd, buf, 0) != 0) {
        driver_error(st, errno == EAGAIN || errno == EWOULDBLOCK ? ASF_AGAIN : errnum::kNetworkCallFailed, errno);
        giveBack(assoc, ASF_BUF_SEND, buf);
        return -1;
    }
    if (buf->type != -2) {
        buf->p = buf->buff + buf->p_offset;
        buf->size = buf->lbuff - buf->p_offset;
    }
    giveBack(assoc, ASF_BUF_SEND, buf);
    return 0;
}

int32_t recvstr(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !bufp)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    ReceiveBuffer slot(assoc, bufp);
    if (!slot.take())
        return driver_error(st, errnum::kNoMessageBuffer, 0), -1;
    rscbufctl *buf = slot.get();
    auto fail = [&](int32_t code, int err) { return slot.fail(st, code, err); };
    if (!buf->buff || buf->lbuff <= 0)
        return fail(errnum::kNoMessageBuffer, 0);
    int32_t timeout = st ? st->timeout : -1;
    if (modeForTimeout(nc, scb->fd, timeout, st) != 0)
        return slot.fail();
    if (timeout >= 0 && sysv_select_poll(scb->fd, 0, timeout, TL_POLL_IN) != 0)
        return fail(ASF_AGAIN, 0);
    for (;;) {
        tsn_strbuf ctl = {0, -1, nullptr};
        tsn_strbuf data = {buf->lbuff, 0, buf->buff};
        int flags = 0;
        if (tsn_getmsg(scb->fd, &ctl, &data, &flags) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail(ASF_AGAIN, 0);
            return fail(errnum::kNetworkCallFailed, errno);
        }
        if (flags & TSN_RS_HIPRI) {
            keepInterrupt(assoc, nc, buf, data.len);
            continue;
        }
        if (data.len <= 0)
            return fail(errnum::kPeerClosed, 0);
        buf->p = buf->buff;
        buf->size = data.len;
        return 0;
    }
}

int32_t soobstr(netctx *nc, rscbufctl *buf, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    int32_t rc = 0;
    if ((nc->flags & NC_REQUESTER) && put(scb->fd, buf, TSN_RS_HIPRI) != 0) {
        driver_error(st, errnum::kNetworkCallFailed, errno);
        rc = -1;
    }
    giveBack(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
    return rc;
}

int32_t roobstr(netctx *, rscbufctl **, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t discstr(netctx *nc, int32_t kind, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    if (!scb)
        return 0;
    if (nc->flags & NC_LISTENER)
        forget(scb->fd);
    if ((kind & TL_DISC_ABORTIVE) || kind == TL_DISC_LISTENER) {
        close(scb->fd);
    } else {
        nc->flags |= NC_RELEASING;
        if (!(kind & TL_DISC_HANDEDOVER) && scb->fd >= 0)
            close(scb->fd);
    }
    net_deallocate(nc, assocOf(st));
    nc->scb = nullptr;
    return 0;
}

int32_t savestr(netctx *, opbuf *, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t reststr(netctx *, opbuf *, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t attrstr(netctx *nc, tlattr *attr, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    if (!attr || !attr->value || !scb)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    auto *words = static_cast<int32_t *>(attr->value);
    words[0] = scb->fd;
    words[1] = scb->fd;
    return 0;
}

int32_t waitstr(netctx *, int32_t, svcexec *) { return 0; }

int32_t ipcstr_siginit(alCS *, netctx *) { return 0; }

void ipcstr_sighand(int) {}

const opvec strpipe_opvec = {
    initstr, termstr, connstr, lisnstr, accpstr, sendstr, recvstr, soobstr, roobstr, discstr, savestr,
    reststr, attrstr, waitstr, unixcons2tladdr, unixtladdr2cons, nullptr, nullptr, nullptr, nullptr,
    ipcstr_siginit, nullptr,
};

}  // extern "C"
