// openednames.cpp: the names the data-file search opened its streams by (openednames.h).

#include "zodado/services/openednames.h"

#include <array>
#include <cstring>
#include <string>

namespace gl::svc {
namespace {

struct OpenedName {
    FILE *stream = nullptr;
    std::string path;
};

// A load opens a locale file twice at most (one stream kept for its collation tables), a conversion one
// or two files: four names cover what a reader asks for next.
constexpr size_t kKept = 4;

struct OpenedNames {
    std::array<OpenedName, kKept> names;
    size_t next = 0;
};

OpenedNames &openedNames()
{
    thread_local OpenedNames kept;
    return kept;
}

} // namespace

void noteOpenedName(FILE *stream, const char *path)
{
    if (stream == nullptr || path == nullptr)
        return;
    OpenedNames &kept = openedNames();
    OpenedName *slot = &kept.names[kept.next];
    // A stream's address comes back after it is closed: its older name is replaced rather than kept twice.
    for (OpenedName &name : kept.names) {
        if (name.stream == stream)
            slot = &name;
    }
    if (slot == &kept.names[kept.next])
        kept.next = (kept.next + 1) % kKept;
    slot->stream = stream;
    slot->path = path;
}

bool openedNameOf(FILE *stream, const struct stat &opened, char *path, size_t size)
{
    for (const OpenedName &name : openedNames().names) {
        if (name.stream != stream || stream == nullptr)
            continue;
        struct stat named {};
        if (name.path.size() >= size || lstat(name.path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
            named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
            return false;
        std::memcpy(path, name.path.c_str(), name.path.size() + 1);
        return true;
    }
    return false;
}

} // namespace gl::svc
