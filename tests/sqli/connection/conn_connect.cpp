// CONNECT: what goes into the connect request, the capability and version exchanges at each protocol
// level, the server's refusals, malformed targets and the implicit default connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sqli/connection/conn_fixture.h"
#include "genlib/control/gentcb.h"
#include "sqli/protocol/replyloop.h"

namespace {

using conntest::Bytes;
using conntest::kEot;
using conntest::Wire;
using scripted::ConnectAnswer;

// Each test queues the peer's answers first, then makes the client call, then checks the returned
// code, the request recorded in peer().connects() and the state of the connection list. Answers
// are consumed in the order they are queued, so a script has to follow the order of the session
// set-up: connect, exchange, environment list.
class Connect : public conntest::Connections {};

TEST_F(Connect, Level316KeepsTheFirstSixteenCapabilityBytesAndFillsTheRequest)
{
    Bytes twenty;
    // The bytes run from 1 to 20, so a shifted or wrongly cut copy would show. Byte 0 is 0x01,
    // whose bit 0x80 is clear, so connect() scripts no second environment list.
    for (int i = 0; i < 20; ++i)
        twenty.push_back(static_cast<uint8_t>(i + 1));
    ConnectAnswer answer;
    answer.server = "srvA";
    answer.address = "hostA|svc|tcp";
    answer.prefix = ASF_PREFIX_FILEENGINE;
    // connect() scripts just the exchange that follows the connect request, so the answer to the
    // request itself has to be queued before it.
    peer().on_connect(answer);
    ASSERT_EQ(connect("stores@srvA", "c1", twenty), 0);
    EXPECT_TRUE(peer().done());

    connp *conn = current();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(Bytes(conn->capabilities, conn->capabilities + 16), Bytes(twenty.begin(), twenty.begin() + 16));
    // At this level the capabilities come from the exchange and no version text is asked for, so
    // the version stays empty; the tests at lower levels get one.
    EXPECT_STREQ(sqli_server_version(), "");
    EXPECT_STREQ(tsn_getcur_conn_name(), "c1");
    EXPECT_STREQ(conn->server_name, "srvA");
    // Of the address "hostA|svc|tcp" the part before the first bar is kept as the host.
    EXPECT_STREQ(conn->server_host, "hostA");
    EXPECT_EQ(conn->server_kind, 's');
    char *server = nullptr;
    char *host = nullptr;
    char kind = '?';
    ASSERT_EQ(_sqcurconninfo(&server, &host, &kind), 0);
    EXPECT_STREQ(server, "srvA");
    EXPECT_STREQ(host, "hostA");
    EXPECT_EQ(kind, 's');
    EXPECT_EQ(_iqftodflag(block()), conn->db_float_as_decimal);
    // Changing the field by hand shows that _iqftodflag reads it from the current connection on
    // each call; it is put back to 0 afterwards.
    conn->db_float_as_decimal = 1;
    EXPECT_EQ(_iqftodflag(block()), 1);
    conn->db_float_as_decimal = 0;
    EXPECT_EQ(conn->db_open, 1);
    EXPECT_EQ(conn->protocol_level, 316);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EXPLICIT);

    ASSERT_EQ(peer().connects().size(), 1u);
    const scripted::ConnectRequest &request = peer().connects()[0];
    // A named target sends its text under kind 3; the archive and implicit connects below, which
    // have no target, send 7.
    EXPECT_EQ(request.spec_kind, 3);
    EXPECT_EQ(request.spec_text, "stores@srvA");
    EXPECT_EQ(request.program, "vadidez");
    EXPECT_EQ(request.version, "9.280");
    EXPECT_EQ(request.family, "sqli");
    EXPECT_EQ(request.protocol_level, 316);
    EXPECT_EQ(request.auth_kind, 0);
    EXPECT_EQ(request.kind, 11u);
    EXPECT_EQ(request.flags, 3);
    // The target travels twice: whole as the spec text "stores@srvA", and split at the @ into
    // server and database.
    EXPECT_EQ(request.server, "srvA");
    EXPECT_EQ(request.database, "stores");
    EXPECT_EQ(request.env_value("CLNT_PAM_CAPABLE"), "1");
    EXPECT_EQ(request.env_value("DBPATH"), "");
    EXPECT_TRUE(request.has_statusbyte);
    EXPECT_EQ(conn->caller_ctx.status, 0);
}

// One version answer and what the client must derive from it. A float_format of -1 is the value
// preset before the connect, so it means that the connect left the float type alone.
struct VersionCase {
    const char *reply_text;
    const char *version;
    uint8_t byte0;
    uint8_t byte1;
    int32_t float_format;
};

TEST_F(Connect, Level0SettlesCapabilitiesFromTheVersionText)
{
    // Letters before the number and text after the minor part are dropped, so "XY9.40.UC1" gives
    // 9.40 and the same two bytes as 9.21. 5.10 gives no capability bits.
    const VersionCase cases[] = {
        {"9.21", "9.21", 0xB8, 0x00, PIPE_FLOAT_HOST},
        {"7.31", "7.31", 0xC2, 0x40, PIPE_FLOAT_HOST},
        {"XY9.40.UC1", "9.40", 0xB8, 0x00, PIPE_FLOAT_HOST},
        {"5.10", "5.10", 0x00, 0x00, -1},
    };
    for (const VersionCase &c : cases) {
        SCOPED_TRACE(c.reply_text);
        // The float type outlives a connection. Without this preset the 5.10 round would still see
        // the PIPE_FLOAT_HOST of the round before it.
        tsnGEN_setFloatType(-1);
        ConnectAnswer answer;
        answer.protocol_level = 0;
        peer().on_connect(answer);
        peer().expect(Wire().i16(SQLI_VERSION).i16(kEot)).reply(
            Wire().i16(SQLI_VERSION).str(c.reply_text).i16(kEot));
        // Bit 0x80 of the first byte decides whether the second environment list is sent: 0xB8 and
        // 0xC2 have it, 0x00 does not. The list comes after the version answer, because the bit is
        // known only then.
        if ((c.byte0 & 0x80) != 0)
            expect_env_list();
        // The open call is made directly, because connect() would script the level-316 exchange,
        // which does not take place at level 0.
        ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db@srv", "v", nullptr, 0), 0);
        EXPECT_TRUE(peer().done());
        EXPECT_STREQ(sqli_server_version(), c.version);
        EXPECT_EQ(current()->capabilities[0], c.byte0);
        EXPECT_EQ(current()->capabilities[1], c.byte1);
        EXPECT_EQ(tsnGEN_getFloatType(), c.float_format);
        // A server that cannot tell the transaction state has its floats travel as DECIMAL.
        EXPECT_EQ(current()->db_float_as_decimal, (c.byte0 & 0x80) == 0 ? 1 : 0);
        // Each round uses the name "v" again, so the connection has to go before the next round.
        ASSERT_EQ(sqlexit(), 0);
    }
}

// The bits are derived from the level number alone: 301 gives 0xBC, 305 adds 0xB0 in the second
// byte, 309 raises that to 0xBE, and 315 adds 0x80, 0x03 and 0xE0. The version is "9.0" followed
// by the level.
TEST_F(Connect, LevelsBetweenSetBitsCumulativelyWithoutAnExchange)
{
    struct LevelCase {
        int32_t level;
        const char *version;
        Bytes first_five;
        int32_t float_format;
    };
    // The rows are not in rising order, so bits left over from an earlier round would show: 301
    // comes after 305 and must have a zero second byte.
    const LevelCase cases[] = {
        {305, "9.0305", {0xBC, 0xB0, 0x00, 0x00, 0x00}, PIPE_FLOAT_NETWORK},
        {301, "9.0301", {0xBC, 0x00, 0x00, 0x00, 0x00}, PIPE_FLOAT_HOST},
        {315, "9.0315", {0xBC, 0xBE, 0x80, 0x03, 0xE0}, PIPE_FLOAT_NETWORK},
        {309, "9.0309", {0xBC, 0xBE, 0x00, 0x00, 0x00}, PIPE_FLOAT_NETWORK},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.level);
        ConnectAnswer answer;
        answer.protocol_level = c.level;
        peer().on_connect(answer);
        // 0xBC contains bit 0x80, so each of these levels sends the environment list, and it is
        // the first message after the connect.
        expect_env_list();
        ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db@srv", "lv", nullptr, 0), 0);
        EXPECT_TRUE(peer().done());
        EXPECT_STREQ(sqli_server_version(), c.version);
        EXPECT_EQ(Bytes(current()->capabilities, current()->capabilities + 5), c.first_five);
        EXPECT_EQ(current()->pipe->float_format, c.float_format);
        ASSERT_EQ(sqlexit(), 0);
    }
}

// Both variables are read anew at each connect, so they are set before the call and the recorded
// request shows how they were understood.
TEST_F(Connect, RetriesAndTimeBudgetComeFromTheEnvironment)
{
    struct EnvCase {
        const char *retry;  // nullptr: unset
        const char *time;
        int32_t retries;
        int32_t timeout;
    };
    // The retry text "0" means no retries, but "00", "x", "-2" and an unset variable all fall back
    // to 1. The time is given in seconds and sent in milliseconds, so "5" becomes 5000; "0", a
    // negative value and an unset variable become -1.
    const EnvCase cases[] = {
        {"0", "0", 0, -1},      {"00", "5", 1, 5000}, {"x", nullptr, 1, -1},
        {nullptr, "-3", 1, -1}, {"3", "1", 3, 1000},  {"-2", nullptr, 1, -1},
    };
    for (const EnvCase &c : cases) {
        SCOPED_TRACE(std::string(c.retry != nullptr ? c.retry : "unset") + " / " + (c.time != nullptr ? c.time : "unset"));
        c.retry != nullptr ? setenv("TESSARANCONRETRY", c.retry, 1) : unsetenv("TESSARANCONRETRY");
        c.time != nullptr ? setenv("TESSARANCONTIME", c.time, 1) : unsetenv("TESSARANCONTIME");
        // The peer collects requests until it is reset. Without this, connects()[0] would still be
        // the request of the first round.
        peer().reset();
        ConnectAnswer answer;
        answer.protocol_level = 301;
        peer().on_connect(answer);
        expect_env_list();
        sqli_connect_open(0, SQL_CONNECT_NAMED, "db", "env", nullptr, 0);
        ASSERT_EQ(peer().connects().size(), 1u);
        EXPECT_EQ(peer().connects()[0].retries, c.retries);
        EXPECT_EQ(peer().connects()[0].timeout, c.timeout);
        sqlexit();
    }
    // The environment belongs to the whole process, so values left here would change the connects
    // of later tests.
    unsetenv("TESSARANCONRETRY");
    unsetenv("TESSARANCONTIME");
}

TEST_F(Connect, DbpathTextListsEveryCandidateServer)
{
    peer().set_candidates({{"first", ""}, {"second", "db"}, {"third", "/abs"}});
    ConnectAnswer answer;
    answer.protocol_level = 301;
    peer().on_connect(answer);
    expect_env_list();
    ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db", "p", nullptr, 0), 0);
    ASSERT_EQ(peer().connects().size(), 1u);
    // Each entry is two slashes and the server, then the path, with a slash put between them when
    // the path has none: "db" gives //second/db and "/abs" gives //third/abs. An empty path adds
    // nothing, and colons join the entries.
    EXPECT_EQ(peer().connects()[0].env_value("DBPATH"), "//first://second/db://third/abs");
}

TEST_F(Connect, DefaultServerIsNotNeededForTheDbpathText)
{
    // Only a wanting default server lets the connect go on, with an empty DBPATH; the connect's own
    // look-up then decides. Any other failure of the candidate list ends the connect before it is sent.
    const struct {
        int32_t directoryCode;
        int32_t code;
    } cases[] = {
        {ASF_E_NOSERVERNAME, 0},
        {ASF_E_ENVSERVER, 0},
        {ASF_E_SERVERLEN, 0},
        {ASF_E_NOHOSTSFILE, ASF_E_NOHOSTSFILE},
        {-406, -406},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.directoryCode);
        peer().reset();
        peer().set_directory_failure(scripted::Failure{c.directoryCode, 0, ""});
        ConnectAnswer answer;
        answer.protocol_level = 301;
        // A connect that ends before it is sent consumes no answer, so the script is filled only
        // for the codes that let it go on.
        if (c.code == 0) {
            peer().on_connect(answer);
            expect_env_list();
        }
        // The target "@srv" names its server itself, which is why a wanting default need not stop
        // it.
        EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "@srv", "d", nullptr, 0), c.code);
        EXPECT_EQ(SQLCODE, c.code);
        ASSERT_EQ(peer().connects().size(), c.code == 0 ? 1u : 0u);
        if (c.code == 0) {
            EXPECT_EQ(peer().connects()[0].server, "srv");
            EXPECT_EQ(peer().connects()[0].env_value("DBPATH"), "");
        }
        sqlexit();
    }
}

// The target, the name and the kind are checked before the list is touched or the peer is called,
// so each case must leave the list as it found it.
TEST_F(Connect, MalformedTargetsAndNamesAreRefusedBeforeAnyRequest)
{
    struct BadCase {
        int32_t kind;
        const char *target;
        const char *name;
        int32_t code;
    };
    // -1804 covers targets that are null, empty, written in the //server/database form or ending
    // in @ with no server after it. -1805 is for the empty name and -1812 for the unknown kind.
    const BadCase cases[] = {
        {SQL_CONNECT_NAMED, "//srv/db", "n", -1804},
        {SQL_CONNECT_NAMED, "", "n", -1804},
        {SQL_CONNECT_NAMED, nullptr, "n", -1804},
        {SQL_CONNECT_NAMED, "db@", "n", -1804},
        {SQL_CONNECT_NAMED, "db", "", -1805},
        {9, "db", "n", -1812},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sqli_connect_open(0, c.kind, c.target, c.name, nullptr, 0), c.code);
        EXPECT_EQ(SQLCODE, c.code);
        EXPECT_EQ(_sqconlist()->head, nullptr);
        EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
    }
    // Nothing resets the peer inside the loop, so this one check covers all the cases.
    EXPECT_TRUE(peer().connects().empty());
}

TEST_F(Connect, RefusalByTheServerAbortsAndLeavesNothingBehind)
{
    ConnectAnswer answer;
    answer.refused = true;
    answer.error = -329;
    answer.error2 = -111;
    peer().on_connect(answer);
    EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db@srv", "r", nullptr, 0), -329);
    // The first error becomes the returned code, the second goes to sqlerrd[1].
    EXPECT_EQ(sqlca.sqlerrd[1], -111);
    EXPECT_EQ(srch_connection("r"), nullptr);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_EMPTY);
    EXPECT_EQ(current(), nullptr);
    // The association already exists when the refusal is read, so it has to be ended: by one hard
    // abort, not by a release.
    ASSERT_EQ(peer().association_events().size(), 1u);
    EXPECT_EQ(peer().association_events()[0].type, ASF_REQ_ABORT);
    EXPECT_EQ(peer().association_events()[0].flags, ASF_ABORT_HARD);
}

TEST_F(Connect, ServerErrorTextIsCutToTheSqlcaMessage)
{
    ConnectAnswer answer;
    answer.error = -387;
    answer.item_code = 12;
    answer.item_text = std::string(100, 'x');
    peer().on_connect(answer);
    EXPECT_EQ(sqli_connect_open(0, SQL_CONNECT_DEFAULT, nullptr, nullptr, nullptr, 0), -387);
    // Of the 100 characters 71 are kept, which leaves room for the terminating null in the 72-byte
    // field.
    EXPECT_EQ(std::string(sqlca.sqlerrm), std::string(71, 'x'));
    EXPECT_EQ(sqlca.sqlerrd[4], 12);
    // A default connect that fails must not be remembered as the default connection.
    EXPECT_EQ(_sqconlist()->def, nullptr);
    // The association the server answered on is not left open.
    ASSERT_EQ(peer().association_events().size(), 1u);
    EXPECT_EQ(peer().association_events()[0].type, ASF_REQ_ABORT);
}

TEST_F(Connect, UserAndPasswordTravelInTheServiceBlock)
{
    char user[] = "alice";
    char password[] = "s3cret";
    tsn_conn_cred *credentials = tsn_alloc_conn_user(user, password);
    ASSERT_NE(credentials, nullptr);
    ConnectAnswer answer;
    answer.protocol_level = 301;
    peer().on_connect(answer);
    expect_env_list();
    ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db", "u", credentials, 0), 0);
    // The free call takes the pointer's address and clears the pointer. The connection is still
    // open at this point, and its cred_kind is read below after the credentials are gone.
    tsn_free_conn_user(&credentials);
    EXPECT_EQ(credentials, nullptr);
    ASSERT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(peer().connects()[0].auth_kind, 1);
    EXPECT_EQ(peer().connects()[0].user, "alice");
    EXPECT_EQ(peer().connects()[0].password, "s3cret");
    EXPECT_EQ(current()->cred_kind, CONN_CRED_USER);
}

TEST_F(Connect, DatabaseTextAndTerminationOfTheLayer)
{
    const struct {
        const char *server;
        const char *database;
        const char *text;
    } cases[] = {{"srvA", "stores", "stores@srvA"}, {nullptr, "stores", "stores"}};
    // Without a server the text is the bare database name, with no @. The text is allocated for
    // the caller, who releases it with free.
    for (const auto &c : cases) {
        char *text = nullptr;
        ASSERT_EQ(make_dbenv(c.server, c.database, &text), 0);
        EXPECT_STREQ(text, c.text);
        std::free(text);
    }
    // The count is compared with a reading taken just before the call, so terminations from
    // earlier do not matter.
    const int before = peer().calls(ASF_REQ_TERMINATE);
    asf_term();
    EXPECT_EQ(peer().calls(ASF_REQ_TERMINATE), before + 1);
}

TEST_F(Connect, ArchiveToolConnectionRunsItsOwnProgramUnderADefaultName)
{
    // The capability bytes {0, 0} have bit 0x80 clear, so the exchange is the whole set-up.
    expect_setup(Bytes{0, 0});
    ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_ARCHIVE, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(peer().connects()[0].program, "korvale");
    EXPECT_EQ(peer().connects()[0].spec_kind, 7);
    // No name was passed, so the connection is listed under SQ_ARCHIVE_NONAME. It is found by that
    // name and does not take the place of the default connection, whose pointer stays null.
    EXPECT_STREQ(tsn_getcur_conn_name(), SQ_ARCHIVE_NONAME);
    EXPECT_EQ(_sqconlist()->def_kind, SQ_DEFCONN_EXPLICIT);
    EXPECT_EQ(_sqconlist()->def, nullptr);
    EXPECT_EQ(sqli_connect_close(SQL_DISCONNECT_ARCHIVE, nullptr, SQL_DISCONNECT_ORDERLY, 0), 0);
    EXPECT_EQ(srch_connection(SQ_ARCHIVE_NONAME), nullptr);
}

TEST_F(Connect, StatementWithoutConnectionMakesTheImplicitOneUntilExplicitOnesExist)
{
    ConnectAnswer answer;
    answer.protocol_level = 301;
    char kind = '?';
    // With no current connection the call fails and leaves its output alone, so kind keeps its
    // '?'.
    EXPECT_EQ(_sqcurconninfo(nullptr, nullptr, &kind), -1);
    EXPECT_EQ(kind, '?');
    EXPECT_EQ(_iqftodflag(block()), 0);
    EXPECT_EQ(_sqThreadCleanup(block()), block());
    peer().on_connect(answer);
    expect_env_list();
    ASSERT_EQ(_sqclrca(block()), 0);
    // The statement finds an empty list and connects by itself, with no target text and with
    // request kind 6, where a named connect sends 11.
    ASSERT_EQ(_sqs_(0, block()), 0);
    ASSERT_EQ(peer().connects().size(), 1u);
    EXPECT_EQ(peer().connects()[0].spec_kind, 7);
    EXPECT_FALSE(peer().connects()[0].has_spec_text);
    EXPECT_EQ(peer().connects()[0].kind, 6u);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_IMPLICIT);
    EXPECT_EQ(_imp_def_conn(block()), 1);
    EXPECT_EQ(current()->db_open, 1);
    ASSERT_EQ(sqlexit(), 0);

    // The start-up call makes the same implicit connection, marks the process as the connection's and
    // runs the reply loop once: an empty request, answered by the end of the reply.
    peer().on_connect(answer);
    expect_env_list();
    // This exchange is queued after the environment list because the reply loop runs only once the
    // connection is set up.
    peer().expect(Wire().i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqlstart(), 0);
    EXPECT_EQ(_imp_def_conn(block()), 1);
    EXPECT_EQ(get_forkflag(), 1);
    EXPECT_EQ(_sqconlist()->state, SQ_LIST_IMPLICIT);
    EXPECT_TRUE(peer().done());
    ASSERT_EQ(sqlexit(), 0);

    peer().on_connect(answer);
    expect_env_list();
    ASSERT_EQ(sqli_connect_open(0, SQL_CONNECT_NAMED, "db", "e", nullptr, 0), 0);
    // Putting the current connection aside first asks the server for its transaction state; the
    // answer 0 lets it go. The explicit connection still exists, so the next statement is refused
    // with -1811 instead of getting an implicit connection.
    peer().expect(Wire().i16(SQLI_TXACTIVE).i16(kEot)).reply(Wire().i16(SQLI_TXACTIVE).i16(0).i16(kEot));
    ASSERT_EQ(sqli_connect_set(SQL_SETCONN_CURRENT, nullptr, 1), 0);
    ASSERT_EQ(_sqclrca(block()), 0);
    EXPECT_EQ(_sqs_(0, block()), -1811);
    // The peer was not reset during the test, so the three are the two implicit connects and the
    // explicit one.
    EXPECT_EQ(peer().connects().size(), 3u); // the refused statement made none
}

}  // namespace
