/*
 * The shared-memory transport's layout: the message file a server publishes per service, the header of
 * each shared-memory area, the client slots and the message buffers inside it. Both sides are on this
 * machine, so every number is in host byte order.
 *
 * Every offset, count and length read from the message file or the segment is checked here before use,
 * so that a server (or anyone who writes into the segment) can make a client fail but never make it read
 * or write outside the segment.
 */
#ifndef ASF_NET_SHMLAYOUT_H
#define ASF_NET_SHMLAYOUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace tsn::asf::shm {

// Message file: a count, then one record per area.
constexpr size_t kFileCountLen = 4;
constexpr size_t kRecordLen = 56;
// The most area records a message file may name.
constexpr int32_t kMaxRecords = 4096;

struct AreaRecord {
    int32_t shmid;       // first segment of the area
    int32_t alertSet;    // server's alert semaphore (connect requests)
    int32_t alertNum;
    int32_t lockSet;     // slot-allocation lock
    int32_t lockNum;
    int64_t bitmap;      // segment-relative address of the free-slot bitmap
    int32_t slots;       // number of client slots
    int64_t slotArray;   // segment-relative address of the slot array
    uint64_t serverBase; // address at which the server attached the area
};

enum RecordOffset : size_t {
    kRecShmid = 0,
    kRecAlertSet = 4,
    kRecAlertNum = 8,
    kRecLockSet = 12,
    kRecLockNum = 16,
    kRecBitmap = 24,
    kRecSlots = 32,
    kRecSlotArray = 40,
    kRecServerBase = 48,
};

// Area header at the start of the first segment.
constexpr uint16_t kMagic = 0xE0B7;
constexpr uint16_t kVersion = 3;
enum HeaderOffset : size_t {
    kHdrMagic = 0,
    kHdrVersion = 2,
    kHdrFurtherIds = 8,
    kHdrTotalLen = 520,
    kHdrSegSize = 524,
    kHdrLen = 528,
    // Written by this system's servers after the header: the semaphore that stays non-zero while the
    // area's listener lives, so that the last side to leave knows it may remove the area's semaphores.
    kHdrListenerSet = 528,
    kHdrListenerNum = 532,
    kHdrServerLen = 536,
};
constexpr size_t kMaxFurtherSegments = (kHdrTotalLen - kHdrFurtherIds) / 4;

// Client slot.
constexpr size_t kSlotLen = 696;
constexpr int kTableEntries = 10;
constexpr size_t kEntryLen = 24;
constexpr int kSendRingLen = 11;
constexpr int kRecvRingLen = 10;
enum SlotOffset : size_t {
    kSlotServerPid = 0,       // the server process that answered the connect (0 none)
    kSlotRecvTable = 8,
    kSlotSendTable = 248,
    kSlotWantSend = 488,
    kSlotFreedRecv = 492,
    kSlotRecvCount = 496,
    kSlotSendCount = 498,
    kSlotSendLowest = 500,
    kSlotCurRecv = 506,
    kSlotCurSend = 508,
    kSlotRecvRead = 512,
    kSlotSendSearch = 514,
    kSlotGeneration = 520,
    kSlotGivenBack = 522,
    kSlotSendSeq = 524,
    kSlotShmid = 528,
    kSlotOwnSet = 532,
    kSlotOwnNum = 536,
    kSlotServerSet = 540,
    kSlotServerNum = 544,
    kSlotLiveSet = 548,       // the semaphore that stays non-zero while the slot's server lives
    kSlotLiveNum = 552,
    kSlotAlertFlags = 560,
    kSlotAlertFlagsAt = 568,
    kSlotSendRing = 576,
    kSlotRecvRing = 620,
    kSlotState = 664,
    kSlotClientPid = 668,
    kSlotOobByte = 672,
    kSlotAccepted = 674,
    kSlotStats = 680,
    kSlotStatsAt = 688,
};
enum EntryOffset : size_t { kEntNumber = 0, kEntStatus = 4, kEntAddr = 8, kEntResolved = 16 };

// States of a slot (byte at kSlotState).
enum SlotState : uint8_t {
    kStConnected = 0,
    kStAccepted = 1,
    kStConnecting = 2,
    kStDisconnected = 5,
    kStServerClosed = 6,
    kStDisconnecting = 8,
    kStClaimed = 9,
    kStFinished = 10,
};
// Buffer status (table entries and buffer headers).
enum BufStatus : uint8_t { kBufFree = 0, kBufClient = 1, kBufGivenBack = 2, kBufDisconnect = 6 };
// Alert kinds, also the index of the alert-flag byte.
enum AlertKind { kAlertPosted = 0, kAlertAttention = 1, kAlertConnect = 2 };
constexpr size_t kAlertFlagsLen = 3;
constexpr size_t kStatsLen = 8;
constexpr uint16_t kAcceptedMark = 101;

// Message buffer: a header and the data.
constexpr size_t kBufHeaderLen = 20;
constexpr int32_t kBufDataLen = 1024;
constexpr size_t kBufLen = kBufHeaderLen + kBufDataLen;
enum BufOffset : size_t { kBufStatus = 4, kBufMark = 8, kBufSeq = 12, kBufLength = 16 };

template <typename T> T load(const unsigned char *base, size_t off)
{
    T v;
    memcpy(&v, base + off, sizeof v);
    return v;
}

template <typename T> void store(unsigned char *base, size_t off, T v) { memcpy(base + off, &v, sizeof v); }

// A single byte or naturally aligned word shared with the other process.
template <typename T> T loadShared(const unsigned char *base, size_t off)
{
    return __atomic_load_n(reinterpret_cast<const T *>(base + off), __ATOMIC_ACQUIRE);
}

template <typename T> void storeShared(unsigned char *base, size_t off, T v)
{
    __atomic_store_n(reinterpret_cast<T *>(base + off), v, __ATOMIC_RELEASE);
}

// Decodes area record bytes.
inline AreaRecord decodeRecord(const unsigned char *bytes)
{
    AreaRecord r;
    r.shmid = load<int32_t>(bytes, kRecShmid);
    r.alertSet = load<int32_t>(bytes, kRecAlertSet);
    r.alertNum = load<int32_t>(bytes, kRecAlertNum);
    r.lockSet = load<int32_t>(bytes, kRecLockSet);
    r.lockNum = load<int32_t>(bytes, kRecLockNum);
    r.bitmap = load<int64_t>(bytes, kRecBitmap);
    r.slots = load<int32_t>(bytes, kRecSlots);
    r.slotArray = load<int64_t>(bytes, kRecSlotArray);
    r.serverBase = load<uint64_t>(bytes, kRecServerBase);
    return r;
}

inline void encodeRecord(const AreaRecord &r, unsigned char *bytes)
{
    memset(bytes, 0, kRecordLen);
    store(bytes, kRecShmid, r.shmid);
    store(bytes, kRecAlertSet, r.alertSet);
    store(bytes, kRecAlertNum, r.alertNum);
    store(bytes, kRecLockSet, r.lockSet);
    store(bytes, kRecLockNum, r.lockNum);
    store(bytes, kRecBitmap, r.bitmap);
    store(bytes, kRecSlots, r.slots);
    store(bytes, kRecSlotArray, r.slotArray);
    store(bytes, kRecServerBase, r.serverBase);
}

// Whether [rel, rel + len) lies inside an area of total length total.
inline bool fits(int64_t rel, uint64_t len, uint64_t total)
{
    return rel >= 0 && static_cast<uint64_t>(rel) <= total && len <= total - static_cast<uint64_t>(rel);
}

// Whether a record's slot structures (bitmap, slot array) lie inside an area of total length total.
inline bool recordFits(const AreaRecord &r, uint64_t total)
{
    if (r.slots <= 0 || r.slots > 65536)
        return false;
    const uint64_t n = static_cast<uint64_t>(r.slots);
    return fits(r.bitmap, (n + 7) / 8, total) && fits(r.slotArray, n * kSlotLen, total);
}

// Whether the area header's length fields describe an area that can be attached: a total at least as
// long as the header, a positive segment size, and no more segments than the header can list.
inline bool headerSane(uint32_t total, uint32_t segsize)
{
    if (total < kHdrLen || segsize < kHdrLen)
        return false;
    return (total + static_cast<uint64_t>(segsize) - 1) / segsize <= kMaxFurtherSegments + 1;
}

} // namespace tsn::asf::shm

#endif // ASF_NET_SHMLAYOUT_H
