/* glstring.h: the locale library's string functions for wide strings and for multibyte strings in a
 * locale's code set, in three forms: wide with explicit lengths (_tsn_gl_wcs*) and their terminated
 * wrappers (gl_wcs*); multibyte terminated (gl_full_mbs*, gl_mbs*); multibyte with explicit byte lengths
 * (_tsn_gl_mbs*), where -1 selects the terminated form. Multibyte operations walk whole characters, so a
 * match never starts inside one. Search functions that find nothing return NULL with the error word 0.
 * Errors: 1 invalid character, 2 NULL argument, 3 no memory, 4 negative count or index (or an index
 * beyond the string), 7 a length that ends inside a character, 9 a negative length other than -1,
 * 56 one string terminated and the other with an explicit length.
 */
#ifndef TSN_ZODADO_GLSTRING_H
#define TSN_ZODADO_GLSTRING_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Wide strings, explicit lengths. */
int _tsn_gl_wcscat(gl_locale_obj *loc, gl_wchar *dst, int dstlen, const gl_wchar *src, int srclen);
int _tsn_gl_wcscpy(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src, int srclen);
int _tsn_gl_wcsncpy(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src, int srclen, int n);
int _tsn_gl_wcsncat(gl_locale_obj *loc, gl_wchar *dst, int dstlen, const gl_wchar *src, int srclen, int n);
gl_wchar *_tsn_gl_wcschr(gl_locale_obj *loc, const gl_wchar *s, int slen, gl_wchar wc);
gl_wchar *_tsn_gl_wcsrchr(gl_locale_obj *loc, const gl_wchar *s, int slen, gl_wchar wc);
int _tsn_gl_wcsspn(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen);
int _tsn_gl_wcscspn(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen);
gl_wchar *_tsn_gl_wcswcs(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *sub, int sublen);
gl_wchar *_tsn_gl_wcspbrk(gl_locale_obj *loc, const gl_wchar *s, int slen, const gl_wchar *set, int setlen);

/* Wide strings, terminated. */
gl_wchar *gl_wcscat(gl_wchar *dst, const gl_wchar *src);
gl_wchar *gl_wcscpy(gl_wchar *dst, const gl_wchar *src);
gl_wchar *gl_wcsncpy(gl_wchar *dst, const gl_wchar *src, int n);
gl_wchar *gl_wcsncat(gl_wchar *dst, const gl_wchar *src, int n);
gl_wchar *gl_wcschr(gl_locale_obj *loc, const gl_wchar *s, gl_wchar wc);
gl_wchar *gl_wcsrchr(gl_locale_obj *loc, const gl_wchar *s, gl_wchar wc);
int gl_wcsspn(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set);
int gl_wcscspn(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set);
gl_wchar *gl_wcswcs(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *sub);
gl_wchar *gl_wcspbrk(gl_locale_obj *loc, const gl_wchar *s, const gl_wchar *set);
/* Cuts the trailing elements of class space. */
void gl_wcsntstrunc(gl_locale_obj *loc, gl_wchar *ws);

/* Multibyte strings, terminated. */
char *gl_full_mbscpy(gl_locale_obj *loc, char *dst, const char *src);
char *gl_full_mbscat(gl_locale_obj *loc, char *dst, const char *src);
char *gl_mbsncpy(gl_locale_obj *loc, char *dst, const char *src, int n);
char *gl_mbsncat(gl_locale_obj *loc, char *dst, const char *src, int n);
char *gl_full_mbschr(gl_locale_obj *loc, const char *s, const char *ch);
char *gl_full_mbsrchr(gl_locale_obj *loc, const char *s, const char *ch);
int gl_full_mbscspn(gl_locale_obj *loc, const char *s, const char *set);
int gl_full_mbsspn(gl_locale_obj *loc, const char *s, const char *set);
char *gl_full_mbspbrk(gl_locale_obj *loc, const char *s, const char *set);
char *gl_full_mbsmbs(gl_locale_obj *loc, const char *s, const char *sub);
/* Character i (from 0) of s; i may name the terminator. */
char *gl_full_getmbsi(gl_locale_obj *loc, const char *s, int i);
/* Replaces character i of s by the character at ch, moving the rest of the string. */
char *gl_full_putmbsi(gl_locale_obj *loc, char *s, int i, const char *ch);
/* Cuts the trailing blanks (blank and not control); the address cut at, or NULL when none. */
char *gl_mbsntstrunc(gl_locale_obj *loc, char *s);

/* Multibyte strings, explicit byte lengths. */
int _tsn_gl_mbscpy(gl_locale_obj *loc, char *dst, const char *src, int srclen);
int _tsn_gl_mbscat(gl_locale_obj *loc, char *dst, int dstlen, const char *src, int srclen);
int _tsn_gl_mbsncpy(gl_locale_obj *loc, char *dst, const char *src, int srclen, int n);
int _tsn_gl_mbsncat(gl_locale_obj *loc, char *dst, int dstlen, const char *src, int srclen, int n);
char *_tsn_gl_mbschr(gl_locale_obj *loc, const char *s, int slen, const char *ch, int chlen);
char *_tsn_gl_mbsrchr(gl_locale_obj *loc, const char *s, int slen, const char *ch, int chlen);
int _tsn_gl_mbscspn(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen);
int _tsn_gl_mbsspn(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen);
char *_tsn_gl_mbspbrk(gl_locale_obj *loc, const char *s, int slen, const char *set, int setlen);
char *_tsn_gl_mbsmbs(gl_locale_obj *loc, const char *s, int slen, const char *sub, int sublen);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLSTRING_H */
