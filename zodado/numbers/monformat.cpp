// monformat.cpp: strfmon-style formatting of money amounts under a locale's LC_MONETARY conventions, into
// wide or multibyte output, and the layouts (order of sign, currency symbol, digits, spaces and parentheses)
// that the money parser reads by too. The digits come from the C library's "%f" (in the C locale, whatever
// the program set) in a buffer that grows with the magnitude; the fraction is then cut and rounded in the
// text.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "zodado/numbers/cnumtext.h"
#include "zodado/multibyte/glmb.h"
#include "zodado/numbers/glnum.h"
#include "zodado/numbers/montext_internal.h"
#include "zodado/numbers/numtext_internal.h"

namespace {

constexpr int kErrConversion = 20;
constexpr int kNumberLimit = 1 << 24; // directive numbers beyond this never fit an output

using Wide = std::vector<gl_wchar>;
using gl::num::columns;

// Stores the code in the locale's error word and gives -1, so a caller can return the call's
// result directly; Output::append drops that -1 with a comma operator to return false instead.
int fail(gl_locale_obj *loc, int code)
{
    *_gl_ext_errno(loc) = code;
    return -1;
}

// The layouts by sign_posn * 10 + sep_by_space, with the currency symbol before (cs_precedes 1) and after
// (cs_precedes 0) the digits; elements as gl::mon::Element.
struct MaskRow {
    // Sign position in the tens, separation in the units: position 3 with separation 1 is 31.
    // Positions stop at 4 and separations at 2, so two pairs never share a key.
    int key;
    const char *before;
    const char *after;
};

// Each string is a run of element codes, not printable text, and none is 0, so strlen gives the
// element count. Row 21 with the symbol first reads 2 5 3 4: symbol, space, digits, sign. Codes 1
// and 6, the parentheses, stand only in the rows for position 0.
constexpr MaskRow kMasks[] = {
    {0, "\1\2\3\6", "\1\3\2\6"},      {1, "\1\2\5\3\6", "\1\3\5\2\6"}, {2, "\1\2\3\6", "\1\3\2\6"},
    {10, "\4\2\3", "\4\3\2"},         {11, "\4\2\5\3", "\4\3\5\2"},    {12, "\4\5\2\3", "\4\3\2"},
    {20, "\2\3\4", "\3\2\4"},         {21, "\2\5\3\4", "\3\5\2\4"},    {22, "\2\3\4", "\3\2\5\4"},
    {30, "\4\2\3", "\3\4\2"},         {31, "\4\2\5\3", "\3\5\4\2"},    {32, "\4\5\2\3", "\3\4\5\2"},
    {40, "\2\4\3", "\3\2\4"},         {41, "\2\4\5\3", "\3\5\2\4"},    {42, "\2\5\4\3", "\3\2\5\4"},
};

// A precision of -1 means it was not given, which differs from 0: a '#' or '.' with no digits
// after it reads as 0 and counts as given. A conversion of 0 means the format ended inside the
// directive.
struct Directive {
    bool noSymbol = false;
    bool parentheses = false;
    bool signs = false;
    bool left = false;
    bool noGrouping = false;
    gl_wchar fill = ' ';
    int width = 0;
    int leftPrecision = -1;
    int rightPrecision = -1;
    gl_wchar conversion = 0;
};

// Without a digit the result is 0 and the position stays put. Clamping at every step keeps n * 10
// + v small however long the digits run, and the digits past the limit are still consumed, so
// scanning resumes at the right character.
int readNumber(gl_locale_obj *loc, const gl_wchar **p)
{
    long long n = 0;
    for (int v; (v = gl::num::digitValue(loc, **p)) >= 0; ++*p)
        n = std::min<long long>(n * 10 + v, kNumberLimit);
    return static_cast<int>(n);
}

// Reads flags, width, precisions and the conversion letter from p (just after the '%').
Directive scanDirective(gl_locale_obj *loc, const gl_wchar **pos)
{
    Directive d;
    const gl_wchar *p = *pos;
    // The continue statements leave the switch and skip the ++p below, so the character that ends
    // the flags is still there for the width to read. '0' is not a flag here: "%010n" has width
    // 10.
    for (bool more = true; more && *p != 0;) {
        switch (*p) {
        case '!': d.noSymbol = true; break;
        case '(': d.parentheses = true; break;
        case '+': d.signs = true; break;
        case '-': d.left = true; break;
        case '^': d.noGrouping = true; break;
        case '=':
            // A '=' that ends the format has no fill character. The position stays on it, it
            // becomes the conversion, and gl_wcsfmon1 rejects it.
            if (p[1] == 0) {
                more = false;
                continue;
            }
            // The next character is taken whatever it is, even a flag or a digit, so "%=0#6n"
            // fills with zeros.
            d.fill = *++p;
            break;
        default: more = false; continue;
        }
        ++p;
    }
    d.width = readNumber(loc, &p);
    if (*p == '#') {
        ++p;
        d.leftPrecision = readNumber(loc, &p);
    }
    if (*p == '.') {
        ++p;
        d.rightPrecision = readNumber(loc, &p);
    }
    d.conversion = *p;
    // The position never moves past the terminator, which the caller's loop needs to find.
    if (*p != 0)
        ++p;
    *pos = p;
    return d;
}

// The magnitude's integer and fraction digits, the fraction cut to precision places and rounded at the
// first place cut (half up, carrying through the integer digits).
void amountDigits(double magnitude, int precision, std::string *integer, std::string *fraction)
{
    // Enough for ordinary amounts; the largest double needs over 300 characters. print then
    // returns the length it wanted, and the second pass has room for that and the terminator.
    std::string text(64, '\0');
    for (;;) {
        const int n = gl::cnum::print(text.data(), text.size(), "%f", magnitude);
        if (n >= 0 && static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            break;
        }
        text.resize(n < 0 ? text.size() * 2 : static_cast<size_t>(n) + 1);
    }
    // The first character that is not a digit is taken as the point, so the text must come from a
    // finite, non-negative value; amountText sends infinities and NaN elsewhere.
    const size_t point = std::min(text.find_first_not_of("0123456789"), text.size());
    *integer = point == 0 ? std::string("0") : text.substr(0, point);
    *fraction = point < text.size() ? text.substr(point + 1) : std::string();
    // "%f" gives six places. Padding to one more than precision makes the digit at index precision
    // exist for the rounding test, even when more than six places are asked for.
    if (fraction->size() < static_cast<size_t>(precision) + 1)
        fraction->resize(static_cast<size_t>(precision) + 1, '0');
    const bool roundUp = (*fraction)[static_cast<size_t>(precision)] >= '5';
    fraction->resize(static_cast<size_t>(precision));
    if (!roundUp)
        return;
    // The carry runs from the last fraction digit to the first integer digit. 9.996 at two places:
    // the fraction "996000" has '6' at index 2 and is cut to "99"; both nines turn to 0, then the
    // integer "9" does, and the inserted 1 gives "10" and "00". With precision 0 the fraction is
    // empty and the carry starts in the integer.
    for (std::string *part : {fraction, integer}) {
        for (size_t i = part->size(); i-- > 0;) {
            if ((*part)[i] != '9') {
                ++(*part)[i];
                return;
            }
            (*part)[i] = '0';
        }
    }
    integer->insert(integer->begin(), '1');
}

// The digits as written: fill, grouped integer digits, decimal point and fraction.
Wide amountText(gl_locale_obj *loc, double magnitude, const Directive &d, int precision)
{
    // These texts get no fill, grouping or fraction, but formatAmount still puts the symbol and
    // sign around them.
    if (std::isinf(magnitude))
        return Wide{'I', 'n', 'f'};
    if (std::isnan(magnitude))
        return Wide{'N', 'a', 'N'};
    std::string integer, fraction;
    amountDigits(magnitude, precision, &integer, &fraction);
    const Wide separator = gl::num::localeText(loc, loc->mon_thousands_sep_w, loc->mon_thousands_sep);
    const bool grouped = !d.noGrouping && !separator.empty();
    Wide text = grouped ? gl::num::groupedDigits(integer, separator, loc->mon_grouping)
                        : Wide(integer.begin(), integer.end());
    if (d.leftPrecision >= 0) {
        // The text so far holds only integer digits and separators. A full-width number would have
        // separators too, so theirs are added to the target: with groups of three, a one-character
        // separator and left precision 6, 1234 is "1,234", and the fill is 6 - 5 + 1 = 2, making
        // it as long as "123,456".
        long long fill = d.leftPrecision - static_cast<long long>(text.size());
        if (grouped)
            fill += static_cast<long long>(gl::num::separatorCount(loc->mon_grouping, d.leftPrecision)) *
                    static_cast<long long>(separator.size());
        if (fill > 0)
            text.insert(text.begin(), static_cast<size_t>(fill), d.fill);
    }
    // With no fraction digits the decimal point is left out as well.
    if (precision > 0) {
        const Wide point =
            gl::num::pointOrDot(gl::num::localeText(loc, loc->mon_decimal_point_w, loc->mon_decimal_point));
        text.insert(text.end(), point.begin(), point.end());
        text.insert(text.end(), fraction.begin(), fraction.end());
    }
    return text;
}

// What one layout writes, given the currency symbol, the sign string and whether the digits start with a
// blank: the texts of its elements in order, element 3 standing for the digits.
struct Placed {
    Wide before, after;
};

Placed place(const gl::mon::Layout &layout, const Wide &currency, const Wide &sign, bool digitsStartBlank)
{
    Placed p;
    // Turns true at the digits element, so what precedes it goes to before and the rest to after;
    // the digits themselves are not copied here.
    bool afterDigits = false;
    for (int i = 0; i < layout.count; ++i) {
        Wide &to = afterDigits ? p.after : p.before;
        switch (layout.items[i]) {
        case gl::mon::kOpen: to.push_back('('); break;
        case gl::mon::kClose: to.push_back(')'); break;
        case gl::mon::kCurrency: to.insert(to.end(), currency.begin(), currency.end()); break;
        case gl::mon::kSign: to.insert(to.end(), sign.begin(), sign.end()); break;
        // The layout's space is dropped only directly in front of digits that already begin with a
        // blank fill, so that the gap is not made one column wider.
        case gl::mon::kSpace:
            // The space stays where the currency symbol is left out: a caller that puts its own symbol
            // behind or in front of the amount gets it separated as the locale separates it.
            if (!(digitsStartBlank && i + 1 < layout.count && layout.items[i + 1] == gl::mon::kDigits))
                to.push_back(' ');
            break;
        case gl::mon::kDigits: afterDigits = true; break;
        default: break;
        }
    }
    return p;
}

// The text of one directive for amount.
bool formatAmount(gl_locale_obj *loc, const Directive &d, double amount, Wide *field)
{
    // An explicit ".0" counts as given and suppresses the fraction; the locale's count applies
    // only when no right precision was written.
    int precision = d.rightPrecision >= 0 ? d.rightPrecision : gl::mon::fractionDigits(loc, d.conversion);
    // Negative zero and NaN both compare false and take the positive layout.
    const bool negative = amount < 0;
    const Wide digits = amountText(loc, std::fabs(amount), d, precision);
    const bool digitsStartBlank =
        !digits.empty() && d.leftPrecision >= 0 && gl::num::isOfClass(loc, digits[0], GL_CLASS_BLANK);

    const Wide currency = d.noSymbol ? Wide()
                          : d.conversion == 'i'
                              ? gl::num::localeText(loc, loc->int_curr_symbol_w, loc->int_curr_symbol)
                              : gl::num::localeText(loc, loc->currency_symbol_w, loc->currency_symbol);
    int positivePosn = loc->p_sign_posn, negativePosn = loc->n_sign_posn;
    // Position 0 means parentheses, which show no sign string, so '+' moves it to position 1. The
    // '(' flag is applied afterwards and so wins for negative amounts when both are given.
    if (d.signs) {
        positivePosn = positivePosn == 0 ? 1 : positivePosn;
        negativePosn = negativePosn == 0 ? 1 : negativePosn;
    }
    if (d.parentheses)
        negativePosn = 0;
    const gl::mon::Layout positive = gl::mon::layoutOf(loc->p_cs_precedes, positivePosn, loc->p_sep_by_space);
    const gl::mon::Layout negativeLayout = gl::mon::layoutOf(loc->n_cs_precedes, negativePosn, loc->n_sep_by_space);
    const Wide positiveSign = gl::mon::positiveSign(loc), negativeSign = gl::mon::negativeSign(loc);

    const Placed placed = negative ? place(negativeLayout, currency, negativeSign, digitsStartBlank)
                                   : place(positive, currency, d.signs ? positiveSign : Wide(), digitsStartBlank);
    field->clear();
    size_t padBefore = 0, padAfter = 0;
    if (d.leftPrecision >= 0) {
        // Positive and negative amounts line up: both sides take the wider layout's columns.
        const Placed p = place(positive, currency, positiveSign, digitsStartBlank);
        // If the positive layout puts "$" before the digits and the negative one "-$", before is 2
        // columns and a positive amount gets one blank in front. The positive sign string is
        // measured even when it is not written.
        const Placed n = place(negativeLayout, currency, negativeSign, digitsStartBlank);
        const int before = std::max(columns(loc, p.before), columns(loc, n.before));
        const int after = std::max(columns(loc, p.after), columns(loc, n.after));
        padBefore = static_cast<size_t>(std::max(0, before - columns(loc, placed.before)));
        padAfter = static_cast<size_t>(std::max(0, after - columns(loc, placed.after)));
    }
    field->assign(padBefore, ' ');
    for (const Wide *part : {&placed.before, &digits, &placed.after})
        field->insert(field->end(), part->begin(), part->end());
    field->insert(field->end(), padAfter, ' ');
    // The width is compared in display columns, not characters, as a character may take more than
    // one. A field wider than the width is never cut.
    const int shown = columns(loc, *field);
    if (shown < d.width)
        field->insert(d.left ? field->end() : field->begin(), static_cast<size_t>(d.width - shown), ' ');
    return true;
}

// The output of one call: the count of characters written and the caller's size, terminator included.
struct Output {
    gl_locale_obj *loc;
    gl_wchar *out;
    int count;
    int size;

    // Appends the whole text or none of it. With size 6 and count 3, two characters fit (3 + 2 + 1
    // = 6) and three do not. The sum is made in long long so that a huge field cannot overflow
    // int.
    bool append(const Wide &text)
    {
        if (static_cast<long long>(count) + static_cast<long long>(text.size()) + 1 > size)
            return fail(loc, GL_ERR_OUTPUT_FULL), false;
        std::copy(text.begin(), text.end(), out + count);
        count += static_cast<int>(text.size());
        // Terminating after each piece keeps the output a valid string if a later directive fails.
        out[count] = 0;
        return true;
    }
};

} // namespace

namespace gl::mon {

// Looks up the element order for one combination. Values outside the ranges, such as the CHAR_MAX
// a C locale uses for "unspecified", give -1 and an empty layout.
int mon_mask(int csPrecedes, int signPosn, int sepBySpace, Layout *layout)
{
    *layout = Layout();
    if ((csPrecedes != 0 && csPrecedes != 1) || sepBySpace < 0 || sepBySpace > 2 || signPosn < 0 || signPosn > 4)
        return -1;
    for (const MaskRow &row : kMasks) {
        if (row.key != signPosn * 10 + sepBySpace)
            continue;
        const char *items = csPrecedes == 1 ? row.before : row.after;
        layout->count = static_cast<int>(std::strlen(items));
        std::memcpy(layout->items, items, static_cast<size_t>(layout->count));
        return 0;
    }
    return -1;
}

int fractionDigits(const gl_locale_obj *loc, gl_wchar conversion)
{
    const int v = conversion == 'i' ? loc->int_frac_digits : loc->frac_digits;
    // CHAR_MAX marks an unspecified count, and it and negative values become two places. A count
    // of 0 is kept, for currencies without a fraction.
    return v < 0 || v >= CHAR_MAX ? 2 : v;
}

// Works out each combination once, so a lookup need not search kMasks. The fallback is sign,
// symbol, digits without a space.
LayoutTable::LayoutTable()
{
    for (int cs = 0; cs < 2; ++cs)
        for (int posn = 0; posn < kPositions; ++posn)
            for (int sep = 0; sep < kSeparations; ++sep)
                if (mon_mask(cs, posn, sep, &known[cs][posn][sep]) != 0)
                    mon_mask(1, 1, 0, &known[cs][posn][sep]);
    mon_mask(1, 1, 0, &fallback);
}

std::vector<gl_wchar> negativeSign(gl_locale_obj *loc)
{
    // The span may view this local text, so the sign is copied into a vector before the text goes
    // away.
    const gl::num::LocaleText text(loc, loc->negative_sign_w, loc->negative_sign);
    const std::span<const gl_wchar> sign = orMinus(text.text());
    return std::vector<gl_wchar>(sign.begin(), sign.end());
}

std::vector<gl_wchar> positiveSign(gl_locale_obj *loc)
{
    return gl::num::localeText(loc, loc->positive_sign_w, loc->positive_sign);
}

int formatGeneral(gl_locale_obj *loc, char *out, int size, const char *format, va_list *args)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    Wide wideFormat, result;
    try {
        // A character takes at least one byte, so the byte count plus a terminator is enough room
        // for the wide form.
        wideFormat.assign(std::strlen(format) + 1, 0);
        result.assign(static_cast<size_t>(size) + 1, 0);
    } catch (const std::bad_alloc &) {
        return fail(loc, GL_ERR_NOMEM);
    }
    if (loc->mbstowcs_fp == nullptr ||
        loc->mbstowcs_fp(loc, wideFormat.data(), format, static_cast<int>(wideFormat.size())) < 0)
        return fail(loc, GL_ERR_INVALID_CHAR);
    // The byte size serves as the character limit: text that fits in size bytes has no more than
    // size characters. The bytes are counted against size again when the result is converted.
    const int n = gl_wcsfmon1(loc, result.data(), size, wideFormat.data(), args);
    if (n >= 0)
        return _gl_get_mbstring(loc, out, result.data(), size);
    return gl::num::keepWrittenText(loc, out, result.data(), size);
}

} // namespace gl::mon

extern "C" {

int gl_wcsfmon1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, va_list *args)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    Output o{loc, out, 0, size};
    out[0] = 0;
    for (const gl_wchar *p = format; *p != 0;) {
        // "%%" writes the first '%' and skips both. A single '%' at the end of the format goes on
        // as a directive with conversion 0 and fails.
        if (*p != '%' || p[1] == '%') {
            if (!o.append(Wide{*p}))
                return -1;
            p += *p == '%' ? 2 : 1;
            continue;
        }
        ++p;
        const Directive d = scanDirective(loc, &p);
        // Checked before va_arg, so a bad directive consumes no argument.
        if (d.conversion != 'i' && d.conversion != 'n')
            return fail(loc, kErrConversion);
        // Directive numbers that could never fit the output fail before any text is built for them.
        const long long room = static_cast<long long>(size) - o.count;
        // Only a coarse test, with append making the exact one. The width is allowed twice the
        // room because it counts columns and a character may fill two: with room for 10
        // characters, a width of 21 fails here.
        if (d.rightPrecision > room || d.leftPrecision > room || d.width > 2 * room)
            return fail(loc, GL_ERR_OUTPUT_FULL);
        // Tested only when a directive needs an amount, so a format of plain text works without
        // arguments.
        if (args == nullptr)
            return fail(loc, GL_ERR_NULL_ARG);
        Wide field;
        try {
            // Reading through the pointer advances the caller's own list, so successive directives
            // take successive doubles.
            formatAmount(loc, d, va_arg(*args, double), &field);
        } catch (const std::bad_alloc &) {
            return fail(loc, GL_ERR_NOMEM);
        }
        if (!o.append(field))
            return -1;
    }
    return o.count;
}

int gl_wcsfmon(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = gl_wcsfmon1(loc, out, size, format, &args);
    va_end(args);
    return n;
}

int gl_mbsfmon(gl_locale_obj *loc, char *out, int size, const char *format, ...)
{
    if (loc == nullptr || out == nullptr || format == nullptr)
        return fail(loc, GL_ERR_NULL_ARG);
    if (size < 1)
        return fail(loc, GL_ERR_OUTPUT_FULL);
    va_list args;
    va_start(args, format);
    // A negative result is not reported as an error: formatGeneral then does the whole format
    // again from the same args. This relies on formatPlain leaving the arguments unread whenever
    // it returns a negative value.
    int n = gl::mon::formatPlain(loc, out, size, format, &args);
    if (n < 0)
        n = gl::mon::formatGeneral(loc, out, size, format, &args);
    va_end(args);
    return n;
}

} // extern "C"
