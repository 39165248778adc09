/*
 * A statement's result set on the application's side: the rows of the current rowset, the cursor's
 * position, the rows a static cursor has read so far (scrolling is served from them, the server's cursor
 * only ever moving forward), and how far SQLGetData has delivered a column.
 */
#ifndef TSN_ODBC_RESULTS_H
#define TSN_ODBC_RESULTS_H

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

#include "odbc/results/array_fetch.h"
#include "odbc/results/fetchpos.h"
#include "odbc/types/convert.h"

namespace odbc {

struct StmtBlock;

// Where a column's field lies in a row image.
struct RowField {
    size_t start;
    size_t size;
};

struct ResultState {
    FetchPosition at;
    std::vector<std::vector<unsigned char>> rowset;   // row images of the current rowset
    // Images of rows gone from the rowset, whose room the next rowset's rows take, and the fields and the
    // value bytes of the row being delivered: a steady fetch allocates nothing.
    std::vector<std::vector<unsigned char>> spare_rows;
    std::vector<RowField> delivered;
    std::string field_copy;
    std::vector<bool> deleted;                        // rows of the rowset SQLSetPos deleted
    // The fields of the row SQLGetData read last, walked once for all its columns.
    const unsigned char *walked_row = nullptr;
    std::vector<RowField> walked;
    std::vector<std::vector<unsigned char>> kept;     // static cursor: every row read, row n at n - 1
    int32_t buffer_next = 0;                          // next unread row of the fetch buffer
    size_t buffer_offset = 0;                         // and where it starts
    bool server_done = false;                         // the server has no more rows
    int64_t server_row = 0;                           // the row the server's cursor stands on (0: unknown)
    bool server_moved = false;                        // it was put back on a row for a positioned change
    int64_t rows_read = 0;                            // rows taken from the server so far
    int32_t row_in_rowset = 1;                        // the row SQLGetData reads (SQLSetPos moves it)
    SQLUSMALLINT *extended_status = nullptr;          // SQLExtendedFetch's row status array, for that call
    PieceState piece;                                 // SQLGetData's progress in one column
    std::vector<unsigned char> blob;                  // a BYTE or TEXT value read for SQLGetData
    int32_t blob_column = -1;
    int64_t array_size = 1;                           // rows of the rowset the fetch requests are for
    bool queue_blobs = false;                         // rows come several to a request: their values queue
    std::vector<QueuedBlob> blob_queue;
    std::vector<size_t> blob_failures;                // rows whose queued value was not had whole
};

// The next row of the server's cursor as it sent it: 0 with the row copied, 100 at the end, or an error.
int16_t nextCursorRow(StmtBlock *stmt, std::vector<unsigned char> &out, int32_t &word);
// Reads every field of a server row by the describe reply's columns (not by the IRD, which a catalog
// result describes its own way); the values' bytes live in scratch. False when a field does not fit.
bool readDescribedRow(const StmtBlock *stmt, const std::vector<unsigned char> &row, std::vector<ColumnValue> &values,
                      std::vector<std::string> &scratch);
// Forgets the result set (a cursor closed or a statement executed again).
void resetResults(StmtBlock *stmt);
// Fetches the rowset that orientation and offset name into the bound columns, the row status array and
// the rows-fetched count: 0, 1, 100 or the recorded error. extended: SQLExtendedFetch's rowset size and
// status array.
int16_t fetchRowset(StmtBlock *stmt, int16_t orientation, int64_t offset, bool extended, SQLULEN *rowsFetched,
                    int32_t &word);
// Puts the server's cursor on row (from 1) of the current rowset, the row a change WHERE CURRENT OF then
// reaches; the rows of the fetch buffer not yet read stay. 0 or the recorded error (11089 when the
// server has no such row).
int16_t standOnRow(StmtBlock *stmt, int32_t row, int32_t &word);
// Converts row (from 1) of the current rowset into the bound columns again, from the row as fetched
// (SQLSetPos's refresh): 0, 1 or an error.
int16_t deliverRowAgain(StmtBlock *stmt, int32_t row, int32_t &word);
// Converts column (from 1) of the current row into the target, a piece at a time: 0, 1, 100 or an error.
int16_t getColumnData(StmtBlock *stmt, int32_t column, const CTarget &target, int32_t &word);
// The bookmark (column 0) of the current row into the target: the row's number in the result set, a
// 32-bit integer (SQL_C_BOOKMARK, or its four bytes as SQL_C_VARBOOKMARK). 0 or an error.
int16_t getBookmark(StmtBlock *stmt, const CTarget &target, int32_t &word);

}  // namespace odbc

#endif
