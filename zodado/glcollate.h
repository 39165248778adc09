/* glcollate.h: the collation entry points a locale object installs as mbscoll_fp, mbfscoll_fp and
 * mbsxfrm_fp: the general engine, the single-byte fast paths (one per mix of expansions, collating
 * elements and backward passes) and the fixed Thai rule. Counted forms take -1 for NUL-terminated input.
 */
#ifndef TSN_ZODADO_GLCOLLATE_H
#define TSN_ZODADO_GLCOLLATE_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* General engine. */
int _gl_im_mbscoll(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_im_mbfscoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int gl_full_mbsxfrm(gl_locale_obj *loc, char *dst, const char *src, int n);

/* Single-byte fast paths. */
int _gl_is_mbscoll_exp(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_exp(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_elem(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_back(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_back(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_is_mbscoll_exp_elem(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_is_mbfscoll_exp_elem(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);

/* Thai rule. */
int _gl_thaismocoll(gl_locale_obj *loc, const char *s1, const char *s2);
int _tsn_gl_thaismoncoll(gl_locale_obj *loc, const char *s1, int len1, const char *s2, int len2);
int _gl_thaismoxfrm(gl_locale_obj *loc, char *dst, const char *src, int n);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLCOLLATE_H */
