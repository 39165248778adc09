// The string library's three forms: wide with explicit lengths and their terminated wrappers, multibyte
// terminated, multibyte with explicit byte lengths; on EUC-JP and ISO 8859-1.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zodado/multibyte/glstring.h"
#include "zodado/services/libsvc.h"

namespace {

int &errorOf(gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

class Strings : public ::testing::Test {
protected:
    static gl_locale_obj *load(const char *file)
    {
        gl_locale_obj *loc = nullptr;
        gl_create_null_locale_4(&loc);
        gl_destroystring(gl_setlocale_4(loc, GL_LC_ALL, file));
        return loc;
    }
    static void SetUpTestSuite()
    {
        eucjp = load("ja_jp/e007.lco");
        latin = load("en_us/0333.lco");
    }
    static void TearDownTestSuite()
    {
        gl_lc_unload(eucjp);
        gl_lc_unload(latin);
    }
    static gl_locale_obj *eucjp;
    static gl_locale_obj *latin;
};
gl_locale_obj *Strings::eucjp = nullptr;
gl_locale_obj *Strings::latin = nullptr;

// Hiragana A and I in EUC-JP; "\xA2\xA4" inside "\xA4\xA2\xA4\xA4" would be a match across characters.
const char kA[] = "\xA4\xA2";
const char kI[] = "\xA4\xA4";

TEST_F(Strings, LengthChecksOfTheTwoForms)
{
    gl_wchar dst[8] = {'a', 0};
    const gl_wchar src[] = {'b', 'c', 'd', 0};
    struct Case {
        int dstlen, srclen, error;
    } wide[] = {{-1, 3, 56}, {3, -1, 56}, {-2, -2, 9}, {1, -2, 9}};
    for (const auto &c : wide) {
        errorOf(latin) = 0;
        EXPECT_EQ(_tsn_gl_wcscat(latin, dst, c.dstlen, src, c.srclen), -1);
        EXPECT_EQ(errorOf(latin), c.error) << c.dstlen << " " << c.srclen;
    }
    char bytes[16] = "ab";
    Case multibyte[] = {{-1, -5, 9}, {4, -1, 56}, {-1, 2, 56}, {-3, 2, 9}};
    for (const auto &c : multibyte) {
        errorOf(latin) = 0;
        EXPECT_EQ(_tsn_gl_mbscat(latin, bytes, c.dstlen, "cd", c.srclen), -1);
        EXPECT_EQ(errorOf(latin), c.error) << c.dstlen << " " << c.srclen;
    }
    EXPECT_EQ(_tsn_gl_mbschr(latin, nullptr, 3, "a", 1), nullptr);
    EXPECT_EQ(errorOf(latin), GL_ERR_NULL_ARG);
    EXPECT_EQ(_tsn_gl_mbsrchr(latin, nullptr, -1, "a", 1), nullptr);
    EXPECT_EQ(errorOf(latin), GL_ERR_NULL_ARG);
}

TEST_F(Strings, WideCopyAndAppend)
{
    const gl_wchar two[] = {'x', 'y', 0};
    gl_wchar dst[8];
    std::fill(std::begin(dst), std::end(dst), 9u);
    EXPECT_EQ(gl_wcsncpy(dst, two, 5), dst);
    EXPECT_EQ(std::vector<gl_wchar>(dst, dst + 6), (std::vector<gl_wchar>{'x', 'y', 0, 0, 0, 9}));
    EXPECT_EQ(_tsn_gl_wcsncpy(nullptr, dst, two, -1, 5), 2);
    EXPECT_EQ(_tsn_gl_wcsncpy(nullptr, dst, two, 2, 1), 1);
    EXPECT_EQ(_tsn_gl_wcscpy(nullptr, dst, two, -1), 2);
    EXPECT_EQ(_tsn_gl_wcscat(nullptr, dst, -1, two, -1), 4);
    EXPECT_EQ(gl_wcscat(dst, two), dst);
    EXPECT_EQ(std::vector<gl_wchar>(dst, dst + 7), (std::vector<gl_wchar>{'x', 'y', 'x', 'y', 'x', 'y', 0}));
    EXPECT_EQ(_tsn_gl_wcsncat(nullptr, dst, -1, two, -1, 0), 6);
    EXPECT_EQ(_tsn_gl_wcsncat(nullptr, dst, 2, two, 2, 1), 3);
    EXPECT_EQ(dst[2], static_cast<gl_wchar>('x'));
    EXPECT_EQ(gl_wcsncat(dst, two, 1), dst);
}

TEST_F(Strings, WideSearches)
{
    const gl_wchar s[] = {'a', 'b', 'a', 'c', 0};
    const gl_wchar set[] = {'b', 'a', 0};
    const gl_wchar sub[] = {'a', 'c', 0};
    const gl_wchar empty[] = {0};
    EXPECT_EQ(_tsn_gl_wcschr(latin, s, -1, 0), s + 4);
    errorOf(latin) = 5;
    EXPECT_EQ(_tsn_gl_wcschr(latin, s, 2, 'c'), nullptr);
    EXPECT_EQ(errorOf(latin), 0);
    errorOf(latin) = 5;
    EXPECT_EQ(_tsn_gl_wcsrchr(latin, s, -1, 'a'), s + 2);
    EXPECT_EQ(errorOf(latin), 0); // cleared even when found
    EXPECT_EQ(gl_wcsspn(latin, s, set), 3);
    EXPECT_EQ(gl_wcscspn(latin, s, sub + 1), 3);
    EXPECT_EQ(_tsn_gl_wcsspn(latin, s, 4, set, 0), 0);
    EXPECT_EQ(gl_wcswcs(latin, s, sub), s + 2);
    EXPECT_EQ(gl_wcswcs(latin, empty, empty), empty);
    EXPECT_EQ(_tsn_gl_wcswcs(latin, s, 3, sub, 2), nullptr); // the match must lie within s
    EXPECT_EQ(gl_wcspbrk(latin, s, sub + 1), s + 3);
    EXPECT_EQ(_tsn_gl_wcspbrk(latin, s, -1, empty, -1), nullptr);
    EXPECT_EQ(errorOf(latin), 0);
}

TEST_F(Strings, MultibyteCopyAndAppend)
{
    char dst[32];
    EXPECT_EQ(_tsn_gl_mbscpy(latin, dst, "abc", -1), 4); // the terminator counts
    EXPECT_EQ(_tsn_gl_mbsncpy(latin, dst, "abc", -1, 10), 3);
    EXPECT_EQ(_tsn_gl_mbsncpy(latin, dst, "abc", -1, -1), -1);
    EXPECT_EQ(errorOf(latin), 4);
    const std::string text = std::string("a") + kA + kI;
    EXPECT_EQ(gl_mbsncpy(eucjp, dst, text.c_str(), 2), dst);
    EXPECT_EQ(std::string(dst), std::string("a") + kA);
    EXPECT_EQ(gl_mbsncat(eucjp, dst, kI, 5), dst);
    EXPECT_EQ(std::string(dst), text);
    EXPECT_EQ(gl_full_mbscat(eucjp, dst, "z"), dst);
    EXPECT_EQ(std::string(dst), text + "z");
    EXPECT_EQ(gl_full_mbscpy(eucjp, dst, "\xFF"), nullptr);
    EXPECT_EQ(_tsn_gl_mbsncpy(eucjp, dst, text.c_str(), 4, -1), 3); // a character cut by the length is left out
    EXPECT_EQ(_tsn_gl_mbsncpy(eucjp, dst, text.c_str(), 5, 2), 3);
    EXPECT_EQ(_tsn_gl_mbscpy(eucjp, dst, text.c_str(), 2), -1); // copied, then found cut
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);

    // The counted append validates the whole result: a bad byte already in dst fails it.
    std::memcpy(dst, "a\xFF", 2);
    EXPECT_EQ(_tsn_gl_mbscat(eucjp, dst, 2, "bc", 2), -1);
    EXPECT_EQ(std::string(dst, 4), "a\xFF" "bc");
    std::strcpy(dst, "ab");
    EXPECT_EQ(_tsn_gl_mbscat(eucjp, dst, -1, kA, -1), 5);
    EXPECT_EQ(_tsn_gl_mbsncat(eucjp, dst, -1, kI, -1, 1), 6);
    EXPECT_EQ(_tsn_gl_mbsncat(eucjp, dst, 6, "xyz", 3, 2), 8);
}

TEST_F(Strings, MultibyteCharacterSearch)
{
    const std::string text = std::string(kA) + kI + kA;
    const char *s = text.c_str();
    // "\xA2\xA4" stands inside the text across two characters and must not match.
    const char across[] = "\xA2\xA4";
    EXPECT_EQ(gl_full_mbsmbs(eucjp, s, across), nullptr);
    EXPECT_EQ(errorOf(eucjp), 0);
    EXPECT_EQ(gl_full_mbsmbs(eucjp, s, kI), s + 2);
    EXPECT_EQ(gl_full_mbsmbs(eucjp, s, ""), s);
    EXPECT_EQ(gl_full_mbsmbs(eucjp, "", ""), nullptr);
    EXPECT_EQ(_tsn_gl_mbsmbs(eucjp, s, 4, kA, 2), s);
    EXPECT_EQ(_tsn_gl_mbsmbs(eucjp, s + 2, 4, kA, 2), s + 4);
    EXPECT_EQ(_tsn_gl_mbsmbs(eucjp, s, 6, "\xA4", 1), nullptr); // a cut substring
    EXPECT_EQ(gl_full_mbschr(eucjp, s, kI), s + 2);
    EXPECT_EQ(gl_full_mbschr(eucjp, s, ""), nullptr); // the terminator never matches
    EXPECT_EQ(gl_full_mbsrchr(eucjp, s, kA), s + 4);
    const char abca[] = "abca";
    EXPECT_EQ(gl_full_mbsrchr(latin, abca, "a"), abca + 3);
    EXPECT_EQ(gl_full_mbsrchr(latin, abca, ""), nullptr);
    EXPECT_EQ(gl_full_mbschr(eucjp, "\xFF", kA), nullptr);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR);
    EXPECT_EQ(_tsn_gl_mbschr(eucjp, s, 6, kA, 2), s);
    EXPECT_EQ(_tsn_gl_mbsrchr(eucjp, s, 6, kA, 2), s + 4);
    EXPECT_EQ(_tsn_gl_mbsrchr(eucjp, s, 4, kA, 2), s);
    EXPECT_EQ(_tsn_gl_mbschr(eucjp, s, 6, kA, 1), nullptr);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
    EXPECT_EQ(_tsn_gl_mbschr(eucjp, s, 6, kA, 0), nullptr);
    EXPECT_EQ(errorOf(eucjp), GL_ERR_CHAR_CUT);
}

// The terminated searches stop at their answer: an invalid byte after it changes nothing, one before
// it fails with error 1. The text is copied to a block of its exact size so that reading past its
// terminator is caught.
TEST_F(Strings, TerminatedSearchesReadNoFurtherThanTheAnswer)
{
    const std::string text = std::string(kA) + "b\xFF";
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    const char *s = block.get();
    const std::string bad = std::string("\xFF") + kA;
    struct Case {
        const char *name;
        std::function<const void *(const char *)> run;
        const void *found; // NULL: the search fails with error 1
    } cases[] = {
        {"mbschr", [&](const char *t) -> const void * { return _tsn_gl_mbschr(eucjp, t, -1, "b", 1); }, s + 2},
        {"mbsrchr", [&](const char *t) -> const void * { return _tsn_gl_mbsrchr(eucjp, t, -1, kA, 2); }, nullptr},
        {"mbsmbs", [&](const char *t) -> const void * { return gl_full_mbsmbs(eucjp, t, "b"); }, s + 2},
        {"mbspbrk", [&](const char *t) -> const void * { return gl_full_mbspbrk(eucjp, t, "b"); }, s + 2},
        {"counted mbspbrk", [&](const char *t) -> const void * { return _tsn_gl_mbspbrk(eucjp, t, -1, "b", -1); }, s + 2},
    };
    for (const auto &c : cases) {
        errorOf(eucjp) = 0;
        EXPECT_EQ(c.run(s), c.found) << c.name;
        if (c.found == nullptr) {
            EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR) << c.name;
        }
        errorOf(eucjp) = 0;
        EXPECT_EQ(c.run(bad.c_str()), nullptr) << c.name << " after an invalid byte";
        EXPECT_EQ(errorOf(eucjp), GL_ERR_INVALID_CHAR) << c.name;
    }
    EXPECT_EQ(gl_full_mbscspn(eucjp, s, "b"), 1);
    EXPECT_EQ(gl_full_mbsspn(eucjp, s, kA), 1);
    EXPECT_EQ(_tsn_gl_mbscspn(eucjp, s, -1, "b", -1), 1);

    // A substring longer than the rest of the text is compared no further than its terminator.
    std::unique_ptr<char[]> shortText(new char[2]{'a', '\0'});
    EXPECT_EQ(gl_full_mbsmbs(eucjp, shortText.get(), "ab"), nullptr);
    errorOf(eucjp) = 99;
    EXPECT_EQ(gl_full_mbsmbs(eucjp, "abc", "z"), nullptr);
    EXPECT_EQ(errorOf(eucjp), 0); // cleared once the substring is measured
}

TEST_F(Strings, MultibyteSpans)
{
    const std::string text = std::string(kA) + kA + "b" + kI;
    const std::string set = std::string(kA) + "a";
    const char *s = text.c_str();
    EXPECT_EQ(gl_full_mbsspn(eucjp, s, set.c_str()), 2);
    EXPECT_EQ(gl_full_mbscspn(eucjp, s, kI), 3);
    EXPECT_EQ(gl_full_mbscspn(eucjp, s, ""), 4); // an empty set excludes nothing
    EXPECT_EQ(gl_full_mbspbrk(eucjp, s, "b"), s + 4);
    EXPECT_EQ(gl_full_mbspbrk(eucjp, s, "z"), nullptr);
    EXPECT_EQ(errorOf(eucjp), 0);
    EXPECT_EQ(_tsn_gl_mbscspn(eucjp, s, 7, "", 0), -1); // an explicit empty set converts to nothing
    EXPECT_EQ(_tsn_gl_mbsspn(eucjp, s, 7, set.c_str(), 3), 2);
    EXPECT_EQ(_tsn_gl_mbscspn(eucjp, s, 7, kI, 2), 3);
    EXPECT_EQ(_tsn_gl_mbspbrk(eucjp, s, 4, "b", 1), nullptr);
    EXPECT_EQ(_tsn_gl_mbspbrk(eucjp, s, 5, "b", 1), s + 4);
    EXPECT_EQ(_tsn_gl_mbsspn(eucjp, s, -1, set.c_str(), -1), 2);
    EXPECT_EQ(gl_full_mbsspn(latin, "\xE9\xE9x", "\xE9"), 2);
}

TEST_F(Strings, PositionsAndReplacement)
{
    char s[16];
    std::strcpy(s, "abc");
    EXPECT_EQ(gl_full_getmbsi(latin, s, 3), s + 3);
    EXPECT_EQ(gl_full_getmbsi(latin, s, 4), nullptr); // beyond the terminator
    EXPECT_EQ(gl_full_getmbsi(latin, s, -1), nullptr);
    EXPECT_EQ(errorOf(latin), 4);
    // A one-byte character replaced by a two-byte one: one byte longer, still terminated.
    std::strcpy(s, "abc");
    EXPECT_EQ(gl_full_putmbsi(eucjp, s, 1, kA), s + 1);
    EXPECT_EQ(std::string(s), std::string("a") + kA + "c");
    EXPECT_EQ(gl_full_putmbsi(eucjp, s, 1, "z"), s + 1);
    EXPECT_EQ(std::string(s), "azc");
    EXPECT_EQ(gl_full_putmbsi(eucjp, s, 3, "z"), nullptr); // the terminator is no character to replace
    EXPECT_EQ(gl_full_putmbsi(eucjp, s, 0, "\xFF"), nullptr);
    EXPECT_EQ(std::string(s), "azc");
}

TEST_F(Strings, TrailingBlanks)
{
    // Tab is of the classes blank, space and control in ISO 8859-1.
    char s[16];
    std::strcpy(s, "ab  \t");
    EXPECT_EQ(gl_mbsntstrunc(latin, s), nullptr);
    EXPECT_STREQ(s, "ab  \t");
    std::strcpy(s, "ab \t  ");
    EXPECT_EQ(gl_mbsntstrunc(latin, s), s + 4);
    EXPECT_STREQ(s, "ab \t");
    std::strcpy(s, "");
    EXPECT_EQ(gl_mbsntstrunc(latin, s), nullptr);
    gl_wchar ws[] = {'a', 'b', ' ', ' ', '\t', 0};
    gl_wcsntstrunc(latin, ws);
    EXPECT_EQ(ws[2], 0u);
}

} // namespace
