// The collation normaliser: ignorable and equivalent sequences given to the client locale, normalised
// texts, its FIFO, and LIKE through the normalising compiled engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "envtable.h"
#include "genlib/expressions/collnorm.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "genlib/expressions/wildmatch.h"

namespace {

// The client locale with normalisation lists of the test's choosing (restored afterwards): '-' and "xy"
// are ignorable, "ae" and "ä" stand for 'a', "ab" for 'B' and "abc" for 'C'.
class Normaliser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("CLIENT_LOCALE", "en_US.utf8", 1);
        gFreeEVars();
        FreeAllRirEnv();
        ASSERT_EQ(chkglsinit(), 0);
        loc_ = CheckRirEnv()->locale;
        ASSERT_NE(loc_, nullptr);
        // The locale's own lists are read with its collation tables, before the test's replace them.
        ASSERT_EQ(gl_collation_load(loc_), 0);
        savedIgnore_ = loc_->coll_ignore_strings;
        savedPairs_ = loc_->coll_equiv_pairs;
        savedRatio_ = loc_->coll_char_ratio;
        loc_->coll_ignore_strings = ignore_;
        loc_->coll_equiv_pairs = pairs_;
        loc_->coll_char_ratio = 3.0;
        _gnorminit = 0;
        set_toerrno(0);
    }
    void TearDown() override
    {
        loc_->coll_ignore_strings = savedIgnore_;
        loc_->coll_equiv_pairs = savedPairs_;
        loc_->coll_char_ratio = savedRatio_;
        rfreenormalizer(&gnormalizer);
        _gnorminit = 0;
        ::unsetenv("CLIENT_LOCALE");
        gFreeEVars();
        FreeAllRirEnv();
        // The default environment keeps which of its settings were defaults across a release.
        CheckRirEnv()->settings->defaulted = 0;
    }

    static std::vector<gl_wchar> wide(const std::string &text)
    {
        gl_locale_obj *loc = CheckRirEnv()->locale;
        std::vector<gl_wchar> out(text.size() + 1, 0);
        loc->mbstowcs_fp(loc, out.data(), text.c_str(), static_cast<int>(out.size()));
        return out;
    }

    static std::vector<gl_wchar> normalised(const std::string &text)
    {
        const std::vector<gl_wchar> in = wide(text);
        std::vector<gl_wchar> out(64, 0);
        const int n = wcs_normalize(&gnormalizer, out.data(), in.data(), static_cast<int>(out.size()));
        out.resize(static_cast<size_t>(n));
        return out;
    }

    static int like(const std::string &subject, const std::string &pattern, int normalise)
    {
        const std::vector<gl_wchar> p = wide(pattern);
        relist *list = rcnvtorelist(p.data(), '%', '_', '\\', normalise);
        if (list == nullptr)
            return -1;
        const int r = rrewildmatch(subject.data(), static_cast<int>(subject.size()), list, normalise);
        rfreerelist(list);
        return r;
    }

    gl_locale_obj *loc_ = nullptr;
    char *ignore_[3] = {const_cast<char *>("-"), const_cast<char *>("xy"), nullptr};
    gl_equiv_pair pairs_[5] = {{const_cast<char *>("ae"), const_cast<char *>("a")},
                               {const_cast<char *>("\xc3\xa4"), const_cast<char *>("a")},
                               {const_cast<char *>("ab"), const_cast<char *>("B")},
                               {const_cast<char *>("abc"), const_cast<char *>("C")},
                               {nullptr, nullptr}};
    char **savedIgnore_ = nullptr;
    gl_equiv_pair *savedPairs_ = nullptr;
    double savedRatio_ = 1.0;
};

TEST_F(Normaliser, DeletesIgnorablesAndReplacesByTheLongestSequence)
{
    ASSERT_EQ(gnormready(), 1);
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"a-b", "ab"},     // "a-" begins no sequence: a passes, the ignorable goes, b passes
        {"z-q", "zq"},
        {"aeq", "aq"},
        {"\xc3\xa4q", "aq"},
        {"abd", "Bd"},
        {"abcd", "Cd"},    // the longer of two overlapping sequences
        {"abxyc", "Bc"},
        {"hello", "hello"},
        {"xxy-", "x"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<gl_wchar> want = wide(c.out);
        want.pop_back();
        EXPECT_EQ(normalised(c.in), want);
    }
}

TEST_F(Normaliser, RoomForNormalisedTextFollowsTheCharacterRatio)
{
    loc_->coll_char_ratio = 1.5;
    EXPECT_EQ(maxlen_for_normalize(10), 25);
    EXPECT_EQ(get_char_ratio(loc_), 2);
    loc_->coll_char_ratio = 1.0;
    EXPECT_EQ(maxlen_for_normalize(10), 20);
    EXPECT_EQ(get_char_ratio(loc_), 1);
}

TEST_F(Normaliser, FifoPutsBackOnlyWhatItsPopsTook)
{
    wcfifo *f = init_wcfifo(4);
    ASSERT_NE(f, nullptr);
    push_to_wcfifo(f, 'a', 1);
    push_to_wcfifo(f, 'b', 2);
    int len = -1;
    EXPECT_EQ(pop_wcfifo(f, &len), gl_wchar('a'));
    EXPECT_EQ(len, 1);
    EXPECT_EQ(pop_wcfifo(f, &len), gl_wchar('b'));
    EXPECT_EQ(pop_wcfifo(f, &len), gl_wchar(0));
    EXPECT_EQ(len, 0);
    depop_wcfifo(f, 2); // the empty pop and the one before it
    EXPECT_EQ(f->count, 1);
    EXPECT_EQ(pop_wcfifo(f, &len), gl_wchar('b'));
    EXPECT_EQ(len, 2);
    flush_wcfifo(f);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar(0));
    // The ring wraps.
    for (gl_wchar c : {'p', 'q', 'r', 's'})
        push_to_wcfifo(f, c, 1);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('p'));
    push_to_wcfifo(f, 't', 1);
    std::string rest;
    while (f->count > 0)
        rest += static_cast<char>(pop_wcfifo(f, nullptr));
    EXPECT_EQ(rest, "qrst");
    // A push after a pop leaves the pop undoable; a slot that pushes have reused cannot come back.
    flush_wcfifo(f);
    push_to_wcfifo(f, 'a', 1);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('a'));
    push_to_wcfifo(f, 'b', 1);
    depop_wcfifo(f, 1);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('a'));
    for (gl_wchar c : {'c', 'd', 'e'})
        push_to_wcfifo(f, c, 1);
    depop_wcfifo(f, 1);
    EXPECT_EQ(f->count, 4);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('b'));
    // Many pops of the empty FIFO still leave the pop before them undoable.
    flush_wcfifo(f);
    push_to_wcfifo(f, 'z', 1);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('z'));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar(0));
    depop_wcfifo(f, 100);
    EXPECT_EQ(f->count, 0);
    depop_wcfifo(f, 1);
    EXPECT_EQ(pop_wcfifo(f, nullptr), gl_wchar('z'));
    destory_wcfifo(f);
}

// Releasing the locale drops the normaliser and the cached pattern built from it, so that a locale loaded
// later (perhaps at the same address) gets its own.
TEST_F(Normaliser, ReleasingTheLocaleDropsWhatWasBuiltFromIt)
{
    ASSERT_EQ(gnormready(), 1);
    ASSERT_EQ(_gnorminit, 1);
    const std::vector<gl_wchar> p = wide("a%");
    prev_relist = rcnvtorelist(p.data(), '%', '_', '\\', 1);
    ASSERT_NE(prev_relist, nullptr);
    loc_->coll_ignore_strings = savedIgnore_;
    loc_->coll_equiv_pairs = savedPairs_;
    loc_->coll_char_ratio = savedRatio_;
    gFreeEVars();
    FreeAllRirEnv();
    EXPECT_EQ(_gnorminit, 0);
    EXPECT_EQ(prev_relist, nullptr);
    ASSERT_EQ(chkglsinit(), 0);
    loc_ = CheckRirEnv()->locale;
    ASSERT_NE(loc_, nullptr);
    savedIgnore_ = loc_->coll_ignore_strings;
    savedPairs_ = loc_->coll_equiv_pairs;
    savedRatio_ = loc_->coll_char_ratio;
}

// A normaliser that was never built changes nothing.
TEST_F(Normaliser, AnAbsentNormaliserLeavesTextAsItIs)
{
    const std::vector<gl_wchar> in = wide("a-b");
    std::vector<gl_wchar> out(8, 0);
    EXPECT_EQ(wcs_normalize(nullptr, out.data(), in.data(), static_cast<int>(out.size())), 3);
    EXPECT_EQ(out[1], gl_wchar('-'));
}

TEST_F(Normaliser, NormalisingLikeComparesLiteralsAfterNormalisation)
{
    const struct {
        const char *subject, *pattern;
        int plain, normalised;
    } cases[] = {
        {"q-r", "qr", 0, 1},        // the subject's ignorable is skipped inside a literal
        {"aeq", "aq", 0, 1},        // the equivalent sequence
        {"aeb", "ab", 0, 0},        // "ab" stands for B, and the subject holds a and b
        {"\xc3\xa4q%", "aq%", 0, 1},
        {"aq", "aeq", 0, 1},        // the pattern is normalised too
        {"ab--", "ab", 0, 1},       // trailing ignorables
        {"ab  ", "ab", 1, 1},
        {"abc", "ab", 0, 0},
        {"a-b", "a_b", 1, 1},       // a one takes the character as it stands
        {"zq", "z%q", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " LIKE " + c.pattern);
        EXPECT_EQ(like(c.subject, c.pattern, 0), c.plain);
        EXPECT_EQ(like(c.subject, c.pattern, 1), c.normalised);
    }
}

TEST_F(Normaliser, ABadSequenceFailsTheBuildAndTheNextCompilationRetries)
{
    char *bad[] = {const_cast<char *>("\xff"), nullptr};
    loc_->coll_ignore_strings = bad;
    const std::vector<gl_wchar> p = wide("a%");
    EXPECT_EQ(rcnvtorelist(p.data(), '%', '_', '\\', 1), nullptr);
    EXPECT_EQ(get_toerrno(), -202);
    EXPECT_EQ(_gnorminit, 0);
    EXPECT_EQ(gnormalizer.root, nullptr);
    char *good[] = {const_cast<char *>("-"), nullptr};
    loc_->coll_ignore_strings = good;
    relist *list = rcnvtorelist(p.data(), '%', '_', '\\', 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rrewildmatch("-a-", 3, list, 1), 1);
    rfreerelist(list);
}

TEST_F(Normaliser, ARebuildEmptiesThePatternCache)
{
    const std::vector<gl_wchar> p = wide("a%");
    prev_relist = rcnvtorelist(p.data(), '%', '_', '\\', 0);
    prev_restr = static_cast<gl_wchar *>(std::calloc(3, sizeof(gl_wchar)));
    nprev_restr = 2;
    ASSERT_EQ(build_normalizer(nullptr, nullptr), 1);
    EXPECT_EQ(prev_relist, nullptr);
    EXPECT_EQ(prev_restr, nullptr);
    EXPECT_EQ(nprev_restr, 0);
}

} // namespace
