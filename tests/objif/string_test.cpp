// ITString: null versus empty, sharing, comparisons with and without case, trimming, tokens, placeholder
// counts, hashes and streams, in the built-in default locale.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "it.h"
#include "locale_fixture.h"

namespace {

// Loads the default locale once, before the suite's first test, so all its tests compare and trim
// under the same character rules.
class StringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(objif_test::useLocale(nullptr)); }
};

TEST_F(StringTest, NullIsNotEmpty)
{
    // The cast picks the constructor that takes a C string, so both ways of making a null string
    // go through the same checks below.
    const ITString none, fromNull(static_cast<const char *>(nullptr)), empty("");
    for (const ITString *s : {&none, &fromNull}) {
        EXPECT_EQ(s->Data(), nullptr);
        EXPECT_EQ(s->Length(), 0);
        EXPECT_EQ(s->Size(), 0);
        EXPECT_EQ(s->IsQuoted(), 0);
        EXPECT_EQ(s->Hash(), 0u);
    }
    EXPECT_STREQ(empty.Data(), "");
    // Null and empty text share the hash 0, so a hash cannot tell them apart; Equal can.
    EXPECT_EQ(empty.Hash(), 0u);
    EXPECT_EQ(none.Equal(fromNull), 1);
    EXPECT_EQ(none.Equal(empty), 0);
    EXPECT_EQ(empty.Equal(none), 0);
    // Null sorts before empty text, and nothing sorts before itself, which keeps the order strict.
    EXPECT_EQ(none.LessThan(empty), 1);
    EXPECT_EQ(none.LessThan(none), 0);
    EXPECT_EQ(empty.LessThan(none), 0);
    EXPECT_EQ(empty.LessThan(static_cast<const char *>(nullptr)), 0);
    EXPECT_EQ(none.EqualNoCase(static_cast<const char *>(nullptr)), 1);
}

TEST_F(StringTest, AChangeNeverShowsThroughACopy)
{
    ITString first("abc");
    ITString second("xyz");
    first = second;
    // After the assignment both strings hold "xyz"; the append has to leave the text that first
    // sees unchanged.
    second.Append("!");
    EXPECT_STREQ(first.Data(), "xyz");
    EXPECT_STREQ(second.Data(), "xyz!");
    ITString shared(first);
    // Trim cuts from the "y" on, so "xyz" becomes "x". It hands back the string itself, so the
    // chained Append changes shared, giving "xq", and not a temporary.
    shared.Trim("y").Append(ITString("q"));
    EXPECT_STREQ(first.Data(), "xyz");
    EXPECT_STREQ(shared.Data(), "xq");
}

TEST_F(StringTest, AppendRules)
{
    ITString none;
    // Appending null to null must not turn it into empty text; the C string and ITString overloads
    // are both held to that.
    none.Append(static_cast<const char *>(nullptr));
    EXPECT_EQ(none.Data(), nullptr);
    none.Append(ITString());
    EXPECT_EQ(none.Data(), nullptr);
    const ITString tail("tail");
    none.Append(tail);
    // Compares the pointers and not the characters: the buffer is shared here, so the next append
    // must give none a buffer of its own or tail would change too.
    EXPECT_EQ(none.Data(), tail.Data()) << "a null string shares the appended buffer";
    none.Append("s");
    EXPECT_STREQ(none.Data(), "tails");
    EXPECT_STREQ(tail.Data(), "tail");
}

// One pair and the expected answers for a against b. Both 0 means that a sorts after b, as with
// "b" and "A".
struct Ordering {
    const char *a;
    const char *b;
    int equalNoCase;
    int lessNoCase;
};

TEST_F(StringTest, NoCaseComparisons)
{
    // When one text begins the other, the shorter sorts first, and a trailing blank counts as a
    // character: "abc" is less than "abc " and not equal to it.
    const Ordering cases[] = {
        {"abc", "ABCD", 0, 1}, {"ABCD", "abc", 0, 0}, {"Abc", "aBC", 1, 0},
        {"abc", "abc ", 0, 1}, {"b", "A", 0, 0},      {"", "", 1, 0},
    };
    for (const Ordering &c : cases) {
        EXPECT_EQ(ITString(c.a).EqualNoCase(c.b), c.equalNoCase) << c.a << " / " << c.b;
        EXPECT_EQ(ITString(c.a).LessThanNoCase(ITString(c.b)), c.lessNoCase) << c.a << " / " << c.b;
    }
    EXPECT_EQ(ITString("abc").Equal("abc"), 1);
    EXPECT_EQ(ITString("abc").LessThan("abd"), 1);
}

TEST_F(StringTest, TrimAndTrimWhite)
{
    // The cut is at the last match: "a/b/c" loses "/c" and keeps its first slash.
    EXPECT_STREQ(ITString("a/b/c").Trim("/").Data(), "a/b");
    EXPECT_STREQ(ITString("abc").Trim("/").Data(), "abc");
    EXPECT_STREQ(ITString("ab  ").TrimWhite().Data(), "ab");
    EXPECT_STREQ(ITString("a b").TrimWhite().Data(), "a b");
    // A string of nothing but white space becomes empty, not null, while a null string stays null.
    EXPECT_STREQ(ITString(" \t ").TrimWhite().Data(), "");
    EXPECT_EQ(ITString().TrimWhite().Data(), nullptr);
}

TEST_F(StringTest, QuotesAndScan)
{
    ITString quoted("'abc'");
    EXPECT_EQ(quoted.IsQuoted(), 1);
    EXPECT_EQ(quoted.Unquote(), 1);
    EXPECT_STREQ(quoted.Data(), "abc");
    EXPECT_EQ(quoted.Unquote(), 0);
    EXPECT_STREQ(quoted.Data(), "abc");
    EXPECT_EQ(ITString("\"x\"").IsQuoted(), 1);
    EXPECT_EQ(ITString("'x\"").IsQuoted(), 0);
    EXPECT_EQ(ITString("'x'y").IsQuoted(), 0);
    // A single quote mark is both the first and the last character, so it passes as quoted and
    // leaves empty text.
    ITString lone("'");
    EXPECT_EQ(lone.Unquote(), 1);
    EXPECT_STREQ(lone.Data(), "");
    const ITString s("key=value");
    // Scan returns a pointer into the string's own buffer, here to the "=" at offset 3, or null
    // when nothing matches.
    EXPECT_EQ(s.Scan("="), s.Data() + 3);
    EXPECT_EQ(s.Scan("#"), nullptr);
    EXPECT_EQ(ITString().Scan("="), nullptr);
}

TEST_F(StringTest, TokensKeepQuotesAndUndoubleThem)
{
    const ITString text("  x1 = 'it''s' 3.5,");
    std::vector<std::string> tokens;
    int pos = 0;
    // GetToken takes pos by reference and moves it past the token it returns; a null string marks
    // the end of the text.
    for (ITString t = text.GetToken(pos); t.Data() != nullptr; t = text.GetToken(pos))
        tokens.emplace_back(t.Data());
    EXPECT_EQ(tokens, (std::vector<std::string>{"x1", "=", "'it's'", "3.5", ","}));
    EXPECT_EQ(pos, text.Size());
}

struct TokenCase {
    const char *text;
    std::vector<std::string> tokens;
};

TEST_F(StringTest, TokenShapes)
{
    // A name may hold underscores and digits, and a number may start with a point. Digits and
    // points stay together, so "1.2.3x" splits only before the "x". An unclosed quote runs to the
    // end of the text, and blanks alone give no token.
    const TokenCase cases[] = {
        {"a_b_1+.5", {"a_b_1", "+", ".5"}},
        {"'open", {"'open"}},
        {"\"x\"\"\"", {"\"x\"\""}},
        {"''", {"''"}},
        {"1.2.3x", {"1.2.3", "x"}},
        {"   ", {}},
    };
    for (const TokenCase &c : cases) {
        const ITString text(c.text);
        std::vector<std::string> tokens;
        int pos = 0;
        for (ITString t = text.GetToken(pos); t.Data() != nullptr; t = text.GetToken(pos))
            tokens.emplace_back(t.Data());
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
    // A negative position yields the same null string as the end of the text.
    int negative = -3;
    EXPECT_EQ(ITString("x").GetToken(negative).Data(), nullptr);
    int pos = 0;
    EXPECT_EQ(ITString().GetToken(pos).Data(), nullptr);
}

struct MarksCase {
    const char *text;
    int count;
};

TEST_F(StringTest, PlaceholdersOutsideStringsAndComments)
{
    const MarksCase cases[] = {
        {"select ? from t where a = '?' and b = \"?\" -- ?\n and c = ?", 2},
        {"a -? b", 1},
        {"--?", 0},
        {"'it''s ?' ?", 1},
        // A quote of the other kind inside a string is an ordinary character; comments hide their quotes.
        {"select 'a\"b' from t where n = ?", 1},
        {"select \"a'b\" from t where n = ?", 1},
        {"select 1 /* it's ? */ from t where n = ?", 1},
        {"select 1 -- it's\n from t where n = ?", 1},
        {"/* ? ** / ? */ ? /? -?", 3},
        {"'a''b\"' ? \"\"\"?\" ?", 2},
        {"/* never closed ?", 0},
        {"?", 1},
        {"", 0},
    };
    for (const MarksCase &c : cases)
        EXPECT_EQ(itCountQuestionMarks(c.text), c.count) << c.text;
    EXPECT_EQ(itCountQuestionMarks(nullptr), 0);
}

TEST_F(StringTest, HashMixesEveryByte)
{
    EXPECT_EQ(ITString("a").Hash(), 97u);
    // Each byte is joined by OR to the running hash shifted by 6 and by 3, and the result is XORed
    // into that hash. For "ab", 6208 | 776 | 98 is 7018, and 97 ^ 7018 is 6923.
    EXPECT_EQ(ITString("ab").Hash(), 97u ^ ((97u << 6) | (97u << 3) | 98u));
    EXPECT_NE(ITString("ab").Hash(), ITString("ba").Hash());
}

TEST_F(StringTest, Streams)
{
    std::ostringstream out;
    out << ITString() << "|" << ITString("x");
    EXPECT_EQ(out.str(), "null|x");

    ITString read("old");
    std::istringstream lines("ab\ncd");
    // Extraction replaces the old content and reads on to the end of the stream, joining the lines
    // without their newline.
    lines >> read;
    EXPECT_STREQ(read.Data(), "abcd");

    std::istringstream empty("");
    empty >> read;
    EXPECT_STREQ(read.Data(), "");

    std::string longText(300, 'z');
    longText += "\nnext";
    std::istringstream longLine(longText);
    longLine >> read;
    // A line of 300 characters is cut at 254 and leaves the stream in the failed state.
    EXPECT_EQ(read.Size(), 254);
    EXPECT_TRUE(longLine.fail());
}

} // namespace
