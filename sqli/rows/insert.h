/*
 * Insert cursors inside the runtime: PUT of one row into the cursor's buffer, the sending of the buffered
 * rows, the report of a value that cannot be converted, and the buffer of rows of variable length. The
 * public entry points (sqli_curs_put, _iqinsput, tsn_getserial8) are in sqlhdr.h.
 *
 * The buffer holds the rows in the row form of the statement's describe reply. Rows of fixed length
 * take the row size each and the record's row count is the number of rows that still fit; rows of
 * variable length follow one another, their lengths in the row table, and the row count is the number
 * of rows buffered; a statement without columns only counts its rows.
 */
#ifndef TSN_SQLI_INSERT_H
#define TSN_SQLI_INSERT_H

#include <stdint.h>

#include "sqlhdr.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PUT core: the row from in (NULL or without items: the recorded input list). SQLCODE. */
int _sqinsput(sqcursor *cursor, struct sqlda *in, val_t *values, sqlitcb *block);
/* 1 while an insert cursor's rows come as value records without descriptions (the fourth-generation-
 * language build, with that language's input flag at 0), else 0. */
int _sqvalue_record_rows(void);
/* Buffers one row of count items (rettypes: the record's return types apply), or of count value records
 * (values), which must be one a column; sends the buffered rows when the buffer is full or the row has
 * BYTE/TEXT values. Errors are recorded. */
void _sqbufftup(sqcursor *cursor, int count, struct sqlvar_struct *items, val_t *values, int rettypes,
                sqlitcb *block);
/* Writes the request that sends the buffered rows (the caller reads the replies) and empties the
 * buffer. SQLCODE. */
int _sqcurflush(sqcursor *cursor, sqlitcb *block);
/* A value of the row being buffered could not be converted: the rows buffered before it are sent, then,
 * unless the server reported an error, code is recorded with sqlerrd[2] = the rows sent. */
void _sqcvterror(sqcursor *cursor, int code, sqlitcb *block);
/* Rows buffered and not yet sent. */
int32_t sq_insert_pending(const sqcursor *cursor);

/* Makes room for one variable-length row after the buffered ones, by the room its values are expected
 * to take (sending the buffered rows first when they and the row do not fit): the row's size estimate,
 * or -1 with the error recorded. */
int32_t size_tuple_buffer(sqcursor *cursor, int count, struct sqlvar_struct *items, sqlitcb *block);
/* Bytes a character host value takes with its terminator (0 for other types). */
int getcharlen(int type, const struct sqlvar_struct *item);
/* A value whose length or qualifier differs from its return type is accepted only when it is NULL: 1
 * (the item then takes the entry's length), else 0. */
int checknull(struct sqlvar_struct *item, const struct sqlvar_struct *entry);

#ifdef __cplusplus
}
#endif

#endif
