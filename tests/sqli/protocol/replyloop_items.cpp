// The reply loop: where each reply item lands, the first error of a reply winning, the error item read
// by its own fields, rows kept within the fetch buffer, the server ending the connection and lost
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

using scripted::kEot;

// An error item: code, ISAM code, offset, message text.
Wire error_item(int code, int isam, const std::string &text, int offset = 0)
{
    // The offset goes on the wire before the text although it is the last parameter, so that most
    // callers can leave it at 0.
    return Wire().i16(13).i16(code).i16(isam).i16(offset).str(text);
}

// The last two words land in sqlerrd[5] and sqlerrd[1], in that order, and rows lands in
// sqlerrd[2].
Wire done_item(int warnings, int32_t rows, int32_t word5 = 0, int32_t word1 = 0)
{
    return Wire().i16(15).i16(warnings).i32(rows).i32(word5).i32(word1);
}

class ReplyLoop : public ::testing::Test {
protected:
    // Runs the reply loop over one reply; the request is the end of transmission alone.
    int32_t run(const Bytes &reply)
    {
        // The expectation has to be scripted before the call, because the loop itself sends the
        // end of transmission and then reads the reply.
        session.peer().expect(Wire().i16(kEot)).reply(reply);
        return _sqr_messages(&record, 0, session.block());
    }
    // The eight warning characters are read as one run from sqlwarn0 to sqlwarn7. The explicit
    // length is needed because no null ends them.
    std::string warnings() const { return std::string(&sqlca.sqlwarn.sqlwarn0, 8); }
    int32_t exceptions() const
    {
        // A block without a diagnostics area counts as holding no exceptions.
        return session_block()->diag_area != nullptr ? session_block()->diag_area->count : 0;
    }
    sqlitcb *session_block() const { return const_cast<scripted::Session &>(session).block(); }

    scripted::Session session;
    // Zeroed for each test, so it has no row size and no fetch buffer; a test that sends rows must
    // set both first.
    sqcursor record{};
};

// The second error, -202, may add an exception but must not replace the code, ISAM code or text
// that -201 put into sqlca.
TEST_F(ReplyLoop, FirstErrorOfAReplyIsTheOneSeenAndBothAreRecorded)
{
    run(Wire().raw(error_item(-201, -111, "first")).raw(error_item(-202, 0, "second")).i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, -201);
    EXPECT_EQ(SQLCODE, -201);
    EXPECT_STREQ(sqlca.sqlerrm, "first");
    EXPECT_EQ(sqlca.sqlerrd[1], -111);
    EXPECT_GE(exceptions(), 2);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, ErrorWithA600ByteTextKeepsItsHeadAndTheNextItemReadable)
{
    std::string text(600, 'x');
    text[0] = 'A';
    // The text is cut to 499 bytes in full_error_text and 71 in sqlerrm, yet all 600 must be taken
    // off the stream. Otherwise the done item would be looked for in the middle of the text.
    run(Wire().raw(error_item(-201, 0, text, 17)).raw(done_item(0, 7)).i16(kEot));
    EXPECT_EQ(std::strlen(session.block()->full_error_text), 499u);
    EXPECT_EQ(std::strlen(sqlca.sqlerrm), 71u);
    EXPECT_EQ(sqlca.sqlerrm[0], 'A');
    EXPECT_EQ(sqlca.sqlerrd[4], 17);
    EXPECT_EQ(sqlca.sqlcode, -201);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(record.flags & SQC_DONE, static_cast<uint32_t>(SQC_DONE));
}

TEST_F(ReplyLoop, OddLengthTextOver499BytesStaysInStep)
{
    // With 501 bytes the loop drops two and must also skip the pad byte that evens out the length.
    // Missing it would leave every later item one byte off.
    run(Wire().raw(error_item(-201, 0, std::string(501, 'y'))).raw(done_item(0, 3)).i16(kEot));
    EXPECT_EQ(std::strlen(session.block()->full_error_text), 499u);
    EXPECT_TRUE(record.flags & SQC_DONE);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, CodeZeroFromAPlainServerRecords407AndReadsNoState)
{
    // Without the capability bit no state follows code 0. A loop that looked for one would swallow
    // the end of transmission.
    run(Wire().raw(error_item(0, 0, "")).i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, -407);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, RoutineStateIsReadByTheItemEvenAfterAnEarlierError)
{
    session.set_capability(0, 0x20);
    Wire reply;
    reply.raw(error_item(-201, 0, "first"));
    // Codes 0 and -937 are each followed by a five-character state, its pad byte and a message.
    // They must be consumed even though -201 already stands, or "38" would be taken for the next
    // item code.
    reply.raw(error_item(0, 0, "")).raw("38001").pad().str("routine says no");
    reply.raw(error_item(-937, 0, "")).raw("38002").pad().str("");
    reply.raw(done_item(0, 2)).i16(kEot);
    run(reply);
    EXPECT_EQ(sqlca.sqlcode, -201);
    EXPECT_TRUE(record.flags & SQC_DONE);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, IgnoredErrorItemIsSkippedWhole)
{
    // Code -619 records nothing, but its ISAM code, offset and text still have to be read to reach
    // the done item with its 4 rows.
    run(Wire().i16(13).i16(-619).i16(1).i16(2).str("abc").raw(done_item(0, 4)).i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 4);
}

TEST_F(ReplyLoop, PutErrorStoresRowsThenTheError)
{
    // Item 18 is an error item with a 32-bit row count in front; the count goes to sqlerrd[2].
    run(Wire().i16(18).i32(4).i16(-391).i16(0).i16(0).str("col").i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, -391);
    EXPECT_EQ(sqlca.sqlerrd[2], 4);
}

TEST_F(ReplyLoop, ItemsLandWhereTheyBelong)
{
    char buffer[16] = {};
    record.row_size = 4;
    record.buffer_size = sizeof buffer;
    record.buf_start = record.buf_pos = buffer;
    // Starts at a value the reply does not carry, so the check below proves that the TXSTATE item
    // wrote it.
    session.block()->current_conn->tx_event[0] = -1;
    Wire reply;
    reply.i16(14).i16(0).i16(4).raw("abcd");      // TUPLE
    reply.i16(14).i16(0).i16(4).raw("efgh");
    reply.i16(25).i32(41);                        // TUPID
    reply.i16(55).i32(300).i32(9);                // COST
    reply.i16(94).i16(1).i32(77).i32(0);          // INSERTDONE 77
    reply.i16(99).i16(1).i16(2).i16(3);           // TXSTATE
    reply.raw(done_item(0, 2, 5, 6));             // DONE
    reply.i16(10);                                // CLOSE
    run(reply.i16(kEot));
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
    EXPECT_EQ(record.row_count, 2);
    EXPECT_EQ(record.buf_pos, buffer + 8);
    EXPECT_EQ(record.first_row, 41);
    // The row id 41 belongs to the first of the two rows, so the last is 41 + 2 - 1 = 42.
    EXPECT_EQ(record.last_row, 42);
    EXPECT_EQ(sqlca.sqlerrd[0], 300);
    EXPECT_EQ(sqlca.sqlerrd[3], 9);
    EXPECT_EQ(session.block()->last_serial.words[0], 77u);
    EXPECT_EQ(session.block()->last_serial.sign, 1);
    const int16_t *tx = session.block()->current_conn->tx_event;
    EXPECT_EQ(std::vector<int16_t>(tx, tx + 3), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(sqlca.sqlerrd[2], 2);
    EXPECT_EQ(sqlca.sqlerrd[5], 5);
    EXPECT_EQ(sqlca.sqlerrd[1], 6);
    EXPECT_TRUE(record.flags & SQC_DONE);
    EXPECT_TRUE(record.flags & SQC_SERVERCLOSED);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, WarningWordsSetTheirFlags)
{
    // Bits 0 and 1 set sqlwarn1 and sqlwarn2, and sqlwarn0 is set whenever another warning is.
    run(Wire().raw(done_item(0x0003, 0)).i16(kEot));
    EXPECT_EQ(warnings(), "WWW     ");
}

TEST_F(ReplyLoop, RowFlagsSetOnlyTheirWarnings)
{
    char buffer[4];
    record.row_size = 2;
    record.buffer_size = sizeof buffer;
    record.buf_start = record.buf_pos = buffer;
    // 0x0005 has bits 0 and 2, which give sqlwarn1 and sqlwarn3; sqlwarn2 has to stay blank.
    run(Wire().i16(14).i16(0x0005).i16(2).raw("ok").i16(kEot));
    EXPECT_EQ(warnings(), "WW W    ");
}

TEST_F(ReplyLoop, RowOfTheWrongLengthIsDroppedWith403)
{
    char buffer[8];
    record.row_size = 4;
    record.buffer_size = sizeof buffer;
    record.buf_start = record.buf_pos = buffer;
    // Three bytes against a row size of 4: the row is not stored, but its bytes and the pad are
    // still read so that the done item is found.
    run(Wire().i16(14).i16(0).i16(3).raw("abc").pad().raw(done_item(0, 0)).i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, -403);
    EXPECT_EQ(record.row_count, 0);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, RowsBeyondTheFetchBufferAreDroppedNotWrittenPastIt)
{
    // Allocated at the exact size, so a memory checker can catch a third row written past the end.
    auto buffer = std::make_unique<char[]>(8);  // exactly two rows
    record.row_size = 4;
    record.buffer_size = 8;
    record.buf_start = record.buf_pos = buffer.get();
    Wire reply;
    for (const char *row : {"aaaa", "bbbb", "cccc"})
        reply.i16(14).i16(0).i16(4).raw(row);
    run(reply.raw(done_item(0, 3)).i16(kEot));
    EXPECT_EQ(record.row_count, 2);
    EXPECT_EQ(std::string(buffer.get(), 8), "aaaabbbb");
    EXPECT_EQ(sqlca.sqlcode, -408);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, ServerEndingTheConnectionMidReplyIsAnsweredAndEndsTheLoop)
{
    session.conn()->db_open = 1;
    // No end of transmission follows item 56; the loop has to stop on the item itself, after
    // sending the same word back.
    run(Wire().raw(done_item(0, 1)).i16(56));
    EXPECT_EQ(scripted::hex(session.peer().sends().back()), scripted::hex(Wire().i16(56)));
    EXPECT_EQ(session.conn()->db_open, 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(session.block()->request_under_way, 0);
}

TEST_F(ReplyLoop, UnknownReplyCodeIs408AndTheRestIsNotRead)
{
    run(Wire().i16(77).i16(kEot));
    EXPECT_EQ(sqlca.sqlcode, -408);
    // The two bytes left are the end of transmission: after an unknown code the item's length is
    // not known, so nothing more can be read in step.
    EXPECT_EQ(session.pipe()->recv_left, 2);
}

TEST_F(ReplyLoop, LostStreamKeepsTheAssociationError)
{
    // The stream breaks after the warning word of a done item, with its three 32-bit words still
    // to come. The failure's own code and text must reach sqlca.
    session.peer().expect(Wire().i16(kEot)).reply(Wire().i16(15).i16(0)).receive_failure({-25580, 0, "down"});
    _sqr_messages(&record, 0, session.block());
    EXPECT_EQ(sqlca.sqlcode, -25580);
    EXPECT_STREQ(sqlca.sqlerrm, "down");
}

TEST_F(ReplyLoop, RowsDoneByAVariableRowInsertGoToRowsProcessed)
{
    record.stmt_type = SQ_STMT_INSERT;
    record.var_col_count = 1;
    // Variable rows go out one per request, so each done item counts as one row. The result is 3,
    // not the 99 that the items carry.
    run(Wire().raw(done_item(0, 99)).raw(done_item(0, 99)).raw(done_item(0, 99)).i16(kEot));
    EXPECT_EQ(sqlca.sqlerrd[2], 3);
    EXPECT_EQ(record.row_counter, 0);
}

TEST_F(ReplyLoop, DeferredRepliesWaitForTheNextRequestUnderOptmsg)
{
    session.conn()->optmsg = 1;
    _iputint(10, session.pipe());
    _sqr_messages(&record, 1, session.block());  // deferrable: nothing sent yet
    EXPECT_TRUE(session.peer().sent().empty());
    // Scripted only after the check that nothing was sent; both requests then share a single end
    // of transmission.
    session.peer().expect(Wire().i16(10).i16(11).i16(kEot)).reply(Wire().raw(done_item(0, 6)).i16(kEot));
    _iputint(11, session.pipe());
    _sqr_messages(&record, 0, session.block());   // one flush carries both requests
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(sqlca.sqlerrd[2], 6);
    EXPECT_EQ(session.peer().sends().size(), 1u);
}

TEST_F(ReplyLoop, ErrorRecordedWhileDeferredRepliesArePendingReadsThemFirst)
{
    session.conn()->optmsg = 1;
    _iputint(10, session.pipe());
    _sqr_messages(&record, 1, session.block());
    session.peer().expect(Wire().i16(10).i16(kEot)).reply(Wire().raw(error_item(-210, 0, "queued")).i16(kEot));
    // Setting an error first collects the pending replies. The server's -210 therefore arrives
    // before -400 and, as the first error, stays.
    _iqseterr(-400);
    EXPECT_EQ(sqlca.sqlcode, -210);
    EXPECT_TRUE(session.peer().done());
}

TEST_F(ReplyLoop, TailOfAStatementAcceptsInsertDoneDoneAndCost)
{
    // No request is expected here: _sqr_ndone only reads, and returns the code that ended the
    // items.
    session.peer().reply(Wire().i16(94).i16(1).i32(5).i32(0).raw(done_item(0, 1)).i16(55).i32(1).i32(2).i16(kEot));
    EXPECT_EQ(_sqr_ndone(session.block()), kEot);
    EXPECT_EQ(sqlca.sqlerrd[2], 1);
    EXPECT_EQ(sqlca.sqlerrd[3], 2);
    EXPECT_EQ(session.block()->last_serial.words[0], 5u);
}

TEST_F(ReplyLoop, EndOfTransmissionAfterErrorsIsAccepted)
{
    session.peer().expect(Wire().i16(kEot)).reply(Wire().raw(error_item(-201, 0, "x")).i16(kEot));
    // _sqr_eot sends the end of transmission itself and still returns kEot when errors come before
    // the server's own; the error shows only in sqlca.
    EXPECT_EQ(_sqr_eot(session.block()), kEot);
    EXPECT_EQ(sqlca.sqlcode, -201);
}

}  // namespace
