/*
 * DESCRIBE inside the runtime: the readers of the two describe replies (the column descriptions of a
 * statement, and the descriptions of its inputs), the fetch-buffer sizing that follows a describe, and the
 * building of an sqlda or the filling of a named system descriptor from the descriptions.
 *
 * A column's name lives in the record's name area at its name offset. The reader accepts a description
 * only when every offset lies inside the area and every name is terminated there, so builders may take
 * names at their offsets without further checks.
 */
#ifndef TSN_SQLI_DESCRIBE_H
#define TSN_SQLI_DESCRIBE_H

#include <stdint.h>

#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads a string of the describe replies (uint16 length, bytes, pad), terminated and converted from the
 * database code set: a new string (*length its converted length), or NULL with *error set (-406, or the
 * locale library's error); the item is consumed either way. */
char *getchstr(sqlitcb *block, int16_t *length, int32_t *error);
/* Skips n column items (basic or extended form) of a describe reply: 0, or -1 on a negative count. */
int gobbledesc(int32_t n, int extended, sqlitcb *block);
/* Frees the record's column descriptions and gives it a zeroed array of n (NULL when out of memory). */
sqcoldesc *dbfdrealloc(sqcursor *record, int32_t n);
/* Fetch-buffer size for a row size: SQLCODE-free arithmetic of the describe reply. */
int32_t _sqfetbufsize(int32_t row_size, const sqlitcb *block);
/* 1 when every column's name offset lies inside the area and its name is terminated there. */
int _sqnames_valid(const sqcoldesc *desc, int32_t ncols, const char *area, int32_t length);

/* Builds a new sqlda (one allocation; free() it) from the column descriptions / input descriptions:
 * NULL with -406 recorded when out of memory. */
struct sqlda *_iqnormdesc(sqcursor *record, sqlitcb *block);
struct sqlda *_iqnormdescinput(sqcursor *record, sqlitcb *block);
/* Fills the named system descriptor: SQLCODE (-469 unknown, -479 too small, -406). mode 2 gives an empty
 * descriptor for statements that return no rows. */
int _iqdyndesc(sqcursor *record, const char *name, int mode, sqlitcb *block);
int _iqdyndescinput(sqcursor *record, const char *name, sqlitcb *block);
/* Type word and length of an sqlvar item from a column description. */
void settypelen(const sqcoldesc *column, int16_t *type, int32_t *length);

#ifdef __cplusplus
}
#endif

#endif
