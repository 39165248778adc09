// BYTE and TEXT values through FETCH and PUT: a fetched column is received into its locator right after
// its row, a fetch array receives the values of the whole batch after the rows, and a PUT of a row with
// a value sends the buffered rows and then the value's bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"
#include "locator.h"
#include "oslib/control/ostcb.h"

namespace fetchtest {
namespace {

const std::string kSelectBlobs = " select n, b from t";

// The stored descriptor of a value of length bytes.
std::string blobDescriptorText(int32_t length, int flags = 0)
{
    // Gives the descriptor as a string so that it can be joined to the other columns of a row; the
    // expected request then repeats the same bytes.
    tblob stored{};
    stored.tb_start = 1;
    stored.tb_end = length;
    stored.tb_flags = static_cast<int16_t>(flags);
    std::string bytes(TBLOB_SIZE, '\0');
    tblobstore(&stored, bytes.data());
    return bytes;
}

// Holds for a value that fits in one segment, with its end segment. The end marker of the message
// is left to the caller, so that several values can be chained into one reply.
Wire fetchedSegments(const std::string &value)
{
    return Wire().i16(39).i16(static_cast<int>(value.size())).padded(value).i16(39).i16(0);
}

loc_t empty_memory_locator()
{
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer_size = LOC_ALLOC;
    return loc;
}

// The length comes from the locator, since the buffer is not taken to end in a zero byte.
std::string received(const loc_t &loc)
{
    return std::string(loc.data.mem.buffer, static_cast<size_t>(loc.size));
}

// Frees only what the runtime allocated; a buffer the program supplied itself does not carry the
// flag.
void release(loc_t &loc)
{
    if ((loc.data.mem.memory_flags & LOC_RTALLOC) != 0)
        std::free(loc.data.mem.buffer);
}

class FetchBlobs : public FetchTest {};

TEST_F(FetchBlobs, AFetchedTextColumnArrivesInItsLocatorAfterItsRow)
{
    const std::vector<Col> columns = {{SQLT_INTEGER, 4}, {SQLT_TEXT, TBLOB_SIZE}};
    sqcursor *cursor = open_cursor("tb", kSelectBlobs, columns, 4 + TBLOB_SIZE);
    const std::string text = blobDescriptorText(5);
    // Two exchanges, matched in this order: the fetch brings the row with the descriptor, and the
    // second request sends that descriptor back to get the value. The caller sees both as a single
    // fetch.
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(3) + text)).i16(kEot));
    peer().expect(Wire().i16(4).i16(7).i16(38).raw(text).i16(kEot)).reply(fetchedSegments("hello").i16(kEot));
    int32_t number = 0;
    loc_t loc = empty_memory_locator();
    int16_t ind = 99;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_LOCATOR, &loc, sizeof loc, &ind)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(received(loc), "hello");
    EXPECT_TRUE(peer().done());
    release(loc);
}

TEST_F(FetchBlobs, AFetchArrayReceivesTheValuesOfItsRowsAfterThem)
{
    // Set before the cursor is opened and used. Two rows of 4 + TBLOB_SIZE bytes fit the batch,
    // and the fetch request below asks for exactly that much.
    FetArrSize = 2;
    const std::vector<Col> columns = {{SQLT_INTEGER, 4}, {SQLT_BYTE, TBLOB_SIZE}};
    sqcursor *cursor = open_cursor("tarr", kSelectBlobs, columns, 4 + TBLOB_SIZE);
    const std::string first = blobDescriptorText(2);
    const std::string second = blobDescriptorText(3);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(2 * (4 + TBLOB_SIZE)).i16(kEot))
        .reply(Wire()
                   .raw(tuple(field::i32(1) + first))
                   .raw(tuple(field::i32(2) + second))
                   .raw(stmttest::done_item(0, 2))
                   .i16(kEot));
    // One request asks for both values, each by its own code 38 and descriptor, and the reply
    // gives them in the same order. The values are told apart by that order alone.
    peer()
        .expect(Wire().i16(92).i16(2).i16(4).i16(7).i16(38).raw(first).i16(38).raw(second).i16(kEot))
        .reply(Wire().raw(fetchedSegments("aa")).raw(fetchedSegments("bbb")).i16(kEot));
    int32_t numbers[2] = {};
    loc_t locs[2] = {empty_memory_locator(), empty_memory_locator()};
    int16_t inds[2] = {99, 99};
    // Each item points at the first element of an array, and its length is also the step to the
    // next row's element: 4 bytes for the numbers, sizeof(loc_t) for the locators.
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, numbers, 4), host(CTYPE_LOCATOR, locs, sizeof(loc_t), inds)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 2);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(received(locs[0]), "aa");
    EXPECT_EQ(received(locs[1]), "bbb");
    EXPECT_EQ(inds[0], 0);
    EXPECT_EQ(inds[1], 0);
    EXPECT_TRUE(peer().done());
    release(locs[0]);
    release(locs[1]);
}

TEST_F(FetchBlobs, APutWithAByteValueSendsTheRowsAndThenTheValue)
{
    const std::vector<Col> columns = {{SQLT_INTEGER, 4}, {SQLT_BYTE, TBLOB_SIZE}};
    sqcursor *cursor = open_cursor("tput", " insert into t values (?, ?)", columns, 4 + TBLOB_SIZE, 0, 8, 6);
    int32_t number = 0;
    char bytes[] = "xyz";
    loc_t loc{};
    loc.kind = LOCMEMORY;
    loc.data.mem.buffer = bytes;
    loc.data.mem.buffer_size = 3;
    loc.size = 3;
    int16_t null = -1;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_LOCATOR, &loc, sizeof loc, &null)};
    // Built once for both rows. The items point at number, loc and null, so changing those
    // variables is enough to make the next row.
    sqlda in = list_of(items);

    // A NULL value stays in the buffer like any row.
    number = 1;
    // The number of buffers sent so far; an unchanged number after the first put shows that the
    // row was only stored.
    const size_t sent = peer().sends().size();
    ASSERT_EQ(sqli_curs_put(0, cursor, &in, nullptr), 0);
    EXPECT_EQ(peer().sends().size(), sent);

    number = 2;
    null = 0;
    tblob null_value{};
    null_value.tb_flags = TBLOB_NULL;
    std::string null_descriptor(TBLOB_SIZE, '\0');
    tblobstore(&null_value, null_descriptor.data());
    // The two rows carry different descriptors: the NULL one has its flag set, while the row with
    // a value has zeros there because its bytes follow behind the rows.
    const std::string rows = field::i32(1) + null_descriptor + field::i32(2) + std::string(TBLOB_SIZE, '\0');
    // The value forces the buffer out, so both rows go in this request, the earlier one first, and
    // the segments of "xyz" come after the last row.
    peer()
        .expect(Wire()
                    .i16(4).i16(8).i16(17).i16(4 + TBLOB_SIZE).i16(2)
                    .raw(rows.substr(0, 4 + TBLOB_SIZE)).raw(rows.substr(4 + TBLOB_SIZE))
                    .raw(fetchedSegments("xyz")).i16(kEot))
        .reply(Wire().raw(stmttest::done_item(0, 2)).i16(kEot));
    ASSERT_EQ(sqli_curs_put(0, cursor, &in, nullptr), 0);
    // Counts both rows, the one held back by the first put included.
    EXPECT_EQ(sqlca.sqlerrd[2], 2);
    EXPECT_TRUE(peer().done());
}

}  // namespace
}  // namespace fetchtest
