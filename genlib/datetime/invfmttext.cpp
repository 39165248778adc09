// invfmttext.cpp: INTERVAL values as formatted text and back, by a format of %Y, %m, %d, %H, %M, %S and
// %F directives (the caller's, DBTIME, or "%Y-%m-%d %H:%M:%S"). The locale library's date-time formatter
// knows no intervals, so both ways are written here.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errnums.h"
#include "genlib/datetime/dtfmt.h"

using namespace dt;

namespace {

// A fraction is held as five digits, so dividing by kPowers[5 - n] leaves its first n: for n = 3,
// 12000 / 100 gives 120.
constexpr int kPowers[] = {1, 10, 100, 1000, 10000, 100000};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int unitOfLetter(char letter)
{
    switch (letter) {
    case 'Y': return kYear;
    case 'm': return kMonth;
    case 'd': return kDay;
    case 'H': return kHour;
    case 'M': return kMinute;
    case 'S': return kSecond;
    default: return -1;
    }
}

// The INTERVAL qualifier of a format's units: a 9-digit first field, FRACTION(n) alone taking n.
int intervalQual(int start, int end)
{
    // A format that starts past SECOND has no whole-number first field to widen, and the distance
    // of end from TU_SECOND is its digit count.
    if (start > TU_SECOND)
        return TU_ENCODE(end - TU_SECOND, TU_FRAC, end);
    return TU_IENCODE(9, start, end);
}

// Chooses the format and derives from its directives the qualifier that the value is converted
// through. A qual of 0 with a return of 0 means that the format names no unit, a case each caller
// has to handle before using qual.
int formatOfInterval(const char *given, const char *&format, int &qual)
{
    bool translate = true;
    format = sourceFormat(given, true, translate);
    // Intervals have no eras, alternative digits or locale forms: a modified directive has no meaning.
    for (const char *p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
        Directive d;
        // The search resumes after the whole directive, so the second percent sign of %% is not
        // taken for the start of another one: in %%d the d is plain text.
        p = scanDirective(p + 1, d);
        if (d.modifier != 0 && d.letter != '%')
            return errnum::kFormatDirectiveHere;
        if (*p == '\0')
            break;
    }
    int start = 0, end = 0;
    if (int rc = formatUnits(format, start, end); rc != 0)
        return rc;
    qual = end < 0 ? 0 : intervalQual(start, end);
    return 0;
}

// Reads the fraction digit that may follow %F: n (default 2), or -1275.
int fractionDigits(const char *&p)
{
    // A digit right after %F always belongs to the directive, and p moves past it: %F3 asks for
    // three digits, and %F0 or %F6 is an error.
    if (!isDigit(*p))
        return 2;
    const int n = *p++ - '0';
    return n >= 1 && n <= 5 ? n : errnum::kFormatBadDirective;
}

// Whether a width or precision written in a format exceeds the size of the output text.
bool tooWide(const std::string &digits, int size)
{
    // The limit of nine digits comes first because it keeps the number within what atoi can return
    // as an int. An empty string means that none was written.
    return digits.size() > 9 || (!digits.empty() && std::atoi(digits.c_str()) > size);
}

// The value is first converted to the units of the format, so a unit missing at the front is
// carried into the next: 1 day 12:30 written by %H:%M gives 36:30. The text is built in a string
// and copied out only when all of it fits, terminator included.
int writeInterval(intrvl_t *in, char *text, int size, const char *format, int qual)
{
    dec_t converted;
    if (int rc = rinvcopy(&in->in_dec, in->in_qual, &converted, qual); rc != 0)
        return rc;
    const Qual q = splitQual(qual);
    const DtFields f = unpack(&converted, q);
    std::string out;
    for (const char *p = format; *p != '\0';) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        Directive d;
        p = scanDirective(p, d);
        const char l = d.letter;
        if (l == '%') {
            out += '%';
            continue;
        }
        // The decimal point is part of what %F writes, so %S%F3 gives 09.120 with no point in the
        // format.
        if (l == 'F') {
            const int n = fractionDigits(p);
            if (n < 0)
                return n;
            if (q.last != kFraction)
                continue;
            char digits[8];
            std::snprintf(digits, sizeof digits, ".%0*lld", n,
                          static_cast<long long>(f.u[kFraction] / kPowers[5 - n]));
            out += digits;
            continue;
        }
        int unit = unitOfLetter(l);
        int64_t value = 0;
        const char *defaultPrecision = l == 'Y' ? ".4" : ".2";
        // Hours up to 12 stand as they are and larger ones give their remainder by 12, so 13
        // becomes 1.
        if (l == 'y' || l == 'I') {
            unit = l == 'y' ? kYear : kHour;
            value = l == 'y' ? f.u[kYear] % 100 : (f.u[kHour] <= 12 ? f.u[kHour] : f.u[kHour] % 12);
        } else if (unit >= 0) {
            value = f.u[unit];
        } else if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
            return errnum::kFormatDirectiveHere;
        } else {
            return errnum::kFormatBadDirective;
        }
        if (unit < q.first || unit > q.last)
            continue;
        if (unit == q.first && f.negative)
            value = -value;
        // A width or precision the text could never hold is refused before anything is formatted.
        if (tooWide(d.width, size) || tooWide(d.precision, size))
            return errnum::kFormatOutput;
        // The default precision supplies leading zeros only when the directive has neither width
        // nor precision: a day of 3 is 03 under %d, but under %5d it is a 3 after four blanks.
        std::string spec = std::string("%") + (d.flag ? "-" : "") + d.width;
        spec += d.hasPrecision ? "." + d.precision : (d.width.empty() ? defaultPrecision : "");
        spec += "lld";
        // The sum covers the wider of width and precision, and the 24 more cover the longest
        // 64-bit number with its sign and terminator. The string is then cut back to what was
        // written.
        const size_t room = static_cast<size_t>(std::atoi(d.width.c_str()) + std::atoi(d.precision.c_str())) + 24;
        const size_t at = out.size();
        out.resize(at + room);
        const int n = std::snprintf(&out[at], room, spec.c_str(), static_cast<long long>(value));
        out.resize(at + static_cast<size_t>(n < 0 ? 0 : n));
    }
    if (out.size() + 1 > static_cast<size_t>(size))
        return errnum::kFormatOutput;
    std::memcpy(text, out.c_str(), out.size() + 1);
    return 0;
}

const char *skipBlanks(const char *p)
{
    while (*p == ' ')
        ++p;
    return p;
}

// Rewrites text read by format into the standard INTERVAL text of the format's units.
int standardText(const char *text, const char *format, const Qual &q, std::string &out)
{
    // DAY has no separator because an INTERVAL never runs from MONTH into DAY, so DAY can only
    // come first.
    static const char kSeparatorBefore[kUnits] = {0, '-', 0, ' ', ':', ':', '.'};
    std::string value[kUnits];
    const char *t = text;
    for (const char *p = format; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p != '%') {
            t = skipBlanks(t);
            if (*t != *p)
                return errnum::kFormatMismatch;
            ++t;
            ++p;
            continue;
        }
        ++p;
        Directive d;
        p = scanDirective(p, d);
        const char l = d.letter;
        if (l == '%') {
            if (*t != '%')
                return errnum::kFormatMismatch;
            ++t;
            continue;
        }
        if (l == 'F') {
            const int n = fractionDigits(p);
            if (n < 0)
                return n;
            if (*t != '.')
                return errnum::kTimeFraction;
            ++t;
            std::string digits;
            // Fewer than n digits are kept as typed, without padding, because rstrinv weighs them
            // from the left: .5 counts as 50000 hundred-thousandths.
            while (static_cast<int>(digits.size()) < n && isDigit(*t))
                digits += *t++;
            value[kFraction] = digits.empty() ? "0" : digits;
        } else {
            const int unit = unitOfLetter(l);
            if (unit < 0)
                return (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z') ? errnum::kFormatDirectiveHere : errnum::kFormatBadDirective;
            std::string digits;
            if (unit == q.first) {
                while (*t != '\0' && !isDigit(*t))
                    ++t;
                while (isDigit(*t))
                    digits += *t++;
            } else {
                const int width = d.width.empty() ? 2 : std::atoi(d.width.c_str());
                // Characters beyond the two of the value are padding, stepped over here or, with
                // the flag, after the value. For width 5 that is three, so a 7 behind four blanks
                // is reached as one blank and the 7.
                if (width > 2 && !d.flag)
                    for (int k = 0; k < width - 2 && *t != '\0'; ++k)
                        ++t;
                // A field padded with blanks reads as its digits; a single digit before a non-digit is the
                // whole value, and the non-digit is left to the format.
                const int take = width == 1 ? 1 : 2;
                for (int k = 0; k < take && (isDigit(*t) || (*t == ' ' && digits.empty())); ++k, ++t) {
                    if (*t != ' ')
                        digits += *t;
                }
                if (width > 2 && d.flag)
                    for (int k = 0; k < width - 2 && *t != '\0'; ++k)
                        ++t;
            }
            value[unit] = digits.empty() ? "0" : digits;
        }
        // A digit still waiting means the value was longer than its directive takes, as in 5:123
        // read by %H:%M, unless the format goes on with that same digit or with another directive,
        // as in %H%M.
        if (isDigit(*t) && *p != *t) {
            if (isDigit(*p))
                return errnum::kFormatMismatch;
            if (*p != '%')
                return errnum::kTimeRange;
        }
    }
    if (*skipBlanks(t) != '\0')
        return errnum::kFormatMismatch;
    // A unit between the first and the last that the format does not name goes out as 0, so 3 days
    // and 15 minutes become 3 0:15.
    for (int unit = q.first; unit <= q.last; ++unit) {
        if (unit != q.first && kSeparatorBefore[unit] != 0)
            out += kSeparatorBefore[unit];
        out += value[unit].empty() ? "0" : value[unit];
    }
    return 0;
}

} // namespace

extern "C" {

int intofmtasc(intrvl_t *in, char *str, int size, const char *format)
{
    if (str == nullptr || in == nullptr)
        return errnum::kFormatOutput;
    const char *fmt = nullptr;
    int qual = 0;
    bool translate = true;
    fmt = sourceFormat(format, true, translate);
    // The size is measured against the format before anything is converted, so a buffer shorter
    // than the format is refused even if the result would fit. The 17 characters of the default
    // format need a size of at least 17.
    if (size < static_cast<int>(std::strlen(fmt)))
        return errnum::kFormatOutput;
    if (int rc = formatOfInterval(format, fmt, qual); rc != 0)
        return rc;
    // From here on a failure leaves str empty, while the errors above leave it as it was. A NULL
    // interval succeeds with this empty text.
    str[0] = '\0';
    if (isNull(&in->in_dec))
        return 0;
    // Without units there is no qualifier to convert the value to, so writeInterval cannot be
    // used.
    if (qual == 0) {
        if (std::strlen(fmt) + 1 > static_cast<size_t>(size))
            return errnum::kFormatOutput;
        std::strcpy(str, fmt);
        return 0;
    }
    return writeInterval(in, str, size, fmt, qual);
}

// The text is rewritten in standard form, parsed by rstrinv under the format's own qualifier, and
// then converted to in_qual, which the caller must have set. So 36:30 read by %H:%M into a DAY TO
// MINUTE interval becomes 1 12:30.
int incvfmtasc(const char *str, const char *format, intrvl_t *in)
{
    if (str == nullptr || *str == '\0')
        return errnum::kFormatTextEmpty;
    if (in == nullptr)
        return errnum::kFormatOutput;
    const char *fmt = nullptr;
    int qual = 0;
    if (int rc = formatOfInterval(format, fmt, qual); rc != 0)
        return rc;
    if (qual == 0)
        return errnum::kFormatMismatch;
    if (int rc = _initmdarray(); rc != 0)
        return rc;
    const Qual q = splitQual(qual);
    std::string standard;
    if (int rc = standardText(str, fmt, q, standard); rc != 0)
        return rc;
    dec_t digits;
    if (int rc = rstrinv(standard.c_str(), &digits, qual); rc != 0)
        return rc;
    // The nine-digit first field used for parsing is wider than many targets, so a value too large
    // for in_qual is found only here, and the target is then set to NULL.
    return rinvcopy(&digits, qual, &in->in_dec, in->in_qual);
}

} // extern "C"
