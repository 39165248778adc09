// The output types a client asks for with RETTYPE: a BOOLEAN column comes in the built-in type asked for
// (in rows of the described size when the client takes them so), a built-in column asked for as BOOLEAN
// comes as BOOLEAN, values and pairs without a conversion are refused with -1260, built-in columns asked
// for in other built-in types come as they are, and a cursor keeps what was asked until it opens again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decimal.h"
#include "genlib/numbers/decimal_internal.h"
#include "engine/protocol_fixture.h"

namespace tsn::engine::testing {
namespace {

constexpr int kBoolean = 45;
constexpr int kNoConversion = -1260;

// One RETTYPE item: the type word, its names when it is not built in, and the length.
struct Asked {
    int word;
    int32_t length;
};

Request &retType(Request &r, const std::vector<Asked> &items)
{
    r.i16(100).i16(1).i16(static_cast<int>(items.size()));
    for (const Asked &a : items) {
        r.i16(a.word);
        if ((a.word & 0xFF) > 18 && a.word != 42) // an extended type: its owner and name follow
            r.str("").str(a.word == kBoolean ? "boolean" : "lvarchar");
        r.i32(a.length);
    }
    return r;
}

std::string packedOne()
{
    dec_t d{};
    deccvint(1, &d);
    unsigned char field[18] = {};
    decstore(&d, field, sizeof field);
    return std::string(reinterpret_cast<const char *>(field), sizeof field);
}

class OutputTypes : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database outs");
        run("create table t (id integer, b boolean, n integer, c char(4), v varchar(10), d date)");
        run("insert into t values (1, 't', 1, ' F ', 'x', 0)");
        run("insert into t values (2, null, 7, 'yes', null, null)");
        run("create table f (id integer, x float)");
        run("insert into f values (1, 1), (2, 0.5), (3, 1e20), (4, -1e20)");
    }

    // The one row of a singleton SELECT with the items asked, or the error number.
    std::string single(const std::string &select, const std::vector<Asked> &items, int &error)
    {
        Request r;
        r.command(select);
        retType(r, items).i16(16).i16(11);
        Reply reply(exchange(r.eot()));
        error = 0;
        const int code = reply.code();
        if (code == 13) {
            const ErrItem e = reply.err();
            error = e.code;
            lastError_ = e.text;
            return {};
        }
        EXPECT_EQ(code, 14) << errorOf(reply.bytes());
        return reply.tuple();
    }

    std::string lastError_; // the parameter of the last error
};

TEST_F(OutputTypes, BooleanColumnComesInTheBuiltInTypeAsked)
{
    const struct {
        int word;
        int32_t length;
        std::string field;
    } cases[] = {
        {2, 4, std::string("\0\0\0\1", 4)},
        {1, 2, std::string("\0\1", 2)},
        {17, 10, std::string("\0\1\0\0\0\1\0\0\0\0", 10)}, // sign, then the low and high words
        {0, 3, "t  "},
        {13, 4, std::string("\1t\0\0\0", 5)},
        {3, 8, std::string("\x3F\xF0\0\0\0\0\0\0", 8)},
        {4, 4, std::string("\x3F\x80\0\0", 4)},
        {5, 18, packedOne()},
    };
    const size_t booleanField = 6; // the row size the description gives the BOOLEAN column
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        int error = 0;
        // A column asked for as LVARCHAR makes the client take rows of their own lengths: the field as it is.
        EXPECT_EQ(single("select b, c from t where id = 1", {{c.word, c.length}, {43, 4}}, error), c.field + " F  ");
        EXPECT_EQ(error, 0) << lastError_;
        // So does a field larger than the BOOLEAN's own; a smaller one is padded to the described size.
        const std::string alone = single("select b from t where id = 1", {{c.word, c.length}}, error);
        EXPECT_EQ(error, 0) << lastError_;
        if (c.field.size() <= booleanField)
            EXPECT_EQ(alone, c.field + std::string(booleanField - c.field.size(), '\0'));
        else
            EXPECT_EQ(alone, c.field);
    }
    // NULL in the asked type's NULL form.
    int error = 0;
    EXPECT_EQ(single("select b from t where id = 2", {{2, 4}}, error), std::string("\x80\0\0\0\0\0", 6));
    EXPECT_EQ(single("select b from t where id = 2", {{0, 2}}, error), std::string("\0 \0\0\0\0", 6));
    for (int word : {7, 10, 14, 11}) {
        SCOPED_TRACE(word);
        single("select b from t where id = 1", {{word, 4}}, error);
        EXPECT_EQ(error, kNoConversion);
    }
}

TEST_F(OutputTypes, BuiltInColumnsAskedAsBooleanComeAsBooleanAndOtherBuiltInsAsTheyAre)
{
    const std::string truth("\0\0\0\0\1\1", 6);
    const std::string falsity("\0\0\0\0\1\0", 6);
    const struct {
        const char *select;
        Asked asked;
        std::string field;
        int error;
    } cases[] = {
        {"select n from t where id = 1", {kBoolean, 1}, truth, 0},
        {"select c from t where id = 1", {kBoolean, 1}, falsity, 0},
        {"select v from t where id = 2", {kBoolean, 1}, std::string("\1\0\0\0\0", 5), 0},
        {"select n from t where id = 2", {kBoolean, 1}, "", kNoConversion},
        {"select c from t where id = 2", {kBoolean, 1}, "", kNoConversion},
        {"select d from t where id = 1", {kBoolean, 1}, "", kNoConversion},
        // FLOAT values: only 0 and 1 are truth values, and one beyond the 64-bit range is no crash.
        {"select x from f where id = 1", {kBoolean, 1}, truth, 0},
        {"select x from f where id = 2", {kBoolean, 1}, "", kNoConversion},
        {"select x from f where id = 3", {kBoolean, 1}, "", kNoConversion},
        {"select x from f where id = 4", {kBoolean, 1}, "", kNoConversion},
        {"select n from t where id = 1", {40, 8}, "", kNoConversion},
        // The client reads a built-in column in its own form whatever built-in type it asked for.
        {"select n from t where id = 1", {0, 10}, std::string("\0\0\0\1", 4), 0},
        {"select c from t where id = 1", {2, 4}, " F  ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.select);
        int error = 0;
        EXPECT_EQ(single(c.select, {c.asked}, error), c.field);
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(OutputTypes, CursorKeepsTheTypesAskedUntilItOpensAgain)
{
    Reply prepared(exchange(Request().prepare("select b from t order by id").i16(22).eot()));
    ASSERT_EQ(prepared.code(), 8) << errorOf(prepared.bytes());
    const int id = prepared.describe().id;
    // OPEN, then the first FETCH with the types: every batch keeps them.
    Request first;
    first.i16(4).i16(id).i16(6);
    retType(first, {{2, 4}}).i16(9).i32(4096).i16(0);
    Reply converted(exchange(first.eot()));
    ASSERT_EQ(converted.code(), 14) << errorOf(converted.bytes());
    EXPECT_EQ(converted.tuple(), std::string("\0\0\0\1\0\0", 6));
    ASSERT_EQ(converted.code(), 14);
    EXPECT_EQ(converted.tuple(), std::string("\x80\0\0\0\0\0", 6));
    // Opened again and fetched without asking: the column's own form.
    Reply own(exchange(Request().i16(4).i16(id).i16(10).i16(6).i16(9).i32(4096).i16(0).eot()));
    ASSERT_EQ(own.code(), 14) << errorOf(own.bytes());
    EXPECT_EQ(own.tuple(), std::string("\0\0\0\0\1\1", 6));
}

} // namespace
} // namespace tsn::engine::testing
