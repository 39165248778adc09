// cvwrap.cpp: the conversion services over the locale library's converter: into the caller's buffer, in
// place, into new memory, into a growing buffer, and lengths. A NULL descriptor copies. Failures are
// recorded with set_glserror and give -1; no service writes beyond the room it is given.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "errnums.h"
#include "genlib/locale/cvwrap.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "zodado/conversion/glcv.h"

namespace gen::cv {

// The byte count of a source: *len when given, else the text with its terminator, an all-zero unit of
// the source code set; -1 for bad arguments.
int sourceCount(const gl_cv_desc *cv, const char *src, const int *len)
{
    // A counted source must hold at least one byte, so *len of 0 is refused just like a null src.
    if (src == nullptr || (len != nullptr && *len < 1))
        return -1;
    return len != nullptr ? *len : gl_cv_terminated_len(cv, src);
}

// Worst-case output size: the source count times the converter's expansion factor, rounded up, so
// 3 bytes at a factor of 1.5 give 5. The source must already have passed sourceCount, because its
// -1 would be scaled here like a length. The cap of INT_MAX - 8 lets callers add 4 without
// overflowing an int.
int room(gl_cv_desc *cv, const char *src, const int *len)
{
    const double grown = std::ceil(static_cast<double>(sourceCount(cv, src, len)) * gl_iconv_expansion(cv));
    return grown >= INT_MAX - 8 ? INT_MAX - 8 : static_cast<int>(grown);
}

// Runs the converter on copies of the source pointer and length, so the caller's *len stays
// unchanged. Afterwards *left is the unused part of limit, from which callers work out the bytes
// written as limit minus *left. Gives 0 or the descriptor's error word.
int convert(gl_cv_desc *cv, const char *src, int *len, char *dst, int limit, int *left)
{
    char *in = const_cast<char *>(src);
    int inleft = len != nullptr ? *len : 0;
    char *out = dst;
    *left = limit;
    if (gl_cv_mconv(cv, nullptr, &in, len != nullptr ? &inleft : nullptr, &out, left, nullptr) == 0)
        return 0;
    return *_gl_ext_errno(cv);
}

int fail(int code)
{
    set_glserror(code);
    return -1;
}

} // namespace gen::cv

using namespace gen::cv;

extern "C" {

// Gives the number of bytes written by a conversion, but 0 after a plain copy with a null cv, so 0
// does not mean that nothing was stored.
int gcv_extbuf(gl_cv_desc *cv, const char *src, int *len, char *dst, int size, int *stopped)
{
    if (stopped != nullptr)
        *stopped = 0;
    const int count = sourceCount(cv, src, len);
    if (count < 0 || dst == nullptr || size < 1)
        return fail(errnum::kConversionArgument);
    if (cv == nullptr) {
        // With 10 source bytes and a size of 6, six bytes are copied and *stopped becomes 1; the
        // cut copy gets no terminator.
        const int copied = count < size ? count : size;
        std::memcpy(dst, src, static_cast<size_t>(copied));
        if (stopped != nullptr)
            *stopped = copied < count ? 1 : 0;
        return 0;
    }
    int left = 0;
    const int error = convert(cv, src, len, dst, size, &left);
    // Running out of room is not a failure here: the part that fitted stays in dst, its length is
    // returned and *stopped tells the caller.
    if (error == kLocaleNoRoom) {
        if (stopped != nullptr)
            *stopped = 1;
    } else if (error == kLocaleInvalid || error == kLocaleCut) {
        return fail(errnum::kInvalidCharacter);
    } else if (error != 0) {
        return fail(errnum::kConversionFailed);
    }
    return size - left;
}

int gcv_inplace(gl_cv_desc *cv, char *text, int *len, int size, int *stopped)
{
    if (stopped != nullptr)
        *stopped = 0;
    if (sourceCount(cv, text, len) < 0 || size < 1)
        return fail(errnum::kConversionArgument);
    if (cv == nullptr)
        return 0;
    // The output goes to scratch memory first, since text that grows while being converted over
    // itself would overwrite bytes not yet read.
    const int limit = room(cv, text, len) + 4;
    char *scratch = static_cast<char *>(std::malloc(static_cast<size_t>(limit)));
    if (scratch == nullptr)
        return fail(errnum::kLocaleNoMemory);
    // The smaller limit protects both buffers: with 19 bytes of scratch and a size of 12, at most
    // 12 bytes are produced and copied back. After an error text is left untouched.
    const int written = gcv_extbuf(cv, text, len, scratch, size < limit ? size : limit, stopped);
    if (written > 0)
        std::memcpy(text, scratch, static_cast<size_t>(written));
    std::free(scratch);
    return written;
}

// On success the caller owns *out and releases it with free. The result is the converted length,
// or 0 for a plain copy; on failure *out is not assigned.
int gcv_malloc(gl_cv_desc *cv, const char *src, int *len, char **out)
{
    const int count = sourceCount(cv, src, len);
    if (count < 0 || out == nullptr)
        return fail(errnum::kConversionArgument);
    const int limit = cv != nullptr ? room(cv, src, len) + 4 : count;
    char *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(limit) + (cv != nullptr ? 0 : 4)));
    if (buffer == nullptr)
        return fail(errnum::kLocaleNoMemory);
    if (cv == nullptr) {
        std::memcpy(buffer, src, static_cast<size_t>(count));
        *out = buffer;
        return 0;
    }
    int left = 0;
    if (convert(cv, src, len, buffer, limit, &left) != 0) {
        std::free(buffer);
        return fail(errnum::kInvalidCharacter);
    }
    *out = buffer;
    return limit - left;
}

// The buffer is kept between calls and only ever grows. src must not point into buf->data, which
// realloc may move before src is read.
int gcv_reuse(gl_cv_desc *cv, const char *src, int *len, gcv_buffer *buf)
{
    const int count = sourceCount(cv, src, len);
    if (count < 0 || buf == nullptr)
        return fail(errnum::kConversionArgument);
    const int needed = cv != nullptr ? room(cv, src, len) : count;
    if (buf->data == nullptr || buf->capacity < needed) {
        // The result is held apart from buf->data, so when realloc fails the old block is still
        // valid and still owned by buf.
        char *grown = static_cast<char *>(std::realloc(buf->data, static_cast<size_t>(needed) + 4));
        if (grown == nullptr)
            return fail(errnum::kLocaleNoMemory);
        buf->data = grown;
        buf->capacity = needed;
    }
    if (cv == nullptr) {
        std::memcpy(buf->data, src, static_cast<size_t>(count));
        return 0;
    }
    int left = 0;
    if (convert(cv, src, len, buf->data, needed, &left) != 0)
        return fail(errnum::kInvalidCharacter);
    return needed - left;
}

// An upper bound worked out from the length alone, without reading text; capped because casting a
// larger double to int is undefined.
int gcv_lenonly(gl_cv_desc *cv, int n)
{
    if (cv == nullptr)
        return n;
    const double grown = std::ceil(static_cast<double>(n) * gl_iconv_expansion(cv));
    return grown >= INT_MAX ? INT_MAX : static_cast<int>(grown);
}

int gcv_len(gl_cv_desc *cv, const char *text, int *len)
{
    set_glserror(0);
    if (cv == nullptr) {
        if (text != nullptr && len == nullptr)
            return static_cast<int>(std::strlen(text)) + 1;
        if (len != nullptr && *len >= 0)
            return *len;
        return fail(errnum::kConversionArgument);
    }
    if (sourceCount(cv, text, len) < 0)
        return fail(errnum::kConversionArgument);
    char *in = const_cast<char *>(text);
    int inleft = len != nullptr ? *len : 0;
    // No output buffer exists, so INT_MAX serves as the pretended room; if INT_MAX - 12 is left,
    // the converted length is 12.
    int left = INT_MAX;
    if (gl_mconvlen(cv, nullptr, &in, len != nullptr ? &inleft : nullptr, &left, nullptr) != 0) {
        const int error = *_gl_ext_errno(cv);
        return fail(error == kLocaleInvalid || error == kLocaleCut ? errnum::kInvalidCharacter : errnum::kConversionFailed);
    }
    return INT_MAX - left;
}

int gcvargs(gl_cv_desc *cv, int n, char **args)
{
    if (chkglsinit() != 0)
        return -1;
    if (cv == nullptr || args == nullptr)
        return 0;
    for (int i = 0; i < n && args[i] != nullptr; ++i) {
        char *converted = nullptr;
        if (gcv_malloc(cv, args[i], nullptr, &converted) < 1) {
            std::free(converted);
            return fail(errnum::kLocaleNoMemory);
        }
        // The replaced pointer is not freed here. If the entry at index 2 fails, entries 0 and 1
        // already point to their new copies.
        args[i] = converted;
    }
    return 0;
}

int is8bitstr(const char *text)
{
    // Read as unsigned bytes up to the terminator: 0x7F passes, 0x80 and above give 1, and null or
    // empty text gives 0.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p != nullptr && *p != 0; ++p) {
        if ((*p & 0x80) != 0)
            return 1;
    }
    return 0;
}

} // extern "C"
