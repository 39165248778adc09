// mbwidth.cpp: display widths in columns. A printable character of the locale's "full_width" class
// takes two columns, every other printable character one; the terminator and the wide 0 take none.

#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glctype.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/multibyte/mbwalk.h"

using namespace gl::mb;

namespace {

// Computes how many columns a single character or a string takes, for wide and for multibyte text.
// Each entry point checks its arguments, then asks gl::glu::serving for a plug-in function for
// LC_CTYPE; where there is one, its result is returned as it is. Otherwise the width comes from
// class masks: a character must have the print bit, and the full_width bit makes it two columns.
// The single-character calls test for print before they turn to the plug-in, the string calls hand
// it the whole text. A failure is -1 with the reason in the locale's error word.
constexpr int kPrint = GL_CLASS_PRINT;

int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

// The mask of the class the locale defines as "full_width", 0 when it defines none.
int fullWidthMask(gl_locale_obj *loc) { return gl_ctype(loc, "full_width"); }

// Expects a mask already tested for print. A locale without the class passes fullWidth 0, which
// gives 1 for every mask.
int widthOfMask(int mask, int fullWidth) { return fullWidth != 0 && (mask & fullWidth) != 0 ? 2 : 1; }


// Width of one wide element: 0 for 0, -1 (error 7) when not printable.
int wideWidth(gl_locale_obj *loc, gl_wchar wc, int fullWidth)
{
    if (wc == 0)
        return 0;
    // In a single-byte locale a value above 255, such as 0x141, comes back as mask 0 with error 1;
    // the failure below then replaces that with error 7.
    const int mask = wideClassOf(loc, wc);
    if ((mask & kPrint) == 0)
        return fail(loc, GL_ERR_CHAR_CUT);
    return widthOfMask(mask, fullWidth);
}

// Width of the character at p and its length; -1 when it is invalid (error 1) or not printable (7).
int charWidth(gl_locale_obj *loc, const unsigned char *p, int fullWidth, int *length)
{
    const int mask = classAt(loc, p, -1, length);
    // Negative both when the step fails and when the tree keeps no element for a well-formed
    // character, so *length may be positive here; callers must not advance by it after -1.
    if (mask < 0)
        return fail(loc, GL_ERR_INVALID_CHAR);
    if ((mask & kPrint) == 0)
        return fail(loc, GL_ERR_CHAR_CUT);
    return widthOfMask(mask, fullWidth);
}

// Stops at end or at a wide 0, whichever comes first; end itself is not read, so an empty range
// gives 0. One element without a width discards the total.
int sumWide(gl_locale_obj *loc, const gl_wchar *ws, const gl_wchar *end)
{
    const int fullWidth = fullWidthMask(loc);
    int total = 0;
    for (const gl_wchar *w = ws; w < end && *w != 0; ++w) {
        const int width = wideWidth(loc, *w, fullWidth);
        if (width < 0)
            return -1;
        total += width;
    }
    return total;
}

} // namespace

extern "C" {

int gl_wcwidth(gl_locale_obj *loc, gl_wchar wc)
{
    if (wc == 0)
        return 0;
    if ((wideClassOf(loc, wc) & kPrint) == 0)
        return fail(loc, GL_ERR_CHAR_CUT);
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_uc32width) != nullptr)
        return gl::glu::call(loc, fn_glu_uc32width, wc);
    return wideWidth(loc, wc, fullWidthMask(loc));
}

int gl_mbwidth(gl_locale_obj *loc, const char *p)
{
    if (p == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (atTerminator(loc, bytes(p)))
        return 0;
    int length = 0;
    const int mask = classAt(loc, bytes(p), -1, &length);
    if (mask < 0)
        return fail(loc, GL_ERR_INVALID_CHAR);
    // A one-byte character that is not printable still takes one column here and leaves the error
    // word alone, whereas charWidth, and so gl_mbswidth, fails on it.
    if ((mask & kPrint) == 0)
        return length == 1 ? 1 : fail(loc, GL_ERR_CHAR_CUT);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbwidth))
        return gl::glu::call(loc, fn_glu_mbwidth, handle, p);
    return widthOfMask(mask, fullWidthMask(loc));
}

int gl_wcswidth(gl_locale_obj *loc, const gl_wchar *ws, int n)
{
    if (ws == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (n < 0)
        return fail(loc, 4);
    if (n == 0)
        return 0;
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_ucs32width) != nullptr)
        return gl::glu::call(loc, fn_glu_ucs32width, ws, n);
    return sumWide(loc, ws, ws + n);
}

int gl_wcspwidth(gl_locale_obj *loc, const gl_wchar *first, const gl_wchar *last)
{
    if (first == nullptr || last == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (last < first)
        return fail(loc, GL_ERR_NOT_AFTER_START);
    if (gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_ucs32pwidth) != nullptr)
        return gl::glu::call(loc, fn_glu_ucs32pwidth, first, last);
    return sumWide(loc, first, last);
}

// n counts characters, not bytes: with n 3 and three full-width characters of two bytes, p moves 6
// bytes and the result is 6.
int gl_mbswidth(gl_locale_obj *loc, const char *s, int n)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (n < 0)
        return fail(loc, 4);
    if (n == 0)
        return 0;
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbswidth))
        return gl::glu::call(loc, fn_glu_mbswidth, handle, s, n);
    const int fullWidth = fullWidthMask(loc);
    const unsigned char *p = bytes(s);
    int total = 0;
    for (int i = 0; i < n && !atTerminator(loc, p); ++i) {
        int length = 0;
        const int width = charWidth(loc, p, fullWidth, &length);
        if (width < 0)
            return -1;
        total += width;
        p += length;
    }
    return total;
}

int gl_mbspwidth(gl_locale_obj *loc, const char *s, const char *end)
{
    if (s == nullptr || end == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (end < s)
        return fail(loc, GL_ERR_NOT_AFTER_START);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbspwidth))
        return gl::glu::call(loc, fn_glu_mbspwidth, handle, s, end);
    int &error = *_gl_ext_errno(loc);
    error = 0;
    const int fullWidth = fullWidthMask(loc);
    int total = 0;
    // end is compared only with the start of a character, and classAt gets no limit: with end at s
    // + 1, a two-byte character at s is read and counted whole.
    for (const unsigned char *p = bytes(s); p < bytes(end) && !atTerminator(loc, p);) {
        int length = 0;
        const int mask = classAt(loc, p, -1, &length);
        if (mask < 0) {
            error = GL_ERR_INVALID_CHAR;
            return -1;
        }
        if ((mask & kPrint) == 0) {
            // An error set since the reset above is kept; 7 is stored only while the word is still
            // 0.
            if (error == 0)
                error = GL_ERR_CHAR_CUT;
            return -1;
        }
        total += widthOfMask(mask, fullWidth);
        p += length;
    }
    return total;
}

} // extern "C"
