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

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/codetables/codetable_reader.h"
#include "zodado/codetables/tableimage.h"
#include "zodado/services/extfunc.h"
#include "zodado/services/libsvc.h"
#include "zodado/multibyte/mblead.h"

namespace gl::multi {
namespace {

constexpr int kMinRepeat = 4;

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
            writeFlags(stream, table, flagsOf(node));
        if (node->data != nullptr)
            writeData(stream, table, dataOf(node), writer);
    }
    if (node->child_count == 0 || node->flags == nullptr)
        return;
    for (int b = 0; b < kBytes; ++b) {
        if (flagsOf(node)[b] == GL_MULTI_MORE)
            writeNode(stream, table, childOf(node, static_cast<unsigned char>(b)), writer);
    }
}

// Reading the text form. Every failure is "malformed".
class TextSource final : public TableSource {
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
        table->flags_in_place = nullptr;
        table->data_in_place = nullptr;
        table->shared_flag_count = table->shared_data_count = 0;
        table->tree_block = nullptr;
        table->borrowed = 0;
    } else {
        freeTree(table);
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
            writeFlags(stream, table, sharedFlagArray(table, i));
        for (int i = 0; i < table->shared_data_count; ++i)
            writeData(stream, table, sharedDataArray(table, i), writer);
    }
    writeNode(stream, table, &table->root, writer);
}

int _gl_fscanf_multi(FILE *stream, gl_multi_table *table, int longest_allowed, gl_multi_element_reader reader)
{
    if (table == nullptr)
        return -1;
    // Every road from here changes the table, a refusal too (it empties it): what the threads keep of its
    // tree goes first.
    gl::mb::forgetLeadTables();
    if (stream == nullptr || reader == nullptr || table->root.child_count != 0 ||
        (table->flags & GL_MULTI_COMPRESSED) != 0 || table->borrowed)
        return failRead(table, GL_MULTI_ERR_MALFORMED);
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
