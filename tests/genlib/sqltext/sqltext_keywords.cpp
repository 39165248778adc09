// The reserved-word and keyword tables and their lookups.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "sqlkeywords.h"

namespace {

// Checks the two word tables row by row against their lookups, a_kwcheck for the ANSI words and
// gkwlook for all keywords. Upper-case copies of the tables' words show that the lookups ignore
// case. Each table ends with a null word that its count leaves out. a_kwcheck answers 0 or -1,
// while gkwlook answers a row index or -1 and reports the reserved flag through an optional
// pointer.
std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(ReservedWords, TellsAnsiWordsInAnyCase)
{
    struct Case {
        const char *word;
        int result;
    };
    const Case cases[] = {
        {"Select", 0}, {"SELECT", 0}, {"all", 0}, {"work", 0}, {"with", 0},
        {"selected", -1}, {"year", -1}, {"case", -1}, {"a", -1}, {"zzz", -1}, {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(a_kwcheck(c.word), c.result) << c.word;
    EXPECT_EQ(a_kwcheck(nullptr), -1);
}

TEST(ReservedWords, WordLongerThanTheCopyIsNoReservedWord)
{
    std::string word = "select" + std::string(251, ' ');
    ASSERT_EQ(word.size(), 257u);
    EXPECT_EQ(a_kwcheck(word.c_str()), -1);
}

TEST(ReservedWords, EveryAnsiWordIsAReservedKeyword)
{
    // The counts are fixed here, so adding or removing a word means changing the figure and the
    // index of the closing null row together.
    ASSERT_EQ(cntansikw(), 99);
    ASSERT_EQ(ansikw[99], nullptr);
    for (int i = 0; i < cntansikw(); ++i) {
        EXPECT_EQ(a_kwcheck(upper(ansikw[i]).c_str()), 0) << ansikw[i];
        int reserved = 0;
        // The tables must agree: an ANSI word needs a row in the keyword table too, with its
        // reserved flag set.
        const int row = gkwlook(ansikw[i], &reserved);
        ASSERT_GE(row, 0) << ansikw[i];
        EXPECT_EQ(reserved, 1) << ansikw[i];
    }
}

TEST(KeywordLookup, FindsEveryRowWhateverTheCase)
{
    ASSERT_EQ(gcntsqlkw(), 479);
    ASSERT_EQ(sqlkwtab[479].kw_word, nullptr);
    int reservedRows = 0;
    for (int i = 0; i < gcntsqlkw(); ++i) {
        int reserved = -1;
        // Expecting the same index back also rules out duplicate words, since a lookup can return
        // only one of their rows.
        EXPECT_EQ(gkwlook(upper(sqlkwtab[i].kw_word).c_str(), &reserved), i) << sqlkwtab[i].kw_word;
        EXPECT_EQ(reserved, sqlkwtab[i].kw_reserved) << sqlkwtab[i].kw_word;
        // The flags are 0 or 1, so their sum is the number of reserved words.
        reservedRows += sqlkwtab[i].kw_reserved;
    }
    EXPECT_EQ(reservedRows, 118);
}

TEST(KeywordLookup, ReportsReservedFlagAndMisses)
{
    int reserved = -1;
    int row = gkwlook("All_Rows", &reserved);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(sqlkwtab[row].kw_word, "all_rows");
    EXPECT_EQ(reserved, 0);

    row = gkwlook("ALL", &reserved);
    ASSERT_GE(row, 0);
    EXPECT_STREQ(sqlkwtab[row].kw_word, "all");
    EXPECT_EQ(reserved, 1);

    for (const char *miss : {"abc", "absolut", "absolutes", "zebra", "", "all rows", "sel_ect"}) {
        // Set to -1 each time, so that the 0 after a miss must come from the call.
        reserved = -1;
        EXPECT_EQ(gkwlook(miss, &reserved), -1) << miss;
        EXPECT_EQ(reserved, 0) << miss;
    }
    EXPECT_EQ(gkwlook(nullptr, &reserved), -1);
    EXPECT_GE(gkwlook("select", nullptr), 0);
}

TEST(KeywordLookup, KeepsTheWordGroups)
{
    struct Case {
        const char *word;
        int reserved;
        int group;
    };
    const Case cases[] = {
        {"tsn_int8_t", 0, SQLKW_GROUP_EMBEDDED}, {"user", 1, SQLKW_GROUP_EMBEDDED},
        {"xunload", 0, SQLKW_GROUP_LOAD},        {"table_space", 0, SQLKW_GROUP_LOAD},
        {"select", 1, SQLKW_GROUP_SQL},          {"multiset", 1, SQLKW_GROUP_SQL},
        {"year", 0, SQLKW_GROUP_SQL},
    };
    for (const Case &c : cases) {
        const int row = gkwlook(c.word, nullptr);
        ASSERT_GE(row, 0) << c.word;
        EXPECT_EQ(sqlkwtab[row].kw_reserved, c.reserved) << c.word;
        EXPECT_EQ(sqlkwtab[row].kw_group, c.group) << c.word;
    }
}

} // namespace
