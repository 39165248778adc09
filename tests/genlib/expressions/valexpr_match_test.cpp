// LIKE and MATCHES on value records: operand checks, the engine each locale takes, trailing blanks of
// CHAR and VARCHAR, the cache of the last compiled pattern (also across locales), the escape-misuse
// flag, and text lengths that are negative.
#include <gtest/gtest.h>

#include <string>

#include "genlib/control/gentcb.h"
#include "genlib/expressions/wildmatch.h"
#include "tests/genlib/numtext_fixture.h"
#include "tests/genlib/expressions/valexpr_fixture.h"

using valexpr_test::Maker;

class ValueMatching : public numtext_test::NumText {};

namespace {

// Applies LIKE or MATCHES with an escape character; the result as 'T', 'F' or 'U', or the error.
std::string matchResult(int oper, val_t *a, val_t *b, int esc = '\\', int *misused = nullptr)
{
    val_t out{};
    int flag = 0;
    const int rc = ansi_exescmatch(oper, a, b, &out, esc, &flag);
    if (misused != nullptr)
        *misused = flag;
    if (rc != 0)
        return "error " + std::to_string(rc) + (out.v_ind == 0 && out.v_int == 0 ? "" : " not false");
    return out.v_ind < 0 ? "U" : out.v_int != 0 ? "T" : "F";
}

} // namespace

TEST_F(ValueMatching, LikeAndMatchesOnValueRecords)
{
    const struct {
        const char *locale;
        int oper;
        const char *ta, *a, *tb, *b;
        const char *result;
    } cases[] = {
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "abc", "CHAR", "a%", "T"},
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "abc       ", "CHAR", "a%c", "T"}, // CHAR padding is not text
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "abc", "CHAR", "a_c   ", "T"},
        {"en_US.8859-1", EXOP_LIKE, "VARCHAR", "abc  ", "CHAR", "a%c", "F"}, // VARCHAR blanks are text
        {"en_US.8859-1", EXOP_NOTLIKE, "CHAR", "abc", "CHAR", "b%", "T"},
        {"en_US.8859-1", EXOP_MATCHES, "CHAR", "abc", "CHAR", "a*", "T"},
        {"en_US.8859-1", EXOP_MATCHES, "NCHAR", "abc", "VARCHAR", "[a-b]?c", "T"},
        {"en_US.8859-1", EXOP_NOTMATCHES, "CHAR", "abc", "CHAR", "?b?", "F"},
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "a*", "CHAR", "a*", "T"},
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "abc", "CHAR", "a*", "F"},
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "NULL", "CHAR", "a%", "U"},
        {"en_US.8859-1", EXOP_NOTLIKE, "CHAR", "abc", "CHAR", "NULL", "U"},
        {"en_US.8859-1", EXOP_MATCHES, "INTEGER", "5", "CHAR", "5", "error -1203"},
        {"en_US.8859-1", EXOP_LIKE, "CHAR", "5", "DECIMAL", "5", "error -1203"},
        {"en_US.utf8", EXOP_LIKE, "CHAR", "\xc3\xa9t\xc3\xa9", "CHAR", "_t_", "T"},
        {"en_US.utf8", EXOP_MATCHES, "NCHAR", "\xc3\xa9t\xc3\xa9", "NCHAR", "?t?", "T"},
        {"en_US.utf8", EXOP_LIKE, "CHAR", "\xc3\xa9t\xc3\xa9  ", "CHAR", "%\xc3\xa9", "T"},
        {"en_US.utf8", EXOP_LIKE, "CHAR", "abc", "CHAR", "a\xff%", "F"}, // not UTF-8: no match, no error
        {"en_US.utf8", EXOP_NOTLIKE, "CHAR", "abc", "CHAR", "a\xff%", "F"},
    };
    std::string loaded;
    for (const auto &c : cases) {
        if (loaded != c.locale) {
            ASSERT_TRUE(numtext_test::useLocale(c.locale, nullptr)) << c.locale;
            loaded = c.locale;
        }
        Maker make;
        val_t a = make.make(c.ta, 0x0500, c.a), b = make.make(c.tb, 0x0500, c.b);
        EXPECT_EQ(matchResult(c.oper, &a, &b), c.result) << c.locale << " " << c.a << " op " << c.oper << " " << c.b;
        // excmp hands the matching operators on.
        val_t out{};
        a = make.make(c.ta, 0x0500, c.a);
        excmp(c.oper, &a, &b, &out);
        const std::string truth = out.v_ind < 0 ? "U" : out.v_int != 0 ? "T" : "F";
        EXPECT_EQ(truth, c.result[0] == 'e' ? "F" : c.result) << c.a << " op " << c.oper << " " << c.b;
    }
}

TEST_F(ValueMatching, CompiledPatternIsKeptForTheNextCall)
{
    ASSERT_TRUE(numtext_test::useLocale("en_US.utf8", nullptr));
    Maker make;
    val_t subject = make.make("CHAR", 0, "a!xyz"), pattern = make.make("CHAR", 0, "a!%");
    EXPECT_EQ(matchResult(EXOP_LIKE, &subject, &pattern), "T");
    const relist *compiled = prev_relist;
    ASSERT_NE(compiled, nullptr);
    val_t other = make.make("CHAR", 0, "a!");
    EXPECT_EQ(matchResult(EXOP_LIKE, &other, &pattern), "T");
    EXPECT_EQ(prev_relist, compiled) << "the same pattern is not compiled again";
    // Only the escape changes: '!' now makes the '%' literal.
    EXPECT_EQ(matchResult(EXOP_LIKE, &subject, &pattern, '!'), "F");
    val_t percent = make.make("CHAR", 0, "a%");
    EXPECT_EQ(matchResult(EXOP_LIKE, &percent, &pattern, '!'), "T");
    // The same text as a MATCHES pattern.
    val_t star = make.make("CHAR", 0, "a*"), abc = make.make("CHAR", 0, "abc");
    EXPECT_EQ(matchResult(EXOP_LIKE, &abc, &star), "F");
    EXPECT_EQ(matchResult(EXOP_MATCHES, &abc, &star), "T");
    EXPECT_EQ(matchResult(EXOP_LIKE, &abc, &star), "F");
    // A pattern that is not in the code set leaves the cache empty and the next call compiles again.
    val_t bad = make.make("CHAR", 0, "a\xff%");
    EXPECT_EQ(matchResult(EXOP_LIKE, &abc, &bad), "F");
    EXPECT_EQ(matchResult(EXOP_LIKE, &abc, &star), "F");
    EXPECT_EQ(get_toerrno(), 0);
}

TEST_F(ValueMatching, EscapeBeforeAnOrdinaryCharacterIsReported)
{
    for (const char *locale : {"en_US.8859-1", "en_US.utf8"}) {
        ASSERT_TRUE(numtext_test::useLocale(locale, nullptr));
        Maker make;
        val_t subject = make.make("CHAR", 0, "ab"), misusing = make.make("CHAR", 0, "a\\b"),
              proper = make.make("CHAR", 0, "a\\%"), percent = make.make("CHAR", 0, "a%");
        int misused = -1;
        EXPECT_EQ(matchResult(EXOP_LIKE, &subject, &misusing, '\\', &misused), "T") << locale;
        EXPECT_EQ(misused, 1) << locale;
        EXPECT_EQ(matchResult(EXOP_LIKE, &percent, &proper, '\\', &misused), "T") << locale;
        EXPECT_EQ(misused, 0) << locale;
    }
}

TEST_F(ValueMatching, CompiledPatternIsNotKeptAcrossLocales)
{
    // The same bytes are other characters in another code set: two in UTF-8 are three in EUC-JP, one in
    // UTF-8 is two in ISO 8859-1. A pattern compiled in one locale is no pattern of the next. National
    // text goes through the normaliser, which is rebuilt for the new locale.
    const struct {
        const char *type;
        const char *locales[3];
        const char *subject, *pattern;
    } runs[] = {
        {"CHAR", {"en_US.utf8", "ja_JP.ujis", "en_US.utf8"}, "\xe3\xa1\xa1\xe3\xa1\xa1",
         "\xe3\xa1\xa1\xe3\xa1\xa1%"},
        {"NCHAR", {"en_US.utf8", "en_US.8859-1", "en_US.utf8"}, "\xc3\xa9x", "\xc3\xa9%"},
    };
    for (const auto &run : runs) {
        for (const char *locale : run.locales) {
            ASSERT_TRUE(numtext_test::useLocale(locale, nullptr)) << locale;
            Maker make;
            val_t subject = make.make(run.type, 0, run.subject), pattern = make.make(run.type, 0, run.pattern);
            EXPECT_EQ(matchResult(EXOP_LIKE, &subject, &pattern), "T") << run.type << " in " << locale;
        }
    }
}

TEST_F(ValueMatching, TextWithANegativeLengthIsEmpty)
{
    ASSERT_TRUE(numtext_test::useLocale("en_US.utf8", nullptr));
    const struct {
        int oper;
        const char *ta, *tb, *b;
        const char *result;
    } cases[] = {
        {EXOP_EQ, "CHAR", "CHAR", "", "T"},
        {EXOP_EQ, "CHAR", "VARCHAR", "   ", "T"},
        {EXOP_LT, "CHAR", "CHAR", "a", "T"},
        {EXOP_EQ, "NCHAR", "NCHAR", "", "T"},
        {EXOP_EQ, "NVARCHAR", "NCHAR", "abc", "F"},
        {EXOP_LIKE, "CHAR", "CHAR", "%", "T"},
        {EXOP_LIKE, "VARCHAR", "CHAR", "a%", "F"},
        {EXOP_MATCHES, "NCHAR", "NCHAR", "*", "T"},
    };
    for (const auto &c : cases) {
        Maker make;
        val_t a = make.make(c.ta, 0, "abc"), b = make.make(c.tb, 0, c.b), out{};
        a.v_len = -1;
        ASSERT_EQ(excmp(c.oper, &a, &b, &out), 0) << c.ta << " op " << c.oper << " " << c.b;
        EXPECT_EQ(out.v_ind == 0 && out.v_int == 1 ? "T" : "F", std::string(c.result))
            << c.ta << " op " << c.oper << " " << c.tb << " '" << c.b << "'";
        // As a pattern, a negative length is the empty pattern.
        val_t empty = make.make(c.ta, 0, ""), pattern = a;
        EXPECT_EQ(matchResult(EXOP_LIKE, &empty, &pattern), "T") << c.ta;
    }
}
