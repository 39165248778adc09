// codetable_flat.cpp: the flat form of a compressed table's tree (codetable_flat.h): the writer, which
// numbers each distinct subtree once, and the reader, which checks the whole form first (sizes, indexes,
// links, depths, key lengths) and then builds the tree in one block without a call per node.

#include "zodado/codetables/codetable_flat.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/codetables/codetable_reader.h"
#include "zodado/codetables/littlebytes.h"
#include "zodado/services/libsvc.h"

namespace gl::multi {
namespace {

// Where each count lies in the form's header.
enum CountField : size_t {
    kFlagCount = 0,
    kDataCount = 4,
    kRecordCount = 8,
    kLinkCount = 12,
    kIndexSlotCount = 16,
    kSharedFrom = 20
};
constexpr size_t kCountsBytes = 24;
constexpr size_t kRecordBytes = 56;
constexpr size_t kLinkBytes = 8;
// A tree the table owns has a node for every place in it: more places than a code set of four-byte
// characters has come only from a damaged form, whose few records would unfold into gigabytes. Such a
// form is refused however it is read, so that a table reads alike whether it is kept or owned.
constexpr uint64_t kMostPlaces = uint64_t{1} << 20;

// Where each field of a record lies: the node's own layout on a 64-bit little-endian machine, where the
// records are read in place.
enum RecordField : size_t {
    kChildCount = 0,
    kFlagIndex = 4,
    kDataIndex = 8,
    kFlags = 16,
    kChildIndex = 24,
    kData = 32,
    kChildren = 40,
    kChildrenSlots = 48,
    kChildrenBlock = 52
};

constexpr bool kRecordsAreNodes = std::endian::native == std::endian::little && sizeof(void *) == 8 &&
                                  sizeof(gl_multi_node) == kRecordBytes && offsetof(gl_multi_node, flag_index) == kFlagIndex &&
                                  offsetof(gl_multi_node, data_index) == kDataIndex && offsetof(gl_multi_node, flags) == kFlags &&
                                  offsetof(gl_multi_node, child_index) == kChildIndex && offsetof(gl_multi_node, data) == kData &&
                                  offsetof(gl_multi_node, children) == kChildren &&
                                  offsetof(gl_multi_node, children_slots) == kChildrenSlots &&
                                  offsetof(gl_multi_node, children_block) == kChildrenBlock;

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
            if (flagsOf(node)[b] == GL_MULTI_MORE)
                parts.push_back(numberOf(childOf(node, static_cast<unsigned char>(b))));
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

// Where the parts of a form lie (offsets from its start), its counts checked against its size: the form
// is exactly its parts.
struct FormParts {
    const unsigned char *bytes = nullptr;
    uint32_t flagCount = 0;
    uint32_t dataCount = 0;
    uint32_t records = 0;
    uint32_t links = 0;
    uint32_t indexSlots = 0;
    size_t flags = 0;
    size_t data = 0;
    size_t indexes = 0;
    size_t recordsAt = 0;
    size_t linksAt = 0;
    const SharedFlagArrays *sharedArrays = nullptr;
    uint32_t firstShared = 0;

    // dataBytes: the size of one of the table's data arrays.
    bool find(const unsigned char *form, size_t size, size_t dataBytes, const SharedFlagArrays *shared)
    {
        if (size < kCountsBytes)
            return false;
        bytes = form;
        flagCount = readLittle<uint32_t>(form + kFlagCount);
        dataCount = readLittle<uint32_t>(form + kDataCount);
        records = readLittle<uint32_t>(form + kRecordCount);
        links = readLittle<uint32_t>(form + kLinkCount);
        indexSlots = readLittle<uint32_t>(form + kIndexSlotCount);
        const uint32_t sharedFrom = readLittle<uint32_t>(form + kSharedFrom);
        if (flagCount > reader::kMaxSharedArrays || dataCount > reader::kMaxSharedArrays || indexSlots > flagCount ||
            records == 0)
            return false;
        // The flag arrays are the form's own, or the image's shared ones from sharedFrom - 1 on.
        const uint32_t ownFlags = sharedFrom == 0 ? flagCount : 0;
        // Shared flag arrays come with their child indexes: the form holds none of its own then.
        if (sharedFrom != 0) {
            if (shared == nullptr || sharedFrom - 1 > shared->count() || flagCount > shared->count() - (sharedFrom - 1) ||
                indexSlots != 0)
                return false;
            firstShared = sharedFrom - 1;
            sharedArrays = shared;
        }
        const size_t arrayBytes = static_cast<size_t>(kBytes) * (ownFlags + indexSlots) + dataBytes * dataCount;
        size_t left = size - kCountsBytes;
        if (left < arrayBytes)
            return false;
        left -= arrayBytes;
        if (records > left / kRecordBytes)
            return false;
        left -= kRecordBytes * records;
        if (left != kLinkBytes * static_cast<size_t>(links))
            return false;
        flags = kCountsBytes;
        data = flags + static_cast<size_t>(kBytes) * ownFlags;
        indexes = data + dataBytes * dataCount;
        recordsAt = indexes + static_cast<size_t>(kBytes) * indexSlots;
        linksAt = recordsAt + kRecordBytes * records;
        return true;
    }

    size_t recordAt(uint32_t record) const { return recordsAt + kRecordBytes * record; }
    const unsigned char *flagArrays() const
    {
        return sharedArrays != nullptr ? sharedArrays->array(firstShared) : bytes + flags;
    }
    const unsigned char *flagArray(uint32_t i) const { return flagArrays() + static_cast<size_t>(kBytes) * i; }
    // The distance from a record to the address, modulo 2^64 as the walkers add it.
    uint64_t distanceTo(size_t record, const unsigned char *to) const
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(to)) - static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bytes + record));
    }
    // The child indexes of the flag arrays with children: the form's own, or the shared arrays' (numbered
    // among all of those).
    const unsigned char *childIndexes() const { return sharedArrays != nullptr ? sharedArrays->childIndex(0) : bytes + indexes; }
    const unsigned char *childIndex(uint32_t slot) const { return childIndexes() + static_cast<size_t>(kBytes) * slot; }
    uint32_t childIndexCount() const { return sharedArrays != nullptr ? sharedArrays->childIndexCount() : indexSlots; }
};

// What the records make, checked before anything is built: each flag array's shape and child index, each
// record's every field against where its arrays, child index and links must lie, each link against the
// records, and, from walking the records level by level from the root, how many places of the whole tree
// each stands for. Every record must be reached, no record with children may lie at the longest key's
// depth (which also refuses links that loop), and the complete keys must lie within the header's lengths.
class TreePlan {
public:
    bool make(const FormParts &form, const gl_multi_table *table)
    {
        form_ = &form;
        // The image's shared arrays and their child indexes were checked and summed up once for all its tables.
        shared_ = form.sharedArrays;
        if (shared_ == nullptr && !ownShapesHold(form))
            return false;
        uint32_t linked = 0;
        for (uint32_t r = 0; r < form.records; ++r) {
            if (!recordHolds(form, table, r, &linked))
                return false;
        }
        if (linked != form.links)
            return false;
        return walkLevels(form, table);
    }

    int childrenOf(uint32_t record) const { return flagOf(record) == 0 ? 0 : shapeOf(flagArray(record)).more; }
    // The shape of one of the form's flag arrays, its index slot counted among the form's arrays.
    reader::Shape shapeOf(uint32_t flagArray) const
    {
        if (shared_ == nullptr)
            return shapes_[flagArray];
        return shared_->shape(form_->firstShared + flagArray);
    }
    // A record's flag array and data array, each as its index plus one (0: none).
    // Read from the records once they are checked.
    uint32_t flagOf(uint32_t record) const { return readLittle<uint32_t>(form_->bytes + form_->recordAt(record) + kFlagIndex) + 1; }
    uint32_t dataOf(uint32_t record) const { return readLittle<uint32_t>(form_->bytes + form_->recordAt(record) + kDataIndex) + 1; }
    uint32_t firstLink(uint32_t record) const
    {
        const size_t at = form_->recordAt(record);
        return static_cast<uint32_t>((at + readLittle<uint64_t>(form_->bytes + at + kChildren) - form_->linksAt) / kLinkBytes);
    }
    // The record that a checked record's child link names.
    static uint32_t childRecord(const FormParts &form, uint32_t record, uint32_t link)
    {
        return static_cast<uint32_t>(recordLinked(form, record, readLittle<uint64_t>(form.bytes + form.linksAt + kLinkBytes * link)));
    }
    // Places of the whole tree below the root, and those with children (the root included).
    uint64_t places() const { return places_; }
    uint64_t placesWithChildren() const { return placesWithChildren_; }

private:
    uint32_t flagArray(uint32_t record) const { return flagOf(record) - 1; }

    // The shapes of the form's own flag arrays, and their stored child indexes, which must be the ones the
    // flags give.
    bool ownShapesHold(const FormParts &form)
    {
        shapes_.resize(form.flagCount);
        uint32_t slots = 0;
        for (uint32_t i = 0; i < form.flagCount; ++i) {
            shapes_[i] = reader::shapeOf(form.flagArray(i));
            if (shapes_[i].more == 0)
                continue;
            if (slots >= form.indexSlots || !childIndexHolds(form, form.flagArray(i), slots))
                return false;
            shapes_[i].indexSlot = static_cast<int>(slots++);
        }
        return slots == form.indexSlots;
    }

    static bool childIndexHolds(const FormParts &form, const unsigned char *flags, uint32_t slot)
    {
        return reader::childIndexIs(flags, form.childIndex(slot));
    }

    // Whether every field of the record is what its arrays and links make it, each distance from the record
    // itself; its links (taken from *linked on) name records other than the root.
    bool recordHolds(const FormParts &form, const gl_multi_table *table, uint32_t r, uint32_t *linked)
    {
        const size_t at = form.recordAt(r);
        const unsigned char *record = form.bytes + at;
        const uint32_t flagArray = readLittle<uint32_t>(record + kFlagIndex) + 1;
        const uint32_t dataArray = readLittle<uint32_t>(record + kDataIndex) + 1;
        if (flagArray > form.flagCount || dataArray > form.dataCount)
            return false;
        const uint32_t first = *linked;
        const reader::Shape shape = flagArray == 0 ? reader::Shape{} : shapeOf(flagArray - 1);
        const auto more = static_cast<uint32_t>(shape.more);
        if (more > form.links - first)
            return false;
        // Distances run modulo 2^64, as the walkers add them to the record's address.
        const uint64_t origin = 0 - static_cast<uint64_t>(at);
        const uint64_t flags = flagArray == 0 ? 0 : form.distanceTo(at, form.flagArray(flagArray - 1));
        const uint64_t data = dataArray == 0 ? 0 : origin + form.data + static_cast<uint64_t>(dataArrayBytes(table)) * (dataArray - 1);
        const size_t linksAt = form.linksAt + kLinkBytes * first;
        uint64_t childIndex = 0;
        uint64_t children = 0;
        if (more != 0) {
            childIndex = form.distanceTo(at, form.childIndex(static_cast<uint32_t>(shape.indexSlot)));
            children = origin + linksAt;
        }
        if (readLittle<uint32_t>(record + kChildCount) != more || readLittle<uint32_t>(record + 12) != 0 ||
            readLittle<uint64_t>(record + kFlags) != flags || readLittle<uint64_t>(record + kChildIndex) != childIndex ||
            readLittle<uint64_t>(record + kData) != data || readLittle<uint64_t>(record + kChildren) != children ||
            readLittle<uint32_t>(record + kChildrenSlots) != more ||
            readLittle<uint32_t>(record + kChildrenBlock) != static_cast<uint32_t>(kNodeInPlace))
            return false;
        // The links themselves are checked where the walk reads them: every record must be reached, and the
        // walk reads every link of every record it reaches.
        *linked = first + more;
        return true;
    }

    // The number of the record a link of the given record names: a link is the distance to it, a whole
    // number of records. A multiple of 56 (8 times 7) times the inverse of seven is eight times the
    // quotient, which the rotation makes the quotient; any other number comes out above every count of
    // records, as does a distance before the first record.
    static uint64_t recordLinked(const FormParts &form, uint32_t record, uint64_t link)
    {
        constexpr uint64_t kInverseOfSeven = 0x6DB6DB6DB6DB6DB7ULL;
        return std::rotr((kRecordBytes * static_cast<uint64_t>(record) + link) * kInverseOfSeven, 3);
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
                const uint32_t flags = flagOf(r);
                if (flags == 0)
                    continue;
                const reader::Shape shape = shapeOf(flags - 1);
                completesHere = completesHere || shape.completes;
                const int children = shape.more;
                if (children == 0)
                    continue;
                if (depth >= table->longest)
                    return false;
                placesWithChildren_ += here;
                places_ += here * static_cast<uint64_t>(children);
                const unsigned char *links = form.bytes + form.linksAt + kLinkBytes * firstLink(r);
                for (int i = 0; i < children; ++i) {
                    // A link names a record other than the root.
                    const uint64_t linked = recordLinked(form, r, readLittle<uint64_t>(links + kLinkBytes * static_cast<size_t>(i)));
                    if (linked - 1 >= form.records - 1)
                        return false;
                    const auto child = static_cast<uint32_t>(linked);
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
    const FormParts *form_ = nullptr;
    const SharedFlagArrays *shared_ = nullptr;
    uint64_t places_ = 0;
    uint64_t placesWithChildren_ = 0;
};

// The checked form's tree in the table. Read in place, the records below the root are the tree's nodes
// where they lie in the image and the table holds the root alone, with its children's addresses; owned,
// the tree is built in one block, its arrays copied, a node for every place.
class TreeBuilder {
public:
    TreeBuilder(const FormParts &form, const TreePlan &plan, gl_multi_table *table)
        : form_(form), plan_(plan), table_(table)
    {
    }

    bool readInPlace()
    {
        const int rootChildren = plan_.childrenOf(0);
        if (rootChildren > 0) {
            table_->tree_block = static_cast<unsigned char *>(_gl_alloc_ptr(sizeof(gl_multi_node *) * static_cast<size_t>(rootChildren)));
            if (table_->tree_block == nullptr)
                return false;
        }
        table_->flags_in_place = form_.flagArrays();
        table_->data_in_place = form_.bytes + form_.data;
        table_->shared_child_index = const_cast<unsigned char *>(form_.childIndexes());
        countArrays();
        fillRoot(form_.flagArrays(), form_.bytes + form_.data, table_->shared_child_index);
        auto **children = reinterpret_cast<gl_multi_node **>(table_->tree_block);
        for (int i = 0; i < rootChildren; ++i)
            children[i] = const_cast<gl_multi_node *>(reinterpret_cast<const gl_multi_node *>(form_.bytes + form_.recordAt(TreePlan::childRecord(form_, 0, static_cast<uint32_t>(i)))));
        if (rootChildren > 0)
            giveChildren(&table_->root, plan_.shapeOf(plan_.flagOf(0) - 1), children);
        return true;
    }

    bool buildOwned()
    {
        const size_t flagBytes = static_cast<size_t>(kBytes) * form_.flagCount;
        const size_t dataBytes = dataArrayBytes(table_) * form_.dataCount;
        const size_t indexBytes = static_cast<size_t>(kBytes) * form_.childIndexCount();
        const uint64_t places = plan_.places();
        const size_t size = flagBytes + dataBytes + indexBytes + static_cast<size_t>(places) * (sizeof(gl_multi_node) + sizeof(gl_multi_node *));
        // Every piece of the block is a multiple of eight bytes, so nodes and pointers lie aligned.
        static_assert(sizeof(gl_multi_node) % 8 == 0 && kBytes % 8 == 0);
        blockAt_ = static_cast<unsigned char *>(_gl_alloc_ptr(std::max<size_t>(size, 8)));
        if (blockAt_ == nullptr)
            return false;
        table_->tree_block = blockAt_;
        table_->shared_flags = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (form_.flagCount + 1)));
        table_->shared_data = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (form_.dataCount + 1)));
        table_->shared_child_counts = static_cast<int *>(_gl_alloc_ptr(sizeof(int) * (form_.flagCount + 1)));
        if (table_->shared_flags == nullptr || table_->shared_data == nullptr || table_->shared_child_counts == nullptr)
            return false;
        unsigned char *flags = take(flagBytes);
        unsigned char *data = take(dataBytes);
        flagsCopied_ = flags;
        dataCopied_ = data;
        table_->shared_child_index = take(indexBytes);
        std::memcpy(flags, form_.flagArrays(), flagBytes);
        std::memcpy(data, form_.bytes + form_.data, dataBytes);
        std::memcpy(table_->shared_child_index, form_.childIndexes(), indexBytes);
        for (uint32_t i = 0; i < form_.flagCount; ++i) {
            table_->shared_flags[i] = flags + static_cast<size_t>(kBytes) * i;
            table_->shared_child_counts[i] = plan_.shapeOf(i).more;
        }
        for (uint32_t i = 0; i < form_.dataCount; ++i)
            table_->shared_data[i] = data + dataArrayBytes(table_) * i;
        countArrays();
        buildNode(&table_->root, 0);
        return true;
    }

private:
    unsigned char *take(size_t size)
    {
        unsigned char *piece = blockAt_;
        blockAt_ += size;
        return piece;
    }

    void countArrays()
    {
        table_->shared_flag_count = static_cast<int>(form_.flagCount);
        table_->shared_data_count = static_cast<int>(form_.dataCount);
        table_->flag_arrays = static_cast<int>(form_.flagCount);
        table_->data_arrays = static_cast<int>(form_.dataCount);
        table_->index_arrays += static_cast<int>(plan_.placesWithChildren());
    }

    // The root, a node in memory, from record 0: its arrays where flags, data and indexes begin.
    void fillRoot(const unsigned char *flags, const unsigned char *data, const unsigned char *indexes)
    {
        fill(&table_->root, 0, flags, data, indexes);
    }

    void fill(gl_multi_node *node, uint32_t record, const unsigned char *flags, const unsigned char *data,
              const unsigned char *indexes) const
    {
        const uint32_t flagArray = plan_.flagOf(record);
        const uint32_t dataArray = plan_.dataOf(record);
        *node = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
        if (flagArray != 0) {
            node->flag_index = static_cast<int>(flagArray - 1);
            node->flags = const_cast<unsigned char *>(flags + static_cast<size_t>(kBytes) * (flagArray - 1));
            const reader::Shape &shape = plan_.shapeOf(flagArray - 1);
            if (shape.more != 0)
                node->child_index = const_cast<unsigned char *>(indexes + static_cast<size_t>(kBytes) * static_cast<size_t>(shape.indexSlot));
        }
        if (dataArray != 0) {
            node->data_index = static_cast<int>(dataArray - 1);
            node->data = const_cast<unsigned char *>(data + dataArrayBytes(table_) * (dataArray - 1));
        }
    }

    // The children of a node whose flag array has continuing bytes (shape.more of them).
    static void giveChildren(gl_multi_node *node, const reader::Shape &shape, gl_multi_node **children)
    {
        node->children = children;
        node->child_count = shape.more;
        node->children_slots = shape.more;
        node->children_block = 1;
    }

    // A node for every place, depth first (at most four levels: the plan refused anything deeper).
    void buildNode(gl_multi_node *node, uint32_t record)
    {
        fill(node, record, flagsCopied_, dataCopied_, table_->shared_child_index);
        const int count = plan_.childrenOf(record);
        if (count == 0)
            return;
        auto **children = reinterpret_cast<gl_multi_node **>(take(sizeof(gl_multi_node *) * static_cast<size_t>(count)));
        giveChildren(node, plan_.shapeOf(plan_.flagOf(record) - 1), children);
        for (int i = 0; i < count; ++i) {
            children[i] = reinterpret_cast<gl_multi_node *>(take(sizeof(gl_multi_node)));
            buildNode(children[i], TreePlan::childRecord(form_, record, plan_.firstLink(record) + static_cast<uint32_t>(i)));
        }
    }

    const FormParts &form_;
    const TreePlan &plan_;
    gl_multi_table *table_;
    unsigned char *blockAt_ = nullptr;
    const unsigned char *flagsCopied_ = nullptr;
    const unsigned char *dataCopied_ = nullptr;
};

} // namespace

void appendFlatTree(const gl_multi_table *table, std::string *out)
{
    // The form starts on a multiple of eight bytes of its table's binary form, which starts on one in the
    // image, so that its records lie aligned as nodes.
    out->resize(flatFormAt(out->size()), '\0');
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
    // The child index of each flag array that continues some byte, in the order of the arrays.
    std::vector<int> slotOf(static_cast<size_t>(table->shared_flag_count), -1);
    std::string indexes;
    for (int i = 0; i < table->shared_flag_count; ++i) {
        unsigned char childIndex[kBytes];
        if (reader::summarise(sharedFlagArray(table, i), childIndex).more == 0)
            continue;
        slotOf[static_cast<size_t>(i)] = static_cast<int>(indexes.size() / kBytes);
        indexes.append(reinterpret_cast<const char *>(childIndex), kBytes);
    }
    const size_t flagsAt = kCountsBytes;
    const size_t dataAt = flagsAt + static_cast<size_t>(kBytes) * static_cast<size_t>(table->shared_flag_count);
    const size_t indexesAt = dataAt + dataArrayBytes(table) * static_cast<size_t>(table->shared_data_count);
    const size_t recordsAt = indexesAt + indexes.size();
    const size_t linksAt = recordsAt + kRecordBytes * order.size();
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->shared_flag_count));
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->shared_data_count));
    putLittle<uint32_t>(out, static_cast<uint32_t>(order.size()));
    putLittle<uint32_t>(out, static_cast<uint32_t>(links));
    putLittle<uint32_t>(out, static_cast<uint32_t>(indexes.size() / kBytes));
    putLittle<uint32_t>(out, 0U);
    for (int i = 0; i < table->shared_flag_count; ++i)
        out->append(reinterpret_cast<const char *>(sharedFlagArray(table, i)), kBytes);
    for (int i = 0; i < table->shared_data_count; ++i)
        out->append(reinterpret_cast<const char *>(sharedDataArray(table, i)), dataArrayBytes(table));
    out->append(indexes);
    // Each record is a node whose fields are distances from the record itself.
    size_t linked = 0;
    for (size_t r = 0; r < order.size(); ++r) {
        const std::vector<uint32_t> &parts = subtrees.partsOf(order[r]);
        const size_t at = recordsAt + kRecordBytes * r;
        const auto distance = [at](size_t to) { return static_cast<uint64_t>(to) - static_cast<uint64_t>(at); };
        const auto children = static_cast<uint32_t>(parts.size() - 2);
        const uint32_t flagArray = parts[0];
        const uint32_t dataArray = parts[1];
        putLittle<uint32_t>(out, children);
        putLittle<uint32_t>(out, flagArray - 1);
        putLittle<uint32_t>(out, dataArray - 1);
        putLittle<uint32_t>(out, 0U);
        putLittle<uint64_t>(out, flagArray == 0 ? 0 : distance(flagsAt + static_cast<size_t>(kBytes) * (flagArray - 1)));
        putLittle<uint64_t>(out, children == 0 ? 0 : distance(indexesAt + static_cast<size_t>(kBytes) * static_cast<size_t>(slotOf[flagArray - 1])));
        putLittle<uint64_t>(out, dataArray == 0 ? 0 : distance(dataAt + dataArrayBytes(table) * (dataArray - 1)));
        putLittle<uint64_t>(out, children == 0 ? 0 : distance(linksAt + kLinkBytes * linked));
        putLittle<uint32_t>(out, children);
        putLittle<uint32_t>(out, static_cast<uint32_t>(kNodeInPlace));
        linked += children;
    }
    for (size_t r = 0; r < order.size(); ++r) {
        const std::vector<uint32_t> &parts = subtrees.partsOf(order[r]);
        const size_t at = recordsAt + kRecordBytes * r;
        for (size_t k = 2; k < parts.size(); ++k)
            putLittle<uint64_t>(out, static_cast<uint64_t>(recordsAt + kRecordBytes * recordOf.at(parts[k])) - at);
    }
}

bool SharedFlagArrays::take(const unsigned char *bytes, size_t size)
{
    bytes_ = nullptr;
    indexes_ = nullptr;
    indexCount_ = 0;
    shapes_.clear();
    if (size < kSharedCountsBytes)
        return false;
    const uint32_t count = readLittle<uint32_t>(bytes);
    const uint32_t indexes = readLittle<uint32_t>(bytes + 4);
    if (count > reader::kMaxSharedArrays || indexes > count ||
        size - kSharedCountsBytes != static_cast<size_t>(kBytes) * (count + indexes))
        return false;
    shapes_.resize(count);
    const unsigned char *arrays = bytes + kSharedCountsBytes;
    const unsigned char *childIndexes = arrays + static_cast<size_t>(kBytes) * count;
    uint32_t slots = 0;
    for (uint32_t i = 0; i < count; ++i) {
        shapes_[i] = reader::shapeOf(arrays + static_cast<size_t>(kBytes) * i);
        if (shapes_[i].more == 0)
            continue;
        // Each array with children has its child index, which must be the one its flags give.
        if (slots >= indexes || !reader::childIndexIs(arrays + static_cast<size_t>(kBytes) * i, childIndexes + static_cast<size_t>(kBytes) * slots)) {
            shapes_.clear();
            return false;
        }
        shapes_[i].indexSlot = static_cast<int>(slots++);
    }
    if (slots != indexes) {
        shapes_.clear();
        return false;
    }
    bytes_ = arrays;
    indexes_ = childIndexes;
    indexCount_ = indexes;
    return true;
}

bool readFlatTree(const unsigned char *bytes, size_t size, gl_multi_table *table, bool inPlace, const SharedFlagArrays *shared)
{
    FormParts form;
    TreePlan plan;
    if (!form.find(bytes, size, dataArrayBytes(table), shared) || !plan.make(form, table))
        return false;
    TreeBuilder builder(form, plan, table);
    // The records are nodes where they lie only with the node's own layout, aligned; every array is a
    // multiple of 256 bytes, so the data arrays lie as aligned as the form for elements up to eight bytes.
    const auto alignment = static_cast<uintptr_t>(table->element_size);
    const bool aligned = reinterpret_cast<uintptr_t>(bytes) % 8 == 0 && std::has_single_bit(alignment) && alignment <= 8;
    if (inPlace && kRecordsAreNodes && aligned)
        return builder.readInPlace();
    return builder.buildOwned();
}

} // namespace gl::multi

namespace gl::multi {
namespace {

// A compressed table's binary form as appendTableImage writes it, holding flag arrays of its own: where its
// flat form starts and that form's parts, found as the reader finds them.
bool ownFlatForm(const std::string &blob, size_t *at, FormParts *form)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.data());
    if (blob.size() < kFormDefaultElement)
        return false;
    const uint32_t elementSize = readLittle<uint32_t>(bytes + kFormElementSize);
    if (elementSize == 0 || elementSize > kBytes || (readLittle<uint32_t>(bytes + kFormFlags) & GL_MULTI_COMPRESSED) == 0)
        return false;
    *at = flatFormAt(kFormDefaultElement + elementSize);
    return *at <= blob.size() &&
           form->find(bytes + *at, blob.size() - *at, dataArrayBytes(static_cast<int>(elementSize)), nullptr);
}

} // namespace

bool ownFlagArrays(const std::string &blob, size_t *at, uint32_t *count)
{
    size_t formAt = 0;
    FormParts form;
    if (!ownFlatForm(blob, &formAt, &form))
        return false;
    *at = formAt + form.flags;
    *count = form.flagCount;
    return true;
}

std::string withSharedFlagArrays(const std::string &blob, uint32_t first, uint64_t arraysFromBlob, uint64_t indexesFromBlob,
                                 const std::vector<int> &slotOf)
{
    size_t formAt = 0;
    FormParts form;
    if (!ownFlatForm(blob, &formAt, &form))
        return blob;
    const size_t flagsAt = formAt + form.flags;
    const size_t dataBytes = form.indexes - form.data;
    const size_t indexBytes = form.recordsAt - form.indexes;
    // Without its flag arrays and child indexes, the form's data arrays come after its counts and its records
    // after them: a record's distance to its data grows by the child indexes taken out between them.
    std::string out = blob.substr(0, flagsAt) + blob.substr(formAt + form.data, dataBytes) + blob.substr(formAt + form.recordsAt);
    const auto put = [&out](size_t at, auto value) {
        for (size_t i = 0; i < sizeof value; ++i)
            out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const auto number = [&out](size_t at) { return readLittle<uint64_t>(reinterpret_cast<const unsigned char *>(out.data()) + at); };
    put(formAt + kIndexSlotCount, uint32_t{0});
    put(formAt + kSharedFrom, first + 1);
    const size_t recordsAt = flagsAt + dataBytes;
    for (uint32_t r = 0; r < form.records; ++r) {
        const size_t at = recordsAt + kRecordBytes * r;
        const auto flagIndex = static_cast<uint32_t>(number(at + kFlagIndex));
        if (flagIndex == 0xFFFFFFFFU)
            continue;
        const uint32_t shared = first + flagIndex;
        put(at + kFlags, arraysFromBlob + static_cast<uint64_t>(kBytes) * shared - at);
        if (number(at + kChildIndex) != 0)
            put(at + kChildIndex, indexesFromBlob + static_cast<uint64_t>(kBytes) * static_cast<uint64_t>(slotOf[shared]) - at);
        if (number(at + kData) != 0)
            put(at + kData, number(at + kData) + indexBytes);
    }
    return out;
}

} // namespace gl::multi
