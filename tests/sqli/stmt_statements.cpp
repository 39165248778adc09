// Statements that are not cursors: a static statement run by text or by id with the reparse word on and
// off, DATABASE-type statements and what they set on the connection, the singleton SELECT that finds
// nothing, DATABASE and CLOSE DATABASE.
#include <gtest/gtest.h>

#include <string>

#include "sqli/replyloop.h"
#include "stmt_fixture.h"

namespace stmttest {
namespace {

// Runs statements against the scripted peer and checks the exact request bytes, the return code,
// and what is left in the record, on the connection and in sqlca. A test queues each expected
// request with its reply before making the call, and the peer compares the bytes when the runtime
// asks for the reply. A record reused within a test carries what the earlier run stored, which
// decides whether the next request sends text or an id. No test connects, because the fixture
// installs the session's connection as the implicit default.
const std::string kUpdate = " update t set a = 1";
constexpr int kUpdateType = 4;

class Statements : public StmtTest {
protected:
    // The text travels as an array ended by a null pointer, with no input items. The caller owns
    // the record, so passing it again lets a second run see the id the first one left.
    int run(sqstmt &record, const char *text)
    {
        char *texts[] = {const_cast<char *>(text), nullptr};
        return sqli_stmt(1, &record, texts, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0);
    }
};

TEST_F(Statements, ReparseOnSendsTheTextAndReleasesOnEveryRun)
{
    sqstmt record{};
    for (int run_number = 0; run_number < 2; ++run_number) {
        // The session starts with reparse at 1, so the request ends with item 11 and the id 7 from
        // the describe is gone again (-1) after the run. The second pass must therefore produce
        // the same bytes. The 3 in the done item comes back as sqlerrd[2].
        peer()
            .expect(Wire().raw(command_item(kUpdate)).i16(22).i16(7).i16(11).i16(kEot))
            .reply(Wire().raw(describe_item(kUpdateType, 7, 0, {}, "")).raw(done_item(0, 3)).i16(kEot));
        EXPECT_EQ(run(record, kUpdate.c_str()), 0) << "run " << run_number;
        EXPECT_EQ(record.stmt_type, kUpdateType);
        EXPECT_EQ(record.stmt_id, -1);
        EXPECT_EQ(sqlca.sqlerrd[2], 3);
    }
    EXPECT_TRUE(peer().done());
}

TEST_F(Statements, ReparseOffSendsTheTextOnceThenOnlyTheId)
{
    // This has to come before the first run: without item 11 in that request, the id 7 stays in
    // the record for the second run to use.
    sqlreparse(0);
    sqstmt record{};
    peer()
        .expect(Wire().raw(command_item(kUpdate)).i16(22).i16(7).i16(kEot))
        .reply(Wire().raw(describe_item(kUpdateType, 7, 0, {}, "")).raw(done_item()).i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), 0);
    EXPECT_EQ(record.stmt_id, 7);
    // The second request names statement 7 and carries no text. Its reply has no describe item, so
    // the type checked below can only be the one kept from the first run.
    peer().expect(Wire().i16(4).i16(7).i16(7).i16(kEot)).reply(Wire().raw(done_item()).i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), 0);
    EXPECT_EQ(record.stmt_type, kUpdateType);
    EXPECT_EQ(record.stmt_id, 7);
    EXPECT_TRUE(peer().done());
}

TEST_F(Statements, StatementWithoutTextOrIdIsRefused)
{
    sqstmt record{};
    // The empty send list shows that the refusal is made locally, before any request bytes leave.
    EXPECT_EQ(sqli_stmt(1, &record, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0), -410);
    EXPECT_TRUE(peer().sends().empty());
}

TEST_F(Statements, ServerErrorIsReturnedAndTheRecordForgetsNothingItLearnt)
{
    sqstmt record{};
    // The error item comes without a describe, so the record never receives an id and must end at
    // -1.
    peer()
        .expect(Wire().raw(command_item(kUpdate)).i16(22).i16(7).i16(11).i16(kEot))
        .reply(Wire().i16(13).i16(-206).i16(-111).i16(0).str("t").i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), -206);
    EXPECT_EQ(record.stmt_id, -1);
    EXPECT_TRUE(peer().done());
}

// DATABASE through the statement entry on the implicit connection: the database flags come from the
// done reply's warnings; a server that cannot take floats in either form gets them as DECIMAL.
TEST_F(Statements, DatabaseStatementSetsTheConnectionFromItsWarnings)
{
    struct Case {
        uint8_t cap0;
        uint8_t cap1;
        int warnings;
        char sqlwarn4;
        int32_t float_format;
        int16_t ansi;
    };
    // The rows pin how the float format is chosen: 0x80 in cap0 gives the host form, 0x10 in cap1
    // the network form, and neither gives DECIMAL. Warning bit 0x0008 forces DECIMAL even with
    // 0x80 set, as the last row shows. Bit 0x0002 is what makes the database ANSI, and sqlwarn4 is
    // 'W' for each format other than the host's.
    const Case cases[] = {
        {0x00, 0x00, 0x0003, 'W', PIPE_FLOAT_DECIMAL, 1},
        {0x00, 0x10, 0x0001, 'W', PIPE_FLOAT_NETWORK, 0},
        {0x80, 0x00, 0x0001, ' ', PIPE_FLOAT_HOST, 0},
        {0x80, 0x00, 0x0008, 'W', PIPE_FLOAT_DECIMAL, 0},
    };
    // The rows share one connection, so each run must overwrite the previous outcome; db_ansi, for
    // instance, has to fall from 1 back to 0 in the second row.
    for (const Case &c : cases) {
        session.set_capability(0, c.cap0);
        session.set_capability(1, c.cap1);
        sqstmt record{};
        const std::string text = " database stores";
        peer()
            .expect(Wire().raw(command_item(text)).i16(22).i16(7).i16(11).i16(kEot))
            .reply(Wire().raw(describe_item(1, 0, 0, {}, "")).raw(done_item(c.warnings)).i16(kEot));
        EXPECT_EQ(run(record, text.c_str()), 0);
        EXPECT_EQ(record.stmt_type, 1);
        EXPECT_EQ(conn()->db_open, 1);
        EXPECT_EQ(conn()->db_ansi, c.ansi);
        // Anything other than 'W' is folded to a blank, so the check does not depend on how an
        // unset warning is stored.
        EXPECT_EQ(sqlca.sqlwarn.sqlwarn4 == 'W' ? 'W' : ' ', c.sqlwarn4) << "cap0 " << int(c.cap0);
        EXPECT_EQ(conn()->pipe->float_format, c.float_format) << "cap0 " << int(c.cap0) << " cap1 " << int(c.cap1);
        EXPECT_TRUE(peer().done());
    }
}

TEST_F(Statements, DatabaseStatementFreesTheConnectionsRecords)
{
    // Plants one cursor record, so that the count of 0 at the end proves the statement removed it.
    ASSERT_NE(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), nullptr);
    ASSERT_EQ(records(), 1u);
    sqstmt record{};
    const std::string text = " create database stores";
    peer()
        .expect(Wire().raw(command_item(text)).i16(22).i16(7).i16(11).i16(kEot))
        .reply(Wire().raw(describe_item(12, 0, 0, {}, "")).raw(done_item()).i16(kEot));
    EXPECT_EQ(run(record, text.c_str()), 0);
    EXPECT_EQ(records(), 0u);
}

TEST_F(Statements, SingletonSelectThatFindsNothingGives100)
{
    sqcursor record{};
    const std::string text = " select a from t where a = 0";
    char *texts[] = {const_cast<char *>(text.c_str()), nullptr};
    // A recognisable value, so that any write to the host variable shows up when no row is found.
    int32_t host = 12345;
    sqlvar_struct out{};
    out.sqltype = CTYPE_INT;
    out.sqllen = sizeof host;
    out.sqldata = reinterpret_cast<char *>(&host);
    // The reply describes one four-byte column but holds no row, which is what turns into 100. The
    // name list is built with an explicit length of 2 because a plain literal would stop at its
    // null byte.
    peer()
        .expect(Wire().raw(command_item(text)).i16(22).i16(16).i16(11).i16(kEot))
        .reply(Wire().raw(describe_item(2, 3, 4, {{0, 0x102, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    EXPECT_EQ(sqli_slct(1, &record, texts, 0, nullptr, 1, &out, 0, 0, nullptr, 0), 100);
    EXPECT_EQ(host, 12345);
    EXPECT_TRUE(peer().done());
    // With the reparse word set, the server-related memory of the record went with the statement.
    EXPECT_EQ(record.buf_start, nullptr);
    EXPECT_EQ(record.stmt_id, -1);
}

TEST_F(Statements, DatabaseOpenAndCloseSendTheirRequests)
{
    peer()
        .expect(Wire().i16(36).str("stores").i16(0).i16(kEot))
        .reply(Wire().raw(done_item(0x0003)).i16(kEot));
    EXPECT_EQ(sqli_db_open("stores", 0), 0);
    EXPECT_EQ(conn()->db_open, 1);
    EXPECT_EQ(conn()->db_ansi, 1);
    ASSERT_NE(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), nullptr);
    // The close is answered by the end marker alone, with no done item. The cursor record made
    // just before must disappear with the database.
    peer().expect(Wire().i16(37).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_db_close(), 0);
    EXPECT_EQ(conn()->db_open, 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(Statements, AnsiDatabaseRefusesAnUnterminatedStringInput)
{
    conn()->db_ansi = 1;
    // Four characters fill the whole sqllen of 4, leaving no room for a terminating null; that is
    // the input refused with -766 before anything is sent.
    char text[4] = {'a', 'b', 'c', 'd'};
    sqlvar_struct in{};
    in.sqltype = CTYPE_CHAR;
    in.sqllen = sizeof text;
    in.sqldata = text;
    sqstmt record{};
    char *texts[] = {const_cast<char *>(" insert into t values (?)"), nullptr};
    EXPECT_EQ(sqli_stmt(1, &record, texts, 1, &in, nullptr, nullptr, nullptr, nullptr, -1, 0, 0), -766);
    EXPECT_TRUE(peer().sends().empty());
}

}  // namespace
}  // namespace stmttest
