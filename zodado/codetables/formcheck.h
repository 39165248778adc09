// formcheck.h: the check of a binary form's bytes in a table image, which tells a whole form from one
// damaged or cut short since the image was written. A form is hundreds of kilobytes, checked on every
// first load of its table, so the check is CRC32C, which the processor computes eight bytes to an
// instruction: four CRC32C lanes, the form's 8-byte words dealt to them in turn (word i to lane i % 4),
// the bytes after the last whole word to the lane whose turn is next, so that the four run side by side
// instead of one chain; the check is the lanes in pairs, (lane 0 | lane 1 << 32) ^ (lane 2 | lane 3 << 32)
// rotated by 16 bits. Like any CRC, each lane catches every damage of up to 32 bits in a row.
#ifndef TSN_ZODADO_CODETABLES_FORMCHECK_H
#define TSN_ZODADO_CODETABLES_FORMCHECK_H

#include <cstddef>
#include <cstdint>

namespace gl::multi {

// The check of size bytes, by the processor's CRC32C instruction where it has one.
uint64_t formCheck(const unsigned char *bytes, size_t size);
// The same check computed a byte at a time from a table (processors without the instruction).
uint64_t formCheckByTable(const unsigned char *bytes, size_t size);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLES_FORMCHECK_H
