// SPX address texts and the SAP query, response and advertisement datagrams, byte for byte.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "asf/net/spxcodec.h"

namespace {

using spx::IpxAddr;
using Bytes = std::vector<uint8_t>;

// Four network bytes, six node bytes, then the two socket bytes. peerAddressText prints the first
// ten as 0a0b0c0d-0011223344ff and leaves out the socket 9001; the 0xff byte would expose a sign
// extension in the hex formatting.
const IpxAddr kPeer = {0x0a, 0x0b, 0x0c, 0x0d, 0x00, 0x11, 0x22, 0x33, 0x44, 0xff, 0x90, 0x01};

// A response datagram: type 2, then one 64-byte entry per {type, raw name bytes, address, hops}.
struct EntrySpec {
    uint16_t    type;
    std::string name;
    IpxAddr     addr;
    uint16_t    hops;
};

// Lays the bytes out by hand instead of calling the encoder, so encoder and decoder are both held
// to one independent layout. Within an entry the type is at 0, the name at 2, the address at 50
// and the hops at 62; the datagram's two type bytes shift these by 2 for the first entry. Another
// kind puts the same entries behind a different type, which decodeResponse must refuse.
Bytes response(const std::vector<EntrySpec> &entries, uint16_t kind = spx::kGeneralResponse)
{
    Bytes out = {static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(kind)};
    for (const EntrySpec &e : entries) {
        // The zero fill pads a short name with NULs; a name of 48 characters leaves none.
        Bytes entry(spx::kEntryLen, 0);
        entry[0] = static_cast<uint8_t>(e.type >> 8);
        entry[1] = static_cast<uint8_t>(e.type);
        // The cap keeps a longer name out of the address, which starts right after the name field
        // at 2 + 48 = 50.
        memcpy(&entry[2], e.name.data(), std::min(e.name.size(), spx::kNameMax));
        memcpy(&entry[50], e.addr.data(), e.addr.size());
        entry[62] = static_cast<uint8_t>(e.hops >> 8);
        entry[63] = static_cast<uint8_t>(e.hops);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

TEST(SpxAddress, ParsesServiceAndIgnoresHost)
{
    const std::string longService = "h|" + std::string(60, 's') + "|tlispx";
    struct Case {
        const char *text;
        int32_t     result;
        std::string service;
    } cases[] = {
        {"host|myserv|tlispx", 0, "myserv"},
        {"|myserv|tliipx", 0, "myserv"},
        {"anything|svc", 0, "svc"},
        {"h||tlispx", -25591, ""},   // an empty service part is no service part
        {longService.c_str(), 0, std::string(48, 's')},
        {"hostonly", -25591, ""},
        {"", -25591, ""},
        {nullptr, -25591, ""},
    };
    for (const Case &c : cases) {
        tladdr addr;
        // The 0x5a fill makes leftovers visible: a successful parse has to terminate the service
        // itself and write zeros into the IPX address.
        memset(&addr, 0x5a, sizeof addr);
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(spx::parseAddress(c.text, &addr), c.result);
        if (c.result == 0) {
            EXPECT_EQ(std::string(addr.service), c.service);
            EXPECT_EQ(addr.ipx[0] | addr.ipx[11], 0);
        }
    }
}

TEST(SpxAddress, RefusesTextOver399Characters)
{
    tladdr addr{};
    // "h|svc|" is 6 characters, so 6 + 393 = 399 is the longest text accepted and one more x is
    // refused. The success also shows that an unknown third part does not fail the parse.
    std::string fits = "h|svc|" + std::string(393, 'x');
    EXPECT_EQ(spx::parseAddress(fits.c_str(), &addr), 0);
    EXPECT_EQ(spx::parseAddress((fits + "x").c_str(), &addr), -25591);
}

TEST(SpxAddress, NamesAcceptedPeerByFileServerOrHexAddress)
{
    EXPECT_EQ(spx::peerAddressText("FS1", kPeer, "myserv"), "fs1|myserv|tlispx");
    EXPECT_EQ(spx::peerAddressText(nullptr, kPeer, "myserv"), "<UNKNOWN-HOST>0a0b0c0d-0011223344ff|myserv|tlispx");
    EXPECT_EQ(spx::peerAddressText(nullptr, kPeer, ""), "<UNKNOWN-HOST>0a0b0c0d-0011223344ff||tlispx");
}

TEST(SapDatagram, QueryIsTypeOneAndServerTypeBigEndian)
{
    auto q = spx::encodeQuery(spx::kDatabaseServer);
    EXPECT_EQ(Bytes(q.begin(), q.end()), (Bytes{0x00, 0x01, 0x84, 0x37}));
    auto fs = spx::encodeQuery(spx::kFileServer);
    EXPECT_EQ(Bytes(fs.begin(), fs.end()), (Bytes{0x00, 0x01, 0x00, 0x04}));
    EXPECT_EQ(Bytes(spx::kSapBroadcast.begin(), spx::kSapBroadcast.end()),
              (Bytes{0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x04, 0x52}));
}

TEST(SapDatagram, AdvertisementCarriesOneUpperCaseEntry)
{
    auto up = spx::encodeAdvertisement("myServ_1", spx::kDatabaseServer, kPeer, spx::kHopsAdvertising);
    // The helper does not change case, so the upper-case name here can only match if the encoder
    // raised myServ_1 itself.
    Bytes expected = response({{spx::kDatabaseServer, "MYSERV_1", kPeer, 0}});
    EXPECT_EQ(Bytes(up.begin(), up.end()), expected);
    ASSERT_EQ(up.size(), 66u);

    auto down = spx::encodeAdvertisement("myServ_1", spx::kDatabaseServer, kPeer, spx::kHopsWithdrawing);
    // The hops sit at 2 + 62 = 64 in the datagram. Sixteen hops is SAP's mark for a service that
    // is going away, and the comparison below shows that nothing before them differs from the
    // advertisement.
    EXPECT_EQ(down[64], 0);
    EXPECT_EQ(down[65], 16);
    EXPECT_TRUE(std::equal(up.begin(), up.begin() + 64, down.begin()));
}

TEST(SapDatagram, AdvertisedNameIsCutTo48WithoutNul)
{
    std::string longName(60, 'a');
    auto ad = spx::encodeAdvertisement(longName, spx::kDatabaseServer, kPeer, 0);
    // The name starts at 2 + 2 = 4, and its length is given outright because no NUL ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&ad[4]), 48), std::string(48, 'A'));
    EXPECT_EQ(ad[52], kPeer[0]);  // the address follows the 48th character directly

    auto entries = spx::decodeResponse(ad.data(), ad.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, std::string(48, 'A'));
    EXPECT_EQ(entries[0].addr, kPeer);
}

TEST(SapDatagram, ResponseReadsWholeEntriesWithin450Bytes)
{
    std::vector<EntrySpec> seven(7, EntrySpec{spx::kDatabaseServer, "S", kPeer, 1});
    Bytes full = response(seven);  // 2 + 7 * 64 = 450
    // At 2 + 8 * 64 = 514 bytes, the eighth entry starts exactly at offset 450.
    Bytes eight = response(std::vector<EntrySpec>(8, EntrySpec{spx::kDatabaseServer, "S", kPeer, 1}));
    Bytes partial = response({{spx::kFileServer, "FS", kPeer, 0}});
    // Copied before partial grows: 66 - 1 = 65 bytes, so the only entry has 63 of its 64 bytes.
    Bytes shortEntry(partial.begin(), partial.end() - 1);
    partial.resize(partial.size() + 63, 0xee);  // a trailing piece shorter than an entry

    struct Case {
        const char *what;
        Bytes       data;
        size_t      entries;
    } cases[] = {
        {"seven entries fill 450 bytes", full, 7},
        {"an eighth entry lies past 450 bytes", eight, 7},
        {"a trailing short piece is ignored", partial, 1},
        {"type only", Bytes{0, 2}, 0},
        {"one byte short of an entry", shortEntry, 0},
        {"a query is no response", response({{4, "X", kPeer, 0}}, spx::kGeneralQuery), 0},
        {"empty", Bytes{}, 0},
        {"one byte", Bytes{2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spx::decodeResponse(c.data.data(), c.data.size()).size(), c.entries);
    }
    auto entries = spx::decodeResponse(partial.data(), partial.size());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].serverType, spx::kFileServer);
    EXPECT_EQ(entries[0].name, "FS");
    EXPECT_EQ(entries[0].hops, 0);
}

TEST(SapDatagram, SearchMatchesServiceByTypeAndName)
{
    const std::string wanted = spx::sapName("myserv");
    ASSERT_EQ(wanted, "MYSERV");
    struct Case {
        uint16_t    type;
        std::string name;
        bool        matches;
    } cases[] = {
        {spx::kDatabaseServer, "MYSERV", true},
        {spx::kDatabaseServer, "MYSERV.x#y", true},
        {spx::kDatabaseServer, "MYSERV.", true},
        {spx::kDatabaseServer, "MYSERVX", false},
        {spx::kDatabaseServer, "MYSER", false},
        {spx::kDatabaseServer, "myserv", false},
        {spx::kDatabaseServer, ".MYSERV", false},
        {spx::kFileServer, "MYSERV", false},
    };
    // For a database server only the part before the first dot counts, and it has to equal the
    // wanted name exactly: MYSERV.x#y matches, while MYSERVX, MYSER and .MYSERV do not. The
    // entry's case is not folded, so the caller must pass the wanted name through sapName first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes d = response({{c.type, c.name, kPeer, 0}});
        auto entries = spx::decodeResponse(d.data(), d.size());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(spx::entryNamesService(entries[0], wanted, spx::kDatabaseServer), c.matches);
    }

    // Another server type compares the whole name, dots and all; a 48-character name has no NUL.
    spx::SapEntry other{0x1234, "A.B", kPeer, 0};
    EXPECT_TRUE(spx::entryNamesService(other, "A.B", 0x1234));
    EXPECT_FALSE(spx::entryNamesService(other, "A", 0x1234));
    std::string name48(48, 'Q');
    Bytes d = response({{spx::kDatabaseServer, name48, kPeer, 0}});
    auto entries = spx::decodeResponse(d.data(), d.size());
    // Both sides end at 48 characters: the entry's field holds no more, and sapName must cut its
    // 60 to match.
    EXPECT_TRUE(spx::entryNamesService(entries.at(0), spx::sapName(std::string(60, 'q')), spx::kDatabaseServer));
}

TEST(SapDatagram, FileServerMatchesPeerNetworkOnly)
{
    IpxAddr sameNet = kPeer;
    sameNet[4] = 0x99;  // another node, another socket: still the same network
    sameNet[11] = 0x99;
    IpxAddr otherNet = kPeer;
    // Flips the lowest bit of the last network byte, 0x0d to 0x0c, so a comparison that stopped
    // after three bytes would wrongly match.
    otherNet[3] ^= 1;
    EXPECT_TRUE(spx::entryIsFileServerOf({spx::kFileServer, "FS1", sameNet, 1}, kPeer));
    EXPECT_FALSE(spx::entryIsFileServerOf({spx::kFileServer, "FS1", otherNet, 1}, kPeer));
    EXPECT_FALSE(spx::entryIsFileServerOf({spx::kDatabaseServer, "FS1", sameNet, 1}, kPeer));
}

}  // namespace
