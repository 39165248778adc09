// codetable_reader.h: the reader of a code table's parts, in the order of the text form, from either of
// its sources (the text itself, or a table image): every count, index and depth is checked against the
// arrays and the key lengths the header announces, so a damaged source gives a malformed table, never a
// tree that walks out of its arrays.
#ifndef TSN_ZODADO_CODETABLE_READER_H
#define TSN_ZODADO_CODETABLE_READER_H

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/services/libsvc.h"

namespace gl::multi {
namespace reader {

// Shared arrays are the distinct 256-byte arrays of one table; more than this comes only from a damaged
// file and would allocate far beyond the file's size.
constexpr int kMaxSharedArrays = 4096;
// What a node's children follow from its flag array: how many bytes continue a character, and whether
// some byte completes a character (each continuing byte's position among them goes to a child index).
struct Shape {
    int more = 0;
    bool completes = false;
    int indexSlot = -1; // a shared flag array's place among the child indexes, when it has children
};

constexpr uint64_t kEachByte = 0x0101010101010101ULL;

// Whether some byte of the word is zero.
inline bool anyZeroByte(uint64_t word) { return ((word - kEachByte) & ~word & (kEachByte << 7)) != 0; }

// The top bit of each byte of the word that is zero, and no other bit.
inline uint64_t zeroBytes(uint64_t word)
{
    constexpr uint64_t kLow7 = kEachByte * 0x7F;
    return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The flags are looked at eight at a time: only a run that holds a continuing byte is walked byte by byte.
// childIndex: 256 bytes, set to each continuing byte's position and zero elsewhere.
inline Shape summarise(const unsigned char *flags, unsigned char *childIndex)
{
    Shape summary;
    for (int run = 0; run < kBytes; run += 8) {
        uint64_t word = 0;
        std::memcpy(&word, flags + run, sizeof word);
        std::memset(childIndex + run, 0, 8);
        if (!anyZeroByte(word ^ (kEachByte * GL_MULTI_MORE))) {
            summary.completes = summary.completes || anyZeroByte(word ^ (kEachByte * GL_MULTI_COMPLETE));
            continue;
        }
        if constexpr (std::endian::native == std::endian::little) {
            // The continuing bytes are taken from a mask of them, lowest address first.
            summary.completes = summary.completes || anyZeroByte(word ^ (kEachByte * GL_MULTI_COMPLETE));
            for (uint64_t more = zeroBytes(word ^ (kEachByte * GL_MULTI_MORE)); more != 0; more &= more - 1) {
                const int b = run + std::countr_zero(more) / 8;
                childIndex[b] = static_cast<unsigned char>(summary.more++);
            }
            continue;
        }
        for (int b = run; b < run + 8; ++b) {
            if (flags[b] == GL_MULTI_COMPLETE)
                summary.completes = true;
            else if (flags[b] == GL_MULTI_MORE)
                childIndex[b] = static_cast<unsigned char>(summary.more++);
        }
    }
    return summary;
}

// The shape of a flag array without its child index, from each of its bytes: leaves' arrays are looked at
// sixteen bytes at a time, and only an array that continues some byte is summed up byte by byte.
inline Shape shapeByEachByte(const unsigned char *flags)
{
#ifdef __SSE2__
    const __m128i moreByte = _mm_set1_epi8(GL_MULTI_MORE);
    const __m128i completeByte = _mm_set1_epi8(GL_MULTI_COMPLETE);
    __m128i moreSeen = _mm_setzero_si128();
    __m128i completeSeen = _mm_setzero_si128();
    for (int b = 0; b < kBytes; b += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + b));
        moreSeen = _mm_or_si128(moreSeen, _mm_cmpeq_epi8(sixteen, moreByte));
        completeSeen = _mm_or_si128(completeSeen, _mm_cmpeq_epi8(sixteen, completeByte));
    }
    const bool more = _mm_movemask_epi8(moreSeen) != 0;
    const bool complete = _mm_movemask_epi8(completeSeen) != 0;
#else
    bool more = false;
    bool complete = false;
    for (int b = 0; b < kBytes; ++b) {
        more = more || flags[b] == GL_MULTI_MORE;
        complete = complete || flags[b] == GL_MULTI_COMPLETE;
    }
#endif
    if (!more)
        return Shape{0, complete, -1};
    Shape shape{0, complete, -1};
    for (int b = 0; b < kBytes; ++b)
        shape.more += flags[b] == GL_MULTI_MORE;
    return shape;
}

#ifdef __SSE2__
// The bits that any byte of a flag array has (the array's bytes or-ed together).
inline unsigned bitsOfAnyByte(const unsigned char *flags)
{
    __m128i any = _mm_setzero_si128();
    for (int b = 0; b < kBytes; b += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + b)));
    any = _mm_or_si128(any, _mm_srli_si128(any, 8));
    any = _mm_or_si128(any, _mm_srli_si128(any, 4));
    any = _mm_or_si128(any, _mm_srli_si128(any, 2));
    any = _mm_or_si128(any, _mm_srli_si128(any, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si32(any)) & 0xFFU;
}
#endif

// The same shape, first from the bits any byte has: nearly every array of a table read has only invalid
// bytes beside either complete ones (a leaf's) or continuing ones (whose sum is then their count), and
// their shape follows from those bits and that sum; any other array is looked at byte by byte.
inline Shape shapeOf(const unsigned char *flags)
{
#ifdef __SSE2__
    const unsigned bits = bitsOfAnyByte(flags);
    if ((bits & ~static_cast<unsigned>(GL_MULTI_COMPLETE)) == 0)
        return Shape{0, bits != 0, -1};
    if (bits == GL_MULTI_MORE) {
        __m128i sum = _mm_setzero_si128();
        for (int b = 0; b < kBytes; b += 16)
            sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + b)), _mm_setzero_si128()));
        sum = _mm_add_epi64(sum, _mm_srli_si128(sum, 8));
        return Shape{_mm_cvtsi128_si32(sum), false, -1};
    }
#endif
    return shapeByEachByte(flags);
}

// The child index summarise gives (each continuing byte's position among the continuing bytes, zero
// elsewhere), computed sixteen bytes at a time as a running count for an array whose bytes are all
// invalid or continuing, as nearly every array with children of a table read is; others are summarised.
inline void writeChildIndex(const unsigned char *flags, unsigned char *childIndex)
{
#ifdef __SSE2__
    if (bitsOfAnyByte(flags) == GL_MULTI_MORE) {
        // Counts run modulo 256 in bytes: a position is at most 255, so the byte holds it exactly.
        const __m128i more = _mm_set1_epi8(GL_MULTI_MORE);
        __m128i before = _mm_setzero_si128();
        for (int b = 0; b < kBytes; b += 16) {
            const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i *>(flags + b));
            __m128i upTo = _mm_add_epi8(ones, _mm_slli_si128(ones, 1));
            upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 2));
            upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 4));
            upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 8));
            const __m128i position = _mm_add_epi8(_mm_sub_epi8(upTo, ones), before);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(childIndex + b), _mm_and_si128(position, _mm_cmpeq_epi8(ones, more)));
            // The sixteen bytes' count, in every byte, added to what came before.
            __m128i total = _mm_srli_si128(upTo, 15);
            total = _mm_unpacklo_epi8(total, total);
            total = _mm_unpacklo_epi16(total, total);
            before = _mm_add_epi8(before, _mm_shuffle_epi32(total, 0));
        }
        return;
    }
#endif
    summarise(flags, childIndex);
}

// Whether a stored child index is the one writeChildIndex gives for the flags.
inline bool childIndexIs(const unsigned char *flags, const unsigned char *childIndex)
{
    unsigned char expected[kBytes];
    writeChildIndex(flags, expected);
    return std::memcmp(expected, childIndex, kBytes) == 0;
}

} // namespace reader

// Builds a table from its source, checking every count, index and depth against the arrays and the key
// lengths the header announces. It is made for each kind of source, so that a table image's thousands
// of nodes are read without a call through the source's interface for each.
template <class Source> class Reader {
    using Shape = reader::Shape;

public:
    Reader(Source &source, gl_multi_table *table) : source_(source), table_(table) {}

    bool readInt(int *value) { return source_.number(value); }
    // A data array for the source to fill: one it fills whole need not hold the default element first.
    unsigned char *dataArray()
    {
        if (!source_.fillsWholeArrays())
            return newDataArray(table_);
        auto *array = static_cast<unsigned char *>(_gl_alloc_ptr(dataArrayBytes(table_)));
        if (array != nullptr)
            ++table_->data_arrays;
        return array;
    }
    bool readArray(unsigned char *array, bool isData) { return source_.array(table_, array, isData); }

    // Child index and children of a node whose flags are set; depth is the node's level (root 1).
    bool readChildren(gl_multi_node *node, int depth, bool compressed)
    {
        // A shared flag array is summed up once (its continuing bytes and whether any byte completes a
        // character), however many nodes of the tree use it.
        if (compressed)
            return readChildren(node, depth, sharedShapes_[static_cast<size_t>(node->flag_index)], nullptr);
        std::array<unsigned char, kBytes> childIndex{};
        const Shape shape = reader::summarise(node->flags, childIndex.data());
        return readChildren(node, depth, shape, childIndex.data());
    }

    // childIndex: the node's own child index, or nullptr for a compressed table's node, which uses the
    // one of its shared flag array.
    bool readChildren(gl_multi_node *node, int depth, const Shape &shape, const unsigned char *childIndex)
    {
        if (shape.completes)
            noteComplete(depth);
        const int count = shape.more;
        const bool compressed = childIndex == nullptr;
        if (count == 0)
            return true;
        if (depth >= table_->longest)
            return false;
        // A compressed table's nodes use the child index of their shared flag array.
        if (compressed) {
            node->child_index = table_->shared_child_index + static_cast<size_t>(kBytes) * static_cast<size_t>(shape.indexSlot);
        } else {
            if ((node->child_index = newArray(kBytes)) == nullptr)
                return false;
            std::memcpy(node->child_index, childIndex, kBytes);
        }
        ++table_->index_arrays;
        // The children array and the children themselves in one block, freed with the array.
        const size_t pointers = sizeof(gl_multi_node *) * static_cast<size_t>(count);
        auto *block = static_cast<unsigned char *>(_gl_alloc_ptr(pointers + sizeof(gl_multi_node) * static_cast<size_t>(count)));
        if (block == nullptr)
            return false;
        node->children = reinterpret_cast<gl_multi_node **>(block);
        node->children_block = 1;
        node->children_slots = count;
        auto *nodes = reinterpret_cast<gl_multi_node *>(block + pointers);
        // A failed read frees the children counted so far, each made before it is read.
        for (int position = 0; position < count; ++position) {
            gl_multi_node *child = &nodes[position];
            *child = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
            node->children[position] = child;
            node->child_count = position + 1;
            if (!(compressed ? readSharedNode(child, depth + 1) : readNode(child, depth + 1)))
                return false;
        }
        return true;
    }

    bool readNode(gl_multi_node *node, int depth)
    {
        int hasFlags = 0;
        int hasData = 0;
        if (!readInt(&hasFlags) || !readInt(&hasData) || hasFlags > 1 || hasData > 1)
            return false;
        source_.separator();
        if (hasFlags) {
            if (node->flags == nullptr) {
                if ((node->flags = newArray(kBytes)) == nullptr)
                    return false;
                ++table_->flag_arrays;
            }
            if (!readArray(node->flags, false))
                return false;
        }
        if (hasData) {
            if ((node->data = dataArray()) == nullptr || !readArray(node->data, true))
                return false;
        }
        if (!hasFlags) {
            _gl_free_ptr(node->flags);
            node->flags = nullptr;
            return true;
        }
        return readChildren(node, depth, false);
    }

    bool readSharedNode(gl_multi_node *node, int depth)
    {
        int counts[4] = {};
        return readSharedCounts(counts) && fillSharedNode(node, counts, depth);
    }

    // A node of the compressed form: has flags, has data, flag index, data index, each checked.
    bool readSharedCounts(int counts[4])
    {
        if (!source_.numbers(counts, 4))
            return false;
        const int hasFlags = counts[0];
        const int hasData = counts[1];
        if (hasFlags > 1 || hasData > 1)
            return false;
        return (!hasFlags || counts[2] < table_->shared_flag_count) && (!hasData || counts[3] < table_->shared_data_count);
    }

    bool fillSharedNode(gl_multi_node *node, const int counts[4], int depth)
    {
        const int hasFlags = counts[0];
        const int hasData = counts[1];
        const int flagIndex = counts[2];
        const int dataIndex = counts[3];
        node->flags = hasFlags ? table_->shared_flags[flagIndex] : nullptr;
        node->flag_index = hasFlags ? flagIndex : -1;
        node->data = hasData ? table_->shared_data[dataIndex] : nullptr;
        node->data_index = hasData ? dataIndex : -1;
        if (!hasFlags)
            return true;
        // Most nodes of a large table are leaves: they end here, without the call for their children.
        const Shape &shape = sharedShapes_[static_cast<size_t>(flagIndex)];
        if (shape.more == 0) {
            if (shape.completes)
                noteComplete(depth);
            return true;
        }
        return readChildren(node, depth, true);
    }

    bool readShared()
    {
        int flagCount = 0;
        int dataCount = 0;
        if (!readInt(&flagCount) || !readInt(&dataCount) || flagCount < 0 || flagCount > reader::kMaxSharedArrays ||
            dataCount < 0 || dataCount > reader::kMaxSharedArrays)
            return false;
        source_.separator();
        sharedShapes_.reserve(static_cast<size_t>(flagCount));
        table_->shared_flags = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (flagCount + 1)));
        table_->shared_data = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (dataCount + 1)));
        table_->shared_child_counts = static_cast<int *>(_gl_alloc_ptr(sizeof(int) * (flagCount + 1)));
        table_->shared_child_index = static_cast<unsigned char *>(_gl_alloc_ptr(static_cast<size_t>(kBytes) * static_cast<size_t>(flagCount + 1)));
        if (table_->shared_flags == nullptr || table_->shared_data == nullptr ||
            table_->shared_child_counts == nullptr || table_->shared_child_index == nullptr)
            return false;
        // Only the flag arrays that continue some byte have a child index: most are those of leaves, so
        // the indexes take a few of the pages set aside for them.
        std::array<unsigned char, kBytes> childIndex{};
        int indexSlots = 0;
        for (int i = 0; i < flagCount; ++i) {
            unsigned char *flags = newArray(kBytes);
            if (flags == nullptr)
                return false;
            table_->shared_flags[table_->shared_flag_count++] = flags;
            if (!readArray(flags, false))
                return false;
            Shape shape = reader::summarise(flags, childIndex.data());
            if (shape.more > 0) {
                shape.indexSlot = indexSlots++;
                std::memcpy(table_->shared_child_index + static_cast<size_t>(kBytes) * static_cast<size_t>(shape.indexSlot),
                            childIndex.data(), kBytes);
            }
            sharedShapes_.push_back(shape);
            table_->shared_child_counts[i] = shape.more;
        }
        for (int i = 0; i < dataCount; ++i) {
            unsigned char *data = dataArray();
            if (data == nullptr)
                return false;
            table_->shared_data[table_->shared_data_count++] = data;
            if (!readArray(data, true))
                return false;
        }
        table_->flag_arrays = flagCount;
        table_->data_arrays = dataCount;
        return true;
    }

    // The complete keys must lie within the lengths the header announced.
    bool lengthsAgree() const { return deepest_ <= table_->longest && (shallowest_ == 0 || shallowest_ >= table_->shortest); }

private:
    void noteComplete(int depth)
    {
        if (depth > deepest_)
            deepest_ = depth;
        if (shallowest_ == 0 || depth < shallowest_)
            shallowest_ = depth;
    }

    Source &source_;
    gl_multi_table *table_;
    int deepest_ = 0;
    int shallowest_ = 0;
    std::vector<Shape> sharedShapes_;
};

// Reads a table from an empty one made by creation: 0, or -1 with the table left empty and its read error
// set.
template <class Source> int readTable(Source &source, gl_multi_table *table, int longestAllowed)
{
    Reader<Source> in(source, table);
    int longest = 0;
    int shortest = 0;
    int flags = 0;
    if (!in.readInt(&longest) || !in.readInt(&shortest) || !in.readInt(&flags))
        return failRead(table, GL_MULTI_ERR_MALFORMED);
    if (longest > longestAllowed || longest > kMaxKey)
        return failRead(table, GL_MULTI_ERR_TOO_LONG);
    // Either the shape of an empty table (longest 0, shortest 4) or 1 <= shortest <= longest.
    if (longest == 0 ? shortest != kMaxKey : (shortest < 1 || shortest > longest))
        return failRead(table, GL_MULTI_ERR_MALFORMED);
    source.separator();
    if (!source.element(table, table->default_element))
        return failRead(table, GL_MULTI_ERR_MALFORMED);
    source.separator();
    table->longest = longest;
    table->shortest = shortest;
    table->flags = static_cast<unsigned>(flags) | GL_MULTI_MARK_COMPLETE;
    bool ok;
    if (table->flags & GL_MULTI_COMPRESSED) {
        // The root's own array is replaced by a shared one.
        _gl_free_ptr(table->root.flags);
        table->root.flags = nullptr;
        // A source that holds the tree's nodes as a flat list of records (a table image) builds it in one
        // step, checking the key lengths itself.
        if constexpr (requires { source.flatTree(table); })
            ok = source.flatTree(table);
        else
            ok = in.readShared() && in.readSharedNode(&table->root, 1);
    } else {
        ok = in.readNode(&table->root, 1);
    }
    if (!ok || !in.lengthsAgree())
        return failRead(table, GL_MULTI_ERR_MALFORMED);
    table->read_error = 0;
    return 0;
}


} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_READER_H
