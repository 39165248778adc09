// Walking the BYTE/TEXT fields of the rows in a fetch buffer, stepping over the other fields by the
// sizes the row decoding gives them. Every step is checked against the row's length and the buffer.
#include "sqli/largeobjects/blob_rows.h"

#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob_segments.h"
#include "sqli/connection/connrec.h"
#include "sqli/rows/fetch.h"

namespace sqblob {
namespace {

struct ColumnType {
    int type;
    int32_t length;
};

// A distinct type over a built-in type is laid out as its source type.
ColumnType layout_type(const sqcoldesc &column)
{
    if ((column.flags & SQD_BUILTIN_DISTINCT) != 0)
        return {static_cast<int>(column.source_type) & SQLT_TYPEMASK, static_cast<int32_t>(column.base_length)};
    return {column.coltype & SQLT_TYPEMASK, column.length};
}

// Start and length of row row in the buffer: false when the buffer does not hold it.
bool locate_row(const sqcursor *cursor, int32_t row, const char **start, int64_t *length)
{
    int64_t offset = 0;
    int64_t size = cursor->row_size;
    const int32_t *info = cursor->_SQCcl_tupleinfo;
    if (cursor->var_col_count != 0 && info != nullptr) {
        if (row > info[SQ_TUPINFO_CAPACITY])
            return false;
        for (int32_t i = 0; i < row; ++i)
            offset += info[SQ_TUPINFO_ROWS + i];
        size = info[SQ_TUPINFO_ROWS + row];
    } else {
        offset = static_cast<int64_t>(row) * cursor->row_size;
    }
    if (cursor->buf_start == nullptr || offset < 0 || size < 0 || offset + size > cursor->buffer_size)
        return false;
    *start = cursor->buf_start + offset;
    *length = size;
    return true;
}

}  // namespace

bool is_blob_column(const sqcursor *cursor, int32_t column)
{
    if (cursor->col_desc == nullptr || column < 0 || column >= cursor->ncols)
        return false;
    const int type = layout_type(cursor->col_desc[column]).type;
    return type == SQLT_BYTE || type == SQLT_TEXT;
}

int walk_blob_fields(sqcursor *cursor, int32_t rows, int32_t count, const struct sqlvar_struct *items,
                     const BlobVisitor &visit, sqlitcb *block)
{
    const int32_t columns = items == nullptr ? 0 : count < cursor->ncols ? count : cursor->ncols;
    for (int32_t row = 0; row < rows; ++row) {
        const char *p = nullptr;
        int64_t left = 0;
        if (!locate_row(cursor, row, &p, &left)) {
            protocol_error(block);
            return -1;
        }
        for (int32_t column = 0; column < columns; ++column) {
            // Each field as the row decoding took it: the host variable may have asked for another
            // form than the column's.
            int64_t size = _sqfieldsize(cursor, column, &items[column], p, left, block);
            if (size < 0) {
                protocol_error(block);
                return -1;
            }
            if (is_blob_column(cursor, column)) {
                if (int r = visit(row, column, p); r != 0)
                    return r;
            }
            p += size;
            left -= size;
        }
    }
    return 0;
}

int32_t indicator_element_size(int type, int length)
{
    return afrtypmsize(type, length);
}

}  // namespace sqblob
