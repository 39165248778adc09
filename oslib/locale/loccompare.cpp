// Locale-aware comparisons and lengths of blank-padded strings, in the collation of a locale object or
// of the process (strcoll). Work space comes from the OS control block's scratch buffer.

#include <algorithm>
#include <cstring>

#include "errnums.h"
#include "oslib/locale/charclass.h"
#include "oslib/locale/localeenv.h"
#include "oslib/control/ostcb.h"
#include "oslib/storedforms/padstr.h"

namespace {

constexpr int kMaxCharBytes = 4;

inline int sign(int v) { return (v > 0) - (v < 0); }

int &localeError(gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

// The code of a locale error after a comparison.
int comparisonError(gl_locale_obj *loc)
{
    return localeError(loc) == GL_ERR_NOMEM ? errnum::kLocaleNoMemory : errnum::kBadCharacter;
}

// A blank that is not a control character extends a run of trailing blanks.
bool isTrailingBlankClass(int classBits) { return (classBits & GL_CLASS_BLANK) && !(classBits & GL_CLASS_CNTRL); }

// Whether the character at p (of a multibyte walk) is a trailing blank.
bool isTrailingBlankAt(gl_locale_obj *loc, const char *p)
{
    if (loc->sb_class)
        return isTrailingBlankClass(loc->sb_class[static_cast<unsigned char>(*p)]);
    return isTrailingBlankClass(_gl_im_ismctype(loc, p, GL_CLASS_BLANK | GL_CLASS_CNTRL));
}

// Whether a wide character is a trailing blank; a per-byte table knows no character above 255.
bool isTrailingBlankWide(gl_locale_obj *loc, gl_wchar wc)
{
    if (loc->sb_class) {
        if (wc > 255) {
            localeError(loc) = GL_ERR_INVALID_CHAR;
            return false;
        }
        return isTrailingBlankClass(loc->sb_class[wc]);
    }
    return isTrailingBlankClass(_gl_im_iswctype(loc, wc, GL_CLASS_BLANK | GL_CLASS_CNTRL));
}

// Copies two counted fields without their trailing 0x20 blanks into the scratch buffer as two
// NUL-terminated strings; NULL when the buffer cannot be had.
bool copyTrimmedPair(const char *a, int alen, const char *b, int blen, char **sa, char **sb)
{
    alen = std::max(alen, 0);
    blen = std::max(blen, 0);
    int half = std::max(alen, blen) + 1;
    char *scratch = allocnbspace(2 * half);
    if (!scratch)
        return false;
    int la = tsn_byleng(a, alen);
    int lb = tsn_byleng(b, blen);
    *sa = scratch;
    *sb = scratch + half;
    std::memcpy(*sa, a, static_cast<size_t>(la));
    (*sa)[la] = '\0';
    std::memcpy(*sb, b, static_cast<size_t>(lb));
    (*sb)[lb] = '\0';
    return true;
}

} // namespace

extern "C" {

int osglsbyleng(gl_locale_obj *loc, const char *text, int n)
{
    if (!loc || loc->single_byte)
        return tsn_byleng(text, n);
    int pos = 0;
    int runStart = -1;
    while (pos < n) {
        int len = gl_full_mblen(loc, text + pos, std::min(kMaxCharBytes, n - pos));
        if (len < 0)
            break; // an invalid character ends the walk
        if (len == 0)
            len = 1; // a NUL byte is a character of its own
        if (isTrailingBlankAt(loc, text + pos)) {
            if (runStart < 0)
                runStart = pos;
        } else {
            runStart = -1;
        }
        pos += len;
    }
    return runStart >= 0 ? runStart : std::min(pos, std::max(n, 0));
}

int mbstotruncwc(gl_locale_obj *loc, const char *text, int *len, gl_wchar *out)
{
    int pos = 0;
    int count = 0;
    int kept = 0; // characters up to the open run of blanks
    while (pos < *len) {
        gl_wchar wc = 0;
        int n = 1;
        if (loc->single_byte) {
            wc = static_cast<unsigned char>(text[pos]);
        } else {
            n = gl_full_mbtowc(loc, &wc, text + pos, std::min(kMaxCharBytes, *len - pos));
            if (n <= 0) {
                if (localeError(loc) == 0)
                    localeError(loc) = GL_ERR_INVALID_CHAR;
                return errnum::kBadCharacter;
            }
        }
        out[count++] = wc;
        if (!isTrailingBlankWide(loc, wc))
            kept = count;
        pos += n;
    }
    out[kept] = 0;
    *len = kept;
    return 0;
}

int mbsbycmpr(gl_locale_obj *loc, const char *a, int alen, const char *b, int blen, int *err)
{
    *err = 0;
    alen = std::max(alen, 0);
    blen = std::max(blen, 0);
    int half = std::max(alen, blen) + 1;
    auto *wa = reinterpret_cast<gl_wchar *>(allocnbspace(2 * half * static_cast<int>(sizeof(gl_wchar))));
    if (!wa) {
        *err = errnum::kNoScratch;
        return 0;
    }
    gl_wchar *wb = wa + half;
    int la = alen;
    int lb = blen;
    int r = mbstotruncwc(loc, a, &la, wa);
    if (r == 0)
        r = mbstotruncwc(loc, b, &lb, wb);
    if (r != 0) {
        *err = r;
        return 0;
    }
    if (la == 0 || lb == 0)
        return la == lb ? 0 : (la == 0 ? -1 : 1);
    // A locale may leave its collation tables to their first use; codepoint_coll is its own once they are read.
    gl_collation_load(loc);
    int order = loc->codepoint_coll ? gl_wcscmp(wa, wb) : gl_full_wcscoll(loc, wa, wb);
    if (localeError(loc) != 0) {
        *err = comparisonError(loc);
        return 0;
    }
    return sign(order);
}

int osglsbycmpr(gl_locale_obj *loc, const char *a, int alen, const char *b, int blen, int *err)
{
    *err = 0;
    if (!loc)
        return charcmp(a, alen, b, blen);
    localeError(loc) = 0;
    gl_collation_load(loc);
    if (loc->codepoint_coll)
        return charcmp(a, alen, b, blen);
    if (osglsbyleng(loc, a, alen) == 0 && osglsbyleng(loc, b, blen) == 0)
        return 0;
    // A field of no bytes counts as one that begins with a NUL.
    bool aNul = alen <= 0 || a[0] == '\0';
    bool bNul = blen <= 0 || b[0] == '\0';
    if (aNul && bNul)
        return ((alen == 0) == (blen == 0)) ? 0 : (alen == 0 ? 1 : -1);
    if (aNul)
        return -1;
    if (bNul)
        return 1;
    if (!loc->single_byte)
        return mbsbycmpr(loc, a, alen, b, blen, err);

    int la = tsn_byleng(a, alen);
    int lb = tsn_byleng(b, blen);
    if (la == 0 || lb == 0)
        return la == lb ? 0 : (la == 0 ? -1 : 1);
    char *sa = nullptr;
    char *sb = nullptr;
    if (!copyTrimmedPair(a, alen, b, blen, &sa, &sb)) {
        *err = errnum::kNoScratch;
        return 0;
    }
    int order = loc->mbscoll_fp(loc, sa, sb);
    if (localeError(loc) != 0) {
        *err = comparisonError(loc);
        return 0;
    }
    return sign(order);
}

int nlsbycmpr(const char *a, const char *b, int n, int *err)
{
    *err = 0;
    if (n <= 0)
        return 0;
    if (a[0] == '\0' || b[0] == '\0')
        return a[0] == b[0] ? 0 : (a[0] == '\0' ? -1 : 1);
    char *sa = nullptr;
    char *sb = nullptr;
    if (!copyTrimmedPair(a, n, b, n, &sa, &sb)) {
        *err = errnum::kNoScratch;
        return 0;
    }
    return sign(std::strcoll(sa, sb));
}

int _oncharcmp(const char *a, int alen, const char *b, int blen, int *err)
{
    *err = 0;
    char *sa = nullptr;
    char *sb = nullptr;
    if (!copyTrimmedPair(a, alen, b, blen, &sa, &sb)) {
        *err = errnum::kNoScratch;
        return 0;
    }
    return std::strcoll(sa, sb);
}

int CharInRange(gl_wchar c, gl_wchar low, gl_wchar high)
{
    gl_locale_obj *loc = CheckRirEnv()->locale;
    // Without its collation tables a locale's ranges are ranges of character values.
    if (!loc || gl_collation_load(loc) != 0 || loc->codepoint_coll)
        return low <= c && c <= high;
    const gl_wchar wc[2] = {c, 0};
    const gl_wchar wlow[2] = {low, 0};
    const gl_wchar whigh[2] = {high, 0};
    return gl_full_wcscoll(loc, wlow, wc) <= 0 && gl_full_wcscoll(loc, wc, whigh) <= 0;
}

} // extern "C"
