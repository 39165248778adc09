// wcstring.cpp: wide-character strings with explicit lengths (-1: up to the 0 element) and their
// terminated wrappers.

#include <algorithm>

#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"

namespace {

// Copies, joins and searches wide strings through worker functions that take a length for each
// string, either a count or -1 for one ended by a 0 element. The wrappers at the end call these
// workers with -1 throughout. Arguments are checked before a string is read, and a refusal stores
// its error through fail or none and returns -1 or null. A search that finds nothing also returns
// null but stores 0, so the stored error is what tells a miss from a bad call.
constexpr int kErrLength = 9;
constexpr int kErrMixed = 56;

int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

gl_wchar *none(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return nullptr;
}

// Two lengths of the wide forms: exactly one -1 mixes the forms (56); other negatives are errors (9).
int checkTwo(int a, int b)
{
    // The mix is tested first, so -1 with -3 gives 56, while -2 with -3 gives 9.
    if ((a == -1) != (b == -1))
        return kErrMixed;
    if (a < -1 || b < -1)
        return kErrLength;
    return 0;
}

// Only -1 is measured; any other value comes back as it is, so callers refuse lengths below -1
// before they ask.
int lengthOf(const gl_wchar *s, int len) { return len == -1 ? gl_wcslen(s) : len; }

// An empty set holds nothing, so span returns 0 for it when wanted is true and the whole length
// when wanted is false.
bool inSet(gl_wchar wc, const gl_wchar *set, int setlen) { return std::find(set, set + setlen, wc) != set + setlen; }

// Leading elements of s that are (wanted true) or are not in set.
int span(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen, bool wanted)
{
    if (s == nullptr || set == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (const int error = checkTwo(slen, setlen))
        return fail(loc, error);
    const int n = lengthOf(s, slen);
    const int m = lengthOf(set, setlen);
    // For s = "aab" and set = "a" the count is 2 when wanted is true and 0 when it is false. A
    // count equal to n means that no element stopped the run.
    int i = 0;
    while (i < n && inSet(s[i], set, m) == wanted)
        ++i;
    return i;
}

} // namespace

extern "C" {

int _tsn_gl_wcscat(gl_locale_obj *loc, gl_wchar *dst, int dstlen, const gl_wchar *src, int srclen)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (const int error = checkTwo(dstlen, srclen))
        return fail(loc, error);
    const int at = lengthOf(dst, dstlen);
    const int n = lengthOf(src, srclen);
    // Nothing is written for an empty source; in the terminated form dst already ends at this
    // place.
    if (n == 0)
        return at;
    // The caller provides room for at + n elements, and one more in the terminated form. No
    // capacity is passed in, so none can be checked.
    std::copy(src, src + n, dst + at);
    if (srclen == -1)
        dst[at + n] = 0;
    return at + n;
}

int _tsn_gl_wcscpy(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src, int srclen)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (srclen < -1)
        return fail(loc, kErrLength);
    const int n = lengthOf(src, srclen);
    std::copy(src, src + n, dst);
    // Only the terminated form ends the result; the counted form writes exactly n elements and
    // leaves the next one alone.
    if (srclen == -1)
        dst[n] = 0;
    return n;
}

int _tsn_gl_wcsncpy(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src, int srclen, int n)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (srclen < -1)
        return fail(loc, kErrLength);
    if (srclen == -1) {
        // The terminated form always fills n elements: "ab" with n = 5 gives a, b, 0, 0, 0 and
        // returns 2. With "abc" and n = 2 it writes a and b, adds no 0 and returns 2. When n is
        // zero or negative neither loop runs.
        int copied = 0;
        while (copied < n && src[copied] != 0) {
            dst[copied] = src[copied];
            ++copied;
        }
        for (int i = copied; i < n; ++i)
            dst[i] = 0;
        return copied;
    }
    // The counted form does not pad: srclen = 3 with n = 5 copies 3 elements and leaves the other
    // two of dst unchanged.
    const int copied = n <= 0 ? 0 : std::min(srclen, n);
    std::copy(src, src + copied, dst);
    return copied;
}

int _tsn_gl_wcsncat(gl_locale_obj *loc, gl_wchar *dst, int dstlen, const gl_wchar *src, int srclen, int n)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (const int error = checkTwo(dstlen, srclen))
        return fail(loc, error);
    const int at = lengthOf(dst, dstlen);
    int count = 0;
    if (n >= 1) {
        // In the counted form both numbers limit the copy and a 0 element is copied like any
        // other; in the terminated form n is the limit and a 0 element stops the count early.
        const int limit = srclen == -1 ? n : std::min(srclen, n);
        while (count < limit && (srclen != -1 || src[count] != 0))
            ++count;
    }
    if (count == 0)
        return at;
    std::copy(src, src + count, dst + at);
    // Unlike the terminated form of _tsn_gl_wcsncpy, this one adds the 0 even when n cut the
    // source short, so dst needs at + count + 1 elements.
    if (srclen == -1)
        dst[at + count] = 0;
    return at + count;
}

gl_wchar *_tsn_gl_wcschr(gl_locale_obj *loc, const gl_wchar *s, int slen, gl_wchar wc)
{
    if (s == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (slen < -1)
        return none(loc, kErrLength);
    const int n = lengthOf(s, slen);
    for (int i = 0; i < n; ++i) {
        if (s[i] == wc)
            return const_cast<gl_wchar *>(s + i);
    }
    // The loop stops before the terminator, so a search for 0 is answered here with its address.
    // In the counted form a 0 is found only among the counted elements.
    if (slen == -1 && wc == 0)
        return const_cast<gl_wchar *>(s + n);
    return none(loc, 0);
}

gl_wchar *_tsn_gl_wcsrchr(gl_locale_obj *loc, const gl_wchar *s, int slen, gl_wchar wc)
{
    if (s == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (slen < -1)
        return none(loc, kErrLength);
    const int n = lengthOf(s, slen);
    *_gl_ext_errno(loc) = 0;
    // The last 0 of a terminated string is its terminator, so no scan is needed.
    if (slen == -1 && wc == 0)
        return const_cast<gl_wchar *>(s + n);
    // The test lowers i before the body uses it: n = 3 visits 2, 1, 0, and n = 0 visits nothing.
    for (int i = n; i-- > 0;) {
        if (s[i] == wc)
            return const_cast<gl_wchar *>(s + i);
    }
    return nullptr;
}

int _tsn_gl_wcsspn(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen)
{
    return span(loc, s, slen, set, setlen, true);
}

int _tsn_gl_wcscspn(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen)
{
    return span(loc, s, slen, set, setlen, false);
}

gl_wchar *_tsn_gl_wcswcs(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *sub, int sublen)
{
    if (s == nullptr || sub == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (const int error = checkTwo(slen, sublen))
        return none(loc, error);
    const int n = lengthOf(s, slen);
    const int m = lengthOf(sub, sublen);
    // An empty sub is found at the start of s, even when s is empty too.
    if (m == 0)
        return const_cast<gl_wchar *>(s);
    // Written as a sum so that only full-length places are tried: n = 5 and m = 3 give starts 0 to
    // 2, and m > n gives none.
    for (int i = 0; i + m <= n; ++i) {
        if (std::equal(sub, sub + m, s + i))
            return const_cast<gl_wchar *>(s + i);
    }
    return none(loc, 0);
}

gl_wchar *_tsn_gl_wcspbrk(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen)
{
    // The complement span stops at the first element that is in set. A negative result has its
    // error stored by span already, so it must not be overwritten with 0.
    const int at = span(loc, s, slen, set, setlen, false);
    if (at < 0)
        return nullptr;
    if (at < lengthOf(s, slen))
        return const_cast<gl_wchar *>(s + at);
    return none(loc, 0);
}

gl_wchar *gl_wcscat(gl_wchar *dst, const gl_wchar *src)
{
    // A negative result always means an error here, since a length is never below 0.
    return _tsn_gl_wcscat(nullptr, dst, -1, src, -1) < 0 ? nullptr : dst;
}

gl_wchar *gl_wcscpy(gl_wchar *dst, const gl_wchar *src)
{
    return _tsn_gl_wcscpy(nullptr, dst, src, -1) < 0 ? nullptr : dst;
}

gl_wchar *gl_wcsncpy(gl_wchar *dst, const gl_wchar *src, int n)
{
    return _tsn_gl_wcsncpy(nullptr, dst, src, -1, n) < 0 ? nullptr : dst;
}

gl_wchar *gl_wcsncat(gl_wchar *dst, const gl_wchar *src, int n)
{
    return _tsn_gl_wcsncat(nullptr, dst, -1, src, -1, n) < 0 ? nullptr : dst;
}

gl_wchar *gl_wcschr(gl_locale_obj *loc, const gl_wchar *s, gl_wchar wc) { return _tsn_gl_wcschr(loc, s, -1, wc); }
gl_wchar *gl_wcsrchr(gl_locale_obj *loc, const gl_wchar *s, gl_wchar wc) { return _tsn_gl_wcsrchr(loc, s, -1, wc); }
int gl_wcsspn(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set) { return _tsn_gl_wcsspn(loc, s, -1, set, -1); }
int gl_wcscspn(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set)
{
    return _tsn_gl_wcscspn(loc, s, -1, set, -1);
}
gl_wchar *gl_wcswcs(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *sub)
{
    return _tsn_gl_wcswcs(loc, s, -1, sub, -1);
}
gl_wchar *gl_wcspbrk(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set)
{
    return _tsn_gl_wcspbrk(loc, s, -1, set, -1);
}

} // extern "C"
