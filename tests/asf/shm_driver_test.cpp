// Tests of the shared-memory driver's readers and its listening side without a client: the address
// text, the message file's checks, attaching an area by its header, the receive ring against what a
// server may write, and a listener that publishes its area 0600 over a planted link and removes its
// semaphores when it closes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "asf.h"
#include "asf/net/shmdriver.h"
#include "oslib/control/ostcb.h"
#include "asf/net/shminternal.h"
#include "local_dir_fixture.h"
#include "tcp_fixture.h"

namespace {

using namespace tsn::asf::shm;

// Gives the tests raw segments with a chosen header and removes them at the end, so a failed
// assertion does not leave any behind in the system.
class SharedMemoryDriver : public asftest::LocalDirTest {
protected:
    void TearDown() override
    {
        asftest::LocalDirTest::TearDown();
        // IPC_RMID marks the segment for removal; the system drops it once the last process has
        // detached, so the order of removing and detaching does not matter.
        for (int id : segments_)
            shmctl(id, IPC_RMID, nullptr);
    }

    // A segment of size bytes holding header bytes at its start.
    int segment(size_t size, const std::vector<unsigned char> &header)
    {
        // IPC_PRIVATE makes a new segment for each call, filled with zeros by the system, so the
        // bytes behind the header read as zero. The header has to be no longer than size.
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        EXPECT_GE(id, 0);
        segments_.push_back(id);
        void *base = shmat(id, nullptr, 0);
        std::memcpy(base, header.data(), header.size());
        // The helper detaches at once, so that the attach count a test reads later shows just what
        // the driver did.
        shmdt(base);
        return id;
    }

    // total is the length the area claims for itself and segsize the length it claims for its
    // segment; tests pass a false total to see it refused.
    static std::vector<unsigned char> header(uint16_t magic, uint16_t version, uint32_t total, uint32_t segsize)
    {
        std::vector<unsigned char> h(kHdrLen, 0);
        store<uint16_t>(h.data(), kHdrMagic, magic);
        store<uint16_t>(h.data(), kHdrVersion, version);
        store<int32_t>(h.data(), kHdrFurtherIds, -1);
        store<uint32_t>(h.data(), kHdrTotalLen, total);
        store<uint32_t>(h.data(), kHdrSegSize, segsize);
        return h;
    }

    std::vector<int> segments_;
};

// The endpoint record is made zeroed apart from its descriptor word, and freed with the private buffer
// that a client takes when the segment has no send buffer free (the leak check sees one that stays).
TEST(SharedMemoryEndpoint, RecordIsMadeWithItsDescriptorWordAndFreedWithItsBuffer)
{
    void *record = nullptr;
    ASSERT_EQ(netscb_alloc(&record), 0);
    ASSERT_NE(record, nullptr);
    auto *ep = static_cast<Endpoint *>(record);
    EXPECT_EQ(ep->descriptor, 17);
    EXPECT_EQ(ep->slot, nullptr);
    EXPECT_EQ(ep->sendRing, 0);
    EXPECT_EQ(ep->fallback, nullptr);
    EXPECT_EQ(ep->area.base, nullptr);
    // Ownership passes to the record: netscb_cleanup frees this buffer, so the test must not. It
    // comes from malloc to match that.
    ep->fallback = static_cast<char *>(malloc(kBufDataLen));
    EXPECT_EQ(netscb_cleanup(record), 0);

    // Without a place to store the record the allocation fails, whereas cleaning up a null record
    // is a success that does nothing.
    EXPECT_EQ(netscb_alloc(nullptr), -1);
    EXPECT_EQ(netscb_cleanup(nullptr), 0);
}

TEST_F(SharedMemoryDriver, AddressTextKeepsTheServiceAndRefusesWhatNamesNoFileOfTheFolder)
{
    // Together with the folder, 200 characters cannot fit into the 100 bytes that the path call
    // below is allowed to fill, which has to give an error, not a shortened path.
    const std::string longService(200, 's');
    const struct {
        const char *text;
        // This is the code expected in asfcode; the call itself returns just 0 or -1.
        int32_t rc;
        std::string service;
    } cases[] = {
        {"anyhost|shmsvc|ipcshm", 0, "shmsvc"},
        {"|shmsvc|ipcshm", 0, "shmsvc"}, // the host plays no part
        {"h||ipcshm", -25591, ""},
        {"h", -25591, ""},
        {"h|../x|ipcshm", -25591, ""},
        {"h|..|ipcshm", -25591, ""},
    };
    for (const auto &c : cases) {
        // A fresh status for each case keeps the code of an earlier failure from showing up in a
        // later success.
        svcexec st{};
        tladdr addr{};
        EXPECT_EQ(shmcons2tladdr(c.text, &addr, &st, nullptr), c.rc ? -1 : 0) << c.text;
        EXPECT_EQ(st.asfcode, c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(std::string(addr.service), c.service) << c.text;
        }
    }
    svcexec st{};
    EXPECT_EQ(shmcons2tladdr(nullptr, nullptr, &st, nullptr), -1);
    EXPECT_EQ(st.asfcode, -25591);
    char path[TL_ADDRTEXTLEN];
    // The current path lies in the test's folder and the old one in /tmp, with the same file name
    // in both.
    EXPECT_EQ(net_sm_make_path("shmsvc", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), dir_ + "/.tes.shmsvc");
    EXPECT_EQ(old_net_sm_make_path("shmsvc", path, sizeof path), 0);
    EXPECT_EQ(std::string(path), "/tmp/.tes.shmsvc");
    EXPECT_EQ(net_sm_make_path(longService.c_str(), path, 100), -1);

    // The local end's address text, and attributes: no descriptors to give.
    tlconinfo *info = nullptr;
    // With no connection given, the text is made from this machine's name with an empty service,
    // hence the two bars next to each other.
    ASSERT_EQ(shmtladdr2cons(nullptr, &info, nullptr, &st), 0);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->addr, nullptr);
    char node[256];
    ASSERT_EQ(rhostname(node, sizeof node), 0);
    EXPECT_EQ(std::string(info->addr->text), std::string(node) + "||ipcshm");
    // The address is an allocation of its own and has to be freed before the info that points to
    // it.
    meFree(1, info->addr);
    meFree(1, info);
    // The array starts with values other than -1, so finding -1 afterwards proves that attrshm
    // wrote both places.
    int32_t fds[2] = {5, 6};
    tlattr attr{3, fds};
    EXPECT_EQ(attrshm(nullptr, &attr, &st), 0);
    EXPECT_EQ(fds[0], -1);
    EXPECT_EQ(fds[1], -1);

    // An interrupt without a connected endpoint fails as a connection that cannot be set up.
    char byte = 'B';
    rscbufctl oob{};
    oob.p = oob.buff = &byte;
    oob.size = oob.lbuff = 1;
    // A zeroed context has no endpoint in its scb, and soobshm has to report that as an error
    // instead of using it.
    netctx unconnected{};
    svcexec failed{};
    EXPECT_EQ(soobshm(&unconnected, &oob, &failed), -1);
    EXPECT_EQ(failed.asfcode, -25588);
}

TEST_F(SharedMemoryDriver, MessageFileIsReadOnlyWhenItIsThisUsersPlainFileWithWholeRecords)
{
    // Writes a file and returns its path. The stream is a temporary that closes at the end of its
    // statement, so the bytes are in the file before the mode changes. chmod sets the exact mode,
    // which creating the file could not do because of the umask.
    auto write = [&](const std::string &name, const std::vector<unsigned char> &bytes, mode_t mode) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        chmod(path.c_str(), mode);
        return path;
    };
    // There is room for the count and two records, but just the first is filled in; the second
    // stays zero to serve as a record that names no area.
    std::vector<unsigned char> good(kFileCountLen + 2 * kRecordLen, 0);
    store<int32_t>(good.data(), 0, 2);
    AreaRecord rec{7, 1, 0, 1, 1, 536, 16, 544, 0x1000};
    encodeRecord(rec, good.data() + kFileCountLen);
    const std::string path = write("good", good, 0600);

    int fd = openMessageFile(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(readRecordCount(fd), 2);
    AreaRecord got{};
    EXPECT_EQ(readRecord(fd, 0, got), 0);
    EXPECT_EQ(got.shmid, 7);
    EXPECT_EQ(got.slotArray, 544);
    EXPECT_EQ(readRecord(fd, 1, got), -1) << "a record of zeros names no area";
    // Valid indexes for two records are 0 and 1, so 2 lies behind the last byte.
    EXPECT_EQ(readRecord(fd, 2, got), -1) << "past the end of the file";
    close(fd);

    const struct {
        int32_t count;
        int32_t expected;
    } counts[] = {{0, -1}, {-3, -1}, {kMaxRecords + 1, -1}, {kMaxRecords, kMaxRecords}};
    // These files hold nothing but the 4-byte count. That kMaxRecords still succeeds shows that
    // readRecordCount checks the range and leaves missing records for readRecord to find.
    for (const auto &c : counts) {
        std::vector<unsigned char> bytes(4);
        store<int32_t>(bytes.data(), 0, c.count);
        fd = openMessageFile(write("count", bytes, 0600).c_str());
        EXPECT_EQ(readRecordCount(fd), c.expected) << c.count;
        close(fd);
    }
    // Two bytes are fewer than the four of the count, so a short read must fail and not give a
    // partly filled number.
    fd = openMessageFile(write("short", {1, 0}, 0600).c_str());
    EXPECT_EQ(readRecordCount(fd), -1);
    close(fd);

    // The content is the same as in the file accepted above; 0622 adds write permission for group
    // and others, and that alone makes it refused.
    EXPECT_EQ(openMessageFile(write("shared", good, 0622).c_str()), -1) << "writable by others";
    ASSERT_EQ(symlink(path.c_str(), (dir_ + "/link").c_str()), 0);
    EXPECT_EQ(openMessageFile((dir_ + "/link").c_str()), -1) << "a link is not followed";
    EXPECT_EQ(openMessageFile(dir_.c_str()), -1) << "a folder";
}

TEST_F(SharedMemoryDriver, AreaIsAttachedOnlyWithItsMagicVersionAndALengthWithinTheSegment)
{
    // The segment is larger than the 6000 bytes the good header claims, which lets the checks
    // below tell the area's length from the segment's.
    const size_t size = 8192;
    const struct {
        std::vector<unsigned char> hdr;
        int32_t rc;
    } cases[] = {
        {header(kMagic, kVersion, 6000, size), 0},
        {header(0xBEEF, kVersion, 6000, size), -1},
        {header(kMagic, 2, 6000, size), -1},
        {header(kMagic, kVersion, 100000, size), -1}, // longer than the segment
        {header(kMagic, kVersion, 100, size), -1},    // shorter than its own header
    };
    for (const auto &c : cases) {
        const int id = segment(size, c.hdr);
        EXPECT_EQ(net_sm_attachseg(id, nullptr), c.rc);
        if (c.rc == 0) {
            void *p = nullptr;
            // Offsets run from 0 up to and including the total: 6000 is accepted, 6001 is not,
            // although the segment goes on to 8192.
            EXPECT_EQ(net_sm_find_addr(id, 6000, &p), 0);
            EXPECT_EQ(net_sm_find_addr(id, 6001, &p), -1);
            EXPECT_EQ(net_sm_find_addr(id, -1, &p), -1);
            const Area area = attachedArea(id);
            EXPECT_EQ(area.total, 6000u);
            // Offset 5980 plus 21 bytes ends at 6001, one past the area, so no pointer is given;
            // the start alone would have been within it.
            EXPECT_EQ(at(area, 6000 - 20, 21), nullptr) << "a buffer running past the end";
        }
        // Detaching succeeds also when the area was refused and there is nothing left attached.
        EXPECT_EQ(net_sm_detachsegs(), 0);
        struct shmid_ds ds {};
        // The attach count comes from the system, so it would show an attachment that the driver
        // had forgotten about after refusing the area.
        ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_nattch, 0u) << "a refused area is detached";
    }
}

TEST_F(SharedMemoryDriver, ReceiveRingHandsOutOnlyBuffersWithinTheArea)
{
    // The area is a single slot with one buffer right behind it, so kSlotLen is the buffer's
    // offset and the buffer ends exactly where the area does.
    std::vector<unsigned char> area(kSlotLen + kBufLen, 0);
    unsigned char *slot = area.data();
    // Sets up the whole area anew for a case: posted goes into the first place of the ring, rel is
    // the address in table entry 3, length goes into the buffer's header, and count is the number
    // of receive buffers the slot claims.
    auto fresh = [&](int32_t posted, int64_t rel, int32_t length, int16_t count) {
        std::fill(area.begin(), area.end(), 0);
        store<int16_t>(slot, kSlotRecvCount, count);
        // -1 marks a free place in the ring. The zeros from the fill would read as buffer index 0
        // posted in every place.
        for (int k = 0; k < kRecvRingLen; ++k)
            store<int32_t>(slot, kSlotRecvRing + 4 * static_cast<size_t>(k), -1);
        store<int32_t>(slot, kSlotRecvRing, posted);
        store<int64_t>(slot, kSlotRecvTable + kEntryLen * 3 + kEntAddr, rel);
        store<int32_t>(slot + kSlotLen, kBufLength, length);
    };
    // With a valid posting the path is ring place 0, index 3, table entry 3, offset kSlotLen. Each
    // failing case breaks one step of it: index 3 with a count of 2 is out of range, and offset
    // kSlotLen + 1 pushes the buffer's end one byte past the area.
    const struct {
        const char *what;
        int32_t posted;
        int64_t rel;
        int32_t length;
        int16_t count;
        int32_t rc;
    } cases[] = {
        {"a posted buffer", 3, kSlotLen, 5, 10, 0},
        {"nothing posted", -1, kSlotLen, 5, 10, -99},
        {"an index past the receive count", 12, kSlotLen, 5, 10, -1},
        {"an index past a smaller count", 3, kSlotLen, 5, 2, -1},
        {"a length over the buffer", 3, kSlotLen, kBufDataLen + 1, 10, -1},
        {"a negative length", 3, kSlotLen, -4, 10, -1},
        {"a buffer past the area", 3, kSlotLen + 1, 5, 10, -1},
        {"a far offset", 3, int64_t(1) << 40, 5, 10, -1},
        {"a negative offset", 3, -8, 5, 10, -1},
    };
    for (const auto &c : cases) {
        fresh(c.posted, c.rel, c.length, c.count);
        Endpoint ep;
        ep.area = Area{area.data(), area.size()};
        ep.slot = slot;
        int32_t index = -1;
        char *data = nullptr;
        int32_t length = -1;
        // An empty ring gives -99, which the caller can wait on, while an entry that fails a check
        // gives -1.
        EXPECT_EQ(takeReceived(ep, index, data, length), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(index, 3);
            EXPECT_EQ(length, 5);
            EXPECT_EQ(data, reinterpret_cast<char *>(area.data() + kSlotLen + kBufHeaderLen));
            // Taking the entry writes -1 back into the ring and moves the read counter from 0 to
            // 1, so the same message cannot be handed out twice.
            EXPECT_EQ(load<int32_t>(slot, kSlotRecvRing), -1) << "the entry is taken";
            EXPECT_EQ(load<int16_t>(slot, kSlotRecvRead), 1);
        }
    }
}

// The server's side fills a receive buffer that the slot's table names: a table entry that the client
// overwrote with an address outside the area ends the connection instead of a write outside the segment.
TEST_F(SharedMemoryDriver, ServerSendsOnlyIntoReceiveBuffersWithinTheArea)
{
    // As in the receive test, one slot is followed by one buffer that ends with the area, so
    // moving its offset by a single byte is already too far.
    std::vector<unsigned char> area(kSlotLen + kBufLen, 0);
    unsigned char *slot = area.data();
    const struct {
        const char *what;
        int64_t rel;
        int32_t rc;
    } cases[] = {
        {"a buffer in the area", kSlotLen, 0},
        {"a buffer running past the area", kSlotLen + 1, -25582},
        {"a far offset", int64_t(1) << 40, -25582},
        {"a negative offset", -8, -25582},
    };
    for (const auto &c : cases) {
        std::fill(area.begin(), area.end(), 0);
        store<int16_t>(slot, kSlotRecvCount, kTableEntries);
        for (int k = 0; k < kRecvRingLen; ++k)
            store<int32_t>(slot, kSlotRecvRing + 4 * static_cast<size_t>(k), -1);
        // Every entry is first marked as the client's and then entry 0 alone as free, so that
        // sendshm has to choose entry 0, whose address is the one under test.
        for (int k = 0; k < kTableEntries; ++k)
            store<uint8_t>(slot, kSlotRecvTable + kEntryLen * static_cast<size_t>(k) + kEntStatus, kBufClient);
        store<uint8_t>(slot, size_t{kSlotRecvTable} + kEntStatus, kBufFree);
        store<int64_t>(slot, size_t{kSlotRecvTable} + kEntAddr, c.rel);
        store<int64_t>(slot, kSlotAlertFlags, -1);
        store<int32_t>(slot, kSlotOwnSet, -1); // no semaphore to wake
        store<uint8_t>(slot, kSlotState, kStConnected);
        Endpoint ep;
        ep.area = Area{area.data(), area.size()};
        ep.slot = slot;
        // This makes the endpoint the server's side of the slot, the side that writes into receive
        // buffers.
        ep.accepted = true;
        netctx nc{};
        nc.scb = &ep;
        std::string bytes = "reply";
        // The buffer has 64 bytes more than the message: size is 5 and the capacity 69, so sending
        // must go by size.
        std::string storage = bytes + std::string(64, '\0');
        rscbufctl buf{storage.data(), 5, 0, nullptr, storage.data(), static_cast<int32_t>(storage.size()), 0};
        svcexec st{};
        EXPECT_EQ(sendshm(&nc, &buf, &st), c.rc ? -1 : 0) << c.what;
        EXPECT_EQ(st.asfcode, c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(area.data() + kSlotLen + kBufHeaderLen), 5), "reply");
            EXPECT_EQ(load<int32_t>(area.data() + kSlotLen, kBufLength), 5);
            // Ring place 0 held -1 before; the 0 is the index of the table entry that was filled.
            // In the failing cases the send ends with -25582, the same code a receive gives once
            // the other side has disconnected.
            EXPECT_EQ(load<int32_t>(slot, kSlotRecvRing), 0) << "posted on the receive ring";
        }
    }
}

TEST_F(SharedMemoryDriver, ListenerPublishesItsAreaOverAPlantedLinkAndRemovesItsSemaphoresWhenItCloses)
{
    const std::string target = dir_ + "/target";
    // The content is read again after listening, to see whether anything was written through the
    // link.
    std::ofstream(target) << "keep";
    const std::string path = dir_ + "/.tes.lsvc";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    netctx nc{};
    nc.protoid = TL_PROTO_SHM;
    tlconarg args{1, "localhost|lsvc|ipcshm", nullptr};
    svcexec st{};
    ASSERT_EQ(lisnshm(&nc, &args, 0, &st), 0) << st.asfcode << "/" << st.oserr;

    struct stat info {};
    // lstat looks at the name itself. stat would follow a link left in place and report a regular
    // file either way.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string kept;
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep") << "the link's target is untouched";

    const int fd = openMessageFile(path.c_str());
    ASSERT_GE(fd, 0);
    AreaRecord rec{};
    ASSERT_EQ(readRecordCount(fd), 1);
    ASSERT_EQ(readRecord(fd, 0, rec), 0);
    close(fd);
    // Attaching here is needed to reach the slots' semaphore id, which is kept in the area and not
    // in the file's record.
    ASSERT_EQ(net_sm_attachseg(rec.shmid, nullptr), 0);
    const Area area = attachedArea(rec.shmid);
    EXPECT_TRUE(recordFits(rec, area.total));
    // The id is copied out while the area is attached, since the pointer is invalid after
    // net_sm_detachsegs.
    const int32_t slotSems = load<int32_t>(area.base + rec.slotArray, kSlotOwnSet);
    // The test lets go of the segment before the listener closes; an attachment kept here would
    // keep the segment alive and make the IPC_STAT check below fail.
    EXPECT_EQ(net_sm_detachsegs(), 0);
    // GETVAL serves as a test for existence: a value of 0 or more means that the set is there, -1
    // that it is gone.
    EXPECT_GE(semctl(rec.lockSet, 0, GETVAL), 0);

    EXPECT_EQ(discshm(&nc, TL_DISC_LISTENER, &st), 0);
    EXPECT_EQ(semctl(rec.lockSet, 0, GETVAL), -1) << "the area's semaphores are removed";
    EXPECT_EQ(semctl(slotSems, 0, GETVAL), -1) << "the slots' semaphores are removed";
    struct shmid_ds ds {};
    EXPECT_EQ(shmctl(rec.shmid, IPC_STAT, &ds), -1) << "the segment is gone with its last process";
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "the message file is removed";
}

// Semaphore sets cannot be marked for removal like the segment: a listener killed outright, with no
// client connected, leaves its sets to the process it forked to watch for its end.
TEST_F(SharedMemoryDriver, SemaphoresOfAListenerKilledWithNoClientAreRemoved)
{
    // The listener runs in a child process because the test kills it with SIGKILL, which gives it
    // no chance to clean up.
    const pid_t listener = asftest::forkHolder([] {
        netctx nc{};
        nc.protoid = TL_PROTO_SHM;
        tlconarg args{1, "localhost|ksvc|ipcshm", nullptr};
        svcexec st{};
        return lisnshm(&nc, &args, 0, &st) == 0;
    });
    ASSERT_GT(listener, 0);

    // Everything needed to find the semaphores is read while the listener is alive.
    const int fd = openMessageFile((dir_ + "/.tes.ksvc").c_str());
    ASSERT_GE(fd, 0);
    AreaRecord rec{};
    ASSERT_EQ(readRecord(fd, 0, rec), 0);
    close(fd);
    ASSERT_EQ(net_sm_attachseg(rec.shmid, nullptr), 0);
    const int32_t slotSems = load<int32_t>(attachedArea(rec.shmid).base + rec.slotArray, kSlotOwnSet);
    // The test must not stay attached, or it would itself be a process still using the segment
    // after the listener's end.
    EXPECT_EQ(net_sm_detachsegs(), 0);
    // Both sets have to exist before the kill; otherwise finding them gone afterwards would prove
    // nothing.
    ASSERT_GE(semctl(rec.lockSet, 0, GETVAL), 0);
    ASSERT_GE(semctl(slotSems, 0, GETVAL), 0);

    ASSERT_EQ(kill(listener, SIGKILL), 0);
    // Once waitpid returns, the listener has ended and its attachment is gone, so what follows
    // does not race with its exit.
    ASSERT_EQ(waitpid(listener, nullptr, 0), listener);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Another process removes the sets at a time of its own, so this looks every 20 milliseconds
    // for up to 10 seconds. When time runs out the loop just ends and the checks below report the
    // failure.
    while ((semctl(rec.lockSet, 0, GETVAL) != -1 || semctl(slotSems, 0, GETVAL) != -1) &&
           std::chrono::steady_clock::now() < deadline)
        usleep(20000);
    EXPECT_EQ(semctl(rec.lockSet, 0, GETVAL), -1) << "the area's semaphores are removed";
    EXPECT_EQ(semctl(slotSems, 0, GETVAL), -1) << "the slots' semaphores are removed";
    struct shmid_ds ds {};
    EXPECT_EQ(shmctl(rec.shmid, IPC_STAT, &ds), -1) << "the segment is gone with its last process";
}

} // namespace

namespace {

// Sends bytes through the association's send buffer (a buffer of the segment on the client's side).
bool sendThroughSlot(TestAssoc &side, const std::string &bytes)
{
    rscbufctl *buf = nullptr;
    // bufGet sets size to the room in the buffer, so a message that is too long is refused before
    // anything is copied.
    if (bufGet(side.assoc, ASF_BUF_SEND, &buf) != 0 || !buf || buf->size < static_cast<int32_t>(bytes.size()))
        return false;
    memcpy(buf->p, bytes.data(), bytes.size());
    // From here size means the length of the message, no longer the room in the buffer.
    buf->size = static_cast<int32_t>(bytes.size());
    return tlSend(&side.st, buf) == 0;
}

// The next message received into the association's receive buffer, or "!" and the error.
std::string receiveFromSlot(TestAssoc &side)
{
    rscbufctl *buf = nullptr;
    if (tlRecv(&side.st, &buf) != 0)
        return "!" + std::to_string(side.st.asfcode);
    // The bytes are copied out before bufReg puts the buffer back into the receive slot, where a
    // later receive may use it again.
    std::string got(buf->p, static_cast<size_t>(buf->size));
    bufReg(side.assoc, ASF_BUF_RECV, buf);
    return got;
}

// The client disconnects, and the server answers once its receive sees it: what that receive gave.
std::string disconnect(LocalConnection &c)
{
    std::string seen;
    // The client's tlDiscon waits for the server's answer, so the two sides need separate threads.
    // seen may be read only after join.
    std::thread server([&] {
        seen = receiveFromSlot(c.accepted);
        tlDiscon(&c.accepted.st, 0);
    });
    EXPECT_EQ(tlDiscon(&c.requester.st, 0), 0);
    server.join();
    return seen;
}

// A client connects to a listener of the same process, exchanges messages both ways, may not open a
// second connection while the first is open, and disconnects through the handshake.
TEST_F(SharedMemoryDriver, ClientConnectsOnceExchangesMessagesAndDisconnects)
{
    LocalConnection c("localhost|csvc|ipcshm");
    ASSERT_TRUE(c.established);

    {
        // The refused association ends with this block, before the first connection is used; the
        // exchange below then also shows that the refusal did not harm it.
        TestAssoc second(ASF_ROLE_REQUESTER);
        tlconarg args{1, "localhost|csvc|ipcshm", nullptr};
        EXPECT_EQ(tlConnect(&second.st, &args), -1);
        EXPECT_EQ(second.st.asfcode, -27000);
    }

    ASSERT_TRUE(sendThroughSlot(c.requester, "request"));
    EXPECT_EQ(receiveFromSlot(c.accepted), "request");
    std::string reply = "reply";
    // The server sends from ordinary memory of the caller, while the client's messages are built
    // in a buffer of the segment. The string has to live until the send is done.
    rscbufctl out = callerBuffer(reply, reply.size());
    ASSERT_EQ(tlSend(&c.accepted.st, &out), 0) << c.accepted.st.asfcode;
    EXPECT_EQ(receiveFromSlot(c.requester), "reply");
    // With timeout 0 an empty ring gives ASF_AGAIN at once; with -1 this receive would block, as
    // no message is on its way.
    c.requester.st.timeout = 0;
    EXPECT_EQ(receiveFromSlot(c.requester), "!" + std::to_string(ASF_AGAIN)) << "an empty ring does not wait";
    c.requester.st.timeout = -1;

    // -25582 is what the server's receive reports when the client has disconnected.
    EXPECT_EQ(disconnect(c), "!-25582");
}

// The client's interrupt: the byte goes into the slot with an attention alert, the buffer back to the
// expedited send slot; the server's next receive takes the byte into its expedited receive slot, whether a
// message follows or not.
TEST_F(SharedMemoryDriver, InterruptReachesTheServerBeforeItsNextMessage)
{
    LocalConnection c("localhost|isvc|ipcshm");
    ASSERT_TRUE(c.established);

    rscbufctl *xsend = nullptr;
    ASSERT_EQ(sendInterrupt(c.requester, 'B', &xsend), 0) << c.requester.st.asfcode;
    // The buffer is back in its slot after the send, so the next interrupt can use it again.
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_XSEND], xsend);
    // No message follows this interrupt, so the receive must not wait: it ends with ASF_AGAIN and
    // still has taken the byte into ctx[1].
    c.accepted.st.timeout = 0;
    EXPECT_EQ(receiveFromSlot(c.accepted), "!" + std::to_string(ASF_AGAIN));
    EXPECT_EQ(c.accepted.ctx[1], 'B');

    // Cleared so that the next check sees a newly delivered byte and not the one left from before.
    c.accepted.ctx[1] = 0;
    c.accepted.st.timeout = -1;
    ASSERT_EQ(sendInterrupt(c.requester, 'C'), 0);
    ASSERT_TRUE(sendThroughSlot(c.requester, "after"));
    EXPECT_EQ(receiveFromSlot(c.accepted), "after");
    EXPECT_EQ(c.accepted.ctx[1], 'C');
    // Cleared once more: the receive of "plain" has to leave the 0 alone, which it would not if
    // the alert for 'C' were still set.
    c.accepted.ctx[1] = 0;
    ASSERT_TRUE(sendThroughSlot(c.requester, "plain"));
    EXPECT_EQ(receiveFromSlot(c.accepted), "plain");
    EXPECT_EQ(c.accepted.ctx[1], 0) << "an interrupt is taken once";
    EXPECT_EQ(disconnect(c), "!-25582");
}

} // namespace
