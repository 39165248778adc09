// The session header in memory: writing it in front of a buffer's data, parsing it when it comes in
// pieces, and recognising the replies of servers too old for it.
#include <gtest/gtest.h>

#include <string>

#include "session_fixture.h"

namespace {

// Describes bytes without copying them, so the string must outlive the result and keep its size.
// The offset is the room left in front of the data: 11 bytes with offset 6 give a size of 5.
rscbufctl over(std::string &bytes, size_t offset = 0)
{
    rscbufctl b{};
    b.buff = bytes.data();
    b.lbuff = static_cast<int32_t>(bytes.size());
    b.p = bytes.data() + offset;
    b.size = static_cast<int32_t>(bytes.size() - offset);
    return b;
}

TEST(SessionHeader, WrittenInFrontOfTheData)
{
    std::string storage = std::string(6, '\0') + "hello";
    rscbufctl b = over(storage, 6);
    slpci pci{};
    // The length includes the header: 6 + 5 = 11.
    pci.length = 11;
    pci.kind = SL_KIND_DATA;
    pci.mux = 3;
    pci.word = 0x1234;
    // Mode 1 moves p back by 6 and raises size from 5 to 11, so the buffer then covers header and
    // data.
    ASSERT_EQ(slSQIpci(1, &b, &pci), 0);
    EXPECT_EQ(b.p, storage.data());
    EXPECT_EQ(b.size, 11);
    EXPECT_EQ(storage, header(11, 6, 3, 0x1234) + "hello");
    // No room left in front: the header cannot be written.
    EXPECT_EQ(slSQIpci(1, &b, &pci), -1);
    EXPECT_EQ(slSQIpci(3, &b, &pci), -1);
}

TEST(SessionHeader, ParsedAcrossPieces)
{
    // The 6 header bytes are split 2, 3 and 1, and the last piece also carries data.
    std::string one = header(0x0102, 6, 1, 0).substr(0, 2);
    std::string two = header(0x0102, 6, 1, 0).substr(2, 3);
    std::string three = header(0x0102, 6, 1, 0).substr(5) + "rest";
    slpci pci{};
    rscbufctl b1 = over(one), b2 = over(two), b3 = over(three);
    // -1 asks for more bytes, not for giving up: the piece is used up, and pci.parsed carries the
    // count on, so the same pci has to be passed again.
    EXPECT_EQ(slSQIpci(2, &b1, &pci), -1);
    EXPECT_EQ(b1.size, 0);
    EXPECT_EQ(slSQIpci(2, &b2, &pci), -1);
    EXPECT_EQ(pci.parsed, 5u);
    ASSERT_EQ(slSQIpci(2, &b3, &pci), 0);
    EXPECT_EQ(pci.length, 0x0102u);
    EXPECT_EQ(pci.kind, 6);
    EXPECT_EQ(pci.mux, 1);
    // Just one byte of the third piece belonged to the header.
    EXPECT_EQ(std::string(b3.p, static_cast<size_t>(b3.size)), "rest");
}

// The result is the number of leading bytes to drop, or -1 while too few have come to decide. For
// the first case 8 bytes less 4 dropped plus 6 gives length 10, as if the reply had had a session
// header.
TEST(SessionHeader, OldServerReplies)
{
    struct Case {
        int32_t reqclass;
        const char *bytes;
        // The replies contain zero bytes, so their length cannot be found with strlen.
        int bytesLen;
        int32_t drop;
        int kind;
    } cases[] = {
        {1, "\x00\x0f\x00\x0f" "body", 8, 4, SL_KIND_OLDACCEPT},
        {1, "\x00\x0f\x00\x05" "xx", 6, 2, SL_KIND_OLDREJECT},
        {1, "\x00\x0d\x01\x02", 4, 0, SL_KIND_OLDREJECT},
        {1, "\x00\x0f\x00", 3, -1, 0},   // the fourth byte decides
        {2, "\x00\x0f" "list", 6, 2, SL_KIND_OLDACCEPT},
        {2, "\x00\x0d" "xx", 4, 0, SL_KIND_OLDREJECT},
        {4, "\x00\x0f", 2, 2, SL_KIND_OLDACCEPT},
        {4, "\x00\x0f" "more", 6, 6, SL_KIND_OLDACCEPT},
        {4, "\x00\x0d" "xx", 4, 0, SL_KIND_OLDREJECT},
        {4, "\x00", 1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.reqclass) + " " + std::to_string(c.bytesLen));
        slpci pci{};
        const int32_t drop =
            resp50pci(c.reqclass, reinterpret_cast<const unsigned char *>(c.bytes), c.bytesLen, &pci);
        EXPECT_EQ(drop, c.drop);
        if (drop < 0)
            continue;
        EXPECT_EQ(pci.kind, c.kind);
        EXPECT_EQ(pci.length, static_cast<uint32_t>(c.bytesLen - drop + 6));
        EXPECT_EQ(pci.parsed, 6u);
    }
}

TEST(SessionHeader, MultiplexIdsRunOutAfter63)
{
    slcommon *c = init_common();
    ASSERT_NE(c, nullptr);
    alCS *someone = reinterpret_cast<alCS *>(c);  // only compared, never used
    c->assoc[0] = someone;
    // Id 0 belongs to the first association, so ids are handed out from 1; a slot holding a
    // pointer counts as taken.
    for (int32_t id = 1; id < SL_MAXMUX; ++id) {
        ASSERT_EQ(new_mux_id(c), id);
        c->assoc[id] = someone;
    }
    EXPECT_EQ(new_mux_id(c), -1);
    c->assoc[17] = nullptr;
    EXPECT_EQ(new_mux_id(c), 17);
    // The made-up pointers are cleared so that none is left in the block when it is freed.
    for (auto &a : c->assoc)
        a = nullptr;
    free_common_ctl(c);
}

}  // namespace
