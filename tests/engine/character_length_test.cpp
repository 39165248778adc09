// Text longer than its CHAR or VARCHAR column is cut to the column's length on writing, whether it comes
// as a literal, an expression, a bound value or a SELECT's item, so that conditions, length() and fetches
// agree; a multibyte text on whole characters; in a MODE ANSI database it is refused with -1279.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "errnums.h"

namespace tsn::engine::testing {
namespace {

using CharacterLength = EngineTest;

// Rows 1 to 3 take the same oversized text by one route each, and row 4 gets it through an UPDATE,
// so one loop can check them all.
TEST_F(CharacterLength, LiteralsExpressionsAndBoundTextsAreCutAlike)
{
    run("create database chars");
    run("create table c (id integer, a char(3), v varchar(3), n nchar(3))");
    run("insert into c values (1, 'abcdef', 'abcdef', 'abcdef')");
    // For v neither operand is longer than the column; only the joined 'abcdef' is, so the length
    // has to be checked on the expression's result.
    run("insert into c values (2, 'ab' || 'cdef', 'abc' || 'def', 'abcdef')");
    ASSERT_EQ(executeWith("insert into c values (3, ?, ?, ?)", {Value::ofText("abcdef"), Value::ofText("abcdef"),
                                                                Value::ofText("abcdef")}).code,
              0);
    run("insert into c values (4, 'x', 'x', 'x')");
    // The right-hand v is the stored 'x', so the new value is 'xdefgh' and is cut to 'xde'; this
    // is why row 4 differs from the others in v.
    run("update c set a = 'abcdef', v = v || 'defgh', n = 'abc' || 'def' where id = 4");
    for (int id = 1; id <= 4; ++id) {
        const std::string where = " from c where id = " + std::to_string(id);
        auto rows = query("select a, v, n, length(a), length(v)" + where);
        // An assertion rather than an expectation, because the lines below index rows[0].
        ASSERT_EQ(rows.size(), 1u) << id;
        EXPECT_EQ(rows[0][0].text, "abc") << id;
        EXPECT_EQ(rows[0][1].text, id == 4 ? "xde" : "abc") << id;
        EXPECT_EQ(rows[0][2].text, "abc") << id;
        EXPECT_EQ(rows[0][3].integer, 3) << id;
        EXPECT_EQ(rows[0][4].integer, 3) << id;
    }
    EXPECT_EQ(query("select id from c where a = 'abc' and n = 'abc'").size(), 4u);
    // Row 4 holds 'xde' in v, which leaves rows 1 to 3.
    EXPECT_EQ(query("select id from c where v = 'abc'").size(), 3u);
    // The text compared with the column is not cut to CHAR(3); if it were, 'abcdef' would match
    // all four rows.
    EXPECT_EQ(query("select id from c where a = 'abcdef'").size(), 0u);
}

TEST_F(CharacterLength, InsertSelectItemsAreCutAlike)
{
    run("create database chars");
    run("create table c (id integer, a char(3), v varchar(3))");
    run("insert into c values (1, 'x', 'y')");
    // The stored 'y' makes 'ydefgh', which is cut to 'yde'.
    run("insert into c select 4, 'abcdefgh', v || 'defgh' from c where id = 1");
    // The target list names v before id and leaves out a, so each item must be cut by the column
    // it goes to, not by its place in the table. Both branches of the union are checked: 'pqr' and
    // 'klm'.
    run("insert into c (v, id) select 'pqrstu' as v, 5 from c where id = 1 union all select 'klmnop', 6 from c where id = 1");
    auto rows = query("select id, a, v, length(v) from c where id >= 4 order by id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1].text, "abc");
    EXPECT_EQ(rows[0][2].text, "yde");
    EXPECT_EQ(rows[1][2].text, "pqr");
    EXPECT_EQ(rows[2][2].text, "klm");
    EXPECT_EQ(rows[2][3].integer, 3);
    // The items of INSERT ... SELECT take their columns' stored forms, as VALUES do.
    run("create table d (id integer, amount decimal(8,2))");
    // 4 * 2 + 0.005 is 8.005, which is stored with two decimals as 8.01; the equality below finds
    // the row only if the rounded value was stored.
    run("insert into d select id, id * 2 + 0.005 from c where id = 4");
    EXPECT_EQ(query("select id from d where amount = 8.01").size(), 1u);
}

TEST_F(CharacterLength, MultibyteTextIsCutOnWholeCharacters)
{
    // The fixture's session is replaced before the database is created, so that the database gets
    // a UTF-8 locale.
    SessionOptions options;
    options.dataDir = dataDir_;
    options.user = "alice";
    options.dbLocale = "en_US.utf8";
    session_ = std::make_unique<Session>(options);
    run("create database utf");
    run("create table c (id integer, a char(3), v varchar(3), w varchar(5))");
    const std::string world = "\xD0\xBC\xD0\xB8\xD1\x80";         // мир, 2 bytes each
    const std::string japan = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // 日本語, 3 bytes each
    // Column lengths count bytes. In three bytes only one 2-byte character fits, and CHAR fills
    // the third byte with a blank while VARCHAR stays at two. In w a second 3-byte character would
    // end at byte 6, past 5, so one remains.
    run("insert into c values (1, '" + world + "', '" + world + "', '" + japan + "')");
    ASSERT_EQ(executeWith("insert into c values (2, ?, ?, ?)",
                          {Value::ofText(world), Value::ofText(world), Value::ofText(japan)}).code,
              0);
    // Row 1 already holds cut values, so w || w is two 3-byte characters, six bytes, and is cut
    // back to one.
    run("insert into c select 3, v || '" + world + "', '" + japan + "', w || w from c where id = 1");
    run("insert into c values (4, 'a', 'b', 'c')");
    // 'a' and one 2-byte character fill CHAR(3) exactly, without a blank; w keeps two characters,
    // four bytes, as the third would need six.
    run("update c set a = 'a' || '" + world + "', v = '" + world + "', w = '" + world + "' where id = 4");
    struct Expected {
        const char *a, *v, *w;
    };
    // Entry i belongs to id i + 1, which relies on the query's order by id.
    const Expected expected[] = {
        {"\xD0\xBC ", "\xD0\xBC", "\xE6\x97\xA5"},
        {"\xD0\xBC ", "\xD0\xBC", "\xE6\x97\xA5"},
        {"\xD0\xBC ", "\xE6\x97\xA5", "\xE6\x97\xA5"},
        {"a\xD0\xBC", "\xD0\xBC", "\xD0\xBC\xD0\xB8"},
    };
    auto rows = query("select a, v, w from c order by id");
    ASSERT_EQ(rows.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].text, expected[i].a) << i;
        EXPECT_EQ(rows[i][1].text, expected[i].v) << i;
        EXPECT_EQ(rows[i][2].text, expected[i].w) << i;
    }
}

TEST_F(CharacterLength, AnAnsiDatabaseRefusesLongerTexts)
{
    run("create database strict with log mode ansi");
    run("create table c (id integer, a char(3), v varchar(3))");
    run("insert into c values (1, 'abc', 'ab')");
    EXPECT_EQ(errorOf("insert into c values (2, 'abcd', 'x')"), errnum::kColumnValueTooLong);
    // Both operands fit the column; the four characters they make together do not.
    EXPECT_EQ(errorOf("insert into c values (2, 'x', 'ab' || 'cd')"), errnum::kColumnValueTooLong);
    EXPECT_EQ(executeWith("insert into c values (2, ?, ?)", {Value::ofText("x"), Value::ofText("wxyz")}).code,
              errnum::kColumnValueTooLong);
    EXPECT_EQ(errorOf("update c set v = 'wxyz' where id = 1"), errnum::kColumnValueTooLong);
    EXPECT_EQ(executeWith("update c set a = ? where id = 1", {Value::ofText("wxyz")}).code,
              errnum::kColumnValueTooLong);
    // The stored 'abc' grows to 'abcz', so a selected item is refused like a literal.
    EXPECT_EQ(errorOf("insert into c select 3, a || 'z', v from c where id = 1"), errnum::kColumnValueTooLong);
    // Trailing blanks of CHAR fit, and texts compared with a column are no writes.
    run("insert into c values (4, 'ab   ', 'xy')");
    EXPECT_EQ(query("select id from c where v = 'abcdef'").size(), 0u);
    EXPECT_EQ(query("select id from c where v = ?", {Value::ofText("abcdef")}).size(), 0u);
    // Just ids 1 and 4 are there: the refused inserts left no row behind.
    EXPECT_EQ(query("select id from c").size(), 2u);
}

} // namespace
} // namespace tsn::engine::testing
