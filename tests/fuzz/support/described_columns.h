// The column descriptions of the row fuzz targets: each column is four input bytes (an index into the
// target's table of column types, a 16-bit length word, and a host byte that the target reads itself).
#ifndef TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H
#define TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H

#include <cstddef>
#include <cstdint>

#include "sqli/statement/sqcursor.h"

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

// A row-unpacking input: a flags byte, a byte giving the column count (1 to 8), the columns'
// descriptions, then the row's bytes.
struct RowInput {
    uint8_t flags = 0;
    int ncols = 0;
    const uint8_t *described = nullptr;
    const uint8_t *row = nullptr;
    size_t row_length = 0;
};

// The parts of data, or false when it is too short for the columns it describes.
inline bool split_row_input(const uint8_t *data, size_t size, RowInput &input)
{
    constexpr size_t kHeader = 2;
    if (size < kHeader)
        return false;
    const int ncols = data[1] % 8 + 1;
    const size_t described = static_cast<size_t>(ncols) * kColumnBytes;
    if (size < kHeader + described)
        return false;
    input = {data[0], ncols, data + kHeader, data + kHeader + described, size - kHeader - described};
    return true;
}

#endif // TSN_TESTS_FUZZ_DESCRIBED_COLUMNS_H
