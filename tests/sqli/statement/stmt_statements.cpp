// Statements that are not cursors: a static statement run by text or by id with the reparse word on and
// off, DATABASE-type statements and what they set on the connection, the singleton SELECT that finds
// nothing, DATABASE and CLOSE DATABASE, inputs the client fails to send, and EXECUTE PROCEDURE whose
// output counts differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locator.h"

#include "sqli/protocol/replyloop.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

// Static statements, singleton SELECTs and procedures are run on a caller-owned record against a
// scripted peer, which checks the request and supplies the reply. A record learns its type and id
// from the describe item, and the reparse word decides whether that id survives the run or the
// text must go out again. The DONE item's warning bits then drive the connection's flags, the
// float format and the procedure count errors. Replies are queued before each call, and refusals
// made by the client are checked by their code and, where nothing may be sent, by an empty send
// list.
const std::string kUpdate = " update t set a = 1";
constexpr int kUpdateType = 4;

class Statements : public StmtTest {
protected:
    // Runs text with no inputs or outputs. The text goes in as an array of pieces ended by a null
    // pointer, and the record is the caller's, so a second call with the same one shows what it
    // remembered.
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
        // 11 in the request releases the statement as soon as it has run. The id 7 of the reply is
        // therefore worthless afterwards: the record ends with -1 and the second run has to send
        // the text again.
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
    sqlreparse(0);
    sqstmt record{};
    // Without 11 in the request the server keeps the statement, so id 7 stays in the record.
    peer()
        .expect(Wire().raw(command_item(kUpdate)).i16(22).i16(7).i16(kEot))
        .reply(Wire().raw(describe_item(kUpdateType, 7, 0, {}, "")).raw(done_item()).i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), 0);
    EXPECT_EQ(record.stmt_id, 7);
    // The first 7 is the statement's id and the second is the execute item; the text is absent.
    peer().expect(Wire().i16(4).i16(7).i16(7).i16(kEot)).reply(Wire().raw(done_item()).i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), 0);
    EXPECT_EQ(record.stmt_type, kUpdateType);
    EXPECT_EQ(record.stmt_id, 7);
    EXPECT_TRUE(peer().done());
}

TEST_F(Statements, StatementWithoutTextOrIdIsRefused)
{
    // A new record has no id of its own and the text pointer is null, so there is nothing to run
    // and the call stops with -410.
    sqstmt record{};
    EXPECT_EQ(sqli_stmt(1, &record, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, -1, 0, 0), -410);
    EXPECT_TRUE(peer().sends().empty());
}

TEST_F(Statements, ServerErrorIsReturnedAndTheRecordForgetsNothingItLearnt)
{
    sqstmt record{};
    peer()
        .expect(Wire().raw(command_item(kUpdate)).i16(22).i16(7).i16(11).i16(kEot))
        .reply(Wire().i16(13).i16(-206).i16(-111).i16(0).str("t").i16(kEot));
    EXPECT_EQ(run(record, kUpdate.c_str()), -206);
    // No describe item arrived, so the record holds -1, the same value a released statement
    // leaves.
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
    // Bit 0x02 of the warnings makes the database ANSI: 0x0003 gives 1, 0x0001 gives 0. Floats go
    // in the host's form with 0x80 in cap0, in network form with 0x10 in cap1, and as DECIMAL with
    // neither. Warning bit 0x08 overrides the capability, as the last row shows. sqlwarn4 is 'W'
    // in the rows whose format is not the host's.
    const Case cases[] = {
        {0x00, 0x00, 0x0003, 'W', PIPE_FLOAT_DECIMAL, 1},
        {0x00, 0x10, 0x0001, 'W', PIPE_FLOAT_NETWORK, 0},
        {0x80, 0x00, 0x0001, ' ', PIPE_FLOAT_HOST, 0},
        {0x80, 0x00, 0x0008, 'W', PIPE_FLOAT_DECIMAL, 0},
    };
    for (const Case &c : cases) {
        // The cases share one connection, so both capability bytes are written each time, zeros
        // included; otherwise a bit of the previous case would remain.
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
        // Only 'W' counts as set. Any other content is folded to a blank, so the check does not
        // depend on how an unset flag is stored.
        EXPECT_EQ(sqlca.sqlwarn.sqlwarn4 == 'W' ? 'W' : ' ', c.sqlwarn4) << "cap0 " << int(c.cap0);
        EXPECT_EQ(conn()->pipe->float_format, c.float_format) << "cap0 " << int(c.cap0) << " cap1 " << int(c.cap1);
        EXPECT_TRUE(peer().done());
    }
}

TEST_F(Statements, DatabaseStatementFreesTheConnectionsRecords)
{
    // Gives the connection one record, so that the count of 0 at the end proves something was
    // freed.
    ASSERT_NE(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), nullptr);
    ASSERT_EQ(records(), 1u);
    sqstmt record{};
    const std::string text = " create database stores";
    // The describe item reports type 12, a CREATE DATABASE; like DATABASE it leaves earlier
    // records without meaning.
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
    // A recognisable starting value: with no row in the reply it must still be there after the
    // call.
    int32_t host = 12345;
    sqlvar_struct out{};
    out.sqltype = CTYPE_INT;
    out.sqllen = sizeof host;
    out.sqldata = reinterpret_cast<char *>(&host);
    // A singleton SELECT sends 16 where other statements send 7. The reply has a description and a
    // DONE item but no row between them, and that absence is what becomes 100.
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
    // The record is created after the open, so the count of 0 below is the work of the close.
    ASSERT_NE(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), nullptr);
    // The close is answered by a bare end marker with no DONE item, and that is enough for
    // success.
    peer().expect(Wire().i16(37).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_db_close(), 0);
    EXPECT_EQ(conn()->db_open, 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(Statements, AnsiDatabaseRefusesAnUnterminatedStringInput)
{
    conn()->db_ansi = 1;
    // Four characters fill all four bytes, leaving no room for a terminating zero. With db_ansi
    // set this gives -766 before the statement's text is sent.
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

// The -7 returned here comes back to the caller as sqlerrd[1], next to the error code -454. Open
// and close succeed, so the read is the one step that fails.
int failing_read(loc_t *, char *, int) { return -7; }
int open_for_reading(loc_t *, int, int) { return 0; }
int close_locator(loc_t *) { return 0; }

// Inputs the client cannot send: a float that is not a number (refused in the BIND list), a file that
// cannot be opened, and a program function that fails to read.
struct BadInput {
    const char *what;
    // Serves both as the expected result and as the key by which input() picks the kind of item to
    // build.
    int32_t code;
    // Expected in sqlca.sqlerrd[1]; nonzero only where a program function supplied a code of its
    // own.
    int16_t isam;
};

class BadInputs : public Statements {
protected:
    BadInputs()
    {
        // Marks the locator as one served by program functions, so the data is fetched through the
        // three callbacks set below.
        user_.kind = LOCUSER;
        user_.size = -1;
        user_.open_fn = open_for_reading;
        user_.read_fn = failing_read;
        user_.close_fn = close_locator;
    }
    // Builds the item that provokes bad.code. sqldata points into the fixture's own members, so
    // the item stays valid for as long as the test object does. Any code other than -1223 and -461
    // gets the locator, so a new table row needs its own branch here.
    sqlvar_struct input(const BadInput &bad)
    {
        sqlvar_struct item{};
        if (bad.code == -1223) {
            item.sqltype = CTYPE_DOUBLE;
            item.sqllen = sizeof nan_;
            item.sqldata = reinterpret_cast<char *>(&nan_);
        } else if (bad.code == -461) {
            item.sqltype = CTYPE_FILE;
            item.sqldata = nowhere_.data();
        } else {
            item.sqltype = CTYPE_LOCATOR;
            item.sqllen = sizeof user_;
            item.sqldata = reinterpret_cast<char *>(&user_);
        }
        return item;
    }
    // The server refuses whatever it was sent.
    void server_refuses() { peer().reply(Wire().i16(13).i16(-206).i16(-111).i16(0).str("t").i16(kEot)); }

    double nan_ = __builtin_nan("");
    std::string nowhere_ = "/nonexistent/dir/file";
    loc_t user_{};
};

constexpr BadInput kBadInputs[] = {
    {"value that cannot be converted", -1223, 0},
    {"file that cannot be opened", -461, 0},
    {"program function that fails", -454, -7},
};

// The replies of what was already sent are read, yet the caller sees its own failure, whatever error
// the server answered, in the return value, sqlca and SQLCODE alike.
TEST_F(BadInputs, StatementReturnsTheClientsFailureNotTheServersReply)
{
    for (const BadInput &bad : kBadInputs) {
        session.clear();
        // The reply is queued without an expected request. Its -206 matches none of the codes in
        // the table, so a server error leaking through would be noticed.
        server_refuses();
        sqlvar_struct item = input(bad);
        sqstmt record{};
        char *texts[] = {const_cast<char *>(" insert into t values (?)"), nullptr};
        EXPECT_EQ(sqli_stmt(1, &record, texts, 1, &item, nullptr, nullptr, nullptr, nullptr, -1, 0, 0), bad.code)
            << bad.what;
        EXPECT_EQ(sqlca.sqlcode, bad.code) << bad.what;
        EXPECT_EQ(SQLCODE, bad.code) << bad.what;
        // The server's reply carries -111 in this place, so the 0 of the first two rows shows that
        // the client's values are not overwritten by it.
        EXPECT_EQ(sqlca.sqlerrd[1], bad.isam) << bad.what;
        EXPECT_TRUE(peer().done()) << bad.what << ": the replies were read";
    }
}

TEST_F(BadInputs, SingletonSelectAndProcedureReturnWhatSqlcaHolds)
{
    int32_t host = 0;
    sqlvar_struct out{};
    out.sqltype = CTYPE_INT;
    out.sqllen = sizeof host;
    out.sqldata = reinterpret_cast<char *>(&host);
    for (const BadInput &bad : kBadInputs) {
        // Four runs in all: the value that cannot be converted goes through both calls, the file
        // and the program function through the procedure only.
        for (bool procedure : {false, true}) {
            // The singleton SELECT sends no BYTE/TEXT inputs.
            if (!procedure && bad.code != -1223)
                continue;
            session.clear();
            server_refuses();
            sqlvar_struct item = input(bad);
            sqcursor record{};
            char *texts[] = {const_cast<char *>(procedure ? " execute procedure p(?)" : " select a from t where b = ?"),
                             nullptr};
            int result = procedure ? sqli_proc_exec(1, &record, texts, 1, &item, 1, &out, 0, 1)
                                   : sqli_slct(1, &record, texts, 1, &item, 1, &out, 0, 0, nullptr, 0);
            EXPECT_EQ(result, bad.code) << bad.what << (procedure ? " (procedure)" : " (select)");
            EXPECT_EQ(sqlca.sqlcode, bad.code) << bad.what << (procedure ? " (procedure)" : " (select)");
            EXPECT_TRUE(peer().done()) << bad.what;
            // The record is a local of this loop, so memory it still owns has to be given back
            // before it goes out of scope.
            _sqfrcmem(&record);
        }
    }
}

// A procedure whose reply warns that the output counts differ: -684 when it returns at least as many
// values as there are host variables, else -685.
TEST_F(Statements, ProcedureWarningOfDifferentCountsGives684Or685)
{
    // Set against two host variables: three columns give -684, two also give -684, and one gives
    // -685. Equal counts still end in an error because the warning bit, not a comparison by the
    // client, starts the check.
    struct Case {
        std::vector<Column> columns;
        std::string names;
        int32_t code;
    } cases[] = {
        {{{0, 2, 4}, {2, 2, 4}, {4, 2, 4}}, std::string("a\0b\0c\0", 6), -684},
        {{{0, 2, 4}, {2, 2, 4}}, std::string("a\0b\0", 4), -684},
        {{{0, 2, 4}}, std::string("a\0", 2), -685},
    };
    int32_t hosts[2] = {11, 22};
    sqlvar_struct outs[2] = {};
    for (int i = 0; i < 2; ++i) {
        outs[i].sqltype = CTYPE_INT;
        outs[i].sqllen = sizeof hosts[i];
        outs[i].sqldata = reinterpret_cast<char *>(&hosts[i]);
    }
    constexpr int kCountsDiffer = 0x04;  // the done item's warning bit behind sqlwarn3
    for (const Case &c : cases) {
        session.clear();
        // Each column takes 4 bytes, so the three cases describe rows of 12, 8 and 4 bytes.
        const int row_size = static_cast<int>(c.columns.size()) * 4;
        // No row is sent: the description supplies the number of returned values, and the DONE
        // item's bit raises the error.
        peer().reply(Wire()
                         .raw(describe_item(56, 9, row_size, c.columns, c.names))
                         .raw(done_item(kCountsDiffer))
                         .i16(kEot));
        sqcursor record{};
        char *texts[] = {const_cast<char *>(" execute procedure p()"), nullptr};
        EXPECT_EQ(sqli_proc_exec(1, &record, texts, 0, nullptr, 2, outs, 0, 1), c.code) << c.columns.size();
        EXPECT_EQ(sqlca.sqlcode, c.code);
        EXPECT_EQ(sqlca.sqlwarn.sqlwarn3, ' ') << "the warning gives way to the error";
        EXPECT_TRUE(peer().done());
        _sqfrcmem(&record);
    }
}

}  // namespace
}  // namespace stmttest
