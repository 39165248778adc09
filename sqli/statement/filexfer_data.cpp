// Server-driven file transfer: reading the open client file to the server in chunks, and writing the
// server's data items into it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include "errnums.h"
#include "int8.h"
#include "sqli/statement/filexfer_internal.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"

namespace {

// The largest buffer a read allocates, whatever buffer size the server asks for; the chunks are then
// smaller than the server's buffer, which it reads by their lengths.
constexpr uint32_t kReadBufferCap = 64 * 1024;
constexpr size_t kWriteBuffer = 32000;
constexpr int64_t kNarrowMax = INT32_MAX;

void put_wide(int64_t value, currpipe *pipe)
{
    tsn_int8_t wide{};
    int8cvtsnm_off_t(value, &wide);
    _iputint8(&wide, pipe);
}

// Bytes from the file's position to its end, leaving the position where it was: -1 with errno set.
int64_t bytes_left(int fd)
{
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || ::lseek(fd, here, SEEK_SET) < 0)
        return -1;
    return end > here ? end - here : 0;
}

// Reads up to n bytes: the count (0 at the end of the file), or -1 with errno set.
ssize_t read_some(int fd, unsigned char *buffer, size_t n)
{
    ssize_t got;
    do {
        got = ::read(fd, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Writes all n bytes: 0, or the system error number.
int write_all(int fd, const unsigned char *bytes, size_t n)
{
    while (n > 0) {
        ssize_t put = ::write(fd, bytes, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : EIO;
        bytes += put;
        n -= static_cast<size_t>(put);
    }
    return 0;
}

}  // namespace

namespace sqfx {

void read_file(const Request &request)
{
    currpipe *pipe = request.pipe;
    const uint32_t buffer_size = request.wide_file ? static_cast<uint32_t>(_igetlong(pipe)) : _igetunsigned(pipe);
    int64_t wanted = 0;
    int wanted_error = 0;
    if (request.wide_read) {
        tsn_int8_t wide{};
        _igetint8(&wide, pipe);
        wanted_error = int8totsnm_off_t(&wide, &wanted);
    } else {
        // An unsigned count; all bits set asks for the rest of the file.
        const uint32_t narrow = static_cast<uint32_t>(_igetlong(pipe));
        wanted = narrow == UINT32_MAX ? -1 : static_cast<int64_t>(narrow);
    }
    if (_igetint(pipe) != SQLI_EOT || buffer_size == 0) {
        put_error(request, errnum::kUnexpectedReply);
        return;
    }
    const int fd = request.block->transfer.fd;
    if (fd < 0) {
        put_error(request, kNoFileOpen);
        return;
    }
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(std::min(buffer_size, kReadBufferCap));
    } catch (const std::bad_alloc &) {
        put_error(request, errnum::kNoMemory);
        return;
    }
    _iputint(SQLI_FILEREAD, pipe);
    if (wanted_error != 0) {
        put_error(request, errnum::kInt8Range);
        return;
    }
    if (wanted < -1) {
        put_error(request, errnum::kUnexpectedReply);
        return;
    }
    const int64_t left = bytes_left(fd);
    if (left < 0) {
        put_error(request, errno);
        return;
    }
    const int64_t total = wanted == -1 || wanted > left ? left : wanted;
    if (!request.wide_read && total > kNarrowMax) {
        put_error(request, errnum::kIntegerRange);
        return;
    }
    if (request.wide_read)
        put_wide(total, pipe);
    else
        _iputlong(static_cast<int32_t>(total), pipe);
    for (int64_t sent = 0; sent < total;) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buffer.size()), total - sent));
        ssize_t got = read_some(fd, buffer.data(), piece);
        if (got <= 0) {
            // The file ended (or failed) before the total announced: the server is told, not left short.
            put_error(request, got < 0 ? errno : EIO);
            return;
        }
        _iputint(SQLI_FILEREAD, pipe);
        if (request.wide_file)
            _iputlong(static_cast<int32_t>(got), pipe);
        else
            _iputunsigned(static_cast<unsigned>(got), pipe);
        _iputpbuf(buffer.data(), static_cast<int32_t>(got), pipe);
        sent += got;
    }
}

void write_file(const Request &request)
{
    currpipe *pipe = request.pipe;
    const int fd = request.block->transfer.fd;
    int32_t failure = fd < 0 ? kNoFileOpen : 0;
    std::vector<unsigned char> buffer;
    int32_t code = _igetint(pipe);
    for (; code == SQLI_FILEWRITE; code = _igetint(pipe)) {
        const int32_t length = _igetint(pipe);
        if (length < 0) {
            // Its bytes cannot be found: the transfer ends here.
            put_error(request, errnum::kUnexpectedReply);
            return;
        }
        if (length == 0)
            continue;
        if (failure != 0) {
            _igoblchars(length, pipe);
            continue;
        }
        try {
            if (buffer.size() < static_cast<size_t>(length))
                buffer.resize(std::max(kWriteBuffer, static_cast<size_t>(length)));
        } catch (const std::bad_alloc &) {
            failure = errnum::kNoMemory;
            _igoblchars(length, pipe);
            continue;
        }
        _igetpbuf(buffer.data(), length, pipe);
        failure = write_all(fd, buffer.data(), static_cast<size_t>(length));
    }
    if (code == SQLI_ERR) {
        const int32_t status = static_cast<int32_t>(_igetunsigned(pipe));
        if (status != 0 && failure == 0)
            failure = static_cast<int16_t>(status);
    }
    if (failure != 0) {
        put_error(request, failure);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        put_error(request, errno);
        return;
    }
    _iputint(SQLI_FILEWRITE, pipe);
    if (request.wide_file) {
        put_wide(st.st_size, pipe);
    } else if (st.st_size > kNarrowMax) {
        put_error(request, errnum::kIntegerRange);
    } else {
        _iputlong(static_cast<int32_t>(st.st_size), pipe);
    }
}

}  // namespace sqfx
