// mbchar.cpp: multibyte characters and strings against the locale's LC_CTYPE byte tree: measuring one
// character, converting characters and strings to and from wide characters, and string lengths.

#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/multibyte/mblead.h"
#include "zodado/multibyte/mbwalk.h"

using namespace gl::mb;

namespace {

// The length of text from which a count steps by the tree's lead classes (mblead.h): making them, when
// the thread keeps none for the tree, costs about as much as stepping through ten thousand bytes of text
// (they are kept for the calls after).
constexpr int kCountByLeadsFrom = 16384;

int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

// One character at p within limit bytes (limit >= 1): its length, or -1 with error 1 or 7. In a
// single-byte locale every byte is a character.
int measure(gl_locale_obj *loc, const unsigned char *p, int limit, gl_wchar *wc)
{
    if (singleByte(loc)) {
        if (wc != nullptr)
            *wc = *p;
        return 1;
    }
    const int n = step(loc->ctype_multi, p, limit, wc);
    if (n == kInvalid)
        return fail(loc, GL_ERR_INVALID_CHAR);
    if (n == kCut)
        return fail(loc, GL_ERR_CHAR_CUT);
    return n;
}

// The characters of len bytes as the plug-in measures them, when it serves LC_CTYPE: a NUL character
// counts the terminator's bytes, as the byte tree's measure does; -1 (error 1) at an invalid one.
int pluginCount(gl_locale_obj *loc, const char *s, int len)
{
    int count = 0;
    for (int at = 0; at < len; ++count) {
        const int n = gl_full_mblen(loc, s + at, len - at < 4 ? len - at : 4);
        if (n < 0) {
            *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return -1;
        }
        at += n == 0 ? minLength(loc) : n;
    }
    return count;
}

// Bytes the value wc takes in the code set: the larger of the shortest character and its significant bytes.
int wideBytes(const gl_locale_obj *loc, gl_wchar wc)
{
    const int least = minLength(loc);
    int n = wc <= 0xFF ? 1 : wc <= 0xFFFF ? 2 : wc <= 0xFFFFFF ? 3 : 4;
    return n < least ? least : n;
}

// Writes wc as n bytes, most significant first, after checking them against the tree.
int putWide(gl_locale_obj *loc, char *out, gl_wchar wc, int n)
{
    unsigned char bytes[4] = {};
    for (int i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(wc >> (8 * (n - 1 - i)));
    if (singleByte(loc) ? n != 1 : step(loc->ctype_multi, bytes, n) != n)
        return fail(loc, GL_ERR_INVALID_CHAR);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(bytes[i]);
    return n;
}

// The plug-in's conversion of wide strings when it serves LC_CTYPE; false when it does not.
bool pluginToBytes(gl_locale_obj *loc, char *dst, const gl_wchar *src, int srclen, int size, int *result)
{
    void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_ucs32tombs);
    if (handle == nullptr)
        return false;
    *result = gl::glu::call(loc, fn_glu_ucs32tombs, handle, dst, size, src, srclen);
    return true;
}

} // namespace

extern "C" {

int gl_full_mblen(gl_locale_obj *loc, const char *p, int limit)
{
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mblen))
        return p == nullptr ? 0 : gl::glu::call(loc, fn_glu_mblen, handle, p, limit);
    const int n = _tsn_gl_full_mblen(loc, p, limit);
    return n > 0 && allZero(bytes(p), n) ? 0 : n;
}

int _tsn_gl_full_mblen(gl_locale_obj *loc, const char *p, int limit)
{
    if (p == nullptr)
        return 0;
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mblen))
        return gl::glu::call(loc, fn_glu_mblen, handle, p, limit);
    if (limit < 1)
        return fail(loc, GL_ERR_CHAR_CUT);
    return measure(loc, bytes(p), limit, nullptr);
}

int _tsn_gl_full_mbtowc(gl_locale_obj *loc, gl_wchar *wc, const char *p, int limit)
{
    if (p == nullptr)
        return 0;
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbtouc32))
        return gl::glu::call(loc, fn_glu_mbtouc32, handle, wc, p, limit);
    if (limit == -1) {
        const int total = gl_mbsbytes(loc, p);
        if (total == 0)
            return -1;
        limit = total - minLength(loc);
    }
    if (limit < 1)
        return fail(loc, GL_ERR_CHAR_CUT);
    gl_wchar value = 0;
    const int n = measure(loc, bytes(p), limit, &value);
    if (n < 0)
        return -1;
    if (wc != nullptr)
        *wc = value;
    return value == 0 ? 0 : n;
}

int gl_full_mbtowc(gl_locale_obj *loc, gl_wchar *wc, const char *p, int limit)
{
    if (p == nullptr)
        return 0;
    if (limit < 1)
        return fail(loc, GL_ERR_CHAR_CUT);
    return _tsn_gl_full_mbtowc(loc, wc, p, limit);
}

int gl_full_wctomb(gl_locale_obj *loc, char *out, gl_wchar wc)
{
    if (out == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_uc32tomb))
        return gl::glu::call(loc, fn_glu_uc32tomb, handle, out, wc);
    return putWide(loc, out, wc, wideBytes(loc, wc));
}

int gl_wclen(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc != nullptr && loc->single_byte)
        return 1;
    char scratch[4];
    return gl_full_wctomb(loc, scratch, wc);
}

int _tsn_gl_is_mbfstowcfs(gl_locale_obj *, gl_wchar *dst, const char *src, int srclen, int count)
{
    if (dst == nullptr || src == nullptr || count < 1)
        return 0;
    const unsigned char *p = bytes(src);
    if (srclen == -1) {
        for (int i = 0; i < count; ++i) {
            dst[i] = p[i];
            if (p[i] == 0)
                return i;
        }
        return count;
    }
    const int n = srclen < count ? srclen : count;
    for (int i = 0; i < n; ++i)
        dst[i] = p[i];
    return n < 0 ? 0 : n;
}

int _gl_is_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count)
{
    return _tsn_gl_is_mbfstowcfs(loc, dst, src, -1, count);
}

int _tsn_gl_im_mbfstowcfs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int srclen, int count)
{
    if (src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (srclen < -1)
        return fail(loc, 9);
    if (dst == nullptr || count < 1)
        return 0;
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbstoucs32))
        return gl::glu::call(loc, fn_glu_mbstoucs32, handle, dst, count, src, srclen);
    const unsigned char *p = bytes(src);
    int stored = 0;
    int at = 0;
    while (stored < count) {
        if (srclen >= 0 && at >= srclen)
            break;
        gl_wchar wc = 0;
        const int n = measure(loc, p + at, srclen < 0 ? -1 : srclen - at, &wc);
        if (n < 0) {
            if (*_gl_ext_errno(loc) == GL_ERR_CHAR_CUT)
                *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
            return -1;
        }
        dst[stored] = wc;
        if (srclen < 0 && wc == 0)
            return stored;
        ++stored;
        at += n;
    }
    return stored;
}

int _gl_im_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count)
{
    return _tsn_gl_im_mbfstowcfs(loc, dst, src, -1, count);
}

int _tsn_gl_is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int srclen, int size)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (int result = 0; pluginToBytes(loc, dst, src, srclen, size, &result))
        return result;
    int written = 0;
    for (int i = 0; srclen < 0 || i < srclen; ++i) {
        if (srclen < 0 && src[i] == 0) {
            if (written < size)
                dst[written] = '\0';
            return written;
        }
        if (written >= size)
            return written;
        if (src[i] > 0xFF)
            return fail(loc, GL_ERR_INVALID_CHAR);
        dst[written++] = static_cast<char>(src[i]);
    }
    return written;
}

int _gl_is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size)
{
    return _tsn_gl_is_wcstombs(loc, dst, src, -1, size);
}

int is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size)
{
    return _tsn_gl_is_wcstombs(loc, dst, src, -1, size);
}

int _tsn_gl_full_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int srclen, int size)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (int result = 0; pluginToBytes(loc, dst, src, srclen, size, &result))
        return result;
    const bool single = singleByte(loc);
    int written = 0;
    for (int i = 0; srclen < 0 || i < srclen; ++i) {
        const gl_wchar wc = src[i];
        const int n = wideBytes(loc, wc); // what the character would take, even where one byte is written
        if (written + n > size)
            return written;
        if (single) {
            dst[written] = static_cast<char>(wc);
        } else if (putWide(loc, dst + written, wc, n) < 0) {
            return -1;
        }
        if (srclen < 0 && wc == 0)
            return written;
        written += single ? 1 : n;
    }
    return written;
}

int gl_full_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size)
{
    return _tsn_gl_full_wcstombs(loc, dst, src, -1, size);
}

int gl_wcslen(const gl_wchar *ws)
{
    int n = 0;
    while (ws != nullptr && ws[n] != 0)
        ++n;
    return n;
}

int gl_wcsbytes(const gl_wchar *ws) { return 4 * (gl_wcslen(ws) + 1); }

int _gl_im_mbslen(gl_locale_obj *loc, const char *s)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    int count = 0;
    for (const char *p = s;; ++count) {
        const int n = gl_full_mblen(loc, p, 4);
        if (n < 0)
            return -1;
        if (n == 0)
            return count;
        p += n;
    }
}

int _tsn_gl_im_mbfslen(gl_locale_obj *loc, const char *s, int len)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (len == -1) {
        const int total = gl_mbsbytes(loc, s);
        if (total == 0)
            return -1;
        len = total - minLength(loc);
    }
    if (len < 0)
        return fail(loc, 9);
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mblen) != nullptr)
        return pluginCount(loc, s, len);
    if (singleByte(loc))
        return len;
    const gl_multi_table *tree = loc->ctype_multi;
    const unsigned char *p = bytes(s);
    int count = 0;
    int at = 0;
    // Where a whole character of the longest length fits, the step by the tree's lead classes gives what
    // the step with the room left gives; a text this long pays for making them, should the thread have
    // none for the tree yet.
    if (len >= kCountByLeadsFrom) {
        const LeadTable &leads = leadTable(tree);
        for (; at <= len - 4; ++count) {
            gl_wchar value = 0;
            const int n = stepByLead(leads, tree, p + at, &value);
            if (n < 0) {
                *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
                return -1;
            }
            at += n;
        }
    }
    // The rest with the room left, the kind of the tree's nodes asked once, not at each character.
    const auto countIn = [&](auto kind) {
        for (; at < len; ++count) {
            const int room = len - at < 4 ? len - at : 4;
            const int n = stepThrough<decltype(kind)::value>(tree, p + at, room, nullptr);
            if (n < 0) {
                *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
                return -1;
            }
            at += n;
        }
        return count;
    };
    return byKindOf(tree, countIn);
}

int gl_mbsbytes(gl_locale_obj *loc, const char *s)
{
    if (s == nullptr)
        return 0;
    const unsigned char *p = bytes(s);
    const int least = minLength(loc);
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mblen) != nullptr) {
        int total = 0;
        for (int n; (n = gl_full_mblen(loc, s + total, 4)) != 0; total += n)
            if (n < 0)
                return 0;
        return total + least;
    }
    if (singleByte(loc)) {
        int n = 0;
        while (p[n] != 0)
            ++n;
        return n + least;
    }
    const gl_multi_table *tree = loc->ctype_multi;
    return byKindOf(tree, [&](auto kind) {
        int total = 0;
        for (;;) {
            const int n = stepThrough<decltype(kind)::value>(tree, p + total, -1, nullptr);
            if (n < 0) {
                *_gl_ext_errno(loc) = GL_ERR_INVALID_CHAR;
                return 0;
            }
            if (allZero(p + total, n))
                return total + least;
            total += n;
        }
    });
}

} // extern "C"
