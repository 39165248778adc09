/*
 * dtstdtext.cpp: the standard text of DATETIME and INTERVAL values, both ways.
 *
 * The standard form is the first field with all its digits, then every further unit after its
 * delimiter ("-- ::." for the units after YEAR, MONTH, DAY, HOUR, MINUTE, SECOND), so YEAR TO
 * FRACTION(3) reads 2024-05-06 07:08:09.120. INTERVAL text may carry a leading '-'; its first field is
 * written right-aligned with blanks after one leading blank.
 */
#include <cstdint>

#include "datetime.h"
#include "envtable.h"
#include "errnums.h"
#include "genlib/datetime/datetext.h"
#include "genlib/datetime/dtfields.h"
#include "oslib/environment/envkept.h"
#include "oslib/locale/localeenv.h"

using namespace dt;

namespace {

constexpr int kFormattedTextMax = 79; // characters of a DATETIME in the format in force, within 80 bytes

constexpr char kDelimiter[kUnits] = {'-', '-', ' ', ':', ':', '.', '\0'};
// What divides the five-digit fraction down to n digits.
constexpr int64_t kFractionDivisor[6] = {100000, 10000, 1000, 100, 10, 1};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void skipBlanks(const char *&p)
{
    while (*p == ' ')
        ++p;
}

// The fields of text in the units of q (sign not included). Returns 0 or the error of the text; a
// DATETIME year of at most two digits is reported through twoDigitYear.
int readFields(const char *&p, const Qual &q, bool interval, DtFields &f, bool &twoDigitYear)
{
    twoDigitYear = false;
    if (q.first == kFraction) {
        while (*p == '0')
            ++p;
        if (isDigit(*p))
            return errnum::kTimeRange;
        if (*p != '.')
            return errnum::kTimeFraction;
        ++p;
    } else {
        const char *start = p;
        while (isDigit(*p))
            ++p;
        const int n = static_cast<int>(p - start);
        if (n == 0)
            return errnum::kTimeField;
        if (n > q.firstDigits || n > 18)
            return errnum::kTimeFirstField;
        for (const char *c = start; c < p; ++c)
            f.u[q.first] = f.u[q.first] * 10 + (*c - '0');
        twoDigitYear = !interval && q.first == kYear && n <= 2;
        for (int unit = q.first;; ++unit) {
            if (*p == kDelimiter[unit]) {
                ++p;
                if (unit + 1 > q.last || unit + 1 == kFraction)
                    break;
            } else if (unit == q.last) {
                break;
            } else {
                return isDigit(*p) ? errnum::kTimeRange : errnum::kTimeField;
            }
            skipBlanks(p);
            if (!isDigit(*p))
                return errnum::kTimeField;
            f.u[unit + 1] = *p++ - '0';
            if (isDigit(*p))
                f.u[unit + 1] = f.u[unit + 1] * 10 + (*p++ - '0');
        }
    }
    if (q.last == kFraction) {
        int64_t scale = kFractionScale;
        for (int i = 0; i < q.fracDigits && isDigit(*p); ++i) {
            scale /= 10;
            f.u[kFraction] += (*p++ - '0') * scale;
        }
    }
    return 0;
}

// The full year of a two-digit DATETIME year, by the century rule with the parsed month and day, or
// today's where the value has none.
int fullYear(DtFields &f, const Qual &q)
{
    int32_t today = 0;
    rtoday(&today);
    int16_t mdy[3] = {0, 0, 0};
    rjulmdy(today, mdy);
    const int64_t month = q.last >= kMonth ? f.u[kMonth] : mdy[0];
    if (month > 12)
        return errnum::kTimeRange;
    int64_t day = q.last >= kDay ? f.u[kDay] : mdy[1];
    if (q.last < kDay && day > daysInMonth(2000, month))
        day = daysInMonth(2000, month);
    const int century = getcentury(static_cast<int>(month), static_cast<int>(day), static_cast<int>(f.u[kYear]));
    if (century < 0)
        return century;
    f.u[kYear] += century * 100;
    return 0;
}

int parseStandard(const char *text, dec_t *digits, int qual, bool interval)
{
    if (!checkQual(qual, interval))
        return errnum::kQualifier;
    setNull(digits);
    const Qual q = splitQual(qual);
    const char *p = text;
    skipBlanks(p);
    DtFields f;
    if (interval && *p == '-') {
        f.negative = true;
        ++p;
        skipBlanks(p);
    }
    if (*p == '\0')
        return 0;
    bool twoDigitYear = false;
    if (const int rc = readFields(p, q, interval, f, twoDigitYear); rc != 0)
        return rc;
    skipBlanks(p);
    if (*p != '\0')
        return errnum::kTimeExtra;
    if (twoDigitYear) {
        if (const int rc = fullYear(f, q); rc != 0)
            return rc;
    }
    // Fields that pack exactly unpack as themselves, so their own check is the value's; the rest take
    // the packed value's check.
    dec_t value;
    int rc;
    if (packExactly(f, q, &value)) {
        rc = checkFields(f, q, !interval);
    } else {
        pack(f, q, &value);
        rc = chk_dtinv(&value, qual, interval ? 0 : 1);
    }
    if (rc != 0)
        return rc;
    *digits = value;
    return 0;
}

// Writes value as exactly width decimal digits (leading zeros kept); returns the end.
char *putDigits(char *o, int64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        o[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return o + width;
}

int decimalWidth(int64_t value)
{
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// The standard form of a non-NULL value; returns the end of the text written.
char *formatStandard(const dec_t *digits, const Qual &q, bool interval, char *out)
{
    const DtFields f = unpack(digits, q);
    char *o = out;
    if (q.first != kFraction) {
        // The first field takes its width, or more digits when its value has them.
        const int width = !interval && q.first == kYear ? 4 : q.firstDigits;
        const int needed = decimalWidth(f.u[q.first]);
        o = putDigits(o, f.u[q.first], needed > width ? needed : width);
        for (int unit = q.first + 1; unit <= q.last && unit < kFraction; ++unit) {
            *o++ = kDelimiter[unit - 1];
            o = putDigits(o, f.u[unit], 2);
        }
    }
    if (q.fracDigits > 0) {
        *o++ = '.';
        o = putDigits(o, f.u[kFraction] / kFractionDivisor[q.fracDigits], q.fracDigits);
    }
    *o = '\0';
    return o;
}

} // namespace

extern "C" {

int rstrdtime(const char *str, dec_t *digits, int qual)
{
    // Under USE_DTENV a DATETIME is read in the environment's format of its qualifier; a failure
    // leaves the target as it was. A cell that cannot be filled leaves the parser the format in force,
    // whose own error (a bad DBTIME, say) is the answer rather than a silent standard text.
    if (get_usedtenv() && checkQual(qual, false)) {
        dtime_t parsed{};
        parsed.dt_qual = static_cast<int16_t>(qual);
        const int rc = dtcvfmtasc(str, dt_format_of_qual(qual), &parsed);
        if (rc == 0)
            *digits = parsed.dt_dec;
        return rc;
    }
    return parseStandard(str, digits, qual, false);
}

int rstrinv(const char *str, dec_t *digits, int qual)
{
    return parseStandard(str, digits, qual, true);
}

int rdtimestr(dec_t *digits, int qual, char *str)
{
    str[0] = '\0';
    // GL_DATETIME, whatever its value, makes a DATETIME's text that of the format in force. Its presence is
    // asked on every call, so the answer is kept while the environment stays as it was.
    thread_local tsn::env::KeptPresence formatted("GL_DATETIME", TSN_ENV_GL_DATETIME, RIRENV_GL_DATETIME);
    if (formatted.isSet()) {
        dtime_t value{};
        value.dt_qual = static_cast<int16_t>(qual);
        value.dt_dec = *digits;
        return dttofmtasc(&value, str, kFormattedTextMax, nullptr);
    }
    if (!checkQual(qual, false))
        return errnum::kQualifier;
    if (!isNull(digits))
        formatStandard(digits, splitQual(qual), false, str);
    return 0;
}

int rinvstr(dec_t *digits, int qual, char *str)
{
    str[0] = '\0';
    if (!checkQual(qual, true))
        return errnum::kQualifier;
    if (isNull(digits))
        return 0;
    const Qual q = splitQual(qual);
    str[0] = ' ';
    formatStandard(digits, q, true, str + 1);
    if (q.first == kFraction) {
        if (digits->sign == 0)
            str[0] = '-';
        return 0;
    }
    // Leading zeros of the first field become blanks (its last digit stays); the sign goes just before
    // the first digit left.
    int i = 1;
    while (i < q.firstDigits && str[i] == '0')
        str[i++] = ' ';
    if (digits->sign == 0)
        str[i - 1] = '-';
    return 0;
}

int dtcvasc(const char *str, dtime_t *dt)
{
    return rstrdtime(str, &dt->dt_dec, dt->dt_qual);
}

int tsn_dtcvasc(const char *str, dtime_t *dt, int rule)
{
    return underCenturyRule(rule, [&] { return dtcvasc(str, dt); });
}

int dttoasc(dtime_t *dt, char *str)
{
    return rdtimestr(&dt->dt_dec, dt->dt_qual, str);
}

int incvasc(const char *str, intrvl_t *in)
{
    return rstrinv(str, &in->in_dec, in->in_qual);
}

int intoasc(intrvl_t *in, char *str)
{
    return rinvstr(&in->in_dec, in->in_qual, str);
}

} // extern "C"
