// Rows fetched into host variables: every basic column type with values and with NULLs, indicators,
// truncation of character values, host-variable counts that differ from the columns, row warnings,
// and rows that do not fit the buffer or whose fields do not fit the row.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sqli/fetch_fixture.h"
#include "sqli/hostvars/hostvar.h"

namespace fetchtest {
namespace {

const std::string kSelectRows = " select * from t";

// Every basic column type; the host variable each is fetched into.
const std::vector<Col> kBasicColumns = {
    {SQLT_CHAR, 10},     {SQLT_SMALLINT, 2},    {SQLT_INTEGER, 4}, {SQLT_SERIAL, 4},     {SQLT_FLOAT, 8},
    {SQLT_DECIMAL, 0x0802}, {SQLT_MONEY, 0x1002}, {SQLT_DATE, 4},    {SQLT_VARCHAR, 20},   {SQLT_INT8, 10},
};

std::string value_row()
{
    using namespace field;
    return chars("hello", 10) + i16(-7) + i32(123456) + i32(42) + dbl(2.5) + decimal("-12.34", 0x0802)
           + decimal("1000.05", 0x1002) + i32(45000) + varchar("walnut", 20) + int8(9000000000LL);
}

std::string null_table_row()
{
    using namespace field;
    return null_chars(10) + i16(-32768) + i32(INT_MIN) + i32(INT_MIN) + null_dbl() + null_decimal(0x0802)
           + null_decimal(0x1002) + i32(INT_MIN) + null_varchar(20) + null_int8();
}

struct BasicHosts {
    char text[11];
    int16_t small;
    int32_t integer;
    int64_t serial;
    double real;
    dec_t decimal;
    dec_t money;
    int32_t date;
    char varchar[21];
    tsn_int8_t big;
    int16_t ind[10];

    std::vector<sqlvar_struct> items()
    {
        return {host(CTYPE_CHAR, text, sizeof text, &ind[0]),       host(CTYPE_SHORT, &small, 2, &ind[1]),
                host(CTYPE_INT, &integer, 4, &ind[2]),              host(CTYPE_LONG, &serial, 8, &ind[3]),
                host(CTYPE_DOUBLE, &real, 8, &ind[4]),              host(CTYPE_DECIMAL, &decimal, sizeof decimal, &ind[5]),
                host(CTYPE_MONEY, &money, sizeof money, &ind[6]),   host(CTYPE_DATE, &date, 4, &ind[7]),
                host(CTYPE_VARCHAR, varchar, sizeof varchar, &ind[8]), host(CTYPE_INT8, &big, sizeof big, &ind[9])};
    }
};

// The first n of 36 distinct letters and digits.
std::string alphabet(size_t n)
{
    return std::string("abcdefghijklmnopqrstuvwxyz0123456789").substr(0, n);
}

dec_t decimal_of(const char *text)
{
    dec_t value{};
    deccvasc(text, static_cast<int>(std::strlen(text)), &value);
    return value;
}

class FetchRows : public FetchTest {};

TEST_F(FetchRows, EveryBasicTypeArrivesWithItsValueThenItsNull)
{
    session.set_capability(1, 0x10);  // floats in the network form
    const int row_size = static_cast<int>(value_row().size());
    ASSERT_EQ(null_table_row().size(), value_row().size());
    sqcursor *cursor = open_cursor("rows1", kSelectRows, kBasicColumns, row_size);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(value_row())).raw(tuple(null_table_row())).raw(stmttest::done_item()).i16(kEot));

    BasicHosts hosts{};
    std::memset(hosts.ind, 0x55, sizeof hosts.ind);
    std::vector<sqlvar_struct> items = hosts.items();
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_STREQ(hosts.text, "hello     ");
    EXPECT_EQ(hosts.small, -7);
    EXPECT_EQ(hosts.integer, 123456);
    EXPECT_EQ(hosts.serial, 42);
    EXPECT_EQ(hosts.real, 2.5);
    dec_t expected = decimal_of("-12.34");
    EXPECT_EQ(deccmp(&hosts.decimal, &expected), 0);
    expected = decimal_of("1000.05");
    EXPECT_EQ(deccmp(&hosts.money, &expected), 0);
    EXPECT_EQ(hosts.date, 45000);
    EXPECT_STREQ(hosts.varchar, "walnut");
    char digits[24] = {};
    tsn_int8tostr(&hosts.big, digits, 20);
    EXPECT_STREQ(digits, "9000000000");
    for (int16_t ind : hosts.ind)
        EXPECT_EQ(ind, 0);

    // The second row comes from the buffer: nothing is sent.
    const size_t sent = peer().sends().size();
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(peer().sends().size(), sent);
    for (int16_t ind : hosts.ind)
        EXPECT_EQ(ind, -1);
    EXPECT_STREQ(hosts.text, "");
    EXPECT_STREQ(hosts.varchar, "");
    EXPECT_EQ(hosts.small, -32768);
    EXPECT_EQ(hosts.integer, INT_MIN);
    EXPECT_EQ(hosts.decimal.sign, DECPOSNULL);
    EXPECT_EQ(hosts.big.sign, INT8_SIGN_NULL);

    // The done reply came with the batch: the end needs no request.
    EXPECT_EQ(fetch(cursor, items), 100);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_TRUE(peer().done());
}

TEST_F(FetchRows, CharacterValuesAreCutToTheHostAndReportTheirFullLength)
{
    struct Case {
        int column;
        int collen;
        std::string stored;
        int hosttype;
        int hostlen;
        std::string expected;
        int16_t indicator;
    };
    const std::vector<Case> cases = {
        {SQLT_CHAR, 10, field::chars("abcdefghij", 10), CTYPE_CHAR, 5, "abcd", 10},
        {SQLT_CHAR, 10, field::chars("abcdefghij", 10), CTYPE_CHAR, 1, "", 10},
        {SQLT_CHAR, 3, field::chars("abc", 3), CTYPE_CHAR, 8, "abc    ", 0},
        {SQLT_CHAR, 6, field::chars("ab", 6), CTYPE_FIXCHAR, 4, "ab  ", 6},
        {SQLT_VARCHAR, 20, field::varchar("hazelnuts", 20), CTYPE_VARCHAR, 6, "hazel", 9},
        {SQLT_VARCHAR, 20, field::varchar("fig", 20), CTYPE_VARCHAR, 6, "fig", 0},
        // Values of 8 to 32 bytes are copied in two overlapping halves: each end of that range and
        // each side of 16, whole and cut, and the first length past it.
        {SQLT_CHAR, 8, field::chars(alphabet(8), 8), CTYPE_CHAR, 9, alphabet(8), 0},
        {SQLT_CHAR, 15, field::chars(alphabet(15), 15), CTYPE_CHAR, 16, alphabet(15), 0},
        {SQLT_CHAR, 16, field::chars(alphabet(16), 16), CTYPE_CHAR, 17, alphabet(16), 0},
        {SQLT_CHAR, 32, field::chars(alphabet(32), 32), CTYPE_CHAR, 33, alphabet(32), 0},
        {SQLT_CHAR, 33, field::chars(alphabet(33), 33), CTYPE_CHAR, 34, alphabet(33), 0},
        {SQLT_CHAR, 24, field::chars(alphabet(24), 24), CTYPE_CHAR, 18, alphabet(17), 24},
        {SQLT_CHAR, 20, field::chars(alphabet(9), 20), CTYPE_FIXCHAR, 20, alphabet(9) + std::string(11, ' '), 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        std::string name = "cut" + std::to_string(n++);
        sqcursor *cursor = open_cursor(name.c_str(), kSelectRows, {{c.column, c.collen}}, static_cast<int>(c.stored.size()));
        peer()
            .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
            .reply(Wire().raw(tuple(c.stored)).i16(kEot));
        std::string buffer(48, '#');
        int16_t ind = 99;
        std::vector<sqlvar_struct> items = {host(c.hosttype, buffer.data(), c.hostlen, &ind)};
        ASSERT_EQ(fetch(cursor, items), 0);
        EXPECT_EQ(ind, c.indicator);
        if (c.hosttype == CTYPE_FIXCHAR) {
            EXPECT_EQ(buffer.substr(0, static_cast<size_t>(c.hostlen)), c.expected);
            EXPECT_EQ(buffer[static_cast<size_t>(c.hostlen)], '#');  // no terminator
        } else {
            EXPECT_STREQ(buffer.c_str(), c.expected.c_str());
        }
        EXPECT_EQ(warnings()[1], c.indicator > 0 ? 'W' : ' ');
    }
    EXPECT_TRUE(peer().done());
}

// Rows of the same cursor fetched into host variables that change from one FETCH to the next: each row
// is read for the host variables of its own FETCH, whether they are of the columns' own types or not.
TEST_F(FetchRows, EachFetchFollowsItsOwnHostVariables)
{
    const std::vector<Col> columns = {{SQLT_CHAR, 10}, {SQLT_INTEGER, 4}, {SQLT_DECIMAL, 0x0802}, {SQLT_DATE, 4}};
    auto row = [](const char *text, int32_t number, const char *amount, int32_t day) {
        return field::chars(text, 10) + field::i32(number) + field::decimal(amount, 0x0802) + field::i32(day);
    };
    const int row_size = static_cast<int>(row("", 0, "0", 0).size());
    sqcursor *cursor = open_cursor("changing", kSelectRows, columns, row_size);
    Wire reply;
    reply.raw(tuple(row("first", 1, "1.25", 100))).raw(tuple(row("secondrow", 2, "-2.5", 200)));
    reply.raw(tuple(row("third", 3, "3.75", 300))).raw(tuple(row("fourth", 4, "40", 400)));
    reply.raw(tuple(field::null_chars(10) + field::i32(INT_MIN) + field::null_decimal(0x0802) + field::i32(5)));
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(reply.raw(stmttest::done_item()).i16(kEot));

    char text[11];
    char short_text[6];
    int32_t number = 0;
    int64_t wide = -1;  // a four-byte store would leave its high half set
    dec_t amount{};
    double real = 0;
    int32_t day = 0;
    int16_t ind[4] = {};
    std::vector<sqlvar_struct> own = {host(CTYPE_CHAR, text, sizeof text, &ind[0]), host(CTYPE_INT, &number, 4, &ind[1]),
                                      host(CTYPE_DECIMAL, &amount, sizeof amount, &ind[2]),
                                      host(CTYPE_DATE, &day, 4, &ind[3])};
    ASSERT_EQ(fetch(cursor, own), 0);
    EXPECT_STREQ(text, "first     ");
    EXPECT_EQ(number, 1);
    dec_t expected = decimal_of("1.25");
    EXPECT_EQ(deccmp(&amount, &expected), 0);
    EXPECT_EQ(day, 100);

    // A shorter character host: the value is cut and its full length reported.
    std::vector<sqlvar_struct> shorter = own;
    shorter[0] = host(CTYPE_CHAR, short_text, sizeof short_text, &ind[0]);
    ASSERT_EQ(fetch(cursor, shorter), 0);
    EXPECT_STREQ(short_text, "secon");
    EXPECT_EQ(ind[0], 10);
    EXPECT_EQ(warnings().substr(0, 2), "WW");
    EXPECT_EQ(number, 2);

    // Other host types: a long for the INTEGER, a double for the DECIMAL.
    std::vector<sqlvar_struct> other = own;
    other[1] = host(CTYPE_LONG, &wide, 8, &ind[1]);
    other[2] = host(CTYPE_DOUBLE, &real, 8, &ind[2]);
    ASSERT_EQ(fetch(cursor, other), 0);
    EXPECT_EQ(wide, 3);
    EXPECT_EQ(real, 3.75);
    EXPECT_EQ(warnings(), "        ");

    // The host variables of the first FETCH again.
    ASSERT_EQ(fetch(cursor, own), 0);
    EXPECT_STREQ(text, "fourth    ");
    EXPECT_EQ(number, 4);
    expected = decimal_of("40");
    EXPECT_EQ(deccmp(&amount, &expected), 0);
    EXPECT_EQ(day, 400);
    for (int16_t i : ind)
        EXPECT_EQ(i, 0);

    // NULLs, and a NULL without an indicator when one is required: the columns before it are delivered.
    std::vector<sqlvar_struct> no_indicator = own;
    no_indicator[2].sqlind = nullptr;
    EXPECT_EQ(fetch(cursor, no_indicator, SQLI_FETCH_NEXT, 0, 1), -467);
    EXPECT_EQ(ind[0], -1);
    EXPECT_EQ(ind[1], -1);
    EXPECT_EQ(number, INT_MIN);
    EXPECT_EQ(amount.sign, DECPOSNULL);
    EXPECT_EQ(day, 400);
    EXPECT_EQ(fetch(cursor, own), 100);
    EXPECT_TRUE(peer().done());
}

// The same item records changed in place between FETCHes, at the last column or at the first: each row
// follows the items as they stand, also where the columns before a changed one were read the same way.
TEST_F(FetchRows, ItemsChangedInPlaceAreFollowedFromTheirFirstColumn)
{
    const std::vector<Col> columns = {{SQLT_CHAR, 10}, {SQLT_INTEGER, 4}, {SQLT_DECIMAL, 0x0802}};
    auto row = [](const char *text, int32_t number, const char *amount) {
        return field::chars(text, 10) + field::i32(number) + field::decimal(amount, 0x0802);
    };
    sqcursor *cursor = open_cursor("in_place", kSelectRows, columns, static_cast<int>(row("", 0, "0").size()));
    Wire reply;
    reply.raw(tuple(row("one", 1, "1.5"))).raw(tuple(row("two", 2, "2.25"))).raw(tuple(row("three", 3, "3.75")));
    reply.raw(tuple(row("four", 4, "-4.5")));
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(reply.raw(stmttest::done_item()).i16(kEot));

    char text[11];
    char short_text[4];
    int32_t number = 0;
    dec_t amount{};
    char amount_text[16];
    int16_t ind[3] = {};
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text, &ind[0]),
                                        host(CTYPE_INT, &number, 4, &ind[1]),
                                        host(CTYPE_DECIMAL, &amount, sizeof amount, &ind[2])};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(number, 1);

    // The last item becomes a string: the columns before it are read as before, the DECIMAL as text.
    items[2] = host(CTYPE_STRING, amount_text, sizeof amount_text, &ind[2]);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_STREQ(text, "two       ");
    EXPECT_EQ(number, 2);
    EXPECT_STREQ(amount_text, "2.25");
    EXPECT_EQ(ind[2], 0);

    // The first item becomes shorter: cut, with the full length in its indicator and the warnings set.
    items[0] = host(CTYPE_CHAR, short_text, sizeof short_text, &ind[0]);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_STREQ(short_text, "thr");
    EXPECT_EQ(ind[0], 10);
    EXPECT_EQ(warnings().substr(0, 2), "WW");
    EXPECT_EQ(number, 3);
    EXPECT_STREQ(amount_text, "3.75");

    // And back to the first items.
    items[0] = host(CTYPE_CHAR, text, sizeof text, &ind[0]);
    items[2] = host(CTYPE_DECIMAL, &amount, sizeof amount, &ind[2]);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_STREQ(text, "four      ");
    EXPECT_EQ(ind[0], 0);
    EXPECT_EQ(warnings(), "        ");
    const dec_t expected = decimal_of("-4.5");
    EXPECT_EQ(deccmp(&amount, &expected), 0);
    EXPECT_EQ(fetch(cursor, items), 100);
    EXPECT_TRUE(peer().done());
}

// Two cursors of different column layouts fetched in turn into the same host variables: each row is read
// by its own cursor's columns, however often the cursors alternate.
TEST_F(FetchRows, CursorsTakingTurnsAreEachReadByTheirOwnColumns)
{
    auto wide_row = [](const char *text, int32_t number) { return field::chars(text, 10) + field::i32(number); };
    auto narrow_row = [](const char *text, int32_t number) { return field::chars(text, 4) + field::i32(number); };
    sqcursor *wide = open_cursor("wide", kSelectRows, {{SQLT_CHAR, 10}, {SQLT_INTEGER, 4}},
                                 static_cast<int>(wide_row("", 0).size()), 0, 7);
    sqcursor *narrow = open_cursor("narrow", kSelectRows, {{SQLT_CHAR, 4}, {SQLT_INTEGER, 4}},
                                   static_cast<int>(narrow_row("", 0).size()), 0, 8);
    Wire wide_rows;
    wide_rows.raw(tuple(wide_row("abcdefghij", 1))).raw(tuple(wide_row("klm", 2)));
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(wide_rows.raw(stmttest::done_item()).i16(kEot));
    Wire narrow_rows;
    narrow_rows.raw(tuple(narrow_row("wxyz", 3))).raw(tuple(narrow_row("no", 4)));
    peer().expect(Wire().i16(4).i16(8).i16(9).i16(4096).i16(kEot)).reply(narrow_rows.raw(stmttest::done_item()).i16(kEot));

    char text[11];
    int32_t number = 0;
    int16_t ind[2] = {};
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text, &ind[0]),
                                        host(CTYPE_INT, &number, 4, &ind[1])};
    ASSERT_EQ(fetch(wide, items), 0);
    EXPECT_STREQ(text, "abcdefghij");
    EXPECT_EQ(number, 1);
    ASSERT_EQ(fetch(narrow, items), 0);
    EXPECT_STREQ(text, "wxyz      ");
    EXPECT_EQ(number, 3);
    ASSERT_EQ(fetch(wide, items), 0);
    EXPECT_STREQ(text, "klm       ");
    EXPECT_EQ(number, 2);
    ASSERT_EQ(fetch(narrow, items), 0);
    EXPECT_STREQ(text, "no        ");
    EXPECT_EQ(number, 4);
    EXPECT_EQ(ind[0], 0);
    EXPECT_EQ(ind[1], 0);
    EXPECT_TRUE(peer().done());
}

TEST_F(FetchRows, NullWithoutIndicatorIsRefusedOnlyWhenAsked)
{
    sqcursor *cursor = open_cursor("noind", kSelectRows, {{SQLT_INTEGER, 4}}, 4);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(INT_MIN))).raw(tuple(field::i32(INT_MIN))).i16(kEot));
    int32_t value = 5;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
    EXPECT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(value, INT_MIN);
    EXPECT_EQ(fetch(cursor, items, SQLI_FETCH_NEXT, 0, 1), -467);
}

TEST_F(FetchRows, FewerHostVariablesThanColumnsWarnAndFailInAnAnsiDatabase)
{
    sqcursor *cursor = open_cursor("few", kSelectRows, {{SQLT_INTEGER, 4}, {SQLT_SMALLINT, 2}}, 6);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(11) + field::i16(12))).raw(tuple(field::i32(21) + field::i16(22))).i16(kEot));
    int32_t value = 0;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
    EXPECT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(value, 11);
    EXPECT_EQ(warnings().substr(0, 4), "W  W");
    conn()->db_ansi = 1;
    EXPECT_EQ(fetch(cursor, items), -485);
    EXPECT_EQ(value, 21);
}

TEST_F(FetchRows, ARowWarningIsRaisedWithTheRowThatCarriesIt)
{
    sqcursor *cursor = open_cursor("warned", kSelectRows, {{SQLT_SMALLINT, 2}}, 2);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i16(1))).raw(tuple(field::i16(2), 0x100)).raw(tuple(field::i16(3))).i16(kEot));
    int16_t value = 0;
    std::vector<sqlvar_struct> items = {host(CTYPE_SHORT, &value, 2)};
    const std::string quiet = "        ";
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(warnings(), quiet);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(warnings(), "W   W   ");
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(warnings(), quiet);
}

// A server that sends more rows than the buffer it was given holds: the rows that fit are kept, the
// others are read and dropped, and the FETCH fails with -408 instead of writing past the buffer.
TEST_F(FetchRows, RowsBeyondTheBufferAreRefused)
{
    sqcursor *cursor = open_cursor("flood", kSelectRows, {{SQLT_CHAR, 1000}}, 1000);
    ASSERT_EQ(cursor->buffer_size, 4096);
    Wire reply;
    for (int i = 0; i < 6; ++i)
        reply.raw(tuple(field::chars(std::string(1, static_cast<char>('a' + i)), 1000)));
    peer().expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot)).reply(reply.i16(kEot));
    char text[1001];
    std::vector<sqlvar_struct> items = {host(CTYPE_CHAR, text, sizeof text)};
    EXPECT_EQ(fetch(cursor, items), -408);
    EXPECT_EQ(cursor->row_count, 4);
    // The rows that fitted are still served, from the first.
    EXPECT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(text[0], 'a');
    EXPECT_TRUE(peer().done());
}

// Unpadded VARCHARs carry their own length byte; one that claims more bytes than its row holds is not
// read past the row.
TEST_F(FetchRows, AFieldLongerThanItsRowIsRefused)
{
    conn()->pad_varchar = 1;
    sqcursor *cursor = open_cursor("short", kSelectRows, {{SQLT_INTEGER, 4}, {SQLT_VARCHAR, 200}}, 205);
    ASSERT_NE(cursor->var_col_count, 0);
    const std::string good = field::i32(1) + std::string(1, '\3') + "abc";
    const std::string bad = field::i32(2) + std::string(1, '\xc8') + "xy";
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(good)).raw(tuple(bad)).i16(kEot));
    int32_t number = 0;
    char text[201];
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_VARCHAR, text, sizeof text)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(number, 1);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(fetch(cursor, items), -403);
    EXPECT_EQ(number, 2);  // the fields before it were delivered
}

// A description whose length leaves no room for its type's value: the field is not read.
TEST_F(FetchRows, AColumnDescribedTooShortForItsTypeIsRefused)
{
    sqcursor *cursor = open_cursor("tiny", kSelectRows, {{SQLT_INTEGER, 4}, {SQLT_INT8, 3}}, 7);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(9) + "abc")).i16(kEot));
    int32_t number = 0;
    tsn_int8_t big{};
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4), host(CTYPE_INT8, &big, sizeof big)};
    EXPECT_EQ(fetch(cursor, items), -403);
    EXPECT_EQ(number, 9);
    EXPECT_TRUE(peer().done());
}

// Each type read straight into its own host type is checked the same way: a described length too short
// for the type leaves the field unread, whatever follows it in the row.
TEST_F(FetchRows, ColumnsInTheirOwnHostTypesDescribedTooShortAreRefused)
{
    struct Case {
        Col column;
        int hosttype;
    };
    const Case cases[] = {
        {{SQLT_CHAR, 0}, CTYPE_CHAR},         {{SQLT_SMALLINT, 1}, CTYPE_SHORT},  {{SQLT_INTEGER, 3}, CTYPE_INT},
        {{SQLT_DATE, 3}, CTYPE_DATE},         {{SQLT_SERIAL, 2}, CTYPE_LONG},     {{SQLT_FLOAT, 7}, CTYPE_DOUBLE},
        {{SQLT_SMALLFLOAT, 3}, CTYPE_FLOAT},  {{SQLT_DECIMAL, 0}, CTYPE_DECIMAL}, {{SQLT_MONEY, 0}, CTYPE_MONEY},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column.type);
        const std::string name = "short" + std::to_string(n++);
        sqcursor *cursor = open_cursor(name.c_str(), kSelectRows, {{SQLT_INTEGER, 4}, c.column}, 12);
        peer()
            .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
            .reply(Wire().raw(tuple(field::i32(5) + "abcdefgh")).i16(kEot));
        int32_t number = 0;
        alignas(16) char value[sizeof(dec_t) + 8] = {};
        std::vector<sqlvar_struct> items = {host(CTYPE_INT, &number, 4),
                                            host(c.hosttype, value, static_cast<int>(sizeof value))};
        EXPECT_EQ(fetch(cursor, items), -403);
        EXPECT_EQ(number, 5);
        EXPECT_TRUE(peer().done());
    }
}

TEST_F(FetchRows, FetchChecksTheCursorFirst)
{
    std::vector<sqlvar_struct> items;
    EXPECT_EQ(fetch(nullptr, items), -404);
    sqcursor *cursor = sqli_curs_locate(0, "closed", SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(kSelectRows.c_str()), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "closed", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(fetch(cursor, items), -400);
    sqcursor *open = open_cursor("seq", kSelectRows, {{SQLT_INTEGER, 4}}, 4);
    EXPECT_EQ(fetch(open, items, SQLI_FETCH_PRIOR), -482);
    sqcursor *insert = open_cursor("ins", " insert into t values (?)", {{SQLT_INTEGER, 4}}, 4, 0, 8, 6);
    EXPECT_EQ(fetch(insert, items), -488);
    sqlda out{};
    EXPECT_EQ(sqli_curs_fetch(0, open, nullptr, &out, "nosuchdescriptor", nullptr), -469);
    EXPECT_TRUE(peer().done());
}

// The optimised open-fetch-close mode: OPEN sends nothing; the first FETCH carries the OPEN with it,
// and the rows of one batch are served without further requests.
TEST_F(FetchRows, TheFirstFetchOfADeferredOpenCarriesTheOpen)
{
    conn()->optofc = 1;
    session.set_capability(0, 0x80);
    sqcursor *cursor = sqli_curs_locate(0, "later", SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(kSelectRows.c_str()), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "later", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    peer()
        .expect(Wire().raw(stmttest::command_item(kSelectRows)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, 5, {{SQLT_INTEGER, 4}}, 4)).raw(stmttest::done_item()).i16(kEot));
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_PENDING);
    const size_t sent = peer().sends().size();

    peer()
        .expect(Wire().i16(4).i16(5).i16(3).str("later").i16(6).i16(4).i16(5).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(1))).raw(tuple(field::i32(2))).i16(kEot));
    int32_t value = 0;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_GT(peer().sends().size(), sent);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_OPENING);
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_OPENED);
    EXPECT_TRUE(peer().done());

    // OPEN again before a FETCH leaves the server's cursor open from the first one: CLOSE closes it.
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(cursor->defer_open_state, SQ_DEFER_PENDING);
    peer().expect(Wire().i16(4).i16(5).i16(10).i16(kEot)).reply(Wire().i16(kEot));
    EXPECT_EQ(sqli_curs_close(0, cursor), 0);
    EXPECT_EQ(cursor->flags & SQC_OPEN, 0u);
    EXPECT_TRUE(peer().done());
}


// Items of a named system descriptor are filled to their length and never past it: a value that fills
// the item gets no terminator behind it.
TEST_F(FetchRows, DescriptorItemsAreNeverWrittenPastTheirLength)
{
    sqcursor *cursor = open_cursor("desc", kSelectRows, {{SQLT_CHAR, 5}, {SQLT_CHAR, 3}, {SQLT_VARCHAR, 10}}, 19);
    peer()
        .expect(Wire().i16(4).i16(7).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::chars("abcde", 5) + field::chars("xyz", 3) + field::varchar("ab", 10))).i16(kEot));
    std::string full(8, '#');
    std::string shorter(8, '#');
    std::string var(8, '#');
    std::vector<sqlvar_struct> items = {host(SQLT_CHAR, full.data(), 5), host(SQLT_CHAR, shorter.data(), 5),
                                        host(SQLT_VARCHAR, var.data(), 5)};
    sqlda descriptor = list_of(items);
    ASSERT_NE(_iqdadd("d1", 2, &descriptor, block()), 0);
    EXPECT_EQ(sqli_curs_fetch(0, cursor, nullptr, nullptr, "d1", nullptr), 0);
    EXPECT_EQ(full, "abcde###");
    EXPECT_EQ(shorter, "xyz  ###");
    EXPECT_EQ(var, std::string("ab\0#####", 8));
    _iqddelete("d1", block());
    EXPECT_TRUE(peer().done());
}

// A deferrable cursor that the server closed after its last row, with automatic free asked for, is
// freed by the FETCH that finds no more rows.
TEST_F(FetchRows, TheFetchAfterTheLastRowFreesACursorTheServerClosed)
{
    conn()->optofc = 1;
    session.set_capability(0, 0x80 | 0x40);
    sqcursor *cursor = sqli_curs_locate(0, "af", SQLI_LOCATE_CURSOR);
    char *texts[] = {const_cast<char *>(kSelectRows.c_str()), nullptr};
    ASSERT_EQ(sqli_curs_decl_stat(0, cursor, "af", texts, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0), 0);
    ASSERT_EQ(sqli_autofree_set(0, cursor, 1), 0);
    peer()
        .expect(Wire().raw(stmttest::command_item(kSelectRows)).i16(22).i16(49).i16(kEot))
        .reply(Wire().raw(describe(2, 5, {{SQLT_INTEGER, 4}}, 4)).raw(stmttest::done_item()).i16(kEot));
    ASSERT_EQ(sqli_curs_open(0, cursor, nullptr, nullptr, nullptr, 0, 0), 0);
    peer()
        .expect(Wire().i16(4).i16(5).i16(3).str("af").i16(108).i16(6).i16(4).i16(5).i16(9).i16(4096).i16(kEot))
        .reply(Wire().raw(tuple(field::i32(1))).raw(stmttest::done_item()).i16(10).i16(kEot));
    int32_t value = 0;
    std::vector<sqlvar_struct> items = {host(CTYPE_INT, &value, 4)};
    ASSERT_EQ(fetch(cursor, items), 0);
    EXPECT_EQ(value, 1);
    const size_t before = records();
    const size_t sent = peer().sends().size();
    EXPECT_EQ(fetch(cursor, items), 100);
    EXPECT_EQ(records(), before - 1);
    EXPECT_EQ(peer().sends().size(), sent);
    EXPECT_TRUE(peer().done());
}

}  // namespace
}  // namespace fetchtest
