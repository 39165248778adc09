/*
 * Shared-memory driver, the server's side.
 *
 * A listener makes one area of kSlots client slots in a segment of its own (marked for removal at once,
 * so the system frees it when the last process detaches), with two semaphore sets: the area's (connect
 * requests, the slot-allocation lock, and one that stays raised while the listener lives) and the
 * slots' (per slot: the client's semaphore, the semaphore of the server that answers the slot, and one
 * that stays raised while that server lives). It publishes the area in the service's message file,
 * created 0600 without following links.
 *
 * An accepting process takes a slot whose client asks to connect, writes its own semaphores into the
 * slot (so the client wakes that process, and can tell when it is gone), and answers. Its buffers are
 * the association's own: a message is copied out of the client's send buffer and into a receive buffer
 * of the slot. Semaphores raised with SEM_UNDO fall back when their process ends, however it ends, so
 * each side knows when the other is gone; the last side to leave removes the semaphores. Semaphore sets,
 * unlike the segment, cannot be marked for removal in advance: a small process forked by the listener
 * removes them once the listener and every process forked from it have ended, however they end (even
 * killed with no client connected), and nobody else has removed them.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/driverbuf.h"
#include "asf/net/driversteps.h"
#include "asf/net/localaddr.h"
#include "asf/net/shmdriver.h"
#include "asf/net/shminternal.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"

namespace tsn::asf::shm {
namespace {

using namespace tsn::asf::net;

constexpr int32_t kSlots = 16;
constexpr int kSemsPerSlot = 3;
enum AreaSem { kSemConnect = 0, kSemLock = 1, kSemListener = 2 };
enum SlotSem { kSemClient = 0, kSemServer = 1, kSemServerLive = 2 };
constexpr int kSliceMs = 1000;
constexpr int kFinishWaitMs = 2000;
constexpr mode_t kSharedDirMode = 01777;
constexpr size_t kAuxLen = 16; // per slot: alert flags, then the statistics record at +8

// Where the parts of the area lie.
struct AreaLayout {
    int64_t bitmap = kHdrServerLen;
    int64_t slotArray = (kHdrServerLen + (kSlots + 7) / 8 + 7) / 8 * 8;
    int64_t aux = slotArray + static_cast<int64_t>(kSlotLen) * kSlots;
    int64_t buffers = (aux + static_cast<int64_t>(kAuxLen) * kSlots + 63) / 64 * 64;
    uint64_t total = static_cast<uint64_t>(buffers) + kBufLen * 2 * kTableEntries * kSlots;
    int64_t buffer(int32_t slot, int32_t n) const
    {
        return buffers + static_cast<int64_t>(kBufLen) * (2 * kTableEntries * slot + n);
    }
};

// The listener of this process, closed at exit; and the process that made it.
Endpoint *ownListener = nullptr;
pid_t listenerPid = 0;
std::string messagePath;
// The write end of the pipe whose end the listener's watch process waits for.
int watchFd = -1;

Endpoint *endpointOf(netctx *nc) { return nc ? static_cast<Endpoint *>(nc->scb) : nullptr; }
unsigned char *slotAt(const Endpoint &ep, int32_t i)
{
    return at(ep.area, AreaLayout{}.slotArray + static_cast<int64_t>(kSlotLen) * i, kSlotLen);
}

bool slotFree(const Endpoint &ep, int32_t i) { return (ep.area.base[ep.bitmap + i / 8] & (1u << (i % 8))) != 0; }

// Makes the slot's buffers, tables and rings those of a new connection; the fields the client wrote when
// it claimed the slot (its pid, the area's id, the server-alert semaphore) stay.
void newConnection(const Endpoint &ep, int32_t i)
{
    const AreaLayout layout;
    unsigned char *slot = slotAt(ep, i);
    for (int32_t j = 0; j < kTableEntries; ++j) {
        for (int32_t half = 0; half < 2; ++half) {
            const size_t entry = (half ? kSlotSendTable : kSlotRecvTable) + kEntryLen * static_cast<size_t>(j);
            const int64_t rel = layout.buffer(i, half * kTableEntries + j);
            memset(slot + entry, 0, kEntryLen);
            store<int32_t>(slot, entry + kEntNumber, j);
            store<int64_t>(slot, entry + kEntAddr, rel);
            memset(ep.area.base + rel, 0, kBufHeaderLen);
            store<int32_t>(ep.area.base + rel, kBufMark, -1);
        }
    }
    memset(slot + kSlotWantSend, 0, kSlotShmid - kSlotWantSend);
    store<int16_t>(slot, kSlotRecvCount, kTableEntries);
    store<int16_t>(slot, kSlotSendCount, kTableEntries);
    store<int16_t>(slot, kSlotSendLowest, kTableEntries);
    store<int16_t>(slot, kSlotCurRecv, -1);
    store<int16_t>(slot, kSlotCurSend, -1);
    const int64_t aux = layout.aux + static_cast<int64_t>(kAuxLen) * i;
    memset(ep.area.base + aux, 0, kAuxLen);
    store<int64_t>(slot, kSlotAlertFlags, aux);
    store<int64_t>(slot, kSlotStats, aux + 8);
    for (int k = 0; k < kSendRingLen; ++k)
        store<int32_t>(slot, kSlotSendRing + 4 * static_cast<size_t>(k), -1);
    for (int k = 0; k < kRecvRingLen; ++k)
        store<int32_t>(slot, kSlotRecvRing + 4 * static_cast<size_t>(k), -1);
    store<uint8_t>(slot, kSlotOobByte, 0);
    store<uint16_t>(slot, kSlotAccepted, 0);
}

void resetSlot(const Endpoint &ep, int32_t i, int32_t shmid)
{
    unsigned char *slot = slotAt(ep, i);
    memset(slot, 0, kSlotLen);
    newConnection(ep, i);
    store<int32_t>(slot, kSlotShmid, shmid);
    store<int32_t>(slot, kSlotOwnSet, ep.slotSet);
    store<int32_t>(slot, kSlotOwnNum, kSemsPerSlot * i + kSemClient);
    store<int32_t>(slot, kSlotServerSet, ep.lockSet);
    store<int32_t>(slot, kSlotServerNum, kSemConnect);
    store<int32_t>(slot, kSlotLiveSet, ep.liveSet);
    store<int32_t>(slot, kSlotLiveNum, ep.liveNum);
    storeShared<uint8_t>(slot, kSlotState, kStFinished);
}

// Writes the message file: a new file beside it, renamed over it, so readers see a whole file and a link
// planted at the name is replaced, never followed.
bool publish(const std::string &path, const AreaRecord &rec)
{
    unsigned char bytes[kFileCountLen + kRecordLen];
    store<int32_t>(bytes, 0, 1);
    encodeRecord(rec, bytes + kFileCountLen);
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fchmod(fd, 0600) == 0 && write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    if (close(fd) != 0 || !ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool processGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

pid_t clientOf(const Endpoint &ep) { return load<int32_t>(ep.slot, kSlotClientPid); }

uint8_t stateOf(const Endpoint &ep) { return loadShared<uint8_t>(ep.slot, kSlotState); }

// Gives back, under the lock, slots that no one will give back: their server and client are both gone.
void sweep(const Endpoint &ep)
{
    if (semAdd(ep.lockSet, ep.lockNum, -1, true) != 0)
        return;
    for (int32_t i = 0; i < ep.slots; ++i) {
        unsigned char *slot = slotAt(ep, i);
        if (slotFree(ep, i))
            continue;
        const bool serverGone = loadShared<int32_t>(slot, kSlotServerPid) == 0 ||
                                !semAlive(ep.slotSet, kSemsPerSlot * i + kSemServerLive);
        const bool clientGone = processGone(load<int32_t>(slot, kSlotClientPid));
        const uint8_t s = loadShared<uint8_t>(slot, kSlotState);
        if (serverGone && (clientGone || (s == kStFinished && loadShared<int32_t>(slot, kSlotServerPid) != 0))) {
            resetSlot(ep, i, load<int32_t>(slot, kSlotShmid));
            ep.area.base[ep.bitmap + i / 8] |= static_cast<unsigned char>(1u << (i % 8));
        }
    }
    semAdd(ep.lockSet, ep.lockNum, 1, true);
}

// Takes a slot whose client asks to connect, under the lock: its index, or -1.
int32_t claim(const Endpoint &ep)
{
    if (semAdd(ep.lockSet, ep.lockNum, -1, true) != 0)
        return -2;
    int32_t found = -1;
    for (int32_t i = 0; i < ep.slots && found < 0; ++i) {
        unsigned char *slot = slotAt(ep, i);
        if (!slotFree(ep, i) && loadShared<uint8_t>(slot, kSlotState) == kStConnecting &&
            loadShared<int32_t>(slot, kSlotServerPid) == 0) {
            storeShared<int32_t>(slot, kSlotServerPid, static_cast<int32_t>(getpid()));
            found = i;
        }
    }
    semAdd(ep.lockSet, ep.lockNum, 1, true);
    return found;
}

// Removes a semaphore set that is still the one the listener made: an id, once removed, may name
// another set later.
void removeOwnSet(int id, unsigned long nsems)
{
    struct semid_ds ds {};
    if (semctl(id, 0, IPC_STAT, &ds) == 0 && ds.sem_nsems == nsems && ds.sem_perm.cuid == geteuid())
        semctl(id, 0, IPC_RMID);
}

// Forks the process that removes the listener's semaphore sets once the write end of a pipe is closed
// in every process that holds it: the listener and the processes it forks (they inherit it). It keeps
// nothing else of the listener's open, so that nobody waits for it to close a descriptor. Without the
// process, the sets are left to the listener's own close as before.
void watchSets(int lockSet, int slotSet)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0) {
        const int keep = ends[0];
        if (keep > 0)
            close_range(0, static_cast<unsigned>(keep) - 1, 0);
        close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
        for (char byte;;) {
            const ssize_t n = read(keep, &byte, 1);
            if (n == 0 || (n < 0 && errno != EINTR))
                break;
        }
        removeOwnSet(slotSet, kSemsPerSlot * kSlots);
        removeOwnSet(lockSet, 3);
        _exit(0);
    }
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return;
    }
    watchFd = ends[1];
}

// The listener's own part in the watch ends: the watch acts once its forked processes have ended too.
void endWatch()
{
    if (watchFd >= 0)
        close(watchFd);
    watchFd = -1;
}

void closeListener(Endpoint *ep)
{
    if (!ep)
        return;
    if (!messagePath.empty())
        unlink(messagePath.c_str());
    messagePath.clear();
    semAdd(ep->liveSet, ep->liveNum, -1, true);
    if (semAdd(ep->lockSet, ep->lockNum, -1, true) == 0) {
        bool anyTaken = false;
        for (int32_t i = 0; i < ep->slots && !anyTaken; ++i)
            anyTaken = !slotFree(*ep, i);
        if (anyTaken) {
            semAdd(ep->lockSet, ep->lockNum, 1, true);
        } else {
            semctl(ep->slotSet, 0, IPC_RMID);
            semctl(ep->lockSet, 0, IPC_RMID);
        }
    }
    shmdt(ep->area.base);
    if (ownListener == ep) {
        ownListener = nullptr;
        endWatch();
    }
    netscb_cleanup(ep);
}

void closeAtExit()
{
    if (ownListener && getpid() == listenerPid)
        closeListener(ownListener);
}

Endpoint *newEndpoint()
{
    void *mem = nullptr;
    return netscb_alloc(&mem) == 0 ? static_cast<Endpoint *>(mem) : nullptr;
}

void freeEndpoint(netctx *nc)
{
    if (Endpoint *ep = endpointOf(nc)) {
        netscb_cleanup(ep);
        nc->scb = nullptr;
    }
}

void wakeClient(const Endpoint &ep) { semAdd(load<int32_t>(ep.slot, kSlotOwnSet), load<int32_t>(ep.slot, kSlotOwnNum), 1, false); }

// What the client asked for besides messages: an interrupt byte, and a wake-up once a send buffer of its
// is free again.
void attention(Endpoint &ep, alCS *assoc, netctx *nc)
{
    unsigned char *flags = at(ep.area, load<int64_t>(ep.slot, kSlotAlertFlags), kAlertFlagsLen);
    if (!flags || loadShared<uint8_t>(flags, kAlertAttention) == 0)
        return;
    storeShared<uint8_t>(flags, kAlertAttention, 0);
    const uint8_t oob = loadShared<uint8_t>(ep.slot, kSlotOobByte);
    if (oob != 0) {
        storeShared<uint8_t>(ep.slot, kSlotOobByte, 0);
        keepInterrupt(assoc, nc, static_cast<char>(oob));
    }
    storeShared<int32_t>(ep.slot, kSlotFreedRecv, 0);
}

// Waits for the client to wake this server, at most ms (-1: a slice); false when the client has gone.
bool awaitClient(Endpoint &ep, int ms)
{
    const int rc = semTake(ep.slotSet, kSemsPerSlot * ep.slotIndex + kSemServer, ms < 0 ? kSliceMs : ms);
    if (rc < 0 || processGone(clientOf(ep))) {
        ep.gone = true;
        return false;
    }
    return true;
}

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The client's side of the connection has ended (or is ending).
bool clientLeft(const Endpoint &ep)
{
    const uint8_t s = stateOf(ep);
    return ep.gone || s == kStDisconnecting || s == kStFinished;
}

} // namespace

int32_t serverListen(netctx *nc, const std::string &service, svcexec *st)
{
    if (ownListener)
        return driver_error(st, errnum::kServerUnreachable, EBUSY), -1;
    const AreaLayout layout;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t size = (layout.total + page - 1) / page * page;
    const std::string folder = localFolder();
    // The shared folder is made like the system's temporary folder when it is missing.
    if (mkdir(folder.c_str(), kSharedDirMode) == 0)
        chmod(folder.c_str(), kSharedDirMode);
    char path[TL_ADDRTEXTLEN];
    if (net_sm_make_path(service.c_str(), path, sizeof path) != 0)
        return driver_error(st, errnum::kServerUnreachable, ENAMETOOLONG), -1;
    Endpoint *ep = newEndpoint();
    if (!ep)
        return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
    ep->lockSet = semget(IPC_PRIVATE, 3, IPC_CREAT | 0600);
    ep->slotSet = semget(IPC_PRIVATE, kSemsPerSlot * kSlots, IPC_CREAT | 0600);
    int err = errno;
    // Forked before the segment is attached, so that the watch keeps no segment alive.
    if (ep->lockSet >= 0 && ep->slotSet >= 0)
        watchSets(ep->lockSet, ep->slotSet);
    const int32_t shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    void *base = shmid >= 0 ? shmat(shmid, nullptr, 0) : reinterpret_cast<void *>(-1);
    if (shmid >= 0)
        shmctl(shmid, IPC_RMID, nullptr);
    if (base == reinterpret_cast<void *>(-1))
        err = errno;
    if (base == reinterpret_cast<void *>(-1) || ep->lockSet < 0 || ep->slotSet < 0 ||
        semSet(ep->lockSet, kSemLock, 1) != 0 || semAdd(ep->lockSet, kSemListener, 1, true) != 0) {
        if (base != reinterpret_cast<void *>(-1))
            shmdt(base);
        semctl(ep->lockSet, 0, IPC_RMID);
        semctl(ep->slotSet, 0, IPC_RMID);
        endWatch();
        netscb_cleanup(ep);
        return driver_error(st, errnum::kServerUnreachable, err), -1;
    }
    ep->area = Area{static_cast<unsigned char *>(base), layout.total};
    ep->lockNum = kSemLock;
    ep->liveSet = ep->lockSet;
    ep->liveNum = kSemListener;
    ep->bitmap = layout.bitmap;
    ep->slots = kSlots;
    ep->service = service;
    unsigned char *hdr = ep->area.base;
    store<uint16_t>(hdr, kHdrMagic, kMagic);
    store<uint16_t>(hdr, kHdrVersion, kVersion);
    store<int32_t>(hdr, kHdrFurtherIds, -1);
    store<uint32_t>(hdr, kHdrTotalLen, static_cast<uint32_t>(layout.total));
    store<uint32_t>(hdr, kHdrSegSize, static_cast<uint32_t>(size));
    store<int32_t>(hdr, kHdrListenerSet, ep->liveSet);
    store<int32_t>(hdr, kHdrListenerNum, ep->liveNum);
    for (int32_t i = 0; i < kSlots; ++i) {
        resetSlot(*ep, i, shmid);
        hdr[layout.bitmap + i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    }
    AreaRecord rec{shmid, ep->lockSet, kSemConnect, ep->lockSet, kSemLock, layout.bitmap, kSlots, layout.slotArray,
                   reinterpret_cast<uintptr_t>(base)};
    messagePath = path;
    if (!publish(messagePath, rec)) {
        messagePath.clear();
        closeListener(ep);
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    }
    if (listenerPid == 0)
        atexit(closeAtExit);
    ownListener = ep;
    listenerPid = getpid();
    nc->scb = ep;
    nc->bufsize = kBufDataLen;
    return 0;
}

int32_t serverAccept(netctx *listener, alCS *assoc, tlconinfo **info, svcexec *st)
{
    Endpoint *lep = endpointOf(listener);
    netctx *nc = acceptedNetctx(lep != nullptr, assoc, st);
    if (!nc)
        return -1;
    sweep(*lep);
    int32_t i;
    while ((i = claim(*lep)) == -1)
        if (semTake(lep->lockSet, kSemConnect, kSliceMs) < 0)
            return driver_error(st, errnum::kServerUnreachable, errno), -1;
    if (i < 0)
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    Endpoint *ep = newEndpoint();
    if (!ep)
        return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
    *ep = *lep;
    ep->slot = slotAt(*lep, i);
    ep->slotIndex = i;
    ep->accepted = true;
    ep->server = getpid();
    const int32_t own = kSemsPerSlot * i + kSemServer;
    const int32_t live = kSemsPerSlot * i + kSemServerLive;
    nc->scb = ep;
    markAccepted(nc);
    nc->bufsize = kBufDataLen;
    if (semSet(ep->slotSet, own, 0) != 0 || semAdd(ep->slotSet, live, 1, true) != 0) {
        storeShared<uint8_t>(ep->slot, kSlotState, kStDisconnected);
        wakeClient(*ep);
        finishSlot(*ep, ep->server);
        freeEndpoint(nc);
        return driver_error(st, errnum::kServerUnreachable, errno), -1;
    }
    newConnection(*ep, i);
    storeShared<int32_t>(ep->slot, kSlotServerSet, ep->slotSet);
    storeShared<int32_t>(ep->slot, kSlotServerNum, own);
    storeShared<int32_t>(ep->slot, kSlotLiveSet, ep->slotSet);
    storeShared<int32_t>(ep->slot, kSlotLiveNum, live);
    storeShared<uint8_t>(ep->slot, kSlotState, kStAccepted);
    wakeClient(*ep);
    const std::string suffix = "|" + ep->service + "|ipcshm";
    if ((info && tsn::asf::net::localAddressRecord(info, suffix, st) != 0) || net_buffer_setup(nc, assoc, st) != 0) {
        serverDisc(nc, TL_DISC_ABORTIVE, st);
        return -1;
    }
    return 0;
}

int32_t serverRecv(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    alCS *assoc = assocOf(st);
    ReceiveBuffer slot(assoc, bufp);
    rscbufctl *buf = slot.start(ep != nullptr, st);
    if (!buf)
        return -1;
    auto fail = [&](int32_t code, int err) { return slot.fail(st, code, err); };
    const int32_t timeout = st ? st->timeout : -1;
    const int64_t deadline = nowMs() + (timeout > 0 ? timeout : 0);
    for (;;) {
        attention(*ep, assoc, nc);
        const size_t ringAt = kSlotSendRing + 4 * static_cast<size_t>(ep->sendRing);
        const int32_t number = loadShared<int32_t>(ep->slot, ringAt);
        if (number >= 0) {
            storeShared<int32_t>(ep->slot, ringAt, -1);
            ep->sendRing = (ep->sendRing + 1) % kSendRingLen;
            if (number >= kTableEntries)
                return fail(errnum::kPeerClosed, EPROTO);
            const size_t entry = kSlotSendTable + kEntryLen * static_cast<size_t>(number);
            unsigned char *hdr = at(ep->area, load<int64_t>(ep->slot, entry + kEntAddr), kBufLen);
            const int32_t length = hdr ? load<int32_t>(hdr, kBufLength) : -1;
            if (!hdr || loadShared<uint8_t>(hdr, kBufStatus) == kBufDisconnect) {
                ep->gone = true;
                return fail(errnum::kPeerClosed, 0);
            }
            if (length < 0 || length > kBufDataLen || !buf->buff || length > buf->lbuff)
                return fail(errnum::kPeerClosed, EPROTO);
            memcpy(buf->buff, hdr + kBufHeaderLen, static_cast<size_t>(length));
            storeShared<uint8_t>(hdr, kBufStatus, kBufFree);
            storeShared<uint8_t>(ep->slot, entry + kEntStatus, kBufFree);
            if (loadShared<int32_t>(ep->slot, kSlotWantSend) != 0) {
                storeShared<int32_t>(ep->slot, kSlotWantSend, 0);
                wakeClient(*ep);
            }
            buf->p = buf->buff;
            buf->size = length;
            return 0;
        }
        if (clientLeft(*ep)) {
            ep->gone = true;
            return fail(errnum::kPeerClosed, 0);
        }
        if (timeout == 0)
            return fail(ASF_AGAIN, 0);
        const int64_t left = deadline - nowMs();
        if (timeout > 0 && left <= 0)
            return fail(ASF_AGAIN, 0);
        if (!awaitClient(*ep, timeout > 0 ? static_cast<int>(std::min<int64_t>(left, kSliceMs)) : -1))
            return fail(errnum::kPeerClosed, 0);
    }
}

int32_t serverSend(netctx *nc, rscbufctl *buf, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    alCS *assoc = assocOf(st);
    if (!ep || !buf || buf->size < 0 || buf->size > kBufDataLen)
        return giveBack(assoc, ASF_BUF_SEND, buf), driver_error(st, errnum::kEndpointState, 0), -1;
    for (;;) {
        attention(*ep, assoc, nc);
        if (clientLeft(*ep))
            return giveBack(assoc, ASF_BUF_SEND, buf), driver_error(st, errnum::kPeerClosed, 0), -1;
        const size_t ringAt = kSlotRecvRing + 4 * static_cast<size_t>(ep->recvRing);
        int32_t j = -1;
        for (int32_t k = 0; k < kTableEntries && j < 0 && loadShared<int32_t>(ep->slot, ringAt) < 0; ++k)
            if (loadShared<uint8_t>(ep->slot, kSlotRecvTable + kEntryLen * static_cast<size_t>(k) + kEntStatus) == kBufFree)
                j = k;
        if (j >= 0) {
            const size_t entry = kSlotRecvTable + kEntryLen * static_cast<size_t>(j);
            unsigned char *hdr = at(ep->area, load<int64_t>(ep->slot, entry + kEntAddr), kBufLen);
            if (!hdr) {
                ep->gone = true;
                return giveBack(assoc, ASF_BUF_SEND, buf), driver_error(st, errnum::kPeerClosed, EPROTO), -1;
            }
            memcpy(hdr + kBufHeaderLen, buf->p, static_cast<size_t>(buf->size));
            store<int32_t>(hdr, kBufMark, 0);
            store<int32_t>(hdr, kBufLength, buf->size);
            storeShared<uint8_t>(hdr, kBufStatus, kBufClient);
            storeShared<uint8_t>(ep->slot, entry + kEntStatus, kBufClient);
            storeShared<int32_t>(ep->slot, ringAt, j);
            ep->recvRing = (ep->recvRing + 1) % kRecvRingLen;
            wakeClient(*ep);
            rewindForNextMessage(buf);
            giveBack(assoc, ASF_BUF_SEND, buf);
            return 0;
        }
        // Every receive buffer is with the client: it says when it frees one once the generation moves.
        const int16_t generation = loadShared<int16_t>(ep->slot, kSlotGeneration);
        storeShared<int16_t>(ep->slot, kSlotGeneration, static_cast<int16_t>(generation + 1));
        if (!awaitClient(*ep, -1))
            return giveBack(assoc, ASF_BUF_SEND, buf), driver_error(st, errnum::kPeerClosed, 0), -1;
    }
}

int32_t serverDisc(netctx *nc, int32_t kind, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    if (!ep)
        return 0;
    if (!ep->accepted) {
        nc->scb = nullptr;
        closeListener(ep);
        return 0;
    }
    (void)kind;
    const uint8_t s = stateOf(*ep);
    if (s == kStConnected || s == kStAccepted || s == kStDisconnecting) {
        storeShared<uint8_t>(ep->slot, kSlotState, kStDisconnected);
        wakeClient(*ep);
    }
    // The slot goes back once the client has finished with it; a client that stays is left to give it
    // back itself once it finds this server gone.
    const int64_t until = nowMs() + kFinishWaitMs;
    while (stateOf(*ep) != kStFinished && !processGone(clientOf(*ep)) && nowMs() < until)
        usleep(2000);
    semAdd(ep->slotSet, kSemsPerSlot * ep->slotIndex + kSemServerLive, -1, true);
    if (stateOf(*ep) == kStFinished || processGone(clientOf(*ep)))
        finishSlot(*ep, ep->server);
    freeEndpoint(nc);
    net_deallocate(nc, assocOf(st));
    return 0;
}

} // namespace tsn::asf::shm
