// glx.cpp: the bridge's accessors for code outside the library. They pass their arguments to the bound
// entry points as they stand and do not ask whether the plug-in is in use; an entry point that is not
// bound answers as a failure would (NULL, 0 or -1) instead of being called.

#include "zodado/gllocale.h"
#include "zodado/glu/glubridge.h"

extern "C" {

glu_handle glx_gluMap(void) { return pMap; }

glu_handle glx_gluLoc(gl_locale_obj *loc, int category)
{
    if (loc == nullptr || category < GL_LC_CTYPE || category > GL_LC_MESSAGES)
        return nullptr;
    return loc->glu_locale[category - GL_LC_CTYPE];
}

const char *glx_icuErrorName(int code) { return fn_glu_icuErrorName != nullptr ? fn_glu_icuErrorName(code) : nullptr; }

int glx_getICULocName(glu_handle loc, char *name, int size, int16_t *st)
{
    if (loc == nullptr || fn_glu_getICULocName == nullptr)
        return 0;
    return fn_glu_getICULocName(loc, name, size, st);
}

int glx_getICUCvtName(glu_handle loc, char *name, int size, int16_t *st)
{
    if (loc == nullptr || fn_glu_getICUCvtName == nullptr)
        return 0;
    return fn_glu_getICUCvtName(loc, name, size, st);
}

glu_handle glx_lc_open(glu_handle map, const char *spec, int16_t *st)
{
    return fn_glu_lc_open != nullptr ? fn_glu_lc_open(map, spec, st) : nullptr;
}

void glx_lc_close(glu_handle loc, int16_t *st)
{
    if (fn_glu_lc_close != nullptr)
        fn_glu_lc_close(loc, st);
}

int glx_ucs32tombs(glu_handle loc, char *dst, int size, const glu_uc32 *src, int srclen, int16_t *st)
{
    return fn_glu_ucs32tombs != nullptr ? fn_glu_ucs32tombs(loc, dst, size, src, srclen, st) : -1;
}

int glx_ucs32toucs(glu_uc16 *dst, int count, const glu_uc32 *src, int srclen, int16_t *st)
{
    return fn_glu_ucs32toucs != nullptr ? fn_glu_ucs32toucs(dst, count, src, srclen, st) : -1;
}

} // extern "C"
