// mbchar.cpp: conversions between multibyte and wide characters over a locale object's LC_CTYPE byte
// tree, as the locale-file reader needs them for the wide copies of a locale's strings. A wide character
// is the character's bytes packed big-endian.

#include <cstring>

#include "zodado/codetable.h"
#include "zodado/extfunc.h"
#include "zodado/locobj_internal.h"

namespace {

// The shortest character length in bytes, which is also the width of the terminator. Without a
// tree, or with a value outside 1 to 4, it is 1, so no caller sees a width of zero.
int minLength(const gl_locale_obj *loc)
{
    const int n = loc->ctype_multi != nullptr ? _gl_multi_min_length(loc->ctype_multi) : 1;
    return n < 1 || n > 4 ? 1 : n;
}

bool atTerminator(const gl_locale_obj *loc, const unsigned char *p)
{
    // With a minimum of 2, the bytes 00 41 are a character and 00 00 ends the text. The loop stops
    // at the first nonzero byte and reads no further.
    for (int i = 0; i < minLength(loc); ++i) {
        if (p[i] != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

int _gl_im_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count)
{
    if (loc == nullptr || src == nullptr || loc->ctype_multi == nullptr) {
        *_gl_ext_errno(loc) = 1;
        return -1;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(src);
    int n = 0;
    while (!atTerminator(loc, p)) {
        const int length = _gl_retrieve_text_multi_nv(p, loc->ctype_multi, loc);
        if (length == 0)
            return -1;
        gl_wchar wc = 0;
        // The bytes 81 40 become 0x8140.
        for (int i = 0; i < length; ++i)
            wc = (wc << 8) | p[i];
        // Counting goes on past the room in dst, so the result is the full length: five characters
        // with count 3 store two and a zero, and return 5.
        if (dst != nullptr && n < count - 1)
            dst[n] = wc;
        ++n;
        p += length;
    }
    if (dst != nullptr && count > 0)
        dst[n < count - 1 ? n : count - 1] = 0;
    return n;
}

int _gl_im_mbslen(gl_locale_obj *loc, const char *s) { return _gl_im_mbstowcs(loc, nullptr, s, 0); }

int gl_full_wctomb(gl_locale_obj *loc, char *out, gl_wchar wc)
{
    if (loc == nullptr || loc->ctype_multi == nullptr ||
        _gl_retrieve_wchar_multi_nl(loc, wc, loc->ctype_multi) == nullptr) {
        *_gl_ext_errno(loc) = 1;
        return -1;
    }
    const int significant = wc < 0x100 ? 1 : wc < 0x10000 ? 2 : wc < 0x1000000 ? 3 : 4;
    // Padding with leading zero bytes up to the minimum: 0x41 in a two-byte code set is written as
    // 00 41.
    const int n = minLength(loc) > significant ? minLength(loc) : significant;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(wc >> (8 * (n - 1 - i)));
    return n;
}

int gl_wclen(gl_locale_obj *loc, gl_wchar wc)
{
    // A single-byte locale answers 1 without looking wc up, so a value outside its tables gets 1
    // too, not -1.
    if (loc != nullptr && loc->single_byte)
        return 1;
    char scratch[4];
    return gl_full_wctomb(loc, scratch, wc);
}

} // extern "C"
