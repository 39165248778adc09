// codetable_internal.h: what the code-table files share besides the public interface: array shapes and
// the node and array helpers of construction, used by both the tree builder and the text reader.
#ifndef TSN_ZODADO_CODETABLE_INTERNAL_H
#define TSN_ZODADO_CODETABLE_INTERNAL_H

#include <cstddef>
#include <cstring>

#include "zodado/codetable.h"

namespace gl::multi {

constexpr int kBytes = 256;
constexpr int kMaxKey = 4;

inline size_t dataArrayBytes(const gl_multi_table *table) { return static_cast<size_t>(kBytes) << table->stride_shift; }

inline unsigned char *slotOf(const gl_multi_table *table, unsigned char *data, int index)
{
    return data + (static_cast<size_t>(index) << table->stride_shift);
}
inline const unsigned char *slotOf(const gl_multi_table *table, const unsigned char *data, int index)
{
    return data + (static_cast<size_t>(index) << table->stride_shift);
}

// Copies one element into count slots of a data array from index first on. The locale files' elements are
// two bytes, copied without a call per slot.
inline void copyToSlots(const gl_multi_table *table, unsigned char *data, int first, int count, const void *element)
{
    if (table->element_size == 2) {
        for (int i = first; i < first + count; ++i)
            std::memcpy(slotOf(table, data, i), element, 2);
        return;
    }
    for (int i = first; i < first + count; ++i)
        std::memcpy(slotOf(table, data, i), element, static_cast<size_t>(table->element_size));
}

// A zeroed array of size bytes, or nullptr.
unsigned char *newArray(size_t size);
// A data array filled with the default element (counted in the table), or nullptr.
unsigned char *newDataArray(gl_multi_table *table);
// An empty node, or nullptr.
gl_multi_node *newNode();
// Frees a node's children and arrays (flags and data only when the node owns them).
void freeNodeContents(gl_multi_node *node, bool ownsArrays);
// Frees the shared arrays of a compressed table.
void freeShared(gl_multi_table *table);
// Whether every element of a complete character (and the default element) is a 16-bit value of at most
// limit; the locale files' tables hold indexes that must stay within the arrays they index.
bool elementsAtMost(const gl_multi_table *table, unsigned limit);
// A table of one-byte keys makes every byte value a character.
void applySingleByteRule(gl_multi_table *table);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_INTERNAL_H
