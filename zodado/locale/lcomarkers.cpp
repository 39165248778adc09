// lcomarkers.cpp: finding the marker line of a category's section in a locale object file.
//
// A locale loaded category by category opens its file once per category and reads, from the end of the
// header, every line up to the category's marker: for a UTF-8 locale that is tens of thousands of table
// lines, six times. The process remembers where each marker's section begins in a file it has scanned,
// keyed by the file's identity (device, inode, size, modification time), the line size and the position
// the scan started from; a later scan of the same file seeks there. The remembered position is only a
// hint: the line read there must be the marker itself, else the scan starts over from where it began,
// so a file changed under the same identity is still read as it is.
//
// The first scan of a plain file looks at its bytes mapped into memory, as the lines the stream would
// give (a line longer than the line size in pieces of that size), and finds every marker at once;
// the one asked for is then read through the stream like any remembered position. Only where that line
// is not the marker (a stream whose reader changes the bytes) are the lines read one by one. Before the
// first scan, the table image beside the file may hint where the sections begin (the build tool records
// what its scan found, with the file's size): the hints are taken only for a file of that size, and each
// only once the line there is read and is the marker, so a file's first load need not look at the whole
// file. A hint at a marker line that is not the first of its category, from an image made for a file of
// another length, is never taken.

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "zodado/codetables/tableimage.h"
#include "zodado/services/extfunc.h"
#include "zodado/locale/lcoformat.h"
#include "zodado/locale/lcoread_internal.h"

namespace gl::lco {
namespace {

// Files the process remembers at most; more are forgotten all at once.
constexpr size_t kFilesRemembered = 64;

using FileKey = std::tuple<dev_t, ino_t, off_t, long long, long long, int, long>;
// Per category (2..7), the offset just after its marker line, or -1 when not seen yet; in entry 0, how far
// the scans have read (every marker before that point is recorded).
using Offsets = std::array<long, 8>;
constexpr size_t kScanned = 0;

std::mutex &memoLock()
{
    static std::mutex *lock = new std::mutex;
    return *lock;
}

std::map<FileKey, Offsets> &memo()
{
    static auto *offsets = new std::map<FileKey, Offsets>;
    return *offsets;
}

// Per file, the offsets the table image beside it hints at (each -1 where it hints at none), asked of the
// image once.
std::map<FileKey, Offsets> &hintsMemo()
{
    static auto *offsets = new std::map<FileKey, Offsets>;
    return *offsets;
}

constexpr uint32_t kNoMarker = 0xFFFFFFFF;

// The hints' numbers: where each category's marker line ends, then the file's size in two halves.
constexpr size_t kHintNumbers = GL_LC_CATEGORIES + 2;

uint64_t sizeFromHints(const std::array<uint32_t, kHintNumbers> &numbers)
{
    return uint64_t{numbers[GL_LC_CATEGORIES]} | uint64_t{numbers[GL_LC_CATEGORIES + 1]} << 32;
}

// The key of the stream's file, or false for a stream that is no plain file.
bool keyOf(FILE *file, int lineSize, long start, FileKey *key)
{
    const int fd = fileno(file);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *key = FileKey{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec),
                   static_cast<long long>(st.st_mtim.tv_nsec), lineSize, start};
    return true;
}

Offsets remembered(const FileKey &key)
{
    std::lock_guard<std::mutex> hold(memoLock());
    const auto found = memo().find(key);
    if (found != memo().end())
        return found->second;
    Offsets none;
    none.fill(-1);
    return none;
}

// Records the markers one scan met and how far it read.
void remember(const FileKey &key, const Offsets &seen, long readTo)
{
    std::lock_guard<std::mutex> hold(memoLock());
    if (memo().size() >= kFilesRemembered && memo().count(key) == 0)
        memo().clear();
    auto [it, inserted] = memo().try_emplace(key);
    if (inserted)
        it->second.fill(-1);
    for (size_t c = GL_LC_CTYPE; c < seen.size(); ++c) {
        if (it->second[c] < 0)
            it->second[c] = seen[c];
    }
    if (readTo > it->second[kScanned])
        it->second[kScanned] = readTo;
}

int markerOf(const char *line)
{
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        if (std::strcmp(line, category_markers[category]) == 0)
            return category;
    }
    return 0;
}

// The markers of the file from offset from on, each the first of its category, as the stream's lines of
// at most size - 1 bytes would show them; *end is the end of the file. False when the file cannot be mapped.
bool scanMapped(FILE *file, int size, long from, Offsets *seen, long *end)
{
    struct stat st {};
    const int fd = fileno(file);
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 || from < 0 || from > st.st_size)
        return false;
    const auto length = static_cast<size_t>(st.st_size);
    void *mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto *bytes = static_cast<const char *>(mapped);
    const size_t piece = static_cast<size_t>(size > 1 ? size - 1 : 1);
    // Markers are the only lines that start with '#', and the file holds few of them: the scan jumps
    // from one '#' to the next and works out only there where the stream's line (or piece of a long
    // line) would begin. lineStart is the start of the line that holds every position before searched.
    size_t lineStart = static_cast<size_t>(from);
    size_t searched = lineStart;
    for (size_t at = lineStart; at < length;) {
        const auto *hash = static_cast<const char *>(std::memchr(bytes + at, '#', length - at));
        if (hash == nullptr)
            break;
        const auto position = static_cast<size_t>(hash - bytes);
        if (const void *newline = memrchr(bytes + searched, '\n', position - searched))
            lineStart = static_cast<size_t>(static_cast<const char *>(newline) - bytes) + 1;
        searched = position;
        at = position + 1;
        if ((position - lineStart) % piece != 0)
            continue;
        const auto *newline = static_cast<const char *>(std::memchr(hash, '\n', length - position));
        const size_t lineEnd = newline != nullptr ? static_cast<size_t>(newline - bytes) + 1 : length;
        const size_t n = std::min(piece, lineEnd - position);
        for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
            const char *marker = category_markers[category];
            if (n == std::strlen(marker) && std::memcmp(hash, marker, n) == 0 &&
                (*seen)[static_cast<size_t>(category)] < 0)
                (*seen)[static_cast<size_t>(category)] = static_cast<long>(position + n);
        }
    }
    munmap(mapped, length);
    *end = static_cast<long>(length);
    return true;
}

// Where the image beside the file hints that each marker ends, for a scan from the key's position.
Offsets hintsOf(FILE *file, const FileKey &key)
{
    {
        std::lock_guard<std::mutex> hold(memoLock());
        if (const auto found = hintsMemo().find(key); found != hintsMemo().end())
            return found->second;
    }
    Offsets hinted;
    hinted.fill(-1);
    std::array<uint32_t, kHintNumbers> numbers{};
    if (gl::multi::hintsFromImage(file, numbers.data(), numbers.size()) &&
        sizeFromHints(numbers) == static_cast<uint64_t>(std::get<2>(key))) {
        for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
            const uint32_t end = numbers[static_cast<size_t>(category - GL_LC_CTYPE)];
            hinted[static_cast<size_t>(category)] = end == kNoMarker ? -1 : static_cast<long>(end);
        }
    }
    std::lock_guard<std::mutex> hold(memoLock());
    if (hintsMemo().size() >= kFilesRemembered)
        hintsMemo().clear();
    hintsMemo()[key] = hinted;
    return hinted;
}

// The markers one scan found from the key's position, recorded for the build tool's image.
void noteFound(FILE *file, long start, const Offsets &seen)
{
    if (!gl::multi::recordingRuns())
        return;
    struct stat st {};
    if (fstat(fileno(file), &st) != 0)
        return;
    std::array<uint32_t, kHintNumbers> numbers{};
    for (int category = GL_LC_CTYPE; category <= GL_LC_MESSAGES; ++category) {
        const long end = seen[static_cast<size_t>(category)];
        if (end > static_cast<long>(kNoMarker - 1))
            return;
        numbers[static_cast<size_t>(category - GL_LC_CTYPE)] = end < 0 ? kNoMarker : static_cast<uint32_t>(end);
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    numbers[GL_LC_CATEGORIES] = static_cast<uint32_t>(size);
    numbers[GL_LC_CATEGORIES + 1] = static_cast<uint32_t>(size >> 32);
    gl::multi::noteHints(file, start, numbers.data(), numbers.size());
}

// Whether the line that ends at offset after is the category's marker, read through the stream, which
// is then just after it.
bool markerEndsAt(FILE *file, int category, int size, long after)
{
    char line[GL_LCO_LINE_MAX];
    const auto markerLength = static_cast<long>(std::strlen(category_markers[category]));
    return after > markerLength && _gl_ext_fseek(file, after - markerLength, SEEK_SET) == 0 &&
           _gl_ext_fgets(line, size, file) != nullptr && std::strcmp(line, category_markers[category]) == 0;
}

} // namespace

// Lines are read into one buffer on the stack and only a line that starts like a marker is compared.
bool findMarker(FILE *file, int category, int lineSize, long givenStart)
{
    char line[GL_LCO_LINE_MAX];
    const int size = lineSize < GL_LCO_LINE_MAX ? lineSize : GL_LCO_LINE_MAX;
    const long start = givenStart >= 0 ? givenStart : _gl_ext_ftell(file);
    FileKey key;
    const bool known = start >= 0 && keyOf(file, size, start, &key);
    Offsets seen;
    seen.fill(-1);
    if (known) {
        const Offsets before = remembered(key);
        const long at = before[static_cast<size_t>(category)];
        if (markerEndsAt(file, category, size, at))
            return true;
        // A hint of the image is kept once its line turned out to be the marker.
        if (at < 0) {
            const long hinted = hintsOf(file, key)[static_cast<size_t>(category)];
            if (markerEndsAt(file, category, size, hinted)) {
                Offsets verified;
                verified.fill(-1);
                verified[static_cast<size_t>(category)] = hinted;
                remember(key, verified, -1);
                return true;
            }
            if (hinted >= 0 && _gl_ext_fseek(file, start, SEEK_SET) != 0)
                return false;
        }
        // Not met before: the lines up to where the scans have read hold no marker of this category.
        const long resume = at < 0 && before[kScanned] > start ? before[kScanned] : start;
        long end = 0;
        if (scanMapped(file, size, resume, &seen, &end) && seen[static_cast<size_t>(category)] >= 0 &&
            markerEndsAt(file, category, size, seen[static_cast<size_t>(category)])) {
            remember(key, seen, end);
            if (resume == start)
                noteFound(file, start, seen);
            return true;
        }
        seen.fill(-1);
        if (_gl_ext_fseek(file, resume, SEEK_SET) != 0)
            return false;
    } else if (givenStart >= 0 && _gl_ext_fseek(file, givenStart, SEEK_SET) != 0) {
        return false;
    }
    bool found = false;
    while (_gl_ext_fgets(line, size, file) != nullptr) {
        if (line[0] != '#')
            continue;
        const int marker = markerOf(line);
        if (marker != 0 && seen[static_cast<size_t>(marker)] < 0)
            seen[static_cast<size_t>(marker)] = known ? _gl_ext_ftell(file) : 0;
        if (marker == category) {
            found = true;
            break;
        }
    }
    if (known)
        remember(key, seen, _gl_ext_ftell(file));
    return found;
}

} // namespace gl::lco
