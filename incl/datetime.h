/*
 * DATE, DATETIME and INTERVAL values.
 *
 * A DATE is a signed 32-bit count of days with day 0 on 31 December 1899 (NULL is INT_MIN). A DATETIME
 * or INTERVAL is a qualifier word naming its units followed by a dec_t whose base-100 digits are the
 * fields, with SECOND at the units position. This header holds the records, the qualifier macros and the
 * routines that convert these values to and from text, to each other, and to other units.
 */
#ifndef TSN_DATETIME_H
#define TSN_DATETIME_H

#include <stdint.h>

#include "decimal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A DATETIME value: qualifier, then the fields as one decimal number. 24 bytes. */
typedef struct dtime {
    int16_t dt_qual;
    dec_t dt_dec;
} dtime_t;

/* An INTERVAL value, laid out like dtime_t; the sign of in_dec is the interval's sign. */
typedef struct intrvl {
    int16_t in_qual;
    dec_t in_dec;
} intrvl_t;

/* Qualifier word: (digit count << 8) | (start unit << 4) | end unit. */
#define TU_YEAR     0
#define TU_MONTH    2
#define TU_DAY      4
#define TU_HOUR     6
#define TU_MINUTE   8
#define TU_SECOND   10
#define TU_FRAC     12 /* FRACTION as a start unit */
#define TU_F1       11 /* FRACTION(1) .. FRACTION(5) as end units */
#define TU_F2       12
#define TU_F3       13
#define TU_F4       14
#define TU_F5       15

#define TU_LEN(q)   (((q) >> 8) & 0xFF) /* digit count */
#define TU_START(q) (((q) >> 4) & 0xF)
#define TU_END(q)   ((q) & 0xF)
#define TU_ENCODE(len, s, e) ((((len) & 0xFF) << 8) | (((s) & 0xF) << 4) | ((e) & 0xF))
/* Qualifier of a DATETIME from s to e with the first field at its default width (4 for YEAR, else 2). */
#define TU_DTENCODE(s, e) TU_ENCODE(((s) == TU_YEAR ? 4 : 2) + (e) - (s), (s), (e))
/* Qualifier of an INTERVAL whose first field has n digits. */
#define TU_IENCODE(n, s, e) TU_ENCODE((n) + (e) - (s), (s), (e))
/* Digits of the first field of a qualifier. */
#define TU_FLEN(q)  (TU_LEN(q) - TU_END(q) + TU_START(q))

#define TSN_DATE_NULL  INT32_MIN
#define TSN_DATE_MIN   (-693594) /* 0001-01-01 */
#define TSN_DATE_MAX   2958464   /* 9999-12-31 */

/* DATE values (mdy: month, day, year). Results are 0 or a negative error number. */
int rjulmdy(int32_t jdate, int16_t mdy[3]);
int rmdyjul(int16_t mdy[3], int32_t *jdate);
int rleapyear(int year);
int rdayofweek(int32_t jdate);
void rtoday(int32_t *today);
/* DATE to text in the environment's date format (the buffer holds at least 1024 bytes). */
int rdatestr(int32_t jdate, char *str);
/* Text to DATE by the environment's date format; the output is NULL first. */
int rstrdate(const char *str, int32_t *jdate);

/* DATETIME and INTERVAL values, public forms. */
int dtcvasc(const char *str, dtime_t *dt);
int dttoasc(dtime_t *dt, char *str);
int incvasc(const char *str, intrvl_t *in);
int intoasc(intrvl_t *in, char *str);
int dtextend(dtime_t *src, dtime_t *dst);
void dtcurrent(dtime_t *dt);

/* Internal forms: the dec_t part of a value with its qualifier passed separately. */
int rstrdtime(const char *str, dec_t *digits, int qual);
int rstrinv(const char *str, dec_t *digits, int qual);
int rdtimestr(dec_t *digits, int qual, char *str);
int rinvstr(dec_t *digits, int qual, char *str);
int rdtextend(dec_t *src, int qa, dec_t *dst, int qb);
int rdttodate(dec_t *digits, int qual, int32_t *jdate);
int rdatedt(int32_t jdate, dec_t *digits, int qual);
int chk_dtinv(dec_t *digits, int qual, int is_datetime);
int rinvcopy(dec_t *src, int qa, dec_t *dst, int qb);
int rdtcurrent(dec_t *digits);
/* 1 when the DATETIME formats of the environment (USE_DTENV) are in use. */
int get_usedtenv(void);
/* Display width of a DATETIME in the current DATETIME format. */
int _dtimedigits(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_DATETIME_H */
