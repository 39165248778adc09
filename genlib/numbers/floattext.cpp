// Doubles to and from text in the conventions of the current locale environment: text written with
// the conventions' decimal separator (DBMONEY's when set) is translated to the locale's own before the
// locale's number reader sees it, and the other way round after its formatter writes.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "errnums.h"
#include "genlib/control/gentcb.h"
#include "genlib/numbers/numfmt_scan.h"
#include "genlib/numbers/numtext.h"
#include "genlib/locale/rirenv.h"
#include "zodado/numbers/cnumtext.h"
#include "zodado/services/extfunc.h"
#include "zodado/numbers/glnum.h"

namespace {

constexpr size_t TranslateBuffer = 401;
constexpr int FormatBuffer = 400;
constexpr int ErrorOther = 9;
constexpr double SmallestPlain = 1e-130;
constexpr double LargestPlain = 1e124;
constexpr int MostExponentDecimals = 15;

gl_locale_obj *locale()
{
    return CheckRirEnv()->locale;
}

// Locale initialisation: 0, or the error these entry points give for a failed one.
int initialise()
{
    if (chkglsinit() < 0) {
        const int error = get_glserror();
        return error != 0 ? error : errnum::kLocaleNotInitialised;
    }
    rmoninit();
    return 0;
}

bool startsWith(std::string_view text, const char *token, int len)
{
    // The first byte decides most calls: each character of a number is tested this way.
    return len > 0 && text.size() >= static_cast<size_t>(len) && text[0] == token[0]
        && (len == 1 || std::memcmp(text.data() + 1, token + 1, static_cast<size_t>(len) - 1) == 0);
}

bool sameSeparator(const char *a, int alen, const char *b, int blen)
{
    return alen == blen && std::memcmp(a, b, static_cast<size_t>(alen)) == 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text (after its leading blanks) is made only of what a number may hold: a leading sign, the
// first decimal separator, the first 'e' with one sign after it, digits and blanks, not ending in the
// 'e' or a sign.
bool numberCharacters(std::string_view text, const local_lconv &lc)
{
    if (lc.negative_sign_len > 0 ? startsWith(text, lc.negative_sign, lc.negative_sign_len) : text.substr(0, 1) == "-")
        text.remove_prefix(lc.negative_sign_len > 0 ? static_cast<size_t>(lc.negative_sign_len) : 1);
    else if (lc.positive_sign_len > 0 ? startsWith(text, lc.positive_sign, lc.positive_sign_len) : text.substr(0, 1) == "+")
        text.remove_prefix(lc.positive_sign_len > 0 ? static_cast<size_t>(lc.positive_sign_len) : 1);
    bool point = false, exponent = false, exponentSign = false;
    char last = ' ';
    while (!text.empty()) {
        size_t step = 1;
        const char c = text.front();
        if (!point && startsWith(text, lc.decimal_point, lc.decimal_point_len)) {
            point = true;
            step = static_cast<size_t>(lc.decimal_point_len);
            last = '.';
        } else if (!exponent && (c == 'e' || c == 'E')) {
            exponent = true;
            last = 'e';
        } else if (c == ' ' || isDigit(c)) {
            if (c != ' ')
                last = c;
        } else {
            size_t signLen = 0;
            if (c == '-' || c == '+')
                signLen = 1;
            else if (startsWith(text, lc.negative_sign, lc.negative_sign_len))
                signLen = static_cast<size_t>(lc.negative_sign_len);
            else if (startsWith(text, lc.positive_sign, lc.positive_sign_len))
                signLen = static_cast<size_t>(lc.positive_sign_len);
            if (signLen == 0 || !exponent || exponentSign || last != 'e')
                return false;
            exponentSign = true;
            step = signLen;
            last = '-';
        }
        text.remove_prefix(step);
    }
    return last != 'e' && last != '-';
}

// The locale-free reading of a number already checked by numberCharacters: a plain '-' or '+', digits
// around the decimal separator, an exponent with a plain sign, then only blanks. False when the text
// has another shape (the locale's reader decides then).
bool readPlain(std::string_view text, const local_lconv &lc, double *x)
{
    char plain[TranslateBuffer];
    size_t n = 0;
    size_t at = 0;
    for (; at < text.size() && text[at] != ' '; ++at) {
        if (n + 1 >= sizeof plain)
            return false;
        const char c = text[at];
        if (startsWith(text.substr(at), lc.decimal_point, lc.decimal_point_len)) {
            plain[n++] = '.';
            at += static_cast<size_t>(lc.decimal_point_len) - 1;
        } else if (isDigit(c) || c == 'e' || c == 'E' || c == '-' || c == '+') {
            plain[n++] = c;
        } else {
            return false;
        }
    }
    if (text.find_first_not_of(' ', at) != std::string_view::npos || n == 0)
        return false;
    const char *first = plain;
    bool negative = false;
    if (*first == '-') {
        negative = true;
        ++first;
    } else if (*first == '+') {
        ++first;
    }
    double value = 0;
    const auto result = std::from_chars(first, plain + n, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != plain + n)
        return false;
    *x = negative ? -value : value;
    return true;
}

// Whether the conventions' signs are the plain '-' and '+' (or none) and their decimal separator one byte
// that no number is made of, so that readSimple's grammar means the same to numberCharacters and readPlain.
bool simpleConventions(const local_lconv &lc)
{
    const char point = lc.decimal_point[0];
    return (lc.negative_sign_len == 0 || (lc.negative_sign_len == 1 && lc.negative_sign[0] == '-')) &&
           (lc.positive_sign_len == 0 || (lc.positive_sign_len == 1 && lc.positive_sign[0] == '+')) &&
           lc.decimal_point_len == 1 && !isDigit(point) && std::strchr("eE+- ", point) == nullptr && point != '\0';
}

// The usual number in one pass, for rstod's own format: an optional '-' or '+', digits with at most one
// separator among them (at least one digit), an optional exponent with its own sign and digits, then only
// blanks. Every such text passes numberCharacters and readPlain reads it to the same double; false for
// anything else (and values from_chars cannot hold), which the full reading then decides.
bool readSimple(const char *text, const local_lconv &lc, double *x)
{
    char plain[128];
    size_t n = 0;
    const char point = lc.decimal_point[0];
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int digits = 0;
    auto copyDigits = [&](int &count) {
        for (; isDigit(*p) && n < sizeof plain - 4; ++count)
            plain[n++] = *p++;
    };
    copyDigits(digits);
    if (*p == point) {
        plain[n++] = '.';
        ++p;
        copyDigits(digits);
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        plain[n++] = *p++;
        if (*p == '-' || *p == '+')
            plain[n++] = *p++;
        int exponentDigits = 0;
        copyDigits(exponentDigits);
        if (exponentDigits == 0)
            return false;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return false;
    double value = 0;
    const auto result = std::from_chars(plain, plain + n, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != plain + n)
        return false;
    *x = negative ? -value : value;
    return true;
}

// Text in the conventions' form (after any translation to the locale's separator) read without a
// format: the locale's separator stands for the point; the whole text must be a number.
int readUnformatted(const char *text, const local_lconv &lc, double *x)
{
    std::string plain;
    for (const char *p = text; *p != '\0';) {
        if (lc.locale_decimal_point_len > 0 && std::strncmp(p, lc.locale_decimal_point, static_cast<size_t>(lc.locale_decimal_point_len)) == 0) {
            plain.push_back('.');
            p += lc.locale_decimal_point_len;
        } else {
            plain.push_back(*p++);
        }
    }
    const size_t end = plain.find_last_not_of(" \n");
    const char *first = plain.data();
    const char *last = plain.data() + (end == std::string::npos ? 0 : end + 1);
    bool negative = false;
    if (first < last && (*first == '-' || *first == '+'))
        negative = *first++ == '-';
    double value = 0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (first == last || result.ptr != last || result.ec != std::errc()) {
        *_gl_ext_errno(locale()) = ErrorOther;
        return errnum::kNotNumber;
    }
    *x = negative ? -value : value;
    return 0;
}

// "%G" of x, locale-free and with '.'.
std::string shortG(double x)
{
    char out[64];
    const auto result = std::to_chars(out, out + sizeof out, x, std::chars_format::general, 6);
    std::string text(out, result.ptr);
    for (char &c : text)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// x as a decimal in width - 1 columns with as many places as it needs, trailing blanks cut; buf, or
// NULL with the error recorded.
char *plainDisplay(double x, bool isDouble, char *buf, int width)
{
    dec_t d;
    int rc = isDouble ? deccvdbl(x, &d) : deccvflt(static_cast<float>(x), &d);
    if (rc == 0)
        rc = dectoasc(&d, buf, width - 1, -1);
    if (rc != 0) {
        set_toerrno(rc);
        return nullptr;
    }
    int len = width - 1;
    while (len > 0 && buf[len - 1] == ' ')
        --len;
    buf[len] = '\0';
    return buf;
}

} // namespace

extern "C" {

int chk_double_fmt(const char *format)
{
    const tsn::numtext::FormatScan scan = tsn::numtext::scanFormat(format, true);
    return scan.conversions == 1 && scan.letter != '\0' && std::strchr("efgEG", scan.letter) != nullptr ? 0 : -1;
}

int tsn_gl_convert_double(double *x, const char *text, const char *format)
{
    if (const int rc = initialise(); rc != 0)
        return rc;
    const local_lconv &lc = *tsn_local_lconv();
    while (*text == ' ')
        ++text;
    if (*text == '\0') {
        std::memset(x, 0xFF, sizeof *x);
        return 0;
    }
    if (format != nullptr && format[0] == '%' && format[1] == 'e' && format[2] == '\0' && simpleConventions(lc) &&
        readSimple(text, lc, x))
        return 0;
    const size_t length = std::strlen(text);
    const char *read = text;
    std::string work;
    if (!sameSeparator(lc.decimal_point, lc.decimal_point_len, lc.locale_decimal_point, lc.locale_decimal_point_len)) {
        work.resize(std::max(TranslateBuffer, length + 1));
        if (const int rc = gdecimalpoint(text, lc.decimal_point, lc.decimal_point_len, lc.locale_decimal_point,
                                         lc.locale_decimal_point_len, work.data(), static_cast<int>(work.size()));
            rc != 0)
            return rc;
        read = work.c_str();
    }
    if (std::strlen(read) > 2 && read[0] == '0' && (read[1] == 'x' || read[1] == 'X')) {
        unsigned long value = 0;
        if (std::sscanf(read, "%lx", &value) != 1)
            return errnum::kNotNumber;
        *x = static_cast<double>(value);
        return 0;
    }
    if (format == nullptr)
        return readUnformatted(read, lc, x);

    const std::string_view given(text, length);
    const bool shaped = numberCharacters(given, lc);
    // rstod's own format on plain text needs no locale reader: the digits decide the value alone.
    if (shaped && std::strcmp(format, "%e") == 0 && readPlain(given, lc, x))
        return 0;
    double value = 0;
    if (gl_mbspnum(locale(), read, format, &value) != 1)
        return errnum::kNotNumber;
    *x = value;
    return shaped ? 0 : errnum::kNotNumber;
}

int rstod(const char *text, double *x)
{
    return tsn_gl_convert_double(x, text, "%e");
}

int tsn_gl_format_double(char *buf, int size, double x, const char *format)
{
    if (const int rc = initialise(); rc != 0)
        return rc;
    const local_lconv &lc = *tsn_local_lconv();
    if (format != nullptr && chk_double_fmt(format) != 0)
        return errnum::kUnsupportedHost;
    std::string work;
    const char *from = lc.locale_decimal_point;
    int fromLen = lc.locale_decimal_point_len;
    if (format != nullptr) {
        // Room for any text that could still fit the caller's buffer.
        work.resize(static_cast<size_t>(std::max(FormatBuffer, size + 1)));
        const int n = gl_mbsfnum(locale(), work.data(), static_cast<int>(work.size()), format, x);
        if (n <= 0)
            return errnum::kUnsupportedHost;
        work.resize(static_cast<size_t>(n));
    } else {
        // The "%G" form, written with '.' whatever the process's own locale.
        work = shortG(x);
        from = ".";
        fromLen = 1;
    }
    if (size <= 0 || work.size() > static_cast<size_t>(size - 1))
        return errnum::kTruncatedValue;
    if (!sameSeparator(lc.decimal_point, lc.decimal_point_len, from, fromLen))
        return gdecimalpoint(work.c_str(), from, fromLen, lc.decimal_point, lc.decimal_point_len, buf, size);
    std::memcpy(buf, work.c_str(), work.size() + 1);
    return 0;
}

char *_gftoasc(double x, char *buf, int width)
{
    if (width < 1) {
        set_toerrno(errnum::kTruncatedValue);
        return nullptr;
    }
    const double a = std::fabs(x);
    if (a < SmallestPlain || a > LargestPlain) {
        const int n = gl::cnum::print(buf, static_cast<size_t>(width), "%*e", width - 1, x);
        if (n < 0 || n >= width) {
            set_toerrno(errnum::kTruncatedValue);
            return nullptr;
        }
        char *p = buf;
        while (*p == ' ')
            ++p;
        return p;
    }
    if (plainDisplay(x, true, buf, width) == nullptr)
        return nullptr;
    char *p = buf;
    while (*p == ' ')
        ++p;
    return p;
}

char *_gnftoasc(double x, char *buf, int width, int is_double)
{
    if (CheckGenInit() == nullptr)
        return nullptr;
    if (width < 1) {
        set_toerrno(errnum::kTruncatedValue);
        return nullptr;
    }
    const double a = std::fabs(x);
    if (a < SmallestPlain || a > LargestPlain) {
        const local_lconv &lc = *tsn_local_lconv();
        int p = width - 1 - (lc.decimal_point_len + 6) - (x < 0 ? 1 : 0);
        if (p > MostExponentDecimals)
            p = MostExponentDecimals;
        if (p < 0) {
            std::memset(buf, '*', static_cast<size_t>(width - 1));
            buf[width - 1] = '\0';
            return buf;
        }
        const int n = gl::cnum::print(buf, static_cast<size_t>(width), "%.*e", p, x);
        if (n < 0 || n >= width || rdecstr(buf, width - 1, 0) != 0) {
            set_toerrno(errnum::kTruncatedValue);
            return nullptr;
        }
        return buf;
    }
    return plainDisplay(x, is_double != 0, buf, width);
}

} // extern "C"
