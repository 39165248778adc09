/* localeenv.h: the locale environment as the OS layer sees it.
 *
 * The OS layer needs the client's locale environment (RirEnv: its locale, its settings and the code-set
 * conversions between client, database and file system) but sits below the library that keeps it. It
 * declares here what it calls; the data-type library (genlib/locale/rirenv.h and its sources) defines it.
 */
#ifndef TSN_OSLIB_LOCALEENV_H
#define TSN_OSLIB_LOCALEENV_H

#include <stdint.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

struct local_lconv;

/* Indexes of the locale settings copied into an environment. */
enum {
    RIRENV_CLIENT_LOCALE = 0,
    RIRENV_DB_LOCALE,
    RIRENV_DBNLS,
    RIRENV_DBLANG,
    RIRENV_LANG,
    RIRENV_LC_CTYPE,
    RIRENV_LC_COLLATE,
    RIRENV_LC_NUMERIC,
    RIRENV_LC_MONETARY,
    RIRENV_LC_TIME,
    RIRENV_DBTIME,
    RIRENV_DBMONEY,
    RIRENV_DBDATE,
    RIRENV_GL_DATE,
    RIRENV_GL_DATETIME,
    RIRENV_SETTING_COUNT
};

/* Locale categories of the per-category specs, in the locale library's order (GL_CTYPE .. GL_MESSAGES). */
enum { RIRENV_CATEGORIES = 6, RIRENV_CAT_SPEC_MAX = 36 };

/* A list of lower-cased names (months, eras): a chain of blocks, each one allocation holding its count,
 * its text pointers and the texts. The newest block is the head. */
typedef struct RirNameList {
    int32_t count;
    struct RirNameList *next;
    char **text;
} RirNameList;

/* The DATETIME formats per qualifier: [start][end], units YEAR .. SECOND, FRACTION(1) .. FRACTION(5). */
enum { RIRENV_DT_UNITS = 11 };

typedef struct RirEnvSettings {
    int16_t init_mode;            /* 1: client-side initialisation, the only mode accepted */
    gl_locale_obj *fs_locale;     /* locale of file names and files: the client locale */
    gl_locale_obj *saved_locale;  /* parked by restorelang */
    gl_locale_obj *db_locale;     /* own object only when the database code set differs */
    gl_cv_desc *cv_client_to_db;  /* NULL: no conversion needed */
    gl_cv_desc *cv_db_to_client;
    gl_cv_desc *cv_client_to_fs;
    gl_cv_desc *cv_fs_to_client;  /* also for values of the process environment */
    gl_cv_desc *saved_cv_client_to_fs; /* parked by restorelang */
    gl_cv_desc *saved_cv_fs_to_client;
    int16_t init_done;            /* bit 1: client-side initialisation done */
    int32_t initialising;
    int32_t dbnls_mode;           /* 0, 1 or 2 */
    int16_t spec_flags;           /* bit 1: spec fixed by mklocspec; bit 2: read by mklocspec */
    char cat_spec[RIRENV_CATEGORIES][RIRENV_CAT_SPEC_MAX + 1]; /* '0' first: category unset */
    int32_t cat_registered[RIRENV_CATEGORIES]; /* 1 registry locale, 0 operating-system locale */
    unsigned char money_ready;    /* numeric conventions built: 0 no, 1 from DBMONEY, 2 from the locale */
    struct local_lconv *conventions; /* numeric and monetary conventions (genlib/numbers/numtext.h) */
    char front_symbol[65];        /* currency symbol written before a money amount */
    char back_symbol[65];         /* currency symbol written after it */
    int32_t defaulted;            /* bit (1 << index): setting[index] was a default */
    char *setting[RIRENV_SETTING_COUNT]; /* owned copies, NULL: none */
    /* The date conventions, fixed by initdatetime (genlib/datetime/datesettings.cpp). */
    char *date_format;            /* the date format in force, in the locale library's notation */
    int32_t date_format_set;
    int32_t date_order[3];        /* by position: 1 day, 2 month, 3 year */
    int32_t date_era;             /* 0 plain years; 1, 2, 3 era kinds */
    int32_t date_order_known;     /* 1: date_order and date_era describe date_format */
    int32_t gregorian;            /* 1 when the locale's calendar is Gregorian */
    RirNameList *month_abbrevs;
    RirNameList *month_names;
    RirNameList *era_alt_names;
    RirNameList *era_names;
} RirEnvSettings;

typedef struct RirEnv {
    gl_locale_obj *locale; /* NULL until initialised */
    RirEnvSettings *settings;
    char *dt_formats[RIRENV_DT_UNITS][RIRENV_DT_UNITS]; /* owned; NULL: not derived yet */
} RirEnv;

/* Growable buffer of gcv_reuse. */
typedef struct gcv_buffer {
    int32_t capacity;
    char *data;
} gcv_buffer;

/* The current locale environment; never NULL. */
RirEnv *CheckRirEnv(void);
/* Initialises the locale library for the current environment once: 0 or a negative locale error. */
int chkglsinit(void);

/* Counts the changes of what a caller may keep of the environments: which one is current, whether it is
 * initialised, and its code-set conversions (the runtime's DBAPICODE translation, which fetched character
 * values go through like a conversion, moves it too). Any thread's change moves it, so a caller that saw
 * the same count sees the same environment in the same state. It starts at 1: a count of 0 was never
 * seen. Code that writes an environment's fields itself, not through the library, calls RirEnvChanged. */
extern uint64_t rir_env_changes;
static inline uint64_t RirEnvChanges(void)
{
    return __atomic_load_n(&rir_env_changes, __ATOMIC_ACQUIRE);
}
void RirEnvChanged(void);
/* chkglsinit that notes in *ready the count at which the environment was found initialised (left alone
 * otherwise): while RirEnvChanges() still gives it, the environment stands initialised. */
int chkglsinit_noting(uint64_t *ready);

/* Conversions. A NULL descriptor copies; len NULL means a NUL-terminated text. Failures give -1. */
int gcv_malloc(gl_cv_desc *cv, const char *src, int *len, char **out);
int gcv_reuse(gl_cv_desc *cv, const char *src, int *len, gcv_buffer *buf);
int gcv_extbuf(gl_cv_desc *cv, const char *src, int *len, char *dst, int size, int *stopped);
int gcv_inplace(gl_cv_desc *cv, char *text, int *len, int size, int *stopped);
int gcv_len(gl_cv_desc *cv, const char *text, int *len);
int gcv_lenonly(gl_cv_desc *cv, int n);
/* access() / chdir() of a path converted to the file-system code set: 0 or -1. */
int gcvaccess(const char *path, int mode);
int gcvchdir(const char *path);
/* 1 when a byte of text has its high bit set. */
int is8bitstr(const char *text);

#ifdef __cplusplus
}
#endif

#endif /* TSN_OSLIB_LOCALEENV_H */
