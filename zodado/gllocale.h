/* gllocale.h: the locale object and the locale-library calls the rest of the client makes: error word,
 * creation and release of objects, locale items and conventions, character length and conversion,
 * classes, case and collation.
 *
 * Character length and conversion work on any loaded locale (glmb.h); classes and case (glctype.h) and
 * collation (glcollate.h) work on the object's tables. The client loads its locales from their files
 * (genlib/locale/rirenv.h).
 */
#ifndef TSN_ZODADO_GLLOCALE_H
#define TSN_ZODADO_GLLOCALE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's wide character: 32 bits; wide strings end with 0. */
typedef uint32_t gl_wchar;

typedef struct gl_locale_obj gl_locale_obj;

/* Character class masks of the locale library. */
enum {
    GL_CLASS_UPPER = 0x1,
    GL_CLASS_LOWER = 0x2,
    GL_CLASS_ALPHA = 0x4,
    GL_CLASS_DIGIT = 0x8,
    GL_CLASS_SPACE = 0x10,
    GL_CLASS_CNTRL = 0x20,
    GL_CLASS_PUNCT = 0x40,
    GL_CLASS_GRAPH = 0x80,
    GL_CLASS_PRINT = 0x100,
    GL_CLASS_XDIGIT = 0x200,
    GL_CLASS_BLANK = 0x400
};

/* Values of the error word. */
enum {
    GL_ERR_INVALID_CHAR = 1,
    GL_ERR_NULL_ARG = 2,
    GL_ERR_NOMEM = 3,
    GL_ERR_NOT_AFTER_START = 5,
    GL_ERR_CHAR_CUT = 7,
    GL_ERR_OUTPUT_FULL = 14
};

typedef struct gl_multi_table gl_multi_table;
typedef struct gl_wc_cache gl_wc_cache;

/* Category numbers; the per-category arrays of the object are indexed by the number minus 2. */
enum {
    GL_LC_ALL = 1,
    GL_LC_CTYPE = 2,
    GL_LC_COLLATE = 3,
    GL_LC_NUMERIC = 4,
    GL_LC_MONETARY = 5,
    GL_LC_TIME = 6,
    GL_LC_MESSAGES = 7,
    GL_LC_CATEGORIES = 6
};

/* Longest code-set name and locale name of a category, without the terminator. */
enum { GL_CS_NAME_MAX = 21, GL_LC_NAME_MAX = 32 };

typedef struct gl_class_entry {
    int32_t mask;
    char *name;
} gl_class_entry;

typedef struct gl_case_pair {
    gl_wchar upper; /* 0: no mapping */
    gl_wchar lower;
} gl_case_pair;

typedef struct gl_coll_expansion {
    uint64_t count;
    gl_wchar *chars;
} gl_coll_expansion;

typedef struct gl_coll_element {
    uint64_t count;
    gl_wchar *chars;
    uint16_t row;
} gl_coll_element;

typedef struct gl_equiv_pair {
    char *from;
    char *to; /* shared by consecutive pairs of one class */
} gl_equiv_pair;

typedef struct gl_era_entry {
    int32_t era_direction; /* +1 or -1 */
    int32_t era_offset;
    int32_t start_day, start_month, start_year;
    int32_t end_day, end_month, end_year;
    int32_t end_open; /* 0 end date given, +1 or -1 open towards the future or the past */
    char *era_name;
    char *era_alt_name;
    char *era_year_format;
    gl_wchar *era_year_format_w;
} gl_era_entry;

/* The numeric and monetary conventions as gl_localeconv returns them. */
typedef struct gl_lconv {
    char *decimal_point;
    gl_wchar *decimal_point_w;
    char *thousands_sep;
    gl_wchar *thousands_sep_w;
    char *grouping;
    char *int_curr_symbol;
    gl_wchar *int_curr_symbol_w;
    char *currency_symbol;
    gl_wchar *currency_symbol_w;
    char *mon_decimal_point;
    gl_wchar *mon_decimal_point_w;
    char *mon_thousands_sep;
    gl_wchar *mon_thousands_sep_w;
    char *mon_grouping;
    char *positive_sign;
    gl_wchar *positive_sign_w;
    char *negative_sign;
    gl_wchar *negative_sign_w;
    char *num_positive_sign;
    gl_wchar *num_positive_sign_w;
    char *num_negative_sign;
    gl_wchar *num_negative_sign_w;
    signed char int_frac_digits;
    signed char frac_digits;
    signed char p_cs_precedes;
    signed char p_sep_by_space;
    signed char n_cs_precedes;
    signed char n_sep_by_space;
    signed char p_sign_posn;
    signed char n_sign_posn;
} gl_lconv;

/* A loaded locale. Every multibyte string it owns ends with four NUL bytes, every wide string with 0. */
struct gl_locale_obj {
    /* Head: the fields callers outside the library read. */
    int32_t error; /* error word: 0 none */
    int (*mbscoll_fp)(gl_locale_obj *loc, const char *s1, const char *s2);
    int (*mbfscoll_fp)(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
    int (*mbsxfrm_fp)(gl_locale_obj *loc, char *dst, const char *src, int size);
    int (*mbstowcs_fp)(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count);
    int (*mbfstowcfs_fp)(gl_locale_obj *loc, gl_wchar *dst, const char *src, int srclen, int count);
    double case_conv_factor; /* growth of case conversion */
    double coll_char_ratio;  /* most characters in one collating element or expansion */
    unsigned char *sb_toupper;  /* 256 bytes or NULL */
    unsigned char *sb_tolower;  /* 256 bytes or NULL */
    unsigned short *sb_class;   /* 256 class masks or NULL */
    int32_t single_byte;        /* 1 when every character is one byte */
    int32_t codepoint_coll;     /* 1 when strings sort by character value */

    /* Normalisation lists of the collation, for pattern matching. */
    char **coll_ignore_strings;     /* NULL-terminated, or NULL */
    gl_equiv_pair *coll_equiv_pairs; /* ended by a pair whose from is NULL, or NULL */

    /* LC_CTYPE */
    gl_multi_table *ctype_multi; /* byte tree of the code set; element: class mask */
    int32_t class_count;
    gl_class_entry *classes;
    gl_multi_table *case_multi; /* element: index 1..case_pair_count into case_pairs, 0 none */
    gl_case_pair *case_pairs;   /* case_pair_count + 1 entries; entry 0 unused */
    int32_t case_pair_count;

    /* LC_COLLATE */
    gl_multi_table *coll_multi; /* element: weight row */
    int32_t pass_count;
    int32_t max_row;
    int32_t exp_count;
    int32_t elem_count;
    int32_t max_weight;
    int32_t pass_flags[8];
    uint16_t *weights[8]; /* max_row + 1 entries per pass */
    gl_coll_expansion *expansions;
    gl_coll_element *elements;
    int32_t coll_codepoint_order;
    gl_coll_expansion **exp_candidates[8]; /* 256 entries per pass, or NULL */
    int32_t *elem_candidates;              /* 256 entries, or NULL */
    int32_t coll_type; /* 0 none, 1 weight tables, 2 Thai, 3 Unicode plug-in */
    void *coll_deferred; /* the open file whose tables are read on first use (gl_collation_load), or NULL */

    /* LC_NUMERIC, LC_MONETARY, LC_MESSAGES */
    char *decimal_point;
    gl_wchar *decimal_point_w;
    char *thousands_sep;
    gl_wchar *thousands_sep_w;
    int32_t grouping[16]; /* [0] count, [1..] sizes */
    char *int_curr_symbol;
    gl_wchar *int_curr_symbol_w;
    char *currency_symbol;
    gl_wchar *currency_symbol_w;
    char *mon_decimal_point;
    gl_wchar *mon_decimal_point_w;
    char *mon_thousands_sep;
    gl_wchar *mon_thousands_sep_w;
    int32_t mon_grouping[16];
    char *positive_sign;
    gl_wchar *positive_sign_w;
    char *negative_sign;
    gl_wchar *negative_sign_w;
    char *num_positive_sign;
    gl_wchar *num_positive_sign_w;
    char *num_negative_sign;
    gl_wchar *num_negative_sign_w;
    int32_t int_frac_digits, frac_digits, p_cs_precedes, p_sep_by_space;
    int32_t n_cs_precedes, n_sep_by_space, p_sign_posn, n_sign_posn; /* INT_MAX: not given */
    char *msg1, *msg2, *msg3, *msg4;
    gl_wchar *msg1_w, *msg2_w, *msg3_w, *msg4_w;

    /* LC_TIME */
    int32_t calendar; /* 1 gregorian, 2 hebrew, 3 islamic, 4 arabic */
    char *abday[7];
    gl_wchar *abday_w[7];
    char *day[7];
    gl_wchar *day_w[7];
    char **abmon;
    gl_wchar **abmon_w;
    int32_t abmon_count;
    char **mon;
    gl_wchar **mon_w;
    int32_t mon_count;
    char *am, *pm;
    gl_wchar *am_w, *pm_w;
    char **alt_digits;
    gl_wchar **alt_digits_w;
    int32_t alt_digit_count;
    gl_wc_cache *abday_cache, *day_cache, *abmon_cache, *mon_cache;
    gl_wc_cache *era_alt_name_cache, *era_name_cache, *alt_digits_cache, *ampm_cache;
    char *d_fmt, *d_t_fmt, *t_fmt, *t_fmt_ampm, *era_d_fmt, *era_d_t_fmt, *era_t_fmt;
    gl_wchar *d_fmt_w, *d_t_fmt_w, *t_fmt_w, *t_fmt_ampm_w, *era_d_fmt_w, *era_d_t_fmt_w, *era_t_fmt_w;
    char **era;
    gl_era_entry *era_entries;
    int32_t era_count;
    char *era_joined;
    gl_wchar *era_joined_w;
    char *alt_digits_joined;
    gl_wchar *alt_digits_joined_w;
    void *time_wide; /* the one block that holds LC_TIME's wide copies above (not the eras'), or NULL */
    void *time_text; /* the one block that holds LC_TIME's strings and lists as read (not the joined ones), or NULL */

    gl_lconv conv;

    /* Names and plug-in state, per category. */
    char cs_name[6][GL_CS_NAME_MAX + 1];
    gl_wchar cs_name_w[6][GL_CS_NAME_MAX + 1];
    char lc_name[6][GL_LC_NAME_MAX + 1];
    gl_wchar lc_name_w[6][GL_LC_NAME_MAX + 1];
    void *glu_locale[6];
    int32_t glu_used[6];
};

/* A code-set conversion (zodado/conversion/glcv.h); its first field is its error word. */
typedef struct gl_cv_desc gl_cv_desc;

/* Address of the error word of a locale object or conversion descriptor. */
int *_gl_ext_errno(const void *obj);
/* Shortest and longest character of the code set in bytes (0 for a locale whose LC_CTYPE is not loaded). */
int gl_mb_loc_min(const gl_locale_obj *loc);
int gl_mb_loc_max(const gl_locale_obj *loc);

/* Creation and release. A new object has every category empty; without memory *out is a permanent
 * object with error 3, which gl_lc_unload leaves alone. */
int gl_create_null_locale_4(gl_locale_obj **out);
void gl_lc_unload(gl_locale_obj *loc);
void gl_free_nonshared_loc(gl_locale_obj *loc);
void gl_free_category(gl_locale_obj *loc, int category);
int gl_make_null_category(gl_locale_obj *loc, int category);
void set_categories_glu_null(gl_locale_obj *loc, int category);
extern gl_locale_obj loc_nomem; /* error 3 */
extern gl_locale_obj loc_filer; /* error 8 */

/* Locale items 0..73 (NULL outside, error 9 for a month beyond the count) and conventions. */
const char *gl_nl_langinfo(const gl_locale_obj *loc, int item);
const gl_wchar *gl_wc_nl_langinfo(const gl_locale_obj *loc, int item);
gl_lconv *gl_localeconv(gl_locale_obj *loc);
const char *gl_version(void);
const char *gl_cm_version(void);
const char *gl_lc_version(void);
const char *gl_cv_version(void);

/* Calendars of LC_TIME: names with their trailing newline, as the locale files write them. */
typedef struct gl_calendar_row {
    const char *name;
    const gl_wchar *wide_name;
    int number;
} gl_calendar_row;
extern const gl_calendar_row rir_canned_calendars[];
extern const char *const category_params[8];
extern const char *const category_markers[8];

/* Byte length of the character at p within limit bytes: 0 for NUL or NULL, -1 with error 1 or 7. */
int gl_full_mblen(gl_locale_obj *loc, const char *p, int limit);
/* Converts one character: its byte length, 0 for NUL or NULL, -1 with error 1 or 7. */
int gl_full_mbtowc(gl_locale_obj *loc, gl_wchar *wc, const char *p, int limit);
/* Collation of two wide strings in the locale's order: <0, 0, >0. */
int gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *a, const gl_wchar *b);
/* Comparison of two wide strings by character value: -1, 0, 1. */
int gl_wcscmp(const gl_wchar *a, const gl_wchar *b);
/* The bits of mask that the character has; 0 (with error 1 when unknown). */
int _gl_im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask);
int _gl_im_ismctype(gl_locale_obj *loc, const char *p, int mask);
/* Case form of the character at src into dst: (source length << 8) | written length. */
int _gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src);
int _gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src);
/* Output size for case-converting n bytes. */
int gl_case_conv_outbuflen(gl_locale_obj *loc, int n, int a, int b, int c, int d);
/* Largest growth factor of a conversion. */
double gl_iconv_expansion(gl_cv_desc *cv);

/* Loading. gl_setlocale_4 loads one category (2..7) or all six (1) from a spec ("GL_CTYPE = name ; ..."),
 * or from GL_ALL, GL_<category>, GL_LANG and "default.lco" when the locale spec is empty, and returns a new
 * answer string (gl_destroystring) naming what is loaded; NULL spec only reports. NULL on failure. */
char *gl_setlocale_4(gl_locale_obj *loc, int category, const char *spec);
/* The whole locale from "default.lco" in dir (given with its trailing separator) or on the search path. */
int gl_createlocale2_4(gl_locale_obj **out, const char *dir);
int gl_createlocale_4(gl_locale_obj **out);
int gl_lc_load(gl_locale_obj **out, const char *spec, const char *path_cookie, const char *dir);
/* Makes one category (2..7) or all (1) of dst share src's data: 0, or -1 with error 18 or 19. */
int gl_copy_cat(gl_locale_obj *dst, gl_locale_obj *src, int category);
/* A locale set category by category reads the tables of LC_COLLATE when they are first needed: the
 * collation calls do it themselves, and whoever reads the collation fields of the object (codepoint_coll,
 * coll_ignore_strings, coll_equiv_pairs, coll_char_ratio) calls this first. 0 when the tables are there
 * (or the category needs none), -1 with the error word set when its file section cannot be read; a failed
 * read fails every later call alike. */
int gl_collation_load(const gl_locale_obj *loc);
/* Refreshes the single-byte tables and the conversion and collation pointers after a load: 0 or -1. */
int set_function_pointers(gl_locale_obj *loc);
/* The single-byte and code-point collation flags of the categories loaded now, then
 * set_function_pointers: 0 or -1. */
int set_flags(gl_locale_obj *loc);
/* After a category was read from a file: whether the Unicode plug-in serves it (0, or 1 on failure). */
int set_categories_glu(gl_locale_obj *loc, int category, const char *locale_name);
/* The collation pointers installed while the plug-in serves LC_COLLATE. */
int _glu_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2);
int _glu_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _glu_mbsxfrm(gl_locale_obj *loc, char *dst, const char *src, int n);

/* The conversion pairs the loader installs as mbstowcs_fp and mbfstowcfs_fp: single-byte (_is_) and
 * multibyte (_im_) code sets. Lengths of -1 select NUL-terminated input. */
int _gl_is_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count);
int _tsn_gl_is_mbfstowcfs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int srclen, int count);
int _gl_im_mbstowcs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int count);
int _tsn_gl_im_mbfstowcfs(gl_locale_obj *loc, gl_wchar *dst, const char *src, int srclen, int count);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLLOCALE_H */
