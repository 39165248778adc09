// The texts the driver writes for itself: the statements of positioned changes and bulk adds, the one
// table a statement works on, names written into generated statements, and the rewrite of a literal the
// server refused into a parameter marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbc/results/setpos.h"
#include "odbc/statement/literal_retry.h"
#include "odbc/statement/stmt_table.h"

namespace {

TEST(ChangeTexts, InsertUpdateAndDeleteTexts)
{
    using odbc::ChangeForm;
    struct Case {
        ChangeForm form;
        std::vector<std::string> columns;
        const char *text;
    };
    const Case cases[] = {
        {ChangeForm::Insert, {"a"}, "INSERT INTO t (a) VALUES (?)"},
        {ChangeForm::Insert, {"a", "b", "c"}, "INSERT INTO t (a, b, c) VALUES (?, ?, ?)"},
        {ChangeForm::Update, {"a", "b"}, "UPDATE t SET a = ?, b = ? WHERE CURRENT OF cur1"},
        {ChangeForm::Delete, {}, "DELETE FROM t WHERE CURRENT OF cur1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::changeText(c.form, "t", c.columns, "cur1"), c.text);
}

TEST(ChangeTexts, SingleTableOfAStatement)
{
    struct Case {
        const char *text;
        int16_t kind;
        const char *table;
    };
    const Case cases[] = {
        {"select a, b from t", 2, "t"},
        {"SELECT * FROM owner.orders o WHERE o.n > 1 ORDER BY 1", 2, "owner.orders"},
        {"select * from stores:informix.customer for update", 2, "stores:informix.customer"},
        {"select (select max(x) from u), a from t where a in (select a from v)", 2, "t"},
        {"select 'from x' from t as alias", 2, "t"},
        {"select * from \"Odd \"\"Name\"", 2, "\"Odd \"\"Name\""},
        {"select * from a, b", 2, ""},
        {"select * from a join b on a.i = b.i", 2, ""},
        {"select * from a union select * from b", 2, ""},
        {"select distinct a from t", 2, ""},
        {"select a, count(*) from t group by a", 2, ""},
        {"select 1", 2, ""},
        {"insert into t (a) values ('x')", 6, "t"},
        {"update only t set a = 1", 4, "t"},
        {"delete from db@srv:t where a = 1", 5, "db@srv:t"},
        {"select * from t where a = 'unclosed", 2, ""},
        {"create table t (i int)", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::tableOfStatement(c.text, c.kind), c.table) << c.text;
}

TEST(ChangeTexts, NamesAreWrittenOnlyWhenSafe)
{
    struct Case {
        const char *name;
        bool delimident;
        const char *written;
    };
    const Case cases[] = {
        {"col_1", false, "col_1"},       {"$x", false, "$x"},
        {"a b", false, ""},              {"a b", true, "\"a b\""},
        {"n\xe9", false, "n\xe9"},  // a letter of the database code set
        {"x\" = 1; drop", true, "\"x\"\" = 1; drop\""},
        {"a'b", false, ""},              {"1st", false, ""},
        {"", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(odbc::sqlName(c.name, c.delimident), c.written) << c.name;
}

TEST(LiteralRewrite, RefusedLiteralBecomesAMarker)
{
    const std::string insert = "INSERT INTO t VALUES (1, 'abc', 2)";
    const auto at = [&](const std::string &text, const std::string &piece, int after = 0) {
        return static_cast<int32_t>(text.find(piece)) + 1 + after;
    };
    struct Case {
        std::string text;
        int32_t offset;
        int32_t native;
        int16_t kind;
        bool newer;
        const char *rewritten;
        const char *literal;
        int32_t markers_before;
    };
    const std::string twoLiterals = "insert into t values (?, 'it''s', ?, 'b')";
    const std::string update = "UPDATE t SET C = 'x' WHERE k = ?";
    const Case cases[] = {
        // An older server stops at the comma after the literal: the values up to the comma before it.
        {insert, at(insert, "', 2", 1), -280, 6, false, "INSERT INTO t VALUES (1,?, 2)", "abc", 0},
        // A newer server names the literal's opening quote.
        {insert, at(insert, "'abc"), -202, 6, true, "INSERT INTO t VALUES (1, ?, 2)", "abc", 0},
        // An older server before the closing parenthesis of the last value.
        {"insert into t values (1, 'z')", 28, -282, 6, false, "insert into t values (1,?)", "z", 0},
        // -617 always names the literal before the offset.
        {update, at(update, " WHERE"), -617, 4, true, "UPDATE t SET C = ? WHERE k = ?", "x", 0},
        // A doubled quote is one quote of the value; markers before the literal are counted.
        {twoLiterals, at(twoLiterals, "'it"), -202, 6, true, "insert into t values (?, ?, ?, 'b')", "it's", 1},
        // The second attempt: the first marker counts in the second literal's place.
        {"insert into t values (?, ?, ?, 'b')", 32, -202, 6, true, "insert into t values (?, ?, ?, ?)", "b", 3},
        // The first value of the list.
        {"insert into t values ('q', 2)", 26, -280, 6, false, "insert into t values (?, 2)", "q", 0},
    };
    for (const Case &c : cases) {
        odbc::LiteralRewrite rw;
        ASSERT_TRUE(odbc::rewriteLiteral(c.text, c.offset, c.native, c.kind, c.newer, rw)) << c.text;
        EXPECT_EQ(rw.text, c.rewritten) << c.text;
        EXPECT_EQ(rw.literal, c.literal) << c.text;
        EXPECT_EQ(rw.markers_before, c.markers_before) << c.text;
    }
}

TEST(LiteralRewrite, NothingToRewrite)
{
    const std::string text = "insert into t values (1, 'abc', 2)";
    for (int32_t offset : {0, -5, static_cast<int32_t>(text.size()) + 1, 100000}) {
        odbc::LiteralRewrite rw;
        EXPECT_FALSE(odbc::rewriteLiteral(text, offset, -202, 6, true, rw)) << offset;
    }
    odbc::LiteralRewrite rw;
    // No literal after the offset, and none before it.
    EXPECT_FALSE(odbc::rewriteLiteral(text, static_cast<int32_t>(text.size()), -202, 6, true, rw));
    EXPECT_FALSE(odbc::rewriteLiteral(text, 3, -617, 6, true, rw));
    EXPECT_FALSE(odbc::rewriteLiteral("insert into t values (1, 'open", 26, -202, 6, true, rw));
    for (int32_t native : {-617, -202, -280, -282})
        EXPECT_TRUE(odbc::isRefusedLiteral(native));
    for (int32_t native : {-201, 0, -618})
        EXPECT_FALSE(odbc::isRefusedLiteral(native));
}

}  // namespace
