// Spool files of large values (see spool.h).
#include "odbc/parameters/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "odbc/diagnostics/diag.h"

namespace odbc {
namespace {

// Keeps large values in temporary files, each named by a path string the caller holds, where an
// empty path means that no file exists yet. The first append makes the file and sets the path,
// later appends reopen it and add at its end, and removal empties the path so that the next append
// starts a new file. No descriptor stays open between calls.
std::string spoolFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

bool writeAll(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int32_t spoolAppend(std::string &path, const void *bytes, size_t count)
{
    int fd;
    if (path.empty()) {
        std::string name = spoolFolder() + "/tsnodbc_spool_XXXXXX";
        // mkstemp makes the file with mode 0600 and O_EXCL, so an existing file or link is never reused.
        fd = mkstemp(name.data());
        if (fd < 0)
            return kErrNoMemory;
        // Set before the bytes are written, so a file whose write fails is still named and
        // spoolRemove can delete it.
        path = name;
    } else {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return kErrNoMemory;
    }
    bool written = writeAll(fd, static_cast<const char *>(bytes), count);
    close(fd);
    return written ? 0 : kErrNoMemory;
}

bool spoolRead(const std::string &path, std::string &out)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.clear();
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fd);
    // read gives 0 at the end of the file and -1 on an error; after an error out holds the part
    // read so far.
    return n == 0;
}

void spoolRemove(std::string &path)
{
    if (!path.empty())
        unlink(path.c_str());
    path.clear();
}

}  // namespace odbc
