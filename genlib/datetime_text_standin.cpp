/*
 * datetime_text_standin.cpp: STAND-IN for the date library, default-locale forms only.
 *
 * Until the DATE, DATETIME and INTERVAL library lands, this file gives the value conversions what they
 * call of it, in the default forms of the default locale: DATE text in the DBDATE form "MDY4/"
 * (mm/dd/yyyy), DATETIME text in the standard form "YYYY-MM-DD hh:mm:ss.fffff" cut to the qualifier,
 * INTERVAL text in the standard form, the calendar, the current time from the clock, extension of a
 * DATETIME, the DATE bridge, the field check and conversion between INTERVAL qualifiers. It knows nothing
 * of DBDATE, GL_DATE, DBTIME, GL_DATETIME, USE_DTENV, DBTODAY or DBCENTURY (two-digit years take the
 * current century). The real library replaces this file whole, behind the same names.
 */
#include "datetime.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

#include "genlib/gentcb.h"

namespace {

constexpr int kErrYear = -1204;
constexpr int kErrMonth = -1205;
constexpr int kErrDay = -1206;
constexpr int kErrDateRange = -1210;
constexpr int kErrDateText = -1218;
constexpr int kErrFirstField = -1261;
constexpr int kErrField = -1262;
constexpr int kErrRange = -1263;
constexpr int kErrExtra = -1264;
constexpr int kErrIntervalOverflow = -1265;
constexpr int kErrIntervalMix = -1266;
constexpr int kErrQualifier = -1268;
constexpr int kErrFractionStart = -1271;

// Units by index: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, FRACTION (five digits).
enum Unit { kYear, kMonth, kDay, kHour, kMinute, kSecond, kFraction, kUnits };

// Index of a qualifier unit code (0, 2, ... 10; 11..15 all FRACTION).
constexpr int unitIndex(int code)
{
    return code > TU_SECOND ? kFraction : code / 2;
}

// Base-100 position of the lowest byte of each unit; SECOND is the units position.
constexpr int kUnitPos[kUnits] = {5, 4, 3, 2, 1, 0, -1};
constexpr char kDelimiter[kUnits] = {'-', '-', ' ', ':', ':', '.', 0};
constexpr int64_t kFractionScale = 100000; // FRACTION held as five digits

struct Qual {
    int len, startCode, endCode, first, last; // first/last: unit indexes
    int fracDigits;                            // digits of a FRACTION end, 0 without one
    int firstDigits;                           // digits of the first field
};

Qual splitQual(int q)
{
    Qual r{};
    r.len = TU_LEN(q);
    r.startCode = TU_START(q);
    r.endCode = TU_END(q);
    r.first = unitIndex(r.startCode);
    r.last = unitIndex(r.endCode);
    r.fracDigits = r.endCode > TU_SECOND ? r.endCode - TU_SECOND : 0;
    r.firstDigits = TU_FLEN(q);
    return r;
}

bool validQual(int q, bool interval)
{
    const int count = TU_LEN(q), start = TU_START(q), end = TU_END(q);
    if (q <= 0)
        return false;
    if (interval && start <= TU_MONTH && end >= TU_DAY)
        return false;
    return (end >= start && count <= 24) || (end == TU_F1 && start == TU_FRAC);
}

// Fields of a value, each unit as a number; units outside the qualifier are 0.
struct Fields {
    std::array<int64_t, kUnits> u{};
    bool negative = false;
};

// Spreads the digits of d over the units of q: each unit takes its base-100 byte, the first unit also
// every byte above it; bytes finer than the end are dropped, and a value reaching far above the first
// field unpacks as zeros.
Fields unpack(const dec_t *d, const Qual &q)
{
    Fields f;
    if (d->sign == DECPOSNULL || d->ndigits <= 0)
        return f;
    f.negative = d->sign == 0;
    const int lowest = q.last == kFraction ? -3 : kUnitPos[q.last];
    for (int k = 0; k < d->ndigits && k < DECSIZE; ++k) {
        const int pos = d->exponent - 1 - k;
        const int digit = d->digits[k];
        if (pos < lowest)
            continue;
        if (pos < 0) {
            static constexpr int64_t kWeight[3] = {1000, 10, 0};
            f.u[kFraction] += pos == -3 ? digit / 10 : digit * kWeight[-pos - 1];
            continue;
        }
        if (q.first == kFraction)
            return Fields{};
        const int above = pos - kUnitPos[q.first];
        if (above > 8)
            return Fields{};
        if (above >= 0) {
            int64_t weight = 1;
            for (int i = 0; i < above; ++i)
                weight *= 100;
            f.u[q.first] += digit * weight;
        } else {
            f.u[kSecond - pos] = digit;
        }
    }
    if (q.fracDigits > 0) {
        int64_t cut = 1;
        for (int i = q.fracDigits; i < 5; ++i)
            cut *= 10;
        f.u[kFraction] = f.u[kFraction] / cut * cut;
    }
    return f;
}

// Packs the units of q into d (sign from f); the first unit may spread over several bytes.
int pack(const Fields &f, const Qual &q, dec_t *d)
{
    unsigned char bytes[24] = {};
    constexpr int kTop = 19; // position of bytes[0]
    for (int i = q.first; i <= q.last; ++i) {
        if (i == kFraction) {
            const int64_t v = f.u[kFraction];
            bytes[kTop + 1] = static_cast<unsigned char>(v / 1000);
            bytes[kTop + 2] = static_cast<unsigned char>(v / 10 % 100);
            bytes[kTop + 3] = static_cast<unsigned char>(v % 10 * 10);
            continue;
        }
        int64_t v = f.u[i];
        int pos = kUnitPos[i];
        do {
            bytes[kTop - pos] = static_cast<unsigned char>(v % 100);
            v /= 100;
            ++pos;
        } while (i == q.first && v > 0 && pos <= kTop);
    }
    return decload(d, f.negative ? 0 : 1, kTop + 1, bytes, kTop + 4);
}

int daysInMonth(int64_t year, int64_t month)
{
    static constexpr int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && rleapyear(static_cast<int>(year)))
        return 29;
    return month >= 1 && month <= 12 ? kDays[month] : 31;
}

// The current time as fields YEAR .. FRACTION.
Fields currentFields()
{
    dec_t now;
    rdtcurrent(&now);
    return unpack(&now, splitQual(TU_DTENCODE(TU_YEAR, TU_F5)));
}

void setNull(dec_t *d)
{
    d->sign = DECPOSNULL;
    d->exponent = 0;
    d->ndigits = 0;
}

// Reads up to max digits; returns the count read.
int readDigits(const char *&p, int max, int64_t &value)
{
    int n = 0;
    value = 0;
    while (n < max && std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + (*p++ - '0');
        ++n;
    }
    return n;
}

// The standard text parser of DATETIME (interval false) and INTERVAL values.
int parseStandard(const char *text, dec_t *d, int qual, bool interval)
{
    if (!validQual(qual, interval))
        return kErrQualifier;
    setNull(d);
    const Qual q = splitQual(qual);
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return 0;
    Fields f;
    if (interval && *p == '-') {
        f.negative = true;
        ++p;
        while (*p == ' ')
            ++p;
    }
    bool twoDigitYear = false;
    if (q.first == kFraction) {
        while (*p == '0')
            ++p;
        if (std::isdigit(static_cast<unsigned char>(*p)))
            return kErrRange;
        if (*p != '.')
            return kErrFractionStart;
        ++p;
    } else {
        const char *digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        const int n = static_cast<int>(p - digits);
        if (n == 0)
            return kErrField;
        if (n > q.firstDigits || n > 18)
            return kErrFirstField;
        for (const char *c = digits; c < p; ++c)
            f.u[q.first] = f.u[q.first] * 10 + (*c - '0');
        twoDigitYear = !interval && q.first == kYear && n <= 2;
        // Each further unit after its delimiter; the delimiter after the last unit read (up to SECOND)
        // is taken when it is there.
        for (int i = q.first;; ++i) {
            if (*p == kDelimiter[i]) {
                ++p;
                if (i + 1 > q.last || i + 1 == kFraction)
                    break;
            } else if (i == q.last) {
                break;
            } else {
                return std::isdigit(static_cast<unsigned char>(*p)) ? kErrRange : kErrField;
            }
            while (*p == ' ')
                ++p;
            if (readDigits(p, 2, f.u[i + 1]) == 0)
                return kErrField;
        }
    }
    if (q.last == kFraction) {
        int64_t frac = 0;
        const int n = readDigits(p, q.fracDigits, frac);
        for (int i = n; i < 5; ++i)
            frac *= 10;
        f.u[kFraction] = frac;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return kErrExtra;
    if (twoDigitYear)
        f.u[kYear] += currentFields().u[kYear] / 100 * 100;
    dec_t value;
    pack(f, q, &value);
    if (const int rc = chk_dtinv(&value, qual, interval ? 0 : 1); rc != 0)
        return rc;
    *d = value;
    return 0;
}

// The standard text of a value: the first field with all its digits, each further unit after its
// delimiter, the FRACTION digits after a point.
void formatStandard(const dec_t *d, int qual, bool interval, char *out)
{
    const Qual q = splitQual(qual);
    const Fields f = unpack(d, q);
    char *o = out;
    char frac[8];
    std::snprintf(frac, sizeof frac, "%05lld", static_cast<long long>(f.u[kFraction]));
    frac[q.fracDigits] = '\0';
    if (q.first == kFraction) {
        std::sprintf(o, ".%s", frac);
        return;
    }
    const int width = !interval && q.first == kYear ? 4 : q.firstDigits;
    o += std::sprintf(o, "%0*lld", width, static_cast<long long>(f.u[q.first]));
    for (int i = q.first + 1; i <= q.last && i < kFraction; ++i)
        o += std::sprintf(o, "%c%02lld", kDelimiter[i - 1], static_cast<long long>(f.u[i]));
    if (q.fracDigits > 0)
        o += std::sprintf(o, ".%s", frac);
    *o = '\0';
}

} // namespace

extern "C" {

int rleapyear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int rdayofweek(int32_t jdate)
{
    if (jdate == TSN_DATE_NULL)
        return 0;
    return static_cast<int>(((static_cast<int64_t>(jdate) + 693595) % 7 + 7) % 7);
}

int rjulmdy(int32_t jdate, int16_t mdy[3])
{
    mdy[0] = mdy[1] = mdy[2] = 0;
    if (jdate == TSN_DATE_NULL)
        return 0;
    if (jdate < TSN_DATE_MIN || jdate > TSN_DATE_MAX)
        return kErrDateRange;
    const int64_t n = static_cast<int64_t>(jdate) + 693594;
    const int64_t c = (4 * n + 3) / 146097;
    const int64_t r = n - 146097 * c / 4;
    const int64_t y = (4 * r + 3) / 1461;
    const int year = static_cast<int>(100 * c + y + 1);
    int day = static_cast<int>(r - 1461 * y / 4 + 1);
    int month = 1;
    while (day > daysInMonth(year, month)) {
        day -= daysInMonth(year, month);
        ++month;
    }
    mdy[0] = static_cast<int16_t>(month);
    mdy[1] = static_cast<int16_t>(day);
    mdy[2] = static_cast<int16_t>(year);
    return 0;
}

int rmdyjul(int16_t mdy[3], int32_t *jdate)
{
    const int month = mdy[0], day = mdy[1], year = mdy[2];
    if (month == 0 && day == 0 && year == 0) {
        *jdate = TSN_DATE_NULL;
        return 0;
    }
    if (year < 1 || year > 9999)
        return kErrYear;
    if (month < 1 || month > 12)
        return kErrMonth;
    if (day < 1 || day > daysInMonth(year, month))
        return kErrDay;
    int32_t date = day + ((year - 1) % 100 * 1461) / 4 + ((year - 1) / 100 * 146097) / 4 - 693595;
    for (int m = 1; m < month; ++m)
        date += daysInMonth(year, m);
    *jdate = date;
    return 0;
}

void rtoday(int32_t *today)
{
    const Fields now = currentFields();
    int16_t mdy[3] = {static_cast<int16_t>(now.u[kMonth]), static_cast<int16_t>(now.u[kDay]),
                      static_cast<int16_t>(now.u[kYear])};
    rmdyjul(mdy, today);
}

int rdatestr(int32_t jdate, char *str)
{
    str[0] = '\0';
    int16_t mdy[3];
    if (const int rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    if (jdate == TSN_DATE_NULL)
        return 0;
    std::sprintf(str, "%02d/%02d/%04d", mdy[0], mdy[1], mdy[2]);
    return 0;
}

int rstrdate(const char *str, int32_t *jdate)
{
    *jdate = TSN_DATE_NULL;
    const char *p = str;
    while (*p == ' ')
        ++p;
    if (*p == '\0')
        return 0;
    int64_t field[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p != '\0' && !std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        digits[i] = readDigits(p, i == 2 ? 4 : 2, field[i]);
        if (digits[i] == 0)
            return i == 0 ? kErrMonth : i == 1 ? kErrDay : kErrYear;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return kErrDateText;
    if (digits[2] <= 2) {
        const Fields now = currentFields();
        field[2] += now.u[kYear] / 100 * 100;
    }
    int16_t mdy[3] = {static_cast<int16_t>(field[0]), static_cast<int16_t>(field[1]),
                      static_cast<int16_t>(field[2])};
    return rmdyjul(mdy, jdate);
}

int _datdigits(void)
{
    return 10; // mm/dd/yyyy
}

int get_usedtenv(void)
{
    return 0;
}

int _dtimedigits(void)
{
    return 0;
}

int rdtcurrent(dec_t *digits)
{
    gentcb *block = CheckGenInit();
    if (block != nullptr && block->dt_current != nullptr) {
        *digits = *block->dt_current;
        return 0;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    const time_t secs = tv.tv_sec;
    struct tm tm;
    localtime_r(&secs, &tm);
    Fields f;
    f.u[kYear] = tm.tm_year + 1900;
    f.u[kMonth] = tm.tm_mon + 1;
    f.u[kDay] = tm.tm_mday;
    f.u[kHour] = tm.tm_hour;
    f.u[kMinute] = tm.tm_min;
    f.u[kSecond] = tm.tm_sec;
    f.u[kFraction] = tv.tv_usec / 10;
    return pack(f, splitQual(TU_DTENCODE(TU_YEAR, TU_F5)), digits);
}

int chk_dtinv(dec_t *digits, int qual, int is_datetime)
{
    if (digits->sign == DECPOSNULL)
        return 0;
    const Qual q = splitQual(qual);
    const Fields f = unpack(digits, q);
    static constexpr int64_t kMax[kUnits] = {9999, 12, 31, 23, 59, 59, 99999};
    for (int i = q.first; i <= q.last; ++i) {
        const int64_t v = f.u[i];
        if (!is_datetime) {
            if (i != q.first && (v < 0 || v > (i == kMonth ? 11 : kMax[i])))
                return kErrRange;
            continue;
        }
        if (i == kYear && (v < 1 || v > 9999))
            return kErrRange;
        if (i == kMonth && (v < 1 || v > 12))
            return kErrRange;
        if (i == kDay) {
            const bool hasMonth = q.first <= kMonth;
            const bool hasYear = q.first == kYear;
            const int days = !hasMonth ? 31 : hasYear ? daysInMonth(f.u[kYear], f.u[kMonth])
                                                      : (f.u[kMonth] == 2 ? 29 : daysInMonth(2001, f.u[kMonth]));
            if (v < 1 || v > days)
                return kErrRange;
        }
        if (i > kDay && (v < 0 || v > kMax[i]))
            return kErrRange;
    }
    return 0;
}

int rstrdtime(const char *str, dec_t *digits, int qual)
{
    return parseStandard(str, digits, qual, false);
}

int rstrinv(const char *str, dec_t *digits, int qual)
{
    return parseStandard(str, digits, qual, true);
}

int rdtimestr(dec_t *digits, int qual, char *str)
{
    str[0] = '\0';
    if (!validQual(qual, false))
        return kErrQualifier;
    if (digits->sign != DECPOSNULL)
        formatStandard(digits, qual, false, str);
    return 0;
}

int rinvstr(dec_t *digits, int qual, char *str)
{
    str[0] = '\0';
    if (!validQual(qual, true))
        return kErrQualifier;
    if (digits->sign == DECPOSNULL)
        return 0;
    str[0] = ' ';
    formatStandard(digits, qual, true, str + 1);
    // Leading zeros of the first field become blanks; its last digit stays.
    const int firstDigits = TU_FLEN(qual);
    int i = 1;
    while (i < firstDigits && str[i] == '0') {
        str[i] = ' ';
        ++i;
    }
    if (digits->sign == 0)
        str[i - 1] = '-';
    return 0;
}

int rdtextend(dec_t *src, int qa, dec_t *dst, int qb)
{
    if (!validQual(qa, false) || !validQual(qb, false))
        return kErrQualifier;
    if (src->sign == DECPOSNULL) {
        setNull(dst);
        return 0;
    }
    const Qual a = splitQual(qa), b = splitQual(qb);
    const Fields from = unpack(src, a);
    Fields to;
    to.negative = from.negative;
    const Fields now = a.first > b.first ? currentFields() : Fields{};
    for (int i = b.first; i <= b.last; ++i) {
        if (i < a.first)
            to.u[i] = now.u[i];
        else if (i <= a.last)
            to.u[i] = from.u[i];
        else
            to.u[i] = (i == kMonth || i == kDay) ? 1 : 0;
    }
    return pack(to, b, dst);
}

int rdttodate(dec_t *digits, int qual, int32_t *jdate)
{
    dec_t day;
    if (const int rc = rdtextend(digits, qual, &day, TU_DTENCODE(TU_YEAR, TU_DAY)); rc != 0)
        return rc;
    if (day.sign == DECPOSNULL) {
        *jdate = TSN_DATE_NULL;
        return 0;
    }
    const Fields f = unpack(&day, splitQual(TU_DTENCODE(TU_YEAR, TU_DAY)));
    int16_t mdy[3] = {static_cast<int16_t>(f.u[kMonth]), static_cast<int16_t>(f.u[kDay]),
                      static_cast<int16_t>(f.u[kYear])};
    return rmdyjul(mdy, jdate);
}

int rdatedt(int32_t jdate, dec_t *digits, int qual)
{
    int16_t mdy[3];
    if (const int rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    if (jdate == TSN_DATE_NULL) {
        setNull(digits);
        return 0;
    }
    Fields f;
    f.u[kYear] = mdy[2];
    f.u[kMonth] = mdy[0];
    f.u[kDay] = mdy[1];
    dec_t day;
    const int yearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);
    pack(f, splitQual(yearToDay), &day);
    return rdtextend(&day, yearToDay, digits, qual);
}

int rinvcopy(dec_t *src, int qa, dec_t *dst, int qb)
{
    if (!validQual(qa, true) || !validQual(qb, true)) {
        set_toerrno(kErrQualifier);
        return kErrQualifier;
    }
    if (qa == qb) {
        *dst = *src;
        return 0;
    }
    const Qual a = splitQual(qa), b = splitQual(qb);
    const bool aYearMonth = a.first <= kMonth, bYearMonth = b.first <= kMonth;
    if (aYearMonth != bYearMonth || b.last < a.first) {
        setNull(dst);
        set_toerrno(kErrIntervalMix);
        return kErrIntervalMix;
    }
    if (src->sign == DECPOSNULL) {
        setNull(dst);
        return 0;
    }
    static constexpr int64_t kPerNext[kUnits] = {12, 1, 24, 60, 60, kFractionScale, 1};
    const Fields from = unpack(src, a);
    // The value in the finest unit of either qualifier, then cut to b's end unit.
    const int finest = a.last > b.last ? a.last : b.last;
    __int128 total = 0;
    for (int i = aYearMonth ? kYear : kDay; i <= finest; ++i)
        total = total * (i == (aYearMonth ? kYear : kDay) ? 1 : kPerNext[i - 1]) + from.u[i];
    for (int i = finest; i > b.last; --i)
        total /= kPerNext[i - 1];
    Fields to;
    to.negative = from.negative;
    for (int i = b.last; i > b.first; --i) {
        to.u[i] = static_cast<int64_t>(total % kPerNext[i - 1]);
        total /= kPerNext[i - 1];
    }
    int64_t limit = 1;
    for (int i = 0; i < b.firstDigits && i < 18; ++i)
        limit *= 10;
    if (total >= limit) {
        setNull(dst);
        set_toerrno(kErrIntervalOverflow);
        return kErrIntervalOverflow;
    }
    to.u[b.first] = static_cast<int64_t>(total);
    return pack(to, b, dst);
}

int dtcvasc(const char *str, dtime_t *dt)
{
    return rstrdtime(str, &dt->dt_dec, dt->dt_qual);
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

int dtextend(dtime_t *src, dtime_t *dst)
{
    return rdtextend(&src->dt_dec, src->dt_qual, &dst->dt_dec, dst->dt_qual);
}

void dtcurrent(dtime_t *dt)
{
    if (!validQual(dt->dt_qual, false)) {
        dt->dt_qual = static_cast<int16_t>(TU_DTENCODE(TU_YEAR, TU_F3));
        set_toerrno(0);
    }
    dec_t now;
    rdtcurrent(&now);
    rdtextend(&now, TU_DTENCODE(TU_YEAR, TU_F5), &dt->dt_dec, dt->dt_qual);
}

} // extern "C"
