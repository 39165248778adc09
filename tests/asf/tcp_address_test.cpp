// TCP address texts: parsing "host|service|protocol" and naming an accepted peer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <string>

#include "oslib/hosts/hostlookup.h"
#include "tcp_fixture.h"

namespace {

// Checks the conversions between address texts, tladdr and socket addresses, with the name lookups
// replaced by fakes so that no test depends on the machine's network setup. The fixture installs
// the fakes before each test and takes them out afterwards. They count their calls in these
// globals, which lets a test check whether a lookup took place as well as what came of it.
int hostLookups, serviceLookups;
std::string lastService, lastProto;
char resolvedName[] = "srv1.example";
char resolvedAddr[4] = {10, 9, 8, 7};
char *resolvedList[] = {resolvedAddr, nullptr};
struct hostent resolvedHost = {resolvedName, nullptr, AF_INET, 4, resolvedList};
char svcName[] = "svc";
char svcProto[] = "tcp";
// s_port is in network byte order, hence htons; the parsed address is expected to hold plain 2001.
struct servent resolvedService = {svcName, nullptr, static_cast<int>(htons(2001)), svcProto};

struct hostent *fakeHost(const char *name, int *herr)
{
    ++hostLookups;
    // "10.1.2.x" is known here so that a test can show that a text which only looks like a numeric
    // address goes to the lookup.
    if (std::string(name) == "srv1" || std::string(name) == "10.1.2.x")
        return &resolvedHost;
    *herr = HOST_NOT_FOUND;
    return nullptr;
}

// Every reverse lookup fails, so a peer can't get its name from one.
struct hostent *noReverse(const void *, socklen_t, int) { return nullptr; }

struct servent *fakeService(const char *name, const char *proto)
{
    ++serviceLookups;
    lastService = name;
    lastProto = proto ? proto : "";
    return std::string(name) == "svc" ? &resolvedService : nullptr;
}

class TcpAddress : public ::testing::Test {
protected:
    svcexec st{};
    netctx nc{};
    void SetUp() override
    {
        // The counters are globals and outlive the fixture object, so they are cleared for each
        // test.
        hostLookups = serviceLookups = 0;
        osresolver r{};
        r.gethostbyname = fakeHost;
        r.gethostbyaddr = noReverse;
        r.getservbyname = fakeService;
        _ossetresolver(&r);
        nc.protoname = "tlitcp";
    }
    void TearDown() override { _ossetresolver(nullptr); }
};

TEST_F(TcpAddress, ParsesHostAndService)
{
    struct Case {
        const char *text;
        bool listener;
        int32_t rc;
        const char *addr;
        uint32_t port;
        int hostLookups, serviceLookups;
    } cases[] = {
        {"srv1|1526|tlitcp", false, 0, "10.9.8.7", 1526, 1, 0},
        {"srv1|svc|tlitcp", false, 0, "10.9.8.7", 2001, 1, 1},
        {"srv1||tlitcp", false, 0, "10.9.8.7", 0, 1, 0},
        {"*srv1|1526|tlitcp", false, 0, "10.9.8.7", 1526, 1, 0},
        {"*srv1|1526|tlitcp", true, 0, "0.0.0.0", 1526, 0, 0},
        {"10.1.2.3|1526|tlitcp", false, 0, "10.1.2.3", 1526, 0, 0},
        {"10.1.2.x|1526|tlitcp", false, 0, "10.9.8.7", 1526, 1, 0},
    };
    for (const Case &c : cases) {
        hostLookups = serviceLookups = 0;
        nc.flags = c.listener ? NC_LISTENER : 0;
        tladdr addr{};
        ASSERT_EQ(tcpcons2tladdr(c.text, &addr, &st, &nc), c.rc) << c.text;
        struct in_addr in;
        // inaddr is in network byte order and goes into in_addr unchanged, while port is compared
        // as a plain number.
        in.s_addr = addr.inaddr;
        EXPECT_STREQ(inet_ntoa(in), c.addr) << c.text;
        EXPECT_EQ(addr.port, c.port) << c.text;
        EXPECT_EQ(hostLookups, c.hostLookups) << c.text;
        EXPECT_EQ(serviceLookups, c.serviceLookups) << c.text;
    }
    EXPECT_EQ(lastProto, "tcp");
}

TEST_F(TcpAddress, RefusesTextsItCannotUse)
{
    // Two bars are the least a text needs. The first ends the host and the last starts the
    // protocol, so "srv1|1526|x|tlitcp" leaves "1526|x" as the service. 99999 is above the highest
    // port, 65535, and is reported like an unknown service.
    struct Case {
        const char *text;
        int32_t code;
        const char *errstr;
    } cases[] = {
        {"srv1-1526-tlitcp", -25591, ""},
        {"srv1|tlitcp", -25591, ""},
        {"srv1|nosuch|tlitcp", -931, "nosuch"},
        {"ghost|1526|tlitcp", -930, "ghost"},
        {"1.2.3.4.5|1526|tlitcp", -930, "1.2.3.4.5"},
        {"srv1|99999|tlitcp", -931, "99999"},
        {"srv1|1526|x|tlitcp", -931, "1526|x"},
    };
    for (const Case &c : cases) {
        // The status is cleared for each case, so an expected empty errstr can't be hidden by an
        // earlier case's text.
        st = svcexec{};
        tladdr addr{};
        EXPECT_EQ(tcpcons2tladdr(c.text, &addr, &st, &nc), -1) << c.text;
        EXPECT_EQ(st.asfcode, c.code) << c.text;
        EXPECT_STREQ(st.errstr, c.errstr) << c.text;
    }
    // A host of 400 letters gets the code for a malformed text, not the one for an unknown host.
    // st still holds -931 from the last case, so the check below does see a new code.
    std::string tooLong(400, 'h');
    tladdr addr{};
    EXPECT_EQ(tcpcons2tladdr((tooLong + "|1|tlitcp").c_str(), &addr, &st, &nc), -1);
    EXPECT_EQ(st.asfcode, -25591);
}

TEST_F(TcpAddress, NamesTheAcceptedPeer)
{
    // Loopback and the zero address get fixed words and kind 8; an address with no reverse name
    // stays in digits and gets kind 2.
    struct Case {
        const char *addr;
        const char *text;
        int32_t kind;
    } cases[] = {
        {"127.0.0.1", "localhost|1526|tlitcp", 8},
        {"0.0.0.0", "WILDCARD|1526|tlitcp", 8},
        {"192.0.2.44", "192.0.2.44|1526|tlitcp", 2},
    };
    for (const Case &c : cases) {
        tladdr addr{};
        addr.inaddr = inet_addr(c.addr);
        addr.port = 1526;
        tlconinfo *info = nullptr;
        ASSERT_EQ(tcptladdr2cons(&addr, &info, &nc, &st), 0);
        EXPECT_STREQ(info->addr->text, c.text);
        EXPECT_EQ(info->addr->kind, c.kind);
        // The address hangs off info, so it must be freed first.
        meFree(1, info->addr);
        meFree(1, info);
    }
}

TEST_F(TcpAddress, SocketAddressRoundTrip)
{
    tladdr addr{};
    addr.inaddr = inet_addr("10.1.2.3");
    addr.port = 0x12345;  // only the low 16 bits count
    unsigned char sin[16];
    // Filled with a nonzero pattern, so the zero bytes expected at the end must have been written
    // by the call.
    memset(sin, 0xAA, sizeof sin);
    ASSERT_EQ(tladdr2sockaddr_in(&addr, sin), 0);
    struct sockaddr_in parsed;
    memcpy(&parsed, sin, sizeof parsed);
    // The family is checked through the struct because its bytes depend on the host's order; the
    // 14 bytes after it have a fixed layout and are compared raw.
    EXPECT_EQ(parsed.sin_family, AF_INET);
    const unsigned char expected[14] = {0x23, 0x45, 10, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(sin + 2, expected, 14), 0);
    tladdr back{};
    ASSERT_EQ(sockaddr_in2tladdr(sin, &back), 0);
    EXPECT_EQ(back.inaddr, addr.inaddr);
    // The port comes back cut to 16 bits: 0x12345 became 0x2345, sent as the bytes 0x23 0x45.
    EXPECT_EQ(back.port, 0x2345u);

    // Loading the address for the interface: the socket address into the first buffer, room for the
    // answer in the second.
    unsigned char loaded[16];
    memset(loaded, 0xAA, sizeof loaded);
    tlnetbuf first{0, 0, loaded};
    // The second buffer has no storage: only its lengths are set, so a null pointer is enough
    // here.
    tlnetbuf second{0, 0, nullptr};
    ASSERT_EQ(tlitcp_load_addr(&addr, &first, &second), 0);
    EXPECT_EQ(first.maxlen, 16u);
    EXPECT_EQ(first.len, 16u);
    EXPECT_EQ(memcmp(loaded, sin, sizeof sin), 0);
    EXPECT_EQ(second.maxlen, 16u);
    EXPECT_EQ(second.len, 16u);
    EXPECT_EQ(tlitcp_load_addr(nullptr, nullptr, nullptr), 0);

    // The argument changes a single bit of the result: 15 is binary 1111, 13 is 1101.
    EXPECT_EQ(net_setoptions(1), 15u);
    EXPECT_EQ(net_setoptions(0), 13u);
}

}  // namespace
