/*
 * Values of every column type through the SQL core: bound and fetched back exactly in their declared
 * types, literals of statement texts read in the column's type, the client's conversion errors, and the
 * orders the engine's collations give.
 */
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

// Sends values through prepared and executed statements against tables that declare each type, and
// compares what comes back as typed Value objects, not as text alone. The fixture makes one wide
// table whose SERIAL starts at 5, so expected row numbers in the tests count from there. Later
// tests build smaller tables of their own for indexes, defaults and constraints. Failures are
// checked by their numeric codes, because a client sees those.
constexpr int32_t kYearToMinute = 0x0C08;
// The high byte counts the digits of all fields and the two low hex digits name the first and last
// field. 0x110D is 17 digits: 14 for year to second and 3 for the fraction.
constexpr int32_t kYearToFraction3 = 0x110D;
constexpr int32_t kHourToMinute = 0x0468;
// An INTERVAL's count includes the declared width of its leading field: three digits of days here,
// and below 4 + 2 + 2 = 8 for hour ( 4 ) to second.
constexpr int32_t kDay3ToDay = 0x0344;
constexpr int32_t kHour4ToSecond = 0x086A;
constexpr int32_t kYear3ToMonth = 0x0502;

// Gives each test a new database holding the table everything. Tests that depend on numbering can
// rely on the first generated serial being 5.
class ValueRoundTripTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the first statement is run through it.
        EngineTest::SetUp();
        run("create database types");
        // The order of the columns matters, because kInsertAll and the expected rows of select *
        // match values to columns by position.
        run("create table everything ( s serial ( 5 ) , c char ( 10 ) , nc nchar ( 4 ) , vc varchar ( 20 , 2 ) , "
            "lv lvarchar ( 100 ) , t text , b byte , si smallint , i integer , i8 int8 , f float , sf smallfloat , "
            "d decimal ( 30 , 10 ) , dfl decimal ( 20 ) , m money ( 12 ) , m2 money ( 8 , 3 ) , dt date , "
            "dtm datetime year to minute , dtf datetime year to fraction ( 3 ) , hm datetime hour to minute , "
            "iv interval day ( 3 ) to day , ivs interval hour ( 4 ) to second , ym interval year ( 3 ) to month , "
            "primary key ( s ) )");
    }

    // One marker for each of the 23 columns, so a column added to the table needs another marker
    // here and another value in the tests that bind this text.
    static constexpr const char *kInsertAll =
        "insert into everything values ( ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , ? , "
        "? , ? , ? , ? , ? )";
};

TEST_F(ValueRoundTripTest, EveryTypeComesBackExactlyInItsDeclaredType)
{
    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end.
    const std::string bytes("\0\1\2\xff", 4);
    const std::string longText(3000, 'x');
    // Each column's value as sent and as it comes back: the SERIAL is numbered, CHAR is padded to its
    // length, DECIMAL is rounded to its precision and scale.
    const auto same = [](Value v) { return std::pair<Value, Value>{v, v}; };
    // The entries follow the column order of the table. DECIMAL ( 20 ) has no fixed scale and
    // keeps 20 significant digits, so the 21 digits of 3.14159265358979323846 round to
    // 3.1415926535897932385. MONEY ( 12 ) has scale 2, hence the added zero. VARCHAR keeps its
    // trailing spaces, while CHAR and NCHAR pad to their length. 1.5 suits SMALLFLOAT because
    // single precision holds it exactly.
    const std::vector<std::pair<Value, Value>> columns = {
        {Value::ofInteger(0), Value::ofInteger(5)},
        {Value::ofText("abc   "), Value::ofText("abc       ")},
        {Value::ofText("xy"), Value::ofText("xy  ")},
        same(Value::ofText("hello  ")),
        same(Value::ofText("lv")),
        same(Value::ofText(longText)),
        same(Value::ofBytes(bytes)),
        same(Value::ofInteger(-32767)),
        same(Value::ofInteger(2147483647)),
        same(Value::ofInteger(INT64_MAX)),
        same(Value::ofDouble(0.1)),
        same(Value::ofDouble(1.5)),
        same(Value::ofDecimal("12345678901234567890.0123456789")),
        {Value::ofDecimal("3.14159265358979323846"), Value::ofDecimal("3.1415926535897932385")},
        {Value::ofDecimal("1234567890.5"), Value::ofDecimal("1234567890.50")},
        same(Value::ofDecimal("-12345.678")),
        same(Value::ofDate(45000)),
        same(Value::ofDateTime("2024-05-06 07:08", kYearToMinute)),
        same(Value::ofDateTime("2024-05-06 07:08:09.123", kYearToFraction3)),
        same(Value::ofDateTime("23:59", kHourToMinute)),
        same(Value::ofInterval("123", kDay3ToDay)),
        same(Value::ofInterval("-1234:05:06", kHour4ToSecond)),
        same(Value::ofInterval("120-11", kYear3ToMonth)),
    };
    std::vector<Value> in;
    std::vector<Value> expected;
    for (const auto &[sent, back] : columns) {
        in.push_back(sent);
        expected.push_back(back);
    }
    ExecResult result;
    // The 0 sent for the SERIAL asks for the next number, which the result reports as 5.
    ASSERT_EQ(executeWith(kInsertAll, in, &result).code, 0);
    EXPECT_EQ(result.rows, 1);
    EXPECT_EQ(result.serial, 5);

    auto rows = query("select * from everything");
    ASSERT_EQ(rows.size(), 1u);
    // The widths are compared before the loop, which indexes both rows by the expected size.
    ASSERT_EQ(rows[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows[0][i], expected[i]) << "column " << i << ": " << rows[0][i].text;

    // NULL in every column but the SERIAL.
    std::vector<Value> nulls(in.size(), Value::null());
    // The SERIAL again gets 0 and not NULL, so this row is numbered 6 and can be selected by that.
    nulls[0] = Value::ofInteger(0);
    ASSERT_EQ(executeWith(kInsertAll, nulls, &result).code, 0);
    EXPECT_EQ(result.serial, 6);
    rows = query("select * from everything where s = 6");
    ASSERT_EQ(rows.size(), 1u);
    // Starts at 1 to pass over the SERIAL, which holds 6.
    for (size_t i = 1; i < rows[0].size(); ++i)
        EXPECT_TRUE(rows[0][i].isNull()) << "column " << i;
}

TEST_F(ValueRoundTripTest, DescribesColumnsAndInputsInTheirDeclaredTypes)
{
    int id = -1;
    ASSERT_EQ(session_->prepare("select s , c , vc , d , m , dtm , iv , b from everything", id).code, 0);
    const auto &columns = session_->statement(id)->columns();
    // The SERIAL is expected as not null although its declaration does not say so.
    ColumnType serial = ColumnType::of(6, 4);
    serial.notNull = true;
    // The second number packs what the declaration puts in brackets. DECIMAL and MONEY hold
    // precision times 256 plus scale, with scale 2 for money ( 12 ). VARCHAR ( 20 , 2 ) holds 2 in
    // the high byte and its length 20 in the low one. DATETIME and INTERVAL hold their qualifier.
    const std::vector<std::pair<std::string, ColumnType>> expected = {
        {"s", serial},                 {"c", ColumnType::of(0, 10)},      {"vc", ColumnType::of(13, (2 << 8) | 20)},
        {"d", ColumnType::of(5, (30 << 8) | 10)}, {"m", ColumnType::of(8, (12 << 8) | 2)},
        {"dtm", ColumnType::of(10, kYearToMinute)}, {"iv", ColumnType::of(14, kDay3ToDay)}, {"b", ColumnType::of(11, 56)},
    };
    ASSERT_EQ(columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i].name, expected[i].first);
        EXPECT_EQ(columns[i].type, expected[i].second) << columns[i].name;
    }
    EXPECT_EQ(session_->statement(id)->type(), stmt::kSelect);
    // The next prepare overwrites id, so the statement has to be released while its number is
    // still known.
    session_->release(id);

    ASSERT_EQ(session_->prepare("select count ( * ) , d * 2 , c || 'x' , si + 1 , today , e . dt from everything e", id).code, 0);
    const auto &computed = session_->statement(id)->columns();
    ASSERT_EQ(computed.size(), 6u);
    EXPECT_EQ(computed[0].name, "(count(*))");
    EXPECT_EQ(computed[0].type.code, 2);
    // Multiplying DECIMAL ( 30 , 10 ) by a literal gives a DECIMAL of 32 digits with scale 255,
    // which marks a floating scale.
    EXPECT_EQ(computed[1].type, ColumnType::of(5, (32 << 8) | 255));
    EXPECT_EQ(computed[2].type.code, 13);
    EXPECT_EQ(computed[3].type.code, 2);
    EXPECT_EQ(computed[4].type.code, 7);
    // A column reached through a table alias is named without the alias.
    EXPECT_EQ(computed[5].name, "dt");
    session_->release(id);

    ASSERT_EQ(session_->prepare("update everything set d = ? , dtm = ? where s = ? and c like ?", id).code, 0);
    const auto &inputs = session_->statement(id)->inputs();
    // Markers are described in the order they are written, those of the SET list first and then
    // those of the WHERE clause. Each takes its type from the column it is assigned to or compared
    // with.
    ASSERT_EQ(inputs.size(), 4u);
    EXPECT_EQ(inputs[0].type, ColumnType::of(5, (30 << 8) | 10));
    EXPECT_EQ(inputs[1].type.code, 10);
    EXPECT_EQ(inputs[2].type.code, 6);
    EXPECT_EQ(inputs[3].column, "c");
    EXPECT_EQ(session_->statement(id)->type(), stmt::kUpdate);
    session_->release(id);

    ASSERT_EQ(session_->prepare("insert into everything ( c , dt ) values ( ? , ? )", id).code, 0);
    // The markers follow the column list, so the second one is typed by dt and not by the table's
    // second column.
    EXPECT_EQ(session_->statement(id)->inputs()[1].type.code, 7);
    EXPECT_EQ(session_->statement(id)->type(), stmt::kInsert);
    session_->release(id);
    ASSERT_EQ(session_->prepare("delete from everything", id).code, 0);
    // A DELETE with no WHERE clause has a statement type of its own.
    EXPECT_EQ(session_->statement(id)->type(), stmt::kDeleteAll);
    session_->release(id);
}

TEST_F(ValueRoundTripTest, SerialNumbersContinueAfterGivenValuesAndNeverReuse)
{
    // The checks inside use EXPECT because the ASSERT macros return without a value, which a
    // lambda that returns the serial cannot do.
    auto insert = [&](int64_t serial) {
        ExecResult result;
        EXPECT_EQ(executeWith("insert into everything ( s ) values ( ? )", {Value::ofInteger(serial)}, &result).code, 0);
        return result.serial;
    };
    EXPECT_EQ(insert(0), 5);
    EXPECT_EQ(insert(0), 6);
    // A given number above the counter moves it, so 100 is followed by 101. A lower one such as 50
    // is stored but leaves the counter alone, so 102 comes next.
    EXPECT_EQ(insert(100), 100);
    EXPECT_EQ(insert(0), 101);
    EXPECT_EQ(insert(50), 50);
    EXPECT_EQ(insert(0), 102);
    // Row 102 was the highest. The next number is still 103, so it cannot be derived from the
    // highest row left in the table.
    run("delete from everything where s = 102");
    EXPECT_EQ(insert(0), 103);
    // Leaving the SERIAL out of the column list numbers the row just as sending 0 does.
    EXPECT_EQ(run("insert into everything ( c ) values ( 'omitted' )").serial, 104);
    // A given number that is already present breaks the primary key.
    EXPECT_EQ(errorOf("insert into everything ( s ) values ( 100 )"), -268);
}

TEST_F(ValueRoundTripTest, LiteralsOfTheStatementTextReadInTheColumnType)
{
    // Double-quoted texts are string literals here, and the statement gives them no type. Each is
    // read by the type of its target column, so "5" becomes an INTERVAL of five days.
    run("insert into everything ( s , c , d , m , dt , dtm , iv , ivs ) values ( 0 , \"it's\" , 12.5 , 3 , "
        "\"05/20/1998\" , \"2024-05-06 07:08\" , \"5\" , \"-1:02:03\" )");
    auto rows = query("select c , d , m , dt , dtm , iv , ivs from everything");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], Value::ofText("it's      "));
    EXPECT_EQ(rows[0][1], Value::ofDecimal("12.5000000000"));
    EXPECT_EQ(rows[0][2], Value::ofDecimal("3.00"));
    EXPECT_EQ(rows[0][3], Value::ofDate(35934)); // 1998-05-20
    EXPECT_EQ(rows[0][4], Value::ofDateTime("2024-05-06 07:08", kYearToMinute));
    EXPECT_EQ(rows[0][5], Value::ofInterval("5", kDay3ToDay));
    EXPECT_EQ(rows[0][6], Value::ofInterval("-1:02:03", kHour4ToSecond));
}

TEST_F(ValueRoundTripTest, BoundValuesConvertToTheColumnTypeOrFailWithTheClientsError)
{
    // Converted into the column's type.
    ASSERT_EQ(executeWith("insert into everything ( s , m , dtm , dt , i , iv ) values ( 0 , ? , ? , ? , ? , ? )",
                          {Value::ofDecimal("1.005"), Value::ofDateTime("2024-05-06 07:08:09", 0x0E0A),
                           Value::ofText("2024-02-29"), Value::ofDecimal("42.9"), Value::ofInterval("2 12", 0x0546)})
                  .code,
              0);
    auto rows = query("select m , dtm , dt , i , iv from everything");
    ASSERT_EQ(rows.size(), 1u);
    // The ways of losing digits differ. MONEY rounds 1.005 up to 1.01, INTEGER cuts 42.9 to 42,
    // and DATETIME and INTERVAL drop the fields below their last one: the seconds of 07:08:09 and
    // the 12 hours of 2 12.
    EXPECT_EQ(rows[0][0], Value::ofDecimal("1.01"));
    EXPECT_EQ(rows[0][1], Value::ofDateTime("2024-05-06 07:08", kYearToMinute));
    EXPECT_EQ(rows[0][2], Value::ofDate(45350));
    EXPECT_EQ(rows[0][3], Value::ofInteger(42));
    EXPECT_EQ(rows[0][4], Value::ofInterval("2", kDay3ToDay));

    struct Case {
        const char *column;
        Value value;
        int code;
    };
    // MONEY ( 12 ) leaves ten integer digits, one fewer than 12345678901 has. INTEGER refuses
    // -2147483648 although 32 bits can hold it. 1-02 counts years and months, which do not convert
    // to days, and 1e39 is beyond the single-precision range.
    const Case cases[] = {
        {"m", Value::ofDecimal("12345678901.5"), -1226},
        {"si", Value::ofInteger(40000), -1214},
        {"i", Value::ofInteger(-2147483648LL), -1215},
        {"i", Value::ofText("abc"), -1213},
        {"dt", Value::ofText("13/45/2020"), -1205},
        {"dtm", Value::ofText("2024-05-06"), -1262},
        {"iv", Value::ofInterval("1-02", kYear3ToMonth), -1266},
        {"sf", Value::ofDouble(1e39), -1222},
    };
    // Each insert names just the column under test besides the SERIAL, so the code can come from
    // no other value.
    for (const Case &c : cases) {
        Status s = executeWith(std::string("insert into everything ( s , ") + c.column + " ) values ( 0 , ? )", {c.value});
        EXPECT_EQ(s.code, c.code) << c.column;
    }
    // The same checks hold for literals written into the statement text.
    EXPECT_EQ(errorOf("insert into everything ( s , i ) values ( 0 , 'abc' )"), -1213);
    // Twelve integer digits, two more than the column holds.
    EXPECT_EQ(errorOf("insert into everything ( s , m ) values ( 0 , 123456789012 )"), -1226);
    EXPECT_EQ(errorOf("insert into everything ( s , dt ) values ( 0 , '02/30/2021' )"), -1206);
}

TEST_F(ValueRoundTripTest, ComparisonsAndOrderFollowTheValuesNotTheirText)
{
    // The three rows get the serials 5, 6 and 7, which the checks below use to name them.
    run("insert into everything ( s , c , d , dt , iv ) values ( 0 , 'abc' , 9.5 , '12/31/1999' , '30' )");
    run("insert into everything ( s , c , d , dt , iv ) values ( 0 , 'abd' , 10.25 , '01/02/2000' , '4' )");
    run("insert into everything ( s , c , d , dt , iv ) values ( 0 , 'ab' , -3 , '06/01/1998' , '100' )");
    auto order = query("select s from everything order by d");
    ASSERT_EQ(order.size(), 3u);
    // By value the order is -3, 9.5, 10.25, so the third row comes first and the second last.
    // Ordered as text, 10.25 would come before 9.5.
    EXPECT_EQ(order[0][0].integer, 7);
    EXPECT_EQ(order[2][0].integer, 6);
    EXPECT_EQ(query("select s from everything where d > 10").size(), 1u);
    // CHAR values compare without regard to trailing spaces, so neither a literal with too many
    // nor a bound value with too few misses its row.
    EXPECT_EQ(query("select s from everything where c = 'abc   '").size(), 1u);
    EXPECT_EQ(query("select s from everything where c = ?", {Value::ofText("ab")}).size(), 1u);
    EXPECT_EQ(query("select s from everything where dt > '01/01/2000'").size(), 1u);
    // Day 36525 is 01/01/2000, so the two rows of 1998 and 1999 lie before it.
    EXPECT_EQ(query("select s from everything where dt < ?", {Value::ofDate(36525)}).size(), 2u);
    // As texts, 4 would be the greatest of 30, 4 and 100.
    auto longest = query("select max ( iv ) from everything");
    ASSERT_EQ(longest.size(), 1u);
    EXPECT_EQ(longest[0][0], Value::ofInterval("100", kDay3ToDay));
    EXPECT_EQ(query("select s from everything where d = ?", {Value::ofDecimal("9.50")}).size(), 1u);
}

// Values of DECIMAL, MONEY, DATE, DATETIME and INTERVAL columns that are indexed, compared with literals of
// every form (signed, quoted, on either side, in BETWEEN and IN) and changed by expressions keep the
// order of their values.
TEST_F(ValueRoundTripTest, IndexedTypedColumnsOrderAndSelectByValue)
{
    run("create table ranked ( n integer , d decimal ( 12 , 3 ) , m money ( 8 , 2 ) , dt date , "
        "dtm datetime year to second , ym interval year ( 3 ) to month , ds interval day ( 2 ) to second )");
    // The indexes exist before any row does, so each insert and the later update also have to keep
    // them in order.
    for (const char *column : {"d", "m", "dt", "dtm", "ym", "ds"})
        run(std::string("create index ranked_") + column + " on ranked ( " + column + " )");
    run("insert into ranked values ( 1 , 9.5 , 9.5 , '05/20/1998' , '1998-05-20 10:00:00' , '1-06' , '1 00:00:00' )");
    run("insert into ranked values ( 2 , -10.25 , -2.5 , '01/01/2000' , '2000-01-01 00:00:00' , '-0-03' , "
        "'-2 12:00:00' )");
    run("insert into ranked values ( 3 , 100.5 , 1000 , '12/31/1899' , '1899-12-31 23:59:59' , '10-00' , "
        "'0 00:00:01' )");
    ASSERT_EQ(executeWith("insert into ranked values ( 4 , ? , ? , ? , ? , ? , ? )",
                          {Value::ofDecimal("-3"), Value::ofDecimal("0"), Value::ofText("02/29/2024"),
                           Value::ofDateTime("2024-02-29 12:30:00", 0x0E0A), Value::ofText("0-00"),
                           Value::ofText("-0 00:00:05")})
                  .code,
              0);
    // This row adds a literal with a plus sign and a date before day 0. Its year-month interval
    // -2-11 is -35 months and sorts below the -3 months of -0-03.
    run("insert into ranked values ( 5 , + 0.001 , 10.01 , '07/04/1776' , '1776-07-04 00:00:00' , '-2-11' , "
        "'10 00:00:00' )");
    // NULL in every column but n. This row sorts first in ascending order and last in descending
    // order, and it satisfies none of the comparisons.
    run("insert into ranked ( n ) values ( 6 )");

    struct Case {
        const char *where;
        std::vector<int64_t> rows;
    };
    // Bounds are placed on stored values to show which side they fall on: BETWEEN takes in -10.25
    // and 9.5, d * 2 >= 19 is met exactly by 9.5, and dt < 0 leaves out row 3, whose date is day
    // 0. Row 4 holds -0 00:00:05, whose minus has to survive a zero day count to sort below zero.
    // The last case matches 9.5 across columns of scale 3 and scale 2.
    const Case cases[] = {
        {"order by d , n", {6, 2, 4, 5, 1, 3}},
        {"order by m , n", {6, 2, 4, 1, 5, 3}},
        {"order by dt , n", {6, 5, 3, 1, 2, 4}},
        {"order by dtm , n", {6, 5, 3, 1, 2, 4}},
        {"order by ym , n", {6, 5, 2, 4, 1, 3}},
        {"order by ds desc , n", {5, 1, 3, 4, 2, 6}},
        {"where d < -1.5 order by n", {2, 4}},
        {"where -1.5 > d order by n", {2, 4}},
        {"where d between -10.25 and 9.5 order by n", {1, 2, 4, 5}},
        {"where d not between - 10 and '9.5' order by n", {2, 3}},
        {"where d in ( -3 , 100.5 ) order by n", {3, 4}},
        {"where d = 9.50 or d = '0.001' order by n", {1, 5}},
        {"where d * 2 >= 19 order by n", {1, 3}},
        {"where d + 0 < 0 order by n", {2, 4}},
        {"where m >= 10 order by n", {3, 5}},
        {"where m < 0", {2}},
        {"where dt > '12/31/1999' order by n", {2, 4}},
        {"where dt < 0", {5}},
        {"where dt between '01/01/1800' and '12/31/1999' order by n", {1, 3}},
        {"where dtm >= '2000-01-01 00:00:00' order by n", {2, 4}},
        {"where dtm < '1900-01-01 00:00:00' order by n", {3, 5}},
        {"where ym < '0-00' order by n", {2, 5}},
        {"where ym > '1-00' order by n", {1, 3}},
        {"where ds < '0 00:00:00' order by n", {2, 4}},
        {"where ds between '0 00:00:00' and '1 00:00:00' order by n", {1, 3}},
        {"where d > ( select d from ranked where n = 5 ) order by n", {1, 3}},
        {"where d = m", {1}},
    };
    // Keeps the order in which rows arrive, so a condition that matches several rows needs its own
    // ORDER BY.
    const auto ids = [&](const std::string &where) {
        std::vector<int64_t> out;
        for (const auto &row : query("select n from ranked " + where))
            out.push_back(row.at(0).integer);
        return out;
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(c.where), c.rows) << c.where;

    // Values computed by expressions are stored in the column's form too.
    run("update ranked set d = d - 200 , dt = dt + 1 where n = 3");
    // Row 3 went from 100.5 to -99.5 and so moves from the last place to the one right after the
    // NULL row. The order is right only if the computed value was stored and indexed like an
    // inserted one.
    EXPECT_EQ(ids("order by d , n"), (std::vector<int64_t>{6, 3, 2, 4, 5, 1}));
    // The result has the column's three decimals, and adding 1 to day 0 gives day 1.
    EXPECT_EQ(query("select d , dt from ranked where n = 3"),
              (std::vector<std::vector<Value>>{{Value::ofDecimal("-99.500"), Value::ofDate(1)}}));
    EXPECT_EQ(ids("where d = -99.5"), (std::vector<int64_t>{3}));
}

// CHECK constraints and defaults compare and store typed values by value.
TEST_F(ValueRoundTripTest, ChecksAndDefaultsOfTypedColumnsUseTheirValues)
{
    // The price default has one decimal and is stored with two, while the date default is a quoted
    // text that has to be turned into a day number.
    run("create table priced ( n integer , p money ( 8 , 2 ) default 12.5 check ( p between 0.5 and 100 ) , "
        "d date default '01/02/2000' , check ( d > '12/31/1999' ) )");
    // Omitting both columns makes the defaults apply, and they have to pass the CHECK constraints
    // too.
    run("insert into priced ( n ) values ( 1 )");
    run("insert into priced values ( 2 , 9 , '01/01/2000' )");
    // 9.00 comes before 12.50 by value, where text order would reverse them.
    EXPECT_EQ(query("select p , d from priced order by p"),
              (std::vector<std::vector<Value>>{{Value::ofDecimal("9.00"), Value::ofDate(36525)},
                                               {Value::ofDecimal("12.50"), Value::ofDate(36526)}}));
    // The three inserts each break one condition by a small step or a sign: 100.01 is just above
    // the upper bound, -1 is below the lower one, and 12/31/1999 equals the date that d must
    // exceed.
    EXPECT_EQ(errorOf("insert into priced values ( 3 , 100.01 , '01/01/2000' )"), -530);
    EXPECT_EQ(errorOf("insert into priced values ( 3 , -1 , '01/01/2000' )"), -530);
    EXPECT_EQ(errorOf("insert into priced values ( 3 , 1 , '12/31/1999' )"), -530);
    // Constraints are checked on the computed values as well: 9 * 20 is 180 and 12.5 * 20 is 250,
    // both above 100.
    EXPECT_EQ(errorOf("update priced set p = p * 20"), -530);
}

} // namespace
} // namespace tsn::engine::testing
