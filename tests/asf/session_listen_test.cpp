// The listening side: a listener of the session layer accepts connect requests in their three shapes
// (binary header, "sq" and six-bit text, ASCII text without a header), answers them for new and old
// clients, and exchanges data with the session layer's own requester.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "errnums.h"
#include "session_fixture.h"

namespace {

// A listener on a loopback port the system chooses.
struct Listener {
    SlAssoc lsn{ASF_ROLE_LISTENER};
    uint16_t port = 0;
    explicit Listener(int32_t version = 61)
    {
        // Port 0 lets the system pick a free port, so listeners cannot collide; the number it
        // picked is read back from the transport part.
        tlconarg args{1, "127.0.0.1|0|tlitcp", nullptr};
        EXPECT_EQ(slSQIlisten(&lsn.st, &args, 0, version), 0) << lsn.st.asfcode;
        port = static_cast<uint16_t>(lsn.assoc->tlpart->nc.local.port);
    }
    std::string address() const { return "127.0.0.1|" + std::to_string(port) + "|tlitcp"; }
};

// One accepted association with the request it read.
struct Accepted {
    SlAssoc acc{ASF_ROLE_ACCEPTED};
    rscbufctl *request = nullptr;
    tlconinfo *info = nullptr;
    int32_t rc = -2;
    // slSQIind hands over the request and the connection's data, so they are freed here. addr and
    // tty go before info, because info holds the pointers to them.
    ~Accepted()
    {
        slBufFree(request);
        if (info) {
            meFree(1, info->addr);
            meFree(1, info->tty);
            meFree(1, info);
        }
    }
    // Two associations take part: the listener's, which is waited on, and the accepted one, which
    // gets the session. After a failure the code is in the listener's status, so the tests read
    // l.lsn.st.asfcode, while acc shows the failed state.
    void accept(Listener &l) { rc = slSQIind(&l.lsn.st, acc.assoc, &request, &info); }
    int32_t respond(const std::string &answer, int32_t reject = 0, int32_t sessclass = 1)
    {
        TestBuffer b(answer);
        return slSQIrsp(&acc.st, sessclass, reject, &b.buf);
    }
};

// A raw client on a plain socket.
struct RawClient {
    int fd = -1;
    explicit RawClient(uint16_t port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // The system completes the connection from the listener's backlog before anyone accepts
        // it. A test can therefore connect and write its request first, and call accept()
        // afterwards on the same thread.
        connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~RawClient() { close(fd); }
    void write(const std::string &bytes) const { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    std::string read(size_t n) const
    {
        // Borrows RawPeer's read loop with its 5 s limit. The descriptor must be taken back before
        // view is destroyed, or its destructor would close the client's socket.
        RawPeer view;
        view.fd = fd;
        std::string out = view.read(n);
        view.fd = -1;
        return out;
    }
};

TEST(SessionListen, RequesterAndListenerConnectAndExchangeData)
{
    for (uint32_t form : {SL_FORM_BINARY, SL_FORM_TEXT}) {
        SCOPED_TRACE(form);
        Listener l;
        Accepted a;
        // The requester waits for the answer and the listener for the request, so each side needs
        // its own thread.
        std::thread server([&] {
            a.accept(l);
            if (a.rc == 0)
                a.respond("welcome aboard");
        });
        SlAssoc client(ASF_ROLE_REQUESTER);
        client.st.timeout = 5000;  // a failing listener must not leave the requester waiting
        const std::string address = l.address();
        tlconarg args{1, address.c_str(), nullptr};
        const std::string request = form == SL_FORM_TEXT ? std::string("vadidez anna -pp 9.28 -ddb") + '\0' : kRequest;
        TestBuffer req(request);
        rscbufctl *reply = nullptr;
        const int32_t rc = slSQIreq(&client.st, form | 1, &args, 61, &req.buf, &reply, nullptr);
        server.join();
        // Checked before the requester's result, since a listener that failed would explain the
        // requester's failure as well.
        ASSERT_EQ(a.rc, 0) << l.lsn.st.asfcode;
        ASSERT_EQ(rc, 0) << client.st.asfcode;
        EXPECT_EQ(bufText(a.request), request);
        // The byte behind the request, outside its size, is zero even when the request does not
        // end with one itself.
        EXPECT_EQ(a.request->p[a.request->size], '\0');
        EXPECT_EQ(bufText(reply), "welcome aboard");
        slBufFree(reply);
        EXPECT_EQ(a.acc.state(), SL_ST_DATA);
        EXPECT_EQ(a.acc.part()->common->version, 61u);
        ASSERT_NE(a.info, nullptr);
        EXPECT_EQ(std::string(a.info->addr->text), std::string(a.acc.part()->common->addr.text));
        EXPECT_NE(std::string(a.info->addr->text).find('|'), std::string::npos);

        rscbufctl *send = nullptr;
        ASSERT_EQ(bufGet(client.assoc, ASF_BUF_SEND | ASF_BUF_PEEK, &send), 0);
        memcpy(send->p, "ping", 4);
        send->size = 4;
        ASSERT_EQ(slSQIsend(&client.st, send), 0);
        rscbufctl *in = nullptr;
        ASSERT_EQ(slSQIrecv(&a.acc.st, &in), 0) << a.acc.st.asfcode;
        EXPECT_EQ(bufText(in), "ping");
    }
}

TEST(SessionListen, HeaderlessAsciiRequestIsKnownByItsFirstWord)
{
    Listener l;
    Accepted a;
    RawClient client(l.port);
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb -fIEEEM") + '\0';
    // "vadid" stops inside the first word, so the listener can neither recognise the request nor
    // refuse it yet and has to go on reading.
    client.write(text.substr(0, 5));
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        client.write(text.substr(5));
    });
    a.accept(l);
    late.join();
    ASSERT_EQ(a.rc, 0) << l.lsn.st.asfcode;
    EXPECT_EQ(bufText(a.request), text);
    EXPECT_EQ(a.acc.part()->common->version, 0u);
    // An old client gets an old server's accepting prefix and no header.
    ASSERT_EQ(a.respond("ACK", 0, 1), 0);
    // Seven bytes: the four of the prefix and the three of the answer. "ACK" is a separate literal
    // because A and C are hex digits and would otherwise run on from the escape before them.
    EXPECT_EQ(client.read(7), std::string("\x00\x0f\x00\x0f" "ACK", 7));
}

TEST(SessionListen, SixBitHeaderIsDecoded)
{
    Listener l;
    Accepted a;
    RawClient client(l.port);
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb :AAAA") + '\0';
    client.write("sqACgBPQAA" + text);
    a.accept(l);
    ASSERT_EQ(a.rc, 0) << l.lsn.st.asfcode;
    EXPECT_EQ(bufText(a.request), text);
    EXPECT_EQ(a.acc.part()->common->version, 61u);
    ASSERT_EQ(a.respond("accepted, ok"), 0);
    // 6 + 12 = 18 bytes. The request came with a six-bit header, but the answer's header is
    // binary, with 61 and no bit 0x80 in its fourth byte.
    EXPECT_EQ(client.read(18), header(18, SL_KIND_ACCEPT, 61, 4096) + "accepted, ok");
}

TEST(SessionListen, InvalidRequestsAreRefusedWith408)
{
    // The binary entry of kind 2 has the right length, 6 + 4 = 10, so the kind alone is at fault.
    // Length 2057 has to be refused from the header: just ten bytes arrive and the client stays
    // connected, so waiting for the payload would end in the time-out and its different code.
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"kind 2", header(10, 2, 61) + "abcd"},
        {"length 6", header(6, 1, 61)},
        {"length 2057", header(2057, 1, 61) + "abcd"},
        {"six-bit header of kind 2", "sqACgCPQAA" + std::string(40, 'x')},
        {"neither a header nor a text", std::string(20, '\x7f')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Listener l;
        Accepted a;
        RawClient client(l.port);
        client.write(c.bytes);
        a.accept(l);
        EXPECT_EQ(a.rc, -1);
        EXPECT_EQ(l.lsn.st.asfcode, errnum::kUnexpectedReply);
        EXPECT_EQ(a.acc.state(), SL_ST_FAILED);
    }
}

// The length of a request in bytes at hand, by the rules the listener reads with: nothing before the whole
// request is there, its length once it is (also with more bytes behind it), and -1 for what the listener
// refuses.
TEST(SessionListen, ConnectRequestLengthOfBytesAtHand)
{
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb -fIEEEM") + '\0';
    const std::string whole[] = {
        header(10, SL_KIND_CONNECT, 61) + "abcd",
        "sqACgBPQAA" + std::string("vadidez anna -ppw 9.28 -ddb :AAAA") + '\0',
        text,
    };
    for (const std::string &request : whole) {
        SCOPED_TRACE(request);
        const auto length = static_cast<int32_t>(request.size());
        // The beginning of a valid request is incomplete, not refused. For the binary request, 0
        // to 9 bytes give 0, ten give 10, and 14, with "next" behind it, give 10 again.
        for (int32_t n = 0; n < length; ++n)
            EXPECT_EQ(slConnectRequestLength(request.data(), n), 0) << n << " bytes";
        EXPECT_EQ(slConnectRequestLength(request.data(), length), length);
        const std::string more = request + "next";
        EXPECT_EQ(slConnectRequestLength(more.data(), length + 4), length);
    }
    const std::string refused[] = {
        header(10, 2, 61) + "abcd",
        header(6, SL_KIND_CONNECT, 61),
        header(2057, SL_KIND_CONNECT, 61) + "abcd",
        "sqACgCPQAA" + std::string(40, 'x'),
        std::string(20, '\x7f'),
        "vadidez " + std::string(2100, 'x'), // a text with no end within the longest request
    };
    for (const std::string &bytes : refused)
        EXPECT_EQ(slConnectRequestLength(bytes.data(), static_cast<int32_t>(bytes.size())), -1) << bytes.substr(0, 20);
}

TEST(SessionListen, SilentClientMeetsTheListenTimeOut)
{
    // The setting is in seconds and is read while the listener is built: it can be removed right
    // afterwards, and the part still holds 1000 ms.
    setenv("TSN_LISTEN_TIMEOUT", "1", 1);
    Listener l;
    unsetenv("TSN_LISTEN_TIMEOUT");
    EXPECT_EQ(l.lsn.part()->listentimeout, 1000);
    Accepted a;
    RawClient client(l.port);
    a.accept(l);
    EXPECT_EQ(a.rc, -1);
    // Silence is a failed exchange; a malformed request gives kUnexpectedReply instead.
    EXPECT_EQ(l.lsn.st.asfcode, errnum::kExchangeFailed);
}

// The time-out bounds the whole request: a client that sends it a byte at a time, each byte well within
// the time-out, is refused once the time-out has passed since its connection.
TEST(SessionListen, ATricklingClientMeetsTheListenTimeOutForItsWholeRequest)
{
    setenv("TSN_LISTEN_TIMEOUT", "1", 1);
    Listener l;
    unsetenv("TSN_LISTEN_TIMEOUT");
    Accepted a;
    RawClient client(l.port);
    // 36 bytes at 100 ms each take about 3.6 s. A limit on each single wait would not expire at
    // that pace, but 1 s for the whole request runs out after some ten bytes.
    const std::string text = std::string("vadidez anna -ppw 9.28 -ddb -fIEEEM") + '\0';
    // Both threads use it, hence atomic. It stops the trickle once accept() has returned, so the
    // join does not wait for the rest of the text.
    std::atomic<bool> accepted{false};
    std::thread trickle([&] {
        for (size_t i = 0; i < text.size() && !accepted; ++i) {
            client.write(text.substr(i, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    a.accept(l);
    accepted = true;
    trickle.join();
    EXPECT_EQ(a.rc, -1) << "the request was read whole after " << text.size() / 10.0 << " s";
    EXPECT_EQ(l.lsn.st.asfcode, errnum::kExchangeFailed);
}

TEST(SessionListen, ListenTimeOutSetting)
{
    // Seconds become milliseconds, so "5" gives 5000. A negative value falls back to the default
    // just as a missing one does, while a text that is no number counts as 0.
    struct Case {
        const char *value;
        int32_t ms;
    } cases[] = {{"5", 5000}, {"-5", SL_LISTEN_TIMEOUT_MS}, {"abc", 0}, {nullptr, SL_LISTEN_TIMEOUT_MS}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("TSN_LISTEN_TIMEOUT", c.value, 1);
        else
            unsetenv("TSN_LISTEN_TIMEOUT");
        Listener l;
        EXPECT_EQ(l.lsn.part()->listentimeout, c.ms) << (c.value ? c.value : "unset");
    }
    // The environment belongs to the whole process, so a value left behind would reach the
    // listeners of later tests.
    unsetenv("TSN_LISTEN_TIMEOUT");
}

TEST(SessionListen, ListenKinds)
{
    // Bit 0x10 does not change the outcome for 0 and 3, which succeed with and without it. Kinds
    // 1, 2 and 5 fail, each with the same code.
    struct Case {
        int32_t kind;
        int32_t rc;
    } cases[] = {{0, 0}, {0x10, 0}, {3, 0}, {0x13, 0}, {1, -1}, {2, -1}, {5, -1}};
    for (const Case &c : cases) {
        SlAssoc lsn(ASF_ROLE_LISTENER);
        tlconarg args{1, "127.0.0.1|0|tlitcp", nullptr};
        EXPECT_EQ(slSQIlisten(&lsn.st, &args, c.kind, 61), c.rc) << c.kind;
        if (c.rc != 0) {
            EXPECT_EQ(lsn.st.asfcode, errnum::kNoServerList);
        }
    }
}

TEST(SessionListen, RejectionReachesTheRequester)
{
    Listener l;
    Accepted a;
    std::thread server([&] {
        a.accept(l);
        // Sending a refusal is a success in itself: respond() returns 0, although the state is
        // failed afterwards.
        if (a.rc == 0 && a.respond("go away, please", 1) == 0) {
            // A refused association is aborted; the requester's release waits for that.
            EXPECT_EQ(a.acc.state(), SL_ST_FAILED);
            slSQIdiscon(&a.acc.st, SL_DISC_ABORT | SL_DISC_ABORTIVE, nullptr);
        }
    });
    SlAssoc client(ASF_ROLE_REQUESTER);
    client.st.timeout = 5000;  // a failing listener must not leave the requester waiting
    const std::string address = l.address();
    tlconarg args{1, address.c_str(), nullptr};
    TestBuffer req(kRequest);
    rscbufctl *reply = nullptr;
    const int32_t rc = slSQIreq(&client.st, SL_FORM_BINARY | 1, &args, 61, &req.buf, &reply, nullptr);
    server.join();
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(client.st.asfcode, ASF_REFUSED);
    EXPECT_EQ(client.state(), SL_ST_REJECTED);
    // The request fails, yet the text of the refusal is delivered, so the caller has a reply
    // buffer to free in this case too.
    EXPECT_EQ(bufText(reply), "go away, please");
    slBufFree(reply);
    // Rejected is not released: the requester still has to release the session, which takes it to
    // its final state.
    EXPECT_EQ(slSQIdiscon(&client.st, 0, nullptr), 0);
    EXPECT_EQ(client.state(), SL_ST_RELEASED);
}

TEST(SessionListen, OrderlyReleaseWithAFinalMessage)
{
    Listener l;
    Accepted a;
    std::thread server([&] {
        a.accept(l);
        if (a.rc == 0)
            a.respond("accepted, ok");
    });
    SlAssoc client(ASF_ROLE_REQUESTER);
    client.st.timeout = 5000;  // a failing listener must not leave the requester waiting
    const std::string address = l.address();
    tlconarg args{1, address.c_str(), nullptr};
    TestBuffer req(kRequest);
    rscbufctl *reply = nullptr;
    ASSERT_EQ(slSQIreq(&client.st, SL_FORM_BINARY | 1, &args, 61, &req.buf, &reply, nullptr), 0);
    server.join();
    slBufFree(reply);
    // The release waits for the other side to end the connection, so the accepted side has to
    // receive the last message and disconnect on its own thread meanwhile.
    std::thread closer([&] {
        rscbufctl *in = nullptr;
        EXPECT_EQ(slSQIrecv(&a.acc.st, &in), 0);
        EXPECT_EQ(bufText(in), "bye");
        EXPECT_EQ(slSQIdiscon(&a.acc.st, SL_DISC_ABORT | SL_DISC_ABORTIVE, nullptr), 0);
    });
    // Six bytes, the size of a header, stay free in front of the text: buff and lbuff span all
    // nine bytes, p and size just the three of "bye".
    std::string storage = std::string(6, '\0') + "bye";
    rscbufctl final{};
    final.buff = storage.data();
    final.lbuff = static_cast<int32_t>(storage.size());
    final.p = storage.data() + 6;
    final.size = 3;
    final.type = -2;
    EXPECT_EQ(slSQIdiscon(&client.st, 0, &final), 0) << client.st.asfcode;
    closer.join();
    EXPECT_EQ(client.state(), SL_ST_RELEASED);
    EXPECT_EQ(client.assoc->tlpart, nullptr);
    // A second release of a released session succeeds as well, though its transport part is
    // already gone.
    EXPECT_EQ(slSQIdiscon(&client.st, 0, nullptr), 0);
}

}  // namespace
