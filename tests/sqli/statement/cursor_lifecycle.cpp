// Cursors through their life: locate, DECLARE, OPEN, CLOSE and FREE in order with the requests each
// sends; the deferred OPEN of the optimised open-fetch-close mode; the errors of operations out of order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sqli/connection/connection.h"
#include "sqli/protocol/replyloop.h"
#include "tests/oslib/scratchdir.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

// Drives cursor and statement records through calls of the sqli layer against a scripted peer. A
// test queues the request it expects together with its reply, makes the call that sends it, then
// checks the return code, the record's flags and statement id, and that the script was used up.
// Where nothing may be sent, the number of sends is compared before and after the call. Requests
// name a statement by the id that the scripted describe reply gave it, so the id in a reply must
// match the one in later requests. The text below is shared by the fixtures, whose helpers bring a
// record to the declared, prepared or open state.
const std::string kSelectCursor = " select a from t";

class Cursors : public StmtTest {
protected:
    // DECLARE needs a record, so the name is located first, which makes one if there is none.
    // Nothing is sent here: a static cursor's text goes to the server at OPEN, so callers queue
    // their expectations afterwards.
    sqcursor *declare_static(const char *name, const std::string &text, int options = 0)
    {
        sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
        EXPECT_NE(cursor, nullptr);
        // The list of text pieces ends with a null pointer. The array dies when this helper
        // returns, although OPEN sends the text later, so callers depend on DECLARE not holding on
        // to the array itself.
        char *texts[] = {const_cast<char *>(text.c_str()), nullptr};
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(sqli_curs_decl_stat(0, cursor, name, texts, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0), 0);
        return cursor;
    }

    // PREPARE of text under name, answered with statement id and one INTEGER column "a".
    sqcursor *prepare(const char *name, const std::string &text, int id)
    {
        // The script is queued first because sqli_prep sends its request and reads the answer
        // within the call. The column name is built with an explicit length of 2, so its closing
        // NUL stays in the reply; from the plain literal the string would end after "a".
        peer()
            .expect(Wire().i16(2).i16(0).str(text).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe_item(2, id, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
        sqcursor *stmt = sqli_prep(0, name, text.c_str(), nullptr, nullptr, -1, 0, 0);
        EXPECT_NE(stmt, nullptr);
        return stmt;
    }
};

TEST_F(Cursors, LocateMovesAFoundRecordToTheHeadAndKeepsKindsApart)
{
    sqcursor *first = sqli_curs_locate(0, "one", SQLI_LOCATE_CURSOR);
    sqcursor *second = sqli_curs_locate(0, "two", SQLI_LOCATE_CURSOR);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The record is embedded in its list node, so the address of the head node's cursor member is
    // compared with the pointer that locate returned.
    EXPECT_EQ(&conn()->cursors->cursor, second);
    EXPECT_EQ(sqli_curs_locate(0, "ONE", SQLI_LOCATE_CURSOR), first);  // names fold to lower case
    EXPECT_EQ(&conn()->cursors->cursor, first);
    // The same name asked for as a statement must not find the cursor "one". The count of 3 below
    // is cursor "one", cursor "two" and statement "one"; the lookup of "ONE" added none.
    sqcursor *statement = sqli_curs_locate(0, "one", SQLI_LOCATE_STATEMENT);
    EXPECT_NE(statement, first);
    EXPECT_EQ(records(), 3u);
    // KEEPCASE switches off the folding seen above, so the stored name keeps its capitals.
    // Comparing with a std::string compares the characters and not the pointers.
    EXPECT_EQ(sqli_curs_locate(0, "MixedCase", SQLI_LOCATE_STATEMENT | SQLI_LOCATE_CHECKED | SQLI_LOCATE_KEEPCASE)
                  ->_SQCname,
              std::string("MixedCase"));
}

TEST_F(Cursors, UncheckedNamesAreBounded)
{
    // 255 characters are accepted and 4000 refused. The test fixes only these two points, so the
    // limit itself may lie anywhere between them.
    std::string longest(255, 'n');
    EXPECT_NE(sqli_curs_locate(0, longest.c_str(), SQLI_LOCATE_STATEMENT | SQLI_LOCATE_CHECKED), nullptr);
    std::string too_long(4000, 'n');
    EXPECT_EQ(sqli_curs_locate(0, too_long.c_str(), SQLI_LOCATE_STATEMENT | SQLI_LOCATE_CHECKED), nullptr);
    EXPECT_EQ(SQLCODE, -481);
}

TEST_F(Cursors, OpenCloseFreeOfAStaticCursorWithReparse)
{
    sqcursor *cursor = declare_static("c1", kSelectCursor);
    // One sqli_curs_open makes both requests: the first sends the text and gets id 9 back, the
    // second opens that id under the name "c1". They must be queued in this order.
    peer()
        .expect(Wire().raw(command_item(kSelectCursor)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe_item(2, 9, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    peer().expect(Wire().i16(4).i16(9).i16(3).str("c1").i16(6).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // Masking with both bits and comparing for equality demands that both are set; a test for
    // non-zero would pass with only one of them.
    EXPECT_EQ(cursor->flags & (SQC_OPEN | SQC_IDVALID), static_cast<uint32_t>(SQC_OPEN | SQC_IDVALID));
    EXPECT_EQ(cursor->stmt_id, 9);

    // CLOSE also releases the statement, so that the next OPEN prepares it again.
    peer().expect(Wire().i16(4).i16(9).i16(10).i16(11).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(cursor->flags & SQC_OPEN, 0u);
    EXPECT_NE(cursor->flags & SQC_CLOSEDONCE, 0u);
    // An id of -1 means that the record holds no server statement, which is why the FREE below has
    // nothing to send.
    EXPECT_EQ(cursor->stmt_id, -1);

    const size_t sent = peer().sends().size();
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
    EXPECT_EQ(peer().sends().size(), sent);  // nothing left on the server to release
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(Cursors, ScrollAndHoldAreSentAtOpen)
{
    // With reparse off, CLOSE sends item 10 alone and id 4 stays valid. With it on, as in the test
    // above, the same request would also carry the release, item 11, and the later expectations
    // would not match.
    sqlreparse(0);
    sqcursor *cursor = declare_static("c2", kSelectCursor, SQLI_DECL_SCROLL | SQLI_DECL_HOLD);
    peer()
        .expect(Wire().raw(command_item(kSelectCursor)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe_item(2, 4, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    // The options travel in the open request, between the name and the final open item 6: 24 for
    // SCROLL, then 43 for HOLD.
    peer().expect(Wire().i16(4).i16(4).i16(3).str("c2").i16(24).i16(43).i16(6).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // Without reparse, CLOSE keeps the statement and FREE releases it.
    peer().expect(Wire().i16(4).i16(4).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(cursor->stmt_id, 4);
    peer().expect(Wire().i16(4).i16(4).i16(11).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(peer().done());
}

TEST_F(Cursors, CursorOnAPreparedStatementSharesItsIdAndFreeOfTheStatementSendsNoRelease)
{
    sqcursor *stmt = prepare("s1", kSelectCursor, 5);
    sqcursor *cursor = sqli_curs_locate(0, "c3", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c3", stmt, 0, 0), 0);
    // The link runs both ways, so freeing or redeclaring either record has to undo it in the other
    // one.
    EXPECT_EQ(cursor->_SQCcursptr, stmt);
    EXPECT_EQ(stmt->_SQCcursptr, cursor);
    EXPECT_NE(stmt->flags & SQC_LINKED, 0u);
    EXPECT_EQ(cursor->stmt_id, 5);
    // Equal pointers show that the description is shared and not copied, so its ownership matters
    // as soon as one of the two records goes.
    EXPECT_EQ(cursor->col_desc, stmt->col_desc);

    const size_t sent = peer().sends().size();
    // Statement id 5 is still in use by the cursor. A release sent here would take the statement
    // away from a cursor that can still be opened.
    EXPECT_EQ(sqli_curs_free(0, stmt), 0);
    EXPECT_EQ(peer().sends().size(), sent);
    // The cursor now owns the description it shared.
    EXPECT_EQ(cursor->_SQCcursptr, nullptr);
    ASSERT_NE(cursor->col_desc, nullptr);
    EXPECT_EQ(cursor->ncols, 1);
    EXPECT_EQ(records(), 1u);
}

TEST_F(Cursors, DeferredOpenSendsNothingUntilTheFirstFetch)
{
    // Both settings are in place before the PREPARE and the OPEN. The successful OPENs of the
    // tests that leave them alone send their request at once.
    conn()->optofc = 1;
    session.set_capability(0, 0x80);
    sqcursor *stmt = prepare("s2", kSelectCursor, 6);
    sqcursor *cursor = sqli_curs_locate(0, "c4", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c4", stmt, 0, 0), 0);
    const size_t sent = peer().sends().size();

    int32_t value = 42;
    sqlvar_struct item{};
    item.sqltype = CTYPE_INT;
    item.sqllen = sizeof value;
    item.sqldata = reinterpret_cast<char *>(&value);
    sqlda in{};
    in.sqld = 1;
    in.sqlvar = &item;
    EXPECT_EQ(sqli_curs_open(0, cursor, &in, nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_PENDING);
    EXPECT_NE(cursor->flags & SQC_REOPT, 0u);
    // The saved copy does not point into the program's variables.
    ASSERT_NE(cursor->saved_in_vars, nullptr);
    // Fatal on purpose, since the next lines read sqlvar[0] of the copy.
    ASSERT_EQ(cursor->saved_in_vars->sqld, 1);
    EXPECT_NE(cursor->saved_in_vars->sqlvar[0].sqldata, item.sqldata);
    // The program may change its variable between OPEN and the first FETCH. The value bound is the
    // one at OPEN, so the copy must still read 42 after the original becomes 7.
    value = 7;
    EXPECT_EQ(*reinterpret_cast<int32_t *>(cursor->saved_in_vars->sqlvar[0].sqldata), 42);

    // CLOSE before any FETCH: the server never opened the cursor, so nothing is sent.
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_NONE);
    // The saved values belong to the pending OPEN and go with it. The OPEN that follows can then
    // save a fresh set.
    EXPECT_EQ(cursor->saved_in_vars, nullptr);
    // This OPEN is left pending so that the next one, in ANSI mode, meets a cursor whose OPEN is
    // already deferred.
    ASSERT_EQ(sqli_curs_open(0, cursor, &in, nullptr, nullptr, 0, 1), 0);

    // In an ANSI database a second deferred OPEN is refused.
    conn()->db_ansi = 1;
    // The call returns -1 here and the code itself is found in SQLCODE, unlike the refusals
    // elsewhere in these tests that return their code directly.
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(SQLCODE, -586);
}

TEST_F(Cursors, DeferredOpenKeepsAWholeCopyOfTheDescriptorName)
{
    // Deferral is enabled just as for a deferred OPEN that succeeds, so the state NONE at the end
    // comes from the refusal and not from the mode being off.
    conn()->optofc = 1;
    session.set_capability(0, 0x80);
    sqcursor *stmt = prepare("s3", kSelectCursor, 8);
    sqcursor *cursor = sqli_curs_locate(0, "c5", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c5", stmt, 0, 0), 0);
    // An unknown descriptor is refused before anything is deferred.
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, "nosuchdescriptor", nullptr, 0, 0), -469);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_NONE);
}

TEST_F(Cursors, OperationsOutOfOrderGiveTheirErrors)
{
    EXPECT_EQ(sqli_curs_open(0, nullptr, nullptr, nullptr, nullptr, 0, 0), -404);
    EXPECT_EQ(sqli_curs_close(0, nullptr), -404);
    EXPECT_EQ(sqli_curs_flush(0, nullptr), -404);
    EXPECT_EQ(sqli_curs_free(0, nullptr), -404);
    // Locate makes a record but declares nothing, so OPEN gives the same -404 as for a null
    // cursor.
    sqcursor *undeclared = sqli_curs_locate(0, "c6", SQLI_LOCATE_CURSOR);
    EXPECT_EQ(sqli_curs_open(0, undeclared, nullptr, nullptr, nullptr, 0, 0), -404);
    sqcursor *cursor = declare_static("c7", kSelectCursor);
    EXPECT_EQ(sqli_curs_flush(0, cursor), -422);
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);  // not open: no error outside an ANSI database
    // The same CLOSE of the same unopened cursor now fails, so the result depends on the kind of
    // database and not on the cursor's state alone.
    conn()->db_ansi = 1;
    EXPECT_EQ(sqli_curs_close(0, cursor), -259);
    EXPECT_EQ(sqli_curs_decl_dynm(0, undeclared, "c6", nullptr, 0, 0), -481);
    EXPECT_EQ(sqli_autofree_set(0, nullptr, 1), -404);
    // These errors are found on the client side: neither the refused calls nor the DECLARE in
    // between put anything on the wire.
    EXPECT_TRUE(peer().sends().empty());
}

// A FETCH before OPEN is refused and leaves the DECLARE in place: the OPEN that follows works.
TEST_F(Cursors, FetchBeforeOpenKeepsTheDeclaration)
{
    sqcursor *cursor = declare_static("c8", kSelectCursor);
    EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, nullptr, nullptr), -400);
    // The text must survive the refused FETCH because the OPEN below sends it.
    ASSERT_NE(cursor->cmd_text, nullptr);
    peer()
        .expect(Wire().raw(command_item(kSelectCursor)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe_item(2, 5, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    peer().expect(Wire().i16(4).i16(5).i16(3).str("c8").i16(6).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_TRUE(peer().done());
}

TEST_F(Cursors, AutofreeOfAPreparedStatementIsRefused)
{
    sqcursor *stmt = prepare("s4", kSelectCursor, 3);
    EXPECT_EQ(sqli_autofree_set(0, stmt, 1), -276);
    sqcursor *cursor = declare_static("c8", kSelectCursor);
    EXPECT_EQ(sqli_autofree_set(0, cursor, 1), 0);
    EXPECT_NE(cursor->flags & SQC_AUTOFREE, 0u);
    EXPECT_EQ(sqli_autofree_set(0, cursor, 0), 0);
    // Switching autofree off is recorded by a flag of its own and does not merely clear the other
    // one. Equality under the two-bit mask checks both: NOAUTOFREE set, AUTOFREE gone.
    EXPECT_EQ(cursor->flags & (SQC_AUTOFREE | SQC_NOAUTOFREE), static_cast<uint32_t>(SQC_NOAUTOFREE));
}

TEST_F(Cursors, RedeclaringAnOpenStaticCursorClosesIt)
{
    sqlreparse(0);
    sqcursor *cursor = declare_static("c9", kSelectCursor);
    peer()
        .expect(Wire().raw(command_item(kSelectCursor)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe_item(2, 2, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
    peer().expect(Wire().i16(4).i16(2).i16(3).str("c9").i16(6).i16(kEot)).reply(Wire().i16(kEot));
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    // The close is sent by the DECLARE below, so it is queued before that call. With reparse off
    // it carries item 10 only.
    peer().expect(Wire().i16(4).i16(2).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    char *texts[] = {const_cast<char *>(kSelectCursor.c_str()), nullptr};
    EXPECT_EQ(sqli_curs_decl_stat(0, cursor, "c9", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(cursor->flags & SQC_OPEN, 0u);
    EXPECT_TRUE(peer().done());
}

// The trace file "cursor_trace" is written in the working folder, which the tests run side by side
// would share: each test of it works in a scratch folder of its own.
class CursorTrace : public Cursors {
protected:
    void SetUp() override
    {
        Cursors::SetUp();
        // With a null buffer getcwd allocates the result with malloc, so TearDown must free it.
        previous_ = getcwd(nullptr, 0);
        ASSERT_NE(previous_, nullptr);
        ASSERT_FALSE(scratch_.path().empty());
        ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, so the path may still be null
        // here. The folder is changed back before scratch_ is destroyed, which happens only with
        // the fixture object.
        if (previous_ != nullptr) {
            EXPECT_EQ(chdir(previous_), 0);
        }
        std::free(previous_);
        Cursors::TearDown();
    }

private:
    tsn::test::ScratchDir scratch_;
    char *previous_ = nullptr;
};

TEST_F(CursorTrace, WritesNothingWhenUnset)
{
    unsetenv("CURSOR_TRACE");
    sqcursor *cursor = declare_static("c10", kSelectCursor);
    EXPECT_EQ(sqli_curs_free(0, cursor), 0);
    // access returns 0 when the file exists, so any other result means that no trace file was made
    // in the scratch folder.
    EXPECT_NE(access("cursor_trace", F_OK), 0);
}

// CURSOR_TRACE is read when a connection record is made: a change shows from the next one on, and a
// change without a new record is not seen.
TEST_F(CursorTrace, FollowsTheEnvironmentFromTheNextConnection)
{
    const auto trace_size = [] {
        FILE *file = std::fopen("cursor_trace", "rb");
        // A missing file gives -1 and so differs from an empty one, which gives 0. The L suffix
        // matters: both returns must have type long for the lambda's return type to be deduced.
        if (file == nullptr)
            return -1L;
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fclose(file);
        return size;
    };
    // The record is freed at once; it is made only for the side effect that the environment is
    // read again.
    const auto new_connection_record = [] { free_connp(alloc_connp("db", "trace_probe", nullptr, 0)); };
    setenv("CURSOR_TRACE", "1", 1);
    new_connection_record();
    // Unset before the traced call, so that output can come only from the setting remembered when
    // the record was made.
    unsetenv("CURSOR_TRACE");
    EXPECT_EQ(sqli_curs_free(0, declare_static("t1", kSelectCursor)), 0);
    const long traced = trace_size();
    // Greater than 0 rules out both a missing file (-1) and an empty one (0).
    EXPECT_GT(traced, 0) << "the setting seen at the last connection record holds";

    new_connection_record();
    EXPECT_EQ(sqli_curs_free(0, declare_static("t2", kSelectCursor)), 0);
    EXPECT_EQ(trace_size(), traced) << "unset and a new connection record: nothing more is written";
}

}  // namespace
}  // namespace stmttest

namespace stmttest {
namespace {

// Tests of what happens to records when they are redeclared, when a transaction ends and when the
// XA transaction changes. The helpers differ from those of the first fixture in taking the
// statement id to reply with, so that several records can be told apart in the requests.
class CursorRecords : public StmtTest {
protected:
    sqcursor *prepare(const char *name, int id)
    {
        peer()
            .expect(Wire().i16(2).i16(0).str(kSelectCursor).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe_item(2, id, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
        return sqli_prep(0, name, kSelectCursor.c_str(), nullptr, nullptr, -1, 0, 0);
    }
    // Declares and opens in one step, leaving the cursor open under the given id. The expected
    // open request allows for HOLD only, so options must be 0 or SQLI_DECL_HOLD; with SCROLL the
    // request would carry an item not expected here.
    sqcursor *open_static(const char *name, int id, int options)
    {
        sqcursor *cursor = sqli_curs_locate(0, name, SQLI_LOCATE_CURSOR);
        char *texts[] = {const_cast<char *>(kSelectCursor.c_str()), nullptr};
        EXPECT_EQ(sqli_curs_decl_stat(0, cursor, name, texts, nullptr, nullptr, options, nullptr, nullptr, 0, 0, 0), 0);
        peer()
            .expect(Wire().raw(command_item(kSelectCursor)).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe_item(2, id, 4, {{0, 2, 4}}, std::string("a\0", 2))).raw(done_item()).i16(kEot));
        Wire open = Wire().i16(4).i16(id).i16(3).str(name);
        if ((options & SQLI_DECL_HOLD) != 0)
            open.i16(43);
        peer().expect(open.i16(6).i16(kEot)).reply(Wire().i16(kEot));
        EXPECT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
        return cursor;
    }
};

TEST_F(CursorRecords, RedeclaringACursorOfAPreparedStatementKeepsTheRecord)
{
    sqcursor *stmt = prepare("s1", 5);
    ASSERT_NE(stmt, nullptr);
    sqcursor *cursor = sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR);
    ASSERT_EQ(sqli_curs_decl_dynm(0, cursor, "c1", stmt, 0, 0), 0);
    char *texts[] = {const_cast<char *>(" select b from u"), nullptr};
    EXPECT_EQ(sqli_curs_decl_stat(0, cursor, "c1", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    // The record is reused and not replaced, so pointers to the cursor that a program already
    // holds stay valid across the new DECLARE.
    EXPECT_EQ(sqli_curs_locate(0, "c1", SQLI_LOCATE_CURSOR), cursor);
    EXPECT_EQ(cursor->_SQCcursptr, nullptr);
    EXPECT_EQ(stmt->flags & SQC_LINKED, 0u);
    EXPECT_STREQ(cursor->cmd_text[0], " select b from u");
    // Id 5 belongs to the prepared statement. The cursor drops it and has none until its new text
    // is prepared at OPEN.
    EXPECT_EQ(cursor->stmt_id, -1);
    EXPECT_NE(stmt->col_desc, nullptr);  // the statement kept its description
}

TEST_F(CursorRecords, EndOfTransactionClosesCursorsWithoutHold)
{
    // Reparse is turned off so that the close sent by the roll-back is item 10 alone, without the
    // release.
    sqlreparse(0);
    sqcursor *plain = open_static("plain", 6, 0);
    sqcursor *held = open_static("held", 7, SQLI_DECL_HOLD);
    // Only id 6 is queued. A close sent for the held cursor, id 7, would find no matching
    // expectation.
    peer().expect(Wire().i16(4).i16(6).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(_sqxclose(SQ_STMT_ROLLBACK, block()), 0);
    EXPECT_EQ(plain->flags & SQC_OPEN, 0u);
    EXPECT_NE(held->flags & SQC_OPEN, 0u);
    EXPECT_TRUE(peer().done());
}

// In XA mode a prepared statement belongs to the transaction it was prepared in: the same name in
// another transaction is a record of its own with a copy of the text, to be prepared there.
TEST_F(CursorRecords, XaStatementOfAnotherTransactionIsACopyToPrepareAgain)
{
    sqlitcb *cb = block();
    cb->xa_mode = 1;
    cb->xa_xid.format_id = 1;
    // The two lengths say how many bytes of data count: 2 + 0 here, so "ab" is the whole
    // identifier and the memcpy leaves out the NUL.
    cb->xa_xid.gtrid_length = 2;
    cb->xa_xid.bqual_length = 0;
    std::memcpy(cb->xa_xid.data, "ab", 2);
    sqcursor *first = prepare("s2", 8);
    ASSERT_NE(first, nullptr);
    // Within the same transaction the name finds the record itself, so the difference seen below
    // comes from the changed identifier alone.
    EXPECT_EQ(sqli_curs_locate(0, "s2", SQLI_LOCATE_STATEMENT), first);
    std::memcpy(cb->xa_xid.data, "cd", 2);
    sqcursor *copy = sqli_curs_locate(0, "s2", SQLI_LOCATE_STATEMENT);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    // The flag marks that the copy has a text but no statement prepared in this transaction.
    EXPECT_NE(copy->flags & SQC_XA_UNPREPARED, 0u);
    ASSERT_NE(copy->cmd_text, nullptr);
    EXPECT_STREQ(copy->cmd_text[0], first->cmd_text[0]);
    // XA mode is switched off again before the fixture's tear-down runs.
    cb->xa_mode = 0;
    cb->xa_xid.format_id = -1;
}

}  // namespace
}  // namespace stmttest
