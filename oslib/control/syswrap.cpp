// Thin wrappers over file-descriptor calls, the local node name and the current directory.

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"

namespace {
constexpr int kDescriptorTableSize = 20; // what the pipe driver assumes when closing inherited ones
constexpr int kCwdLimit = 1026;
// One less than kCwdLimit, so a converted path copied back always fits the caller's buffer.
constexpr int kCwdConvertedSize = 1025;
} // namespace

extern "C" {

int tsn_open(const char *path, int flags, int mode) { return open(path, flags, mode); }
int tsn_close(int fd) { return close(fd); }
ssize_t tsn_read(int fd, void *buf, size_t size) { return read(fd, buf, size); }
off_t tsn_lseek(int fd, off_t offset, int whence) { return lseek(fd, offset, whence); }
// As with the wrappers above, short counts and interrupted calls reach the caller unretried.
ssize_t tsn_write(int fd, const void *buf, size_t length) { return write(fd, buf, length); }
int tsn_creat(const char *path, int mode) { return creat(path, static_cast<mode_t>(mode)); }
int _osftabsize(void) { return kDescriptorTableSize; }

int rhostname(char *buf, int n)
{
    if (n < 1)
        return -1;
    struct utsname name;
    if (uname(&name) != 0)
        return -1;
    // A long name is cut without an error: with n = 4, "alpha" becomes "alp" and the result is
    // still 0. With n = 1 the result is an empty string.
    size_t len = strnlen(name.nodename, static_cast<size_t>(n - 1));
    std::memcpy(buf, name.nodename, len);
    buf[len] = '\0';
    return 0;
}

int ggetcwd(char *buf)
{
    if (!getcwd(buf, kCwdLimit))
        return -1;
    gl_cv_desc *cv = CheckRirEnv()->settings->cv_fs_to_client;
    // Without a converter the path stays as getcwd wrote it.
    if (!cv)
        return 0;
    char converted[kCwdConvertedSize];
    int stopped = 0;
    int n = gcv_extbuf(cv, buf, nullptr, converted, kCwdConvertedSize, &stopped);
    // The terminator must lie within the n converted bytes, since only those are copied back. A
    // negative n is ruled out before the cast to size_t. On failure buf still holds the
    // unconverted path.
    if (n < 0 || stopped || n > kCwdConvertedSize || std::memchr(converted, '\0', static_cast<size_t>(n)) == nullptr)
        return -1;
    std::memcpy(buf, converted, static_cast<size_t>(n));
    return 0;
}

} // extern "C"
