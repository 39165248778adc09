/*
 * dtextend.cpp: DATETIME values in other units: extension to another qualifier, the bridge to DATE and
 * to the locale library's broken-down time record, the field check after parsing, and the names of the
 * units.
 */
#include <cstdio>
#include <cstring>

#include "datetime.h"
#include "errnums.h"
#include "genlib/datetime/dtfields.h"
#include "genlib/control/gentcb.h"
#include "genlib/locale/rirenv.h"
#include "sqltypes.h"
#include "zodado/services/extfunc.h"

using namespace dt;

namespace {

// Both DATE conversions pass through this qualifier: rdttodate extends to it, and rdatedt extends
// from it.
constexpr int kYearToDay = TU_DTENCODE(TU_YEAR, TU_DAY);

// The day limit of a DATETIME's DAY field: 31 without a MONTH, February 29 without a YEAR, else the
// true length of the month.
int64_t dayLimit(const DtFields &f, const Qual &q)
{
    if (q.first > kMonth)
        return 31;
    // February is answered before the call, so 2001 only has to be some year; the other months
    // have one length in all years.
    if (q.first == kMonth)
        return f.u[kMonth] == 2 ? 29 : daysInMonth(2001, f.u[kMonth]);
    return daysInMonth(f.u[kYear], f.u[kMonth]);
}

bool inRange(int64_t value, int64_t low, int64_t high)
{
    return value >= low && value <= high;
}

// The record counts years from 1900 and months from 0. Widening before the addition keeps extreme
// 32-bit values from overflowing. Every unit is filled, since pack reads just those of its
// qualifier.
DtFields recordFields(const gl_broken_time &record)
{
    DtFields f;
    f.u[kYear] = static_cast<int64_t>(record.year) + 1900;
    f.u[kMonth] = static_cast<int64_t>(record.month) + 1;
    f.u[kDay] = record.mday;
    f.u[kHour] = record.hour;
    f.u[kMinute] = record.minute;
    f.u[kSecond] = record.second;
    // The record's fraction carries one digit more than the fields: 123456 becomes 12345, and
    // dtdectotm multiplies by 10 on the way back.
    f.u[kFraction] = record.fraction / 10 % kFractionScale;
    return f;
}

} // namespace

int dt::checkFields(const DtFields &f, const Qual &q, bool isDatetime)
{
    // Each unit's range: a DATETIME's calendar and clock, whose DAY is further held to its month, and an
    // INTERVAL's units after its first, which takes any value.
    static constexpr int64_t kLow[kUnits] = {1, 1, 1, 0, 0, 0, 0};
    static constexpr int64_t kHigh[kUnits] = {9999, 12, 31, 23, 59, 59, kFractionScale - 1};
    static constexpr int64_t kIntervalHigh[kUnits] = {0, 11, 0, 23, 59, 59, kFractionScale - 1};
    // Starting after the first unit lets an HOUR TO SECOND interval hold 100 hours while 60
    // minutes is refused.
    if (!isDatetime) {
        for (int unit = q.first + 1; unit <= q.last; ++unit)
            if (!inRange(f.u[unit], 0, kIntervalHigh[unit]))
                return errnum::kTimeRange;
        return 0;
    }
    for (int unit = q.first; unit <= q.last; ++unit)
        if (!inRange(f.u[unit], kLow[unit], kHigh[unit]))
            return errnum::kTimeRange;
    // This must follow the loop: dayLimit reads the month and year, which are in range by now.
    // 2023-02-29 passes the loop with 29 <= 31 and fails here against 28.
    if (q.first <= kDay && q.last >= kDay && f.u[kDay] > dayLimit(f, q))
        return errnum::kTimeRange;
    return 0;
}

int dt::recordIntoValue(gl_broken_time *record, int qual, dtime_t *value)
{
    const Qual q = splitQual(qual);
    // Year 0, stored as -1900, marks a record without a year. A qualifier starting at a finer unit
    // does not use the year, so the mark does not matter there.
    if (q.first == kYear && record->year == -1900)
        return errnum::kTimeRange;
    return fieldsIntoValue(recordFields(*record), q, value);
}

int dt::fieldsIntoValue(const DtFields &f, const Qual &q, dtime_t *value)
{
    // Fields that pack exactly into the value's own qualifier are stored at once: extending them would
    // unpack and pack the same digits again.
    if (value->dt_qual == q.word && checkQual(q.word, false) && packExactly(f, q, &value->dt_dec))
        return 0;
    // The general way goes through a temporary in q's own layout; rdtextend then checks both
    // qualifiers and fills or drops units.
    dec_t digits;
    pack(f, q, &digits);
    return rdtextend(&digits, q.word, &value->dt_dec, value->dt_qual);
}

extern "C" {

int chk_dtinv(dec_t *digits, int qual, int is_datetime)
{
    // NULL is valid under any qualifier. It must be caught here because unpack reads it as zeros,
    // which would fail the lower bound 1 of YEAR, MONTH and DAY.
    if (isNull(digits))
        return 0;
    const Qual q = splitQual(qual);
    return checkFields(unpack(digits, q), q, is_datetime != 0);
}

int rdtextend(dec_t *src, int qa, dec_t *dst, int qb)
{
    // The qualifiers are checked before the NULL test, so a bad one is an error even for a NULL
    // value.
    if (!checkQual(qa, false) || !checkQual(qb, false))
        return errnum::kQualifier;
    if (isNull(src)) {
        setNull(dst);
        return 0;
    }
    const Qual a = splitQual(qa), b = splitQual(qb);
    // The source is fully read into fields before dst is written, so both pointers may name the
    // same value.
    const DtFields from = unpack(src, a);
    // The clock is read only when the target starts at a coarser unit than the source.
    const DtFields now = b.first < a.first ? currentFields() : DtFields{};
    DtFields to;
    to.negative = from.negative;
    // Coarser units come from the current time, shared ones from the source, and finer ones take
    // their lowest value. HOUR TO MINUTE 14:30 extended to YEAR TO SECOND becomes today's date
    // with 14:30:00; YEAR 2024 extended to YEAR TO HOUR becomes 2024-01-01 00.
    for (int unit = b.first; unit <= b.last; ++unit) {
        if (unit < a.first)
            to.u[unit] = now.u[unit];
        else if (unit <= a.last)
            to.u[unit] = from.u[unit];
        else
            to.u[unit] = unit == kMonth || unit == kDay ? 1 : 0;
    }
    pack(to, b, dst);
    return 0;
}

// The caller sets dst's qualifier beforehand: it is the target of the extension, not a result.
int dtextend(dtime_t *src, dtime_t *dst)
{
    return rdtextend(&src->dt_dec, src->dt_qual, &dst->dt_dec, dst->dt_qual);
}

int rdttodate(dec_t *digits, int qual, int32_t *jdate)
{
    dec_t day;
    // A value without a YEAR, such as HOUR TO SECOND, takes its missing date units from the
    // current date here.
    if (const int rc = rdtextend(digits, qual, &day, kYearToDay); rc != 0)
        return rc;
    if (isNull(&day)) {
        *jdate = TSN_DATE_NULL;
        return 0;
    }
    const DtFields f = unpack(&day, splitQual(kYearToDay));
    // A value whose digits do not fit its first field unpacks as year 0 and stops here. The bound
    // also keeps the year within the 16 bits it is narrowed to.
    if (f.u[kYear] < 1 || f.u[kYear] > 9999)
        return errnum::kYear;
    int16_t mdy[3] = {static_cast<int16_t>(f.u[kMonth]), static_cast<int16_t>(f.u[kDay]),
                      static_cast<int16_t>(f.u[kYear])};
    return rmdyjul(mdy, jdate);
}

int rdatedt(int32_t jdate, dec_t *digits, int qual)
{
    int16_t mdy[3];
    if (const int rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    // NULL leaves before mdy is used, so no date is built from it.
    if (jdate == TSN_DATE_NULL) {
        setNull(digits);
        return 0;
    }
    DtFields f;
    f.u[kYear] = mdy[2];
    f.u[kMonth] = mdy[0];
    f.u[kDay] = mdy[1];
    dec_t day;
    pack(f, splitQual(kYearToDay), &day);
    // The source starts at YEAR, so the clock is not consulted; time units in qual become 0, and
    // date units outside it are dropped.
    return rdtextend(&day, kYearToDay, digits, qual);
}

int tmtodtdec(gl_broken_time *record, dec_t *digits, int qual)
{
    const Qual q = splitQual(qual);
    // The same missing-year mark as in recordIntoValue, but answered with -1 and with digits left
    // untouched.
    if (q.first == kYear && record->year == -1900)
        return -1;
    pack(recordFields(*record), q, digits);
    return 0;
}

int dtdectotm(gl_broken_time *record, dec_t *digits, int qual)
{
    *record = gl_broken_time{};
    // Days count from 1, so a value without a DAY still yields a real day; the cleared year and
    // month mean January 1900.
    record->mday = 1;
    const Qual q = splitQual(qual);
    const DtFields f = unpack(digits, q);
    int32_t *const field[kSecond + 1] = {&record->year, &record->month, &record->mday,
                                         &record->hour, &record->minute, &record->second};
    // These undo the shifts of recordFields: year 2024 is stored as 124 and March as 2.
    static constexpr int kOffset[kSecond + 1] = {-1900, -1, 0, 0, 0, 0};
    // The fraction has no entry in the array, so the loop stops at SECOND whatever the qualifier's
    // end.
    for (int unit = q.first; unit <= q.last && unit <= kSecond; ++unit)
        *field[unit] = static_cast<int32_t>(f.u[unit] + kOffset[unit]);
    if (q.last == kFraction)
        record->fraction = f.u[kFraction] * 10;
    return 0;
}

const char *rtuname(int unit)
{
    static const char *const kNames[] = {"year", "month", "day", "hour", "minute", "second"};
    // Whole units have even codes, so 4 gives "day"; any other code, such as 13 for FRACTION(3),
    // falls to "fraction".
    return unit >= 0 && unit <= TU_SECOND && unit % 2 == 0 ? kNames[unit / 2] : "fraction";
}

// Returns the length of the text, or 0 for an invalid qualifier with text left untouched.
int rtudesc(int type, int qual, char *text)
{
    const bool interval = (type & 0xFF) == SQLT_INTERVAL;
    if (!checkQual(qual, interval))
        return 0;
    const int start = TU_START(qual), end = TU_END(qual);
    const int defaultWidth = start == TU_YEAR ? 4 : 2;
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, "%s", rtuname(start));
    // A first field's width is shown only when it differs from the default: HOUR(4) TO FRACTION(3)
    // reads "hour(4) to fraction(3)", while a two-digit hour has no number.
    if (interval && TU_FLEN(qual) != defaultWidth)
        n += std::snprintf(buffer + n, sizeof buffer - n, "(%d)", TU_FLEN(qual) % 10);
    n += std::snprintf(buffer + n, sizeof buffer - n, " to %s", rtuname(end));
    if (end > TU_SECOND)
        n += std::snprintf(buffer + n, sizeof buffer - n, "(%d)", end - TU_SECOND);
    // No terminator is copied, so the caller must go by the returned length.
    std::memcpy(text, buffer, static_cast<size_t>(n));
    return n;
}

// A comparator in qsort's form: the elements are string pointers, so each argument is a pointer to
// one.
int frmcmpr(const void *a, const void *b)
{
    const char *left = *static_cast<const char *const *>(a);
    const char *right = *static_cast<const char *const *>(b);
    gl_locale_obj *locale = CheckRirEnv()->locale;
    // A locale that sorts by character value needs no collation tables; the client's code sets are
    // ASCII-based, so their shortest character is one byte and byte order is character order.
    gl_collation_load(locale);
    if (locale == nullptr || locale->codepoint_coll != 0 || locale->mbscoll_fp == nullptr)
        return std::strcmp(left, right);
    return locale->mbscoll_fp(locale, left, right);
}

// Only neighbours are compared, so equal strings must stand together, as after a sort. Pointers
// move within the array and no string is freed.
int compact(char **array, int n)
{
    // Starting from a single space also drops leading entries that are just one space: " ", "a",
    // "a", "b" keeps 2.
    const char *previous = " ";
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(array[i], previous) == 0)
            continue;
        previous = array[i];
        // kept does not pass i, so writing here overwrites no entry still to be read.
        array[kept++] = array[i];
    }
    return kept;
}

} // extern "C"
