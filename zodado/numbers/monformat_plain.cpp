// monformat_plain.cpp: the usual money format, one %n or %i directive with no width and no left precision
// ("%n", "%i", "%!n", "%(n", "%+n", "%^n", "%.3n"), written straight to bytes: the digits from
// std::to_chars in the form the C library's "%f" gives (six places, whatever the process's locale), cut and
// rounded as the general formatter cuts them, grouped by the same walk, and the locale's symbol, signs,
// separator and point put in the sign layout as bytes, with no wide copy and no allocation. Anything else
// (other formats, amounts that are not finite, a locale string it cannot take as bytes, an area too small)
// is declined, changing nothing, for the general formatter to write or refuse.
#include <charconv>
#include <cmath>
#include <cstring>

#include "zodado/datetime/dttime_internal.h"
#include "zodado/numbers/montext_internal.h"
#include "zodado/numbers/numbytes_internal.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

using gl::num::ByteText;
using gl::num::LocaleString;

// Fraction digits beyond this are left to the general formatter.
constexpr int kPrecisionLimit = 64;
// The integer digits of any double (309 at most), a carry and the fraction's six places.
constexpr size_t kDigitArea = 400;

struct LoneDirective {
    bool noSymbol = false;
    bool parentheses = false;
    bool signs = false;
    bool noGrouping = false;
    int rightPrecision = -1;
    char conversion = 0;
};

// The format as one directive, flags and precision read as the general scanner reads them (its digits in
// the locale's digit class); false for any other format, and for a width, a left precision, a fill or
// left alignment, which this writer does not lay out.
bool readLoneDirective(gl_locale_obj *loc, const char *p, LoneDirective *d)
{
    if (*p++ != '%')
        return false;
    for (;; ++p) {
        if (*p == '!')
            d->noSymbol = true;
        else if (*p == '(')
            d->parentheses = true;
        else if (*p == '+')
            d->signs = true;
        else if (*p == '^')
            d->noGrouping = true;
        else
            break;
    }
    if (gl::num::digitValue(loc, static_cast<unsigned char>(*p)) >= 0 || *p == '#')
        return false;
    if (*p == '.') {
        int precision = 0;
        for (int v; (v = gl::num::digitValue(loc, static_cast<unsigned char>(*++p))) >= 0;) {
            if (v != *p - '0')
                return false;
            precision = precision * 10 + v;
            if (precision > kPrecisionLimit)
                return false;
        }
        d->rightPrecision = precision;
    }
    if (*p != 'n' && *p != 'i')
        return false;
    d->conversion = *p;
    return p[1] == '\0';
}

// The magnitude's digits as the general formatter takes them from "%f": the integer digits, and the fraction
// cut to precision places and rounded half up at the first place cut, carrying into the integer digits.
struct AmountDigits {
    char area[kDigitArea + 1]; // the integer digits, one place kept in front for a carry
    const char *integer = nullptr;
    int integerLength = 0;
    char fraction[kPrecisionLimit + 1];

    bool read(double magnitude, int precision)
    {
        char text[kDigitArea];
        const auto [end, ec] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, 6);
        if (ec != std::errc())
            return false;
        const char *point = static_cast<const char *>(std::memchr(text, '.', static_cast<size_t>(end - text)));
        if (point == nullptr || point == text)
            return false;
        integerLength = static_cast<int>(point - text);
        std::memcpy(area + 1, text, static_cast<size_t>(integerLength));
        integer = area + 1;
        const int given = static_cast<int>(end - point - 1);
        for (int i = 0; i <= precision; ++i)
            fraction[i] = i < given ? point[1 + i] : '0';
        if (fraction[precision] < '5')
            return true;
        for (int i = precision; i-- > 0;) {
            if (fraction[i] != '9') {
                ++fraction[i];
                return true;
            }
            fraction[i] = '0';
        }
        for (int i = integerLength; i-- > 0;) {
            if (area[1 + i] != '9') {
                ++area[1 + i];
                return true;
            }
            area[1 + i] = '0';
        }
        area[0] = '1';
        integer = area;
        ++integerLength;
        return true;
    }
};

// The integer digits with the locale's separator at each group boundary, by the general formatter's walk.
void putGrouped(ByteText &t, const AmountDigits &a, const LocaleString *separator, const int32_t *grouping)
{
    int sizes[kDigitArea];
    int groups = 0, leftmost = a.integerLength;
    if (separator != nullptr) {
        gl::num::GroupWalk walk(grouping);
        for (int size; (size = walk.size()) > 0 && leftmost > size; walk.next()) {
            sizes[groups++] = size;
            leftmost -= size;
        }
    }
    t.put(a.integer, static_cast<size_t>(leftmost));
    const char *at = a.integer + leftmost;
    for (int i = groups; i-- > 0; at += sizes[i]) {
        t.put(separator->text, separator->length);
        t.put(at, static_cast<size_t>(sizes[i]));
    }
}

bool writeAmount(gl_locale_obj *loc, ByteText &t, const LoneDirective &d, double amount, int precision)
{
    AmountDigits digits;
    if (!digits.read(std::fabs(amount), precision))
        return false;
    LocaleString separator, point, currency, sign;
    if (!separator.read(loc->mon_thousands_sep_w, loc->mon_thousands_sep, t.plainLimit) ||
        !point.read(loc->mon_decimal_point_w, loc->mon_decimal_point, t.plainLimit))
        return false;
    if (!d.noSymbol) {
        const bool international = d.conversion == 'i';
        if (!currency.read(international ? loc->int_curr_symbol_w : loc->currency_symbol_w,
                           international ? loc->int_curr_symbol : loc->currency_symbol, t.plainLimit))
            return false;
    }
    const bool negative = amount < 0;
    if (negative) {
        static const gl_wchar kMinus[] = {'-', 0};
        if (!sign.read(loc->negative_sign_w, loc->negative_sign, t.plainLimit))
            return false;
        if (sign.length == 0)
            sign.read(kMinus, nullptr, t.plainLimit);
    } else if (d.signs && !sign.read(loc->positive_sign_w, loc->positive_sign, t.plainLimit)) {
        return false;
    }
    int positivePosn = loc->p_sign_posn, negativePosn = loc->n_sign_posn;
    if (d.signs) {
        positivePosn = positivePosn == 0 ? 1 : positivePosn;
        negativePosn = negativePosn == 0 ? 1 : negativePosn;
    }
    if (d.parentheses)
        negativePosn = 0;
    const gl::mon::Layout layout = negative ? gl::mon::layoutOf(loc->n_cs_precedes, negativePosn, loc->n_sep_by_space)
                                            : gl::mon::layoutOf(loc->p_cs_precedes, positivePosn, loc->p_sep_by_space);
    for (int i = 0; i < layout.count; ++i) {
        switch (layout.items[i]) {
        case gl::mon::kOpen: t.put(gl_wchar{'('}); break;
        case gl::mon::kClose: t.put(gl_wchar{')'}); break;
        case gl::mon::kCurrency: t.put(currency.text, currency.length); break;
        case gl::mon::kSign: t.put(sign.text, sign.length); break;
        case gl::mon::kSpace: t.put(gl_wchar{' '}); break;
        case gl::mon::kDigits:
            putGrouped(t, digits, !d.noGrouping && separator.length != 0 ? &separator : nullptr, loc->mon_grouping);
            if (precision > 0) {
                if (point.length == 0)
                    t.put(gl_wchar{'.'});
                else
                    t.put(point.text, point.length);
                t.put(digits.fraction, static_cast<size_t>(precision));
            }
            break;
        default: break;
        }
    }
    return true;
}

} // namespace

namespace gl::mon {

int formatPlain(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args)
{
    // Plain bytes are their own wide form; a locale whose multibyte reader is missing fails the general
    // formatter's reading of the format, so it is left to it.
    const unsigned plainLimit = loc->mbstowcs_fp != nullptr ? gl::dt::plainByteLimit(loc) : 0;
    LoneDirective d;
    if (plainLimit == 0 || !readLoneDirective(loc, format, &d))
        return -1;
    const int precision = d.rightPrecision >= 0 ? d.rightPrecision : fractionDigits(loc, d.conversion);
    if (precision > kPrecisionLimit)
        return -1;
    va_list copy;
    va_copy(copy, *args);
    const double amount = va_arg(copy, double);
    va_end(copy);
    if (!std::isfinite(amount))
        return -1;
    ByteText t(loc, plainLimit);
    if (!writeAmount(loc, t, d, amount, precision) || t.failed || t.length >= static_cast<size_t>(size))
        return -1;
    std::memcpy(out, t.bytes, t.length);
    out[t.length] = '\0';
    return static_cast<int>(t.length);
}

} // namespace gl::mon
