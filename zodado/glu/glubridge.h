/* glubridge.h: the bridge to the Unicode plug-in.
 *
 * The plug-in is up to four shared libraries named, one file name a line, in rir/etc/dllregistry of the
 * installation tree and found in rir/dll/. When the embedding program declared itself capable
 * (gl_useglu) and GL_USEGLU is 1 or 2, the first locale load starts the bridge (gl_init_glu): it opens the
 * libraries, binds every glu_ entry point of the last one to the pointer fn_glu_<name>, hands the
 * library's memory, file and message services to the plug-in and loads the plug-in's data. While
 * unicode_collate is 1 the locale functions hand the categories that a plug-in locale serves
 * (glu_used / glu_locale of the locale object) to the bound entry points, each with a 16-bit status that
 * starts at 0; a positive status is the error number to store in the object's error word.
 */
#ifndef TSN_ZODADO_GLUBRIDGE_H
#define TSN_ZODADO_GLUBRIDGE_H

#include "zodado/services/extfunc.h"
#include "zodado/glu/glu_entries.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gl_locale_obj gl_locale_obj;

/* 1 while the plug-in is in use. */
extern int unicode_collate;
/* The capability declared by gl_useglu: 0 none, 1 or 2 capable (2 also tolerates a library that fails
 * to load when GL_USEGLU is 2). */
extern int glu_capable;
/* The plug-in's locale map and Unicode data; pMap is set exactly while the bridge is started. */
extern glu_handle pMap;
extern glu_handle glu_cudata_t;
/* The opened libraries, in the order of dllregistry. */
enum { GLU_MAX_LIBRARIES = 4 };
extern tsnm_dlhandle handleglu[GLU_MAX_LIBRARIES];

/* The bound entry points, NULL while not bound. */
#define GLU_DECLARE_POINTER(result, name, params) extern result(*fn_##name) params;
GLU_ENTRY_LIST(GLU_DECLARE_POINTER)
#undef GLU_DECLARE_POINTER

/* Records the capability; it takes effect at the next start. */
void gl_useglu(int capability);
/* Starts the bridge: 0 when started, already started or not wanted; -1 with loc's error word set (8: a
 * file, library or entry point missing; 3: no memory; else the plug-in's status). */
int gl_init_glu(gl_locale_obj *loc);
/* The first half of the start: decides, opens the libraries and binds the entry points; 0 or -1. */
int gl_init_glu_dll(gl_locale_obj *loc);
/* Unloads the plug-in's data and closes its libraries; 0, or -1 when a library cannot be closed. */
int gl_unload_glu(void);

/* Accessors for code outside the library; none tests whether the plug-in is in use. */
glu_handle glx_gluMap(void);
/* The plug-in locale handle of the object's category 2..7 (NULL outside or when none). */
glu_handle glx_gluLoc(gl_locale_obj *loc, int category);
const char *glx_icuErrorName(int code);
int glx_getICULocName(glu_handle loc, char *name, int size, int16_t *st);
int glx_getICUCvtName(glu_handle loc, char *name, int size, int16_t *st);
glu_handle glx_lc_open(glu_handle map, const char *spec, int16_t *st);
void glx_lc_close(glu_handle loc, int16_t *st);
int glx_ucs32tombs(glu_handle loc, char *dst, int size, const glu_uc32 *src, int srclen, int16_t *st);
int glx_ucs32toucs(glu_uc16 *dst, int count, const glu_uc32 *src, int srclen, int16_t *st);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLUBRIDGE_H */
