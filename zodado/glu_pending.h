// glu_pending.h: the Unicode plug-in bridge's state and entry points, as this library's loading and text
// functions call them. They are declared weak: until the bridge is linked in, each address is null and
// every caller treats the plug-in as not in use. Goes away when the bridge's own header is included.
#ifndef TSN_ZODADO_GLU_PENDING_H
#define TSN_ZODADO_GLU_PENDING_H

#include <cstdint>
#include <cstdio>

#include "zodado/gllocale.h"

extern "C" {

using glu_handle_t = void *;
using glu_reader_t = int (*)(void *arg);

#define TSN_GLU_WEAK __attribute__((weak))
extern int unicode_collate TSN_GLU_WEAK;
extern glu_handle_t pMap TSN_GLU_WEAK;
int gl_init_glu(gl_locale_obj *loc) TSN_GLU_WEAK;

extern int (*fn_glu_useIcuLocCall)(glu_handle_t map, const char *spec, int16_t *st) TSN_GLU_WEAK;
extern glu_handle_t (*fn_glu_lc_open)(glu_handle_t map, const char *spec, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbscoll)(glu_handle_t loc, const char *s1, int len1, const char *s2, int len2,
                             int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbsxfrm)(glu_handle_t loc, char *key, int size, const char *src, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mblen)(glu_handle_t loc, const char *p, int limit, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbtouc32)(glu_handle_t loc, uint32_t *wc, const char *p, int limit, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_uc32tomb)(glu_handle_t loc, char *out, uint32_t wc, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbstoucs32)(glu_handle_t loc, uint32_t *dst, int count, const char *src, int srclen,
                                int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_ucs32tombs)(glu_handle_t loc, char *dst, int size, const uint32_t *src, int srclen,
                                int16_t *st) TSN_GLU_WEAK;
extern char *(*fn_glu_mbsprev)(glu_handle_t loc, const char *start, const char *pos, int16_t *st) TSN_GLU_WEAK;
extern char *(*fn_glu_mbsnext)(glu_handle_t loc, const char *p, int limit, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbsntsbytes)(glu_handle_t loc, const char *s, int len, int16_t *st) TSN_GLU_WEAK;
extern char *(*fn_glu_mbschr)(glu_handle_t loc, const char *s, int len, const char *ch, int chlimit,
                              int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbwidth)(glu_handle_t loc, const char *p, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_uc32width)(uint32_t wc, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbswidth)(glu_handle_t loc, const char *s, int n, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_ucs32width)(const uint32_t *ws, int n, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_mbspwidth)(glu_handle_t loc, const char *s, const char *end, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_ucs32pwidth)(const uint32_t *first, const uint32_t *last, int16_t *st) TSN_GLU_WEAK;
extern uint32_t (*fn_glu_fgetuc32)(glu_handle_t loc, FILE *stream, int16_t *st) TSN_GLU_WEAK;
extern int (*fn_glu_getmb)(glu_handle_t loc, char *out, glu_reader_t reader, void *arg, int *length,
                           int16_t *st) TSN_GLU_WEAK;
extern char *(*fn_glu_putmbsi)(glu_handle_t loc, char *s, int index, const char *ch, int16_t *st) TSN_GLU_WEAK;
#undef TSN_GLU_WEAK

} // extern "C"

namespace gl::glu {

// The bound entry point behind a weak pointer variable, or null.
template <typename Fn> inline Fn bound(Fn *slot) { return slot != nullptr ? *slot : nullptr; }

// The plug-in handle of a category (2..7) when the plug-in serves it and fn is bound, else null.
template <typename Fn> inline void *serving(const gl_locale_obj *loc, int category, Fn *slot)
{
    const int i = category - 2;
    if (bound(slot) == nullptr || loc == nullptr || loc->glu_used[i] != 1)
        return nullptr;
    return loc->glu_locale[i];
}

// Stores a positive plug-in status in the error word and hands back the plug-in's result; status is
// taken by reference so that it is read after the call that is the result argument.
template <typename R> inline R answer(gl_locale_obj *loc, const int16_t &status, R result)
{
    if (status > 0)
        *_gl_ext_errno(loc) = status;
    return result;
}

} // namespace gl::glu

#endif // TSN_ZODADO_GLU_PENDING_H
