// The driver's XA switch without a server: the tables, the open string, the flag checks of every verb,
// the request bytes of every verb, the comparison of transaction identifiers, and the reading of the XA
// replies from a message stream.
#include <gtest/gtest.h>
#include <sql.h>

#include <cstring>
#include <string>

#include "fuzz/support/lost_stream.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"
#include "tests/odbc/odbc_fixture.h"

extern "C" {
extern struct xa_switch_t _Odbc_xa_switch;
extern struct xa_switch_t _Odbc_xa_switch_mts;
struct xa_switch_t *_fntsnx_xa_switch(void);
int TSNM_SQLGetXaHdbc(int id, SQLHDBC *hdbc);
int TSNM_SQLGetXaHenv(int id, SQLHENV *henv);
}

namespace {

constexpr int kNoRm = 4711;  // an rmid that no test opens

XID makeXid(long format, const std::string &gtrid, const std::string &bqual)
{
    XID xid{};
    xid.formatID = format;
    xid.gtrid_length = static_cast<long>(gtrid.size());
    xid.bqual_length = static_cast<long>(bqual.size());
    std::memcpy(xid.data, (gtrid + bqual).data(), gtrid.size() + bqual.size());
    return xid;
}

std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(XaSwitch, TablesNameTheResourceManagerAndItsEntries)
{
    EXPECT_EQ(_fntsnx_xa_switch(), &_Odbc_xa_switch);
    for (const xa_switch_t *table : {&_Odbc_xa_switch, &_Odbc_xa_switch_mts}) {
        EXPECT_STREQ(table->name, "TESSARAN-ENGINE");
        EXPECT_EQ(table->flags, TMNOMIGRATE);
        EXPECT_EQ(table->version, 0);
        EXPECT_EQ(table->xa_close_entry, &odbc::xaClose);
        EXPECT_EQ(table->xa_recover_entry, &odbc::xaRecover);
        EXPECT_EQ(table->xa_complete_entry(nullptr, nullptr, 0, 0), XAER_PROTO);
    }
    EXPECT_EQ(_Odbc_xa_switch.xa_open_entry, &odbc::xaOpen);
    EXPECT_EQ(_Odbc_xa_switch_mts.xa_open_entry, &odbc::xaMtsOpen);
    SQLHDBC dbc = nullptr;
    SQLHENV env = nullptr;
    EXPECT_EQ(TSNM_SQLGetXaHdbc(kNoRm, &dbc), -1);
    EXPECT_EQ(TSNM_SQLGetXaHenv(kNoRm, &env), -1);
}

TEST(XaSwitch, OpenString)
{
    struct Case {
        const char *info;
        bool valid;
        int32_t id;
        const char *rest;
    } cases[] = {
        {"12|DSN=xa;UID=u", true, 12, "DSN=xa;UID=u"},
        {"7|xa", true, 7, "xa"},
        {"2147483647|xa", true, 2147483647, "xa"},
        {"2147483648|xa", false, 0, ""},
        {"1a|DSN=xa", false, 0, ""},
        {"99999999999999999999|xa", false, 0, ""},
        {"xa", true, 0, "xa"},
        {"DSN=xa|x", true, 0, "DSN=xa|x"},  // no number in front: all of it is the connection string
        {"42", true, 0, "42"},              // digits without a bar are a data-source name
        {"", true, 0, ""},
    };
    for (const Case &c : cases) {
        int32_t id = -1;
        std::string_view rest;
        EXPECT_EQ(odbc::parseOpenString(c.info, id, rest), c.valid) << c.info;
        if (c.valid) {
            EXPECT_EQ(id, c.id) << c.info;
            EXPECT_EQ(rest, c.rest) << c.info;
        }
    }
    // A bad number part is refused before anything is connected.
    char bad[] = "1x|DSN=xa";
    EXPECT_EQ(_Odbc_xa_switch.xa_open_entry(bad, 1, TMNOFLAGS), XAER_INVAL);
    EXPECT_EQ(_Odbc_xa_switch.xa_open_entry(nullptr, 1, TMNOFLAGS), XAER_INVAL);
}

// Each verb checks its flags before it looks for the resource manager: flags that pass reach the lookup,
// which answers XAER_RMERR for an rmid nobody opened.
TEST(XaSwitch, FlagsOfEveryVerb)
{
    XID xid = makeXid(1, "g", "b");
    XID many[2];
    enum Verb { Close, Start, End, Rollback, Prepare, Commit, Recover, Forget };
    struct Case {
        Verb verb;
        long flags;
        int expected;
    } cases[] = {
        {Close, TMNOFLAGS, XAER_RMERR}, {Close, TMASYNC, XAER_ASYNC}, {Close, TMJOIN, XAER_INVAL},
        {Start, TMNOFLAGS, XAER_RMERR}, {Start, TMJOIN, XAER_RMERR}, {Start, TMRESUME | TMNOWAIT, XAER_RMERR},
        {Start, TMASYNC, XAER_ASYNC}, {Start, TMJOIN | TMRESUME, XAER_INVAL}, {Start, TMNOWAIT | TMASYNC, XAER_INVAL},
        {Start, TMSUCCESS, XAER_INVAL},
        {End, TMSUCCESS, XAER_RMERR}, {End, TMFAIL, XAER_RMERR}, {End, TMSUSPEND, XAER_RMERR},
        {End, TMSUSPEND | TMMIGRATE, XAER_PROTO}, {End, TMSUCCESS | TMASYNC, XAER_ASYNC},
        {End, TMNOFLAGS, XAER_INVAL}, {End, TMSUCCESS | TMFAIL, XAER_INVAL},
        {End, TMSUCCESS | TMFAIL | TMASYNC, XAER_ASYNC}, {End, TMJOIN, XAER_INVAL},
        {Rollback, TMNOFLAGS, XAER_RMERR}, {Rollback, TMASYNC, XAER_ASYNC}, {Rollback, TMONEPHASE, XAER_INVAL},
        {Prepare, TMNOFLAGS, XAER_RMERR}, {Prepare, TMASYNC, XAER_ASYNC}, {Prepare, TMNOWAIT, XAER_INVAL},
        {Commit, TMNOFLAGS, XAER_RMERR}, {Commit, TMONEPHASE | TMNOWAIT, XAER_RMERR},
        {Commit, TMONEPHASE | TMASYNC, XAER_RMERR}, {Commit, TMASYNC, XAER_ASYNC}, {Commit, TMJOIN, XAER_INVAL},
        {Recover, TMSTARTRSCAN | TMENDRSCAN, XAER_RMERR}, {Recover, TMNOFLAGS, XAER_RMERR},
        {Recover, TMASYNC, XAER_INVAL},
        {Forget, TMNOFLAGS, XAER_RMERR}, {Forget, TMASYNC, XAER_ASYNC}, {Forget, TMFAIL, XAER_INVAL},
    };
    const xa_switch_t &sw = _Odbc_xa_switch;
    for (const Case &c : cases) {
        char info[] = "";
        int got = 0;
        switch (c.verb) {
        case Close: got = sw.xa_close_entry(info, kNoRm, c.flags); break;
        case Start: got = sw.xa_start_entry(&xid, kNoRm, c.flags); break;
        case End: got = sw.xa_end_entry(&xid, kNoRm, c.flags); break;
        case Rollback: got = sw.xa_rollback_entry(&xid, kNoRm, c.flags); break;
        case Prepare: got = sw.xa_prepare_entry(&xid, kNoRm, c.flags); break;
        case Commit: got = sw.xa_commit_entry(&xid, kNoRm, c.flags); break;
        case Recover: got = sw.xa_recover_entry(many, 2, kNoRm, c.flags); break;
        case Forget: got = sw.xa_forget_entry(&xid, kNoRm, c.flags); break;
        }
        EXPECT_EQ(got, c.expected) << "verb " << c.verb << " flags " << std::hex << c.flags;
    }
    EXPECT_EQ(sw.xa_recover_entry(many, -1, kNoRm, TMNOFLAGS), XAER_INVAL);
    EXPECT_EQ(sw.xa_recover_entry(nullptr, 2, kNoRm, TMNOFLAGS), XAER_INVAL);
    // A close string longer than its 16-bit length can say.
    std::string longInfo(odbc::kXaTextMax + 1, 'x');
    EXPECT_EQ(sw.xa_close_entry(longInfo.data(), kNoRm, TMNOFLAGS), XAER_INVAL);
}

TEST(XaSwitch, RequestBytesOfEveryVerb)
{
    const XID xid = makeXid(0x1234, "gt", "q");
    const std::string xidBytes = "00001234"
                                 "00000002"
                                 "00000001" +
                                 hex("gtq") + std::string(2 * (XIDDATASIZE - 3), '0');
    struct Case {
        odbc::XaRequest code;
        const char *codeHex;
    } xidCases[] = {
        {odbc::kSqliXaStart, "0048"}, {odbc::kSqliXaEnd, "0044"}, {odbc::kSqliXaRollback, "0041"},
        {odbc::kSqliXaPrepare, "0046"}, {odbc::kSqliXaCommit, "0043"}, {odbc::kSqliXaForget, "0045"},
    };
    for (const Case &c : xidCases)
        EXPECT_EQ(hex(odbc::xaXidRequest(c.code, xid, 3, TMSUCCESS)),
                  std::string(c.codeHex) + xidBytes + "00000003" + "04000000")
            << c.codeHex;
    // Strings carry a pad byte after an odd length.
    EXPECT_EQ(hex(odbc::xaTextRequest(odbc::kSqliXaOpen, "xadb", 2, 0)), "00520004" + hex("xadb") + "0000000200000000");
    EXPECT_EQ(hex(odbc::xaTextRequest(odbc::kSqliXaClose, "abc", 2, 0)), "00420003" + hex("abc") + "00" + "0000000200000000");
    EXPECT_EQ(hex(odbc::xaTextRequest(odbc::kSqliXaClose, "", 2, 0)), "004200000000000200000000");
    EXPECT_EQ(hex(odbc::xaRecoverRequest(5, 2, TMSTARTRSCAN)), "0047" "00000005" "00000002" "01000000");
}

TEST(XaSwitch, CompareTransactionIdentifiers)
{
    XID none{};
    odbc::initializeXid(&none);
    EXPECT_EQ(none.formatID, -1);
    EXPECT_EQ(none.gtrid_length, 0);
    const XID a = makeXid(1, "g", "b");
    struct Case {
        XID other;
        int expected;
    } cases[] = {
        {makeXid(1, "g", "b"), 0},
        {makeXid(99, "g", "b"), 0},  // the format ids are not compared
        {makeXid(1, "g", "c"), 1},
        {makeXid(1, "gb", ""), 1},   // the same bytes split otherwise are another branch
        {none, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::compareXids(&a, &c.other), c.expected);
    EXPECT_EQ(odbc::compareXids(nullptr, &a), 1);
    EXPECT_EQ(odbc::compareXids(&none, &none), 1);
}

// The XA replies as the reply loop reads them from a connection's message stream.
class XaReplies : public ::testing::Test {
protected:
    std::string wire(std::initializer_list<int> words16)
    {
        std::string out;
        for (int w : words16) {
            out += static_cast<char>((w >> 8) & 0xFF);
            out += static_cast<char>(w & 0xFF);
        }
        return out;
    }
    static void put32(std::string &out, int32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
    }
    int32_t read(const std::string &replies, XID *xids = nullptr, long capacity = odbc::kNotRecover)
    {
        LostStream stream(CheckGlobInit(), reinterpret_cast<const uint8_t *>(replies.data()), replies.size());
        auto *dbc = static_cast<odbc::DbcBlock *>(c_.dbc);
        dbc->pipe = &stream.pipe;
        int32_t word = 0;
        const int32_t rc = odbc::readXaReplies(dbc, xids, capacity, word);
        dbc->pipe = nullptr;
        return rc;
    }
    odbc::DbcBlock *dbc() { return static_cast<odbc::DbcBlock *>(c_.dbc); }

    odbctest::Connection c_;
};

TEST_F(XaReplies, CodeOfTheXaReplyIsTheAnswer)
{
    EXPECT_EQ(read(wire({73, 0, 12})), 0);
    EXPECT_EQ(read(wire({73, XAER_NOTA & 0xFFFF, 12})), XAER_NOTA);
    EXPECT_EQ(dbc()->xa_error, XAER_NOTA);
    EXPECT_EQ(read(wire({73, XA_RDONLY, 12})), XA_RDONLY);
    // A server error before the XA reply is recorded and answered; an unknown item is a protocol error.
    std::string err = wire({13, static_cast<uint16_t>(-349), 0, 0, 0, 73, 0, 12});
    EXPECT_EQ(read(err), -1);
    EXPECT_EQ(odbctest::sqlState(SQL_HANDLE_DBC, c_.dbc).empty(), false);
    EXPECT_EQ(read(wire({99, 12})), -1);
    EXPECT_EQ(dbc()->xa_error, XAER_RMFAIL);
    EXPECT_EQ(dbc()->broken, 1);
    dbc()->broken = 0;
    dbc()->state = 2;
    // A stream that ends before the end of transmission is a failure, not a hang.
    EXPECT_EQ(read(wire({73})), -1);
}

TEST_F(XaReplies, RecoverFillsAtMostTheCallersCount)
{
    std::string replies = wire({73, 3});
    for (const char *g : {"one", "two", "six"}) {
        put32(replies, 9);
        put32(replies, 3);
        put32(replies, 1);
        std::string data = std::string(g) + "b";
        data.resize(XIDDATASIZE, '\0');
        replies += data;
    }
    replies += wire({12});
    XID xids[3] = {};
    xids[2].formatID = 555;
    EXPECT_EQ(read(replies, xids, 2), 2);
    EXPECT_EQ(xids[0].formatID, 9);
    EXPECT_EQ(std::string(xids[1].data, 4), "twob");
    EXPECT_EQ(xids[2].formatID, 555) << "written past the caller's count";
    EXPECT_EQ(read(replies, xids, 3), 3);
    EXPECT_EQ(std::string(xids[2].data, 4), "sixb");
    // A caller with no room (a null array and count 0) still has the listed identifiers read past.
    EXPECT_EQ(read(replies, nullptr, 0), 0);
    EXPECT_EQ(dbc()->broken, 0);
    // A refused scan answers its code.
    EXPECT_EQ(read(wire({73, XAER_RMERR & 0xFFFF, 12}), xids, 3), XAER_RMERR);
}

}  // namespace
