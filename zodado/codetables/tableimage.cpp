// tableimage.cpp: table image files (tableimage.h): their layout, the search for a table's entry, the
// load of a table from the image beside the file it is read from, and the recording of the tables a
// file's text holds (for the build tool that writes the images).
//
// An entry is used only when the text it was made from is still there: the hash of the text between
// the entry's two offsets must equal the recorded one, so an image left beside a file compiled again, or
// found for another file, is passed over; and only when the entry and its binary form are whole: the
// hash of the form's bytes and the entry's numbers must equal the check recorded beside them.

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "zodado/codetables/codetable_internal.h"
#include "zodado/codetables/laneshash.h"
#include "zodado/codetables/littlebytes.h"
#include "zodado/services/extfunc.h"
#include "zodado/services/libsvc.h"
#include "zodado/services/openednames.h"
#include "zodado/codetables/recentmaps.h"
#include "zodado/codetables/tableimage.h"
#include "zodado/codetables/tablestore.h"

namespace gl::multi {
namespace {

constexpr char kMagic[8] = {'T', 'S', 'N', 'T', 'B', 'I', '5', '\n'};
constexpr size_t kHeaderSize = sizeof kMagic + 4;
constexpr size_t kEntrySize = 6 * 8;
constexpr size_t kEntryFieldsSize = 5 * 8;
constexpr const char *kSuffix = ".img";

// Each binary form starts on a multiple of eight bytes, so that a table's arrays and records lie aligned
// wherever the image is mapped and can be read where they lie.
uint64_t alignedInImage(uint64_t offset) { return (offset + 7) & ~uint64_t{7}; }

TableRecorder recorder = nullptr;
void *recorderContext = nullptr;
RunRecorder runRecorder = nullptr;
void *runRecorderContext = nullptr;
bool imagesUsed = true;

uint64_t get(const unsigned char *bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// The path of the image beside the file open on the stream, or "" when it has none. The name the search
// opened it by serves while it still names that file and is no link; else the file's own name is asked of
// the system, so a link (the conversion files' code-set names) leads to the image of the file it names.
bool imagePathOf(FILE *stream, int fd, const struct stat &opened, char (&path)[4096])
{
    constexpr size_t kRoom = sizeof path - 8;
    size_t n = 0;
    if (gl::svc::openedNameOf(stream, opened, path, kRoom)) {
        n = std::strlen(path);
    } else {
        // Written by hand: snprintf would be the load's only use of the C library's formatting, several
        // pages of code and tables it would fault in.
        constexpr char kFdFolder[] = "/proc/self/fd/";
        char link[32];
        std::memcpy(link, kFdFolder, sizeof kFdFolder - 1);
        const std::to_chars_result written = std::to_chars(link + sizeof kFdFolder - 1, link + sizeof link - 1, fd);
        *written.ptr = '\0';
        const ssize_t length = readlink(link, path, kRoom);
        if (length <= 0 || static_cast<size_t>(length) >= kRoom)
            return false;
        n = static_cast<size_t>(length);
    }
    std::memcpy(path + n, kSuffix, std::strlen(kSuffix) + 1);
    return true;
}

} // namespace

// Texts and images are hundreds of kilobytes, hashed whole on every first load: the hash is the
// processor's CRC32C in four lanes (laneshash.h).
uint64_t textHash(const unsigned char *bytes, size_t size) { return lanesHash(bytes, size); }

uint64_t entryCheck(const unsigned char *fields, const unsigned char *blob, size_t blobLength)
{
    return textHash(blob, blobLength) ^ textHash(fields, kEntryFieldsSize);
}

namespace {

// The tables' forms with the flag arrays they hold in common kept once: each compressed table's arrays
// become a run of the image's shared flag arrays (a run equal to one already there is named again), in an
// entry of their own before the tables', so that an image cut short inside a table still holds them for
// the tables before. The forms are made to name them where imageFile places them.
std::vector<ImageTable> withFlagArraysShared(const std::vector<ImageTable> &tables)
{
    std::string arrays;
    std::vector<std::pair<size_t, uint32_t>> runs; // where each run begins in arrays, and its count
    std::vector<int64_t> firstOf(tables.size(), -1);
    for (size_t i = 0; i < tables.size(); ++i) {
        size_t at = 0;
        uint32_t count = 0;
        if (!ownFlagArrays(tables[i].blob, &at, &count) || count == 0)
            continue;
        const std::string own = tables[i].blob.substr(at, static_cast<size_t>(count) << 8);
        int64_t first = -1;
        for (const auto &[from, length] : runs) {
            if (length == count && arrays.compare(from, own.size(), own) == 0)
                first = static_cast<int64_t>(from >> 8);
        }
        if (first < 0) {
            first = static_cast<int64_t>(arrays.size() >> 8);
            runs.emplace_back(arrays.size(), count);
            arrays += own;
        }
        firstOf[i] = first;
    }
    if (arrays.empty())
        return tables;
    // The child index of each shared array that continues some byte, after all the arrays.
    const size_t count = arrays.size() >> 8;
    std::vector<int> slotOf(count, -1);
    std::string indexes;
    for (size_t k = 0; k < count; ++k) {
        unsigned char childIndex[256];
        if (reader::summarise(reinterpret_cast<const unsigned char *>(arrays.data()) + (k << 8), childIndex).more == 0)
            continue;
        slotOf[k] = static_cast<int>(indexes.size() >> 8);
        indexes.append(reinterpret_cast<const char *>(childIndex), sizeof childIndex);
    }
    std::string shared;
    putLittle<uint32_t>(&shared, static_cast<uint32_t>(count));
    putLittle<uint32_t>(&shared, static_cast<uint32_t>(indexes.size() >> 8));
    shared += arrays;
    shared += indexes;
    std::vector<ImageTable> out{ImageTable{kSharedFlagArraysEntry, kSharedFlagArraysEntry, 0, shared}};
    out.insert(out.end(), tables.begin(), tables.end());
    // A form's size does not depend on where the shared arrays lie, so the forms are placed first, then made
    // to name the arrays where they lie.
    for (size_t i = 0; i < tables.size(); ++i) {
        if (firstOf[i] >= 0)
            out[i + 1].blob = withSharedFlagArrays(tables[i].blob, static_cast<uint32_t>(firstOf[i]), 0, 0, slotOf);
    }
    const std::vector<uint64_t> places = imagePlaces(out);
    const uint64_t arraysAt = places[0] + kSharedCountsBytes;
    const uint64_t indexesAt = arraysAt + arrays.size();
    for (size_t i = 0; i < tables.size(); ++i) {
        if (firstOf[i] >= 0)
            out[i + 1].blob = withSharedFlagArrays(tables[i].blob, static_cast<uint32_t>(firstOf[i]), arraysAt - places[i + 1],
                                                   indexesAt - places[i + 1], slotOf);
    }
    return out;
}

} // namespace

std::vector<uint64_t> imagePlaces(const std::vector<ImageTable> &tables)
{
    std::vector<uint64_t> places;
    uint64_t offset = alignedInImage(kHeaderSize + kEntrySize * tables.size());
    for (const ImageTable &table : tables) {
        places.push_back(offset);
        offset = alignedInImage(offset + table.blob.size());
    }
    return places;
}

std::string imageFile(const std::vector<ImageTable> &recorded)
{
    const std::vector<ImageTable> tables = withFlagArraysShared(recorded);
    std::string out(kMagic, sizeof kMagic);
    const auto count = static_cast<uint32_t>(tables.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((count >> (8 * i)) & 0xFF));
    const std::vector<uint64_t> places = imagePlaces(tables);
    for (size_t i = 0; i < tables.size(); ++i) {
        const ImageTable &table = tables[i];
        putLittle<uint64_t>(&out, table.textStart);
        putLittle<uint64_t>(&out, table.textEnd);
        putLittle<uint64_t>(&out, table.textHash);
        putLittle<uint64_t>(&out, places[i]);
        putLittle<uint64_t>(&out, table.blob.size());
        const auto *fields = reinterpret_cast<const unsigned char *>(out.data()) + out.size() - kEntryFieldsSize;
        putLittle<uint64_t>(&out, entryCheck(fields, reinterpret_cast<const unsigned char *>(table.blob.data()), table.blob.size()));
    }
    for (size_t i = 0; i < tables.size(); ++i) {
        out.resize(places[i], '\0');
        out += tables[i].blob;
    }
    return out;
}

bool sharedFlagArraysOf(const unsigned char *image, size_t size, SharedFlagArrays *shared)
{
    ImageEntry entry;
    return findImageEntry(image, size, kSharedFlagArraysEntry, &entry) == ImageLookup::Found &&
           entry.textEnd == kSharedFlagArraysEntry && shared->take(image + entry.blobOffset, entry.blobLength);
}

ImageLookup findImageEntry(const unsigned char *image, size_t size, uint64_t textStart, ImageEntry *entry)
{
    if (image == nullptr || size < kHeaderSize || std::memcmp(image, kMagic, sizeof kMagic) != 0)
        return ImageLookup::Damaged;
    const uint64_t count = get(image + sizeof kMagic, 4);
    if (count > (size - kHeaderSize) / kEntrySize)
        return ImageLookup::Damaged;
    const uint64_t blobsFrom = kHeaderSize + kEntrySize * count;
    for (uint64_t i = 0; i < count; ++i) {
        const unsigned char *at = image + kHeaderSize + kEntrySize * i;
        if (get(at, 8) != textStart)
            continue;
        ImageEntry found{get(at, 8), get(at + 8, 8), get(at + 16, 8), get(at + 24, 8), get(at + 32, 8)};
        if (found.textEnd < found.textStart || found.blobOffset < blobsFrom || found.blobOffset > size ||
            found.blobLength > size - found.blobOffset ||
            entryCheck(at, image + found.blobOffset, found.blobLength) != get(at + kEntryFieldsSize, 8))
            return ImageLookup::Damaged;
        *entry = found;
        return ImageLookup::Found;
    }
    return ImageLookup::Absent;
}

namespace {

// The entry of the image beside the stream's file for the text that begins where the stream stands (at
// *start), that text unchanged; the image is the thread's recent one (recentmaps.h). False otherwise, with
// a message in the log when the image is damaged or was made from other text.
bool entryAtStream(FILE *stream, ImageEntry *entry, long *start)
{
    const int fd = fileno(stream);
    if (fd < 0 || !imagesUsed || _gl_file_reading_plain() == 0)
        return false;
    *start = _gl_ext_ftell(stream);
    struct stat opened {};
    char path[4096];
    if (*start < 0 || fstat(fd, &opened) != 0 || !imagePathOf(stream, fd, opened, path))
        return false;
    RecentMap &image = recentImage();
    if (!image.mapPath(path))
        return false;
    const ImageLookup lookup = findImageEntry(image.bytes(), image.size(), static_cast<uint64_t>(*start), entry);
    if (lookup != ImageLookup::Found) {
        if (lookup == ImageLookup::Damaged)
            gl_message("Damaged table image passed over; reading the table's text.");
        return false;
    }
    // An entry of no text (hints) has nothing of the file to compare.
    if (entry->textEnd == entry->textStart)
        return entry->textHash == textHash(image.bytes(), 0);
    RecentMap &text = recentText();
    if (!text.mapOpen(fd, opened) || entry->textEnd > text.size() ||
        textHash(text.bytes() + entry->textStart, entry->textEnd - entry->textStart) != entry->textHash) {
        gl_message("Table image made from other text passed over; reading the table's text.");
        return false;
    }
    return true;
}

constexpr char kRunMark[4] = {'R', 'U', 'N', '4'};

} // namespace

namespace {

// The shared flag arrays of the thread's recent image, looked up (and their entry's check made) once for
// the mapping; nullptr when it has none or they are damaged (a form naming them is then refused).
const SharedFlagArrays *sharedFlagArraysOf(const RecentMap &image)
{
    struct Looked {
        unsigned long mapping = ~0UL;
        bool found = false;
        SharedFlagArrays arrays;
    };
    static thread_local Looked looked;
    if (looked.mapping != image.mappings()) {
        looked.found = sharedFlagArraysOf(image.bytes(), image.size(), &looked.arrays);
        looked.mapping = image.mappings();
    }
    return looked.found ? &looked.arrays : nullptr;
}

} // namespace

bool tableFromImage(FILE *stream, gl_multi_table *table, int longestAllowed)
{
    ImageEntry entry;
    long start = 0;
    if (!entryAtStream(stream, &entry, &start) || entry.textEnd == entry.textStart)
        return false;
    RecentMap &image = recentImage();
    if (_gl_ext_fseek(stream, static_cast<long>(entry.textEnd), SEEK_SET) != 0)
        return false;
    const StoredTableKey key{entry.textHash, entry.textEnd - entry.textStart, table->element_size, longestAllowed};
    if (borrowStoredTable(key, table))
        return true;
    const unsigned char *blob = image.bytes() + entry.blobOffset;
    const SharedFlagArrays *shared = sharedFlagArraysOf(image);
    if (readTableImage(blob, entry.blobLength, table, longestAllowed, true, shared) == 0) {
        // A stored tree is only ever read, so its arrays may stay in the image, mapped from now on; a
        // table the full store leaves to itself is read again to own its arrays.
        if (storeTable(key, table)) {
            image.keep();
            return true;
        }
        failRead(table, 0);
        if (readTableImage(blob, entry.blobLength, table, longestAllowed, false, shared) == 0)
            return true;
    }
    // A form refused or a lack of memory while taking it: the text still gives the table.
    gl_message("Table image passed over (damaged or no memory); reading the table's text.");
    _gl_ext_fseek(stream, start, SEEK_SET);
    return false;
}

std::string runImage(const uint32_t *numbers, size_t count)
{
    std::string out(kRunMark, sizeof kRunMark);
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<char>((numbers[i] >> (8 * k)) & 0xFF));
    }
    return out;
}

bool readRunImage(const unsigned char *blob, size_t size, uint32_t *numbers, size_t count)
{
    if (blob == nullptr || size < sizeof kRunMark || std::memcmp(blob, kRunMark, sizeof kRunMark) != 0 ||
        (size - sizeof kRunMark) / 4 != count || (size - sizeof kRunMark) % 4 != 0)
        return false;
    std::memcpy(numbers, blob + sizeof kRunMark, 4 * count);
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < count; ++i)
            numbers[i] = __builtin_bswap32(numbers[i]);
    }
    return true;
}

bool runFromImage(FILE *stream, uint32_t *numbers, size_t count)
{
    ImageEntry entry;
    long start = 0;
    if (count == 0 || !entryAtStream(stream, &entry, &start) || entry.textEnd == entry.textStart)
        return false;
    const RecentMap &image = recentImage();
    if (!readRunImage(image.bytes() + entry.blobOffset, entry.blobLength, numbers, count)) {
        gl_message("Damaged table image passed over; reading the table's text.");
        return false;
    }
    return _gl_ext_fseek(stream, static_cast<long>(entry.textEnd), SEEK_SET) == 0;
}

bool hintsFromImage(FILE *stream, uint32_t *numbers, size_t count)
{
    ImageEntry entry;
    long start = 0;
    return count > 0 && entryAtStream(stream, &entry, &start) && entry.textEnd == entry.textStart &&
           readRunImage(recentImage().bytes() + entry.blobOffset, entry.blobLength, numbers, count);
}

void useTableImages(bool use) { imagesUsed = use; }

void setTableRecorder(TableRecorder routine, void *context)
{
    recorder = routine;
    recorderContext = context;
}

void noteTextTable(FILE *stream, long start, const gl_multi_table *table)
{
    if (recorder != nullptr)
        recorder(recorderContext, stream, start, _gl_ext_ftell(stream), table);
}

void setRunRecorder(RunRecorder routine, void *context)
{
    runRecorder = routine;
    runRecorderContext = context;
}

bool recordingRuns() { return runRecorder != nullptr; }

void noteTextRun(FILE *stream, long start, const uint32_t *numbers, size_t count)
{
    if (runRecorder != nullptr && count > 0)
        runRecorder(runRecorderContext, stream, start, _gl_ext_ftell(stream), numbers, count);
}

void noteHints(FILE *stream, long start, const uint32_t *numbers, size_t count)
{
    if (runRecorder != nullptr && count > 0)
        runRecorder(runRecorderContext, stream, start, start, numbers, count);
}

} // namespace gl::multi
