// mbstring_counted.cpp: multibyte strings with explicit byte lengths; a length of -1 selects the
// terminated form. Results are byte counts, character counts or addresses.

#include <cstring>

#include "zodado/multibyte/mbstring_internal.h"

using namespace gl::mbs;
namespace mb = gl::mb;

namespace {

// Two lengths of the multibyte forms: both -1 is the terminated form (returns 0 and sets *terminated);
// otherwise a negative one is an error: 56 when the other is an explicit length, else 9.
int checkTwo(int a, int b, bool *terminated)
{
    *terminated = a == -1 && b == -1;
    if (*terminated || (a >= 0 && b >= 0))
        return 0;
    if ((a == -1 && b >= 0) || (b == -1 && a >= 0))
        return kErrMixed;
    return kErrLength;
}

// Bytes of the first n characters of src that lie wholly within srclen bytes (all of them for a
// negative n): a character cut by the length ends them; -1 on an invalid character.
int bytesOfChars(gl_locale_obj *loc, const char *src, int srclen, int n)
{
    int i = 0;
    for (int k = 0; i < srclen && (n < 0 || k < n); ++k) {
        const int length = charAt(loc, src + i, srclen - i);
        if (length < 0 && *_gl_ext_errno(loc) == GL_ERR_CHAR_CUT)
            break;
        if (length < 0)
            return -1;
        i += length;
    }
    return i;
}

// Bytes of the first n characters of the terminated src, stopping at its terminator; -1 when invalid.
int bytesOfCharsTerminated(gl_locale_obj *loc, const char *src, int n)
{
    int i = 0;
    for (int k = 0; k < n && !mb::atTerminator(loc, mb::bytes(src + i)); ++k) {
        const int length = charAt(loc, src + i, -1);
        if (length < 0)
            return -1;
        i += length;
    }
    return i;
}

// The characters of s within slen bytes (slen -1: the scan ends at the first zero byte that starts a
// character) that equal the character of n bytes at ch: the first, or the last when last is set. The
// first is found without reading the characters after it.
char *findIn(gl_locale_obj *loc, const char *s, int slen, const char *ch, int n, bool last)
{
    const bool terminated = slen == -1;
    const char *found = nullptr;
    for (int i = 0; terminated ? s[i] != '\0' : i < slen;) {
        const int length = charAt(loc, s + i, terminated ? -1 : slen - i);
        if (length < 0)
            return nullptr;
        if (length == n && std::memcmp(s + i, ch, static_cast<size_t>(n)) == 0) {
            found = s + i;
            if (!last)
                break;
        }
        i += length;
    }
    if (found == nullptr)
        return none(loc, 0);
    return at(found);
}

char *searchChar(gl_locale_obj *loc, const char *s, int slen, const char *ch, int chlen, bool last)
{
    if (s == nullptr || ch == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    if (slen < -1)
        return none(loc, kErrLength);
    if (chlen < 1)
        return none(loc, GL_ERR_CHAR_CUT);
    const int n = charAt(loc, ch, chlen);
    if (n < 0)
        return nullptr;
    return findIn(loc, s, slen, ch, n, last);
}

// The offset of the first character of s that is (wanted) or is not in set, after the checks and the
// conversion of the set; -1 on failure. *end receives the byte length of s, or -1 when it is terminated.
int spanCounted(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen, bool wanted, int *end)
{
    if (s == nullptr || set == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    bool terminated = false;
    if (const int error = checkTwo(slen, setlen, &terminated))
        return fail(loc, error);
    ValueSet values;
    if (terminated ? !values.fromTerminated(loc, set) : !values.fromCounted(loc, set, setlen))
        return -1;
    *_gl_ext_errno(loc) = 0;
    *end = terminated ? -1 : slen;
    return spanOf(loc, s, *end, values, wanted);
}

} // namespace

extern "C" {

int _tsn_gl_mbscpy(gl_locale_obj *loc, char *dst, const char *src, int srclen)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (srclen < -1)
        return fail(loc, kErrLength);
    if (srclen == -1)
        return gl_full_mbscpy(loc, dst, src) == nullptr ? -1 : gl_mbsbytes(loc, dst);
    std::memmove(dst, src, static_cast<size_t>(srclen));
    return validate(loc, dst, srclen) != 0 ? -1 : srclen;
}

int _tsn_gl_mbscat(gl_locale_obj *loc, char *dst, int dstlen, const char *src, int srclen)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    bool terminated = false;
    if (const int error = checkTwo(dstlen, srclen, &terminated))
        return fail(loc, error);
    if (terminated) {
        const int at = contentBytes(loc, dst);
        if (at < 0 || gl_full_mbscat(loc, dst, src) == nullptr)
            return -1;
        return at + gl_mbsbytes(loc, dst + at);
    }
    std::memmove(dst + dstlen, src, static_cast<size_t>(srclen));
    return validate(loc, dst, dstlen + srclen) != 0 ? -1 : dstlen + srclen;
}

int _tsn_gl_mbsncpy(gl_locale_obj *loc, char *dst, const char *src, int srclen, int n)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (srclen < -1)
        return fail(loc, kErrLength);
    if (srclen == -1) {
        if (n < 0)
            return fail(loc, kErrNegative);
        const int bytes = bytesOfCharsTerminated(loc, src, n);
        if (bytes < 0)
            return -1;
        std::memmove(dst, src, static_cast<size_t>(bytes));
        gl_mbsterm(loc, dst + bytes);
        return bytes;
    }
    const int bytes = bytesOfChars(loc, src, srclen, n);
    if (bytes < 0)
        return -1;
    std::memmove(dst, src, static_cast<size_t>(bytes));
    return bytes;
}

int _tsn_gl_mbsncat(gl_locale_obj *loc, char *dst, int dstlen, const char *src, int srclen, int n)
{
    if (dst == nullptr || src == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    bool terminated = false;
    if (const int error = checkTwo(dstlen, srclen, &terminated))
        return fail(loc, error);
    if (terminated) {
        if (n < 0)
            return fail(loc, kErrNegative);
        const int at = contentBytes(loc, dst);
        const int bytes = at < 0 ? -1 : bytesOfCharsTerminated(loc, src, n);
        if (bytes < 0)
            return -1;
        std::memmove(dst + at, src, static_cast<size_t>(bytes));
        gl_mbsterm(loc, dst + at + bytes);
        return at + bytes;
    }
    const int bytes = bytesOfChars(loc, src, srclen, n);
    if (bytes < 0)
        return -1;
    std::memmove(dst + dstlen, src, static_cast<size_t>(bytes));
    return validate(loc, dst, dstlen + bytes) != 0 ? -1 : dstlen + bytes;
}

char *_tsn_gl_mbschr(gl_locale_obj *loc, const char *s, int slen, const char *ch, int chlen)
{
    return searchChar(loc, s, slen, ch, chlen, false);
}

char *_tsn_gl_mbsrchr(gl_locale_obj *loc, const char *s, int slen, const char *ch, int chlen)
{
    return searchChar(loc, s, slen, ch, chlen, true);
}

int _tsn_gl_mbscspn(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen)
{
    int end = 0;
    const int offset = spanCounted(loc, s, slen, set, setlen, false, &end);
    return offset < 0 ? -1 : countTo(loc, s, offset);
}

int _tsn_gl_mbsspn(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen)
{
    int end = 0;
    const int offset = spanCounted(loc, s, slen, set, setlen, true, &end);
    return offset < 0 ? -1 : countTo(loc, s, offset);
}

char *_tsn_gl_mbspbrk(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen)
{
    int end = 0;
    const int offset = spanCounted(loc, s, slen, set, setlen, false, &end);
    if (offset < 0)
        return nullptr;
    if (end == -1 ? mb::atTerminator(loc, mb::bytes(s + offset)) : offset >= end)
        return nullptr;
    return at(s + offset);
}

char *_tsn_gl_mbsmbs(gl_locale_obj *loc, const char *s, int slen, const char *sub, int sublen)
{
    if (s == nullptr || sub == nullptr)
        return none(loc, GL_ERR_NULL_ARG);
    bool terminated = false;
    if (const int error = checkTwo(slen, sublen, &terminated))
        return none(loc, error);
    if (terminated)
        return gl_full_mbsmbs(loc, s, sub);
    if (validate(loc, sub, sublen) != 0)
        return nullptr;
    return firstMatch(loc, s, slen, sub, sublen);
}

} // extern "C"
