// The fetched row of the row-unpacking fuzz targets: the row's bytes in a buffer of exactly their length
// (a read past the row is caught by the address sanitizer), on the record of a SELECT over the described
// columns, as fixed-size rows or as one row of variable length. It stays where it was made: the record
// points into it.
#ifndef TSN_TESTS_FUZZ_FETCHED_ROW_H
#define TSN_TESTS_FUZZ_FETCHED_ROW_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sqli/rows/fetch.h"
#include "sqli/statement/sqcursor.h"

struct FetchedRow {
    FetchedRow(const uint8_t *bytes, size_t length, std::vector<sqcoldesc> &columns, bool variable)
        : row(std::make_unique<char[]>(length > 0 ? length : 1))
    {
        if (length > 0)
            std::memcpy(row.get(), bytes, length);
        record.stmt_type = SQ_STMT_SELECT;
        record.ncols = static_cast<int16_t>(columns.size());
        record.col_desc = columns.data();
        record.buf_start = record.buf_pos = row.get();
        record.buffer_size = static_cast<int32_t>(length);
        if (variable) {
            record.var_col_count = 1;
            table[SQ_TUPINFO_INDEX] = 0;
            table[SQ_TUPINFO_TOTAL] = static_cast<int32_t>(length);
            table[SQ_TUPINFO_CAPACITY] = 1;
            table[SQ_TUPINFO_ROWS] = static_cast<int32_t>(length);
            record._SQCcl_tupleinfo = table;
        } else {
            record.row_size = static_cast<int16_t>(length > 32767 ? 32767 : length);
        }
    }
    FetchedRow(const FetchedRow &) = delete;
    FetchedRow &operator=(const FetchedRow &) = delete;

    std::unique_ptr<char[]> row;
    sqcursor record{};
    int32_t table[SQ_TUPINFO_ROWS + 2] = {};
};

#endif // TSN_TESTS_FUZZ_FETCHED_ROW_H
