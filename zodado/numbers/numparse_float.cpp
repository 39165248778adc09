// numparse_float.cpp: the usual number read, a lone floating directive ("%f", "%lf", "%e", "%g") from
// text of plain bytes, read straight from the bytes: the locale's white space, sign strings and decimal
// point matched as bytes, the digits turned into the C library's form on the stack and converted by
// std::from_chars, with no wide copy and no allocation. A value from_chars cannot give as strtod would (out
// of range, subnormal: where strtod reports ERANGE) is converted by strtod in the C locale from the same
// text. Any other format, text that is not plain bytes, a decimal point that is not, and a number too long
// for the stack are declined, changing nothing, for the general reader.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zodado/numbers/cnumtext.h"
#include "zodado/datetime/dttime_internal.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

constexpr int kErrRange = 6;
constexpr size_t kNumberArea = 256;
constexpr size_t kPointArea = 16;

// "%" then an optional l or L, then one of e E f g G, and nothing else.
bool isLoneFloatDirective(const char *f)
{
    if (*f++ != '%')
        return false;
    if (*f == 'l' || *f == 'L')
        ++f;
    return std::strchr("eEfgG", *f) != nullptr && *f != '\0' && f[1] == '\0';
}

// Whether every byte of the text is below the plain limit (its own wide character).
bool plainText(const unsigned char *p, unsigned limit)
{
    if (limit > 0xFF)
        return true;
    for (; *p != 0; ++p)
        if (*p >= limit)
            return false;
    return true;
}

// Length of the wide string at text (not empty) where text starts with it; 0 otherwise.
size_t signAt(const unsigned char *text, const gl_wchar *sign)
{
    size_t n = 0;
    for (; sign != nullptr && sign[n] != 0; ++n)
        if (static_cast<gl_wchar>(text[n]) != sign[n])
            return 0;
    return n;
}

// Whether the text starts with the n bytes of s; read only up to the first byte that differs, so never past
// the text's terminator.
bool startsWith(const unsigned char *text, const unsigned char *s, size_t n)
{
    size_t i = 0;
    while (i < n && text[i] == s[i])
        ++i;
    return i == n;
}

// The number's text in the C library's form, as the general reader builds it.
struct NumberText {
    char bytes[kNumberArea];
    size_t length = 0;
    bool full = false;
    void put(unsigned char c)
    {
        if (length + 1 >= kNumberArea)
            full = true;
        else
            bytes[length++] = static_cast<char>(c);
    }
};

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// 'E' or 'e', an optional sign, then a digit: the length before the digit; else 0.
size_t exponentAt(const unsigned char *p)
{
    if (p[0] != 'E' && p[0] != 'e')
        return 0;
    const size_t n = p[1] == '+' || p[1] == '-' ? 2 : 1;
    return isDigit(p[n]) ? n : 0;
}

} // namespace

namespace gl::num {

int scanLoneFloat(gl_locale_obj *loc, const char *input, const char *format, va_list *args)
{
    const unsigned limit = loc->mbstowcs_fp != nullptr ? gl::dt::plainByteLimit(loc) : 0;
    const auto *in = reinterpret_cast<const unsigned char *>(input);
    if (limit == 0 || !isLoneFloatDirective(format) || !plainText(in, limit))
        return kDeclined;
    // The decimal point as the general reader takes it: the locale's bytes (plain, so their own wide form),
    // '.' where it has none.
    unsigned char point[kPointArea] = {'.', 0};
    if (const char *p = loc->decimal_point; p != nullptr && *p != '\0') {
        const size_t n = std::strlen(p);
        if (n >= kPointArea || !plainText(reinterpret_cast<const unsigned char *>(p), limit))
            return kDeclined;
        std::memcpy(point, p, n + 1);
    }
    const size_t pointLength = std::strlen(reinterpret_cast<const char *>(point));

    const unsigned char *p = in;
    while (*p != 0 && hasClass(loc, *p, GL_CLASS_SPACE))
        ++p;
    const unsigned char *const field = p;
    NumberText text;
    if (size_t n = signAt(p, loc->num_negative_sign_w); n > 0) {
        text.put('-');
        p += n;
    } else if (size_t m = signAt(p, loc->num_positive_sign_w); m > 0) {
        p += m;
    } else if (*p == '-') {
        text.put('-');
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    errno = 0;
    if (*p != point[0]) {
        const unsigned char *const digits = p;
        for (; isDigit(*p); ++p)
            text.put(*p);
        if (p == digits)
            return 0;
    }
    if (startsWith(p, point, pointLength)) {
        text.put('.');
        for (p += pointLength;;) {
            if (isDigit(*p)) {
                text.put(*p++);
            } else if (const size_t e = exponentAt(p); e > 0) {
                for (size_t i = 0; i < e; ++i)
                    text.put(*p++);
            } else {
                break;
            }
        }
    } else if (const size_t e = exponentAt(p); e > 0) {
        for (size_t i = 0; i < e; ++i)
            text.put(*p++);
        while (isDigit(*p))
            text.put(*p++);
    }
    if (text.full)
        return kDeclined;
    text.bytes[text.length] = '\0';

    // As in the general reader, a field read passes a digit of the input, wherever it stands.
    bool digit = false;
    for (const unsigned char *c = field; c < p && !digit; ++c)
        digit = isDigit(*c);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.bytes, text.bytes + text.length, value);
    if (ec == std::errc::invalid_argument || !digit)
        return 0;
    if (!gl::cnum::sameAsCLibrary(ec, value))
        value = gl::cnum::read(text.bytes, nullptr);
    if (errno == ERANGE)
        *_gl_ext_errno(loc) = kErrRange;
    *va_arg(*args, double *) = value;
    return 1;
}

} // namespace gl::num
