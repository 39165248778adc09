// codec.cpp: one character of a locale's code set, decoded to a code point or encoded from one. UTF-8 is
// decoded here directly, strictly (no overlong forms, surrogates or values past U+10FFFF); every other code
// set goes through the locale's ICU converter, which reports invalid and cut input instead of substituting.

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstring>

#include "glu_icu.h"

namespace glu {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte after some lead bytes; the others take any continuation byte.
bool secondByteAllowed(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0;
    case 0xED: return b <= 0x9F;
    case 0xF0: return b >= 0x90;
    case 0xF4: return b <= 0x8F;
    default: return true;
    }
}

Char decodeUtf8(const unsigned char *p, int limit)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return {Decoded::kChar, lead == 0 ? 0 : 1, lead};
    int need = 0;
    UChar32 code = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        need = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        need = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        need = 4;
        code = lead & 0x07;
    } else {
        return {Decoded::kInvalid, 1, 0};
    }
    for (int i = 1; i < need; ++i) {
        // A NUL terminator is no continuation byte, so an unbounded read stops at it.
        if (limit >= 0 && i >= limit)
            return {Decoded::kCut, i, 0};
        const unsigned char b = p[i];
        if (!isContinuation(b) || (i == 1 && !secondByteAllowed(lead, b)))
            return {Decoded::kInvalid, i + 1, 0};
        code = (code << 6) | (b & 0x3F);
    }
    return {Decoded::kChar, need, code};
}

Char decodeWithConverter(Locale &loc, const char *p, int limit)
{
    const int available = limit < 0 ? static_cast<int>(strnlen(p, static_cast<size_t>(loc.maxBytes)))
                                     : (limit < loc.maxBytes ? limit : loc.maxBytes);
    ucnv_resetToUnicode(loc.converter);
    const char *source = p;
    UErrorCode error = U_ZERO_ERROR;
    const UChar32 code = ucnv_getNextUChar(loc.converter, &source, p + available, &error);
    if (error == U_TRUNCATED_CHAR_FOUND) {
        // Bytes that a longer limit could complete are a cut character; the terminator completes nothing.
        const bool cut = limit >= 0 && available == limit && available < loc.maxBytes;
        return {cut ? Decoded::kCut : Decoded::kInvalid, available, 0};
    }
    if (U_FAILURE(error))
        return {Decoded::kInvalid, static_cast<int>(source - p) > 0 ? static_cast<int>(source - p) : 1, 0};
    return {Decoded::kChar, static_cast<int>(source - p), code};
}

} // namespace

Char decode(Locale &loc, const char *p, int limit)
{
    if (limit == 0)
        return {Decoded::kCut, 0, 0};
    if (p[0] == '\0')
        return {Decoded::kChar, 0, 0};
    if (loc.utf8)
        return decodeUtf8(reinterpret_cast<const unsigned char *>(p), limit);
    return decodeWithConverter(loc, p, limit);
}

int encode(Locale &loc, char *out, UChar32 code)
{
    if (code < 0 || code > 0x10FFFF || U_IS_SURROGATE(code))
        return -1;
    if (loc.utf8) {
        int32_t length = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t *>(out), length, code);
        return length;
    }
    UChar units[2];
    int32_t count = 0;
    U16_APPEND_UNSAFE(units, count, code);
    ucnv_resetFromUnicode(loc.converter);
    UErrorCode error = U_ZERO_ERROR;
    // Through a buffer of its own: the converter may add a terminator behind the character.
    char bytes[kCharBytesMax + 1];
    const int32_t length = ucnv_fromUChars(loc.converter, bytes, kCharBytesMax, units, count, &error);
    if (U_FAILURE(error) || length <= 0 || length > loc.maxBytes)
        return -1;
    std::memcpy(out, bytes, static_cast<size_t>(length));
    return length;
}

} // namespace glu
