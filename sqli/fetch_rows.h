/*
 * Walking the rows of a cursor's fetch buffer: rows of the record's row size one after the other, or,
 * with variable-length columns, rows whose lengths are in the row table. While rows are served the row
 * table's index word is the index of the row at the buffer position and the record's row count is the
 * number of rows from there to the end of the batch.
 */
#ifndef TSN_SQLI_FETCH_ROWS_H
#define TSN_SQLI_FETCH_ROWS_H

#include <stdint.h>

#include "sqli/sqcursor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the buffer before a new batch is read into it: position at the start, no rows, an empty row
 * table (its capacity kept). */
void sq_rows_reset(sqcursor *cursor);
/* After a batch was read: the position on its first row. */
void sq_rows_rewind(sqcursor *cursor);
/* Past the row at the position: one row fewer left. */
void sq_rows_advance(sqcursor *cursor);
/* The position on row index of a batch of held rows (row count = held - index): 0, or -1 when the row
 * is not in the buffer (nothing changed). */
int sq_rows_seek(sqcursor *cursor, int32_t index, int32_t held);
/* Rows of the batch in the buffer by their numbers (first to last row number), 0 when unknown. */
int32_t sq_rows_held(const sqcursor *cursor);

#ifdef __cplusplus
}
#endif

#endif
