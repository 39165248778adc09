// Tests of SET, MULTISET, LIST and ROW columns, and of BOOLEAN: values written as literals of the
// statement text and bound in their stored form come back byte for byte as the client's collection
// library builds them; types, NULLs, nesting and the refusals of values of another type.
#include <cstring>
#include <random>

#include "collection.h"
#include "engine/extendedtypes/colltype.h"
#include "engine/extendedtypes/collvalue.h"
#include "engine/values/coltypes.h"
#include "engine/engine_fixture.h"
#include "engine/protocol_fixture.h"
#include "genlib/collections/elementform.h"
#include "oslib/storedforms/byteorder.h"
#include "genlib/coll_model.h"

namespace tsn::engine::testing {
namespace {

using collmodel::Type;

// The SQL text of a model type (VARCHAR elements are the model's VARCHAR(20); ROW fields f1, f2, ...).
std::string typeText(const Type &t)
{
    switch (t.code) {
    case SQLT_INTEGER:
        return "integer";
    case SQLT_VARCHAR:
        return "varchar(20)";
    case SQLT_ROW: {
        std::string out = "row(";
        for (size_t i = 0; i < t.kids.size(); ++i)
            out += (i > 0 ? ", f" : "f") + std::to_string(i + 1) + " " + typeText(t.kids[i]);
        return out + ")";
    }
    default:
        return std::string(t.code == SQLT_SET ? "set" : t.code == SQLT_MULTISET ? "multiset" : "list") + "("
               + typeText(t.kids[0]) + (t.code == SQLT_SET ? " not null" : "") + ")";
    }
}

// The literal of a model value.
std::string literalText(const Type &t, const collmodel::Value &v)
{
    if (v.null)
        return "NULL";
    if (t.code == SQLT_INTEGER)
        return std::to_string(v.number);
    if (t.code == SQLT_VARCHAR)
        return "'" + v.text + "'";
    std::string out = t.code == SQLT_ROW ? "ROW(" : t.code == SQLT_SET ? "SET{" : t.code == SQLT_MULTISET ? "MULTISET{" : "LIST{";
    for (size_t i = 0; i < v.kids.size(); ++i)
        out += (i > 0 ? ", " : "") + literalText(t.code == SQLT_ROW ? t.kids[i] : t.kids[0], v.kids[i]);
    return out + (t.code == SQLT_ROW ? ")" : "}");
}

// The data and the stored form (without its length) of a model value, as the client library builds it.
struct Built {
    std::string data;
    std::string stored;
};

Built buildValue(const Type &t, const collmodel::Value &v)
{
    coll_t coll{};
    EXPECT_EQ(collmodel::build(t, v, &coll), 0);
    if (!v.null) {
        EXPECT_EQ(tsn_coll_tuple(&coll), 0);
    }
    Built b;
    if (coll.cl_data != nullptr)
        b.data.assign(coll.cl_data, static_cast<size_t>(coll.cl_datalen));
    std::string form(4 + 26 + 84 * static_cast<size_t>(coll.cl_svr_typeinfo->ti_count) + 12 + b.data.size(), '\0');
    stcollection(&coll, form.data(), 0);
    b.stored = form.substr(4, static_cast<size_t>(ldlong(form.data())));
    tsn_coll_free(&coll);
    return b;
}

class CollectionColumnsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        run("create database colls");
    }

    Value onlyValue(const std::string &select)
    {
        auto rows = query(select);
        EXPECT_EQ(rows.size(), 1u) << select;
        return rows.empty() || rows[0].empty() ? Value::null() : rows[0][0];
    }
};

TEST_F(CollectionColumnsTest, GeneratedNestedValuesComeBackAsTheLibraryBuildsThem)
{
    std::mt19937 rng(19);
    for (int round = 0; round < 12; ++round) {
        const Type type = collmodel::randomType(rng, 3);
        const std::string table = "t" + std::to_string(round);
        run("create table " + table + " (k integer, c " + typeText(type) + ")");
        for (int row = 0; row < 4; ++row) {
            const collmodel::Value value = collmodel::randomValue(rng, type, true);
            const Built built = buildValue(type, value);
            // One row by literal, one by the bound stored form.
            const std::string literal = literalText(type, value);
            run("insert into " + table + " values (" + std::to_string(2 * row) + ", " + literal + ")");
            Value bound = Value::ofBytes(built.stored);
            bound.qualifier = kCollectionStoredForm;
            ASSERT_EQ(executeWith("insert into " + table + " values (?, ?)", {Value::ofInteger(2 * row + 1), bound}).code, 0)
                << typeText(type);
            for (int k : {2 * row, 2 * row + 1}) {
                const Value back = onlyValue("select c from " + table + " where k = " + std::to_string(k));
                if (value.null) {
                    EXPECT_TRUE(back.isNull()) << literal;
                    continue;
                }
                EXPECT_EQ(back.kind, ValueKind::Bytes) << literal;
                EXPECT_EQ(back.text, built.data) << typeText(type) << " " << literal << " row " << k;
            }
        }
    }
}

TEST_F(CollectionColumnsTest, ColumnsAreDescribedWithTheirWholeType)
{
    run("create table d (s set(integer not null) not null, m multiset(varchar(10)), l list(decimal(8,2) not null), "
        "r row(a integer, b char(5), c list(row(x smallint) not null)), f boolean, v lvarchar(300))");
    int id = -1;
    ASSERT_EQ(session_->prepare("select * from d", id).code, 0);
    const std::vector<ColumnInfo> &columns = session_->statement(id)->columns();
    ASSERT_EQ(columns.size(), 6u);
    const struct {
        int16_t code;
        bool notNull;
        const char *declaration;
    } expected[] = {
        {SQLT_SET, true, "set(integer not null)"},
        {SQLT_MULTISET, false, "multiset(varchar(10,0))"},
        {SQLT_LIST, false, "list(decimal_text(8,2) not null)"},
        {SQLT_ROW, false, "row(a integer, b char(5), c list(row(x smallint) not null))"},
        {SQLT_BOOLEAN, false, ""},
        {SQLT_LVARCHAR, false, ""},
    };
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(columns[i].type.code, expected[i].code) << columns[i].name;
        EXPECT_EQ(columns[i].type.notNull, expected[i].notNull) << columns[i].name;
        EXPECT_EQ(columns[i].type.extended, expected[i].declaration) << columns[i].name;
    }
    EXPECT_EQ(columns[5].type.length, 300);
    session_->release(id);
}

TEST_F(CollectionColumnsTest, ElementsOfEveryBuiltInTypeAreConverted)
{
    run("create table e (k integer, c row(a char(3), b smallint, c int8, d float, e smallfloat, f decimal(6,2), "
        "g money(8,2), h date, i datetime year to minute, j interval hour to minute, l varchar(5), m lvarchar, "
        "n boolean))");
    run("insert into e values (1, ROW('abcdef', -2, 5000000000, 1.5, 0.25, 12.345, 7, '05/20/1998', "
        "'2024-05-06 07:08', '3:04', 'vwxyz!', 'long text', 't'))");
    const Value v = onlyValue("select c from e");
    ASSERT_EQ(v.kind, ValueKind::Bytes);
    // Walk the fields with the library, reading each back as the client does.
    int id = -1;
    ASSERT_EQ(session_->prepare("select c from e", id).code, 0);
    CollType type;
    ASSERT_TRUE(collTypeOf(session_->statement(id)->columns()[0].type, type));
    session_->release(id);
    std::vector<uint64_t> aligned(v.text.size() / 8 + 1);
    std::memcpy(aligned.data(), v.text.data(), v.text.size());
    Typeinfo ti = makeTypeinfo(type);
    coll_t coll{};
    ASSERT_EQ(tsn_coll_init(&coll, ti.get(), 1, reinterpret_cast<char *>(aligned.data()), static_cast<int>(v.text.size())), 0);
    coll_cursor cursor;
    ASSERT_EQ(tsn_coll_open(&coll, &cursor), 0);
    const char *expected[] = {"abc", "-2", "5000000000", "1.5000000000000000", "0.25", "12.35", "$7.00", "05/20/1998",
                              "2024-05-06 07:08", "3:04", "vwxyz", "long text", "t"};
    for (size_t i = 0; i < std::size(expected); ++i) {
        char *bytes = nullptr;
        int len = 0;
        ASSERT_EQ(tsn_coll_next(&coll, &cursor, &bytes, &len), 0) << i;
        val_t value{};
        const coll_typeentry *e = tsn_ti_entry(ti.get(), static_cast<int>(i) + 1);
        {
            // Floats inside a value's data are in one byte order, whatever the connection's.
            const tsn::coll::ElementForm form;
            ASSERT_EQ(rdataval(bytes, e->type, e->length, &value), 0) << i;
        }
        char text[64] = {};
        ASSERT_EQ(rvalstr(&value, text, 0, 1), 0) << i;
        std::string shown(text);
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        while (!shown.empty() && shown.front() == ' ')
            shown.erase(0, 1);
        EXPECT_EQ(shown, expected[i]) << "field " << i;
    }
    tsn_coll_close(&coll, &cursor);
    tsn_coll_free(&coll);
}

TEST_F(CollectionColumnsTest, LiteralsAndValuesOfAnotherTypeAreRefused)
{
    run("create table r (s set(integer not null), p row(a integer, b char(5) not null), l list(set(integer not null)))");
    const struct {
        const char *values;
        int error;
    } cases[] = {
        {"(LIST{1}, NULL, NULL)", -1818},               // another collection kind
        {"(NULL, ROW(1), NULL)", -1818},                // fewer fields than the row has
        {"(NULL, ROW(1, 'a', 2), NULL)", -1818},        // more
        {"(SET{'x'}, NULL, NULL)", -1213},              // an element that is no number
        {"(SET{NULL}, NULL, NULL)", -1225},             // NULL where the element is NOT NULL
        {"(NULL, ROW(1, NULL), NULL)", -1225},
        {"(NULL, NULL, LIST{SET{1}, LIST{2}})", -1818}, // a nested value of another kind
        {"(SET{1, 2, }, NULL, NULL)", -201},
        {"('SET{1} junk', NULL, NULL)", -201},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(std::string("insert into r values ") + c.values), c.error) << c.values;
    EXPECT_EQ(onlyValue("select count(*) from r").integer, 0);

    // A bound value whose description is another type's, and data that are no values of the type.
    const Type listOfInt{SQLT_LIST, {Type{}}};
    const Built built = buildValue(listOfInt, collmodel::Value{false, 0, {}, {{false, 1, {}, {}}}});
    Value wrongType = Value::ofBytes(built.stored);
    wrongType.qualifier = kCollectionStoredForm;
    EXPECT_EQ(executeWith("insert into r (s) values (?)", {wrongType}).code, -1818);
    EXPECT_EQ(executeWith("insert into r (s) values (?)", {Value::ofBytes(std::string("\x00\x00\x00\x01\x00", 5))}).code,
              -9986);

    // A bound value with a NULL where the column's element or nested value is NOT NULL, at any depth.
    run("create table nn (s set(integer not null), l list(set(integer not null)), n list(set(integer) not null))");
    const Type setOfInt{SQLT_SET, {Type{}}};
    const collmodel::Value nullInt{true, 0, {}, {}};
    const collmodel::Value one{false, 1, {}, {}};
    const struct {
        const char *column;
        Type type;
        collmodel::Value value;
    } nulls[] = {
        {"s", setOfInt, {false, 0, {}, {one, nullInt}}},
        {"l", Type{SQLT_LIST, {setOfInt}}, {false, 0, {}, {{false, 0, {}, {one}}, {false, 0, {}, {nullInt}}}}},
        {"n", Type{SQLT_LIST, {setOfInt}}, {false, 0, {}, {{false, 0, {}, {one}}, {true, 0, {}, {}}}}},
    };
    for (const auto &c : nulls) {
        Value bound = Value::ofBytes(buildValue(c.type, c.value).stored);
        bound.qualifier = kCollectionStoredForm;
        EXPECT_EQ(executeWith(std::string("insert into nn (") + c.column + ") values (?)", {bound}).code, -1225)
            << c.column;
    }
    EXPECT_EQ(onlyValue("select count(*) from nn").integer, 0);
}

TEST_F(CollectionColumnsTest, SetsDropDuplicatesAndEmptyValuesDifferFromNull)
{
    run("create table s (k integer, c set(varchar(5) not null), m multiset(integer not null))");
    run("insert into s values (1, SET{'a', 'b', 'a'}, MULTISET{3, 3})");
    run("insert into s values (2, 'SET{}', MULTISET{})");
    run("insert into s values (3, NULL, NULL)");
    auto rows = query("select c, m from s order by k");
    ASSERT_EQ(rows.size(), 3u);
    // Elements back to back, then the offset table from the end: the terminator, element 2 at 2, element 1 at 0.
    EXPECT_EQ(rows[0][0].text, std::string("\x01" "a" "\x01" "b" "\xFF\xFF\xFF\xFF" "\x00\x00\x00\x02" "\x00\x00\x00\x00", 16));
    EXPECT_EQ(rows[0][1].text, std::string("\x00\x00\x00\x03\x00\x00\x00\x03", 8)); // a multiset keeps both
    EXPECT_EQ(rows[1][0].kind, ValueKind::Bytes);
    EXPECT_EQ(rows[1][0].text, "");
    EXPECT_TRUE(rows[2][0].isNull());
    EXPECT_TRUE(rows[2][1].isNull());
    // Updates write whole values the same way.
    run("update s set m = MULTISET{9} where k = 3");
    EXPECT_EQ(onlyValue("select m from s where k = 3").text, std::string("\x00\x00\x00\x09", 4));
}

TEST_F(CollectionColumnsTest, BooleanColumnsTakeTAndF)
{
    run("create table b (k integer, f boolean)");
    run("insert into b values (1, 't')");
    run("insert into b values (2, 'F')");
    run("insert into b values (3, NULL)");
    ASSERT_EQ(executeWith("insert into b values (4, ?)", {Value::ofInteger(1)}).code, 0);
    EXPECT_EQ(errorOf("insert into b values (5, 'yes')"), -1260);
    auto rows = query("select k, f from b where f = 't' order by k");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].integer, 1);
    EXPECT_EQ(rows[1][0].integer, 4);
    EXPECT_EQ(rows[0][1], Value::ofInteger(1));
    EXPECT_EQ(onlyValue("select f from b where k = 2"), Value::ofInteger(0));
    EXPECT_TRUE(onlyValue("select f from b where k = 3").isNull());
}

TEST_F(CollectionColumnsTest, BracesOutsideCollectionLiteralsStayComments)
{
    run("create table c (k integer {a comment, with a comma}, s set(integer not null))");
    run("insert into c {another} values (1, SET {1, 2})");
    EXPECT_EQ(onlyValue("select k from c").integer, 1);
}

} // namespace
} // namespace tsn::engine::testing

namespace tsn::engine::testing {
namespace {

// The same columns through the protocol: bound values in the forms the runtime writes, rows and
// descriptions as its readers take them, and UEXECUTE with its ULIST.
class CollectionWireTest : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        negotiate();
        run("create database wire");
        run("create table w (k integer, s set(integer not null), r row(a integer, b varchar(5)), f boolean)");
        setOfInts_ = buildValue(Type{SQLT_SET, {Type{}}}, collmodel::Value{false, 0, {}, {{false, 7, {}, {}}, {false, -1, {}, {}}}});
    }

    // Runs text with one bound value (its bytes from the type word on); the reply's first code and error.
    std::string insertWith(const std::string &text, const std::string &value)
    {
        Reply r(exchange(Request().command(text, 1).i16(5).i16(1).raw(value).i16(7).eot()));
        const int code = r.code();
        return code == 13 ? std::to_string(r.err().code) : std::to_string(code);
    }

    // The row of a singleton select.
    std::string selectRow(const std::string &text, DescribeItem *described = nullptr)
    {
        Reply r(exchange(Request().command(text).i16(22).i16(16).i16(11).eot()));
        EXPECT_EQ(r.code(), 8);
        DescribeItem d = r.describe();
        if (described != nullptr)
            *described = d;
        EXPECT_EQ(r.code(), 14) << errorOf(r.bytes());
        return r.tuple();
    }

    static std::string withLength(const std::string &stored)
    {
        return Request().i32(static_cast<int32_t>(stored.size())).raw(stored).bytes();
    }

    Built setOfInts_;
};

TEST_F(CollectionWireTest, BoundValuesInBothFormsComeBackInTheRowsStoredForm)
{
    // A host variable's value (send/receive, with the type's names) and a value record's (its own code and
    // a word 0 before the value); both padded to an even length.
    const std::string padded = withLength(setOfInts_.stored) + (setOfInts_.stored.size() % 2 != 0 ? std::string(1, '\0') : "");
    const std::string hostForm = Request().i16(44).str("").str("set(integer not null)").i16(0).i16(0).raw(padded).bytes();
    const std::string recordForm = Request().i16(19).str("").str("").i16(0).i16(0).i16(0).raw(padded).bytes();
    EXPECT_EQ(insertWith("insert into w (k, s) values (1, ?)", hostForm), "15");
    EXPECT_EQ(insertWith("insert into w (k, s) values (2, ?)", recordForm), "15");
    // A program's collection host variable marks its type word with 0x8000.
    const std::string markedForm = Request().i16(0x802C).str("").str("set(integer not null)").i16(0).i16(0).raw(padded).bytes();
    EXPECT_EQ(insertWith("insert into w (k, s) values (4, ?)", markedForm), "15");
    // Sent back with the column's description (its element NOT NULL), handle 0, flags 0 and the same data.
    CollType column;
    ASSERT_TRUE(collTypeOfDeclaration("set(integer not null)", column));
    std::string expected;
    ASSERT_EQ(collStoredForm(column, &setOfInts_.data, expected), 0);
    ASSERT_EQ(expected.substr(expected.size() - 20), std::string("\0\0\0\0\0\0\0\x08\0\0\0\0", 12) + setOfInts_.data);
    for (int k : {1, 2, 4}) {
        DescribeItem d;
        const std::string row = selectRow("select s from w where k = " + std::to_string(k), &d);
        EXPECT_EQ(row, withLength(expected)) << k;
        ASSERT_EQ(d.columns.size(), 1u);
        EXPECT_EQ(d.columns[0].typeWord, SQLT_SET);
        EXPECT_EQ(d.columns[0].typeName, "set(integer not null)");
    }
    // The NULL value: -1 and 0 after the names; it comes back in the NULL form.
    EXPECT_EQ(insertWith("insert into w (k, s) values (3, ?)", Request().i16(44).str("").str("").i16(-1).i16(0).bytes()), "15");
    const std::string nullRow = selectRow("select s from w where k = 3");
    ASSERT_EQ(nullRow.size(), 4u + 26 + 84 + 12);
    EXPECT_NE(static_cast<uint32_t>(ldlong(nullRow.data() + nullRow.size() - 4)) & 0x80000000u, 0u); // the flags
}

TEST_F(CollectionWireTest, LiteralRowsAndBooleansTravelInTheirForms)
{
    run("insert into w (k, r, f) values (1, ROW(5, 'ab'), 't')");
    const Type rowType{SQLT_ROW, {Type{}, Type{SQLT_VARCHAR, {}}}};
    const Built row = buildValue(rowType, collmodel::Value{false, 0, {}, {{false, 5, {}, {}}, {false, 0, "ab", {}}}});
    // The model's VARCHAR is of length 20: the stored forms differ in that length word only, the data not.
    DescribeItem d;
    const std::string tuple = selectRow("select r, f from w", &d);
    ASSERT_GE(tuple.size(), 4u);
    const size_t first = 4 + static_cast<size_t>(ldlong(tuple.data()));
    ASSERT_EQ(tuple.size(), first + 6);
    EXPECT_EQ(tuple.substr(first - row.data.size(), row.data.size()), row.data);
    EXPECT_EQ(tuple.substr(first), std::string("\x00\x00\x00\x00\x01\x01", 6)); // BOOLEAN: flag, length 1, 1
    EXPECT_EQ(d.columns[0].typeName, "row(a integer, b varchar(5))");
    EXPECT_EQ(d.columns[1].typeWord, SQLT_BOOLEAN);
    // A boolean host variable's value: the type word 45, 32-bit length 1, the byte, a pad.
    EXPECT_EQ(insertWith("insert into w (k, f) values (2, ?)", Request().i16(45).str("").str("").i16(0).i16(0).i32(1).raw(std::string("\0\0", 2)).bytes()), "15");
    EXPECT_EQ(selectRow("select f from w where k = 2"), std::string("\x00\x00\x00\x00\x01\x00", 6));
}

TEST_F(CollectionWireTest, NamedRowsCastsAndLiteralsAreDescribedWithTheLibrarysTypeText)
{
    run("create row type pt (a integer, b varchar(5) not null)");
    run("create table n (k integer, p pt)");
    run("insert into n values (1, ROW(2, 'xy'))");
    const struct {
        const char *select;
        int16_t code;
        const char *typeName;
    } cases[] = {
        {"select p from n", SQLT_ROW, "row(a integer, b varchar(5) not null)"},
        {"select SET{1, 2}::list(smallint) from n", SQLT_LIST, "list(smallint)"},
        {"select ROW(1, 'abc') from n", SQLT_ROW, "row(field1 integer, field2 varchar(3))"},
        {"select 'MULTISET{1}'::multiset(pt not null) from n", -1, nullptr}, // no cast from text of an integer to a row
    };
    for (const auto &c : cases) {
        if (c.typeName == nullptr) {
            Reply r(exchange(Request().command(c.select).i16(22).i16(16).i16(11).eot()));
            EXPECT_EQ(r.code(), 13) << c.select;
            continue;
        }
        DescribeItem d;
        const std::string row = selectRow(c.select, &d);
        ASSERT_EQ(d.columns.size(), 1u) << c.select;
        EXPECT_EQ(d.columns[0].typeWord, c.code) << c.select;
        EXPECT_EQ(d.columns[0].typeName, c.typeName) << c.select;
        EXPECT_GT(row.size(), 4u) << c.select;
    }
}

TEST_F(CollectionWireTest, UexecuteRunsTheStatementWithValuesForTheListedColumns)
{
    const std::string value = Request().i16(2).i16(0).i16(0x0A00).i32(9).bytes();
    // ULIST names the input's column: the statement runs with UEXECUTE's values.
    Reply ok(exchange(Request().prepare("insert into w (k) values (?)", 1).i16(32).i16(1).str("K").i16(0)
                          .i16(33).i16(1).i16(1).raw(value).eot()));
    EXPECT_EQ(ok.code(), 15) << errorOf(ok.bytes());
    EXPECT_EQ(selectRow("select k from w"), Request().i32(9).bytes());
    // A name that is not the input's column runs nothing.
    Reply refused(exchange(Request().prepare("insert into w (k) values (?)", 1).i16(32).i16(1).str("f").i16(0)
                               .i16(33).i16(1).i16(1).raw(value).eot()));
    ASSERT_EQ(refused.code(), 13);
    EXPECT_EQ(refused.err().code, -217);
    EXPECT_EQ(selectRow("select count(*) from w"), Request().i32(1).bytes());
}

} // namespace
} // namespace tsn::engine::testing
