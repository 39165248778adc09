// Tests of collection and row values in SQL beyond the values INSERT and UPDATE write: whole values
// compared with = and <> and the IN test (the collection library's equality, not the stored bytes),
// literals in WHERE and select lists, casts with ::, and named row types.
#include <string>
#include <vector>

#include "datetime.h"
#include "engine/extendedtypes/collsql.h"
#include "engine/extendedtypes/colltype.h"
#include "engine/extendedtypes/collvalue.h"
#include "engine/engine_fixture.h"

namespace tsn::engine::testing {
namespace {

class CollectionSqlTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        run("create database collsql");
        run("create table c (k integer, s set(integer not null), m multiset(integer not null), "
            "l list(varchar(10) not null), r row(a integer, b char(5)), d decimal(6,2))");
        // Rows 1 and 2 hold equal SETs and ROWs whose stored bytes differ (another order, CHAR blanks).
        run("insert into c values (1, SET{1, 2, 3}, MULTISET{1, 1, 2}, LIST{'x', 'y'}, ROW(1, 'a'), 1.5)");
        run("insert into c values (2, SET{3, 2, 1}, MULTISET{1, 2, 2}, LIST{'y', 'x'}, ROW(1, 'a   '), 2)");
        run("insert into c values (3, SET{}, MULTISET{}, LIST{}, ROW(NULL, 'b'), NULL)");
        run("insert into c values (4, NULL, NULL, NULL, NULL, 3)");
    }

    // The keys of the rows of c that a condition selects, in order ("1,2").
    std::string keysWhere(const std::string &condition)
    {
        std::string keys;
        for (const auto &row : query("select k from c where " + condition + " order by k"))
            keys.append(keys.empty() ? "" : ",").append(std::to_string(row[0].integer));
        return keys;
    }

    // The one column of a one-row select: its value and its described type.
    ColumnInfo describedValue(const std::string &select, Value &value)
    {
        int id = -1;
        Status s = session_->prepare(select, id);
        EXPECT_EQ(s.code, 0) << select << " (" << s.param << ")";
        if (!s.ok())
            return {};
        const ColumnInfo column = session_->statement(id)->columns().at(0);
        session_->release(id);
        auto rows = query(select);
        EXPECT_EQ(rows.size(), 1u) << select;
        value = rows.empty() ? Value::null() : rows[0][0];
        return column;
    }

    // The data a literal has in a type given by its declaration.
    static std::string dataOf(const std::string &declaration, const std::string &literal)
    {
        CollType type;
        std::string data;
        if (!collTypeOfDeclaration(declaration, type)) {
            ADD_FAILURE() << declaration;
            return data;
        }
        EXPECT_EQ(collDataOfText(literal, type, data), 0) << literal;
        return data;
    }
};

TEST_F(CollectionSqlTest, WholeValuesCompareAsTheLibraryComparesThem)
{
    const struct {
        const char *condition;
        const char *keys;
    } cases[] = {
        {"s = SET{1, 2, 3}", "1,2"},          // a SET ignores order
        {"s = SET{3, 1, 2}", "1,2"},
        {"SET{2, 3, 1} = s", "1,2"},          // the literal on the left
        {"s <> SET{1, 2, 3}", "3"},           // NULL is neither equal nor unequal
        {"s != SET{1, 2}", "1,2,3"},
        {"s = 'SET{2, 3, 1}'", "1,2"},        // the quoted form
        {"s = SET{}", "3"},
        {"m = MULTISET{2, 1, 1}", "1"},       // a MULTISET counts each element
        {"m = MULTISET{1, 2, 2}", "2"},
        {"l = LIST{'x', 'y'}", "1"},          // a LIST keeps its order
        {"r = ROW(1, 'a')", "1,2"},           // CHAR ignores trailing blanks
        {"r = ROW(NULL, 'b')", ""},           // a NULL field is never equal
        {"s = s", "1,2,3"},
        {"k = 1 and m <> m", ""},
        {"(s = SET{1, 2, 3}) and k > 1", "2"},
        // LVARCHAR and BOOLEAN elements compare by their values.
        {"LIST{'a'}::list(lvarchar not null) = LIST{'a'}::list(lvarchar not null)", "1,2,3,4"},
        {"LIST{'a'}::list(lvarchar not null) = LIST{'b'}::list(lvarchar not null)", ""},
        {"SET{'t'}::set(boolean not null) <> SET{'t'}::set(boolean not null)", ""},
        {"SET{'t'}::set(boolean not null) = SET{'f'}::set(boolean not null)", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keysWhere(c.condition), c.keys) << c.condition;
}

TEST_F(CollectionSqlTest, InTestsFindElementsOfCollections)
{
    const struct {
        const char *condition;
        const char *keys;
    } cases[] = {
        {"2 IN s", "1,2"},
        {"5 IN s", ""},
        {"2 NOT IN s", "3"},                  // a NULL collection gives no answer
        {"k IN SET{1, 4}", "1,4"},            // a literal on the right
        {"k NOT IN LIST{1, 2}", "3,4"},
        {"'x' IN l", "1,2"},
        {"'xy' IN l", ""},
        {"d IN SET{1.5, 3}", "1,4"},          // a DECIMAL column's stored form against DECIMAL elements
        {"d IN SET{1.50, 2.00}", "1,2"},
        {"1 IN m AND 2 IN m", "1,2"},
        {"k IN 'LIST{3}'", "3"},
        {"3 IN SET{1, 2, 3}", "1,2,3,4"},
        {"SET{1, 2} IN LIST{SET{2, 1}, SET{5}}", "1,2,3,4"}, // nested values compared whole
        {"SET{1} IN LIST{SET{1, 2}}", ""},
        {"'a' IN LIST{'a'}::list(lvarchar)", "1,2,3,4"}, // found among LVARCHAR elements by value
        {"'b' IN LIST{'a'}::list(lvarchar)", ""},
        {"r IN LIST{ROW(1, 'a'), ROW(2, 'b')}", "1,2"}, // nested literal elements take the probe's type
        {"r NOT IN SET{ROW(1, 'a')}", "3"},
        // Collection columns of a subquery's own tables.
        {"k IN (SELECT c2.k FROM c c2 WHERE 2 IN c2.s AND c2.k > 1)", "2"},
        {"EXISTS (SELECT 1 FROM c c2 WHERE c2.k = c.k + 2 AND c2.s = SET{})", "1"},
        // The probe is the whole expression before IN: arithmetic and signs bind tighter than IN.
        {"k + 1 IN SET{2}", "1"},
        {"-1 IN SET{-1}", "1,2,3,4"},
        {"- k IN SET{-2, -3}", "2,3"},
        {"k * 2 - 1 IN LIST{3, 7}", "2,4"},
        {"(k) + 1 NOT IN SET{2}", "2,3,4"},
        {"abs(k - 3) + 0 IN SET{0}", "3"},
        {"k || 'x' IN SET{'1x', '4x'}", "1,4"},
        {"k::char(1) || 'a' IN SET{'2a'}", "2"},
        {"CASE WHEN k > 2 THEN 0 ELSE k END + 1 IN SET{2, 3}", "1,2"},
        {"k > 1 AND k + 1 IN SET{4, 5}", "3,4"},
        {"NOT k + 1 IN SET{2}", "2,3,4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keysWhere(c.condition), c.keys) << c.condition;
}

TEST_F(CollectionSqlTest, InputMarkersTakeTheTypeOfWhatTheyAreComparedWith)
{
    Value probe = Value::ofBytes(dataOf("set(integer not null)", "SET{3, 1, 2}"));
    auto rows = query("select k from c where s = ? order by k", {probe});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].integer, 1);
    EXPECT_EQ(rows[1][0].integer, 2);
    rows = query("select k from c where ? IN s order by k", {Value::ofInteger(3)});
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(CollectionSqlTest, LiteralsAndCastsAreValuesOfTheirTypes)
{
    const struct {
        const char *expression;
        const char *declaration; // the described type's declaration (coltypes.h)
        const char *literal;     // the value, as a literal of that type
    } cases[] = {
        {"SET{1, 2}", "set(integer not null)", "SET{1, 2}"},
        {"LIST{1, 2.5}", "list(decimal_text(32,255) not null)", "LIST{1, 2.5}"},
        {"MULTISET{'a', 'bcd', NULL}", "multiset(varchar(3,0))", "MULTISET{'a', 'bcd', NULL}"},
        {"ROW(1, 'ab')", "row(field1 integer, field2 varchar(2,0))", "ROW(1, 'ab')"},
        {"LIST{SET{1}, SET{2, 3}}", "list(set(integer not null) not null)", "LIST{SET{1}, SET{2, 3}}"},
        {"'SET{1, 2}'::SET(INT NOT NULL)", "set(integer not null)", "SET{1, 2}"},
        {"SET{3, 1}::list(smallint)", "list(smallint)", "LIST{3, 1}"},
        {"LIST{1, 1, 2}::set(integer not null)", "set(integer not null)", "SET{1, 2}"},
        {"ROW(1, 'ab')::row(x decimal(5,2), y char(3))", "row(x decimal_text(5,2), y char(3))", "ROW(1, 'ab')"},
        {"s::multiset(int8 not null)", "multiset(int8 not null)", "MULTISET{1, 2, 3}"},
        {"'LIST{7}'::list(integer)::set(integer)", "set(integer)", "SET{7}"},
        {"s::list(integer not null) ls", "list(integer not null)", "LIST{1, 2, 3}"}, // named items
        {"SET{1, 2} AS lit", "set(integer not null)", "SET{1, 2}"},
    };
    for (const auto &c : cases) {
        Value value;
        const ColumnInfo column = describedValue(std::string("select ") + c.expression + " from c where k = 1", value);
        EXPECT_EQ(column.type.extended, c.declaration) << c.expression;
        EXPECT_EQ(value.kind, ValueKind::Bytes) << c.expression;
        EXPECT_EQ(value.text, dataOf(c.declaration, c.literal)) << c.expression;
    }
}

TEST_F(CollectionSqlTest, CastsToBuiltInTypes)
{
    const struct {
        const char *expression;
        int16_t code;
        Value value;
    } cases[] = {
        {"k::char(3)", SQLT_CHAR, Value::ofText("1  ")},
        {"'42'::integer", SQLT_INTEGER, Value::ofInteger(42)},
        {"-5::smallint", SQLT_SMALLINT, Value::ofInteger(-5)},
        {"k::decimal(5,2)", SQLT_DECIMAL, Value::ofDecimal("1.00")},
        {"d::varchar(10)", SQLT_VARCHAR, Value::ofText("1.50")},
        {"'t'::boolean", SQLT_BOOLEAN, Value::ofInteger(1)},
        {"(k + 1)::float", SQLT_FLOAT, Value::ofDouble(2)},
        {"k::int8::char(2)", SQLT_CHAR, Value::ofText("1 ")},
        // CAST(... AS ...) is the same cast: a stored value's order key never shows.
        {"cast(d as varchar(10))", SQLT_VARCHAR, Value::ofText("1.50")},
        {"CAST(cast(d AS integer) As char(2))", SQLT_CHAR, Value::ofText("1 ")},
        {"cast((k + 1) * 2 as decimal(5,1))", SQLT_DECIMAL, Value::ofDecimal("4.0")},
    };
    for (const auto &c : cases) {
        Value value;
        const ColumnInfo column = describedValue(std::string("select ") + c.expression + " from c where k = 1", value);
        EXPECT_EQ(column.type.code, c.code) << c.expression;
        EXPECT_EQ(value, c.value) << c.expression;
    }
    EXPECT_EQ(keysWhere("k::char(1) = '2'"), "2");
    // IN tests and comparisons in the select list are numbers.
    Value value;
    EXPECT_EQ(describedValue("select 2 IN s from c where k = 1", value).type.code, SQLT_INTEGER);
    EXPECT_EQ(value, Value::ofInteger(1));
    EXPECT_EQ(describedValue("select s <> SET{3, 2, 1} from c where k = 2", value).type.code, SQLT_INTEGER);
    EXPECT_EQ(value, Value::ofInteger(0));
    EXPECT_EQ(keysWhere("d::integer = k"), "1,2"); // 1.5 cut to 1
    // A name after a test or a comparison ending in a literal's "}" is the item's name.
    const struct {
        const char *select;
        const char *name;
    } named[] = {
        {"select 2 IN SET{2} found from c where k = 1", "found"},
        {"select s = SET{1, 2, 3} same from c where k = 1", "same"},
        {"select all s <> SET{1} AS differs from c where k = 1", "differs"},
    };
    for (const auto &n : named) {
        const ColumnInfo column = describedValue(n.select, value);
        EXPECT_EQ(column.name, n.name) << n.select;
        EXPECT_EQ(column.type.code, SQLT_INTEGER) << n.select;
        EXPECT_EQ(value, Value::ofInteger(1)) << n.select;
    }
}

// A qualifier's last word belongs to the cast's type, not to an alias; a name after it is the alias.
TEST_F(CollectionSqlTest, CastsToDatetimeAndIntervalKeepTheirQualifierWords)
{
    const struct {
        const char *expression;
        int16_t code;
        int32_t qualifier;
        const char *name;
    } cases[] = {
        {"null::datetime year to second", SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_SECOND), "(expression)"},
        {"null::interval day(3) to second", SQLT_INTERVAL, TU_IENCODE(3, TU_DAY, TU_SECOND), "(expression)"},
        {"null::datetime hour to fraction(3)", SQLT_DATETIME, TU_DTENCODE(TU_HOUR, TU_F3), "(expression)"},
        {"null::interval year to month as span", SQLT_INTERVAL, TU_IENCODE(4, TU_YEAR, TU_MONTH), "span"},
        {"null::datetime year to day stamp", SQLT_DATETIME, TU_DTENCODE(TU_YEAR, TU_DAY), "stamp"},
    };
    for (const auto &c : cases) {
        Value value;
        const ColumnInfo column = describedValue(std::string("select ") + c.expression + " from c where k = 1", value);
        EXPECT_EQ(column.type.code, c.code) << c.expression;
        EXPECT_EQ(column.type.length, c.qualifier) << c.expression;
        EXPECT_EQ(column.name, c.name) << c.expression;
        EXPECT_EQ(value.kind, ValueKind::Null) << c.expression;
    }
}

TEST_F(CollectionSqlTest, CastsAndComparisonsThatCannotBeMadeAreRefused)
{
    const struct {
        const char *statement;
        int error;
    } cases[] = {
        {"select 'abc'::integer from c", -1213},              // a literal that does not convert
        {"select 'SET{1, x}'::set(integer) from c", -1213},
        {"select 'SET{1}'::set(integer not null) from c where k = 'x'::date", -1218},
        {"select s::integer from c", -9634},                  // no cast between these types
        {"select k::set(integer) from c", -9634},
        {"select s::row(a integer) from c", -9634},
        {"select 5::set(integer) from c", -9634},
        {"select SET{1}::integer from c", -9634},
        {"select k::nosuchtype from c", -201},
        {"select k:: from c", -201},
        {"select k from c where s = LIST{1}", -1818},        // a literal of another kind
        {"select k from c where s = 'SET{1, 2'", -201},
        {"select k from c where s = l", -9602},               // values of types that do not compare
        {"select k from c where 1 IN r", -9602},
        {"select k from c where r IN LIST{ROW(1, 'a', 2)}", -1818},
        {"select k from c where 5 IN k", -9602},
        {"select k from c where s = 5", -9634},
        {"select SET{1, LIST{2}} from c", -1818},
        {"select SET{1 from c", -201},
        // A side whose extent cannot be told, rather than a guess that selects other rows.
        {"select k from c where 'a' LIKE k IN SET{1}", -201},
        {"select k from c where k IN SET{1} + 1", -201},
        {"select k from c where s = SET{1} || 'x'", -201},
        {"select k from c where k + s = SET{1}", -9602},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.statement), c.error) << c.statement;
    // A value that does not convert fails when its row is read.
    run("create table t (v varchar(10))");
    run("insert into t values ('12')");
    run("insert into t values ('twelve')");
    EXPECT_EQ(errorOf("update t set v = 'x' where v::integer = 12"), -1213);
}

// n copies of text.
std::string repeated(const std::string &text, size_t n)
{
    std::string out;
    out.reserve(text.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += text;
    return out;
}

TEST_F(CollectionSqlTest, VeryLargeStatementsAreReadOrRefusedWithoutHanging)
{
    std::string elements;
    for (int i = 0; i < 10000; ++i)
        elements += (i == 0 ? "" : ", ") + std::to_string(i * 2);
    EXPECT_EQ(keysWhere("k IN SET{" + elements + "}"), "2,4");
    EXPECT_EQ(keysWhere("k NOT IN 'SET{" + elements + "}'"), "1,3");
    EXPECT_EQ(keysWhere("k IN LIST{" + elements + "}"), "2,4");
    EXPECT_EQ(keysWhere("k IN SET{1, 1, 3, 3}"), "1,3"); // equal elements read as one would
    EXPECT_EQ(keysWhere(std::string("k") + repeated("::integer", 16) + " = 2"), "2");

    const struct {
        std::string statement;
        int error;
    } refusals[] = {
        {"select " + repeated("LIST{", 20000) + "1" + repeated("}", 20000) + " from c", -201},
        {"select " + repeated("ROW(", 20000) + "1" + repeated(")", 20000) + " from c", -201},
        {"select k" + repeated("::integer", 50000) + " from c", -201},
        {"select k" + repeated("::integer", 17) + " from c", -201},
        {"select 'x'::" + repeated("list(", 20000) + "integer not null" + repeated(") not null", 19999) + ") from c", -201},
        {"create table d (x " + repeated("list(", 20000) + "integer not null" + repeated(") not null", 19999) + "))", -201},
    };
    for (const auto &r : refusals)
        EXPECT_EQ(errorOf(r.statement), r.error) << r.statement.substr(0, 40);
}

TEST_F(CollectionSqlTest, WrittenValuesMayBeCastsAndComparedCollectionsMayBeUpdated)
{
    run("insert into c (k, s, l) values (5, 'SET{9, 8}'::set(integer not null), LIST{'a'}::list(varchar(10) not null))");
    EXPECT_EQ(keysWhere("s = SET{8, 9} and l = LIST{'a'}"), "5");
    // SET's "=" assigns; WHERE's compares.
    run("update c set s = SET{4}, l = LIST{'z'} where s = SET{9, 8}");
    EXPECT_EQ(keysWhere("s = SET{4}"), "5");
    run("delete from c where 4 IN s");
    EXPECT_EQ(keysWhere("k = 5"), "");
    // Values of other collection types are converted to the column's type, or refused.
    run("update c set s = m where k = 1");
    EXPECT_EQ(keysWhere("k = 1 and s = SET{1, 2}"), "1"); // the MULTISET's second 1 is dropped
    run("insert into c (k, s) values (6, LIST{5, 5}::list(integer))");
    EXPECT_EQ(keysWhere("s = SET{5}"), "6");
    // A SET of BOOLEAN or LVARCHAR elements drops duplicates as any other SET does.
    run("create table xs (b set(boolean not null), v set(lvarchar not null))");
    run("insert into xs values (SET{'t', 't', 'f', 'f'}, SET{'x', 'x', 'y'})");
    // Equal SETs hold the same number of elements: two each, not four and three.
    EXPECT_EQ(query("select 1 from xs where b = SET{'f', 't'}::set(boolean not null)").size(), 1u);
    EXPECT_EQ(query("select 1 from xs where v = SET{'y', 'x'}::set(lvarchar not null)").size(), 1u);
    // An INSERT's SELECT and a UNION's later branch test the collections of their own tables.
    run("create table e (x integer)");
    run("insert into e select k from c where 2 IN s");
    const auto united = query("select x from e where x > 1 union select k from c where s = SET{} order by 1");
    ASSERT_EQ(united.size(), 2u);
    EXPECT_EQ(united[0][0], Value::ofInteger(2));
    EXPECT_EQ(united[1][0], Value::ofInteger(3));
    EXPECT_EQ(errorOf("update c set s = r where k = 1"), -9634);
    EXPECT_EQ(errorOf("update c set s = l::set(varchar(10) not null) where k = 1"), -1213);
    EXPECT_EQ(keysWhere("s = SET{1, 2}"), "1");
}

TEST_F(CollectionSqlTest, NamedRowTypesAreColumnsFieldsAndCastTargets)
{
    run("create row type person_t (name varchar(20), age integer not null)");
    run("create row type team_t (lead person_t, members list(person_t not null))");
    run("create table p (k integer, who person_t, team team_t)");
    run("insert into p values (1, ROW('ann', 30), ROW(ROW('bob', 40), LIST{ROW('cy', 5), ROW('di', 6)}))");
    run("insert into p values (2, ROW('eve', 31), NULL)");
    int id = -1;
    ASSERT_EQ(session_->prepare("select who, team from p", id).code, 0);
    const std::vector<ColumnInfo> columns = session_->statement(id)->columns();
    session_->release(id);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].type.code, SQLT_ROW);
    EXPECT_EQ(columns[0].type.extended, "row person_t(name varchar(20,0), age integer not null)");
    CollType team;
    ASSERT_TRUE(collTypeOf(columns[1].type, team));
    EXPECT_EQ(team.rowName, "team_t");
    EXPECT_EQ(team.members[0].rowName, "person_t");
    EXPECT_EQ(collTypeText(team), "row(lead row(name varchar(20), age integer not null), "
                                  "members list(row(name varchar(20), age integer not null) not null))");

    auto keys = [&](const std::string &condition) {
        std::string out;
        for (const auto &row : query("select k from p where " + condition + " order by k"))
            out.append(out.empty() ? "" : ",").append(std::to_string(row[0].integer));
        return out;
    };
    EXPECT_EQ(keys("who = ROW('ann', 30)"), "1");
    EXPECT_EQ(keys("who = ROW('eve', 31)::person_t"), "2");
    EXPECT_EQ(keys("ROW('di', 6) IN LIST{ROW('cy', 5), ROW('di', 6)}::list(person_t not null)"), "1,2");
    EXPECT_EQ(keys("team = ROW(ROW('bob', 40), LIST{ROW('cy', 5), ROW('di', 6)})"), "1");
    EXPECT_EQ(errorOf("insert into p (k, who) values (3, ROW('fay', NULL))"), -1225);

    const struct {
        const char *statement;
        int error;
    } refusals[] = {
        {"create row type person_t (x integer)", -9629},
        {"create row type integer (x integer)", -201},
        {"create row type broken (x nosuchtype)", -201},
        {"drop row type nosuch", -9628},
        {"drop row type person_t", -9630}, // used by p and by team_t
        {"drop row type team_t", -9630},
    };
    for (const auto &r : refusals)
        EXPECT_EQ(errorOf(r.statement), r.error) << r.statement;
    run("drop table p");
    run("drop row type team_t");
    run("drop row type person_t restrict");
    EXPECT_EQ(errorOf("create table q (who person_t)"), -201);
}

TEST_F(CollectionSqlTest, RowTypesInUseByViewsAreKept)
{
    run("create row type pair_t (a integer, b integer)");
    const struct {
        const char *use;  // a statement that makes the type in use
        const char *undo; // the statement that ends the use
    } uses[] = {
        {"create view v1 as select ROW(1, 2)::pair_t p from c", "drop view v1"},
        {"create view v2 as select k from c where ROW(1, 2)::pair_t = ROW(1, 2)", "drop view v2"},
    };
    for (const auto &u : uses) {
        run(u.use);
        EXPECT_EQ(errorOf("drop row type pair_t"), -9630) << u.use;
        run(u.undo);
    }
    // A view's collection forms run as a query's do.
    run("create view v3 as select k, ROW(1, 2)::pair_t kp from c where 2 IN s and s <> SET{3, 2, 1}");
    EXPECT_EQ(errorOf("drop row type pair_t"), -9630);
    const auto rows = query("select k, kp from v3 order by k");
    ASSERT_EQ(rows.size(), 0u);
    run("insert into c values (5, SET{2}, NULL, NULL, NULL, NULL)");
    const auto added = query("select k, kp from v3 order by k");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0][1].text, dataOf("row(a integer, b integer)", "ROW(1, 2)"));
    run("drop view v3");
    // A view's items may be named comparisons of whole values.
    run("create view v4 as select k, s = SET{3, 2, 1} same, 2 IN s has2 from c");
    const auto same = query("select k from v4 where same = 1 and has2 = 1 order by k");
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[1][0], Value::ofInteger(2));
    run("drop view v4");
    run("create row type pair_u (a integer, b integer)"); // a name that begins like the other
    run("create table t (x pair_u)");
    run("drop row type pair_t");
}

} // namespace
} // namespace tsn::engine::testing
