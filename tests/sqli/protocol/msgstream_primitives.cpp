// The message stream's primitives: wire forms byte for byte, and how they step across buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sqli/protocol/msgstream.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

// Checks the bytes that the put calls send and the values that the get calls take, with a scripted
// peer at the other end. A put only stores into the send buffer until that fills or _iflushbuff is
// called, so tests flush before they look at what was sent. A get draws on replies queued
// beforehand and moves to the next one when the current one runs out. Numbers travel high byte
// first and some items carry a pad byte, so one wrong length shifts everything behind it; several
// get tests therefore finish by reading a 12 placed after the item.
struct PutCase {
    const char *name;
    std::function<void(currpipe *)> put;
    Bytes expected;
};

TEST(MessageStreamPut, WritesTheWireFormsByteForByte)
{
    tsn_int8_t int8{};
    // On the wire the sign comes first as a short, then words[0] and words[1], so -5 is FF FF, 00
    // 00 00 05 and four zero bytes.
    int8.words[0] = 5;
    int8.sign = -1;
    dec_t twelve_and_a_half{};
    // 12.5 is held as the base-100 digits 12 and 50 with exponent 1. It is sent as length 3, the
    // byte 0xC1 and the two digits, then a pad because 3 is odd.
    deccvasc("12.5", 4, &twelve_and_a_half);
    tblob blob{};
    blob.tb_start = 0x0A0B0C0D;
    blob.tb_end = 7;
    blob.tb_flags = TBLOB_NULL;
    Bytes storedBlob(TBLOB_SIZE);
    // The expected bytes come from tblobstore itself, so the case checks that the stream sends the
    // stored form unchanged, not what that form is.
    tblobstore(&blob, storedBlob.data());
    // The three buffer calls differ in framing: _iputlbuf sends a length and pads to an even size,
    // _iputpbuf only pads, and _iputbuf does neither. -2 and 65534 give the same two bytes, so the
    // sign is up to the reader.
    const PutCase cases[] = {
        {"int -2", [](currpipe *p) { _iputint(-2, p); }, {0xFF, 0xFE}},
        {"unsigned 65534", [](currpipe *p) { _iputunsigned(65534, p); }, {0xFF, 0xFE}},
        {"long", [](currpipe *p) { _iputlong(0x01020304, p); }, {1, 2, 3, 4}},
        {"pointer-sized", [](currpipe *p) { _iputpptr(0x0102030405060708LL, p); }, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"byte", [](currpipe *p) { _iputbyte(0xAB, p); }, {0xAB}},
        {"string odd", [](currpipe *p) { _iputlbuf("abc", 3, p); }, {0x00, 0x03, 0x61, 0x62, 0x63, 0x00}},
        {"string even", [](currpipe *p) { _iputlbuf("ab", 2, p); }, {0x00, 0x02, 0x61, 0x62}},
        {"padded bytes", [](currpipe *p) { _iputpbuf("x", 1, p); }, {0x78, 0x00}},
        {"raw bytes", [](currpipe *p) { _iputbuf("x", 1, p); }, {0x78}},
        {"int8", [&](currpipe *p) { _iputint8(&int8, p); }, {0xFF, 0xFF, 0, 0, 0, 5, 0, 0, 0, 0}},
        {"decimal 12.5", [&](currpipe *p) { _iputdecimal(&twelve_and_a_half, p); }, {0x00, 0x03, 0xC1, 12, 50, 0x00}},
        {"network double", [](currpipe *p) { p->float_format = PIPE_FLOAT_NETWORK; _iputdbl(1.0, p); },
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"network float", [](currpipe *p) { p->float_format = PIPE_FLOAT_NETWORK; _iputfloat(1.0, p); },
         {0x3F, 0x80, 0, 0}},
        {"blob descriptor", [&](currpipe *p) { EXPECT_EQ(_iputblob(&blob, p), &blob); }, storedBlob},
    };
    for (const PutCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A session for each case keeps the bytes of earlier cases out of sent(), and a changed
        // float_format ends with it.
        scripted::Session session;
        c.put(session.pipe());
        ASSERT_EQ(_iflushbuff(session.pipe()), 0);
        EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(c.expected));
    }
}

TEST(MessageStreamGet, ReadsSignedAndUnsignedShorts)
{
    scripted::Session session;
    // The same two bytes come twice: the first pair is read signed as -2, the second unsigned as
    // 65534.
    session.peer().reply(Wire().raw(Bytes{0xFF, 0xFE, 0xFF, 0xFE}).i32(-5));
    EXPECT_EQ(_igetint(session.pipe()), -2);
    EXPECT_EQ(_igetunsigned(session.pipe()), 65534u);
    EXPECT_EQ(_igetlong(session.pipe()), -5);
}

TEST(MessageStreamGet, DecimalOfLengthFFFFLeavesTheValueAndTheNextItemReadable)
{
    scripted::Session session;
    // A length of 0xFFFF has neither digits nor a pad behind it, so the 12 follows at once.
    session.peer().reply(Wire().i16(0xFFFF).i16(12));
    dec_t value{};
    // The value is filled beforehand so that the comparison can show that the call wrote nothing
    // to it.
    value.sign = 1;
    value.ndigits = 1;
    value.digits[0] = 42;
    dec_t before = value;
    _igetdecimal(&value, session.pipe());
    EXPECT_EQ(std::memcmp(&value, &before, sizeof value), 0);
    EXPECT_EQ(_igetint(session.pipe()), 12);
}

TEST(MessageStreamGet, OverlongDecimalUsesItsFirstBytesAndStaysInStep)
{
    scripted::Session session;
    Wire item;
    item.i16(21).byte(0xC1).byte(12).byte(50).zeros(18).pad();  // 21 bytes and the pad
    session.peer().reply(item.i16(12));
    dec_t value{};
    _igetdecimal(&value, session.pipe());
    EXPECT_EQ(value.sign, 1);
    EXPECT_EQ(value.exponent, 1);
    // The trailing zero bytes do not count as digits, so two are left.
    ASSERT_EQ(value.ndigits, 2);
    EXPECT_EQ(value.digits[0], 12);
    EXPECT_EQ(value.digits[1], 50);
    // All 21 bytes and the pad must be consumed, including those that the value did not use.
    EXPECT_EQ(_igetint(session.pipe()), 12);
}

TEST(MessageStreamGet, ReadsAcrossReplyBuffers)
{
    scripted::Session session;
    // The short 7 is split between the first two replies, and the text after its first character.
    session.peer().reply(Bytes{0x00}).reply(Bytes{0x07, 0x61}).reply(Wire().raw("bc").pad().i16(12));
    EXPECT_EQ(_igetint(session.pipe()), 7);
    char text[4] = {};
    // The pad after the three characters is consumed here too, or the last read would not give 12.
    _igetpbuf(text, 3, session.pipe());
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(_igetint(session.pipe()), 12);
}

TEST(MessageStreamGet, ReadsPointerSizedValuesAndBlobDescriptors)
{
    tblob blob{};
    blob.tb_start = 0x0A0B0C0D;
    blob.tb_end = 7;
    blob.tb_flags = TBLOB_NULL;
    Bytes stored(TBLOB_SIZE);
    tblobstore(&blob, stored.data());
    scripted::Session session;
    // The descriptor filled with 0xEE is there to be skipped: _igobltblob has to pass exactly
    // TBLOB_SIZE bytes to reach the 12.
    session.peer().reply(Wire().raw(Bytes{1, 2, 3, 4, 5, 6, 7, 8}).raw(stored).raw(Bytes(TBLOB_SIZE, 0xEE)).i16(12));
    EXPECT_EQ(_igetpptr(session.pipe()), 0x0102030405060708LL);
    tblob back{};
    EXPECT_EQ(_igetblob(&back, session.pipe()), &back);
    EXPECT_EQ(std::memcmp(&back, &blob, sizeof blob), 0);
    EXPECT_EQ(_igobltblob(session.pipe()), 0);
    EXPECT_EQ(_igetint(session.pipe()), 12);
}

TEST(MessageStreamGet, ReleasingTheReplyBufferHandsItBackOnce)
{
    scripted::Session session;
    session.peer().reply(Wire().i16(12));
    EXPECT_EQ(_igetint(session.pipe()), 12);
    // The reply has been read to its end, but its buffer stays held until it is released.
    ASSERT_NE(session.pipe()->recv_buf, nullptr);
    EXPECT_EQ(asf_recvbfree(session.pipe()), 0);
    EXPECT_EQ(session.pipe()->recv_buf, nullptr);
    EXPECT_EQ(asf_recvbfree(session.pipe()), 0); // nothing held: nothing asked
    EXPECT_EQ(session.peer().calls(ASF_REQ_RECVBFREE), 1);
}

TEST(MessageStreamGet, KillingTheBackEndForgetsItsDescriptors)
{
    ostcb *os = CheckOsInit();
    ASSERT_NE(os, nullptr);
    // The ostcb is shared by the process, so the real descriptors are put back at the end. The
    // checks in between are EXPECTs, which let the test reach that point even when one fails.
    const int32_t saved[2] = {os->be_fds[0], os->be_fds[1]};
    os->be_fds[0] = 5;
    os->be_fds[1] = 6;
    EXPECT_EQ(killbackend(), 0);
    EXPECT_EQ(os->be_fds[0], -1);
    EXPECT_EQ(os->be_fds[1], -1);
    os->be_fds[0] = saved[0];
    os->be_fds[1] = saved[1];
}

TEST(MessageStreamGet, SkipsCharsIntsInt8sAndBlobValues)
{
    scripted::Session session;
    Wire reply;
    reply.zeros(300).pad();                             // 299 characters and the pad... and one more
    reply.zeros(4).zeros(20);                           // 2 ints, 2 int8s
    // A blob value comes in pieces, each headed by 39, and a piece of length zero ends it.
    reply.i16(39).str("abc").i16(39).i16(0);            // one blob value
    reply.i16(39).i16(0).i16(77);                       // an empty one, then another code
    session.peer().reply(reply);
    EXPECT_EQ(_igoblchars(299, session.pipe()), 0);
    // _igoblchars takes 299 bytes and no pad, so one of the 300 zeros is left to read before the
    // ints begin.
    EXPECT_EQ(_igetbyte(session.pipe()), 0);
    EXPECT_EQ(_igoblints(2, session.pipe()), 0);
    EXPECT_EQ(_igoblint8s(2, session.pipe()), 0);
    EXPECT_EQ(_igoblblobs(1, session.pipe()), 0);
    // The first of the two is the empty value; the second starts with 77 where 39 is needed, so
    // the call fails.
    EXPECT_EQ(_igoblblobs(2, session.pipe()), -1);
}

TEST(MessageStreamWrite, TenBytesWithFourLeftSplitAcrossTwoSends)
{
    // With a buffer of 8 bytes, the long leaves room for 4, which is what _iget_outcnt reports.
    scripted::Session session(8);
    _iputlong(0x01020304, session.pipe());
    ASSERT_EQ(_iget_outcnt(session.pipe()), 4);
    const char ten[] = "ABCDEFGHIJ";
    _iputbuf(ten, 10, session.pipe());
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    const auto &sends = session.peer().sends();
    // ABCD fills the first buffer and sends it; the other six bytes wait for the flush.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(scripted::hex(sends[0]), scripted::hex(Wire().i32(0x01020304).raw("ABCD")));
    EXPECT_EQ(scripted::hex(sends[1]), scripted::hex(Wire().raw("EFGHIJ")));
}

TEST(MessageStreamWrite, SendTimeoutDoesNotSendTheAcceptedPartAgain)
{
    scripted::Session session;
    // Three bytes are accepted before the timeout; starting over would put abc on the wire twice.
    session.peer().send_timeout(3);
    _iputbuf("abcdefgh", 8, session.pipe());
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(Wire().raw("abcdefgh")));
    EXPECT_EQ(session.pipe()->status.timeout, -1);
}

TEST(MessageStreamWrite, FailedFlushDropsTheRequestAndLeavesACleanBuffer)
{
    scripted::Session session(8);
    session.peer().send_failure({-25580, 32, "srv"});
    _iputbuf("0123456789", 10, session.pipe());   // the buffer fills, its send fails
    _iputbuf("abcdefghijklmnop", 16, session.pipe());  // the rest of that request is dropped
    EXPECT_EQ(sqlca.sqlcode, -25580);
    // The flush reports the loss once and ends the failed state, so the buffer has all 8 bytes
    // free again and the next request can be sent.
    EXPECT_EQ(_iflushbuff(session.pipe()), -1);    // its end: nothing is sent
    EXPECT_TRUE(session.peer().sent().empty());
    EXPECT_EQ(_iget_outcnt(session.pipe()), 8);

    _iputint(12, session.pipe());                  // the next request goes out alone
    ASSERT_EQ(_iflushbuff(session.pipe()), 0);
    EXPECT_EQ(scripted::hex(session.peer().sent()), scripted::hex(Wire().i16(12)));
}

TEST(MessageStreamWrite, WithoutASendBufferNothingIsStoredAndFlushesFail)
{
    scripted::Session session(8);
    // Each flush needs a new buffer after its send. Here the 1 does go out, but the flush fails
    // because no buffer follows.
    session.peer().sendballoc_failure({-406, 12, "no memory"});
    _iputint(1, session.pipe());
    EXPECT_EQ(_iflushbuff(session.pipe()), -1);    // sent, but no next buffer
    EXPECT_EQ(sqlca.sqlcode, -406);
    // With no buffer the 7 is dropped, which is why the number of sends stays at 1 and the later
    // request holds the 2 alone.
    _iputlong(7, session.pipe());
    EXPECT_EQ(_iflushbuff(session.pipe()), -1);
    EXPECT_EQ(session.peer().sends().size(), 1u);
    EXPECT_EQ(initpipevbles(session.pipe()), 0);   // a buffer again
    _iputint(2, session.pipe());
    EXPECT_EQ(_iflushbuff(session.pipe()), 0);
    EXPECT_EQ(scripted::hex(session.peer().sends().back()), scripted::hex(Wire().i16(2)));
}

TEST(MessageStreamRead, FailureAfterThreeOfEightBytesFillsTheRestAndRecordsTheAssociationError)
{
    scripted::Session session;
    session.peer().reply(Bytes{1, 2, 3}).receive_failure({-25571, 70000, "server gone"});
    unsigned char got[8];
    EXPECT_EQ(_iread(got, 8, session.pipe()), -1);
    // The bytes that arrived are kept and the missing five are filled with 0xFF, so that an
    // integer read from a lost stream comes out as -1.
    EXPECT_EQ(scripted::hex(Bytes(got, got + 8)), scripted::hex(Bytes{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(sqlca.sqlcode, -25571);
    EXPECT_EQ(SQLCODE, -25571);
    EXPECT_EQ(sqlca.sqlerrd[1], 4464);  // the secondary code keeps its low 16 bits, signed
    EXPECT_STREQ(sqlca.sqlerrm, "server gone");
    EXPECT_EQ(_igetint(session.pipe()), -1);  // what a lost stream reads as
}

}  // namespace
