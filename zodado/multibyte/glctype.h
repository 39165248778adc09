/* glctype.h: character classes and case mapping in the code set and tables of a locale object.
 *
 * Class masks are those of gllocale.h; a locale-defined class with bit number b has the mask 0x800 << b.
 * Single-character multibyte mappings answer (source length << 8) | written length. Class tests and
 * single-character mappings never fail outright: they answer no class bits or the character unchanged and
 * leave 1 (not a character of the code set) or 7 (cut short) in the error word. The string mappings
 * answer -1.
 */
#ifndef TSN_ZODADO_GLCTYPE_H
#define TSN_ZODADO_GLCTYPE_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GL_CLASS_ALNUM = GL_CLASS_ALPHA | GL_CLASS_DIGIT };

/* The mask of a class name (standard or locale-defined); 0 for an unknown name. */
int gl_ctype(gl_locale_obj *loc, const char *name);

/* Class tests (_gl_im_iswctype and _gl_im_ismctype are declared in gllocale.h). */
int im_iswctype(gl_locale_obj *loc, gl_wchar wc, int mask);
int im_ismctype(gl_locale_obj *loc, const char *p, int mask);
int _tsn_gl_im_ismctype(gl_locale_obj *loc, const char *p, int limit, int mask);

/* Case of single characters (_gl_im_tomupper and _gl_im_tomlower are declared in gllocale.h). */
gl_wchar _gl_im_towupper(gl_locale_obj *loc, gl_wchar wc);
gl_wchar _gl_im_towlower(gl_locale_obj *loc, gl_wchar wc);
gl_wchar im_towlower(gl_locale_obj *loc, gl_wchar wc);
/* The case form (upper when upper != 0) from the locale's own case table, never the plug-in; a value
 * the table does not hold stays as it is and leaves the error word alone. */
gl_wchar _gl_table_towcase(gl_locale_obj *loc, gl_wchar wc, int upper);
int im_tomlower(gl_locale_obj *loc, char *dst, const char *src);
/* Bounded forms: 0 for an invalid or cut-off character; always the locale's own tables. */
int _tsn_gl_im_tomupper(gl_locale_obj *loc, char *dst, const char *src, int limit);
int _tsn_gl_im_tomlower(gl_locale_obj *loc, char *dst, const char *src, int limit);

/* Strings: the output is sized by gl_case_conv_outbuflen (multibyte) or as long as the input (wide). The
 * multibyte forms answer the bytes written before the terminator, the wide forms 0; -1 on a character
 * outside the tables, with what was mapped so far written and no terminator. */
int gl_tombsupper(gl_locale_obj *loc, char *dst, const char *src);
int gl_tombslower(gl_locale_obj *loc, char *dst, const char *src);
int gl_towcsupper(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src);
int gl_towcslower(gl_locale_obj *loc, gl_wchar *dst, const gl_wchar *src);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLCTYPE_H */
