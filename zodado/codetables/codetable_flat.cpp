// codetable_flat.cpp: the flat form of a compressed table's tree (codetable_flat.h): the writer, which
// numbers each distinct subtree once, and the reader, which checks the whole form first (sizes, indexes,
// links, depths, key lengths) and then builds the tree in one block without a call per node.

#include "zodado/codetables/codetable_flat.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_reader.h"
#include "zodado/codetables/littlebytes.h"
#include "zodado/services/libsvc.h"

namespace gl::multi {
namespace {

constexpr size_t kCountsBytes = 16;
constexpr size_t kRecordBytes = 8;
constexpr size_t kLinkBytes = 4;
// A tree the table owns has a node for every place in it: more places than a code set of four-byte
// characters has come only from a damaged form, whose few records would unfold into gigabytes. Such a
// form is refused however it is read, so that a table reads alike whether it is kept or owned.
constexpr uint64_t kMostPlaces = uint64_t{1} << 20;

// The distinct subtrees of a tree, each numbered by its flag and data arrays (index plus one, 0 for none)
// and its children's numbers; equal subtrees get one number however many places have them.
class DistinctSubtrees {
public:
    explicit DistinctSubtrees(const gl_multi_node *root) : root_(numberOf(root)) {}

    uint32_t root() const { return root_; }
    const std::vector<uint32_t> &partsOf(uint32_t subtree) const { return parts_[subtree]; }

private:
    uint32_t numberOf(const gl_multi_node *node)
    {
        std::vector<uint32_t> parts{node->flags != nullptr ? static_cast<uint32_t>(node->flag_index < 0 ? 0 : node->flag_index) + 1 : 0U,
                                    node->data != nullptr ? static_cast<uint32_t>(node->data_index < 0 ? 0 : node->data_index) + 1 : 0U};
        // As in the text form, a node's children are those of the bytes its flags continue.
        for (int b = 0; node->child_count != 0 && node->flags != nullptr && b < kBytes; ++b) {
            if (node->flags[b] == GL_MULTI_MORE)
                parts.push_back(numberOf(node->children[node->child_index[b]]));
        }
        const auto [at, added] = numbers_.emplace(parts, static_cast<uint32_t>(parts_.size()));
        if (added)
            parts_.push_back(std::move(parts));
        return at->second;
    }

    std::map<std::vector<uint32_t>, uint32_t> numbers_;
    std::vector<std::vector<uint32_t>> parts_;
    uint32_t root_;
};

// Where the parts of a form lie, its counts checked against its size: the form is exactly its parts.
struct FormParts {
    uint32_t flagCount = 0;
    uint32_t dataCount = 0;
    uint32_t records = 0;
    uint32_t links = 0;
    const unsigned char *flags = nullptr;
    const unsigned char *data = nullptr;
    const unsigned char *recordsAt = nullptr;
    const unsigned char *linksAt = nullptr;

    bool find(const unsigned char *bytes, size_t size, const gl_multi_table *table)
    {
        if (size < kCountsBytes)
            return false;
        flagCount = readLittle<uint32_t>(bytes);
        dataCount = readLittle<uint32_t>(bytes + 4);
        records = readLittle<uint32_t>(bytes + 8);
        links = readLittle<uint32_t>(bytes + 12);
        if (flagCount > reader::kMaxSharedArrays || dataCount > reader::kMaxSharedArrays || records == 0)
            return false;
        const size_t flagBytes = static_cast<size_t>(kBytes) * flagCount;
        const size_t dataBytes = dataArrayBytes(table) * dataCount;
        size_t left = size - kCountsBytes;
        if (left < flagBytes + dataBytes)
            return false;
        left -= flagBytes + dataBytes;
        if (records > left / kRecordBytes)
            return false;
        left -= kRecordBytes * records;
        if (left != kLinkBytes * static_cast<size_t>(links))
            return false;
        flags = bytes + kCountsBytes;
        data = flags + flagBytes;
        recordsAt = data + dataBytes;
        linksAt = recordsAt + kRecordBytes * records;
        return true;
    }

    uint32_t flagOf(uint32_t record) const { return readLittle<uint32_t>(recordsAt + kRecordBytes * record); }
    uint32_t dataOf(uint32_t record) const { return readLittle<uint32_t>(recordsAt + kRecordBytes * record + 4); }
    uint32_t link(uint32_t at) const { return readLittle<uint32_t>(linksAt + kLinkBytes * at); }
};

// What the records make, checked before anything is built: each flag array's shape, each record's first
// link, and, from walking the records level by level from the root, how many places of the whole tree
// each stands for. Every record must be reached, no record with children may lie at the longest key's
// depth (which also refuses links that loop), and the complete keys must lie within the header's lengths.
class TreePlan {
public:
    bool make(const FormParts &form, const gl_multi_table *table)
    {
        shapes_.resize(form.flagCount);
        for (uint32_t i = 0; i < form.flagCount; ++i) {
            shapes_[i] = reader::shapeOf(form.flags + static_cast<size_t>(kBytes) * i);
            if (shapes_[i].more > 0)
                shapes_[i].indexSlot = indexSlots_++;
        }
        firstLink_.resize(form.records);
        uint64_t linked = 0;
        for (uint32_t r = 0; r < form.records; ++r) {
            if (form.flagOf(r) > form.flagCount || form.dataOf(r) > form.dataCount)
                return false;
            firstLink_[r] = static_cast<uint32_t>(linked);
            linked += static_cast<uint64_t>(childrenOf(form, r));
        }
        if (linked != form.links || !linksWithin(form))
            return false;
        return walkLevels(form, table);
    }

    int childrenOf(const FormParts &form, uint32_t record) const
    {
        const uint32_t flags = form.flagOf(record);
        return flags == 0 ? 0 : shapes_[flags - 1].more;
    }
    const reader::Shape &shapeOf(uint32_t flagArray) const { return shapes_[flagArray]; }
    uint32_t firstLink(uint32_t record) const { return firstLink_[record]; }
    int indexSlots() const { return indexSlots_; }
    // Places of the whole tree below the root, and those with children (the root included).
    uint64_t places() const { return places_; }
    uint64_t placesWithChildren() const { return placesWithChildren_; }

private:
    // Whether every link names a record other than the root: the links are thousands, looked at four in a
    // row. A link back to the root could only make a loop, which the walk would refuse at the longest
    // key's depth; refused here, it lets the builder turn every link into a node of the block alike.
    static bool linksWithin(const FormParts &form)
    {
        if (form.records < 2)
            return form.links == 0;
        uint32_t at = 0;
#ifdef __SSE2__
        // Links 1 to records - 1 are those that, less one, are below records - 1 in unsigned order, taken
        // through the signed comparison with the top bit of both sides flipped.
        const __m128i top = _mm_set1_epi32(static_cast<int>(0x80000000U));
        const __m128i one = _mm_set1_epi32(1);
        const __m128i most = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(form.records - 2)), top);
        __m128i beyond = _mm_setzero_si128();
        for (; at + 4 <= form.links; at += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(form.linksAt + kLinkBytes * at));
            beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(_mm_sub_epi32(four, one), top), most));
        }
        if (_mm_movemask_epi8(beyond) != 0)
            return false;
#endif
        for (; at < form.links; ++at) {
            if (form.link(at) - 1 >= form.records - 1)
                return false;
        }
        return true;
    }

    // Level by level from the root, each record of a level once with the number of paths that reach it
    // there: the work is the records and links each level reaches, not every record at every level.
    bool walkLevels(const FormParts &form, const gl_multi_table *table)
    {
        std::vector<uint64_t> paths(form.records, 0);
        // The paths reaching the next level's records, gathered while this level's are read out.
        std::vector<uint64_t> below(form.records, 0);
        // The depth at which each record last entered a level (0: none yet), so that it enters each level
        // once whatever its paths add up to; every record a level holds is read out at that depth.
        std::vector<unsigned char> enteredAt(form.records, 0);
        // A level holds each record at most once.
        std::vector<uint32_t> level(form.records);
        std::vector<uint32_t> next(form.records);
        size_t levelSize = 1;
        level[0] = 0;
        paths[0] = 1;
        enteredAt[0] = 1;
        int deepest = 0;
        int shallowest = 0;
        for (int depth = 1; depth <= kMaxKey && levelSize != 0; ++depth) {
            const auto nextDepth = static_cast<unsigned char>(depth + 1);
            size_t nextSize = 0;
            bool completesHere = false;
            for (size_t k = 0; k < levelSize; ++k) {
                const uint32_t r = level[k];
                const uint64_t here = paths[r];
                paths[r] = 0;
                const uint32_t flags = form.flagOf(r);
                if (flags == 0)
                    continue;
                const reader::Shape &shape = shapes_[flags - 1];
                completesHere = completesHere || shape.completes;
                const int children = shape.more;
                if (children == 0)
                    continue;
                if (depth >= table->longest)
                    return false;
                placesWithChildren_ += here;
                places_ += here * static_cast<uint64_t>(children);
                const unsigned char *links = form.linksAt + kLinkBytes * firstLink_[r];
                for (int i = 0; i < children; ++i) {
                    const uint32_t child = readLittle<uint32_t>(links + kLinkBytes * static_cast<size_t>(i));
                    next[nextSize] = child;
                    nextSize += enteredAt[child] != nextDepth;
                    enteredAt[child] = nextDepth;
                    below[child] += here;
                }
            }
            if (completesHere) {
                deepest = depth;
                shallowest = shallowest == 0 ? depth : shallowest;
            }
            level.swap(next);
            levelSize = nextSize;
            paths.swap(below);
        }
        // A record with children at the last depth was refused, so every record that entered a level was
        // read out there.
        if (std::find(enteredAt.begin(), enteredAt.end(), 0) != enteredAt.end())
            return false;
        return places_ <= kMostPlaces && deepest <= table->longest && (shallowest == 0 || shallowest >= table->shortest);
    }

    std::vector<reader::Shape> shapes_;
    std::vector<uint32_t> firstLink_;
    int indexSlots_ = 0;
    uint64_t places_ = 0;
    uint64_t placesWithChildren_ = 0;
};

// Builds the checked form's tree into the table: its arrays (lent or copied into the block), the child
// indexes of the flag arrays that continue a byte, and the nodes with their children arrays.
class TreeBuilder {
public:
    TreeBuilder(const FormParts &form, const TreePlan &plan, gl_multi_table *table, bool lend)
        : form_(form), plan_(plan), table_(table), lend_(lend)
    {
    }

    bool build()
    {
        const size_t flagBytes = static_cast<size_t>(kBytes) * form_.flagCount;
        const size_t dataBytes = dataArrayBytes(table_) * form_.dataCount;
        // A lent tree has one node per record; an owned one a node per place.
        const uint64_t nodes = lend_ ? form_.records - 1 : plan_.places();
        const uint64_t pointers = lend_ ? form_.links : plan_.places();
        const size_t size = (lend_ ? 0 : flagBytes + dataBytes) + static_cast<size_t>(kBytes) * static_cast<size_t>(plan_.indexSlots() + 1) +
                            static_cast<size_t>(nodes) * sizeof(gl_multi_node) + static_cast<size_t>(pointers) * sizeof(gl_multi_node *);
        // Every piece of the block is a multiple of eight bytes, so nodes and pointers lie aligned.
        static_assert(sizeof(gl_multi_node) % 8 == 0 && kBytes % 8 == 0);
        blockAt_ = static_cast<unsigned char *>(_gl_alloc_ptr(size));
        if (blockAt_ == nullptr)
            return false;
        table_->tree_block = blockAt_;
        if (!shareArrays(flagBytes, dataBytes))
            return false;
        table_->index_arrays += static_cast<int>(plan_.placesWithChildren());
        if (lend_) {
            buildShared();
            return true;
        }
        buildOwned(&table_->root, 0);
        return true;
    }

private:
    unsigned char *take(size_t size)
    {
        unsigned char *piece = blockAt_;
        blockAt_ += size;
        return piece;
    }

    bool shareArrays(size_t flagBytes, size_t dataBytes)
    {
        const uint32_t flagCount = form_.flagCount;
        const uint32_t dataCount = form_.dataCount;
        table_->shared_flags = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (flagCount + 1)));
        table_->shared_data = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (dataCount + 1)));
        table_->shared_child_counts = static_cast<int *>(_gl_alloc_ptr(sizeof(int) * (flagCount + 1)));
        if (table_->shared_flags == nullptr || table_->shared_data == nullptr || table_->shared_child_counts == nullptr)
            return false;
        unsigned char *flags = const_cast<unsigned char *>(form_.flags);
        unsigned char *data = const_cast<unsigned char *>(form_.data);
        // Tables whose arrays are lent are only ever read (tablestore.h).
        if (!lend_) {
            flags = take(flagBytes);
            data = take(dataBytes);
            std::memcpy(flags, form_.flags, flagBytes);
            std::memcpy(data, form_.data, dataBytes);
        }
        table_->shared_child_index = take(static_cast<size_t>(kBytes) * static_cast<size_t>(plan_.indexSlots() + 1));
        for (uint32_t i = 0; i < flagCount; ++i) {
            table_->shared_flags[i] = flags + static_cast<size_t>(kBytes) * i;
            const reader::Shape &shape = plan_.shapeOf(i);
            table_->shared_child_counts[i] = shape.more;
            if (shape.indexSlot >= 0)
                reader::writeChildIndex(table_->shared_flags[i], childIndexOf(shape));
        }
        for (uint32_t i = 0; i < dataCount; ++i)
            table_->shared_data[i] = data + dataArrayBytes(table_) * i;
        table_->shared_flag_count = static_cast<int>(flagCount);
        table_->shared_data_count = static_cast<int>(dataCount);
        table_->flag_arrays = static_cast<int>(flagCount);
        table_->data_arrays = static_cast<int>(dataCount);
        return true;
    }

    unsigned char *childIndexOf(const reader::Shape &shape) const
    {
        return table_->shared_child_index + static_cast<size_t>(kBytes) * static_cast<size_t>(shape.indexSlot);
    }

    // The node of one record, without its children.
    void fill(gl_multi_node *node, uint32_t record) const
    {
        const uint32_t flags = form_.flagOf(record);
        const uint32_t data = form_.dataOf(record);
        *node = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
        if (flags != 0) {
            node->flag_index = static_cast<int>(flags - 1);
            node->flags = table_->shared_flags[flags - 1];
        }
        if (data != 0) {
            node->data_index = static_cast<int>(data - 1);
            node->data = table_->shared_data[data - 1];
        }
    }

    // The children of a node whose flag array has continuing bytes (shape.more of them).
    void giveChildren(gl_multi_node *node, const reader::Shape &shape, gl_multi_node **children) const
    {
        node->child_index = childIndexOf(shape);
        node->children = children;
        node->child_count = shape.more;
        node->children_slots = shape.more;
        node->children_block = 1;
    }

    // One node per record, the root's in the table: a record's children arrays point at the nodes of the
    // records its links name.
    void buildShared()
    {
        auto *nodes = reinterpret_cast<gl_multi_node *>(take(sizeof(gl_multi_node) * (form_.records - 1)));
        auto *pointers = reinterpret_cast<gl_multi_node **>(take(sizeof(gl_multi_node *) * form_.links));
        shareNode(&table_->root, 0, pointers);
        for (uint32_t r = 1; r < form_.records; ++r)
            shareNode(nodes + (r - 1), r, pointers);
        pointLinks(nodes, pointers);
    }

    // The node of one record of a kept tree, its children array the record's place among the links.
    void shareNode(gl_multi_node *node, uint32_t record, gl_multi_node **pointers) const
    {
        fill(node, record);
        const uint32_t flags = form_.flagOf(record);
        if (flags == 0)
            return;
        const reader::Shape &shape = plan_.shapeOf(flags - 1);
        if (shape.more != 0)
            giveChildren(node, shape, pointers + plan_.firstLink(record));
    }

    // The records' children arrays lie in the order of the links, so the links become their pointers in
    // one pass: link k names record link(k), whose node is nodes[link(k) - 1] (the plan let no link name
    // the root).
    void pointLinks(gl_multi_node *nodes, gl_multi_node **pointers) const
    {
        uint32_t at = 0;
#if defined(__SSE2__) && UINTPTR_MAX == UINT64_MAX
        // Two pointers at a time: each link times the node's size plus the address before the first node.
        const __m128i nodeBytes = _mm_set1_epi32(static_cast<int>(sizeof(gl_multi_node)));
        const __m128i base = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(nodes) - sizeof(gl_multi_node)));
        for (; at + 4 <= form_.links; at += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(form_.linksAt + kLinkBytes * at));
            const __m128i low = _mm_unpacklo_epi32(four, _mm_setzero_si128());
            const __m128i high = _mm_unpackhi_epi32(four, _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pointers + at), _mm_add_epi64(_mm_mul_epu32(low, nodeBytes), base));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pointers + at + 2), _mm_add_epi64(_mm_mul_epu32(high, nodeBytes), base));
        }
#endif
        for (; at < form_.links; ++at)
            pointers[at] = nodes + (form_.link(at) - 1);
    }

    // A node for every place, depth first (at most four levels: the plan refused anything deeper).
    void buildOwned(gl_multi_node *node, uint32_t record)
    {
        fill(node, record);
        const int count = plan_.childrenOf(form_, record);
        if (count == 0)
            return;
        auto **children = reinterpret_cast<gl_multi_node **>(take(sizeof(gl_multi_node *) * static_cast<size_t>(count)));
        giveChildren(node, plan_.shapeOf(form_.flagOf(record) - 1), children);
        for (int i = 0; i < count; ++i) {
            children[i] = reinterpret_cast<gl_multi_node *>(take(sizeof(gl_multi_node)));
            buildOwned(children[i], form_.link(plan_.firstLink(record) + static_cast<uint32_t>(i)));
        }
    }

    const FormParts &form_;
    const TreePlan &plan_;
    gl_multi_table *table_;
    bool lend_;
    unsigned char *blockAt_ = nullptr;
};

} // namespace

void appendFlatTree(const gl_multi_table *table, std::string *out)
{
    const DistinctSubtrees subtrees(&table->root);
    // Records are numbered in the order the root first reaches them, breadth first.
    std::vector<uint32_t> order{subtrees.root()};
    std::map<uint32_t, uint32_t> recordOf{{subtrees.root(), 0}};
    size_t links = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const std::vector<uint32_t> &parts = subtrees.partsOf(order[i]);
        links += parts.size() - 2;
        for (size_t k = 2; k < parts.size(); ++k) {
            if (recordOf.emplace(parts[k], static_cast<uint32_t>(order.size())).second)
                order.push_back(parts[k]);
        }
    }
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->shared_flag_count));
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->shared_data_count));
    putLittle<uint32_t>(out, static_cast<uint32_t>(order.size()));
    putLittle<uint32_t>(out, static_cast<uint32_t>(links));
    for (int i = 0; i < table->shared_flag_count; ++i)
        out->append(reinterpret_cast<const char *>(table->shared_flags[i]), kBytes);
    for (int i = 0; i < table->shared_data_count; ++i)
        out->append(reinterpret_cast<const char *>(table->shared_data[i]), dataArrayBytes(table));
    for (uint32_t subtree : order) {
        putLittle<uint32_t>(out, subtrees.partsOf(subtree)[0]);
        putLittle<uint32_t>(out, subtrees.partsOf(subtree)[1]);
    }
    for (uint32_t subtree : order) {
        const std::vector<uint32_t> &parts = subtrees.partsOf(subtree);
        for (size_t k = 2; k < parts.size(); ++k)
            putLittle<uint32_t>(out, recordOf.at(parts[k]));
    }
}

bool readFlatTree(const unsigned char *bytes, size_t size, gl_multi_table *table, bool lendArrays)
{
    FormParts form;
    TreePlan plan;
    if (!form.find(bytes, size, table) || !plan.make(form, table))
        return false;
    // Every array is a multiple of 256 bytes, so all of them lie as aligned as the first.
    const auto alignment = static_cast<uintptr_t>(table->element_size);
    const bool lend = lendArrays && std::has_single_bit(alignment) && reinterpret_cast<uintptr_t>(form.flags) % alignment == 0;
    return TreeBuilder(form, plan, table, lend).build();
}

} // namespace gl::multi
