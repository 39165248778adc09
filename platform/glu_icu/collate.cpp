// collate.cpp: comparison and sort keys with the locale's ICU collator. Text in the locale's code set is
// compared as UTF-8 directly when it is UTF-8, else after conversion to UTF-16; sort keys are ICU's,
// NUL-terminated, and the result is the key's length without the terminator even when it did not fit,
// as strxfrm does.

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

#include "glu_icu.h"

namespace {

using glu::Locale;

// Text of the locale's code set (len -1: NUL-terminated) as UTF-16; false, status 1, when it is invalid.
bool toUtf16(Locale &loc, const char *s, int len, std::vector<UChar> &out, int16_t *st)
{
    const int32_t bytes = len < 0 ? static_cast<int32_t>(std::strlen(s)) : len;
    // No code set served here turns a byte into more than one UTF-16 unit.
    out.resize(static_cast<size_t>(bytes) + 1);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_resetToUnicode(loc.converter);
    // The extra unit in out leaves room for the terminator that ICU adds. It is not part of the
    // returned length, and the resize below drops it, so that out.size() is the length of the
    // text.
    const int32_t units = ucnv_toUChars(loc.converter, out.data(), static_cast<int32_t>(out.size()), s, bytes, &error);
    if (U_FAILURE(error)) {
        glu::setStatus(st, glu::kInvalidChar);
        return false;
    }
    out.resize(static_cast<size_t>(units));
    return true;
}

bool fromUtf32(const glu_uc32 *s, int len, std::vector<UChar> &out, int16_t *st)
{
    int32_t count = 0;
    if (len < 0)
        while (s[count] != 0)
            ++count;
    else
        count = len;
    // A code point above 0xFFFF becomes a surrogate pair, so there is room for two units per
    // character and a terminator: 3 characters get 7 units. The resize at the end cuts this to
    // what was used.
    out.resize(static_cast<size_t>(count) * 2 + 1);
    int32_t units = 0;
    UErrorCode error = U_ZERO_ERROR;
    u_strFromUTF32(out.data(), static_cast<int32_t>(out.size()), &units, reinterpret_cast<const UChar32 *>(s), count,
                   &error);
    // ICU refuses surrogates and values above 0x10FFFF in UTF-32 text, which is how a bad unit in
    // s is noticed.
    if (U_FAILURE(error)) {
        glu::setStatus(st, glu::kInvalidChar);
        return false;
    }
    out.resize(static_cast<size_t>(units));
    return true;
}

int order(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

// ICU returns the size the key needs with its terminator, even when the buffer is smaller, and
// taking off 1 gives the length. A key of 8 bytes returns 7 whether size is 5 or 20, so the key is
// complete when the result is below size. A null key asks for the length alone.
int sortKey(Locale &loc, const UChar *text, size_t units, char *key, int size)
{
    const int32_t needed = ucol_getSortKey(loc.collator, text, static_cast<int32_t>(units),
                                           reinterpret_cast<uint8_t *>(key), key != nullptr ? size : 0);
    return needed > 0 ? needed - 1 : 0;
}

// The vectors used for conversion can run out of memory, and that exception must not leave through
// the C interface. It becomes kNoMemory with the result 0, which a comparison also returns for
// equal strings, so the status has to be read.
template <typename Body> int guarded(int16_t *st, Body body)
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        glu::setStatus(st, glu::kNoMemory);
        return 0;
    }
}

} // namespace

extern "C" {

// Returns -1, 0 or 1. A failure also returns 0, and the status separates it from equality. A
// negative length means that the string ends at its terminator.
int glu_mbscoll(glu_handle handle, const char *s1, int len1, const char *s2, int len2, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s1 == nullptr || s2 == nullptr)
        return 0;
    if (loc->utf8) {
        UErrorCode error = U_ZERO_ERROR;
        // ICU compares UTF-8 in place here, which saves the two conversions and their memory.
        return order(ucol_strcollUTF8(loc->collator, s1, len1, s2, len2, &error));
    }
    return guarded(st, [&] {
        std::vector<UChar> a, b;
        if (!toUtf16(*loc, s1, len1, a, st) || !toUtf16(*loc, s2, len2, b, st))
            return 0;
        return order(ucol_strcoll(loc->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size())));
    });
}

// The key is built from UTF-16 for UTF-8 locales too, because ucol_getSortKey takes no other form.
// A caller can ask with a null key first and then allocate the result plus 1.
int glu_mbsxfrm(glu_handle handle, char *key, int size, const char *src, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr)
        return -1;
    return guarded(st, [&] {
        std::vector<UChar> text;
        if (!toUtf16(*loc, src, -1, text, st))
            return -1;
        return sortKey(*loc, text.data(), text.size(), key, size);
    });
}

// The lengths count UCS-4 units. Both strings are converted before the collator sees them, so an
// invalid unit at the end of either one prevents the comparison.
int glu_ucs32coll(glu_handle handle, const glu_uc32 *s1, int len1, const glu_uc32 *s2, int len2, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s1 == nullptr || s2 == nullptr)
        return 0;
    return guarded(st, [&] {
        std::vector<UChar> a, b;
        if (!fromUtf32(s1, len1, a, st) || !fromUtf32(s2, len2, b, st))
            return 0;
        return order(ucol_strcoll(loc->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size())));
    });
}

int glu_ucs32xfrm(glu_handle handle, char *key, int size, const glu_uc32 *src, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr)
        return -1;
    return guarded(st, [&] {
        std::vector<UChar> text;
        if (!fromUtf32(src, -1, text, st))
            return -1;
        return sortKey(*loc, text.data(), text.size(), key, size);
    });
}

// The units go to the collator as UTF-16 without a copy. Nothing is allocated here, so the call
// needs no guard against running out of memory.
int glu_ucscoll(glu_handle handle, const glu_uc16 *s1, int len1, const glu_uc16 *s2, int len2, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s1 == nullptr || s2 == nullptr)
        return 0;
    return order(ucol_strcoll(loc->collator, reinterpret_cast<const UChar *>(s1), len1,
                              reinterpret_cast<const UChar *>(s2), len2));
}

int glu_ucsxfrm(glu_handle handle, char *key, int size, const glu_uc16 *src, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr)
        return -1;
    return sortKey(*loc, reinterpret_cast<const UChar *>(src), static_cast<size_t>(u_strlen(reinterpret_cast<const UChar *>(src))),
                   key, size);
}

// Derives a lower or upper bound from an existing sort key, so that a range of keys can be
// searched by comparing bytes. No locale is needed, since the collation order is already in the
// key.
int glu_mbsSortKeyCollBound(const char *sortkey, int keylen, int bound, int levels, char *key, int size,
                            int16_t *st)
{
    // bound is checked before it is cast to ICU's enumeration, so a number outside the three bound
    // modes does not reach ucol_getBound.
    if (sortkey == nullptr || key == nullptr || bound < UCOL_BOUND_LOWER || bound > UCOL_BOUND_UPPER_LONG) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    UErrorCode error = U_ZERO_ERROR;
    const int32_t length =
        ucol_getBound(reinterpret_cast<const uint8_t *>(sortkey), keylen, static_cast<UColBoundMode>(bound),
                      static_cast<uint32_t>(levels), reinterpret_cast<uint8_t *>(key), size, &error);
    if (U_FAILURE(error)) {
        glu::setStatus(st, error == U_BUFFER_OVERFLOW_ERROR ? glu::kOutputFull : glu::kInvalidChar);
        return -1;
    }
    return length;
}

int glu_mbsCollBound(glu_handle handle, const char *src, int bound, int levels, char *key, int size, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr)
        return -1;
    return guarded(st, [&] {
        std::vector<UChar> text;
        if (!toUtf16(*loc, src, -1, text, st))
            return -1;
        // The key is made twice: the first call stores nothing and gives the length, the second
        // fills a buffer of exactly that length plus the terminator, such as 8 bytes for a length
        // of 7.
        const int length = sortKey(*loc, text.data(), text.size(), nullptr, 0);
        std::vector<char> full(static_cast<size_t>(length) + 1);
        sortKey(*loc, text.data(), text.size(), full.data(), static_cast<int>(full.size()));
        // The key ends with its terminator, so -1 can stand for its length. key and bound are
        // checked in this call, and size applies to the bound, not to the full key, which is
        // dropped on return.
        return glu_mbsSortKeyCollBound(full.data(), -1, bound, levels, key, size, st);
    });
}

} // extern "C"
