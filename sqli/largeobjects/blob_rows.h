/*
 * The walk over the BYTE/TEXT fields of the rows in a cursor's fetch buffer that the array fetch of
 * BYTE/TEXT values makes: rows follow each other at the cursor's row size or by its row table, and
 * fields within a row by the sizes the row decoding gives them.
 */
#ifndef TSN_SQLI_BLOB_ROWS_H
#define TSN_SQLI_BLOB_ROWS_H

#include <cstdint>
#include <functional>

#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace sqblob {

// Called for the BYTE/TEXT field of column column (0-based) in row row with its 56 stored bytes;
// a non-zero result stops the walk and is returned by it.
using BlobVisitor = std::function<int(int32_t row, int32_t column, const char *descriptor)>;

// True when column column of the cursor holds BYTE or TEXT values.
bool is_blob_column(const sqcursor *cursor, int32_t column);

// Visits the BYTE/TEXT fields of rows rows from the buffer start, columns below count, each field sized
// as the row decoding reads it into its item. 0, the visitor's result, or -1 when the row image does not
// hold its fields (-408 recorded).
int walk_blob_fields(sqcursor *cursor, int32_t rows, int32_t count, const struct sqlvar_struct *items,
                     const BlobVisitor &visit, sqlitcb *block);

// Bytes one element of an indicator-variable array takes (as the fetch steps it); 0 when unknown.
int32_t indicator_element_size(int type, int length);

}  // namespace sqblob

#endif
