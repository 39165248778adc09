// Comparisons of NUL-terminated multibyte strings, which most often are decided in a walk over their
// bytes, against the same strings with their byte lengths given, which always go through the wide form
// and the general engine: result and error word agree on every pair of a random corpus in several locales
// whose words mix collating elements, expansions, ignorable and tie-break characters, shared beginnings and
// invalid bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/collation/glcollate.h"
#include "zodado/services/libsvc.h"

namespace {

using namespace genfix;

struct Case {
    const char *locale;
    unsigned number; // the code set's registry number
    std::vector<std::string> pieces;
};

// Pieces of words: letters, the locale's collating elements and expansions (L with a middle dot, И with a
// breve as two characters, ß, ligatures), ignorable punctuation, ideographs that tie-break, and bytes that
// are no character (a lone continuation, a cut-off sequence, 0xFF).
const std::vector<std::string> kUtf8Pieces = {
    "a", "b", "c", "l", "L", "z", "A", "é", "e\xcc\x81", "ß", "ss", "\xef\xac\x81", "L\xc2\xb7", "l\xc2\xb7",
    "\xd0\x98\xcc\x86", "\xd0\xb8\xcc\x86", "и", "й", "ж", "α", "Δ", "あ", "ア", "日", "漢", "0", "9", " ", "-",
    "'", ".", ",", "\x80", "\xe3\x81", "\xff", "ch", "ñ", "Ö"};

const Case kCases[] = {
    {"en_US", 0xe01c, kUtf8Pieces},
    {"de_DE", 0xe01c, kUtf8Pieces},
    {"es_ES", 0xe01c, kUtf8Pieces},
    {"ja_JP", 0xe01c, kUtf8Pieces},
    {"ja_JP", 0, {"a", "b", "\xa4\xa2", "\xa4\xa4", "\xa5\xa2", "\xc6\xfc", "\xb4\xc1", " ", "-", "\xa1\xbc", "\xff", "\xa4"}},
};

// Words of up to 7 pieces; every other word starts with the one before it cut short, so that pairs share
// their beginnings.
std::vector<std::string> corpus(const std::vector<std::string> &pieces, size_t count)
{
    std::mt19937 random(54);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 7);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string w;
        if (i % 2 == 1 && !out.back().empty())
            w = out.back().substr(0, std::uniform_int_distribution<size_t>(0, out.back().size())(random));
        for (int n = length(random); n > 0; --n)
            w += pieces[pick(random)];
        out.push_back(w);
    }
    return out;
}

TEST(CollationWalk, TerminatedStringsCompareAsCountedOnes)
{
    for (const Case &c : kCases) {
        std::string path;
        for (const auto &l : installed())
            if (l.locale == c.locale && (c.number == 0 ? l.charmap == "EUC-JP" : l.number == c.number))
                path = lco_path(l);
        SCOPED_TRACE(path);
        ASSERT_FALSE(path.empty());
        LoadedLocale ours(path);
        ASSERT_EQ(ours.result, 0);
        gl_locale_obj *loc = ours.loc;
        const auto words = corpus(c.pieces, 600);
        int decided = 0;
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i; j < words.size() && j < i + 40; ++j) {
                const std::string &a = words[i];
                const std::string &b = words[j];
                *_gl_ext_errno(loc) = 0;
                const int expected = _tsn_gl_im_mbfscoll(loc, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                         static_cast<int>(b.size()));
                const int expectedError = *_gl_ext_errno(loc);
                *_gl_ext_errno(loc) = 0;
                const int got = _gl_im_mbscoll(loc, a.c_str(), b.c_str());
                const int gotError = *_gl_ext_errno(loc);
                *_gl_ext_errno(loc) = 0;
                const int expectedSwapped = _tsn_gl_im_mbfscoll(loc, b.c_str(), static_cast<int>(b.size()),
                                                                a.c_str(), static_cast<int>(a.size()));
                *_gl_ext_errno(loc) = 0;
                const int swapped = _gl_im_mbscoll(loc, b.c_str(), a.c_str());
                ASSERT_EQ(got, expected) << "'" << a << "' against '" << b << "'";
                ASSERT_EQ(gotError, expectedError) << "'" << a << "' against '" << b << "'";
                ASSERT_EQ(swapped, expectedSwapped) << "'" << b << "' against '" << a << "'";
                decided += expected != 0;
            }
        EXPECT_GT(decided, 1000);
    }
}

// Words that differ only by characters the first pass ignores, before, between and after the others, and
// words made of nothing else: the walk passes over those characters itself, and where a string ends on one
// its pass must end there as the general engine's does.
TEST(CollationWalk, IgnorableCharactersAnywhereCompareAsCountedOnes)
{
    const char *const words[] = {"", " ", "-", "- ", "ab", "ab-", "ab -", "a-b", "a b", "-ab", " ab", "'a'b'",
                                 "a.", "a", "A-", "é,", "e-", "日-", "-日", "日 本", "日本"};
    std::string path;
    for (const auto &l : installed())
        if (l.locale == "en_US" && l.number == 0xe01c)
            path = lco_path(l);
    ASSERT_FALSE(path.empty());
    LoadedLocale ours(path);
    ASSERT_EQ(ours.result, 0);
    gl_locale_obj *loc = ours.loc;
    for (const char *a : words)
        for (const char *b : words) {
            *_gl_ext_errno(loc) = 0;
            const int expected = _tsn_gl_im_mbfscoll(loc, a, static_cast<int>(std::strlen(a)), b,
                                                     static_cast<int>(std::strlen(b)));
            const int expectedError = *_gl_ext_errno(loc);
            *_gl_ext_errno(loc) = 0;
            EXPECT_EQ(_gl_im_mbscoll(loc, a, b), expected) << "'" << a << "' against '" << b << "'";
            EXPECT_EQ(*_gl_ext_errno(loc), expectedError) << "'" << a << "' against '" << b << "'";
        }
}

} // namespace
