// Stand-in for the code-set conversion services until the converter lands: every conversion a copy.

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "envtable.h"
#include "genlib/rirenv.h"

namespace {

// The byte count of a source: *len when given, else the text with its NUL; -1 for bad arguments.
int sourceCount(const char *src, const int *len)
{
    // A given length below 1 is refused, so a count that passes is at least 1; without a length,
    // an empty text still counts 1, for its NUL.
    if (!src || (len && *len < 1))
        return -1;
    return len ? *len : static_cast<int>(std::strlen(src)) + 1;
}

} // namespace

extern "C" {

// The caller owns the block left in *out and releases it with free. Without a descriptor the
// result is 0 even though the copy was made, so only a negative result means failure.
int gcv_malloc(gl_cv_desc *cv, const char *src, int *len, char **out)
{
    int count = sourceCount(src, len);
    if (count < 0)
        return -1;
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(count) + 4));
    if (!copy)
        return -1;
    std::memcpy(copy, src, static_cast<size_t>(count));
    *out = copy;
    return cv ? count : 0;
}

int gcv_reuse(gl_cv_desc *cv, const char *src, int *len, gcv_buffer *buf)
{
    int count = sourceCount(src, len);
    if (count < 0 || !buf)
        return -1;
    // The block only ever grows. capacity records the count without the 4 spare bytes, and a
    // failed realloc leaves the old block and capacity as they were.
    if (buf->capacity < count || !buf->data) {
        char *grown = static_cast<char *>(std::realloc(buf->data, static_cast<size_t>(count) + 4));
        if (!grown)
            return -1;
        buf->data = grown;
        buf->capacity = count;
    }
    std::memcpy(buf->data, src, static_cast<size_t>(count));
    return cv ? count : 0;
}

int gcv_extbuf(gl_cv_desc *cv, const char *src, int *len, char *dst, int size, int *stopped)
{
    int count = sourceCount(src, len);
    if (count < 0 || !dst || size < 1)
        return -1;
    // With 10 source bytes and size 4, 4 are copied and *stopped becomes 1; the cut copy gets no
    // NUL of its own.
    int written = count < size ? count : size;
    std::memcpy(dst, src, static_cast<size_t>(written));
    if (stopped)
        *stopped = written < count;
    return cv ? written : 0;
}

int gcv_inplace(gl_cv_desc *cv, char *text, int *len, int, int *stopped)
{
    int count = sourceCount(text, len);
    if (count < 0)
        return -1;
    if (stopped)
        *stopped = 0;
    return cv ? count : 0;
}

int gcv_len(gl_cv_desc *, const char *text, int *len) { return sourceCount(text, len); }

int gcv_lenonly(gl_cv_desc *, int n) { return n; }

int gcvaccess(const char *path, int mode) { return path && access(path, mode) == 0 ? 0 : -1; }

int gcvchdir(const char *path) { return path && chdir(path) == 0 ? 0 : -1; }

int is8bitstr(const char *text)
{
    // A null text fails the loop test at once and gives 0.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p) {
        if (*p & 0x80)
            return 1;
    }
    return 0;
}

} // extern "C"
