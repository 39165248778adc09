/* registry.h: the code-set registry and the grammar of locale specs.
 *
 * A code set is named by a 16-bit number; the text file "registry" (rir/cm3 or rir/cm) maps names to
 * numbers, and the built-in table serves when it cannot be read. A locale spec is
 * ll_TT.codeset[@modifier], alone or as a category list "GL_CTYPE = spec ; GL_COLLATE = spec ; ...".
 * Locale specs become the names of locale object files (ll_tt/XXXXmod.lco), message directories
 * (ll_tt/XXXX) and conversion files (SSSSTTTT.cvo). Errors go to the error word of the object given
 * (none when it is NULL): 3 memory, 7 malformed or unknown, 11 malformed registry file, 15 no registry.
 */
#ifndef TSN_ZODADO_REGISTRY_H
#define TSN_ZODADO_REGISTRY_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gl_locale_obj gl_locale_obj;

/* One row of the built-in table, ended by a row with a NULL name. */
typedef struct gl_registry_row {
    const char *name;
    int number;
} gl_registry_row;
extern const gl_registry_row rir_canned_registry[];

/* One entry of the cached registry file, in file order. */
typedef struct gl_registry_entry {
    char name[22];
    int number;
    struct gl_registry_entry *next;
} gl_registry_entry;

unsigned short gl_cs_name2cs_num(gl_locale_obj *loc, const char *name, const char *registry);
/* Whether two code-set names are known to have one number without a lookup: they are one name to the
 * registry (the same once lower-cased and cut after 21 characters), which gl_cs_name2cs_num looks up alike,
 * and no log wants the lines of the lookups' file searches. 1 or 0. */
int _gl_same_cs_name(const char *first, const char *second);
void gl_cache_registry(gl_locale_obj *loc, const char *registry);
void gl_free_registry_cache(void);
int _gl_next_cs_name_from_registry(FILE *file, char *buffer, int size);
unsigned short _gl_next_cs_number_from_registry(gl_locale_obj *loc, FILE *file);
void _gl_free_registry_list(gl_registry_entry *list);
int _gl_all_decimal_digits(const char *text);

/* Locale specs and file names. */
unsigned short gl_lc_spec2cs_num(gl_locale_obj *loc, const char *spec, const char *registry);
int gl_lc_spec2lc_fname(gl_locale_obj *loc, const char *spec, char *out, const char *registry, const char *dir);
int gl_lc_spec2msg_dname(gl_locale_obj *loc, const char *spec, char *out, const char *registry, const char *dir);
void gl_cs_nums2cv_fname(gl_locale_obj *loc, unsigned short first, unsigned short second, char *out,
                         const char *dir);
int _gl_is_category(const char *text, int *length);
int _gl_is_xopen_spec(gl_locale_obj *loc, const char **text, char **out, unsigned short *number,
                      const char *registry);

/* Rewrites between forms of a locale spec, offered to the library's users: 0, or -1 with error 7 (15 for
 * a locale file named by gl_lc_fname2lc_spec that does not exist). */
int _gl_lc_short_spec2lc_short_norm(gl_locale_obj *loc, const char *spec, char *out, const char *registry);
int gl_lc_spec2lc_norm(gl_locale_obj *loc, const char *spec, char *out, const char *registry);
int gl_lc_short2lc_long(gl_locale_obj *loc, const char *spec, char *out, const char *registry);
int gl_is_lc_spec(gl_locale_obj *loc, const char *text);
int gl_lc_spec2lc_short(gl_locale_obj *loc, const char *spec, char *out, const char *registry);
int gl_lc_spec2category(gl_locale_obj *loc, const char *spec, int category, char *out, const char *registry);
int gl_lc_fname2lc_spec(gl_locale_obj *loc, const char *list, char *out, const char *dir);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_REGISTRY_H */
