/* cvwrap.h: the code-set conversion services of the data-type library beyond those the OS layer declares
 * (oslib/locale/localeenv.h: gcv_malloc, gcv_reuse, gcv_extbuf, gcv_inplace, gcv_len, gcv_lenonly, gcvaccess,
 * gcvchdir, is8bitstr): converted argument lists, conversions between named code sets, file-system calls
 * on converted paths, a converting character reader, converting printers and measures of multibyte text.
 *
 * Errors go to the control block's locale error (set_glserror): -23102 no memory, -23103 an invalid or
 * incomplete character, -23112 bad arguments, -23113 any other conversion failure.
 */
#ifndef TSN_GENLIB_CVWRAP_H
#define TSN_GENLIB_CVWRAP_H

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "errnums.h"
#include "oslib/locale/localeenv.h"
#include "zodado/conversion/glcv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces each of the first n pointers of args (up to a NULL one) by a converted copy in new memory. */
int gcvargs(gl_cv_desc *cv, int n, char **args);

/* Conversions between two code sets named by locale specs or code-set names; each loads the conversion
 * for the call. Failures to load give -1 with locale error 8 in the current locale object. */
int tsn_gl_cv_mconv(gl_cv_state *state, char **dst, int *dst_left, const char *dst_codeset, char **src,
                    int *src_left, const char *src_codeset);
int tsn_gl_cv_outbuflen(const char *dst_codeset, const char *src_codeset, int n);
/* -1 when either spec names no known code set, 0 when both name the same one, 1 otherwise. */
int tsn_gl_conv_needed(const char *spec_a, const char *spec_b);
/* The 256-byte table of a single-byte conversion (NULL when the conversion has none); it stays valid for
 * the life of the process. 0 or -1. */
int tsn_gl_cv_sb2sb_table(const char *dst_codeset, const char *src_codeset, unsigned char **table);

/* Operating-system calls on a path converted with the environment's client-to-file-system conversion. */
FILE *gcvfopen(const char *path, const char *mode);
int gcvlink(const char *from, const char *to);
int gcvunlink(const char *path);
int gcvcreat(const char *path, mode_t mode);
int gcvopen(const char *path, int flags);
int gcvstat(const char *path, struct stat *result);

/* The next byte of stream converted from the file-system code set to the client's; -1 at the end. */
int gcvgetc(FILE *stream);

/* fprintf with the format and every %s argument converted to the file-system code set. */
int gcvfprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* Print with the arguments of %S (and, for the "all" forms, %s) converted from the database code set to
 * the client's; %S prints as %s. 0 or -1. */
int gcvargDB2CLfprintf(FILE *stream, const char *format, ...);
int gcvargDB2CLprintf(const char *format, ...);
int gcvallargDB2CLfprintf(FILE *stream, const char *format, ...);
int gcvallargDB2CLprintf(const char *format, ...);

/* Multibyte measures in a locale (the current environment's for glsmbsnbytelen):
 * dbcslswdw: bytes of the longest leading run of characters whose display widths add up to at most width;
 * wbyleng: wide characters of wide (at most n, up to a 0) without trailing blanks;
 * mbcharcopy: copies one character from src to dst and gives its wide value (*len: its byte length, 0 for
 * the NUL, negative when invalid; a NUL or an invalid byte copies one byte and gives the byte's value);
 * glsmbsnlen: characters in the first n bytes up to the NUL, -1 at an invalid character;
 * glsmbsnbytelen: bytes of the whole characters within the first n bytes. */
int dbcslswdw(const char *text, int width, gl_locale_obj *loc);
int wbyleng(const gl_wchar *wide, int n);
gl_wchar mbcharcopy(gl_locale_obj *loc, const char *src, char *dst, int *len);
int glsmbsnlen(gl_locale_obj *loc, const char *text, int n);
int glsmbsnbytelen(void *unused, const char *text, int n);

#ifdef __cplusplus
}

namespace gen::cv {

constexpr int kLocaleInvalid = 1;
constexpr int kLocaleCut = 7;
constexpr int kLocaleNoRoom = 14;

// -1 after recording code with set_glserror.
int fail(int code);

} // namespace gen::cv
#endif

#endif /* TSN_GENLIB_CVWRAP_H */
