// mbnav.cpp: moving through multibyte text: the terminator, the next and the previous character, the
// offset inside a character, and lengths without trailing blanks.

#include "zodado/services/extfunc.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/multibyte/mbwalk.h"

using namespace gl::mb;

namespace {

// Steps through multibyte text one character at a time, because a byte inside a character can only
// be placed by walking from a known character start. The stepping functions check for NULL first,
// then let a plug-in serving LC_CTYPE answer, and otherwise take a one-byte shortcut or walk the
// locale's byte tree. Failures return -1 or NULL with the reason in the locale's error word. The
// lengths of byte strings without trailing blanks share one walk, which varies only in its limit
// and its unit.
constexpr int kSpace = GL_CLASS_SPACE;
constexpr int kControl = GL_CLASS_CNTRL;
constexpr int kBlank = GL_CLASS_BLANK;

int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

char *failAt(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return nullptr;
}

// Keeps a character that ran out of bytes apart from one that no further bytes could make valid.
int errorOfStep(int outcome) { return outcome == kCut ? GL_ERR_CHAR_CUT : GL_ERR_INVALID_CHAR; }


// One pass over the characters of s: the count (or bytes) up to and including the last character that
// is not a trailing blank. limit < 0: up to the terminator; else limit bytes, a NUL character inside
// them counting as an ordinary character of minLength bytes.
int nonTrailing(gl_locale_obj *loc, const char *s, int limit, bool countBytes)
{
    const unsigned char *p = bytes(s);
    int result = 0;
    int run = 0;
    for (int at = 0;;) {
        if (limit < 0 ? atTerminator(loc, p + at) : at >= limit)
            return result;
        int n = 0;
        // On failure n carries the outcome code instead of a length, which is why errorOfStep is
        // given n.
        const int mask = classAt(loc, p + at, limit < 0 ? -1 : limit - at, &n);
        if (mask < 0)
            return fail(loc, errorOfStep(n));
        const int size = countBytes ? n : 1;
        // Blanks wait in run and are added only when a later non-blank shows they were not
        // trailing. Counting characters of "a b" plus two blanks, result goes 1, then 3 at the b,
        // and the last run of 2 is dropped, giving 3.
        if ((mask & kBlank) != 0 && (mask & kControl) == 0) {
            run += size;
        } else {
            result += run + size;
            run = 0;
        }
        at += n;
    }
}

} // namespace

extern "C" {

// Writes as many zero bytes as the code set's shortest character has, so p needs room for that
// many, not just one.
int gl_mbsterm(gl_locale_obj *loc, char *p)
{
    const int n = gl_mb_loc_min(loc);
    for (int i = 0; i < n; ++i)
        p[i] = '\0';
    return n;
}

int gl_ismbsterm(gl_locale_obj *loc, const char *p)
{
    const int n = gl_mb_loc_min(loc);
    return n > 0 && allZero(bytes(p), n) ? n : 0;
}

char *gl_full_mbsnext(gl_locale_obj *loc, const char *p)
{
    if (p == nullptr)
        return failAt(loc, GL_ERR_NULL_ARG);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbsnext))
        return gl::glu::call(loc, fn_glu_mbsnext, handle, p, -1);
    // A single-byte locale advances without looking at the byte, so testing for the terminator is
    // up to the caller.
    if (singleByte(loc))
        return const_cast<char *>(p + 1);
    const int n = step(loc->ctype_multi, bytes(p), -1);
    // With no byte limit a character cannot be reported as cut, so each failure here is an invalid
    // character.
    if (n < 0)
        return failAt(loc, GL_ERR_INVALID_CHAR);
    return const_cast<char *>(p + n);
}

char *_tsn_gl_full_mbsnext(gl_locale_obj *loc, const char *p, int n)
{
    if (p == nullptr)
        return failAt(loc, GL_ERR_NULL_ARG);
    // The plug-in is asked before n is checked, so it also receives a zero or negative n.
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbsnext))
        return gl::glu::call(loc, fn_glu_mbsnext, handle, p, n);
    if (n <= 0)
        return failAt(loc, GL_ERR_CHAR_CUT);
    if (singleByte(loc))
        return const_cast<char *>(p + 1);
    const int length = step(loc->ctype_multi, bytes(p), n);
    if (length < 0)
        return failAt(loc, errorOfStep(length));
    return const_cast<char *>(p + length);
}

char *gl_full_mbsprev(gl_locale_obj *loc, const char *start, const char *pos)
{
    if (start == nullptr || pos == nullptr)
        return failAt(loc, GL_ERR_NULL_ARG);
    if (pos <= start)
        return failAt(loc, GL_ERR_NOT_AFTER_START);
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbsprev))
        return gl::glu::call(loc, fn_glu_mbsprev, handle, start, pos);
    if (singleByte(loc))
        return const_cast<char *>(pos - 1);
    const gl_multi_table *tree = loc->ctype_multi;
    // The tree kind is chosen once, outside the loop, so each step runs code already fixed for
    // that kind.
    return byKindOf(tree, [&](auto kind) {
        const char *last = start;
        // Walks forward from start and remembers where the latest character began. With lengths 1,
        // 2, 1 and pos at start + 3, p goes 0, 1, 3 and start + 1 is returned. Each step may use
        // only the bytes before pos, so a pos inside a character fails rather than being rounded.
        for (const char *p = start; p < pos;) {
            const int n = stepThrough<decltype(kind)::value>(tree, bytes(p), static_cast<int>(pos - p), nullptr);
            if (n < 0)
                return failAt(loc, errorOfStep(n));
            last = p;
            p += n;
        }
        return const_cast<char *>(last);
    });
}

int gl_full_charoffset(gl_locale_obj *loc, const char *start, const char *pos, int *length)
{
    // Cleared before the checks so that a failure leaves 0 here.
    if (length != nullptr)
        *length = 0;
    if (start == nullptr || pos == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (pos < start)
        return fail(loc, GL_ERR_CHAR_CUT);
    const char *p = start;
    for (;;) {
        // A position beyond the terminator lies outside the string: never walk past it.
        if (atTerminator(loc, bytes(p)) && pos - p >= minLength(loc))
            return fail(loc, GL_ERR_CHAR_CUT);
        // Measured as the plug-in measures it where it serves LC_CTYPE (error 1 set by the measure).
        const int n = _tsn_gl_full_mblen(loc, p, 4);
        if (n < 0)
            return -1;
        // The first character ending beyond pos contains it. For a 3-byte character at start + 1
        // and pos at start + 2, the offset is 1 and the length 3.
        if (p + n > pos) {
            if (length != nullptr)
                *length = n;
            return static_cast<int>(pos - p);
        }
        p += n;
    }
}

int _tsn_gl_wcsntslen(gl_locale_obj *loc, const gl_wchar *ws, int n)
{
    if (ws == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (n < -1)
        return fail(loc, 9);
    int result = 0;
    int run = 0;
    // With n of -1 the zero element ends the text; otherwise exactly n elements are read and a
    // zero among them is classified like the rest.
    for (int i = 0; n < 0 ? ws[i] != 0 : i < n; ++i) {
        const int mask = wideClassOf(loc, ws[i]);
        if ((mask & kSpace) != 0 && (mask & kControl) == 0) {
            ++run;
        } else {
            result += run + 1;
            run = 0;
        }
    }
    return result;
}

int gl_wcsntslen(gl_locale_obj *loc, const gl_wchar *ws) { return _tsn_gl_wcsntslen(loc, ws, -1); }

int gl_mbsntslen(gl_locale_obj *loc, const char *s)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    return nonTrailing(loc, s, -1, false);
}

int _tsn_gl_mbsntslen(gl_locale_obj *loc, const char *s, int n)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (n < -1)
        return fail(loc, 9);
    return nonTrailing(loc, s, n, false);
}

int gl_mbsntsbytes(gl_locale_obj *loc, const char *s)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    // The bounded form below does not ask the plug-in and goes straight to the shared walk.
    if (void *handle = gl::glu::serving(loc, GL_LC_CTYPE, &fn_glu_mbsntsbytes))
        return gl::glu::call(loc, fn_glu_mbsntsbytes, handle, s, -1);
    return nonTrailing(loc, s, -1, true);
}

int _tsn_gl_mbsntsbytes(gl_locale_obj *loc, const char *s, int n)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (n < -1)
        return fail(loc, 9);
    return nonTrailing(loc, s, n, true);
}

} // extern "C"
