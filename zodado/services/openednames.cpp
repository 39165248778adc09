// openednames.cpp: the names the data-file search opened its streams by (openednames.h).

#include "zodado/services/openednames.h"

#include <cstring>

namespace gl::svc {
namespace {

// Locale and conversion files lie a few folders deep: a longer name is not kept, and its readers ask the
// system for it instead.
constexpr size_t kNameRoom = 512;

struct OpenedName {
    FILE *stream;
    char path[kNameRoom];
};

// A load opens a locale file twice at most (one stream kept for its collation tables), a conversion one
// or two files: four names cover what a reader asks for next.
constexpr size_t kKept = 4;

// Plain storage with nothing to destroy: a search may run in an exit handler, after the thread's objects
// with destructors are gone, and noting a name can never fail for a lack of memory.
struct OpenedNames {
    OpenedName names[kKept];
    size_t next;
};

thread_local constinit OpenedNames kept{};

} // namespace

void noteOpenedName(FILE *stream, const char *path)
{
    if (stream == nullptr || path == nullptr)
        return;
    OpenedName *slot = &kept.names[kept.next];
    // A stream's address comes back after it is closed: its older name is replaced rather than kept twice.
    for (OpenedName &name : kept.names) {
        if (name.stream == stream)
            slot = &name;
    }
    const size_t length = std::strlen(path);
    // Only an absolute name can be checked against the open file later: a relative one would be read from
    // whatever folder is current then.
    if (path[0] != '/' || length >= kNameRoom) {
        slot->stream = nullptr;
        return;
    }
    if (slot == &kept.names[kept.next])
        kept.next = (kept.next + 1) % kKept;
    slot->stream = stream;
    std::memcpy(slot->path, path, length + 1);
}

bool openedNameOf(FILE *stream, const struct stat &opened, char *path, size_t size)
{
    if (stream == nullptr)
        return false;
    for (const OpenedName &name : kept.names) {
        if (name.stream != stream)
            continue;
        // One link only: a file with another name elsewhere (moved away with a hard link left behind)
        // could be open under that other name, whose folder holds the image the system's name leads to.
        struct stat named {};
        const size_t length = std::strlen(name.path);
        if (length >= size || lstat(name.path, &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            return false;
        std::memcpy(path, name.path, length + 1);
        return true;
    }
    return false;
}

} // namespace gl::svc
