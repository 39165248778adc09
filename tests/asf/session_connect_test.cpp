// The requester's connect exchange and data transfer against a raw peer that writes the protocol's
// bytes itself: the request's header in both forms, the answer's kinds and versions, the replies of old
// servers, invalid answers, and data messages that come in pieces.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "errnums.h"
#include "session_fixture.h"

namespace {

using namespace std::chrono_literals;

// Runs one connect exchange between a requester association and a raw peer. run() drives the
// requester on the calling thread and the peer's script on a second one, joins it, and leaves the
// outcome in rc, reply and got. Unless the script closes it, the connection stays open, so a test
// can go on with data through client and peer. Members are destroyed in reverse order: client is
// aborted while peer's sockets are still there.
struct SessionConnect {
    RawPeer peer;
    SlAssoc client{ASF_ROLE_REQUESTER};
    rscbufctl *reply = nullptr;
    int32_t rc = -2;
    std::string got;   // what the peer read of the request

    ~SessionConnect() { slBufFree(reply); }

    // Connects; `answer` runs on the peer's side after it has accepted the connection.
    template <typename Answer>
    void run(uint32_t form, int32_t version, bool multiplex, Answer answer, const std::string &request = kRequest)
    {
        TestBuffer req(request);
        SqlhOptions options = muxOptions(multiplex);
        const std::string address = peer.address();
        tlconarg args{1, address.c_str(), &options};
        // The request blocks until it has its answer, so the peer needs a thread of its own. It
        // may start late: the socket has been listening since RawPeer was built, and a connection
        // made before accept() waits in the backlog.
        std::thread server([&] {
            peer.accept();
            answer(*this);
        });
        client.st.timeout = 5000;  // a failing peer must not leave the requester waiting
        rc = slSQIreq(&client.st, form, &args, version, &req.buf, &reply, nullptr);
        client.st.timeout = -1;
        // The script writes got and the peer's fd, so the test may look at them only after the
        // join.
        server.join();
    }
};

// An answer of kind 2 with the version, and bit 0x80 when granted.
std::string accepted(const std::string &payload, bool grant)
{
    // The length counts the six header bytes too: for the 12 bytes of "accepted, ok" it is 18. The
    // fourth byte holds version and grant together, so a granted 61 goes out as 0x80 | 61 = 189.
    return header(static_cast<uint32_t>(payload.size() + 6), SL_KIND_ACCEPT, grant ? 0x80 | 61 : 61, 4096) + payload;
}

TEST(SessionConnect, BinaryRequestHeaderAndAcceptedAnswer)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, false, [](SessionConnect &x) {
        auto [h, body] = x.peer.readRequest();
        x.got = h + body;
        x.peer.write(accepted("accepted, ok", false));
    });
    ASSERT_EQ(c.rc, 0) << c.client.st.asfcode;
    // The request begins with a zero byte, so it is built and compared by size: 20 bytes, which
    // makes the header's length 26.
    EXPECT_EQ(c.got, header(static_cast<uint32_t>(kRequest.size() + 6), SL_KIND_CONNECT, 61) + kRequest);
    EXPECT_EQ(bufText(c.reply), "accepted, ok");
    EXPECT_EQ(c.client.state(), SL_ST_DATA);
    EXPECT_EQ(c.client.part()->common->version, 61u);
    EXPECT_EQ(c.client.part()->flags & (SL_F_DATAHDR | SL_F_MUX), 0);

    // Without data headers the data travels as it is, both ways.
    rscbufctl *send = nullptr;
    ASSERT_EQ(bufGet(c.client.assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &send), 0);
    memcpy(send->p, "hello", 5);
    send->size = 5;
    ASSERT_EQ(slSQIsend(&c.client.st, send), 0) << c.client.st.asfcode;
    EXPECT_EQ(c.peer.read(5), "hello");
    c.peer.write("world");
    rscbufctl *in = nullptr;
    ASSERT_EQ(slSQIrecv(&c.client.st, &in), 0) << c.client.st.asfcode;
    EXPECT_EQ(bufText(in), "world");
}

TEST(SessionConnect, AsciiRequestHeaderTravelsAsSixBitText)
{
    // 34 bytes with the closing zero. The header expected below is a literal that includes the
    // length, so a text of another size needs another literal.
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb :AAAA") + '\0';
    SessionConnect c;
    c.run(SL_FORM_TEXT | 1, 61, false, [&](SessionConnect &x) {
        // readRequest() would not do here: it takes the first two bytes as a binary length, and
        // "sq" read that way is 0x7371 = 29553. The header is ten characters long: "sq" and eight
        // that carry six bits each, 48 bits for six bytes.
        x.got = x.peer.read(10 + text.size());
        x.peer.write(accepted("accepted, ok", false));
    }, text);
    ASSERT_EQ(c.rc, 0) << c.client.st.asfcode;
    // "sq" and the six-bit text of {length, 1, 61, 0}.
    ASSERT_EQ(c.got.size(), 10 + text.size());
    EXPECT_EQ(c.got.substr(0, 10), "sqACgBPQAA");
    EXPECT_EQ(c.got.substr(10), text);
}

TEST(SessionConnect, VersionBelow60SendsNoHeader)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 59, false, [](SessionConnect &x) {
        x.got = x.peer.read(kRequest.size());
        x.peer.write(accepted("accepted, ok", false));
    });
    ASSERT_EQ(c.rc, 0) << c.client.st.asfcode;
    EXPECT_EQ(c.got, kRequest);
    // The answer's header names 61, yet the version stays 0 for a requester that offered 59.
    EXPECT_EQ(c.client.part()->common->version, 0u);
}

TEST(SessionConnect, AnswerWithoutBit80TurnsDataHeadersOff)
{
    for (bool grant : {false, true}) {
        SessionConnect c;
        c.run(SL_FORM_BINARY | 1, 61, true, [&](SessionConnect &x) {
            auto [h, body] = x.peer.readRequest();
            x.got = h;
            x.peer.write(accepted("accepted, ok", grant));
        });
        ASSERT_EQ(c.rc, 0);
        // The offer is the same in both rounds, since the option is set; the answer makes the
        // difference. Without the cast, a signed char would hold 189 as a negative number and the
        // comparison would fail.
        EXPECT_EQ(static_cast<unsigned char>(c.got[3]), 0x80 | 61);
        EXPECT_EQ(c.client.part()->flags & (SL_F_DATAHDR | SL_F_MUX), grant ? SL_F_DATAHDR | SL_F_MUX : 0);
    }
}

TEST(SessionConnect, OldServerReplies)
{
    // What is taken off the reply depends on class and content. Class 1 loses the four bytes 00 0f
    // 00 0f (22 become 18), but just two when 00 05 follows 00 0f (8 become 6), and that counts as
    // refused. Classes 2 and 4 lose the two bytes 00 0f. The replies that start with 00 0d are
    // refusals and arrive whole. Zero bytes make the explicit sizes necessary, and "db1" is a
    // separate literal because its characters would continue the hex escape.
    struct Case {
        const char *what;
        int32_t reqclass;
        std::string reply;
        int32_t asfcode;
        std::string payload;
    } cases[] = {
        {"class 1 accepted", 1, std::string("\x00\x0f\x00\x0f", 4) + std::string("\x00\x0f\x00\x07", 4) +
                                    std::string(12, '\0') + std::string("\x00\x0c", 2),
         0, std::string("\x00\x0f\x00\x07", 4) + std::string(12, '\0') + std::string("\x00\x0c", 2)},
        {"class 1 refused", 1, std::string("\x00\x0d\xfe\xb7\xff\x91\x00\x00\x00\x00\x00\x0c", 12), ASF_REFUSED,
         std::string("\x00\x0d\xfe\xb7\xff\x91\x00\x00\x00\x00\x00\x0c", 12)},
        {"class 1 marked but refused", 1, std::string("\x00\x0f\x00\x05zzzz", 8), ASF_REFUSED,
         std::string("\x00\x05zzzz", 6)},
        {"class 2 accepted", 2, std::string("\x00\x0f\x00\x03" "db1\x00", 8), 0, std::string("\x00\x03" "db1\x00", 6)},
        {"class 4 accepted in two bytes", 4, std::string("\x00\x0f", 2), 0, ""},
        {"class 4 refused", 4, std::string("\x00\x0d\xfe\xb7\xff\x91\x00\x00\x00\x00\x00\x0c", 12), ASF_REFUSED,
         std::string("\x00\x0d\xfe\xb7\xff\x91\x00\x00\x00\x00\x00\x0c", 12)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SessionConnect c;
        c.run(SL_FORM_BINARY | static_cast<uint32_t>(k.reqclass), 59, false, [&](SessionConnect &x) {
            // The request has to be read before the close: closing a socket with unread input
            // makes TCP reset the connection, which could cost the requester the reply.
            x.peer.read(kRequest.size());
            x.peer.write(k.reply);
            // A server that refuses closes; the requester's release waits for that.
            if (k.asfcode != 0) {
                close(x.peer.fd);
                // Keeps ~RawPeer from closing the descriptor number a second time, when it may
                // belong to something else.
                x.peer.fd = -1;
            }
        });
        EXPECT_EQ(c.client.st.asfcode, k.asfcode);
        EXPECT_EQ(c.rc, k.asfcode == 0 ? 0 : -1);
        // bufText() gives "(none)" for a null buffer, so the two-byte reply of class 4 must yield
        // a real buffer of size 0.
        EXPECT_EQ(bufText(c.reply), k.payload);
        EXPECT_EQ(c.client.state(), k.asfcode == 0 ? SL_ST_DATA : SL_ST_REJECTED);
        EXPECT_EQ(c.client.part()->common ? c.client.part()->common->version : 0u, 0u);
    }
}

TEST(SessionConnect, InvalidAnswersFail)
{
    // The entries for a kind carry the true length, 6 + 20 = 26, so the length cannot be what
    // makes them fail. The peer stays connected, so a lost connection cannot be the cause either.
    struct Case {
        const char *what;
        std::string reply;
    } cases[] = {
        {"length 0", header(0, SL_KIND_ACCEPT, 61) + std::string(20, 'x')},
        {"length 2057", header(2057, SL_KIND_ACCEPT, 61) + std::string(20, 'x')},
        {"kind 4", header(26, 4, 61) + std::string(20, 'x')},
        {"kind 5", header(26, 5, 61) + std::string(20, 'x')},
        {"kind 6", header(26, 6, 61) + std::string(20, 'x')},
        {"kind 7", header(26, 7, 61) + std::string(20, 'x')},
        {"kind 10", header(26, 10, 61) + std::string(20, 'x')},
        {"kind 11 to a new connection", header(26, 11, 0x80) + std::string(20, 'x')},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SessionConnect c;
        c.run(SL_FORM_BINARY | 1, 61, false, [&](SessionConnect &x) {
            x.peer.readRequest();
            x.peer.write(k.reply);
        });
        EXPECT_EQ(c.rc, -1);
        EXPECT_EQ(c.client.st.asfcode, errnum::kBadSessionHeader);
        EXPECT_EQ(c.client.state(), SL_ST_FAILED);
    }
}

TEST(SessionConnect, PeerThatClosesFailsTheExchange)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, false, [](SessionConnect &x) {
        x.peer.readRequest();
        close(x.peer.fd);
        x.peer.fd = -1;
    });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.client.st.asfcode, errnum::kExchangeFailed);
    EXPECT_EQ(c.client.state(), SL_ST_FAILED);
}

TEST(SessionConnect, AnswerHeaderSplitOverTwoWrites)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, false, [](SessionConnect &x) {
        x.peer.readRequest();
        const std::string answer = accepted("split answer", false);
        x.peer.write(answer.substr(0, 4));
        // The pause makes it unlikely that both pieces arrive in one read, so the requester has to
        // hold on to four header bytes until the last two come.
        std::this_thread::sleep_for(50ms);
        x.peer.write(answer.substr(4));
    });
    ASSERT_EQ(c.rc, 0) << c.client.st.asfcode;
    EXPECT_EQ(bufText(c.reply), "split answer");
}

TEST(SessionConnect, DataHeaderIn4And2BytesAndPayloadInThreeReads)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, true, [](SessionConnect &x) {
        x.peer.readRequest();
        x.peer.write(accepted("accepted, ok", true));
    });
    ASSERT_EQ(c.rc, 0);
    svcexec &st = c.client.st;
    st.timeout = 200;
    rscbufctl *in = nullptr;
    const std::string data = header(6 + 9, SL_KIND_DATA, 0);
    // Four header bytes, then nothing: the receive gives up with status 6 and loses nothing.
    c.peer.write(data.substr(0, 4));
    EXPECT_EQ(slSQIrecv(&st, &in), -1);
    EXPECT_EQ(st.asfcode, ASF_AGAIN);
    EXPECT_EQ(c.client.state(), SL_ST_DATA);
    c.peer.write(data.substr(4) + "abc");
    ASSERT_EQ(slSQIrecv(&st, &in), 0) << st.asfcode;
    EXPECT_EQ(bufText(in), "abc");
    c.peer.write("def");
    ASSERT_EQ(slSQIrecv(&st, &in), 0);
    EXPECT_EQ(bufText(in), "def");
    // The length counts down as pieces are handed out, with the header's six bytes still in it: 15
    // - 3 - 3 = 9, so 3 payload bytes are yet to come.
    EXPECT_EQ(c.client.part()->common->recv.pci.length, 6u + 3u);
    // The rest of the first message and a whole second one arrive together. The receive has to
    // stop after the 3 bytes still due, or the next header would be passed on as data.
    c.peer.write("ghi" + header(6 + 2, SL_KIND_DATA, 0) + "jk");
    ASSERT_EQ(slSQIrecv(&st, &in), 0);
    EXPECT_EQ(bufText(in), "ghi");
    ASSERT_EQ(slSQIrecv(&st, &in), 0);
    EXPECT_EQ(bufText(in), "jk");

    // Sending puts the data header in front.
    rscbufctl *send = nullptr;
    ASSERT_EQ(bufGet(c.client.assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &send), 0);
    memcpy(send->p, "xyz", 3);
    send->size = 3;
    ASSERT_EQ(slSQIsend(&st, send), 0);
    EXPECT_EQ(c.peer.read(9), header(9, SL_KIND_DATA, 0) + "xyz");
    // The send sets size back to the room behind p_offset, so the caller must set it again before
    // sending another message from this buffer.
    EXPECT_EQ(send->size, send->lbuff - send->p_offset);
}

TEST(SessionConnect, DataMessageOfAnUnknownKindOrIdFails)
{
    // Kind 7 is an unexpected reply here, though in a connect answer it counts as a bad header.
    // The second entry is wrong in the header's fourth byte, which is 5; the third has length 6, a
    // header with no payload.
    struct Case {
        std::string bytes;
        int32_t asfcode;
    } cases[] = {
        {header(8, 7, 0) + "xx", errnum::kUnexpectedReply},
        {header(8, SL_KIND_DATA, 5) + "xx", errnum::kBadSessionHeader},
        {header(6, SL_KIND_DATA, 0), errnum::kBadSessionHeader},
    };
    for (const Case &k : cases) {
        SessionConnect c;
        c.run(SL_FORM_BINARY | 1, 61, true, [](SessionConnect &x) {
            x.peer.readRequest();
            x.peer.write(accepted("accepted, ok", true));
        });
        ASSERT_EQ(c.rc, 0);
        c.peer.write(k.bytes);
        rscbufctl *in = nullptr;
        EXPECT_EQ(slSQIrecv(&c.client.st, &in), -1);
        EXPECT_EQ(c.client.st.asfcode, k.asfcode);
        EXPECT_EQ(in, nullptr);
    }
}

TEST(SessionConnect, InterruptIsOneUrgentByte)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, false, [](SessionConnect &x) {
        x.peer.readRequest();
        x.peer.write(accepted("accepted, ok", false));
    });
    ASSERT_EQ(c.rc, 0);
    ASSERT_EQ(slSQIresync(&c.client.st), 0) << c.client.st.asfcode;
    // The byte may still be under way, and recv() with MSG_OOB does not wait for it, so the test
    // first polls for urgent data.
    pollfd p{c.peer.fd, POLLPRI, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char b = 0;
    EXPECT_EQ(recv(c.peer.fd, &b, 1, MSG_OOB), 1);
    EXPECT_EQ(b, 'B');
}

TEST(SessionConnect, SavedSessionIsRestoredOnTheSameConnection)
{
    SessionConnect c;
    c.run(SL_FORM_BINARY | 1, 61, false, [](SessionConnect &x) {
        x.peer.readRequest();
        x.peer.write(accepted("accepted, ok", false));
    });
    ASSERT_EQ(c.rc, 0);
    alignas(8) char storage[2056] = {};
    opbuf *area = opInit(0, 1, storage, sizeof storage);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(slSQIsave(&c.client.st, area), 0) << c.client.st.asfcode;
    EXPECT_EQ(c.client.state(), SL_ST_SAVED);
    // The saved connection stays open for the association that takes it over.
    ASSERT_EQ(slSQIdiscon(&c.client.st, SL_DISC_ABORT, nullptr), 0);

    SlAssoc heir(ASF_ROLE_REQUESTER);
    // Set back to the start, so that the restore reads what the save has written.
    area->used = 0;
    ASSERT_EQ(slSQIrestore(&heir.st, area), 0) << heir.st.asfcode;
    EXPECT_EQ(heir.state(), SL_ST_DATA);
    EXPECT_EQ(heir.part()->common->version, 61u);
    EXPECT_EQ(heir.part()->flags, 0);
    // This goes out on the socket that c's requester had connected, so heir can receive it only if
    // the connection itself was handed over.
    c.peer.write("after the hand-over");
    rscbufctl *in = nullptr;
    ASSERT_EQ(slSQIrecv(&heir.st, &in), 0) << heir.st.asfcode;
    EXPECT_EQ(bufText(in), "after the hand-over");
    opTerm(area);
}

TEST(SessionConnect, SendAndReceiveNeedAnEstablishedSession)
{
    SlAssoc a(ASF_ROLE_REQUESTER);
    rscbufctl *in = nullptr;
    TestBuffer b("x");
    EXPECT_EQ(slSQIrecv(&a.st, &in), -1);
    EXPECT_EQ(a.st.asfcode, errnum::kBadAssociationState);
    EXPECT_EQ(slSQIsend(&a.st, &b.buf), -1);
    EXPECT_EQ(a.st.asfcode, errnum::kBadAssociationState);
    EXPECT_EQ(slSQIresync(&a.st), -1);
    EXPECT_EQ(a.st.asfcode, errnum::kBadAssociation);
    // Zeroed, so it has no association at all. The receive then reports a bad association, not the
    // bad state it gives for an association without a session; the interrupt above reports a bad
    // association even for that one.
    svcexec none{};
    EXPECT_EQ(slSQIrecv(&none, &in), -1);
    EXPECT_EQ(none.asfcode, errnum::kBadAssociation);
}

}  // namespace
