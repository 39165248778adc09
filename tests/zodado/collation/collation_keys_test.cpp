// The comparison of two strings gives the order of their sort keys, in every generated locale with its
// own collation: mixed-language strings (Latin with accents, Greek, Cyrillic, kana and ideographs, Thai,
// digits and punctuation, as far as the code set holds them) in pairs that differ early, late, only in
// accents or case, or by a prefix. Comparisons stop at the first difference while keys read the whole
// string, so the two must still agree, and an invalid character after the difference is still an error.
// The Thai rule is fixed, and its key is not built to follow its comparison everywhere.

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/collation/glcollate.h"

namespace {

using namespace genfix;

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

const char kMixed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -'.,"
                      "éèêëàâäçîïôöûüùñßÉÀÖÜÇÈ"
                      "αβγδεζηθΑΒΓΔ"
                      "абвгдежзАБВГ"
                      "あいうえおかがアイウエオカガー日本語漢字ＡＢｃ１"
                      "กขคฆงจเแโะาิี่้์";

// The characters of kMixed that the charmap holds, in its bytes.
std::vector<std::string> alphabet(const std::string &charmap)
{
    std::vector<std::string> out;
    iconv_t cd = iconv_open(charmap.c_str(), "UTF-8");
    const std::string all = kMixed;
    for (size_t i = 0; i < all.size();) {
        const auto c = static_cast<unsigned char>(all[i]);
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::string utf8 = all.substr(i, n);
        i += n;
        char buf[8];
        char *in = utf8.data();
        size_t inLeft = utf8.size();
        char *o = buf;
        size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1))
            out.emplace_back(buf, static_cast<size_t>(o - buf));
    }
    iconv_close(cd);
    return out;
}

using Text = std::vector<std::string>; // characters

std::string join(const Text &t)
{
    std::string s;
    for (const auto &c : t)
        s += c;
    return s;
}

// Pairs of strings: random ones, one character changed (often in case or accent only, since neighbours in
// the alphabet are), one character added, a prefix, and the same string twice.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<std::string> &letters, size_t count)
{
    std::mt19937 random(2026);
    std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
    std::uniform_int_distribution<int> length(0, 10);
    auto text = [&] {
        Text t;
        const size_t base = pick(random);
        for (int n = length(random); n > 0; --n)
            t.push_back(letters[(base + pick(random) % 16) % letters.size()]);
        return t;
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; out.size() < count; ++i) {
        const Text a = text();
        Text b = a;
        switch (i % 5) {
        case 0:
            b = text();
            break;
        case 1:
            if (!b.empty()) {
                const size_t at = random() % b.size();
                const size_t was = static_cast<size_t>(std::find(letters.begin(), letters.end(), b[at]) - letters.begin());
                b[at] = letters[(was + 1 + random() % 2) % letters.size()];
            }
            break;
        case 2:
            b.insert(b.begin() + static_cast<long>(random() % (b.size() + 1)), letters[pick(random)]);
            break;
        case 3:
            b.resize(b.size() / 2);
            break;
        default:
            break;
        }
        out.emplace_back(join(a), join(b));
    }
    return out;
}

struct Collation {
    gl_locale_obj *loc;
    bool thai() const { return loc->coll_type == 2; }
    int compare(const std::string &a, const std::string &b) const
    {
        return sign(thai() ? _gl_thaismocoll(loc, a.c_str(), b.c_str()) : _gl_im_mbscoll(loc, a.c_str(), b.c_str()));
    }
    int compareCounted(const std::string &a, const std::string &b) const
    {
        const int la = static_cast<int>(a.size());
        const int lb = static_cast<int>(b.size());
        return sign(thai() ? _tsn_gl_thaismoncoll(loc, a.data(), la, b.data(), lb)
                           : _tsn_gl_im_mbfscoll(loc, a.data(), la, b.data(), lb));
    }
    std::string key(const std::string &s) const
    {
        char out[1024];
        const int n = thai() ? _gl_thaismoxfrm(loc, out, s.c_str(), sizeof out)
                             : gl_full_mbsxfrm(loc, out, s.c_str(), sizeof out);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, static_cast<int>(sizeof out));
        return std::string(out, static_cast<size_t>(n > 0 && n < static_cast<int>(sizeof out) ? n : 0));
    }
};

std::string hex(const std::string &s)
{
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

const std::pair<const char *, const char *> kLocales[] = {
    {"en_US", "ISO-8859-1"}, {"en_US", "UTF-8"}, {"de_DE", "ISO-8859-1"}, {"de_DE", "UTF-8"},
    {"fr_FR", "ISO-8859-1"}, {"fr_FR", "UTF-8"}, {"ja_JP", "EUC-JP"},     {"th_TH", "TIS-620"},
};

TEST(CollationBesideSortKeys, ComparisonsFollowTheKeysInEveryGeneratedLocale)
{
    int checked = 0;
    for (const Installed &l : installed()) {
        if (std::none_of(std::begin(kLocales), std::end(kLocales),
                         [&](const auto &w) { return l.locale == w.first && l.charmap == w.second; }))
            continue;
        ++checked;
        SCOPED_TRACE(l.locale + "." + l.charmap);
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0);
        ours.loc->single_byte = gl_mb_loc_max(ours.loc) == 1;
        const Collation coll{ours.loc};
        const auto letters = alphabet(l.charmap);
        ASSERT_GT(letters.size(), 40u);

        int differs = 0;
        std::string examples;
        for (const auto &[a, b] : pairs(letters, 4000)) {
            const int r = coll.compare(a, b);
            // The Thai rule's comparison ignores trailing spaces and knows fewer marks than its key:
            // only the comparison's own consistency is asked of it.
            const int expected = coll.thai() ? r : sign(coll.key(a).compare(coll.key(b)));
            const bool agree = r == expected && coll.compare(b, a) == -r && coll.compareCounted(a, b) == r;
            if (!agree && ++differs <= 3)
                examples.append(" ").append(hex(a)).append("/").append(hex(b));
        }
        EXPECT_EQ(differs, 0) << examples;
        EXPECT_EQ(ours.loc->error, 0);
    }
    EXPECT_EQ(checked, 8);
}

TEST(CollationBesideSortKeys, InvalidCharacterAfterTheFirstDifferenceIsStillAnError)
{
    const auto all = installed();
    const auto it = std::find_if(all.begin(), all.end(),
                                 [](const Installed &l) { return l.locale == "en_US" && l.charmap == "UTF-8"; });
    ASSERT_NE(it, all.end());
    LoadedLocale ours(lco_path(*it));
    ASSERT_EQ(ours.result, 0);
    const struct {
        const char *a;
        const char *b;
    } cases[] = {{"a\xff", "b"}, {"b", "a\xff"}, {"a", "b\xc3"}, {"x\xc3\xa9\x80z", "y"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(hex(c.a) + "/" + hex(c.b));
        ours.loc->error = 0;
        EXPECT_EQ(_gl_im_mbscoll(ours.loc, c.a, c.b), 0);
        EXPECT_EQ(ours.loc->error, GL_ERR_INVALID_CHAR);
    }
}

} // namespace
