// Private output files (traces, logs): what they hold may be secret, so a new file gets mode 0600 and
// no path is followed through a symbolic link, where another user could point it at a file of ours.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "oslib/control/ostcb.h"
#include "oslib/files/sigpipehold.h"

namespace {

// fd, when it is a regular file of this user with a single link: no other user planted it, nor a hard
// link to a file of ours. Else it is closed, and -1 with EEXIST.
int ownSingleFile(int fd)
{
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    return fd;
}

// An existing file is taken over only when it is such a file.
int takeOverOwnFile(const char *path)
{
    int fd = ownSingleFile(open(path, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd < 0)
        return -1;
    if (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0 || fcntl(fd, F_SETFL, O_WRONLY) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" int gopenprivate(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
        fd = takeOverOwnFile(path);
    return fd;
}

extern "C" int gappendprivate(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    return ownSingleFile(
        open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600));
}

extern "C" int gwriteoutput(int fd, const void *bytes, size_t n)
{
    tsn::oslib::SigpipeHold hold;
    auto *p = static_cast<const char *>(bytes);
    int error = 0;
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            error = done < 0 ? errno : EIO;
            break;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    if (error == EPIPE)
        hold.dropRaised();
    errno = error;
    return error == 0 ? 0 : -1;
}
