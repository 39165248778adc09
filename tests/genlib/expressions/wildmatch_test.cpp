// LIKE and MATCHES: the byte, wide and compiled engines on one table of patterns, multibyte subjects in
// UTF-8 and EUC-JP, the escape rules in both database modes, and random patterns checked against SQLite's
// LIKE and GLOB and against Python's fnmatch.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "envtable.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch.h"

namespace {

enum Kind { LIKE, MATCHES };

class Match : public ::testing::Test {
protected:
    void SetUp() override { useLocale(nullptr); }
    void TearDown() override
    {
        gen_setansidb(0);
        ::unsetenv("CLIENT_LOCALE");
        gFreeEVars();
        FreeAllRirEnv();
        // The default environment keeps which of its settings were defaults across a release.
        CheckRirEnv()->settings->defaulted = 0;
    }

    static void useLocale(const char *name)
    {
        if (name != nullptr)
            ::setenv("CLIENT_LOCALE", name, 1);
        else
            ::unsetenv("CLIENT_LOCALE");
        gFreeEVars();
        FreeAllRirEnv();
        ASSERT_EQ(chkglsinit(), 0);
        gen_setansidb(0);
        clearFlags();
    }

    static void clearFlags()
    {
        CheckGenInit()->esc_misuse = 0;
        set_toerrno(0);
    }

    static std::vector<gl_wchar> wide(const std::string &text)
    {
        gl_locale_obj *loc = CheckRirEnv()->locale;
        std::vector<gl_wchar> out(text.size() + 1, 0);
        EXPECT_GE(loc->mbstowcs_fp(loc, out.data(), text.c_str(), static_cast<int>(out.size())), 0) << text;
        return out;
    }

    static int manyOf(Kind k) { return k == LIKE ? '%' : '*'; }
    static int oneOf(Kind k) { return k == LIKE ? '_' : '?'; }

    static int byteEngine(Kind k, const std::string &subject, const std::string &pattern)
    {
        return rescfixstrmatch(subject.data(), static_cast<int>(subject.size()), pattern.data(),
                               static_cast<int>(pattern.size()), manyOf(k), oneOf(k), '\\');
    }

    static int wideEngine(Kind k, const std::string &subject, const std::string &pattern)
    {
        return rwildmatch(subject.c_str(), pattern.c_str(), manyOf(k), oneOf(k));
    }

    static int compiledEngine(Kind k, const std::string &subject, const std::string &pattern, int normalise = 0)
    {
        const std::vector<gl_wchar> p = wide(pattern);
        relist *list = rcnvtorelist(p.data(), manyOf(k), oneOf(k), '\\', normalise);
        if (list == nullptr)
            return -1;
        const int r = rrewildmatch(subject.data(), static_cast<int>(subject.size()), list, normalise);
        rfreerelist(list);
        return r;
    }
};

constexpr int kByte = 1, kWide = 2, kCompiled = 4, kAll = 7;

struct MatchCase {
    Kind kind;
    const char *subject;
    const char *pattern;
    int expected;
    int engines; // the engines the case holds for (the others give the opposite)
};

const MatchCase kCases[] = {
    {LIKE, "abc", "a%", 1, kAll},
    {LIKE, "abc", "a_c", 1, kAll},
    {LIKE, "abc", "%c", 1, kAll},
    {LIKE, "abc", "abc%", 1, kAll},
    {LIKE, "abc", "abc  ", 1, kAll},
    {LIKE, "abc", "ab__", 0, kAll},
    {LIKE, "abc", "%%%b%%", 1, kAll},
    {LIKE, "abc", "_%_", 1, kAll},
    {LIKE, "abc", "%d%", 0, kAll},
    {LIKE, "", "%", 1, kAll},
    {LIKE, "", "_", 0, kAll},
    {LIKE, "aXbXc", "%X%X%", 1, kAll},
    {LIKE, "aaab", "%ab", 1, kAll},
    {LIKE, "aaa", "%ab", 0, kAll},
    // Blanks that end the pattern match the end of the subject, also after a many.
    {LIKE, "x", "% ", 1, kAll},
    {LIKE, "x", "x\\ ", 1, kAll},
    // A CHAR subject with its trailing blanks: the compiled engine ignores them, the others see them.
    {LIKE, "abc  ", "a_c", 1, kCompiled},
    {LIKE, "ab  ", "ab_", 0, kAll},
    {LIKE, "ab  ", "ab%", 1, kAll},
    // Escapes.
    {LIKE, "a%", "a\\%", 1, kAll},
    {LIKE, "ab", "a\\%", 0, kAll},
    {LIKE, "a_", "a\\_", 1, kAll},
    {LIKE, "a\\b", "a\\\\b", 1, kAll},
    {LIKE, "ab", "a\\b", 1, kAll},
    {LIKE, "abc", "a\\", 1, kAll},
    {LIKE, "xbc", "a\\", 0, kAll},
    // Characters that are wildcards only in the other operator.
    {LIKE, "a*c", "a*c", 1, kAll},
    {LIKE, "abc", "a*c", 0, kAll},
    {LIKE, "[a]", "[a]", 1, kAll},
    {LIKE, "a", "[a]", 0, kAll},
    {MATCHES, "a%c", "a%c", 1, kAll},
    {MATCHES, "abc", "a%c", 0, kAll},
    // Sets.
    {MATCHES, "b", "[a-c]", 1, kAll},
    {MATCHES, "b", "[^a-c]", 0, kAll},
    {MATCHES, "d", "[^a-c]", 1, kAll},
    {MATCHES, "-", "[a-]", 1, kAll},
    {MATCHES, "-", "[-a]", 1, kAll},
    {MATCHES, "-", "[a-c-e]", 1, kAll},
    {MATCHES, "d", "[a-c-e]", 0, kAll},
    {MATCHES, "e", "[a-c-e]", 1, kAll},
    {MATCHES, "d", "[a-c--e]", 0, kAll}, // the '-' after the range's member '-' starts no range
    {MATCHES, "e", "[a-c--e]", 1, kAll},
    {MATCHES, "b", "[--b]", 1, kAll},
    {MATCHES, "x", "[^]", 1, kAll},
    {MATCHES, "x", "[]", 0, kAll},
    {MATCHES, "", "[]", 0, kAll},
    {MATCHES, "abc", "*[bc]", 1, kAll},
    {MATCHES, "abc", "?[a-b]?", 1, kAll},
    {MATCHES, "[x]", "\\[x\\]", 1, kAll},
    // A set that ']' does not close accepts only the subject's last character.
    {MATCHES, "ab", "a[b", 1, kAll},
    {MATCHES, "abc", "a[b", 0, kAll},
    {MATCHES, "ab", "a[^", 1, kAll},
    {MATCHES, "a", "a[^", 1, kAll}, // at the end of the subject: a negated set without a blank
    // At the end of the subject a set must accept a blank.
    {MATCHES, "a", "a[ x]", 1, kAll},
    {MATCHES, "a", "a[!-/]", 0, kAll},
    {MATCHES, "a", "a[^ ]", 0, kAll},
    {MATCHES, "a", "a[^x]", 1, kAll},
    {MATCHES, "a", "a*", 1, kAll},
    {MATCHES, "a", "a?", 0, kAll},
};

TEST_F(Match, PatternTableInEveryEngine)
{
    for (const MatchCase &c : kCases) {
        SCOPED_TRACE(std::string(c.kind == LIKE ? "LIKE" : "MATCHES") + " '" + c.subject + "' '" + c.pattern + "'");
        const auto want = [&](int engine) { return (c.engines & engine) ? c.expected : !c.expected; };
        EXPECT_EQ(byteEngine(c.kind, c.subject, c.pattern), want(kByte));
        EXPECT_EQ(wideEngine(c.kind, c.subject, c.pattern), want(kWide));
        EXPECT_EQ(compiledEngine(c.kind, c.subject, c.pattern), want(kCompiled));
    }
}

TEST_F(Match, EscapeMisuseIsNotedOrRefusedInAnAnsiDatabase)
{
    struct Misuse {
        const char *subject, *pattern;
        int plain;  // result outside an ANSI database, where esc_misuse becomes 1
        int ansi;   // result in an ANSI database, where -1278 is the last conversion error
    };
    const Misuse cases[] = {
        {"ab", "a\\b", 1, 0},
        {"abc", "a\\", 1, 1},
        {"a", "a\\ ", 1, 0},
    };
    for (const Misuse &m : cases) {
        SCOPED_TRACE(m.pattern);
        for (int engine : {kByte, kWide, kCompiled}) {
            for (int ansi : {0, 1}) {
                gen_setansidb(ansi);
                clearFlags();
                const int r = engine == kByte   ? byteEngine(LIKE, m.subject, m.pattern)
                              : engine == kWide ? wideEngine(LIKE, m.subject, m.pattern)
                                                : compiledEngine(LIKE, m.subject, m.pattern);
                // The compiled engine closes the list with a many at the misuse; the caller reports -1278.
                if (engine != kCompiled || !ansi) {
                    EXPECT_EQ(r, ansi ? m.ansi : m.plain) << engine;
                }
                EXPECT_EQ(get_toerrno(), ansi ? -1278 : 0) << engine;
                EXPECT_EQ(CheckGenInit()->esc_misuse, ansi ? 0 : 1) << engine;
            }
        }
    }
    gen_setansidb(0);
    clearFlags();
    EXPECT_EQ(byteEngine(LIKE, "a%", "a\\%"), 1);
    EXPECT_EQ(CheckGenInit()->esc_misuse, 0);
}

TEST_F(Match, MultibyteSubjectsStepByCharacter)
{
    struct Mb {
        const char *locale;
        Kind kind;
        const char *subject, *pattern;
        int expected;
    };
    // 日本語 in UTF-8 and in EUC-JP.
    const Mb cases[] = {
        {"en_US.utf8", LIKE, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe6\x97\xa5_\xe8\xaa\x9e", 1},
        {"en_US.utf8", LIKE, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "___", 1},
        {"en_US.utf8", LIKE, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "____", 0},
        {"en_US.utf8", MATCHES, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "*\xe8\xaa\x9e", 1},
        {"en_US.utf8", MATCHES, "\xe6\x9c\xac", "[\xe6\x97\xa5\xe6\x9c\xac]", 1},
        {"en_US.utf8", MATCHES, "\xe8\xaa\x9e", "[^\xe6\x97\xa5\xe6\x9c\xac]", 1},
        {"en_US.utf8", LIKE, "\xc3\xa9t\xc3\xa9", "_t_", 1},
        {"en_US.utf8", LIKE, "\xc3\xa9t\xc3\xa9", "%\xc3\xa9", 1},
        {"ja_JP.ujis", LIKE, "\xc6\xfc\xcb\xdc\xb8\xec", "\xc6\xfc_\xb8\xec", 1},
        {"ja_JP.ujis", LIKE, "\xc6\xfc\xcb\xdc\xb8\xec", "___", 1},
        {"ja_JP.ujis", LIKE, "\xc6\xfc\xcb\xdc\xb8\xec", "__", 0},
        {"ja_JP.ujis", MATCHES, "\xc6\xfc\xcb\xdc\xb8\xec", "?\xcb\xdc*", 1},
        {"ja_JP.ujis", MATCHES, "\xcb\xdc", "[\xc6\xfc\xcb\xdc]", 1},
        {"ja_JP.ujis", MATCHES, "\xb8\xec", "[^\xc6\xfc\xcb\xdc]", 1},
        // A byte of a character is never taken for a character of its own.
        {"ja_JP.ujis", MATCHES, "\xc6\xfc", "??", 0},
    };
    std::string loaded;
    for (const Mb &c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.pattern);
        if (loaded != c.locale)
            useLocale(c.locale);
        loaded = c.locale;
        EXPECT_EQ(wideEngine(c.kind, c.subject, c.pattern), c.expected);
        EXPECT_EQ(compiledEngine(c.kind, c.subject, c.pattern), c.expected);
    }
}

TEST_F(Match, InvalidMultibyteTextIsAnErrorNotAMatch)
{
    useLocale("en_US.utf8");
    EXPECT_EQ(rwildmatch("\xe6\x97", "%", '%', '_'), -1);
    const std::vector<gl_wchar> p = wide("a%");
    relist *list = rcnvtorelist(p.data(), '%', '_', '\\', 0);
    ASSERT_NE(list, nullptr);
    clearFlags();
    EXPECT_EQ(rrewildmatch("a\xff", 2, list, 0), 1); // the many takes the rest unread
    const std::vector<gl_wchar> q = wide("a_");
    relist *one = rcnvtorelist(q.data(), '%', '_', '\\', 0);
    EXPECT_EQ(rrewildmatch("a\xff", 2, one, 0), 0);
    EXPECT_EQ(get_toerrno(), -202);
    rfreerelist(list);
    rfreerelist(one);
}

TEST_F(Match, CompiledListHasTheElementsOfThePattern)
{
    const std::vector<gl_wchar> p = wide("ab\\%c*?[^a-]x");
    relist *list = rcnvtorelist(p.data(), '*', '?', '\\', 0);
    ASSERT_NE(list, nullptr);
    std::vector<int> types;
    std::vector<size_t> lengths;
    for (const relist *e = list; e != nullptr; e = e->next) {
        types.push_back(e->type);
        lengths.push_back(e->type == RE_LITERAL ? static_cast<size_t>(e->len) : 0);
    }
    EXPECT_EQ(types, (std::vector<int>{RE_LITERAL, RE_LITERAL, RE_MANY, RE_ONE, RE_SET_OPEN, RE_SET_NOT, RE_LITERAL,
                                       RE_RANGE, RE_SET_CLOSE, RE_LITERAL, RE_END}));
    EXPECT_EQ(lengths, (std::vector<size_t>{2, 2, 0, 0, 0, 0, 1, 0, 0, 1, 0}));
    rfreerelist(list);
}

// Patterns with many wildcards against long subjects finish: a failed many stops the earlier ones.
TEST_F(Match, ManyWildcardsDoNotBacktrackWithoutEnd)
{
    const std::string subject(2000, 'a');
    const std::string pattern = "%a%a%a%a%a%a%a%a%a%a%b";
    EXPECT_EQ(byteEngine(LIKE, subject, pattern), 0);
    EXPECT_EQ(wideEngine(LIKE, subject, pattern), 0);
    EXPECT_EQ(compiledEngine(LIKE, subject, pattern), 0);
    EXPECT_EQ(compiledEngine(LIKE, subject + "b", pattern), 1);
}

// A pattern of thousands of wildcards (a long LVARCHAR value) needs no stack in proportion to them.
TEST_F(Match, ThousandsOfWildcardsNeedNoDeepStack)
{
    std::string like, matches;
    for (int i = 0; i < 16000; ++i) {
        like += "%a";
        matches += "*[a]";
    }
    const std::string subject(20000, 'a');
    for (Kind k : {LIKE, MATCHES}) {
        const std::string &pattern = k == LIKE ? like : matches;
        EXPECT_EQ(byteEngine(k, subject, pattern + "b"), 0);
        EXPECT_EQ(wideEngine(k, subject, pattern + "b"), 0);
        EXPECT_EQ(compiledEngine(k, subject, pattern + "b"), 0);
        EXPECT_EQ(byteEngine(k, subject + "b", pattern + "b"), 1);
        EXPECT_EQ(compiledEngine(k, subject + "b", pattern + "b"), 1);
    }
}

// SQLite's LIKE (case-sensitive) and GLOB define the patterns without blanks and escapes as LIKE and
// MATCHES do, except that MATCHES lets sets that accept a blank match the end of the subject, as CHAR
// data holds trailing blanks: a GLOB that fails on the subject but matches it with blanks added is left
// out.
TEST_F(Match, RandomPatternsAgreeWithSqlite)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT ?1 LIKE ?2, ?1 GLOB ?3, max(?1 || ' ' GLOB ?3, ?1 || '  ' GLOB ?3, "
                                     "?1 || '   ' GLOB ?3, ?1 || '    ' GLOB ?3)",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    std::mt19937 rng(18);
    const auto pick = [&](const char *set) { return set[rng() % std::strlen(set)]; };
    for (int i = 0; i < 3000; ++i) {
        std::string subject, like, glob;
        for (int n = static_cast<int>(rng() % 8); n > 0; --n)
            subject += pick("abc");
        for (int n = static_cast<int>(rng() % 7); n > 0; --n) {
            like += pick("ab%_c");
            const char g = pick("ab*?c[");
            if (g != '[') {
                glob += g;
                continue;
            }
            char lo = pick("abc"), hi = pick("abc");
            if (lo > hi)
                std::swap(lo, hi);
            glob += std::string("[") + (rng() % 3 == 0 ? "^" : "") + lo + "-" + hi + "]";
        }
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, like.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, glob.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const int likeWanted = sqlite3_column_int(stmt, 0), globWanted = sqlite3_column_int(stmt, 1);
        const bool globWithBlanks = sqlite3_column_int(stmt, 2) != 0;
        SCOPED_TRACE("'" + subject + "' LIKE '" + like + "', MATCHES '" + glob + "'");
        EXPECT_EQ(byteEngine(LIKE, subject, like), likeWanted);
        EXPECT_EQ(compiledEngine(LIKE, subject, like), likeWanted);
        if (globWanted == 0 && globWithBlanks)
            continue;
        EXPECT_EQ(byteEngine(MATCHES, subject, glob), globWanted);
        EXPECT_EQ(compiledEngine(MATCHES, subject, glob), globWanted);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(Match, RandomPatternsAgreeWithFnmatch)
{
    std::ifstream in(TSN_WILDMATCH_CASES);
    ASSERT_TRUE(in) << TSN_WILDMATCH_CASES;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        const size_t a = line.find('|'), b = line.rfind('|');
        ASSERT_NE(a, b) << line;
        const std::string pattern = line.substr(0, a), subject = line.substr(a + 1, b - a - 1);
        const int wanted = line[b + 1] - '0';
        SCOPED_TRACE(line);
        EXPECT_EQ(byteEngine(MATCHES, subject, pattern), wanted);
        EXPECT_EQ(wideEngine(MATCHES, subject, pattern), wanted);
        EXPECT_EQ(compiledEngine(MATCHES, subject, pattern), wanted);
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
