// Fuzz target for what the shared-memory client reads from outside: the message file's count and area
// records, and the receive ring and buffer headers a server writes into the slot. A record is read or
// refused; a posted buffer is handed out only when it lies wholly inside the area. The server's side reads
// the slot as a client wrote it and copies only between its own buffer and buffers inside the area.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
#include <vector>

#include "asf.h"
#include "asf/net/shmdriver.h"
#include "asf/net/shminternal.h"

using namespace tsn::asf::shm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int fileFd = [] {
        char path[] = "/tmp/tsn-fuzz-shm-XXXXXX";
        const int fd = mkstemp(path);
        unlink(path);
        return fd;
    }();
    if (size < 2 || fileFd < 0)
        return 0;
    const size_t fileLen = std::min<size_t>(size - 2, static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8);
    const uint8_t *file = data + 2;
    const uint8_t *image = file + fileLen;
    const size_t imageLen = size - 2 - fileLen;

    // The message file.
    if (ftruncate(fileFd, 0) == 0 && pwrite(fileFd, file, fileLen, 0) == static_cast<ssize_t>(fileLen)) {
        const int32_t n = readRecordCount(fileFd);
        if (n != -1 && (n < 1 || n > kMaxRecords))
            abort();
        for (int32_t r = 0; r < std::min(n, 8); ++r) {
            AreaRecord rec{};
            if (readRecord(fileFd, r, rec) == 0 && (rec.slots <= 0 || rec.shmid < 0))
                abort();
            (void)recordFits(rec, imageLen);
        }
    }

    // The slot at the start of an area made of the rest of the input (at least a slot long).
    std::vector<unsigned char> area(std::max(imageLen, kSlotLen));
    memcpy(area.data(), image, imageLen);
    Endpoint ep;
    ep.area = Area{area.data(), area.size()};
    ep.slot = area.data();
    for (int i = 0; i < 12; ++i) {
        int32_t index = -1;
        char *got = nullptr;
        int32_t length = -1;
        const int32_t rc = takeReceived(ep, index, got, length);
        if (rc != 0)
            break;
        const auto *p = reinterpret_cast<unsigned char *>(got);
        if (index < 0 || index >= kTableEntries || length < 0 || length > kBufDataLen || p < area.data() ||
            p + length > area.data() + area.size())
            abort();
        volatile unsigned char sink = length > 0 ? p[length - 1] : 0;
        (void)sink;
    }

    // The server's side over the same slot as a client wrote it: the send ring and send buffers it reads,
    // the receive table it fills. Neither waits (the slot names no semaphore that exists).
    memcpy(area.data(), image, imageLen);
    std::fill(area.begin() + static_cast<std::ptrdiff_t>(imageLen), area.end(), 0);
    store<int32_t>(area.data(), kSlotOwnSet, -1);
    Endpoint server;
    server.area = Area{area.data(), area.size()};
    server.slot = area.data();
    server.accepted = true;
    netctx nc{};
    nc.scb = &server;
    std::vector<char> storage(kBufDataLen, 'r');
    rscbufctl buf{storage.data(), 0, -1, nullptr, storage.data(), kBufDataLen, 0};
    rscbufctl *got = &buf;
    svcexec st{};
    st.timeout = 0;
    if (recvshm(&nc, &got, &st) == 0 && (buf.size < 0 || buf.size > kBufDataLen || buf.p != storage.data()))
        abort();
    buf = rscbufctl{storage.data(), 16, -1, nullptr, storage.data(), kBufDataLen, 0};
    (void)sendshm(&nc, &buf, &st);
    return 0;
}
