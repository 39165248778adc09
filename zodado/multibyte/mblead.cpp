// mblead.cpp: the lead classes of a byte tree, and of a second tree keyed by the same bytes. Each thread
// keeps the tables of the last few pairs it asked about (a thread comparing in two locales by turns keeps
// both); a generation count, moved by every free or change of a code table, tells it when a table may
// describe a tree that is gone.

#include "zodado/multibyte/mblead.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using gl::multi::childOf;
using gl::multi::flagsOf;

bool walkable(const gl_multi_node *node)
{
    return node != nullptr && node->flags != nullptr && node->child_index != nullptr && node->children != nullptr;
}

// Whether every node that a second-level node leads to holds its flags.
bool childrenHoldFlags(const gl_multi_node *second)
{
    for (int s = 0; s < 256; ++s) {
        if (flagsOf(second)[s] != GL_MULTI_MORE)
            continue;
        const gl_multi_node *third = childOf(second, static_cast<unsigned char>(s));
        if (third == nullptr || third->flags == nullptr)
            return false;
    }
    return true;
}

// The second-level node under first byte b, when it holds its flags; else nullptr.
const gl_multi_node *secondUnder(const gl_multi_node &root, unsigned char b)
{
    if (flagsOf(&root)[b] != GL_MULTI_MORE || !walkable(&root))
        return nullptr;
    const gl_multi_node *second = childOf(&root, b);
    return second != nullptr && second->flags != nullptr ? second : nullptr;
}

// The kind of one first byte and its second-level node. A second-level node is kDeep when every node it
// leads to holds its flags.
gl::mb::LeadKind kindOf(const gl_multi_node &root, unsigned char b, const gl_multi_node **second)
{
    *second = nullptr;
    if (b == 0)
        return gl::mb::kEnd;
    if (root.flags == nullptr)
        return gl::mb::kAsk;
    if (flagsOf(&root)[b] == GL_MULTI_COMPLETE)
        return gl::mb::kSingle;
    *second = secondUnder(root, b);
    if (*second == nullptr)
        return gl::mb::kAsk;
    if (!walkable(*second) || !childrenHoldFlags(*second))
        return gl::mb::kTwo;
    return gl::mb::kDeep;
}

// The class of one first byte in a tree keyed by the same bytes as the characters, which a tree whose
// shortest key is one byte is.
gl::mb::KeyLead keyClassOf(const gl_multi_table *tree, unsigned char b)
{
    if (tree == nullptr || tree->shortest > 1 || tree->root.flags == nullptr)
        return {gl::mb::kKeyAsk, nullptr, {}, 0};
    const gl_multi_node *second = secondUnder(tree->root, b);
    if (second == nullptr)
        return {gl::mb::kKeyOne, nullptr, {}, 0};
    if (!walkable(second) || !childrenHoldFlags(second))
        return {gl::mb::kKeyTwo, second, gl::mb::keyNodeOf(second), gl::multi::fieldOrigin(second)};
    return {gl::mb::kKeyDeep, second, gl::mb::keyNodeOf(second), gl::multi::fieldOrigin(second)};
}

// The continuation bytes 80..BF of a node whose flag is flag: bit d for byte 0x80 + d. Sixteen flags at a
// time, as the rows of a code set read this for some thousand nodes.
uint64_t continuationsFlagged(const unsigned char *flags, int flag)
{
    uint64_t out = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(flag));
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + 0x80 + 16 * i));
        out |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)))) << (16 * i);
    }
#else
    for (int d = 0; d < 64; ++d)
        out |= static_cast<uint64_t>(flags[0x80 + d] == flag) << d;
#endif
    return out;
}

// The characters of UTF-8's shape that the tree holds, for the block check of utf8blocks.h. A first byte
// is kept only when the tree reads every sequence of that shape under it in that shape: its second bytes
// 80..BF end a character (two bytes) or lead on (three) or are no character, and so are its third bytes.
// Its rows then say exactly which of them are characters; any other first byte keeps empty rows, which
// send its characters to the steps through the tree.
void utf8RowsOf(const gl_multi_node &root, gl::mb::Utf8Rows *rows)
{
    *rows = {};
    if (root.flags == nullptr)
        return;
    for (int b = 1; b < 0x80; ++b)
        if (flagsOf(&root)[b] != GL_MULTI_COMPLETE)
            return;
    rows->usable = gl::mb::blockCheckRuns();
    for (int b = 0xC2; b <= 0xEF; ++b) {
        const gl_multi_node *second = secondUnder(root, static_cast<unsigned char>(b));
        if (second == nullptr)
            continue;
        const bool isThree = b >= 0xE0;
        if (isThree && !walkable(second))
            continue;
        uint64_t two = 0;
        uint64_t three[64] = {};
        bool shaped = true;
        if (!isThree) {
            shaped = continuationsFlagged(flagsOf(second), GL_MULTI_MORE) == 0;
            two = continuationsFlagged(flagsOf(second), GL_MULTI_COMPLETE);
        } else {
            shaped = continuationsFlagged(flagsOf(second), GL_MULTI_COMPLETE) == 0;
            for (uint64_t more = continuationsFlagged(flagsOf(second), GL_MULTI_MORE); more != 0 && shaped;
                 more &= more - 1) {
                const int c = 0x80 + __builtin_ctzll(more);
                const gl_multi_node *third = childOf(second, static_cast<unsigned char>(c));
                shaped = third != nullptr && third->flags != nullptr &&
                         continuationsFlagged(flagsOf(third), GL_MULTI_MORE) == 0;
                if (shaped)
                    three[c & 63] = continuationsFlagged(flagsOf(third), GL_MULTI_COMPLETE);
            }
        }
        if (!shaped)
            continue;
        if (isThree)
            std::copy(three, three + 64, rows->rows + gl::mb::Utf8Rows::kTwoRows + (b - 0xE0) * 64);
        else
            rows->rows[b - 0xC2] = two;
        unsigned char wholeQuarters = 0;
        for (int quarter = 0; quarter < 4; ++quarter) {
            bool whole = true;
            for (int c = quarter * 16; c < quarter * 16 + 16; ++c)
                whole = whole && (isThree ? three[c] == ~uint64_t{0} : (two >> c & 1) != 0);
            wholeQuarters |= static_cast<unsigned char>(whole << quarter);
        }
        if (isThree)
            rows->wholeThree[b & 15] = wholeQuarters;
        else
            rows->wholeTwo[b & 15] |= static_cast<unsigned char>(wholeQuarters << (b >= 0xD0 ? 4 : 0));
    }
}

// The nodes under which a string the block check passed finds each character's key, for
// shapedStepWithElement: only where elementByLead would read the same node for every such character of the
// first byte (a character of one byte under a key class that reads the root, of two under one that reads
// the second level, of three under one whose every deeper node holds its flags).
void shapedKeysOf(gl::mb::LeadTable *table)
{
    const gl::mb::KeyNode none = gl::mb::keyNodeOf(&gl::mb::noKeys);
    for (int b = 0; b < 256; ++b) {
        const gl::mb::KeyLead &k = table->key[b];
        table->shapedKeys[b] = nullptr;
        table->shapedMask[b] = 0;
        if (b < 0x80 && k.kind != gl::mb::kKeyAsk)
            table->shapedKeys[b] = &table->keyRoot;
        else if (b >= 0xC0 && b < 0xE0 && k.kind >= gl::mb::kKeyTwo)
            table->shapedKeys[b] = &k.secondNode;
        else if (b >= 0xE0 && b < 0xF0 && k.kind == gl::mb::kKeyDeep) {
            gl::mb::KeyNode *third = table->shapedThird[b - 0xE0];
            for (int c = 0x80; c < 0xC0; ++c) {
                const bool more = flagsOf(k.second)[c] == GL_MULTI_MORE;
                third[c & 63] = more ? gl::mb::keyNodeOf(childOf(k.second, static_cast<unsigned char>(c))) : none;
            }
            table->shapedKeys[b] = third;
            table->shapedMask[b] = 63;
        }
    }
}

unsigned char noBytes[256]; // every byte ends nothing and leads to child 0
gl_multi_node *noChildren[1] = {const_cast<gl_multi_node *>(&gl::mb::noKeys)};

} // namespace

namespace gl::mb {

constinit const gl_multi_node noKeys = {1, -1, -1, noBytes, noBytes, nullptr, noChildren, 1, 0};

namespace leads {

std::atomic<unsigned> changes{0};
thread_local constinit const Kept *last = nullptr;

namespace {

// Pairs of trees a thread keeps the classes of; the oldest kept gives way. A table just returned stays
// until as many other pairs have been asked about. Zero-initialised, so that a thread's first use runs
// no initialiser.
constexpr int kTreesKept = 4;
thread_local Kept kept[kTreesKept];
thread_local int oldest;

bool keeps(const Kept &k, const gl_multi_table *tree, const gl_multi_table *keyTree, unsigned generation)
{
    return k.tree == tree && k.keyTree == keyTree && k.generation == generation;
}

} // namespace

[[gnu::noinline]] const LeadTable &keptOrMade(const gl_multi_table *tree, const gl_multi_table *keyTree,
                                              unsigned generation)
{
    for (Kept &k : kept) {
        if (keeps(k, tree, keyTree, generation)) {
            last = &k;
            return k.table;
        }
    }
    Kept &k = kept[oldest];
    oldest = (oldest + 1) % kTreesKept;
    for (int b = 0; b < 256; ++b) {
        const gl_multi_node *second = nullptr;
        k.table.kind[b] = kindOf(tree->root, static_cast<unsigned char>(b), &second);
        k.table.second[b] = second;
        k.table.flags[b] = second != nullptr ? gl::multi::flagsOf(second) : nullptr;
        const bool deep = k.table.kind[b] == kDeep;
        k.table.secondIndex[b] = deep ? gl::multi::childIndexOf(second) : nullptr;
        k.table.secondChildren[b] = deep ? reinterpret_cast<const uintptr_t *>(gl::multi::fieldAt(second, second->children)) : nullptr;
        k.table.secondOrigin[b] = deep ? gl::multi::fieldOrigin(second) : 0;
        k.table.key[b] = keyClassOf(keyTree, static_cast<unsigned char>(b));
    }
    k.table.thirdOrigin = 0 - static_cast<uintptr_t>(tree->flags_in_place != nullptr);
    k.table.keyRoot = keyTree != nullptr && keyTree->root.flags != nullptr ? gl::mb::keyNodeOf(&keyTree->root)
                                                                           : gl::mb::keyNodeOf(&noKeys);
    k.table.keyThirdOrigin = 0 - static_cast<uintptr_t>(keyTree != nullptr && keyTree->flags_in_place != nullptr);
    utf8RowsOf(tree->root, &k.table.utf8);
    shapedKeysOf(&k.table);
    k.tree = tree;
    k.keyTree = keyTree;
    k.generation = generation;
    last = &k;
    return k.table;
}

} // namespace leads

void forgetLeadTables() { leads::changes.fetch_add(1, std::memory_order_release); }

} // namespace gl::mb
