// chars.cpp: characters and strings of a locale's code set: lengths, conversion to and from UCS-4 and
// UCS-2, stepping through a string, character i, and reading one character from a stream or a reader.

#include <cstring>

#include "glu_icu.h"

namespace {

using glu::Char;
using glu::Decoded;
using glu::Locale;

// No code point can equal this value, since code points end at 0x10FFFF, so it can stand for
// failure in a function that returns the character itself.
constexpr glu_uc32 kFailure = 0xFFFFFFFFu;

// The status of a failed decoding, and -1.
int failed(const Char &c, int16_t *st)
{
    // kCut means that the limit ended before the character did, so a caller reading in blocks can
    // fetch more bytes and try again; kInvalid cannot be cured by more input.
    glu::setStatus(st, c.result == Decoded::kCut ? glu::kCutChar : glu::kInvalidChar);
    return -1;
}

// The bytes left of a string with `len` bytes (-1: NUL-terminated) after `used` of them.
int remaining(int len, int used) { return len < 0 ? -1 : len - used; }

// Decodes the characters of s one after the other, calling visit(character, its address) until visit
// returns false, the string ends, or a character is invalid (status set, false returned).
template <typename Visit> bool walk(Locale &loc, const char *s, int len, int16_t *st, Visit visit)
{
    // With len 0 the loop does not run and the walk succeeds without a visit, while a negative len
    // leaves the end to the terminator.
    int used = 0;
    while (len < 0 || used < len) {
        const Char c = glu::decode(loc, s + used, remaining(len, used));
        if (c.result != Decoded::kChar) {
            failed(c, st);
            return false;
        }
        // A length of 0 is the terminator, which is not passed to visit. Both this end and a stop
        // asked for by visit return true, so a visitor that stops on an error has to leave its own
        // status.
        if (c.length == 0 || !visit(c, s + used))
            return true;
        used += c.length;
    }
    return true;
}

// Shared by the UCS-4 and UCS-2 conversions, which differ in the unit type and in highest, the
// largest code point the unit can hold. The result is the number of characters, not bytes; with a
// null dst the characters are counted and count is ignored.
template <typename Unit> int decodeString(glu_handle handle, Unit *dst, int count, const char *src, int srclen,
                                          glu_uc32 highest, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int stored = 0;
    // The range test comes before the test for room, and walk decodes a character before it asks
    // here, so a bad character directly behind the last one that fits still fails the call. A full
    // dst ends the walk without a status: "abc" with count 2 stores a and b and returns 2.
    bool ok = walk(*loc, src, srclen, st, [&](const Char &c, const char *) {
        if (static_cast<glu_uc32>(c.code) > highest) {
            glu::setStatus(st, glu::kInvalidChar);
            return false;
        }
        if (dst != nullptr && stored >= count)
            return false;
        if (dst != nullptr)
            dst[stored] = static_cast<Unit>(c.code);
        ++stored;
        return true;
    });
    // walk returns true both for a full dst and for a character above highest, and the status set
    // in the visitor tells the two apart.
    if (!ok || (st != nullptr && *st > 0))
        return -1;
    // The terminator is written when there is room for it, so a result equal to count means that
    // dst is not terminated.
    if (dst != nullptr && stored < count)
        dst[stored] = 0;
    return stored;
}

// The reverse of decodeString: src holds units and srclen counts them, while size and the result
// count bytes. With a null dst the bytes are added up without being stored, which gives the size
// to allocate, less the terminator.
template <typename Unit>
int encodeString(glu_handle handle, char *dst, int size, const Unit *src, int srclen, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int written = 0;
    for (int i = 0; (srclen < 0 || i < srclen) && src[i] != 0; ++i) {
        char bytes[glu::kCharBytesMax];
        // encode refuses surrogates, so a UCS-2 source that holds a surrogate pair fails at its
        // first half instead of being joined to one character.
        const int n = glu::encode(*loc, bytes, static_cast<UChar32>(src[i]));
        if (n < 0) {
            glu::setStatus(st, glu::kInvalidChar);
            return -1;
        }
        if (dst != nullptr) {
            // Characters are stored whole or not at all. With size 4 and two characters of three
            // bytes, the first is stored, the second would need 6, and the result is 3 with
            // kOutputFull and no terminator.
            if (written + n > size) {
                glu::setStatus(st, glu::kOutputFull);
                return written;
            }
            std::memcpy(dst + written, bytes, static_cast<size_t>(n));
        }
        written += n;
    }
    if (dst != nullptr && written < size)
        dst[written] = '\0';
    return written;
}

// Copies between the two unit widths without a locale. Values above highest and surrogates are
// refused in both directions, so what arrives in dst is one whole character per unit.
template <typename From, typename To>
int copyUnits(To *dst, int count, const From *src, int srclen, glu_uc32 highest, int16_t *st)
{
    if (dst == nullptr || src == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int i = 0;
    for (; (srclen < 0 || i < srclen) && src[i] != 0; ++i) {
        if (static_cast<glu_uc32>(src[i]) > highest || (src[i] >= 0xD800 && src[i] <= 0xDFFF)) {
            glu::setStatus(st, glu::kInvalidChar);
            return -1;
        }
        // The loop condition has already found another character here, so kOutputFull means that
        // something was left out. Three characters with count 3 fit and return 3 without a
        // terminator; with count 2 the result is 2 and the status is set.
        if (i >= count) {
            glu::setStatus(st, glu::kOutputFull);
            return i;
        }
        dst[i] = static_cast<To>(src[i]);
    }
    if (i < count)
        dst[i] = 0;
    return i;
}

// Reads one character with next() giving bytes (-1 at the end); out receives its bytes.
template <typename Next>
int readChar(Locale &loc, char *out, int *length, Next next, bool (*streamError)(void *), void *stream,
             UChar32 &code, int16_t *st)
{
    // Bytes are taken one at a time and decoded again after each, so that nothing behind a valid
    // character is consumed. In UTF-8 the bytes E2 82 AC are cut after one and two bytes and
    // complete after the third. out must have room for loc.maxBytes bytes and gets no terminator.
    int stored = 0;
    for (;;) {
        const int b = next();
        if (b < 0) {
            // The bytes read so far stay in out and are counted in length, so the caller can still
            // see the start of a character that the end of the input cut off.
            if (length != nullptr)
                *length = stored;
            if (streamError != nullptr && streamError(stream))
                glu::setStatus(st, glu::kStreamError);
            else
                glu::setStatus(st, stored == 0 ? glu::kEndOfInput : glu::kCutChar);
            return -1;
        }
        out[stored++] = static_cast<char>(b);
        // decode gives a zero byte the length 0, as a terminator. In a stream it is a character
        // that took one byte, so it is built here instead.
        const Char c = b == 0 && stored == 1 ? Char{Decoded::kChar, 1, 0} : glu::decode(loc, out, stored);
        // maxBytes bounds the loop: a sequence still cut at that length is reported as a failure
        // and not read further. On an invalid sequence the byte that spoiled it has already been
        // taken from the input.
        if (c.result == Decoded::kCut && stored < loc.maxBytes)
            continue;
        if (length != nullptr)
            *length = stored;
        if (c.result != Decoded::kChar)
            return failed(c, st);
        code = c.code;
        return 0;
    }
}

bool fileError(void *stream) { return glu::services().ferror(static_cast<FILE *>(stream)) != 0; }

} // namespace

extern "C" {

// A null p returns 0, as C's mblen does for a code set without shift states. The terminator also
// has length 0, while a limit of 0 leaves nothing to decode and fails with kCutChar.
int glu_mblen(glu_handle handle, const char *p, int limit, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || p == nullptr)
        return loc == nullptr ? -1 : 0;
    const Char c = glu::decode(*loc, p, limit);
    return c.result == Decoded::kChar ? c.length : failed(c, st);
}

int glu_mbtouc32(glu_handle handle, glu_uc32 *wc, const char *p, int limit, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || p == nullptr)
        return loc == nullptr ? -1 : 0;
    const Char c = glu::decode(*loc, p, limit);
    if (c.result != Decoded::kChar)
        return failed(c, st);
    // wc is written after a successful decoding, so a failed call leaves the caller's value as it
    // was; a null wc asks for the length alone.
    if (wc != nullptr)
        *wc = static_cast<glu_uc32>(c.code);
    return c.length;
}

// Decodes through glu_mbtouc32 and then narrows. A character above 0xFFFF has no single 16-bit
// unit, so it is an error even though it was decoded correctly, and uc stays untouched.
int glu_mbtouc(glu_handle handle, glu_uc16 *uc, const char *p, int limit, int16_t *st)
{
    glu_uc32 wide = 0;
    const int length = glu_mbtouc32(handle, &wide, p, limit, st);
    if (length > 0 && wide > 0xFFFF) {
        glu::setStatus(st, glu::kInvalidChar);
        return -1;
    }
    if (length >= 0 && uc != nullptr)
        *uc = static_cast<glu_uc16>(wide);
    return length;
}

// Writes the bytes of one character without a terminator and returns their number. out needs room
// for the longest character of the code set.
int glu_uc32tomb(glu_handle handle, char *out, glu_uc32 wc, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || out == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    const int n = glu::encode(*loc, out, static_cast<UChar32>(wc));
    if (n < 0)
        glu::setStatus(st, glu::kInvalidChar);
    return n;
}

int glu_uctomb(glu_handle handle, char *out, glu_uc16 uc, int16_t *st) { return glu_uc32tomb(handle, out, uc, st); }

int glu_mbstoucs32(glu_handle handle, glu_uc32 *dst, int count, const char *src, int srclen, int16_t *st)
{
    return decodeString(handle, dst, count, src, srclen, 0x10FFFF, st);
}

// The limit 0xFFFF makes a character outside the 16-bit range fail the whole conversion, where the
// UCS-4 form above accepts it.
int glu_mbstoucs(glu_handle handle, glu_uc16 *dst, int count, const char *src, int srclen, int16_t *st)
{
    return decodeString(handle, dst, count, src, srclen, 0xFFFF, st);
}

int glu_ucs32tombs(glu_handle handle, char *dst, int size, const glu_uc32 *src, int srclen, int16_t *st)
{
    return encodeString(handle, dst, size, src, srclen, st);
}

int glu_ucstombs(glu_handle handle, char *dst, int size, const glu_uc16 *src, int srclen, int16_t *st)
{
    return encodeString(handle, dst, size, src, srclen, st);
}

int glu_ucstoucs32(glu_uc32 *dst, int count, const glu_uc16 *src, int srclen, int16_t *st)
{
    return copyUnits(dst, count, src, srclen, 0xFFFF, st);
}

// Narrowing can fail where widening does not: a value above 0xFFFF is refused rather than
// shortened to its low 16 bits.
int glu_ucs32toucs(glu_uc16 *dst, int count, const glu_uc32 *src, int srclen, int16_t *st)
{
    return copyUnits(dst, count, src, srclen, 0xFFFF, st);
}

int glu_mbslen(glu_handle handle, const char *s, int len, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr)
        return -1;
    int count = 0;
    // The visitor counts and then returns true through the comma operator, so the walk goes on to
    // the end; an invalid character gives -1 and not the count up to it.
    return walk(*loc, s, len, st, [&](const Char &, const char *) { return ++count, true; }) ? count : -1;
}

// The number of bytes in the first chars characters: for "aéb" in UTF-8 and chars 2 this is 1 + 2
// = 3. A shorter string gives all its bytes, and so does a negative chars, which count does not
// reach.
int glu_mbsbytes(glu_handle handle, const char *s, int chars, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr)
        return -1;
    int count = 0;
    int bytes = 0;
    const bool ok = walk(*loc, s, -1, st, [&](const Char &c, const char *) {
        // The walk has decoded the character after the last one wanted before it stops here, so
        // that character has to be valid too.
        if (count == chars)
            return false;
        ++count;
        bytes += c.length;
        return true;
    });
    return ok ? bytes : -1;
}

int glu_ucs32len(const glu_uc32 *s, int16_t *st)
{
    if (s == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

glu_uc32 *glu_ucs32uc32(const glu_uc32 *s, glu_uc32 wc, int16_t *st)
{
    if (s == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return nullptr;
    }
    for (;; ++s) {
        // The comparison comes before the test for the end, so a search for 0 finds the
        // terminator, as wcschr does.
        if (*s == wc)
            return const_cast<glu_uc32 *>(s);
        if (*s == 0)
            return nullptr;
    }
}

char *glu_mbsnext(glu_handle handle, const char *p, int limit, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || p == nullptr)
        return nullptr;
    const Char c = glu::decode(*loc, p, limit);
    if (c.result != Decoded::kChar) {
        failed(c, st);
        return nullptr;
    }
    // The terminator is a character of the shortest length.
    return const_cast<char *>(p + (c.length > 0 ? c.length : loc->minBytes));
}

// Finds the previous character by walking forward from start, since a byte in the middle of a
// string does not show in every code set whether it begins a character. The cost grows with the
// distance from start.
char *glu_mbsprev(glu_handle handle, const char *start, const char *pos, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || start == nullptr || pos == nullptr)
        return nullptr;
    if (pos <= start) {
        glu::setStatus(st, glu::kNotAfterStart);
        return nullptr;
    }
    // The last character that begins before pos, even when it ends after it.
    const char *previous = nullptr;
    // For "aé" in UTF-8 and pos two bytes in, between the two bytes of é, the characters begin at
    // 0 and 1, both before pos, and the result is start + 1.
    walk(*loc, start, -1, st, [&](const Char &, const char *at) {
        if (at >= pos)
            return false;
        previous = at;
        return true;
    });
    return st != nullptr && *st > 0 ? nullptr : const_cast<char *>(previous);
}

// The number of bytes without trailing blanks. end moves behind each character other than U+0020,
// so inner blanks stay: "ab  c  " gives 5, and a string of blanks gives 0.
int glu_mbsntsbytes(glu_handle handle, const char *s, int len, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    int end = 0;
    const bool ok = walk(*loc, s, len, st, [&](const Char &c, const char *at) {
        if (c.code != ' ')
            end = static_cast<int>(at - s) + c.length;
        return true;
    });
    return ok ? end : -1;
}

// Compares whole characters at character boundaries, so the second byte of a two-byte character is
// not mistaken for a single-byte one. Searching for the terminator finds nothing, unlike strchr.
char *glu_mbschr(glu_handle handle, const char *s, int len, const char *ch, int chlimit, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr || ch == nullptr)
        return nullptr;
    const Char wanted = glu::decode(*loc, ch, chlimit);
    if (wanted.result != Decoded::kChar) {
        failed(wanted, st);
        return nullptr;
    }
    if (wanted.length == 0)
        return nullptr;
    const char *found = nullptr;
    walk(*loc, s, len, st, [&](const Char &c, const char *at) {
        if (c.length == wanted.length && std::memcmp(at, ch, static_cast<size_t>(c.length)) == 0)
            found = at;
        return found == nullptr;
    });
    return const_cast<char *>(found);
}

// Index 0 is the first character. The terminator is not visited, so an index equal to the string's
// length gives null, as any larger one does.
char *glu_getmbsi(glu_handle handle, const char *s, int index, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || s == nullptr || index < 0)
        return nullptr;
    const char *found = nullptr;
    int i = 0;
    walk(*loc, s, -1, st, [&](const Char &, const char *at) {
        if (i++ == index)
            found = at;
        return found == nullptr;
    });
    return const_cast<char *>(found);
}

char *glu_putmbsi(glu_handle handle, char *s, int index, const char *ch, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    char *at = glu_getmbsi(handle, s, index, st);
    if (loc == nullptr || at == nullptr || ch == nullptr)
        return nullptr;
    // glu_getmbsi has just decoded this character, so old is valid and at least one byte long.
    const Char old = glu::decode(*loc, at, -1);
    const Char replacement = glu::decode(*loc, ch, -1);
    if (replacement.result != Decoded::kChar || replacement.length == 0) {
        glu::setStatus(st, glu::kInvalidChar);
        return nullptr;
    }
    // The caller's string has room for the longer character; the tail moves with its terminator.
    char *tail = at + old.length;
    // The tail has to move before the new character is copied, or a longer one would overwrite its
    // first bytes. Replacing a with é in "abc" moves "bc" and the terminator, 3 bytes, one place
    // up. ch must lie outside s, since this move changes the bytes there.
    std::memmove(at + replacement.length, tail, std::strlen(tail) + 1);
    std::memcpy(at, ch, static_cast<size_t>(replacement.length));
    return at;
}

// Returns the character or kFailure, and the status separates the end of the stream, a cut
// character, an invalid one and a read error. A zero byte in the stream is returned as character
// 0.
glu_uc32 glu_fgetuc32(glu_handle handle, FILE *stream, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || stream == nullptr)
        return kFailure;
    char bytes[glu::kCharBytesMax];
    UChar32 code = 0;
    const auto next = [&] {
        const int c = glu::services().fgetc(stream);
        return c == EOF ? -1 : c;
    };
    if (readChar(*loc, bytes, nullptr, next, fileError, stream, code, st) != 0)
        return kFailure;
    return static_cast<glu_uc32>(code);
}

// Reads through the caller's function, which gives one byte per call and a negative value at the
// end. With no error test to ask, each negative value counts as the end of input. The result is 0
// on success; the number of bytes goes to length.
int glu_getmb(glu_handle handle, char *out, glu_reader_fn reader, void *arg, int *length, int16_t *st)
{
    Locale *loc = glu::localeOf(handle, st);
    if (loc == nullptr || out == nullptr || reader == nullptr) {
        glu::setStatus(st, glu::kNullArgument);
        return -1;
    }
    UChar32 code = 0;
    return readChar(*loc, out, length, [&] { return reader(arg); }, nullptr, nullptr, code, st);
}

} // extern "C"
