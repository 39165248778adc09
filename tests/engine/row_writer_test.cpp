// Tests of the rows a fetch writes straight into its reply: each row's TUPLE item is the one its row image
// gives, in the old and the extended forms of the item, and a value its column refuses leaves the reply
// as it was with the image's error; a DECIMAL read for the reply in its shortest form gives the bytes its
// padded text gives.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "engine/protocol/reply.h"
#include "engine/values/orderedtext.h"
#include "engine/values/valueconv.h"
#include "sqltypes.h"

namespace tsn::engine::testing {
namespace {

// Runs the same input down two roads and compares the results, so no expected bytes are spelled
// out by hand. The first two tests take their expectation from imageItem and their result from
// reply::RowWriter, with the capabilities zero and then with one bit set. The StoredDecimals tests
// pass numbers through an in-memory SQLite statement, read them with both readers that
// storedReader gives, and pack both results with RowWriter.
ColumnInfo writerColumn(const char *name, int16_t code, int32_t length)
{
    ColumnInfo info;
    info.name = name;
    info.type.code = code;
    info.type.length = length;
    return info;
}

// The reply the image's road gives: tuple of rowImage, or the image's error and no item.
Status imageItem(const std::vector<ColumnInfo> &columns, const std::vector<Value> &row,
                 const sqli::Capabilities &caps, wire::Writer &out, std::vector<std::string> &blobs)
{
    // The image is built apart from out, so a refusal halfway through the row has put nothing in
    // the reply. blobs is handed over before the outcome is known, so its content counts after a
    // success alone.
    std::string image;
    Status status = reply::rowImage(columns, row, caps, image, blobs);
    if (status.ok())
        reply::tuple(out, caps, image);
    return status;
}

TEST(RowWriter, WritesTheTupleOfEachRowsImage)
{
    const std::vector<ColumnInfo> fixed = {writerColumn("i", SQLT_INTEGER, 4), writerColumn("c", SQLT_CHAR, 5),
                                           writerColumn("d", SQLT_DECIMAL, 0x0A02), writerColumn("dt", SQLT_DATE, 4),
                                           writerColumn("m", SQLT_MONEY, 0x0802), writerColumn("s", SQLT_SMALLINT, 2),
                                           writerColumn("f", SQLT_FLOAT, 8), writerColumn("t", SQLT_TEXT, 56)};
    // A row of a LVARCHAR goes the image's own way.
    const std::vector<ColumnInfo> varying = {writerColumn("i", SQLT_INTEGER, 4), writerColumn("l", SQLT_LVARCHAR, 100)};
    struct Case {
        const char *what;
        const std::vector<ColumnInfo> *columns;
        std::vector<Value> row;
    } cases[] = {
        {"the common kinds",
         &fixed,
         {Value::ofInteger(7), Value::ofText("ab"), Value::ofDecimal("-12.50"), Value::ofDate(45000),
          Value::ofDecimal("19.99"), Value::ofInteger(-3), Value::ofDouble(2.5), Value::ofText("long text")}},
        {"NULLs",
         &fixed,
         {Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
          Value::null()}},
        {"other kinds in each column",
         &fixed,
         {Value::ofText("42"), Value::ofInteger(123456), Value::ofText("7.5"), Value::ofInteger(1),
          Value::ofInteger(12), Value::ofText("9"), Value::ofText("1.5"), Value::ofInteger(5)}},
        {"a text longer than its CHAR, zero, an empty text",
         &fixed,
         {Value::ofInteger(INT32_MAX), Value::ofText("abcdefgh"), Value::ofDecimal("0.00"), Value::ofDate(-693594),
          Value::ofDecimal("-0.01"), Value::ofInteger(INT16_MAX), Value::ofDouble(-0.0), Value::ofText("")}},
        {"too few values", &fixed, {Value::ofInteger(1)}},
        {"a row that varies", &varying, {Value::ofInteger(1), Value::ofText("varying")}},
        {"an INTEGER out of range", &fixed, {Value::ofInteger(INT32_MIN), Value::ofText("x"), Value::null(),
                                             Value::null(), Value::null(), Value::null(), Value::null(), Value::null()}},
        {"a CHAR starting with NUL", &fixed, {Value::ofInteger(1), Value::ofText(std::string("\0x", 2)), Value::null(),
                                              Value::null(), Value::null(), Value::null(), Value::null(), Value::null()}},
        {"a DECIMAL too large", &fixed, {Value::ofInteger(1), Value::ofText("x"), Value::ofDecimal("123456789012"),
                                         Value::null(), Value::null(), Value::null(), Value::null(), Value::null()}},
        {"a DECIMAL that is no number", &fixed, {Value::ofInteger(1), Value::ofText("x"), Value::ofText("ten"),
                                                 Value::null(), Value::null(), Value::null(), Value::null(),
                                                 Value::null()}},
    };
    // With all bits zero the item has its old form; 0x20 in the first byte gives the extended one.
    sqli::Capabilities extended{};
    extended[0] = 0x20;
    for (const sqli::Capabilities &caps : {sqli::Capabilities{}, extended}) {
        for (const Case &c : cases) {
            wire::Writer expected;
            expected.i16(sqli::kDone); // what the reply holds before the row
            std::vector<std::string> expectedBlobs;
            const Status want = imageItem(*c.columns, c.row, caps, expected, expectedBlobs);

            // Starting from the same leading item as expected shows a bad refusal both ways: bytes
            // left from the broken row, or a rollback that also cuts what stood before it, would
            // break the comparison.
            wire::Writer out;
            out.i16(sqli::kDone);
            std::vector<std::string> blobs;
            reply::RowWriter rows(*c.columns, caps);
            const Status got = rows.tuple(out, c.row, blobs);
            EXPECT_EQ(got.code, want.code) << c.what;
            EXPECT_EQ(got.param, want.param) << c.what;
            EXPECT_EQ(out.bytes(), expected.bytes()) << c.what;
            // After an error the two roads may have gathered different blobs before they stopped,
            // so the lists are compared for accepted rows alone.
            if (want.ok()) {
                EXPECT_EQ(blobs, expectedBlobs) << c.what;
            }
        }
    }
}

TEST(RowWriter, ABatchWrittenIntoRoomTakenForItIsItsRowsItemsInTurn)
{
    const std::vector<ColumnInfo> columns = {writerColumn("i", SQLT_INTEGER, 4), writerColumn("c", SQLT_CHAR, 3),
                                             writerColumn("d", SQLT_DECIMAL, 0x0A02)};
    // The refused row stands between two others, so leftovers from it, or a writer that stops
    // working after an error, would show in the bytes.
    const std::vector<std::vector<Value>> rows = {
        {Value::ofInteger(1), Value::ofText("a"), Value::ofDecimal("1.50")},
        {Value::ofInteger(INT32_MIN), Value::ofText("b"), Value::null()}, // refused: leaves nothing
        {Value::null(), Value::ofText("abcd"), Value::ofDecimal("-0.01")},
    };
    sqli::Capabilities extended{};
    extended[0] = 0x20;
    for (const sqli::Capabilities &caps : {sqli::Capabilities{}, extended}) {
        // The room asked for must not alter the bytes: 0 and 1 are too little for the batch and 1
        // << 30 is 1,073,741,824, so the figure works as a hint and not as a limit.
        for (int32_t room : {0, 1, 3, 1 << 30}) {
            wire::Writer expected;
            std::vector<std::string> blobs;
            for (const std::vector<Value> &row : rows)
                (void)imageItem(columns, row, caps, expected, blobs);

            wire::Writer out;
            reply::RowWriter writer(columns, caps);
            writer.reserve(out, room);
            for (const std::vector<Value> &row : rows)
                (void)writer.tuple(out, row, blobs);
            EXPECT_EQ(out.bytes(), expected.bytes()) << room;
        }
    }
}

// A stored value as SQLite gives it to a statement's readers: bound to SELECT ?1 and stepped.
class StoredDecimals : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT ?1", -1, &select_, nullptr), SQLITE_OK);
    }
    // The statement goes first because sqlite3_close refuses a connection that still has one open.
    // Both calls accept null, so this also works after a SetUp that stopped early.
    void TearDown() override
    {
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    // stored: a text, or an integer or real when kind says so.
    sqlite3_value *stored(const std::string &text, int kind = SQLITE_TEXT)
    {
        // A statement that has been stepped must be reset before SQLite accepts a new binding. The
        // old binding survives the reset, but the branch taken below replaces it. SQLITE_TRANSIENT
        // makes SQLite copy the text, so the caller's string may go away.
        sqlite3_reset(select_);
        if (kind == SQLITE_INTEGER)
            sqlite3_bind_int64(select_, 1, std::stoll(text));
        else if (kind == SQLITE_FLOAT)
            sqlite3_bind_double(select_, 1, std::stod(text));
        else if (kind == SQLITE_NULL)
            sqlite3_bind_null(select_, 1);
        else
            sqlite3_bind_text(select_, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(select_), SQLITE_ROW);
        // The value belongs to the statement and lasts until the next reset, step or finalize, so
        // it must be read before stored is called again.
        return sqlite3_column_value(select_, 0);
    }
    // The value's read for values and for the reply agree: the same error, or TUPLE items of the same
    // bytes, fixed rows and rows that vary alike.
    void expectSameReply(const std::string &text, int kind, const ColumnType &type)
    {
        Value padded, shortest;
        // Both reads bind the text anew, because the second call to stored ends the life of the
        // first value. A result of 0 means success.
        const int want = storedReader(type)(stored(text, kind), type, padded, nullptr);
        const int got = storedReader(type, StoredUse::Reply)(stored(text, kind), type, shortest, nullptr);
        // A mismatch leaves this helper but not the test that called it, so the remaining numbers
        // are still compared.
        ASSERT_EQ(got, want) << text;
        if (want != 0)
            return;
        ColumnInfo column = writerColumn("d", type.code, type.length);
        const std::vector<ColumnInfo> fixed = {column};
        // The LVARCHAR makes the row vary, which sends it through the image instead of the direct
        // writing, so the shortest form is checked on both ways.
        const std::vector<ColumnInfo> varying = {column, writerColumn("l", SQLT_LVARCHAR, 100)};
        for (const std::vector<ColumnInfo> *columns : {&fixed, &varying}) {
            std::vector<Value> wantRow = {padded, Value::ofText("x")}, gotRow = {shortest, Value::ofText("x")};
            wantRow.resize(columns->size());
            gotRow.resize(columns->size());
            wire::Writer expected, out;
            std::vector<std::string> blobs;
            const sqli::Capabilities caps{};
            reply::RowWriter wantRows(*columns, caps);
            reply::RowWriter gotRows(*columns, caps);
            const Status wantStatus = wantRows.tuple(expected, wantRow, blobs);
            const Status gotStatus = gotRows.tuple(out, gotRow, blobs);
            EXPECT_EQ(gotStatus.code, wantStatus.code) << text;
            EXPECT_EQ(out.bytes(), expected.bytes()) << text << " in " << columns->size() << " columns";
        }
    }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *select_ = nullptr;
};

ColumnType decimalType(int16_t code, int precision, int scale)
{
    ColumnType type;
    type.code = code;
    // Precision 10 and scale 2 give 0x0A00 | 0x02, which is 2562. The scale has to stay below 256
    // or it would spill into the precision.
    type.length = static_cast<int32_t>((precision << 8) | scale);
    return type;
}

// The stored text of a number as a column stores it: its order key, then its text.
std::string keyed(const std::string &text)
{
    // The parse result is used unchecked, so text must be a number; the cases "ten" and the empty
    // text are therefore stored without a key.
    return orderedText(*parseDecimal(text), text);
}

TEST_F(StoredDecimals, ReadForTheReplyPackAsTheirPaddedTexts)
{
    // The types put the same texts on different sides of their limits: 99999999.99 fills
    // DECIMAL(10,2) and 100000000 has one whole digit too many, 12345 fills DECIMAL(5,0) and
    // 123456 does not fit, DECIMAL(4,4) has no room for whole digits, and DECIMAL(31,0) just holds
    // the 31-digit number.
    const ColumnType types[] = {decimalType(SQLT_DECIMAL, 10, 2), decimalType(SQLT_MONEY, 8, 2),
                                decimalType(SQLT_DECIMAL, 5, 0), decimalType(SQLT_DECIMAL, 4, 4),
                                decimalType(SQLT_DECIMAL, 32, 6), decimalType(SQLT_DECIMAL, 31, 0)};
    struct Case {
        const char *text;
        int kind;
        bool key;
    };
    const Case cases[] = {
        {"12.5", SQLITE_TEXT, true},     {"-12.5", SQLITE_TEXT, true},  {"0", SQLITE_TEXT, true},
        {"0.01", SQLITE_TEXT, true},     {"-0.01", SQLITE_TEXT, true},  {"99999999.99", SQLITE_TEXT, true},
        {"100000000", SQLITE_TEXT, true}, {"1.005", SQLITE_TEXT, true}, {"300", SQLITE_TEXT, true},
        {"0.0001", SQLITE_TEXT, true},   {"12345", SQLITE_TEXT, true},  {"123456", SQLITE_TEXT, true},
        {"1234567890123456789012345678901", SQLITE_TEXT, true},
        {"12.50", SQLITE_TEXT, false},   {"12.5", SQLITE_TEXT, false},  {" 7", SQLITE_TEXT, false},
        {"ten", SQLITE_TEXT, false},     {"", SQLITE_TEXT, false},      {"1e3", SQLITE_TEXT, false},
        {"42", SQLITE_INTEGER, false},   {"-2.25", SQLITE_FLOAT, false}, {"", SQLITE_NULL, false},
    };
    for (const ColumnType &type : types)
        for (const Case &c : cases)
            expectSameReply(c.key ? keyed(c.text) : c.text, c.kind, type);
}

TEST_F(StoredDecimals, ReadForTheReplyPackAsTheirPaddedTextsForGeneratedNumbers)
{
    // The fixed seed repeats the same numbers on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20261218);
    const ColumnType types[] = {decimalType(SQLT_DECIMAL, 10, 2), decimalType(SQLT_DECIMAL, 15, 5),
                                decimalType(SQLT_DECIMAL, 32, 16)};
    for (int i = 0; i < 3000; ++i) {
        // Up to 20 whole and 20 fraction digits, made shortest, so that some fit and some do not.
        std::string whole, fraction;
        for (int n = std::uniform_int_distribution<int>(0, 20)(random); n > 0; --n)
            whole += static_cast<char>('0' + random() % 10);
        for (int n = std::uniform_int_distribution<int>(0, 20)(random); n > 0; --n)
            fraction += static_cast<char>('0' + random() % 10);
        // find_first_not_of gives npos for an empty or all-zero part, and then everything is
        // erased: "0070" becomes "70" and "000" becomes empty.
        whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        // Whole "70" and fraction "5" give "70.5", an empty whole part with "05" gives "0.05", and
        // two empty parts give "0", which gets no sign below.
        std::string text = (whole.empty() ? "0" : whole) + (fraction.empty() ? "" : "." + fraction);
        if (text != "0" && random() % 2 == 0)
            text = "-" + text;
        for (const ColumnType &type : types)
            expectSameReply(keyed(text), SQLITE_TEXT, type);
    }
}

} // namespace
} // namespace tsn::engine::testing
