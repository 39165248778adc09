// mbstream.cpp: reading and writing multibyte characters and lines, through caller-supplied byte
// functions or through the library's replaceable stream services, one byte per call.

#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/multibyte/mbwalk.h"

using namespace gl::mb;

namespace {

// Moves characters between memory and a byte source or sink. Reading one character pulls bytes
// until the tree walk finds it complete; writing one measures it first and then sends its bytes.
// The FILE functions reuse both by passing small adapters with the stream as the opaque argument,
// and the readers then restate end-of-input errors in terms of the stream. A plug-in serving
// LC_CTYPE can take over the reading of single characters. The line readers succeed only once a
// newline and a terminator have been stored.
constexpr int kErrStream = 13;
constexpr int kErrEnd = 16;
constexpr int kErrReader = 17;
constexpr int kErrCut = GL_ERR_CHAR_CUT;

int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

int readStreamByte(void *stream) { return _gl_ext_fgetc(static_cast<FILE *>(stream)); }

int writeStreamByte(int byte, void *stream)
{
    const char c = static_cast<char>(byte);
    // Turns the item count into the 0 or -1 that writeBytes tests for.
    return _gl_ext_fwrite(&c, 1, 1, static_cast<FILE *>(stream)) == 1 ? 0 : -1;
}

// Reads one character byte by byte, walking the tree: its length, or -1 with error 16 (nothing read),
// 7 (the reader ended inside the character) or 1 (invalid; the offending byte is stored too).
int readChar(gl_locale_obj *loc, unsigned char *out, gl_byte_reader reader, void *arg, int *length, gl_wchar *wc)
{
    *length = 0;
    gl_wchar value = 0;
    // A null node marks a single-byte locale, where the first byte completes the character and the
    // tree is not touched.
    const gl_multi_node *node = singleByte(loc) ? nullptr : &loc->ctype_multi->root;
    for (int i = 0; i < 4; ++i) {
        const int byte = reader(arg);
        if (byte < 0)
            return fail(loc, i == 0 ? kErrEnd : kErrCut);
        out[i] = static_cast<unsigned char>(byte);
        *length = i + 1;
        // The wide value is the character's bytes with the first one highest: 0x81 then 0x40 gives
        // 0x8140.
        value = (value << 8) | out[i];
        const int flag = node == nullptr ? GL_MULTI_COMPLETE : flagOf(node, out[i]);
        if (flag == GL_MULTI_COMPLETE) {
            if (wc != nullptr)
                *wc = value;
            return i + 1;
        }
        // A byte that asks for more is still invalid when it is the fourth or the node has no
        // children to descend to. The bytes taken so far stay consumed, as nothing is pushed back
        // to the reader.
        if (flag != GL_MULTI_MORE || i == 3 || node->children == nullptr || node->child_index == nullptr)
            break;
        node = gl::multi::childOf(node, out[i]);
    }
    return fail(loc, GL_ERR_INVALID_CHAR);
}

// The error of a failed stream read: end of file, a stream error, or the reader's own.
void mapStreamError(gl_locale_obj *loc, FILE *stream, bool started)
{
    int &error = *_gl_ext_errno(loc);
    // Only errors 7 and 16 mean the reader returned no byte, so any other error already in the
    // word is kept.
    if (error != GL_ERR_CHAR_CUT && error != kErrEnd)
        return;
    // End of file is tested before the stream error, so it wins when both are set. Error 17 is
    // left for a reader that stopped with neither.
    if (_gl_ext_feof(stream))
        error = started ? kErrCut : kErrEnd;
    else
        error = _gl_ext_ferror(stream) ? kErrStream : kErrReader;
}

// Writes n bytes through writer; -1 with error 13 and the bytes written in *count on failure.
int writeBytes(gl_locale_obj *loc, const unsigned char *p, int n, gl_byte_writer writer, void *arg, int *count)
{
    for (int i = 0; i < n; ++i) {
        // Only -1 counts as failure; other negative results from the writer pass as success.
        if (writer(p[i], arg) == -1) {
            if (count != nullptr)
                *count = i;
            return fail(loc, kErrStream);
        }
    }
    if (count != nullptr)
        *count = n;
    return 0;
}

// Writes one character. gl_putmb form (exact false): a negative limit is the longest character and the
// NUL character goes out as the terminator. Exact form: the character is measured as it stands and
// written as its own bytes; in a single-byte locale a NULL character writes nothing.
int putChar(gl_locale_obj *loc, const char *ch, int limit, gl_byte_writer writer, void *arg, int *count, bool exact)
{
    if (count != nullptr)
        *count = 0;
    const bool single = singleByte(loc);
    if (ch == nullptr)
        return exact && single ? 0 : -1;
    // Only the gl_putmb form gives a negative limit a meaning; in the exact form it falls through
    // to the check below and fails as a cut character.
    if (!exact && limit < 0)
        limit = gl_mb_loc_max(loc);
    if (limit < 1)
        return fail(loc, kErrCut);
    const unsigned char *p = bytes(ch);
    int n = 0;
    // Zero marks the NUL character, which skips the normal write and goes out as a terminator
    // below. The exact form keeps a NUL byte as a one-byte character.
    if (single)
        n = exact || *p != 0 ? 1 : 0;
    else
        n = exact ? _tsn_gl_full_mblen(loc, ch, limit) : gl_full_mblen(loc, ch, limit);
    if (n < 0)
        return -1;
    if (n > 0)
        return writeBytes(loc, p, n, writer, arg, count);
    static const unsigned char zeros[4] = {};
    const int rc = writeBytes(loc, zeros, minLength(loc), writer, arg, count);
    // A terminator that was only partly written is reported as nothing written, unlike an ordinary
    // character, whose count shows how many bytes were accepted.
    if (rc != 0 && count != nullptr)
        *count = 0;
    return rc;
}

} // namespace

extern "C" {

int gl_getmb(gl_locale_obj *loc, char *out, gl_byte_reader reader, void *arg, int *length)
{
    int stored = 0;
    if (out == nullptr || reader == nullptr) {
        if (length != nullptr)
            *length = 0;
        return fail(loc, GL_ERR_NULL_ARG);
    }
    // The plug-in gets the caller's own length pointer, which may be NULL; the local count serves
    // only the tree walk.
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_getmb))
        return gl::glu::call(loc, fn_glu_getmb, handle, out, reader, arg, length);
    const int n = readChar(loc, reinterpret_cast<unsigned char *>(out), reader, arg, &stored, nullptr);
    if (length != nullptr)
        *length = stored;
    return n < 0 ? -1 : 0;
}

int gl_putmb(gl_locale_obj *loc, const char *ch, int limit, gl_byte_writer writer, void *arg, int *count)
{
    return putChar(loc, ch, limit, writer, arg, count, false);
}

int _tsn_gl_putmb(gl_locale_obj *loc, const char *ch, int limit, gl_byte_writer writer, void *arg, int *count)
{
    return putChar(loc, ch, limit, writer, arg, count, true);
}

// Returns the character's length, taken from the count because gl_getmb itself returns just 0 or
// -1. As up to four bytes may be stored, out needs room for four. An invalid character keeps the
// error gl_getmb set when the stream shows neither end nor error.
int gl_full_fgetmb(gl_locale_obj *loc, char *out, FILE *stream)
{
    if (out == nullptr || stream == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    int length = 0;
    if (gl_getmb(loc, out, readStreamByte, stream, &length) == 0)
        return length;
    // The end of the file is reported as such even when it cuts a character.
    if (_gl_ext_feof(stream))
        *_gl_ext_errno(loc) = kErrEnd;
    else if (_gl_ext_ferror(stream))
        *_gl_ext_errno(loc) = kErrStream;
    return -1;
}

gl_wchar gl_full_fgetwc(gl_locale_obj *loc, FILE *stream)
{
    constexpr gl_wchar kFailed = static_cast<gl_wchar>(-1);
    if (stream == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return kFailed;
    }
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_fgetuc32))
        return gl::glu::call(loc, fn_glu_fgetuc32, handle, stream);
    unsigned char scratch[4];
    int length = 0;
    gl_wchar wc = 0;
    // length tells whether any byte arrived before the failure, so a file ending inside a
    // character gives error 7 here, where gl_full_fgetmb gives 16.
    if (readChar(loc, scratch, readStreamByte, stream, &length, &wc) < 0) {
        if (*_gl_ext_errno(loc) != GL_ERR_INVALID_CHAR)
            mapStreamError(loc, stream, length > 0);
        return kFailed;
    }
    return wc;
}

// Reads one line, with size in bytes covering the newline and the terminator too. If the file ends
// before a newline the result is NULL, and whatever was already stored in out has no terminator.
char *gl_fgetmbs(gl_locale_obj *loc, char *out, int size, FILE *stream)
{
    if (out == nullptr || stream == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return nullptr;
    }
    const int least = gl_mb_loc_min(loc);
    int used = 0;
    for (;;) {
        unsigned char ch[4];
        int n = 0;
        if (singleByte(loc)) {
            const int byte = _gl_ext_fgetc(stream);
            if (byte < 0) {
                fail(loc, _gl_ext_ferror(stream) && !_gl_ext_feof(stream) ? kErrStream : kErrEnd);
                return nullptr;
            }
            ch[0] = static_cast<unsigned char>(byte);
            n = 1;
        } else {
            n = gl_full_fgetmb(loc, reinterpret_cast<char *>(ch), stream);
            if (n < 0)
                return nullptr;
        }
        // A newline is as wide as the shortest character, with zero bytes before the '\n'. Where
        // that width is 2 it is 00 0A, and a lone 0A byte inside another character does not end
        // the line.
        const bool newline = n == least && ch[n - 1] == '\n' && allZero(ch, n - 1);
        // Checked before any byte is copied, so a character is stored whole or not at all. The one
        // that did not fit has already been taken from the stream.
        if (used + n > size) {
            fail(loc, GL_ERR_OUTPUT_FULL);
            return nullptr;
        }
        for (int i = 0; i < n; ++i)
            out[used++] = static_cast<char>(ch[i]);
        if (newline) {
            // In a single-byte locale "ab" and a newline need size 4; with size 3 the newline is
            // stored but the call still fails for lack of a terminator.
            if (used + least > size) {
                fail(loc, GL_ERR_OUTPUT_FULL);
                return nullptr;
            }
            for (int i = 0; i < least; ++i)
                out[used++] = '\0';
            return out;
        }
    }
}

// The wide counterpart of gl_fgetmbs: size counts elements, not bytes, and the newline and the
// closing zero take one each.
gl_wchar *gl_fgetwcs(gl_locale_obj *loc, gl_wchar *out, int size, FILE *stream)
{
    if (out == nullptr || stream == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return nullptr;
    }
    for (int used = 0;;) {
        gl_wchar wc = 0;
        if (singleByte(loc)) {
            const int byte = _gl_ext_fgetc(stream);
            if (byte < 0) {
                fail(loc, _gl_ext_ferror(stream) && !_gl_ext_feof(stream) ? kErrStream : kErrEnd);
                return nullptr;
            }
            wc = static_cast<gl_wchar>(byte);
        } else {
            wc = gl_full_fgetwc(loc, stream);
            if (wc == static_cast<gl_wchar>(-1))
                return nullptr;
        }
        if (used + 1 > size) {
            fail(loc, GL_ERR_OUTPUT_FULL);
            return nullptr;
        }
        out[used++] = wc;
        // Comparing the value is enough at any character width, since leading zero bytes vanish in
        // it: 00 0A reads as 10.
        if (wc == '\n') {
            if (used + 1 > size) {
                fail(loc, GL_ERR_OUTPUT_FULL);
                return nullptr;
            }
            out[used] = 0;
            return out;
        }
    }
}

const char *gl_fputmb(gl_locale_obj *loc, const char *ch, FILE *stream)
{
    if (stream == nullptr) {
        fail(loc, GL_ERR_NULL_ARG);
        return nullptr;
    }
    int count = 0;
    // Goes through the gl_putmb form, so a NUL character is written as the code set's full
    // terminator.
    return gl_putmb(loc, ch, 4, writeStreamByte, stream, &count) == 0 ? ch : nullptr;
}

gl_wchar gl_fputwc(gl_locale_obj *loc, gl_wchar wc, FILE *stream)
{
    constexpr gl_wchar kFailed = static_cast<gl_wchar>(-1);
    char scratch[4] = {};
    if (singleByte(loc)) {
        // Only the low byte of wc is written in a single-byte locale, yet on success the caller
        // gets the full wc back.
        scratch[0] = static_cast<char>(wc);
    } else if (gl_full_wctomb(loc, scratch, wc) < 0) {
        fail(loc, GL_ERR_INVALID_CHAR);
        return kFailed;
    }
    return gl_fputmb(loc, scratch, stream) != nullptr ? wc : kFailed;
}

int gl_fputmbs(gl_locale_obj *loc, const char *s, FILE *stream)
{
    if (s == nullptr || stream == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    // The whole string is measured before anything is written, so one that cannot be measured
    // leaves the stream untouched.
    const int total = gl_mbsbytes(loc, s);
    if (total == 0)
        return -1;
    // The measure includes the terminator, which is not written. "ab" in a single-byte locale
    // measures 3 and sends 2 bytes; an empty string sends none and succeeds.
    const int n = total - gl_mb_loc_min(loc);
    if (n > 0 && _gl_ext_fwrite(s, 1, n, stream) != n)
        return fail(loc, kErrStream);
    return 0;
}

int gl_fputwcs(gl_locale_obj *loc, const gl_wchar *ws, FILE *stream)
{
    if (ws == nullptr || stream == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    // Characters go out one by one, so those before a failing one are already in the stream when
    // -1 is returned. The closing zero is not written.
    for (; *ws != 0; ++ws) {
        if (gl_fputwc(loc, *ws, stream) == static_cast<gl_wchar>(-1))
            return -1;
    }
    return 0;
}

} // extern "C"
