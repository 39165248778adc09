// numformat.cpp: printf-style formatting of numbers, characters and strings under a locale's LC_NUMERIC
// conventions, into wide or multibyte output, with widths in display columns. The directive scanner here is
// the one the library's other formatters and parsers share. Floating digits come from the C library (in the
// C locale, whatever the program set) in a work buffer that grows with the value and precision; widths of
// 100 or more are refused (error 14). A multibyte format that is a lone fixed-point directive is first
// offered to numformat_fixed.cpp, which writes the same bytes without the wide text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "zodado/numbers/cnumtext.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

// Formatting runs as a chain of whole fields. The wide formatter copies literal text and, for a
// directive, has the scanner fill a Directive, looks up the conversion and takes the next
// argument. A builder for that kind of value then composes the complete field and hands it to the
// output, which checks the room before storing. Multibyte calls wrap this: the format is widened
// first and the result converted back to bytes at the end. The argument list travels by pointer,
// so each directive goes on where the last one stopped. Failures put a code in the locale's error
// word and come back as -1 or false.
constexpr int kErrBase = 9;
constexpr int kErrFormatEnds = 15;
constexpr int kErrConversion = 22;
constexpr int kErrPrecision = 45;
constexpr int kFloatWidthLimit = 100;
constexpr int kNumberLimit = 1 << 24; // widths and precisions beyond this never fit an output

using Wide = std::vector<gl_wchar>;
using gl::num::Conversion;
using gl::num::conversionOf;
using gl::num::Size;

// Returns -1 so that functions with an int result can return the call itself; functions with a
// bool result call it and then yield false through the comma operator.
int fail(gl_locale_obj *loc, int code)
{
    *_gl_ext_errno(loc) = code;
    return -1;
}

// A null string reads as an empty one, so a locale without the wide string simply gives no text.
Wide wideOf(const gl_wchar *ws)
{
    Wide out;
    for (; ws != nullptr && *ws != 0; ++ws)
        out.push_back(*ws);
    return out;
}

// The sign strings; a negative sign must never vanish, so an empty one stands as '-'.
Wide negativeSign(const gl_locale_obj *loc)
{
    Wide s = wideOf(loc->num_negative_sign_w);
    return s.empty() ? Wide{'-'} : s;
}
Wide positiveSign(const gl_locale_obj *loc) { return wideOf(loc->num_positive_sign_w); }

Wide separatorOf(gl_locale_obj *loc) { return gl::num::localeText(loc, loc->thousands_sep_w, loc->thousands_sep); }

Wide decimalPointOf(gl_locale_obj *loc)
{
    return gl::num::pointOrDot(gl::num::localeText(loc, loc->decimal_point_w, loc->decimal_point));
}

int widthOf(gl_locale_obj *loc, const Wide &s) { return gl::num::columns(loc, s); }
int charWidth(gl_locale_obj *loc, gl_wchar c) { return gl::num::columns(loc, c); }

// The output of one call: a count that starts at 1 for the terminator, and the limit in characters.
struct Output {
    gl_locale_obj *loc;
    gl_wchar *at;
    int count;
    int limit;

    // With limit 4 and count 1, three characters fit (1 + 3 <= 4) and the fourth place stays free
    // for the terminator. The sum is taken in long long so that a large padding cannot overflow
    // it.
    bool fits(size_t n) const { return static_cast<long long>(count) + static_cast<long long>(n) <= limit; }
    bool put(gl_wchar c)
    {
        if (count >= limit)
            return fail(loc, GL_ERR_OUTPUT_FULL), false;
        *at++ = c;
        ++count;
        return true;
    }
    // A field goes in whole or not at all, so a failure leaves at and count where the previous
    // field ended.
    bool field(const Wide &f)
    {
        if (!fits(f.size()))
            return fail(loc, GL_ERR_OUTPUT_FULL), false;
        std::copy(f.begin(), f.end(), at);
        at += f.size();
        count += static_cast<int>(f.size());
        return true;
    }
};

void append(Wide &to, const Wide &s) { to.insert(to.end(), s.begin(), s.end()); }
void appendAscii(Wide &to, const std::string &s) { to.insert(to.end(), s.begin(), s.end()); }

// The digits with the separator after every group, groups counted from the right.
Wide groupDigits(const std::string &digits, const Wide &separator, const std::vector<int> &sizes)
{
    Wide out;
    size_t leftmost = digits.size();
    for (int s : sizes)
        leftmost -= static_cast<size_t>(s);
    appendAscii(out, digits.substr(0, leftmost));
    size_t at = leftmost;
    for (auto it = sizes.rbegin(); it != sizes.rend(); ++it) {
        append(out, separator);
        appendAscii(out, digits.substr(at, static_cast<size_t>(*it)));
        at += static_cast<size_t>(*it);
    }
    return out;
}

// Starts with 64 bytes and lets the returned length decide: a result that does not fit is printed
// again into exactly that length plus the terminator. One of 102 characters thus takes a second
// pass with 103 bytes. A negative return gives an empty string.
std::string cFormat(const std::string &directive, double value)
{
    std::string out(64, '\0');
    for (;;) {
        const int n = gl::cnum::print(out.data(), out.size(), directive.c_str(), value);
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < out.size()) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
        out.resize(static_cast<size_t>(n) + 1);
    }
}

// Starts as a directive with nothing given: no width, precision -1 for "none", and right-justified
// with spaces. The field builders in this file work from flags, not from justify and pad.
struct Directive {
    int width = 0;
    int precision = -1;
    int flags = 0;
    int justify = 1;
    gl_wchar pad = ' ';
};

bool formatNonFinite(Output &out, double value, const Directive &d)
{
    if (std::isinf(value) && value < 0)
        return out.field(Wide{'-', 'I', 'n', 'f'});
    const Wide text = std::isnan(value) ? Wide{'N', 'a', 'N'} : Wide{'I', 'n', 'f'};
    // Both texts are three characters long, so width 8 leaves five spaces. The zero flag is not
    // consulted: "NaN" is never filled out with zeros.
    const size_t pad = d.width > 3 ? static_cast<size_t>(d.width - 3) : 0;
    if (!out.fits(pad + 3))
        return fail(out.loc, GL_ERR_OUTPUT_FULL), false;
    Wide field;
    if ((d.flags & GL_FMT_LEFT) == 0)
        field.assign(pad, ' ');
    append(field, text);
    if (d.flags & GL_FMT_LEFT)
        field.insert(field.end(), pad, ' ');
    return out.field(field);
}

// The C library formats only the magnitude, with the width left over once the sign and separators
// have taken their columns. Its text is then taken apart and rebuilt with the locale's sign,
// separators and decimal point.
bool formatFloat(Output &out, double value, const Directive &d, char form)
{
    gl_locale_obj *loc = out.loc;
    if (std::isinf(value) || std::isnan(value))
        return formatNonFinite(out, value, d);
    if (d.width >= kFloatWidthLimit)
        return fail(loc, GL_ERR_OUTPUT_FULL), false;
    // Only a value below zero is written with the negative sign: -0.0 is zero.
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const Wide neg = negativeSign(loc), pos = positiveSign(loc);
    const Wide separator = separatorOf(loc), point = decimalPointOf(loc);

    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal prepended to a string.
    std::string precisionPart;
    if (d.precision >= 0)
        precisionPart.append(".").append(std::to_string(d.precision));
    // Separators are placed for the integer digits the value is written with (after rounding).
    std::vector<int> sizes;
    const bool grouped = form == 'f' && (d.flags & GL_FMT_GROUP) && !separator.empty();
    if (grouped) {
        // Formatted without a width, so only the value's own digits are counted. Rounding can add
        // one: 999.96 with precision 1 becomes "1000.0", whose four integer digits need a
        // separator that 999 would not.
        const std::string plain = cFormat(std::string("%").append(precisionPart).append("f"), magnitude);
        const size_t integerDigits = std::min(plain.find_first_not_of("0123456789"), plain.size());
        sizes = gl::num::groupSizes(loc->grouping, static_cast<int>(integerDigits));
    }
    Wide sign;
    if (negative) {
        // The shorter sign string is filled with spaces on its left to the length of the longer,
        // so signed numbers in a column line up. With a two-character negative sign and "+" as the
        // positive one, the plus is written as " +".
        sign.assign(pos.size() > neg.size() ? pos.size() - neg.size() : 0, ' ');
        append(sign, neg);
    } else if (d.flags & GL_FMT_PLUS) {
        sign.assign(neg.size() > pos.size() ? neg.size() - pos.size() : 0, ' ');
        append(sign, pos);
    } else if (d.flags & GL_FMT_SPACE) {
        sign.assign(std::max(neg.size(), pos.size()), ' ');
    }
    // The sign as written (with the spaces that line the sign strings up) takes its columns from the width.
    const int signWidth = widthOf(loc, sign);
    // For 1234.5 with width 12 and precision 2, an empty sign and a one-column separator leave 11.
    // The C library pads "1234.50" to 11 columns and the separator added later brings the field to
    // 12.
    int allowed = d.width - signWidth - widthOf(loc, separator) * static_cast<int>(sizes.size());

    std::string flagPart;
    if (d.flags & GL_FMT_ALT)
        flagPart += '#';
    if (d.flags & GL_FMT_LEFT)
        flagPart += '-';
    if (d.flags & GL_FMT_ZERO)
        flagPart += '0';
    // A width of zero or less is left out of the directive, because its text would be read as
    // flags: "0" as zero padding and the minus of "-3" as left justification.
    const auto produce = [&](int width) {
        return cFormat(std::string("%").append(flagPart).append(width > 0 ? std::to_string(width) : std::string()) +
                           precisionPart + form,
                       magnitude);
    };
    std::string digits = produce(allowed);
    if (allowed > 0) {
        // The C library counted its own point as one column, but the locale's may be wider. With a
        // two-column point, 3.14 padded to 10 measures 11, so it is produced again at 9 and fills
        // 10 once the point is replaced. If the number is simply longer than the width, the second
        // pass asks for less and returns the same digits.
        const bool hasPoint = digits.find('.') != std::string::npos;
        const int measured = static_cast<int>(digits.size()) + (hasPoint ? widthOf(loc, point) - 1 : 0);
        if (measured > allowed) {
            allowed -= measured - allowed;
            digits = produce(allowed);
        }
    }

    Wide field;
    size_t i = 0;
    // Padding on the left is copied before the sign, so the sign stands directly against the
    // digits.
    while (i < digits.size() && digits[i] == ' ')
        field.push_back(static_cast<unsigned char>(digits[i++]));
    append(field, sign);
    const size_t intEnd = digits.find_first_not_of("0123456789", i);
    const std::string integer = digits.substr(i, (intEnd == std::string::npos ? digits.size() : intEnd) - i);
    if (grouped && static_cast<int>(integer.size()) > 0) {
        std::vector<int> fitting = gl::num::groupSizes(loc->grouping, static_cast<int>(integer.size()));
        append(field, groupDigits(integer, separator, fitting));
    } else {
        appendAscii(field, integer);
    }
    // The rest is copied with the locale's strings in place of the C ones. In "1.5e+10" the point
    // becomes the locale's point and the plus its positive sign, so an empty positive sign leaves
    // "e10". Spaces from left justification pass through unchanged.
    for (i += integer.size(); i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.')
            append(field, point);
        else if ((c == '+' || c == '-') && i > 0 && (digits[i - 1] == 'e' || digits[i - 1] == 'E'))
            append(field, c == '+' ? pos : neg);
        else
            field.push_back(static_cast<unsigned char>(c));
    }
    return out.field(field);
}

bool formatChar(Output &out, gl_wchar c, const Directive &d)
{
    const int w = charWidth(out.loc, c);
    const int p = 1; // the pad characters, space and '0', are one column wide
    // Padding counts display columns while the room check counts characters: a two-column
    // character in width 5 takes three pad characters and four places in the output.
    const long long padCount = d.width >= w ? (static_cast<long long>(d.width) + p / 2 - w) / p : 0;
    // Checked before the field is built, so a huge width is refused without first allocating its
    // padding.
    if (!out.fits(static_cast<size_t>(padCount) + 1))
        return fail(out.loc, GL_ERR_OUTPUT_FULL), false;
    Wide field;
    if (d.flags & GL_FMT_LEFT) {
        field.push_back(c);
        field.insert(field.end(), static_cast<size_t>(padCount), ' ');
    } else {
        field.assign(static_cast<size_t>(padCount), (d.flags & GL_FMT_ZERO) ? '0' : ' ');
        field.push_back(c);
    }
    return out.field(field);
}

// Without a precision the width also cuts the string: width 5 turns "abcdefgh" into "abcde". With
// one, the precision alone cuts, so width 8 and precision 3 give three characters and, at one
// column each, five pads. The cut counts characters and the padding counts columns.
bool formatString(Output &out, const Wide &s, const Directive &d)
{
    size_t take = s.size();
    if (d.precision >= 0)
        take = std::min(take, static_cast<size_t>(d.precision));
    else if (d.width > 0)
        take = std::min(take, static_cast<size_t>(d.width));
    const Wide taken(s.begin(), s.begin() + static_cast<long>(take));
    const int w = widthOf(out.loc, taken);
    const size_t padCount = d.width > w ? static_cast<size_t>(d.width - w) : 0;
    if (!out.fits(padCount + take))
        return fail(out.loc, GL_ERR_OUTPUT_FULL), false;
    Wide field;
    if (d.flags & GL_FMT_LEFT) {
        field = taken;
        field.insert(field.end(), padCount, ' ');
    } else {
        field.assign(padCount, (d.flags & GL_FMT_ZERO) ? '0' : ' ');
        append(field, taken);
    }
    return out.field(field);
}

bool multibyteToWide(gl_locale_obj *loc, const char *s, Wide *out)
{
    if (s == nullptr)
        return fail(loc, GL_ERR_NULL_ARG), false;
    // A character takes at least one byte, so the byte length plus a terminator is enough room for
    // the wide text. After the conversion the vector is cut to the characters themselves, without
    // a terminator.
    out->assign(std::strlen(s) + 1, 0);
    const int n = loc->mbstowcs_fp == nullptr ? -1
                                              : loc->mbstowcs_fp(loc, out->data(), s, static_cast<int>(out->size()));
    if (n < 0)
        return fail(loc, GL_ERR_INVALID_CHAR), false;
    out->resize(static_cast<size_t>(n));
    return true;
}

// A directive number in the locale's digits.
int readNumber(gl_locale_obj *loc, const gl_wchar **p)
{
    long long n = 0;
    for (int v; (v = gl::num::digitValue(loc, **p)) >= 0; ++*p)
        n = std::min<long long>(n * 10 + v, kNumberLimit);
    return static_cast<int>(n);
}


// Splits the argument into magnitude and sign, which is how _gl_format_decimal takes it. That
// function advances the output position and count itself.
bool formatInteger(Output &out, const Conversion &k, Size size, Directive d, va_list *args)
{
    uint64_t magnitude = 0;
    bool negative = false;
    if (size == Size::Long) {
        const long long v = va_arg(*args, long long);
        negative = k.isSigned && v < 0;
        // Negated as an unsigned value because the smallest long long has no positive counterpart;
        // it correctly becomes 2^63 this way.
        magnitude = negative ? 0ULL - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
        // A short argument arrives promoted to int, so it is read as int and then narrowed: 65535
        // read as a signed short is -1. Negating in long long keeps the smallest int in range.
        const int v = va_arg(*args, int);
        if (!k.isSigned) {
            magnitude = size == Size::Short ? static_cast<unsigned short>(v) : static_cast<unsigned int>(v);
        } else {
            const long long s = size == Size::Short ? static_cast<short>(v) : v;
            negative = s < 0;
            magnitude = static_cast<uint64_t>(negative ? -s : s);
        }
    }
    // The letter's case reaches the digit writer only as a flag, which also selects the case of
    // the "0x" prefix.
    if (k.letter == 'X')
        d.flags |= GL_FMT_UPPER;
    return _gl_format_decimal(out.loc, magnitude, negative, k.base, &out.count, out.limit, &out.at, d.width,
                              d.precision, d.flags) == 0;
}

// The type fetched from the argument list must match what the caller passed, since every later
// argument is read from where this one ended. Conversions with a base are integers; what is left
// after 'c' and 's' is a double, whose letter goes on to the C library.
bool formatOne(Output &out, const Conversion &k, Size size, const Directive &d, va_list *args)
{
    if (k.base != 0)
        return formatInteger(out, k, size, d, args);
    switch (k.letter) {
    case 'c': {
        gl_wchar c = 0;
        if (size == Size::Long) {
            c = va_arg(*args, unsigned int);
        } else {
            const char *p = va_arg(*args, const char *);
            if (p == nullptr || *p == '\0')
                return fail(out.loc, GL_ERR_NULL_ARG), false;
            if (out.loc->single_byte)
                c = static_cast<unsigned char>(*p);
            else if (gl_full_mbtowc(out.loc, &c, p, 4) <= 0)
                return false;
        }
        return formatChar(out, c, d);
    }
    case 's': {
        Wide s;
        if (size == Size::Long) {
            const gl_wchar *ws = va_arg(*args, const gl_wchar *);
            if (ws == nullptr)
                return fail(out.loc, GL_ERR_NULL_ARG), false;
            s = wideOf(ws);
        } else if (!multibyteToWide(out.loc, va_arg(*args, const char *), &s)) {
            return false;
        }
        return formatString(out, s, d);
    }
    default:
        return formatFloat(out, va_arg(*args, double), d, static_cast<char>(k.letter));
    }
}

} // namespace

namespace gl::num {

// The wide text may use as many characters as out has bytes. Since a character takes at least one
// byte, this never refuses text that would have fitted; the conversion back checks the byte count.
int formatGeneral(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    Wide wideFormat;
    if (!multibyteToWide(loc, format, &wideFormat))
        return -1;
    wideFormat.push_back(0);
    Wide result;
    try {
        // Filled with zeros and one longer than the limit, so the text is terminated even when
        // gl_wcsfnum1 stops midway without writing a terminator.
        result.assign(static_cast<size_t>(size) + 1, 0);
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM);
    }
    const int n = gl_wcsfnum1(loc, result.data(), size, wideFormat.data(), args);
    if (n >= 0)
        return _gl_get_mbstring(loc, out, result.data(), size);
    return gl::num::keepWrittenText(loc, out, result.data(), size);
}

// The array holds its count in grouping[0] and the sizes after it, starting from the right. The
// last size repeats, and a final 0 repeats the one before it. For {2, 3, 2} and eight digits the
// result is 3, 2, 2, as in 1,23,45,678. A null array or a count outside 1 to 15 means no grouping.
std::vector<int> groupSizes(const int32_t *grouping, int digits)
{
    std::vector<int> sizes;
    const int n = grouping == nullptr ? 0 : grouping[0];
    if (n <= 0 || n > 15)
        return sizes;
    int sum = 0;
    for (int i = 1;; ++i) {
        int size = grouping[std::min(i, n)];
        if (i >= n && grouping[n] == 0)
            size = n >= 2 ? grouping[n - 1] : 0;
        // Stopping at equality keeps at least one digit left of the leftmost separator: six digits
        // in threes give one size, not two. A size of zero or less ends the grouping, which also
        // guarantees that the loop ends.
        if (size <= 0 || sum + size >= digits)
            return sizes;
        sizes.push_back(size);
        sum += size;
    }
}

} // namespace gl::num

extern "C" {

// Reads what stands between '%' and the size letter or conversion, in the order position, flags,
// width, precision, and leaves *pos after it. The caller must set the defaults first, because
// parts the directive lacks are mostly left untouched.
int _gl_scan_format_modifiers(gl_locale_obj *loc, const gl_wchar **pos, int *justify, gl_wchar *pad, int *width,
                              int *precision, int *flags, int *position, va_list *args)
{
    const gl_wchar *p = *pos;
    // The number is read through a second pointer because only a '$' makes it a position. In "08d"
    // there is none, so scanning restarts at the '0', which then counts as a flag and the 8 as the
    // width.
    const gl_wchar *digits = p;
    const int number = readNumber(loc, &digits);
    if (digits != p && *digits == '$') {
        if (position != nullptr)
            *position = number;
        p = digits + 1;
    }
    for (bool more = true; more;) {
        switch (*p) {
        case ' ': *flags |= GL_FMT_SPACE; break;
        case '#': *flags |= GL_FMT_ALT; break;
        case '\'': *flags |= GL_FMT_GROUP; break;
        case '+': *flags |= GL_FMT_PLUS; break;
        case '-': *flags |= GL_FMT_LEFT; break;
        // A '0' closes the flags, since digits after it belong to the width. After '-' it is
        // stepped over without effect: "-08" is left-justified with width 8.
        case '0':
            if ((*flags & GL_FMT_LEFT) == 0)
                *flags |= GL_FMT_ZERO;
            more = false;
            break;
        // The continue skips the step below, so the character that ended the flags is still there
        // for the width.
        default: more = false; continue;
        }
        ++p;
    }
    if (*p == '*') {
        ++p;
        // The width argument has to be taken here, before the precision and the value, to keep the
        // order of the argument list. A caller that does not ask for arguments gets GL_FMT_STAR
        // instead and can tell that a star was there.
        if ((*flags & GL_FMT_ARGS) && args != nullptr) {
            const int w = va_arg(*args, int);
            // A negative width means left justification with its absolute value, so -8 acts as '-'
            // and 8. The smallest int cannot be negated and is replaced by the limit.
            if (w < 0) {
                *flags |= GL_FMT_LEFT;
                *flags &= ~GL_FMT_ZERO;
            }
            *width = std::min(w < 0 ? (w == INT32_MIN ? kNumberLimit : -w) : w, kNumberLimit);
        } else {
            *flags |= GL_FMT_STAR;
        }
    } else {
        *width = readNumber(loc, &p);
    }
    // A point directly followed by a letter means precision 0, as in ".f". Anything that is not a
    // star, a digit or an ASCII letter is an error, and *pos is then left at that character.
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            if (args != nullptr) {
                const int v = va_arg(*args, int);
                *precision = v < 0 ? -1 : std::min(v, kNumberLimit);
            }
        } else if (gl::num::digitValue(loc, *p) >= 0) {
            *precision = readNumber(loc, &p);
        } else if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
            *precision = 0;
        } else {
            *pos = p;
            return fail(loc, kErrPrecision);
        }
    }
    // Left justification wins over zero padding, as zeros after a number would change its value.
    // With neither flag, justify and pad keep what the caller put there.
    if (*flags & GL_FMT_LEFT) {
        *justify = -1;
        *pad = ' ';
    } else if (*flags & GL_FMT_ZERO) {
        *justify = 0;
        *pad = '0';
    }
    *pos = p;
    return 0;
}

// Writes the field at *out and advances *out and *count, without a terminator. The length is
// checked before anything is stored, so on failure both are unchanged.
int _gl_format_decimal(gl_locale_obj *loc, uint64_t magnitude, int negative, int base, int *count, int limit,
                       gl_wchar **out, int width, int precision, int flags)
{
    if (base < 2 || base > 36)
        return fail(loc, kErrBase);
    std::string digits;
    const char letterBase = (flags & GL_FMT_UPPER) ? 'A' : 'a';
    // Runs at least once, so a magnitude of 0 gives the digit "0".
    do {
        const int d = static_cast<int>(magnitude % static_cast<uint64_t>(base));
        digits.insert(digits.begin(), static_cast<char>(d < 10 ? '0' + d : letterBase + d - 10));
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    // The alternate form of octal needs a leading zero, obtained by raising the precision to one
    // more than the digits: 8 is "10", takes precision 3 and becomes "010". A plain "0" already
    // starts with one, and a larger precision supplies it anyway.
    if ((flags & GL_FMT_ALT) && base == 8 && digits[0] != '0' && precision <= static_cast<int>(digits.size()))
        precision = static_cast<int>(digits.size()) + 1;
    // Refused before the digits are extended, so an extreme precision does not allocate a string
    // of that size.
    if (precision > kNumberLimit)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    if (precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');

    Wide body;
    // The zeros added for the precision are already in the digits and are grouped with them: 1234
    // with precision 7 becomes "0,001,234" in groups of three.
    if (flags & GL_FMT_GROUP)
        body = groupDigits(digits, separatorOf(loc), gl::num::groupSizes(loc->grouping, static_cast<int>(digits.size())));
    else
        appendAscii(body, digits);
    Wide sign;
    if (negative)
        sign = negativeSign(loc);
    else if (flags & GL_FMT_PLUS)
        sign = positiveSign(loc);
    else if (flags & GL_FMT_SPACE)
        sign.assign(positiveSign(loc).size(), ' ');
    Wide prefix;
    if ((flags & GL_FMT_ALT) && base == 16)
        prefix = {'0', static_cast<gl_wchar>((flags & GL_FMT_UPPER) ? 'X' : 'x')};

    // Columns decide the padding, while characters decide whether the field fits. For -42 with
    // width 8 and a one-column sign, 3 columns are used and 5 pads added.
    const int used = widthOf(loc, sign) + widthOf(loc, prefix) + widthOf(loc, body);
    const bool zeroPad = (flags & GL_FMT_ZERO) != 0;
    const int padWidth = 1;
    const long long padCount = width >= used ? (static_cast<long long>(width) + padWidth / 2 - used) / padWidth : 0;
    const long long length = padCount + static_cast<long long>(sign.size() + prefix.size() + body.size());
    if (static_cast<long long>(*count) + length > limit)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    Wide field;
    Wide pad(static_cast<size_t>(padCount), zeroPad ? '0' : ' ');
    if ((flags & GL_FMT_LEFT) && !zeroPad) {
        for (const Wide *part : {&sign, &prefix, &body, &pad})
            append(field, *part);
    } else if (zeroPad) {
        for (const Wide *part : {&sign, &pad, &prefix, &body})
            append(field, *part);
    } else {
        for (const Wide *part : {&pad, &sign, &prefix, &body})
            append(field, *part);
    }
    std::copy(field.begin(), field.end(), *out);
    *out += field.size();
    *count += static_cast<int>(field.size());
    return 0;
}

// The size counts characters with the terminator; the result is the length without it. The
// terminator is stored only at the end, so after a failure the area holds the text written so far,
// unterminated.
int gl_wcsfnum1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, va_list *args)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    Output o{loc, out, 1, size};
    for (const gl_wchar *p = format; *p != 0;) {
        if (*p != '%') {
            if (!o.put(*p++))
                return -1;
            continue;
        }
        ++p;
        if (*p == '%') {
            if (!o.put(*p++))
                return -1;
            continue;
        }
        Directive d;
        // Tells the scanner that it may take the width for a '*' from the argument list.
        d.flags = GL_FMT_ARGS;
        if (_gl_scan_format_modifiers(loc, &p, &d.justify, &d.pad, &d.width, &d.precision, &d.flags, nullptr,
                                      args) != 0)
            return -1;
        const Size sizeLetter = gl::num::sizeLetter(&p);
        // Must come before the conversion is read, which steps p forward: at the end of the format
        // that would move it past the terminator and the loop would read on.
        if (*p == 0)
            return fail(loc, kErrFormatEnds);
        const Conversion *k = conversionOf(*p++);
        if (k == nullptr)
            return fail(loc, kErrConversion);
        // Checked only once a directive is met, so a format of plain text and "%%" works without
        // an argument list.
        if (args == nullptr)
            return fail(loc, GL_ERR_NULL_ARG);
        if (!formatOne(o, *k, sizeLetter, d, args))
            return -1;
    }
    *o.at = 0;
    return o.count - 1;
}

int gl_wcsfnum(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl_wcsfnum1(loc, out, size, format, &args);
    va_end(args);
    return n;
}

// The size is in bytes and the result is the byte count without the terminator, which takes as
// many zero bytes as gl_mb_loc_min gives, but at least one.
int _gl_get_mbstring(gl_locale_obj *loc, char *out, const gl_wchar *ws, int size)
{
    if (out == nullptr || ws == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    const int terminator = std::max(1, gl_mb_loc_min(loc));
    // This sets up the rule that written + terminator never exceeds size. The check in the loop
    // keeps it, so stop always has room for its zero bytes.
    if (size < terminator)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    int written = 0;
    // Whatever ends the conversion, the caller's area holds a terminated string: what was converted so far.
    const auto stop = [&](int error) {
        std::memset(out + written, 0, static_cast<size_t>(terminator));
        return fail(loc, error);
    };
    for (; *ws != 0; ++ws) {
        char bytes[8];
        int n = 1;
        if (loc->single_byte) {
            if (*ws > 0xFF)
                return stop(GL_ERR_INVALID_CHAR);
            bytes[0] = static_cast<char>(*ws);
        } else if ((n = gl_full_wctomb(loc, bytes, *ws)) <= 0) {
            return stop(GL_ERR_INVALID_CHAR);
        }
        // The character is converted aside first, so one that does not fit is left out whole. With
        // size 5, a one-byte terminator and three-byte characters, the first fits (0 + 3 + 1) and
        // the second does not (3 + 3 + 1).
        if (written + n + terminator > size)
            return stop(GL_ERR_OUTPUT_FULL);
        std::memcpy(out + written, bytes, static_cast<size_t>(n));
        written += n;
    }
    std::memset(out + written, 0, static_cast<size_t>(terminator));
    return written;
}

int gl_mbsfnum(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    va_list args;
    va_start(args, format);
    // The general formatter starts from the same argument list, so formatFixed must not have taken
    // an argument from it when it returns a negative value. Errors the caller sees after both have
    // failed are those of the general formatter.
    int n = gl::num::formatFixed(loc, out, size, format, &args);
    if (n < 0)
        n = gl::num::formatGeneral(loc, out, size, format, &args);
    va_end(args);
    return n;
}

} // extern "C"
