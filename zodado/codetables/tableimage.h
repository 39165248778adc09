// tableimage.h: table images: the code tables of a locale or conversion file in binary form, in a file
// beside it ("<file>.img", written at build time by tools/tableimage), read at load instead of the
// tables' text, so that loading a table reads no entry's digits: a table the process keeps (tablestore.h)
// reads its arrays where they lie in the image, which then stays mapped, and others copy them.
//
// An image file: the magic "TSNTBI5\n", a 32-bit count of entries, then per entry six 64-bit numbers
// (where the table's text begins and ends in the text file, the hash of those bytes, where the table's
// binary form begins in the image, its length, and the entry's check: the hash of its binary form and of
// its other five numbers), then the binary forms, each starting on a multiple of eight bytes; the hashes
// are those of laneshash.h. All numbers little-endian. Images of an
// earlier layout have another magic and are passed over. The flag arrays of the compressed tables are
// kept once with their child indexes, in an entry of no text whose text offsets are both
// kSharedFlagArraysEntry (its binary form before the tables', codetable_flat.h), which the tables' forms
// name.
// A table's binary form starts with its element size and the parts of its text form's header: the
// lengths and flags as 32-bit numbers, the default element as its bytes. An uncompressed table's nodes
// follow as in the text (counts as 32-bit numbers, arrays as their 256 entries, data arrays with their
// slots' padding); a compressed table's tree follows in its flat form (codetable_flat.h), which is read
// with no work per node of the tree. Images are only ever a shortcut: one that is missing, damaged, or
// made from other text than the file now holds is passed over and the text is read.
#ifndef TSN_ZODADO_TABLEIMAGE_H
#define TSN_ZODADO_TABLEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zodado/codetables/codetable.h"
#include "zodado/codetables/codetable_flat.h"

namespace gl::multi {

struct ImageEntry {
    uint64_t textStart = 0;
    uint64_t textEnd = 0;
    uint64_t textHash = 0;
    uint64_t blobOffset = 0;
    uint64_t blobLength = 0;
};

// A table (or a run of numbers) recorded for an image: its text's place and hash, and its binary form.
struct ImageTable {
    uint64_t textStart = 0;
    uint64_t textEnd = 0;
    uint64_t textHash = 0;
    std::string blob;
};

enum class ImageLookup { Found, Absent, Damaged };

// The hash that ties an entry to its text and its binary form to itself (laneshash.h).
uint64_t textHash(const unsigned char *bytes, size_t size);

// The binary form of a table read from text, appended to out.
void appendTableImage(const gl_multi_table *table, std::string *out);
// A table from its binary form into an empty one made by creation with the same element size: 0, or -1
// with the table left empty and its read error set, as a failed text read leaves it. lendArrays: the blob
// outlives the table and the tree is only ever read (a stored one), so a compressed table's tree is read
// in place: its records and arrays are its nodes and arrays where they lie in the blob, which saves
// building them and the fresh pages of memory they would take, and a subtree repeated in the tree is one
// node wherever it occurs.
// A form that names the image's shared flag arrays reads them from shared, and is refused without it.
int readTableImage(const unsigned char *blob, size_t size, gl_multi_table *table, int longestAllowed,
                   bool lendArrays = false, const SharedFlagArrays *shared = nullptr);
// The entry of an image's shared flag arrays has no text, at a place no text begins.
constexpr uint64_t kSharedFlagArraysEntry = ~uint64_t{0};
// The image's shared flag arrays, when it has them and its entry is whole (its check is the one recorded).
bool sharedFlagArraysOf(const unsigned char *image, size_t size, SharedFlagArrays *shared);

// The check of an entry whose five numbers before it lie at fields and whose binary form is blob: no byte
// of either changes unseen, so that an entry whose numbers were changed is refused like a damaged form.
uint64_t entryCheck(const unsigned char *fields, const unsigned char *blob, size_t blobLength);
// The bytes of an image file holding the tables.
std::string imageFile(const std::vector<ImageTable> &tables);
// Where imageFile places each entry's binary form.
std::vector<uint64_t> imagePlaces(const std::vector<ImageTable> &tables);
// The entry of the table whose text begins at textStart: Found, Absent, or Damaged when the image's
// header or that entry's binary form does not lie within its size, or the entry's check differs.
ImageLookup findImageEntry(const unsigned char *image, size_t size, uint64_t textStart, ImageEntry *entry);

// Fills the empty table from the image beside the stream's file when it holds the table whose text begins
// at the stream's position and that text is unchanged; the stream is then just after the text, as if it
// had been read; a table of the same text read before in the process lends its tree (tablestore.h).
// False (stream and table as they were) otherwise, or when a file-reading service is replaced by a
// routine not declared to read files unchanged (_gl_declare_plain_reader), since it may read other bytes
// than the file holds.
bool tableFromImage(FILE *stream, gl_multi_table *table, int longestAllowed);

// A run of 32-bit numbers written as text (a locale's case pairs) in an image: its binary form is the mark
// "RUN4" and the numbers. runImage gives that form; readRunImage reads exactly count numbers from it,
// false when it is not such a form of that many.
std::string runImage(const uint32_t *numbers, size_t count);
bool readRunImage(const unsigned char *blob, size_t size, uint32_t *numbers, size_t count);
// Fills numbers from the image beside the stream's file when it holds the run of count numbers whose
// text begins at the stream's position and that text is unchanged; the stream is then just after the
// text. False otherwise, under the same conditions as tableFromImage (numbers may then be changed).
bool runFromImage(FILE *stream, uint32_t *numbers, size_t count);

// Hints: numbers a reader checks against the file itself before it trusts them (where a locale file's
// sections begin), in a run entry of no text at the position the reader asks from. Fills numbers from the
// image beside the stream's file when it holds such an entry of count numbers at the stream's position,
// which stays as it was; false otherwise.
bool hintsFromImage(FILE *stream, uint32_t *numbers, size_t count);

// Whether tables are taken from images (the build tool reads the text alone).
void useTableImages(bool use);

// Called after each table read from text with where its text began and ended (the build tool records
// the tables of a file this way); nullptr stops the calls.
using TableRecorder = void (*)(void *context, FILE *stream, long start, long end, const gl_multi_table *table);
void setTableRecorder(TableRecorder recorder, void *context);
void noteTextTable(FILE *stream, long start, const gl_multi_table *table);
// The same for runs of numbers read from text; recordingRuns says whether a recorder is set, so that a
// reader asks where the run begins only then.
using RunRecorder = void (*)(void *context, FILE *stream, long start, long end, const uint32_t *numbers, size_t count);
void setRunRecorder(RunRecorder recorder, void *context);
bool recordingRuns();
void noteTextRun(FILE *stream, long start, const uint32_t *numbers, size_t count);
// Hints found reading from start on, recorded as a run of no text at start.
void noteHints(FILE *stream, long start, const uint32_t *numbers, size_t count);

} // namespace gl::multi

#endif // TSN_ZODADO_TABLEIMAGE_H
