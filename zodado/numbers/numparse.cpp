// numparse.cpp: scanf-style reading of numbers, characters and strings from wide or multibyte text under a
// locale's LC_NUMERIC conventions. Fields are read with the formatters' directive scanner; the digits are
// converted by the locale integer and real readers. A field that cannot be read ends the parse and the
// values stored so far count. A multibyte format that is a lone floating directive is first offered to
// numparse_float.cpp, which reads the same value from the bytes without the wide copies.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "zodado/collation/glcollate.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

// Also set when a field succeeds: convertDigits and scanFloat keep the value the reader gave and
// report the range error beside it.
constexpr int kErrRange = 6;
constexpr int kErrFormatEnds = 15;
constexpr int kErrMismatch = 22;
constexpr int kErrShortField = 45;

using Wide = std::vector<gl_wchar>;
using gl::num::Conversion;
using gl::num::conversionOf;
using gl::num::Size;

// Returns a reference, so the same call both reads the locale's error word and assigns it.
int &errorWord(gl_locale_obj *loc) { return *_gl_ext_errno(loc); }

int fail(gl_locale_obj *loc, int code)
{
    errorWord(loc) = code;
    return -1;
}

// The terminator is ruled out before the class lookup, so loops that skip white space or blanks
// stop at the end of the text whatever the locale's classes say.
bool isSpace(gl_locale_obj *loc, gl_wchar c) { return c != 0 && gl::num::hasClass(loc, c, GL_CLASS_SPACE); }
bool isBlank(gl_locale_obj *loc, gl_wchar c) { return c != 0 && gl::num::hasClass(loc, c, GL_CLASS_BLANK); }
using gl::num::columns;

// Length of a sign at p: '-' or the locale's negative number sign; 0 when there is none.
size_t negativeSignAt(const gl_locale_obj *loc, const gl_wchar *p)
{
    // A plain '-' wins over the locale's sign, so a locale sign that itself begins with '-' is
    // still passed as one character.
    if (*p == '-')
        return 1;
    const gl_wchar *sign = loc->num_negative_sign_w;
    size_t n = 0;
    while (sign != nullptr && sign[n] != 0)
        ++n;
    return n > 0 && *p == sign[0] && gl_wcsncmp(p, sign, static_cast<int>(n)) == 0 ? n : 0;
}

bool isDigitOf(gl_wchar c, int base)
{
    // 99 is above every base in use, so a character that is no ASCII digit or letter fails the
    // final comparison. In base 16 'f' gives 15 and passes, 'g' gives 16 and does not.
    int v = 99;
    if (c >= '0' && c <= '9')
        v = static_cast<int>(c - '0');
    else if (c >= 'a' && c <= 'z')
        v = static_cast<int>(c - 'a') + 10;
    else if (c >= 'A' && c <= 'Z')
        v = static_cast<int>(c - 'A') + 10;
    return v < base;
}

// Converts the digits of text (terminated); false when there are none or the reader fails.
bool convertDigits(gl_locale_obj *loc, const gl_wchar *text, int base, uint64_t *magnitude, size_t *used)
{
    // Cleared first, so that a nonzero word after the call can only come from this conversion.
    errorWord(loc) = 0;
    gl_wchar *end = nullptr;
    const unsigned long v = gl_wcstoul(loc, text, &end, base, 0);
    const bool range = errno == ERANGE;
    // The order matters: end == text is ruled out before end[-1] is read, which keeps that access
    // inside the text. The last character consumed must itself be a digit of the base.
    if (errorWord(loc) != 0 || end == nullptr || end == text || !isDigitOf(end[-1], base))
        return false;
    if (range)
        errorWord(loc) = kErrRange;
    *magnitude = v;
    *used = static_cast<size_t>(end - text);
    return true;
}

// Converts the n digits of base at text: a decimal run too short to overflow directly, any other through
// the locale's reader on a terminated copy; false when there are none or the reader fails.
bool convertDigitRun(gl_locale_obj *loc, const gl_wchar *text, size_t n, int base, uint64_t *magnitude)
{
    // Nineteen nines are below 2^64 - 1 (18446744073709551615), while twenty digits may not fit.
    // The loop does no checking of its own: the caller must have passed the run through isDigitOf.
    // "407" goes 4, 40, 407.
    if (base == 10 && n > 0 && n < 20) {
        errorWord(loc) = 0;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v * 10 + (text[i] - '0');
        *magnitude = v;
        return true;
    }
    // The terminator keeps the reader from running on into text after the run. An empty run gives
    // an empty copy, which convertDigits refuses.
    Wide copy(text, text + n);
    copy.push_back(0);
    size_t used = 0;
    return convertDigits(loc, copy.data(), base, magnitude, &used);
}

// Reads one floating field and moves *pos only on success. With a width, the reader sees a copy of
// just that field; without one, it reads the input in place.
int scanFloat(gl_locale_obj *loc, double *value, const gl_wchar **pos, int width, int precision, int grouping)
{
    const gl_wchar *p = *pos;
    // gl_wcspnum1 has normally skipped white space already, so this refuses a field only when the
    // left or zero flag kept it from doing so.
    if (isSpace(loc, *p))
        return -1;
    Wide copy;
    const gl_wchar *text = p;
    if (width > 0) {
        // Width is measured in columns, not characters: a character that starts inside the width
        // is copied whole, even if it ends beyond it.
        for (int taken = 0; *p != 0 && taken < width; ++p) {
            copy.push_back(*p);
            taken += columns(loc, *p);
        }
        copy.push_back(0);
        text = copy.data();
    }
    errorWord(loc) = 0;
    gl_wchar *end = nullptr;
    *value = gl_wcstod(loc, text, &end, grouping);
    const bool range = errno == ERANGE;
    if (errorWord(loc) != 0 || end == nullptr || !gl::num::passedDigit(text, end)) {
        // With the word back at 0, the caller ends the parse with the count so far and its finish
        // can restore an earlier error.
        errorWord(loc) = 0;
        return -1;
    }
    if (range)
        errorWord(loc) = kErrRange;
    const size_t converted = static_cast<size_t>(end - text);
    // With a width, p already stands behind the copied field, so adding the converted length would
    // count it twice.
    if (width <= 0)
        p += converted;
    // The precision is a minimum length made up with white space: with precision 5 and "12"
    // converted, three white space characters must follow.
    for (size_t counted = converted; precision >= 0 && counted < static_cast<size_t>(precision); ++counted) {
        if (!isSpace(loc, *p))
            return fail(loc, kErrShortField);
        ++p;
    }
    *pos = p;
    return 0;
}

// Takes the argument list by pointer, so the caller's position moves on to the next field's
// argument. A minus sign on an unsigned conversion is refused before any argument is taken, even
// for "-0".
int storeInteger(gl_locale_obj *loc, va_list *args, Size size, bool isSigned, uint64_t magnitude, bool negative)
{
    if (!isSigned && negative)
        return fail(loc, kErrMismatch);
    // Unsigned subtraction wraps, so 5 becomes 2^64 - 5, which the cast to long long turns into
    // -5. Negating a signed value instead would overflow for the smallest long long.
    const uint64_t value = negative ? 0ULL - magnitude : magnitude;
    switch (size) {
    case Size::Long: *va_arg(*args, long long *) = static_cast<long long>(value); break;
    case Size::Short: *va_arg(*args, short *) = static_cast<short>(value); break;
    case Size::Int: *va_arg(*args, int *) = static_cast<int>(value); break;
    }
    return 0;
}

// A character in the code set at out; its byte count, or -1 with error 1.
int toBytes(gl_locale_obj *loc, char *out, gl_wchar c)
{
    if (loc->single_byte) {
        if (c > 0xFF)
            return fail(loc, GL_ERR_INVALID_CHAR);
        *out = static_cast<char>(c);
        return 1;
    }
    const int n = gl_full_wctomb(loc, out, c);
    return n > 0 ? n : fail(loc, GL_ERR_INVALID_CHAR);
}

// Stores the characters as a string (wide with l); false when one has no multibyte form.
bool storeString(gl_locale_obj *loc, va_list *args, bool wide, const Wide &chars)
{
    if (wide) {
        gl_wchar *out = va_arg(*args, gl_wchar *);
        // Writes chars.size() + 1 units, so the caller's array must have room for the terminator
        // too.
        std::copy(chars.begin(), chars.end(), out);
        out[chars.size()] = 0;
        return true;
    }
    char *out = va_arg(*args, char *);
    for (gl_wchar c : chars) {
        const int n = toBytes(loc, out, c);
        // Bytes of the earlier characters stay in the caller's array, with no terminator after
        // them.
        if (n < 0)
            return false;
        out += n;
    }
    // The terminator is as wide as the code set's shortest character, and at least one byte.
    const int terminator = gl_mb_loc_min(loc) > 0 ? gl_mb_loc_min(loc) : 1;
    std::memset(out, 0, static_cast<size_t>(terminator));
    return true;
}


} // namespace

extern "C" {

// Reads an integer field in one of two ways. Without a width it takes a sign, an optional '+' and
// a base 16 prefix, but no leading white space; with one, it counts columns and takes leading and
// trailing white space as part of the field. *pos moves only on success, and *negative is written
// only when a sign is found, so the caller must set it to 0 beforehand.
int _gl_scan_decimal(gl_locale_obj *loc, uint64_t *magnitude, int *negative, int base, const gl_wchar **pos,
                     int width, int precision)
{
    const gl_wchar *p = *pos;
    long counted = 0;
    if (width <= 0) {
        if (size_t n = negativeSignAt(loc, p); n > 0) {
            *negative = 1;
            p += n;
            ++counted;
        }
        // Only the number itself goes to the reader, however long the text after it.
        const gl_wchar *start = p;
        if (*p == '+')
            ++p;
        // The prefix is passed only when a hex digit follows. "0x1F" leaves "1F" to convert, while
        // "0xg" reads as 0 and stops at the 'x'.
        if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isDigitOf(p[2], 16))
            p += 2;
        const gl_wchar *digits = p;
        while (isDigitOf(*p, base))
            ++p;
        if (!convertDigitRun(loc, digits, static_cast<size_t>(p - digits), base, magnitude))
            return -1;
        // Counts from start, so a '+' and a prefix are included: "+12" counts 3, and precision 5
        // then needs two blanks after it.
        counted += static_cast<long>(p - start);
        for (; precision >= 0 && counted < precision; ++counted, ++p)
            if (!isBlank(loc, *p))
                return -1;
        *pos = p;
        return 0;
    }
    // left holds the columns still free, counted the characters passed. With width 6 and one
    // column each, "  -12 " takes left through 4, 3, 1 and 0 and brings counted to 6.
    int left = width;
    for (; left > 0 && isSpace(loc, *p); ++p, ++counted)
        left -= columns(loc, *p);
    if (size_t n = negativeSignAt(loc, p); n > 0) {
        *negative = 1;
        for (size_t i = 0; i < n; ++i)
            left -= columns(loc, p[i]);
        p += n;
        // A sign counts once towards the precision however many characters it has, though all its
        // columns come off the width.
        ++counted;
    }
    if (left <= 0)
        return -1;
    const gl_wchar *digits = p;
    while (left > 0 && isDigitOf(*p, base))
        left -= columns(loc, *p++);
    if (!convertDigitRun(loc, digits, static_cast<size_t>(p - digits), base, magnitude))
        return -1;
    counted += static_cast<long>(p - digits);
    if (left > 0) {
        for (; isBlank(loc, *p); ++p, ++counted)
            left -= columns(loc, *p);
        for (; left > 0 && isSpace(loc, *p); ++p, ++counted)
            left -= columns(loc, *p);
    }
    // Here the precision is only compared with what the field held; no further input is taken to
    // reach it.
    if (precision >= 0 && counted < precision)
        return -1;
    *pos = p;
    return 0;
}

// Walks format and input together, one directive per turn. A field that cannot be read returns the
// number stored so far; a bad format, a literal that does not match or a missing argument list
// returns -1.
int gl_wcspnum1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, va_list *args)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    int stored = 0;
    int saved = 0;
    const gl_wchar *in = input;
    // Puts back an error that was set aside before a numeric field, unless a newer one has been
    // reported since.
    const auto finish = [&](int result) {
        if (saved != 0 && errorWord(loc) == 0)
            errorWord(loc) = saved;
        return result;
    };
    for (const gl_wchar *f = format;;) {
        // A negative step is a mismatch; zero ends the loop and returns the count.
        if (const int step = gl::num::passLiterals(loc, &f, &in); step <= 0) {
            if (step < 0)
                return fail(loc, kErrMismatch);
            break;
        }
        int justify = 1, width = 0, precision = -1, flags = 0;
        gl_wchar pad = ' ';
        if (_gl_scan_format_modifiers(loc, &f, &justify, &pad, &width, &precision, &flags, nullptr, nullptr) != 0)
            return -1;
        const Size size = gl::num::sizeLetter(&f);
        if (*f == 0)
            return fail(loc, kErrFormatEnds);
        const Conversion *k = conversionOf(*f++);
        if (k == nullptr || (k->letter == 'c' && width >= 2 && precision >= 0))
            return fail(loc, kErrMismatch);
        const bool suppress = (flags & GL_FMT_STAR) != 0;
        // Only a field that stores needs the argument list.
        if (!suppress && args == nullptr)
            return fail(loc, GL_ERR_NULL_ARG);
        if ((flags & (GL_FMT_LEFT | GL_FMT_ZERO)) == 0)
            while (isSpace(loc, *in))
                ++in;
        // A 'c' with a width of 2 or more is read as a string, so it stops at white space and is
        // stored with a terminator.
        const char letter = (k->letter == 'c' && width >= 2) ? 's' : k->letter;
        if (letter == 's' || letter == 'c') {
            Wide chars;
            if (letter == 'c') {
                if (*in == 0)
                    return finish(stored);
                chars.push_back(*in++);
            } else {
                for (int taken = 0; *in != 0 && !isSpace(loc, *in) && (width <= 0 || taken < width); ++in) {
                    chars.push_back(*in);
                    taken += columns(loc, *in);
                }
                if (chars.empty())
                    return finish(stored);
            }
            // A suppressed field consumes input but takes no argument and is not counted.
            if (suppress)
                continue;
            if (letter == 'c' && size != Size::Long) {
                if (toBytes(loc, va_arg(*args, char *), chars[0]) < 0)
                    return finish(stored);
            } else if (letter == 'c') {
                *va_arg(*args, gl_wchar *) = chars[0];
            } else if (!storeString(loc, args, size == Size::Long, chars)) {
                return finish(stored);
            }
            ++stored;
            continue;
        }
        // The number readers take any nonzero error word as their own failure, so an older error
        // is set aside first and restored by finish.
        if (errorWord(loc) != 0) {
            saved = errorWord(loc);
            errorWord(loc) = 0;
        }
        // Base 0 marks the floating conversions; the others pass their base to the integer reader.
        if (k->base == 0) {
            double value = 0;
            if (scanFloat(loc, &value, &in, width, precision, flags & GL_FMT_GROUP) != 0)
                return errorWord(loc) == GL_ERR_NOMEM ? -1 : finish(stored);
            if (!suppress) {
                *va_arg(*args, double *) = value;
                ++stored;
            }
            continue;
        }
        uint64_t magnitude = 0;
        int negative = 0;
        if (_gl_scan_decimal(loc, &magnitude, &negative, k->base, &in, width, precision) != 0)
            return errorWord(loc) == GL_ERR_NOMEM ? -1 : finish(stored);
        if (!suppress) {
            if (storeInteger(loc, args, size, k->isSigned, magnitude, negative != 0) != 0)
                return -1;
            ++stored;
        }
    }
    return finish(stored);
}

int gl_wcspnum(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ...)
{
    errorWord(loc) = 0;
    va_list args;
    va_start(args, format);
    const int n = gl_wcspnum1(loc, input, format, &args);
    va_end(args);
    // Running out of memory gives -1 even when some fields were already stored.
    return errorWord(loc) == GL_ERR_NOMEM ? -1 : n;
}

int gl_mbspnum(gl_locale_obj *loc, const char *input, const char *format, ...)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    va_list args;
    va_start(args, format);
    int n = gl::num::scanLoneFloat(loc, input, format, &args);
    // The same argument list goes on to the general parser, so declining must leave it unread.
    if (n == gl::num::kDeclined)
        n = gl::num::scanGeneral(loc, input, format, &args);
    va_end(args);
    return n;
}

} // extern "C"

namespace gl::num {

int scanGeneral(gl_locale_obj *loc, const char *input, const char *format, va_list *args)
{
    if (loc == nullptr || input == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    Wide wideInput, wideFormat;
    try {
        // A character takes at least one byte, so the byte length plus a terminator is room enough
        // for the wide form.
        wideInput.assign(std::strlen(input) + 1, 0);
        wideFormat.assign(std::strlen(format) + 1, 0);
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM);
    }
    if (loc->mbstowcs_fp == nullptr ||
        loc->mbstowcs_fp(loc, wideInput.data(), input, static_cast<int>(wideInput.size())) < 0 ||
        loc->mbstowcs_fp(loc, wideFormat.data(), format, static_cast<int>(wideFormat.size())) < 0)
        return -1;
    // Both wide copies live until this call returns, and the fields it stores go to the caller's
    // own arguments.
    return gl_wcspnum1(loc, wideInput.data(), wideFormat.data(), args);
}

} // namespace gl::num
