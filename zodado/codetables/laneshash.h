// laneshash.h: the hash of a table image's texts and binary forms, which ties an entry to the text it was
// made from and tells a whole form from one damaged since. Hundreds of kilobytes of both are hashed on
// every first load of a locale, so the hash is made of CRC32C, which the processor computes eight bytes
// to an instruction: four CRC32C lanes run side by side, the bytes' 8-byte words dealt to them in turn
// (word i to lane i % 4) and the bytes after the last whole word to the lane whose turn is next; the
// lanes, two to a 64-bit word, are folded into 64 bits by a 128-bit product, so that a change in any lane
// reaches every bit of the hash. A processor with 512-bit carry-less products takes long inputs' lanes
// sixteen bytes at a time through them, to the same lanes.
#ifndef TSN_ZODADO_CODETABLES_LANESHASH_H
#define TSN_ZODADO_CODETABLES_LANESHASH_H

#include <cstddef>
#include <cstdint>

namespace gl::multi {

// The hash of size bytes, by the processor's CRC32C instruction where it has one.
uint64_t lanesHash(const unsigned char *bytes, size_t size);
// The same hash computed a byte at a time from a table (processors without the instruction).
uint64_t lanesHashByTable(const unsigned char *bytes, size_t size);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLES_LANESHASH_H
