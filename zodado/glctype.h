/* glctype.h: case mapping of single wide characters in a locale's tables (the value itself when the
 * character has no counterpart; error 1 when it is not in the table). */
#ifndef TSN_ZODADO_GLCTYPE_H
#define TSN_ZODADO_GLCTYPE_H

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

gl_wchar _gl_im_towupper(gl_locale_obj *loc, gl_wchar wc);
gl_wchar _gl_im_towlower(gl_locale_obj *loc, gl_wchar wc);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLCTYPE_H */
