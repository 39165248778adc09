// The IPX endpoints of the platform layer, the SAP exchange over them, and SPX associations between a
// requester and a listener that advertises its service.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "asf/net/spxcodec.h"
#include "asf/net/spxdriver.h"
#include "platform/tli.h"
#include "tcp_fixture.h"

namespace {

// A network folder of the test's own, so that no other run's advertisements are seen.
struct PrivateNetwork {
    std::string dir;
    PrivateNetwork()
    {
        char tmpl[] = "/tmp/tsn-ipx-test-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("TSN_IPX_NET", dir.c_str(), 1);
    }
    ~PrivateNetwork()
    {
        sap_deadvertise();
        signal(SIGTERM, SIG_DFL);
        unsetenv("TSN_IPX_NET");
        std::filesystem::remove_all(dir);
    }
};

using Addr = std::array<char, TSN_IPXADDRLEN>;

// The socket files of the network folder whose names start with the kind ('s' or 'd').
int socketFiles(const std::string &dir, char kind)
{
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename();
        n += name.size() == 6 && name[0] == kind && name[1] == '-';
    }
    return n;
}

Addr addressAt(unsigned socketNo)
{
    return {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, static_cast<char>(socketNo >> 8), static_cast<char>(socketNo)};
}

int boundEndpoint(const char *device, unsigned socketNo, unsigned qlen, Addr *bound)
{
    int fd = tsn_t_open(device, 2, nullptr);
    EXPECT_GE(fd, 0);
    Addr want = addressAt(socketNo);
    struct tsn_t_bind req = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, want.data()}, qlen};
    struct tsn_t_bind ret = {{TSN_IPXADDRLEN, 0, bound->data()}, 0};
    EXPECT_EQ(tsn_t_bind(fd, &req, &ret), 0) << tsn_t_errno;
    return fd;
}

TEST(IpxLayer, DatagramsCarryTheSendersAddress)
{
    PrivateNetwork net;
    Addr a, b;
    int fa = boundEndpoint("/dev/mipx", 0, 0, &a);
    int fb = boundEndpoint("/dev/mipx", 0x5000, 0, &b);
    EXPECT_EQ(b, addressAt(0x5000));
    EXPECT_NE(a, b);

    char text[] = "hello";
    tsn_t_unitdata out = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, b.data()}, {}, {5, 5, text}};
    ASSERT_EQ(tsn_t_sndudata(fa, &out), 0);
    Addr from{};
    char got[3];
    tsn_t_unitdata in = {{TSN_IPXADDRLEN, 0, from.data()}, {}, {sizeof got, 0, got}};
    int flags = 0;
    ASSERT_EQ(tsn_t_rcvudata(fb, &in, &flags), 0);
    EXPECT_EQ(from, a);
    EXPECT_EQ(std::string(got, in.udata.len), "hel");
    EXPECT_EQ(flags, 1);  // cut to the room given

    // The socket is taken while its endpoint lives; once it is gone the number can be bound again.
    int again = tsn_t_open("/dev/mipx", 2, nullptr);
    struct tsn_t_bind req = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, b.data()}, 0};
    EXPECT_EQ(tsn_t_bind(again, &req, nullptr), -1);
    EXPECT_EQ(tsn_t_errno, TSN_TADDRBUSY);
    tsn_t_close(fb);
    EXPECT_EQ(tsn_t_bind(again, &req, nullptr), 0) << tsn_t_errno;
    tsn_t_close(again);
    tsn_t_close(fa);
}

// A listener at socketNo, a caller connected to it, and the connection the listener accepted; the
// address the listener saw calling in peer.
struct IpxConnection {
    Addr served{}, caller{}, peer{};
    int lfd = -1, cfd = -1, afd = -1;
    explicit IpxConnection(unsigned socketNo)
    {
        lfd = boundEndpoint("/dev/mspx", socketNo, 5, &served);
        cfd = boundEndpoint("/dev/mspx", 0, 0, &caller);
        tsn_t_call call = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, served.data()}, {}, {}, 0};
        EXPECT_EQ(tsn_t_connect(cfd, &call, nullptr), 0) << tsn_t_errno;
        tsn_t_call incoming = {{TSN_IPXADDRLEN, 0, peer.data()}, {}, {}, -1};
        EXPECT_EQ(tsn_t_listen(lfd, &incoming), 0);
        afd = tsn_t_open("/dev/mspx", 2, nullptr);
        EXPECT_EQ(tsn_t_accept(lfd, afd, &incoming), 0);
    }
};

TEST(IpxLayer, ConnectionsCarryBytesAndNameTheCaller)
{
    PrivateNetwork net;
    IpxConnection conn(0x6000);
    EXPECT_EQ(conn.peer, conn.caller);
    int lfd = conn.lfd, cfd = conn.cfd, afd = conn.afd;

    ASSERT_EQ(tsn_t_snd(cfd, "abc", 3, 0), 3);
    char buf[8];
    int flags;
    ASSERT_EQ(tsn_t_rcv(afd, buf, sizeof buf, &flags), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    tsn_t_close(cfd);
    EXPECT_EQ(tsn_t_look(afd), TSN_T_DISCONNECT);
    EXPECT_EQ(tsn_t_rcv(afd, buf, sizeof buf, &flags), -1);
    EXPECT_EQ(tsn_t_errno, TSN_TLOOK);
    tsn_t_close(afd);
    tsn_t_close(lfd);
}

TEST(IpxLayer, EachSendArrivesAsOneMessage)
{
    PrivateNetwork net;
    IpxConnection conn(0x6001);
    int lfd = conn.lfd, cfd = conn.cfd, afd = conn.afd;

    for (const char *msg : {"Nabc", "Ndef", "Nlonger one"})
        ASSERT_EQ(tsn_t_snd(cfd, msg, static_cast<unsigned>(strlen(msg)), 0), static_cast<int>(strlen(msg)));
    char buf[32];
    int flags;
    for (const char *msg : {"Nabc", "Ndef"}) {
        int n = tsn_t_rcv(afd, buf, sizeof buf, &flags);
        ASSERT_EQ(n, 4);
        EXPECT_EQ(std::string(buf, 4), msg);
    }
    // A message longer than the room waits whole for a read with room enough.
    EXPECT_EQ(tsn_t_rcv(afd, buf, 4, &flags), -1);
    EXPECT_EQ(tsn_t_errno, TSN_TBUFOVFLW);
    ASSERT_EQ(tsn_t_rcv(afd, buf, sizeof buf, &flags), 11);
    EXPECT_EQ(std::string(buf, 11), "Nlonger one");
    tsn_t_close(cfd);
    tsn_t_close(afd);
    tsn_t_close(lfd);
}

TEST(IpxLayer, SocketFilesGoWithTheirEndpoints)
{
    PrivateNetwork net;
    Addr a, b;
    int fd = boundEndpoint("/dev/mspx", 0x6002, 5, &a);
    int dfd = boundEndpoint("/dev/mipx", 0, 0, &b);
    EXPECT_EQ(socketFiles(net.dir, 's'), 1);
    EXPECT_EQ(socketFiles(net.dir, 'd'), 1);

    // A forked child that closes its copy leaves the parent's address alone.
    pid_t child = fork();
    if (child == 0)
        _exit(tsn_t_close(fd) == 0 && tsn_t_close(dfd) == 0 ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(socketFiles(net.dir, 's'), 1);
    EXPECT_EQ(socketFiles(net.dir, 'd'), 1);

    // A process that took the endpoint over (as after an exec) and synchronised it removes its file.
    child = fork();
    if (child == 0)
        _exit(tsn_t_sync(fd) == 0 && tsn_t_close(fd) == 0 ? 0 : 1);
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(socketFiles(net.dir, 's'), 0);
    EXPECT_EQ(tsn_t_sync(-1), -1);

    EXPECT_EQ(tsn_t_close(fd), 0);
    EXPECT_EQ(tsn_t_unbind(dfd), 0);
    EXPECT_EQ(socketFiles(net.dir, 'd'), 0);
    EXPECT_EQ(tsn_t_close(dfd), 0);
}

TEST(IpxLayer, RefusesWhatItCannotReach)
{
    PrivateNetwork net;
    EXPECT_EQ(tsn_t_open("/dev/tcp", 2, nullptr), -1);
    Addr mine;
    int fd = boundEndpoint("/dev/mspx", 0, 0, &mine);
    Addr nobody = addressAt(0x7777);
    Addr elsewhere = {0, 0, 0, 9, 1, 2, 3, 4, 5, 6, 0x10, 0};
    for (Addr *to : {&nobody, &elsewhere}) {
        tsn_t_call call = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, to->data()}, {}, {}, 0};
        EXPECT_EQ(tsn_t_connect(fd, &call, nullptr), -1);
        EXPECT_EQ(tsn_t_errno, TSN_TLOOK);
    }
    tsn_t_call shortAddr = {{TSN_IPXADDRLEN, 4, mine.data()}, {}, {}, 0};
    EXPECT_EQ(tsn_t_connect(fd, &shortAddr, nullptr), -1);
    EXPECT_EQ(tsn_t_errno, TSN_TBADADDR);
    tsn_t_close(fd);
}

TEST(IpxLayer, NetworkFolderOfAnotherKindIsRefused)
{
    char tmpl[] = "/tmp/tsn-ipx-test-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string link = dir + "/link";
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    setenv("TSN_IPX_NET", link.c_str(), 1);
    Addr bound;
    int fd = tsn_t_open("/dev/mipx", 2, nullptr);
    struct tsn_t_bind ret = {{TSN_IPXADDRLEN, 0, bound.data()}, 0};
    EXPECT_EQ(tsn_t_bind(fd, nullptr, &ret), -1);
    EXPECT_EQ(tsn_t_errno, TSN_TSYSERR);
    tsn_t_close(fd);
    unsetenv("TSN_IPX_NET");
    std::filesystem::remove_all(dir);
}

constexpr int32_t kShortWait = 300;

// Advertises an entry as another server of the network would (no search first, no signals).
void advertiseAs(const char *name, uint16_t type, const spx::IpxAddr &addr)
{
    ASSERT_EQ(sap_broadcast(name, type, addr.data(), spx::kHopsAdvertising, 1), 0);
}

TEST(Sap, SearchFindsTheServiceByItsFirstNamePart)
{
    PrivateNetwork net;
    const spx::IpxAddr where = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x12, 0x34};
    advertiseAs("MYSERV.x#y", spx::kDatabaseServer, where);

    struct Case {
        const char *name;
        uint16_t type;
        int32_t rc;
    } cases[] = {
        {"myserv", spx::kDatabaseServer, 0},
        {"MYSERV", spx::kDatabaseServer, 0},
        {"myser", spx::kDatabaseServer, -1},
        {"myserv", spx::kFileServer, -1},
    };
    for (const Case &c : cases) {
        char name[64];
        strcpy(name, c.name);
        spx::IpxAddr found{};
        EXPECT_EQ(sap_getaddress(name, c.type, kShortWait, found.data()), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(found, where);
        }
    }
    char name[] = "myserv";
    sap_getaddress(name, spx::kDatabaseServer, kShortWait, nullptr);
    EXPECT_STREQ(name, "MYSERV");  // shifted in place

    // Withdrawing removes the entry from the network.
    ASSERT_EQ(sap_deadvertise(), 0);
    EXPECT_EQ(sap_getaddress(name, spx::kDatabaseServer, kShortWait, nullptr), -1);
    EXPECT_EQ(sap_deadvertise(), -1);  // nothing is advertised any more
    EXPECT_EQ(sap_broadcast(nullptr, 0, nullptr, spx::kHopsAdvertising, 0), 0);  // and nothing is sent
}

TEST(Sap, AlarmAdvertisesAgain)
{
    PrivateNetwork net;
    const spx::IpxAddr where = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x12, 0x35};
    ASSERT_EQ(sap_resume("again", spx::kDatabaseServer, where.data()), 0);
    EXPECT_GT(alarm(0), 0u);
    // The network forgets the entry; the timer's handler sends it again.
    for (const auto &entry : std::filesystem::directory_iterator(net.dir))
        if (entry.path().filename().string().rfind("sap-", 0) == 0)
            std::filesystem::remove(entry.path());
    char name[] = "again";
    EXPECT_EQ(sap_getaddress(name, spx::kDatabaseServer, kShortWait, nullptr), -1);
    raise(SIGALRM);
    EXPECT_EQ(sap_getaddress(name, spx::kDatabaseServer, kShortWait, nullptr), 0);
    EXPECT_GT(alarm(0), 0u);  // and arms the timer again
    EXPECT_EQ(sap_deadvertise(), 0);
}

TEST(Sap, AdvertisingATakenNameFailsAndSendsNothing)
{
    PrivateNetwork net;
    const spx::IpxAddr first = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x40, 0x01};
    advertiseAs("busy", spx::kDatabaseServer, first);
    const spx::IpxAddr second = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x40, 0x02};
    EXPECT_EQ(sap_advertise("busy", spx::kDatabaseServer, second.data()), -1);

    char name[] = "busy";
    spx::IpxAddr found{};
    ASSERT_EQ(sap_getaddress(name, spx::kDatabaseServer, kShortWait, found.data()), 0);
    EXPECT_EQ(found, first);
    EXPECT_EQ(sap_broadcast("", spx::kDatabaseServer, first.data(), 0, 1), -1);
}

TEST(Sap, AnEndedProcessesAdvertisementIsForgotten)
{
    PrivateNetwork net;
    pid_t child = fork();
    if (child == 0) {
        const spx::IpxAddr addr = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x41, 0x00};
        _exit(sap_broadcast("gone", spx::kDatabaseServer, addr.data(), 0, 1) == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    char name[] = "gone";
    EXPECT_EQ(sap_getaddress(name, spx::kDatabaseServer, kShortWait, nullptr), -1);
}

TEST(Sap, PeerIsNamedByItsNetworksFileServer)
{
    PrivateNetwork net;
    tladdr peer{};
    strcpy(peer.service, "svc");
    const unsigned char peerAddr[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 7, 0x40, 0x10};
    memcpy(peer.ipx, peerAddr, sizeof peerAddr);
    svcexec st{};
    auto textFor = [&]() {
        tlconinfo *info = nullptr;
        EXPECT_EQ(tlispxtladdr2cons(&peer, &info, nullptr, &st), 0);
        EXPECT_EQ(info->addr->kind, 8);
        std::string text = info->addr->text;
        meFree(1, info->addr);
        meFree(1, info);
        return text;
    };

    // A file server of another network does not name the peer: its address does (after the full wait).
    advertiseAs("OTHERFS", spx::kFileServer, {0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0});
    EXPECT_EQ(textFor(), "<UNKNOWN-HOST>00000001-000000000007|svc|tlispx");

    advertiseAs("FS1", spx::kFileServer, {0, 0, 0, 1, 0, 0, 0, 0, 0, 9, 0, 0});
    EXPECT_EQ(textFor(), "fs1|svc|tlispx");

    char out[64] = "x";
    EXPECT_EQ(getipxaddr(out, peerAddr), 0);
    EXPECT_STREQ(out, "x<UNKNOWN-HOST>00000001-000000000007");
}

TEST(SpxTransport, RequesterReachesTheAdvertisedListener)
{
    PrivateNetwork net;
    TestAssoc listener(ASF_ROLE_LISTENER);
    tlconarg largs{1, "ignored|dbserv|tlispx", nullptr};
    // The bind searches the name first (10 s without an answer), then advertises it.
    ASSERT_EQ(tlListen(&listener.st, &largs, 0), 0) << listener.st.asfcode << " " << listener.st.oserr;
    spx::IpxAddr bound;
    memcpy(bound.data(), listener.nc().remote.ipx, bound.size());
    EXPECT_NE(bound, spx::IpxAddr{});

    // A second listener of the same name cannot bind.
    TestAssoc rival(ASF_ROLE_LISTENER);
    EXPECT_EQ(tlListen(&rival.st, &largs, 0), -1);
    EXPECT_EQ(rival.st.asfcode, -25572);

    TestAssoc requester(ASF_ROLE_REQUESTER);
    TestAssoc accepted(ASF_ROLE_ACCEPTED);
    tlconinfo *info = nullptr;
    int32_t acceptRc = -1;
    std::thread acceptor([&] { acceptRc = tlAccept(&listener.st, accepted.assoc, &info); });
    tlconarg cargs{1, "anyhost|DBSERV|tlispx", nullptr};
    int32_t rc = tlConnect(&requester.st, &cargs);
    acceptor.join();
    ASSERT_EQ(rc, 0) << requester.st.asfcode << " " << requester.st.oserr;
    ASSERT_EQ(acceptRc, 0) << listener.st.asfcode << " " << listener.st.oserr;
    EXPECT_EQ(memcmp(requester.nc().remote.ipx, bound.data(), bound.size()), 0);
    // The requester's own address is the one the listener saw calling.
    EXPECT_NE(memcmp(requester.nc().local.ipx, spx::IpxAddr{}.data(), 12), 0);
    EXPECT_EQ(memcmp(requester.nc().local.ipx, accepted.nc().local.ipx, 12), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(std::string(info->addr->text).find("|dbserv|tlispx"), std::string::npos) << info->addr->text;
    meFree(1, info->addr);
    meFree(1, info);

    // A message goes over, carried with the SPX prefix byte and handed up without it.
    std::string out = "..hello";
    rscbufctl sbuf = callerBuffer(out, 5);
    sbuf.p = out.data() + 2;
    ASSERT_EQ(tlSend(&requester.st, &sbuf), 0) << requester.st.asfcode;
    rscbufctl *rbuf = nullptr;
    ASSERT_EQ(tlRecv(&accepted.st, &rbuf), 0) << accepted.st.asfcode << " " << accepted.st.oserr;
    EXPECT_EQ(std::string(rbuf->p, static_cast<size_t>(rbuf->size)), "hello");
    bufReg(accepted.assoc, ASF_BUF_RECV, rbuf);

    // Two messages sent back to back arrive as two, each without its prefix; a buffer without header
    // room gets the prefix all the same.
    std::string first = "abc", second = "def";
    rscbufctl b1 = callerBuffer(first, 3), b2 = callerBuffer(second, 3);
    ASSERT_EQ(tlSend(&requester.st, &b1), 0);
    ASSERT_EQ(tlSend(&requester.st, &b2), 0);
    for (const char *want : {"abc", "def"}) {
        rbuf = nullptr;
        ASSERT_EQ(tlRecv(&accepted.st, &rbuf), 0) << accepted.st.asfcode;
        EXPECT_EQ(std::string(rbuf->p, static_cast<size_t>(rbuf->size)), want);
        bufReg(accepted.assoc, ASF_BUF_RECV, rbuf);
    }

    // The interrupt is the one byte 'B' as normal data.
    rscbufctl *xbuf = nullptr;
    ASSERT_EQ(bufGet(requester.assoc, ASF_BUF_SEND | ASF_BUF_EXPEDITE, &xbuf), 0);
    ASSERT_EQ(tlSndexpt(&requester.st, xbuf), 0) << requester.st.oserr;
    char raw[8];
    int flags = 0;
    EXPECT_EQ(tsn_t_rcv(accepted.fd(), raw, sizeof raw, &flags), 1);
    EXPECT_EQ(raw[0], 'B');
}

TEST(SpxTransport, ConnectEndsWithinTheTimeBudgetAndLeavesNoEndpoint)
{
    PrivateNetwork net;
    // A listener that never takes its calls, its queue full.
    Addr served;
    int lfd = boundEndpoint("/dev/mspx", 0x6100, 1, &served);
    std::vector<int> callers;
    for (int i = 0; i < 8; ++i) {
        int fd = tsn_t_open("/dev/mspx", 2, nullptr);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        tsn_t_call call = {{TSN_IPXADDRLEN, TSN_IPXADDRLEN, served.data()}, {}, {}, 0};
        callers.push_back(fd);
        if (tsn_t_connect(fd, &call, nullptr) != 0)
            break;
    }
    ASSERT_EQ(tsn_t_errno, TSN_TNODATA);
    spx::IpxAddr where;
    memcpy(where.data(), served.data(), where.size());
    advertiseAs("FULL", spx::kDatabaseServer, where);
    // And a service whose server has gone.
    advertiseAs("GONE", spx::kDatabaseServer, {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x61, 0x99});

    struct Case {
        const char *text;
        int32_t timeout;
    } cases[] = {{"h|full|tlispx", 300}, {"h|gone|tlispx", -1}};
    for (const Case &c : cases) {
        int before = socketFiles(net.dir, 's');
        TestAssoc requester(ASF_ROLE_REQUESTER);
        requester.st.timeout = c.timeout;
        tlconarg args{1, c.text, nullptr};
        EXPECT_EQ(tlConnect(&requester.st, &args), -1) << c.text;
        EXPECT_EQ(requester.st.asfcode, -908) << c.text;
        EXPECT_EQ(socketFiles(net.dir, 's'), before) << c.text;
    }
    for (int fd : callers)
        tsn_t_close(fd);
    tsn_t_close(lfd);
}

TEST(SpxTransport, HandedOverListenerAdvertisesAgainAfterTheRestore)
{
    PrivateNetwork net;
    // Advertising arms process-wide signals, so the listener lives in a subprocess.
    pid_t child = fork();
    if (child == 0) {
        int problems = 0;
        TestAssoc listener(ASF_ROLE_LISTENER);
        tlconarg largs{1, "h|handsvc|tlispx", nullptr};
        if (tlListen(&listener.st, &largs, 0) != 0)
            _exit(100);
        alignas(8) char storage[512] = {};
        opbuf *area = opInit(OPBUF_PACKED, 1, storage, sizeof storage);
        if (tlSave(&listener.st, area) != 0)
            _exit(101);
        // The timer stops at the save: its handler would not survive the exec.
        problems += alarm(0) != 0;
        TestAssoc taker(ASF_ROLE_LISTENER);
        area->used = 0;
        if (tlRestore(&taker.st, area) != 0)
            _exit(102);
        problems += alarm(0) == 0;
        problems += std::string(taker.nc().remote.service) != "handsvc";
        problems += memcmp(taker.nc().remote.ipx, listener.nc().remote.ipx, 12) != 0;
        opTerm(area);
        _exit(problems);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SpxTransport, AddressWithoutServiceOrServerFails)
{
    PrivateNetwork net;
    struct Case {
        const char *text;
        int32_t code;
    } cases[] = {{"noservice", -25591}, {nullptr, -25591}, {"host||tlispx", -25591}, {"host|nobody|tlispx", -908}};
    for (const Case &c : cases) {
        tladdr addr{};
        svcexec st{};
        netctx nc{};
        nc.flags = NC_REQUESTER;
        EXPECT_EQ(tlispxcons2tladdr(c.text, &addr, &st, &nc), -1);
        EXPECT_EQ(st.asfcode, c.code) << (c.text ? c.text : "null");
        EXPECT_EQ(st.oserr, 0);
    }
    // A listener keeps its address empty until the bind.
    tladdr addr{};
    svcexec st{};
    netctx nc{};
    EXPECT_EQ(tlispxcons2tladdr("h|Svc|tlispx", &addr, &st, &nc), 0);
    EXPECT_STREQ(addr.service, "Svc");
    EXPECT_EQ(addr.ipx[11], 0);
}

}  // namespace
