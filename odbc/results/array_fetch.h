/*
 * Array fetches: how many rows one fetch request of a rowset asks for, and the BYTE and TEXT values of the
 * rows a request brought, gathered while those rows are converted into the bound columns and then asked
 * for together in one request, instead of one request per value.
 */
#ifndef TSN_ODBC_ARRAY_FETCH_H
#define TSN_ODBC_ARRAY_FETCH_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "odbc/statement/statement.h"
#include "odbc/types/convert.h"

namespace odbc {

struct StmtBlock;

// What the rows per request depend on.
struct FetchSizing {
    int64_t array_size = 1;           // rows of the application's rowset
    int32_t row_size = 0;             // bytes of one row as the describe gave it
    int32_t buffer_setting = 32767;   // the statement's fetch buffer size
    unsigned char capabilities1 = 0;  // byte 1 of the server's capability vector (fetch arrays: 0x40, 0x80)
    bool optofc = false;              // the connection defers opens to the first fetch
    bool prefix_skip = false;         // the row buffer is written without length prefixes
    bool flag2265 = false;            // the statement's flag of attribute 2265
};

// A fetch request's shape: with rows_per_fetch 1 the request names no fetch array and the server fills
// buffer_size bytes with as many rows as fit.
struct FetchShape {
    int32_t rows_per_fetch = 1;
    int32_t buffer_size = 32767;
};

// The rowset is split into as few requests as keep each reply within 32767 bytes, each of the same
// number of rows.
FetchShape arrayFetchShape(const FetchSizing &in);

// The shape of the statement's next fetch request for a rowset of arraySize rows.
FetchShape statementFetchShape(const StmtBlock *stmt, int64_t arraySize);

// A BYTE or TEXT value of a bound column of a fetched row, waiting for its bytes: the row's field and
// where its converted value goes.
struct QueuedBlob {
    std::array<unsigned char, kBlobDescriptorSize> descriptor{};
    size_t row = 0;      // in the rowset, from 0
    int32_t column = 0;  // from 1
    ColumnValue value;   // the field as read; its bytes come with the reply
    CTarget target;      // the row's element of the bound buffers
};

// The most values asked for in one request; a fuller queue is asked for at once and starts again.
constexpr size_t kBlobQueueEntries = 585;

// Asks the server for every queued value in one request, the last queued first, and converts each into
// its target in the same order; the queue is emptied. The rows (from 0) whose value could not be had,
// converted or was converted with a warning (cut short) are added to failedRows. 0, or the failure of the request when the connection is lost.
int16_t convertQueuedBlobs(StmtBlock *stmt, std::vector<QueuedBlob> &queue, std::vector<size_t> &failedRows,
                           int32_t &word);

}  // namespace odbc

#endif
