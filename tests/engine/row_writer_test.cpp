// Tests of the rows a fetch writes straight into its reply: each row's TUPLE item is the one its row image
// gives, in the old and the extended forms of the item, and a value its column refuses leaves the reply
// as it was with the image's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/protocol/reply.h"
#include "sqltypes.h"

namespace tsn::engine::testing {
namespace {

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
    sqli::Capabilities extended{};
    extended[0] = 0x20;
    for (const sqli::Capabilities &caps : {sqli::Capabilities{}, extended}) {
        for (const Case &c : cases) {
            wire::Writer expected;
            expected.i16(sqli::kDone); // what the reply holds before the row
            std::vector<std::string> expectedBlobs;
            const Status want = imageItem(*c.columns, c.row, caps, expected, expectedBlobs);

            wire::Writer out;
            out.i16(sqli::kDone);
            std::vector<std::string> blobs;
            reply::RowWriter rows(*c.columns, caps);
            const Status got = rows.tuple(out, c.row, blobs);
            EXPECT_EQ(got.code, want.code) << c.what;
            EXPECT_EQ(got.param, want.param) << c.what;
            EXPECT_EQ(out.bytes(), expected.bytes()) << c.what;
            if (want.ok()) {
                EXPECT_EQ(blobs, expectedBlobs) << c.what;
            }
        }
    }
}

} // namespace
} // namespace tsn::engine::testing
