// Character classes and case maps, case shifting and initial capitals through the locale, and the
// locale-aware comparisons of blank-padded strings; the DBNLS set-up of the locale categories.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "errnums.h"
#include "genlib/locale/rirenv.h"
#include "oslib/locale/charclass.h"
#include "oslib/control/ostcb.h"

namespace {

TEST(CharClass, BuiltinTableSplitsTheHighHalf)
{
    struct Case {
        int c;
        unsigned char bits;
    };
    const Case cases[] = {
        {-1, 0x00},   {0x00, 0x20}, {'\t', 0x28}, {'\r', 0x28}, {' ', 0x88}, {'!', 0x10}, {'5', 0x04},
        {'A', 0x41},  {'G', 0x01},  {'a', 0x42},  {'z', 0x02},  {0x7F, 0x20}, {0xA0, 0x02}, {0xAD, 0x02},
        {0xAE, 0x10}, {0xE9, 0x10}, {0xFF, 0x10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_qzctype[c.c + 1], c.bits) << std::hex << c.c;
    EXPECT_EQ(_qzctype[257], 0);
    // The class tests read byte 0xFF as EOF.
    EXPECT_EQ(qzisalpha('\xFF'), 0);
    EXPECT_EQ(qzisalpha(-1), 0);
    EXPECT_NE(qzislower('\xA0'), 0);
    EXPECT_EQ(qzisalpha('\xE9'), 0);
    EXPECT_NE(qzisdigit('7'), 0);
    EXPECT_NE(qzisspace('\v'), 0);
    EXPECT_EQ(_qz2lowmap[0x51], 'q');
    EXPECT_EQ(_qz2upmap[0xE9], 0xE9);
    EXPECT_EQ(_qz2lowmap[256], 0);
}

TEST(CharClass, ByteCaseFollowsClassAndMaps)
{
    EXPECT_EQ(gtolower('Q'), 'q');
    EXPECT_EQ(gtolower('5'), '5');
    EXPECT_EQ(gtolower(-1), -1);
    EXPECT_EQ(gtoupper('q'), 'Q');
    EXPECT_EQ(gtoupper(0xA0), 0xA0); // lower-case by class, but the map changes only a-z
}

TEST(CharClass, ReloadFromSystemClassificationMarksDigitsHexAndPrintable)
{
    unsigned char savedClasses[258];
    unsigned char savedLow[257];
    unsigned char savedUp[257];
    std::memcpy(savedClasses, _qzctype, sizeof savedClasses);
    std::memcpy(savedLow, _qz2lowmap, sizeof savedLow);
    std::memcpy(savedUp, _qz2upmap, sizeof savedUp);
    std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);

    ASSERT_EQ(rldnlsctype("C"), 0);
    EXPECT_EQ(_qzctype['5' + 1], 0x44 | 0x80);
    EXPECT_EQ(_qzctype['a' + 1], 0x42 | 0x80);
    EXPECT_EQ(_qzctype[' ' + 1], 0x08 | 0x80);
    EXPECT_EQ(_qzctype[0xA0 + 1], 0x00);
    EXPECT_EQ(_qz2upmap[0x62], 'B');
    EXPECT_EQ(rldnlsctype("no_SUCH.locale"), errnum::kNoCtypeLocale);

    std::setlocale(LC_CTYPE, savedLocale.c_str());
    std::memcpy(_qzctype, savedClasses, sizeof savedClasses);
    std::memcpy(_qz2lowmap, savedLow, sizeof savedLow);
    std::memcpy(_qz2upmap, savedUp, sizeof savedUp);
}

TEST(CaseShift, InitialCapitalsPerWord)
{
    struct Case {
        const char *src;
        int n;
        std::string expected;
    };
    const Case cases[] = {
        {"hELLO wORLD", 11, "Hello World"},
        {"o'NEIL-smith", 12, "O'Neil-Smith"},
        {"abc", 2, std::string("Ab")},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        char out[32];
        std::memset(out, '#', sizeof out);
        ASSERT_EQ(sqlinitcap(c.src, out, c.n), 0);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.n)), c.expected);
        EXPECT_EQ(out[c.n], '#');
    }
}

TEST(CaseShift, ShiftsInPlaceAndThroughBuffers)
{
    char s[] = "MiXeD 1a";
    EXPECT_EQ(rupshift(s), s);
    EXPECT_STREQ(s, "MIXED 1A");
    rdownshift(s);
    EXPECT_STREQ(s, "mixed 1a");
    EXPECT_EQ(rdownshift(nullptr), nullptr);

    EXPECT_EQ(gupshift(nullptr), -1);
    EXPECT_EQ(gerrno, -7);
    EXPECT_EQ(gupshift(s), 0);
    EXPECT_STREQ(s, "MIXED 1A");
    EXPECT_EQ(gdownshift(nullptr), -1);
    EXPECT_EQ(gerrno, -7);
    EXPECT_EQ(gdownshift(s), 0);
    EXPECT_EQ(gerrno, 0);
    EXPECT_STREQ(s, "mixed 1a");

    char out[6];
    std::memset(out, '#', sizeof out);
    const char src[5] = {'A', 'B', 'c', '\0', '\0'};
    ASSERT_EQ(sqlcaseshift(TSN_SHIFT_DOWN, src, out, 5), 0);
    EXPECT_EQ(std::string(out, 6), std::string("abc\0\0#", 6));
    EXPECT_EQ(sqlcaseshift(TSN_SHIFT_UP, "x", out, 0), 0);
}

TEST(CaseShift, BaseNameIsThePartAfterTheLastSlash)
{
    EXPECT_STREQ(rbasename("/a/b"), "b");
    EXPECT_STREQ(rbasename("abc"), "abc");
    EXPECT_STREQ(rbasename("a/"), "");
    const char *path = "x/yz";
    EXPECT_EQ(rbasename(path), path + 2);
}

// A locale that says it is multibyte, so that the character walks are taken (every character is still
// one byte in the stand-in library).
gl_locale_obj multibyteLocale()
{
    // The copy shares the collation tables, read first so that it varies only the flags it sets.
    EXPECT_EQ(gl_collation_load(CheckRirEnv()->locale), 0);
    gl_locale_obj loc = *CheckRirEnv()->locale;
    loc.single_byte = 0;
    loc.sb_class = nullptr;
    loc.error = 0;
    return loc;
}

TEST(LocaleCompare, BlankPaddedComparisonInTheLocalesOrder)
{
    ASSERT_EQ(chkglsinit(), 0);
    gl_locale_obj *loc = CheckRirEnv()->locale;
    ASSERT_NE(loc, nullptr);
    gl_locale_obj mb = multibyteLocale();
    gl_locale_obj codepoint = *loc;
    codepoint.codepoint_coll = 1;

    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {"   ", "      ", 0}, {"abc", "abc   ", 0}, {"abc", "abd", -1}, {"b", "abc", 1},
        {"", "x", -1},         {"x", "", 1},          {"ab", "ab\t", -1},
    };
    for (gl_locale_obj *l : {loc, &mb}) {
        for (const Case &c : cases) {
            int err = 99;
            int r = osglsbycmpr(l, c.a.data(), static_cast<int>(c.a.size()), c.b.data(),
                                static_cast<int>(c.b.size()), &err);
            EXPECT_EQ(r, c.expected) << "'" << c.a << "' vs '" << c.b << "' single_byte=" << l->single_byte;
            EXPECT_EQ(err, 0);
        }
    }
    // A code-point locale compares as CHAR fields: the tab sorts before the blank.
    int err = 0;
    EXPECT_EQ(osglsbycmpr(&codepoint, "ab", 2, "ab\t", 3, &err), 1);
    EXPECT_EQ(nlsbycmpr("abc ", "abd ", 4, &err), -1);
    EXPECT_EQ(nlsbycmpr("ab  ", "ab  ", 4, &err), 0);
    EXPECT_EQ(nlsbycmpr("a", "b", 0, &err), 0);
    EXPECT_LT(_oncharcmp("ab ", 3, "ac", 2, &err), 0);
}

TEST(LocaleCompare, TrailingBlankRunInCharacters)
{
    gl_locale_obj mb = multibyteLocale();
    EXPECT_EQ(osglsbyleng(&mb, "ab  ", 4), 2);
    EXPECT_EQ(osglsbyleng(&mb, "ab \t ", 5), 4); // a tab is a blank but also a control: it closes the run
    EXPECT_EQ(osglsbyleng(nullptr, "ab \t ", 5), 4);

    gl_wchar wide[8];
    int len = 5;
    ASSERT_EQ(mbstotruncwc(&mb, "a b  ", &len, wide), 0);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(wide[2], static_cast<gl_wchar>('b'));
    EXPECT_EQ(wide[3], 0u);

    EXPECT_EQ(CharInRange('b', 'a', 'c'), 1);
    EXPECT_EQ(CharInRange('d', 'a', 'c'), 0);
}

} // namespace

namespace {

// The NLS set-up changes the process's locale categories, the class tables and the OS control block's
// flags, and reads DBNLS and the five LC_ variables: all of them are put back afterwards.
class NlsInit : public ::testing::Test {
protected:
    static constexpr const char *kVariables[] = {"DBNLS", "LC_COLLATE", "LC_CTYPE", "LC_MONETARY", "LC_NUMERIC", "LC_TIME"};
    static constexpr int kCategories[] = {LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME};

    void SetUp() override
    {
        for (const char *name : kVariables) {
            const char *v = std::getenv(name);
            savedEnv_.emplace_back(v != nullptr, v != nullptr ? v : "");
        }
        for (int category : kCategories)
            savedLocales_.emplace_back(std::setlocale(category, nullptr));
        std::memcpy(savedClasses_, _qzctype, sizeof savedClasses_);
        std::memcpy(savedLow_, _qz2lowmap, sizeof savedLow_);
        std::memcpy(savedUp_, _qz2upmap, sizeof savedUp_);
        ASSERT_NE(CheckOsInit(), nullptr);
        savedFlags_ = CheckOsInit()->nls_flags;
    }
    void TearDown() override
    {
        for (size_t i = 0; i < savedEnv_.size(); ++i) {
            if (savedEnv_[i].first)
                setenv(kVariables[i], savedEnv_[i].second.c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        for (size_t i = 0; i < savedLocales_.size(); ++i)
            std::setlocale(kCategories[i], savedLocales_[i].c_str());
        std::memcpy(_qzctype, savedClasses_, sizeof savedClasses_);
        std::memcpy(_qz2lowmap, savedLow_, sizeof savedLow_);
        std::memcpy(_qz2upmap, savedUp_, sizeof savedUp_);
        CheckOsInit()->nls_flags = savedFlags_;
    }

    // DBNLS as given (null: unset), every LC_ variable "C" except the one named bad.
    static void environment(const char *dbnls, const char *bad)
    {
        if (dbnls != nullptr)
            setenv("DBNLS", dbnls, 1);
        else
            unsetenv("DBNLS");
        for (const char *name : kVariables)
            if (std::strncmp(name, "LC_", 3) == 0)
                setenv(name, bad != nullptr && std::strcmp(name, bad) == 0 ? "no_SUCH.locale" : "C", 1);
    }

private:
    std::vector<std::pair<bool, std::string>> savedEnv_;
    std::vector<std::string> savedLocales_;
    unsigned char savedClasses_[258];
    unsigned char savedLow_[257];
    unsigned char savedUp_[257];
    uint32_t savedFlags_ = 0;
};

// The categories follow the LC_ variables whatever DBNLS says; only DBNLS "1" or "2" marks the control
// block and is the result; a category that cannot be set is its own error, and ends the set-up.
TEST_F(NlsInit, CategoriesFollowTheVariablesAndDbnlsIsTheResult)
{
    const struct {
        const char *dbnls;
        const char *bad;
        int mode;   // DBNLSset
        int result; // _nlsinit
    } cases[] = {
        {nullptr, nullptr, 0, 0},
        {"1", nullptr, 1, 1},
        {"2", nullptr, 2, 2},
        {"3", nullptr, 0, 0},
        {"1", "LC_COLLATE", 1, errnum::kNoCollateLocale},
        {"1", "LC_CTYPE", 1, errnum::kNoCtypeLocale},
        {nullptr, "LC_MONETARY", 0, errnum::kNoMonetaryLocale},
        {"2", "LC_NUMERIC", 2, errnum::kNoNumericLocale},
        {"2", "LC_TIME", 2, errnum::kNoTimeLocale},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dbnls != nullptr ? c.dbnls : "unset") + " " + (c.bad != nullptr ? c.bad : "-"));
        environment(c.dbnls, c.bad);
        CheckOsInit()->nls_flags = 0;
        std::setlocale(LC_MONETARY, "C.UTF-8");
        EXPECT_EQ(DBNLSset(), c.mode);
        EXPECT_EQ(_setallocale(0), std::min(c.result, 0)); // the categories alone: no DBNLS result
        EXPECT_EQ(_nlsinit(), c.result);
        EXPECT_EQ((CheckOsInit()->nls_flags & OSTCB_NLS_CATEGORIES) != 0, c.result > 0);
        if (c.result >= 0) {
            EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), "C");
        }
    }
    // The back end's form answers the same.
    environment("1", nullptr);
    EXPECT_EQ(_nlsinit_be(), 1);
    environment(nullptr, "LC_TIME");
    EXPECT_EQ(_nlsinit_be(), errnum::kNoTimeLocale);
}

// One category from its variable: an unset one leaves the category as it is.
TEST_F(NlsInit, OneCategoryFromItsVariable)
{
    unsetenv("LC_TIME");
    std::setlocale(LC_TIME, "C.UTF-8");
    EXPECT_EQ(_setnlslocale("LC_TIME", LC_TIME, 0), 0);
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C.UTF-8");
    setenv("LC_TIME", "C", 1);
    EXPECT_EQ(_setnlslocale("LC_TIME", LC_TIME, 0), 0);
    EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "C");
    setenv("LC_TIME", "no_SUCH.locale", 1);
    EXPECT_EQ(_setnlslocale("LC_TIME", LC_TIME, 0), -1);
    int code = 1;
    EXPECT_NE(_osetcollate("C", &code), nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(_osetcollate("no_SUCH.locale", &code), nullptr);
    EXPECT_EQ(code, errnum::kNoCollateLocale);
}

} // namespace
