// Identifier checks, quoted forms, qualified-name splits and the old name limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "genlib/sqltext/sqltext.h"
#include "sqlkeywords.h"

namespace {

// Sets or unsets DELIMIDENT for one test and puts the old value back.
class Delimident {
public:
    // The old value is copied first, because the pointer from getenv may not survive setenv. A
    // null value means unset, which differs from setting empty text.
    explicit Delimident(const char *value)
    {
        if (const char *old = std::getenv("DELIMIDENT"))
            saved_ = old;
        if (value != nullptr)
            setenv("DELIMIDENT", value, 1);
        else
            unsetenv("DELIMIDENT");
    }
    // Runs at scope exit, so the variable is restored even when a failed ASSERT leaves the test
    // early.
    ~Delimident()
    {
        if (saved_)
            setenv("DELIMIDENT", saved_->c_str(), 1);
        else
            unsetenv("DELIMIDENT");
    }
    // A copy would restore the variable a second time, at the wrong moment.
    Delimident(const Delimident &) = delete;
    Delimident &operator=(const Delimident &) = delete;

private:
    // Empty when the variable was not set, which a plain string could not tell from a variable set
    // to empty text.
    std::optional<std::string> saved_;
};

TEST(NameCheck, AcceptsPlainAndDelimitedNames)
{
    struct Case {
        std::string name;
        bool delimited;
        int result;
        std::string out;
    };
    // Trailing blanks are dropped and leading ones kept. On failure the output depends on the
    // cause: a bad first character, a blank name or one over 128 characters leaves it empty, while
    // a bad character further on leaves the name copied, as with "my cur". Callers must therefore
    // go by the code, not by the output.
    const Case cases[] = {
        {"cur1", false, 0, "cur1"},
        {"cur1   ", false, 0, "cur1"},
        {"_c$1", false, 0, "_c$1"},
        {"Stmt", false, 0, "Stmt"},
        {"$cur", false, -1, ""},
        {"1cur", false, -1, ""},
        {"1cur", true, 0, "1cur"},
        {"my cur", false, -1, "my cur"},
        {"my cur  ", true, 0, "my cur"},
        {"a-b.c", false, -1, "a-b.c"},
        {"a-b.c", true, 0, "a-b.c"},
        {" lead", true, 0, " lead"},
        {"   ", true, -1, ""},
        {"ab\x01", true, -1, "ab\x01"},
        {"", false, -1, ""},
        {std::string(128, 'a'), false, 0, std::string(128, 'a')},
        {std::string(129, 'a'), false, -1, ""},
    };
    for (const Case &c : cases) {
        char out[300] = {};
        EXPECT_EQ(_gchkname(c.name.c_str(), c.delimited ? "y" : nullptr, out), c.result) << c.name;
        EXPECT_EQ(std::string(out), c.out) << c.name;
    }
    char out[8];
    EXPECT_EQ(_gchkname(nullptr, nullptr, out), -1);
    EXPECT_EQ(_gchkname("cur", nullptr, nullptr), -1);
}

TEST(QuotedForm, QuotesKeywordsAndNamesThatAreNotPlainLowerCase)
{
    Delimident set("1");
    struct Case {
        const char *name;
        const char *out;
    };
    // Reserved words, upper-case letters, blanks inside and a first digit or '$' bring quotes, and
    // an inner quote is doubled: a"b becomes "a""b". Trailing blanks go when the name is quoted
    // ("select  ") but stay when it is left as it is ("_x  ").
    const Case cases[] = {
        {"order", "\"order\""},   {"MyTab", "\"MyTab\""}, {"my_tab", "my_tab"},   {"a\"b", "\"a\"\"b\""},
        {"1abc", "\"1abc\""},     {"ab$", "ab$"},         {"$ab", "\"$ab\""},     {"my tab", "\"my tab\""},
        {"_x  ", "_x  "},         {"select  ", "\"select\""},
    };
    for (const Case &c : cases) {
        char out[300] = {};
        // The result is DELIMIDENT's value, or null when it is unset, so the caller also learns
        // whether quoting was in force.
        const char *delimident = conv_delim(c.name, out);
        ASSERT_NE(delimident, nullptr);
        EXPECT_STREQ(delimident, "1");
        EXPECT_STREQ(out, c.out) << c.name;
    }
}

TEST(QuotedForm, LeavesEveryNameAsGivenWithoutDelimident)
{
    Delimident unset(nullptr);
    for (const char *name : {"order", "MyTab", "a\"b", "my_tab"}) {
        char out[300] = {};
        EXPECT_EQ(conv_delim(name, out), nullptr);
        EXPECT_STREQ(out, name);
    }
}

TEST(QuotedForm, NeverWritesPastTheQuotedLimit)
{
    Delimident set("1");
    // Doubling 200 quotes and adding the outer pair would take 402 characters. The text must stop
    // at 256, with its zero at index 256, so byte 257 still holds the filler.
    const std::string quotes(200, '"');
    char out[400];
    std::memset(out, 'x', sizeof out);
    conv_delim(quotes.c_str(), out);
    EXPECT_EQ(std::strlen(out), 256u);
    EXPECT_EQ(out[257], 'x');
}

struct SplitCase {
    const char *text;
    int rc;
    const char *database;
    const char *server;
    const char *owner;
    const char *table;
};

// The buffers are deliberately left unset: each row thus also requires parsetab to end every
// output with a zero, even when it reports a problem.
void expectSplits(const SplitCase *cases, size_t count, int upshift = 0)
{
    for (size_t i = 0; i < count; ++i) {
        const SplitCase &c = cases[i];
        char db[SQL_PART_ROOM], srv[SQL_PART_ROOM], own[SQL_OWNER_ROOM], tab[SQL_PART_ROOM];
        EXPECT_EQ(parsetab(c.text, db, srv, own, tab, nullptr, upshift), c.rc) << c.text;
        EXPECT_STREQ(db, c.database) << c.text;
        EXPECT_STREQ(srv, c.server) << c.text;
        EXPECT_STREQ(own, c.owner) << c.text;
        EXPECT_STREQ(tab, c.table) << c.text;
    }
}

TEST(QualifiedName, SplitsPartsFromTheRight)
{
    Delimident unset(nullptr);
    // Plain names come back in lower case, but an owner keeps its case unless it is the default
    // owner in some other case. Without DELIMIDENT only the owner may be quoted, so "\"My Tab\""
    // gives 841. Reading goes from the right: in "bad-db@srv:own.tab" the table, owner and server
    // are already stored when the database name fails.
    const SplitCase cases[] = {
        {"stores@srv:tessaran.customer", 0, "stores", "srv", "tessaran", "customer"},
        {"db:tab", 0, "db", "", "", "tab"},
        {"TAB", 0, "", "", "", "tab"},
        {"  Own . Tab  ", 0, "", "", "Own", "tab"},
        {"TESSARAN.tab", 0, "", "", "tessaran", "tab"},
        {"'My Own'.tab", 0, "", "", "My Own", "tab"},
        {"\"Own\".tab", 0, "", "", "Own", "tab"},
        {"DB@Srv:x.t$1", 0, "db", "srv", "x", "t$1"},
        // Problems, with the parts read before them kept.
        {".tab", 841, "", "", "", "tab"},
        {"db:", 841, "", "", "", ""},
        {"", 841, "", "", "", ""},
        {"1tab", 841, "", "", "", ""},
        {"ta-b", 841, "", "", "", ""},
        {"x.y.tab", 841, "", "", "", "tab"},
        {"@srv:tab", 841, "", "srv", "", "tab"},
        {"bad-db@srv:own.tab", 841, "", "srv", "own", "tab"},
        {"my tab", 201, "", "", "", ""},
        {"tab'", 201, "", "", "", ""},
        {"\"My Tab\"", 841, "", "", "", ""},
        {"\"a\"\"b\".tab", 841, "", "", "", "tab"},
        {"own'.tab", 201, "", "", "", "tab"},
        {"'own.tab", 841, "", "", "", "tab"},
    };
    expectSplits(cases, std::size(cases));
}

TEST(QualifiedName, UpshiftsPlainOwnersExceptTheDefaultOwner)
{
    Delimident unset(nullptr);
    // Upshifting touches only unquoted owners; tables are still put in lower case, and the default
    // owner stays lower case too.
    const SplitCase cases[] = {
        {"Own.Tab", 0, "", "", "OWN", "tab"},
        {"Tessaran.tab", 0, "", "", "tessaran", "tab"},
        {"\"Own\".tab", 0, "", "", "Own", "tab"},
    };
    expectSplits(cases, std::size(cases), 1);
}

TEST(QualifiedName, TakesDoubleQuotedPartsWithDelimident)
{
    Delimident set("");
    // Inside quotes case and blanks are kept and a doubled quote stands for one. A quote that is
    // never closed gives 841; text after the closing quote or a control character inside gives
    // 201.
    const SplitCase cases[] = {
        {"\"My Db\"@srv:own.\"My Tab\"", 0, "My Db", "srv", "own", "My Tab"},
        {"\"a\"\"b\"", 0, "", "", "", "a\"b"},
        {"tab\"", 201, "", "", "", ""},
        {"\"tab", 841, "", "", "", ""},
        {"\"a\" b", 201, "", "", "", ""},
        {"\"a\x01\"", 201, "", "", "", ""},
    };
    expectSplits(cases, std::size(cases));
}

TEST(QualifiedName, LimitsPartLengths)
{
    Delimident unset(nullptr);
    char db[SQL_PART_ROOM], srv[SQL_PART_ROOM], own[SQL_OWNER_ROOM], tab[SQL_PART_ROOM];
    // Tables may have 128 characters and owners 32, and one more gives 200. The quotes do not
    // excuse a long owner: 33 characters between them are refused as well.
    const std::string longest(128, 't');
    EXPECT_EQ(parsetab(longest.c_str(), db, srv, own, tab, nullptr, 0), 0);
    EXPECT_EQ(tab, longest);
    EXPECT_EQ(parsetab((longest + "t").c_str(), db, srv, own, tab, nullptr, 0), 200);
    EXPECT_EQ(parsetab((std::string(32, 'o') + ".t").c_str(), db, srv, own, tab, nullptr, 0), 0);
    EXPECT_EQ(parsetab((std::string(33, 'o') + ".t").c_str(), db, srv, own, tab, nullptr, 0), 200);
    EXPECT_EQ(parsetab(("\"" + std::string(33, 'o') + "\".t").c_str(), db, srv, own, tab, nullptr, 0), 200);
}

TEST(QualifiedName, OnlyGivenOutputsAreRecognised)
{
    Delimident unset(nullptr);
    char db[SQL_PART_ROOM], srv[SQL_PART_ROOM], own[SQL_OWNER_ROOM], tab[SQL_PART_ROOM], col[SQL_PART_ROOM];
    // Asking for a column shifts the parts by one: the last dotted name becomes the column, in
    // lower case like a table, and the name before it the table.
    EXPECT_EQ(parsetab("db@srv:own.tab.Col", db, srv, own, tab, col, 0), 0);
    EXPECT_STREQ(col, "col");
    EXPECT_STREQ(tab, "tab");
    EXPECT_STREQ(db, "db");
    // With a column asked for, a lone name is the column and the table is missing.
    EXPECT_EQ(parsetab("tab", db, srv, own, tab, col, 0), 841);
    // The column part also takes quotes and parentheses.
    EXPECT_EQ(parsetab("tab.f(x)", nullptr, nullptr, nullptr, tab, col, 0), 0);
    EXPECT_STREQ(col, "f(x)");
    // Without a server output, '@' cannot stand in the name.
    EXPECT_EQ(parsetab("db@srv:tab", db, nullptr, nullptr, tab, nullptr, 0), 841);
    EXPECT_EQ(parsetab(nullptr, db, srv, own, tab, col, 0), 841);
}

TEST(OldLimits, CutsToEighteenOrEightCharactersWithAPlusMarker)
{
    struct Case {
        std::string name;
        int length; // -1: the whole name
        int longLimit;
        std::string expected;
    };
    // A name over the limit keeps one character less than the limit and gets '+': 20 letters
    // become 17 and the marker. If only blanks are lost there is no marker, so "abc" with 17
    // blanks is just cut to 18. With a length of 10, only the first ten letters count, and they
    // still exceed the limit of 8.
    const Case cases[] = {
        {"abcdefghijklmnopqrst", -1, 1, "abcdefghijklmnopq+"},
        {"abcdefghi", -1, 0, "abcdefg+"},
        {"abcdefghijklmnopqr", -1, 1, "abcdefghijklmnopqr"},
        {"abcdefgh", -1, 0, "abcdefgh"},
        {"abc" + std::string(17, ' '), -1, 1, "abc" + std::string(15, ' ')},
        {"abcdefghijklmnopqrstuvwxyz", 10, 0, "abcdefg+"},
        {"abc", 2, 0, "abc"},
        {"", -1, 1, ""},
    };
    for (const Case &c : cases) {
        // A copy is needed because the cut is made in place.
        std::string buffer = c.name;
        const int length = c.length < 0 ? static_cast<int>(buffer.size()) : c.length;
        EXPECT_EQ(truncate_to_oldsize(buffer.data(), length, c.longLimit), 0);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(truncate_to_oldsize(nullptr, 5, 1), 0);
}

TEST(OldLimits, RewritesQualifiedNamesWithCutParts)
{
    Delimident unset(nullptr);
    struct Case {
        const char *text;
        const char *expected;
    };
    // Each part is cut to its own limit, 18 for database and table and 8 for the owner, so
    // "averylongowner" becomes "averylo+". Names within the limits are still rewritten in
    // parsetab's case, as "Own.Tab" shows, whereas text that does not split, such as
    // "bad-name.tab", stays as it was.
    const Case cases[] = {
        {"averyveryverylongdatabasename@srv:averylongowner.averyveryverylongtablename",
         "averyveryverylong+@srv:averylo+.averyveryverylong+"},
        {"Own.Tab", "Own.tab"},
        {"db:tab", "db:tab"},
        {"DB@SRV:TAB", "db@srv:tab"},
        {"tab", "tab"},
        {"bad-name.tab", "bad-name.tab"},
    };
    for (const Case &c : cases) {
        char text[200];
        std::strcpy(text, c.text);
        // The text is rewritten in the caller's buffer, and the same pointer is returned.
        EXPECT_EQ(truncate_ident(text), text);
        EXPECT_STREQ(text, c.expected) << c.text;
    }
    EXPECT_EQ(truncate_ident(nullptr), nullptr);
}

} // namespace
