// The round trip of a plain TCP association on the direct road and on the layered road: the same bytes
// reach the peer, and the caller sees the same answer and the same outcomes, whatever the peer does with
// its reply (whole, in pieces, cut off by a close or a reset, never sent) and with a time-out set. Also
// the driver's taking of a system call's outcome handed to it (a part of a message sent, an
// interruption, a failure), which is how the road leaves every uncommon outcome to the layers.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "asf.h"
#include "asf/al/alcs.h"
#include "asf/al/directroad.h"
#include "asf/al/exchange.h"
#include "asf/net/handedoutcome.h"
#include "asf/net/tcpdriver.h"
#include "asf/support/test_listener.h"
#include "asf/support/test_requester.h"
#include "asf/zavevozu_fixture.h"
#include "errnums.h"

namespace {

using asftest::Accepted;
using asftest::ChildProcess;
using asftest::ServiceListener;

constexpr size_t kRequestSize = 200;

std::string seededPattern(size_t n, int seed)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>(i * 7 + static_cast<size_t>(seed));
    return bytes;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int socketOf(const asftest::Assoc &assoc)
{
    const auto *block = static_cast<const alCS *>(assoc.id());
    return static_cast<const tlinetscb *>(block->tlpart->nc.scb)->fd;
}

// Reads exactly n bytes of the raw connection (or what came before it closed).
std::string readRaw(int fd, size_t n)
{
    std::string got;
    char chunk[512];
    while (got.size() < n) {
        const ssize_t r = read(fd, chunk, std::min(sizeof chunk, n - got.size()));
        if (r <= 0)
            break;
        got.append(chunk, static_cast<size_t>(r));
    }
    return got;
}

// What the peer does once it has read the request: writes the reply's pieces, each after a pause so that
// they arrive apart, then closes (resetting the connection when asked) or waits for the client to go.
struct PeerScript {
    std::vector<size_t> pieces;
    bool close = false;
    bool reset = false;
};

struct RoadCase {
    const char *name;
    PeerScript peer;
    int32_t timeoutMs;  // the client's time-out for the round trip; -1 none
};

// What the client saw, and what the peer got.
struct Transcript {
    std::string wire;           // the request's bytes as the peer read them
    int32_t result = 0;         // ASF_Exchange's
    int32_t done = 0;
    int32_t asfcode = 0, oserr = 0;
    std::string errstr;
    bool nextsendIsTheSendBuffer = false;
    std::string reply;          // the exchange's reply and what further receives brought
    int32_t lastAsfcode = 0;    // the receive that ended the reply (0 when it came whole)
    int32_t lastOserr = 0;
    long onRoad = 0;            // round trips that sent on the direct road
};

bool operator==(const Transcript &a, const Transcript &b)
{
    return a.wire == b.wire && a.result == b.result && a.done == b.done && a.asfcode == b.asfcode
           && a.oserr == b.oserr && a.errstr == b.errstr && a.nextsendIsTheSendBuffer == b.nextsendIsTheSendBuffer
           && a.reply == b.reply && a.lastAsfcode == b.lastAsfcode && a.lastOserr == b.lastOserr;
}

std::ostream &operator<<(std::ostream &out, const Transcript &t)
{
    return out << "{wire " << hex(t.wire).substr(0, 16) << "... (" << t.wire.size() << "), result " << t.result
               << ", done " << t.done << ", asfcode " << t.asfcode << "/" << t.oserr << " '" << t.errstr
               << "', nextsend " << t.nextsendIsTheSendBuffer << ", reply " << t.reply.size() << " bytes, last "
               << t.lastAsfcode << "/" << t.lastOserr << ", on the road " << t.onRoad << "}";
}

size_t replySize(const PeerScript &peer)
{
    size_t n = 0;
    for (size_t piece : peer.pieces)
        n += piece;
    return n;
}

// In a peer's child: the layer set up, its port reported, one client accepted and answered; serve then
// talks to the client on the raw socket while the association stays open, which is then ended.
template <typename Serve>
void acceptOneClient(const ChildProcess::Report &report, Serve serve)
{
    svcexec st;
    if (asftest::initLayer(st) != 0)
        return;
    ServiceListener listener;
    report("port", listener.listen(0, 0) == 0 ? std::to_string(listener.port()) : "0");
    Accepted accepted;
    listener.accept(accepted);
    if (accepted.asfcode != 0 || ServiceListener::respond(accepted.assoc, 0, false) != 0)
        return;
    const int fd = socketOf(accepted.assoc);
    serve(fd);
}

void servePeer(const ChildProcess::Report &report, const PeerScript &peer)
{
    acceptOneClient(report, [&](int fd) {
        report("wire", hex(readRaw(fd, kRequestSize)));
        const std::string reply = seededPattern(replySize(peer), 11);
        size_t at = 0;
        for (size_t piece : peer.pieces) {
            usleep(20000);
            if (write(fd, reply.data() + at, piece) != static_cast<ssize_t>(piece))
                return;
            at += piece;
        }
        if (peer.reset) {
            // A reset drops what the client has not read yet: it comes once the client has the reply's
            // first part (and says so with a byte on the raw connection).
            if (!peer.pieces.empty() && readRaw(fd, 1).size() != 1)
                return;
            const linger abortive{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        if (peer.close || peer.reset) {
            usleep(20000);
            close(fd);
            _exit(0);
        }
        // Until the client has gone.
        char byte;
        while (read(fd, &byte, 1) > 0) {
        }
    });
}

class DirectRoad : public ZavevozuFile {
protected:
    void TearDown() override
    {
        directroad::allow(true);
        asftest::terminateLayer();
        ZavevozuFile::TearDown();
    }

    Transcript roundTrip(const RoadCase &c, bool onRoad)
    {
        Transcript t;
        ChildProcess child([&](const ChildProcess::Report &report) { servePeer(report, c.peer); });
        const std::string port = child.await("port");
        EXPECT_NE(port, "");
        write("srv1 svtlitcp 127.0.0.1 " + port + "\n");
        svcexec init;
        EXPECT_EQ(asftest::initLayer(init), 0);
        asftest::Requester client;
        EXPECT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
        client.assoc.st.timeout = c.timeoutMs;

        svcreq alloc{};
        ASF_Init(ASF_REQ_SENDBALLOC, &alloc);
        EXPECT_EQ(ASF_Call(&client.assoc.st, &alloc), 0);
        rscbufctl *buf = alloc.u.sendbuf;
        if (buf == nullptr)
            return t;
        const std::string request = seededPattern(kRequestSize, 3);
        std::memcpy(buf->p, request.data(), request.size());
        buf->size = static_cast<int32_t>(request.size());

        directroad::allow(onRoad);
        const long before = directroad::sentOnRoad();
        asfExchange exchange{};
        exchange.send = buf;
        t.result = ASF_Exchange(&client.assoc.st, &exchange);
        t.onRoad = directroad::sentOnRoad() - before;
        directroad::allow(true);
        t.done = exchange.done;
        t.asfcode = client.assoc.st.asfcode;
        t.oserr = client.assoc.st.oserr;
        t.errstr = client.assoc.st.errstr;
        t.nextsendIsTheSendBuffer = exchange.nextsend == buf;
        if (exchange.reply != nullptr)
            t.reply.assign(exchange.reply->p, static_cast<size_t>(exchange.reply->size));
        t.wire = child.await("wire");
        if (c.peer.reset && !c.peer.pieces.empty()) {
            EXPECT_EQ(::write(socketOf(client.assoc), "g", 1), 1);
        }

        // The rest of the reply, the layered way, until it is whole or a receive fails.
        while (t.result == 0 && t.reply.size() < replySize(c.peer)) {
            svcreq receive{};
            ASF_Init(ASF_REQ_RECEIVE, &receive);
            receive.u.xfer.count = -1;
            if (ASF_Call(&client.assoc.st, &receive) != 0 || receive.u.xfer.buf == nullptr) {
                t.lastAsfcode = client.assoc.st.asfcode;
                t.lastOserr = client.assoc.st.oserr;
                break;
            }
            t.reply.append(receive.u.xfer.buf->p, static_cast<size_t>(receive.u.xfer.buf->size));
        }
        asftest::abortAssoc(client.assoc);
        EXPECT_EQ(child.finish(), 0);
        asftest::terminateLayer();
        return t;
    }
};

TEST_F(DirectRoad, RoundTripsEndAsOnTheLayeredRoad)
{
    const RoadCase cases[] = {
        {"whole reply", {{120}, false, false}, -1},
        {"reply larger than one read", {{9000}, false, false}, -1},
        {"reply in three pieces", {{40, 40, 40}, false, false}, -1},
        {"peer closes mid-reply", {{50}, true, false}, -1},
        {"peer closes before replying", {{}, true, false}, -1},
        {"peer resets before replying", {{}, false, true}, -1},
        {"peer resets mid-reply", {{30}, false, true}, -1},
        {"time-out set", {{120}, false, false}, 5000},
        {"time-out set, reply in pieces", {{60, 60}, false, false}, 5000},
    };
    for (const RoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript layered = roundTrip(c, false);
        const Transcript direct = roundTrip(c, true);
        EXPECT_EQ(direct, layered);
        EXPECT_EQ(layered.onRoad, 0);
        // The road carries a round trip that asks for no time-out; one with a time-out is the layers'.
        EXPECT_EQ(direct.onRoad, c.timeoutMs < 0 ? 1 : 0);
        EXPECT_EQ(direct.wire, hex(seededPattern(kRequestSize, 3)));
        if (c.peer.pieces.empty()) {
            EXPECT_EQ(direct.done, ASF_EXCHANGE_RENEWED);
            EXPECT_EQ(direct.asfcode, errnum::kPeerClosed);
        } else {
            EXPECT_EQ(direct.done, ASF_EXCHANGE_ANSWERED);
            EXPECT_EQ(direct.reply, seededPattern(replySize(c.peer), 11).substr(0, direct.reply.size()));
        }
    }
}

// The driver takes a handed outcome as its first call's: a send goes on after the bytes it says went, or
// again after an interruption, or fails as that call would have; a receive fails as its call would have.
TEST_F(DirectRoad, DriverTakesAHandedOutcomeAsItsFirstCall)
{
    struct Handed {
        const char *name;
        bool send;       // a send of the 200-byte request, else a receive
        long n;
        int err;
        size_t wireFrom; // the request's bytes the peer gets: from here on
        int32_t asfcode; // the call's outcome
        int32_t oserr;
    };
    const Handed cases[] = {
        {"send, part of the message went", true, 50, 0, 50, 0, 0},
        {"send interrupted", true, -1, EINTR, 0, 0, 0},
        {"send, peer gone", true, -1, EPIPE, kRequestSize, errnum::kPeerClosed, EPIPE},
        {"send, connection reset", true, -1, ECONNRESET, kRequestSize, errnum::kPeerClosed, ECONNRESET},
        {"receive, peer released", false, 0, 0, 0, errnum::kPeerClosed, 0},
        {"receive, connection reset", false, -1, ECONNRESET, 0, errnum::kPeerClosed, ECONNRESET},
        {"receive interrupted", false, -1, EINTR, 0, 0, 0},
    };
    for (const Handed &h : cases) {
        SCOPED_TRACE(h.name);
        ChildProcess child([&](const ChildProcess::Report &report) {
            acceptOneClient(report, [&](int fd) {
                // The answer goes once the client says so (a byte of its own on the raw connection), so that
                // it cannot come in the same read as the connect's answer.
                if (!h.send && (readRaw(fd, 1).size() != 1 || ::write(fd, seededPattern(64, 11).data(), 64) != 64))
                    return;
                report("wire", hex(readRaw(fd, h.send ? kRequestSize - h.wireFrom : kRequestSize)));
                _exit(0);
            });
        });
        const std::string port = child.await("port");
        ASSERT_NE(port, "");
        write("srv1 svtlitcp 127.0.0.1 " + port + "\n");
        svcexec init;
        ASSERT_EQ(asftest::initLayer(init), 0);
        asftest::Requester client;
        ASSERT_EQ(client.connect("mydb@srv1", "alice", "secret", {}), 0);
        client.assoc.st.timeout = -1;
        const netctx *nc = &static_cast<alCS *>(client.assoc.id())->tlpart->nc;
        int32_t fd = -1;
        ASSERT_GE(tcpPlainEnds(nc, &fd), 0);

        svcreq call{};
        const std::string request = seededPattern(kRequestSize, 3);
        if (h.send) {
            svcreq alloc{};
            ASF_Init(ASF_REQ_SENDBALLOC, &alloc);
            ASSERT_EQ(ASF_Call(&client.assoc.st, &alloc), 0);
            std::memcpy(alloc.u.sendbuf->p, request.data(), request.size());
            alloc.u.sendbuf->size = static_cast<int32_t>(request.size());
            ASF_Init(ASF_REQ_SEND, &call);
            call.u.xfer.buf = alloc.u.sendbuf;
        } else {
            ASF_Init(ASF_REQ_RECEIVE, &call);
            ASSERT_EQ(::write(fd, "g", 1), 1);
        }
        call.u.xfer.count = -1;
        tsn::asf::net::handOutcome(nc, h.n, h.err);
        ASF_Call(&client.assoc.st, &call);
        EXPECT_EQ(client.assoc.st.asfcode, h.asfcode);
        EXPECT_EQ(client.assoc.st.oserr, h.oserr);
        if (!h.send && h.asfcode == 0) {
            ASSERT_NE(call.u.xfer.buf, nullptr);
            EXPECT_EQ(std::string(call.u.xfer.buf->p, static_cast<size_t>(call.u.xfer.buf->size)), seededPattern(64, 11));
        }
        if (h.send && h.asfcode == 0) {
            EXPECT_EQ(child.await("wire"), hex(request.substr(h.wireFrom)));
        }
        tsn::asf::net::dropOutcome();
        asftest::abortAssoc(client.assoc);
        EXPECT_EQ(child.finish(), 0);
        asftest::terminateLayer();
    }
}

}  // namespace
