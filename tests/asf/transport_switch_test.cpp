// The transport switch: protocol lookup, driver set-up, the entry points' bookkeeping and the support
// routines that every driver shares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "oslib/control/ostcb.h"
#include "tcp_fixture.h"

namespace {

// Checks the layer between callers and drivers without setting up a connection: the lookup of the
// address's protocol in tlnetswtab, the loading of a driver's operations by protocol id, and what
// the entry points do with an association in an unfinished state. The later cases call the shared
// helper routines directly. Most failures are checked twice, by the result and by the code left in
// the status block, so the codes are part of the contract.
TEST(TransportSwitch, ProtocolIsTheExactNameAfterTheLastBar)
{
    struct Case {
        const char *address;
        int32_t row;
    } cases[] = {
        {"srv|svc|ipcshm", 0},  {"srv|svc|ipcpip", 1}, {"srv|svc|ipcstr", 2}, {"srv|svc|tlitcp", 3},
        {"srv|svc|tlispx", 4},  {"srv|svc|tliipx", 5}, {"srv|svc|tlikzr", 6}, {"a|b|c|tlitcp", 3},
        {"srv|svc|TLITCP", -1}, {"srv|svc|sqlmux", -1}, {"srv|svc|tcp", -1},  {"srv|svc|", -1},
        {"tlitcp", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tlcons2inx(c.address), c.row) << c.address;
}

TEST(TransportSwitch, RowsShareDriversByProtocolId)
{
    EXPECT_EQ(tlnetswtab[4].protoid, TL_PROTO_SPX);
    EXPECT_EQ(tlnetswtab[5].protoid, TL_PROTO_SPX);
    EXPECT_EQ(tlnetswtab[6].protoid, TL_PROTO_KZR);
    EXPECT_EQ(tlnetswtab[6].conn, tlnetswtab[3].conn);
    // Row 7 has no name and ends the table, so the usable rows are 0 to 6.
    EXPECT_EQ(tlnetswtab[7].name, nullptr);
    netctx nc{};
    nc.protoid = TL_PROTO_KZR;
    ASSERT_EQ(load_operation_vector(&nc), 0);
    // The vector is chosen by protoid alone: the KZR id yields the TCP driver's send, in line with
    // rows 3 and 6 sharing conn.
    EXPECT_EQ(nc.ops.send, tlitcp_opvec.send);
    nc.protoid = 99;
    EXPECT_EQ(load_operation_vector(&nc), -1);
}

TEST(TransportSwitch, UnknownProtocolFailsTheConnectBeforeAnyDriver)
{
    for (const char *address : {"srv|1526|TLITCP", "srv|1526|sqlmux", "no-bars-at-all"}) {
        TestAssoc requester(ASF_ROLE_REQUESTER);
        tlconarg args{1, address, nullptr};
        EXPECT_EQ(tlConnect(&requester.st, &args), -1) << address;
        EXPECT_EQ(requester.st.asfcode, -25507) << address;
        // The lookup fails after the part was allocated and marked as connecting, and nothing
        // takes the state back. A refused TCP connect, by contrast, ends in the idle state, so
        // cleanup has to cope with both.
        EXPECT_EQ(requester.assoc->tlpart->state, TL_ST_CONNECTING);
    }
}

TEST(TransportSwitch, EntryPointsNeedATransportPart)
{
    TestAssoc a(ASF_ROLE_REQUESTER);
    rscbufctl *buf = nullptr;
    EXPECT_EQ(tlRecv(&a.st, &buf), -1);
    EXPECT_EQ(a.st.asfcode, -25546);
    // This status block has no association at all, while the one above has an association without
    // a transport part. Both must give the same code.
    svcexec none{};
    EXPECT_EQ(tlDiscon(&none, 0), -1);
    EXPECT_EQ(none.asfcode, -25546);
    // Cleared so that the code left by tlDiscon cannot pass for that of tlWait.
    none.asfcode = 0;
    EXPECT_EQ(tlWait(&none, 0), -1);
    EXPECT_EQ(none.asfcode, -25546);
}

TEST(TransportSwitch, ReleaseOfANeverConnectedPartOnlyFreesIt)
{
    TestAssoc a(ASF_ROLE_REQUESTER);
    tlconarg args{2, "not a text address", nullptr};
    // With 2 as the first field the text is not taken as an address: the call succeeds and leaves
    // a part that was never connected.
    ASSERT_EQ(tlConnect(&a.st, &args), 0);
    ASSERT_NE(a.assoc->tlpart, nullptr);
    EXPECT_EQ(tlDiscon(&a.st, 0), 0);
    EXPECT_EQ(a.assoc->tlpart, nullptr);
}

TEST(TransportSwitch, InitialisationWalksTheRequestedProtocols)
{
    svcexec st{};
    asfProtoEnt all[1] = {};
    asfInitReq body{};
    body.initflags = ASF_INIT_FIRST;
    body.nproto = 1;
    body.prototab = all;
    EXPECT_EQ(tlInit(&st, &body), 0);

    asfProtoEnt mux[1] = {};
    // tlInit accepts this name although tlcons2inx finds no row for it, so passing initialisation
    // does not mean that an address may use the protocol.
    memcpy(mux[0].name, "sqlmux", 6);
    body.prototab = mux;
    EXPECT_EQ(tlInit(&st, &body), 0);

    asfProtoEnt named[2] = {};
    memcpy(named[0].name, "tlitcp", 6);
    // The valid first entry does not save the call: the walk goes on to the second, whose name
    // matches no protocol.
    memcpy(named[1].name, "tcp", 3);
    body.nproto = 2;
    body.prototab = named;
    EXPECT_EQ(tlInit(&st, &body), -1);
    EXPECT_EQ(st.asfcode, -25507);

    body.nproto = 0;
    EXPECT_EQ(tlInit(&st, &body), -1);
    EXPECT_EQ(st.asfcode, -25563);
    EXPECT_EQ(tlTerm(nullptr, nullptr), 0);
}

TEST(TransportSupport, PollWithoutTimeOutReturnsAtOnce)
{
    // With a time-out of 0 the descriptor does not matter, as even -1 gives success. Such a result
    // therefore says nothing about readiness.
    EXPECT_EQ(sysv_select_poll(-1, 0, 0, TL_POLL_IN), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sysv_select_poll(fds[0], 0, 100, TL_POLL_IN), -1);
    // The third argument counts milliseconds; asking for 90 of the 100 leaves room for timer
    // rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(sysv_select_poll(fds[0], 1, 0, TL_POLL_IN), 0);
    EXPECT_EQ(sysv_select_poll(fds[1], 0, 100, TL_POLL_OUT), 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(TransportSupport, NetworkMessageTexts)
{
    // -959 and -1001 lie one step outside the run from -1000 to -960 and give the same text as
    // -980 inside it.
    struct Case {
        int32_t number;
        const char *text;
    } cases[] = {
        {-1000, ""},        {-999, "open"},  {-984, "server not available"}, {-980, "invalid net error number"},
        {-960, "mt_badversion"}, {-971, "server rejected connection request"}, {-1, "ending"},
        {-2, "dead host"},  {-959, "invalid net error number"}, {-1001, "invalid net error number"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(net_msg_textp(c.number), c.text) << c.number;
}

TEST(TransportSupport, MessagesNeverReachStandardOutput)
{
    testing::internal::CaptureStdout();
    net_msg("shm wrong buffer status");
    // Despite its name net_abort returns to its caller, otherwise the check below would never run.
    net_abort("file.cpp", 12, "bad buffer");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TransportSupport, DigitAndAddressTexts)
{
    EXPECT_EQ(isstrdigit("1526"), 1);
    // An empty text counts as digits, so a caller that needs a number has to test for emptiness
    // itself.
    EXPECT_EQ(isstrdigit(""), 1);
    EXPECT_EQ(isstrdigit("15a"), 0);
    EXPECT_EQ(isipaddr("10.1.2.3"), 1);
    EXPECT_EQ(isipaddr("10.1.2.x"), 0);
    EXPECT_EQ(is_kzr(), 0); // no connection of this client runs over that transport
}

TEST(TransportSupport, AtSignSearch)
{
    int32_t err = 99;
    EXPECT_EQ(scan_for_at("abcd@srv", &err), 4);
    EXPECT_EQ(err, 0);
    // A result of 0 does not by itself mean a position; err tells the cases apart, 0 for found and
    // -1 for no at sign.
    EXPECT_EQ(scan_for_at("stores", &err), 0);
    EXPECT_EQ(err, -1);
}

TEST(TransportSupport, LocalHostOfAnAddressText)
{
    char node[257];
    ASSERT_EQ(rhostname(node, sizeof node), 0);
    svcexec st{};
    EXPECT_EQ(islocalhost((std::string(node) + "|svc|ipcpip").c_str(), &st), 0);
    // A leading & makes the address local whatever follows it.
    EXPECT_EQ(islocalhost("&anything|svc|ipcpip", &st), 0);
    // The .invalid domain is reserved and never resolves, so this host cannot turn out to be the
    // local one.
    EXPECT_EQ(islocalhost("elsewhere.invalid|svc|ipcpip", &st), -1);
    EXPECT_EQ(st.asfcode, -25591);
    EXPECT_EQ(islocalhost(nullptr, &st), -1);
}

TEST(TransportSupport, SmallFileRoutines)
{
    char tmpl[] = "/tmp/tsn-tl-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abcdef", 6), 6);
    close(fd);
    int32_t r = asf_fopen(tmpl, "r");
    ASSERT_GE(r, 0);
    char buf[8] = {};
    // The result counts bytes, not items: 2 items of 2 bytes give 4, where the C library's fread
    // would return 2.
    EXPECT_EQ(asf_fread(buf, 2, 2, r), 4);
    EXPECT_EQ(asf_rewind(r), 0);
    EXPECT_EQ(asf_fread(buf, 1, 6, r), 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    EXPECT_EQ(asf_fclose(r), 0);
    unlink(tmpl);
    EXPECT_EQ(asf_fopen(tmpl, "w"), -1);  // nothing is created
}

}  // namespace
