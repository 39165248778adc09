// Walking the rows of a cursor's fetch buffer by position, row count and row table.
#include "sqli/rows/fetch_rows.h"

namespace {

bool variable_rows(const sqcursor *cursor)
{
    return cursor->var_col_count != 0 && cursor->_SQCcl_tupleinfo != nullptr;
}

// Bytes of row index of the row table, or -1 when the table does not hold it.
int64_t table_length(const sqcursor *cursor, int32_t index)
{
    const int32_t *info = cursor->_SQCcl_tupleinfo;
    if (index < 0 || index > info[SQ_TUPINFO_CAPACITY])
        return -1;
    return info[SQ_TUPINFO_ROWS + index];
}

}  // namespace

extern "C" {

void sq_rows_reset(sqcursor *cursor)
{
    cursor->buf_pos = cursor->buf_start;
    cursor->row_count = 0;
    if (int32_t *info = cursor->_SQCcl_tupleinfo; info != nullptr) {
        // No row is being served at -1, and table_length rejects that index until sq_rows_rewind
        // sets it to 0.
        info[SQ_TUPINFO_INDEX] = -1;
        info[SQ_TUPINFO_TOTAL] = 0;
    }
}

void sq_rows_rewind(sqcursor *cursor)
{
    cursor->buf_pos = cursor->buf_start;
    if (int32_t *info = cursor->_SQCcl_tupleinfo; info != nullptr && cursor->var_col_count != 0)
        info[SQ_TUPINFO_INDEX] = 0;
}

void sq_rows_advance_table(sqcursor *cursor)
{
    // sq_rows_advance comes here on the opposite of this condition, so handing fixed-size rows
    // back to it cannot loop.
    if (!variable_rows(cursor)) {
        sq_rows_advance(cursor);
        return;
    }
    if (cursor->row_count > 0)
        cursor->row_count = static_cast<int16_t>(cursor->row_count - 1);
    int32_t *info = cursor->_SQCcl_tupleinfo;
    // The length must be read before the index steps on, since it belongs to the row being left:
    // with rows of 40 and 25 bytes, index 0 moves the position by 40 and becomes 1.
    int64_t length = table_length(cursor, info[SQ_TUPINFO_INDEX]);
    if (length > 0 && cursor->buf_pos != nullptr)
        cursor->buf_pos += length;
    ++info[SQ_TUPINFO_INDEX];
}

int sq_rows_seek(sqcursor *cursor, int32_t index, int32_t held)
{
    if (index < 0 || index >= held || cursor->buf_start == nullptr)
        return -1;
    int64_t offset = 0;
    if (variable_rows(cursor)) {
        // The offset is the sum of the lengths before the wanted row: for lengths 40, 25 and 60,
        // index 2 lies at 65.
        for (int32_t i = 0; i < index; ++i) {
            int64_t length = table_length(cursor, i);
            if (length < 0)
                return -1;
            offset += length;
        }
        if (table_length(cursor, index) < 0)
            return -1;
        cursor->_SQCcl_tupleinfo[SQ_TUPINFO_INDEX] = index;
    } else {
        offset = static_cast<int64_t>(index) * cursor->row_size;
    }
    if (offset >= cursor->buffer_size)
        return -1;
    cursor->buf_pos = cursor->buf_start + offset;
    // The wanted row itself still counts as undelivered: index 3 of 10 held rows leaves 7.
    cursor->row_count = static_cast<int16_t>(held - index);
    return 0;
}

int32_t sq_rows_held(const sqcursor *cursor)
{
    if (cursor->first_row < 1 || cursor->last_row < cursor->first_row)
        return 0;
    int64_t held = static_cast<int64_t>(cursor->last_row) - cursor->first_row + 1;
    // The record's row count is 16 bits wide, so a larger batch is reported as unknown; rows 11 to
    // 20 give 10.
    return held > 32767 ? 0 : static_cast<int32_t>(held);
}

}  // extern "C"
