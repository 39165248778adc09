/*
 * What the two sides of the shared-memory driver share: an attached area seen as a base and a length
 * (every segment-relative address goes through `at`, which refuses what does not fit), the semaphore
 * operations, the message file, and the end of a slot and of an area.
 */
#ifndef ASF_NET_SHMINTERNAL_H
#define ASF_NET_SHMINTERNAL_H

#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "asf/net/shmlayout.h"
#include "asf/tl/transport.h"

namespace tsn::asf::shm {

// An attached area: its first byte and its length (the limit of segment-relative addresses).
struct Area {
    unsigned char *base = nullptr;
    uint64_t total = 0;
};

// The address of [rel, rel + len) in the area, or null when it does not fit.
inline unsigned char *at(const Area &area, int64_t rel, uint64_t len)
{
    return area.base && fits(rel, len, area.total) ? area.base + rel : nullptr;
}

// The endpoint record of a connection, on either side (the driver's `netscb`), made by netscb_alloc and
// freed by netscb_cleanup.
struct Endpoint {
    int32_t descriptor = 0;     // a shared-memory connection has no system descriptor; the record keeps the
                                // fixed word netscb_alloc gives it
    Area area;
    unsigned char *slot = nullptr;
    int32_t slotIndex = -1;
    int32_t sendRing = 0;       // client: next send-ring entry; server: next one to read
    int32_t recvRing = 0;       // server: next receive-ring entry to fill
    char *fallback = nullptr;   // client: the private buffer that stands in when the segment has none
    int32_t lockSet = -1, lockNum = -1;
    int32_t liveSet = -1, liveNum = -1; // the semaphore that shows the area's listener alive
    int32_t slotSet = -1;       // the semaphore set of the slots
    int64_t bitmap = 0;         // the area's free-slot bitmap and slot count
    int32_t slots = 0;
    pid_t server = 0;           // the server process that accepted the slot
    bool accepted = false;      // the server's side of a connection
    bool gone = false;          // the other side has left
    std::string service;
};

// The area of an id in the client's table of attached areas (empty when it is not attached).
Area attachedArea(int32_t id);

// Semaphores. Each retries while interrupted; 0 or -1 with errno.
int semAdd(int32_t set, int32_t num, int delta, bool undo);
// Waits until the semaphore can be decreased by one, at most ms milliseconds (-1: no limit): 0, 1 when
// the time passed, or -1 with errno.
int semTake(int32_t set, int32_t num, int ms);
int semSet(int32_t set, int32_t num, int value);
// Whether the semaphore that shows a process alive says it still is: a missing or removed set, or a
// value of zero, says it is gone; a set of -1 (none named) says nothing.
bool semAlive(int32_t set, int32_t num);

// The slot's server is there: its liveness semaphore (slot offsets 548, 552).
bool serverAlive(const unsigned char *slot);

// The folder of the message files (and of the stream pipes).
std::string localFolder();

// Reads area record index of the message file open on fd: 0, -1 when the file is short or the record
// names no usable area. The count comes first: readRecordCount gives it, or -1 when it cannot be read or
// is not between 1 and kMaxRecords.
int32_t readRecordCount(int fd);
int32_t readRecord(int fd, int32_t index, AreaRecord &out);
// Opens a message file for reading: a regular file, not a link, owned by this user or by root and
// writable by no one else; -1 otherwise.
int openMessageFile(const char *path);

// The client's receive step: takes the next posted buffer of the receive ring, checked against the area.
// 0 with the buffer's data and length; -99 when nothing is posted; -1 when the ring or the buffer header
// holds what the server may not write.
int32_t takeReceived(Endpoint &ep, int32_t &index, char *&data, int32_t &length);

// Gives a slot whose connection has ended back to its area, under the area's lock, when expected is still
// the server recorded in it; then, when the area's listener is gone and no slot is taken any more,
// removes the area's semaphores.
void finishSlot(const Endpoint &ep, pid_t expected);

} // namespace tsn::asf::shm

namespace tsn::asf::shm {

// The server's side of the driver operations (shmserver.cpp).
int32_t serverListen(netctx *nc, const std::string &service, svcexec *st);
int32_t serverAccept(netctx *listener, alCS *assoc, tlconinfo **info, svcexec *st);
int32_t serverSend(netctx *nc, rscbufctl *buf, svcexec *st);
int32_t serverRecv(netctx *nc, rscbufctl **bufp, svcexec *st);
int32_t serverDisc(netctx *nc, int32_t kind, svcexec *st);

} // namespace tsn::asf::shm

#endif // ASF_NET_SHMINTERNAL_H
