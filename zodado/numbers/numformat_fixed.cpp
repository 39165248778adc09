// numformat_fixed.cpp: the usual number format, a lone fixed-point directive ("%f", "%.2f", "%'.2f", "%+f",
// "% f"), written straight to bytes: the digits from std::to_chars, which rounds as printf does and writes
// '.' whatever the process's locale, and the locale's sign, grouping and decimal point put in as bytes, with
// no wide copy and no allocation. It writes only text it knows whole and fitting; anything else (widths,
// other flags, text around the directive, a string of the locale it cannot take as bytes, an area too
// small) is declined, changing nothing, for the general formatter to write or refuse.
#include <charconv>
#include <cmath>
#include <cstring>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/numbytes_internal.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

using gl::num::ByteText;
using gl::num::LocaleString;
using gl::num::lengthOf;

// Digits of any double with a precision up to kPrecisionLimit fit the work area: 309 integer digits at most.
constexpr int kPrecisionLimit = 64;
constexpr size_t kDigitArea = 400;

struct FixedDirective {
    bool group = false;
    bool plus = false;
    bool space = false;
    int precision = 6;
};

// The directive that the format is, flags and precision in the order the general scanner reads them; false
// for any other format.
bool readFixedDirective(gl_locale_obj *loc, const char *p, FixedDirective *d)
{
    if (*p++ != '%')
        return false;
    for (;; ++p) {
        if (*p == '\'')
            d->group = true;
        else if (*p == '+')
            d->plus = true;
        else if (*p == ' ')
            d->space = true;
        else
            break;
    }
    if (*p == '.') {
        ++p;
        // The general scanner reads the precision in the locale's digit class, and ".f" as precision 0.
        int precision = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (gl::num::digitValue(loc, static_cast<unsigned char>(*p)) != *p - '0')
                return false;
            precision = precision * 10 + (*p - '0');
            if (precision > kPrecisionLimit)
                return false;
        }
        d->precision = precision;
    }
    return p[0] == 'f' && p[1] == '\0';
}

// The sizes of the groups a separator follows, rightmost first, under gl::num::groupSizes' rule; the count.
size_t groupSizesOf(const int32_t *grouping, int digits, int *sizes)
{
    const int n = grouping[0];
    if (n <= 0 || n > 15)
        return 0;
    size_t count = 0;
    int sum = 0;
    for (int i = 1;; ++i) {
        int size = grouping[i < n ? i : n];
        if (i >= n && grouping[n] == 0)
            size = n >= 2 ? grouping[n - 1] : 0;
        if (size <= 0 || sum + size >= digits)
            return count;
        sizes[count++] = size;
        sum += size;
    }
}

bool writeValue(gl_locale_obj *loc, ByteText &t, const FixedDirective &d, double value)
{
    if (std::isnan(value) || std::isinf(value)) {
        t.put(std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : "Inf", std::isnan(value) || value > 0 ? 3 : 4);
        return true;
    }
    static const gl_wchar kMinus[] = {'-', 0};
    const gl_wchar *neg = loc->num_negative_sign_w, *pos = loc->num_positive_sign_w;
    size_t negLength = lengthOf(neg);
    const size_t posLength = lengthOf(pos);
    if (negLength == 0) {
        neg = kMinus;
        negLength = 1;
    }
    // The sign strings are lined up with spaces, as in the general formatter.
    const auto spaces = [&t](size_t n) {
        for (; n > 0; --n)
            t.put(' ');
    };
    if (value < 0) {
        spaces(posLength > negLength ? posLength - negLength : 0);
        t.put(neg, negLength);
    } else if (d.plus) {
        spaces(negLength > posLength ? negLength - posLength : 0);
        t.put(pos, posLength);
    } else if (d.space) {
        spaces(negLength > posLength ? negLength : posLength);
    }

    char digits[kDigitArea];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::fixed,
                                         d.precision);
    if (ec != std::errc())
        return false;
    const char *point = static_cast<const char *>(std::memchr(digits, '.', static_cast<size_t>(end - digits)));
    const char *integerEnd = point != nullptr ? point : end;
    const int integerDigits = static_cast<int>(integerEnd - digits);

    LocaleString separator;
    if (!separator.read(loc->thousands_sep_w, loc->thousands_sep, t.plainLimit))
        return false;
    int sizes[kDigitArea];
    const size_t groups = d.group && separator.length != 0 ? groupSizesOf(loc->grouping, integerDigits, sizes) : 0;
    int leftmost = integerDigits;
    for (size_t i = 0; i < groups; ++i)
        leftmost -= sizes[i];
    t.put(digits, static_cast<size_t>(leftmost));
    const char *at = digits + leftmost;
    for (size_t i = groups; i-- > 0; at += sizes[i]) {
        t.put(separator.text, separator.length);
        t.put(at, static_cast<size_t>(sizes[i]));
    }

    if (point != nullptr) {
        LocaleString decimal;
        if (!decimal.read(loc->decimal_point_w, loc->decimal_point, t.plainLimit))
            return false;
        if (decimal.length == 0)
            t.put('.');
        else
            t.put(decimal.text, decimal.length);
        t.put(point + 1, static_cast<size_t>(end - point - 1));
    }
    return true;
}

} // namespace

namespace gl::num {

int formatFixed(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args)
{
    // Plain bytes are their own wide form; a locale whose multibyte reader is missing fails the general
    // formatter's reading of the format, so it is left to it.
    const unsigned plainLimit = loc->mbstowcs_fp != nullptr ? gl::dt::plainByteLimit(loc) : 0;
    FixedDirective d;
    if (plainLimit == 0 || !readFixedDirective(loc, format, &d))
        return -1;
    va_list copy;
    va_copy(copy, *args);
    const double value = va_arg(copy, double);
    va_end(copy);
    ByteText t(loc, plainLimit);
    if (!writeValue(loc, t, d, value) || t.failed || t.length >= static_cast<size_t>(size))
        return -1;
    std::memcpy(out, t.bytes, t.length);
    out[t.length] = '\0';
    return static_cast<int>(t.length);
}

} // namespace gl::num
