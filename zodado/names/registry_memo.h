// registry_memo.h: what the registry file holds, worked out once per process for each text the file has
// had, so that the lookups made before a cache is set, and each setting of the cache, copy the file's
// bytes rather than read its text character by character again.
#ifndef TSN_ZODADO_REGISTRY_MEMO_H
#define TSN_ZODADO_REGISTRY_MEMO_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zodado/locale/lcoformat.h"

namespace gl::registry {

struct Row {
    char name[GL_REGISTRY_NAME_MAX + 1];
    unsigned short number;
    bool malformed; // reading the number met a malformed file
};

// What the two ways of reading the file find in it.
struct FileReading {
    // A lookup's walk: each name in file order with the number a lookup matching it returns; when a line
    // without its newline ends the file, the walk ends malformed after the last row.
    std::vector<Row> lookups;
    bool lookupsEndMalformed = false;
    // The cache's walk: the rows it keeps, or the error that makes it fall back to the built-in table.
    std::vector<Row> cached;
    int cacheError = 0;
};

// Fills a reading from the file's text.
using Reader = std::function<void(const std::string &text, FileReading &reading)>;

// The registry's reader (registry.cpp): one walk over the text, the cache's rows taken from the lookup's
// where both walks meet the same rows; and the two walks each made over the whole text, which it equals.
void readText(const std::string &text, FileReading &reading);
void readTextWalkingEach(const std::string &text, FileReading &reading);

// The reading of the open file's text (read from where the stream stands to its end), made with read the
// first time the process sees that text; nullptr when the file is too large to hold or cannot be read,
// and the caller reads it as before.
std::shared_ptr<const FileReading> readingOf(FILE *file, const Reader &read);

// While one is alive on a thread, a lookup that reads the registry file (no cache set) reads it once: the
// first such lookup reads the file as always (its whole text compared with the texts the process has
// read), and the thread's later lookups naming the same registry take that reading instead of opening the
// file again. Loading a locale makes one, so that its categories' code-set checks read the file once
// rather than twice each; scopes inside one share the outermost's reading.
class ReadingPerLoad {
public:
    ReadingPerLoad();
    ~ReadingPerLoad();
    ReadingPerLoad(const ReadingPerLoad &) = delete;
    ReadingPerLoad &operator=(const ReadingPerLoad &) = delete;

    // The reading kept on this thread for the registry argument (nullptr: the one on the search path), or
    // nullptr when none is kept or no scope is alive.
    static std::shared_ptr<const FileReading> kept(const char *registry);
    // Keeps the reading of the registry argument's file while the scope is alive (nothing without one).
    static void keep(const char *registry, std::shared_ptr<const FileReading> reading);
};

} // namespace gl::registry

#endif // TSN_ZODADO_REGISTRY_MEMO_H
