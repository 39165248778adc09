// Tests of insert-cursor rows that carry BYTE, TEXT and LVARCHAR values: the data of BYTE and TEXT values
// following their PUT as BLOBDATA segments, what happens when that data stops short, and LVARCHAR fields
// of their own length in PUT rows and in the rows sent back.
#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

constexpr int kDescribe = 8;
constexpr int kTuple = 14;
constexpr int kDone = 15;
constexpr int kPutErr = 18;
constexpr int kEot = 12;
constexpr size_t kDescriptorSize = 56;

std::string be32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

std::string descriptor(bool isNull)
{
    std::string d(kDescriptorSize, '\0');
    if (isNull)
        d[39] = 1; // the NULL flag in the word at byte 38
    return d;
}

// An LVARCHAR field: flag byte, 32-bit length, bytes.
std::string longField(const std::string *text)
{
    if (text == nullptr)
        return std::string(1, '\x01') + be32(0);
    return std::string(1, '\0') + be32(static_cast<int32_t>(text->size())) + *text;
}

// A value's data as the client sends it: segments of at most 1024 bytes, then one of none.
void segments(Request &request, const std::string &value)
{
    for (size_t at = 0; at < value.size(); at += 1024)
        request.i16(39).str(value.substr(at, 1024));
    request.i16(39).i16(0);
}

std::string pattern(size_t size)
{
    std::string value(size, '\0');
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return value;
}

class PutRowsTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database puts");
    }

    // Prepares and describes an insert cursor's statement and opens it; its id.
    int openInsert(const std::string &text, int markers)
    {
        Reply declared(exchange(Request().prepare(text, markers).i16(22).i16(49).eot()));
        EXPECT_EQ(declared.code(), kDescribe) << errorOf(declared.bytes());
        const int id = declared.describe().id;
        Reply opened(exchange(Request().i16(4).i16(id).i16(6).eot()));
        EXPECT_EQ(opened.code(), kEot) << errorOf(opened.bytes());
        return id;
    }

    // Opens a cursor on select and fetches its rows: the bytes of the one reply that holds them.
    std::string fetchAll(const std::string &select)
    {
        Reply described(exchange(Request().command(select).i16(22).i16(49).eot()));
        EXPECT_EQ(described.code(), kDescribe) << errorOf(described.bytes());
        const int id = described.describe().id;
        exchange(Request().i16(4).i16(id).i16(6).eot());
        return exchange(Request().i16(4).i16(id).i16(9).i32(1 << 16).i16(0).eot());
    }

    // The PUT item of rows of one length.
    static Request &put(Request &request, int id, const std::vector<std::string> &rows)
    {
        request.i16(4).i16(id).i16(17).i32(static_cast<int32_t>(rows[0].size())).i32(static_cast<int32_t>(rows.size()));
        for (const std::string &row : rows) {
            request.raw(row);
            if (row.size() % 2 != 0)
                request.raw(std::string(1, '\0'));
        }
        return request;
    }

    // The rows of a query, each a list of its fields (BYTE and TEXT: the value, or "NULL").
    std::vector<std::vector<std::string>> blobRows(const std::string &select)
    {
        Reply described(exchange(Request().prepare(select).i16(22).i16(49).eot()));
        EXPECT_EQ(described.code(), kDescribe) << errorOf(described.bytes());
        const DescribeItem d = described.describe();
        exchange(Request().i16(4).i16(d.id).i16(6).eot());
        Reply fetched(exchange(Request().i16(4).i16(d.id).i16(9).i32(1 << 20).i16(0).eot()));
        std::vector<std::string> images;
        while (fetched.code() == kTuple)
            images.push_back(fetched.tuple());
        std::vector<std::vector<std::string>> rows;
        for (const std::string &image : images) {
            std::vector<std::string> row;
            for (size_t at = 0; at + kDescriptorSize <= image.size(); at += kDescriptorSize) {
                const std::string field = image.substr(at, kDescriptorSize);
                if (field[39] == 1) {
                    row.push_back("NULL");
                    continue;
                }
                Reply value(exchange(Request().i16(4).i16(d.id).i16(38).raw(field).eot()));
                std::string bytes;
                while (value.code() == 39) {
                    const unsigned n = value.in().u16();
                    if (n == 0)
                        break;
                    bytes += value.in().padded(n);
                }
                row.push_back(bytes);
            }
            rows.push_back(row);
        }
        exchange(Request().i16(4).i16(d.id).i16(10).i16(11).eot());
        return rows;
    }
};

TEST_F(PutRowsTest, BlobDataFollowingAPutFillsItsRowsValuesInOrder)
{
    run("create table docs (n smallint, p byte, t text)");
    const int id = openInsert("insert into docs values (?, ?, ?)", 3);
    const std::string big = pattern(12u << 20);
    // A batch of four rows: NULLs, empty values, one byte each, and a value of 12 MB; the data of the
    // values that are not NULL follow, row by row and column by column.
    Request request;
    put(request, id,
        {std::string("\x00\x01", 2) + descriptor(true) + descriptor(true),
         std::string("\x00\x02", 2) + descriptor(false) + descriptor(false),
         std::string("\x00\x03", 2) + descriptor(false) + descriptor(false),
         std::string("\x00\x04", 2) + descriptor(false) + descriptor(true)});
    segments(request, "");
    segments(request, "");
    segments(request, "\xFF");
    segments(request, "x");
    segments(request, big);
    Reply r(exchange(request.eot()));
    ASSERT_EQ(r.code(), kDone) << errorOf(r.bytes());
    EXPECT_EQ(r.done().rows, 4);
    EXPECT_EQ(r.code(), kEot);

    const std::vector<std::vector<std::string>> expected = {
        {"NULL", "NULL"}, {"", ""}, {"\xFF", "x"}, {big, "NULL"}};
    const auto rows = blobRows("select p, t from docs order by n");
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(rows[i] == expected[i]) << "row " << i + 1;
}

TEST_F(PutRowsTest, RowsWhoseBlobDataStopsShortAreNotInserted)
{
    run("create table docs (n smallint, p byte)");
    const int id = openInsert("insert into docs values (?, ?)", 2);
    struct Case {
        const char *what;
        std::string after; // the items after the first segment of the second row's value
    };
    const std::vector<Case> cases = {
        {"request ends inside the value", ""},
        {"client aborts the transfer", Request().i16(40).bytes()},
        {"another item comes", Request().i16(49).bytes()},
    };
    for (const Case &c : cases) {
        run("delete from docs");
        Request request;
        put(request, id,
            {std::string("\x00\x01", 2) + descriptor(true), std::string("\x00\x02", 2) + descriptor(false)});
        request.i16(39).str("part").raw(c.after);
        Reply r(exchange(request.eot()));
        ASSERT_EQ(r.code(), kPutErr) << c.what << ": " << errorOf(r.bytes());
        EXPECT_EQ(r.in().i32(), 1) << c.what << ": the complete row before it went in";
        EXPECT_EQ(r.err().code, -408) << c.what;
        EXPECT_EQ(r.code(), kEot) << c.what << ": nothing after the failure runs";
        EXPECT_EQ(blobRows("select p from docs").size(), 1u) << c.what;
    }
}

TEST_F(PutRowsTest, LongVarcharFieldsCarryTheirOwnLength)
{
    run("create table notes (n smallint, body lvarchar(300))");
    Reply described(exchange(Request().prepare("insert into notes values (?, ?)", 2).i16(22).i16(49).eot()));
    ASSERT_EQ(described.code(), kDescribe);
    const DescribeItem d = described.describe();
    ASSERT_EQ(d.columns.size(), 2u);
    EXPECT_EQ(d.columns[1].typeWord, 43);
    EXPECT_EQ(d.columns[1].length, 300);
    exchange(Request().i16(4).i16(d.id).i16(6).eot());

    const std::string hello = "hello", empty, longText = pattern(290);
    const std::vector<const std::string *> values = {&hello, &empty, nullptr, &longText};
    // Rows of variable length travel one to a PUT item.
    Request request;
    for (size_t i = 0; i < values.size(); ++i)
        put(request, d.id, {std::string("\x00", 1) + static_cast<char>(i + 1) + longField(values[i])});
    Reply r(exchange(request.eot()));
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(r.code(), kDone) << "row " << i + 1 << ": " << errorOf(r.bytes());
        EXPECT_EQ(r.done().rows, 1);
    }
    EXPECT_EQ(r.code(), kEot);

    Reply fetched(fetchAll("select body from notes order by n"));
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(fetched.code(), kTuple) << "row " << i + 1;
        EXPECT_EQ(fetched.tuple(), longField(values[i])) << "row " << i + 1;
    }
    EXPECT_EQ(fetched.code(), kDone);
}

// The runtime sends each row of variable length with a 16-bit count of 1 even when its row counts are 32
// bits wide; such rows are read alike, and a fixed-length batch's 32-bit count after them still reads.
TEST_F(PutRowsTest, VariableLengthRowsWithASixteenBitCountAreRead)
{
    run("create table notes (n smallint, body lvarchar(300))");
    const int id = openInsert("insert into notes values (?, ?)", 2);
    const std::string one = "one", three = "three";
    Request request;
    for (const auto &[n, text] : {std::pair<char, const std::string *>{1, &one}, {3, &three}}) {
        const std::string row = std::string("\x00", 1) + n + longField(text);
        request.i16(4).i16(id).i16(17).i32(static_cast<int32_t>(row.size())).i16(1).raw(row);
        if (row.size() % 2 != 0)
            request.raw(std::string(1, '\0'));
    }
    put(request, id, {std::string("\x00\x02", 2) + longField(nullptr)});
    Reply r(exchange(request.eot()));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(r.code(), kDone) << "row " << i + 1 << ": " << errorOf(r.bytes());
        EXPECT_EQ(r.done().rows, 1);
    }
    EXPECT_EQ(r.code(), kEot);

    Reply fetched(fetchAll("select body from notes order by n"));
    for (const std::string *text : {&one, static_cast<const std::string *>(nullptr), &three}) {
        ASSERT_EQ(fetched.code(), kTuple);
        EXPECT_EQ(fetched.tuple(), longField(text));
    }
    EXPECT_EQ(fetched.code(), kDone);
}

TEST_F(PutRowsTest, LongVarcharFieldThatDoesNotFillItsRowIsRefused)
{
    run("create table notes (n smallint, body lvarchar)");
    const int id = openInsert("insert into notes values (?, ?)", 2);
    const std::vector<std::pair<const char *, std::string>> rows = {
        {"length past the row", std::string("\x00\x01\x00", 3) + be32(9) + "abc"},
        {"bytes after the field", std::string("\x00\x01\x00", 3) + be32(1) + "ab"},
        {"negative length", std::string("\x00\x01\x00", 3) + be32(-1) + "a"},
        {"no room for the header", std::string("\x00\x01\x00\x00", 4)},
    };
    for (const auto &[what, row] : rows) {
        Request request;
        Reply r(exchange(put(request, id, {row}).eot()));
        ASSERT_EQ(r.code(), kPutErr) << what;
        EXPECT_EQ(r.in().i32(), 0) << what;
        EXPECT_EQ(r.err().code, -408) << what;
    }
}

} // namespace
} // namespace tsn::engine::testing
