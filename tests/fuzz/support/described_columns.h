// The column descriptions of the row fuzz targets: each column is four input bytes (an index into the
// target's table of column types, a 16-bit length word, and a host byte that the target reads itself).
#ifndef TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H
#define TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H

#include <cstddef>
#include <cstdint>

#include "sqli/sqcursor.h"

constexpr size_t kColumnBytes = 4;

// The entry of table that an input byte selects.
template <typename T, size_t N>
const T &pick(const T (&table)[N], uint8_t byte)
{
    return table[byte % N];
}

// The nullable column that four input bytes describe, its type taken from types.
template <size_t N>
sqcoldesc described_column(const uint8_t *bytes, const int (&types)[N])
{
    sqcoldesc column{};
    column.coltype = static_cast<int16_t>(pick(types, bytes[0]));
    column.length = (bytes[1] << 8) | bytes[2];
    column.flags = SQD_NULLABLE;
    return column;
}

#endif // TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H
