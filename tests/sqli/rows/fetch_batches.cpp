// Runs of rows in one reply: each row of the run lands in the buffer in order, whatever its length's
// parity, and an item in the middle that is not a plain row of the cursor's length (another length, a
// row warning, an error) is read as the item it is, with the rows after it kept as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errnums.h"
#include "tests/sqli/fetch_fixture.h"
#include "sqli/protocol/replyloop.h"

namespace fetchtest {
namespace {

const std::string kSelectBatches = " select * from t";

class FetchBatches : public FetchTest {};

TEST_F(FetchBatches, EveryRowOfARunOfOddLengthArrivesInOrder)
{
    sqcursor *cursor = open_cursor("odd", kSelectBatches, {{SQLT_CHAR, 3}}, 3);
    Wire reply;
    const std::vector<std::string> values = {"abc", "d", "", "efg", "hi", "jkl", "m"};
    for (const std::string &value : values)
        reply.raw(tuple(field::chars(value, 3)));
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(reply.i16(kEot));
    char text[4];
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text)};
    for (const std::string &value : values) {
        ASSERT_EQ(fetch(cursor, items), 0);
        EXPECT_EQ(std::string(text), (value + "   ").substr(0, 3));
    }
    EXPECT_EQ(cursor->row_count, 0);
    EXPECT_TRUE(peer().done());
}

// Rows of every length up to past 64 bytes, three in a run: each lands in the buffer byte for byte,
// whether the run copies it in pieces or whole.
TEST_F(FetchBatches, RowsOfEveryLengthArriveByteForByte)
{
    for (int length = 1; length <= 80; ++length) {
        SCOPED_TRACE("rows of " + std::to_string(length) + " bytes");
        const std::string name = "len" + std::to_string(length);
        const int id = 100 + length;
        sqcursor *cursor = open_cursor(name.c_str(), kSelectBatches, {{SQLT_CHAR, length}}, length, 0, id);
        std::vector<std::string> rows;
        Wire reply;
        for (int r = 0; r < 3; ++r) {
            std::string row;
            for (int i = 0; i < length; ++i)
                row.push_back(static_cast<char>('a' + (i * 7 + r * 5 + length) % 26));
            rows.push_back(row);
            reply.raw(tuple(row));
        }
        peer().expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot)).reply(reply.i16(kEot));
        std::vector<char> text(static_cast<size_t>(length) + 1);
        std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text.data(), length + 1)};
        for (const std::string &row : rows) {
            ASSERT_EQ(fetch(cursor, items), 0);
            EXPECT_EQ(std::string(text.data()), row);
        }
        EXPECT_EQ(cursor->row_count, 0);
        EXPECT_TRUE(peer().done());
    }
}

// What stands between the rows 1 and 2 and the rows 3 and 4, and the SQLCODE of the FETCH that reads
// the reply.
struct Interruption {
    const char *what;
    Wire item;
    int code;
    std::vector<int16_t> rows;  // the rows then served from the buffer, in order
    std::string warnings;       // sqlwarn after the FETCH that reads the reply
};

TEST_F(FetchBatches, AnItemInTheMiddleOfARunIsReadAsItself)
{
    const std::vector<Interruption> cases = {
        {"a row of another length", tuple(field::i32(9)), errnum::kRowLength, {1, 2, 3, 4}, "        "},
        {"a row with a row warning", tuple(field::i16(9), 0x100), 0, {1, 2, 9, 3, 4}, "        "},
        {"a row with warning bits", tuple(field::i16(9), 0x2), 0, {1, 2, 9, 3, 4}, "W W     "},
        {"a cost item", Wire().i16(SQLI_COST).i32(5).i32(6), 0, {1, 2, 3, 4}, "        "},
    };
    int n = 0;
    for (const Interruption &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "run" + std::to_string(++n);
        sqcursor *cursor = open_cursor(name.c_str(), kSelectBatches, {{SQLT_SMALLINT, 2}}, 2, 0, 7 + n);
        Wire reply;
        reply.raw(tuple(field::i16(1))).raw(tuple(field::i16(2))).raw(c.item);
        reply.raw(tuple(field::i16(3))).raw(tuple(field::i16(4)));
        peer().expect(Wire().i16(4).i16(7 + n).i16(9).i16(4096).i16(kEot)).reply(reply.i16(kEot));
        int16_t value = 0;
        std::vector<sqlvar_struct> items = {host(CTYPE_SHORT, &value, 2)};
        const int first = fetch(cursor, items);
        EXPECT_EQ(first, c.code);
        EXPECT_EQ(warnings(), c.warnings);
        std::vector<int16_t> served;
        if (first == 0)
            served.push_back(value);
        while (cursor->row_count > 0 && fetch(cursor, items) == 0)
            served.push_back(value);
        EXPECT_EQ(served, c.rows);
        EXPECT_TRUE(peer().done());
    }
}

// A run of rows whose reply comes in two receive buffers, cut at every byte of the first items: a row
// cut anywhere (in its code, flags, length, value or pad) is read whole, and every row lands in order.
TEST_F(FetchBatches, ARunCutBetweenTwoReceiveBuffersArrivesWhole)
{
    const std::vector<std::string> values = {"ab", "cde", "f", "ghi", "", "jk"};
    Wire whole;
    for (size_t i = 0; i < values.size(); ++i)
        whole.raw(tuple(field::i16(static_cast<int>(i) + 1) + field::chars(values[i], 3)));
    whole.i16(kEot);
    const Bytes stream = whole;
    const size_t item = 6 + 5 + 1;  // header, a SMALLINT and a CHAR(3), pad
    for (size_t cut = 1; cut <= 3 * item; ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        const std::string name = "cut" + std::to_string(cut);
        const int id = 20 + static_cast<int>(cut);
        sqcursor *cursor = open_cursor(name.c_str(), kSelectBatches, {{SQLT_SMALLINT, 2}, {SQLT_CHAR, 3}}, 5, 0, id);
        peer()
            .expect(Wire().i16(4).i16(id).i16(9).i16(4096).i16(kEot))
            .reply(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)))
            .reply(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end()));
        int16_t number = 0;
        char text[4];
        std::vector<sqlvar_struct> items = {host(CTYPE_SHORT, &number, 2), host(CTYPE_CHAR, text, sizeof text)};
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_EQ(fetch(cursor, items), 0);
            EXPECT_EQ(number, static_cast<int16_t>(i + 1));
            EXPECT_EQ(std::string(text), (values[i] + "   ").substr(0, 3));
        }
        EXPECT_EQ(cursor->row_count, 0);
        EXPECT_TRUE(peer().done());
    }
}

}  // namespace
}  // namespace fetchtest
