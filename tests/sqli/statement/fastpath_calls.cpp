// Routine calls without a statement, against a scripted server: the exact request items of a lookup and
// of a call (with and without arguments and description), the description reply, result values of every
// wire form into host variables, NULL and empty results, and the errors of replies that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/sqli/collection_support.h"
#include "decimal.h"
#include "fastpath.h"
#include "int8.h"
#include "sqltypes.h"
#include "sqlvarlen.h"
#include "tests/sqli/stmt_fixture.h"

namespace stmttest {
namespace {

constexpr int kGetRoutine = 101;
constexpr int kExFpRoutine = 102;
constexpr int kFpRoutine = 103;
constexpr int kFParam = 104;

scripted::Bytes int8Bytes(int64_t value)
{
    tsn_int8_t v{};
    int8cvtsnm_off_t(value, &v);
    scripted::Bytes b(10);
    stint8(&v, b.data());
    return b;
}

scripted::Bytes decimalBytes(const char *text)
{
    dec_t d{};
    deccvasc(text, static_cast<int>(std::strlen(text)), &d);
    const int length = d.ndigits + 1;
    scripted::Bytes b(static_cast<size_t>(length));
    stdecimal(&d, b.data(), length);
    Wire w;
    w.i16(length).raw(b);
    if (length % 2 != 0)
        w.pad();
    return w;
}

scripted::Bytes bigEndian(const void *p, size_t n)
{
    scripted::Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<const uint8_t *>(p)[n - 1 - i];
    return b;
}

// The call of routine 9 with no arguments, no description, and the reply of these result values.
Wire callRequest(int32_t id = 9, int args = 0, bool desc = false)
{
    return Wire().i16(kExFpRoutine).i32(id).i16(args).i16(desc ? 1 : 0);
}

class FastPath : public StmtTest {
protected:
    FastPath() { session.pipe()->float_format = PIPE_FLOAT_NETWORK; }

    // Calls routine 9 with the results going into items; the server answers with values.
    int callInto(std::vector<sqlvar_struct> &items, const Wire &values, int count)
    {
        peer().expect(Wire().raw(callRequest()).i16(kEot)).reply(Wire().i16(kFpRoutine).i16(count).raw(values).i16(kEot));
        sqlda results{};
        results.sqld = static_cast<int16_t>(items.size());
        results.sqlvar = items.empty() ? nullptr : items.data();
        return _sqfastpath(9, nullptr, &results, nullptr, nullptr);
    }
};

TEST_F(FastPath, LookupWithoutDescriptionSendsZeroAndLeavesTheDescriptionAlone)
{
    peer().expect(Wire().i16(kGetRoutine).str("function abs(integer)").i16(0).i16(kEot))
        .reply(Wire().i16(kGetRoutine).i32(1234567).i16(kEot));
    int32_t id = 0;
    EXPECT_EQ(_sqgetroutine("function abs(integer)", nullptr, &id, nullptr), 0);
    EXPECT_EQ(id, 1234567);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, LookupWithDescriptionFillsEveryField)
{
    Wire desc;
    desc.i16(kFParam).raw(int8Bytes(77)).i32(0x01020304).byte(5);
    desc.i32(11).raw(int8Bytes(-9)).i32(13);
    desc.i16(2).byte(1).i16(SQLT_INTEGER).i32(4).byte(0).i16(SQLT_CHAR).i32(10);
    desc.i16(1).byte(0).i16(SQLT_FLOAT).i32(8);
    peer().expect(Wire().i16(kGetRoutine).str("f").i16(1).i16(kEot))
        .reply(Wire().i16(kGetRoutine).i32(3).raw(desc).i16(kEot));
    fproutine_desc d{};
    int32_t id = 0;
    ASSERT_EQ(_sqgetroutine("f", &d, &id, nullptr), 0);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(d.marker, static_cast<uint32_t>(FPROUTINE_FILLED));
    EXPECT_EQ(d.handle_id, 77);
    EXPECT_EQ(d.handle_word, 0x01020304u);
    EXPECT_EQ(d.handle_byte, 5);
    EXPECT_EQ(d.word_a, 11u);
    EXPECT_EQ(d.value_b, -9);
    EXPECT_EQ(d.word_c, 13u);
    ASSERT_EQ(d.first_count, 2);
    EXPECT_EQ(d.first_flags[0], 1);
    EXPECT_EQ(d.first_items[1].type, SQLT_CHAR);
    EXPECT_EQ(d.first_items[1].length, 10);
    ASSERT_EQ(d.second_count, 1);
    EXPECT_EQ(d.second_items[0].type, SQLT_FLOAT);
    EXPECT_TRUE(peer().done());
    std::free(d.first_items);
    std::free(d.first_flags);
    std::free(d.second_items);
    std::free(d.second_flags);
}

TEST_F(FastPath, ExtendedDescriptionItemsCarryThreeMoreFields)
{
    session.set_capability(0, 0x10);
    Wire desc;
    desc.i16(kFParam).raw(int8Bytes(1)).i32(0).byte(0).i32(0).raw(int8Bytes(0)).i32(0);
    desc.i16(1).byte(0).i16(SQLT_INTEGER).i32(4).i32(99).i16(7).i16(8);
    desc.i16(0);
    peer().expect(Wire().i16(kGetRoutine).str("g").i16(1).i16(kEot)).reply(Wire().i16(kGetRoutine).i32(4).raw(desc).i16(kEot));
    fproutine_desc d{};
    ASSERT_EQ(_sqgetroutine("g", &d, nullptr, nullptr), 0);
    ASSERT_EQ(d.first_count, 1);
    EXPECT_EQ(d.first_items[0].ext_id, 99);
    EXPECT_EQ(d.first_items[0].ext_a, 7);
    EXPECT_EQ(d.first_items[0].ext_b, 8);
    EXPECT_EQ(d.second_count, 0);
    EXPECT_TRUE(peer().done());
    std::free(d.first_items);
    std::free(d.first_flags);
}

TEST_F(FastPath, HandleOutsideThirtyTwoBitsFailsAndLeavesTheDescriptionCleared)
{
    Wire desc;
    desc.i16(kFParam).raw(int8Bytes(int64_t{1} << 40)).i32(0).byte(0).i32(0).raw(int8Bytes(0)).i32(0);
    desc.i16(1).byte(0).i16(SQLT_INTEGER).i32(4).i16(0);
    peer().expect(Wire().i16(kGetRoutine).str("h").i16(1).i16(kEot)).reply(Wire().i16(kGetRoutine).i32(4).raw(desc).i16(kEot));
    fproutine_desc d{};
    d.word_a = 42;
    int32_t id = -5;
    EXPECT_EQ(_sqgetroutine("h", &d, &id, nullptr), -1284);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(d.word_a, 42u);  // the program's description is only written on success
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, CallWithArgumentsAndDescriptionSendsExecBindParamInOrder)
{
    int32_t value = 7;
    sqlvar_struct arg{};
    arg.sqltype = CTYPE_INT;
    arg.sqllen = 4;
    arg.sqldata = reinterpret_cast<char *>(&value);
    sqlda args{};
    args.sqld = 1;
    args.sqlvar = &arg;
    int32_t out = 0;
    sqlvar_struct result{};
    result.sqltype = CTYPE_INT;
    result.sqllen = 4;
    result.sqldata = reinterpret_cast<char *>(&out);
    sqlda results{};
    results.sqld = 1;
    results.sqlvar = &result;
    fproutine_desc d{};
    d.handle_id = 21;
    d.handle_word = 0xA0B0C0D0u;
    d.handle_byte = 3;

    Wire request = callRequest(9, 1, true);
    request.i16(5).i16(1).i16(SQLT_INTEGER).i16(0).i16(0x0A00).i32(7);
    request.i16(kFParam).raw(int8Bytes(21)).i32(static_cast<int32_t>(0xA0B0C0D0u)).byte(3);
    Wire reply = Wire().i16(kFpRoutine).i16(1).i16(SQLT_INTEGER).i16(0).i16(4).i32(-8);
    reply.i16(kFParam).raw(int8Bytes(22)).i32(1).byte(2);
    peer().expect(request.i16(kEot)).reply(reply.i16(kEot));
    ASSERT_EQ(_sqfastpath(9, &args, &results, &d, nullptr), 0);
    EXPECT_EQ(out, -8);
    EXPECT_EQ(d.handle_id, 22);
    EXPECT_EQ(d.handle_word, 1u);
    EXPECT_EQ(d.handle_byte, 2);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, CallWithoutArgumentsOrDescriptionSendsOnlyTheExec)
{
    std::vector<sqlvar_struct> none;
    EXPECT_EQ(callInto(none, Wire(), 0), 0);
    EXPECT_TRUE(peer().done());
}

// One result value of each wire form, into a host variable of the matching C type.
struct ResultCase {
    const char *name;
    scripted::Bytes value;  // the value as the server writes it
    int ctype;
    int32_t length;
    std::string expected;   // the host variable's contents, as text
};

std::string hostText(const sqlvar_struct &item)
{
    char buf[64] = {};
    switch (item.sqltype) {
    case CTYPE_SHORT: return std::to_string(*reinterpret_cast<int16_t *>(item.sqldata));
    case CTYPE_INT:
    case CTYPE_DATE: return std::to_string(*reinterpret_cast<int32_t *>(item.sqldata));
    case CTYPE_DOUBLE: return std::to_string(*reinterpret_cast<double *>(item.sqldata));
    case CTYPE_FLOAT: return std::to_string(*reinterpret_cast<float *>(item.sqldata));
    case CTYPE_DECIMAL: {
        dectoasc(reinterpret_cast<dec_t *>(item.sqldata), buf, 20, -1);
        std::string s(buf, 20);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    case CTYPE_INT8: {
        tsn_int8tostr(reinterpret_cast<tsn_int8_t *>(item.sqldata), buf, sizeof buf);
        return buf;
    }
    case CTYPE_BOOLEAN: return std::to_string(static_cast<int>(item.sqldata[0]));
    default: return item.sqldata;
    }
}

TEST_F(FastPath, ResultValuesOfEveryWireFormReachTheirHostVariables)
{
    double pi = 3.5;
    float half = 0.5f;
    const std::vector<ResultCase> cases = {
        {"smallint", Wire().i16(SQLT_SMALLINT).i16(0).i16(2).i16(-300), CTYPE_SHORT, 2, "-300"},
        {"integer", Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(70000), CTYPE_INT, 4, "70000"},
        {"serial", Wire().i16(SQLT_SERIAL).i16(0).i16(4).i32(12), CTYPE_INT, 4, "12"},
        {"date", Wire().i16(SQLT_DATE).i16(0).i16(4).i32(45000), CTYPE_DATE, 4, "45000"},
        {"float", Wire().i16(SQLT_FLOAT).i16(0).i16(8).raw(bigEndian(&pi, 8)), CTYPE_DOUBLE, 8, "3.500000"},
        {"smallfloat", Wire().i16(SQLT_SMALLFLOAT).i16(0).i16(4).raw(bigEndian(&half, 4)), CTYPE_FLOAT, 4,
         "0.500000"},
        {"decimal", Wire().i16(SQLT_DECIMAL).i16(0).i16(0x1002).raw(decimalBytes("-12.25")), CTYPE_DECIMAL,
         static_cast<int32_t>(sizeof(dec_t)), "-12.25"},
        {"money", Wire().i16(SQLT_MONEY).i16(0).i16(0x1002).raw(decimalBytes("4.5")), CTYPE_DECIMAL,
         static_cast<int32_t>(sizeof(dec_t)), "4.5"},
        {"int8", Wire().i16(SQLT_INT8).i16(0).i16(10).raw(int8Bytes(int64_t{1} << 40)), CTYPE_INT8,
         static_cast<int32_t>(sizeof(tsn_int8_t)), "1099511627776"},
        {"char", Wire().i16(SQLT_CHAR).i16(0).i16(3).str("abc"), CTYPE_STRING, 10, "abc"},
        {"varchar", Wire().i16(SQLT_VARCHAR).i16(0).i16(0x0A00).str("hello"), CTYPE_STRING, 10, "hello"},
        {"converted to text", Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(42), CTYPE_STRING, 10, "42"},
    };
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> storage(64, 0);
        int16_t ind = 99;
        std::vector<sqlvar_struct> items(1);
        items[0].sqltype = static_cast<int16_t>(c.ctype);
        items[0].sqllen = c.length;
        items[0].sqldata = storage.data();
        items[0].sqlind = &ind;
        EXPECT_EQ(callInto(items, Wire().raw(c.value), 1), 0);
        EXPECT_EQ(ind, 0);
        EXPECT_EQ(hostText(items[0]), c.expected);
        EXPECT_TRUE(peer().done());
    }
}

TEST_F(FastPath, ExtendedTypesCarryTwoSkippedWordsOnNewerServers)
{
    session.set_capability(0, 0x20);
    std::vector<char> storage(16, 0);
    std::vector<sqlvar_struct> items(2);
    items[0].sqltype = CTYPE_STRING;
    items[0].sqllen = 16;
    items[0].sqldata = storage.data();
    int32_t after = 0;
    items[1].sqltype = CTYPE_INT;
    items[1].sqllen = 4;
    items[1].sqldata = reinterpret_cast<char *>(&after);
    Wire values;
    values.i16(SQLT_LVARCHAR).i16(1).i16(2).i16(0).i16(0).str("lv");
    values.i16(SQLT_INTEGER | SQLDISTINCT).i16(0).i16(0).i16(0).i16(4).i32(5);
    EXPECT_EQ(callInto(items, values, 2), 0);
    EXPECT_STREQ(storage.data(), "lv");
    EXPECT_EQ(after, 5);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, NullResultsSetTheIndicatorAndTheNullPattern)
{
    int32_t number = 5;
    int16_t ind = 0;
    std::vector<sqlvar_struct> items(2);
    items[0].sqltype = CTYPE_INT;
    items[0].sqllen = 4;
    items[0].sqldata = reinterpret_cast<char *>(&number);
    items[0].sqlind = &ind;
    // A character item without data area gets a one-byte buffer holding the NULL pattern.
    int16_t ind2 = 0;
    items[1].sqltype = CTYPE_CHAR;
    items[1].sqllen = 0;
    items[1].sqlind = &ind2;
    Wire values = Wire().i16(SQLT_INTEGER).i16(-1).i16(4).i16(SQLT_CHAR).i16(-1).i16(0);
    EXPECT_EQ(callInto(items, values, 2), 0);
    EXPECT_EQ(ind, -1);
    EXPECT_TRUE(risnull(CTYPE_INT, reinterpret_cast<char *>(&number)));
    EXPECT_EQ(ind2, -1);
    ASSERT_NE(items[1].sqldata, nullptr);
    EXPECT_TRUE(risnull(CTYPE_CHAR, items[1].sqldata));
    EXPECT_TRUE(peer().done());
    // The same items again: the one-byte buffer is known as such, so a value is never written past it.
    EXPECT_EQ(items[1].sqllen, 1);
    values = Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(7).i16(SQLT_DECIMAL).i16(0).i16(0x1002).raw(decimalBytes("-12.25"));
    callInto(items, values, 2);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(items[1].sqllen, 1);
    EXPECT_STREQ(items[1].sqldata, "");
    std::free(items[1].sqldata);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, CharacterResultsIntoItemsWithoutDataAreaGetBuffersOfTheirOwn)
{
    std::vector<sqlvar_struct> items(2);
    items[0].sqltype = CTYPE_CHAR;   // empty text: an empty string of length 1
    items[1].sqltype = CTYPE_STRING;
    Wire values = Wire().i16(SQLT_VARCHAR).i16(0).i16(10).str("").i16(SQLT_VARCHAR).i16(0).i16(10).str("xyz");
    EXPECT_EQ(callInto(items, values, 2), 0);
    ASSERT_NE(items[0].sqldata, nullptr);
    EXPECT_STREQ(items[0].sqldata, "");
    EXPECT_EQ(items[0].sqllen, 1);
    ASSERT_NE(items[1].sqldata, nullptr);
    EXPECT_STREQ(items[1].sqldata, "xyz");
    EXPECT_EQ(items[1].sqllen, 4);
    std::free(items[0].sqldata);
    std::free(items[1].sqldata);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, VariableLengthRecordWithoutDataAreaReceivesTheBytes)
{
    std::vector<sqlvar_struct> items(1);
    items[0].sqltype = CTYPE_VARBINARY;
    Wire values = Wire().i16(SQLT_UDTVAR).i16(0).i16(0).i32(3).padded(std::string("\1\2\3", 3));
    EXPECT_EQ(callInto(items, values, 1), 0);
    ASSERT_NE(items[0].sqldata, nullptr);
    auto *record = reinterpret_cast<tsn_var_t *>(items[0].sqldata);
    tsn_var_t *var = record;
    EXPECT_EQ(tsn_var_getlen(&var), 3);
    ASSERT_NE(record->data, nullptr);
    EXPECT_EQ(std::string(record->data, 3), std::string("\1\2\3", 3));
    tsn_var_freevar(&var);
    EXPECT_TRUE(peer().done());
}

// Host types whose data area is a var-length record get one of their own, for a value and for NULL, however
// the value's SQL type counts them (121 as a variable UDT, 124 as LVARCHAR).
TEST_F(FastPath, VarLengthHostTypesWithoutDataAreaGetRecordsForValuesAndNulls)
{
    struct Case {
        const char *name;
        int ctype;
        Wire value;
        bool null;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"var-binary, bytes", CTYPE_VARBINARY, Wire().i16(SQLT_UDTVAR).i16(0).i16(0).i32(2).padded(std::string("\7\0", 2)),
         false, std::string("\7\0", 2)},
        {"var-binary, null", CTYPE_VARBINARY, Wire().i16(SQLT_UDTVAR).i16(-1).i16(0), true, ""},
        {"lvarchar pointer, text", CTYPE_LVARCHARPTR, Wire().i16(SQLT_LVARCHAR).i16(0).i16(0).str("long text"), false,
         "long text"},
        {"lvarchar pointer, null", CTYPE_LVARCHARPTR, Wire().i16(SQLT_LVARCHAR).i16(-1).i16(0), true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int16_t ind = 5;
        std::vector<sqlvar_struct> items(1);
        items[0].sqltype = static_cast<int16_t>(c.ctype);
        items[0].sqlind = &ind;
        EXPECT_EQ(callInto(items, c.value, 1), 0);
        EXPECT_TRUE(peer().done());
        EXPECT_EQ(ind, c.null ? -1 : 0);
        ASSERT_NE(items[0].sqldata, nullptr);
        tsn_var_t *var = reinterpret_cast<tsn_var_t *>(items[0].sqldata);
        EXPECT_EQ(tsn_var_isnull(&var) != 0, c.null);
        if (!c.null) {
            ASSERT_NE(var->data, nullptr);
            EXPECT_EQ(std::string(var->data, c.bytes.size()), c.bytes);
        }
        tsn_var_freevar(&var);
    }
}

// Replies that do not fit the call: the first error stays, and the rest of the reply is still read, so
// that the stream stays in step (the next statement works).
TEST_F(FastPath, RepliesThatDoNotFitGiveTheirErrorsAndKeepTheStreamInStep)
{
    struct Case {
        const char *name;
        std::vector<int> ctypes;  // result items (0: without data area)
        Wire values;
        int count;
        int expected;
    };
    const std::vector<Case> cases = {
        {"three values into two items", {CTYPE_INT, CTYPE_INT},
         Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(1).i16(SQLT_INTEGER).i16(0).i16(4).i32(2)
             .i16(SQLT_VARCHAR).i16(0).i16(9).str("three"),
         3, -254},
        {"integer into an item without data area", {0},
         Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(1), 1, -402},
        {"collection into an integer", {CTYPE_INT},
         Wire().i16(SQLT_SET).i16(0).i16(0).i16(0).i32(3).padded("abc"), 1, -1818},
        {"first error stays", {CTYPE_SHORT, CTYPE_INT},
         Wire().i16(SQLT_INTEGER).i16(0).i16(4).i32(100000).i16(SQLT_SET).i16(0).i16(0).i16(0).i32(1)
             .padded("x"),
         2, -1214},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> storage(c.ctypes.size(), 0);
        std::vector<sqlvar_struct> items(c.ctypes.size());
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].sqltype = static_cast<int16_t>(c.ctypes[i] != 0 ? c.ctypes[i] : CTYPE_INT);
            items[i].sqllen = c.ctypes[i] != 0 ? 4 : 0;
            items[i].sqldata = c.ctypes[i] != 0 ? reinterpret_cast<char *>(&storage[i]) : nullptr;
        }
        EXPECT_EQ(callInto(items, c.values, c.count), c.expected);
        EXPECT_TRUE(peer().done());
        peer().expect(Wire().i16(kGetRoutine).str("next").i16(0).i16(kEot))
            .reply(Wire().i16(kGetRoutine).i32(8).i16(kEot));
        int32_t id = 0;
        EXPECT_EQ(_sqgetroutine("next", nullptr, &id, nullptr), 0);
        EXPECT_EQ(id, 8);
    }
}

// The stored form of a LIST of INTEGER holding n, as a result value carries it (without its length).
std::string listStoredForm(int32_t n)
{
    using namespace colltest;
    Value list({{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}});
    EXPECT_EQ(insert(list.get(), {lit(&n, SQLT_INTEGER, 4)}), 0);
    EXPECT_EQ(tsn_coll_tuple(list.get()), 0);
    std::string out(static_cast<size_t>(4 + 26 + 2 * 84 + 12 + list.get()->cl_len), '\0');
    stcollection(list.get(), out.data(), 0);
    return out.substr(4);
}

// A collection result goes into a collection host variable as it comes when the program left its type
// open, and only when the types agree when the program described it: otherwise -1818, value unchanged.
TEST_F(FastPath, CollectionResultsAreCheckedAgainstTheHostDescription)
{
    using colltest::Entry;
    const std::string stored = listStoredForm(41);
    const Wire value = Wire()
                           .i16(SQLT_LIST)
                           .i16(0)
                           .i16(0)
                           .i16(0)
                           .i32(static_cast<int32_t>(stored.size()))
                           .padded(stored);
    struct Case {
        const char *name;
        std::vector<Entry> described;  // empty: the type is left to the result
        int hosttype;
        int expected;
        int card;  // elements in the host value afterwards
    };
    const std::vector<Case> cases = {
        {"type left open", {}, CTYPE_COLLECTION, 0, 1},
        {"same type", {{0, SQLT_LIST, 0, ""}, {1, SQLT_INTEGER, 4, ""}}, colltest::kClientCollection, 0, 1},
        {"other element type", {{0, SQLT_LIST, 0, ""}, {1, SQLT_SMALLINT, 2, ""}}, colltest::kClientCollection,
         -1818, 0},
        {"other collection kind", {{0, SQLT_SET, 0, ""}, {1, SQLT_INTEGER, 4, ""}}, colltest::kClientCollection,
         -1818, 0},
        {"row host variable", {}, CTYPE_ROW, -1818, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        coll_t open{};
        std::unique_ptr<colltest::Value> typed;
        if (!c.described.empty())
            typed = std::make_unique<colltest::Value>(c.described);
        coll_t *target = typed ? typed->get() : &open;
        int16_t ind = 9;
        std::vector<sqlvar_struct> items = {colltest::host(c.hosttype, target, sizeof(coll_t), &ind)};
        EXPECT_EQ(callInto(items, value, 1), c.expected);
        EXPECT_TRUE(peer().done());
        EXPECT_EQ(tsn_cl_card(target, nullptr), c.card);
        if (c.expected == 0) {
            EXPECT_EQ(ind, 0);
            int32_t n = 0;
            sqlvar_struct in = colltest::collection(target);
            sqlvar_struct out = colltest::host(CTYPE_INT, &n, 4);
            EXPECT_EQ(sqli_slct(0, nullptr, nullptr, 1, &in, 1, &out, 0, 0, nullptr, 1), 0);
            EXPECT_EQ(n, 41);
        }
        if (!typed)
            tsn_coll_free(&open);
    }
}

TEST_F(FastPath, DescriptionReplyNobodyAskedForIsAProtocolError)
{
    peer().expect(Wire().raw(callRequest()).i16(kEot))
        .reply(Wire().i16(kFParam).raw(int8Bytes(1)).i32(0).byte(0).i16(kEot));
    EXPECT_EQ(_sqfastpath(9, nullptr, nullptr, nullptr, nullptr), -408);
}

TEST_F(FastPath, ServerErrorOfALookupIsReturned)
{
    peer().expect(Wire().i16(kGetRoutine).str("nope").i16(0).i16(kEot))
        .reply(Wire().i16(13).i16(-674).i16(0).i16(0).str("nope").i16(kEot));
    int32_t id = 31;
    EXPECT_EQ(_sqgetroutine("nope", nullptr, &id, nullptr), -674);
    EXPECT_EQ(id, 31);
    EXPECT_TRUE(peer().done());
}

TEST_F(FastPath, NameLongerThanAStringCanCarryIsRefusedUnsent)
{
    std::string name(70000, 'n');
    EXPECT_EQ(_sqgetroutine(name.c_str(), nullptr, nullptr, nullptr), -460);
    EXPECT_TRUE(peer().sends().empty());
}

TEST(FastPathWithoutConnection, BothCallsAnswerNoConnection)
{
    scripted::Session session;
    session.block()->current_conn = nullptr;
    EXPECT_EQ(_sqgetroutine("f", nullptr, nullptr, nullptr), -1803);
    EXPECT_EQ(_sqfastpath(1, nullptr, nullptr, nullptr, nullptr), -1803);
}

}  // namespace
}  // namespace stmttest
