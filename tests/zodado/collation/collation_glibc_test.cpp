// Sort order of generated word lists (the locale's own letters with accents, case, digits and
// punctuation) with the library's collation of the generated locale files beside glibc's strcoll for the
// same locale compiled by localedef. The single-byte shortcuts give the general engine's order on the same
// words. The differences from glibc that remain are counted and printed with examples; see the README.

#include <gtest/gtest.h>

#include <iconv.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/collation/glcollate.h"

namespace {

using namespace genfix;
namespace fs = std::filesystem;

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

struct Language {
    const char *locale;
    std::vector<const char *> charmaps;
    std::vector<std::string> letters; // UTF-8
};

std::vector<std::string> split(const std::string &chars)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < chars.size();) {
        size_t n = 1;
        const auto c = static_cast<unsigned char>(chars[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        out.push_back(chars.substr(i, n));
        i += n;
    }
    return out;
}

const std::string kLatin = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -'.,";

const Language kLanguages[] = {
    {"en_US", {"ISO-8859-1", "UTF-8"}, split(kLatin + "éèñçöÉ")},
    {"de_DE", {"ISO-8859-1", "UTF-8"}, split(kLatin + "äöüÄÖÜßéÉ")},
    {"fr_FR", {"ISO-8859-1", "UTF-8"}, split(kLatin + "éèêëàâçîïôûùÉÈÀÇÔ")},
    {"ja_JP", {"EUC-JP"},
     split("abcXYZ019-ー・あいうえおかがきぎくぐさざしじたちってなにのはばぱまみやゆよらりるれろわをん"
           "アイウエオカガキギクグサザシジタチッテナニノハバパマミヤユヨラリルレロワヲンヴ"
           "日本語漢字東京大学山川ＡＢＣａｂｃ０１２")},
    {"th_TH", {"TIS-620"},
     split("กขคฆงจฉชซญดตถทธนบปผพฟภมยรลวศษสหอฮะาิีึืุูเแโใไำ่้๊๋็์ 0123456789abc")},
};

// Words of 1 to 8 characters from the letters, converted to the charmap (words it cannot hold are left
// out), without duplicates.
std::vector<std::string> words(const Language &lang, const char *charmap, size_t count)
{
    std::mt19937 random(12345);
    std::uniform_int_distribution<size_t> pick(0, lang.letters.size() - 1);
    std::uniform_int_distribution<int> length(1, 8);
    iconv_t cd = iconv_open(charmap, "UTF-8");
    std::vector<std::string> out;
    for (size_t tries = 0; out.size() < count && tries < count * 4; ++tries) {
        std::string utf8;
        for (int i = length(random); i > 0; --i)
            utf8 += lang.letters[pick(random)];
        char buf[64];
        char *in = utf8.data();
        size_t inLeft = utf8.size();
        char *o = buf;
        size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1))
            continue;
        out.emplace_back(buf, static_cast<size_t>(o - buf));
    }
    iconv_close(cd);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// glibc's order of the words: the indexes, sorted by strcoll in a child process that loads the locale from
// the scratch LOCPATH.
std::vector<int> glibc_order(const std::string &dir, const std::string &name, const std::vector<std::string> &w)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("LOCPATH", dir.c_str(), 1);
        std::vector<int> order(w.size());
        std::iota(order.begin(), order.end(), 0);
        if (locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return strcoll_l(w[a].c_str(), w[b].c_str(), loc) < 0; });
            (void)!write(fds[1], order.data(), order.size() * sizeof(int));
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<int> order(w.size());
    size_t got = 0;
    for (ssize_t n; got < order.size() * sizeof(int) &&
                    (n = read(fds[0], reinterpret_cast<char *>(order.data()) + got, order.size() * sizeof(int) - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    if (got != order.size() * sizeof(int))
        order.clear();
    return order;
}

using Counted = int (*)(gl_locale_obj *, const char *, int, const char *, int);

// The shortcut the loader installs for a single-byte locale with weight tables, by its features.
Counted shortcut_of(const gl_locale_obj *loc)
{
    bool back = false;
    for (int p = 0; p < loc->pass_count; ++p)
        back = back || loc->pass_flags[p] == 2;
    const bool exp = loc->exp_count > 0;
    const bool elem = loc->elem_count > 0;
    if (back && (exp || elem))
        return nullptr;
    if (exp && elem)
        return _tsn_gl_is_mbfscoll_exp_elem;
    if (exp)
        return _tsn_gl_is_mbfscoll_exp;
    if (elem)
        return _tsn_gl_is_mbfscoll_elem;
    return _tsn_gl_is_mbfscoll_back;
}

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

TEST(CollationBesideGlibc, GeneratedWordListsSortAsGlibcSortsThem)
{
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glibc's localedef is not installed";
    char pattern[] = "/tmp/tsn_glibc_collate_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;
    std::vector<Installed> wanted;
    for (const auto &l : installed())
        for (const Language &lang : kLanguages)
            for (const char *cm : lang.charmaps)
                if (l.locale == lang.locale && l.charmap == cm)
                    wanted.push_back(l);
    ASSERT_EQ(wanted.size(), 8u);
    compile_glibc_locales(scratch, wanted);

    for (const Installed &l : wanted) {
        SCOPED_TRACE(l.locale + "." + l.charmap);
        const Language &lang = *std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                             [&](const Language &g) { return l.locale == g.locale; });
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0);
        gl_locale_obj *loc = ours.loc;
        loc->single_byte = gl_mb_loc_max(loc) == 1;

        const auto w = words(lang, l.charmap.c_str(), 3000);
        ASSERT_GT(w.size(), 1000u);
        const auto order = glibc_order(scratch, l.locale + "." + l.charmap, w);
        ASSERT_EQ(order.size(), w.size()) << "glibc could not load the locale";

        auto collate = [&](const std::string &a, const std::string &b) {
            return loc->coll_type == 2 ? sign(_gl_thaismocoll(loc, a.c_str(), b.c_str()))
                                       : sign(_gl_im_mbscoll(loc, a.c_str(), b.c_str()));
        };
        // The shortcut and the sort keys agree with the engine on every neighbouring pair of words.
        const Counted shortcut = loc->single_byte && loc->coll_type == 1 ? shortcut_of(loc) : nullptr;
        int shortcutDiffers = 0;
        int keyDiffers = 0;
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            const std::string &a = w[static_cast<size_t>(order[i])];
            const std::string &b = w[static_cast<size_t>(order[i + 1])];
            const int engine = collate(a, b);
            if (shortcut != nullptr && sign(shortcut(loc, a.c_str(), -1, b.c_str(), -1)) != engine)
                ++shortcutDiffers;
            char ka[256];
            char kb[256];
            const int na = loc->coll_type == 2 ? _gl_thaismoxfrm(loc, ka, a.c_str(), sizeof ka)
                                               : gl_full_mbsxfrm(loc, ka, a.c_str(), sizeof ka);
            const int nb = loc->coll_type == 2 ? _gl_thaismoxfrm(loc, kb, b.c_str(), sizeof kb)
                                               : gl_full_mbsxfrm(loc, kb, b.c_str(), sizeof kb);
            if (na < static_cast<int>(sizeof ka) && nb < static_cast<int>(sizeof kb) &&
                sign(std::strcmp(ka, kb)) != engine && loc->coll_type != 2)
                ++keyDiffers;
        }
        EXPECT_EQ(shortcutDiffers, 0);
        EXPECT_EQ(keyDiffers, 0);
        EXPECT_EQ(loc->error, 0);

        // glibc's order read pair by pair: where the library puts the later word first (inverted) or calls
        // two words equal that glibc tells apart (tied).
        int inverted = 0;
        int tied = 0;
        std::string examples;
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            const std::string &a = w[static_cast<size_t>(order[i])];
            const std::string &b = w[static_cast<size_t>(order[i + 1])];
            const int r = collate(a, b);
            if (r > 0 && ++inverted <= 3)
                examples.append(" ").append(hex(a)).append(">").append(hex(b));
            if (r == 0)
                ++tied;
        }
        std::printf("[ order    ] %s.%s: %zu words, %d pairs inverted, %d tied;%s\n", l.locale.c_str(),
                    l.charmap.c_str(), w.size(), inverted, tied, examples.c_str());
        // The Thai rule is the library's own and is not glibc's; the weight tables follow glibc's sources.
        if (loc->coll_type == 1) {
            EXPECT_LE(inverted * 100, static_cast<int>(w.size())) << "more than 1% of neighbours inverted";
        }
    }
    fs::remove_all(scratch);
}

} // namespace
