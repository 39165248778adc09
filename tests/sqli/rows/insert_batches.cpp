// Insert cursors: rows buffered by PUT and sent in batches when the buffer is full, at FLUSH, when a
// value cannot be converted, and for statements without columns; rows of variable length; the errors of
// PUT; the SERIAL8 value of the last insert.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/rows/insert.h"

namespace fetchtest {
namespace {

const std::string kInsertOneColumn = " insert into t values (?)";

class InsertCursor : public FetchTest {
protected:
    sqcursor *open_insert(const char *name, const std::vector<Col> &columns, int row_size)
    {
        return open_cursor(name, kInsertOneColumn, columns, row_size, 0, 8, 6);
    }
    int put(sqcursor *cursor, std::vector<sqlvar_struct> &items)
    {
        sqlda in = list_of(items);
        return sqli_curs_put(0, cursor, &in, nullptr);
    }
    // The PUT request of fixed-length rows.
    static Wire put_request(int row_size, const std::vector<std::string> &rows)
    {
        Wire w;
        w.i16(4).i16(8).i16(17).i16(row_size).i16(static_cast<int>(rows.size()));
        for (const std::string &row : rows)
            w.padded(row);
        return w.i16(kEot);
    }
};

TEST_F(InsertCursor, AFullBufferIsSentWithTheRowThatFillsIt)
{
    sqcursor *cursor = open_insert("full", {{SQLT_CHAR, 100}}, 100);
    ASSERT_EQ(cursor->buffer_size, 4096);
    char text[101];
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text)};
    std::vector<std::string> rows;
    const size_t before = peer().sends().size();
    for (int i = 1; i <= 39; ++i) {
        std::snprintf(text, sizeof text, "row %d", i);
        rows.push_back(field::chars(text, 100));
        ASSERT_EQ(put(cursor, items), 0);
    }
    EXPECT_EQ(peer().sends().size(), before);
    std::snprintf(text, sizeof text, "row 40");
    rows.push_back(field::chars(text, 100));
    tsn_int8_t serial{};
    peer()
        .expect(put_request(100, rows))
        .reply(Wire().i16(94).raw(field::int8(123456789012LL)).raw(stmttest::done_item(0, 40)).i16(kEot));
    ASSERT_EQ(put(cursor, items), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 40);
    tsn_getserial8(&serial);
    char digits[24] = {};
    tsn_int8tostr(&serial, digits, 20);
    EXPECT_STREQ(digits, "123456789012");

    // The next row starts a new batch, which FLUSH sends.
    std::snprintf(text, sizeof text, "row 41");
    ASSERT_EQ(put(cursor, items), 0);
    peer().expect(put_request(100, {field::chars("row 41", 100)})).reply(Wire().raw(stmttest::done_item(0, 1)).i16(kEot));
    EXPECT_EQ(sqli_curs_flush(0, cursor), 0);
    EXPECT_TRUE(peer().done());
}

TEST_F(InsertCursor, AConversionErrorSendsTheRowsBeforeItAndSaysHowMany)
{
    sqcursor *cursor = open_insert("cvt", {{SQLT_INTEGER, 4}, {SQLT_DECIMAL, 0x0502}}, 8);
    int32_t number = 0;
    dec_t amount{};
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_DECIMAL, &amount, sizeof amount)};
    std::vector<std::string> rows;
    for (int i = 1; i <= 4; ++i) {
        number = i;
        deccvasc("123.45", 6, &amount);
        rows.push_back(field::i32(i) + field::decimal("123.45", 0x0502));
        ASSERT_EQ(put(cursor, items), 0);
    }
    number = 5;
    deccvasc("12345.67", 8, &amount);  // more digits than DECIMAL(5,2) holds
    peer().expect(put_request(8, rows)).reply(Wire().raw(stmttest::done_item(0, 4)).i16(kEot));
    EXPECT_EQ(put(cursor, items), -1226);
    EXPECT_EQ(sqlca.sqlerrd[2], 4);
    EXPECT_EQ(cursor->buf_pos, cursor->buf_start);

    // Without buffered rows nothing is sent: the error alone, with no rows sent.
    const size_t sent = peer().sends().size();
    EXPECT_EQ(put(cursor, items), -1226);
    EXPECT_EQ(sqlca.sqlerrd[2], 0);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_TRUE(peer().done());
}

TEST_F(InsertCursor, PutErrors)
{
    std::vector<sqlvar_struct> none;
    EXPECT_EQ(put(nullptr, none), -414);
    sqcursor *declared = sqli_curs_locate(0, "shut", SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(kInsertOneColumn.c_str()), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, declared, "shut", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(put(declared, none), -413);
    sqcursor *select = open_cursor("sel", " select a from t", {{SQLT_INTEGER, 4}}, 4);
    EXPECT_EQ(put(select, none), -488);
    sqcursor *cursor = open_insert("errs", {{SQLT_INTEGER, 4}}, 4);
    EXPECT_EQ(put(cursor, none), -418);
    std::vector<sqlvar_struct> no_data = {host(CTYPE_INT, nullptr, 4)};
    EXPECT_EQ(put(cursor, no_data), -419);
    int16_t null = -1;
    std::vector<sqlvar_struct> null_value = {host(CTYPE_INT, nullptr, 4, &null)};
    EXPECT_EQ(put(cursor, null_value), 0);
    EXPECT_EQ(std::string(cursor->buf_start, 4), field::i32(INT32_MIN));
    sqlda in{};
    EXPECT_EQ(sqli_curs_put(0, cursor, &in, "nosuchdescriptor"), -469);
    EXPECT_TRUE(peer().done());
}

TEST_F(InsertCursor, AStatementWithoutColumnsSendsItsRowsBy32767)
{
    sqcursor *cursor = open_insert("consts", {}, 0);
    std::vector<sqlvar_struct> none;
    for (int i = 1; i < 32767; ++i)
        ASSERT_EQ(put(cursor, none), 0);
    peer().expect(Wire().i16(4).i16(8).i16(17).i16(0).i16(32767).i16(kEot)).reply(Wire().raw(stmttest::done_item(0, 32767)).i16(kEot));
    EXPECT_EQ(put(cursor, none), 0);
    EXPECT_EQ(cursor->row_count, 0);
    EXPECT_TRUE(peer().done());
}

// VARCHARs sent at their own length make rows of variable length: each row is sent as its own PUT
// item, and a row that does not fit the room left sends the buffered rows first.
TEST_F(InsertCursor, RowsOfVariableLengthGoOutBeforeTheRowThatDoesNotFit)
{
    conn()->pad_varchar = 1;
    sqcursor *cursor = open_insert("vrows", {{SQLT_INTEGER, 4}, {SQLT_VARCHAR, 255}}, 260);
    ASSERT_NE(cursor->var_col_count, 0);
    int32_t number = 0;
    char text[256];
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_CHAR, text, sizeof text)};
    Wire batch;
    batch.i16(4).i16(8);
    Wire done;
    for (int i = 1; i <= 19; ++i) {
        number = i;
        std::memset(text, 'a' + i % 26, 200);
        text[200] = '\0';
        std::string row = field::i32(i) + std::string(1, static_cast<char>(200)) + std::string(text);
        batch.i16(17).i16(static_cast<int>(row.size())).i16(1).padded(row);
        done.raw(stmttest::done_item(0, 1));
        ASSERT_EQ(put(cursor, items), 0);
    }
    number = 20;
    peer().expect(batch.i16(kEot)).reply(done.i16(kEot));
    ASSERT_EQ(put(cursor, items), 0);
    EXPECT_EQ(sqlca.sqlerrd[2], 19);
    EXPECT_EQ(cursor->row_count, 1);
    EXPECT_EQ(cursor->_SQCcl_tupleinfo[SQ_TUPINFO_TOTAL], 205);
    EXPECT_TRUE(peer().done());
}

// A batch of variable-length rows is as large as the buffer holds: the buffer does not grow to the most
// each field could take, and a roll-back leaves no rows counted.
TEST_F(InsertCursor, RowsOfVariableLengthFillTheBufferBeforeItIsSent)
{
    conn()->pad_varchar = 1;
    sqlreparse(0);
    sqcursor *cursor = open_insert("vfill", {{SQLT_VARCHAR, 255}}, 256);
    ASSERT_EQ(cursor->buffer_size, 4096);
    char text[51];
    std::memset(text, 'v', 50);
    text[50] = '\0';
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text)};
    const std::string row = std::string(1, static_cast<char>(50)) + text;
    const int per_batch = 4096 / static_cast<int>(row.size());
    for (int batch = 0; batch < 2; ++batch) {
        Wire sent;
        sent.i16(4).i16(8);
        Wire done;
        for (int i = 0; i < per_batch; ++i) {
            sent.i16(17).i16(static_cast<int>(row.size())).i16(1).padded(row);
            done.raw(stmttest::done_item(0, 1));
        }
        for (int i = 0; i < per_batch; ++i)
            ASSERT_EQ(put(cursor, items), 0);
        peer().expect(sent.i16(kEot)).reply(done.i16(kEot));
    }
    ASSERT_EQ(put(cursor, items), 0);
    EXPECT_EQ(cursor->buffer_size, 4096);
    EXPECT_EQ(cursor->row_count, 1);

    peer().expect(Wire().i16(4).i16(8).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(_sqxclose(SQ_STMT_ROLLBACK, block()), 0);
    EXPECT_EQ(cursor->row_count, 0);
    EXPECT_EQ(cursor->_SQCcl_tupleinfo[SQ_TUPINFO_TOTAL], 0);
    EXPECT_TRUE(peer().done());
}

// A value into a column of variable length may take more than its row was expected to (a number into a
// user-defined column counts for nothing): the rows buffered are sent when the next one does not fit,
// and the buffer keeps its size.
TEST_F(InsertCursor, FieldsLongerThanExpectedSendTheBufferedRows)
{
    sqcursor *cursor = open_insert("vlong", {{SQLT_UDTVAR, 2048}}, 2049);
    ASSERT_NE(cursor->var_col_count, 0);
    ASSERT_EQ(cursor->buffer_size, 4096);
    double value = 1234.5;
    std::vector<sqlvar_struct> items = {host(CTYPE_DOUBLE, &value, sizeof value)};
    ASSERT_EQ(put(cursor, items), 0);
    const int32_t length = cursor->_SQCcl_tupleinfo[SQ_TUPINFO_TOTAL];
    ASSERT_GT(length, 0);
    const std::string row(cursor->buf_start, static_cast<size_t>(length));
    const int per_batch = 4096 / length;
    Wire sent;
    sent.i16(4).i16(8);
    Wire done;
    for (int i = 0; i < per_batch; ++i) {
        sent.i16(17).i16(length).i16(1).padded(row);
        done.raw(stmttest::done_item(0, 1));
    }
    for (int i = 1; i < per_batch; ++i)
        ASSERT_EQ(put(cursor, items), 0);
    EXPECT_TRUE(peer().done());
    peer().expect(sent.i16(kEot)).reply(done.i16(kEot));
    ASSERT_EQ(put(cursor, items), 0);
    EXPECT_TRUE(peer().done());
    EXPECT_EQ(cursor->buffer_size, 4096);
    EXPECT_EQ(cursor->row_count, 1);
    EXPECT_EQ(cursor->_SQCcl_tupleinfo[SQ_TUPINFO_TOTAL], length);
    EXPECT_EQ(std::string(cursor->buf_start, static_cast<size_t>(length)), row);
}

// The buffer of variable-length rows grows in steps of 1028 bytes, keeping the rows it holds, and a
// statement that shares it sees the new buffer.
// The room a character value takes, and which values count as NULL where a row's type differs.
TEST_F(InsertCursor, CharacterRoomAndNullValuesOfAnItem)
{
    char abc[] = "abc";
    int32_t nullInt = 0;
    rsetnull(CTYPE_INT, reinterpret_cast<char *>(&nullInt));
    int32_t seven = 7;
    int16_t minusOne = -1;
    struct Case {
        const char *what;
        int type;
        int32_t len;
        char *data;
        int16_t *ind;
        int charlen; // getcharlen
        int isnull;  // checknull
    };
    const Case cases[] = {
        {"fixchar", CTYPE_FIXCHAR, 10, abc, nullptr, 10, 0},
        {"string", CTYPE_CHAR, 10, abc, nullptr, 4, 0},
        {"string without data", CTYPE_CHAR, 10, nullptr, nullptr, 1, 1},
        {"string with a NULL indicator", CTYPE_CHAR, 10, abc, &minusOne, 4, 1},
        {"int", CTYPE_INT, 4, reinterpret_cast<char *>(&seven), nullptr, 0, 0},
        {"int holding its NULL", CTYPE_INT, 4, reinterpret_cast<char *>(&nullInt), nullptr, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sqlvar_struct item{};
        item.sqltype = static_cast<int16_t>(c.type);
        item.sqllen = c.len;
        item.sqldata = c.data;
        item.sqlind = c.ind;
        EXPECT_EQ(getcharlen(c.type, &item), c.charlen);
        sqlvar_struct entry{};
        entry.sqllen = 20;
        EXPECT_EQ(checknull(&item, &entry), c.isnull);
        EXPECT_EQ(item.sqllen, c.isnull ? 20 : c.len); // a NULL takes the entry's length for this row
    }
}

TEST_F(InsertCursor, BufferOfVariableRowsGrowsInStepsOf1028)
{
    sqcursor record{};
    sqcursor statement{};
    record._SQCcursptr = &statement;
    statement._SQCcursptr = &record;
    record.buffer_size = 100;
    record.buf_start = static_cast<char *>(std::malloc(100));
    std::memset(record.buf_start, 'r', 100);
    statement.buf_start = record.buf_start;
    record.var_col_count = 1;
    ASSERT_EQ(alloc_coll_tuple_info(&record, block()), 0);
    record._SQCcl_tupleinfo[SQ_TUPINFO_TOTAL] = 50;

    ASSERT_EQ(allocate_var_tuple_buffer(&record, 2000, block()), 0);
    EXPECT_EQ(record.buffer_size, 2056);
    EXPECT_EQ(record.buf_pos, record.buf_start + 50);
    EXPECT_EQ(std::string(record.buf_start, 100), std::string(100, 'r'));
    EXPECT_EQ(record.buf_start[2055], '\0');
    EXPECT_EQ(statement.buf_start, record.buf_start);
    EXPECT_EQ(statement.buffer_size, 2056);

    // Room enough: nothing moves but the position.
    char *start = record.buf_start;
    ASSERT_EQ(allocate_var_tuple_buffer(&record, 10, block()), 0);
    EXPECT_EQ(record.buf_start, start);
    std::free(record.buf_start);
    std::free(record._SQCcl_tupleinfo);
}

}  // namespace
}  // namespace fetchtest
