// collate_mb.cpp: collation of multibyte strings through their wide form, the multibyte sort key, and the
// comparisons by character value that callers use when a locale sorts by code.

#include <cstring>

#include "zodado/codetables/codetable.h"
#include "zodado/collation/collate_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/glu/gluroute.h"
#include "zodado/locale/locobj_internal.h"
#include "zodado/multibyte/mbwalk.h"

using namespace gl::coll;

namespace {

// Byte length of the character at p within limit bytes (limit < 0: no limit, the string ends at its
// terminator of term NUL bytes): 0 at the terminator, -1 with error 1 or 7.
int charBytes(gl_locale_obj *loc, const unsigned char *p, int limit, int term)
{
    // Every byte is a whole character here. A NUL ends the string only when no limit was given;
    // within a limit it is a character of one byte like the rest.
    if (loc->single_byte)
        return limit == 0 ? -1 : (limit < 0 && *p == 0 ? 0 : 1);
    if (limit < 0) {
        // Only term NUL bytes in a row end the string. With term 2, the bytes 00 41 stop the count
        // at 1 and go on to the tree as the start of a character. The loop stops at the first
        // other byte, so it reads nothing past it.
        int zeros = 0;
        while (zeros < term && p[zeros] == 0)
            ++zeros;
        if (zeros == term)
            return 0;
    }
    int length = 0;
    const void *found = limit < 0 ? _gl_retrieve_text_multi(p, loc->ctype_multi, &length, loc)
                                  : _gl_retrieve_text_multi_limit(p, loc->ctype_multi,
                                                                  limit < kMaxCharBytes ? limit : kMaxCharBytes,
                                                                  &length, loc);
    return found != nullptr ? length : -1;
}

// For callers that ask about single characters; a walk over a whole string fetches the
// terminator's width once and calls the other form.
int charBytes(gl_locale_obj *loc, const unsigned char *p, int limit)
{
    return charBytes(loc, p, limit, gl::terminatorBytes(loc));
}

// The wide form of a multibyte string (bytes -1: up to the terminator), terminated in wide: through the
// locale's own conversion when the loader installed one of another kind, else straight over the LC_CTYPE
// tree. The character count, or -1 (error 1 or 7; 3 without memory for the buffer).
template <size_t Inline> int toWide(gl_locale_obj *loc, const char *s, int bytes, Scratch<gl_wchar, Inline> *wide)
{
    if (ownConversion(loc, bytes)) {
        // Short strings convert in one walk into the buffer on the stack.
        int n = widen(loc, s, bytes, wide->get(), static_cast<int>(Inline) - 1);
        // The capacity of Inline - 1 keeps one place for the terminator: with Inline 128, 127
        // characters still fit the stack buffer. From 128 on, n is the full count although only
        // the first 127 were stored, so the second walk starts again from the first byte.
        if (n >= static_cast<int>(Inline)) {
            if (!wide->reset(static_cast<size_t>(n) + 1)) {
                errorWord(loc) = GL_ERR_NOMEM;
                return -1;
            }
            n = widen(loc, s, bytes, wide->get(), n);
        }
        // widen stores no terminator, and gl_wcsxfrm is given no length, so it is set here.
        if (n >= 0)
            wide->get()[n] = 0;
        return n;
    }
    // The installed conversions take the byte length and the character count.
    if (bytes == -1 && (bytes = terminatedBytes(loc, s)) < 0)
        return -1;
    // With capacity 0 nothing is stored, so the null buffer is never touched. This walk only
    // checks the string and counts its characters to size the buffer.
    const int count = widen(loc, s, bytes, nullptr, 0);
    if (count < 0)
        return -1;
    if (!wide->reset(static_cast<size_t>(count) + 1)) {
        errorWord(loc) = GL_ERR_NOMEM;
        return -1;
    }
    // The pointer is fetched after reset, which may have moved the buffer. It has count + 1 places
    // and the terminator goes to out[n], so the conversion must not return more than count.
    gl_wchar *out = wide->get();
    const int n = bytes >= 0 ? loc->mbfstowcfs_fp(loc, out, s, bytes, count + 1) : loc->mbstowcs_fp(loc, out, s, count + 1);
    if (n >= 0)
        out[n] = 0;
    return n;
}

// Reduces the result of memcmp, whose size means nothing, to -1, 0 or 1.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

namespace gl::coll {

// A failure answers 0, the same as equal strings, so only the error word tells the two apart.
int collateThroughWide(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    Scratch<gl_wchar, 128> w1(0);
    Scratch<gl_wchar, 128> w2(0);
    // A length below -1 counts as a failed conversion. The second string is not converted once the
    // first has failed.
    const int count1 = len1 < -1 ? -1 : toWide(loc, s1, len1, &w1);
    const int count2 = count1 < 0 || len2 < -1 ? -1 : toWide(loc, s2, len2, &w2);
    if (count1 < 0 || count2 < 0) {
        // Lack of memory keeps its own error; any other failure, a cut-off character included, is
        // reported as an invalid one.
        if (errorWord(loc) != GL_ERR_NOMEM)
            errorWord(loc) = GL_ERR_INVALID_CHAR;
        return 0;
    }
    if (loc->codepoint_coll)
        return _tsn_gl_wcfscmp(w1.get(), count1, w2.get(), count2);
    return _tsn_gl_full_wcscoll(loc, w1.get(), count1, w2.get(), count2);
}

int widen(gl_locale_obj *loc, const char *s, int bytes, gl_wchar *out, int capacity)
{
    // A missing string has no characters, so toWide makes an empty wide string of it.
    if (s == nullptr)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    int n = 0;
    if (gl::mb::singleByte(loc)) {
        // In a counted string a NUL byte is stored like any other character. Counting goes on past
        // capacity here and in the loops below, which lets a caller learn the size it needs.
        for (; bytes < 0 ? p[n] != 0 : n < bytes; ++n)
            if (n < capacity)
                out[n] = p[n];
        return n;
    }
    const gl_multi_table *tree = loc->ctype_multi;
    const int term = gl::terminatorBytes(loc);
    // The kind of the tree's nodes is asked once for the string, not at each character.
    return gl::mb::byKindOf(tree, [&](auto kind) {
        constexpr bool records = decltype(kind)::value;
        int pos = 0;
        if (bytes < 0 && term == 1 && tree->root.flags != nullptr) {
            // The usual case in one tight loop: a string ended by one NUL, where the root of the tree
            // answers a one-byte character at once.
            const unsigned char *rootFlags = tree->root.flags;
            for (unsigned char b; (b = p[pos]) != 0; ++n) {
                // Preset for a byte that the root marks complete: the character is the byte itself
                // and no step is taken. For other bytes the step supplies both length and value.
                gl_wchar wc = b;
                int length = 1;
                if (rootFlags[b] != GL_MULTI_COMPLETE && (length = gl::mb::stepThrough<records>(tree, p + pos, -1, &wc)) < 0) {
                    errorWord(loc) = GL_ERR_INVALID_CHAR;
                    return -1;
                }
                if (n < capacity)
                    out[n] = wc;
                pos += length;
            }
            return n;
        }
        // Takes counted strings, terminators of several bytes and trees whose root has no flags
        // array.
        while (bytes < 0 || pos < bytes) {
            if (bytes < 0 && gl::mb::allZero(p + pos, term))
                break;
            // Used only for counted strings. The step is told of at most four bytes and never more
            // than remain: 10 left gives 4, 2 left gives 2.
            const int left = bytes - pos;
            gl_wchar wc = 0;
            const int length =
                gl::mb::stepThrough<records>(tree, p + pos, bytes < 0 ? -1 : (left < kMaxCharBytes ? left : kMaxCharBytes), &wc);
            if (length < 0) {
                errorWord(loc) = length == gl::mb::kCut ? GL_ERR_CHAR_CUT : GL_ERR_INVALID_CHAR;
                return -1;
            }
            if (n < capacity)
                out[n] = wc;
            ++n;
            pos += length;
        }
        return n;
    });
}

int terminatedBytes(gl_locale_obj *loc, const char *s)
{
    if (s == nullptr)
        return 0;
    if (loc->single_byte)
        return static_cast<int>(std::strlen(s));
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const int term = gl::terminatorBytes(loc);
    int pos = 0;
    // The terminator gives length 0 and ends the loop, so pos is then the number of bytes before
    // it.
    for (int length; (length = charBytes(loc, p + pos, -1, term)) != 0; pos += length)
        if (length < 0)
            return -1;
    return pos;
}

bool refusedPair(gl_locale_obj *loc, const void *s1, int len1, const void *s2, int len2)
{
    // Tested before the lengths, so a missing string with mixed lengths gives the error for the
    // missing string.
    if (s1 == nullptr || s2 == nullptr) {
        errorWord(loc) = GL_ERR_NULL_ARG;
        return true;
    }
    // Only -1 means terminated: -1 with 5 is refused, while other negative lengths pass and are
    // left to the caller.
    if ((len1 == -1) != (len2 == -1)) {
        errorWord(loc) = GL_ERR_MIXED_LENGTHS;
        return true;
    }
    return false;
}

int narrow(gl_locale_obj *loc, const gl_wchar *w, int count, char *out, int limit)
{
    int total = 0;
    for (int i = 0; i < count; ++i) {
        char bytes[kMaxCharBytes];
        int length = 1;
        if (loc->single_byte) {
            if (w[i] > 0xFF) {
                errorWord(loc) = GL_ERR_INVALID_CHAR;
                return -1;
            }
            bytes[0] = static_cast<char>(w[i]);
        } else if ((length = gl_full_wctomb(loc, bytes, w[i])) < 0) {
            return -1;
        }
        // The limit may fall inside a character: two characters of two bytes with limit 3 write
        // three bytes and return 4. A result above limit tells the caller that the output is
        // incomplete.
        for (int j = 0; j < length; ++j, ++total)
            if (total < limit)
                out[total] = bytes[j];
    }
    return total;
}

} // namespace gl::coll

extern "C" {

int gl_full_mbsxfrm(gl_locale_obj *loc, char *out, const char *src, int n)
{
    // keyFromBytes changes nothing when it declines, so the wide form below can start afresh with
    // the same out and n.
    if (int key = 0; src != nullptr && ownConversion(loc, -1) && keyFromBytes(loc, src, out, n, &key))
        return key;
    Scratch<gl_wchar, 128> wide(0);
    if (toWide(loc, src, -1, &wide) < 0)
        return -1;
    return gl_wcsxfrm(loc, out, wide.get(), n);
}

int _tsn_gl_im_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    if (refusedPair(loc, s1, len1, s2, len2))
        return 0;
    if (len1 == -1)
        return compareTerminated(loc, s1, s2);
    // collateThroughWide expects the tables to be read already. If they cannot be, the answer is
    // 0.
    if (gl_collation_load(loc) != 0)
        return 0;
    return collateThroughWide(loc, s1, len1, s2, len2);
}

int _gl_im_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2)
{
    // Two terminated strings pass the check of the lengths.
    if (s1 == nullptr || s2 == nullptr)
        return _tsn_gl_im_mbfscoll(loc, s1, -1, s2, -1);
    return compareTerminated(loc, s1, s2);
}

int gl_wcscmp(const gl_wchar *a, const gl_wchar *b)
{
    // Testing a alone is enough: if b ends first, the characters differ and the loop stops.
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int _tsn_gl_wcfscmp(const gl_wchar *s1, int count1, const gl_wchar *s2, int count2)
{
    // Negative counts become 0, so the final difference cannot overflow. After an equal common
    // part, counts 5 and 3 give 2, so callers should use only the sign.
    count1 = count1 > 0 ? count1 : 0;
    count2 = count2 > 0 ? count2 : 0;
    int i = 0;
    for (; i < count1 && i < count2; ++i)
        if (s1[i] != s2[i])
            return s1[i] > s2[i] ? 1 : -1;
    return count1 - count2;
}

int gl_wcsncmp(const gl_wchar *s1, const gl_wchar *s2, int n)
{
    for (int i = 0; i < n; ++i) {
        if (s1[i] != s2[i])
            return static_cast<int32_t>(s1[i] - s2[i]);
        // The characters are equal here, so a NUL ends both strings and nothing after it is read.
        if (s1[i] == 0)
            return 0;
    }
    return 0;
}

int gl_full_mbsncmp(gl_locale_obj *loc, const char *s1, const char *s2, int n)
{
    // The bytes taken by the first n characters of each string are measured first and compared
    // afterwards, so an invalid character among them gives 0 even if an earlier byte differs. A
    // null string keeps span 0.
    int span[2] = {0, 0};
    const char *s[2] = {s1, s2};
    for (int k = 0; k < 2; ++k) {
        const auto *p = reinterpret_cast<const unsigned char *>(s[k]);
        for (int i = 0; i < n && p != nullptr; ++i) {
            const int length = charBytes(loc, p + span[k], -1);
            if (length == 0)
                break;
            if (length < 0) {
                errorWord(loc) = GL_ERR_INVALID_CHAR;
                return 0;
            }
            span[k] += length;
        }
    }
    const int common = span[0] < span[1] ? span[0] : span[1];
    // With a null string common is 0, which keeps the null pointer away from memcmp.
    if (common > 0)
        if (const int r = std::memcmp(s1, s2, static_cast<size_t>(common)); r != 0)
            return sign(r);
    return span[0] == span[1] ? 0 : (span[0] > span[1] ? 1 : -1);
}

int gl_full_mbscmp(gl_locale_obj *loc, const char *s1, const char *s2)
{
    const auto *p1 = reinterpret_cast<const unsigned char *>(s1);
    const auto *p2 = reinterpret_cast<const unsigned char *>(s2);
    for (;;) {
        const int l1 = p1 == nullptr ? 0 : charBytes(loc, p1, -1);
        const int l2 = p2 == nullptr ? 0 : charBytes(loc, p2, -1);
        // Length decides before content: a one-byte character sorts before a two-byte one whatever
        // their bytes. An invalid character, at -1, sorts before the end of a string, at 0.
        if (l1 != l2)
            return l1 > l2 ? 1 : -1;
        if (l1 <= 0)
            return 0; // both at their end, or both invalid here
        if (const int r = std::memcmp(p1, p2, static_cast<size_t>(l1)); r != 0)
            return sign(r);
        p1 += l1;
        p2 += l2;
    }
}

int _tsn_gl_mbscmp(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2)
{
    if ((len1 == -1) != (len2 == -1)) {
        errorWord(loc) = GL_ERR_MIXED_LENGTHS;
        return 0;
    }
    // Both lengths are -1 here, since mixed ones were refused above. A null string measures 0
    // bytes.
    if (len1 == -1) {
        len1 = terminatedBytes(loc, s1);
        len2 = terminatedBytes(loc, s2);
    }
    // A string whose length cannot be measured (negative) compares as empty.
    len1 = len1 > 0 ? len1 : 0;
    len2 = len2 > 0 ? len2 : 0;
    const int common = len1 < len2 ? len1 : len2;
    if (common > 0)
        if (const int r = std::memcmp(s1, s2, static_cast<size_t>(common)); r != 0)
            return r;
    // The common bytes are equal, so the shorter string sorts first: lengths 4 and 6 give -2.
    return len1 - len2;
}

} // extern "C"
