// The rows one fetch request of a rowset asks for: by row size, array size, fetch buffer size, the
// server's fetch-array capability and the OPTOFC clause.
#include <gtest/gtest.h>

#include "odbc/results/array_fetch.h"

namespace {

using odbc::FetchShape;
using odbc::FetchSizing;

// Runs a table of inputs through odbc::arrayFetchShape and compares both results, rows per request
// and buffer size, with no connection needed. The initializers are positional, so the field order
// of FetchSizing matters here.
struct ShapeCase {
    const char *name;
    FetchSizing in;
    int32_t rows;
    int32_t buffer;
};

constexpr unsigned char kArrays = 0x40;

TEST(ArrayFetchShape, RowsetIsSplitIntoEqualRequestsWithinTheReplyLimit)
{
    // For row size 100 and a setting of 32767, 327 rows fit, so 1000 rows need 4 requests of 250.
    // A setting of 1000 keeps that split, and the buffer becomes 250 x 100 = 25000. Row size 0
    // counts as 32767 / 128 = 255 bytes: 128 fit, 8 requests, 125 rows.
    const ShapeCase cases[] = {
        {"row 100, array 1000: 327 fit, 4 requests", {1000, 100, 32767, kArrays}, 250, 32767},
        {"a smaller setting gives rows x row size", {1000, 100, 1000, kArrays}, 250, 25000},
        {"the other capability bit", {1000, 100, 32767, 0x80}, 250, 32767},
        {"array within one request", {7, 116, 32767, kArrays}, 7, 32767},
        {"row 20000: one fits", {3, 20000, 32767, kArrays}, 1, 32767},
        {"row larger than the setting", {3, 40000, 32767, kArrays}, 1, 40000},
        {"array 1", {1, 100, 32767, kArrays}, 1, 32767},
        {"array 0 is taken as 1", {0, 100, 32767, kArrays}, 1, 32767},
        {"no fetch arrays", {1000, 100, 32767, 0}, 1, 32767},
        {"row size 0 is the setting / 128: 128 fit", {1000, 0, 32767, kArrays}, 125, 32767},
        {"OPTOFC with the flag", {1000, 100, 32767, kArrays, true, false, true}, 1, 32767},
        {"OPTOFC without the flag", {1000, 100, 32767, kArrays, true, false, false}, 250, 32767},
        {"OPTOFC with the flag in prefix-skip mode", {1000, 100, 32767, kArrays, true, true, true}, 250, 32767},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const FetchShape shape = odbc::arrayFetchShape(c.in);
        EXPECT_EQ(shape.rows_per_fetch, c.rows);
        EXPECT_EQ(shape.buffer_size, c.buffer);
    }
}

}  // namespace
