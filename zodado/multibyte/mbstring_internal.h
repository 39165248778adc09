// mbstring_internal.h: what the terminated and the counted multibyte string functions share: measuring
// characters within a limit, character values, the values of a set's characters, and error results.
#ifndef TSN_ZODADO_MBSTRING_INTERNAL_H
#define TSN_ZODADO_MBSTRING_INTERNAL_H

#include <algorithm>
#include <cstring>

#include "zodado/multibyte/glmb.h"
#include "zodado/multibyte/glstring.h"
#include "zodado/services/libsvc.h"
#include "zodado/multibyte/mbwalk.h"

namespace gl::mbs {

constexpr int kErrNegative = 4;
constexpr int kErrLength = 9;
constexpr int kErrMixed = 56;
constexpr int kLongestChar = 4;

inline int fail(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return -1;
}

inline char *none(gl_locale_obj *loc, int error)
{
    *_gl_ext_errno(loc) = error;
    return nullptr;
}

inline char *at(const char *p) { return const_cast<char *>(p); }

// The character at p within limit bytes (-1: no limit, the text is terminated): its length, or -1 with
// error 1 (invalid) or 7 (cut by the limit). The value goes to *wc when asked.
inline int charAt(gl_locale_obj *loc, const char *p, int limit, gl_wchar *wc = nullptr)
{
    const unsigned char *b = mb::bytes(p);
    if (mb::singleByte(loc)) {
        if (limit == 0)
            return fail(loc, GL_ERR_CHAR_CUT);
        if (wc != nullptr)
            *wc = *b;
        return 1;
    }
    const int n = mb::step(loc->ctype_multi, b, limit, wc);
    if (n == mb::kInvalid)
        return fail(loc, GL_ERR_INVALID_CHAR);
    if (n == mb::kCut)
        return fail(loc, GL_ERR_CHAR_CUT);
    return n;
}

// The value of the character at p within limit bytes, made as the set functions make it (the byte in a
// single-byte locale, else the locale's character conversion, which the plug-in serves when it is in
// use): its length, or -1.
inline int valueAt(gl_locale_obj *loc, const char *p, int limit, gl_wchar *wc)
{
    if (mb::singleByte(loc))
        return charAt(loc, p, limit, wc);
    const int n = _tsn_gl_full_mbtowc(loc, wc, p, limit);
    return n == 0 ? mb::minLength(loc) : n; // the NUL character inside a counted string
}

// Bytes of the terminated s before its terminator, or -1 (error 1).
inline int contentBytes(gl_locale_obj *loc, const char *s)
{
    const int total = gl_mbsbytes(loc, s);
    return total == 0 ? -1 : total - mb::minLength(loc);
}

// Validates n bytes at p character by character: 0, or -1 with error 1 or 7.
inline int validate(gl_locale_obj *loc, const char *p, int n)
{
    for (int i = 0; i < n;) {
        const int length = charAt(loc, p + i, n - i);
        if (length < 0)
            return -1;
        i += length;
    }
    return 0;
}

// The values of a set's characters, in memory of the library's allocator.
class ValueSet {
public:
    ValueSet() = default;
    ValueSet(const ValueSet &) = delete;
    ValueSet &operator=(const ValueSet &) = delete;
    ~ValueSet() { _gl_free_ptr(values_); }

    // Converts the terminated set: false on an invalid character or without memory (error 3).
    bool fromTerminated(gl_locale_obj *loc, const char *set)
    {
        const int bytes = contentBytes(loc, set);
        if (bytes < 0 || !reserve(loc, bytes))
            return false;
        for (int i = 0; i < bytes;) {
            gl_wchar wc = 0;
            const int n = valueAt(loc, set + i, bytes - i, &wc);
            if (n < 0)
                return false;
            values_[count_++] = wc;
            i += n;
        }
        return true;
    }

    // Converts setlen bytes with the locale's conversion: false when nothing converts.
    bool fromCounted(gl_locale_obj *loc, const char *set, int setlen)
    {
        if (!reserve(loc, setlen))
            return false;
        auto convert = loc->mbfstowcfs_fp;
        if (convert == nullptr)
            convert = mb::singleByte(loc) ? _tsn_gl_is_mbfstowcfs : _tsn_gl_im_mbfstowcfs;
        const int n = setlen > 0 ? convert(loc, values_, set, setlen, setlen) : 0;
        if (n <= 0)
            return false;
        count_ = n;
        return true;
    }

    bool contains(gl_wchar wc) const { return std::find(values_, values_ + count_, wc) != values_ + count_; }

private:
    bool reserve(gl_locale_obj *loc, int n)
    {
        values_ = static_cast<gl_wchar *>(_gl_alloc_ptr(sizeof(gl_wchar) * static_cast<size_t>(n + 1)));
        if (values_ == nullptr)
            fail(loc, GL_ERR_NOMEM);
        return values_ != nullptr;
    }

    gl_wchar *values_ = nullptr;
    int count_ = 0;
};

// The first character of s (n bytes, or terminated for -1) whose value is (wanted) or is not in set:
// its offset, or the offset of the end; -1 on an invalid character before it. A terminated s is read
// no further than that character.
inline int spanOf(gl_locale_obj *loc, const char *s, int n, const ValueSet &set, bool wanted)
{
    const bool terminated = n == -1;
    int i = 0;
    while (terminated ? !mb::atTerminator(loc, mb::bytes(s + i)) : i < n) {
        gl_wchar wc = 0;
        const int length = valueAt(loc, s + i, terminated ? kLongestChar : n - i, &wc);
        if (length < 0)
            return -1;
        if (set.contains(wc) != wanted)
            break;
        i += length;
    }
    return i;
}

// Whether the m bytes of sub stand at p; the comparison stops at the first difference, so it never
// reads past a terminated string's terminator.
inline bool bytesAt(const char *p, const char *sub, int m)
{
    for (int k = 0; k < m; ++k) {
        if (p[k] != sub[k])
            return false;
    }
    return true;
}

// The first character position of s (n bytes) at which the m bytes of sub follow within s; NULL when
// none (the error word is then 0) or on an invalid character in s.
inline char *firstMatch(gl_locale_obj *loc, const char *s, int n, const char *sub, int m)
{
    *_gl_ext_errno(loc) = 0;
    for (int i = 0; i < n;) {
        if (i + m <= n && std::memcmp(s + i, sub, static_cast<size_t>(m)) == 0)
            return at(s + i);
        const int length = charAt(loc, s + i, n - i);
        if (length < 0)
            return nullptr;
        i += length;
    }
    return nullptr;
}

// Characters of s (n bytes, or terminated for -1) counted up to the offset: a helper of the spans.
inline int countTo(gl_locale_obj *loc, const char *s, int offset)
{
    int count = 0;
    for (int i = 0; i < offset; ++count)
        i += charAt(loc, s + i, offset - i);
    return count;
}

} // namespace gl::mbs

#endif // TSN_ZODADO_MBSTRING_INTERNAL_H
