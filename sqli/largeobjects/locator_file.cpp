// The plain file operations that move BYTE and TEXT values from and into files named by the program
// (file host variables), and that the locator and blob code share.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "errnums.h"
#include "locator.h"
#include "sqli/largeobjects/locator_internal.h"
#include "sqli/outcomes/sqlitcb.h"

extern "C" {

int _sqfilopen(const char *name, int for_reading)
{
    std::string path;
    if (sqloc::file_name(name, 0, path) != 0) {
        _iqseterr(errnum::kBadFileName);
        return -1;
    }
    int fd = for_reading != 0 ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC)
                              : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        _iqseterr(errnum::kFileOpen);
        return -1;
    }
    return fd;
}

int _sqfilclose(int fd)
{
    if (fd < 0 || ::close(fd) != 0) {
        _iqseterr(errnum::kFileClose);
        return -1;
    }
    return 0;
}

int _sqfilread(int fd, char *buffer, int32_t size, int32_t *count)
{
    *count = 0;
    if (size <= 0)
        return 0;
    ssize_t n;
    do {
        n = ::read(fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        _iqseterr(errnum::kFileRead);
        return -1;
    }
    *count = static_cast<int32_t>(n);
    return 0;
}

int _sqfilwrite(int fd, const char *buffer, int32_t length)
{
    if (length <= 0)
        return 0;
    ssize_t n;
    do {
        n = ::write(fd, buffer, static_cast<size_t>(length));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        _iqseterr(errnum::kFileWrite);
        return -1;
    }
    return 0;
}

}  // extern "C"
