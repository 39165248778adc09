/* glmb.h: multibyte characters in a locale's code set: measuring and converting characters and strings,
 * stepping through text, lengths without trailing blanks, display widths, and character stream input
 * and output. A wide character is the character's bytes packed most significant first. Every call
 * takes the locale object first and reports failures in its error word:
 *   1 invalid character, 2 NULL argument, 4 negative count, 5 a position not after the start,
 *   7 a limit that is not positive or ends inside a character (or a character that is not printable),
 *   9 a negative length other than -1, 13 stream error, 14 output room exhausted, 16 end of file,
 *   17 a byte reader failed without end of file or stream error.
 * Lengths of -1 select text ended by the code set's terminator (gl_mb_loc_min zero bytes).
 */
#ifndef TSN_ZODADO_GLMB_H
#define TSN_ZODADO_GLMB_H

#include <stdio.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Characters. gl_full_mblen and gl_full_mbtowc are declared in gllocale.h. */
int _tsn_gl_full_mblen(gl_locale_obj *loc, const char *p, int limit);
int _tsn_gl_full_mbtowc(gl_locale_obj *loc, gl_wchar *wc, const char *p, int limit);
int gl_full_wctomb(gl_locale_obj *loc, char *out, gl_wchar wc);
int gl_wclen(gl_locale_obj *loc, gl_wchar wc);

/* Strings to and from wide (output counts in elements, sizes in bytes). */
int _tsn_gl_is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int srclen, int size);
int _gl_is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size);
int is_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size);
int _tsn_gl_full_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int srclen, int size);
int gl_full_wcstombs(gl_locale_obj *loc, char *dst, const gl_wchar *src, int size);

/* Lengths. */
int gl_wcslen(const gl_wchar *ws);
int gl_wcsbytes(const gl_wchar *ws);
int _gl_im_mbslen(gl_locale_obj *loc, const char *s);
int _tsn_gl_im_mbfslen(gl_locale_obj *loc, const char *s, int len);
int gl_mbsbytes(gl_locale_obj *loc, const char *s);

/* Terminator and stepping. */
int gl_mbsterm(gl_locale_obj *loc, char *p);
int gl_ismbsterm(gl_locale_obj *loc, const char *p);
char *gl_full_mbsnext(gl_locale_obj *loc, const char *p);
char *_tsn_gl_full_mbsnext(gl_locale_obj *loc, const char *p, int n);
char *gl_full_mbsprev(gl_locale_obj *loc, const char *start, const char *pos);
int gl_full_charoffset(gl_locale_obj *loc, const char *start, const char *pos, int *length);

/* Lengths without trailing blanks (blank and not control; space and not control for wide strings). */
int _tsn_gl_wcsntslen(gl_locale_obj *loc, const gl_wchar *ws, int n);
int gl_wcsntslen(gl_locale_obj *loc, const gl_wchar *ws);
int gl_mbsntslen(gl_locale_obj *loc, const char *s);
int _tsn_gl_mbsntslen(gl_locale_obj *loc, const char *s, int n);
int gl_mbsntsbytes(gl_locale_obj *loc, const char *s);
int _tsn_gl_mbsntsbytes(gl_locale_obj *loc, const char *s, int n);

/* Display widths in columns: 2 for a character of the locale's "full_width" class, else 1. */
int gl_wcwidth(gl_locale_obj *loc, gl_wchar wc);
int gl_mbwidth(gl_locale_obj *loc, const char *p);
int gl_wcswidth(gl_locale_obj *loc, const gl_wchar *ws, int n);
int gl_mbswidth(gl_locale_obj *loc, const char *s, int n);
int gl_wcspwidth(gl_locale_obj *loc, const gl_wchar *first, const gl_wchar *last);
int gl_mbspwidth(gl_locale_obj *loc, const char *s, const char *end);

/* Character input and output. A byte reader returns the next byte (0..255) or -1; a byte writer returns
 * -1 on failure. */
typedef int (*gl_byte_reader)(void *arg);
typedef int (*gl_byte_writer)(int byte, void *arg);
int gl_getmb(gl_locale_obj *loc, char *out, gl_byte_reader reader, void *arg, int *length);
int gl_putmb(gl_locale_obj *loc, const char *ch, int limit, gl_byte_writer writer, void *arg, int *count);
int _tsn_gl_putmb(gl_locale_obj *loc, const char *ch, int limit, gl_byte_writer writer, void *arg, int *count);
int gl_full_fgetmb(gl_locale_obj *loc, char *out, FILE *stream);
gl_wchar gl_full_fgetwc(gl_locale_obj *loc, FILE *stream);
char *gl_fgetmbs(gl_locale_obj *loc, char *out, int size, FILE *stream);
gl_wchar *gl_fgetwcs(gl_locale_obj *loc, gl_wchar *out, int size, FILE *stream);
const char *gl_fputmb(gl_locale_obj *loc, const char *ch, FILE *stream);
gl_wchar gl_fputwc(gl_locale_obj *loc, gl_wchar wc, FILE *stream);
int gl_fputmbs(gl_locale_obj *loc, const char *s, FILE *stream);
int gl_fputwcs(gl_locale_obj *loc, const gl_wchar *ws, FILE *stream);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLMB_H */
