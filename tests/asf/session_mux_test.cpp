// "sqlmux" multiplexing: two associations over one connection (kind 10 answered by 11, multiplex ids,
// data of kind 6), each getting only its own messages even when one thread reads for both; a refused
// multiplexed association (kind 12) that opens a connection of its own; and the refusal a listener
// sends when no "sqlmux" listener can take a request.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <thread>

#include "asf/net/tcpdriver.h"
#include "errnums.h"
#include "session_fixture.h"

namespace {

// The scb is cast without a check, so the association needs a live tlpart opened by the TCP
// driver. It must not be called for a "sqlmux" listener, whose tlpart is null.
int fdOf(SlAssoc &a) { return static_cast<tlinetscb *>(a.assoc->tlpart->nc.scb)->fd; }

// poll gives 1 once the descriptor has an event, 0 when ms milliseconds pass and -1 on an error,
// so both of the latter read as false. A hang-up counts as an event too, so true does not promise
// that there are bytes to read.
bool readable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

// Sends kRequest for who and blocks until it is answered or fails, so the answering side must run
// in another thread. With onto null a connection is opened; otherwise the request first tries to
// join the connection of that association. The result is the code of slSQIreq.
int32_t connect(SlAssoc &who, const std::string &address, bool multiplex, alCS *onto, std::string *reply)
{
    SqlhOptions options = muxOptions(multiplex);
    tlconarg args{1, address.c_str(), &options};
    TestBuffer req(kRequest);
    rscbufctl *answer = nullptr;
    who.st.timeout = 5000;  // a failing peer must not leave the requester waiting
    const int32_t rc = slSQIreq(&who.st, SL_FORM_BINARY | 1, &args, 61, &req.buf, &answer, onto);
    // The limit covers the connect request alone; later receives on this association run with -1
    // again, whatever value was there before.
    who.st.timeout = -1;
    // The text is copied into the caller's string before slBufFree releases the buffer it came
    // from.
    if (reply)
        *reply = bufText(answer);
    slBufFree(answer);
    return rc;
}

// Returns -1 when no send buffer can be had, otherwise the result of slSQIsend. The text has to
// fit into the buffer that bufGet lends.
int32_t sendText(SlAssoc &who, const std::string &text)
{
    rscbufctl *buf = nullptr;
    if (bufGet(who.assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &buf) != 0)
        return -1;
    memcpy(buf->p, text.data(), text.size());
    // The size tells slSQIsend how many bytes to send, so it has to be brought down to the text's
    // length.
    buf->size = static_cast<int32_t>(text.size());
    return slSQIsend(&who.st, buf);
}

// A failure comes back as text holding the asfcode, so a failed comparison in a test prints the
// error code instead of just an empty string.
std::string receiveText(SlAssoc &who)
{
    rscbufctl *in = nullptr;
    if (slSQIrecv(&who.st, &in) != 0)
        return "(failed " + std::to_string(who.st.asfcode) + ")";
    return bufText(in);
}

// Owns what slSQIind hands out for one accepted association: accept fills request and info, and
// the destructor frees them while acc still exists, since members are destroyed after the
// destructor's body. Call accept once per object, because a second call would overwrite the
// pointers that are still to be freed.
struct AcceptedAssoc {
    SlAssoc acc{ASF_ROLE_ACCEPTED};
    rscbufctl *request = nullptr;
    tlconinfo *info = nullptr;
    ~AcceptedAssoc()
    {
        slBufFree(request);
        // info is null until an accept fills it, and its addr and tty are allocations of their
        // own, so they have to be freed before the block that points to them.
        if (info) {
            meFree(1, info->addr);
            meFree(1, info->tty);
            meFree(1, info);
        }
    }
    int32_t accept(SlAssoc &listener) { return slSQIind(&listener.st, acc.assoc, &request, &info); }
    // The default reject of 0 accepts the association. The text lives in a TestBuffer that ends
    // with this call.
    int32_t respond(const std::string &text, int32_t reject = 0)
    {
        TestBuffer b(text);
        return slSQIrsp(&acc.st, 1, reject, &b.buf);
    }
};

TEST(SessionMultiplexing, TwoAssociationsOverOneConnection)
{
    GlobalControl global;
    SlAssoc lsn(ASF_ROLE_LISTENER), mux(ASF_ROLE_LISTENER);
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the address for
    // the clients is built from the port that the listener reports afterwards.
    tlconarg tcp{1, "127.0.0.1|0|tlitcp", nullptr};
    ASSERT_EQ(slSQIlisten(&lsn.st, &tcp, 0, 61), 0);
    tlconarg sqlmux{1, "127.0.0.1|0|sqlmux", nullptr};
    ASSERT_EQ(slSQIlisten(&mux.st, &sqlmux, 0, 61), 0) << mux.st.asfcode;
    // A "sqlmux" listener has no transport of its own; it gets its requests from connections that
    // belong to other associations.
    EXPECT_EQ(mux.assoc->tlpart, nullptr);
    const std::string address = "127.0.0.1|" + std::to_string(lsn.assoc->tlpart->nc.local.port) + "|tlitcp";

    // A opens the connection; the listener grants multiplexing because a "sqlmux" listener exists.
    AcceptedAssoc a0, a1;
    SlAssoc A(ASF_ROLE_REQUESTER), B(ASF_ROLE_REQUESTER);
    // connect blocks until the listener has answered, so accepting needs a second thread. A
    // failing ASSERT in the lambda leaves just the lambda, and connect then ends through its own
    // timeout of 5000.
    std::thread server([&] {
        ASSERT_EQ(a0.accept(lsn), 0) << lsn.st.asfcode;
        ASSERT_EQ(a0.respond("A accepted ok"), 0);
    });
    std::string reply;
    ASSERT_EQ(connect(A, address, true, nullptr, &reply), 0) << A.st.asfcode;
    server.join();
    EXPECT_EQ(reply, "A accepted ok");
    // Masking with both flags and comparing with both makes the check fail when either one is
    // missing.
    EXPECT_EQ(A.part()->flags & (SL_F_DATAHDR | SL_F_MUX), SL_F_DATAHDR | SL_F_MUX);
    EXPECT_EQ(a0.acc.part()->flags & (SL_F_DATAHDR | SL_F_MUX), SL_F_DATAHDR | SL_F_MUX);

    // B joins A's connection with a kind-10 request; reading a0 queues it for the "sqlmux" listener.
    int32_t brc = -2;
    // B's connect waits for a1's response, which this thread gives further down. brc and reply
    // belong to the joiner thread until join returns.
    std::thread joiner([&] { brc = connect(B, address, true, A.assoc, &reply); });
    // Waiting for B's request to arrive first means that the short timeout of the receive below
    // cannot run out merely because the joiner thread started late.
    ASSERT_TRUE(readable(fdOf(a0.acc), 5000));
    a0.acc.st.timeout = 300;
    rscbufctl *in = nullptr;
    // The receive takes B's request off the connection and queues it, finds no data for a0 itself,
    // and ends with ASF_AGAIN after its 300 timeout. Without this read a1.accept would find
    // nothing queued and fail.
    EXPECT_EQ(slSQIrecv(&a0.acc.st, &in), -1);
    EXPECT_EQ(a0.acc.st.asfcode, ASF_AGAIN);
    a0.acc.st.timeout = -1;
    ASSERT_EQ(a1.accept(mux), 0) << mux.st.asfcode;
    EXPECT_EQ(bufText(a1.request), kRequest);
    ASSERT_EQ(a1.respond("B ok"), 0) << a1.acc.st.asfcode;
    joiner.join();
    ASSERT_EQ(brc, 0) << B.st.asfcode;
    EXPECT_EQ(reply, "B ok");
    // The association that opened the connection has id 0 and the first one to join gets 1, the
    // same number at both ends.
    EXPECT_EQ(B.part()->muxid, 1);
    EXPECT_EQ(a1.acc.part()->muxid, 1);
    EXPECT_EQ(A.part()->muxid, 0);
    EXPECT_EQ(B.part()->common, A.part()->common);
    // Each end keeps a common block of its own, which counts the associations at that end: A and B
    // make 2 on one side, a0 and a1 make 2 on the other.
    EXPECT_EQ(A.part()->common->refcount, 2);
    EXPECT_EQ(a0.acc.part()->common->refcount, 2);
    EXPECT_EQ(B.assoc->tlpart, A.assoc->tlpart);
    // The attribute hands out two pointers rather than values: the first leads to an int32_t
    // holding the number of associations on the connection, the second to a flag byte.
    void *links[2] = {};
    tlattr attr{SL_ATTR_MUXINFO, links};
    ASSERT_EQ(slSQIattrib(&A.st, &attr), 0);
    EXPECT_EQ(*static_cast<int32_t *>(links[0]), 2);
    EXPECT_EQ(*static_cast<uint8_t *>(links[1]) & SL_F_MUX, SL_F_MUX);
    // The interrupt belongs to the connection's first association; the others send none.
    EXPECT_EQ(slSQIresync(&B.st), 0);

    // Each association gets only its own data; one thread reads for both, in either order.
    ASSERT_EQ(sendText(A, "to A"), 0);
    ASSERT_EQ(sendText(B, "to B"), 0);
    // "to A" was sent first, yet a1 is read first. Its receive has to get past the message for a0
    // and keep it, and the next line then finds it. The requester's end is checked the same way
    // with B before A.
    EXPECT_EQ(receiveText(a1.acc), "to B");
    EXPECT_EQ(receiveText(a0.acc), "to A");
    ASSERT_EQ(sendText(a0.acc, "for A"), 0);
    ASSERT_EQ(sendText(a1.acc, "for B"), 0);
    EXPECT_EQ(receiveText(B), "for B");
    EXPECT_EQ(receiveText(A), "for A");

    // The associations that opened the connection leave first; the others keep it.
    ASSERT_EQ(slSQIdiscon(&A.st, 0, nullptr), 0) << A.st.asfcode;
    ASSERT_EQ(slSQIdiscon(&a0.acc.st, 0, nullptr), 0);
    // A gives up its link to the transport, while the count falls from 2 to 1 and B goes on using
    // the connection although it did not open it.
    EXPECT_EQ(A.assoc->tlpart, nullptr);
    EXPECT_NE(B.assoc->tlpart, nullptr);
    EXPECT_EQ(B.part()->common->refcount, 1);
    ASSERT_EQ(sendText(B, "still here"), 0);
    EXPECT_EQ(receiveText(a1.acc), "still here");
    ASSERT_EQ(sendText(a1.acc, "so am I"), 0);
    EXPECT_EQ(receiveText(B), "so am I");
}

TEST(SessionMultiplexing, RefusedAssociationOpensAConnectionOfItsOwn)
{
    // The server is played by hand here, so that the exact headers the requester sends can be
    // compared and a refusal can be forced.
    RawPeer peer;
    SlAssoc A(ASF_ROLE_REQUESTER), B(ASF_ROLE_REQUESTER);
    std::thread first([&] {
        peer.accept();
        peer.readRequest();
        // The length counts the header as well: 6 bytes of header and 12 of "accepted, ok" make
        // 18.
        peer.write(header(6 + 12, SL_KIND_ACCEPT, 0x80 | 61, 4096) + "accepted, ok");
    });
    ASSERT_EQ(connect(A, peer.address(), true, nullptr, nullptr), 0) << A.st.asfcode;
    first.join();

    int32_t brc = -2;
    std::string reply;
    std::thread joiner([&] { brc = connect(B, peer.address(), true, A.assoc, &reply); });
    // This reads from the connection that A opened, because peer has not accepted another one yet.
    // The 1 in the expected header is the multiplex id B asks for.
    auto [h, body] = peer.readRequest();
    EXPECT_EQ(h, header(static_cast<uint32_t>(kRequest.size() + 6), SL_KIND_MUXCONNECT, 1));
    EXPECT_EQ(body, kRequest);
    // The refusal is a 6-byte header followed by 16 zero bytes, 22 in total.
    peer.write(header(SL_REFUSAL_LEN, SL_KIND_MUXREFUSE, 0x80) + std::string(16, '\0'));
    // A's connection is set aside and kept open while peer takes B's new one; closing it here
    // would end A's connection in the middle of the test.
    const int firstFd = peer.fd;
    peer.fd = -1;
    peer.accept();
    auto [h2, body2] = peer.readRequest();
    // The second attempt is an ordinary connect request carrying 0x80 | 61, no longer the
    // multiplexed kind with an id.
    EXPECT_EQ(h2, header(static_cast<uint32_t>(kRequest.size() + 6), SL_KIND_CONNECT, 0x80 | 61));
    peer.write(header(6 + 14, SL_KIND_ACCEPT, 0x80 | 61, 4096) + "mine, accepted");
    joiner.join();
    close(firstFd);
    ASSERT_EQ(brc, 0) << B.st.asfcode;
    EXPECT_EQ(reply, "mine, accepted");
    EXPECT_EQ(B.part()->muxid, 0);
    EXPECT_NE(B.part()->common, A.part()->common);
    EXPECT_NE(B.assoc->tlpart, A.assoc->tlpart);
    EXPECT_EQ(A.part()->common->refcount, 1);
    // B had taken id 1 for its attempt. After the refusal the slot has to be empty and the count
    // back at 1, or each refused attempt would use up an id.
    EXPECT_EQ(A.part()->common->assoc[1], nullptr);
}

TEST(SessionMultiplexing, ListenerWithoutSqlmuxRefusesWithZeros)
{
    GlobalControl global;
    SlAssoc lsn(ASF_ROLE_LISTENER), mux(ASF_ROLE_LISTENER);
    tlconarg tcp{1, "127.0.0.1|0|tlitcp", nullptr};
    ASSERT_EQ(slSQIlisten(&lsn.st, &tcp, 0, 61), 0);
    // The bare protocol name is enough for this listener. It has to exist while a0 is accepted,
    // because that is when multiplexing is granted, and it is closed later in the test.
    tlconarg sqlmux{1, "sqlmux", nullptr};
    ASSERT_EQ(slSQIlisten(&mux.st, &sqlmux, 0, 61), 0);

    const uint16_t port = static_cast<uint16_t>(lsn.assoc->tlpart->nc.local.port);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // RawPeer serves as the client here: it gets a descriptor connected above and never accepts
    // one.
    RawPeer client;
    client.fd = fd;
    client.write(header(static_cast<uint32_t>(kRequest.size() + 6), SL_KIND_CONNECT, 0x80 | 61) + kRequest);

    AcceptedAssoc a0;
    ASSERT_EQ(a0.accept(lsn), 0) << lsn.st.asfcode;
    ASSERT_EQ(a0.respond("accepted, ok"), 0);
    EXPECT_EQ(client.read(18), header(18, SL_KIND_ACCEPT, 0x80 | 61, 4096) + "accepted, ok");

    // Without the "sqlmux" listener a multiplexed request is refused and its payload read past.
    ASSERT_EQ(slSQIdiscon(&mux.st, 0, nullptr), 0);
    // Both messages go out in one write, with lengths 11 and 8. The reader must skip exactly the 5
    // bytes of "hello" to find the next header, which the arrival of "hi" proves.
    client.write(header(6 + 5, SL_KIND_MUXCONNECT, 1) + "hello" + header(6 + 2, SL_KIND_DATA, 0) + "hi");
    EXPECT_EQ(receiveText(a0.acc), "hi");
    // The refusal is sent while a0 reads, so this read has to come after receiveText; the other
    // way round it would wait for bytes that nobody has sent.
    EXPECT_EQ(client.read(SL_REFUSAL_LEN), header(SL_REFUSAL_LEN, SL_KIND_MUXREFUSE, 0x80) + std::string(16, '\0'));
}

// With no connection to read from, a "sqlmux" listener can only hand out requests queued by
// receives on other associations. None has run here, so the indication fails with an error code.
TEST(SessionMultiplexing, IndicationOnSqlmuxWithNothingQueuedFails)
{
    GlobalControl global;
    SlAssoc mux(ASF_ROLE_LISTENER);
    tlconarg sqlmux{1, "h|s|sqlmux", nullptr};
    ASSERT_EQ(slSQIlisten(&mux.st, &sqlmux, 0, 61), 0);
    AcceptedAssoc a;
    EXPECT_EQ(a.accept(mux), -1);
    EXPECT_EQ(mux.st.asfcode, errnum::kAssociationInternal);
}

}  // namespace
