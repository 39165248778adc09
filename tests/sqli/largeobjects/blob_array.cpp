// BYTE/TEXT values of a batch of fetched rows: the rows' locators are prepared and counted, one
// ARRAYBLOBS request asks for every non-NULL value, the values arrive row by row into each row's
// locator; a value too big for its buffer is truncated and the others still arrive; after a failure the
// values not read are skipped and the exchange ends in step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "locator.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob.h"
#include "tests/sqli/support/scripted_peer.h"

namespace {

using scripted::Bytes;
using scripted::Wire;

using scripted::kBlobData;
using scripted::kEot;
constexpr int kArrayStatementId = 5;
constexpr int kRows = 3;
// The INTEGER takes the first four bytes, so the descriptor of row r begins at r * kRowSize + 4.
constexpr int kRowSize = 4 + TBLOB_SIZE;

// The value's range runs from 1 to its length, inclusive. A NULL has length 0 and the TBLOB_NULL
// flag; tblobstore then writes the stored form found in a row and repeated in the request.
Bytes arrayBlobDescriptor(int32_t length, int flags = 0)
{
    tblob stored{};
    stored.tb_start = 1;
    stored.tb_end = length;
    stored.tb_flags = static_cast<int16_t>(flags);
    Bytes bytes(TBLOB_SIZE);
    tblobstore(&stored, bytes.data());
    return bytes;
}

// A value is its data segment followed by a segment of length 0 that ends it. An empty value is
// the ending segment alone.
Wire value_segments(const std::string &value)
{
    Wire w;
    if (!value.empty())
        w.i16(kBlobData).i16(static_cast<int>(value.size())).padded(value);
    return w.i16(kBlobData).i16(0);
}

// A cursor whose fetch buffer holds three rows of (INTEGER, BYTE): values "first value" and
// "third!" with a NULL between them.
class BlobArray : public ::testing::Test {
protected:
    BlobArray()
    {
        columns[0].coltype = SQLT_INTEGER;
        columns[0].length = 4;
        columns[1].coltype = SQLT_BYTE;
        columns[1].length = TBLOB_SIZE;
        cursor.stmt_id = kArrayStatementId;
        cursor.ncols = 2;
        cursor.col_desc = columns;
        cursor.row_size = kRowSize;
        // This is the number of bytes the rows may occupy, and the walk over them is checked
        // against it.
        cursor.buffer_size = sizeof rows;
        cursor.buf_start = rows;
        descriptors = {arrayBlobDescriptor(static_cast<int32_t>(values[0].size())), arrayBlobDescriptor(0, TBLOB_NULL),
                       arrayBlobDescriptor(static_cast<int32_t>(values[2].size()))};
        // Only the descriptors are filled in; the INTEGER fields stay zero, as no test looks at
        // them.
        for (int r = 0; r < kRows; ++r)
            std::copy(descriptors[r].begin(), descriptors[r].end(), rows + r * kRowSize + 4);
        // LOC_ALLOC leaves the buffer to the runtime. The indicator starts at 99, a value no
        // outcome produces, so an untouched one can be told from 0, -1 or 1.
        for (int r = 0; r < kRows; ++r) {
            locators[r].kind = LOCMEMORY;
            locators[r].data.mem.buffer_size = LOC_ALLOC;
            indicators[r] = 99;
        }
        // Each item points at the first element of an array with one element per row: row r uses
        // numbers[r], locators[r] and indicators[r].
        items[0].sqltype = CTYPE_INT;
        items[0].sqllen = 4;
        items[0].sqldata = reinterpret_cast<char *>(numbers);
        items[1].sqltype = CTYPE_LOCATOR;
        items[1].sqllen = sizeof(loc_t);
        items[1].sqldata = reinterpret_cast<char *>(locators);
        items[1].sqlind = indicators;
    }
    // Only buffers marked LOC_RTALLOC are freed, since a test may put a stack buffer of its own
    // into a locator.
    ~BlobArray() override
    {
        for (loc_t &loc : locators) {
            if ((loc.data.mem.memory_flags & LOC_RTALLOC) != 0)
                std::free(loc.data.mem.buffer);
        }
    }

    // The NULL row's descriptor is left out, so two descriptors follow the statement id for three
    // rows. The server answers in this same order.
    Wire request() const
    {
        return Wire().i16(92).i16(2).i16(4).i16(kArrayStatementId).i16(38).raw(descriptors[0]).i16(38).raw(descriptors[2]).i16(kEot);
    }
    sqlitcb *block() { return session.block(); }
    // The length comes from the locator's size, not from a terminator.
    std::string received(int row) const
    {
        const loc_t &loc = locators[row];
        return std::string(loc.data.mem.buffer, static_cast<size_t>(loc.size));
    }

    const std::vector<std::string> values{"first value", "", "third!"};
    scripted::Session session;
    sqcursor cursor{};
    sqcoldesc columns[2]{};
    char rows[kRows * kRowSize]{};
    std::vector<Bytes> descriptors;
    int32_t numbers[kRows]{};
    loc_t locators[kRows]{};
    int16_t indicators[kRows]{};
    sqlvar_struct items[2]{};
};

TEST_F(BlobArray, ValuesOfEveryRowArriveInTheirRowsLocators)
{
    // The count is of values to ask for, not rows: three rows with one NULL give 2. The later
    // calls take this number.
    ASSERT_EQ(has_blobs(&cursor, kRows, 2, items, 0, block()), 2);
    // The NULL is settled here, in both the indicator and the locator, before anything is sent; no
    // value will arrive for it.
    EXPECT_EQ(indicators[1], -1);
    EXPECT_EQ(locators[1].indicator, -1);
    ASSERT_EQ(snd_blob_spec(&cursor, kRows, 2, 2, items, block()), 0);
    session.peer().expect(request()).reply(
        Wire().raw(value_segments(values[0])).raw(value_segments(values[2])).i16(10).i16(kEot));
    EXPECT_EQ(ret_arr_blobs(&cursor, kRows, 2, items, 0, block()), 2);
    // The first argument is the number of values still unread. Both were received, so there is
    // nothing to skip.
    EXPECT_EQ(get_eot(0, block()), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(received(0), values[0]);
    EXPECT_EQ(received(2), values[2]);
    EXPECT_EQ(indicators[0], 0);
    EXPECT_EQ(indicators[1], -1);
    EXPECT_EQ(indicators[2], 0);
    EXPECT_EQ(sqlca.sqlcode, 0);
}

TEST_F(BlobArray, ValueTooBigForItsBufferIsTruncatedAndTheNextStillArrives)
{
    char small[4];
    // The 11 bytes of "first value" meet a buffer of four, which replaces the one the runtime
    // would have allocated.
    locators[0].data.mem.buffer = small;
    locators[0].data.mem.buffer_size = sizeof small;
    ASSERT_EQ(has_blobs(&cursor, kRows, 2, items, 0, block()), 2);
    ASSERT_EQ(snd_blob_spec(&cursor, kRows, 2, 2, items, block()), 0);
    session.peer().expect(request()).reply(Wire().raw(value_segments(values[0])).raw(value_segments(values[2])).i16(kEot));
    // Truncation is not a failure: the cut value still counts as read, and it shows only in the
    // positive indicator and the two warning flags.
    EXPECT_EQ(ret_arr_blobs(&cursor, kRows, 2, items, 0, block()), 2);
    EXPECT_EQ(get_eot(0, block()), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(indicators[0], 1);
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(sqlca.sqlwarn.sqlwarn1, 'W');
    EXPECT_EQ(received(2), values[2]);
}

// The -3 does not reach the caller; a refused write surfaces as -455 in sqlca.
int refuse_write(loc_t *, char *, int) { return -3; }
int accept_open(loc_t *, int, int) { return 0; }
int accept_close(loc_t *) { return 0; }

// A failed value ends the receive; the values not read are skipped and the end is read in step.
TEST_F(BlobArray, AfterAFailureTheRestIsSkippedAndTheEndReadInStep)
{
    locators[0].kind = LOCUSER;
    locators[0].open_fn = accept_open;
    locators[0].write_fn = refuse_write;
    locators[0].close_fn = accept_close;
    // The count is kept because the skip after the failure is worked out from it.
    const int values_asked = has_blobs(&cursor, kRows, 2, items, 0, block());
    ASSERT_EQ(values_asked, 2);
    ASSERT_EQ(snd_blob_spec(&cursor, kRows, values_asked, 2, items, block()), 0);
    session.peer().expect(request()).reply(Wire().raw(value_segments(values[0])).raw(value_segments(values[2])).i16(kEot));
    const int read = ret_arr_blobs(&cursor, kRows, 2, items, 0, block());
    // The refused value counts as read, since its segments were taken off the wire. That leaves 2
    // - 1 = 1 for get_eot to skip; a wrong number would put the reading out of step with the
    // reply.
    EXPECT_EQ(read, 1);
    EXPECT_EQ(sqlca.sqlcode, -455);
    EXPECT_EQ(get_eot(values_asked - read, block()), 0);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(locators[2].transfer_count, 0) << "the skipped value is not delivered";
}

// A server error differs from a local failure: ret_arr_blobs returns the server's code and reads
// through to the end itself, so no get_eot follows. The value received before the error stays in
// its locator.
TEST_F(BlobArray, ErrorReplyEndsTheWholeExchange)
{
    ASSERT_EQ(has_blobs(&cursor, kRows, 2, items, 0, block()), 2);
    ASSERT_EQ(snd_blob_spec(&cursor, kRows, 2, 2, items, block()), 0);
    session.peer().expect(request()).reply(
        Wire().raw(value_segments(values[0])).i16(13).i16(-612).i16(0).i16(0).str("gone").i16(kEot));
    EXPECT_EQ(ret_arr_blobs(&cursor, kRows, 2, items, 0, block()), -612);
    EXPECT_TRUE(session.peer().done());
    EXPECT_EQ(received(0), values[0]);
}

// Each case breaks one thing: a missing data pointer, a file variable, or a plain character
// variable. The 99 in locator and indicator must survive, and nothing may have been sent, so a
// refused call leaves the connection free of a half-made exchange.
TEST_F(BlobArray, HostVariablesMustBeLocatorArraysAndAreCheckedBeforeAnyIsTouched)
{
    struct Case {
        int hosttype;
        bool data;
        int32_t code;
    } cases[] = {
        {CTYPE_LOCATOR, false, -402},
        {CTYPE_FILE, true, -999},
        {CTYPE_CHAR, true, -608},
    };
    for (const Case &c : cases) {
        session.clear();
        items[1].sqltype = static_cast<int16_t>(c.hosttype);
        items[1].sqldata = c.data ? reinterpret_cast<char *>(locators) : nullptr;
        locators[0].indicator = 99;
        EXPECT_EQ(has_blobs(&cursor, kRows, 2, items, 0, block()), c.code) << c.hosttype;
        EXPECT_EQ(locators[0].indicator, 99) << c.hosttype;
        EXPECT_EQ(indicators[0], 99) << c.hosttype;
    }
    EXPECT_TRUE(session.peer().sends().empty());
}

// The walk is bounded by buffer_size and not by the row count it is given. Otherwise the third
// descriptor would be taken from bytes past the received data.
TEST_F(BlobArray, RowImageThatDoesNotHoldItsFieldsIsAProtocolError)
{
    cursor.buffer_size = kRowSize * 2;  // three rows claimed, two held
    EXPECT_LT(has_blobs(&cursor, kRows, 2, items, 0, block()), 0);
    EXPECT_EQ(sqlca.sqlcode, -408);
}

// An INTEGER column read into a BOOLEAN host variable comes in the user-defined form the return types
// asked for (flag byte, length, bytes), not in the four bytes its description gives: the rows are walked
// by the form the row decoding reads, so each row's BYTE descriptor is found where it lies.
TEST(BlobArrayRows, FieldsAreSteppedOverInTheFormTheHostVariableAskedFor)
{
    // One flag byte, four length bytes and one data byte make 6, where the column description
    // alone says 4.
    constexpr int kUdtField = 5 + 1;
    constexpr int kRow = kUdtField + TBLOB_SIZE;
    constexpr int kTwoRows = 2;
    scripted::Session session;
    sqcoldesc columns[2]{};
    columns[0].coltype = SQLT_INTEGER;
    columns[0].length = 4;
    columns[1].coltype = SQLT_BYTE;
    columns[1].length = TBLOB_SIZE;
    sqlvar_struct rettypes[2]{};
    // The return types override the column description when the rows are walked; without this
    // entry the field would count as four bytes.
    rettypes[0].sqltype = SQLT_BOOLEAN;
    rettypes[0].sqlitype = 1;
    rettypes[1].sqltype = SQLT_BYTE;
    char rows[kTwoRows * kRow]{};
    // The lengths differ so that mixing up the two rows would change the request.
    const Bytes descriptors[kTwoRows] = {arrayBlobDescriptor(11), arrayBlobDescriptor(6)};
    for (int r = 0; r < kTwoRows; ++r) {
        char *row = rows + r * kRow;
        // The flag byte at offset 0 stays zero, the length 1 fills offsets 1 to 4, and the single
        // data byte follows at 5.
        stlong(1, row + 1);
        row[5] = 't';
        std::copy(descriptors[r].begin(), descriptors[r].end(), row + kUdtField);
    }
    sqcursor cursor{};
    cursor.stmt_id = kArrayStatementId;
    cursor.ncols = 2;
    cursor.col_desc = columns;
    cursor.nrettype = 2;
    cursor._SQCrettype = rettypes;
    cursor.row_size = kRow;
    cursor.buffer_size = sizeof rows;
    cursor.buf_start = rows;
    char flags[kTwoRows]{};
    loc_t locators[kTwoRows]{};
    int16_t indicators[kTwoRows]{};
    sqlvar_struct items[2]{};
    items[0].sqltype = CTYPE_BOOLEAN;
    items[0].sqllen = 1;
    items[0].sqldata = flags;
    items[1].sqltype = CTYPE_LOCATOR;
    items[1].sqllen = sizeof(loc_t);
    items[1].sqldata = reinterpret_cast<char *>(locators);
    items[1].sqlind = indicators;
    for (loc_t &loc : locators) {
        loc.kind = LOCMEMORY;
        loc.data.mem.buffer_size = LOC_ALLOC;
    }
    ASSERT_EQ(has_blobs(&cursor, kTwoRows, 2, items, 0, session.block()), 2);
    ASSERT_EQ(snd_blob_spec(&cursor, kTwoRows, 2, 2, items, session.block()), 0);
    // The sent bytes are the proof: stepping four bytes instead of six would start each descriptor
    // two bytes early and send different contents. No reply is scripted because the test ends with
    // the request.
    EXPECT_EQ(scripted::hex(session.peer().sent()),
              scripted::hex(Wire()
                                .i16(92)
                                .i16(2)
                                .i16(4)
                                .i16(kArrayStatementId)
                                .i16(38)
                                .raw(descriptors[0])
                                .i16(38)
                                .raw(descriptors[1])
                                .i16(kEot)));
    cursor._SQCrettype = nullptr;
    cursor.col_desc = nullptr;
    cursor.buf_start = nullptr;
}

}  // namespace
