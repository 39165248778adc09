/*
 * valexpr_dates.cpp: the date functions of value expressions: DAY, MONTH, YEAR, WEEKDAY, DATE, MDY,
 * EXTEND, UNITS and CURRENT, and the DATETIME of a clock time.
 *
 * Day, month and year follow the locale's calendar and the environment's era when DBDATE names an era or
 * the calendar is not Gregorian; otherwise they are the Gregorian fields of the day number.
 */
#include <climits>
#include <cstdio>

#include "errnums.h"
#include "genlib/expressions/valexpr_internal.h"
#include "oslib/locale/localeenv.h"

using namespace tsn::expr;

namespace {

constexpr int kYearPrec = 0x400;
constexpr int kDayMonthPrec = 0x200;
constexpr int kWeekdayPrec = 0x100;

// A DATETIME that lacks YEAR, MONTH or DAY is completed from the current date before its fields are read.
bool coversYearToDay(const val_t *a)
{
    return baseType(a->v_type) != SQLT_DATETIME || (TU_START(a->v_prec) == TU_YEAR && TU_LEN(a->v_prec) >= 8);
}

int fieldsOf(val_t *a, int16_t mdy[3])
{
    const bool local = datesFollowLocale();
    if (local || coversYearToDay(a)) {
        const int32_t date = todate(a);
        if (const int e = get_toerrno(); e != 0)
            return e;
        return local ? rgetglsdate(date, mdy) : rjulmdy(date, mdy);
    }
    return todate1(a, mdy);
}

void setSmallint(val_t *out, int value, int prec)
{
    out->v_type = SQLT_SMALLINT;
    out->v_ind = 0;
    out->v_prec = static_cast<int16_t>(prec);
    out->v_int = value;
}

void setDate(val_t *out, int32_t date)
{
    out->v_type = SQLT_DATE;
    out->v_ind = date == TSN_DATE_NULL ? -1 : 0;
    out->v_prec = kDatePrec;
    out->v_int = date;
}

// A DATETIME or INTERVAL result of qualifier qual.
int setTimeResult(val_t *out, int type, int qual, const dec_t &digits)
{
    out->v_type = static_cast<int16_t>(type);
    out->v_ind = 0;
    out->v_prec = static_cast<int16_t>(qual);
    out->v_dec = digits;
    return 0;
}

bool isNullOperand(const val_t *q)
{
    return q == nullptr || isNull(q);
}

// MDY through the environment's date text, so that era years and other calendars are understood.
int localeMdy(int month, int day, int year, int32_t *date)
{
    const RirEnvSettings &s = *CheckRirEnv()->settings;
    int field[3];
    for (int i = 0; i < 3; ++i)
        field[i] = s.date_order[i] == 1 ? day : s.date_order[i] == 2 ? month : year;
    char text[48];
    std::snprintf(text, sizeof text, "%d %d %d", field[0], field[1], field[2]);
    return rstrdate(text, date);
}

} // namespace

extern "C" {

int exxmdy(int oper, val_t *a, val_t *out)
{
    const int prec = oper == EXOP_YEAR ? kYearPrec : kDayMonthPrec;
    if (isNull(a)) {
        setNullResult(out, SQLT_SMALLINT, prec);
        return 0;
    }
    int16_t mdy[3] = {0, 0, 0};
    if (const int e = fieldsOf(a, mdy); e != 0)
        return e;
    const int value = oper == EXOP_YEAR ? mdy[2] : oper == EXOP_MONTH ? mdy[0] : mdy[1];
    setSmallint(out, value, prec);
    return 0;
}

int exwkday(val_t *a, val_t *out)
{
    if (isNull(a)) {
        setNullResult(out, SQLT_SMALLINT, kWeekdayPrec);
        return 0;
    }
    const int32_t date = todate(a);
    if (const int e = get_toerrno(); e != 0)
        return e;
    setSmallint(out, rdayofweek(date), kWeekdayPrec);
    return 0;
}

int extodate(val_t *a, val_t *out)
{
    const int32_t date = todate(a);
    const int e = get_toerrno();
    setDate(out, e != 0 ? TSN_DATE_NULL : date);
    return e;
}

int exmdy(val_t *m, val_t *d, val_t *y, val_t *out)
{
    if (isNull(m) || isNull(d) || isNull(y)) {
        setDate(out, TSN_DATE_NULL);
        return 0;
    }
    int16_t mdy[3];
    val_t *parts[3] = {m, d, y};
    for (int i = 0; i < 3; ++i) {
        mdy[i] = static_cast<int16_t>(toint(parts[i]));
        if (const int e = get_toerrno(); e != 0)
            return e;
    }
    int32_t date = TSN_DATE_NULL;
    const int e = datesFollowLocale() ? localeMdy(mdy[0], mdy[1], mdy[2], &date) : rmdyjul(mdy, &date);
    if (e != 0)
        return e;
    setDate(out, date);
    return 0;
}

int exextend(val_t *a, val_t *q, val_t *out)
{
    const int qual = q->v_int;
    if (isNull(a)) {
        setNullResult(out, SQLT_DATETIME, qual);
        return 0;
    }
    dtime_t dt;
    if (const int e = todatetime(a, &dt, qual); e != 0)
        return e;
    dec_t extended;
    if (const int e = rdtextend(&dt.dt_dec, dt.dt_qual, &extended, qual); e != 0)
        return e;
    return setTimeResult(out, SQLT_DATETIME, qual, extended);
}

int exunits(val_t *a, val_t *q, val_t *out)
{
    int qual = q->v_int;
    // A count of fractions of a second is held as seconds with the fraction digits.
    if (TU_START(qual) >= TU_FRAC)
        qual = TU_ENCODE(TU_LEN(qual) + TU_START(qual) - TU_SECOND, TU_SECOND, TU_END(qual));
    if (isNull(a)) {
        setNullResult(out, SQLT_INTERVAL, qual);
        return 0;
    }
    dec_t number;
    if (const int e = todecimal(a, &number); e != 0)
        return e;
    dec_t digits;
    if (const int e = rdectoinv(&number, &digits, qual); e != 0)
        return e;
    return setTimeResult(out, SQLT_INTERVAL, qual, digits);
}

int excurrent(val_t *q, val_t *out)
{
    val_t now = *out;
    now.v_type = SQLT_DATETIME;
    now.v_ind = 0;
    now.v_prec = kCurrentQual;
    if (const int e = rdtcurrent(&now.v_dec); e != 0)
        return e;
    if (!isNullOperand(q))
        return exextend(&now, q, out);
    *out = now;
    return 0;
}

int utc_to_datetime(time_t t, int qual, val_t *out)
{
    dec_t digits;
    if (const int e = rdatetime(&t, qual, &digits); e != 0)
        return e;
    return setTimeResult(out, SQLT_DATETIME, qual, digits);
}

} // extern "C"
