// codetable_internal.h: what the code-table files share besides the public interface: array shapes and
// the node and array helpers of construction, used by the tree builder and the reader; the reader's sources.
#ifndef TSN_ZODADO_CODETABLE_INTERNAL_H
#define TSN_ZODADO_CODETABLE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zodado/codetables/codetable.h"

namespace gl::multi {

constexpr int kBytes = 256;
constexpr int kMaxKey = 4;

// Each element of a data array lies in a slot of the next power of two bytes, so that a slot is found by a
// shift.
inline int strideShift(int elementSize)
{
    int shift = 0;
    while ((1 << shift) < elementSize)
        ++shift;
    return shift;
}
inline size_t dataArrayBytes(int elementSize) { return static_cast<size_t>(kBytes) << strideShift(elementSize); }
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
// Frees a node's children and arrays (flags and data only when the node owns them, the child index only
// when the table shares none).
void freeNodeContents(gl_multi_node *node, bool ownsArrays, bool ownsIndexes);
// Frees the shared arrays of a compressed table.
void freeShared(gl_multi_table *table);
// Frees the tree of a table that owns it (nodes, arrays, shared arrays, the block of a tree read whole),
// leaving the root without arrays or children.
void freeTree(gl_multi_table *table);
// Whether every element of a complete character (and the default element) is a 16-bit value of at most
// limit; the locale files' tables hold indexes that must stay within the arrays they index.
bool elementsAtMost(const gl_multi_table *table, unsigned limit);
// The same answer from the walk over every place of the tree, which elementsAtMost spares where it can.
bool elementsAtMostEveryPlace(const gl_multi_table *table, unsigned limit);
// A table of one-byte keys makes every byte value a character (a borrowed tree is left as it was read).
void applySingleByteRule(gl_multi_table *table);

// Where a table's reader takes its parts from, in the order of the text form: the text itself, or a
// table image (tableimage.h). Each source is final, so that the reader made for it
// (codetable_reader.h) calls it directly.
class TableSource {
public:
    virtual ~TableSource() = default;
    // A count: a number from 0 to INT_MAX.
    virtual bool number(int *value) = 0;
    // count counts in a row, as many calls of number() would read them.
    virtual bool numbers(int *values, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!number(&values[i]))
                return false;
        }
        return true;
    }
    // One array of 256 entries: flags, or elements of the table's size.
    virtual bool array(const gl_multi_table *table, unsigned char *array, bool isData) = 0;
    // The default element.
    virtual bool element(const gl_multi_table *table, void *element) = 0;
    // What may stand between the parts (white space in the text).
    virtual void separator() {}
    // Whether array() sets every byte of a data array (the text leaves entries at the default).
    virtual bool fillsWholeArrays() const { return false; }
};

// Empties a table whose read failed (as made by creation, with the read error): -1.
int failRead(gl_multi_table *table, int error);

// Reading a table from a source: codetable_reader.h.

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_INTERNAL_H
