/*
 * A statement's attributes (SQLSetStmtAttr, SQLGetStmtAttr, SQLSetScrollOptions): the values the
 * application set, and the read-only values that the execute and fetch code keep for SQLGetStmtAttr.
 * The descriptor header fields behind the row and parameter attributes live in the descriptors.
 */
#ifndef TSN_ODBC_STMT_ATTRIBUTES_H
#define TSN_ODBC_STMT_ATTRIBUTES_H

#include <sql.h>

#include <cstdint>

namespace odbc {

struct StmtAttributes {
    int32_t query_timeout = 0;       // seconds
    int64_t max_rows = 0;
    int32_t noscan = 0;
    int64_t max_length = 0;
    int32_t cursor_type = 0;         // SQL_CURSOR_FORWARD_ONLY or SQL_CURSOR_STATIC
    int32_t scrollable = 0;
    int32_t concurrency = 1;         // SQL_CONCUR_READ_ONLY or SQL_CONCUR_LOCK
    int64_t keyset_size = 0;
    int64_t rowset_size = 1;         // SQL_ROWSET_SIZE, of SQLExtendedFetch
    int32_t retrieve_data = 1;
    int16_t use_bookmarks = 0;
    int32_t enable_auto_ipd = 0;
    void *fetch_bookmark_ptr = nullptr;
    int32_t metadata_id = 0;
    int32_t fetch_buffer_size = 32767;
    int16_t udt_fetch_type = 1;      // 2253: SQL_C_CHAR or SQL_C_BINARY
    int16_t insert_cursor = 0;       // 2255
    int16_t odbc_types_only = 0;     // 2257
    int16_t flag2260 = 0;
    int16_t odbc_types_only_mode = 0;  // 2262
    int16_t flag2263 = 0;
    int16_t flag2265 = 0;
    int32_t flag2325 = 0;
    int16_t paramset_size_set = 0;
    // Read only, kept by the execute and fetch code.
    int64_t current_row = 0;         // row number of the current row (0 before a fetch)
    int64_t rowset_first_row = 0;    // row number of the rowset's first row
    int64_t rowset_position = 0;     // position in the rowset, from 1
    int32_t row_length = 0;          // bytes of a row in the fetch buffer
    int32_t done_counters[3] = {};   // counters of the last done reply
    int16_t cancelled = 0;           // the server reported -213 for the statement
};

struct StmtBlock;

// Sets or reads a statement attribute after the handle checks of the entry points: 0 or the recorded
// result.
int16_t setStmtAttribute(StmtBlock *stmt, int32_t attribute, SQLPOINTER value, int32_t &word);
int16_t getStmtAttribute(StmtBlock *stmt, int32_t attribute, SQLPOINTER value, SQLINTEGER room, SQLINTEGER *length,
                         int32_t &word);

}  // namespace odbc

#endif
