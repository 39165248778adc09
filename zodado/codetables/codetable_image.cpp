// codetable_image.cpp: one code table's binary form in a table image (tableimage.h): written from a table
// read from text, and read back through the same checks as the text; a compressed table's tree is in its
// flat form (codetable_flat.cpp), whose arrays stay in the image when the image stays mapped.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_flat.h"
#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/codetable_nodes.h"
#include "zodado/codetables/codetable_reader.h"
#include "zodado/codetables/littlebytes.h"
#include "zodado/codetables/tableimage.h"

namespace gl::multi {
namespace {

void putBytes(std::string *out, const unsigned char *bytes, size_t size)
{
    out->append(reinterpret_cast<const char *>(bytes), size);
}

// A node of an uncompressed table: its arrays, then its children in the order of their bytes.
void putNode(std::string *out, const gl_multi_table *table, const gl_multi_node *node)
{
    putLittle<uint32_t>(out, node->flags != nullptr);
    putLittle<uint32_t>(out, node->data != nullptr);
    if (node->flags != nullptr)
        putBytes(out, flagsOf(node), kBytes);
    if (node->data != nullptr)
        putBytes(out, dataOf(node), dataArrayBytes(table));
    if (node->child_count == 0 || node->flags == nullptr)
        return;
    for (int b = 0; b < kBytes; ++b) {
        if (flagsOf(node)[b] == GL_MULTI_MORE)
            putNode(out, table, childOf(node, static_cast<unsigned char>(b)));
    }
}

// The parts of a binary form in order; every read that would pass its end fails.
class ImageSource final : public TableSource {
public:
    // lend: the bytes outlive the table read, so its shared arrays may stay where they lie.
    ImageSource(const unsigned char *bytes, size_t size, bool lend, const SharedFlagArrays *shared)
        : bytes_(bytes), size_(size), lend_(lend), shared_(shared)
    {
    }

    bool number(int *value) override { return numbers(value, 1); }

    // Counts in a row (a node's two) are taken in one call.
    bool numbers(int *values, int count) override
    {
        if (count < 0 || (size_ - at_) / 4 < static_cast<size_t>(count))
            return false;
        uint32_t all = 0;
        for (int k = 0; k < count; ++k) {
            uint32_t n = 0;
            std::memcpy(&n, bytes_ + at_ + 4 * static_cast<size_t>(k), sizeof n);
            if constexpr (std::endian::native == std::endian::big)
                n = __builtin_bswap32(n);
            all |= n;
            values[k] = static_cast<int>(n & static_cast<uint32_t>(INT_MAX));
        }
        at_ += 4 * static_cast<size_t>(count);
        return all <= static_cast<uint32_t>(INT_MAX);
    }

    bool array(const gl_multi_table *table, unsigned char *array, bool isData) override
    {
        return take(array, isData ? dataArrayBytes(table) : static_cast<size_t>(kBytes));
    }

    bool element(const gl_multi_table *table, void *element) override
    {
        return take(element, static_cast<size_t>(table->element_size));
    }

    bool fillsWholeArrays() const override { return true; }

    // A compressed table's tree: the rest of the form, in its flat form (codetable_flat.h).
    bool flatTree(gl_multi_table *table)
    {
        const size_t formAt = flatFormAt(at_);
        if (formAt > size_ || std::any_of(bytes_ + at_, bytes_ + formAt, [](unsigned char c) { return c != 0; }))
            return false;
        const bool read = readFlatTree(bytes_ + formAt, size_ - formAt, table, lend_, shared_);
        at_ = size_;
        return read;
    }

    bool atEnd() const { return at_ == size_; }

private:
    bool take(void *to, size_t n)
    {
        if (size_ - at_ < n)
            return false;
        std::memcpy(to, bytes_ + at_, n);
        at_ += n;
        return true;
    }

    const unsigned char *bytes_;
    size_t size_;
    bool lend_;
    const SharedFlagArrays *shared_;
    size_t at_ = 0;
};

} // namespace

void appendTableImage(const gl_multi_table *table, std::string *out)
{
    // The header's fields in the order of their places (BinaryFormField).
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->element_size));
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->longest));
    putLittle<uint32_t>(out, static_cast<uint32_t>(table->shortest));
    putLittle<uint32_t>(out, table->flags);
    putBytes(out, table->default_element, static_cast<size_t>(table->element_size));
    if (table->flags & GL_MULTI_COMPRESSED)
        appendFlatTree(table, out);
    else
        putNode(out, table, &table->root);
}

int readTableImage(const unsigned char *blob, size_t size, gl_multi_table *table, int longestAllowed, bool lendArrays,
                   const SharedFlagArrays *shared)
{
    ImageSource source(blob, size, lendArrays, shared);
    int elementSize = 0;
    if (!source.number(&elementSize) || elementSize != table->element_size) {
        table->read_error = GL_MULTI_ERR_MALFORMED;
        return -1;
    }
    if (readTable(source, table, longestAllowed) != 0)
        return -1;
    // Bytes beyond the table are not the form the writer makes.
    return source.atEnd() ? 0 : failRead(table, GL_MULTI_ERR_MALFORMED);
}

} // namespace gl::multi
