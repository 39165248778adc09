// Classes and case of every character of each generated UTF-8 locale, through the library's calls, beside
// glibc's (iswalpha, towupper, ... in the same locale compiled by localedef) and ICU's (u_isalpha,
// u_toupper, ...). glibc's answers must be met exactly, since the tables are compiled from its sources;
// ICU's differences come from Unicode's own definitions of the classes and are counted and printed.

#include <gtest/gtest.h>

#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wctype.h>

#include <unicode/uchar.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/multibyte/glctype.h"

namespace {

using namespace genfix;
namespace fs = std::filesystem;

// Compares the character classes and case mappings of each UTF-8 locale, code point by code point,
// between the library, glibc and ICU. The test compiles the glibc locales into a scratch folder,
// then for each locale a child process sends back one record per code point through a pipe. The
// parent asks the library for the same characters, converting between code points and the
// library's packed wide characters on the way. Differences from glibc fail the test, while those
// from ICU are tallied and printed.
constexpr uint32_t kLastCodePoint = 0x10FFFF;

// Crosses the pipe as raw bytes, which works because parent and child are the same program and
// share the layout.
struct Answer {
    uint16_t mask;
    uint32_t upper;
    uint32_t lower;
};

// Ties one bit of the library's class mask to the glibc and ICU functions that answer the same
// question.
struct ClassTest {
    uint16_t mask;
    const char *name;
    int (*glibc)(wint_t, locale_t);
    UBool (*icu)(UChar32);
};

// The position in this table is also the index into the difference counters of the test.
const ClassTest kClasses[] = {
    {GL_CLASS_UPPER, "upper", iswupper_l, u_isupper},    {GL_CLASS_LOWER, "lower", iswlower_l, u_islower},
    {GL_CLASS_ALPHA, "alpha", iswalpha_l, u_isalpha},    {GL_CLASS_DIGIT, "digit", iswdigit_l, u_isdigit},
    {GL_CLASS_SPACE, "space", iswspace_l, u_isspace},    {GL_CLASS_CNTRL, "cntrl", iswcntrl_l, u_iscntrl},
    {GL_CLASS_PUNCT, "punct", iswpunct_l, u_ispunct},    {GL_CLASS_GRAPH, "graph", iswgraph_l, u_isgraph},
    {GL_CLASS_PRINT, "print", iswprint_l, u_isprint},    {GL_CLASS_XDIGIT, "xdigit", iswxdigit_l, u_isxdigit},
    {GL_CLASS_BLANK, "blank", iswblank_l, u_isblank},
};

// The UTF-8 bytes of a code point packed big-endian: the library's wide character in a UTF-8 locale.
uint32_t packed(uint32_t u)
{
    // U+00E9 becomes 0xC3A9 and U+20AC becomes 0xE282AC. Shifts bind tighter than |, so 0xC0 | u
    // >> 6 adds the lead bits after shifting.
    if (u < 0x80)
        return u;
    if (u < 0x800)
        return (0xC0 | u >> 6) << 8 | (0x80 | (u & 0x3F));
    if (u < 0x10000)
        return (0xE0 | u >> 12) << 16 | (0x80 | (u >> 6 & 0x3F)) << 8 | (0x80 | (u & 0x3F));
    return (0xF0 | u >> 18) << 24 | (0x80 | (u >> 12 & 0x3F)) << 16 | (0x80 | (u >> 6 & 0x3F)) << 8 | (0x80 | (u & 0x3F));
}

// The size of the value tells how many bytes it holds: two-byte forms stay below 0x10000 and
// three-byte forms below 0x1000000. 0xC3A9 gives 3 << 6 | 0x29 = 0xE9.
uint32_t unpacked(uint32_t w)
{
    if (w < 0x80)
        return w;
    if (w < 0x10000)
        return (w >> 8 & 0x1F) << 6 | (w & 0x3F);
    if (w < 0x1000000)
        return (w >> 16 & 0x0F) << 12 | (w >> 8 & 0x3F) << 6 | (w & 0x3F);
    return (w >> 24 & 0x07) << 18 | (w >> 16 & 0x3F) << 12 | (w >> 8 & 0x3F) << 6 | (w & 0x3F);
}

// glibc's classes and case of every code point, from a child process that loads the locale.
std::vector<Answer> glibc_answers(const std::string &dir, const std::string &name)
{
    // One record for each value from 0 to 0x10FFFF, so a code point is its own index.
    std::vector<Answer> out(kLastCodePoint + 1);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // Set in the child, before newlocale looks for the locale, so the parent's environment
        // stays as it was.
        setenv("LOCPATH", dir.c_str(), 1);
        if (locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
            for (uint32_t u = 0; u <= kLastCodePoint; ++u) {
                Answer a{0, static_cast<uint32_t>(towupper_l(u, loc)), static_cast<uint32_t>(towlower_l(u, loc))};
                for (const ClassTest &c : kClasses)
                    if (c.glibc(u, loc))
                        a.mask |= c.mask;
                out[u] = a;
            }
            (void)!write(fds[1], out.data(), out.size() * sizeof(Answer));
        }
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
        // whose pending output would otherwise appear twice.
        _exit(0);
    }
    // While the parent held a write end, read would never report the end of the data if the child
    // stopped early.
    close(fds[1]);
    size_t got = 0;
    const size_t want = out.size() * sizeof(Answer);
    // The records come to many megabytes, far more than a pipe holds, so they arrive in pieces.
    // They must be read before waitpid, or child and parent would wait for each other.
    for (ssize_t n; got < want && (n = read(fds[0], reinterpret_cast<char *>(out.data()) + got, want - got)) > 0;)
        got += static_cast<size_t>(n);
    close(fds[0]);
    waitpid(child, nullptr, 0);
    // A failed fork, an unloadable locale or a cut-off transfer all end here as an empty result,
    // so half-filled records are never compared.
    if (got != want)
        out.clear();
    return out;
}

TEST(ClassesBesideGlibcAndIcu, EveryCharacterOfEachUtf8Locale)
{
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "glibc's localedef is not installed";
    char pattern[] = "/tmp/tsn_glibc_ctype_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string scratch = pattern;
    std::vector<Installed> utf8;
    for (const auto &l : installed())
        if (l.charmap == "UTF-8")
            utf8.push_back(l);
    ASSERT_GE(utf8.size(), 5u);
    compile_glibc_locales(scratch, utf8);

    for (const Installed &l : utf8) {
        SCOPED_TRACE(l.locale + ".UTF-8");
        LoadedLocale ours(lco_path(l));
        ASSERT_EQ(ours.result, 0);
        gl_locale_obj *loc = ours.loc;
        const auto glibc = glibc_answers(scratch, l.locale + ".UTF-8");
        ASSERT_FALSE(glibc.empty()) << "glibc could not load the locale";

        int characters = 0;
        std::array<int, std::size(kClasses)> glibcDiffers{};
        std::array<int, std::size(kClasses)> icuDiffers{};
        int glibcCase = 0;
        int icuCase = 0;
        std::string examples;
        for (uint32_t u = 1; u <= kLastCodePoint; ++u) {
            // Surrogates are not characters and have no UTF-8 form.
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const uint32_t wc = packed(u);
            // The error word is the sign that a character is missing from the table, so it is
            // cleared before each call; an old error would make the loop skip the characters that
            // follow.
            loc->error = 0;
            // Asks for all classes at once and picks the bits apart below.
            const int mask = _gl_im_iswctype(loc, wc, 0xFFFF);
            if (loc->error != 0)
                continue; // not a character of the generated table
            ++characters;
            for (size_t i = 0; i < std::size(kClasses); ++i) {
                const bool ours_has = (mask & kClasses[i].mask) != 0;
                // The counter goes up only when the answers differ, and the first two differences
                // of each class are kept as examples for the failure message.
                if (ours_has != ((glibc[u].mask & kClasses[i].mask) != 0) && ++glibcDiffers[i] <= 2) {
                    char e[64];
                    std::snprintf(e, sizeof e, " U+%04X %s", u, kClasses[i].name);
                    examples += e;
                }
                if (ours_has != static_cast<bool>(kClasses[i].icu(static_cast<UChar32>(u))))
                    ++icuDiffers[i];
            }
            // Case results are packed like the input and must be unpacked before they can be
            // compared with code points.
            const uint32_t up = unpacked(_gl_im_towupper(loc, wc));
            const uint32_t low = unpacked(_gl_im_towlower(loc, wc));
            if (up != glibc[u].upper || low != glibc[u].lower) {
                if (++glibcCase <= 2) {
                    char e[64];
                    std::snprintf(e, sizeof e, " U+%04X case", u);
                    examples += e;
                }
            }
            if (up != static_cast<uint32_t>(u_toupper(static_cast<UChar32>(u))) ||
                low != static_cast<uint32_t>(u_tolower(static_cast<UChar32>(u))))
                ++icuCase;
        }
        std::string icuSummary;
        for (size_t i = 0; i < std::size(kClasses); ++i) {
            EXPECT_EQ(glibcDiffers[i], 0) << kClasses[i].name << examples;
            icuSummary.append(" ").append(kClasses[i].name).append(" ").append(std::to_string(icuDiffers[i]));
        }
        EXPECT_EQ(glibcCase, 0) << examples;
        // Characters missing from the table are skipped above, so without this floor a nearly
        // empty table would pass.
        EXPECT_GT(characters, 100000);
        std::printf("[ classes  ] %s.UTF-8: %d characters; differing from ICU:%s, case %d\n", l.locale.c_str(),
                    characters, icuSummary.c_str(), icuCase);
    }
    fs::remove_all(scratch);
}

} // namespace
