// Steps through a byte tree taken from the lead classes of its first bytes: the same length, outcome and
// value as the tree's own step for every first and second byte of every multibyte code set the build
// generates, and for a table changed after its classes were read; the count of a long text's characters,
// which takes those steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/zodado/generated_fixture.h"
#include "zodado/codetables/codetable.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/mblead.h"

namespace {

using namespace genfix;

// Third and fourth bytes that the code sets' characters use or stop at: the terminator, digits
// (GB18030's four-byte characters), continuation bytes and EUC's upper half.
constexpr unsigned char kThirds[] = {0x00, 0x30, 0x39, 0x80, 0xA1, 0xBF, 0xFE};
constexpr unsigned char kFourths[] = {0x00, 0x30, 0x80};

void expectSameSteps(const gl_multi_table *tree)
{
    const gl::mb::LeadTable &leads = gl::mb::leadTable(tree);
    for (int b0 = 1; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (unsigned char b2 : kThirds)
                for (unsigned char b3 : kFourths) {
                    const unsigned char p[] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), b2, b3, 0};
                    gl_wchar byTree = 0;
                    gl_wchar byLead = 0;
                    const int n = gl::mb::step(tree, p, -1, &byTree);
                    ASSERT_EQ(gl::mb::stepByLead(leads, tree, p, &byLead), n) << b0 << " " << b1 << " " << int(b2);
                    if (n > 0) {
                        ASSERT_EQ(byLead, byTree) << b0 << " " << b1 << " " << int(b2);
                    }
                }
}

TEST(LeadSteps, MatchTheTreeInEveryGeneratedCodeSet)
{
    const std::set<std::string> charmaps =
        forEachMultibyteCodeSet([&](const std::string &, const LoadedLocale &ours) {
        expectSameSteps(ours.loc->ctype_multi);
    });
    EXPECT_TRUE(charmaps.count("UTF-8") == 1 && charmaps.count("EUC-JP") == 1);
}

// A thread asking about two trees by turns keeps the classes of both: each is worked out once, and both
// still step as their trees do.
TEST(LeadSteps, TwoTreesAskedByTurnsKeepTheirClasses)
{
    const auto byCharmap = [](const std::string &charmap) {
        for (const Installed &l : installed()) {
            if (l.charmap == charmap)
                return lco_path(l);
        }
        return std::string();
    };
    LoadedLocale utf8(byCharmap("UTF-8"));
    LoadedLocale eucjp(byCharmap("EUC-JP"));
    ASSERT_EQ(utf8.result, 0);
    ASSERT_EQ(eucjp.result, 0);
    const gl::mb::LeadTable *first[2] = {&gl::mb::leadTable(utf8.loc->ctype_multi), &gl::mb::leadTable(eucjp.loc->ctype_multi)};
    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(&gl::mb::leadTable(utf8.loc->ctype_multi), first[0]);
        EXPECT_EQ(&gl::mb::leadTable(eucjp.loc->ctype_multi), first[1]);
    }
    expectSameSteps(utf8.loc->ctype_multi);
    expectSameSteps(eucjp.loc->ctype_multi);
}

// The characters of a tree of one to three bytes, and of four where the tree has them, found by
// stepping through byte sequences.
std::vector<std::string> charactersOf(const gl_multi_table *tree)
{
    std::vector<std::string> found;
    for (int b0 = 1; b0 < 256; ++b0)
        for (int b1 = 0; b1 < 256; ++b1)
            for (unsigned char b2 : {0x30, 0x81, 0x82, 0xA1, 0xBF, 0xFE})
                for (unsigned char b3 : kFourths) {
                    const unsigned char p[] = {static_cast<unsigned char>(b0), static_cast<unsigned char>(b1), b2, b3};
                    const int n = gl::mb::step(tree, p, 4);
                    // Each character once: the bytes after its end vary only for the longer ones.
                    if (n > 0 && (n > 3 || b3 == 0) && (n > 2 || b2 == 0x30) && (n > 1 || b1 == 0))
                        found.emplace_back(reinterpret_cast<const char *>(p), static_cast<size_t>(n));
                }
    return found;
}

// The count of the tree's own step with the room left, character by character.
int countByStep(const gl_multi_table *tree, const std::string &text, int len)
{
    int count = 0;
    for (int at = 0; at < len; ++count) {
        const int n = gl::mb::step(tree, reinterpret_cast<const unsigned char *>(text.data()) + at, std::min(len - at, 4));
        if (n < 0)
            return -1;
        at += n;
    }
    return count;
}

// Counting the characters of a long text, which steps by the lead classes, gives what the tree's step
// character by character gives, in every generated multibyte code set: on a whole text, on one with a
// byte that is no character near its start, in its middle or among its last bytes, and on every length
// that ends among its last characters (whole or cut), so that the step by the room left takes over at
// every place.
TEST(LeadSteps, ALongTextCountsAsTheTreeStepsThroughIt)
{
    const std::set<std::string> charmaps =
        forEachMultibyteCodeSet([&](const std::string &, const LoadedLocale &ours) {
        const gl_multi_table *tree = ours.loc->ctype_multi;
        const std::vector<std::string> characters = charactersOf(tree);
        ASSERT_FALSE(characters.empty());
        std::string text;
        uint32_t seed = 7;
        while (text.size() < 40000) {
            seed = seed * 1103515245u + 12345u;
            text += characters[(seed >> 8) % characters.size()];
        }
        std::vector<std::string> texts = {text};
        for (const size_t at : {size_t{5}, text.size() / 2, text.size() - 3, text.size() - 1, size_t{16382}}) {
            std::string broken = text;
            broken[at] = static_cast<char>(0xFF);
            texts.push_back(broken);
        }
        for (const std::string &t : texts) {
            for (int len = static_cast<int>(t.size()); len > static_cast<int>(t.size()) - 9; --len) {
                const int expected = countByStep(tree, t, len);
                ASSERT_EQ(_tsn_gl_im_mbfslen(ours.loc, t.data(), len), expected) << len;
            }
            // Counts given shorter than the text, on both sides of the length from which the lead classes
            // count, ending inside characters or after them.
            for (int len = 16378; len <= 16390; ++len) {
                const int expected = countByStep(tree, t, len);
                ASSERT_EQ(_tsn_gl_im_mbfslen(ours.loc, t.data(), len), expected) << len;
            }
        }
    });
    EXPECT_TRUE(charmaps.count("UTF-8") == 1 && charmaps.count("EUC-JP") == 1);
}

struct TableFree {
    void operator()(gl_multi_table *t) const { _gl_free_multi(t); }
};

void insert(gl_multi_table *table, std::initializer_list<unsigned char> bytes)
{
    gl_multi_key key{static_cast<int>(bytes.size()), {}};
    int i = 0;
    for (unsigned char b : bytes)
        key.bytes[i++] = b;
    const uint16_t element = 1;
    ASSERT_EQ(_gl_insert_desc_multi(&key, &element, table), 0);
}

// Classes read before a change must not answer after it: a character added under a first byte already
// classed is found, of two, three and four bytes.
TEST(LeadSteps, FollowATableChangedAfterItsClassesWereRead)
{
    const uint16_t none = 0;
    std::unique_ptr<gl_multi_table, TableFree> table(_gl_create_multi(2, 0, &none));
    ASSERT_NE(table, nullptr);
    insert(table.get(), {'a'});
    insert(table.get(), {0xC3, 0xA9});
    insert(table.get(), {0xE3, 0x81, 0x82});
    expectSameSteps(table.get());
    const unsigned char added[][5] = {{0xC3, 0xAA, 0}, {0xE3, 0x81, 0x84, 0}, {0xF0, 0x9F, 0x98, 0x80, 0}};
    gl_wchar value = 0;
    for (const auto &p : added)
        EXPECT_EQ(gl::mb::stepByLead(gl::mb::leadTable(table.get()), table.get(), p, &value), gl::mb::kInvalid);
    insert(table.get(), {0xC3, 0xAA});
    insert(table.get(), {0xE3, 0x81, 0x84});
    insert(table.get(), {0xF0, 0x9F, 0x98, 0x80});
    for (const auto &p : added)
        EXPECT_GT(gl::mb::stepByLead(gl::mb::leadTable(table.get()), table.get(), p, &value), 0);
    EXPECT_EQ(value, 0xF09F9880u);
    expectSameSteps(table.get());
}

// A copy of the tree read from its text: a tree of its own, which a read into it may free.
gl_multi_table *ownCopyOf(const gl_multi_table *tree)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    _gl_fprintf_multi(out, const_cast<gl_multi_table *>(tree), gl_multi_put_u16);
    std::fclose(out);
    gl_multi_table *copy = _gl_create_multi(tree->element_size, 0, nullptr);
    FILE *in = fmemopen(buffer, size, "r");
    const int read = _gl_fscanf_multi(in, copy, 4, gl_multi_get_u16);
    std::fclose(in);
    std::free(buffer);
    if (read != 0) {
        _gl_free_multi(copy);
        return nullptr;
    }
    return copy;
}

// A read refused by a table already read (here for want of a stream) leaves the table empty, holding no
// character: the count of a long text then answers as the tree steps through it, as the count of a short
// one does, for a tree of its own (whose arrays the refusal frees) and for the locale's tree as read; a
// text of characters of one, two and three bytes, and one of ASCII alone.
TEST(LeadSteps, ALongTextCountsAsTheTreeAfterARefusedReadEmptiedIt)
{
    const std::string path = firstUtf8LocalePath();
    for (const bool own : {true, false})
        for (const std::string piece : {"caf\xC3\xA9 \xE3\x81\x82 ", "ASCII only "}) {
            SCOPED_TRACE(std::string(own ? "a tree of its own, " : "the tree the locale read, ") + piece);
            LoadedLocale ours(path);
            ASSERT_EQ(ours.result, 0);
            gl_multi_table *const read = ours.loc->ctype_multi;
            gl_multi_table *tree = own ? ownCopyOf(read) : read;
            ASSERT_NE(tree, nullptr);
            ours.loc->ctype_multi = tree;
            std::string text;
            while (text.size() < 20000)
                text += piece;
            const int len = static_cast<int>(text.size());
            ASSERT_EQ(_tsn_gl_im_mbfslen(ours.loc, text.data(), len), countByStep(tree, text, len));
            EXPECT_EQ(_gl_fscanf_multi(nullptr, tree, 4, gl_multi_get_u16), -1);
            for (const int length : {len, 16384, 16383, 100}) {
                const int expected = countByStep(tree, text, length);
                EXPECT_EQ(_tsn_gl_im_mbfslen(ours.loc, text.data(), length), expected) << length;
            }
            ours.loc->ctype_multi = read;
            if (own)
                _gl_free_multi(tree);
        }
}

} // namespace
