// PREPARE, EXECUTE and EXECUTE IMMEDIATE: the requests they send, the input checks made before anything
// is sent, and the prepare-locate-execute road of a database-creating statement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sqli/protocol/replyloop.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

// Each test plays client calls against a scripted peer: the exact request is queued together with
// its reply, the call runs, and the return value, sqlca and the number of records are compared. An
// id handed out in a describe reply has to turn up in the requests that follow, which is what ties
// PREPARE to EXECUTE. Exchanges must be queued before the call that uses them, and calls that are
// refused locally have none queued. The DeferredPrepare tests use the same entry points, but there
// the statement text travels with the first EXECUTE or OPEN.
const std::string kInsertTwoColumns = " insert into t values (?, ?)";

class Dynamic : public StmtTest {
protected:
    // Queues the whole PREPARE exchange and then runs it, returning the record, or null if the
    // call fails. markers must equal the number of question marks in text, because it is compared
    // with the count the client sends.
    sqcursor *prepare(const char *name, const std::string &text, int markers, const Bytes &describe)
    {
        peer().expect(Wire().i16(2).i16(markers).str(text).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe).raw(done_item()).i16(kEot));
        return sqli_prep(0, name, text.c_str(), nullptr, nullptr, -1, 0, 0);
    }
};

TEST_F(Dynamic, ExecuteSendsTheIdAndTheValuesOfAMatchingInputList)
{
    // Type 6, id 21 and a row of 8 bytes for two 4-byte columns. The first number of each column
    // is the offset of its name, so b starts at 2; the explicit length 4 keeps the embedded zero
    // bytes, at which a plain literal would be cut.
    sqcursor *stmt = prepare("ins", kInsertTwoColumns, 2, describe_item(6, 21, 8, {{0, 2, 4}, {2, 2, 4}}, std::string("a\0b\0", 4)));
    ASSERT_NE(stmt, nullptr);
    int32_t values[2] = {7, 8};
    sqlvar_struct items[2] = {};
    for (int i = 0; i < 2; ++i) {
        items[i].sqltype = CTYPE_INT;
        items[i].sqllen = sizeof(int32_t);
        items[i].sqldata = reinterpret_cast<char *>(&values[i]);
    }
    sqlda in{};
    // One item for two markers: the mismatch gives -254 before anything is sent, so the send count
    // stays at the 1 made by PREPARE.
    in.sqld = 1;
    in.sqlvar = items;
    EXPECT_EQ(sqli_exec(0, stmt, &in, nullptr, nullptr, nullptr, nullptr, 0), -254);
    EXPECT_TRUE(peer().sends().size() == 1u);

    in.sqld = 2;
    // A value goes out as its type, a 0 for not null, one further short and then the integer
    // itself.
    Wire value7 = Wire().i16(SQLT_INTEGER).i16(0).i16(0x0A00).i32(7);
    Wire value8 = Wire().i16(SQLT_INTEGER).i16(0).i16(0x0A00).i32(8);
    // 21 is the id from the describe reply, 5 introduces the input list with its count of 2, and 7
    // asks for execution.
    peer()
        .expect(Wire().i16(4).i16(21).i16(5).i16(2).raw(value7).raw(value8).i16(7).i16(kEot))
        .reply(Wire().raw(done_item(0, 1)).i16(kEot));
    EXPECT_EQ(sqli_exec(0, stmt, &in, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 1);
    EXPECT_TRUE(peer().done());

    // The form that takes the count and the items makes the same list.
    peer()
        .expect(Wire().i16(4).i16(21).i16(5).i16(2).raw(value7).raw(value8).i16(7).i16(kEot))
        .reply(Wire().raw(done_item(0, 1)).i16(kEot));
    EXPECT_EQ(_iqxecute(stmt, 2, items, nullptr), 0);
    EXPECT_EQ(_iqxecute(stmt, 1, items, nullptr), -254);
    EXPECT_TRUE(peer().done());
}

// An input the client cannot send (a file that cannot be opened): the server's replies to what went out
// are read, and EXECUTE reports the client's failure in the return value, sqlca and SQLCODE.
TEST_F(Dynamic, ExecuteReportsTheClientsFailureNotTheServersReply)
{
    std::string nowhere = "/nonexistent/dir/file";
    sqlvar_struct item{};
    item.sqltype = CTYPE_FILE;
    item.sqldata = nowhere.data();
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = &item;
    // The server's -206 differs from the client's -461, so the checks below show which of the two
    // won.
    const Wire refused = Wire().i16(13).i16(-206).i16(-111).i16(0).str("t").i16(kEot);

    sqcursor *stmt = prepare("ins1", " insert into t values (?)", 1,
                             describe_item(6, 23, 4, {{0, 2, 4}}, std::string("a\0", 2)));
    ASSERT_NE(stmt, nullptr);
    // Only a reply is queued, with no expected request: the test leaves open how much went out
    // before the file failed to open.
    peer().reply(refused);
    EXPECT_EQ(sqli_exec(0, stmt, &in, nullptr, nullptr, nullptr, nullptr, 0), -461);
    EXPECT_EQ(sqlca.sqlcode, -461);
    EXPECT_EQ(SQLCODE, -461);
    EXPECT_TRUE(peer().done());

}

TEST_F(Dynamic, ExecuteOfAnUnpreparedOrCursorBoundStatementIsRefused)
{
    // Looking up an unknown name creates a record. EXECUTE refuses it with -410 and also drops it,
    // as the count of 0 shows, so the pointer must not be used afterwards.
    sqcursor *unprepared = sqli_curs_locate(0, "never", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(unprepared, nullptr);
    EXPECT_EQ(sqli_exec(0, unprepared, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -410);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(sqli_exec(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -404);
    EXPECT_EQ(_iqxecute(sqli_curs_locate(0, "never2", SQLI_LOCATE_STATEMENT), 0, nullptr, nullptr), -410);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(_iqxecute(nullptr, 0, nullptr, nullptr), -404);

    sqcursor *stmt = prepare("sel", " select a from t", 0, describe_item(2, 22, 4, {{0, 2, 4}}, std::string("a\0", 2)));
    ASSERT_NE(stmt, nullptr);
    sqcursor *cursor = sqli_curs_locate(0, "cur", SQLI_LOCATE_CURSOR);
    // Once a cursor is declared on the statement, executing it directly gives -765. No exchange is
    // queued for that attempt.
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "cur", stmt, 0, 0), 0);
    EXPECT_EQ(sqli_exec(0, stmt, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -765);
}

TEST_F(Dynamic, FailedPrepareRemovesTheRecord)
{
    // The reply holds an error item and no description, so there is no id to keep; the call
    // returns null instead of a half-filled record.
    peer()
        .expect(Wire().i16(2).i16(0).str(" selec a").i16(22).i16(49).i16(kEot))
        .reply(Wire().i16(13).i16(-201).i16(0).i16(0).str("").i16(kEot));
    EXPECT_EQ(sqli_prep(0, "bad", " selec a", nullptr, nullptr, -1, 0, 0), nullptr);
    EXPECT_EQ(SQLCODE, -201);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(Dynamic, ExecuteImmediatePreparesExecutesAndReleases)
{
    const std::string text = " delete from t";
    peer()
        .expect(Wire().i16(2).i16(0).str(text).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe_item(5, 30, 0, {}, "")).raw(done_item()).i16(kEot));
    // Id 30 from the first reply leads this second request. 7 executes and 11 releases in one
    // message, so no separate free follows.
    peer().expect(Wire().i16(4).i16(30).i16(7).i16(11).i16(kEot)).reply(Wire().raw(done_item(0, 4)).i16(kEot));
    EXPECT_EQ(sqli_exec_immed(0, text.c_str()), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 4);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

// The road of the demonstration-database builder: PREPARE, lookup by the name as given, EXECUTE.
TEST_F(Dynamic, PreparedCreateDatabaseRunsThroughLookupAndExecute)
{
    const std::string text = "create database demo in dbs1;";
    sqcursor *stmt = prepare("cdwid", text, 0, describe_item(12, 40, 0, {}, ""));
    ASSERT_NE(stmt, nullptr);
    // The lookup must give back the prepared record and not a new one, since that record holds the
    // id 40 needed by the next request.
    sqcursor *found = sqli_curs_locate(1, "cdwid", 0x301);
    EXPECT_EQ(found, stmt);
    // Warning bit 0x0001 of the DONE item is what sets db_logged. After the call, stmt and found
    // both point to a freed record.
    peer().expect(Wire().i16(4).i16(40).i16(7).i16(kEot)).reply(Wire().raw(done_item(0x0001)).i16(kEot));
    EXPECT_EQ(sqli_exec(1, found, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(conn()->db_open, 1);
    EXPECT_EQ(conn()->db_logged, 1);
    EXPECT_EQ(records(), 0u);  // a new database frees the connection's records
    EXPECT_TRUE(peer().done());
}

// Deferred prepare on, with a server that takes NDESCID: PREPARE only records the statement.
class DeferredPrepare : public Dynamic {
protected:
    DeferredPrepare()
    {
        sqli_defprep_set(0, 1);
        conn()->capabilities[0] |= 0x02;
    }
    // Switches the setting off again after each test, so that it does not outlast the fixture.
    ~DeferredPrepare() override { sqli_defprep_set(0, 0); }
};

TEST_F(DeferredPrepare, ExecuteSendsTheRecordedPrepareWithItAndFreeReleasesTheStatement)
{
    const std::string text = " update t set a = 1";
    sqcursor *stmt = sqli_prep(0, "upd", text.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr);
    EXPECT_TRUE(peer().sends().empty());
    // The server has not described the statement yet, so asking for its description gives -1826.
    EXPECT_EQ(sqli_describe_stmt(0, stmt, nullptr, "d"), -1826);

    // Text and execution share one message, with 111 where the immediate PREPARE sends 22. The
    // reply has one DONE item for each half; the second one's row count, 3, is what sqlerrd[2]
    // keeps.
    peer()
        .expect(Wire().i16(2).i16(0).str(text).i16(111).i16(49).i16(7).i16(kEot))
        .reply(Wire().raw(describe_item(4, 31, 0, {}, "")).raw(done_item()).raw(done_item(0, 3)).i16(kEot));
    EXPECT_EQ(sqli_exec(0, stmt, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 3);
    EXPECT_EQ(stmt->stmt_id, 31);

    // The record now has id 31, so the text is not sent again.
    peer().expect(Wire().i16(4).i16(31).i16(7).i16(kEot)).reply(Wire().raw(done_item(0, 2)).i16(kEot));
    EXPECT_EQ(sqli_exec(0, stmt, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 2);

    // The server holds the statement by now, so freeing the record also sends a release for id 31.
    peer().expect(Wire().i16(4).i16(31).i16(11).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(DeferredPrepare, OpenOfACursorOnTheStatementSendsItsTextOnce)
{
    const std::string text = " select a from t";
    sqcursor *stmt = sqli_prep(0, "sel", text.c_str(), nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr);
    sqcursor *cursor = sqli_curs_locate(0, "cur", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "cur", stmt, 0, 0), 0);
    EXPECT_TRUE(peer().sends().empty());

    // OPEN carries the recorded text first, then the cursor's name and the open itself, all in one
    // request.
    peer()
        .expect(Wire().i16(2).i16(0).str(text).i16(111).i16(49).i16(3).str("cur").i16(6).i16(kEot))
        .reply(Wire().raw(describe_item(2, 12, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(stmt->stmt_id, 12);
    // The id has to reach the cursor's record as well as the statement's; the close below sends
    // 12.
    EXPECT_EQ(cursor->stmt_id, 12);

    peer().expect(Wire().i16(4).i16(12).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_TRUE(peer().done());
}

TEST_F(DeferredPrepare, PreparingTheNameAgainReplacesTheRecordedText)
{
    ASSERT_NE(sqli_prep(0, "p", " delete from t", nullptr, nullptr, -1, 0, 0), nullptr);
    sqcursor *stmt = sqli_prep(0, "p", " insert into t values (1)", nullptr, nullptr, -1, 0, 0);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(std::string(stmt->cmd_text[0]), " insert into t values (1)");
    // Nothing has been sent, so type 6 was set on the client side, without a describe reply.
    EXPECT_EQ(stmt->stmt_type, 6);
    EXPECT_TRUE(peer().sends().empty());
}

}  // namespace
}  // namespace stmttest
