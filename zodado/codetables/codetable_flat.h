// codetable_flat.h: a compressed code table's tree as a flat list of node records, its form in a table
// image. A large table's tree repeats itself (a code set's unassigned ranges, its runs of letters), so
// the form keeps each distinct subtree once, and the reader builds the whole tree in one block with no
// work per character and none per repeated subtree.
//
// The form, after the table's header (tableimage.h), all numbers 32-bit little-endian:
//   the counts of shared flag arrays F, shared data arrays D, node records N and child links L;
//   the F flag arrays (256 bytes each), the D data arrays (256 slots each);
//   N records of two numbers: the node's flag array and data array, each as its index plus one (0: none);
//   L child links: the record number of each child, every record's children in the increasing order of the
//   bytes that continue a character (as many as its flag array has), the records' lists one after another.
// Record 0 is the root, which no link names; a record stands for a whole subtree, and every record is
// reached from the root.
#ifndef TSN_ZODADO_CODETABLE_FLAT_H
#define TSN_ZODADO_CODETABLE_FLAT_H

#include <cstddef>
#include <string>

#include "zodado/codetables/codetable.h"

namespace gl::multi {

// Appends the flat form of a compressed table's tree.
void appendFlatTree(const gl_multi_table *table, std::string *out);

// Builds the tree of a compressed table whose header was read (lengths, flags, default element) from the
// flat form in exactly size bytes: true, or false when the form is damaged (the caller empties the table).
// Every count, index, link and depth is checked before anything is built. lendArrays: the bytes outlive
// the table and its tree is only ever read, so the arrays stay where they lie when aligned for the
// elements, and a subtree many nodes have is one node; otherwise the tree is the table's own, one node
// per place in it, as the text gives.
bool readFlatTree(const unsigned char *bytes, size_t size, gl_multi_table *table, bool lendArrays);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_FLAT_H
