/*
 * dttime.h: date-time text in a locale. The formatter writes a gl_broken_time by a strftime-like format
 * with the locale's names, formats, eras, alternate digits and calendar, or adds upper bounds of its
 * output length to counters; the parser reads text back by the same directives into a gl_broken_time.
 * Failures return 0 (formatter) or NULL (parser) with the locale object's error word set.
 */
#ifndef TSN_ZODADO_DTTIME_H
#define TSN_ZODADO_DTTIME_H

#include <stddef.h>
#include <stdint.h>

#include "zodado/datetime/dtcalendar.h"
#include "zodado/services/extfunc.h"
#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Formatting. Sizes count output units (bytes or wide characters) including the terminator; the result
 * is the count written without it. gl_mbsftime and gl_mbsftime1 return -1 for a format that is not valid
 * multibyte text. With a counter given, gl_*ftime1 write nothing, add the bound of each directive to the
 * counter(s) (characters, bytes) and return 0. */
int gl_mbsftime(gl_locale_obj *loc, char *out, int size, const char *format, gl_broken_time *tm);
int gl_mbsftime1(gl_locale_obj *loc, char *out, int size, const char *format, alt_tm *alt, int *char_counter,
                 int *byte_counter);
int gl_wcsftime(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, gl_broken_time *tm);
int gl_wcsftime1(gl_locale_obj *loc, gl_wchar *out, int size, const gl_wchar *format, alt_tm *alt,
                 int *char_counter, int *byte_counter);

/* The multibyte LC_TIME format of item 0, 61, 62, 63, 67, 68 or 69; "" for another item. */
const char *gl_get_ltime_fmts(gl_locale_obj *loc, int item);
/* The number of era entries, -1 for a null locale. */
int gl_get_era_count(gl_locale_obj *loc);

/* Fixes the date of today that the century rules use (month 1..12, full year), and returns to the
 * system date. Both return 0. */
int gl_set_current_time(int day, int month, int year);
int gl_reset_time(void);

/* The parse record: what the text gave, before it becomes a date. */
typedef struct ptime_fields {
    int32_t era_index;
    int32_t era_year;
    int32_t century;
    int32_t year2;        /* two-digit year */
    int32_t year;         /* full year - 1900 */
    int32_t hour12;
    int32_t ampm;         /* 0 am, 1 pm */
    int32_t hour24;
    int32_t minute;
    int32_t second;
    int32_t fraction;     /* millionths */
    int32_t yday;         /* 0-based */
    int32_t mday;
    int32_t wday;         /* Sunday 0 */
    int32_t month;        /* 0-based */
    int32_t month_index;  /* index of the month name */
    int32_t year_kind;    /* 1 full year, 2 two-digit year or century, 3 era */
    int32_t hour_kind;    /* 1 24-hour clock, 2 12-hour clock */
    int64_t flags;        /* GL_PT_* */
} ptime_fields;

enum {
    GL_PT_FRACTION = 0x1,
    GL_PT_SECOND = 0x2,
    GL_PT_MINUTE = 0x4,
    GL_PT_HOUR12 = 0x8,
    GL_PT_AMPM = 0x10,
    GL_PT_HOUR24 = 0x20,
    GL_PT_MDAY = 0x40,
    GL_PT_WDAY = 0x80,
    GL_PT_YDAY = 0x100,
    GL_PT_MONTH = 0x200,
    GL_PT_MONTH_INDEX = 0x400,
    GL_PT_ERA_INDEX = 0x800,
    GL_PT_ERA_YEAR = 0x1000,
    GL_PT_CENTURY = 0x2000,
    GL_PT_YEAR2 = 0x4000,
    GL_PT_YEAR = 0x8000
};

/* Parsing. The result is the position right after the text read, or NULL; tm is written only on success.
 * rule is the century rule letter of two-digit years ('R', 'C', 'F', 'P'). today is month, day, full
 * year; three zeros take the current date. */
char *gl_mbsptime(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm, int rule);
char *gl_mbsptime_internal(gl_locale_obj *loc, const char *input, const char *format, gl_broken_time *tm,
                           const gl_date *today, int rule);
gl_wchar *gl_wcsptime(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, gl_broken_time *tm,
                      int rule);
gl_wchar *gl_wcsptime_internal(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format,
                               gl_broken_time *tm, const gl_date *today, int rule);
gl_wchar *gl_wcsptime1(gl_locale_obj *loc, const gl_wchar *input, const gl_wchar *format, ptime_fields *fields,
                       int rule);

/* A new array of new copies of one LC_TIME list: 1 full day names, 2 abbreviated day names, 3 full month
 * names, 4 abbreviated month names, 5 era names, 6 era second names, 7 alternate digits, 8 am/pm. The
 * caller frees each string and the array (through the allocator's partner). 0, or -1. */
int gl_mbstimeinfo(gl_locale_obj *loc, int list, char ***array, int *count);
int gl_mbstimeinfo_ext(gl_locale_obj *loc, int list, char ***array, int *count, void *(*alloc)(size_t));

/* Matches the start of input against a lookup trie of LC_TIME names, case-insensitively and the longest
 * member first: 0 with the characters matched and the member's list index, or -1. */
int _gl_validate_wc_string(gl_locale_obj *loc, const gl_wc_cache *root, const gl_wchar *input, int *length,
                           int *value);

/* The same over multibyte strings, the tries keyed by the bytes of lower-cased characters and the length
 * in bytes: add a string with a value (a string given twice keeps the later value), match, free. */
typedef struct gl_mb_cache gl_mb_cache;
int _gl_cache_mb_string(gl_locale_obj *loc, gl_mb_cache **root, const char *string, int value);
int _gl_validate_mb_string(gl_locale_obj *loc, const gl_mb_cache *root, const char *input, int *length,
                           int *value);
void _gl_free_mb_cache(gl_locale_obj *loc, gl_mb_cache *root);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_DTTIME_H */
