/* glcollate.h: collation of a locale object: the weight-table engine over wide strings, its sort keys,
 * the multibyte entry points, the single-byte shortcuts, the Thai rule and the comparisons by character
 * value.
 *
 * Lengths are wide characters for wide strings and bytes for multibyte strings; -1 means that the string
 * ends with its terminator, and both lengths of one call are -1 or neither (error 56 otherwise).
 * Comparisons report failure with 0, sort keys with -1; the error goes to the locale's error word.
 */
#ifndef TSN_ZODADO_GLCOLLATE_H
#define TSN_ZODADO_GLCOLLATE_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GL_ERR_MIXED_LENGTHS = 56 };

/* The general engine: wide strings, sort keys, multibyte strings through their wide form. */
int _tsn_gl_full_wcscoll(gl_locale_obj *loc, const gl_wchar *s1, int len1, const gl_wchar *s2, int len2);
/* gl_full_wcscoll (both strings NUL-terminated) is declared in gllocale.h. */
int gl_wcsxfrm(gl_locale_obj *loc, char *out, const gl_wchar *src, int n);
int gl_full_mbsxfrm(gl_locale_obj *loc, char *out, const char *src, int n);
int _tsn_gl_im_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_im_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2);

/* Comparisons by character value (gl_wcscmp is declared in gllocale.h). */
int _tsn_gl_wcfscmp(const gl_wchar *s1, int count1, const gl_wchar *s2, int count2);
int gl_wcsncmp(const gl_wchar *s1, const gl_wchar *s2, int n);
int gl_full_mbsncmp(gl_locale_obj *loc, const char *s1, const char *s2, int n);
int gl_full_mbscmp(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_mbscmp(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);

/* Single-byte code sets with weight tables, one variant per mix of expansions, collating elements and
 * backward passes; each gives the general engine's order for the locales it is installed for. */
int _tsn_gl_is_mbfscoll_exp(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_exp(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_elem(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_back(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_back(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_exp_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_exp_elem(gl_locale_obj *loc, const char *s1, const char *s2);

/* The Thai rule over TIS-620 bytes. */
int _gl_thaismocoll(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_thaismoncoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_thaismoxfrm(gl_locale_obj *loc, char *out, const char *src, int n);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLCOLLATE_H */
