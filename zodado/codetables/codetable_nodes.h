// codetable_nodes.h: how every walker of a code table reads a node: its flag array, data array, child
// index and children. A tree built in memory holds them as addresses; the nodes below the root of a tree
// read in place from a table image (codetable_flat.h) are records of the mapped image, which hold each as
// its distance from the record itself, so that a table kept from an image builds no node at all. The
// walkers read both kinds through these accessors alone, and read them alike; the step through a text's
// characters walks with TreeWalk, which knows the kind of a whole tree's nodes.
#ifndef TSN_ZODADO_CODETABLE_NODES_H
#define TSN_ZODADO_CODETABLE_NODES_H

#include <cstddef>
#include <cstdint>

#include "zodado/codetables/codetable.h"

namespace gl::multi {

// A node whose fields are distances from itself (children_block of a record read in place).
constexpr int kNodeInPlace = 2;

// The node's own address for a record read in place, else 0: what its fields are counted from. Taken
// without a branch, as the walks take it at every step.
inline uintptr_t fieldOrigin(const gl_multi_node *node)
{
    return reinterpret_cast<uintptr_t>(node) & (0 - static_cast<uintptr_t>(node->children_block == kNodeInPlace));
}

// A field as an address: nullptr stays nullptr (a record's distance is never 0).
inline const unsigned char *fieldAt(const gl_multi_node *node, const void *field)
{
    const auto value = reinterpret_cast<uintptr_t>(field);
    return reinterpret_cast<const unsigned char *>(value + (fieldOrigin(node) & (0 - static_cast<uintptr_t>(value != 0))));
}

inline const unsigned char *flagsOf(const gl_multi_node *node) { return fieldAt(node, node->flags); }
inline const unsigned char *dataOf(const gl_multi_node *node) { return fieldAt(node, node->data); }
inline const unsigned char *childIndexOf(const gl_multi_node *node) { return fieldAt(node, node->child_index); }

// The child at a place of the node's children array (place < child_count, so the array is there).
inline const gl_multi_node *childAt(const gl_multi_node *node, int place)
{
    const uintptr_t origin = fieldOrigin(node);
    const auto *children = reinterpret_cast<const uintptr_t *>(reinterpret_cast<uintptr_t>(node->children) + origin);
    return reinterpret_cast<const gl_multi_node *>(children[place] + origin);
}

// The child under byte b, whose flag is GL_MULTI_MORE (so the child index and children are there): the
// origin is worked out once for the step.
inline const gl_multi_node *childOf(const gl_multi_node *node, unsigned char b)
{
    const uintptr_t origin = fieldOrigin(node);
    const auto *childIndex = reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(node->child_index) + origin);
    const auto *children = reinterpret_cast<const uintptr_t *>(reinterpret_cast<uintptr_t>(node->children) + origin);
    return reinterpret_cast<const gl_multi_node *>(children[childIndex[b]] + origin);
}

// The flag of byte b at the node (GL_MULTI_INVALID for a node without flags).
inline int flagAt(const gl_multi_node *node, unsigned char b)
{
    if (node->flags == nullptr)
        return GL_MULTI_INVALID;
    return reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(node->flags) + fieldOrigin(node))[b];
}

// A walk down one table's tree that knows the kind of its nodes for the whole walk: the root is always
// the table's own node, and every node below the root of a table read in place is a record, so each
// step takes its origin from where it goes and reads no node's mark: a walk through every character of
// a text asks the table's kind once and runs the loop of that kind.
template <bool RecordsBelowRoot> class TreeWalk {
public:
    explicit TreeWalk(const gl_multi_table *table) : node_(&table->root) {}

    const gl_multi_node *node() const { return node_; }
    // The flag of byte b here (GL_MULTI_INVALID where the node has no flags).
    int flag(unsigned char b) const { return node_->flags != nullptr ? at(node_->flags)[b] : static_cast<int>(GL_MULTI_INVALID); }
    // Whether the node has the child index and children a step down needs.
    bool leadsOn() const { return node_->child_index != nullptr && node_->children != nullptr; }
    // Down to the child under byte b, whose flag is GL_MULTI_MORE.
    void down(unsigned char b)
    {
        const auto *children = reinterpret_cast<const uintptr_t *>(at(node_->children));
        node_ = reinterpret_cast<const gl_multi_node *>(children[at(node_->child_index)[b]] + origin_);
        if constexpr (RecordsBelowRoot)
            origin_ = reinterpret_cast<uintptr_t>(node_);
    }
    // The node's data array, or nullptr.
    const unsigned char *data() const { return node_->data != nullptr ? at(node_->data) : nullptr; }

private:
    const unsigned char *at(const void *field) const
    {
        return reinterpret_cast<const unsigned char *>(reinterpret_cast<uintptr_t>(field) + origin_);
    }

    const gl_multi_node *node_;
    uintptr_t origin_ = 0;
};

// A compressed table's shared arrays: kept in lists, or, for a table read in place, one after another in
// the image (the flag arrays, and the data arrays).
inline const unsigned char *sharedFlagArray(const gl_multi_table *table, int i)
{
    if (table->shared_flags != nullptr)
        return table->shared_flags[i];
    return table->flags_in_place + (static_cast<size_t>(i) << 8);
}
inline const unsigned char *sharedDataArray(const gl_multi_table *table, int i)
{
    if (table->shared_data != nullptr)
        return table->shared_data[i];
    return table->data_in_place + (static_cast<size_t>(i) << (8 + table->stride_shift));
}

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_NODES_H
