// Walking the BYTE/TEXT fields of the rows in a fetch buffer, stepping over the other fields by the
// sizes the row image gives them. Every step is checked against the row's length and the buffer.
#include "sqli/blob_rows.h"

#include "oslib/byteorder.h"
#include "oslib/ostcb.h"
#include "sqli/blob_segments.h"
#include "sqli/connrec.h"
#include "sqli/fetch.h"

namespace sqblob {
namespace {

constexpr int64_t kCollectionHeader = 4;
constexpr int64_t kUdtHeader = 5;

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

bool unpadded_varchar(const sqlitcb *block)
{
    return block->current_conn != nullptr && block->current_conn->pad_varchar != 0;
}

// Bytes of the field at p, with left bytes left in the row: -1 when it does not fit.
int64_t field_size(const sqcoldesc &column, const char *p, int64_t left, bool unpadded)
{
    const ColumnType t = layout_type(column);
    int64_t size;
    switch (t.type) {
    case SQLT_BYTE:
    case SQLT_TEXT:
        size = TBLOB_SIZE;
        break;
    case SQLT_VARCHAR:
    case SQLT_NVARCHAR:
        if (!unpadded)
            size = gettupsize(t.type, t.length);
        else
            size = left < 1 ? -1 : 1 + static_cast<unsigned char>(p[0]);
        break;
    case SQLT_SET:
    case SQLT_MULTISET:
    case SQLT_LIST:
    case SQLT_ROW:
    case SQLT_COLLECTION:
        size = left < kCollectionHeader ? -1 : kCollectionHeader + ldlong(p);
        break;
    case SQLT_UDTVAR:
    case SQLT_UDTFIXED:
    case SQLT_LVARCHAR:
    case SQLT_BOOLEAN:
        size = left < kUdtHeader ? -1 : kUdtHeader + ldlong(p + 1);
        break;
    default:
        size = gettupsize(t.type, t.length);
        break;
    }
    return size < 0 || size > left ? -1 : size;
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

int walk_blob_fields(sqcursor *cursor, int32_t rows, int32_t count, const BlobVisitor &visit, sqlitcb *block)
{
    const int32_t columns = count < cursor->ncols ? count : cursor->ncols;
    const bool unpadded = unpadded_varchar(block);
    for (int32_t row = 0; row < rows; ++row) {
        const char *p = nullptr;
        int64_t left = 0;
        if (!locate_row(cursor, row, &p, &left)) {
            protocol_error(block);
            return -1;
        }
        for (int32_t column = 0; column < columns; ++column) {
            int64_t size = field_size(cursor->col_desc[column], p, left, unpadded);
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
