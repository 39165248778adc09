// Fuzz target: one fetched row unpacked into host variables. The row's bytes, its column descriptions
// and the host variables that receive it all come from the input; every host variable and the row itself
// sit in buffers of exactly their size, so that a read past the row or a write past a host variable is
// caught by the address sanitizer. Unpacking must end in a delivered row or a recorded error; the row is
// then delivered again the way a FETCH of a row already in the buffer takes it, and once more the way the
// FETCH after that one takes the next row, which must leave the host variables as they were.
//
// Input: a flags byte (bit 0 variable-length rows, bit 1 items of a system descriptor, bit 2 VARCHARs
// sent at their own length, bit 3 floats in the network form, bit 4 a NULL needs an indicator, bit 5 every
// item has an indicator), a byte
// giving the column count (1 to 8), four bytes per column (column type, 16-bit length word, host type),
// then the row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collection.h"
#include "fuzz/support/described_columns.h"
#include "fuzz/support/fetched_row.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/fetch.h"
#include "sqli/rows/unpack_plan.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqltypes.h"
#include "sqlvarlen.h"
#include "value.h"

namespace {

constexpr int kColumnTypes[] = {
    SQLT_CHAR,   SQLT_SMALLINT, SQLT_INTEGER, SQLT_FLOAT, SQLT_SMALLFLOAT, SQLT_DECIMAL,  SQLT_SERIAL,
    SQLT_DATE,   SQLT_MONEY,    SQLT_DATETIME, SQLT_VARCHAR, SQLT_INTERVAL, SQLT_NCHAR, SQLT_NVARCHAR,
    SQLT_INT8,   SQLT_SERIAL8,  SQLT_UDTVAR,  SQLT_UDTFIXED, SQLT_LVARCHAR, SQLT_BOOLEAN, SQLT_SET,
    SQLT_ROW,
};

struct HostKind {
    int type;
    int32_t size;  // bytes of its buffer; 0: a character buffer whose size comes from the input
};

constexpr HostKind kHosts[] = {
    {CTYPE_CHAR, 0},       {CTYPE_SHORT, 2},           {CTYPE_INT, 4},
    {CTYPE_LONG, 8},       {CTYPE_FLOAT, 4},           {CTYPE_DOUBLE, 8},
    {CTYPE_DECIMAL, TSN_DECSIZE}, {CTYPE_FIXCHAR, 0},  {CTYPE_STRING, 0},
    {CTYPE_DATE, 4},       {CTYPE_MONEY, TSN_DECSIZE}, {CTYPE_DTIME, TSN_DTIMESIZE},
    {CTYPE_VARCHAR, 0},    {CTYPE_INTERVAL, TSN_DTIMESIZE}, {CTYPE_INT8, TSN_INT8SIZE},
    {CTYPE_LVARCHAR, 0},   {CTYPE_BOOLEAN, 1},         {CTYPE_FIXBINARY, 0},
    {CTYPE_LVARCHARPTR, -1}, {CTYPE_COLLECTION, TSN_COLLSIZE}, {SQLT_CHAR, 0},
    {SQLT_DECIMAL, TSN_DECSIZE},
};


// The host buffers' bytes and the indicators, one after the other.
std::string host_bytes(const std::vector<std::unique_ptr<char[]>> &buffers, const std::vector<sqlvar_struct> &items)
{
    std::string bytes;
    size_t next = 0;
    for (const sqlvar_struct &item : items) {
        if (next < buffers.size() && item.sqldata == buffers[next].get())
            bytes.append(buffers[next++].get(), static_cast<size_t>(item.sqllen));
        if (item.sqlind != nullptr)
            bytes.append(reinterpret_cast<const char *>(item.sqlind), sizeof *item.sqlind);
    }
    return bytes;
}

// Every host buffer filled with one byte, so that what a delivery leaves unwritten shows.
void scribble(const std::vector<std::unique_ptr<char[]>> &buffers, const std::vector<sqlvar_struct> &items)
{
    size_t next = 0;
    for (const sqlvar_struct &item : items) {
        if (next < buffers.size() && item.sqldata == buffers[next].get())
            std::memset(buffers[next++].get(), 0xA5, static_cast<size_t>(item.sqllen));
        if (item.sqlind != nullptr)
            *item.sqlind = static_cast<int16_t>(0xA5A5);
    }
}

// A row the one-pass delivery took, delivered once more the way the FETCH after it takes the next row of
// the buffer: by the pass that calls nothing, or, when a value needs a call, by the pass with the calls.
// From the same host bytes, both must leave what the one-pass delivery leaves.
void deliver_again(sqcursor &record, std::vector<sqlvar_struct> &items,
                   const std::vector<std::unique_ptr<char[]>> &buffers, int mode, sqlitcb *block)
{
    const int16_t saved_count = record.row_count;
    record.row_count = 1;  // the row at the position is one the buffer still holds
    const sqplan::UnpackPlan *plan = sqplan::plan_for_rows_left(&record);
    record.row_count = saved_count;
    if (plan == nullptr)
        return;
    scribble(buffers, items);
    if (_sqdeliver_planned(&record, static_cast<int>(items.size()), items.data(), mode, block) == 0)
        std::abort();  // it took this row a moment ago
    const std::string delivered_alone = host_bytes(buffers, items);
    scribble(buffers, items);
    const bool need_indicator = (mode & SQ_UPD_NEEDIND) != 0;
    int delivered = sqplan::deliver_alone_call_free(*plan, items.data(), record.buf_pos, need_indicator);
    if (delivered == sqplan::kNeedsCalls) {
        scribble(buffers, items);
        const sqplan::GeneralSteps general{&record, mode, block};
        delivered = sqplan::deliver_alone_with_calls(*plan, items.data(), record.buf_pos, need_indicator, general);
    }
    if (delivered != sqplan::kOk || host_bytes(buffers, items) != delivered_alone)
        std::abort();
}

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
    conn.capabilities[1] = (flags & 0x8) != 0 ? 0x10 : 0;
    conn.pad_varchar = (flags & 0x4) != 0 ? 1 : 0;
    conn.tx_event[0] = -1;
    block->current_conn = &conn;
    _sqclrca(block);

    std::vector<sqcoldesc> columns(static_cast<size_t>(ncols));
    std::vector<sqlvar_struct> items(static_cast<size_t>(ncols));
    std::vector<int16_t> indicators(static_cast<size_t>(ncols));
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<tsn_var_t *> records;
    for (int i = 0; i < ncols; ++i) {
        const uint8_t *d = input.described + i * kColumnBytes;
        columns[static_cast<size_t>(i)] = described_column(d, kColumnTypes);
        const HostKind &kind = pick(kHosts, d[3]);
        sqlvar_struct &item = items[static_cast<size_t>(i)];
        item.sqltype = static_cast<int16_t>(kind.type);
        if ((flags & 0x20) != 0)
            item.sqlind = &indicators[static_cast<size_t>(i)];
        if (kind.size < 0) {
            tsn_var_t *var = nullptr;
            sqli_private_var_init(&var);
            records.push_back(var);
            item.sqldata = reinterpret_cast<char *>(var);
            item.sqllen = static_cast<int32_t>(sizeof(tsn_var_t));
            continue;
        }
        const int32_t length = kind.size > 0 ? kind.size : 1 + (d[3] >> 3);
        buffers.push_back(std::make_unique<char[]>(static_cast<size_t>(length)));
        item.sqldata = buffers.back().get();
        item.sqllen = length;
    }

    FetchedRow fetched(input.row, input.row_length, columns, (flags & 0x1) != 0);
    const int mode = ((flags & 0x2) != 0 ? SQ_UPD_DESCRIPTOR : 0) | ((flags & 0x10) != 0 ? SQ_UPD_NEEDIND : 0);
    _iqupdtargs(&fetched.record, ncols, items.data(), nullptr, mode, block);
    // The same row again by the one-pass delivery of a buffered row, on the plan the first delivery made.
    if (_sqdeliver_planned(&fetched.record, ncols, items.data(), mode, block) != 0)
        deliver_again(fetched.record, items, buffers, mode, block);

    for (tsn_var_t *var : records)
        tsn_var_freevar(&var);
    // A collection the row gave a collection host variable is the program's to free.
    for (const sqlvar_struct &item : items)
        if (item.sqltype == CTYPE_COLLECTION)
            tsn_coll_free(reinterpret_cast<coll_t *>(item.sqldata));
    block->current_conn = nullptr;
    return 0;
}
