// Host and service lookups: the retry schedule and the copies into the layer's records.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>
#include <string>

#include "oslib/hosts/hostlookup.h"

namespace {

// The scripted resolver functions below and the tests share this state. A test sets herr,
// serviceErrno or succeedOnCall before a lookup and reads calls and sleeps afterwards. Each
// function counts the call before it compares, so the first call is number 1 and a succeedOnCall
// of 0 is never reached.
struct Script {
    int calls = 0;
    int sleeps = 0;
    int herr = HOST_NOT_FOUND;
    int serviceErrno = 0;
    int succeedOnCall = 0;  // 0: never
};
Script script;

char hostName[] = "srv1.example";
char addrBytes[4] = {10, 1, 2, 3};
char *addrList[] = {addrBytes, nullptr};
struct hostent hostEntry = {hostName, nullptr, AF_INET, 4, addrList};

char servName[] = "tsnsvc";
char servProto[] = "tcp";
// A servent carries its port in network byte order, so the tests convert it back with ntohs before
// comparing.
struct servent servEntry = {servName, nullptr, static_cast<int>(htons(1526)), servProto};

// The failure reason goes out through the herr argument, not errno, and it is left untouched when
// the call succeeds.
struct hostent *scriptedHost(const char *, int *herr)
{
    ++script.calls;
    if (script.calls == script.succeedOnCall)
        return &hostEntry;
    *herr = script.herr;
    return nullptr;
}

struct hostent *scriptedAddr(const void *, socklen_t, int)
{
    ++script.calls;
    return &hostEntry;
}

struct servent *scriptedService(const char *, const char *)
{
    ++script.calls;
    if (script.calls == script.succeedOnCall)
        return &servEntry;
    // Set on each failure, even to 0, so that an EAGAIN left over from an earlier call cannot pass
    // for the reason of this one.
    errno = script.serviceErrno;
    return nullptr;
}

// Adds up the requested seconds without waiting, so sleeps is a total of seconds and not a number
// of sleep calls.
unsigned countedSleep(unsigned seconds)
{
    script.sleeps += static_cast<int>(seconds);
    return 0;
}

class HostsLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script is a global that outlives the fixture object, so counts from the previous
        // test must be cleared here.
        script = Script{};
        osresolver r{};
        r.gethostbyname = scriptedHost;
        r.gethostbyaddr = scriptedAddr;
        r.getservbyname = scriptedService;
        r.sleep = countedSleep;
        _ossetresolver(&r);
    }
    void TearDown() override { _ossetresolver(nullptr); }
};

TEST_F(HostsLookup, TransientHostFailureIsRetriedOnTheFixedSchedule)
{
    script.herr = TRY_AGAIN;
    oshostent he{};
    EXPECT_EQ(_osgethostbyname("srv1", &he), -1);
    // One first call and 30 repeats. Together with the success on call 20 below, which costs 3
    // seconds, this puts the other 11 seconds in the last 11 repeats.
    EXPECT_EQ(script.calls, 31);
    EXPECT_EQ(script.sleeps, 14);
}

// HOST_NOT_FOUND is a final answer, so it must cause neither a repeat nor a sleep.
TEST_F(HostsLookup, UnknownHostIsAskedOnce)
{
    script.herr = HOST_NOT_FOUND;
    oshostent he{};
    EXPECT_EQ(_osgethostbyname("srv1", &he), -1);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.sleeps, 0);
}

TEST_F(HostsLookup, HostFoundAfterRetriesIsCopied)
{
    script.herr = TRY_AGAIN;
    // Calls 1 to 19 fail with TRY_AGAIN and call 20 returns the entry.
    script.succeedOnCall = 20;
    oshostent he{};
    ASSERT_EQ(_osgethostbyname("srv1", &he), 0);
    EXPECT_EQ(script.sleeps, 3);
    EXPECT_STREQ(he.name, "srv1.example");
    EXPECT_EQ(he.addrtype, AF_INET);
    EXPECT_EQ(he.addrlen, 4);
    EXPECT_EQ(memcmp(he.addr, addrBytes, 4), 0);

    oshostent named{};
    // This form takes the name to look up from the record itself. The entry found is called
    // "srv1.example", so a name still reading "srv1" shows that it was not copied over.
    strcpy(named.name, "srv1");
    script = Script{};
    script.succeedOnCall = 1;
    ASSERT_EQ(__osgethostbyname(&named), 0);
    EXPECT_STREQ(named.name, "srv1");  // only type, length and address are filled
    EXPECT_EQ(named.addrlen, 4);
}

TEST_F(HostsLookup, ReverseLookupKeepsTheGivenAddress)
{
    const unsigned char addr[4] = {192, 0, 2, 7};
    oshostent he{};
    ASSERT_EQ(_osgethostbyaddr(addr, 4, AF_INET, &he), 0);
    EXPECT_STREQ(he.name, "srv1.example");
    EXPECT_EQ(memcmp(he.addr, addr, 4), 0);
    EXPECT_EQ(he.addrlen, 4);
    EXPECT_EQ(he.addrtype, AF_INET);
    // The scripted function would find a host here too, so the -1 comes from the layer's own check
    // of the address type or length.
    EXPECT_EQ(_osgethostbyaddr(addr, 16, AF_INET6, &he), -1);
}

TEST_F(HostsLookup, UnknownServiceIsAskedOnce)
{
    osservent se{};
    EXPECT_EQ(_osgetservbyname("nosuch", "tcp", &se), -1);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.sleeps, 0);

    script = Script{};
    // For services the reason to retry is read from errno; EAGAIN leads to the same 31 calls and
    // 14 seconds as a host lookup.
    script.serviceErrno = EAGAIN;
    EXPECT_EQ(_osgetservbyname("nosuch", "tcp", &se), -1);
    EXPECT_EQ(script.calls, 31);
    EXPECT_EQ(script.sleeps, 14);
}

TEST_F(HostsLookup, ServiceIsCopied)
{
    script.succeedOnCall = 1;
    osservent se{};
    ASSERT_EQ(_osgetservbyname("tsnsvc", "tcp", &se), 0);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(se.port)), 1526);
    EXPECT_STREQ(se.name, "tsnsvc");
    EXPECT_STREQ(se.proto, "tcp");

    // The short form fills the port alone, after the same retries.
    script = Script{};
    script.serviceErrno = EAGAIN;
    // Call 1 fails with EAGAIN and call 2 succeeds, so the port arrives after a single repeat.
    script.succeedOnCall = 2;
    osservent named{};
    strcpy(named.name, "tsn");
    strcpy(named.proto, "udp");
    ASSERT_EQ(__osgetservbyname(&named), 0);
    EXPECT_EQ(script.calls, 2);
    EXPECT_EQ(ntohs(static_cast<uint16_t>(named.port)), 1526);
    // The entry found says "tsnsvc" and "tcp"; the record must keep the name and protocol it was
    // asked with.
    EXPECT_STREQ(named.name, "tsn");
    EXPECT_STREQ(named.proto, "udp");
    script = Script{};
    EXPECT_EQ(__osgetservbyname(&named), -1);
}

// Holds the arguments of the last innetgr call. The null flags are separate because a copied
// string cannot tell a null pointer from an empty one.
struct NetgroupQuestion {
    std::string netgroup, host, user, domain;
    bool hostNull, userNull, domainNull;
};
NetgroupQuestion asked;

int recordingInnetgr(const char *netgroup, const char *host, const char *user, const char *domain)
{
    // Building a std::string from a null pointer is undefined, so null arguments are stored as
    // empty strings and flagged.
    asked = {netgroup, host ? host : "", user ? user : "", domain ? domain : "", !host, !user, !domain};
    return 1;
}

TEST_F(HostsLookup, EmptyNetgroupFieldsStandForAnyValue)
{
    osresolver r{};
    r.innetgr = recordingInnetgr;
    _ossetresolver(&r);
    osnetgr ng{};
    strcpy(ng.netgroup, "labhosts");
    strcpy(ng.host, "lab1");
    // The return value only says that the question could be asked; the answer itself is in
    // ng.result.
    EXPECT_EQ(__osinnetgr(&ng), 0);
    EXPECT_EQ(ng.result, 1);
    EXPECT_EQ(asked.host, "lab1");
    // The empty fields of the zeroed record must reach innetgr as null pointers, which it takes as
    // wildcards; an empty string would be compared as a value.
    EXPECT_TRUE(asked.userNull);
    EXPECT_TRUE(asked.domainNull);
}

}  // namespace
