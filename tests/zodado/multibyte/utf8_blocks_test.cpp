// The check of a whole string through the lead classes, which the block check answers first wherever it is
// sure: for every generated multibyte code set, strings of its characters mixed with bytes that are no
// character (lone continuations, cut-off sequences, sequences of UTF-8's shape the code set lacks) are
// valid exactly when a step through the tree says so, wherever the string starts relative to the blocks
// of the check, from every one of its characters, alone and paired with another string, and when its NUL
// is the last byte before an unmapped page.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/multibyte/mblead.h"
#include "zodado/multibyte/utf8blocks.h"

namespace {

using namespace genfix;

// The tree's own answer: steps from p until a NUL where a character would start.
bool validByTree(const gl_multi_table *tree, const unsigned char *p)
{
    while (*p != 0) {
        const int n = gl::mb::step(tree, p, -1);
        if (n <= 0)
            return false;
        p += n;
    }
    return true;
}

// Whether the string at p is ASCII and sequences of UTF-8's shape of two and three bytes (C2..DF or
// E0..EF, then 80..BF), far enough from its page's end that no block of the check reaches the next page.
bool utf8Shaped(const unsigned char *p)
{
    if ((reinterpret_cast<uintptr_t>(p) & 4095) + std::strlen(reinterpret_cast<const char *>(p)) + 64 > 4096)
        return false;
    for (;;) {
        const unsigned b = *p;
        if (b == 0)
            return true;
        const int n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : 0;
        if (n == 0)
            return false;
        for (int i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += n;
    }
}

// Characters of the code set of one to four bytes, picked from byte sequences whose first byte is each
// byte in turn; and sequences that are none (of UTF-8's shape or not).
struct Pieces {
    std::vector<std::string> valid;
    std::vector<std::string> invalid;
};

Pieces piecesOf(const gl_multi_table *tree, std::mt19937 &random)
{
    Pieces out;
    std::uniform_int_distribution<int> byte(0x80, 0xBF);
    std::uniform_int_distribution<int> any(1, 255);
    for (int b0 = 1; b0 < 256; ++b0)
        for (int tries = 0; tries < 24; ++tries) {
            const bool shaped = tries % 2 == 0;
            const unsigned char p[] = {static_cast<unsigned char>(b0),
                                       static_cast<unsigned char>(shaped ? byte(random) : any(random)),
                                       static_cast<unsigned char>(shaped ? byte(random) : any(random)),
                                       static_cast<unsigned char>(shaped ? byte(random) : any(random)), 0};
            const int n = gl::mb::step(tree, p, -1);
            if (n > 0)
                out.valid.emplace_back(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
            else if (tries < 4)
                out.invalid.emplace_back(reinterpret_cast<const char *>(p), b0 >= 0xE0 ? 3 : 2);
        }
    for (const char *bad : {"\x80", "\xbf", "\xc0", "\xc1", "\xc3", "\xe3\x81", "\xed\xa0\x80", "\xe0\x80\x80", "\xf5",
                            "\xff", "\xce\x80", "\xe3\x81\x80"})
        out.invalid.emplace_back(bad);
    return out;
}

// Strings of up to 30 pieces, one in four holding one piece that is no character.
std::vector<std::string> strings(const Pieces &pieces, std::mt19937 &random)
{
    std::uniform_int_distribution<size_t> valid(0, pieces.valid.size() - 1);
    std::uniform_int_distribution<size_t> invalid(0, pieces.invalid.size() - 1);
    std::uniform_int_distribution<int> length(0, 30);
    std::vector<std::string> out;
    for (int i = 0; i < 400; ++i) {
        std::string s;
        const int n = length(random);
        const int bad = i % 4 == 0 && n > 0 ? static_cast<int>(random() % static_cast<unsigned>(n)) : -1;
        for (int k = 0; k < n; ++k)
            s += k == bad ? pieces.invalid[invalid(random)] : pieces.valid[valid(random)];
        out.push_back(s);
    }
    return out;
}

// Each of a few bytes that are no character, or start one that the next character cuts off, put at every
// place of a run of characters of one to four bytes, so that it meets every end of a block.
std::vector<std::string> withBadBytesAtEveryPlace(const Pieces &pieces, std::vector<std::string> out)
{
    std::vector<std::string> runs;
    for (const std::string &v : pieces.valid)
        if (runs.size() < 4 && (runs.empty() || v.size() > runs.back().size())) // the shortest first
            runs.push_back(v);
    for (const char *bad : {"\x80", "\xc3", "\xe3\x81", "\xe3", "\xff", "\xce\x80"})
        for (const std::string &unit : runs)
            for (const std::string &next : runs)
                for (size_t k = 0; k < 20; ++k) {
                    std::string s;
                    for (size_t i = 0; i < k; ++i)
                        s += unit;
                    out.push_back(s + bad + next + unit + unit + unit);
                }
    return out;
}

TEST(StringChecks, MatchTheTreeInEveryGeneratedCodeSetAtEveryPlace)
{
    int sure = 0;
    const std::set<std::string> charmaps =
        forEachMultibyteCodeSet([&](const std::string &charmap, const LoadedLocale &ours) {
        const gl_multi_table *tree = ours.loc->ctype_multi;
        const gl::mb::LeadTable &leads = gl::mb::leadTable(tree);
        std::mt19937 random(54);
        const Pieces pieces = piecesOf(tree, random);
        ASSERT_FALSE(pieces.valid.empty());
        std::string before; // the string checked before, beside each place of this one in the pair check
        for (const std::string &s : withBadBytesAtEveryPlace(pieces, strings(pieces, random))) {
            const auto *other = reinterpret_cast<const unsigned char *>(before.c_str());
            const bool otherValid = validByTree(tree, other);
            alignas(16) unsigned char buffer[160] = {};
            for (size_t at = 0; at < 16; ++at) {
                std::memset(buffer, 0xA1, sizeof buffer);
                std::memcpy(buffer + at, s.c_str(), s.size() + 1);
                for (size_t from = 0; from <= s.size(); ++from) {
                    const unsigned char *p = buffer + at + from;
                    const bool expected = validByTree(tree, p);
                    ASSERT_EQ(gl::mb::validByLead(leads, tree, p), expected) << testing::PrintToString(s) << " " << from;
                    const bool surely = gl::mb::surelyValid(leads.utf8, p);
                    ASSERT_TRUE(!surely || expected) << testing::PrintToString(s) << " " << from;
                    ASSERT_EQ(gl::mb::validPairByLead(leads, tree, p, other), expected && otherValid);
                    ASSERT_EQ(gl::mb::validPairByLead(leads, tree, other, p), expected && otherValid);
                    const bool surelyPair = gl::mb::surelyValidPair(leads.utf8, p, other);
                    ASSERT_TRUE(!surelyPair || (expected && otherValid)) << testing::PrintToString(s) << " " << from;
                    // In UTF-8, a valid string of the shape away from a page's end is answered, alone and
                    // paired.
                    if (charmap == "UTF-8" && gl::mb::blockCheckRuns() && expected && utf8Shaped(p)) {
                        ASSERT_TRUE(surely) << testing::PrintToString(s) << " " << from;
                        ASSERT_TRUE(surelyPair || !otherValid || !utf8Shaped(other))
                            << testing::PrintToString(s) << " " << from;
                    }
                    sure += surely;
                }
            }
            before = s;
        }
    });
    EXPECT_TRUE(charmaps.count("UTF-8") == 1 && charmaps.count("EUC-JP") == 1);
    EXPECT_GT(sure, 0);
}

// Pairs whose first string ends in a character its NUL cuts off, at every place up to and past the end
// of the block the check starts with, beside second strings that are valid or begin with a lone
// continuation byte: the pair is valid exactly when both strings are, whichever string comes first.
TEST(StringChecks, PairWithACharacterCutOffAtTheEndOfABlock)
{
    const std::string path = firstUtf8LocalePath();
    LoadedLocale ours(path);
    ASSERT_EQ(ours.result, 0) << path;
    const gl_multi_table *tree = ours.loc->ctype_multi;
    const gl::mb::LeadTable &leads = gl::mb::leadTable(tree);
    const std::string endings[] = {"", "é", "日", "\xc3", "\xe3", "\xe3\x81", "\xce\x80", "\x80"};
    const std::string seconds[] = {"", "a", "é", "日本語", "\x80", "\x81\x82" "abc", "\xbf\xbf"};
    alignas(64) unsigned char first[128];
    alignas(64) unsigned char second[128];
    for (const std::string &ending : endings)
        for (size_t ascii = 24; ascii <= 34; ++ascii) {
            const std::string s = std::string(ascii, 'a') + ending;
            std::memcpy(first, s.c_str(), s.size() + 1);
            for (const std::string &t : seconds) {
                std::memcpy(second, t.c_str(), t.size() + 1);
                const bool expected = validByTree(tree, first) && validByTree(tree, second);
                EXPECT_EQ(gl::mb::validPairByLead(leads, tree, first, second), expected)
                    << testing::PrintToString(s) << " " << testing::PrintToString(t);
                EXPECT_EQ(gl::mb::validPairByLead(leads, tree, second, first), expected)
                    << testing::PrintToString(s) << " " << testing::PrintToString(t);
                EXPECT_TRUE(!gl::mb::surelyValidPair(leads.utf8, first, second) || expected);
                EXPECT_TRUE(!gl::mb::surelyValidPair(leads.utf8, second, first) || expected);
            }
        }
}

// A string whose NUL is the last byte of a page followed by one that cannot be read: the checks read
// nothing of the next page, and give the tree's answer.
TEST(StringChecks, StringEndingAtAnUnreadablePage)
{
    const std::string path = firstUtf8LocalePath();
    LoadedLocale ours(path);
    ASSERT_EQ(ours.result, 0) << path;
    const gl_multi_table *tree = ours.loc->ctype_multi;
    const gl::mb::LeadTable &leads = gl::mb::leadTable(tree);
    ASSERT_TRUE(leads.utf8.usable || !gl::mb::blockCheckRuns());
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto *bytes = static_cast<unsigned char *>(mapped);
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    const std::string cases[] = {"", "a", "abcdefghijklmnopqrstuvwxyz", "é", "日本語の漢字", "αβγδεζηθικλμνξο",
                                 "abc\xc3", "abcdefghijklmn\xe3\x81", "\xe3\x81\x82\xe3\x81\x84\xe3",
                                 "abcdefghijklmnopqrstuvwxyz\xce\x80", "x\xff"};
    for (const std::string &s : cases) {
        unsigned char *start = bytes + page - s.size() - 1;
        std::memcpy(start, s.c_str(), s.size() + 1);
        for (size_t from = 0; from <= s.size(); ++from)
            EXPECT_EQ(gl::mb::validByLead(leads, tree, start + from), validByTree(tree, start + from))
                << testing::PrintToString(s) << " " << from;
    }
    munmap(mapped, 2 * page);
}

} // namespace
