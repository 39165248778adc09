// Prepared statements on the engine through ITStatement: parameters of every scalar type set as value
// objects and read back, collection and row parameters, NULL parameters, what a run reports (rows
// changed, SERIAL8 value), one statement run many times, the placeholder count and parameter checks, the
// connection lent elsewhere or closed, and the handle's drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/support/inprocess_runtime.h"
#include "engine_database.h"
#include "engine_text.h"
#include "it.h"

namespace {

using objiftest::setParamText;
using objiftest::text;
using objiftest::columnText;
using objiftest::Heard;
using objiftest::heardBy;

ITCallbackResult statementHeard(const ITErrorManager &owner, void *user, long) { return heardBy("statement", owner, user); }
ITCallbackResult connectionHeard(const ITErrorManager &owner, void *user, long) { return heardBy("connection", owner, user); }

class Statements : public e2e::InProcessSuite<Statements> {
public:
    static void prepare()
    {
        setupError_ = objiftest::makeDatabase(
            "st_shop", {"create table every (id integer, c char(6), v varchar(20), lv lvarchar, si smallint, i integer, "
                        "i8 int8, f float, sf smallfloat, d decimal(8,3), m money(10,2), dt date, "
                        "ts datetime year to second, iv interval day to minute, b boolean)",
                        "create table serials (s serial8, t varchar(10))", "create table many (n integer, t varchar(12))",
                        "create table nums (n integer)", "insert into nums values (1)", "insert into nums values (2)",
                        "insert into nums values (3)"});
    }

protected:
    static ITDBInfo info() { return objiftest::databaseInfo("st_shop"); }
};

// Each column of `every` with a value of its type as text, and the text it reads back as. The parameter
// is of the column's type, except that a DATETIME or INTERVAL, which the server does not describe by its
// name with a qualifier, takes its value as text (typed null here).
struct TypedValue {
    const char *type;
    const char *paramType;
    const char *given;
    const char *readBack;
};
const TypedValue kEveryType[] = {
    {"char", "char", "ab", "ab    "},
    {"varchar", "varchar", "a longer text", "a longer text"},
    {"lvarchar", "lvarchar", "lv text", "lv text"},
    {"smallint", "smallint", "-1234", "-1234"},
    {"integer", "integer", "2000000000", "2000000000"},
    {"int8", "int8", "-9000000000000", "-9000000000000"},
    {"float", "float", "2.5", "2.5"},
    {"smallfloat", "smallfloat", "0.75", "0.75"},
    {"decimal", "decimal", "12345.678", "12345.678"},
    {"money", "money", "12.34", "$12.34"},
    {"date", "date", "03/15/2024", "03/15/2024"},
    {"datetime year to second", nullptr, "2024-03-15 10:20:30", "2024-03-15 10:20:30"},
    {"interval day to minute", nullptr, "5 06:07", "  5 06:07"},
    {"boolean", "boolean", "t", "t"},
};
constexpr int kEveryCount = sizeof kEveryType / sizeof kEveryType[0];

TEST_F(Statements, ParametersOfEveryScalarTypeAreTypedFromTheInsertAndReadBack)
{
    ITConnection conn(info());
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into every values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), 1);
    EXPECT_EQ(s.NumParams(), kEveryCount + 1);
    EXPECT_EQ(text(s.Command()), "insert");
    ASSERT_EQ(setParamText(s, 0, "1"), 1);
    for (int i = 0; i < kEveryCount; ++i) {
        ITValue *p = s.Param(i + 1);
        ASSERT_NE(p, nullptr);
        if (kEveryType[i].paramType != nullptr) {
            EXPECT_EQ(text(p->TypeOf().Name()), kEveryType[i].paramType);
        }
        EXPECT_EQ(p->IsNull(), 1) << "a parameter starts NULL";
        EXPECT_EQ(p->FromPrintable(kEveryType[i].given), 1) << kEveryType[i].type;
        p->Release();
    }
    ASSERT_EQ(s.Exec(), 1);
    EXPECT_EQ(s.RowCount(), 1);

    // The same statement with every value NULL.
    ASSERT_EQ(setParamText(s, 0, "2"), 1);
    for (int i = 1; i <= kEveryCount; ++i)
        ASSERT_EQ(setParamText(s, i, nullptr), 1);
    ASSERT_EQ(s.Exec(), 1);

    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select * from every where id = 1");
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < kEveryCount; ++i)
        EXPECT_EQ(columnText(row, i + 1), kEveryType[i].readBack) << kEveryType[i].type;
    row->Release();
    row = q.ExecOneRow("select * from every where id = 2");
    ASSERT_NE(row, nullptr);
    for (int i = 1; i <= kEveryCount; ++i) {
        ITValue *v = row->Column(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->IsNull(), 1) << kEveryType[i - 1].type;
        v->Release();
    }
    row->Release();
}

TEST_F(Statements, ValueObjectsOfTheirOwnAreSetAsParameters)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into many values (?, ?)"), 1);
    // Values from a row of another query, whose types are those of the columns.
    ITRow *source = q.ExecOneRow("select 77, 'from a row' from nums where n = 1");
    ASSERT_NE(source, nullptr);
    for (int i = 0; i < 2; ++i) {
        ITValue *v = source->Column(i);
        ITDatum *d = nullptr;
        ASSERT_EQ(v->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)), 1);
        EXPECT_EQ(s.SetParam(i, d), 1);
        d->Release();
        v->Release();
    }
    source->Release();
    ASSERT_EQ(s.Exec(), 1);
    ITRow *row = q.ExecOneRow("select t from many where n = 77");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "from a row");
    row->Release();
}

// SET, MULTISET and LIST values and a ROW value go to the engine as parameters: set from text under the
// types the program names, or taken from a row another query read, or NULL, and read back by a query.
TEST_F(Statements, CollectionAndRowValuesAreParametersOfTheirColumns)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table holders (n integer, s set(integer not null), "
                              "m multiset(varchar(10) not null), l list(decimal(8,2) not null), "
                              "p row(a integer, b varchar(10)))"),
              1)
        << text(q.ErrorText());
    const char *insert = "insert into holders values (?, ?, ?, ?, ?)";
    const ITString types[] = {"integer", "set(integer not null)", "multiset(varchar(10) not null)",
                              "list(decimal(8,2) not null)", "row(a integer, b varchar(10))"};
    const char *given[] = {"1", "set{3,1}", "multiset{\"a\",\"a\",\"b\"}", "list{2.5,1.25}", "row(7, 'seven')"};
    ITStatement named(conn);
    ASSERT_EQ(named.Prepare(insert, 5, types), 1) << text(named.ErrorText());
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(setParamText(named, i, given[i]), 1) << given[i];
    ASSERT_EQ(named.Exec(), 1) << text(named.ErrorText());
    EXPECT_EQ(named.RowCount(), 1);

    // Typed from the INSERT's columns; the values a query read from the first row set as parameters.
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare(insert), 1) << text(s.ErrorText());
    ASSERT_EQ(setParamText(s, 0, "2"), 1);
    ITRow *first = q.ExecOneRow("select s, m, l, p from holders where n = 1");
    ASSERT_NE(first, nullptr) << text(q.ErrorText());
    for (int i = 0; i < 4; ++i) {
        ITValue *v = first->Column(i);
        ASSERT_NE(v, nullptr);
        ITDatum *d = nullptr;
        ASSERT_EQ(v->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)), 1);
        EXPECT_EQ(s.SetParam(i + 1, d), 1);
        d->Release();
        v->Release();
    }
    first->Release();
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());

    // And NULLs of each.
    ASSERT_EQ(setParamText(s, 0, "3"), 1);
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(setParamText(s, i, nullptr), 1);
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());

    for (const char *key : {"1", "2"}) {
        SCOPED_TRACE(key);
        ITRow *row = q.ExecOneRow((std::string("select s, m, l, p from holders where n = ") + key).c_str());
        ASSERT_NE(row, nullptr) << text(q.ErrorText());
        EXPECT_EQ(columnText(row, 0), "set{\"3\",\"1\"}");
        EXPECT_EQ(columnText(row, 1), "multiset{\"a\",\"a\",\"b\"}");
        EXPECT_EQ(columnText(row, 2), "list{\"2.5\",\"1.25\"}");
        EXPECT_EQ(columnText(row, 3), "row(\"7\", \"seven\")");
        row->Release();
    }
    ITRow *nulls = q.ExecOneRow("select s, m, l, p from holders where n = 3");
    ASSERT_NE(nulls, nullptr) << text(q.ErrorText());
    for (int i = 0; i < 4; ++i) {
        ITValue *v = nulls->Column(i);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->IsNull(), 1) << i;
        v->Release();
    }
    nulls->Release();
}

// A prepared INSERT's parameters take the whole types of the columns they stand for (length, precision
// and scale), as a query reads those columns; each is set from text, and neither the preparation nor the
// run raises anything.
TEST_F(Statements, AnInsertsParametersAreTypedAsTheirColumns)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table typed (v varchar(12), c char(5), d decimal(6,2), n nchar(3))"), 1)
        << text(q.ErrorText());
    ASSERT_EQ(q.ExecForStatus("insert into typed values (null, null, null, null)"), 1);
    ITRow *columns = q.ExecOneRow("select * from typed");
    ASSERT_NE(columns, nullptr) << text(q.ErrorText());

    ITStatement s(conn);
    s.AddCallback(statementHeard, &heard);
    ASSERT_EQ(s.Prepare("insert into typed values (?, ?, ?, ?)"), 1) << text(s.ErrorText());
    const char *given[] = {"twelve chars", "abc", "12.5", "xy"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(given[i]);
        ITValue *p = s.Param(i);
        ITValue *column = columns->Column(i);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(column, nullptr);
        const ITTypeInfo &want = column->TypeOf();
        const ITTypeInfo &got = p->TypeOf();
        EXPECT_EQ(text(got.Name()), text(want.Name()));
        EXPECT_EQ(got.Size(), want.Size());
        EXPECT_EQ(got.Precision(), want.Precision());
        EXPECT_EQ(got.Scale(), want.Scale());
        EXPECT_EQ(got.CompatibleType(want), 1);
        EXPECT_EQ(p->FromPrintable(given[i]), 1);
        p->Release();
        column->Release();
    }
    columns->Release();
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
    EXPECT_EQ(s.Error(), 0) << text(s.ErrorText());
    EXPECT_EQ(heard.errors, std::vector<std::string>{});
    ITRow *row = q.ExecOneRow("select v, c, d, n from typed where v is not null");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    EXPECT_EQ(columnText(row, 0), "twelve chars");
    EXPECT_EQ(columnText(row, 1), "abc  ");
    EXPECT_EQ(columnText(row, 2), "12.5");
    EXPECT_EQ(columnText(row, 3), "xy ");
    row->Release();
}

// A prepared INSERT's parameters for collection, row and VARCHAR columns are typed with the columns'
// whole types (element and field types, length), so each takes its value from text and stores exactly
// what was given.
TEST_F(Statements, AnInsertsCollectionAndRowParametersAreTypedInFullFromText)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table kinds (v varchar(20), s set(integer not null), "
                              "l list(varchar(10) not null), r row(a integer, b varchar(10)), "
                              "m multiset(decimal(8,2) not null))"),
              1)
        << text(q.ErrorText());
    struct Kind {
        const char *type; // the parameter type's name
        const char *given;
    };
    const Kind kinds[] = {
        {"varchar", "twenty characters ok"},
        {"set(integer not null)", "set{\"3\",\"1\"}"},
        {"list(varchar(10) not null)", "list{\"b\",\"a\",\"b\"}"},
        {"row(a integer, b varchar(10))", "row(\"7\", \"seven\")"},
        {"multiset(decimal(8,2) not null)", "multiset{\"2.5\",\"1.25\"}"},
    };
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into kinds values (?, ?, ?, ?, ?)"), 1) << text(s.ErrorText());
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kinds[i].type);
        ITValue *p = s.Param(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(text(p->TypeOf().Name()), kinds[i].type);
        EXPECT_EQ(p->FromPrintable(kinds[i].given), 1);
        p->Release();
    }
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
    EXPECT_EQ(s.RowCount(), 1);
    ITRow *row = q.ExecOneRow("select v, s, l, r, m from kinds");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(columnText(row, i), kinds[i].given) << kinds[i].type;
    row->Release();
}

// A parameter whose type the server does not know by the name given could be given no value: the run
// fails rather than storing NULL.
TEST_F(Statements, AParameterOfAnUnknownTypeFailsTheRun)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table unknowns (s set(integer not null))"), 1);
    ITStatement s(conn);
    const ITString types[] = {"set"};
    ASSERT_EQ(s.Prepare("insert into unknowns values (?)", 1, types), 1);
    EXPECT_EQ(setParamText(s, 0, "set{1}"), 0);
    EXPECT_EQ(s.Exec(), 0);
    ITRow *row = q.ExecOneRow("select count(*) from unknowns");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "0");
    row->Release();
}

// A SMALLINT parameter holds what two bytes carry, its NULL pattern aside: a wider number is refused with
// the range error, which the connection's callbacks hear, and is not stored as another number.
TEST_F(Statements, ASmallintParameterRefusesANumberBeyondItsRange)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table smalls (k integer, s smallint)"), 1);
    struct Given {
        const char *text;
        int taken;
    };
    const Given given[] = {{"32767", 1}, {"-32767", 1}, {"70000", 0}, {"-32768", 0}, {"-70000", 0}};
    int key = 0;
    for (const Given &g : given) {
        SCOPED_TRACE(g.text);
        heard = Heard{};
        ITStatement s(conn);
        ASSERT_EQ(s.Prepare("insert into smalls values (?, ?)"), 1);
        ASSERT_EQ(setParamText(s, 0, std::to_string(++key).c_str()), 1);
        EXPECT_EQ(setParamText(s, 1, g.text), g.taken);
        if (g.taken == 0) {
            EXPECT_EQ(heard.errors, std::vector<std::string>{"The value does not fit in a SMALLINT."});
            continue;
        }
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        ITRow *row = q.ExecOneRow(("select s from smalls where k = " + std::to_string(key)).c_str());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(columnText(row, 0), g.text);
        row->Release();
    }
    ITConversions *c = nullptr;
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into smalls values (?, ?)"), 1);
    ITValue *p = s.Param(1);
    ASSERT_EQ(p->QueryInterface(ITConversionsIID, reinterpret_cast<void **>(&c)), 1);
    EXPECT_EQ(c->ConvertFrom(70000), 0);
    EXPECT_EQ(c->ConvertFrom(12), 1);
    EXPECT_EQ(text(p->Printable()), "12");
    c->Release();
    p->Release();
}

// A parameter whose text was refused holds nothing the program gave: the refusal reaches the connection's
// callbacks, the run fails and stores nothing, until a later setting succeeds or the program sets NULL
// itself.
struct RefusedText {
    const char *column;
    const char *given;
    const char *later;
};
const RefusedText kRefusedTexts[] = {
    {"integer", "12abc", "12"},
    {"integer", "2147483648", "-12"},
    {"smallint", "70000", "7"},
    {"int8", "9223372036854775808", "8"},
    {"int8", "-9223372036854775808", "-8"},
    {"decimal(8,3)", "abc", "1.5"},
    {"float", "abc", "2.5"},
    {"date", "02/29/2023", "02/28/2023"},
    {"datetime year to day", "2023-02-29", "2023-02-28"},
    {"interval year to month", "2-12", "2-11"},
    {"set(integer not null)", "set{\"1\", \"x\"}", "set{\"1\"}"},
    {"row(a integer)", "row(\"x\")", "row(\"3\")"},
    {"boolean", "x", "T"},
    {"boolean", "yes", "f"},
    {"boolean", "1", "t"},
};

TEST_F(Statements, AParameterWhoseTextWasRefusedFailsTheRunUntilItIsSetAgain)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    int table = 0;
    for (const RefusedText &c : kRefusedTexts) {
        SCOPED_TRACE(std::string(c.column) + " " + c.given);
        const std::string name = "refused" + std::to_string(++table);
        ASSERT_EQ(q.ExecForStatus(("create table " + name + " (v " + c.column + ")").c_str()), 1) << text(q.ErrorText());
        ITStatement s(conn);
        ASSERT_EQ(s.Prepare(("insert into " + name + " values (?)").c_str()), 1);
        heard = Heard{};
        EXPECT_EQ(setParamText(s, 0, c.given), 0);
        EXPECT_EQ(heard.errors.size(), 1u) << "the refusal is heard once";
        EXPECT_EQ(s.Exec(), 0) << "a refused parameter was sent";
        ITRow *row = q.ExecOneRow(("select v from " + name).c_str());
        EXPECT_EQ(row, nullptr) << "stored: " << columnText(row, 0);
        if (row != nullptr)
            row->Release();

        ASSERT_EQ(setParamText(s, 0, c.later), 1);
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        ASSERT_EQ(setParamText(s, 0, c.given), 0);
        ASSERT_EQ(setParamText(s, 0, nullptr), 1);
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        row = q.ExecOneRow(("select count(*) from " + name + " where v is null").c_str());
        EXPECT_EQ(columnText(row, 0), "1");
        if (row != nullptr)
            row->Release();
    }
}

// The same for a number given as a C++ number that the type cannot hold, and for a cursor opened with
// a refused parameter.
TEST_F(Statements, ARefusedConversionAndARefusedCursorParameterSendNothing)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table converted (v integer)"), 1);
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into converted values (?)"), 1);
    ITValue *p = s.Param(0);
    ITConversions *c = nullptr;
    ASSERT_EQ(p->QueryInterface(ITConversionsIID, reinterpret_cast<void **>(&c)), 1);
    EXPECT_EQ(c->ConvertFrom(5000000000L), 0);
    EXPECT_EQ(heard.errors, std::vector<std::string>{"The value does not fit in an INTEGER."});
    EXPECT_EQ(s.Exec(), 0);
    EXPECT_EQ(c->ConvertFrom(5L), 1);
    EXPECT_EQ(s.Exec(), 1);
    c->Release();
    p->Release();

    ITCursor cursor(conn);
    const ITString integerType[] = {"integer"};
    ASSERT_EQ(cursor.Prepare("select n from nums where n > ?", 1, integerType), 1);
    ITValue *bound = cursor.Param(0);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->FromPrintable("two"), 0);
    bound->Release();
    EXPECT_EQ(cursor.Open(), 0);
}

// An empty text is a value, not NULL: each character column takes it as an empty string (CHAR
// padded), and a comparison with '' finds it.
TEST_F(Statements, AnEmptyTextArrivesAsAnEmptyString)
{
    ITConnection conn(info());
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into every (id, c, v, lv) values (?, ?, ?, ?)"), 1);
    ASSERT_EQ(setParamText(s, 0, "3"), 1);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(setParamText(s, i, ""), 1);
    ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());

    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select c, v, lv, length(v) from every where id = 3 and v = '' and lv = ''");
    ASSERT_NE(row, nullptr) << text(q.ErrorText());
    EXPECT_EQ(columnText(row, 0), "      ");
    EXPECT_EQ(columnText(row, 1), "");
    EXPECT_EQ(columnText(row, 2), "");
    EXPECT_EQ(columnText(row, 3), "0");
    row->Release();
}

TEST_F(Statements, RowCountAndLastSerialTellTheLastRun)
{
    ITConnection conn(info());
    ITStatement s(conn);
    EXPECT_EQ(s.RowCount(), -1);
    EXPECT_EQ(static_cast<long long>(s.LastSerial()), -1);
    ASSERT_EQ(s.Prepare("insert into serials (t) values (?)"), 1);
    ASSERT_EQ(setParamText(s, 0, "first"), 1);
    ASSERT_EQ(s.Exec(), 1);
    EXPECT_EQ(s.RowCount(), 1) << "the first run counts its row too";
    const long long first = s.LastSerial();
    EXPECT_GT(first, 0);
    ASSERT_EQ(s.Exec(), 1);
    EXPECT_EQ(static_cast<long long>(s.LastSerial()), first + 1);
    EXPECT_EQ(s.RowCount(), 1);

    // Not an INSERT: the placeholder takes text, and the run counts the rows it changed.
    ITStatement u(conn);
    ASSERT_EQ(u.Prepare("update serials set t = ? where t = 'first'"), 1);
    ITValue *p = u.Param(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(text(p->TypeOf().Name()), "varchar");
    p->Release();
    ASSERT_EQ(setParamText(u, 0, "second"), 1);
    ASSERT_EQ(u.Exec(), 1);
    EXPECT_EQ(u.RowCount(), 2);
    EXPECT_EQ(text(u.Command()), "update");

    // A failed run keeps what the last good one told; Drop forgets it.
    ASSERT_EQ(u.Prepare("update serials set s = ? where t = 'second'"), 1);
    ASSERT_EQ(setParamText(u, 0, "not a number"), 1);
    EXPECT_EQ(u.Exec(), 0);
    ASSERT_EQ(s.Drop(), 1);
    EXPECT_EQ(s.RowCount(), -1);
    EXPECT_EQ(static_cast<long long>(s.LastSerial()), -1);
    EXPECT_EQ(s.NumParams(), -1);
    EXPECT_EQ(s.QueryText().Data(), nullptr);
}

// Each run of a prepared INSERT, UPDATE or DELETE tells the rows it changed, the first run as the later.
TEST_F(Statements, RowCountTellsTheRowsOfEveryRunFromTheFirst)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table counted (n integer, t varchar(10))"), 1);
    for (const char *n : {"1", "2", "3", "4", "5"})
        ASSERT_EQ(q.ExecForStatus((std::string("insert into counted values (") + n + ", 'x')").c_str()), 1);
    struct Run {
        const char *text;
        const char *param;
        long first;
        long second;
    };
    const Run runs[] = {
        {"update counted set t = ? where n <= 3", "three", 3, 3},
        {"insert into counted select n + 10, ? from counted where n <= 4", "copy", 4, 4},
        {"delete from counted where t = ?", "copy", 8, 0},
        {"insert into counted (n, t) values (?, 'one')", "6", 1, 1},
        {"update counted set t = ? where n > 2", "last", 5, 5},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.text);
        ITStatement s(conn);
        ASSERT_EQ(s.Prepare(r.text), 1) << text(s.ErrorText());
        EXPECT_EQ(s.RowCount(), -1);
        ASSERT_EQ(setParamText(s, 0, r.param), 1);
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        EXPECT_EQ(s.RowCount(), r.first) << "first run";
        ASSERT_EQ(s.Exec(), 1) << text(s.ErrorText());
        EXPECT_EQ(s.RowCount(), r.second) << "second run";
    }
}

// A DATE parameter of a prepared INSERT takes a date written as DBDATE says (unset: month/day/year) and
// stores it; any other text is refused with the runtime's date conversion error, which the connection's
// callbacks hear, and nothing is stored. The parameter of another statement is text, which the server
// converts or refuses with its own conversion error.
TEST_F(Statements, ADateParameterFromTextStoresAValidDateAndRefusesOthersWithTheConversionError)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("create table dated (n integer, d date)"), 1);
    ASSERT_EQ(q.ExecForStatus("insert into dated values (1, null)"), 1);
    struct DateText {
        const char *given;
        const char *stored;  // null: refused
        const char *refusal; // the runtime's message of the refusal
    };
    const DateText dates[] = {
        {"02/29/2024", "02/29/2024", nullptr},
        {"12/31/1999", "12/31/1999", nullptr},
        {"2024-02-29", nullptr, "The year of the date is out of range."},
        {"02/30/2024", nullptr, "The day is out of range for its month."},
        {"13/01/2024", nullptr, "The month of the date is out of range."},
        {"not a date", nullptr, "The month of the date is out of range."},
    };
    // The server's refusals carry their numbers.
    const auto isDateError = [](const std::string &e) {
        return e.find("-1206") != std::string::npos || e.find("-1218") != std::string::npos;
    };
    for (const DateText &d : dates) {
        SCOPED_TRACE(d.given);
        ASSERT_EQ(q.ExecForStatus("delete from dated where n = 2"), 1);
        heard = Heard{};
        ITStatement ins(conn);
        ASSERT_EQ(ins.Prepare("insert into dated values (2, ?)"), 1);
        ITValue *p = ins.Param(0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(text(p->TypeOf().Name()), "date");
        const int set = p->FromPrintable(d.given);
        p->Release();
        if (d.stored != nullptr) {
            EXPECT_EQ(set, 1);
            EXPECT_EQ(ins.Exec(), 1) << text(ins.ErrorText());
            EXPECT_EQ(heard.errors, std::vector<std::string>{});
        } else {
            EXPECT_EQ(set, 0);
            EXPECT_EQ(heard.errors, std::vector<std::string>{d.refusal});
        }
        ITRow *row = q.ExecOneRow("select count(*), max(d) from dated where n = 2");
        ASSERT_NE(row, nullptr) << text(q.ErrorText());
        EXPECT_EQ(columnText(row, 0), d.stored != nullptr ? "1" : "0");
        if (d.stored != nullptr) {
            EXPECT_EQ(columnText(row, 1), d.stored);
        }
        row->Release();
    }
    for (const char *given : {"02/30/2024", "not a date"}) {
        SCOPED_TRACE(given);
        ITStatement upd(conn);
        ASSERT_EQ(upd.Prepare("update dated set d = ? where n = 1"), 1);
        ASSERT_EQ(setParamText(upd, 0, given), 1);
        EXPECT_EQ(upd.Exec(), 0);
        EXPECT_TRUE(isDateError(text(upd.ErrorText()))) << text(upd.ErrorText());
    }
    ITRow *row = q.ExecOneRow("select count(*) from dated where d is not null");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "0");
    row->Release();
}

TEST_F(Statements, OnePreparationRunsAThousandTimesWithChangingParameters)
{
    ITConnection conn(info());
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForStatus("delete from many"), 1);
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into many values (?, ?)", 2), 1);
    ITValue *n = s.Param(0);
    ITValue *t = s.Param(1);
    ITConversions *number = nullptr;
    ASSERT_EQ(n->QueryInterface(ITConversionsIID, reinterpret_cast<void **>(&number)), 1);
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_EQ(number->ConvertFrom(i), 1);
        ASSERT_EQ(t->FromPrintable(("row " + std::to_string(i)).c_str()), 1);
        ASSERT_EQ(s.Exec(), 1) << i;
    }
    number->Release();
    n->Release();
    t->Release();
    ITRow *row = q.ExecOneRow("select count(*), sum(n), max(t) from many");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(columnText(row, 0), "1000");
    EXPECT_EQ(columnText(row, 1), "500500.0");
    EXPECT_EQ(columnText(row, 2), "row 999");
    row->Release();
}

TEST_F(Statements, PlaceholderCountsAndParameterIndexesAreChecked)
{
    ITConnection conn(info());
    ITStatement s(conn);
    EXPECT_EQ(s.NumParams(), -1);
    EXPECT_EQ(s.Param(0), nullptr);
    Heard heard;
    s.AddCallback(statementHeard, &heard);
    ITQuery q(conn);
    ITRow *row = q.ExecOneRow("select 5 from nums where n = 1");
    ASSERT_NE(row, nullptr);
    ITValue *v = row->Column(0);
    ITDatum *d = nullptr;
    ASSERT_EQ(v->QueryInterface(ITDatumIID, reinterpret_cast<void **>(&d)), 1);
    EXPECT_EQ(s.SetParam(0, d), 0) << "nothing prepared";

    EXPECT_EQ(s.Prepare("insert into many values (?, ?)", 3), 0);
    EXPECT_EQ(s.NumParams(), -1);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_NE(heard.errors[0].find("differs from the number of ? placeholders"), std::string::npos) << heard.errors[0];

    // A ? in a quoted text or after -- is no placeholder; types given by name are used as they stand.
    const ITString types[] = {"integer", ITString::Null};
    ASSERT_EQ(s.Prepare("update many set t = '?' where n = ? or t = ? -- ?", 2, types), 1);
    EXPECT_EQ(s.NumParams(), 2);
    ITValue *p0 = s.Param(0);
    ITValue *p1 = s.Param(1);
    EXPECT_EQ(text(p0->TypeOf().Name()), "integer");
    EXPECT_EQ(text(p1->TypeOf().Name()), "varchar");
    p0->Release();
    p1->Release();
    EXPECT_EQ(s.Param(-1), nullptr);
    EXPECT_EQ(s.Param(2), nullptr);
    EXPECT_EQ(s.SetParam(2, d), 0);
    EXPECT_EQ(s.SetParam(-1, d), 0);
    EXPECT_EQ(s.SetParam(0, d), 1);
    EXPECT_EQ(s.SetParam(1, nullptr), 0);
    ITValue *set = s.Param(0);
    EXPECT_EQ(text(set->Printable()), "5");
    set->Release();
    d->Release();
    v->Release();
    row->Release();
}

TEST_F(Statements, AValueTheServerCannotTakeFailsTheRunAndReachesTheStatementFirst)
{
    ITConnection conn(info());
    Heard heard;
    conn.AddCallback(connectionHeard, &heard);
    ITStatement s(conn);
    s.AddCallback(statementHeard, &heard);
    ASSERT_EQ(s.Prepare("update nums set n = ? where n = 99"), 1);
    ASSERT_EQ(setParamText(s, 0, "twelve"), 1);
    EXPECT_EQ(s.Exec(), 0);
    ASSERT_FALSE(heard.order.empty());
    EXPECT_EQ(heard.order[0], "statement");

    // An integer parameter refuses a text that is not a number; the statement is untouched.
    ITStatement ins(conn);
    ASSERT_EQ(ins.Prepare("insert into nums values (?)"), 1);
    EXPECT_EQ(setParamText(ins, 0, "twelve"), 0);
    ITValue *p = ins.Param(0);
    EXPECT_EQ(p->IsNull(), 1);
    p->Release();
}

TEST_F(Statements, TheConnectionMustBeOpenAndFree)
{
    ITConnection conn(info());
    ITStatement s(conn);
    Heard heard;
    s.AddCallback(statementHeard, &heard);
    ASSERT_EQ(s.Prepare("insert into nums values (?)"), 1);
    ASSERT_EQ(setParamText(s, 0, "4"), 1);
    ITQuery q(conn);
    ASSERT_EQ(q.ExecForIteration("select * from nums"), 1);
    EXPECT_EQ(s.Exec(), 0);
    ASSERT_EQ(heard.errors.size(), 1u);
    EXPECT_NE(heard.errors[0].find("busy with another operation"), std::string::npos) << heard.errors[0];
    ASSERT_EQ(q.Finish(), 1);

    ASSERT_EQ(conn.Close(), 1);
    EXPECT_EQ(s.Exec(), 0);
    ASSERT_EQ(heard.errors.size(), 2u);
    EXPECT_NE(heard.errors[1].find("connection is not open"), std::string::npos) << heard.errors[1];
    EXPECT_EQ(s.Drop(), 1);
}

TEST_F(Statements, HandleCopiesShareTheStatementAndDropIsTheStatementsOwn)
{
    ITConnection conn(info());
    ITStatement s(conn);
    ASSERT_EQ(s.Prepare("insert into nums values (?)"), 1);
    ASSERT_EQ(setParamText(s, 0, "8"), 1);
    {
        ITStatement copy(s);
        ASSERT_EQ(copy.Exec(), 1);
        EXPECT_EQ(copy.RowCount(), 1);
    }
    EXPECT_EQ(s.RowCount(), 1);
    ITStatement other(conn);
    other = s;
    ASSERT_EQ(other.Drop(), 1);
    EXPECT_EQ(s.RowCount(), -1) << "the statement's own Drop ran";
    EXPECT_EQ(s.NumParams(), -1);
    ITQuery q(conn);
    EXPECT_EQ(q.ExecForStatus("delete from nums where n = 8"), 1);
}

} // namespace
