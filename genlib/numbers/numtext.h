/*
 * numtext.h: numbers and money as text in the conventions of the current locale environment.
 *
 * Every environment carries one record of numeric and monetary conventions (local_lconv), built on
 * first use from DBMONEY or from the client locale, and the currency symbols written before and after
 * a money amount. The routines here read it: money text both ways, translation of the decimal
 * separator between the DBMONEY form, the locale's own form and the plain '.' form, text to and from
 * doubles and the small integers, and numbers and money by a locale printf/scanf-style format.
 *
 * Files: lconv.cpp (building the record), moneytext.cpp (separators and money text), floattext.cpp
 * (doubles), plainnum.cpp (the locale-free integer and double readers), decimal_numfmt.cpp (decimals
 * by a locale number format), numfmt_scan.cpp (the format checks these share).
 */
#ifndef TSN_GENLIB_NUMTEXT_H
#define TSN_GENLIB_NUMTEXT_H

#include <stdint.h>

#include "decimal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Numeric and monetary conventions of one locale environment. Strings are NUL-terminated; each length
 * is the byte length of the string's first character (0 when empty). The eight layout values are the
 * locale's (127 unspecified). locale_decimal_point is the locale's own separator, which DBMONEY leaves. */
typedef struct local_lconv {
    char decimal_point[8];
    int32_t decimal_point_len;
    int32_t decimal_point_width;
    char thousands_sep[8];
    int32_t thousands_sep_len;
    char grouping[4];
    char int_curr_symbol[65];
    char currency_symbol[65];
    char mon_decimal_point[6];
    int32_t mon_decimal_point_len;
    int32_t mon_decimal_point_width;
    char mon_thousands_sep[8];
    int32_t mon_thousands_sep_len;
    char mon_grouping[4];
    char positive_sign[8];
    int32_t positive_sign_len;
    char negative_sign[8];
    int32_t negative_sign_len;
    signed char int_frac_digits;
    signed char frac_digits;
    signed char p_cs_precedes;
    signed char p_sep_by_space;
    signed char n_cs_precedes;
    signed char n_sep_by_space;
    signed char p_sign_posn;
    signed char n_sign_posn;
    char locale_decimal_point[8];
    int32_t locale_decimal_point_len;
} local_lconv;

/* The record of the default environment. */
extern local_lconv g_lconv_default;

/* Values of RirEnvSettings.money_ready. */
enum { MONEY_NOT_READY = 0, MONEY_FROM_DBMONEY = 1, MONEY_FROM_LOCALE = 2 };

/* Building the conventions. */
void rmoninit(void);
/* Marks an environment's conventions for preparing again (its locale changed or was released). */
struct RirEnvSettings;
void tsn_money_reset(struct RirEnvSettings *s);
/* The current environment's conventions, prepared; never NULL. */
local_lconv *tsn_local_lconv(void);
struct gl_lconv *getdbmoney(void);
struct gl_lconv *init_local_lconv(struct gl_lconv *conv);
local_lconv *init_dflt_lconv(local_lconv *p);
int genlcscale(void);
int rfrontlen(void);
int rbacklen(void);

/* Separators and money text. */
char *rdecmon(const char *text, char *dst);
void rmondec(const char *text, int len, char *dst);
int gdecimalpoint(const char *text, const char *from, int from_len, const char *to, int to_len, char *out, int size);
int rdecstr(char *text, int len, int keep);
int gDecstrtoANSI(const char *text, char *out, int size);
int check_mon_fmt(const char *format);
int tsn_gl_convert_money(dec_t *d, const char *text, const char *format);
int tsn_gl_format_money(char *buf, int size, const dec_t *d, const char *format);

/* Doubles and small integers. */
int rstod(const char *text, double *x);
int tsn_gl_convert_double(double *x, const char *text, const char *format);
int tsn_gl_format_double(char *buf, int size, double x, const char *format);
int chk_double_fmt(const char *format);
char *_gftoasc(double x, char *buf, int width);
char *_gnftoasc(double x, char *buf, int width, int is_double);
int rstoi(const char *text, int *i);
int rstol(const char *text, long *l);
int rstod_pload(const char *text, double *x);

/* Decimals by a locale number format. */
int get_num_fmt_type(const char *format);
int tsn_gl_convert_number(dec_t *d, const char *text, const char *format);
int tsn_gl_format_number(char *buf, int size, const dec_t *d, const char *format);

#ifdef __cplusplus
}
#endif

#endif /* TSN_GENLIB_NUMTEXT_H */
