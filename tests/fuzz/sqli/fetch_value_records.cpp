// Fuzz target: one fetched row unpacked by the fourth-generation-language build of the fetch unit, which
// hands each column's field to its language's runtime (rowtodata; the stand-in of platform/hostlang)
// rather than decoding it itself. The row's bytes, its column descriptions and the program variables
// (value records, a text one with its own field) all come from the input; the row and every text field
// sit in buffers of exactly their size, so that a field located past the row, or a value written past a
// program's field, is caught by the address sanitizer. Unpacking must end in a delivered row or a
// recorded error.
//
// Input: a flags byte (bit 0 variable-length rows, bit 1 VARCHARs sent at their own length, bit 2 floats
// in the network form, bit 3 a NULL needs an indicator), a byte giving the column count (1 to 8), four
// bytes per column (column type, 16-bit length word, program variable: bit 0 a text field whose size is
// the byte's top five bits plus one, else a value of the type the bits 2-6 pick; bit 1 an indicator), then
// the row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/support/described_columns.h"
#include "fuzz/support/fetched_row.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/fetch.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqltypes.h"
#include "value.h"

namespace {

// The built-in types and those whose values the value library reads in place: a collection or large
// object would be the language runtime's to free, and its stand-in keeps none.
constexpr int kColumnTypes[] = {
    SQLT_CHAR,   SQLT_SMALLINT, SQLT_INTEGER,  SQLT_FLOAT,  SQLT_SMALLFLOAT, SQLT_DECIMAL,  SQLT_SERIAL,
    SQLT_DATE,   SQLT_MONEY,    SQLT_DATETIME, SQLT_VARCHAR, SQLT_INTERVAL,  SQLT_NCHAR,    SQLT_NVARCHAR,
    SQLT_INT8,   SQLT_SERIAL8,  SQLT_UDTVAR,   SQLT_UDTFIXED, SQLT_LVARCHAR, SQLT_BOOLEAN,
};

constexpr int kFourGl = 200;  // the language's types are 200 plus the SQL type they hold

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RowInput input;
    if (!split_row_input(data, size, input))
        return 0;
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return 0;
    const uint8_t flags = input.flags;
    const int ncols = input.ncols;

    connp conn{};
    conn.pad_varchar = (flags & 0x2) != 0 ? 1 : 0;
    conn.capabilities[1] = (flags & 0x4) != 0 ? 0x10 : 0;
    conn.tx_event[0] = -1;
    block->current_conn = &conn;
    _sqclrca(block);

    std::vector<sqcoldesc> columns(static_cast<size_t>(ncols));
    std::vector<sqlvar_struct> items(static_cast<size_t>(ncols));
    std::vector<val_t> values(static_cast<size_t>(ncols));
    std::vector<int16_t> indicators(static_cast<size_t>(ncols), -9);
    std::vector<std::unique_ptr<char[]>> fields;
    for (int i = 0; i < ncols; ++i) {
        const uint8_t *d = input.described + i * kColumnBytes;
        const auto at = static_cast<size_t>(i);
        columns[at] = described_column(d, kColumnTypes);
        val_t &value = values[at];
        if ((d[3] & 0x1) != 0) {
            const int32_t room = 1 + (d[3] >> 3);
            fields.push_back(std::make_unique<char[]>(static_cast<size_t>(room)));
            value.v_type = SQLT_CHAR;
            value.v_data = fields.back().get();
            value.v_len = room;
        } else {
            value.v_type = static_cast<int16_t>(pick(kColumnTypes, static_cast<uint8_t>(d[3] >> 2)));
        }
        sqlvar_struct &item = items[at];
        item.sqltype = static_cast<int16_t>(kFourGl + (value.v_type & SQLT_TYPEMASK));
        item.sqllen = static_cast<int32_t>(sizeof(val_t));
        item.sqldata = reinterpret_cast<char *>(&value);
        item.sqlind = (d[3] & 0x2) != 0 ? &indicators[at] : nullptr;
    }

    FetchedRow fetched(input.row, input.row_length, columns, (flags & 0x1) != 0);
    const int mode = (flags & 0x8) != 0 ? SQ_UPD_NEEDIND : 0;
    _iqupdtargs(&fetched.record, ncols, items.data(), nullptr, mode, block);

    block->current_conn = nullptr;
    return 0;
}
