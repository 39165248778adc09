// mblead.cpp: the lead classes of a byte tree. Each thread keeps the tables of the last few trees it asked
// about (a thread comparing in two locales by turns keeps both); a generation count, moved by every free
// or change of a code table, tells it when a table may describe a tree that is gone.

#include "zodado/mblead.h"

#include <atomic>

namespace {

std::atomic<unsigned> leadGeneration{0};

bool walkable(const gl_multi_node *node)
{
    return node != nullptr && node->flags != nullptr && node->child_index != nullptr && node->children != nullptr;
}

// The class of one first byte. A second-level node is kDeep when every node it leads to holds its flags.
gl::mb::LeadClass classOf(const gl_multi_node &root, unsigned char b)
{
    using gl::mb::LeadClass;
    if (root.flags == nullptr)
        return {LeadClass::kAsk, nullptr};
    if (root.flags[b] == GL_MULTI_COMPLETE)
        return {LeadClass::kSingle, nullptr};
    if (root.flags[b] != GL_MULTI_MORE || !walkable(&root))
        return {LeadClass::kAsk, nullptr};
    const gl_multi_node *second = root.children[root.child_index[b]];
    if (second == nullptr || second->flags == nullptr)
        return {LeadClass::kAsk, nullptr};
    if (!walkable(second))
        return {LeadClass::kTwo, second};
    for (int s = 0; s < 256; ++s) {
        if (second->flags[s] != GL_MULTI_MORE)
            continue;
        const gl_multi_node *third = second->children[second->child_index[s]];
        if (third == nullptr || third->flags == nullptr)
            return {LeadClass::kTwo, second};
    }
    return {LeadClass::kDeep, second};
}

} // namespace

namespace gl::mb {

namespace {

struct KeptLeads {
    const gl_multi_table *tree = nullptr;
    unsigned generation = 0;
    LeadTable table;
};

// Trees a thread keeps the classes of; the oldest kept gives way. A table just returned stays until as
// many other trees have been asked about.
constexpr int kTreesKept = 4;

} // namespace

const LeadTable &leadTable(const gl_multi_table *tree)
{
    thread_local KeptLeads kept[kTreesKept];
    thread_local int oldest = 0;
    const unsigned generation = leadGeneration.load(std::memory_order_acquire);
    for (const KeptLeads &k : kept) {
        if (k.tree == tree && k.generation == generation)
            return k.table;
    }
    KeptLeads &k = kept[oldest];
    oldest = (oldest + 1) % kTreesKept;
    for (int b = 0; b < 256; ++b)
        k.table.lead[b] = classOf(tree->root, static_cast<unsigned char>(b));
    k.tree = tree;
    k.generation = generation;
    return k.table;
}

void forgetLeadTables() { leadGeneration.fetch_add(1, std::memory_order_release); }

} // namespace gl::mb
