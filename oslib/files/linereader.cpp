// linereader.cpp - the buffered text-file reader: lines and tokens of a file, tokens of a string.
//
// The buffer is filled with 0xFF before each read, so a byte 0xFF, whether read from the file or left
// over behind the bytes read, marks the end of the file; once reached the end is sticky.

#include <errno.h>
#include <fcntl.h>

#include <cstring>

#include "oslib/locale/charclass.h"
#include "oslib/files/linereader.h"
#include "oslib/control/ostcb.h"

namespace {

// Whether byte b is white space in the runtime's class table (0xFF never is: it ends a file).
bool isWhite(unsigned char b)
{
    // The table is indexed one above the byte value, so a blank (32) looks at entry 33. The
    // parameter is unsigned so that bytes from 0x80 up cannot give a negative index.
    return (_qzctype[static_cast<int>(b) + 1] & QZ_SPACE) != 0;
}

int poolOf(int flag)
{
    return flag == 1 ? 2 : 0;
}

// Skips white space; the first other byte, or -1 at the end.
int firstNonWhite(asf_fbuf *r)
{
    // Newlines are white space too, so this also runs across blank lines. The byte returned has
    // already been consumed, and callers must store it themselves.
    int c = asf_fgetc(r);
    while (c >= 0 && isWhite(static_cast<unsigned char>(c)))
        c = asf_fgetc(r);
    return c;
}

}  // namespace

extern "C" int asf_fgetc(asf_fbuf *r)
{
    if (r == nullptr || r->last == ASF_FBUF_EOF)
        return -1;
    // Position is -1 after an open or a rewind and equals the capacity when the buffer is used up;
    // both lead to a new load.
    if (r->position < 0 || r->position >= r->capacity) {
        if (asf_ldfbuf(r) != 0) {
            r->last = ASF_FBUF_EOF;
            return -1;
        }
    }
    // Where plain char is signed, 0xFF would come out as -1 and never match the end marker, hence
    // the conversion before the comparison.
    const auto b = static_cast<unsigned char>(r->buffer[r->position++]);
    r->last = b;
    return b == ASF_FBUF_EOF ? -1 : b;
}

extern "C" asf_fbuf *asf_opfbuf(const char *path, const char *mode, int pool)
{
    if (path == nullptr || mode == nullptr || std::strcmp(mode, "r") != 0)
        return nullptr;
    const int memclass = poolOf(pool);
    auto *r = static_cast<asf_fbuf *>(meAlloc(memclass, sizeof(asf_fbuf)));
    if (r == nullptr)
        return nullptr;
    r->buffer = static_cast<char *>(meAlloc(memclass, ASF_FBUF_CAPACITY));
    if (r->buffer == nullptr) {
        meFree(memclass, r);
        return nullptr;
    }
    r->fd = tsn_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (r->fd < 0) {
        meFree(memclass, r->buffer);
        meFree(memclass, r);
        return nullptr;
    }
    r->capacity = ASF_FBUF_CAPACITY;
    // Nothing is read at open; this value makes the first asf_fgetc load the buffer.
    r->position = -1;
    r->last = 0;
    // Keeps the mapped class, not the caller's flag, because asf_clfbuf must free with the same
    // class that was used to allocate.
    r->pool = memclass;
    return r;
}

extern "C" int asf_clfbuf(asf_fbuf *r)
{
    if (r == nullptr)
        return 0;
    const int result = r->fd >= 0 ? tsn_close(static_cast<int>(r->fd)) : 0;
    meFree(r->pool, r->buffer);
    meFree(r->pool, r);
    return result;
}

extern "C" int asf_ldfbuf(asf_fbuf *r)
{
    if (r == nullptr || r->buffer == nullptr || r->fd < 0)
        return -1;
    std::memset(r->buffer, ASF_FBUF_EOF, static_cast<size_t>(r->capacity));
    int total = 0;
    // A short read is followed by another until the buffer is full or the input ends. Stopping
    // after a short one would leave 0xFF bytes behind it, which asf_fgetc would take for the end
    // of the file.
    while (total < r->capacity) {
        const ssize_t n = tsn_read(static_cast<int>(r->fd), r->buffer + total,
                                   static_cast<size_t>(r->capacity - total));
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the load just as the end of the file does; bytes gathered before it
        // are still delivered.
        if (n <= 0)
            break;
        total += static_cast<int>(n);
    }
    r->position = 0;
    return total > 0 ? 0 : -1;
}

extern "C" int asf_rwfbuf(asf_fbuf *r)
{
    if (r == nullptr)
        return -1;
    // Drops the buffered bytes, and clearing last lifts the sticky end, without which asf_fgetc
    // would keep returning -1.
    r->position = -1;
    r->last = 0;
    return tsn_lseek(static_cast<int>(r->fd), 0, SEEK_SET) == -1 ? -1 : 0;
}

extern "C" int asf_fgetline(asf_fbuf *r, char *buf, int n)
{
    if (n < 0)
        n = 0;
    if (buf != nullptr)
        buf[0] = '\0';
    if (r == nullptr)
        return -1;
    int c = firstNonWhite(r);
    if (c < 0)
        return -1;
    int length = 0;
    // The newline is consumed but not stored; white space at the end of the line, including a
    // carriage return, is kept.
    for (; c >= 0 && c != '\n'; c = asf_fgetc(r)) {
        if (buf != nullptr && length < n)
            buf[length] = static_cast<char>(c);
        // Counts past the limit as well, so a result above n tells the caller that the line was
        // cut.
        ++length;
    }
    if (buf != nullptr)
        buf[length < n ? length : n] = '\0';
    return length;
}

extern "C" int asf_ftoken(asf_fbuf *r, char *buf, int n)
{
    // Here n is the whole buffer size, unlike in asf_fgetline and asf_stoken: with n 4,
    // "localhost" is stored as "loc" and 9 is returned.
    const int keep = n > 0 ? n - 1 : 0;
    if (buf != nullptr && n > 0)
        buf[0] = '\0';
    if (r == nullptr)
        return -1;
    int c = firstNonWhite(r);
    if (c < 0)
        return -1;
    int length = 0;
    // The white-space byte that ends the token is consumed and remains in r->last. If it was a
    // newline, the next read starts on the following line.
    for (; c >= 0 && !isWhite(static_cast<unsigned char>(c)); c = asf_fgetc(r)) {
        if (buf != nullptr && length < keep)
            buf[length] = static_cast<char>(c);
        ++length;
    }
    if (buf != nullptr && n > 0)
        buf[length < keep ? length : keep] = '\0';
    return length;
}

extern "C" int asf_stoken(const char **cursor, char *buf, int n)
{
    if (n < 0)
        n = 0;
    if (buf != nullptr)
        buf[0] = '\0';
    if (cursor == nullptr || *cursor == nullptr)
        return -1;
    const char *s = *cursor;
    // Stops at the NUL before asking the table, so the scan cannot leave the string.
    while (*s != '\0' && isWhite(static_cast<unsigned char>(*s)))
        ++s;
    if (*s == '\0') {
        *cursor = s;
        return -1;
    }
    int length = 0;
    // Unlike asf_ftoken, this leaves the delimiter unread: for " ab cd" the cursor ends on the
    // blank before "cd", which the next call skips.
    for (; *s != '\0' && !isWhite(static_cast<unsigned char>(*s)); ++s) {
        if (buf != nullptr && length < n)
            buf[length] = *s;
        ++length;
    }
    if (buf != nullptr)
        buf[length < n ? length : n] = '\0';
    *cursor = s;
    return length;
}
