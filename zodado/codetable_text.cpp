// codetable_text.cpp: the text form of the code tables, written by the build-time tools and read inside
// the locale and conversion files.
//
// An array of 256 entries is written as runs: a repeat run for four or more equal entries in a row, a
// literal run otherwise, empty entries between runs left out. The reader trusts nothing: every count,
// index and depth is checked against the array and the key lengths the header announces. The same
// checks read the tables' binary form (codetable_image.cpp) through another source of the parts; a table
// whose text has an image beside its file is taken from there (tableimage.h).

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zodado/codetable.h"
#include "zodado/codetable_internal.h"
#include "zodado/tableimage.h"
#include "zodado/extfunc.h"
#include "zodado/libsvc.h"
#include "zodado/mblead.h"

namespace gl::multi {
namespace {

constexpr int kMinRepeat = 4;
// Shared arrays are the distinct 256-byte arrays of one table; more than this comes only from a damaged
// file and would allocate far beyond the file's size.
constexpr int kMaxSharedArrays = 4096;

// One array seen as 256 entries: flags (empty when 0) or elements (empty when equal to the default).
class Entries {
public:
    Entries(const gl_multi_table *table, const unsigned char *array, bool isData)
        : table_(table), array_(array), isData_(isData)
    {
    }
    bool equal(int a, int b) const
    {
        if (!isData_)
            return array_[a] == array_[b];
        return std::memcmp(slotOf(table_, array_, a), slotOf(table_, array_, b), size()) == 0;
    }
    bool empty(int i) const
    {
        if (!isData_)
            return array_[i] == 0;
        return std::memcmp(slotOf(table_, array_, i), table_->default_element, size()) == 0;
    }
    void write(FILE *stream, gl_multi_element_writer writer, int i) const
    {
        if (isData_)
            writer(stream, slotOf(table_, array_, i));
        else
            std::fprintf(stream, "%02x", array_[i]);
    }

private:
    size_t size() const { return static_cast<size_t>(table_->element_size); }
    const gl_multi_table *table_;
    const unsigned char *array_;
    bool isData_;
};

void writeArray(FILE *stream, const Entries &entries, gl_multi_element_writer writer)
{
    int s = 0;
    while (s < kBytes) {
        if (entries.empty(s)) {
            ++s;
            continue;
        }
        bool repeat = s + kMinRepeat <= kBytes;
        for (int i = s + 1; repeat && i < s + kMinRepeat; ++i)
            repeat = entries.equal(s, i);
        if (repeat) {
            int end = s + 1;
            while (end < kBytes && entries.equal(s, end))
                ++end;
            std::fprintf(stream, "%02x%03x%03x", s, 1, end - s);
            entries.write(stream, writer, s);
            std::fprintf(stream, "\n");
            s = end;
            continue;
        }
        // A literal run ends where a group of four equal entries begins after a change of value.
        int stop = s + 1;
        for (; stop < kBytes; ++stop) {
            if (stop + kMinRepeat > kBytes || entries.equal(stop, stop - 1))
                continue;
            bool group = true;
            for (int i = stop + 1; group && i < stop + kMinRepeat; ++i)
                group = entries.equal(stop, i);
            if (group)
                break;
        }
        int last = stop - 1;
        while (last > s && entries.empty(last))
            --last;
        std::fprintf(stream, "%02x%03x%03x", s, last - s + 1, 1);
        for (int i = s; i <= last; ++i)
            entries.write(stream, writer, i);
        std::fprintf(stream, "\n");
        s = last + 1;
    }
    std::fprintf(stream, "0000000\n");
}

void writeFlags(FILE *stream, const gl_multi_table *table, const unsigned char *flags)
{
    writeArray(stream, Entries(table, flags, false), nullptr);
}

void writeData(FILE *stream, const gl_multi_table *table, const unsigned char *data, gl_multi_element_writer writer)
{
    writeArray(stream, Entries(table, data, true), writer);
}

void writeNode(FILE *stream, const gl_multi_table *table, const gl_multi_node *node, gl_multi_element_writer writer)
{
    const bool compressed = (table->flags & GL_MULTI_COMPRESSED) != 0;
    if (compressed) {
        std::fprintf(stream, "%d %d %u %u\n", node->flags != nullptr, node->data != nullptr,
                     node->flag_index < 0 ? 0U : static_cast<unsigned>(node->flag_index),
                     node->data_index < 0 ? 0U : static_cast<unsigned>(node->data_index));
    } else {
        std::fprintf(stream, "%d %d\n", node->flags != nullptr, node->data != nullptr);
        if (node->flags != nullptr)
            writeFlags(stream, table, node->flags);
        if (node->data != nullptr)
            writeData(stream, table, node->data, writer);
    }
    if (node->child_count == 0 || node->flags == nullptr)
        return;
    for (int b = 0; b < kBytes; ++b) {
        if (node->flags[b] == GL_MULTI_MORE)
            writeNode(stream, table, node->children[node->child_index[b]], writer);
    }
}

// Reading the text form. Every failure is "malformed".
class TextSource : public TableSource {
public:
    TextSource(FILE *stream, gl_multi_element_reader reader) : stream_(stream), reader_(reader) {}

    bool array(const gl_multi_table *table, unsigned char *array, bool isData) override
    {
        for (;;) {
            int valid = 1;
            const int first = static_cast<int>(_gl_get_hex_checked(stream_, 2, &valid));
            const int count = static_cast<int>(_gl_get_hex_checked(stream_, 3, &valid));
            if (!valid)
                return false;
            if (count == 0) {
                // The end marker's last field is "00" and its newline.
                valid = 1;
                _gl_get_hex_checked(stream_, 2, &valid);
                const int newline = _gl_ext_fgetc(stream_);
                return valid && newline == '\n';
            }
            const int repeat = static_cast<int>(_gl_get_hex_checked(stream_, 3, &valid));
            if (!valid || count > kBytes || first + count * repeat > kBytes)
                return false;
            unsigned char values[kBytes << 3];
            const size_t size = static_cast<size_t>(table->element_size);
            for (int i = 0; i < count; ++i) {
                if (isData) {
                    if (size > sizeof values / kBytes || reader_ == nullptr ||
                        reader_(stream_, values + i * size, table->element_size) != 0)
                        return false;
                } else {
                    values[i] = static_cast<unsigned char>(_gl_get_hex_checked(stream_, 2, &valid));
                    if (!valid)
                        return false;
                }
            }
            for (int r = 0; r < repeat; ++r) {
                for (int i = 0; i < count; ++i) {
                    const int index = first + r * count + i;
                    if (isData)
                        copyToSlots(table, array, index, 1, values + i * size);
                    else
                        array[index] = values[i];
                }
            }
            _gl_skip_whitespace(stream_);
        }
    }

    // A count after white space: decimal digits only, at most INT_MAX. The digits are taken as they are
    // read and only the byte after them is put back, since a large table holds tens of thousands of them.
    bool number(int *value) override
    {
        int c;
        while ((c = _gl_ext_fgetc(stream_)) == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        }
        if (c < '0' || c > '9') {
            if (c != EOF)
                _gl_ext_ungetc(c, stream_);
            return false;
        }
        long long n = 0;
        for (; c >= '0' && c <= '9'; c = _gl_ext_fgetc(stream_)) {
            n = n * 10 + (c - '0');
            if (n > INT_MAX)
                return false;
        }
        if (c != EOF)
            _gl_ext_ungetc(c, stream_);
        *value = static_cast<int>(n);
        return true;
    }

    bool element(const gl_multi_table *table, void *element) override
    {
        return reader_(stream_, element, table->element_size) == 0;
    }

    void separator() override { _gl_skip_whitespace(stream_); }

private:
    FILE *stream_;
    gl_multi_element_reader reader_;
};

// Builds a table from its source, checking every count, index and depth against the arrays and the key
// lengths the header announces.
class Reader {
    // What a node's children follow from its flag array: how many bytes continue a character, each such
    // byte's position among them, and whether some byte completes a character.
    struct Summary {
        int more = 0;
        bool completes = false;
        std::array<unsigned char, kBytes> childIndex{};
    };

public:
    Reader(TableSource &source, gl_multi_table *table) : source_(source), table_(table) {}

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
            return readChildren(node, depth, sharedSummaries_[static_cast<size_t>(node->flag_index)], true);
        const Summary computed = summarise(node->flags);
        return readChildren(node, depth, computed, false);
    }

    bool readChildren(gl_multi_node *node, int depth, const Summary &summary, bool compressed)
    {
        if (summary.completes)
            noteComplete(depth);
        const int count = summary.more;
        if (count == 0)
            return true;
        if (depth >= table_->longest)
            return false;
        // A compressed table's nodes use the child index of their shared flag array.
        if (compressed) {
            node->child_index = table_->shared_child_index + static_cast<size_t>(kBytes) * static_cast<size_t>(node->flag_index);
        } else {
            if ((node->child_index = newArray(kBytes)) == nullptr)
                return false;
            std::memcpy(node->child_index, summary.childIndex.data(), kBytes);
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
        for (int position = 0; position < count; ++position) {
            nodes[position] = gl_multi_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr, 0, 0};
            node->children[position] = &nodes[position];
        }
        for (int position = 0; position < count; ++position) {
            gl_multi_node *child = node->children[position];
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
        if (!source_.numbers(counts, 4))
            return false;
        const int hasFlags = counts[0];
        const int hasData = counts[1];
        const int flagIndex = counts[2];
        const int dataIndex = counts[3];
        if (hasFlags > 1 || hasData > 1)
            return false;
        if ((hasFlags && flagIndex >= table_->shared_flag_count) ||
            (hasData && dataIndex >= table_->shared_data_count))
            return false;
        node->flags = hasFlags ? table_->shared_flags[flagIndex] : nullptr;
        node->flag_index = hasFlags ? flagIndex : -1;
        node->data = hasData ? table_->shared_data[dataIndex] : nullptr;
        node->data_index = hasData ? dataIndex : -1;
        return !hasFlags || readChildren(node, depth, true);
    }

    bool readShared()
    {
        int flagCount = 0;
        int dataCount = 0;
        if (!readInt(&flagCount) || !readInt(&dataCount) || flagCount < 0 || flagCount > kMaxSharedArrays ||
            dataCount < 0 || dataCount > kMaxSharedArrays)
            return false;
        source_.separator();
        sharedSummaries_.reserve(static_cast<size_t>(flagCount));
        table_->shared_flags = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (flagCount + 1)));
        table_->shared_data = static_cast<unsigned char **>(_gl_alloc_ptr(sizeof(unsigned char *) * (dataCount + 1)));
        table_->shared_child_counts = static_cast<int *>(_gl_alloc_ptr(sizeof(int) * (flagCount + 1)));
        table_->shared_child_index = static_cast<unsigned char *>(_gl_alloc_ptr(static_cast<size_t>(kBytes) * static_cast<size_t>(flagCount + 1)));
        if (table_->shared_flags == nullptr || table_->shared_data == nullptr ||
            table_->shared_child_counts == nullptr || table_->shared_child_index == nullptr)
            return false;
        for (int i = 0; i < flagCount; ++i) {
            unsigned char *flags = newArray(kBytes);
            if (flags == nullptr)
                return false;
            table_->shared_flags[table_->shared_flag_count++] = flags;
            if (!readArray(flags, false))
                return false;
            sharedSummaries_.push_back(summarise(flags));
            table_->shared_child_counts[i] = sharedSummaries_.back().more;
            std::memcpy(table_->shared_child_index + static_cast<size_t>(kBytes) * static_cast<size_t>(i),
                        sharedSummaries_.back().childIndex.data(), kBytes);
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
    static constexpr uint64_t kEachByte = 0x0101010101010101ULL;


    // Whether some byte of the word is zero.
    static bool anyZeroByte(uint64_t word) { return ((word - kEachByte) & ~word & (kEachByte << 7)) != 0; }

    // The flags are looked at eight at a time: only a run that holds a continuing byte is walked byte by byte.
    static Summary summarise(const unsigned char *flags)
    {
        Summary summary;
        for (int run = 0; run < kBytes; run += 8) {
            uint64_t word = 0;
            std::memcpy(&word, flags + run, sizeof word);
            if (!anyZeroByte(word ^ (kEachByte * GL_MULTI_MORE))) {
                summary.completes = summary.completes || anyZeroByte(word ^ (kEachByte * GL_MULTI_COMPLETE));
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // The continuing bytes are taken from a mask of them, lowest address first.
                summary.completes = summary.completes || anyZeroByte(word ^ (kEachByte * GL_MULTI_COMPLETE));
                for (uint64_t more = zeroBytes(word ^ (kEachByte * GL_MULTI_MORE)); more != 0; more &= more - 1) {
                    const int b = run + std::countr_zero(more) / 8;
                    summary.childIndex[static_cast<size_t>(b)] = static_cast<unsigned char>(summary.more++);
                }
                continue;
            }
            for (int b = run; b < run + 8; ++b) {
                if (flags[b] == GL_MULTI_COMPLETE)
                    summary.completes = true;
                else if (flags[b] == GL_MULTI_MORE)
                    summary.childIndex[static_cast<size_t>(b)] = static_cast<unsigned char>(summary.more++);
            }
        }
        return summary;
    }

    // The top bit of each byte of the word that is zero, and no other bit.
    static uint64_t zeroBytes(uint64_t word)
    {
        constexpr uint64_t kLow7 = kEachByte * 0x7F;
        return ~(((word & kLow7) + kLow7) | word | kLow7);
    }

    void noteComplete(int depth)
    {
        if (depth > deepest_)
            deepest_ = depth;
        if (shallowest_ == 0 || depth < shallowest_)
            shallowest_ = depth;
    }

    TableSource &source_;
    gl_multi_table *table_;
    int deepest_ = 0;
    int shallowest_ = 0;
    std::vector<Summary> sharedSummaries_;
};

} // namespace

// A failed read leaves the table empty (as made by creation, with the read error), never a tree half
// built, so that a caller that keeps it cannot walk into a missing child.
int failRead(gl_multi_table *table, int error)
{
    if (table->borrowed) {
        // The tree stays with its owner; this table lets go of it.
        table->shared_flags = table->shared_data = nullptr;
        table->shared_child_counts = nullptr;
        table->shared_child_index = nullptr;
        table->shared_flag_count = table->shared_data_count = 0;
        table->borrowed = 0;
    } else {
        const bool shared = (table->flags & GL_MULTI_COMPRESSED) != 0;
        freeNodeContents(&table->root, !shared, table->shared_child_index == nullptr);
        freeShared(table);
    }
    table->root = gl_multi_node{0, -1, -1, newArray(kBytes), nullptr, nullptr, nullptr, 0, 0};
    table->flags &= ~static_cast<unsigned>(GL_MULTI_COMPRESSED);
    table->longest = 0;
    table->shortest = kMaxKey;
    table->data_arrays = table->index_arrays = 0;
    table->flag_arrays = table->root.flags != nullptr ? 1 : 0;
    table->read_error = error;
    return -1;
}

int readTable(TableSource &source, gl_multi_table *table, int longestAllowed)
{
    Reader in(source, table);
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


using namespace gl::multi;

extern "C" {

void _gl_fprintf_multi(FILE *stream, gl_multi_table *table, gl_multi_element_writer writer)
{
    if (stream == nullptr || table == nullptr || writer == nullptr)
        return;
    applySingleByteRule(table);
    std::fprintf(stream, "%d %d %u ", table->longest, table->shortest, table->flags);
    writer(stream, table->default_element);
    std::fprintf(stream, "\n");
    if (table->flags & GL_MULTI_COMPRESSED) {
        std::fprintf(stream, "%d %d\n", table->shared_flag_count, table->shared_data_count);
        for (int i = 0; i < table->shared_flag_count; ++i)
            writeFlags(stream, table, table->shared_flags[i]);
        for (int i = 0; i < table->shared_data_count; ++i)
            writeData(stream, table, table->shared_data[i], writer);
    }
    writeNode(stream, table, &table->root, writer);
}

int _gl_fscanf_multi(FILE *stream, gl_multi_table *table, int longest_allowed, gl_multi_element_reader reader)
{
    if (table == nullptr)
        return -1;
    if (stream == nullptr || reader == nullptr || table->root.child_count != 0 ||
        (table->flags & GL_MULTI_COMPRESSED) != 0 || table->borrowed)
        return failRead(table, GL_MULTI_ERR_MALFORMED);
    gl::mb::forgetLeadTables();
    if (tableFromImage(stream, table, longest_allowed))
        return 0;
    const long start = _gl_ext_ftell(stream);
    TextSource text(stream, reader);
    if (readTable(text, table, longest_allowed) != 0)
        return -1;
    noteTextTable(stream, start, table);
    return 0;
}

} // extern "C"
