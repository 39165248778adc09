// Routine completeness, routine tokens, word and comment stepping, case-blind comparisons and the word
// finder of CREATE texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "genlib/sqltext/sqltext.h"
#include "sqlkeywords.h"

namespace {

// Hands chkstmt the length without the terminator. A result of 1 means that a routine has begun
// and not yet ended; 0 covers both an ended routine and text that starts no routine.
int check(const std::string &text) { return chkstmt(text.c_str(), static_cast<int>(text.size())); }

TEST(RoutineCompleteness, TellsWhetherARoutineHasEnded)
{
    struct Case {
        const char *text;
        int result;
    };
    // A semicolon counts only outside comments and quotes, so "end procedure {;}" and "end
    // procedure 'x;'" both stay open. A comment that never closes right after CREATE also reports
    // 1, while a bare "create" or a CREATE TABLE reports 0.
    const Case cases[] = {
        {"CREATE PROCEDURE p() LET x = 1; END PROCEDURE;", 0},
        {"CREATE PROCEDURE p() LET x = 1; END PROCEDURE", 1},
        {"Create Procedure p() End Procedure ;", 0},
        {"create dba procedure p() end procedure;", 0},
        {"create function f() returning int; return 1; end function;", 0},
        {"create function f() returning int external name '/lib/f.so(f)' language c", 0},
        {"create procedure p() external name '/lib/p.so';", 1},
        {"create procedure p() if x then end if; end procedure; -- done\n", 0},
        {"create procedure p() end procedure -- ;\n", 1},
        {"create procedure p() end procedure {;}", 1},
        {"create procedure p() end procedure 'x;'", 1},
        {"create procedure p() let x = 'end procedure;';", 1},
        {"CREATE PROCEDURE {open comment", 1},
        {"CREATE {open comment", 1},
        {"create -- comment\n dba {c} procedure p() end procedure;", 0},
        {"SELECT * FROM t", 0},
        {"create table t (a int)", 0},
        {"create", 0},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(check(c.text), c.result) << c.text;
    EXPECT_EQ(chkstmt(nullptr, 10), 0);
}

TEST(RoutineCompleteness, ReadsOnlyTheGivenLength)
{
    const std::string text = "create procedure p() end procedure;";
    EXPECT_EQ(chkstmt(text.c_str(), static_cast<int>(text.size())), 0);
    // One byte less leaves out the final semicolon, although it is still there in memory; the
    // answer must change from 0 to 1.
    EXPECT_EQ(chkstmt(text.c_str(), static_cast<int>(text.size()) - 1), 1);
}

TEST(RoutineTokens, ReadsKeywordsQuotesAndComments)
{
    // The comment {c} gives no token. The quoted 'a b' and x-y are one token 0 each, and External
    // and Name come out as two plain words because two blanks stand between them.
    const std::string text = "  end {c} 'a b' procedure;External  Name x-y \"q\" function";
    std::vector<int> tokens;
    std::vector<int> offsets;
    int offset = 0;
    for (int token; (token = gettoken(text.c_str(), static_cast<int>(text.size()), &offset)) != -1;) {
        tokens.push_back(token);
        offsets.push_back(offset);
        // Stops the loop if gettoken ever fails to move the offset forward; the text holds only
        // nine tokens.
        ASSERT_LE(tokens.size(), 20u);
    }
    EXPECT_EQ(tokens, (std::vector<int>{1, 0, 2, 3, 0, 0, 0, 0, 4}));
    // The offset is left just behind the token read: two blanks and the three letters of "end"
    // make 5.
    EXPECT_EQ(offsets.front(), 5);
    EXPECT_EQ(offset, static_cast<int>(text.size()));

    // EXTERNAL NAME needs exactly one character between the words.
    const std::string external = "external name";
    offset = 0;
    EXPECT_EQ(gettoken(external.c_str(), static_cast<int>(external.size()), &offset), 5);
    EXPECT_EQ(offset, static_cast<int>(external.size()));
}

TEST(RoutineTokens, ReportsUnendedCommentsAndTheEnd)
{
    struct Case {
        const char *text;
        int offset;
        int token;
    };
    // A "--" comment without a newline is unended, just like an open brace, and gives -2. An
    // offset at or past the length, or below zero, gives the same -1 as white space up to the end.
    const Case cases[] = {
        {"{ open", 0, -2}, {"-- open", 0, -2}, {"   \t", 0, -1}, {"x", 1, -1}, {"x", 5, -1}, {"x", -1, -1},
    };
    for (const Case &c : cases) {
        int offset = c.offset;
        EXPECT_EQ(gettoken(c.text, static_cast<int>(std::strlen(c.text)), &offset), c.token) << c.text;
    }
    int offset = 0;
    EXPECT_EQ(gettoken("end", 3, nullptr), -1);
    EXPECT_EQ(gettoken(nullptr, 3, &offset), -1);
}

TEST(TextStepping, PassesWhiteSpaceQuotesWordsAndComments)
{
    const char *white = "  \t x";
    EXPECT_EQ(skipwhite(white), white + 4);

    // The doubled quote is stepped over as data, and the result points at the closing quote
    // itself, index 6, not behind it. Without a closing quote the result is the terminator.
    const char *quoted = "'it''s' rest";
    EXPECT_EQ(skipquote(quoted), quoted + 6);
    const char *open = "'abc";
    EXPECT_EQ(skipquote(open), open + 4);

    struct WordCase {
        const char *text;
        size_t after;
    };
    // The dollar sign may continue a word but not start one, so "$ab" advances by one character
    // only. Unlike skipquote, skipword goes past the closing quote: "'q w' x" gives 5.
    const WordCase words[] = {{"ab_c$d+e", 6}, {"$ab", 1}, {"'q w' x", 5}, {"\"q", 2}, {"+", 1}, {"", 0}, {"9a b", 2}};
    for (const WordCase &w : words)
        EXPECT_EQ(skipword(w.text), w.text + w.after) << w.text;

    const char *commented = "  {a} -- b\n  x";
    const char *position = commented;
    EXPECT_EQ(skipcomments(&position), 0);
    EXPECT_EQ(position, commented + 13);
    const char *unended = " { open";
    // On failure the position keeps its old value, so even the blank before the brace is not
    // consumed.
    position = unended;
    EXPECT_EQ(skipcomments(&position), 1);
    EXPECT_EQ(position, unended);
}

TEST(CaseBlindComparison, ComparesLettersWithoutCase)
{
    struct Case {
        const char *a;
        const char *b;
        int n;
        int result;
    };
    // Letters compare in lower case: "[" sorts before "a", which it would not do against "A". Both
    // strings ending together gives 0 even when n is larger.
    const Case cases[] = {
        {"Integer", "INTEGER", 7, 0}, {"abc", "abd", 3, -1}, {"abd", "ABC", 3, 1}, {"abc", "ab", 3, 1},
        {"ab", "abc", 3, -1},          {"ab", "abc", 2, 0},   {"a_b", "A-B", 3, 1}, {"B", "a", 1, 1},
        {"[", "a", 1, -1},             {"x", "y", 0, 0},      {"", "", 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bycbcmpr(c.a, c.b, c.n), c.result) << c.a << " " << c.b;

    EXPECT_EQ(cbncmpr("EXTENT", "extent size", 6), 0);
    // Only the first argument is folded, so the second has to be in lower case already. A mismatch
    // gives 1 in both failing cases here, even for "ab" against the longer "abc", where bycbcmpr
    // gives -1.
    EXPECT_EQ(cbncmpr("extent", "EXTENT", 6), 1);
    EXPECT_EQ(cbncmpr("ab", "abc", 3), 1);
    EXPECT_EQ(cbncmpr("ab", "ab", 5), 0);
}

TEST(WordFinder, FindsAWordAfterTheColumnPart)
{
    struct Case {
        const char *text;
        const char *word;
        int at; // -1: not found
    };
    // The search starts behind the closing parenthesis of the column list, or behind the type name
    // of a typed table. Nested parentheses are counted and quoted ones are not, so a column called
    // extent is passed over and ')' does not close the list. A semicolon ends the search.
    const Case cases[] = {
        {"create table t (a int, b char(10)) extent size 16 next size 8;", "next", 50},
        {"create table t (extent int) extent size 4", "extent", 28},
        {"create table t (a char(3) default ')') next size 4", "next", 39},
        {"create table t of type person_t extent size 8;", "extent", 32},
        {"create table t (a int) lock mode row; next size 4", "next", -1},
        {"create table t (a int) extent size 4", "lock", -1},
        {"create table t (a int", "extent", -1},
        {"create table t extent size 4", "extent", -1},
    };
    for (const Case &c : cases) {
        const char *found = extpos(c.text, c.word);
        if (c.at < 0)
            EXPECT_EQ(found, nullptr) << c.text;
        else
            EXPECT_EQ(found, c.text + c.at) << c.text;
    }
}

TEST(RightShift, MovesBytesFromTheLastOne)
{
    char buffer[] = "abcdef__";
    // The ranges overlap, so copying has to start at the last byte, buffer + 5; from the front,
    // "cdef" would be overwritten before it was read. The first two bytes keep their old content.
    EXPECT_EQ(rightshift(buffer, buffer + 5, 2), buffer);
    EXPECT_STREQ(buffer, "ababcdef");
    // A last byte in front of the first is an empty range: nothing moves.
    EXPECT_EQ(rightshift(buffer + 2, buffer + 1, 2), buffer + 2);
    EXPECT_STREQ(buffer, "ababcdef");
}

} // namespace
