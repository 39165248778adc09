/* rirenv.h: the locale environments of the client.
 *
 * A locale environment (RirEnv, declared in oslib/locale/localeenv.h for the OS layer that calls through it)
 * holds the loaded client locale, the database locale, the code-set conversions between client,
 * database and file system, and owned copies of the fifteen locale settings that chose them. The
 * process has one default environment, rir_env; connections make one more per distinct set of locale
 * settings and share an existing one whose settings compare equal. CheckRirEnv is the current one.
 *
 * Files: rirenv.cpp (selection, the list of environments, per-connection environments),
 * rirenv_init.cpp (initialisation: the choice of the client and database locales, the conversions),
 * rirenv_services.cpp (the services handed to the locale library), locnames.cpp and locnames_load.cpp
 * (locale specs: aliases, composite specs, loading, swapping an environment's locale).
 */
#ifndef TSN_GENLIB_RIRENV_H
#define TSN_GENLIB_RIRENV_H

#include <stdint.h>

#include "oslib/locale/localeenv.h"
#include "zodado/services/extfunc.h"
#include "zodado/conversion/glcv.h"

#ifdef __cplusplus
#include <string>
extern "C" {
#endif

/* Bits of RirEnvSettings.defaulted: the value of setting[index] was supplied as a default. */
#define RIRENV_DEFAULTED(index) (1 << (index))

/* The locale environment's own out-of-memory status (its other errors are errnum:: numbers). */
enum { RIRENV_ENOMEM = -2 };

/* The snapshot of the fifteen settings by which a connection finds its environment: pointers to the
 * values as found (not copies), NULL when unset, in the index order of RirEnvSettings.setting. */
typedef struct RirEnvLocale {
    int32_t filled; /* nonzero: a save area that already holds a snapshot */
    const char *snap_value[RIRENV_SETTING_COUNT];
    void *owner;    /* the thread's record (Alltcb) of a thread's save area; set by the thread-safe build */
} RirEnvLocale;

typedef struct RirEnvNode {
    struct RirEnvNode *next;
    RirEnv *env;
} RirEnvNode;

/* Process globals: the default environment, the current one (NULL until first asked), the list of
 * environments (its head holds rir_env), how many are in use, and the process-wide snapshot area. */
extern RirEnv rir_env;
extern RirEnvSettings new_rir_env;
extern RirEnv *rir_env_global;
extern RirEnvNode defRirEnv;
extern RirEnvNode *RirEnv_List;
extern int glsenv_count;
extern RirEnvLocale glsenv_savearea_global;
extern RirEnvLocale *glsenv_savearea;

/* Selection. */
RirEnv *SetRirEnv(RirEnv *env);
RirEnv *tsn_get_glsenv_thread(void);
gl_locale_obj *tsn_get_gl_locale_thread(void);
RirEnvLocale *CheckSaveAreaInit(void);
/* Held while a connection finds or makes the environment of its settings; 0 on success (the thread-safe
 * build locks the list of environments, the ordinary one has nothing to lock). */
int RirEnvListLock(void);
int RirEnvListUnlock(void);

/* Initialisation of the current environment. */
int initgls(int mode);
int thr_initgls(int mode);
int tsn_gl_init(void);
int getiniterr(void);
int init_fe(void);
void freegls(void);
int initcscdesc(const char *db, const char *client, const char *fs_to, const char *fs_from);
int get_csc_desc(gl_cv_desc **desc, const char *target, const char *source);

/* Per-connection environments. */
RirEnvLocale *CreateRirEnvLocale(void);
int CheckExistingRirEnv(const RirEnvLocale *snapshot, RirEnv **env);
int CreateRirEnv(const RirEnvLocale *snapshot, RirEnv **env, int init);
/* The first connection's environment: the default one itself, when it was made for the snapshot's client
 * locale and the snapshot's database locale is that same locale; it then names the database locale too
 * (as a default) and is initialised for the connection. 0 with *env set, or -1 (nothing changed). */
int AdoptDefaultRirEnv(const RirEnvLocale *snapshot, RirEnv **env);
int InitRirEnv(RirEnv *env);
int CompareLocale(const RirEnv *env, const RirEnvLocale *snapshot);
int CompareLocaleField(const char *own, int defaulted, const char *other);
int FreeAllRirEnv(void);

/* The services handed to the locale library (slot numbers of zodado/services/extfunc.h), and the scratch error
 * word of cl_ext_errno. */
int setup_glext_funcs(int mode);
extern int temperr;
char *cl_ext_getenv(const char *name);
int *cl_ext_errno(const void *object);
int cl_ext_fclose(FILE *f);
int cl_ext_feof(FILE *f);
int cl_ext_ferror(FILE *f);
int cl_ext_fgetc(FILE *f);
char *cl_ext_fgets(char *buffer, int size, FILE *f);
FILE *cl_ext_fopen(const char *path, const char *mode);
void cl_ext_free(void *block);
int cl_ext_fseek(FILE *f, long offset, int whence);
long cl_ext_ftell(FILE *f);
int cl_ext_fwrite(const void *data, int size, int count, FILE *f);
int cl_ext_getc(FILE *f);
void *cl_ext_malloc(size_t size);
int cl_ext_ungetc(int c, FILE *f);
int cl_ext_putenv(char *assignment);
int cl_ext_currdate(gl_date *date);
int cl_ext_currtime(gl_broken_time *now);
void *cl_ext_calloc(size_t count, size_t size);
void *cl_ext_realloc(void *block, size_t size);

/* Locale specs. Category slots hold at most RIRENV_CAT_SPEC_MAX characters. */
#define RIRENV_SPEC_MAX 285
const char *getalsloc(const char *alias);
int get_locale(gl_locale_obj **obj, const char *spec, int registered[RIRENV_CATEGORIES]);
void prependos(const char *spec, char *out, int size);
void lcspec2longsp(const char *spec, char slots[RIRENV_CATEGORIES][RIRENV_CAT_SPEC_MAX + 1]);
void togensp(const char *spec, char out[RIRENV_CAT_SPEC_MAX + 1]);
int chglcfile2sp(const char *file, char out[RIRENV_CAT_SPEC_MAX + 1], int *registered);
int extrspec(const char *text, const char *category, char *out, int wide);
int spec2pieces(const char *spec, char *lang_territory, char *codeset, char *modifier);
void filongspec(const char *spec, int *n);
int get_nlslocsp(int mode, int *unset);
int get_nlscat(const char *name, int category, int mode, int *unset, int copy);
int restorelang(int mode, gl_locale_obj *locale, gl_locale_obj *saved, gl_cv_desc *cv_to_fs,
                gl_cv_desc *saved_cv_to_fs, gl_cv_desc *cv_from_fs, gl_cv_desc *saved_cv_from_fs);
int restoreploc(void);
int restorelocsp(gl_locale_obj *locale);

/* The load request of get_locale for a spec into request (size bytes); *os becomes 1 when an
 * operating-system locale is used. 0, or -1 when the request does not fit. */
int spec2fname(const char *spec, char *request, int size, int registered[RIRENV_CATEGORIES], int *os);
/* Appends "<category> = <locale name> ; " to out (size bytes; started for category 0): the locale name, or without one the
 * category's slot, re-coded to codeset when rebuild is set; with store the slot keeps what is used. 0, or
 * -1 when out cannot hold it. */
int mk1loccat(const char *spec, int category, char *out, int size, int rebuild, const char *codeset, int store);
/* The locale name of a locale with GL_CTYPE ctype and GL_COLLATE collate into out (size bytes): 0, or -1 when it
 * does not fit. */
int mklocspec(const char *ctype, const char *collate, char *out, int size, int keep, int same, int store);

/* The category names, GL_CTYPE .. GL_MESSAGES. */
extern const char *const rirenv_category_names[RIRENV_CATEGORIES];

#ifdef __cplusplus
}

/* The same three into a growing string, for the library's own callers. */
int spec2fname(const char *spec, std::string &request, int registered[RIRENV_CATEGORIES], int *os);
void mk1loccat(const char *spec, int category, std::string &out, int rebuild, const char *codeset, int store);
int mklocspec(const char *ctype, const char *collate, std::string &out, int keep, int same, int store);

/* The locale error word of the current environment takes error; -1 is the caller's answer. */
inline int fail_with_locale_error(int error)
{
    if (gl_locale_obj *loc = CheckRirEnv()->locale; loc != nullptr)
        *_gl_ext_errno(loc) = error;
    return -1;
}
#endif

#endif /* TSN_GENLIB_RIRENV_H */
