/* libsvc.h: the small services the rest of the locale library stands on: the log, memory, numbers,
 * character descriptors, the search for the library's data files, the token readers of its text files,
 * and locale names given in pieces. Every error number is stored through _gl_ext_errno of the object the
 * caller passes; where the object may be NULL, errors are then not recorded.
 */
#ifndef TSN_ZODADO_LIBSVC_H
#define TSN_ZODADO_LIBSVC_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gl_locale_obj gl_locale_obj;

/* Log: "rir.log" in the current directory when GLSLOG starts with "on"; standard output behind "RIR: "
 * when GLSDEBUG does. */
extern int rir_debug_initialized;
extern int rir_logging;
extern int rir_popups;
void gl_init_debug(void);
/* Whether a message goes anywhere: a caller that would format one first asks (reading the switches as the
 * first message does). */
int gl_messages_wanted(void);
void gl_message(const char *text);
void _gl_exit_utilities(void);

/* Memory through the replaceable services. */
void *_gl_alloc_ptr(size_t size);
void _gl_free_ptr(void *block);
void gl_destroystring(char *text);

/* Numbers. */
int _gl_digits(long value, int base);
int _gl_udigits(unsigned long value, int base);
int _gl_ipow(int base, int exp);
double _gl_fpow(double x, int exp);

/* A character as its length (1..4) and bytes, first byte first. */
typedef struct gl_desc {
    int32_t length;
    unsigned char bytes[4];
} gl_desc;
void _gl_desc_offset(const gl_desc *in, int delta, gl_desc *out);
int _gl_desc_eq(const gl_desc *a, const gl_desc *b);
uint32_t _gl_desc_to_gl_wchar(const gl_desc *d);

/* Environment: the value, or NULL when unset or empty. */
char *_gl_get_env_var(const char *name);

/* 1 in a set-user-id or set-group-id program: the library then ignores RIRAVAROVIR and GL_PATH, so that
 * a user cannot make it read files or load code of the user's choice. */
int _gl_secure_environment(void);

/* Data-file search: GL_PATH, else RIRAVAROVIR (default: the built-in installation prefix) +
 * "rir/<subdir><version>" and then "rir/<subdir>". A name holding the byte 0xFF is a direct path with 0xFF
 * for '/'. */
FILE *gl_path_search(gl_locale_obj *loc, const char *name, const char *subdir, const char *version);
char *gl_path_search_rpath(char *dir, gl_locale_obj *loc, const char *name, const char *subdir,
                           const char *version);
FILE *gl_path_search_no_ext(gl_locale_obj *loc, const char *name, const char *subdir, const char *version);
char *gl_path_search_no_ext_rpath(char *dir, gl_locale_obj *loc, const char *name, const char *subdir,
                                  const char *version);
FILE *gl_open_file(gl_locale_obj *loc, const char *path);

/* Token readers. */
void _gl_skip_whitespace(FILE *f);
int _gl_get_int(FILE *f);
double _gl_get_dbl(FILE *f);
unsigned long _gl_get_hex(FILE *f, int n);
/* As _gl_get_hex; *valid becomes 0 when a character is not a hexadecimal digit or the stream ends. */
unsigned long _gl_get_hex_checked(FILE *f, int n, int *valid);
int _gl_get_hex_byte(FILE *f);
int _gl_get_str(char *buf, int size, FILE *f);

/* Locale names in pieces. */
int gl_lc_pieces2lc_spec(gl_locale_obj *loc, const char *lang_terr, const char *codeset, const char *modifier,
                         char *out);
int gl_lc_fname2lc_pieces(gl_locale_obj *loc, const char *fname, char *lang_terr, char *codeset,
                          char *modifier);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_LIBSVC_H */
