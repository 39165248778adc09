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
#include "asf/net/driversteps.h"
#include "asf/net/localaddr.h"
#include "asf/net/strpipedriver.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "platform/stropts.h"

namespace {

using namespace tsn::asf::net;

// Carries connections over named stream pipes on one machine. An address text is first turned into
// a path in a per-thread buffer, which connstr opens or lisnstr publishes; the parse and the call
// must therefore run on the same thread. Connecting and accepting both end in attach, which ties
// the descriptor to the netctx through its scb, and the send, receive and disconnect routines work
// from there. Names published by this process are kept in a locked list, so that they are removed
// on release or at exit.
constexpr size_t kPathMax = TL_ADDRTEXTLEN - 1;
constexpr char kDefaultDir[] = "/TESSARANTMP";
constexpr char kDirSetting[] = "TSN_LOCAL_DIR";
constexpr char kSuffix[] = ".str";
// Everyone may create files in the folder, but the sticky bit lets only their owners remove them.
// mkdir applies the umask to this mode, which is why lisnstr sets it again with chmod.
constexpr mode_t kSharedDirMode = 01777;

// Written by unixcons2tladdr and overwritten by the next address parsed on the thread. An empty
// string means that no usable address is set.
thread_local char pipePath[kPathMax + 1];

// A stream pipe this process published: its name goes when its listener is released or the process
// ends, so that no client opens a name nobody will answer (the processes serving sessions still hold
// the listening descriptor they inherited). A process forked from the publisher leaves it alone.
struct Published {
    int fd;
    pid_t publisher;
    // Device and inode identify the file that was published, as its name alone could by now belong
    // to another one.
    dev_t dev;
    ino_t ino;
    std::string path;
};
// Guards the list below; withdraw expects it to be held.
std::mutex publishedLock;
std::vector<Published> published;

void withdraw(const Published &p)
{
    struct stat st;
    // Both checks are needed: a forked child has inherited this list but must not remove its
    // parent's name, and another listener may have published a new pipe at the same path. In
    // either case the file stays.
    if (p.publisher == getpid() && lstat(p.path.c_str(), &st) == 0 && st.st_dev == p.dev && st.st_ino == p.ino)
        unlink(p.path.c_str());
}

void withdrawAll()
{
    std::lock_guard<std::mutex> hold(publishedLock);
    for (const Published &p : published)
        withdraw(p);
    // Entries inherited from a parent process are dropped here too, without unlinking their files.
    published.clear();
}

void remember(int fd, const char *path)
{
    struct stat st;
    // Without its identity the file could not be recognised later, so it is not recorded and its
    // name is not removed by this list.
    if (lstat(path, &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(publishedLock);
    // The static is initialised once, so the exit handler is registered with the first published
    // pipe and not again for later ones.
    static const bool hooked = atexit(withdrawAll) == 0;
    (void)hooked;
    published.push_back(Published{fd, getpid(), st.st_dev, st.st_ino, path});
}

// The listener on fd is released: its name goes.
void forget(int fd)
{
    std::lock_guard<std::mutex> hold(publishedLock);
    for (auto it = published.begin(); it != published.end(); ++it) {
        // The process must match as well as the number: a child may use the same descriptor number
        // as an entry inherited from its parent.
        if (it->fd == fd && it->publisher == getpid()) {
            withdraw(*it);
            published.erase(it);
            // The erase has invalidated the iterator, so the loop must not go on.
            return;
        }
    }
}

strnetscb *scbOf(netctx *nc) { return nc ? static_cast<strnetscb *>(nc->scb) : nullptr; }

const char *folder()
{
    const char *dir = getenv(kDirSetting);
    // A setting that is present but empty counts as not set.
    return dir && *dir ? dir : kDefaultDir;
}

// The first steps of a connect or listen (the role it takes) up to its address in the driver's path and
// its buffer size.
int32_t beginCall(netctx *nc, uint32_t role, const tlconarg *args, svcexec *st)
{
    if (beginEndpoint(nc, role, st) != 0 || takeRemoteAddress(nc, args, st) != 0)
        return -1;
    // Catches a call for which no address was parsed successfully on this thread.
    if (!*pipePath)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    nc->bufsize = requestedBufferSize(args, STR_BUFSIZE);
    return 0;
}

// Makes the endpoint record of a connection on fd with its buffers; closes fd on failure.
int32_t attach(netctx *nc, int fd, alCS *assoc, svcexec *st)
{
    auto *scb = static_cast<strnetscb *>(meAlloc(1, sizeof(strnetscb)));
    if (!scb) {
        // Reported before the close, which may change errno.
        driver_error(st, ASF_E_NOMEM, errno);
        close(fd);
        return -1;
    }
    scb->fd = fd;
    nc->scb = scb;
    // A listener passes a null assoc and gets no message buffers, since it only accepts.
    if (assoc && net_buffer_setup(nc, assoc, st) != 0) {
        meFree(1, scb);
        // The record has just been freed; clearing the pointer keeps a later discstr from using
        // it.
        nc->scb = nullptr;
        close(fd);
        return -1;
    }
    return 0;
}

int32_t put(int fd, rscbufctl *buf, int flags)
{
    // The whole buffer goes out as the data part of one message, with no control part. An
    // interrupted call is repeated; for other errors errno is left for the caller to read.
    tsn_strbuf data = {0, buf->size, buf->p};
    int rc;
    do
        rc = tsn_putmsg(fd, nullptr, &data, flags);
    while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

extern "C" {

const char *strpipe_path(void) { return pipePath; }

int32_t initstr(svcexec *, void *, int32_t, const char *) { return 0; }

int32_t termstr(void *, void *) { return 0; }

int32_t unixcons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *)
{
    // Cleared before any check, so that a refused text cannot leave the previous path behind for
    // beginCall to use.
    pipePath[0] = '\0';
    if (addr)
        memset(addr, 0, sizeof *addr);
    if (!text)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view all = text;
    size_t bar = all.find('|');
    // The host part must not be empty, though its value is not used.
    if (bar == std::string_view::npos || bar == 0)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view service = all.substr(bar + 1);
    service = service.substr(0, service.find('|'));
    // The service names a file in the folder: it may not climb out of it.
    if (service.empty() || service.find('/') != std::string_view::npos || service == "." || service == "..")
        return driver_error(st, errnum::kBadAddress, 0), -1;
    // With the default folder, "h|PROD|ipcstr" gives "/TESSARANTMP/PROD.str".
    std::string path = std::string(folder()) + "/" + std::string(service) + kSuffix;
    // Refused, not cut: a shortened path would name a different pipe.
    if (path.size() > kPathMax)
        return driver_error(st, errnum::kBadAddress, ENAMETOOLONG), -1;
    memcpy(pipePath, path.c_str(), path.size() + 1);
    if (addr) {
        // The copy in addr may be shortened, while the path keeps the full name. The memset above
        // has already supplied the closing NUL.
        size_t n = std::min(service.size(), sizeof addr->service - 1);
        memcpy(addr->service, service.data(), n);
    }
    return 0;
}

int32_t unixtladdr2cons(const tladdr *, tlconinfo **info, netctx *, svcexec *st)
{
    // Uses this thread's current path, not the tladdr passed in, and puts the full path where the
    // text address has the service: "|/TESSARANTMP/PROD.str|ipcstr".
    std::string suffix = std::string("|") + pipePath + "|ipcstr";
    return tsn::asf::net::localAddressRecord(info, suffix, st);
}

int32_t connstr(netctx *nc, tlconarg *args, svcexec *st)
{
    if (beginCall(nc, NC_REQUESTER, args, st) != 0)
        return -1;
    int fd = tsn_stropen(pipePath);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    // A successful open does not prove that a stream is behind the name, so this is checked before
    // the connection is used.
    int isStream;
    do
        isStream = tsn_isastream(fd);
    while (isStream < 0 && errno == EINTR);
    if (isStream != 1) {
        // An answer of 0 is no system error and leaves errno without meaning, so ENOSTR is given
        // as the cause.
        driver_error(st, errnum::kServerUnreachable, isStream < 0 ? errno : ENOSTR);
        close(fd);
        return -1;
    }
    return attach(nc, fd, assocOf(st), st);
}

int32_t lisnstr(netctx *nc, tlconarg *args, int32_t mode, svcexec *st)
{
    // Modes other than 0 and 2 succeed without doing anything.
    if (mode != 0 && mode != 2)
        return 0;
    if (beginCall(nc, NC_LISTENER, args, st) != 0)
        return -1;
    // The shared folder is made like the system's temporary folder when it is missing.
    if (mkdir(folder(), kSharedDirMode) == 0)
        chmod(folder(), kSharedDirMode);
    int fd = tsn_strpublish(pipePath);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    // attach has closed fd by the time it fails. The name is not in the list yet, so it has to be
    // unlinked here.
    if (attach(nc, fd, nullptr, st) != 0) {
        unlink(pipePath);
        return -1;
    }
    // Recorded only once the listener is complete; from now on discstr or the exit handler removes
    // the name.
    remember(fd, pipePath);
    return 0;
}

int32_t accpstr(netctx *listener, alCS *newassoc, tlconinfo **info, svcexec *st)
{
    strnetscb *lscb = scbOf(listener);
    netctx *nc = acceptedNetctx(lscb != nullptr, newassoc, st);
    if (!nc)
        return -1;
    int fd = tsn_straccept(lscb->fd);
    if (fd < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    // Until attach takes over the descriptor, a failure has to close it here.
    if (info && nc->ops.tladdr2cons && nc->ops.tladdr2cons(&nc->local, info, nc, st) != 0) {
        close(fd);
        return -1;
    }
    markAccepted(nc);
    // The new connection inherits the listener's buffer size, which is set before attach prepares
    // the buffers.
    nc->bufsize = listener->bufsize;
    return attach(nc, fd, newassoc, st);
}

int32_t sendstr(netctx *nc, rscbufctl *buf, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    if (!scb || !buf)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    if (!readyToSend(nc, {scb->fd}, scb->fd, assoc, buf, st))
        return -1;
    if (put(scb->fd, buf, 0) != 0) {
        // Uses errno before giveBack can change it. A full pipe is reported as ASF_AGAIN, which
        // tells the caller to try again, and not as a network failure.
        driver_error(st, errno == EAGAIN || errno == EWOULDBLOCK ? ASF_AGAIN : errnum::kNetworkCallFailed, errno);
        giveBack(assoc, ASF_BUF_SEND, buf);
        return -1;
    }
    // A buffer of type -2 is given back without being rewound.
    if (buf->type != -2)
        rewindForNextMessage(buf);
    giveBack(assoc, ASF_BUF_SEND, buf);
    return 0;
}

int32_t recvstr(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    alCS *assoc = assocOf(st);
    ReceiveBuffer slot(assoc, bufp);
    rscbufctl *buf = slot.start(scb != nullptr, st);
    if (!buf)
        return -1;
    auto fail = [&](int32_t code, int err) { return slot.fail(st, code, err); };
    // The message is read straight into this buffer, so it must exist and have a positive size.
    if (!buf->buff || buf->lbuff <= 0)
        return fail(errnum::kNoMessageBuffer, 0);
    if (!readyToReceive(nc, {scb->fd}, scb->fd, TL_POLL_IN, st))
        return slot.fail();
    // Leaves only with an ordinary message or an error; interrupted calls and high-priority
    // messages lead to another round.
    for (;;) {
        tsn_strbuf ctl = {0, -1, nullptr};
        tsn_strbuf data = {buf->lbuff, 0, buf->buff};
        // Set afresh in each round because tsn_getmsg also writes to it. A TSN_RS_HIPRI left over
        // from an interrupt would ask for high-priority messages only.
        int flags = 0;
        if (tsn_getmsg(scb->fd, &ctl, &data, &flags) != 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return fail(ASF_AGAIN, 0);
            return fail(errnum::kNetworkCallFailed, errno);
        }
        if (flags & TSN_RS_HIPRI) {
            // The interrupt was read into the ordinary buffer, so its byte is saved before the
            // next message overwrites it. An empty one is ignored.
            if (data.len > 0)
                keepInterrupt(assoc, nc, buf->buff[0]);
            continue;
        }
        // A message without data is taken as the peer's hang-up, so an empty message cannot be
        // carried as data.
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
    // Only a requester sends the interrupt. On other endpoints the call returns 0 with nothing
    // sent, and the buffer is still given back.
    if ((nc->flags & NC_REQUESTER) && put(scb->fd, buf, TSN_RS_HIPRI) != 0) {
        driver_error(st, errnum::kNetworkCallFailed, errno);
        rc = -1;
    }
    giveBack(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
    return rc;
}

// There is no separate read for interrupts: recvstr picks them up among the data.
int32_t roobstr(netctx *, rscbufctl **, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t discstr(netctx *nc, int32_t kind, svcexec *st)
{
    strnetscb *scb = scbOf(nc);
    // Nothing is attached, as after an earlier disconnect, so a repeated call does no harm.
    if (!scb)
        return 0;
    // Must come before the close: the list is searched by descriptor, and a closed number can be
    // reused at once by another thread.
    if (nc->flags & NC_LISTENER)
        forget(scb->fd);
    if ((kind & TL_DISC_ABORTIVE) || kind == TL_DISC_LISTENER) {
        close(scb->fd);
    } else {
        nc->flags |= NC_RELEASING;
        // A descriptor that was handed over stays open, as it is still in use elsewhere.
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
    const strnetscb *scb = scbOf(nc);
    if (!scb)
        return driver_error(st, errnum::kEndpointState, 0), -1;
    // One descriptor serves both directions, so it is reported twice.
    return reportDescriptors(attr, scb->fd, scb->fd, st);
}

int32_t waitstr(netctx *, int32_t, svcexec *) { return 0; }

int32_t ipcstr_siginit(alCS *, netctx *) { return 0; }

void ipcstr_sighand(int) {}

// Filled by position like every opvec. The null slots are address, option and bind steps that this
// driver does not provide.
const opvec strpipe_opvec = {
    initstr, termstr, connstr, lisnstr, accpstr, sendstr, recvstr, soobstr, roobstr, discstr, savestr,
    reststr, attrstr, waitstr, unixcons2tladdr, unixtladdr2cons, nullptr, nullptr, nullptr, nullptr,
    ipcstr_siginit, nullptr,
};

}  // extern "C"
