/*
 * Shared-memory driver, the client's side: finding a slot through the message file, the connect
 * handshake, buffers handed over in the segment, and the disconnect handshake.
 *
 * The client never waits without a limit: every wait on its semaphore wakes at least once a second to
 * look whether the slot's server is still alive, so a server that is killed ends the client's wait with
 * an error instead of a hang. A client that leaves a dead server gives its slot back itself, and when it
 * is the last side of an area it removes the area's semaphores.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/net/driverbuf.h"
#include "asf/net/driversteps.h"
#include "asf/net/localaddr.h"
#include "asf/net/shmdriver.h"
#include "asf/net/shminternal.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "incl/envtable.h"
#include "oslib/control/ostcb.h"

using namespace tsn::asf::shm;

namespace {

using namespace tsn::asf::net;

constexpr int32_t kNoFile = -2;
// Used only between the wait functions and their callers. It has to stay different from each real
// result: a buffer index from 0 up, -1 and errnum::kUnreachable.
constexpr int32_t kNothingYet = -99;
// Each failed attempt is followed by a one-second sleep, so a connect that finds no slot gives up
// after about 12 seconds.
constexpr int kConnectAttempts = 12;
// With kLivenessMs this bounds the wait for the server's side of a disconnect at about 50 seconds.
constexpr int kDisconnectWaits = 50;
constexpr int kUnconsumedLimit = 3000;
constexpr int kLivenessMs = 1000;
constexpr uint64_t kDefaultBase = 0x800000;
constexpr size_t kServiceMax = 128;

enum WaitKind { kWaitRecv = 0, kWaitSendBuf = 1, kWaitDrain = 2, kWaitAnswer = 3, kWaitPoll = 5 };

// Process-wide state of the client side.
bool shmconnected = false;
Endpoint *openClient = nullptr; // the connection of this process, for the exit hook
bool exitHookSet = false;
uint64_t shmsgAddr = 0;
// Buffers taken without a semaphore wait. The post that announced each of them is still counted on
// the client's semaphore, and bufWait takes these posts off once there are more than
// kUnconsumedLimit.
int unconsumed = 0;
// The slot's generation as last seen by this client; freeRecvBuffer alerts the server only when
// the slot shows another one.
int16_t lastGeneration = 0;
// Carries the service name from shmcons2tladdr to connshm and lisnshm. Being thread-local, it
// reaches them only when the address is parsed on the thread that connects or listens.
thread_local char serviceName[kServiceMax + 1];

Endpoint *endpointOf(netctx *nc) { return nc ? static_cast<Endpoint *>(nc->scb) : nullptr; }

uint8_t state(const Endpoint &ep) { return loadShared<uint8_t>(ep.slot, kSlotState); }

void setState(Endpoint &ep, uint8_t s) { storeShared<uint8_t>(ep.slot, kSlotState, s); }

int32_t ownSet(const Endpoint &ep) { return load<int32_t>(ep.slot, kSlotOwnSet); }
int32_t ownNum(const Endpoint &ep) { return load<int32_t>(ep.slot, kSlotOwnNum); }

size_t sendEntry(int32_t i) { return kSlotSendTable + kEntryLen * static_cast<size_t>(i); }
size_t recvEntry(int32_t i) { return kSlotRecvTable + kEntryLen * static_cast<size_t>(i); }

// The count lies in the shared segment, where the other process can change it, so a value outside
// 0 to kTableEntries reads as 0. Loops bounded by the result therefore stay inside the table.
int32_t sendCount(const Endpoint &ep)
{
    const int32_t n = load<int16_t>(ep.slot, kSlotSendCount);
    return n >= 0 && n <= kTableEntries ? n : 0;
}

int32_t recvCount(const Endpoint &ep)
{
    const int32_t n = load<int16_t>(ep.slot, kSlotRecvCount);
    return n >= 0 && n <= kTableEntries ? n : 0;
}

// The buffer of a table entry, resolved (and the resolution noted in the entry), or null.
unsigned char *entryBuffer(Endpoint &ep, size_t entry)
{
    unsigned char *buf = at(ep.area, load<int64_t>(ep.slot, entry + kEntAddr), kBufLen);
    if (buf)
        store<uint64_t>(ep.slot, entry + kEntResolved, reinterpret_cast<uintptr_t>(buf));
    return buf;
}

// Wakes the server: a posted buffer (kind 0, its number into the send ring), attention or a connect.
int alertServer(Endpoint &ep, int32_t number, AlertKind kind)
{
    // Only a posted buffer uses the ring. The number is written before the flag is set and the
    // semaphore raised, so the server finds it when it wakes. The ring position wraps: after entry
    // kSendRingLen - 1 comes entry 0.
    if (kind == kAlertPosted) {
        if (number < 0)
            return -1;
        storeShared<int32_t>(ep.slot, kSlotSendRing + 4 * static_cast<size_t>(ep.sendRing), number);
        ep.sendRing = (ep.sendRing + 1) % kSendRingLen;
    }
    if (unsigned char *flags = at(ep.area, load<int64_t>(ep.slot, kSlotAlertFlags), kAlertFlagsLen))
        storeShared<uint8_t>(flags, static_cast<size_t>(kind), 1);
    // The semaphore is raised last, once the ring entry and the alert flag are in place. Its
    // result is what the caller gets; the statistics counter below does not affect it.
    const int rc = semAdd(load<int32_t>(ep.slot, kSlotServerSet), load<int32_t>(ep.slot, kSlotServerNum), 1, false);
    if (unsigned char *stats = at(ep.area, load<int64_t>(ep.slot, kSlotStats), kStatsLen))
        __atomic_add_fetch(reinterpret_cast<int32_t *>(stats + 4), 1, __ATOMIC_RELAXED);
    return rc;
}

// Asks the server for more send buffers and returns the number asked for, or -1 when the alert
// fails. The request is cut to the room left in the table: with room for 2 and a count of 5 it
// asks for 2. A full table still asks for 1.
int32_t bufRequest(Endpoint &ep, int32_t count)
{
    const int32_t have = sendCount(ep);
    const int32_t want = have >= kTableEntries ? 1 : std::min(count, kTableEntries - have);
    storeShared<int32_t>(ep.slot, kSlotWantSend, want);
    if (alertServer(ep, 0, kAlertAttention) != 0)
        return -1;
    return want;
}

// Declared ahead because the drain in waitPass gives buffers back through it.
int32_t freeRecvBuffer(Endpoint &ep);

// One pass of a wait: the result, or kNothingYet to wait on.
int32_t waitPass(Endpoint &ep, int kind, int32_t count, bool &requested, bool &waited)
{
    // A closed server ends each kind of wait, the drain and the connect answer included. requested
    // and waited belong to bufWait and carry over from one pass to the next.
    const uint8_t s = state(ep);
    if (s == kStServerClosed)
        return -1;
    switch (kind) {
    case kWaitRecv:
    case kWaitPoll: {
        if (s != kStConnected)
            return -1;
        int32_t index;
        char *data;
        int32_t length;
        const int32_t rc = takeReceived(ep, index, data, length);
        // The buffer was there before the semaphore was taken for it, so its post is still pending
        // and is counted here.
        if (rc == 0 && !waited)
            ++unconsumed;
        return rc == 0 ? index : rc == kNothingYet ? kNothingYet : -1;
    }
    case kWaitSendBuf: {
        if (s != kStConnected)
            return -1;
        // The search starts at the entry after the one handed out last, so buffers are used in
        // turn, and falls back to a scan from 0. An empty table fails here as well, since no start
        // is below 0 entries.
        const int32_t n = sendCount(ep);
        const int32_t start = load<int16_t>(ep.slot, kSlotSendSearch);
        if (start < 0 || start >= n)
            return errnum::kUnreachable;
        if (loadShared<uint8_t>(ep.slot, sendEntry(start) + kEntStatus) == kBufFree)
            return start;
        for (int32_t i = 0; i < n; ++i)
            if (loadShared<uint8_t>(ep.slot, sendEntry(i) + kEntStatus) == kBufFree)
                return i;
        // The server is asked once per bufWait call; later passes only look again, otherwise each
        // wake-up would send another request.
        if (!requested) {
            requested = true;
            if (bufRequest(ep, count) < 0)
                return errnum::kUnreachable;
        }
        return kNothingYet;
    }
    case kWaitDrain:
        // Buffers the server posted that this client will not read any more go back to it.
        for (;;) {
            int32_t index;
            char *data;
            int32_t length;
            if (takeReceived(ep, index, data, length) != 0)
                break;
            // freeRecvBuffer works on the slot's current receive buffer, so each drained one is
            // made current first.
            store<int16_t>(ep.slot, kSlotCurRecv, static_cast<int16_t>(index));
            freeRecvBuffer(ep);
        }
        return 0;
    // Any state other than connecting counts as an answer, a refusal too; connshm checks for
    // kStAccepted itself.
    case kWaitAnswer:
        return s != kStConnecting ? 0 : kNothingYet;
    default:
        return -1;
    }
}

// Waits for what kind asks: the result (a buffer index, or 0), kNothingYet for an empty poll, -1 when the
// connection has failed or its server is gone, errnum::kUnreachable when a structure or semaphore fails.
int32_t bufWait(Endpoint &ep, int kind, int32_t count)
{
    // The table is looked at before the first semaphore wait, so a buffer that is already there
    // costs no sleep. A poll leaves after this one look.
    bool requested = false;
    bool waited = false;
    int32_t result;
    for (;;) {
        result = waitPass(ep, kind, count, requested, waited);
        if (result != kNothingYet || kind == kWaitPoll)
            break;
        // A result of 1 is a wait that ran out without a post, and only then is the server checked
        // for life. While it lives the loop goes on, so the wait as a whole has no time limit.
        const int rc = semTake(ownSet(ep), ownNum(ep), kLivenessMs);
        if (rc < 0)
            return errnum::kUnreachable;
        if (rc == 1 && !serverAlive(ep.slot))
            return -1;
        // True only when this pass really took a post. A buffer found after a wait that ran out
        // counts as unconsumed, because its post may still arrive or be pending.
        waited = rc == 0;
    }
    // An empty poll returns here too, since kNothingYet is negative. The clean-up below starts
    // with the 3001st unconsumed post.
    if (result < 0 || unconsumed <= kUnconsumedLimit)
        return result;
    // Posts that were never waited for pile up on the semaphore: they are taken off in one go.
    const int rc = kind == kWaitPoll ? semAdd(ownSet(ep), ownNum(ep), -unconsumed, false)
                                     : semSet(ownSet(ep), ownNum(ep), 0);
    unconsumed = 0;
    return rc == 0 ? result : errnum::kUnreachable;
}

// Gives the current receive buffer back to the server.
int32_t freeRecvBuffer(Endpoint &ep)
{
    // Works on the buffer that kSlotCurRecv names, so with none current it returns
    // errnum::kUnreachable; callers test for a current buffer first or set one.
    const int32_t cur = load<int16_t>(ep.slot, kSlotCurRecv);
    if (cur < 0 || cur >= recvCount(ep))
        return errnum::kUnreachable;
    const size_t entry = recvEntry(cur);
    unsigned char *buf = at(ep.area, load<int64_t>(ep.slot, entry + kEntAddr), kBufLen);
    if (!buf)
        return 0;
    store<int32_t>(buf, kBufMark, -1);
    // The status is kept twice, in the buffer's header and in the table entry, and both are set to
    // free before the buffer stops being current.
    storeShared<uint8_t>(buf, kBufStatus, kBufFree);
    storeShared<uint8_t>(ep.slot, entry + kEntStatus, kBufFree);
    store<int16_t>(ep.slot, kSlotCurRecv, -1);
    // Normally the buffer is given back silently. Only when the generation has changed since the
    // last look is kSlotFreedRecv set and the server woken.
    const int16_t generation = loadShared<int16_t>(ep.slot, kSlotGeneration);
    if (generation != lastGeneration) {
        lastGeneration = generation;
        storeShared<int32_t>(ep.slot, kSlotFreedRecv, 1);
        if (alertServer(ep, 0, kAlertAttention) != 0)
            return errnum::kUnreachable;
    }
    return 0;
}

// Allocated on first use and then kept for the life of the endpoint, so repeated shortages reuse
// one buffer. Null when there is no memory, which callers must test.
char *fallbackBuffer(Endpoint &ep)
{
    if (!ep.fallback)
        ep.fallback = static_cast<char *>(malloc(kBufDataLen)); // netscb_cleanup frees it
    return ep.fallback;
}

// Hands out a send buffer of the segment (0), or the private buffer (errnum::kUnreachable) when none can be had.
int32_t getSendBuffer(Endpoint &ep, char *&data, int32_t count)
{
    data = nullptr;
    // No second buffer is handed out while one is current: that case goes straight to the private
    // buffer. sendshm therefore clears kSlotCurSend before it asks for the next one.
    int32_t b = load<int16_t>(ep.slot, kSlotCurSend) >= 0 ? -1 : bufWait(ep, kWaitSendBuf, count);
    unsigned char *buf = b >= 0 ? entryBuffer(ep, sendEntry(b)) : nullptr;
    if (!buf) {
        data = fallbackBuffer(ep);
        return errnum::kUnreachable;
    }
    // Surplus buffers above the lowest index that may be given back go back to the server.
    int32_t n = sendCount(ep);
    const int32_t lowest = load<int16_t>(ep.slot, kSlotSendLowest);
    // The surplus is looked at only when the buffer found is the middle one. Example: 6 entries,
    // all free, lowest 2, buffer 3 found, count 1. Entries 5 and 4 go back, the loop stops because
    // top may not fall below b + 1 = 4, and the table keeps 4 entries.
    if (n > lowest && b == n / 2) {
        int32_t freeCount = 0;
        for (int32_t i = 0; i < n; ++i)
            freeCount += loadShared<uint8_t>(ep.slot, sendEntry(i) + kEntStatus) == kBufFree;
        int32_t top = n - 1;
        for (; freeCount > count && top >= std::max(lowest, b + 1); --top, --freeCount) {
            const size_t entry = sendEntry(top);
            // Entries can only be cut from the end of the table, so the first one still in use
            // stops the cutting even if lower ones are free.
            if (loadShared<uint8_t>(ep.slot, entry + kEntStatus) != kBufFree)
                break;
            unsigned char *surplus = entryBuffer(ep, entry);
            if (surplus && loadShared<uint8_t>(surplus, kBufStatus) != kBufFree)
                net_msg("shm_fe, line 1015, shm wrong buffer status");
            if (surplus)
                storeShared<uint8_t>(surplus, kBufStatus, kBufGivenBack);
            storeShared<uint8_t>(ep.slot, entry + kEntStatus, kBufGivenBack);
            store<uint8_t>(ep.slot, kSlotGivenBack, static_cast<uint8_t>(load<uint8_t>(ep.slot, kSlotGivenBack) + 1));
        }
        // Shortened only after the dropped entries are marked as given back. n follows, so that
        // the search position below is computed within the shorter table.
        store<int16_t>(ep.slot, kSlotSendCount, static_cast<int16_t>(top + 1));
        n = top + 1;
    }
    // Marked in the header and in the table entry; the search for a free buffer reads the entry,
    // so a buffer marked this way is not found again.
    storeShared<uint8_t>(buf, kBufStatus, kBufClient);
    storeShared<uint8_t>(ep.slot, sendEntry(b) + kEntStatus, kBufClient);
    store<int16_t>(ep.slot, kSlotCurSend, static_cast<int16_t>(b));
    // The next search begins behind this buffer and wraps: after buffer 3 of 4 it begins at 0.
    store<int16_t>(ep.slot, kSlotSendSearch, static_cast<int16_t>(n > 0 ? (b + 1) % n : 0));
    const int32_t seq = load<int32_t>(ep.slot, kSlotSendSeq) + 1;
    store<int32_t>(ep.slot, kSlotSendSeq, seq);
    store<int32_t>(buf, kBufSeq, seq);
    data = reinterpret_cast<char *>(buf + kBufHeaderLen);
    return 0;
}

// Where the client attaches areas: TESSARANSHMBASE in kilobytes (hexadecimal after "0x"), "-..." for
// the server's own address, unset for the default; rounded up to the page size.
uint64_t attachBase(uint64_t serverAddress)
{
    const char *text = idx_ggetenv("TESSARANSHMBASE", TSN_ENV_TESSARANSHMBASE);
    if (!text || !*text)
        return kDefaultBase;
    if (*text == '-')
        return serverAddress;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t kb = strtoull(hex ? text + 2 : text, nullptr, hex ? 16 : 10);
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // Rounding up to a whole page, here with pages of 4096 bytes: "0x2000" is 8192 KB, already
    // aligned at 0x800000, while "8193" gives 8389632 bytes and becomes 8392704.
    return (kb * 1024 + page - 1) / page * page;
}

// Claims the lowest free slot of the bitmap: its index, or -1.
int32_t findSlot(Endpoint &ep, unsigned char *bitmap, const AreaRecord &rec)
{
    // A set bit means a free slot. Slot 10, for example, is bit 2 of byte 1. The caller must hold
    // the area's lock, because the test and the clearing of the bit are separate steps.
    for (int32_t i = 0; i < rec.slots; ++i) {
        const unsigned char bit = static_cast<unsigned char>(1u << (i % 8));
        if (!(bitmap[i / 8] & bit))
            continue;
        bitmap[i / 8] &= static_cast<unsigned char>(~bit);
        unsigned char *slot = at(ep.area, rec.slotArray + static_cast<int64_t>(kSlotLen) * i, kSlotLen);
        if (!slot) {
            // The slot does not lie within the area, so its bit is set again and the bitmap is
            // left as it was found.
            bitmap[i / 8] |= bit;
            return -1;
        }
        // The process id is in the slot before the state says it is claimed, so whoever sees the
        // claimed state can find the owner.
        store<int32_t>(slot, kSlotClientPid, static_cast<int32_t>(getpid()));
        storeShared<uint8_t>(slot, kSlotState, kStClaimed);
        ep.slot = slot;
        return i;
    }
    return -1;
}

// Finds a slot in one of the service's areas and attaches the area (net_sm_init).
int32_t findAreaSlot(Endpoint &ep, const char *service)
{
    char path[TL_ADDRTEXTLEN];
    int fd = -1;
    // The path from net_sm_make_path is tried first; the one from old_net_sm_make_path is used
    // only when no file could be opened there.
    if (net_sm_make_path(service, path, sizeof path) == 0)
        fd = openMessageFile(path);
    if (fd < 0 && old_net_sm_make_path(service, path, sizeof path) == 0)
        fd = openMessageFile(path);
    if (fd < 0)
        return kNoFile;
    const int32_t n = readRecordCount(fd);
    if (n < 0) {
        close(fd);
        return errnum::kUnreachable;
    }
    // A private generator: the application's own rand() sequence is left alone.
    unsigned int seed = static_cast<unsigned int>(getpid());
    // Clients start at different records, which spreads them over the service's areas.
    int32_t r = n > 1 ? rand_r(&seed) % n : 0;
    int32_t found = -1;
    AreaRecord rec{};
    // The first pass reads the random record, the following ones read 0 to n - 1 in order. With 3
    // records and a start at 2 the order is 2, 0, 1, 2, so no record is left out and the first is
    // tried a second time. A record that cannot be read ends the search.
    for (int32_t attempt = 0; attempt <= n && found < 0; ++attempt, r = attempt - 1) {
        if (readRecord(fd, r, rec) != 0)
            break;
        shmsgAddr = rec.serverBase;
        const uint64_t base = attachBase(rec.serverBase);
        if (net_sm_attachseg(rec.shmid, reinterpret_cast<void *>(base)) != 0)
            continue;
        ep.area = attachedArea(rec.shmid);
        unsigned char *bitmap = at(ep.area, rec.bitmap, (static_cast<uint64_t>(rec.slots) + 7) / 8);
        // The lock is taken last, only for an area whose bitmap and record fit its size, and it is
        // released whether or not a slot was found.
        if (bitmap && recordFits(rec, ep.area.total) && semAdd(rec.lockSet, rec.lockNum, -1, true) == 0) {
            found = findSlot(ep, bitmap, rec);
            semAdd(rec.lockSet, rec.lockNum, 1, true);
        }
        // An area without a usable slot is detached before the next record is tried, so at the end
        // only the area of the claimed slot is attached.
        if (found < 0)
            net_sm_detachsegs();
    }
    close(fd);
    if (found < 0) {
        ep.slot = nullptr;
        ep.area = Area{};
        return errnum::kUnreachable;
    }
    // Copied from the record because it is gone when this function returns, while the endpoint
    // needs the lock and the bitmap's place for as long as it has the slot.
    ep.slotIndex = found;
    ep.lockSet = rec.lockSet;
    ep.lockNum = rec.lockNum;
    ep.bitmap = rec.bitmap;
    ep.slots = rec.slots;
    if (ep.area.total >= kHdrServerLen) {
        ep.liveSet = load<int32_t>(ep.area.base, kHdrListenerSet);
        ep.liveNum = load<int32_t>(ep.area.base, kHdrListenerNum);
    }
    // alertServer reads the server's semaphore from the slot, so these fields must be filled
    // before the first alert.
    store<int32_t>(ep.slot, kSlotShmid, rec.shmid);
    store<int32_t>(ep.slot, kSlotServerSet, rec.alertSet);
    store<int32_t>(ep.slot, kSlotServerNum, rec.alertNum);
    store<uint8_t>(ep.slot, kSlotOobByte, 0);
    ep.slotSet = ownSet(ep);
    return 0;
}

// Leaves the area: a slot whose server has gone is given back by the client itself.
void leaveArea(Endpoint &ep)
{
    // This must come before the detach, since the slot and the server's sign of life are read from
    // the segment. ep.server is 0 until the connect was accepted, so an unaccepted slot is not
    // handled here.
    if (ep.slot && ep.server != 0 && !serverAlive(ep.slot))
        finishSlot(ep, ep.server);
    net_sm_detachsegs();
    // The pointers led into the segment just detached; a null slot also tells discshm and the exit
    // hook that there is nothing left to leave.
    ep.slot = nullptr;
    ep.area = Area{};
}

// A program that ends without a disconnect still gives back a slot whose server has gone, so the last
// side of an area removes its semaphores however the program ends its work.
void leaveAtExit()
{
    if (openClient && openClient->slot)
        leaveArea(*openClient);
}

// Clears openClient before the endpoint is released, so the exit hook cannot reach freed memory.
// Does nothing when nc has no endpoint.
void freeEndpoint(netctx *nc)
{
    Endpoint *ep = endpointOf(nc);
    if (!ep)
        return;
    if (openClient == ep)
        openClient = nullptr;
    netscb_cleanup(ep);
    nc->scb = nullptr;
}

// Waits for the server to finish the disconnect (state 5), a second at a time, while it lives.
void awaitServerDone(Endpoint &ep)
{
    // The semaphore result is not needed: the state and the server's life are checked again before
    // each wait. Posts still pending end waits early, so 50 passes may take much less than 50
    // seconds. The slot is marked finished however the loop ends.
    for (int i = 0; i < kDisconnectWaits && state(ep) != kStDisconnected && serverAlive(ep.slot); ++i)
        semTake(ownSet(ep), ownNum(ep), kLivenessMs);
    setState(ep, kStFinished);
}

} // namespace

extern "C" {

int32_t initshm(svcexec *, void *, int32_t, const char *) { return 0; }

int32_t termshm(void *, void *) { return 0; }

int32_t shmcons2tladdr(const char *text, tladdr *addr, svcexec *st, netctx *)
{
    // Emptied first, so that after a refused address connshm finds no name left from an earlier
    // one.
    serviceName[0] = '\0';
    if (!text)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    std::string_view all = text;
    const size_t bar = all.find('|');
    // The service stands between the first and the second '|': "host|svc|ipcshm" gives "svc". Text
    // without a '|' gives an empty service and is refused below. A longer name is cut to
    // kServiceMax characters.
    std::string_view service = bar == std::string_view::npos ? std::string_view() : all.substr(bar + 1);
    service = service.substr(0, std::min(service.find('|'), kServiceMax));
    // The service names a file in the folder: it may not climb out of it.
    if (service.empty() || service.find('/') != std::string_view::npos || service == "." || service == "..")
        return driver_error(st, errnum::kBadAddress, 0), -1;
    memcpy(serviceName, service.data(), service.size());
    serviceName[service.size()] = '\0';
    if (addr) {
        memset(addr, 0, sizeof *addr);
        // Copies one byte less than the field holds, so the zero from the memset ends the text;
        // serviceName keeps the longer form.
        memcpy(addr->service, service.data(), std::min(service.size(), sizeof addr->service - 1));
    }
    return 0;
}

int32_t shmtladdr2cons(const tladdr *, tlconinfo **info, netctx *, svcexec *st)
{
    return tsn::asf::net::localAddressRecord(info, "||ipcshm", st);
}

// Registers four records with the association: normal and expedited, each for sending and
// receiving. The send record points straight into a buffer of the segment, the receive record has
// no storage until recvshm gives it some, and the expedited ones hold a single byte.
int32_t shm_buffer_setup(netctx *nc, alCS *assoc, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    if (!ep || !assoc)
        return driver_error(st, ASF_E_NOASSOC, 0), -1;
    char *data = nullptr;
    // The private fallback buffer is not accepted here, since getSendBuffer reports it with a
    // nonzero result: a new connection must begin with a buffer of the segment.
    if (getSendBuffer(*ep, data, 1) != 0 || !data)
        return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
    const int32_t offset = assoc->hdrroom;
    char *xrecvByte = assoc->ctx ? assoc->ctx + 1 : reinterpret_cast<char *>(&nc->oobbyte);
    auto record = [](char *storage, int32_t lbuff, int32_t off) {
        auto *b = static_cast<rscbufctl *>(meAlloc(1, sizeof(rscbufctl)));
        if (b)
            *b = rscbufctl{storage + off, 0, ASF_BUF_WHOLE, nullptr, storage, lbuff, off};
        return b;
    };
    char *xsendByte = static_cast<char *>(meAlloc(1, 1));
    rscbufctl *send = record(data, kBufDataLen, offset);
    rscbufctl *recv = record(nullptr, kBufDataLen, 0);
    rscbufctl *xsend = xsendByte ? record(xsendByte, 1, 0) : nullptr;
    rscbufctl *xrecv = record(xrecvByte, 1, 0);
    if (recv)
        recv->p = nullptr;
    // The header room must leave space for data in the buffer. Registering the send record is the
    // turning point: after it a failure is undone through shm_deallocate, before it the records
    // are freed one by one below.
    if (send && recv && xsend && xrecv && offset < kBufDataLen && bufReg(assoc, ASF_BUF_SEND, send) == 0) {
        if (bufReg(assoc, ASF_BUF_RECV, recv) == 0 && bufReg(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, xsend) == 0 &&
            bufReg(assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv) == 0)
            return 0;
        shm_deallocate(nc, assoc);
        return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
    }
    meFree(1, send);
    meFree(1, recv);
    meFree(1, xsend);
    meFree(1, xrecv);
    meFree(1, xsendByte);
    return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
}

int32_t connshm(netctx *nc, tlconarg *args, svcexec *st)
{
    // One client connection per process: shmconnected is set at the end of a successful connect
    // and cleared by discshm.
    if (shmconnected)
        return driver_error(st, errnum::kSharedMemoryConnected, 0), -1;
    if (beginEndpoint(nc, NC_REQUESTER, st) != 0 || takeRemoteAddress(nc, args, st) != 0)
        return -1;
    if (!*serviceName)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    void *mem = nullptr;
    if (netscb_alloc(&mem) != 0)
        return driver_error(st, errnum::kServerConnectFailed, ENOMEM), -1;
    auto *ep = static_cast<Endpoint *>(mem);
    ep->service = serviceName;
    nc->scb = ep;
    nc->bufsize = kBufDataLen;
    // Common way out for failures once the endpoint exists. detach is true when a slot was
    // claimed; the slot is then finished while the segment is still attached, and the endpoint is
    // freed last.
    auto fail = [&](int32_t code, int err, bool detach) {
        if (detach) {
            // A slot no server has taken goes back at once; one a server took, that server gives back.
            setState(*ep, kStFinished);
            finishSlot(*ep, 0);
            net_sm_detachsegs();
        }
        freeEndpoint(nc);
        driver_error(st, code, err);
        return -1;
    };
    int32_t rc = -1;
    for (int attempt = 0; attempt < kConnectAttempts && rc != 0; ++attempt) {
        rc = findAreaSlot(*ep, ep->service.c_str());
        if (rc != 0)
            sleep(1);
    }
    if (rc != 0)
        return fail(errnum::kServerConnectFailed, errno, false);
    if (!at(ep->area, load<int64_t>(ep->slot, kSlotAlertFlags), kAlertFlagsLen))
        return fail(errnum::kServerConnectFailed, 0, true);
    if (!at(ep->area, load<int64_t>(ep->slot, kSlotStats), kStatsLen))
        return fail(errnum::kUnreachable, 0, true);
    // The addresses at which this process sees the flags and statistics are noted beside their
    // offsets; the offsets are what alertServer resolves.
    store<uint64_t>(ep->slot, kSlotAlertFlagsAt,
                    reinterpret_cast<uintptr_t>(at(ep->area, load<int64_t>(ep->slot, kSlotAlertFlags), 0)));
    store<uint64_t>(ep->slot, kSlotStatsAt, reinterpret_cast<uintptr_t>(at(ep->area, load<int64_t>(ep->slot, kSlotStats), 0)));
    // Drops any count left from an earlier use of the semaphore. The 1 lets the first wait return
    // at once, which costs only one more look at the state.
    if (semSet(ownSet(*ep), ownNum(*ep), 1) != 0)
        return fail(errnum::kServerConnectFailed, errno, true);
    // Has to precede the alert and the wait: the server must find a connecting slot when it wakes,
    // and bufWait would take the claimed state for an answer.
    setState(*ep, kStConnecting);
    if (alertServer(*ep, 0, kAlertConnect) != 0 || bufWait(*ep, kWaitAnswer, 0) != 0 || state(*ep) != kStAccepted)
        return fail(errnum::kServerConnectFailed, errno, true);
    // From here on leaveArea can tell whether the server has died and give the slot back in its
    // place.
    ep->server = loadShared<int32_t>(ep->slot, kSlotServerPid);
    ep->sendRing = 0;
    setState(*ep, kStConnected);
    store<uint16_t>(ep->slot, kSlotAccepted, kAcceptedMark);
    // Taken as the starting point, so that the first buffers given back raise no alert unless the
    // generation changes after the connect.
    lastGeneration = loadShared<int16_t>(ep->slot, kSlotGeneration);
    // The connection is already established, so it is undone by an abortive discshm, which also
    // frees the endpoint; the fail helper must not be used after it.
    if (shm_buffer_setup(nc, assocOf(st), st) != 0) {
        discshm(nc, TL_DISC_ABORTIVE, st);
        return driver_error(st, errnum::kServerConnectFailed, ENOMEM), -1;
    }
    // Set only when nothing more can fail, so the exit hook knows complete connections only. The
    // hook is registered once per process, and a failed registration is tried again at the next
    // connect.
    shmconnected = true;
    openClient = ep;
    if (!exitHookSet)
        exitHookSet = atexit(leaveAtExit) == 0;
    return 0;
}

int32_t lisnshm(netctx *nc, tlconarg *args, int32_t mode, svcexec *st)
{
    // Only modes 0 and 2 start listening; any other returns success without touching nc.
    if (mode != 0 && mode != 2)
        return 0;
    if (beginEndpoint(nc, NC_LISTENER, st) != 0 || takeRemoteAddress(nc, args, st) != 0)
        return -1;
    if (!*serviceName)
        return driver_error(st, errnum::kBadAddress, 0), -1;
    return serverListen(nc, serviceName, st);
}

int32_t accpshm(netctx *listener, alCS *newassoc, tlconinfo **info, svcexec *st)
{
    return serverAccept(listener, newassoc, info, st);
}

int32_t sendshm(netctx *nc, rscbufctl *buf, svcexec *st)
{
    // An accepted endpoint is the server's end of a connection and takes the server's path; the
    // rest of the function is the client's.
    Endpoint *ep = endpointOf(nc);
    if (ep && ep->accepted)
        return serverSend(nc, buf, st);
    alCS *assoc = assocOf(st);
    const int32_t cur = ep ? load<int16_t>(ep->slot, kSlotCurSend) : -1;
    unsigned char *hdr = cur >= 0 && cur < sendCount(*ep) ? entryBuffer(*ep, sendEntry(cur)) : nullptr;
    // The data must lie in the slot's current send buffer, because only its number is passed to
    // the server and nothing is copied. A message built in the private fallback buffer is
    // therefore refused here.
    if (!hdr || !buf || buf->buff != reinterpret_cast<char *>(hdr + kBufHeaderLen))
        return driver_error(st, errnum::kWriteFailed, 0), -1;
    // lead is the unused space in front of the data. With a lead of 16 the size may be at most
    // kBufDataLen - 16; subtracting instead of adding keeps a huge size from overflowing the test.
    const ptrdiff_t lead = buf->p - buf->buff;
    if (lead < 0 || buf->size < 0 || buf->size > kBufDataLen - lead)
        return driver_error(st, errnum::kWriteFailed, EINVAL), -1;
    // Only a length is passed on, no offset, so the data has to start at the beginning of the
    // buffer. The two ranges may overlap, hence memmove.
    if (lead > 0)
        memmove(buf->buff, buf->p, static_cast<size_t>(buf->size));
    // From here the buffer belongs to the server. Clearing the current index also lets
    // getSendBuffer below hand out another one.
    store<int16_t>(ep->slot, kSlotCurSend, -1);
    store<int32_t>(hdr, kBufLength, buf->size);
    if (alertServer(*ep, load<int32_t>(ep->slot, sendEntry(cur) + kEntNumber), kAlertPosted) != 0)
        return driver_error(st, errnum::kAlertFailed, errno), -1;
    char *data = nullptr;
    // The result is ignored on purpose: the private buffer will do as room for the next message,
    // and only a null pointer is an error.
    getSendBuffer(*ep, data, 1);
    if (!data)
        return driver_error(st, ASF_E_NOMEM, ENOMEM), -1;
    buf->buff = data;
    buf->lbuff = kBufDataLen;
    rewindForNextMessage(buf);
    if (assoc)
        bufReg(assoc, ASF_BUF_SEND, buf);
    return 0;
}

int32_t recvshm(netctx *nc, rscbufctl **bufp, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    if (ep && ep->accepted)
        return serverRecv(nc, bufp, st);
    ReceiveBuffer slot(assocOf(st), bufp);
    rscbufctl *buf = slot.start(ep != nullptr, st, errnum::kReadFailed, errnum::kReadFailed);
    if (!buf)
        return -1;
    auto fail = [&](int32_t code, int err) { return slot.fail(st, code, err); };
    // The previous message's buffer goes back only now, so data returned by one receive stays
    // valid until the next receive or the disconnect.
    if (load<int16_t>(ep->slot, kSlotCurRecv) >= 0 && freeRecvBuffer(*ep) != 0)
        return fail(errnum::kReadFailed, 0);
    // The association's receive record (no storage of its own, or a buffer of the segment) is pointed at
    // the next buffer; a buffer of the caller's own gets a copy.
    const auto *storage = reinterpret_cast<unsigned char *>(buf->buff);
    const bool inSegment = !storage || (storage >= ep->area.base && storage < ep->area.base + ep->area.total);
    // The old pointers lead to a buffer that was just given back; clearing them keeps a failed
    // receive from leaving them in the record.
    if (inSegment) {
        buf->buff = buf->p = nullptr;
        buf->size = 0;
    }
    // Only a timeout of 0 changes the behaviour: it looks once and reports ASF_AGAIN when nothing
    // is there. Any other value waits as long as the server lives.
    const bool poll = st && st->timeout == 0;
    const int32_t index = bufWait(*ep, poll ? kWaitPoll : kWaitRecv, 0);
    if (index == kNothingYet)
        return fail(ASF_AGAIN, 0);
    if (index < 0) {
        // Remembered for discshm, which then skips the handshake with a server that can no longer
        // take part.
        ep->gone = ep->gone || !serverAlive(ep->slot) || state(*ep) != kStConnected;
        return fail(errnum::kReadFailed, 0);
    }
    unsigned char *hdr = entryBuffer(*ep, recvEntry(index));
    // The length was written by the other process, so it is checked against the buffer before
    // anything is read or copied.
    const int32_t length = hdr ? load<int32_t>(hdr, kBufLength) : -1;
    if (length < 0 || length > kBufDataLen)
        return fail(errnum::kReadFailed, EPROTO);
    char *data = reinterpret_cast<char *>(hdr + kBufHeaderLen);
    // Noted before the copy, so that a message too long for the caller's buffer still gets its
    // segment buffer given back, by the next receive.
    store<int16_t>(ep->slot, kSlotCurRecv, static_cast<int16_t>(index));
    if (!inSegment) {
        if (!buf->buff || buf->lbuff < length)
            return fail(errnum::kReadFailed, EMSGSIZE);
        memcpy(buf->buff, data, static_cast<size_t>(length));
        freeRecvBuffer(*ep);
        buf->p = buf->buff;
        buf->size = length;
        return 0;
    }
    // No copy: the caller reads the message where the server wrote it.
    buf->buff = buf->p = data;
    buf->lbuff = kBufDataLen;
    buf->size = length;
    return 0;
}

int32_t soobshm(netctx *nc, rscbufctl *buf, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    alCS *assoc = assocOf(st);
    if (!ep || !buf)
        return driver_error(st, errnum::kServerConnectFailed, 0), -1;
    int32_t rc = 0;
    if (!ep->accepted) {
        // Just one byte is carried, in the slot and not in a buffer. There is no queue, so a
        // second byte sent before the server has read the first replaces it.
        store<uint8_t>(ep->slot, kSlotOobByte, static_cast<uint8_t>(buf->p ? buf->p[0] : 0));
        if (alertServer(*ep, 0, kAlertAttention) != 0)
            rc = -1, driver_error(st, errnum::kServerConnectFailed, errno);
    }
    if (assoc)
        bufReg(assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, buf);
    return rc;
}

int32_t roobshm(netctx *, rscbufctl **, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t discshm(netctx *nc, int32_t kind, svcexec *st)
{
    Endpoint *ep = endpointOf(nc);
    if (!ep)
        return 0;
    if (ep->accepted || (nc->flags & NC_LISTENER))
        return serverDisc(nc, kind, st);
    alCS *assoc = assocOf(st);
    if (ep->slot) {
        // The connection has already left the connected state, so there is nothing to announce;
        // the client only waits for the server to finish.
        if (state(*ep) != kStConnected) {
            nc->flags |= 0x400;
            awaitServerDone(*ep);
        } else if (!(kind & TL_DISC_ABORTIVE) && !ep->gone) {
            // A received buffer the application still holds goes back first, so the server gets
            // all its buffers before the end.
            rscbufctl *recv = nullptr;
            if (assoc && bufGet(assoc, ASF_BUF_RECV | ASF_BUF_PEEK, &recv) == 0 && load<int16_t>(ep->slot, kSlotCurRecv) >= 0)
                freeRecvBuffer(*ep);
            // Taken directly with bufWait, because getSendBuffer refuses while a send buffer is
            // current. It must happen before the state changes below: this wait fails in any state
            // but connected.
            const int32_t b = bufWait(*ep, kWaitSendBuf, 1);
            unsigned char *hdr = b >= 0 ? entryBuffer(*ep, sendEntry(b)) : nullptr;
            if (hdr) {
                storeShared<uint8_t>(hdr, kBufStatus, kBufDisconnect);
                storeShared<uint8_t>(ep->slot, sendEntry(b) + kEntStatus, kBufDisconnect);
                store<int32_t>(hdr, kBufLength, 0);
                store<int16_t>(ep->slot, kSlotCurSend, static_cast<int16_t>(b));
            }
            // Set before the empty disconnect buffer is posted, so the server already sees the
            // state when the alert wakes it.
            setState(*ep, kStDisconnecting);
            const int32_t number = hdr ? load<int32_t>(ep->slot, sendEntry(b) + kEntNumber) : -1;
            if (number >= 0)
                alertServer(*ep, number, kAlertPosted);
            // Gives back what the server posted in the meantime; it makes one pass and does not
            // sleep.
            bufWait(*ep, kWaitDrain, 0);
            awaitServerDone(*ep);
        } else {
            // Abortive, or the server is gone: the slot is marked finished with no message and no
            // waiting.
            setState(*ep, kStFinished);
        }
        // The slot is left while the endpoint still exists; freeEndpoint comes last because the
        // steps before it use the endpoint.
        leaveArea(*ep);
    }
    shm_deallocate(nc, assoc);
    shmconnected = false;
    freeEndpoint(nc);
    return 0;
}

int32_t saveshm(netctx *, opbuf *, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t restshm(netctx *, opbuf *, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

int32_t attrshm(netctx *, tlattr *attr, svcexec *)
{
    // value must have room for two 32-bit words; both are set to -1.
    if (attr && attr->value) {
        auto *words = static_cast<int32_t *>(attr->value);
        words[0] = -1;
        words[1] = -1;
    }
    return 0;
}

int32_t waitshm(netctx *, int32_t, svcexec *st) { return driver_error(st, ASF_E_NOTSUPPORTED, 0), -1; }

// The entries are matched by position, so their order must follow the declaration of opvec;
// operations this driver does not offer are null.
const opvec shm_opvec = {
    initshm, termshm, connshm, lisnshm, accpshm, sendshm, recvshm, soobshm, roobshm, discshm, saveshm,
    restshm, attrshm, waitshm, shmcons2tladdr, shmtladdr2cons, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
};

} // extern "C"
