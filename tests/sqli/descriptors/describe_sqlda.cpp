// PREPARE and DESCRIBE: the sqlda built from a statement's column descriptions, the fetch-buffer size a
// describe computes, the input describe, named system descriptors, the output-type request, and
// malformed describe replies, which end in errors and never in reads outside the reply.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "sqli/descriptors/describe.h"
#include "sqli/hostvars/hostvar.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/statement/stmt.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

const std::string kSelectDescribed = " select * from t";

class Describe : public StmtTest {
protected:
    sqcursor *prepare(const std::string &text, const Bytes &describe, int markers = 0)
    {
        peer().expect(Wire().i16(2).i16(markers).str(text).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe).raw(done_item()).i16(kEot));
        return sqli_prep(0, "s1", text.c_str(), nullptr, nullptr, -1, 0, 0);
    }
};

TEST_F(Describe, BuildsAnSqldaForEachColumnType)
{
    struct Expect {
        const char *name;
        int wire;
        int length;
        int16_t type;
        int32_t sqllen;
        int16_t source;
    };
    const Expect columns[] = {
        {"c_char", SQLT_CHAR, 10, SQLT_CHAR, 10, 0},
        {"c_int", SQLT_INTEGER | SQLNONULL, 4, SQLT_INTEGER, 4, 0},
        {"c_dec", SQLT_DECIMAL, 0x0802, SQLT_DECIMAL, 0x0802, 0},
        {"c_dist", SQLT_INTEGER | SQLDISTINCT, 4, SQLT_INTEGER | SQLDISTINCT, 4, SQLT_INTEGER},
        {"c_vc", SQLT_VARCHAR, 255, SQLT_VARCHAR, 255, 0},
        {"c_date", SQLT_DATE, 4, SQLT_DATE, 4, 0},
    };
    std::vector<Column> items;
    std::string names;
    for (const Expect &c : columns) {
        items.push_back({static_cast<int>(names.size()), c.wire, c.length});
        names += c.name;
        names.push_back('\0');
    }
    sqcursor *stmt = prepare(kSelectDescribed, describe_item(2, 11, 283, items, names));
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(stmt->stmt_id, 11);
    EXPECT_EQ(stmt->buffer_size, 4096);
    EXPECT_NE(stmt->flags & SQC_PREPARED, 0u);

    sqlda *da = nullptr;
    ASSERT_EQ(sqli_describe_stmt(0, stmt, &da, nullptr), 0);
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, 6);
    for (int i = 0; i < da->sqld; ++i) {
        const sqlvar_struct &v = da->sqlvar[i];
        EXPECT_STREQ(v.sqlname, columns[i].name);
        EXPECT_EQ(v.sqltype, columns[i].type) << columns[i].name;
        EXPECT_EQ(v.sqllen, columns[i].sqllen) << columns[i].name;
        EXPECT_EQ(v.sqlsourcetype, columns[i].source) << columns[i].name;
        EXPECT_EQ(v.sqlsourceid, 0);
        EXPECT_EQ(v.sqldata, nullptr);
    }
    std::free(da);
    // The output form of a SELECT describes the same columns.
    da = nullptr;
    ASSERT_EQ(sqli_describe_output_stmt(0, stmt, &da, nullptr), 0);
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, 6);
    for (int i = 0; i < da->sqld; ++i) {
        EXPECT_STREQ(da->sqlvar[i].sqlname, columns[i].name);
        EXPECT_EQ(da->sqlvar[i].sqltype, columns[i].type) << columns[i].name;
    }
    std::free(da);
    EXPECT_TRUE(peer().done());
}

TEST_F(Describe, ExtendedColumnItemsCarryOwnerAndTypeNames)
{
    session.set_capability(0, 0x20);
    Wire describe;
    describe.i16(8).i16(2).i16(12).i32(0).i16(9).i16(1).i16(2);
    describe.i16(0).i32(0).i16(SQLT_UDTVAR).i32(300).str("own").str("point").i16(0).i16(0).i32(0).i32(9);
    describe.padded(std::string("p\0", 2));
    sqcursor *stmt = prepare(kSelectDescribed, describe);
    ASSERT_NE(stmt, nullptr);
    sqlda *da = nullptr;
    ASSERT_EQ(sqli_describe_stmt(0, stmt, &da, nullptr), 0);
    ASSERT_EQ(da->sqld, 1);
    EXPECT_EQ(da->sqlvar[0].sqltype, SQLT_UDTVAR);
    EXPECT_EQ(da->sqlvar[0].sqlxid, 300);
    EXPECT_STREQ(da->sqlvar[0].sqlownername, "own");
    EXPECT_STREQ(da->sqlvar[0].sqltypename, "point");
    EXPECT_EQ(da->sqlvar[0].sqltypelen, 5);
    EXPECT_STREQ(da->sqlvar[0].sqlname, "p");
    EXPECT_EQ(stmt->var_col_count, 1);
    std::free(da);
    EXPECT_TRUE(peer().done());
}

TEST_F(Describe, FetchBufferIsSizedByTheDescribedColumnsNotTheStatedRowSize)
{
    // A variable-length column's length is taken off the stated row size: a negative one would make it
    // about two gigabytes, so the buffer holds what the columns can need. A stated size that is no more
    // than that is kept, also for the buffer of an array fetch, whose rows it multiplies.
    struct Column {
        int16_t type;
        int32_t xid;
        int32_t length;
    };
    struct Case {
        const char *what;
        int16_t stated_row_size;
        std::vector<Column> columns;
        int16_t array_size;
        int32_t expected;
    };
    // An opaque column of extended id 1 is LVARCHAR and one of id 5 BOOLEAN: their lengths are taken off
    // the stated size as a variable column's are, though the row image holds them with a header.
    // Many long columns beside a hostile length would still add up to megabytes (gigabytes with enough
    // of them): the wire states a row size in 16 bits, so no honest row needs more than 32,767 bytes here.
    std::vector<Column> manyLong{{SQLT_UDTVAR, 0, -2000000000}};
    manyLong.insert(manyLong.end(), 100, Column{SQLT_CHAR, 0, 32767});
    const Case cases[] = {
        {"hostile variable length beside many long columns", 300, manyLong, 0, 32767},
        {"hostile variable length", 300, {{SQLT_UDTVAR, 0, -2000000000}, {SQLT_INTEGER, 0, 4}}, 0, 4096},
        {"hostile variable length, array", 300, {{SQLT_UDTVAR, 0, -2000000000}, {SQLT_INTEGER, 0, 4}}, 10, 4096},
        {"honest, long text", 2005 + 500, {{SQLT_UDTVAR, 1, 2000}, {SQLT_CHAR, 0, 500}}, 10, 5040},
        {"honest, boolean", 6 + 3000, {{SQLT_UDTFIXED, 5, 1}, {SQLT_CHAR, 0, 3000}}, 10, 30040},
        {"stated above the columns", 30000, {{SQLT_INTEGER, 0, 4}}, 10, 4096},
    };
    session.set_capability(0, 0x20);
    const int16_t saved_array = FetArrSize;
    int16_t id = 12;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FetArrSize = c.array_size;
        Wire describe;
        describe.i16(8).i16(2).i16(id).i32(0).i16(c.stated_row_size).i16(static_cast<int>(c.columns.size()));
        std::string names;
        for (size_t i = 0; i < c.columns.size(); ++i)
            names.append(1, static_cast<char>('p' + i)).push_back('\0');
        describe.i16(static_cast<int>(names.size()));
        for (size_t i = 0; i < c.columns.size(); ++i) {
            const Column &column = c.columns[i];
            describe.i16(static_cast<int>(2 * i)).i32(0).i16(column.type).i32(column.xid).str("").str("").i16(0).i16(0)
                .i32(0).i32(column.length);
        }
        describe.padded(names);
        // Each case a statement of its own name: preparing one name again would free the one before.
        peer().expect(Wire().i16(2).i16(0).str(kSelectDescribed).i16(22).i16(49).i16(kEot))
            .reply(Wire().raw(describe).raw(done_item()).i16(kEot));
        std::string name("s");
        name += std::to_string(id);
        sqcursor *stmt = sqli_prep(0, name.c_str(), kSelectDescribed.c_str(), nullptr, nullptr, -1, 0, 0);
        ASSERT_NE(stmt, nullptr);
        EXPECT_EQ(stmt->buffer_size, c.expected);
        ++id;
    }
    FetArrSize = saved_array;
    EXPECT_TRUE(peer().done());
}

TEST_F(Describe, DescribeOfAStatementWithoutRowsReturnsItsType)
{
    const std::string update = " update t set a = 1";
    sqcursor *stmt = prepare(update, describe_item(4, 13, 0, {}, ""));
    ASSERT_NE(stmt, nullptr);
    sqlda *da = nullptr;
    EXPECT_EQ(sqli_describe_stmt(0, stmt, &da, nullptr), 4);
    EXPECT_EQ(sqlca.sqlcode, 4);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->sqld, 0);
    std::free(da);
    // The older entry answers alike.
    da = nullptr;
    EXPECT_EQ(_iqdscribe(stmt, &da, nullptr), 4);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->sqld, 0);
    std::free(da);
    // So does the output form: no rows, no columns.
    da = nullptr;
    EXPECT_EQ(sqli_describe_output_stmt(0, stmt, &da, nullptr), 4);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->sqld, 0);
    std::free(da);
    EXPECT_EQ(sqli_describe_stmt(0, nullptr, &da, nullptr), -404);
    EXPECT_EQ(_iqdscribe(nullptr, &da, nullptr), -404);
    EXPECT_EQ(sqli_describe_output_stmt(0, nullptr, &da, nullptr), -404);
    sqcursor *unprepared = sqli_curs_locate(0, "s9", SQLI_LOCATE_STATEMENT);
    EXPECT_EQ(sqli_describe_stmt(0, unprepared, &da, nullptr), -410);
    EXPECT_EQ(sqli_describe_output_stmt(0, unprepared, &da, nullptr), -410);
}

// Malformed replies: each is recorded as an error, the statement keeps no description, and the reply
// items after it are still read.
TEST_F(Describe, MalformedNameAreasAreProtocolErrors)
{
    struct Case {
        const char *what;
        std::vector<Column> columns;
        std::string names;
    };
    const Case cases[] = {
        {"offset past the area", {{10, SQLT_INTEGER, 4}}, std::string("a\0", 2)},
        {"offset at the end of the area", {{2, SQLT_INTEGER, 4}}, std::string("a\0", 2)},
        {"name without terminator", {{0, SQLT_INTEGER, 4}}, "ab"},
        {"second name without terminator", {{0, SQLT_INTEGER, 4}, {2, SQLT_INTEGER, 4}}, std::string("a\0bc", 4)},
        {"offset into no area", {{1, SQLT_INTEGER, 4}}, ""},
    };
    for (const Case &c : cases) {
        sqcursor *stmt = prepare(kSelectDescribed, describe_item(2, 5, 8, c.columns, c.names));
        EXPECT_EQ(stmt, nullptr) << c.what;
        EXPECT_EQ(SQLCODE, -408) << c.what;
        EXPECT_TRUE(peer().done()) << c.what;
        EXPECT_EQ(records(), 0u) << c.what;
    }
}

TEST_F(Describe, NegativeColumnCountStopsTheReply)
{
    Wire describe;
    describe.i16(8).i16(2).i16(5).i32(0).i16(4).i16(-1).i16(0);
    EXPECT_EQ(prepare(kSelectDescribed, describe), nullptr);
    EXPECT_EQ(SQLCODE, -408);
}

TEST_F(Describe, ReplyCutShortByALostConnectionIsAnError)
{
    Wire describe;
    describe.i16(8).i16(2).i16(5).i32(0).i16(4).i16(1).i16(200).i16(0).i16(0).i16(SQLT_INTEGER).i16(4);
    describe.raw(std::string("ab"));
    peer().expect(Wire().i16(2).i16(0).str(kSelectDescribed).i16(22).i16(49).i16(kEot)).reply(describe);
    EXPECT_EQ(sqli_prep(0, "s1", kSelectDescribed.c_str(), nullptr, nullptr, -1, 0, 0), nullptr);
    EXPECT_LT(SQLCODE, 0);
}

// The descriptions grow as the items arrive: a long list is kept whole and in order.
TEST_F(Describe, ManyColumnsAreKeptWholeAndInOrder)
{
    constexpr int kColumns = 300;
    std::vector<Column> items;
    std::string names;
    for (int i = 0; i < kColumns; ++i) {
        items.push_back({static_cast<int>(names.size()), SQLT_INTEGER, 4});
        names.append("c").append(std::to_string(i));
        names.push_back('\0');
    }
    sqcursor *stmt = prepare(kSelectDescribed, describe_item(2, 11, 4 * kColumns, items, names));
    ASSERT_NE(stmt, nullptr);
    sqlda *da = nullptr;
    ASSERT_EQ(sqli_describe_stmt(0, stmt, &da, nullptr), 0);
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, kColumns);
    for (int i = 0; i < kColumns; ++i) {
        EXPECT_EQ(da->sqlvar[i].sqlname, std::string("c").append(std::to_string(i)));
        EXPECT_EQ(da->sqlvar[i].sqltype, SQLT_INTEGER);
    }
    std::free(da);
    EXPECT_TRUE(peer().done());
}

TEST_F(Describe, FetchBufferSizeFollowsTheRowSizeAndTheSettings)
{
    struct Case {
        int32_t row_size;
        const char *fet_buf_size;
        int16_t array_size;
        int32_t expected;
    };
    const Case cases[] = {
        {512, nullptr, 0, 4096},  {513, nullptr, 0, 4096},   {1500, nullptr, 0, 4096},
        {5000, nullptr, 0, 5000}, {512, "70000", 0, 4464},   {512, "100", 0, 4096},
        {1000, nullptr, 10, 10000},
    };
    const int16_t saved_array = FetArrSize;
    for (const Case &c : cases) {
        if (c.fet_buf_size != nullptr)
            setenv("FET_BUF_SIZE", c.fet_buf_size, 1);
        else
            unsetenv("FET_BUF_SIZE");
        FetArrSize = c.array_size;
        EXPECT_EQ(_sqfetbufsize(c.row_size, block()), c.expected) << c.row_size;
    }
    FetArrSize = saved_array;
    unsetenv("FET_BUF_SIZE");
}

TEST_F(Describe, InputDescribeAsksOnceAndNeedsTheServerCapability)
{
    sqcursor *stmt = prepare(" insert into t values (?, ?)", describe_item(6, 14, 8, {{0, 2, 4}, {2, 2, 4}},
                                                                              std::string("a\0b\0", 4)),
                            2);
    ASSERT_NE(stmt, nullptr);
    sqlda *da = nullptr;
    EXPECT_EQ(sqli_describe_input_stmt(0, stmt, &da, nullptr), -22558);
    session.set_capability(4, 0x20);
    Wire idesc;
    idesc.i16(125).i16(2);
    idesc.i16(SQLT_INTEGER | SQLNONULL).i32(0).str("").str("").i16(0).i16(0).i32(0).i32(4);
    idesc.i16(SQLT_CHAR).i32(0).str("").str("").i16(0).i16(0).i32(0).i32(20);
    peer().expect(Wire().i16(4).i16(14).i16(124).i16(kEot)).reply(Wire().raw(idesc).i16(kEot));
    ASSERT_EQ(sqli_describe_input_stmt(0, stmt, &da, nullptr), 6);
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, 2);
    EXPECT_EQ(da->sqlvar[0].sqltype, SQLT_INTEGER);
    EXPECT_EQ(da->sqlvar[1].sqltype, SQLT_CHAR);
    EXPECT_EQ(da->sqlvar[1].sqllen, 20);
    std::free(da);
    // The descriptions are kept: a second input describe, through the older entry, asks nothing.
    const size_t sent = peer().sends().size();
    da = nullptr;
    ASSERT_EQ(_iqdscribeinput(stmt, &da, nullptr), 6);
    EXPECT_EQ(peer().sends().size(), sent);
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, 2);
    EXPECT_EQ(da->sqlvar[0].sqltype, SQLT_INTEGER);
    std::free(da);
    EXPECT_TRUE(peer().done());
}

TEST_F(Describe, NamedDescriptorIsFilledWithOwnedNames)
{
    sqcursor *stmt = prepare(kSelectDescribed, describe_item(2, 15, 8, {{0, SQLT_INTEGER | SQLNONULL, 4}, {3, SQLT_CHAR, 4}},
                                                    std::string("ab\0cd\0", 6)));
    ASSERT_NE(stmt, nullptr);
    sqlvar_struct items[2] = {};
    sqlda descriptor{};
    descriptor.sqlvar = items;
    descriptor.desc_occ = 2;
    ASSERT_NE(_iqdadd("d1", 2, &descriptor, block()), 0);
    EXPECT_EQ(sqli_describe_stmt(0, stmt, nullptr, "d1"), 0);
    EXPECT_EQ(descriptor.sqld, 2);
    EXPECT_EQ(items[0].sqltype, SQLT_INTEGER | SQLNONULL);
    EXPECT_EQ(items[1].sqltype, SQLT_CHAR);
    EXPECT_STREQ(items[0].sqlname, "ab");
    EXPECT_STREQ(items[1].sqlname, "cd");
    EXPECT_NE(items[0].sqlflags & SQLVAR_OWNNAME, 0u);

    descriptor.desc_occ = 1;
    EXPECT_EQ(sqli_describe_stmt(0, stmt, nullptr, "d1"), -479);
    EXPECT_EQ(sqli_describe_stmt(0, stmt, nullptr, "nosuch"), -469);
    _iqddelete("d1", block());
    for (sqlvar_struct &item : items) {
        std::free(item.sqlname);
        std::free(item.sqltypename);
        std::free(item.sqlownername);
        if ((item.sqlflags & SQLVAR_OWNDATA) != 0)
            std::free(item.sqldata);
    }
}

TEST_F(Describe, OutputTypeRequestIsSentOnlyWhenTheColumnsDifferFromWhatIsAsked)
{
    sqcursor record{};
    record.stmt_id = -1;
    char host[11] = {};
    sqlvar_struct item{};
    item.sqltype = CTYPE_CHAR;
    item.sqllen = sizeof host;
    item.sqldata = host;
    int nonesent = 0;
    // No column described: the request goes out with the item's length less its terminator.
    ASSERT_EQ(_sqs_rettype(&record, 1, &item, SQ_RT_WRITE | SQ_RT_WORDONE | SQ_RT_CHECKQUAL, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 0);
    // A described CHAR column answered by a char host variable needs nothing.
    sqcoldesc column{};
    column.coltype = SQLT_CHAR;
    column.length = 10;
    record.col_desc = &column;
    record.ncols = 1;
    ASSERT_EQ(_sqs_rettype(&record, 1, &item, SQ_RT_WRITE | SQ_RT_WORDONE | SQ_RT_CHECKQUAL, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 1);
    peer().expect(Wire().i16(100).i16(1).i16(1).i16(SQLT_CHAR).i32(10).i16(kEot)).reply(Wire().i16(kEot));
    _sqr_eot(block());
    EXPECT_TRUE(peer().done());
}

// This runtime knows no SQL type for a host type of another language (200 and up): such an item stops
// the comparison with the described columns, so the request is needed.
TEST_F(Describe, AnItemOfAnotherLanguagesHostTypeStopsTheComparison)
{
    sqcursor record{};
    record.stmt_id = -1;
    sqcoldesc column{};
    column.coltype = SQLT_DECIMAL;
    column.length = (8 << 8) | 2;
    record.col_desc = &column;
    record.ncols = 1;
    char host[32] = {};
    sqlvar_struct item{};
    item.sqltype = 200 + SQLT_DECIMAL;
    item.sqllen = sizeof host;
    item.sqldata = host;
    int nonesent = -1;
    EXPECT_EQ(_sqs_rettype(&record, 1, &item, 0, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 0);
    item.sqltype = CTYPE_DECIMAL;
    EXPECT_EQ(_sqs_rettype(&record, 1, &item, 0, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 1) << "the C host type of the same SQL type needs nothing";
}

// A distinct item (flag 0x800 on a built-in type) is an extended type: its owner and type names follow
// the type word, which itself carries only the built-in code, as BIND sends the same item.
TEST_F(Describe, OutputTypeOfADistinctItemCarriesItsNames)
{
    sqcursor record{};
    record.stmt_id = -1;
    int32_t host = 0;
    char owner[] = "own";
    char name[] = "dint";
    sqlvar_struct item{};
    item.sqltype = SQLT_INTEGER | SQLT_DISTINCT;
    item.sqllen = 4;
    item.sqldata = reinterpret_cast<char *>(&host);
    item.sqlownername = owner;
    item.sqlownerlen = 3;
    item.sqltypename = name;
    item.sqltypelen = 4;
    int nonesent = 0;
    ASSERT_EQ(_sqs_rettype(&record, 1, &item, SQ_RT_WRITE | SQ_RT_WORDONE | SQ_RT_CHECKQUAL, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 0);
    peer()
        .expect(Wire().raw(Bytes{0x00, 0x64, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x6F, 0x77, 0x6E, 0x00,
                                 0x00, 0x04, 0x64, 0x69, 0x6E, 0x74, 0x00, 0x00, 0x00, 0x04})
                    .i16(kEot))
        .reply(Wire().i16(kEot));
    _sqr_eot(block());
    EXPECT_TRUE(peer().done());

    // Described as the distinct column it answers, the item still needs the request.
    sqcoldesc column{};
    column.coltype = SQLT_INTEGER;
    column.flags = SQD_DISTINCT;
    record.col_desc = &column;
    record.ncols = 1;
    ASSERT_EQ(_sqs_rettype(&record, 1, &item, 0, &nonesent, block()), 0);
    EXPECT_EQ(nonesent, 0);
}

// A bad qualifier is reported, and the items after it still get their saved output types.
TEST_F(Describe, OutputTypesAreSavedPastABadQualifier)
{
    sqcursor record{};
    record.stmt_id = -1;
    sqcoldesc columns[2] = {};
    columns[0].coltype = SQLT_SET;
    columns[1].coltype = SQLT_INTEGER;
    record.col_desc = columns;
    record.ncols = 2;
    record.nrettype = 2;
    record._SQCrettype = static_cast<sqlvar_struct *>(std::calloc(2, sizeof(sqlvar_struct)));
    ASSERT_NE(record._SQCrettype, nullptr);
    dtime_t when{};
    int32_t number = 0;
    sqlvar_struct items[2] = {};
    items[0].sqltype = CTYPE_DTIME;
    items[0].sqllen = 0;  // no qualifier
    items[0].sqldata = reinterpret_cast<char *>(&when);
    items[1].sqltype = CTYPE_INT;
    items[1].sqllen = 4;
    items[1].sqldata = reinterpret_cast<char *>(&number);
    int nonesent = 0;
    EXPECT_EQ(_sqs_rettype(&record, 2, items, SQ_RT_SAVE | SQ_RT_CHECKQUAL, &nonesent, block()), -1268);
    EXPECT_EQ(record._SQCrettype[0].sqltype, SQLT_DATETIME);
    EXPECT_EQ(record._SQCrettype[1].sqltype, SQLT_INTEGER);
    EXPECT_EQ(record._SQCrettype[1].sqllen, 4);
    std::free(record._SQCrettype);
}

TEST_F(Describe, StatementTypeComesFromTheFirstWord)
{
    struct Case {
        const char *text;
        int type;
    };
    const Case cases[] = {
        {"   SELECT * from t", 2}, {"insert into t values (1)", 6}, {"\tExecute procedure p()", 56},
        {"update t set a = 1", -1}, {"", -1},           {"selected", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(get_stmt_type(c.text), c.type) << c.text;
}

}  // namespace
}  // namespace stmttest
