// classes.cpp: character classes, case mapping and display widths, from ICU's character properties.
// Case mapping is the simple one-to-one mapping (u_toupper, u_tolower), character by character; a
// character whose counterpart has no form in the code set keeps its own.

#include <unicode/uchar.h>

#include <cstring>

#include "glu_icu.h"
#include "zodado/gllocale.h"

namespace {

using glu::Char;
using glu::Decoded;
using glu::Locale;

// Joins a class bit of the public interface to the ICU function that decides it, so that classesOf
// can treat all classes alike.
struct ClassTest {
    int mask;
    UBool (*test)(UChar32);
};

constexpr ClassTest kClasses[] = {
    {GL_CLASS_UPPER, u_isupper}, {GL_CLASS_LOWER, u_islower}, {GL_CLASS_ALPHA, u_isalpha},
    {GL_CLASS_DIGIT, u_isdigit}, {GL_CLASS_SPACE, u_isspace}, {GL_CLASS_CNTRL, u_iscntrl},
    {GL_CLASS_PUNCT, u_ispunct}, {GL_CLASS_GRAPH, u_isgraph}, {GL_CLASS_PRINT, u_isprint},
    {GL_CLASS_XDIGIT, u_isxdigit}, {GL_CLASS_BLANK, u_isblank},
};

// The result holds those classes out of mask that the character belongs to: for A, a mask of upper
// and digit gives upper. A class that was not asked for is not tested.
int classesOf(UChar32 code, int mask)
{
    int found = 0;
    for (const ClassTest &c : kClasses) {
        if ((mask & c.mask) != 0 && c.test(code))
            found |= c.mask;
    }
    return found;
}

// Columns of a printable character: 0 for combining marks and format characters, 2 for wide and
// full-width ones, else 1; -1 for one that is not printable.
int columns(UChar32 code)
{
    // NUL is a control character and would come out as not printable below, so it gets its width
    // of 0 first.
    if (code == 0)
        return 0;
    if (!u_isprint(code))
        return -1;
    // The range 0x1160 to 0x11FF holds the Hangul vowels and final consonants that join the
    // leading consonant before them. That consonant already counts two columns, so these add none.
    const int8_t type = u_charType(code);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || (type == U_FORMAT_CHAR && code != 0xAD) ||
        (code >= 0x1160 && code <= 0x11FF))
        return 0;
    // Characters whose East Asian width is ambiguous count one column, like narrow ones.
    const int width = u_getIntPropertyValue(code, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// A character without a width gets kCutChar, while the width functions report kInvalidChar for one
// that cannot be decoded, so the status tells the two cases apart.
int widthOrFail(UChar32 code, int16_t *st)
{
    const int w = columns(code);
    if (w < 0)
        glu::setStatus(st, glu::kCutChar);
    return w;
}

using CaseMap = UChar32 (*)(UChar32);

// The case form of the character at src into dst: (source length << 8) | written length.
int mapChar(glu_handle handle, char *dst, const char *src, int limit, CaseMap map, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || dst == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    const Char c = glu::decode(*loc, src, limit);
    if (c.result != Decoded::kChar) {
        glu::setStatus(st, c.result == Decoded::kCut ? glu::kCutChar : glu::kInvalidChar);
        return -1;
    }
    // The terminator is copied and returns 0, which no other successful call gives, so a loop over
    // a string can end on it.
    if (c.length == 0) {
        dst[0] = '\0';
        return 0;
    }
    int written = glu::encode(*loc, dst, map(c.code));
    if (written < 0) {
        std::memcpy(dst, src, static_cast<size_t>(c.length));
        written = c.length;
    }
    return (c.length << 8) | written;
}

// Maps a whole string and returns the bytes written without the terminator. dst must not overlap
// src, because a counterpart may be longer than its character and would overwrite input not yet
// read.
int mapString(glu_handle handle, char *dst, int size, const char *src, CaseMap map, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || dst == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int in = 0;
    int out = 0;
    for (;;) {
        const Char c = glu::decode(*loc, src + in, -1);
        if (c.result != Decoded::kChar) {
            glu::setStatus(st, glu::kInvalidChar);
            return -1;
        }
        if (c.length == 0)
            break;
        char bytes[glu::kCharBytesMax];
        int n = glu::encode(*loc, bytes, map(c.code));
        // In ISO 8859-1 the capital of ÿ, U+0178, cannot be encoded, so the bytes of ÿ are copied
        // unchanged.
        if (n < 0) {
            std::memcpy(bytes, src + in, static_cast<size_t>(c.length));
            n = c.length;
        }
        // Equality counts as full because one byte is kept for the terminator: "abc" fits size 4
        // and fails with size 3. On failure dst holds the characters mapped so far, without a
        // terminator.
        if (out + n >= size) {
            glu::setStatus(st, glu::kOutputFull);
            return -1;
        }
        std::memcpy(dst + out, bytes, static_cast<size_t>(n));
        out += n;
        in += c.length;
    }
    dst[out] = '\0';
    return out;
}

// The mapping is one unit to one unit, so dst needs as many units as src with its terminator, and
// both may be the same array: each unit is read before its place is written. Success returns 0,
// not a length.
int mapWide(glu_uc32 *dst, const glu_uc32 *src, CaseMap map, int16_t *st)
{
    if (dst == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    size_t i = 0;
    for (; src[i] != 0; ++i)
        dst[i] = static_cast<glu_uc32>(map(static_cast<UChar32>(src[i])));
    dst[i] = 0;
    return 0;
}

} // namespace

extern "C" {

// 0 means either that the character is in none of the classes or that it could not be decoded; the
// status shows which.
int glu_ismctype(glu_handle handle, const char *p, int limit, int mask, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || p == nullptr)
        return 0;
    const Char c = glu::decode(*loc, p, limit);
    if (c.result != Decoded::kChar) {
        glu::setStatus(st, c.result == Decoded::kCut ? glu::kCutChar : glu::kInvalidChar);
        return 0;
    }
    return classesOf(c.code, mask);
}

int glu_isuc32type(glu_uc32 wc, int mask, int16_t *st)
{
    // Checked while the value is still unsigned, since a large one would turn negative in the cast
    // to UChar32.
    if (wc > 0x10FFFF) {
        glu::setStatus(st, glu::kInvalidChar);
        return 0;
    }
    return classesOf(static_cast<UChar32>(wc), mask);
}

int glu_mbtoupper(glu_handle handle, char *dst, const char *src, int limit, int16_t *st)
{
    return mapChar(handle, dst, src, limit, u_toupper, st);
}

int glu_mbtolower(glu_handle handle, char *dst, const char *src, int limit, int16_t *st)
{
    return mapChar(handle, dst, src, limit, u_tolower, st);
}

glu_uc32 glu_uc32toupper(glu_handle, glu_uc32 wc, int16_t *)
{
    return wc > 0x10FFFF ? wc : static_cast<glu_uc32>(u_toupper(static_cast<UChar32>(wc)));
}

glu_uc32 glu_uc32tolower(glu_handle, glu_uc32 wc, int16_t *)
{
    return wc > 0x10FFFF ? wc : static_cast<glu_uc32>(u_tolower(static_cast<UChar32>(wc)));
}

int glu_mbstoupper(glu_handle handle, char *dst, int size, const char *src, int16_t *st)
{
    return mapString(handle, dst, size, src, u_toupper, st);
}

int glu_mbstolower(glu_handle handle, char *dst, int size, const char *src, int16_t *st)
{
    return mapString(handle, dst, size, src, u_tolower, st);
}

int glu_ucs32toupper(glu_handle, glu_uc32 *dst, const glu_uc32 *src, int16_t *st)
{
    return mapWide(dst, src, u_toupper, st);
}

int glu_ucs32tolower(glu_handle, glu_uc32 *dst, const glu_uc32 *src, int16_t *st)
{
    return mapWide(dst, src, u_tolower, st);
}

// A buffer size that suffices for mapString on n bytes, counted for the worst case. With n 10,
// maxBytes 3 and minBytes 1 it is 10 * 3 + 1 = 31.
int glu_case_conv_outbuflen(glu_handle handle, int n, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || n < 0)
        return -1;
    // Every byte starts at most one character, whose counterpart takes at most the longest character.
    return n * loc->maxBytes + loc->minBytes;
}

int glu_mbwidth(glu_handle handle, const char *p, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || p == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    const Char c = glu::decode(*loc, p, -1);
    if (c.result != Decoded::kChar) {
        glu::setStatus(st, glu::kInvalidChar);
        return -1;
    }
    return widthOrFail(c.code, st);
}

int glu_uc32width(glu_uc32 wc, int16_t *st)
{
    if (wc > 0x10FFFF) {
        glu::setStatus(st, glu::kInvalidChar);
        return -1;
    }
    return widthOrFail(static_cast<UChar32>(wc), st);
}

// n counts characters, not bytes or columns: "a中" with n 2 gives 1 + 2 = 3. The terminator may end
// the string earlier, and one character without a width fails the whole sum.
int glu_mbswidth(glu_handle handle, const char *s, int n, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr || n < 0) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int total = 0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const Char c = glu::decode(*loc, s + used, -1);
        if (c.result != Decoded::kChar) {
            glu::setStatus(st, glu::kInvalidChar);
            return -1;
        }
        if (c.length == 0)
            break;
        const int w = widthOrFail(c.code, st);
        if (w < 0)
            return -1;
        total += w;
        used += c.length;
    }
    return total;
}

int glu_ucs32width(const glu_uc32 *ws, int n, int16_t *st)
{
    if (ws == nullptr || n < 0) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int total = 0;
    // The test of i comes first, so ws needs no terminator when it holds at least n units.
    for (int i = 0; i < n && ws[i] != 0; ++i) {
        const int w = glu_uc32width(ws[i], st);
        if (w < 0)
            return -1;
        total += w;
    }
    return total;
}

// Measures from s up to the address end instead of a number of characters.
int glu_mbspwidth(glu_handle handle, const char *s, const char *end, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr || end == nullptr || end < s) {
        glu::setStatus(st, end != nullptr && s != nullptr ? glu::kNotAfterStart : glu::kNullArgument);
        return -1;
    }
    int total = 0;
    for (const char *p = s; p < end;) {
        // Decoded without regard to end, so a character that begins before end counts in full even
        // when it reaches past it: for "a中" in UTF-8 and end = s + 2 the width is 3.
        const Char c = glu::decode(*loc, p, -1);
        if (c.result != Decoded::kChar) {
            glu::setStatus(st, glu::kInvalidChar);
            return -1;
        }
        if (c.length == 0)
            break;
        const int w = widthOrFail(c.code, st);
        if (w < 0)
            return -1;
        total += w;
        p += c.length;
    }
    return total;
}

int glu_ucs32pwidth(const glu_uc32 *first, const glu_uc32 *last, int16_t *st)
{
    if (first == nullptr || last == nullptr || last < first) {
        glu::setStatus(st, first != nullptr && last != nullptr ? glu::kNotAfterStart : glu::kNullArgument);
        return -1;
    }
    // The difference of the pointers is a number of units, so last itself is not measured. An
    // empty range gives 0, and a terminator inside the range ends it early.
    return glu_ucs32width(first, static_cast<int>(last - first), st);
}

} // extern "C"
