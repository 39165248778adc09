// Fuzz target: one row of an insert cursor written into its buffer. The statement's column descriptions
// (as a server describes them), the row size, the host variables and their values all come from the
// input. The buffer has exactly its size, so that a field written past it is caught by the address
// sanitizer; the row is either buffered or refused with a recorded error, and nothing is sent.
//
// Input: a flags byte (bit 0 variable-length rows, bit 1 VARCHARs sent at their own length), the row size
// byte, a byte giving the column count (1 to 6), four bytes per column (column type, 16-bit length word,
// host type), then the host values: each takes the bytes its buffer holds, in column order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "decimal.h"
#include "fuzz/support/described_columns.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/insert.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqltypes.h"
#include "sqlvarlen.h"

namespace {

constexpr int kColumnTypes[] = {
    SQLT_CHAR,  SQLT_SMALLINT, SQLT_INTEGER, SQLT_FLOAT,   SQLT_SMALLFLOAT, SQLT_DECIMAL,  SQLT_SERIAL,
    SQLT_DATE,  SQLT_MONEY,    SQLT_VARCHAR, SQLT_NCHAR,   SQLT_NVARCHAR,   SQLT_INT8,     SQLT_SERIAL8,
    SQLT_UDTVAR, SQLT_UDTFIXED, SQLT_LVARCHAR, SQLT_BOOLEAN,
};

struct HostKind {
    int type;
    int32_t size;  // 0: a character buffer whose size comes from the input; -1: a value record
};

constexpr HostKind kHosts[] = {
    {CTYPE_CHAR, 0},    {CTYPE_SHORT, 2},   {CTYPE_INT, 4},         {CTYPE_LONG, 8},
    {CTYPE_FLOAT, 4},   {CTYPE_DOUBLE, 8},  {CTYPE_DECIMAL, TSN_DECSIZE}, {CTYPE_FIXCHAR, 0},
    {CTYPE_STRING, 0},  {CTYPE_DATE, 4},    {CTYPE_MONEY, TSN_DECSIZE}, {CTYPE_VARCHAR, 0},
    {CTYPE_INT8, TSN_INT8SIZE}, {CTYPE_LVARCHAR, 0}, {CTYPE_BOOLEAN, 1}, {CTYPE_FIXBINARY, 0},
    {CTYPE_LVARCHARPTR, -1},
};

constexpr size_t kHeader = 3;

// Takes up to n bytes of the input.
size_t take(const uint8_t *&data, size_t &size, void *out, size_t n)
{
    size_t k = std::min(n, size);
    if (k > 0)
        std::memcpy(out, data, k);
    data += k;
    size -= k;
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeader)
        return 0;
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return 0;
    const uint8_t flags = data[0];
    const int row_size = data[1];
    const int ncols = data[2] % 6 + 1;
    if (size < kHeader + static_cast<size_t>(ncols) * kColumnBytes)
        return 0;
    const uint8_t *described = data + kHeader;
    data += kHeader + static_cast<size_t>(ncols) * kColumnBytes;
    size -= kHeader + static_cast<size_t>(ncols) * kColumnBytes;

    connp conn{};
    conn.pad_varchar = (flags & 0x2) != 0 ? 1 : 0;
    conn.tx_event[0] = -1;
    block->current_conn = &conn;
    _sqclrca(block);

    std::vector<sqcoldesc> columns(static_cast<size_t>(ncols));
    std::vector<sqlvar_struct> items(static_cast<size_t>(ncols));
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<tsn_var_t> records(static_cast<size_t>(ncols));
    std::vector<int16_t> indicators(static_cast<size_t>(ncols));
    for (int i = 0; i < ncols; ++i) {
        const uint8_t *d = described + i * kColumnBytes;
        columns[static_cast<size_t>(i)] = described_column(d, kColumnTypes);
        const HostKind &kind = pick(kHosts, d[3]);
        sqlvar_struct &item = items[static_cast<size_t>(i)];
        item.sqltype = static_cast<int16_t>(kind.type);
        int16_t &ind = indicators[static_cast<size_t>(i)];
        take(data, size, &ind, sizeof ind);
        item.sqlind = (d[3] & 0x80) != 0 ? &ind : nullptr;
        const int32_t length = kind.size > 0 ? kind.size : 1 + (d[3] & 0x3F);
        buffers.push_back(std::make_unique<char[]>(static_cast<size_t>(length)));
        char *buffer = buffers.back().get();
        std::memset(buffer, 0, static_cast<size_t>(length));
        size_t got = take(data, size, buffer, static_cast<size_t>(length));
        if (kind.size <= 0)
            buffer[length - 1] = '\0';  // the program's strings end within their buffers
        if (kind.type == CTYPE_DECIMAL || kind.type == CTYPE_MONEY) {
            auto *value = reinterpret_cast<dec_t *>(buffer);
            value->ndigits = static_cast<int16_t>(value->ndigits % (DECSIZE + 1));
        }
        if (kind.size < 0) {
            tsn_var_t &var = records[static_cast<size_t>(i)];
            var.data = buffer;
            var.size = length;
            var.length = static_cast<int32_t>(std::min<size_t>(got, static_cast<size_t>(length)));
            item.sqldata = reinterpret_cast<char *>(&var);
            item.sqllen = static_cast<int32_t>(sizeof var);
        } else {
            item.sqldata = buffer;
            item.sqllen = length;
        }
    }

    // Room for two rows of fixed length, in a buffer of exactly that size.
    sqcursor record{};
    record.stmt_type = SQ_STMT_INSERT;
    record.ncols = static_cast<int16_t>(ncols);
    record.col_desc = columns.data();
    record.row_size = static_cast<int16_t>(row_size);
    record.buffer_size = std::max(2 * row_size, 1);
    record.buf_start = record.buf_pos = static_cast<char *>(std::malloc(static_cast<size_t>(record.buffer_size)));
    if ((flags & 0x1) != 0) {
        record.var_col_count = 1;
    } else {
        record.row_count = 2;
    }
    _sqbufftup(&record, ncols, items.data(), nullptr, 0, block);

    std::free(record.buf_start);
    std::free(record._SQCcl_tupleinfo);
    block->current_conn = nullptr;
    return 0;
}
