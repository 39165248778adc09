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
#include <time.h>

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
/* Fixes today's date for every later rtoday; NULL returns to the clock. Returns its argument. */
int32_t *rsettoday(int32_t *today);
/* The century rule in force ('R', 'C', 'F' or 'P'), read from DBCENTURY once. */
char *getdbcentury(void);
/* user when it is one of 'R', 'C', 'F', 'P', else dflt. */
int validate_dbcentury(int user, int dflt);
/* The century of a year of at most two digits under the rule in force (0 month or day: today's). */
int getcentury(int month, int day, int year);
/* Loads the day and month names from the message files; 0 or the message error. */
int _initmdarray(void);
extern char *_dayarray[7];
extern char *_monarray[12];
extern char *_montharray[12];
extern int _inmdflag;
/* The old DBDATE pattern (for example "mm/dd/yyyy") into buffer (at most 12 bytes). */
void fmtstr(char *buffer);
/* A DBDATE-style text from the C library's date format ("%m/%d/%y" gives "mdy4/"): buffer (at least
 * 6 bytes), or NULL when that format is not three of the letters d, m, y with one separator. */
char *getdbdate(char *buffer);

/* DATE to text in the environment's date format (the buffer holds at least 1024 bytes). */
int rdatestr(int32_t jdate, char *str);
/* Text to DATE by the environment's date format; the output is NULL first. */
int rstrdate(const char *str, int32_t *jdate);

/* DATE text by a pattern of the letters mm, dd, yy (rfmtdate: the buffer holds 1024 bytes) and back. */
int rfmtdate(int32_t jdate, const char *pattern, char *str);
int rdefmtdate(int32_t *jdate, const char *pattern, const char *str);
/* The same under the century rule letter rule ('R', 'C', 'F', 'P'). */
int tsn_strdate(const char *str, int32_t *jdate, int rule);
int tsn_defmtdate(int32_t *jdate, const char *pattern, const char *str, int rule);
/* DATE text by a %-format of the locale library, into size bytes, and back. */
int dtofmtasc(int32_t jdate, const char *format, char *str, int size);
int dcvfmtasc(int32_t *jdate, const char *format, const char *str);
/* The same with the locale library's error number (-1 on failure); a NULL format is the environment's. */
int tsn_gl_format_date(char *str, int size, int32_t *jdate, const char *format);
int tsn_gl_convert_date(int32_t *jdate, const char *str, const char *format);
/* Month, day and year of a DATE as its environment-format text writes them. */
int rgetglsdate(int32_t jdate, int16_t mdy[3]);
/* The DATE display width in the environment's date format; 0 when it cannot be had. */
int _datdigits(void);

/* DATETIME and INTERVAL values, public forms. */
int dtcvasc(const char *str, dtime_t *dt);
int dttoasc(dtime_t *dt, char *str);
int incvasc(const char *str, intrvl_t *in);
int intoasc(intrvl_t *in, char *str);
int dtextend(dtime_t *src, dtime_t *dst);
void dtcurrent(dtime_t *dt);

/* Formatted text: a NULL format is the one in force (DBTIME, GL_DATETIME, the locale's). size counts the
 * characters without the terminator. */
int dttofmtasc(dtime_t *dt, char *str, int size, const char *format);
int dtcvfmtasc(const char *str, const char *format, dtime_t *dt);
int tsn_dttofmtasc(dtime_t *dt, char *str, int size, const char *format, int rule);
int tsn_dtcvfmtasc(const char *str, const char *format, dtime_t *dt, int rule);
int intofmtasc(intrvl_t *in, char *str, int size, const char *format);
int incvfmtasc(const char *str, const char *format, intrvl_t *in);
/* The same with the locale library's error number (-1 on failure), the value YEAR TO the format's end. */
int tsn_gl_convert_datetime(dtime_t *dt, const char *str, const char *format);
int tsn_gl_format_datetime(char *str, int size, dtime_t *dt, const char *format);
/* A format in token notation (YYYY-MM-DD HH24:MI:SS) into the locale library's notation. */
int tsn_to_gl_datetime(const char *tokens, char *out, int size);
/* The DATETIME qualifier a format's directives cover, 0 when none, or a negative error. */
int getfmtqual(const char *format);
/* A format in the DBTIME notation in the locale library's notation, in new memory the caller frees
 * (NULL on error): 0, -1211, -1273 (no out), -1275 or -1276 (no format, or a '%' at its end). parse:
 * the form for the parser; iprefix: fractions written %iF. */
int dbtime_to_gl_date(const char *source, char **out, int parse, int iprefix);
/* The DATETIME (interval 0) or INTERVAL format in force, format when given, in the locale library's
 * notation as dbtime_to_gl_date writes it (the locale's and the built-in formats are in it already). */
int validateglsfmt(const char *format, int interval, char **out, int parse, int iprefix);

/* Standard text to DATETIME under the century rule letter rule. */
int tsn_dtcvasc(const char *str, dtime_t *dt, int rule);
/* Fixes the current time to the YEAR TO FRACTION(5) digits at dt_digits (not copied); NULL: the clock. */
void rdtsetcurr(dec_t *dt_digits);
/* Seconds since the epoch. */
int rutccurrent(void);
/* Unit name of a qualifier unit code. */
const char *rtuname(int unit);
/* Qualifier description ("day(5) to second") into text, without terminator; its length. */
int rtudesc(int type, int qual, char *text);

/* Arithmetic. Results 0 or a negative error number; a failed operation leaves NULL in its output. */
int invextend(intrvl_t *src, intrvl_t *dst);
int dtaddinv(dtime_t *dt, intrvl_t *in, dtime_t *out);
int dtsubinv(dtime_t *dt, intrvl_t *in, dtime_t *out);
int dtsub(dtime_t *d1, dtime_t *d2, intrvl_t *in);
int invmuldec(intrvl_t *in, dec_t *number, intrvl_t *out);
int invmuldbl(intrvl_t *in, double number, intrvl_t *out);
int invdivdec(intrvl_t *in, dec_t *number, intrvl_t *out);
int invdivdbl(intrvl_t *in, double number, intrvl_t *out);
int invdivinv(intrvl_t *in1, intrvl_t *in2, double *result);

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
int rdtaddinv(dec_t *dt, int qdt, dec_t *in, int qin, dec_t *out);
int rdtsub(dec_t *d1, int q1, dec_t *d2, int q2, dec_t *out, int qout);
int rinvtodec(dec_t *in, int qual, dec_t *number);
int rdectoinv(dec_t *number, dec_t *out, int qual);
/* The local time of *clock as a DATETIME of qual (fraction 0). */
int rdatetime(const time_t *clock, int qual, dec_t *digits);
/* Evaluates DBTODAY (once per process) into the control block. */
void getdbtoday(void);
/* The C library's local time of *clock copied into record (its nine standard fields); record, or NULL
 * when the C library fails. */
struct tm *tsn_localtime(const time_t *clock, struct tm *record);
/* A sort comparator of two text pointers (the addresses of two array elements) by the collation of the
 * current locale: negative, 0 or positive. */
int frmcmpr(const void *a, const void *b);
/* Removes from an array of n texts every element equal to the one before it (the first is compared with
 * " "); the new count. */
int compact(char **array, int n);
/* 1 when the DATETIME formats of the environment (USE_DTENV) are in use. */
int get_usedtenv(void);
/* Display width of a DATETIME in the current DATETIME format. */
int _dtimedigits(void);

#ifdef __cplusplus
}
#endif

#endif /* TSN_DATETIME_H */
