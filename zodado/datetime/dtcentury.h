/* dtcentury.h: the century of a two-digit year under a century rule letter ('R', 'P', 'F', 'C'). */
#ifndef TSN_ZODADO_DTCENTURY_H
#define TSN_ZODADO_DTCENTURY_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The century (hundreds of the full year) for year under rule; a year above 99 gives its own. month and
 * day 0 mean today's. Today is the given date when its three values are non-zero, else the current date.
 * -1 with the error word of loc set (31 year, 30 month, 27 day) for a date that does not exist. */
int gl_getcentury_internal(gl_locale_obj *loc, int month, int day, int year, int today_month, int today_day,
                           int today_year, int rule);
/* The same with the current date as today. */
int gl_getcentury(gl_locale_obj *loc, int month, int day, int year, int rule);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_DTCENTURY_H */
