// The rest of the session set-up: the second environment list on the wire, which servers get it, the
// server-information reply, and the normalising of server version texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "sqlconnect.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/wiretrace.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

using scripted::kEot;

// Of the four entries two survive: BB has no value and the last has no name. The 4 and 2 match the
// longest name and value kept, CCC and yy, rounded up to even. The 24 adds up as 4 bytes for those
// two words, 4 + 4 + 6 + 4 for the padded strings and 2 for a zero word. An empty list sends
// nothing and still succeeds.
TEST(SessionEnv, ListCarriesOnlyEntriesWithNameAndValueWithTheirPaddedSizes)
{
    scripted::Session session;
    const char *names[] = {"A", "BB", "CCC", nullptr};
    char x[] = "x";
    char yy[] = "yy";
    char *values[] = {x, nullptr, yy, yy};
    evlist list{4, names, values};
    session.peer()
        .expect(Wire().i16(SQLI_INFO).i16(6).i16(24).i16(4).i16(2).str("A").str("x").str("CCC").str("yy").i16(0).i16(0).i16(
            kEot))
        .reply(Wire().i16(kEot));
    EXPECT_EQ(_sqs_env(&list, session.block()), 0);
    EXPECT_TRUE(session.peer().done());

    evlist empty{0, names, values};
    EXPECT_EQ(_sqs_env(&empty, session.block()), 0);
    EXPECT_TRUE(session.peer().sends().size() == 1);
}

TEST(SessionEnv, ServerWithoutTheCapabilityGetsNoList)
{
    scripted::Session session;
    // A fresh session has no capability set, so the call succeeds without sending; a caller cannot
    // tell from the result whether the list went out.
    EXPECT_EQ(send_secondary_env_list(session.conn(), session.block()), 0);
    EXPECT_TRUE(session.peer().sends().empty());
}

// A server-information record of a type and its bytes.
Wire info_record(int type, const Bytes &bytes)
{
    // The byte count lets the reader step over a record type it does not know, such as type 9
    // below.
    return Wire().i16(type).i16(static_cast<int>(bytes.size())).raw(bytes);
}

TEST(SessionInfo, RecordsFillTheRecordAndLongTextIsCut)
{
    scripted::Session session;
    // Without this bit the client does not ask at all and the query fails, as the next test shows.
    session.set_capability(0, 0x80);
    Bytes value_text = Wire().i32(901).raw(std::string(100, 't'));
    session.peer()
        .expect(Wire().i16(SQLI_INFO).i16(1).i16(0).i16(0))
        .reply(Wire()
                   .i16(SQLI_INFO)
                   .raw(info_record(3, Wire().i32(0x01).i32(0x10)).bytes())
                   .raw(info_record(9, Bytes{1, 2, 3}).bytes())
                   .raw(info_record(2, value_text).bytes())
                   .raw(info_record(4, Wire().i32(0x0100).bytes()).bytes())
                   .raw(info_record(3, Wire().i32(0x02).bytes()).bytes())
                   .i16(0)
                   .i16(0));
    tsn_srvinfo_rec info;
    // The record is filled with 0x55 so that a field the call failed to clear would spoil the sums
    // below.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(tsn_srvinfo(&info), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(info.value, 901);
    EXPECT_EQ(std::string(info.text), std::string(83, 't'));
    // Type 3 records accumulate, within a record and across them: 0x01 | 0x10 | 0x02 = 0x13.
    EXPECT_EQ(info.flags_a, 0x13);
    EXPECT_EQ(info.flags_b, 0x0100);
}

TEST(SessionInfo, ShortValueRecordIsAProtocolErrorAndOldServersAreNotAsked)
{
    scripted::Session session;
    tsn_srvinfo_rec info;
    EXPECT_EQ(_iqsrvinfo(&info), -1);
    EXPECT_TRUE(session.peer().sends().empty());

    session.set_capability(0, 0x80);
    session.peer()
        .expect(Wire().i16(SQLI_INFO).i16(1).i16(0).i16(0))
        .reply(Wire().i16(SQLI_INFO).raw(info_record(2, Bytes{0, 1}).bytes()).i16(0).i16(0));
    // A type 2 record begins with a 32-bit value, so 2 bytes are too short and give -408. The
    // reply is still read to its end.
    EXPECT_EQ(_iqsrvinfo(&info), -1);
    EXPECT_EQ(SQLCODE, -408);
    EXPECT_TRUE(session.peer().done());
}

TEST(SessionInfo, ClientInformationAndQueriesWithoutConnection)
{
    tsn_srvinfo_rec info;
    // Client information needs no connection, unlike the queries further down, which fail with
    // -1803 or a null version.
    EXPECT_EQ(_iqinfo(&info), 0);
    EXPECT_EQ(info.value, 900);
    EXPECT_EQ(info.flags_a, 0);
    EXPECT_EQ(info.flags_b, 1);
    EXPECT_GT(std::strlen(info.text), 0u);
    EXPECT_EQ(_iqinfo(nullptr), -1);
    ASSERT_EQ(CheckGlobInit()->current_conn, nullptr);
    EXPECT_EQ(tsn_srvinfo(&info), -1);
    EXPECT_EQ(SQLCODE, -1803);
    EXPECT_EQ(tsn_iszrv(), -1);
    EXPECT_EQ(sqli_server_version(), nullptr);
}

TEST(SessionVersion, ProtocolLevelIsRecordedInTheTraceCutTo316)
{
    char dir[] = "/tmp/leveltraceXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string base = std::string(dir) + "/t";
    scripted::Session session;
    setenv("SQLIDEBUG", ("2:" + base).c_str(), 1);
    _sqdbgsetup();
    // The fork flag belongs to the process, not the session, so it is put back to 0 straight after
    // the call.
    set_forkflag(1);
    wrtintversion(400, session.block());
    set_forkflag(0);
    _sqdbg = SQDBG_OFF;
    unsetenv("SQLIDEBUG");
    std::ifstream in(base + "_" + std::to_string(getpid()), std::ios::binary);
    std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Header, then one record: "CS", the count 4, an 8-byte time stamp, the pseudo-message.
    ASSERT_EQ(trace.size(), 8u + 2 + 4 + 8 + 4);
    EXPECT_EQ(trace.substr(8, 6), std::string("CS\0\0\0\4", 6));
    // The message starts at 8 + 2 + 4 + 8 = 22. Its words are 0x006e, 110, and 0x013c, 316,
    // although the level passed in was 400.
    EXPECT_EQ(trace.substr(22), std::string("\0\x6e\x01\x3c", 4));
    std::system((std::string("rm -rf ") + dir).c_str());
}

TEST(SessionVersion, ServerVersionTextsAreNormalised)
{
    struct FilterCase {
        const char *text;
        const char *normalised;
    };
    const FilterCase cases[] = {
        {"XY9.40.U", "9.40"}, {"9.21", "9.21"}, {"10.00.UC1", "10.00"}, {".5.x.y", ".5"},
        {"AB7.31", "7.31"},   {"X", ""},        {"", ""},               {"ABCD", "CD"},
    };
    for (const FilterCase &c : cases) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", c.text);
        char *text = buffer;
        // _sq_filter takes the address of the pointer, so the result is read through text and not
        // from the start of buffer. Two leading characters go unless the text starts with a digit
        // or a dot, and the second dot ends it: "XY9.40.U" gives "9.40" and "ABCD" gives "CD".
        _sq_filter(&text);
        EXPECT_STREQ(text, c.normalised) << c.text;
    }
    char version[12];
    EXPECT_STREQ(_sq_mkintverstr(301, version), "9.0301");
    // The level is padded to four digits, so 301 gives 0301. The largest int loses its last digit:
    // 11 characters and the terminator exactly fill the 12 bytes of version.
    EXPECT_STREQ(_sq_mkintverstr(2147483647, version), "9.214748364");
}

}  // namespace
