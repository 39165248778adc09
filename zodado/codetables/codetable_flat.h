// codetable_flat.h: a compressed code table's tree as a flat list of node records, its form in a table
// image. A large table's tree repeats itself (a code set's unassigned ranges, its runs of letters), so
// the form keeps each distinct subtree once; a record is laid out as a node whose fields are distances
// from the record, so that a table kept for the process reads its tree where it lies in the mapped image.
//
// The form starts on a multiple of eight bytes of its table's binary form (zeros before it); all numbers
// little-endian:
//   the 32-bit counts of shared flag arrays F, shared data arrays D, node records N, child links L and
//   child indexes S, and 0, or one more than the first of the image's shared flag arrays that are the
//   form's F flag arrays (SharedFlagArrays; S is then 0, their child indexes being the image's too);
//   the F flag arrays (256 bytes each) unless they are the image's, the D data arrays (256 slots each), the S child indexes (256 bytes
//   each: the position of each continuing byte among them, 0 elsewhere) of the flag arrays that continue
//   some byte, in the order of those arrays;
//   N records of 56 bytes, each a node (codetable.h) on a 64-bit machine: its child count, flag array
//   index and data array index (32 bits, -1 for none), a zero, then the 64-bit distances from the record
//   to its flag array, its child index, its data array and its first link (0 for none), its child count
//   again and the mark of a record read in place (2);
//   L child links: 64-bit distances from the record holding the link to the child's record, every record's
//   children in the increasing order of the bytes that continue a character, the records' lists one after
//   another in the order of the records.
// Record 0 is the root, which no link names; a record stands for a whole subtree, and every record is
// reached from the root.
#ifndef TSN_ZODADO_CODETABLE_FLAT_H
#define TSN_ZODADO_CODETABLE_FLAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_reader.h"

namespace gl::multi {

// The flag arrays an image keeps once for all its tables (tableimage.h), with the child indexes of those
// that continue some byte, checked and summed up once: a table's form may name a run of them instead of
// holding its own. Their binary form: the 32-bit counts of arrays and of child indexes, the arrays (256
// bytes each), then the child indexes (256 bytes each) in the order of their arrays.
constexpr size_t kSharedCountsBytes = 8;

class SharedFlagArrays {
public:
    // The arrays in size bytes at bytes (staying where they are): false when they are not such, or a child
    // index is not the one its array's flags give.
    bool take(const unsigned char *bytes, size_t size);
    uint32_t count() const { return static_cast<uint32_t>(shapes_.size()); }
    const unsigned char *array(uint32_t i) const { return bytes_ + (static_cast<size_t>(i) << 8); }
    // An array's shape, its index slot the place of its child index among all of them.
    const reader::Shape &shape(uint32_t i) const { return shapes_[i]; }
    const unsigned char *childIndex(uint32_t slot) const { return indexes_ + (static_cast<size_t>(slot) << 8); }
    uint32_t childIndexCount() const { return indexCount_; }

private:
    const unsigned char *bytes_ = nullptr;
    const unsigned char *indexes_ = nullptr;
    uint32_t indexCount_ = 0;
    std::vector<reader::Shape> shapes_;
};

// Appends the flat form of a compressed table's tree, holding its own flag arrays.
void appendFlatTree(const gl_multi_table *table, std::string *out);

// Where the header of a table's binary form (tableimage.h) lies: its element size, its longest and shortest
// key lengths and its flags (32 bits each), then its default element. A compressed table's flat form starts
// on the first multiple of eight bytes from the header's end on, zeros between.
enum BinaryFormField : size_t {
    kFormElementSize = 0,
    kFormLongest = 4,
    kFormShortest = 8,
    kFormFlags = 12,
    kFormDefaultElement = 16
};
constexpr size_t flatFormAt(size_t headerEnd) { return (headerEnd + 7) & ~size_t{7}; }

// For the image file's writer: where a table's binary form holds flag arrays of its own (a compressed
// table's, as appendTableImage writes it), and that form naming instead the image's shared flag arrays
// from first on and their child indexes, which lie arraysFromBlob and indexesFromBlob bytes (modulo 2^64)
// from the start of the form's binary form where the image places them; slotOf gives the place of each
// shared array's child index.
bool ownFlagArrays(const std::string &blob, size_t *at, uint32_t *count);
std::string withSharedFlagArrays(const std::string &blob, uint32_t first, uint64_t arraysFromBlob, uint64_t indexesFromBlob,
                                 const std::vector<int> &slotOf);

// The tree of a compressed table whose header was read (lengths, flags, default element) from the flat
// form in exactly size bytes at bytes (on a multiple of eight bytes): true, or false when the form is
// damaged (the caller empties the table). Every count, index, field, link and depth is checked before
// anything is used. inPlace: the bytes outlive the table and its tree is only ever read, so its records
// are its nodes where they lie (when the machine lays nodes out as the records are and the arrays lie
// aligned for the elements), and only the root is the table's; otherwise the tree is the table's own,
// one node per place in it, as the text gives. A form whose flag arrays are shared ones takes them and
// their child indexes from shared (and is refused without it).
bool readFlatTree(const unsigned char *bytes, size_t size, gl_multi_table *table, bool inPlace,
                  const SharedFlagArrays *shared = nullptr);

} // namespace gl::multi

#endif // TSN_ZODADO_CODETABLE_FLAT_H
