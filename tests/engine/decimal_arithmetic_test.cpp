// DECIMAL and MONEY arithmetic in statements: exact decimal results whatever SQLite does with numbers,
// in select lists, conditions, changes, aggregates and views; FLOAT, integer and date arithmetic as before.
#include <gtest/gtest.h>

#include <string>

#include "engine/values/decimaltext.h"
#include "engine_fixture.h"
#include "errnums.h"

namespace tsn::engine::testing {
namespace {

// The statements run through the engine's session on a small table, and their results are compared
// as decimal numbers and not as texts. Differences of scale, such as 1 against 1.00, therefore do
// not matter, while a stray binary digit does.
class DecimalArithmetic : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        run("create database dec");
        // The ten rows differ only in id. Values like 0.10 have no exact binary form: adding the
        // double 0.1 ten times gives 0.9999999999999999, where the tests expect sum(a) to be 1.00.
        run("create table t (id integer, a decimal(16,2), m money(16,2), f float)");
        for (int i = 1; i <= 10; ++i)
            run("insert into t values (" + std::to_string(i) + ", 0.10, 0.07, 0.1)");
    }

    // The one value of a one-row, one-column query, as decimal text.
    std::string single(const std::string &text)
    {
        // The shape is checked by hand because the ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        auto rows = query(text);
        if (rows.size() != 1 || rows[0].size() != 1) {
            ADD_FAILURE() << text << ": " << rows.size() << " rows";
            return {};
        }
        const Value &v = rows[0][0];
        // A result may arrive as an integer, a double or text, and all three are brought to text
        // here. A NULL takes the default branch, and its text is expected to be empty.
        switch (v.kind) {
        case ValueKind::Integer:
            return std::to_string(v.integer);
        case ValueKind::Double:
            return formatDecimal(*decimalFromDouble(v.real));
        default:
            return v.text;
        }
    }

    void expectValue(const std::string &text, const std::string &expected)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the remaining
        // cases still run.
        const std::string got = single(text);
        std::optional<DecimalNumber> a = parseDecimal(got), b = parseDecimal(expected);
        ASSERT_TRUE(a && b) << text << " -> " << got;
        EXPECT_EQ(compareDecimal(*a, *b), 0) << text << " -> " << got << ", not " << expected;
    }
};

TEST_F(DecimalArithmetic, ResultsAreTheExactDecimals)
{
    struct Case {
        const char *sql;
        const char *expected;
    };
    // Where the steps matter, they can be traced: 1 + 2 * 0.1 - 0.3 / 3 is 1 + 0.2 - 0.1 = 1.1,
    // and (a + 0.2) * (m - 0.01) is 0.3 * 0.06 = 0.018. The value 12345678901234567.89 has 19
    // digits, more than a double can hold. The last row expects the binary error to stay, since f
    // is a FLOAT.
    const Case cases[] = {
        {"select 0.10 + 0.2 from t where id = 1", "0.30"},
        {"select 0.3 - 0.1 from t where id = 1", "0.2"},
        {"select 1.1 * 1.1 from t where id = 1", "1.21"},
        {"select 1.0 / 3 from t where id = 1", "0.33333333333333333333333333333333"},
        {"select -(0.1 + 0.2) * 3 from t where id = 1", "-0.9"},
        {"select 1 + 2 * 0.1 - 0.3 / 3 from t where id = 1", "1.1"},
        {"select a + m from t where id = 1", "0.17"},
        {"select a * 3 + m from t where id = 1", "0.37"},
        {"select (a + 0.2) * (m - 0.01) from t where id = 1", "0.018"},
        {"select 12345678901234567.89 + 0.01 from t where id = 1", "12345678901234567.90"},
        {"select sum(a) from t", "1.00"},
        {"select sum(m * 3) from t", "2.10"},
        {"select avg(a + m) from t", "0.17"},
        {"select sum(distinct a) from t", "0.10"},
        {"select count(*) from t where a + 0.2 = 0.3", "10"},
        {"select count(*) from t where a * 3 between 0.3 and 0.3", "10"},
        {"select max(id) from t where m * 3 = 0.21", "10"},
        // Integer and FLOAT arithmetic are SQLite's, as before.
        {"select 7 / 2 from t where id = 1", "3"},
        {"select id * 2 + 1 from t where id = 3", "7"},
        {"select f + 0.2 from t where id = 1", "0.30000000000000004"},
    };
    for (const Case &c : cases)
        expectValue(c.sql, c.expected);
}

// Comparisons of decimal results with columns, literals, integers and each other are numeric and exact,
// whether or not the values fit a double; orders follow the values.
TEST_F(DecimalArithmetic, ComparisonsAndOrdersFollowTheValues)
{
    run("create table c (id integer, a decimal(16,2), m money(16,2), i integer, big decimal(32,0))");
    // As doubles, 99999999999999999998 and 100000000000000000000 are the same number, so the
    // conditions on big come out right only with exact decimals.
    run("insert into c values (1, 0.10, 0.07, 3, 99999999999999999998)");
    run("insert into c values (2, 2000.00, 0.01, 1, 5)");
    run("insert into c values (3, -1.50, 100.00, -2, 0)");
    struct Case {
        const char *condition;
        size_t rows;
    };
    // The counts follow from the three rows of c. For example, a / 3 gives about 0.033, 666.67 and
    // -0.5, so none is above 1000 and one is above 600; compared as texts, 666.67 would come after
    // 1000. In a * 30 = i the first row matches, with 0.10 * 30 = 3.
    const Case cases[] = {
        {"a = m + 0.03", 1},
        {"a + 0 = a", 3},
        {"a > m + 0.01", 2},
        {"m + 0.01 < a", 2},
        {"a in (select m + 0.03 from c)", 1},
        {"1.0 / 3 < 1", 3},
        {"a / 3 > 1000", 0},
        {"a / 3 > 600", 1},
        {"a < 1.0 / 3", 2},
        {"m / 3 < 0.01", 1},
        {"big + 1 < 100000000000000000000", 3},
        {"big + 1 > 10", 1},
        {"big + 0.5 >= 99999999999999999998.5", 1},
        {"a * 30 = i", 1},
        {"i = a * 30", 1},
        {"a > i", 2},
        {"i < a", 2},
        {"a <> i + 0", 3},
        {"a + 0 between -2 and 0.10", 2},
        {"a * 2 not between 0 and 0.1", 3},
        {"a + 0 in (0.1, 5, -1.5)", 2},
        {"a + 0 not in (0.1, 5, -1.5)", 1},
        {"a + 0 = '0.1'", 1},
        {"case when a + 0 > 1 then 1 else 0 end = 1", 1},
        {"(a + 0 > 1) = 1", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query(std::string("select id from c where ").append(c.condition)).size(), c.rows) << c.condition;
    EXPECT_EQ(query("select id from c where a + 0 = ?", {Value::ofDecimal("2000")}).size(), 1u);
    EXPECT_EQ(query("select id from c group by id having sum(a) > 1").size(), 1u);
    // The groups give about 0.033, 666.67 and -0.5, of which two are below 0.1.
    EXPECT_EQ(query("select id from c group by id having sum(a) / 3 < 0.1").size(), 2u);
    // The ids are joined into one string, which is unambiguous because they are single digits.
    auto ids = [&](const std::string &text) {
        std::string order;
        for (const auto &row : query(text))
            order += std::to_string(row.at(0).integer);
        return order;
    };
    // The sort keys are about 0.033, 666.67 and -0.5 for rows 1, 2 and 3, so the negative one
    // leads.
    EXPECT_EQ(ids("select id from c order by a / 3"), "312");
    EXPECT_EQ(ids("select id from c order by big + 0.5 desc"), "123");
    EXPECT_EQ(ids("select id from c order by m * 1"), "213");
}

TEST_F(DecimalArithmetic, ChangesAndViewsKeepTheExactValues)
{
    run("update t set a = a + 0.2, m = m * 1.5 where id = 1");
    expectValue("select a from t where id = 1", "0.30");
    expectValue("select m from t where id = 1", "0.11"); // 0.105 rounded half away from zero to MONEY(16,2)
    run("insert into t (id, a) values (11, 0.1 + 0.2)");
    // Row 1 was raised to 0.30 and row 11 was inserted with 0.1 + 0.2, which makes two matches.
    expectValue("select count(*) from t where a = 0.3", "2");
    run("create view v (id, doubled) as select id, a + a + 0.1 from t");
    expectValue("select doubled from v where id = 2", "0.3");
    // Rows 2 to 10 give nine times 0.3, or 2.7, and row 1 gives 0.3 + 0.3 + 0.1 = 0.7. The
    // condition leaves out row 11, which would add another 0.7.
    expectValue("select sum(doubled) from v where id <= 10", "3.4"); // 0.7 for the row changed above
}

TEST_F(DecimalArithmetic, DivisionByZeroAndDatesAndTexts)
{
    int id = -1;
    ASSERT_EQ(session_->prepare("select a / 0 from t where id = 1", id).code, 0);
    ExecResult result;
    Status s = session_->statement(id)->execute(result);
    // The error may come from execute or from the first fetch, so a row is fetched only if execute
    // succeeded, and s holds whichever status came last. Preparing the statement has to succeed.
    if (s.ok()) {
        std::vector<Value> row;
        bool more = false;
        s = session_->statement(id)->fetch(row, more);
    }
    session_->release(id);
    EXPECT_EQ(s.code, errnum::kDivideByZero);
    EXPECT_EQ(single("select a + null from t where id = 1"), "");
    // Date arithmetic stays the dates' own; text and markers beside a decimal read as numbers.
    run("create table d (day date, amount decimal(8,2))");
    run("insert into d values ('01/02/2024', 1.25)");
    // This checks that date arithmetic beside a decimal column still yields a row; the date itself
    // is not compared.
    EXPECT_EQ(query("select day + 1 from d").size(), 1u);
    expectValue("select amount + '0.75' from d", "2");
    auto rows = query("select amount * ? from d", {Value::ofDecimal("0.2")});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    // The type of a product with a marker is left open: double or text will do, as long as the
    // value is 1.25 * 0.2 = 0.25.
    const std::string got = rows[0][0].kind == ValueKind::Double ? formatDecimal(*decimalFromDouble(rows[0][0].real))
                                                                 : rows[0][0].text;
    EXPECT_EQ(compareDecimal(*parseDecimal(got), *parseDecimal("0.25")), 0) << got;
}

} // namespace
} // namespace tsn::engine::testing
