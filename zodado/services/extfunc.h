/* extfunc.h: the locale library's replaceable services.
 *
 * The library reaches memory, files, the environment, the clock and the error word of its objects only
 * through the twenty wrappers below. Each calls the routine an embedding program registered for its slot
 * with gl_setextfunc, or the standard library when the slot is empty. A registered routine receives the
 * wrapper's arguments unchanged and its result is passed back unchanged.
 */
#ifndef TSN_ZODADO_EXTFUNC_H
#define TSN_ZODADO_EXTFUNC_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum gl_ext_slot {
    GL_EXT_GETENV = 0,
    GL_EXT_ERRNO = 1,
    GL_EXT_FCLOSE = 2,
    GL_EXT_FEOF = 3,
    GL_EXT_FERROR = 4,
    GL_EXT_FGETC = 5,
    GL_EXT_FGETS = 6,
    GL_EXT_FOPEN = 7,
    GL_EXT_FREE = 8,
    GL_EXT_FSEEK = 9,
    GL_EXT_FTELL = 10,
    GL_EXT_FWRITE = 11,
    GL_EXT_GETC = 12,
    GL_EXT_MALLOC = 13,
    GL_EXT_UNGETC = 14,
    GL_EXT_PUTENV = 15,
    GL_EXT_CURRDATE = 16,
    GL_EXT_CURRTIME = 17,
    GL_EXT_CALLOC = 18,
    GL_EXT_REALLOC = 19,
    GL_EXT_SLOTS = 20
};

/* A registered routine, cast to the slot's own type by its wrapper. */
typedef void (*gl_ext_func)(void);

/* The date of slot 16. */
typedef struct gl_date {
    int16_t month; /* 1..12 */
    int16_t day;
    int16_t year;  /* four digits */
} gl_date;

/* The date-time record of the formatter and parser, filled by slot 17. */
typedef struct gl_broken_time {
    int64_t fraction; /* microseconds */
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t mday;
    int32_t month; /* 0..11 */
    int32_t year;  /* minus 1900 */
    int32_t wday;
    int32_t yday;
    int32_t isdst;
    int64_t reserved1;
    int64_t reserved2;
} gl_broken_time;

/* Registers routine for slot (0..19); NULL gives the slot back to its default. 0, or -1 with error 9 in
 * the error word of error_object for another slot. */
int gl_setextfunc(void *error_object, int slot, gl_ext_func routine);
int _gl_set_ext_funcptr(int slot, gl_ext_func routine);
gl_ext_func _gl_get_ext_funcptr(int slot);

/* Declares that routine, registered or to be registered for a file-reading slot (fgetc, fgets, fseek,
 * ftell, getc, ungetc), hands over the file's bytes and positions unchanged, as the defaults do. What the
 * library takes from a file's bytes directly (the table images made from them) agrees with what it reads
 * only while every reading slot is empty or holds such a routine. 0, or -1 when no more can be declared. */
int _gl_declare_plain_reader(gl_ext_func routine);
/* 1 when every file-reading slot is empty or holds a routine declared plain, else 0. */
int _gl_file_reading_plain(void);

char *_gl_ext_getenv(const char *name);
int *_gl_ext_errno(const void *object);
int _gl_ext_fclose(FILE *stream);
int _gl_ext_feof(FILE *stream);
int _gl_ext_ferror(FILE *stream);
int _gl_ext_fgetc(FILE *stream);
char *_gl_ext_fgets(char *buffer, int size, FILE *stream);
FILE *_gl_ext_fopen(const char *path, const char *mode);
void _gl_ext_free(void *block);
int _gl_ext_fseek(FILE *stream, long offset, int whence);
long _gl_ext_ftell(FILE *stream);
int _gl_ext_fwrite(const void *data, int size, int count, FILE *stream);
int _gl_ext_getc(FILE *stream);
void *_gl_ext_malloc(size_t size);
int _gl_ext_ungetc(int c, FILE *stream);
int _gl_ext_putenv(char *assignment);
int _gl_ext_currdate(gl_date *date);
int _gl_ext_currtime(gl_broken_time *now);
void *_gl_ext_calloc(size_t count, size_t size);
void *_gl_ext_realloc(void *block, size_t size);

/* The defaults. */
char *gl_ext_getenv(const char *name);
int *gl_ext_errno(const void *object);
int gl_ext_fclose(FILE *stream);
int gl_ext_feof(FILE *stream);
int gl_ext_ferror(FILE *stream);
int gl_ext_fgetc(FILE *stream);
char *gl_ext_fgets(char *buffer, int size, FILE *stream);
FILE *gl_ext_fopen(const char *path, const char *mode);
void gl_ext_free(void *block);
int gl_ext_fseek(FILE *stream, long offset, int whence);
long gl_ext_ftell(FILE *stream);
int gl_ext_fwrite(const void *data, int size, int count, FILE *stream);
int gl_ext_getc(FILE *stream);
void *gl_ext_malloc(size_t size);
int gl_ext_ungetc(int c, FILE *stream);
int gl_ext_putenv(char *assignment);
int gl_ext_currdate(gl_date *date);
int gl_ext_currtime(gl_broken_time *now);
void *gl_ext_calloc(size_t count, size_t size);
void *gl_ext_realloc(void *block, size_t size);

/* The record of one dynamically loaded library. */
typedef struct tsnm_dlhandle {
    int error_code;   /* -1 loader failure, -2 missing argument */
    char *error_text; /* owned */
    void *library;
    char *path;       /* owned */
} tsnm_dlhandle;

/* flags as for dlopen; -99 stands for RTLD_NOW | RTLD_GLOBAL. */
int tsnm_dlopen(tsnm_dlhandle *handle, const char *path, int flags);
int tsnm_dlsym(tsnm_dlhandle *handle, void **symbol, const char *name);
int tsnm_dlerror(tsnm_dlhandle *handle);
int tsnm_dlclose(tsnm_dlhandle *handle);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_EXTFUNC_H */
