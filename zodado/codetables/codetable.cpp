// codetable.cpp: the byte-keyed code tables in memory: creation, insertion, lookups, compression and
// release. Their text form is in codetable_text.cpp.

#include "zodado/codetables/codetable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"
#include "zodado/services/libsvc.h"
#include "zodado/multibyte/mblead.h"

namespace gl::multi {

// Set through the caller's error object when the limit runs out before a character completes, so
// that cut input can be told from a byte sequence the table does not hold.
constexpr int kErrCut = 7;

// The zero fill is part of the contract: a flag of 0 is an empty entry, so a new flag array holds
// no characters, and callers never clear it themselves.
unsigned char *newArray(size_t size)
{
    auto *array = static_cast<unsigned char *>(_gl_alloc_ptr(size));
    if (array != nullptr)
        std::memset(array, 0, size);
    return array;
}

// A slot is 1 << stride_shift bytes and can be wider than its element (a 3-byte element cannot
// fill a power of two), so the array is zeroed first to give the padding a fixed value. Every slot
// then gets the default element, which is what a complete character without an element of its own
// must return.
unsigned char *newDataArray(gl_multi_table *table)
{
    auto *data = static_cast<unsigned char *>(_gl_alloc_ptr(dataArrayBytes(table)));
    if (data == nullptr)
        return nullptr;
    std::memset(data, 0, dataArrayBytes(table));
    copyToSlots(table, data, 0, kBytes, table->default_element);
    // This count is more than a statistic: _gl_compress_multi sizes its list of shared data arrays
    // by it.
    ++table->data_arrays;
    return data;
}

// Both shared indexes start at -1, meaning that the node uses no shared array. 0 would name the
// first one.
gl_multi_node *newNode()
{
    auto *node = static_cast<gl_multi_node *>(_gl_alloc_ptr(sizeof(gl_multi_node)));
    if (node == nullptr)
        return nullptr;
    *node = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
    return node;
}

// Releases the subtree bottom up, since the children can be reached only through the array freed
// near the end. ownsArrays is false in a compressed table, where several nodes may point at one
// flag or data array and freeShared releases each once. ownsIndexes is false when child_index
// points into the table's shared_child_index. The node itself is left to the caller, because the
// root lies inside the table.
void freeNodeContents(gl_multi_node *node, bool ownsArrays, bool ownsIndexes)
{
    // The text reader raises child_count before it reads each child, so a child that was only
    // partly read is released here too.
    for (int i = 0; i < node->child_count && node->children != nullptr; ++i) {
        if (node->children[i] != nullptr) {
            freeNodeContents(node->children[i], ownsArrays, ownsIndexes);
            if (!node->children_block)
                _gl_free_ptr(node->children[i]);
        }
    }
    if (ownsArrays) {
        _gl_free_ptr(node->flags);
        _gl_free_ptr(node->data);
    }
    if (ownsIndexes)
        _gl_free_ptr(node->child_index);
    // A block of children goes with the array that begins it.
    _gl_free_ptr(node->children);
    // The cleared fields leave an empty node with no pointer to released memory, and a child_count
    // of 0 keeps later walks out of it.
    node->children_block = 0;
    node->flags = nullptr;
    node->data = nullptr;
    node->child_index = nullptr;
    node->children = nullptr;
    node->child_count = 0;
}

// Works for tables that were never compressed as well: their lists are null and their counts 0, so
// the loops do nothing.
void freeShared(gl_multi_table *table)
{
    // Arrays inside the block of a tree read whole go with the block; those of a tree read in place stay
    // in the image.
    const bool inBlock = table->tree_block != nullptr || table->flags_in_place != nullptr;
    for (int i = 0; !inBlock && i < table->shared_flag_count && table->shared_flags != nullptr; ++i)
        _gl_free_ptr(table->shared_flags[i]);
    for (int i = 0; !inBlock && i < table->shared_data_count && table->shared_data != nullptr; ++i)
        _gl_free_ptr(table->shared_data[i]);
    // The two pointer lists and the child counts are released whether or not the arrays they
    // describe lie in a block or an image.
    _gl_free_ptr(table->shared_flags);
    _gl_free_ptr(table->shared_data);
    _gl_free_ptr(table->shared_child_counts);
    if (!inBlock)
        _gl_free_ptr(table->shared_child_index);
    _gl_free_ptr(table->tree_block);
    // Everything is reset because the table may live on: failRead gives it a new empty root after
    // this call, and a leftover pointer or count would make it look compressed or read in place.
    table->tree_block = nullptr;
    table->shared_flags = nullptr;
    table->shared_data = nullptr;
    table->shared_child_counts = nullptr;
    table->shared_child_index = nullptr;
    table->flags_in_place = nullptr;
    table->data_in_place = nullptr;
    table->shared_flag_count = 0;
    table->shared_data_count = 0;
}

void freeTree(gl_multi_table *table)
{
    // A tree read from an image has nothing below its root but the block (or the image itself).
    if (table->tree_block != nullptr || table->flags_in_place != nullptr)
        table->root = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
    else
        freeNodeContents(&table->root, (table->flags & GL_MULTI_COMPRESSED) == 0, table->shared_child_index == nullptr);
    // Has to come last: the ownership test above reads shared_child_index, which this call clears.
    freeShared(table);
}

namespace {

// The complete bytes of a pair of shared arrays are the same wherever the pair occurs, so a compressed
// table checks each pair once however many nodes use it, marking it in a bitmap of all pairs.
class ElementBound {
public:
    ElementBound(const gl_multi_table *table, unsigned limit) : table_(table), limit_(limit)
    {
        // A table without shared arrays keeps an empty bitmap. Its nodes fail the index tests in
        // completeBytesHold, so the bitmap is not touched for them.
        if (table->shared_flag_count > 0 && table->shared_data_count > 0)
            checked_.assign(static_cast<size_t>(table->shared_flag_count) * static_cast<size_t>(table->shared_data_count), false);
    }

    // Walks down from the root, which is depth 1, and stops below depth 4, the longest key. A node
    // without flags has no characters and passes at once. A node without data passes for its own
    // bytes, since its characters take the default element, which the callers check with
    // defaultAtMost first.
    bool holds(const gl_multi_node *node, int depth)
    {
        if (node->flags == nullptr)
            return true;
        if (node->data != nullptr && !completeBytesHold(node))
            return false;
        // The children array holds exactly the nodes of the continuing bytes, in its first child_count slots.
        for (int i = 0; depth < kMaxKey && i < node->child_count; ++i) {
            const gl_multi_node *child = childAt(node, i);
            if (child != nullptr && !holds(child, depth + 1))
                return false;
        }
        return true;
    }

private:
    // Only bytes flagged complete count. A larger value in the slot of any other byte belongs to
    // no character and is ignored.
    bool completeBytesHold(const gl_multi_node *node)
    {
        const bool shared = node->flag_index >= 0 && node->data_index >= 0 && node->flag_index < table_->shared_flag_count &&
                            node->data_index < table_->shared_data_count;
        // Pairs are numbered row by row, one row per flag array: with 5 data arrays, flag array 2
        // and data array 3 give 2 * 5 + 3 = 13. The highest number is the product of both counts
        // less one, which is the last bit of the bitmap.
        const size_t pair = shared ? static_cast<size_t>(node->flag_index) * static_cast<size_t>(table_->shared_data_count) +
                                         static_cast<size_t>(node->data_index)
                                   : 0;
        if (shared && checked_[pair])
            return true;
        // The elements are 16-bit values (elementsAtMost checks that) in consecutive slots; every byte is
        // looked at without a branch, so the compiler widens the loop.
        uint16_t values[kBytes];
        std::memcpy(values, dataOf(node), sizeof values);
        const unsigned char *flags = flagsOf(node);
        // The limit is capped before it is narrowed. A limit of 0x12345 cast directly would become
        // 0x2345 and refuse valid elements; capped at 0xFFFF it lets every 16-bit value pass.
        const auto most = static_cast<uint16_t>(limit_ > 0xFFFF ? 0xFFFF : limit_);
        uint16_t over = 0;
        for (int b = 0; b < kBytes; ++b)
            over |= static_cast<uint16_t>((flags[b] == GL_MULTI_COMPLETE) & (values[b] > most));
        if (over != 0)
            return false;
        // Only a pair that passed is marked. A failure ends the whole walk, so it need not be
        // remembered.
        if (shared)
            checked_[pair] = true;
        return true;
    }

    const gl_multi_table *table_;
    unsigned limit_;
    std::vector<bool> checked_;
};

} // namespace

namespace {

// A kept tree read in its flat form is only ever read, and every node of it takes its data array from the
// shared ones: when no element of those is above the limit, no complete character's is, and the walk
// over every place of the tree (thousands, for a few hundred distinct arrays) is spared.
bool sharedDataAtMost(const gl_multi_table *table, unsigned limit)
{
    // A false result, here or below, means only that the bound is not proved: the element above it
    // may sit in the slot of a byte that completes nothing. elementsAtMost then goes on to the
    // walk, which looks at the flags too.
    if (table->borrowed == 0 || (table->tree_block == nullptr && table->flags_in_place == nullptr) || table->shared_data_count <= 0)
        return false;
    const auto most = static_cast<uint16_t>(limit > 0xFFFF ? 0xFFFF : limit);
#ifdef __SSE2__
    // An element above the bound leaves something when the bound is taken from it, saturating at zero.
    const __m128i bound = _mm_set1_epi16(static_cast<short>(most));
    // Gathers what is left over from all arrays. With a bound of 100, an element of 103 leaves 3
    // and one of 40 leaves 0, so a single nonzero lane at the end means that some element was too
    // large.
    __m128i over = _mm_setzero_si128();
    for (int i = 0; i < table->shared_data_count; ++i) {
        const unsigned char *data = sharedDataArray(table, i);
        for (int b = 0; b < kBytes; b += 8)
            over = _mm_or_si128(over, _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 2 * b)), bound));
    }
    // The comparison sets all 16 mask bits only when every byte of the gathered remainder is zero.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) == 0xFFFF;
#else
    uint16_t over = 0;
    for (int i = 0; i < table->shared_data_count; ++i) {
        uint16_t values[kBytes];
        std::memcpy(values, sharedDataArray(table, i), sizeof values);
        for (int b = 0; b < kBytes; ++b)
            over |= static_cast<uint16_t>(values[b] > most);
    }
    return over == 0;
#endif
}

// The default element answers for each complete character at a node without data, so it has to
// keep the bound as well. The size test also guards the checks that follow, which read the arrays
// as 16-bit values.
bool defaultAtMost(const gl_multi_table *table, unsigned limit)
{
    uint16_t deflt;
    std::memcpy(&deflt, table->default_element, sizeof deflt);
    return table->element_size == 2 && deflt <= limit;
}

} // namespace

// The order matters: the default and the element size are settled first, then the cheap pass over
// the shared arrays is tried, and the tree is walked only when that pass proves nothing.
bool elementsAtMost(const gl_multi_table *table, unsigned limit)
{
    return defaultAtMost(table, limit) && (sharedDataAtMost(table, limit) || ElementBound(table, limit).holds(&table->root, 1));
}

// Leaves out the pass over the shared arrays, so the tree is walked whatever they hold. A pair of
// shared arrays that occurs again is still checked only once.
bool elementsAtMostEveryPlace(const gl_multi_table *table, unsigned limit)
{
    return defaultAtMost(table, limit) && ElementBound(table, limit).holds(&table->root, 1);
}

// Applies only when the keys seen so far are all one byte long. An empty table has shortest 4 and
// is left alone, and so is a borrowed tree, which belongs to another table. With longest at most 1
// no root byte leads to a child, so overwriting the flags loses none. Bytes that were never
// inserted then yield the default element.
void applySingleByteRule(gl_multi_table *table)
{
    if (!table->borrowed && table->longest <= 1 && table->shortest == 1 && table->root.flags != nullptr)
        std::memset(table->root.flags, GL_MULTI_COMPLETE, kBytes);
}

namespace {

void setError(void *errorObject, int error) { *_gl_ext_errno(errorObject) = error; }

int flagOf(const gl_multi_node *node, unsigned char b) { return flagAt(node, b); }

// Keeps the keys prefix-free, so that a walk knows from each byte alone whether to stop. Once 81
// 40 is in the table, the key 81 is refused because 81 continues; once 41 is in, 41 42 is refused
// because 41 completes. n must be at least 1, which _gl_insert_desc_multi checks. Each level
// handles one byte and passes the rest of the key down.
bool insertKey(gl_multi_table *table, gl_multi_node *node, const unsigned char *key, int n, const void *element)
{
    const unsigned char b = key[0];
    if (node->flags == nullptr) {
        node->flags = newArray(kBytes);
        if (node->flags == nullptr)
            return false;
        ++table->flag_arrays;
    }
    if (n == 1) {
        if (node->flags[b] == GL_MULTI_MORE)
            return false;
        if (table->flags & GL_MULTI_MARK_COMPLETE)
            node->flags[b] = GL_MULTI_COMPLETE;
        // A null element marks the character without storing anything: it keeps what its slot
        // already holds, or the default element when the node has no data array.
        if (element != nullptr) {
            if (node->data == nullptr && (node->data = newDataArray(table)) == nullptr)
                return false;
            std::memcpy(slotOf(table, node->data, b), element, static_cast<size_t>(table->element_size));
        }
        return true;
    }
    if (node->flags[b] == GL_MULTI_COMPLETE)
        return false;
    // A node read from a file has room for the children it was read with only, and a table read in
    // compressed form shares its child indexes between nodes: a new continuing byte there is refused.
    if (node->flags[b] != GL_MULTI_MORE &&
        ((node->children != nullptr && node->child_count >= node->children_slots) ||
         table->shared_child_index != nullptr))
        return false;
    if (node->child_index == nullptr) {
        node->child_index = newArray(kBytes);
        if (node->child_index == nullptr)
            return false;
        ++table->index_arrays;
    }
    if (node->children == nullptr) {
        // Room for 256 children is taken at once. A node has at most one child per byte value, so
        // the array never has to grow.
        node->children = static_cast<gl_multi_node **>(_gl_alloc_ptr(kBytes * sizeof(gl_multi_node *)));
        if (node->children == nullptr)
            return false;
        std::memset(node->children, 0, kBytes * sizeof(gl_multi_node *));
        node->children_slots = kBytes;
    }
    // The byte already leads to a child, so nothing changes at this level and the rest of the key
    // goes there.
    if (node->flags[b] == GL_MULTI_MORE)
        return insertKey(table, node->children[node->child_index[b]], key + 1, n - 1, element);
    gl_multi_node *child = newNode();
    if (child == nullptr)
        return false;
    child->flags = newArray(kBytes);
    if (child->flags == nullptr) {
        _gl_free_ptr(child);
        return false;
    }
    ++table->flag_arrays;
    // The rest of the key is inserted before the child is linked in. If that fails, the child can
    // be released whole, and no flag in the tree points at an unfinished node.
    if (!insertKey(table, child, key + 1, n - 1, element)) {
        freeNodeContents(child, true, true);
        _gl_free_ptr(child);
        return false;
    }
    // Children are stored in order of insertion, not of byte value, and child_index maps the byte
    // to its position. Positions run from 0 to 255 and so fit the byte they are stored in.
    const int position = node->child_count++;
    node->flags[b] = GL_MULTI_MORE;
    node->child_index[b] = static_cast<unsigned char>(position);
    node->children[position] = child;
    return true;
}

// The element of a complete character ending with byte b at node.
const void *elementAt(const gl_multi_table *table, const gl_multi_node *node, unsigned char b)
{
    // No element was stored at this node, so its complete characters all share the table's
    // default.
    if (node->data == nullptr)
        return table->default_element;
    return slotOf(table, dataOf(node), b);
}

// Walks the bytes of text; limit < 0 means no limit. The length walked goes to *length.
template <bool RecordsBelowRoot>
const void *walkTextThrough(const unsigned char *text, const gl_multi_table *table, int limit, int *length, void *errorObject)
{
    TreeWalk<RecordsBelowRoot> walk(table);
    for (int i = 0;; ++i) {
        // Tested before text[i] is read, so no byte at or beyond the limit is touched. Running out
        // here means that all bytes so far continued a character.
        if (limit >= 0 && i >= limit) {
            *length = limit < 0 ? 0 : limit;
            setError(errorObject, kErrCut);
            return nullptr;
        }
        const unsigned char b = text[i];
        const int flag = walk.flag(b);
        // The walk goes down at most three times. A fourth byte that still continues falls through
        // and is reported as invalid, so even a walk without a limit reads no more than 4 bytes.
        if (flag == GL_MULTI_MORE && i + 1 < kMaxKey) {
            walk.down(b);
            continue;
        }
        *length = i + 1;
        // The length set above counts the byte that ended the walk even when it is invalid: if 81
        // continues and 20 is no entry below it, the text 81 20 gives length 2 and a null result.
        if (flag == GL_MULTI_COMPLETE) {
            const unsigned char *data = walk.data();
            return data != nullptr ? slotOf(table, data, b) : table->default_element;
        }
        setError(errorObject, GL_ERR_INVALID_CHAR);
        return nullptr;
    }
}

const void *walkText(const unsigned char *text, const gl_multi_table *table, int limit, int *length,
                     void *errorObject)
{
    if (text == nullptr || table == nullptr) {
        *length = 0;
        setError(errorObject, GL_ERR_INVALID_CHAR);
        return nullptr;
    }
    // The way nodes are reached is settled once per walk, by whether the flags are read in place,
    // and is fixed in the template argument.
    if (table->flags_in_place != nullptr)
        return walkTextThrough<true>(text, table, limit, length, errorObject);
    return walkTextThrough<false>(text, table, limit, length, errorObject);
}

// Walks exactly the n bytes of key; every byte but the last must continue, the last complete.
const gl_multi_node *walkKey(const gl_multi_table *table, const unsigned char *key, int n)
{
    // Returns the node that holds the last byte, not the element, so callers pass that byte to
    // elementAt themselves. A length of 0 matches nothing.
    const gl_multi_node *node = &table->root;
    for (int i = 0; i < n; ++i) {
        const int flag = flagOf(node, key[i]);
        if (i + 1 == n)
            return flag == GL_MULTI_COMPLETE ? node : nullptr;
        if (flag != GL_MULTI_MORE)
            return nullptr;
        node = childOf(node, key[i]);
    }
    return nullptr;
}

// Compares the element bytes of each slot and leaves out the padding, so arrays that differ only
// there still count as equal.
bool sameElements(const gl_multi_table *table, const unsigned char *a, const unsigned char *b)
{
    for (int i = 0; i < kBytes; ++i) {
        if (std::memcmp(slotOf(table, a, i), slotOf(table, b, i), static_cast<size_t>(table->element_size)) != 0)
            return false;
    }
    return true;
}

// Points node at an identical shared array or appends its own; false when the list is full.
bool shareArray(gl_multi_table *table, unsigned char *&array, int &index, unsigned char **list, int &count,
                int room, bool isData)
{
    // array and index are references into the node, so every path below updates the node itself.
    // An absent array gets index -1.
    if (array == nullptr) {
        index = -1;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (isData ? sameElements(table, list[i], array) : std::memcmp(list[i], array, kBytes) == 0) {
            // The duplicate is released and the node takes over the earlier array. From here on
            // the list owns each distinct array, however many nodes point at it.
            _gl_free_ptr(array);
            array = list[i];
            index = i;
            return true;
        }
    }
    if (count >= room)
        return false;
    list[count] = array;
    index = count++;
    return true;
}

// Shares a node's own arrays first and then goes down through the flags, which may by now be
// another node's array but have the same contents. child_index and children stay with the node, so
// two nodes with equal flags can still lead to different subtrees.
bool compressNode(gl_multi_table *table, gl_multi_node *node, int flagRoom, int dataRoom)
{
    if (!shareArray(table, node->flags, node->flag_index, table->shared_flags, table->shared_flag_count,
                    flagRoom, false))
        return false;
    if (!shareArray(table, node->data, node->data_index, table->shared_data, table->shared_data_count, dataRoom,
                    true))
        return false;
    for (int b = 0; b < kBytes && node->flags != nullptr; ++b) {
        if (node->flags[b] == GL_MULTI_MORE &&
            !compressNode(table, node->children[node->child_index[b]], flagRoom, dataRoom))
            return false;
    }
    return true;
}

} // namespace
} // namespace gl::multi

using namespace gl::multi;

extern "C" {

gl_multi_table *_gl_create_multi(int element_size, unsigned int flags, const void *default_element)
{
    if (element_size <= 0 || element_size > 256)
        return nullptr;
    auto *table = static_cast<gl_multi_table *>(_gl_alloc_ptr(sizeof(gl_multi_table)));
    if (table == nullptr)
        return nullptr;
    std::memset(table, 0, sizeof *table);
    table->element_size = element_size;
    table->longest = 0;
    // Longest 0 with shortest 4 marks an empty table, the same pair readTable accepts as one. The
    // first inserted key raises the one and lowers the other.
    table->shortest = kMaxKey;
    table->flags = flags | GL_MULTI_MARK_COMPLETE;
    table->stride_shift = strideShift(element_size);
    table->root = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
    table->root.flags = newArray(kBytes);
    table->default_element = newArray(static_cast<size_t>(element_size));
    // Either allocation may have succeeded alone, so both are released along with the table.
    if (table->root.flags == nullptr || table->default_element == nullptr) {
        _gl_free_ptr(table->root.flags);
        _gl_free_ptr(table->default_element);
        _gl_free_ptr(table);
        return nullptr;
    }
    // The root's flag array, made above without insertKey, has to be counted too, since
    // compression takes its room from this number.
    table->flag_arrays = 1;
    // Without a default from the caller, the element stays all zero bytes.
    if (default_element != nullptr)
        std::memcpy(table->default_element, default_element, static_cast<size_t>(element_size));
    return table;
}

int _gl_insert_desc_multi(const gl_multi_key *key, const void *element, gl_multi_table *table)
{
    // A borrowed tree is shared with other tables and only ever read.
    if (key == nullptr || table == nullptr || table->borrowed || key->length < 1 || key->length > kMaxKey)
        return -1;
    // Insertion, release and compression each make this call before they touch the tree.
    gl::mb::forgetLeadTables();
    if (!insertKey(table, &table->root, key->bytes, key->length, element))
        return -1;
    // The lengths change only after the key is in, so a refused key cannot widen the range. The
    // wide character lookup builds its keys from shortest.
    if (key->length > table->longest)
        table->longest = key->length;
    if (key->length < table->shortest)
        table->shortest = key->length;
    return 0;
}

int _gl_multi_max_length(const gl_multi_table *table) { return table != nullptr ? table->longest : 0; }
int _gl_multi_min_length(const gl_multi_table *table) { return table != nullptr ? table->shortest : 0; }
int _gl_multi_err(const gl_multi_table *table) { return table != nullptr ? table->read_error : 0; }

// Each output may be null, but table must not be. After compression the data and flag counts are
// those of the distinct shared arrays, while the index count stays as it was.
void _gl_multi_node_count(const gl_multi_table *table, int *data_arrays, int *flag_arrays, int *index_arrays)
{
    if (data_arrays != nullptr)
        *data_arrays = table->data_arrays;
    if (flag_arrays != nullptr)
        *flag_arrays = table->flag_arrays;
    if (index_arrays != nullptr)
        *index_arrays = table->index_arrays;
}

void _gl_free_multi(gl_multi_table *table)
{
    if (table == nullptr)
        return;
    gl::mb::forgetLeadTables();
    // A borrowed tree stays with its owner. Only the default element and the table structure
    // belong to this table.
    if (!table->borrowed)
        freeTree(table);
    _gl_free_ptr(table->default_element);
    _gl_free_ptr(table);
}

const void *_gl_retrieve_desc_multi(const gl_multi_key *key, const gl_multi_table *table)
{
    // Has no error object: a bad length, an unknown key and a key that stops inside a longer
    // character all give null.
    if (key == nullptr || table == nullptr || key->length <= 0 || key->length > kMaxKey)
        return nullptr;
    const gl_multi_node *node = walkKey(table, key->bytes, key->length);
    return node != nullptr ? elementAt(table, node, key->bytes[key->length - 1]) : nullptr;
}

const void *_gl_retrieve_text_multi(const void *text, const gl_multi_table *table, int *length,
                                    void *error_object)
{
    int walked = 0;
    const void *element = walkText(static_cast<const unsigned char *>(text), table, -1, &walked, error_object);
    if (length != nullptr)
        *length = walked;
    return element;
}

const void *_gl_retrieve_text_multi_nl(const void *text, const gl_multi_table *table, void *error_object)
{
    int walked = 0;
    return walkText(static_cast<const unsigned char *>(text), table, -1, &walked, error_object);
}

// Returns the length of the character, or 0 when there is none, so the number of bytes walked
// before a failure is not passed on.
int _gl_retrieve_text_multi_nv(const void *text, const gl_multi_table *table, void *error_object)
{
    int walked = 0;
    if (walkText(static_cast<const unsigned char *>(text), table, -1, &walked, error_object) == nullptr)
        return 0;
    return walked;
}

const void *_gl_retrieve_text_multi_limit(const void *text, const gl_multi_table *table, int limit, int *length,
                                          void *error_object)
{
    int walked = 0;
    const void *element = nullptr;
    // Has to be caught here, because walkText takes a negative limit to mean no limit. The
    // reported length is then 0.
    if (limit <= 0)
        setError(error_object, kErrCut);
    else
        element = walkText(static_cast<const unsigned char *>(text), table, limit, &walked, error_object);
    if (length != nullptr)
        *length = walked;
    return element;
}

const void *_gl_retrieve_text_multi_limit_nl(const void *text, const gl_multi_table *table, int limit,
                                             void *error_object)
{
    return _gl_retrieve_text_multi_limit(text, table, limit, nullptr, error_object);
}

const void *_gl_retrieve_little_endian_unicode_limit(const void *unit, const gl_multi_table *table, int limit,
                                                     int unit_width, void *error_object)
{
    // Any width other than 4 is read as 2. The limit below is in bytes and must cover the whole
    // unit.
    const int width = unit_width == 4 ? 4 : 2;
    if (unit == nullptr || table == nullptr) {
        setError(error_object, GL_ERR_INVALID_CHAR);
        return nullptr;
    }
    if (limit < width) {
        setError(error_object, kErrCut);
        return nullptr;
    }
    const auto *bytes = static_cast<const unsigned char *>(unit);
    const gl_multi_node *node = &table->root;
    // Keys are stored with the high byte first, so the unit is walked from its last byte to its
    // first: U+3042 lies in memory as 42 30 and is looked up as 30, then 42.
    for (int i = width - 1; i >= 0; --i) {
        const unsigned char b = bytes[i];
        const int flag = flagOf(node, b);
        if (flag == GL_MULTI_COMPLETE)
            return elementAt(table, node, b);
        // At i == 0 the unit is used up while the tree still expects another byte, which is as
        // invalid as an unknown byte.
        if (flag != GL_MULTI_MORE || i == 0)
            break;
        node = childOf(node, b);
    }
    setError(error_object, GL_ERR_INVALID_CHAR);
    return nullptr;
}

const void *_gl_retrieve_wchar_multi_nl(void *error_object, unsigned int wc, const gl_multi_table *table)
{
    // The number of bytes wc needs without leading zeros, at least 1 so that 0 still has a key.
    const int significant = wc < 0x100 ? 1 : wc < 0x10000 ? 2 : wc < 0x1000000 ? 3 : 4;
    // Short values are padded with zero bytes up to the table's shortest key: 0x41 becomes 00 41
    // when shortest is 2, and 0x3042 becomes 30 42 when shortest is 1. A null table gives 0, which
    // skips the lookup and ends in the error.
    const int n = table == nullptr ? 0 : (table->shortest > significant ? table->shortest : significant);
    if (n >= 1 && n <= kMaxKey) {
        unsigned char key[kMaxKey];
        // Writes the high byte first: for n = 2 the shifts are 8 and then 0.
        for (int i = 0; i < n; ++i)
            key[i] = static_cast<unsigned char>(wc >> (8 * (n - 1 - i)));
        if (const gl_multi_node *node = walkKey(table, key, n))
            return elementAt(table, node, key[n - 1]);
    }
    setError(error_object, GL_ERR_INVALID_CHAR);
    return nullptr;
}

// Makes equal arrays of the tree one. An element pointer returned by an earlier lookup may lie in
// an array released here as a duplicate, so it must not be kept across this call. A null or
// already compressed table counts as success.
int _gl_compress_multi(gl_multi_table *table)
{
    if (table == nullptr || (table->flags & GL_MULTI_COMPRESSED) != 0)
        return 0;
    if (table->borrowed)
        return -1;
    gl::mb::forgetLeadTables();
    // Done while the root still has its own flag array, so the changed flags are what gets
    // compared and shared.
    applySingleByteRule(table);
    const int flagRoom = table->flag_arrays;
    const int dataRoom = table->data_arrays;
    // The extra entry keeps the request above zero bytes when the tree has no data arrays.
    table->shared_flags = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (flagRoom + 1)));
    table->shared_data = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (dataRoom + 1)));
    if (table->shared_flags == nullptr || table->shared_data == nullptr) {
        _gl_free_ptr(table->shared_flags);
        _gl_free_ptr(table->shared_data);
        table->shared_flags = nullptr;
        table->shared_data = nullptr;
        return -1;
    }
    // From here on the lists own the arrays: with this flag set, freeTree leaves them out of the
    // node walk and freeShared releases each once.
    table->flags |= GL_MULTI_COMPRESSED;
    table->shared_flag_count = 0;
    table->shared_data_count = 0;
    // The counts always cover every array of the tree, so sharing cannot run out of room.
    compressNode(table, &table->root, flagRoom, dataRoom);
    table->flag_arrays = table->shared_flag_count;
    table->data_arrays = table->shared_data_count;
    return 0;
}

// Writes the value as four hex digits, high digit first, whatever the machine's byte order: 0x3042
// becomes 3042. The copy avoids any demand on the alignment of element.
void gl_multi_put_u16(FILE *stream, const void *element)
{
    uint16_t value;
    std::memcpy(&value, element, sizeof value);
    std::fprintf(stream, "%04x", value);
}

// The counterpart of gl_multi_put_u16. A bad digit or an element too small for two bytes gives -1
// and leaves element unchanged, and the text reader takes any nonzero result as malformed.
int gl_multi_get_u16(FILE *stream, void *element, int element_size)
{
    int valid = 1;
    const auto value = static_cast<uint16_t>(_gl_get_hex_checked(stream, 4, &valid));
    if (!valid || element_size < static_cast<int>(sizeof value))
        return -1;
    std::memcpy(element, &value, sizeof value);
    return 0;
}

} // extern "C"
