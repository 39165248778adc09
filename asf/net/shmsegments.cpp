/*
 * The shared-memory driver's common ground: the client's table of attached areas, the message file,
 * semaphores, the receive ring, and the end of a slot.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "asf/net/shmdriver.h"
#include "asf/net/shminternal.h"

namespace tsn::asf::shm {
namespace {

// Attaches shared areas, reads the message file that names them, and carries out the slot steps
// that need semaphores. Attaching checks an area's header, maps its further segments behind the
// first and records the result in segtab, which the find, detach and attachedArea functions share.
// Find takes an id and a relative offset and may attach an area itself, but only behind one
// already in the table. Slot work runs on an Endpoint instead: takeReceived consumes one posted
// buffer, and finishSlot gives the slot back under the area's lock.
constexpr int kSegTabLen = 10;
constexpr int32_t kNoDescriptor = 17; // the word a new endpoint record carries in place of a descriptor
constexpr char kDefaultDir[] = "/TESSARANTMP";
constexpr char kDirSetting[] = "TSN_LOCAL_DIR";
constexpr char kOldDir[] = "/tmp";
constexpr char kFilePrefix[] = "/.tes.";

// An attached area: its first segment's id, where it is attached, its length, and how its segments lie.
struct SegEntry {
    int32_t id = -1;
    unsigned char *address = nullptr;
    uint64_t total = 0;
    uint64_t segsize = 0;
    int32_t segments = 0;
};

// A null address marks an empty entry. Entries fill from the front and are cleared all together,
// so the used ones have no gaps, which net_sm_find_addr relies on.
SegEntry segtab[kSegTabLen];

uint64_t pageSize() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

uint64_t roundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

// Each segment was attached separately, so each needs its own shmdt at the address where it
// starts.
void detachRange(unsigned char *address, int32_t segments, uint64_t segsize)
{
    for (int32_t k = 0; k < segments; ++k)
        shmdt(address + static_cast<uint64_t>(k) * segsize);
}

// The size of a segment as the system knows it, or 0.
uint64_t segmentSize(int32_t id)
{
    struct shmid_ds ds {};
    return shmctl(id, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

int makePath(const std::string &dir, const char *service, char *out, int32_t size)
{
    if (!service || !out || size <= 0)
        return -1;
    // snprintf returns the length it wanted, so n equal to size already means a cut-off path:
    // "/tmp" with service "A" gives 11 characters and needs a size of 12.
    const int n = snprintf(out, static_cast<size_t>(size), "%s%s%s", dir.c_str(), kFilePrefix, service);
    return n >= 0 && n < size ? 0 : -1;
}

} // namespace

// A negative delta blocks until the value allows it. With undo, the system reverses this process's
// changes when it ends, so a lock it still holds is released.
int semAdd(int32_t set, int32_t num, int delta, bool undo)
{
    struct sembuf op {static_cast<unsigned short>(num), static_cast<short>(delta), static_cast<short>(undo ? SEM_UNDO : 0)};
    int rc;
    do
        rc = semop(set, &op, 1);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// Returns 0 when taken, 1 when the time ran out and -1 on failure; a negative ms waits without
// limit. For 1500 the limit is 1 second and 500000000 nanoseconds.
int semTake(int32_t set, int32_t num, int ms)
{
    struct sembuf op {static_cast<unsigned short>(num), -1, 0};
    for (;;) {
        timespec limit{ms / 1000, (ms % 1000) * 1000000L};
        const int rc = semtimedop(set, &op, 1, ms < 0 ? nullptr : &limit);
        if (rc == 0)
            return 0;
        if (errno == EAGAIN)
            return 1;
        if (errno != EINTR)
            return -1;
    }
}

int semSet(int32_t set, int32_t num, int value)
{
    int rc;
    do
        rc = semctl(set, num, SETVAL, value);
    while (rc != 0 && errno == EINTR);
    return rc;
}

// A set of -1 means there is no semaphore to ask, which counts as alive. A removed set makes
// semctl return -1, which counts as gone.
bool semAlive(int32_t set, int32_t num)
{
    if (set == -1)
        return true;
    return semctl(set, num, GETVAL) > 0;
}

bool serverAlive(const unsigned char *slot)
{
    return semAlive(loadShared<int32_t>(slot, kSlotLiveSet), loadShared<int32_t>(slot, kSlotLiveNum));
}

std::string localFolder()
{
    const char *dir = getenv(kDirSetting);
    return dir && *dir ? dir : kDefaultDir;
}

int openMessageFile(const char *path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The checks use the open descriptor, so they hold for the very file that will be read. The
    // owner must be this user or root, and mode 0600 passes while 0664 fails on the group's write
    // bit.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_uid != geteuid() && st.st_uid != 0) ||
        (st.st_mode & 022) != 0) {
        close(fd);
        // Set after close, which may itself change errno.
        errno = EACCES;
        return -1;
    }
    return fd;
}

int32_t readRecordCount(int fd)
{
    unsigned char bytes[kFileCountLen];
    if (pread(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return -1;
    const int32_t n = load<int32_t>(bytes, 0);
    return n >= 1 && n <= kMaxRecords ? n : -1;
}

// The index is checked against kMaxRecords, not the file's own count; a record beyond the end
// shows up as a short read. The out record may be overwritten even when the result is -1.
int32_t readRecord(int fd, int32_t index, AreaRecord &out)
{
    if (index < 0 || index >= kMaxRecords)
        return -1;
    unsigned char bytes[kRecordLen];
    const off_t where = static_cast<off_t>(kFileCountLen + kRecordLen * static_cast<size_t>(index));
    if (pread(fd, bytes, sizeof bytes, where) != static_cast<ssize_t>(sizeof bytes))
        return -1;
    out = decodeRecord(bytes);
    return out.shmid >= 0 && out.slots > 0 && out.slots <= 65536 ? 0 : -1;
}

// Returns -99 when nothing is posted and -1 when the slot's values are out of range. Every check
// comes before the first store, so a failed call leaves the slot as it was.
int32_t takeReceived(Endpoint &ep, int32_t &index, char *&data, int32_t &length)
{
    unsigned char *slot = ep.slot;
    const int32_t count = load<int16_t>(slot, kSlotRecvCount);
    int32_t read = load<int16_t>(slot, kSlotRecvRead);
    if (count <= 0 || count > kTableEntries || read < 0 || read >= kRecvRingLen)
        return -1;
    const size_t ringAt = kSlotRecvRing + 4 * static_cast<size_t>(read);
    const int32_t posted = loadShared<int32_t>(slot, ringAt);
    if (posted < 0)
        return -99;
    if (posted >= count)
        return -1;
    const size_t entry = kSlotRecvTable + kEntryLen * static_cast<size_t>(posted);
    unsigned char *buf = at(ep.area, load<int64_t>(slot, entry + kEntAddr), kBufLen);
    if (!buf)
        return -1;
    const int32_t len = load<int32_t>(buf, kBufLength);
    if (len < 0 || len > kBufDataLen)
        return -1;
    // The -1 frees this ring place, and serverSend posts there only once it sees a negative value.
    // The buffer's own status is untouched, so its data stays valid for the caller.
    storeShared<int32_t>(slot, ringAt, -1);
    store<uint64_t>(slot, entry + kEntResolved, reinterpret_cast<uintptr_t>(buf));
    store<int16_t>(slot, kSlotRecvRead, static_cast<int16_t>((read + 1) % kRecvRingLen));
    index = posted;
    data = reinterpret_cast<char *>(buf + kBufHeaderLen);
    length = len;
    return 0;
}

// The bitmap, server pid and state change under the area's lock. The pid must still be the
// expected one, or a slot already given back or claimed by another server would be freed.
void finishSlot(const Endpoint &ep, pid_t expected)
{
    if (!ep.slot || ep.slotIndex < 0 || ep.lockSet < 0 || semAdd(ep.lockSet, ep.lockNum, -1, true) != 0)
        return;
    unsigned char *bitmap = at(ep.area, ep.bitmap, (static_cast<uint64_t>(ep.slots) + 7) / 8);
    if (bitmap && loadShared<int32_t>(ep.slot, kSlotServerPid) == expected) {
        storeShared<int32_t>(ep.slot, kSlotServerPid, 0);
        storeShared<uint8_t>(ep.slot, kSlotState, kStFinished);
        // Until a server answers its next client, the slot's server is the listener.
        storeShared<int32_t>(ep.slot, kSlotLiveSet, ep.liveSet);
        storeShared<int32_t>(ep.slot, kSlotLiveNum, ep.liveNum);
        // A set bit means free; slot 10 is bit 2 of byte 1. It is set last, after the slot's
        // fields are ready for the next client.
        bitmap[ep.slotIndex / 8] |= static_cast<unsigned char>(1u << (ep.slotIndex % 8));
    }
    // Without a readable bitmap the area counts as in use, so its semaphores are kept.
    bool anyTaken = !bitmap;
    for (int32_t i = 0; bitmap && i < ep.slots && !anyTaken; ++i)
        anyTaken = (bitmap[i / 8] & (1u << (i % 8))) == 0;
    if (!anyTaken && !semAlive(ep.liveSet, ep.liveNum)) {
        // The last side of the area leaves: its semaphores go with it (the segment goes by itself once
        // no one is attached).
        semctl(ep.slotSet, 0, IPC_RMID);
        // Removing this set destroys the held lock too, so this path returns without releasing it.
        semctl(ep.lockSet, 0, IPC_RMID);
        return;
    }
    semAdd(ep.lockSet, ep.lockNum, 1, true);
}

} // namespace tsn::asf::shm

using namespace tsn::asf::shm;

extern "C" {

int32_t net_sm_make_path(const char *service, char *out, int32_t size)
{
    return makePath(localFolder(), service, out, size);
}

int32_t old_net_sm_make_path(const char *service, char *out, int32_t size)
{
    return makePath(kOldDir, service, out, size);
}

int32_t netscb_alloc(void **out)
{
    if (!out)
        return -1;
    // The record is built in calloc memory, so it must be released through netscb_cleanup, which
    // runs the destructor and then free, and not with delete.
    void *memory = calloc(1, sizeof(Endpoint));
    if (!memory)
        return -1;
    auto *ep = new (memory) Endpoint;
    ep->descriptor = kNoDescriptor;
    *out = ep;
    return 0;
}

int32_t netscb_cleanup(void *record)
{
    auto *ep = static_cast<Endpoint *>(record);
    if (!ep)
        return 0;
    free(ep->fallback);
    ep->~Endpoint();
    free(ep);
    return 0;
}

// An id already in the table succeeds at once, whatever address is asked for. A null address lets
// the system choose the place.
int32_t net_sm_attachseg(int32_t id, void *address)
{
    int free = -1;
    for (int i = 0; i < kSegTabLen; ++i) {
        if (segtab[i].id == id && segtab[i].address)
            return 0;
        if (free < 0 && !segtab[i].address)
            free = i;
    }
    if (free < 0 || id < 0)
        return -1;
    auto *base = static_cast<unsigned char *>(shmat(id, address, 0));
    if (base == reinterpret_cast<unsigned char *>(-1))
        return -1;
    const uint64_t first = segmentSize(id);
    // The size test comes first so that the header reads stay inside the segment.
    if (first < kHdrLen || load<uint16_t>(base, kHdrMagic) != kMagic || load<uint16_t>(base, kHdrVersion) != kVersion ||
        !headerSane(load<uint32_t>(base, kHdrTotalLen), load<uint32_t>(base, kHdrSegSize))) {
        shmdt(base);
        return -1;
    }
    const uint64_t total = load<uint32_t>(base, kHdrTotalLen);
    const uint64_t segsize = load<uint32_t>(base, kHdrSegSize);
    int32_t ids[kMaxFurtherSegments];
    size_t further = 0;
    for (; further < kMaxFurtherSegments; ++further) {
        ids[further] = load<int32_t>(base, kHdrFurtherIds + 4 * further);
        if (ids[further] < 0)
            break;
    }
    // The area must lie within what is attached: every segment but the last a whole segment size, and
    // the total no longer than the segments together.
    uint64_t extent = further == 0 ? first : segsize;
    // Further segments are attached at multiples of segsize from the base, so it must be a whole
    // number of pages and the first segment must fill it.
    bool ok = further == 0 || (first >= segsize && segsize % pageSize() == 0);
    int32_t attached = 1;
    for (size_t k = 0; ok && k < further; ++k) {
        const uint64_t size = segmentSize(ids[k]);
        void *want = base + (k + 1) * segsize;
        // With a segsize of 8192 and two further segments, these go to base + 8192 and base +
        // 16384; if the last holds 4096 bytes, extent ends at 20480.
        ok = size > 0 && (k + 1 == further || size >= segsize) && shmat(ids[k], want, 0) == want;
        if (ok) {
            ++attached;
            extent += k + 1 == further ? size : segsize;
        }
    }
    if (!ok || total > extent) {
        // Only successful attachments were counted, so this undoes exactly those, and the table
        // never holds a partly attached area.
        detachRange(base, attached, segsize);
        return -1;
    }
    segtab[free] = SegEntry{id, base, total, segsize, attached};
    return 0;
}

int32_t net_sm_find_addr(int32_t id, int64_t relative, void **out)
{
    for (int i = 0; i < kSegTabLen; ++i) {
        if (segtab[i].address && segtab[i].id == id) {
            Area area{segtab[i].address, segtab[i].total};
            // The length passed is 0, so the caller must check the span it means to use.
            unsigned char *p = at(area, relative, 0);
            if (!p)
                return -1;
            if (out)
                *out = p;
            return 0;
        }
        if (!segtab[i].address) {
            if (i == 0)
                return -1;
            // Not attached yet: it goes just behind the last attached area.
            const SegEntry &last = segtab[i - 1];
            // Rounded up because shmat needs an aligned address: with 4096-byte pages, a total of
            // 10000 puts the next area 12288 bytes on.
            void *behind = last.address + roundUp(last.total, pageSize());
            if (net_sm_attachseg(id, behind) != 0)
                return -1;
            // The new area went into this first empty entry, so stepping back makes the loop visit
            // it again and resolve the offset there.
            --i;
        }
    }
    return -1;
}

// Pointers obtained from net_sm_find_addr or attachedArea are invalid after this.
int32_t net_sm_detachsegs(void)
{
    int32_t rc = 0;
    for (SegEntry &e : segtab) {
        if (!e.address)
            continue;
        detachRange(e.address, e.segments, e.segsize);
        e = SegEntry{};
    }
    return rc;
}

} // extern "C"

namespace tsn::asf::shm {

// The area of an attached id, for the connection that resolves its addresses in it.
Area attachedArea(int32_t id)
{
    for (const SegEntry &e : segtab)
        if (e.address && e.id == id)
            return Area{e.address, e.total};
    return Area{};
}

} // namespace tsn::asf::shm
