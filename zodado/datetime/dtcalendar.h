/*
 * dtcalendar.h: the calendars a locale may write its dates in (Gregorian, Hebrew, tabular Islamic) and
 * the conversions of a date between the Gregorian calendar and the locale's one. Stored values always
 * use the Gregorian calendar; the date-time formatter converts before it writes, the parser after it
 * reads.
 */
#ifndef TSN_ZODADO_DTCALENDAR_H
#define TSN_ZODADO_DTCALENDAR_H

#include <stdint.h>

#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The calendar working record: gl_broken_time with the month-name index after the month. The month
 * counts the months of its year from 0; the index chooses the month's name (they differ only in a Hebrew
 * leap year, where Adar I and Adar II have the indexes 12 and 13). The year counts from 1900 in the
 * record's own calendar. */
typedef struct alt_tm {
    int64_t fraction;
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t mday;
    int32_t month;
    int32_t month_index;
    int32_t year;
    int32_t wday;
    int32_t yday;
    int32_t isdst;
    int64_t reserved1;
    int64_t reserved2;
} alt_tm;

/* Whether a Gregorian year is a leap year. Years of text come in any order, so the rule is worked out
 * whole rather than by branches that the years would mispredict: given a multiple of 4, a multiple of 100
 * is one of 25, and one of 400 then one of 16 (for years below zero as well). */
static inline int gl_gregorian_leap(int64_t year)
{
    return ((year & 3) == 0) & (((year % 25) != 0) | ((year & 15) == 0));
}

/* Copies a broken-down time into a working record with the given month-name index, and back. */
void tm_to_alt_tm(const gl_broken_time *tm, alt_tm *out, int month_index);
void alt_tm_to_tm(const alt_tm *in, gl_broken_time *tm);

/* Gregorian to the locale's calendar and back: 0, or -1 for a date outside the calendar's range or a
 * locale whose calendar has no conversion (out is then all zero, except that an unknown calendar leaves
 * it untouched). */
int gl_cal_gregorian_to_local(const gl_locale_obj *loc, const alt_tm *in, alt_tm *out);
int gl_cal_local_to_gregorian(const gl_locale_obj *loc, const alt_tm *in, alt_tm *out);
int gl_cal_gregorian_to_hebrew(const alt_tm *in, alt_tm *out);
int gl_cal_hebrew_to_gregorian(const alt_tm *in, alt_tm *out);
int gl_cal_gregorian_to_islamic(const alt_tm *in, alt_tm *out);
int gl_cal_islamic_to_gregorian(const alt_tm *in, alt_tm *out);

/* The century of two-digit years in a non-Gregorian locale: 57 Hebrew, 14 Islamic, else 0. */
int gl_alt_getcentury(const gl_locale_obj *loc, int month, int day, int year, int rule);

/* Gregorian day of year (0-based) and weekday (Sunday 0) of a full year and a 0-based month. */
int _gl_gregorian_yearday(int day, int month, int year);
int _gl_gregorian_weekday(int day, int month, int year);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_DTCALENDAR_H */
