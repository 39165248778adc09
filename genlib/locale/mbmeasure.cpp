// mbmeasure.cpp: measures of multibyte text in a locale: display-width runs, character counts, whole
// characters within a byte count, one character copied, and the length of a wide text without its
// trailing blanks.

#include <climits>
#include <cstring>

#include "errnums.h"
#include "genlib/locale/cvwrap.h"
#include "genlib/locale/rirenv.h"
#include "zodado/multibyte/glmb.h"

namespace {

constexpr int kInvalid = 1;

// The byte length of the character at p within limit bytes: 0 for the NUL, -1 invalid, -2 cut short.
int characterLength(gl_locale_obj *loc, const char *p, int limit)
{
    int *error = _gl_ext_errno(loc);
    *error = 0;
    const int n = gl_full_mblen(loc, p, limit);
    if (n >= 0)
        return n;
    return *error == kInvalid ? -1 : -2;
}

gl_locale_obj *currentLocale()
{
    chkglsinit();
    return CheckRirEnv()->locale;
}

} // namespace

extern "C" {

int dbcslswdw(const char *text, int width, gl_locale_obj *loc)
{
    if (text == nullptr || width < 1)
        return 0;
    int used = 0;
    int bytes = 0;
    for (const char *p = text;;) {
        const int n = characterLength(loc, p, INT_MAX);
        if (n <= 0)
            break;
        const int w = gl_mbwidth(loc, p);
        if (w < 1 || used + w > width)
            break;
        used += w;
        bytes += n;
        p += n;
    }
    return bytes;
}

int wbyleng(const gl_wchar *wide, int n)
{
    int length = 0;
    int kept = 0;
    for (int i = 0; wide != nullptr && i < n && wide[i] != 0; ++i) {
        ++length;
        if (wide[i] != ' ')
            kept = length;
    }
    return kept;
}

gl_wchar mbcharcopy(gl_locale_obj *loc, const char *src, char *dst, int *len)
{
    const int n = characterLength(loc, src, INT_MAX);
    if (len != nullptr)
        *len = n < 0 ? -1 : n;
    const auto first = static_cast<unsigned char>(src[0]);
    if (n <= 1) {
        dst[0] = src[0];
        return first;
    }
    std::memcpy(dst, src, static_cast<size_t>(n));
    gl_wchar wc = 0;
    return gl_full_mbtowc(loc, &wc, src, n) > 0 ? wc : first;
}

int glsmbsnlen(gl_locale_obj *loc, const char *text, int n)
{
    int count = 0;
    for (int at = 0; text != nullptr && at < n;) {
        const int length = characterLength(loc, text + at, n - at);
        if (length == -1)
            return -1;
        if (length <= 0)
            break;
        ++count;
        at += length;
    }
    return count;
}

int glsmbsnbytelen(void *, const char *text, int n)
{
    gl_locale_obj *loc = currentLocale();
    int at = 0;
    while (text != nullptr && at < n) {
        const int length = characterLength(loc, text + at, n - at);
        if (length <= 0)
            break;
        at += length;
    }
    return at;
}

} // extern "C"
