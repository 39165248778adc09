/* glu_entries.h: the entry points of the Unicode plug-in, one line each, in the order the bridge binds
 * them. The bridge (glubridge.h) turns the list into its function pointers fn_glu_*, the plug-in into
 * its exported functions, so both sides share one signature per entry point.
 *
 * Conventions: a handle is the plug-in's own opaque object (locale map, Unicode data, locale, converter);
 * a wide character is a 32-bit code point (uint32_t), a UCS-2 unit 16 bits; a byte limit or a length of -1
 * means "up to the NUL terminator". The last argument `st` is a 16-bit status that the caller sets to 0;
 * the plug-in stores a positive locale-library error number there when the call fails (1 invalid
 * character, 2 missing argument, 3 no memory, 7 character cut by the limit, 8 data not found, 14 output
 * room exhausted, 16 end of input, 17 reader failure).
 */
#ifndef TSN_ZODADO_GLU_ENTRIES_H
#define TSN_ZODADO_GLU_ENTRIES_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One list, GLU_ENTRY_LIST, carries the signatures of the plug-in's entry points, and a macro
   passed to it turns every row into whatever that side needs: a function pointer to bind or a
   function to export. Rows follow one another without separators, so the passed macro must supply
   its own semicolon or comma. Parameter lists stay in parentheses so that their commas count as
   one macro argument. Since a handle is a plain void pointer, the compiler accepts a locale where
   a map or converter is expected; callers must keep them apart. The typedefs below give the rows
   their character and callback types. */
typedef void *glu_handle;
/* The same underlying type as gl_wchar in gllocale.h, so the library's wide strings can be passed
   to the 32-bit entries without a copy or a cast. It is unsigned, so an entry that returns it,
   such as glu_fgetuc32, cannot signal failure with a negative value: -1 would arrive as
   0xFFFFFFFF. Callers have to look at the status argument instead. */
typedef uint32_t glu_uc32;
/* One unit holds values up to 0xFFFF. A code point beyond that, such as 0x1F600, does not fit the
   single unit that glu_uctomb takes by value and needs glu_uc32tomb; a cast down would silently
   leave 0xF600, a different character. Buffers of the two widths are not interchangeable, because
   a pointer to one steps two bytes and a pointer to the other four. */
typedef uint16_t glu_uc16;

/* The services handed to the plug-in (the library's replaceable services). */
typedef void *(*glu_malloc_fn)(size_t size);
/* Has the shape of the standard calloc, whose contract includes zero-filled memory; a replacement
   that merely forwards to a malloc would hand out blocks with random contents. It also has to
   refuse a count and size whose product overflows size_t, or the block would be smaller than asked
   for. Null means no memory. */
typedef void *(*glu_calloc_fn)(size_t count, size_t size);
/* Under the standard contract a null block acts as a plain allocation, and a failed call returns
   null while the old block stays valid and still has to be freed. The block passed in must come
   from the same family of functions. The four allocation services are installed through four
   separate setters, so replacing just one of them would mix two heaps. */
typedef void *(*glu_realloc_fn)(void *block, size_t size);
/* Must match the functions installed for malloc, calloc and realloc, since a block released to a
   different heap corrupts it. The standard free accepts null and does nothing, and a replacement
   should keep to that. There is no result, so a failure cannot be reported to the caller. */
typedef void (*glu_free_fn)(void *block);
/* The result is an int so that the byte 0xFF, returned as 255, stays distinct from the negative
   EOF; narrowing it to char before the test would make the two look alike. EOF stands for both end
   of file and a read error, which is why the feof and ferror services accompany it. The stream
   must belong to the same C runtime as the function installed here. */
typedef int (*glu_fgetc_fn)(FILE *stream);
/* Returns 0 on success and nonzero on failure, the reverse of a truth value. The offset is a long,
   which is 32 bits on 64-bit Windows and 64 bits on 64-bit Linux, so on the former a position
   above 2147483647 cannot be expressed. A successful seek also clears the stream's end-of-file
   state. */
typedef int (*glu_fseek_fn)(FILE *stream, long offset, int whence);
/* Yields a position that can go back to the seek service with SEEK_SET, or -1L on failure, so the
   result needs a test before it is used as an offset or a size. For a binary file of 4096 bytes,
   seeking to the end and asking here gives 4096. The range limit of long applies here too. */
typedef long (*glu_ftell_fn)(FILE *stream);
/* Nonzero once an operation on the stream has failed. With the standard function the state
   persists until clearerr or rewind, and the setters in the list offer no service for either. This
   type, the fgetc type and the feof type are aliases of one signature, so the compiler does not
   notice when two of these functions are swapped in their setters. */
typedef int (*glu_ferror_fn)(FILE *stream);
/* Turns nonzero after a read has tried to pass the end, not when the last byte is delivered. In a
   3-byte file it still gives 0 after the third fgetc; the fourth returns EOF and sets it. A loop
   that tests this before reading would therefore process one byte too many. */
typedef int (*glu_feof_fn)(FILE *stream);
/* Receives one finished string and no format arguments, so an implementation should print it as
   data: used as a printf format, a percent sign in the text would make printf read arguments that
   are not there. Unlike glu_reader_fn it has no context argument, so a callback that needs a log
   file or other state must reach it by other means. */
typedef void (*glu_message_fn)(const char *text);
/* A byte reader: the next byte 0..255, or -1. */
typedef int (*glu_reader_fn)(void *arg);

/* GLU_ENTRY(result type, name, parameter list), in binding order. */
#define GLU_ENTRY_LIST(GLU_ENTRY)                                                                             \
    /* the plug-in's data */                                                                                  \
    GLU_ENTRY(int, glu_getIcuDataFileName, (char *name, int size))                                           \
    GLU_ENTRY(int, glu_useIcuCvtCall, (int target, int source, int16_t *st))                                 \
    GLU_ENTRY(int, glu_useIcuLocCall, (glu_handle map, const char *spec, int16_t *st))                       \
    GLU_ENTRY(const char *, glu_icuErrorName, (int code))                                                    \
    GLU_ENTRY(glu_handle, glu_loadIcuData, (const char *dir, int flags, int16_t *st))                        \
    GLU_ENTRY(void, glu_unloadIcuData, (glu_handle data))                                                    \
    GLU_ENTRY(glu_handle, glu_loadMapData, (const char *dir, int16_t *st))                                   \
    GLU_ENTRY(void, glu_unloadMapData, (glu_handle map))                                                     \
    /* code-set conversion */                                                                                 \
    GLU_ENTRY(glu_handle, glu_cv_open, (int target, int source, int16_t *st))                                \
    GLU_ENTRY(void, glu_cv_close, (glu_handle cv, int16_t *st))                                              \
    GLU_ENTRY(glu_handle, glu_lc_clone, (glu_handle loc, int16_t *st))                                       \
    GLU_ENTRY(int, glu_cv_conv,                                                                               \
              (glu_handle cv, int end, const char **in, int *inleft, char **out, int *outleft, int *subst,   \
               int16_t *st))                                                                                  \
    GLU_ENTRY(double, glu_iconv_expansion, (glu_handle cv, int16_t *st))                                     \
    /* locales */                                                                                             \
    GLU_ENTRY(glu_handle, glu_lc_open, (glu_handle map, const char *spec, int16_t *st))                      \
    GLU_ENTRY(void, glu_lc_close, (glu_handle loc, int16_t *st))                                             \
    GLU_ENTRY(int, glu_mb_loc_max, (glu_handle loc, int16_t *st))                                            \
    GLU_ENTRY(int, glu_getICULocName, (glu_handle loc, char *name, int size, int16_t *st))                   \
    GLU_ENTRY(int, glu_getICUCvtName, (glu_handle loc, char *name, int size, int16_t *st))                   \
    GLU_ENTRY(int, glu_mb_loc_min, (glu_handle loc, int16_t *st))                                            \
    /* classes, case and characters */                                                                        \
    GLU_ENTRY(int, glu_case_conv_outbuflen, (glu_handle loc, int n, int16_t *st))                            \
    GLU_ENTRY(int, glu_ismctype, (glu_handle loc, const char *p, int limit, int mask, int16_t *st))          \
    GLU_ENTRY(int, glu_isuc32type, (glu_uc32 wc, int mask, int16_t *st))                                     \
    GLU_ENTRY(int, glu_mbtouc, (glu_handle loc, glu_uc16 *uc, const char *p, int limit, int16_t *st))        \
    GLU_ENTRY(int, glu_uctomb, (glu_handle loc, char *out, glu_uc16 uc, int16_t *st))                        \
    GLU_ENTRY(int, glu_mbtouc32, (glu_handle loc, glu_uc32 *wc, const char *p, int limit, int16_t *st))      \
    GLU_ENTRY(int, glu_uc32tomb, (glu_handle loc, char *out, glu_uc32 wc, int16_t *st))                      \
    GLU_ENTRY(int, glu_mblen, (glu_handle loc, const char *p, int limit, int16_t *st))                       \
    GLU_ENTRY(int, glu_mbwidth, (glu_handle loc, const char *p, int16_t *st))                                \
    GLU_ENTRY(int, glu_uc32width, (glu_uc32 wc, int16_t *st))                                                \
    GLU_ENTRY(int, glu_mbtoupper, (glu_handle loc, char *dst, const char *src, int limit, int16_t *st))      \
    GLU_ENTRY(int, glu_mbtolower, (glu_handle loc, char *dst, const char *src, int limit, int16_t *st))      \
    GLU_ENTRY(glu_uc32, glu_uc32toupper, (glu_handle loc, glu_uc32 wc, int16_t *st))                         \
    GLU_ENTRY(glu_uc32, glu_uc32tolower, (glu_handle loc, glu_uc32 wc, int16_t *st))                         \
    /* strings */                                                                                             \
    GLU_ENTRY(int, glu_mbstoucs,                                                                              \
              (glu_handle loc, glu_uc16 *dst, int count, const char *src, int srclen, int16_t *st))          \
    GLU_ENTRY(int, glu_ucstombs,                                                                              \
              (glu_handle loc, char *dst, int size, const glu_uc16 *src, int srclen, int16_t *st))           \
    GLU_ENTRY(int, glu_mbstoucs32,                                                                            \
              (glu_handle loc, glu_uc32 *dst, int count, const char *src, int srclen, int16_t *st))          \
    GLU_ENTRY(int, glu_ucs32tombs,                                                                            \
              (glu_handle loc, char *dst, int size, const glu_uc32 *src, int srclen, int16_t *st))           \
    GLU_ENTRY(char *, glu_mbsprev, (glu_handle loc, const char *start, const char *pos, int16_t *st))        \
    GLU_ENTRY(char *, glu_mbsnext, (glu_handle loc, const char *p, int limit, int16_t *st))                  \
    GLU_ENTRY(int, glu_mbsntsbytes, (glu_handle loc, const char *s, int len, int16_t *st))                   \
    GLU_ENTRY(int, glu_mbstoupper, (glu_handle loc, char *dst, int size, const char *src, int16_t *st))      \
    GLU_ENTRY(int, glu_mbstolower, (glu_handle loc, char *dst, int size, const char *src, int16_t *st))      \
    GLU_ENTRY(int, glu_ucs32toupper, (glu_handle loc, glu_uc32 *dst, const glu_uc32 *src, int16_t *st))      \
    GLU_ENTRY(int, glu_ucs32tolower, (glu_handle loc, glu_uc32 *dst, const glu_uc32 *src, int16_t *st))      \
    GLU_ENTRY(int, glu_mbslen, (glu_handle loc, const char *s, int len, int16_t *st))                        \
    GLU_ENTRY(int, glu_mbsbytes, (glu_handle loc, const char *s, int chars, int16_t *st))                    \
    GLU_ENTRY(int, glu_ucs32len, (const glu_uc32 *s, int16_t *st))                                           \
    GLU_ENTRY(glu_uc32 *, glu_ucs32uc32, (const glu_uc32 *s, glu_uc32 wc, int16_t *st))                      \
    GLU_ENTRY(char *, glu_mbschr,                                                                             \
              (glu_handle loc, const char *s, int len, const char *ch, int chlimit, int16_t *st))            \
    /* display widths */                                                                                      \
    GLU_ENTRY(int, glu_mbswidth, (glu_handle loc, const char *s, int n, int16_t *st))                        \
    GLU_ENTRY(int, glu_ucs32width, (const glu_uc32 *ws, int n, int16_t *st))                                 \
    GLU_ENTRY(int, glu_mbspwidth, (glu_handle loc, const char *s, const char *end, int16_t *st))             \
    GLU_ENTRY(int, glu_ucs32pwidth, (const glu_uc32 *first, const glu_uc32 *last, int16_t *st))              \
    /* collation and sort keys (lengths -1: NUL-terminated; keys are bytes ended by a NUL) */                 \
    GLU_ENTRY(int, glu_ucscoll,                                                                               \
              (glu_handle loc, const glu_uc16 *s1, int len1, const glu_uc16 *s2, int len2, int16_t *st))     \
    GLU_ENTRY(int, glu_ucsxfrm, (glu_handle loc, char *key, int size, const glu_uc16 *src, int16_t *st))     \
    GLU_ENTRY(int, glu_ucs32coll,                                                                             \
              (glu_handle loc, const glu_uc32 *s1, int len1, const glu_uc32 *s2, int len2, int16_t *st))     \
    GLU_ENTRY(int, glu_ucs32xfrm, (glu_handle loc, char *key, int size, const glu_uc32 *src, int16_t *st))   \
    GLU_ENTRY(int, glu_mbscoll,                                                                               \
              (glu_handle loc, const char *s1, int len1, const char *s2, int len2, int16_t *st))             \
    GLU_ENTRY(int, glu_mbsxfrm, (glu_handle loc, char *key, int size, const char *src, int16_t *st))         \
    /* bound = 0 lower, 1 upper, 2 upper long; levels = the strength kept */                                  \
    GLU_ENTRY(int, glu_mbsCollBound,                                                                          \
              (glu_handle loc, const char *src, int bound, int levels, char *key, int size, int16_t *st))    \
    GLU_ENTRY(int, glu_mbsSortKeyCollBound,                                                                   \
              (const char *sortkey, int keylen, int bound, int levels, char *key, int size, int16_t *st))    \
    /* character input and output */                                                                         \
    GLU_ENTRY(glu_uc32, glu_fgetuc32, (glu_handle loc, FILE *stream, int16_t *st))                           \
    GLU_ENTRY(int, glu_getmb,                                                                                 \
              (glu_handle loc, char *out, glu_reader_fn reader, void *arg, int *length, int16_t *st))        \
    GLU_ENTRY(char *, glu_getmbsi, (glu_handle loc, const char *s, int index, int16_t *st))                  \
    GLU_ENTRY(char *, glu_putmbsi, (glu_handle loc, char *s, int index, const char *ch, int16_t *st))        \
    /* services */                                                                                            \
    GLU_ENTRY(void, glu_setMallocFunc, (glu_malloc_fn fn))                                                   \
    GLU_ENTRY(void, glu_setCallocFunc, (glu_calloc_fn fn))                                                   \
    GLU_ENTRY(void, glu_setReallocFunc, (glu_realloc_fn fn))                                                 \
    GLU_ENTRY(void, glu_setFreeFunc, (glu_free_fn fn))                                                       \
    GLU_ENTRY(void, glu_setFgetcFunc, (glu_fgetc_fn fn))                                                     \
    GLU_ENTRY(void, glu_setFseekFunc, (glu_fseek_fn fn))                                                     \
    GLU_ENTRY(void, glu_setFtellFunc, (glu_ftell_fn fn))                                                     \
    GLU_ENTRY(void, glu_setFerrorFunc, (glu_ferror_fn fn))                                                   \
    GLU_ENTRY(void, glu_setFeofFunc, (glu_feof_fn fn))                                                       \
    /* UCS-2 and UCS-4 */                                                                                     \
    GLU_ENTRY(int, glu_ucstoucs32, (glu_uc32 *dst, int count, const glu_uc16 *src, int srclen, int16_t *st)) \
    GLU_ENTRY(int, glu_ucs32toucs, (glu_uc16 *dst, int count, const glu_uc32 *src, int srclen, int16_t *st)) \
    /* messages */                                                                                            \
    GLU_ENTRY(void, glu_setPrintMessageFunc, (glu_message_fn fn))                                            \
    GLU_ENTRY(void, glu_setMessageLevel, (int level))                                                        \
    GLU_ENTRY(void, glu_setMessageSubLevel, (int level))

/* The masks of glu_ismctype and glu_isuc32type are the library's class masks (GL_CLASS_*, gllocale.h);
 * the results of glu_mbtoupper and glu_mbtolower are (source length << 8) | written length. */

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_GLU_ENTRIES_H */
