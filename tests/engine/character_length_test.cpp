// Text longer than its CHAR or VARCHAR column is cut to the column's length on writing, whether it comes
// as a literal, an expression or a bound value, so that conditions, length() and fetches agree.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tsn::engine::testing {
namespace {

using CharacterLength = EngineTest;

TEST_F(CharacterLength, LiteralsExpressionsAndBoundTextsAreCutAlike)
{
    run("create database chars");
    run("create table c (id integer, a char(3), v varchar(3), n nchar(3))");
    run("insert into c values (1, 'abcdef', 'abcdef', 'abcdef')");
    run("insert into c values (2, 'ab' || 'cdef', 'abc' || 'def', 'abcdef')");
    ASSERT_EQ(executeWith("insert into c values (3, ?, ?, ?)", {Value::ofText("abcdef"), Value::ofText("abcdef"),
                                                                Value::ofText("abcdef")}).code,
              0);
    run("insert into c values (4, 'x', 'x', 'x')");
    run("update c set a = 'abcdef', v = v || 'defgh', n = 'abc' || 'def' where id = 4");
    for (int id = 1; id <= 4; ++id) {
        const std::string where = " from c where id = " + std::to_string(id);
        auto rows = query("select a, v, n, length(a), length(v)" + where);
        ASSERT_EQ(rows.size(), 1u) << id;
        EXPECT_EQ(rows[0][0].text, "abc") << id;
        EXPECT_EQ(rows[0][1].text, id == 4 ? "xde" : "abc") << id;
        EXPECT_EQ(rows[0][2].text, "abc") << id;
        EXPECT_EQ(rows[0][3].integer, 3) << id;
        EXPECT_EQ(rows[0][4].integer, 3) << id;
    }
    EXPECT_EQ(query("select id from c where a = 'abc' and n = 'abc'").size(), 4u);
    EXPECT_EQ(query("select id from c where v = 'abc'").size(), 3u);
    EXPECT_EQ(query("select id from c where a = 'abcdef'").size(), 0u);
}

} // namespace
} // namespace tsn::engine::testing
