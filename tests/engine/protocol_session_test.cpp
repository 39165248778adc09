// Tests of the engine's session over byte buffers: the connect-time exchanges and the statement requests
// of the runtime, with the replies its readers take.
#include <filesystem>
#include <fstream>

#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

// Feeds hand-built request bytes to an engine session and checks the bytes that come back, from
// connect-time questions through statements, cursors, transactions and database handling to the
// PAM challenge. A Request chain builds the input, exchange() passes it to session_ or to the
// session given, and Reply reads the answer from the front. Reading moves on, so the assertions
// follow the order of the wire, and an item's fields must be taken before the next code is read.
// Tests that run statements first call negotiate(), then run() for their setup, because the
// session keeps its current database and transaction between requests.
TEST_F(ProtocolTest, CapabilityExchangeAnswersTheEnginesVectorThenEndOfTransmission)
{
    // negotiate() is left out because this exchange is itself the subject. The reply reads as 007E
    // (126), the length 0010 (16), sixteen vector bytes and 000C (12).
    const std::string reply = exchange(Request().i16(126).i16(6).raw("\xFF\xFE\x9F\xFE\x74\xA8").eot());
    EXPECT_EQ(hex(reply), "007E0010"
                          "A8522000202000000000000000000000"
                          "000C");
}

// The questions go one after another to the same session, so each also shows that the one before
// left the stream in step. In the version reply, 0035 is 53 and 0005 the text's length; the 00
// after its five bytes pads it to an even size before 000C.
TEST_F(ProtocolTest, ConnectTimeQuestionsGetTheirOwnReplies)
{
    negotiate();
    struct Case {
        const char *what;
        std::string request;
        std::string reply;
    } cases[] = {
        {"transaction state", Request().i16(84).eot(), "00540000000C"},
        {"version text", Request().i16(53).eot(), "00350005392E32383000000C"},
        {"second environment list",
         Request().i16(81).i16(6).i16(16).i16(6).i16(2).str("DBDATE").str("Y4MD-").i16(0).i16(0).eot(), "000C"},
        // The INFO query is flushed without an end of transmission and answered without one.
        {"server information", Request().i16(81).i16(1).i16(0).i16(0).bytes(),
         "00510002001C000003A0" + hex("Tessaran stand-in engine") + "00000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(exchange(c.request)), c.reply) << c.what;
}

// The session is built from a connect request that states a user name, and request 109 must give
// back some other name. The real owner depends on where the test runs, so the check is for
// inequality and not for a fixed text.
TEST_F(ProtocolTest, SerialOwnerIsTheEnginesOwnUserNotTheStatedOne)
{
    ConnectRequest stated;
    stated.user = "mallory";
    auto session = newSession(stated);
    Reply r(exchange(Request().i16(109).eot(), session.get()));
    ASSERT_EQ(r.code(), 109);
    EXPECT_NE(std::string(r.in().string()), "mallory");
    EXPECT_EQ(r.code(), 12);
}

// receive() is called directly because its return value matters here: false tells the caller that
// the session is over. The reply is 0038 (56) alone, with no 000C after it, and malformed() stays
// false, which sets this ending apart from a protocol error.
TEST_F(ProtocolTest, ExitIsAnsweredInKindAndEndsTheSession)
{
    negotiate();
    std::string out;
    EXPECT_FALSE(session_->receive(Request().i16(56).bytes(), out));
    EXPECT_EQ(hex(out), "0038");
    EXPECT_TRUE(session_->ended());
    EXPECT_FALSE(session_->malformed());
}

// One request carries the whole life of a statement: the command with one placeholder, 22 to
// describe it, 5 with one bound value, 7 to run it and 11 to release it. The reply has a DESCRIBE
// and a DONE but no item for the bind or the release.
TEST_F(ProtocolTest, CreateDatabaseWithItsNameBoundDescribesRunsAndReleases)
{
    negotiate();
    Reply r(exchange(
        Request().command(" create database ?", 1).i16(22).i16(5).i16(1).charValue("stores").i16(7).i16(11).eot()));
    ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());
    DescribeItem d = r.describe();
    EXPECT_EQ(d.type, 12);
    EXPECT_TRUE(d.columns.empty());
    ASSERT_EQ(r.code(), 15);
    EXPECT_EQ(r.done().warnings, 0) << "a database without a log";
    EXPECT_EQ(r.code(), 12);
    EXPECT_TRUE(r.atEnd());
    EXPECT_TRUE(std::filesystem::exists(dataDir_ + "/stores.db"));

    // The same request again: the error with its ISAM code, then the end of transmission.
    Reply again(exchange(
        Request().command(" create database ?", 1).i16(22).i16(5).i16(1).charValue("stores").i16(7).i16(11).eot()));
    // DESCRIBE still comes first the second time. The name is only a bound value, so the clash
    // with the existing database shows when the statement runs, after it has been described.
    ASSERT_EQ(again.code(), 8);
    again.describe();
    ASSERT_EQ(again.code(), 13);
    ErrItem e = again.err();
    EXPECT_EQ(e.code, -330);
    EXPECT_EQ(e.isam, -17);
    EXPECT_EQ(e.text, "stores");
    EXPECT_EQ(again.code(), 12);
    EXPECT_TRUE(again.atEnd());
}

// Creating the database leaves it current, so it is closed with 37 before 36 opens it by name.
// Closing also answers with a DONE, whose fields have to be read to reach the 12.
TEST_F(ProtocolTest, DatabaseRequestsReportLoggingInTheDoneWarningWord)
{
    negotiate();
    run("create database logged with log");
    Reply closed(exchange(Request().i16(37).eot()));
    ASSERT_EQ(closed.code(), 15);
    closed.done();
    ASSERT_EQ(closed.code(), 12);

    Reply opened(exchange(Request().i16(36).str("logged").i16(0).eot()));
    ASSERT_EQ(opened.code(), 15) << errorOf(opened.bytes());
    // The value is 1 because the database was created with log; the one created without a log
    // gives 0 in the test above.
    EXPECT_EQ(opened.done().warnings, 1);
    EXPECT_EQ(opened.code(), 12);

    Reply missing(exchange(Request().i16(36).str("nosuch").i16(0).eot()));
    ASSERT_EQ(missing.code(), 13);
    EXPECT_EQ(missing.err().code, -329);
    EXPECT_EQ(missing.code(), 12);
}

TEST_F(ProtocolTest, PreparedStatementIsDescribedThenExecutedByItsId)
{
    negotiate();
    run("create database shop");
    run("create table item (num serial, name char(10))");
    // Ending in 49 instead of 7 and 11 prepares the statement without running or releasing it, so
    // the id in its DESCRIBE stays valid for later requests.
    Reply prepared(exchange(Request().prepare("insert into item (name) values (?)", 1).i16(22).i16(49).eot()));
    ASSERT_EQ(prepared.code(), 8) << errorOf(prepared.bytes());
    const DescribeItem d = prepared.describe();
    EXPECT_EQ(d.type, 6);
    ASSERT_EQ(prepared.code(), 15);
    prepared.done();
    ASSERT_EQ(prepared.code(), 12);

    // The insert leaves out num, so the engine assigns the serial and reports it in DONE: 1 for
    // the first execution and 2 for the second. Values are bound anew in each request, after 4 and
    // the statement's id.
    for (int serial : {1, 2}) {
        Reply executed(exchange(Request().i16(4).i16(d.id).i16(5).i16(1).charValue("bolt").i16(7).eot()));
        ASSERT_EQ(executed.code(), 15) << errorOf(executed.bytes());
        DoneItem done = executed.done();
        EXPECT_EQ(done.rows, 1);
        EXPECT_EQ(done.serial, serial);
        EXPECT_EQ(executed.code(), 12);
    }

    Reply released(exchange(Request().i16(4).i16(d.id).i16(11).eot()));
    EXPECT_EQ(released.code(), 12);
    // The id was good until the release, so -410 here shows that 11 really dropped the statement.
    Reply gone(exchange(Request().i16(4).i16(d.id).i16(7).eot()));
    ASSERT_EQ(gone.code(), 13);
    EXPECT_EQ(gone.err().code, -410);
    EXPECT_EQ(gone.code(), 12);
}

TEST_F(ProtocolTest, FailedItemSkipsTheRestButStillReleases)
{
    negotiate();
    run("create database shop");
    // A statement on a table that is not there: the error, no DESCRIBE or DONE, the end.
    Reply r(exchange(Request().command("delete from nosuch").i16(22).i16(7).i16(11).eot()));
    // The table is looked up before anything is described, so the error is the first item. In the
    // repeated create above, the failure came later and followed a DESCRIBE.
    ASSERT_EQ(r.code(), 13);
    EXPECT_EQ(r.err().code, -206);
    EXPECT_EQ(r.code(), 12);
    EXPECT_TRUE(r.atEnd());
}

TEST_F(ProtocolTest, SingletonSelectSendsOneRowThenDoneAndRefusesASecondRow)
{
    negotiate();
    run("create database shop");
    run("create table item (num integer not null, name char(6), price decimal(6,2))");
    run("insert into item values (7, 'bolt', 1.25)");

    // Code 16 fetches without a cursor having been opened: description, row and DONE arrive in one
    // reply.
    Reply r(exchange(Request().command("select num, name, price from item").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(r.code(), 8) << errorOf(r.bytes());
    const DescribeItem d = r.describe();
    EXPECT_EQ(d.type, 2);
    ASSERT_EQ(d.columns.size(), 3u);
    EXPECT_EQ(d.columns[0].name, "num");
    // The low part of the type word is the type, 2 for INTEGER, and 0x100 is added when the column
    // refuses NULL. The name column below may be NULL, so its word is plain 0.
    EXPECT_EQ(d.columns[0].typeWord, 2 | 0x100) << "INTEGER NOT NULL";
    EXPECT_EQ(d.columns[1].name, "name");
    EXPECT_EQ(d.columns[1].typeWord, 0);
    EXPECT_EQ(d.columns[1].length, 6);
    // A column's place is its byte offset in the row: name starts after the 4 bytes of num.
    EXPECT_EQ(d.columns[1].place, 4);
    EXPECT_EQ(d.columns[2].typeWord, 5);
    // DECIMAL packs its precision into the high byte and its scale into the low one, so (6,2)
    // gives 0x0602. The stored field takes 4 bytes, not 6, as the row size below shows.
    EXPECT_EQ(d.columns[2].length, 0x0602);
    EXPECT_EQ(d.rowSize, 4 + 6 + 4);
    ASSERT_EQ(r.code(), 14);
    const std::string row = r.tuple();
    // CHAR is padded with blanks to its 6 bytes. In the decimal, C1 holds sign and exponent, then
    // come base-100 digits: 01 for the 1, hex 19 (25) for the fraction, and 00 to fill the field.
    EXPECT_EQ(hex(row), "00000007" + hex("bolt  ") + "C1011900") << "INTEGER, CHAR(6), DECIMAL(6,2) 1.25";
    ASSERT_EQ(r.code(), 15);
    EXPECT_EQ(r.done().rows, 1);
    EXPECT_EQ(r.code(), 12);

    run("insert into item values (8, 'nut', 0.5)");
    Reply two(exchange(Request().command("select num from item").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(two.code(), 8);
    two.describe();
    ASSERT_EQ(two.code(), 14);
    two.tuple();
    // The first row has already gone out when the second one is found, so a client sees a TUPLE
    // and then the error in place of DONE.
    ASSERT_EQ(two.code(), 13);
    EXPECT_EQ(two.err().code, -284);
    EXPECT_EQ(two.code(), 12);
}

TEST_F(ProtocolTest, CursorFetchesRowsInBufferSizedBatchesThenDone)
{
    negotiate();
    run("create database shop");
    run("create table n (v smallint)");
    for (int i = 1; i <= 5; ++i)
        run("insert into n values (" + std::to_string(i) + ")");
    Reply declared(exchange(Request().command("select v from n order by v").i16(22).i16(49).eot()));
    ASSERT_EQ(declared.code(), 8);
    const int id = declared.describe().id;
    // Opening the cursor sends no rows; its answer is the 12 alone.
    Reply opened(exchange(Request().i16(4).i16(id).i16(6).eot()));
    ASSERT_EQ(opened.code(), 12) << errorOf(opened.bytes());

    // A buffer of 6 bytes holds three 2-byte rows.
    std::vector<std::string> rows;
    Reply first(exchange(Request().i16(4).i16(id).i16(9).i32(6).i16(0).eot()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(first.code(), 14);
        rows.push_back(hex(first.tuple()));
    }
    // A batch that stops because the buffer is full ends without a DONE. That is how a client
    // knows to fetch again.
    EXPECT_EQ(first.code(), 12);
    Reply rest(exchange(Request().i16(4).i16(id).i16(9).i32(6).i16(0).eot()));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(rest.code(), 14);
        rows.push_back(hex(rest.tuple()));
    }
    ASSERT_EQ(rest.code(), 15);
    // The count covers this batch, 2 rows, and not the 5 rows that the cursor returned in total.
    EXPECT_EQ(rest.done().rows, 2);
    EXPECT_EQ(rest.code(), 12);
    EXPECT_EQ(rows, (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005"}));

    Reply closed(exchange(Request().i16(4).i16(id).i16(10).eot()));
    EXPECT_EQ(closed.code(), 12);
    // Closing with 10 keeps the statement, unlike releasing it with 11. Its id is still known, so
    // the error is -400 for a cursor that is not open and not the -410 of an unknown id.
    Reply notOpen(exchange(Request().i16(4).i16(id).i16(9).i32(6).i16(0).eot()));
    ASSERT_EQ(notOpen.code(), 13);
    EXPECT_EQ(notOpen.err().code, -400);
}

TEST_F(ProtocolTest, InsertCursorTakesRowsInTheDescribedColumnsStoredForms)
{
    negotiate();
    run("create database shop");
    run("create table part (num smallint not null, name char(4))");
    // An INSERT prepared with placeholders describes the columns they fill. The client lays out
    // its rows from that: 2 bytes of SMALLINT and 4 of CHAR(4) make the 6 bytes checked below.
    Reply declared(exchange(Request().prepare("insert into part values (?, ?)", 2).i16(22).i16(49).eot()));
    ASSERT_EQ(declared.code(), 8) << errorOf(declared.bytes());
    const DescribeItem d = declared.describe();
    EXPECT_EQ(d.type, 6);
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[0].typeWord, 1 | 0x100);
    EXPECT_EQ(d.columns[1].typeWord, 0);
    EXPECT_EQ(d.columns[1].length, 4);
    EXPECT_EQ(d.rowSize, 6);
    Reply opened(exchange(Request().i16(4).i16(d.id).i16(6).eot()));
    ASSERT_EQ(opened.code(), 12) << errorOf(opened.bytes());

    // Two rows of 6 bytes: SMALLINT then CHAR(4).
    Reply put(exchange(Request().i16(4).i16(d.id).i16(17).i32(6).i32(2).raw(std::string("\x00\x07" "bolt", 6)).raw(std::string("\x00\x08" "nut ", 6)).eot()));
    // The row literals are split after their hex escapes because the b of bolt is itself a hex
    // digit and would be read as part of \x07.
    ASSERT_EQ(put.code(), 15) << errorOf(put.bytes());
    EXPECT_EQ(put.done().rows, 2);
    EXPECT_EQ(put.code(), 12);

    // The second row breaks NOT NULL: the first stays, and the client learns that one row went in.
    Reply broken(
        exchange(Request().i16(4).i16(d.id).i16(17).i32(6).i32(2).raw(std::string("\x00\x09" "wash", 6)).raw(std::string("\x80\x00" "pin ", 6)).eot()));
    // A failed PUT answers with 18, the number of rows stored and then the error's fields, with no
    // 13 in between. The bad row starts with 8000, the stored NULL of a SMALLINT.
    ASSERT_EQ(broken.code(), 18);
    EXPECT_EQ(broken.in().i32(), 1);
    ErrItem e = broken.err();
    EXPECT_EQ(e.code, -391);
    EXPECT_EQ(broken.code(), 12);

    // The stated row length of 5 differs from the described 6, so the request is refused before
    // any row is stored and the count is 0. The sixth byte sent is the pad of an odd length.
    Reply wrongLength(exchange(Request().i16(4).i16(d.id).i16(17).i32(5).i32(1).raw(std::string("abcde\0", 6)).eot()));
    ASSERT_EQ(wrongLength.code(), 18);
    EXPECT_EQ(wrongLength.in().i32(), 0);
    EXPECT_EQ(wrongLength.err().code, -408);

    Reply count(exchange(Request().command("select count(*) from part").i16(22).i16(16).i16(11).eot()));
    ASSERT_EQ(count.code(), 8);
    count.describe();
    ASSERT_EQ(count.code(), 14);
    // Two rows from the first PUT, one from the broken one and none from the last make 3.
    EXPECT_EQ(hex(count.tuple()), "00000003");
}

// The cases depend on their order, since they share one session. The second BEGIN fails but leaves
// the first transaction open, which is why the ROLLBACK after it succeeds.
TEST_F(ProtocolTest, TransactionsAnswerDoneOrTheirError)
{
    negotiate();
    run("create database ledger with log");
    struct Case {
        std::string request;
        int error;
    } cases[] = {
        {Request().i16(19).eot(), -255},       // COMMIT with none open
        {Request().i16(35).eot(), 0},          // BEGIN WORK
        {Request().i16(35).eot(), -535},       // and again
        {Request().i16(20).i16(0).eot(), 0},   // ROLLBACK
    };
    for (const Case &c : cases) {
        Reply r(exchange(c.request));
        // The code is read once and kept, because a second call would read the next item.
        const int code = r.code();
        if (c.error == 0) {
            EXPECT_EQ(code, 15) << errorOf(r.bytes());
            r.done();
        } else {
            ASSERT_EQ(code, 13);
            EXPECT_EQ(r.err().code, c.error);
        }
        EXPECT_EQ(r.code(), 12);
    }
}

TEST_F(ProtocolTest, DatabaseListNamesEveryDatabaseOfTheDataFolder)
{
    negotiate();
    run("create database alpha");
    run("create database beta");
    Reply r(exchange(Request().i16(26).eot()));
    ASSERT_EQ(r.code(), 26);
    std::vector<std::string> names;
    // The list carries no count; an empty string ends it, and the loop takes that string too, so
    // the 12 comes next.
    for (std::string name; !(name = std::string(r.in().string())).empty();)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(r.code(), 12);
}

// A database of another server: the reassociation reply names the server and what to ask of it, and
// nothing happens here.
TEST_F(ProtocolTest, DatabaseOfAnotherServerGetsTheReassociationReply)
{
    // The session is told it was reached as "here", which makes the "there" in the names below a
    // different server.
    ConnectRequest reached;
    reached.server = "here";
    std::unique_ptr<ServerSession> session = newSession(reached);
    negotiate(session.get());
    // The engine splits stock@there at the @ and sends the server first, then the bare database
    // name.
    const std::string reassoc = Request()
                                    .i16(86)
                                    .str("there")
                                    .str("stock")
                                    .i16(static_cast<int>(kConnectOpenDatabase))
                                    .i32(kConnectFlagPlainName)
                                    .str("")
                                    .str("")
                                    .i16(15)
                                    .i16(0)
                                    .i32(0)
                                    .i32(0)
                                    .i32(0)
                                    .eot();
    Reply opened(exchange(Request().i16(36).str("stock@there").i16(0).eot(), session.get()));
    EXPECT_EQ(opened.bytes(), reassoc) << errorOf(opened.bytes());

    Reply created(exchange(
        Request().command(" create database ?", 1).i16(22).i16(5).i16(1).charValue("fresh@there").i16(7).i16(11).eot(),
        session.get()));
    ASSERT_EQ(created.code(), 8) << errorOf(created.bytes());
    created.describe();
    // The create is described as usual, and the reassociation then stands where DONE would be. Its
    // kind says create and not open, so the client can repeat the right action on the other
    // server.
    ASSERT_EQ(created.code(), 86);
    EXPECT_EQ(created.in().string(), "there");
    EXPECT_EQ(created.in().string(), "fresh");
    EXPECT_EQ(created.in().i16(), static_cast<int>(kConnectCreateDatabase));
    EXPECT_EQ(created.in().i32(), kConnectFlagPlainName);
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/fresh.db"));
    EXPECT_FALSE(std::filesystem::exists(dataDir_ + "/stock.db"));
}

TEST_F(ProtocolTest, ConnectRequestOpensItsDatabaseOrIsRefused)
{
    negotiate();
    run("create database stock with log");
    ConnectRequest wanted;
    wanted.kind = kConnectConnection;
    wanted.database = "stock";
    // These sessions share settings_, and so the data folder, with session_, which is how they
    // find the database made above. start() does the opening and returns a Status, so a refusal
    // comes back to the caller and not as reply bytes.
    ServerSession opened(settings_, wanted);
    EXPECT_EQ(opened.start().code, 0);
    EXPECT_EQ(opened.connectWarnings(), 1);

    wanted.database = "nosuch";
    ServerSession refused(settings_, wanted);
    const Status s = refused.start();
    EXPECT_EQ(s.code, -329);
    EXPECT_EQ(s.isam, -111);
}

// The answer is set after the base SetUp, so session_ has to be made again for it to be built from
// the changed settings.
class PamTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        settings_.pamAnswer = "open sesame";
        session_ = newSession();
    }
};

TEST_F(PamTest, ChallengeTakesOnlyTheConfiguredAnswer)
{
    // negotiate() is spelled out here so that the vector can be inspected. Without a configured
    // answer its sixth byte is 20, as the first test shows, where the 08 bit is clear.
    Reply caps(exchange(Request().i16(126).i16(6).raw("\xFF\xFE\x9F\xFE\x74\xA8").eot()));
    ASSERT_EQ(caps.code(), 126);
    const std::string vector(caps.in().string());
    ASSERT_EQ(vector.size(), 16u);
    EXPECT_EQ(vector[5] & 0x08, 0x08) << "PAM announced";

    // Before PAM is passed, a statement ends the session.
    auto early = newSession();
    // A second session takes the early statement, because the refusal ends it and session_ is
    // still needed for the challenge.
    negotiate(early.get());
    Reply refused(exchange(Request().command("create database x").i16(22).i16(7).eot(), early.get()));
    ASSERT_EQ(refused.code(), 13);
    EXPECT_EQ(refused.err().code, -952);
    EXPECT_TRUE(early->ended());

    // The challenge: type, prompt, and the word after it.
    EXPECT_EQ(hex(exchange(Request().i16(128).eot())), "00810001000A" + hex("Password: ") + "000C");
    // A wrong answer does not end the session: the next request tries again on it and succeeds.
    // Both answers have odd lengths, 5 and 11, so one pad byte follows each.
    EXPECT_EQ(hex(exchange(Request().i16(130).i16(5).raw(std::string("wrong", 5)).raw(std::string(1, '\0')).eot())),
              "000D000C");
    EXPECT_EQ(hex(exchange(Request().i16(130).i16(11).raw("open sesame").raw(std::string(1, '\0')).eot())),
              "007F000C");
    run("create database x");
}

} // namespace
} // namespace tsn::engine::testing
