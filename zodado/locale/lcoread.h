/* lcoread.h: the locale object file reader. The file is open for reading and is closed by the caller.
 * Failures leave what was read in the object (released by the next free of the category) and set the
 * error word: 3 memory, 4 group, 8 string, 11 malformed or section missing, 21 code table keys too long,
 * 49 era, 50 calendar, 51 compiler version, 57 LC_CTYPE not loaded, 58 other code set.
 */
#ifndef TSN_ZODADO_LCOREAD_H
#define TSN_ZODADO_LCOREAD_H

#include <stdio.h>

#include "zodado/gllocale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A whole-locale file with all six sections: 0, or 1 with the error word set. */
int read_locale_file(FILE *file, gl_locale_obj *loc);
/* The header and the section of one category (2..7): 0, or non-zero with the error word set. */
int read_one_category(gl_locale_obj *loc, int category, FILE *file);
/* The same, but the weight tables of LC_COLLATE are left to their first use (gl_collation_load): the object
 * then keeps the file and *kept is 1, and the caller must not close it; otherwise *kept is 0. */
int read_one_category_deferred(gl_locale_obj *loc, int category, FILE *file, int *kept);

/* Building blocks. */
int read_file_header(FILE *file, char cs_name[GL_CS_NAME_MAX + 1], int *status);
int verify_codesets(gl_locale_obj *loc, int category);
int read_ctype(FILE *file, gl_locale_obj *loc);
int read_collate(FILE *file, gl_locale_obj *loc);
int _gl_read_numeric(FILE *file, gl_locale_obj *loc, int *status);
int _gl_read_monetary(FILE *file, gl_locale_obj *loc, int *status);
int _gl_read_time(FILE *file, gl_locale_obj *loc, int *status);
int _gl_read_messages(FILE *file, gl_locale_obj *loc, int *status);
int init_numeric_info(gl_locale_obj *loc);
int init_monetary_info(gl_locale_obj *loc);
int init_time_info(gl_locale_obj *loc);
int init_message_info(gl_locale_obj *loc);
char *str_readallc(FILE *file, int *status);
int read_group(FILE *file, int values[16], int *status);
int _gl_sl_wctomb(gl_locale_obj *loc, unsigned char *buf, gl_wchar wc);

#ifdef __cplusplus
}
#endif

#endif /* TSN_ZODADO_LCOREAD_H */
