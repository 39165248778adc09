/*
 * Walking the rows of a cursor's fetch buffer: rows of the record's row size one after the other, or,
 * with variable-length columns, rows whose lengths are in the row table. While rows are served the row
 * table's index word is the index of the row at the buffer position and the record's row count is the
 * number of rows from there to the end of the batch.
 */
#ifndef TSN_SQLI_FETCH_ROWS_H
#define TSN_SQLI_FETCH_ROWS_H

#include <stddef.h>
#include <stdint.h>

#include "sqli/statement/sqcursor.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Empties the buffer before a new batch is read into it: position at the start, no rows, an empty row
 * table (its capacity kept). */
void sq_rows_reset(sqcursor *cursor);
/* After a batch was read: the position on its first row. */
void sq_rows_rewind(sqcursor *cursor);
/* sq_rows_advance for rows whose lengths are in the row table. */
void sq_rows_advance_table(sqcursor *cursor);
/* Past the row at the position: one row fewer left. Inline: it follows every row a FETCH delivers. */
static inline void sq_rows_advance(sqcursor *cursor)
{
    if (cursor->var_col_count != 0 && cursor->_SQCcl_tupleinfo != NULL) {
        sq_rows_advance_table(cursor);
        return;
    }
    if (cursor->row_count > 0)
        cursor->row_count = (int16_t)(cursor->row_count - 1);
    if (cursor->buf_pos != NULL)
        cursor->buf_pos += cursor->row_size;
}
/* sq_rows_advance past a row of the record's row size that was delivered from the position, with rows
 * left: what sq_rows_advance does once it has found so. */
static inline void sq_rows_advance_fixed(sqcursor *cursor)
{
    cursor->row_count = (int16_t)(cursor->row_count - 1);
    cursor->buf_pos += cursor->row_size;
}
/* The position on row index of a batch of held rows (row count = held - index): 0, or -1 when the row
 * is not in the buffer (nothing changed). */
int sq_rows_seek(sqcursor *cursor, int32_t index, int32_t held);
/* Rows of the batch in the buffer by their numbers (first to last row number), 0 when unknown. */
int32_t sq_rows_held(const sqcursor *cursor);

#ifdef __cplusplus
}
#endif

#endif
