/*
 * datetext.h: what the date and DATETIME text files of the library share: the date conventions of the
 * locale environment (datesettings.cpp), the DBTIME-notation translation and the units a format covers
 * (dtfmttrans.cpp), and the DATE scanners (datescan.cpp).
 */
#ifndef TSN_GENLIB_DATETEXT_H
#define TSN_GENLIB_DATETEXT_H

#include <stdint.h>

#include "datetime.h"
#include "oslib/locale/localeenv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The date conventions of the current environment (datesettings.cpp). */
int initdatetime(void);
int getglsfmt(void);
/* The environment keeps its own copy of the format; buffer (19 bytes, or NULL) gets the format when it
 * fits, else "". */
int nogetenv_getglsfmt(const char *dbdate, const char *gldate, char *buffer, int given);
int dbdate_to_gl_date(const char *dbdate, char **format, int *era, int order[3], char *buffer);
/* 0, -1 when the locale cannot list its month names, -1211 when memory runs out. */
int cache_month_strings(void);
int cache_era_strings(void);
RirEnv *init_dtimequals(RirEnv *env);
int cache_dtimequals(void);
int tolower_string(char *text);
int downcase_rir_string(char **text);
int cache_locale_string(RirNameList **list, char **texts, int n);
RirNameList *free_locale_string(RirNameList *list);
void free_strings(char **texts, int n);
/* Frees what initdatetime filled (the name lists, the date format, the DATETIME formats). */
void freedatetime(RirEnv *env);

/* The environment date format; with DBDATE as its source also its order and era kind. 0 or -1212. */
int rir_fmtstr(char **format, int order[3], int *era_kind);

/* The number (1..12) of the first English month abbreviation that occurs in text, any case: 0, or -1. */
int _ggtmonth(const char *text, int *month);

/* Maps a locale error number of the date formatter or parser to a DATE error (dateformat.cpp). */
int date_locale_error(int locale_error);

/* The DATETIME format of a qualifier for the environment's table (USE_DTENV), filled on first use;
 * NULL when none can be had. */
const char *dt_format_of_qual(int qual);

#ifdef __cplusplus
}

namespace dt {

// The century-rule letter of the scanners' two-digit years is the rule in force.
enum class ScanMode { kStrict, kLenient };

// The DBDATE scanners of DATE text. Fast: digits only, Gregorian, no era; -1212 on any failure.
int scanDateFast(const int order[3], const char *text, ScanMode mode, int32_t *date);
// Full: month and era names, short fields, compact text. With fields non-NULL only the month, day and
// year as written are returned (rgetglsdate). keepOnEmpty: KWZ_RDEFMTDATE leaves the output on empty
// text.
int scanDateFull(const int order[3], int era_kind, const char *text, ScanMode mode, int32_t *date,
                 int16_t fields[3], bool keepOnEmpty);

} // namespace dt
#endif

#endif /* TSN_GENLIB_DATETEXT_H */
