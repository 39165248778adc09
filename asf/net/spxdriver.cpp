/*
 * The SPX operation vector: the TCP driver's connection routines with the SPX address slots, and the
 * endpoint steps that the TCP driver takes through the IPX layer when its netctx is SPX.
 */
#include "asf/net/spxdriver.h"

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cerrno>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/spxcodec.h"
#include "asf/net/tcpdriver.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "platform/tli.h"

namespace {

// Supplies the SPX address routines and the endpoint steps for opening, connecting, listening,
// accepting, interrupting and handing over a listener. A requester's address text is parsed and
// resolved by a SAP search before spx_connect uses the resulting IPX address. A listener's address
// is known only after the bind in spx_listen, whose port_bind slot advertises the service and
// stores the address granted. Both paths keep their addresses in the netctx's remote and local
// tladdr. Failures are mostly reported through driver_error with a return of -1.
constexpr int32_t kLookupWaitMs = 10000;
constexpr unsigned kListenQueue = TLI_LISTENQUEUE;
constexpr int kConnectRetryMs = 10;
constexpr char kInterruptByte = 'B';
constexpr const char *kDevice = "/dev/mspx";

alCS *volatile signalAssoc = nullptr;
netctx *volatile signalNetctx = nullptr;

// With TSN_TSYSERR the cause is in errno; otherwise the TLI code itself is reported. Call it
// before any cleanup that could change either value.
int osError() { return tsn_t_errno == TSN_TSYSERR ? errno : tsn_t_errno; }

// The monotonic clock keeps the connect deadline unaffected by changes to the system time.
long long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace

extern "C" {

int32_t tlispxcons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *nc)
{
    if (!addr || spx::parseAddress(text, addr) != 0)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    // Only a requester searches, for up to 10 seconds. For a listener or a null nc the IPX address
    // stays zero as parseAddress left it.
    if (nc && (nc->flags & NC_REQUESTER) &&
        sap_getaddress(addr->service, spx::kDatabaseServer, kLookupWaitMs, addr->ipx) != 0)
        return driver_error(st, errnum::kServerUnreachable, 0), -1;
    return 0;
}

int32_t tlispxtladdr2cons(const tladdr *addr, tlconinfo **info, netctx *, svcexec *st)
{
    if (!addr || !info)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    // Remembers who owns the record: a later failure frees it only if it was allocated here.
    bool madeInfo = !*info;
    if (madeInfo && !(*info = static_cast<tlconinfo *>(meAlloc(1, sizeof(tlconinfo)))))
        return driver_error(st, ASF_E_NOMEM, errno), -1;
    // A record passed in by the caller is cleared too, so its former contents are gone even if the
    // next allocation fails.
    memset(*info, 0, sizeof(tlconinfo));
    auto *rec = static_cast<tladdrrec *>(meAlloc(1, sizeof(tladdrrec)));
    if (!rec) {
        // Saved first, since meFree may change errno.
        int err = errno;
        if (madeInfo) {
            meFree(1, *info);
            *info = nullptr;
        }
        return driver_error(st, ASF_E_NOMEM, err), -1;
    }
    spx::IpxAddr peer;
    memcpy(peer.data(), addr->ipx, peer.size());
    char fileServer[spx::kNameMax + 1] = {};
    // A failed lookup is no error: the text then carries the unknown-host form of the peer's
    // address. The search may hold the caller for up to 10 seconds.
    bool found = sap_fsname(addr->ipx, kLookupWaitMs, fileServer) == 0;
    std::string text = spx::peerAddressText(found ? fileServer : nullptr, peer, addr->service);
    rec->kind = 8;
    snprintf(rec->text, sizeof rec->text, "%s", text.c_str());
    (*info)->addr = rec;
    return 0;
}

int32_t tlispx_load_addr(const tladdr *addr, tlnetbuf *addrbuf, tlnetbuf *second)
{
    // A null addr writes an all-zero address, which spx_connect and spx_listen use to ask for any
    // address. Each buffer given must hold 12 bytes; a missing one is skipped.
    if (addrbuf && addrbuf->buf) {
        if (addr)
            memcpy(addrbuf->buf, addr->ipx, sizeof addr->ipx);
        else
            memset(addrbuf->buf, 0, spx::kIpxAddrLen);
        addrbuf->maxlen = addrbuf->len = spx::kIpxAddrLen;
    }
    if (second && second->buf) {
        memset(second->buf, 0, spx::kIpxAddrLen);
        second->maxlen = second->len = spx::kIpxAddrLen;
    }
    return 0;
}

int32_t tladdr2ipxaddr(const tladdr *addr, void *out)
{
    if (!addr || !out)
        return -1;
    memcpy(out, addr->ipx, sizeof addr->ipx);
    return 0;
}

int32_t ipxaddr2tladdr(const void *ipx, tladdr *addr)
{
    if (!ipx || !addr)
        return -1;
    // Only the IPX part is replaced; the service name in addr stays.
    memcpy(addr->ipx, ipx, sizeof addr->ipx);
    return 0;
}

int32_t tlispxport_bind(const tlnetbuf *, const tlnetbuf *returned, const tladdr *addr)
{
    if (!returned || !returned->buf || returned->len < spx::kIpxAddrLen || !addr)
        return -1;
    auto *bound = static_cast<const unsigned char *>(returned->buf);
    // Advertising comes before the copy, so when it fails the tladdr keeps its old address.
    if (sap_advertise(addr->service, spx::kDatabaseServer, bound) != 0)
        return -1;
    // The slot takes a const tladdr but writes the granted address into it, so callers must pass
    // an object that may be modified, as spx_listen does with nc->remote.
    memcpy(const_cast<tladdr *>(addr)->ipx, bound, spx::kIpxAddrLen);
    return 0;
}

int32_t tlispx_setopts(netctx *, int32_t, uint32_t) { return 0; }

int32_t tlispx_siginit(alCS *assoc, netctx *nc)
{
    signalAssoc = assoc;
    signalNetctx = nc;
    return 0;
}

void tlispx_sighand(int) {}

int32_t getipxaddr(char *out, const unsigned char *ipx)
{
    if (!out || !ipx)
        return -1;
    spx::IpxAddr addr;
    memcpy(addr.data(), ipx, addr.size());
    // Appends to what out already holds: out must be NUL-terminated and have room for 35 more
    // characters and the NUL.
    strcat(out, spx::unknownHostText(addr).c_str());
    return 0;
}

int32_t spx_open(const netctx *nc, svcexec *st)
{
    // A null netctx or one without a device name falls back to the default device.
    int fd = tsn_t_open(nc && nc->device ? nc->device : kDevice, 2, nullptr);
    if (fd < 0)
        driver_error(st, errnum::kOpenFailed, osError());
    return fd;
}

int32_t spx_connect(int32_t fd, netctx *nc, svcexec *st)
{
    char any[spx::kIpxAddrLen], got[spx::kIpxAddrLen];
    tlnetbuf anyBuf = {sizeof any, sizeof any, any}, gotBuf = {sizeof got, 0, got};
    // Zeroes both buffers; the zero address in any asks the bind for any free address, and got
    // receives the one granted.
    nc->ops.load_addr(nullptr, &anyBuf, &gotBuf);
    struct tsn_t_bind req = {{sizeof any, sizeof any, any}, 0};
    struct tsn_t_bind ret = {{sizeof got, 0, got}, 0};
    if (tsn_t_bind(fd, &req, &ret) != 0)
        return driver_error(st, errnum::kBindFailed, osError()), -1;
    nc->ops.xaddr2tladdr(got, &nc->local);
    // Non-blocking mode lets each connect attempt return at once, so that the loop below keeps
    // control of the waiting time.
    if (do_non_blocking(nc, fd, st) != 0)
        return -1;
    // A listener whose queue is full takes the call later: it is tried again until the wait is over.
    char to[spx::kIpxAddrLen];
    memcpy(to, nc->remote.ipx, sizeof to);
    tsn_t_call call = {};
    call.addr = {sizeof to, sizeof to, to};
    // A negative timeout or a null st selects the default wait. A timeout of 0 still makes one
    // attempt.
    int32_t waitMs = st && st->timeout >= 0 ? st->timeout : TLI_CONNWAIT_MS;
    long long deadline = nowMs() + waitMs;
    int rc;
    // Only TSN_TNODATA is tried again; another error ends the loop at once. With a timeout of 50
    // there are about five pauses of 10 ms.
    while ((rc = tsn_t_connect(fd, &call, nullptr)) != 0 && tsn_t_errno == TSN_TNODATA && nowMs() < deadline)
        poll(nullptr, 0, kConnectRetryMs);
    // Running out of time is reported as ETIMEDOUT instead of the TLI code. This routine does not
    // close fd when it fails.
    if (rc != 0)
        return driver_error(st, errnum::kServerUnreachable, tsn_t_errno == TSN_TNODATA ? ETIMEDOUT : osError()), -1;
    return do_blocking(nc, fd, st);
}

int32_t spx_listen(int32_t fd, netctx *nc, svcexec *st)
{
    char want[spx::kIpxAddrLen], got[spx::kIpxAddrLen];
    tlnetbuf requested = {sizeof want, sizeof want, want};
    tlnetbuf returned = {sizeof got, sizeof got, got};
    // A listener binds any address (also when it listens again): the bind answer names the one granted.
    nc->ops.load_addr(nullptr, &requested, &returned);
    struct tsn_t_bind req = {{sizeof want, sizeof want, want}, kListenQueue};
    struct tsn_t_bind ret = {{sizeof got, 0, got}, 0};
    if (tsn_t_bind(fd, &req, &ret) != 0)
        return driver_error(st, errnum::kBindFailed, osError()), -1;
    // load_addr set the length to 12 beforehand; the real length is needed so that port_bind can
    // refuse a short answer.
    returned.len = ret.addr.len;
    // port_bind can refuse without a system error, and a stale errno must not be reported as its
    // cause.
    errno = 0;
    if (nc->ops.port_bind(&requested, &returned, &nc->remote) != 0) {
        // Taken before the unbind, which may change errno.
        int err = errno;
        tsn_t_unbind(fd);
        return driver_error(st, errnum::kBindFailed, err), -1;
    }
    // Copied only after port_bind has put the granted address into remote.
    nc->local = nc->remote;
    return 0;
}

int32_t spx_accept(int32_t listenfd, const netctx *listener, unsigned char *peer, svcexec *st)
{
    tsn_t_call call = {};
    // The caller's address goes straight into peer, which must hold 12 bytes.
    call.addr = {spx::kIpxAddrLen, 0, reinterpret_cast<char *>(peer)};
    if (tsn_t_listen(listenfd, &call) != 0)
        return driver_error(st, errnum::kListenFailed, osError()), -1;
    int fd = spx_open(listener, st);
    if (fd < 0) {
        // The waiting call is itself a descriptor, held in call.sequence, so it must be closed on
        // each failure from here on. spx_open has already set the status block.
        tsn_t_close(call.sequence);
        return -1;
    }
    int32_t code = errnum::kListenFailed;
    if (tsn_t_bind(fd, nullptr, nullptr) != 0)
        code = errnum::kBindFailed;
    else if (tsn_t_accept(listenfd, fd, &call) == 0)
        return fd;
    // Read before the two closes, which may change the error.
    int err = osError();
    tsn_t_close(fd);
    tsn_t_close(call.sequence);
    return driver_error(st, code, err), -1;
}

int32_t spx_interrupt(int32_t fd, rscbufctl *buf, svcexec *st)
{
    // Overwrites the first byte of the buffer, so nothing unsent may be in it.
    buf->p[0] = kInterruptByte;
    buf->size = 1;
    if (tsn_t_snd(fd, buf->p, 1, 0) == 1)
        return 0;
    if (st)
        st->oserr = osError();
    return -1;
}

int32_t spx_save_listener(netctx *nc, opbuf *area, svcexec *st)
{
    int32_t offset = -1;
    void *room = opAlloc(area, sizeof(tladdr), &offset);
    if (!room)
        return driver_error(st, -1, errno), -1;
    memcpy(room, &nc->remote, sizeof(tladdr));
    // Comes last, so that a failed save leaves the timer running and the service advertised.
    sap_suspend();
    return 0;
}

int32_t spx_restore_listener(netctx *nc, opbuf *area, svcexec *st)
{
    int32_t offset = -1;
    // The size must match the one spx_save_listener asked for.
    void *saved = opAlloc(area, sizeof(tladdr), &offset);
    if (!saved)
        return driver_error(st, -1, errno), -1;
    memcpy(&nc->remote, saved, sizeof(tladdr));
    // Ends the name whatever the save area held, before it is used as a string.
    nc->remote.service[sizeof nc->remote.service - 1] = '\0';
    nc->local = nc->remote;
    // An empty service name is restored without being advertised.
    if (nc->remote.service[0] && sap_resume(nc->remote.service, spx::kDatabaseServer, nc->remote.ipx) != 0)
        return driver_error(st, -1, errno), -1;
    return 0;
}

// Slots are filled by position, so the order must follow opvec. The first fourteen are the TCP
// driver's routines, the rest the SPX ones above.
const opvec tlispx_opvec = {inittli, termtli, conntli, lisntli, accptli, sendtli, recvtli, soobtli,
                            roobtli, disctli, savetli, resttli, attrtli, waittli, tlispxcons2tladdr,
                            tlispxtladdr2cons, tlispx_load_addr, tladdr2ipxaddr, ipxaddr2tladdr,
                            tlispx_setopts, tlispx_siginit, tlispxport_bind};

}  // extern "C"
