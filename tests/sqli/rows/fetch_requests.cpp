// The requests FETCH sends: the buffer size and fetch-array size by the server's capabilities, the
// return types sent once per open, and fetch arrays with their batch cut to 32767 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"

namespace fetchtest {
namespace {

const std::string kSelectColumnA = " select a from t";

class FetchRequests : public FetchTest {};

TEST_F(FetchRequests, BufferAndArraySizesFollowTheCapabilities)
{
    struct Case {
        uint8_t cap1;
        uint8_t cap2;
        int16_t buffer;
        Wire fetch;
    };
    const std::vector<Case> cases = {
        {0x00, 0x00, 4096, Wire().i16(9).i16(4096)},
        {0x00, 0x20, 4096, Wire().i16(9).i32(4096)},
        {0x40, 0x00, 4096, Wire().i16(9).i16(4096).i16(0)},
        {0x80, 0x20, 8192, Wire().i16(9).i32(8192).i16(0)},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        session.set_capability(1, c.cap1);
        session.set_capability(2, c.cap2);
        FetBufSize = c.buffer;
        std::string name = "req" + std::to_string(n++);
        sqcursor *cursor = open_cursor(name.c_str(), kSelectColumnA, {{SQLT_INTEGER, 4}}, 4);
        peer()
            .expect(Wire().i16(4).i16(7).raw(c.fetch).i16(kEot))
            .reply(Wire().raw(tuple(field::i32(5))).i16(kEot));
        int32_t value = 0;
        std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
        EXPECT_EQ(fetch(cursor, items), 0);
        EXPECT_EQ(value, 5);
    }
    EXPECT_TRUE(peer().done());
}

TEST_F(FetchRequests, ScrollFetchCarriesKindPositionAndBigBufferSize)
{
    session.set_capability(2, 0x20);
    sqcursor *cursor = open_cursor("sreq", kSelectColumnA, {{SQLT_INTEGER, 4}}, 4, SQLI_DECL_SCROLL);
    peer()
        .expect(Wire().i16(4).i16(7).i16(23).i16(SQLI_FETCH_ABSOLUTE).i32(70000).i32(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(70000))).raw(tupid(70000)).i16(kEot));
    int32_t value = 0;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
    EXPECT_EQ(fetch(cursor, items, SQLI_FETCH_ABSOLUTE, 70000), 0);
    EXPECT_EQ(value, 70000);
    EXPECT_TRUE(peer().done());
}

// A describe reply of the extended form (servers with extended types).
Wire extended_describe(int id, const std::vector<Col> &columns, int row_size)
{
    std::string names;
    Wire items;
    for (size_t i = 0; i < columns.size(); ++i) {
        items.i16(static_cast<int>(names.size())).i32(0).i16(columns[i].type).i32(0).str("").str("");
        items.i16(0).i16(0).i32(0).i32(columns[i].length);
        names += 'c';
        names += std::to_string(i);
        names.push_back('\0');
    }
    Wire w;
    w.i16(8).i16(2).i16(id).i32(0).i16(row_size).i16(static_cast<int>(columns.size()));
    w.i16(static_cast<int>(names.size())).raw(items).padded(names);
    return w;
}

// An lvarchar host variable is not a type the column has: the types wanted go with the first FETCH of
// the open, and only with it.
TEST_F(FetchRequests, ReturnTypesGoWithTheFirstFetchOfAnOpen)
{
    session.set_capability(0, 0x20);
    sqcursor *cursor = sqli_curs_locate(0, "rt", SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(kSelectColumnA.c_str()), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "rt", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    peer()
        .expect(Wire().raw(stmttest::command_item(kSelectColumnA)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(extended_describe(7, {{SQLT_CHAR, 10}}, 10)).raw(stmttest::done_item()).i16(kEot));
    peer().expect(Wire().i16(4).i16(7).i16(3).str("rt").i16(6).i16(kEot)).reply(Wire().i16(kEot));
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);

    const Wire rettype = Wire().i16(100).i16(1).i16(1).i16(SQLT_LVARCHAR).i16(0).i16(0).i32(16);
    peer()
        .expect(Wire().i16(4).i16(7).raw(rettype).i16(9).i16(4096).i16(kEot))
        .reply(Wire().i16(14).i16(0).i32(10).raw("abcdefghij").i16(kEot));
    char text[16];
    std::vector<sqlvar_struct> items = {host(CTYPE_LVARCHAR, text, sizeof text)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(std::string(text), "abcdefghij     ");
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(Wire().raw(stmttest::done_item()).i16(kEot));
    EXPECT_EQ(fetch(cursor, items), 100);
    EXPECT_TRUE(peer().done());
}

// FetArrSize 100 with 500-byte rows would pass 32767 bytes: the batch asked for is 65 rows in 32767
// bytes, and the program's FetArrSize stays 100.
TEST_F(FetchRequests, FetchArraysFillWholeBatchesOfHostArrays)
{
    session.set_capability(1, 0x40);
    FetArrSize = 100;
    sqcursor *cursor = open_cursor("arr", kSelectColumnA, {{SQLT_CHAR, 500}, {SQLT_INTEGER, 4}}, 504);
    Wire reply;
    for (int i = 0; i < 3; ++i)
        reply.raw(tuple(field::chars(std::string(3, static_cast<char>('x' + i)), 500) + field::i32(i == 1 ? INT32_MIN : 10 + i)));
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(32767).i16(65).i16(kEot))
        .reply(reply.raw(stmttest::done_item(0, 3)).i16(kEot));
    static char texts[65][8];
    int32_t numbers[65] = {};
    int16_t inds[65];
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, texts, 4), host(CTYPE_INT, numbers, 4, inds)};
    std::memset(inds, 0x55, sizeof inds);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 3);
    EXPECT_EQ(FetArrSize, 100);
    EXPECT_EQ(cursor->buffer_size, 32767);
    // Each row in its own element; a char host of 4 bytes steps by 4.
    char *base = &texts[0][0];
    EXPECT_STREQ(base, "xxx");
    EXPECT_STREQ(base + 4, "yyy");
    EXPECT_STREQ(base + 8, "zzz");
    EXPECT_EQ(numbers[0], 10);
    EXPECT_EQ(numbers[2], 12);
    EXPECT_EQ(inds[0], 0);
    EXPECT_EQ(inds[1], -1);
    EXPECT_EQ(inds[2], 0);
    EXPECT_EQ(inds[3], 0x5555);
    // The items point at their first elements again.
    EXPECT_EQ(items[0].sqldata, base);
    EXPECT_EQ(items[1].sqlind, inds);
    EXPECT_EQ(fetch(cursor, items), 100);
    EXPECT_TRUE(peer().done());
}

}  // namespace
}  // namespace fetchtest
