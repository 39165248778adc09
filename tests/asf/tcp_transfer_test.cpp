// The TCP driver's data transfer: whole messages over partial writes and reads, time-outs that leave the
// connection usable, the interrupt byte as urgent data, and the two kinds of release.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tcp_fixture.h"

namespace {

// Sends data through connected pairs and compares what arrives with what was sent. The large
// messages use a pattern that repeats every 23 letters, A to W; as 23 divides no power of two, a
// lost or shifted block shows up as a mismatch. Transfers that could fill the connection read on a
// second thread, and results are compared after the join. A send consumes its rscbufctl, whose
// size is what is still unsent, while a buffer handed out by tlRecv or tlRcvexpt belongs to the
// test until bufReg returns it.
std::string transferPattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 23);
    return s;
}

// Receives into a buffer of the caller's own until `want` bytes have come.
std::string receiveAll(TestAssoc &side, size_t want, int readSize = 1000)
{
    std::string got;
    std::string storage(static_cast<size_t>(readSize), '\0');
    // Counts whole receives, so the last one may bring bytes beyond want if the peer has already
    // sent more. Callers that compare exactly must not have a further message under way.
    while (got.size() < want) {
        // The descriptor is rebuilt for each round, because a receive leaves its own p and size in
        // it; the storage behind it is reused.
        rscbufctl buf = callerBuffer(storage, 0);
        rscbufctl *p = &buf;
        if (tlRecv(&side.st, &p) != 0) {
            // Returns what came so far instead of looping on a dead connection; the caller's
            // comparison then fails as well.
            ADD_FAILURE() << "receive failed: " << side.st.asfcode << " " << side.st.oserr;
            break;
        }
        got.append(buf.p, static_cast<size_t>(buf.size));
    }
    return got;
}

TEST(TcpTransfer, MessageLargerThanTheSocketBuffersArrivesWhole)
{
    TestConnection c;
    // 3145745 bytes, read at most 777 at a time, take at least 4049 receives, and the odd 17 keeps
    // the total off a block boundary.
    std::string message = transferPattern(3 * 1024 * 1024 + 17);
    std::string copy = message;
    std::string got;
    // The reader has to run beside tlSend: the message does not fit into the socket buffers, so a
    // send with nobody reading would never finish.
    std::thread reader([&] { got = receiveAll(c.accepted, message.size(), 777); });
    rscbufctl buf = callerBuffer(copy, copy.size());
    EXPECT_EQ(tlSend(&c.requester.st, &buf), 0) << c.requester.st.asfcode;
    reader.join();
    EXPECT_EQ(buf.size, 0);
    EXPECT_TRUE(got == message);
}

TEST(TcpTransfer, SlotBuffersGoBackAfterUse)
{
    TestConnection c;
    rscbufctl *send = nullptr;
    ASSERT_EQ(bufGet(c.requester.assoc, ASF_BUF_SEND, &send), 0);
    // Data goes in at p, not at buff: p starts p_offset bytes into the buffer, which keeps the
    // header room free.
    memcpy(send->p, "hello", 5);
    send->size = 5;
    ASSERT_EQ(tlSend(&c.requester.st, send), 0);
    // tlSend itself puts the buffer back into its slot and rewinds p, so send must not be passed
    // to bufReg as the received buffer is below.
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_SEND], send);
    EXPECT_EQ(send->p, send->buff + send->p_offset);

    rscbufctl *recv = nullptr;
    ASSERT_EQ(tlRecv(&c.accepted.st, &recv), 0);
    ASSERT_NE(recv, nullptr);
    EXPECT_EQ(std::string(recv->p, static_cast<size_t>(recv->size)), "hello");
    EXPECT_EQ(c.accepted.assoc->slot[ASF_SLOT_RECV], nullptr);  // the caller holds it now
    bufReg(c.accepted.assoc, ASF_BUF_RECV, recv);
}

TEST(TcpTransfer, ReceiveTimeOutCanBeRepeated)
{
    TestConnection c;
    // A time-out of 0 only looks for data and returns at once, whereas the fixture's default of -1
    // would block here for good.
    c.accepted.st.timeout = 0;
    rscbufctl *recv = nullptr;
    EXPECT_EQ(tlRecv(&c.accepted.st, &recv), -1);
    EXPECT_EQ(c.accepted.st.asfcode, ASF_AGAIN);
    EXPECT_EQ(recv, nullptr);
    EXPECT_NE(c.accepted.assoc->slot[ASF_SLOT_RECV], nullptr);  // back in its slot for the repeat

    c.accepted.st.timeout = 200;
    EXPECT_EQ(tlRecv(&c.accepted.st, &recv), -1);
    EXPECT_EQ(c.accepted.st.asfcode, ASF_AGAIN);

    std::string data = "after the time-out";
    rscbufctl out = callerBuffer(data, data.size());
    ASSERT_EQ(tlSend(&c.requester.st, &out), 0);
    c.accepted.st.timeout = 5000;
    ASSERT_EQ(tlRecv(&c.accepted.st, &recv), 0);
    EXPECT_EQ(std::string(recv->p, static_cast<size_t>(recv->size)), data);
    bufReg(c.accepted.assoc, ASF_BUF_RECV, recv);
}

TEST(TcpTransfer, SendOnAFullConnectionGivesStatusSixAndCanBeRepeated)
{
    TestConnection c;
    int small = 4096;
    // Linux doubles both requested sizes, giving about 8 KB to send and 64 KB to receive. That is
    // far less than the 4 MB message, so the first send is bound to stop part way.
    setsockopt(c.requester.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    int window = 32768;
    setsockopt(c.accepted.fd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    std::string message = transferPattern(4 * 1024 * 1024);
    std::string copy = message;
    rscbufctl buf = callerBuffer(copy, copy.size());
    c.requester.st.timeout = 0;
    ASSERT_EQ(tlSend(&c.requester.st, &buf), -1);
    EXPECT_EQ(c.requester.st.asfcode, ASF_AGAIN);
    ASSERT_GT(buf.size, 0);
    // buf.size has shrunk to the unsent rest, so the difference is what the first call managed to
    // pass on.
    size_t sentFirst = message.size() - static_cast<size_t>(buf.size);

    std::string got;
    std::thread reader([&] { got = receiveAll(c.accepted, message.size(), 65536); });
    c.requester.st.timeout = -1;
    // The same descriptor must be used again, since its p and size mark where the first call
    // stopped. A fresh one would send the first part twice.
    EXPECT_EQ(tlSend(&c.requester.st, &buf), 0) << c.requester.st.asfcode;
    reader.join();
    EXPECT_GT(sentFirst, 0u);
    EXPECT_TRUE(got == message);
}

TEST(TcpTransfer, InterruptByteArrivesAsExpeditedData)
{
    TestConnection c;
    std::string before = "normal-1";
    rscbufctl out = callerBuffer(before, before.size());
    ASSERT_EQ(tlSend(&c.requester.st, &out), 0);
    rscbufctl *xsend = nullptr;
    ASSERT_EQ(sendInterrupt(c.requester, 'B', &xsend), 0);
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_XSEND], xsend);
    std::string after = "normal-2";
    rscbufctl out2 = callerBuffer(after, after.size());
    ASSERT_EQ(tlSend(&c.requester.st, &out2), 0);
    usleep(50000);

    // 8 + 8 = 16 bytes are expected without the B: the urgent byte stays out of the normal stream
    // although it was sent between the two messages.
    EXPECT_EQ(receiveAll(c.accepted, before.size() + after.size()), before + after);
    rscbufctl *xrecv = nullptr;
    ASSERT_EQ(tlRcvexpt(&c.accepted.st, &xrecv), 0);
    ASSERT_EQ(xrecv->size, 1);
    EXPECT_EQ(xrecv->p[0], 'B');
    EXPECT_EQ(c.accepted.ctx[1], 'B');  // the byte behind the caller's status byte
    bufReg(c.accepted.assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv);
}

// The urgent byte that answers a requester's interrupt, already waiting when the requester receives
// (just before the reply, or inside it, where an ordinary receive stops at the mark), is taken into the
// expedited slot and the reply arrives whole around it; so is the answer to a second interrupt.
TEST(TcpTransfer, UrgentAnswerToAnInterruptIsTakenBeforeTheReplyIsRead)
{
    const std::string reply = "the reply to the request";
    TestConnection c;
    // With 0 the urgent byte comes before the whole reply. With 10 it falls inside, after "the
    // reply " and before the remaining 14 bytes. Both rounds share one connection, so the second
    // one also covers a repeated interrupt.
    for (size_t before : {size_t{0}, size_t{10}}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(sendInterrupt(c.requester, 'B'), 0);
        usleep(50000);
        char interrupt = 0;
        // Reads the interrupt from the raw socket, past the driver, so that the accepted
        // association's expedited slot is not involved.
        ASSERT_EQ(recv(c.accepted.fd(), &interrupt, 1, MSG_OOB), 1);

        const std::string head = reply.substr(0, before);
        const std::string tail = reply.substr(before);
        if (!head.empty()) {
            ASSERT_EQ(send(c.accepted.fd(), head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        }
        // Written to the socket directly because tlSndexpt on an accepted association reports
        // success without sending anything.
        ASSERT_EQ(send(c.accepted.fd(), "U", 1, MSG_OOB), 1);
        ASSERT_EQ(send(c.accepted.fd(), tail.data(), tail.size(), 0), static_cast<ssize_t>(tail.size()));
        usleep(50000);

        EXPECT_EQ(receiveAll(c.requester, reply.size()), reply);
        rscbufctl *xrecv = nullptr;
        ASSERT_EQ(tlRcvexpt(&c.requester.st, &xrecv), 0);
        ASSERT_EQ(xrecv->size, 1);
        EXPECT_EQ(xrecv->p[0], 'U');
        EXPECT_EQ(c.requester.ctx[1], 'U');
        // Clears the traces of this round; otherwise a leftover U could satisfy the checks of the
        // next one even if no new byte came.
        xrecv->size = 0;
        c.requester.ctx[1] = 0;
        bufReg(c.requester.assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv);
    }
}

TEST(TcpTransfer, AcceptedSideSendsNoInterrupt)
{
    TestConnection c;
    EXPECT_EQ(sendInterrupt(c.accepted, 'B'), 0);
    rscbufctl *xrecv = nullptr;
    ASSERT_EQ(tlRcvexpt(&c.requester.st, &xrecv), 0);
    // Success with size 0 is how tlRcvexpt says that no expedited byte has come, so callers must
    // look at size and not only at the result.
    EXPECT_EQ(xrecv->size, 0);
    bufReg(c.requester.assoc, ASF_BUF_RECV | ASF_BUF_EXPEDITE, xrecv);
}

TEST(TcpTransfer, LeadingNIsDataOnTcp)
{
    TestConnection c;
    std::string first = "Nfirst";
    std::string second = "Nsecond";
    rscbufctl a = callerBuffer(first, first.size());
    ASSERT_EQ(tlSend(&c.requester.st, &a), 0);
    // The first message is drained before the second goes out. TCP keeps no message boundaries, so
    // the two could otherwise arrive in one receive.
    EXPECT_EQ(receiveAll(c.accepted, first.size()), first);
    rscbufctl b = callerBuffer(second, second.size());
    ASSERT_EQ(tlSend(&c.requester.st, &b), 0);
    EXPECT_EQ(receiveAll(c.accepted, second.size()), second);
    std::string reply = "reply";
    rscbufctl r = callerBuffer(reply, reply.size());
    ASSERT_EQ(tlSend(&c.accepted.st, &r), 0);
    EXPECT_EQ(receiveAll(c.requester, reply.size()), reply);
}

TEST(TcpTransfer, OrderlyReleaseWaitsForThePeerAndDeliversTheEnd)
{
    TestConnection c;
    std::string last = "last words";
    rscbufctl out = callerBuffer(last, last.size());
    ASSERT_EQ(tlSend(&c.requester.st, &out), 0);

    int32_t peerRc = 0, peerCode = 0;
    std::string peerGot;
    // The peer runs beside tlDiscon, so that a release which waits for the other end can complete.
    // It reads the data first, and only its next receive meets the end of the stream.
    std::thread peer([&] {
        peerGot = receiveAll(c.accepted, last.size());
        rscbufctl *recv = nullptr;
        peerRc = tlRecv(&c.accepted.st, &recv);
        peerCode = c.accepted.st.asfcode;
        tlDiscon(&c.accepted.st, 0);
    });
    EXPECT_EQ(tlDiscon(&c.requester.st, 0), 0);
    peer.join();
    EXPECT_EQ(peerGot, last);
    EXPECT_EQ(peerRc, -1);
    EXPECT_EQ(peerCode, -25582);
    // The release frees the transport part, which also keeps the fixture's destructor from
    // disconnecting a second time.
    EXPECT_EQ(c.requester.assoc->tlpart, nullptr);
    EXPECT_EQ(c.requester.assoc->slot[ASF_SLOT_SEND], nullptr);
}

TEST(TcpTransfer, AbortiveReleaseResetsThePeer)
{
    TestConnection c;
    EXPECT_EQ(tlDiscon(&c.requester.st, TL_DISC_ABORTIVE), 0);
    rscbufctl *recv = nullptr;
    // Bounds the wait: should the reset get lost, the receive would end with ASF_AGAIN and fail
    // the check below instead of hanging.
    c.accepted.st.timeout = 5000;
    EXPECT_EQ(tlRecv(&c.accepted.st, &recv), -1);
    EXPECT_EQ(c.accepted.st.asfcode, -25582);
}

TEST(TcpTransfer, AttributeGivesTheDescriptorTwice)
{
    TestConnection c;
    int32_t fds[2] = {-1, -1};
    tlattr attr{3, fds};
    ASSERT_EQ(tlAttrib(&c.requester.st, &attr), 0);
    EXPECT_EQ(fds[0], c.requester.fd());
    EXPECT_EQ(fds[1], c.requester.fd());
    // Starts as a non-null pointer, so the null found afterwards proves that tlAttrib wrote it.
    void *handle = &c;
    tlattr h{TL_ATTR_HANDLE, &handle};
    ASSERT_EQ(tlAttrib(&c.requester.st, &h), 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(tlWait(&c.requester.st, 0), 0); // the TCP driver has nothing to wait for
}

TEST(TcpTransfer, ForcedErrorEndsABlockedReceive)
{
    TestConnection c;
    std::thread aborter([&] {
        // Gives the main thread time to block in tlRecv. The receive has no time limit and the
        // peer sends nothing, so only the forced error can end it.
        usleep(100000);
        asf_force_error(c.accepted.assoc);
    });
    rscbufctl *recv = nullptr;
    EXPECT_EQ(tlRecv(&c.accepted.st, &recv), -1);
    aborter.join();
    EXPECT_EQ(c.accepted.st.asfcode, -25582);
}

}  // namespace
