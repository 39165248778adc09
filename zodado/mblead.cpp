// mblead.cpp: the lead classes of a byte tree. Each thread keeps the table of the last tree it asked
// about; a generation count, moved by every free or change of a code table, tells it when the table may
// describe a tree that is gone.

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

const LeadTable &leadTable(const gl_multi_table *tree)
{
    thread_local LeadTable table;
    thread_local const gl_multi_table *lastTree = nullptr;
    thread_local unsigned lastGeneration = 0;
    const unsigned generation = leadGeneration.load(std::memory_order_acquire);
    if (lastTree != tree || lastGeneration != generation) {
        for (int b = 0; b < 256; ++b)
            table.lead[b] = classOf(tree->root, static_cast<unsigned char>(b));
        lastTree = tree;
        lastGeneration = generation;
    }
    return table;
}

void forgetLeadTables() { leadGeneration.fetch_add(1, std::memory_order_release); }

} // namespace gl::mb
