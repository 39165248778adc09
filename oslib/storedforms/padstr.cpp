// String and byte-range helpers: the st family (NUL-terminated strings) and the by family (counted
// ranges), with the source first and the destination second, and the comparisons of blank-padded fields.

#include "oslib/storedforms/padstr.h"

#include <cstring>

#include "oslib/locale/charclass.h"
#include "oslib/locale/localeenv.h"

namespace {

constexpr unsigned char kBlank = ' ';

inline const unsigned char *ubytes(const void *p) { return static_cast<const unsigned char *>(p); }

// strcmp promises just the sign of its result, so stcmpr reduces it to -1, 0 or 1 here.
inline int sign(int v) { return (v > 0) - (v < 0); }

// Ends a word of cmprstr.
inline bool isWordEnd(char c) { return c == '\0' || c == ' '; }

} // namespace

extern "C" {

char *stcopy(const char *src, char *dst) { return std::strcpy(dst, src); }

char *stcat(const char *src, char *dst) { return std::strcat(dst, src); }

int stleng(const char *s) { return static_cast<int>(std::strlen(s)); }

int stnleng(const char *s, int n)
{
    // Without this test a negative n would turn into a huge size_t and lift the limit on the scan.
    if (n <= 0)
        return 0;
    return static_cast<int>(strnlen(s, static_cast<size_t>(n)));
}

char *stchr(const char *s, int c)
{
    const char wanted = static_cast<char>(c);
    // strchr would return the address of the terminator for a NUL. Just the low byte of c counts,
    // so 256 is refused as well.
    if (wanted == '\0')
        return nullptr;
    return const_cast<char *>(std::strchr(s, wanted));
}

int stcmpr(const char *a, const char *b) { return sign(std::strcmp(a, b)); }

int stcmpri(const char *a, const char *b)
{
    const unsigned char *pa = ubytes(a);
    const unsigned char *pb = ubytes(b);
    for (;; ++pa, ++pb) {
        unsigned char ca = _qz2lowmap[*pa];
        unsigned char cb = _qz2lowmap[*pb];
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Reached with equal mapped bytes, so one test for zero covers both strings.
        if (ca == '\0')
            return 0;
    }
}

int cmprstr(const char *a, const char *b, int n)
{
    if (!a && !b)
        return 0;
    if (!a || !b)
        return -1;
    for (int i = 0; i < n; ++i, ++a, ++b) {
        // Word ends are tested before the bytes are compared, so "ab cd" equals "ab", while "ab"
        // and "abc" differ. If n characters match before a word ends, the result is 0: "abcd"
        // equals "abce" for n = 3.
        if (isWordEnd(*a) || isWordEnd(*b))
            return isWordEnd(*a) && isWordEnd(*b) ? 0 : -1;
        if (*a != *b)
            return -1;
    }
    return 0;
}

int charcmp(const char *a, int alen, const char *b, int blen)
{
    int common = alen < blen ? alen : blen;
    int r = bycmpr(a, b, common);
    if (r != 0 || alen == blen)
        return r;
    // The shorter field counts as blank-padded: the first non-blank byte of the longer one decides.
    const unsigned char *tail = ubytes(alen > blen ? a : b) + common;
    int tailLen = (alen > blen ? alen : blen) - common;
    for (int i = 0; i < tailLen; ++i) {
        if (tail[i] == kBlank)
            continue;
        // Blanks were skipped above, so this byte is truly above or below the padding. With "ab"
        // against "ab" plus a tab, 0x09 is below 0x20, the longer field is smaller and the result
        // is 1.
        int longerIsGreater = tail[i] >= kBlank ? 1 : -1;
        return alen > blen ? longerIsGreater : -longerIsGreater;
    }
    return 0;
}

int bycmpr(const void *a, const void *b, int n)
{
    const unsigned char *pa = ubytes(a);
    const unsigned char *pb = ubytes(b);
    for (int i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

void bycopy(const void *src, void *dst, int n)
{
    // The guard keeps a negative count from becoming a huge size_t.
    if (n > 0)
        std::memmove(dst, src, static_cast<size_t>(n));
}

void bylcopy(const void *src, void *dst, int n) { bycopy(src, dst, n); }

void byfill(void *dst, int n, int c)
{
    if (n > 0)
        std::memset(dst, c, static_cast<size_t>(n));
}

int tsn_byleng(const char *s, int n)
{
    const unsigned char *p = ubytes(s);
    // Scans from the right, so inner blanks stay: "a b" followed by two blanks has length 3, and
    // an all-blank field has length 0.
    while (n > 0 && p[n - 1] == kBlank)
        --n;
    return n > 0 ? n : 0;
}

int byleng(const char *s, int n) { return osglsbyleng(CheckRirEnv()->locale, s, n); }

char *_sttrmrt(char *s, int n)
{
    if (n < 0)
        n = stleng(s);
    int m = tsn_byleng(s, n);
    // The NUL replaces a trailing blank and nothing is written beyond the n bytes. A field without
    // trailing blanks therefore gets no NUL, which matters if it was not terminated before.
    if (m < n)
        s[m] = '\0';
    return s;
}

int _gIsRangeFilled(const void *buf, int n, int c)
{
    const signed char *p = static_cast<const signed char *>(buf);
    for (int i = 0; i < n; ++i) {
        // Bytes are compared as signed values, so a range of 0xFF bytes matches c = -1 and not c =
        // 255.
        if (p[i] != c)
            return 0;
    }
    return 1;
}

} // extern "C"
