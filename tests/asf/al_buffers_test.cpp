// Tests of the association's buffer slots, its SQL part and the operation buffer.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "asf.h"
#include "asf/al/alcs.h"

namespace {

// Exercises the association block, its SQL and transport parts and the operation buffer by calling
// their functions directly, with no network behind them. An Association joins a status to an
// established block through st.ascid, which is how requests find the block, and frees the block
// when the test ends. The zero-copy tests put local functions in place of the driver's send and
// receive; these record piece sizes in vectors shared by the tests, which must therefore be
// cleared before each transfer.
struct Association {
    svcexec st{};
    alCS *block = nullptr;
    Association()
    {
        st.flags = 1;
        st.timeout = -1;
        block = alCSalloc(&st, ASF_ROLE_REQUESTER, nullptr);
        block->api->state = ASF_ST_ESTABLISHED;
        st.ascid = block;
    }
    ~Association() { alCSfree(block); }
};

TEST(BufferSlots, RegisteringIntoAnOccupiedSlotKeepsTheFirstBuffer)
{
    Association a;
    char storage[32];
    rscbufctl first{}, second{};
    first.buff = storage;
    first.lbuff = 32;
    first.p_offset = 6;
    ASSERT_EQ(bufReg(a.block, ASF_BUF_SEND, &first), 0);
    EXPECT_EQ(first.p, storage + 6);          // a send buffer starts reset
    // 32 bytes of storage less the 6 kept in front for a header.
    EXPECT_EQ(first.size, 26);
    EXPECT_EQ(bufReg(a.block, ASF_BUF_SEND, &second), -1);
    EXPECT_EQ(bufReg(a.block, 0, &second), -1);

    rscbufctl *got = nullptr;
    // Peeking leaves the buffer in its slot, so the next get returns it as well. That one empties
    // the slot, and the third get fails.
    ASSERT_EQ(bufGet(a.block, ASF_BUF_SEND | ASF_BUF_PEEK, &got), 0);
    EXPECT_EQ(got, &first);
    ASSERT_EQ(bufGet(a.block, ASF_BUF_SEND, &got), 0);
    EXPECT_EQ(bufGet(a.block, ASF_BUF_SEND, &got), -1);
    EXPECT_EQ(bufGet(a.block, ASF_BUF_RECV | ASF_BUF_EXPEDITE, &got), -1);
}

TEST(BufferSlots, StateIsTheRoleAndTheCallersContext)
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    char context[2] = {'s', 'o'};
    alCS *block = alCSalloc(&st, ASF_ROLE_REQUESTER, context);
    ASSERT_NE(block, nullptr);
    void *ctx = nullptr;
    EXPECT_EQ(bufStateGet(block, &ctx), ASF_ROLE_REQUESTER);
    EXPECT_EQ(ctx, context);
    EXPECT_EQ(bufStateGet(block, nullptr), ASF_ROLE_REQUESTER);
    alCSfree(block);
    // A zeroed block was not set up by alCSalloc, and the state query refuses it just as it
    // refuses null.
    alCS forged{};
    EXPECT_EQ(bufStateGet(&forged, &ctx), -1);
    EXPECT_EQ(bufStateGet(nullptr, &ctx), -1);

    for (const auto &[which, text] : {std::pair{1, "bufReg  Failed!...\n"}, std::pair{0, "bufGet  Failed!...\n"}}) {
        testing::internal::CaptureStderr();
        bufFuncFailed(which);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
    }
    EXPECT_EQ(check_for_valid_thread(), 0);
}

TEST(BufferSlots, SendBufferAllocationLendsTheRegisteredBuffer)
{
    Association a;
    svcreq rq{};
    ASSERT_EQ(ASF_Init(ASF_REQ_SENDBALLOC, &rq), 0);
    EXPECT_EQ(ASF_Call(&a.st, &rq), -1);     // nothing registered yet
    EXPECT_EQ(rq.u.sendbuf, nullptr);

    char storage[16];
    rscbufctl buf{};
    buf.buff = storage;
    buf.lbuff = 16;
    ASSERT_EQ(bufReg(a.block, ASF_BUF_SEND, &buf), 0);
    // The same request succeeds once a buffer is registered, without being initialised again.
    EXPECT_EQ(ASF_Call(&a.st, &rq), 0);
    EXPECT_EQ(a.st.asfcode, 0);
    EXPECT_EQ(rq.u.sendbuf, &buf);
    EXPECT_EQ(buf.type, ASF_BUF_WHOLE);
    // The buffer is lent, not taken: unlike a plain bufGet, the request leaves it in the slot.
    EXPECT_EQ(a.block->slot[ASF_SLOT_SEND], &buf);

    ASSERT_EQ(ASF_Init(ASF_REQ_RECVBFREE, &rq), 0);
    EXPECT_EQ(ASF_Call(&a.st, &rq), 0);
    int header = 0;
    EXPECT_EQ(ASF_BufferHeader(&header), 0);
    EXPECT_EQ(header, 10);
    EXPECT_EQ(ASF_BufferHeader(nullptr), -1);
}

TEST(SqlPart, ReuseKeepsAPartOfTheSameNamesOnly)
{
    Association a;
    ASSERT_EQ(sqlCSalloc(&a.st, 0, "sv", "tlitcp"), 0);
    EXPECT_EQ(a.block->sqlstate, ASF_SQLPART_PRESENT);
    EXPECT_EQ(a.block->hdrroom, 6);
    // Without the reuse flag an existing part is an error, even when the names are the same.
    EXPECT_EQ(sqlCSalloc(&a.st, 0, "sv", "tlitcp"), -1);
    EXPECT_EQ(a.st.asfcode, -1);

    void *part = a.block->sqlpart;
    // With the flag and equal names the part stays where it is, so pointers to it remain valid.
    ASSERT_EQ(sqlCSalloc(&a.st, 1, "sv", "tlitcp"), 0);
    EXPECT_EQ(a.block->sqlpart, part);
    ASSERT_EQ(sqlCSalloc(&a.st, 1, "sv", "ipcshm"), 0);
    // The name is compared and not the part's address, because a new allocation may land where the
    // old one was.
    EXPECT_EQ(std::strncmp(a.block->protocol, "ipcshm", 8), 0);

    EXPECT_EQ(sqlCSfree(a.block), 0);
    EXPECT_EQ(sqlCSfree(a.block), -1);
    EXPECT_EQ(a.block->sqlstate, 0);

    svcexec none{};
    EXPECT_EQ(sqlCSalloc(&none, 0, "sv", "tlitcp"), -1);
    EXPECT_EQ(none.asfcode, ASF_E_NOASSOC);
    EXPECT_EQ(alCSsave(a.block), 2056);
}

TEST(SqlPart, TransportPartIsSharedByLinkAndFreedOnceByItsOwner)
{
    Association owner, other;
    // Linking shares an existing transport part, so it fails until the owner has one.
    EXPECT_EQ(tlCSlink(owner.block, other.block), -1);
    ASSERT_EQ(tlCSalloc(&owner.st), 0);
    ASSERT_EQ(tlCSlink(owner.block, other.block), 0);
    EXPECT_EQ(other.block->tlpart, owner.block->tlpart);
    // Freeing through the linked block gives up only its own reference; the owner's part must
    // survive until the owner frees it.
    EXPECT_EQ(tlCSfree(other.block), 0);
    EXPECT_NE(owner.block->tlpart, nullptr);
    EXPECT_EQ(tlCSfree(owner.block), 0);
    EXPECT_EQ(owner.block->tlpart, nullptr);
}

TEST(OperationBuffer, StringsRoundTripAlignedAndAbsent)
{
    alignas(4) char storage[64] = {};
    opbuf *op = opInit(0, 1, storage, sizeof storage);
    ASSERT_NE(op, nullptr);
    int32_t off1 = 0, off2 = 0, off3 = 0, len = 0;
    char *s = opStrAlloc(op, "abc", &off1, &len);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(off1, 0);
    EXPECT_EQ(op->used, 8);                     // 4 + "abc\0", already aligned
    EXPECT_EQ(opStrAlloc(op, nullptr, &off2, &len), nullptr);
    EXPECT_EQ(len, -1);
    // An absent string still takes its 4-byte length word, so it sits at 8 and the next entry
    // starts at 12.
    EXPECT_EQ(off2, 8);
    ASSERT_NE(opStrAlloc(op, "hello", &off3, &len), nullptr);
    EXPECT_EQ(off3, 12);
    EXPECT_EQ(op->used, 24);                    // 12 + 4 + 6, padded to 24

    // The same counter serves as write and read position, so setting it to 0 rewinds the buffer
    // for reading.
    op->used = 0;
    char *copy = opStrDup(op, 0, &len, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    // With the last argument set, reading moves past the entry just as writing did: 4 bytes of
    // length and 4 of text.
    EXPECT_EQ(op->used, 8);
    // opStrDup returns a separate copy that the caller has to free.
    meFree(1, copy);
    EXPECT_EQ(opStrDup(op, 8, &len, 1), nullptr);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(op->used, 12);
    copy = opStrDup(op, 12, &len, 0);
    EXPECT_STREQ(copy, "hello");
    EXPECT_EQ(op->used, 12);                    // not advanced without the flag
    meFree(1, copy);
    EXPECT_EQ(opTerm(op), 0);
    EXPECT_EQ(opTerm(nullptr), -1);
}

TEST(OperationBuffer, AllocationBeyondTheStorageFailsWithENOMEM)
{
    alignas(4) char storage[16];
    opbuf *op = opInit(OPBUF_PACKED, 1, storage, sizeof storage);
    ASSERT_NE(op, nullptr);
    int32_t off = 0;
    ASSERT_NE(opAlloc(op, 3, &off), nullptr);
    EXPECT_EQ(op->used, 3);                     // packed: no padding
    // 3 bytes are used and 14 more would make 17, one beyond the storage. The failure sets the
    // offset to -1 and leaves used alone.
    EXPECT_EQ(opAlloc(op, 14, &off), nullptr);
    EXPECT_EQ(off, -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(op->used, 3);
    EXPECT_EQ(opAlloc(op, 0, &off), nullptr);
    EXPECT_EQ(off, -1);
    EXPECT_EQ(opAlloc(nullptr, 4, &off), nullptr);
    opTerm(op);

    EXPECT_EQ(opInit(0, 1, storage + 1, 8), nullptr);   // unaligned base needs the packed flag
    op = opInit(OPBUF_PACKED, 1, storage + 1, 8);
    EXPECT_NE(op, nullptr);
    opTerm(op);
}

TEST(OperationBuffer, StoredLengthsAreCheckedBeforeUse)
{
    alignas(4) char storage[16] = {};
    opbuf *op = opInit(0, 1, storage, sizeof storage);
    int32_t len = 0;
    // A length of 100 cannot fit in 16 bytes of storage, so it must be refused before anything is
    // copied.
    const int32_t tooLong = 100;
    std::memcpy(storage, &tooLong, 4);
    EXPECT_EQ(opStrDup(op, 0, &len, 1), nullptr);
    EXPECT_EQ(len, -3);
    const int32_t three = 3;                    // "abc" without its NUL
    std::memcpy(storage, &three, 4);
    // A length of 3 puts the terminator at storage[7], where this places a 'd'.
    std::memcpy(storage + 4, "abcd", 4);
    EXPECT_EQ(opStrDup(op, 0, &len, 1), nullptr);
    EXPECT_EQ(len, -3);
    // A 4-byte length at offset 14 would end at 18, past the 16 bytes of storage.
    EXPECT_EQ(opStrDup(op, 14, &len, 1), nullptr);
    EXPECT_EQ(opStrDup(op, -4, &len, 1), nullptr);
    // None of the failed reads moved the position, although each asked for it to advance.
    EXPECT_EQ(op->used, 0);
    opTerm(op);
}

}  // namespace

#include <algorithm>
#include <string>
#include <vector>

#include "asf/tl/transport.h"

namespace {

std::vector<int32_t> sentPieces;
std::vector<int32_t> pieceRooms;

int32_t recordSend(netctx *, rscbufctl *piece, svcexec *)
{
    sentPieces.push_back(piece->size);
    pieceRooms.push_back(piece->p_offset);
    // With room 1 this hits the byte in front of the piece, which for later pieces is data already
    // sent. With room 0 it overwrites the piece's own first byte.
    piece->p[-piece->p_offset] = 'X';   // as a driver writing its header byte in front of the piece
    return 0;
}

// Delivers at most 3 bytes a call.
int32_t shortReceive(netctx *, rscbufctl **piece, svcexec *)
{
    // Writing the smaller count back into size is how the caller learns how much arrived.
    const int32_t n = (*piece)->size < 3 ? (*piece)->size : 3;
    std::memset((*piece)->p, 'r', static_cast<size_t>(n));
    (*piece)->size = n;
    sentPieces.push_back(n);
    return 0;
}

// One protocol and transfer with the piece sizes expected from it; room is the p_offset that each
// piece must carry.
struct ZeroCopyCase {
    int32_t protoid;
    uint32_t bufsize;
    int32_t length;
    int32_t result;
    std::vector<int32_t> pieces;
    int32_t room;
};

class ZeroCopy : public testing::TestWithParam<ZeroCopyCase> {};

TEST_P(ZeroCopy, SendsInPiecesOfTheProtocol)
{
    const ZeroCopyCase &c = GetParam();
    Association a;
    ASSERT_EQ(tlCSalloc(&a.st), 0);
    a.block->tlpart->nc.protoid = c.protoid;
    a.block->tlpart->nc.bufsize = c.bufsize;
    a.block->tlpart->nc.ops.send = recordSend;
    // Ten spare bytes precede the data, so a header written before the first piece stays inside
    // the storage. The last of them, marked 'h', shows whether it was restored.
    std::vector<char> storage(static_cast<size_t>(c.length) + 10, 'd');
    storage[9] = 'h';
    rscbufctl buf{};
    buf.p = storage.data() + 10;
    buf.size = c.length;
    svcreq rq{};
    ASF_Init(ASF_REQ_SEND, &rq);
    rq.u.xfer.buf = &buf;
    sentPieces.clear();
    pieceRooms.clear();
    EXPECT_EQ(ASFZeroCopySend(&a.st, &rq), c.result);
    EXPECT_EQ(sentPieces, c.pieces);
    for (int32_t room : pieceRooms)
        EXPECT_EQ(room, c.room);
    EXPECT_EQ(storage[9], 'h');   // the caller's byte before the data
    if (c.room == 1) {            // the driver's header bytes were all put back
        EXPECT_EQ(std::count(storage.begin(), storage.end(), 'X'), 0);
    }
}

// Ten bytes in pieces of 4 go as 4, 4 and 2, and an exact fit of 8 sends no empty piece after it.
// The SPX case splits 600 into 534 and 66 with a bufsize of 0, and shared memory is refused before
// anything is sent.
INSTANTIATE_TEST_SUITE_P(Cases, ZeroCopy,
                         testing::Values(ZeroCopyCase{TL_PROTO_TCP, 4, 10, 0, {4, 4, 2}, 0},
                                         ZeroCopyCase{TL_PROTO_KZR, 8, 8, 0, {8}, 0},
                                         ZeroCopyCase{TL_PROTO_SPX, 0, 600, 0, {534, 66}, 1},
                                         ZeroCopyCase{TL_PROTO_SHM, 1024, 10, -1, {}, 0}));

TEST(ZeroCopyReceive, AdvancesByWhatTheDriverDelivers)
{
    Association a;
    svcreq rq{};
    ASF_Init(ASF_REQ_RECEIVE, &rq);
    char data[8] = {};
    rscbufctl buf{};
    buf.p = data;
    buf.size = 8;
    rq.u.xfer.buf = &buf;
    EXPECT_EQ(ASFZeroCopyRecv(&a.st, &rq), -1);       // no transport part
    EXPECT_EQ(a.st.asfcode, ASF_E_NOASSOC);

    ASSERT_EQ(tlCSalloc(&a.st), 0);
    a.block->tlpart->nc.protoid = TL_PROTO_PIPE;
    // Larger than the 8 bytes requested, so only the driver's short deliveries split the transfer.
    a.block->tlpart->nc.bufsize = 100;
    a.block->tlpart->nc.ops.recv = shortReceive;
    sentPieces.clear();
    EXPECT_EQ(ASFZeroCopyRecv(&a.st, &rq), 0);
    // 3 bytes leave 5 to receive, 3 more leave 2, and the last call is asked for just those 2.
    EXPECT_EQ(sentPieces, (std::vector<int32_t>{3, 3, 2}));
    // Every byte is filled, so each delivery landed directly after the one before it.
    EXPECT_EQ(std::string(data, 8), "rrrrrrrr");
}

}  // namespace
