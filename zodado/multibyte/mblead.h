// mblead.h: what the first byte of a character tells of the byte tree under it, read once so that a walk
// over many characters (a comparison reading both strings whole) reads one flag per byte without the
// checks a step through the tree makes at every node; and, for a walk that also looks each character up
// in a second tree keyed by the same bytes (the collation table), that tree's node under the same byte.
#ifndef TSN_ZODADO_MBLEAD_H
#define TSN_ZODADO_MBLEAD_H

#include <atomic>
#include <cstdint>

#include "zodado/codetables/codetable.h"
#include "zodado/gllocale.h"
#include "zodado/multibyte/mbwalk.h"
#include "zodado/multibyte/utf8blocks.h"

namespace gl::mb {

// What one first byte is: a character of one byte, the terminator (byte 0, which ends the strings the
// walks read and is asked of the tree by a step), or the start of longer characters whose second-level
// node (and, for kDeep, the nodes below it) hold every array a step reads, so that the step needs none of
// its checks; kAsk leaves the step to the tree.
enum LeadKind : unsigned char { kAsk, kEnd, kSingle, kTwo, kDeep };

// kTwo or kDeep, in one comparison.
inline bool longer(LeadKind kind) { return kind >= kTwo; }

// One first byte in the second tree: its key of one byte is read at the root (every kind but kKeyAsk,
// which leaves every key to the tree's own lookup), its keys of two (kKeyTwo) or also three bytes
// (kKeyDeep) under a second-level node that holds every array a lookup reads.
enum KeyKind : unsigned char { kKeyAsk, kKeyOne, kKeyTwo, kKeyDeep };

// A node of the second tree as a look-up of a key's last byte reads it: its flags and data arrays as
// addresses (data nullptr where the node keeps the default element), taken from the node once, so that
// the look-up reads no node's mark.
struct KeyNode {
    const unsigned char *flags;
    const unsigned char *data;
};

struct KeyLead {
    KeyKind kind;
    const gl_multi_node *second;
    KeyNode secondNode;     // second's arrays (kKeyTwo, kKeyDeep)
    uintptr_t secondOrigin; // what second's fields are counted from (multi::fieldOrigin)
};

// The classes of every first byte, in arrays of their own so that a walk reads one byte for the usual
// character of one byte.
struct LeadTable {
    LeadKind kind[256];
    const unsigned char *flags[256];  // the flags of the second-level node of kTwo and kDeep
    const gl_multi_node *second[256]; // that node
    // For kDeep, that node's child index and children as addresses, and what its children's entries are
    // counted from, so that the step to a character's third byte reads no node's mark; thirdOrigin is all
    // ones where the third-level nodes are records read in place (their flags counted from themselves).
    const unsigned char *secondIndex[256];
    const uintptr_t *secondChildren[256];
    uintptr_t secondOrigin[256];
    uintptr_t thirdOrigin;
    KeyLead key[256];                 // all kKeyAsk without a second tree
    KeyNode keyRoot;                  // the second tree's root's arrays (where key kinds are not all kKeyAsk)
    uintptr_t keyThirdOrigin;         // all ones where the second tree's nodes below the second level
                                      // are records read in place (their fields counted from themselves)
    Utf8Rows utf8;                    // what the tree holds of UTF-8's shape, for the check of a string
    // For the characters of a string the block check passed (ASCII, and UTF-8's shape of two and three
    // bytes), by first byte: the second tree's nodes that end their keys (nullptr where elementByLead
    // decides), by the second byte masked with shapedMask: one node for a character of one or two bytes
    // (mask 0), for one of three the node under each continuation byte (mask 63; noKeys' arrays where
    // the second byte leads to no node), kept in shapedThird.
    const KeyNode *shapedKeys[256];
    unsigned char shapedMask[256];
    KeyNode shapedThird[16][64];
};

// A node that ends no key and continues none, whose one child is itself: a look-up through it, which
// needs no branch to be safe, finds nothing.
extern const gl_multi_node noKeys;

namespace leads {

struct Kept {
    const gl_multi_table *tree;
    const gl_multi_table *keyTree;
    unsigned generation;
    LeadTable table;
};

// Moved by every free or change of a code table.
extern std::atomic<unsigned> changes;
// The pair the thread asked about last, which it mostly asks about again.
extern thread_local constinit const Kept *last;
// The table of a pair other than the last asked about.
const LeadTable &keptOrMade(const gl_multi_table *tree, const gl_multi_table *keyTree, unsigned generation);

} // namespace leads

// The lead classes of a tree, and of a second tree keyed by the same bytes (nullptr for none; a tree
// whose shortest key is longer than one byte keys characters otherwise, and is asked of every
// character), worked out on the calling thread's first use of the pair and kept (for the last few pairs
// the thread asked about) until any code table is freed or changed (the trees' addresses could then name
// other trees). Inline, because every comparison asks.
inline const LeadTable &leadTable(const gl_multi_table *tree, const gl_multi_table *keyTree = nullptr)
{
    const unsigned generation = leads::changes.load(std::memory_order_acquire);
    const leads::Kept *k = leads::last;
    if (k != nullptr && k->tree == tree && k->keyTree == keyTree && k->generation == generation)
        return k->table;
    return leads::keptOrMade(tree, keyTree, generation);
}

// Tells the threads' lead tables that some code table was freed or changed.
void forgetLeadTables();

// The flag of the third byte of a character under a kDeep first byte b whose second byte c leads on.
inline unsigned char thirdFlag(const LeadTable &leads, unsigned char b, unsigned char c, unsigned char third)
{
    const uintptr_t node = leads.secondChildren[b][leads.secondIndex[b][c]] + leads.secondOrigin[b];
    const auto flags = reinterpret_cast<uintptr_t>(reinterpret_cast<const gl_multi_node *>(node)->flags);
    return reinterpret_cast<const unsigned char *>(flags + (node & leads.thirdOrigin))[third];
}

// The tree's own step without a limit, for the characters the classes leave open: out of line, so that
// the loops around it keep their own short paths.
[[gnu::noinline]] inline int stepByTree(const gl_multi_table *tree, const unsigned char *p, gl_wchar *value)
{
    return step(tree, p, -1, value);
}

// The step of mbwalk.h without a limit, reading the same bytes and giving the same length, outcome and
// value: the characters of up to three bytes under a first byte whose nodes are known whole take the short
// way, the rest the tree's own step. The length goes through found (0 or less when the step fails), which
// gives the answer: a walk that wants more of the character than its value finds it in the same branch.
template <typename Found>
inline int stepByLeadThen(const LeadTable &leads, const gl_multi_table *tree, const unsigned char *p, gl_wchar *value,
                          Found found)
{
    const unsigned char b = p[0];
    const LeadKind kind = leads.kind[b];
    if (kind == kSingle) {
        *value = b;
        return found(1);
    }
    if (longer(kind)) {
        const unsigned char flag = leads.flags[b][p[1]];
        if (flag == GL_MULTI_COMPLETE) {
            *value = static_cast<gl_wchar>(b) << 8 | p[1];
            return found(2);
        }
        if (flag == GL_MULTI_MORE && kind == kDeep && thirdFlag(leads, b, p[1], p[2]) == GL_MULTI_COMPLETE) {
            *value = static_cast<gl_wchar>(b) << 16 | static_cast<gl_wchar>(p[1]) << 8 | p[2];
            return found(3);
        }
    }
    return found(stepByTree(tree, p, value));
}

inline int stepByLead(const LeadTable &leads, const gl_multi_table *tree, const unsigned char *p, gl_wchar *value)
{
    return stepByLeadThen(leads, tree, p, value, [](int n) { return n; });
}

// Whether the bytes from p up to a NUL where a character would start are characters of the tree: the
// steps of stepByLead, without their values. Where the tree keys characters as UTF-8 does, the block check
// mostly answers first; the steps decide whatever it is not sure of.
inline bool validByLead(const LeadTable &leads, const gl_multi_table *tree, const unsigned char *p)
{
    if (surelyValid(leads.utf8, p))
        return true;
    for (;;) {
        const unsigned char b = *p;
        const LeadKind kind = leads.kind[b];
        if (kind == kSingle) {
            ++p;
            continue;
        }
        if (longer(kind)) {
            const unsigned char flag = leads.flags[b][p[1]];
            if (flag == GL_MULTI_COMPLETE) {
                p += 2;
                continue;
            }
            if (flag == GL_MULTI_MORE && kind == kDeep && thirdFlag(leads, b, p[1], p[2]) == GL_MULTI_COMPLETE) {
                p += 3;
                continue;
            }
        } else if (kind == kEnd) {
            return true;
        }
        gl_wchar value = 0;
        const int n = stepByTree(tree, p, &value);
        if (n < 0)
            return false;
        p += n;
    }
}

// Whether both strings are characters of the tree, as validByLead tells of each.
inline bool validPairByLead(const LeadTable &leads, const gl_multi_table *tree, const unsigned char *p1,
                            const unsigned char *p2)
{
    return surelyValidPair(leads.utf8, p1, p2) || (validByLead(leads, tree, p1) && validByLead(leads, tree, p2));
}

// The arrays of a node of the second tree that holds its flags.
inline KeyNode keyNodeOf(const gl_multi_node *node) { return {multi::flagsOf(node), multi::dataOf(node)}; }

// The element that the second tree keeps under node for the key's last byte, or nullptr when the node
// does not end a key there.
inline const unsigned char *elementAt(const gl_multi_table *keyTree, const KeyNode &node, unsigned char last)
{
    if (node.flags[last] != GL_MULTI_COMPLETE)
        return nullptr;
    return node.data != nullptr ? node.data + (static_cast<size_t>(last) << keyTree->stride_shift)
                                : keyTree->default_element;
}

// The element that the second tree keeps for the key of the n bytes at p (a character of the first
// tree), or nullptr when the tree holds no such key; keyOf answers for the lead classes that cannot.
template <typename Ask>
inline const unsigned char *elementByLead(const LeadTable &leads, const gl_multi_table *keyTree, const unsigned char *p,
                                          int n, Ask keyOf)
{
    const KeyLead &k = leads.key[p[0]];
    if (n == 1 && k.kind != kKeyAsk)
        return elementAt(keyTree, leads.keyRoot, p[0]);
    if (n == 2 && k.kind >= kKeyTwo)
        return elementAt(keyTree, k.secondNode, p[1]);
    if (n == 3 && k.kind == kKeyDeep) {
        // A continuation byte of UTF-8's shape under a first byte of its three: the node kept for it.
        if ((p[1] & 0xC0) == 0x80 && leads.shapedMask[p[0]] != 0)
            return elementAt(keyTree, leads.shapedKeys[p[0]][p[1] & 63], p[2]);
        if (k.secondNode.flags[p[1]] != GL_MULTI_MORE)
            return nullptr;
        // The third-level node, read as thirdFlag reads the byte tree's.
        const auto *children = reinterpret_cast<const uintptr_t *>(reinterpret_cast<uintptr_t>(k.second->children) + k.secondOrigin);
        const auto *index = reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(k.second->child_index) + k.secondOrigin);
        const uintptr_t child = children[index[p[1]]] + k.secondOrigin;
        const uintptr_t origin = child & leads.keyThirdOrigin;
        const auto *node = reinterpret_cast<const gl_multi_node *>(child);
        const auto *flags = reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(node->flags) + origin);
        if (flags[p[2]] != GL_MULTI_COMPLETE)
            return nullptr;
        return node->data != nullptr ? reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(node->data) + origin) +
                                           (static_cast<size_t>(p[2]) << keyTree->stride_shift)
                                     : keyTree->default_element;
    }
    return keyOf();
}

// stepByLead and elementByLead of the character it reads, in one branch on the first byte's kind: a walk
// that wants both would otherwise branch on the character's length twice, and whether a character is of
// one byte is as good as random in mixed text. Gives what stepByLead gives, and the element as
// elementByLead finds it (nullptr when the step fails).
template <typename Ask>
inline int stepWithElement(const LeadTable &leads, const gl_multi_table *tree, const gl_multi_table *keyTree,
                           const unsigned char *p, gl_wchar *value, const unsigned char **element, Ask keyOf)
{
    return stepByLeadThen(leads, tree, p, value, [&](int n) {
        *element = n > 0 ? elementByLead(leads, keyTree, p, n, keyOf) : nullptr;
        return n;
    });
}

// The character at p, the start of a string that surelyValid passed (not at its terminator), whose first
// four bytes are head (headOf), and its element in the second tree: what stepWithElement gives, without a
// branch on the character's length, which in mixed text is as good as random. Its length and value
// follow from the bytes, the node of its key from the tables by first byte.
template <typename Ask>
inline int shapedStepWithElement(const LeadTable &leads, const gl_multi_table *keyTree, const unsigned char *p,
                                 uint32_t head, gl_wchar *value, const unsigned char **element, Ask keyOf)
{
    const unsigned b = head & 0xFF;
    // 1 + (b >= 0xC0) + (b >= 0xE0) in arithmetic, which the compiler does not make a branch of.
    const int n = static_cast<int>(1 + ((b + 0x40) >> 8) + ((b + 0x20) >> 8));
    *value = __builtin_bswap32(head) >> (32 - 8 * n);
    const KeyNode *keys = leads.shapedKeys[b];
    if (keys == nullptr) {
        *element = elementByLead(leads, keyTree, p, n, keyOf);
        return n;
    }
    *element = elementAt(keyTree, keys[(head >> 8) & leads.shapedMask[b]], static_cast<unsigned char>(head >> (8 * (n - 1))));
    return n;
}

} // namespace gl::mb

#endif // TSN_ZODADO_MBLEAD_H
