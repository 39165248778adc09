/*
 * Rows of the client API. A row keeps the binary form of each column in one aligned block, with the
 * indicator of each; a character column has a variable-length datum pointing into the block. The block's
 * layout follows the columns' types (hostForm), so a fetch can write a row straight into it and a copy is
 * one copy of the block.
 */
#ifndef TSN_PLATFORM_MIAPI_ROWS_H
#define TSN_PLATFORM_MIAPI_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "locator.h"
#include "mi.h"
#include "platform/miapi/blockword.h"
#include "platform/miapi/types.h"
#include "platform/miapi/vardata.h"

struct mi_row {
    struct Column {
        size_t offset = 0;     // of its bytes in the block
        int size = 0;          // bytes reserved
        int16_t indicator = 0; // below 0: NULL
        bool text = false;     // a character column: its datum is `var`
        bool complex = false;  // a collection or row column: its bytes are a coll_t the row owns
        bool locator = false;  // a BYTE or TEXT column: its bytes are a loc_t whose buffer the row owns
        mi_lvarchar var{};     // points into the block, or at a BYTE or TEXT column's buffer
        uint64_t measured = 0; // a character column: the fill whose text var describes
    };
    std::shared_ptr<const mi_row_desc> desc;
    std::vector<miapi::BlockWord> block;
    std::vector<Column> columns;
    mi_save_set *set = nullptr; // the save set that holds this copy
    // Counts the values written into the block, so that a character column is measured once per fill,
    // when it is first read, and a row read for some columns only measures none of the others.
    uint64_t fill = 1;
    bool locators = false; // some column is BYTE or TEXT, whose datum follows its locator's buffer
    // A statement fetches into this row. A save set that takes it in holds it without a copy: the
    // statement fetches into a new row from then on, or has it back when the set lets it go first or
    // hands it back to be fetched into in place (refetch).
    bool fetchTarget = false;
    bool refetch = false;
    // Row columns' values as rows, by column, made when first asked for (none until then; a copy of the
    // row makes its own), so that copying a row stays a copy of its block and its column records.
    std::unique_ptr<std::vector<std::unique_ptr<mi_row>>> fieldRows;

    mi_row() = default;
    mi_row(const mi_row &) = delete;
    mi_row &operator=(const mi_row &) = delete;
    ~mi_row();
    char *at(const Column &c) { return reinterpret_cast<char *>(block.data()) + c.offset; }
};

struct mi_save_set {
    std::vector<mi_row *> rows;
};

namespace miapi {

// How the runtime hands a column of an SQL type to a program: the C host type and the bytes it takes
// for a column of length word sqllen; text marks a character column.
struct HostForm {
    int hostType;
    int bytes;
    bool text;
};
// The host form of an SQL type code and length word; hostType 0 when the library reads no such column.
HostForm hostForm(int code, int sqllen);

// A row of desc with room for each column by sizes[i] (text columns: bytes without terminator), every
// column NULL; nullptr when memory runs out.
mi_row *newRow(std::shared_ptr<const mi_row_desc> desc, const std::vector<int> &sizes);
// After new values were written into the block: each text column is to be measured again (from the
// terminator the runtime wrote, when mi_value first gives it), each BYTE and TEXT column's datum points at
// the bytes its locator received, and the rows made of row columns' earlier values are forgotten. false
// when memory runs out. Inline, since a row without BYTE or TEXT columns settles by a count alone;
// settleLocators is the half for those columns.
bool settleLocators(mi_row *row);
inline bool settleText(mi_row *row)
{
    row->fieldRows.reset();
    ++row->fill;
    return !row->locators || settleLocators(row);
}

mi_row *copyRow(const mi_row *row);

// A character column's datum for the block's present fill: its bytes up to the terminator the runtime
// wrote (or the room, when it wrote none).
void measureText(mi_row *row, mi_row::Column &c);
// mi_value of column (which the row has) when it is NULL or neither BYTE, TEXT, a collection nor a row,
// as most columns are. Inline, so that a reader of column after column makes no call; mi_value gives its
// other columns.
inline int plainValue(mi_row *row, mi_row::Column &c, MI_DATUM *datum, int *length)
{
    if (c.indicator < 0) {
        *datum = nullptr;
        *length = 0;
        return MI_NULL_VALUE;
    }
    if (c.text) {
        if (c.measured != row->fill)
            measureText(row, c);
        *datum = &c.var;
        *length = c.var.length;
    } else {
        *datum = row->at(c);
        *length = c.size;
    }
    return MI_NORMAL_VALUE;
}
// The bytes of a column of the row that holds a value of a fixed size (a number, a date and the like:
// neither NULL nor a character, BYTE, TEXT, collection or row column), in place in the block, as mi_value
// gives them; false for any other column. In line: a reader of such columns row after row takes them here.
inline bool fixedValue(mi_row *row, size_t column, const char **bytes, int *length)
{
    if (column >= row->columns.size())
        return false;
    const mi_row::Column &c = row->columns[column];
    if (c.indicator < 0 || c.text || c.locator || c.complex)
        return false;
    *bytes = row->at(c);
    *length = c.size;
    return true;
}
// mi_value of a row's column for a caller that knows row and its arguments are there: the plain columns
// in line, the others through mi_value.
inline int columnValue(mi_row *row, size_t column, MI_DATUM *datum, int *length)
{
    if (column >= row->columns.size())
        return MI_ERROR;
    mi_row::Column &c = row->columns[column];
    if (c.indicator >= 0 && (c.locator || c.complex))
        return mi_value(row, static_cast<int>(column), datum, length);
    return plainValue(row, c, datum, length);
}

// BYTE and TEXT columns (blobcolumns.cpp). A column's loc_t is a memory locator whose buffer the runtime
// allocates when it receives a value; the row owns that buffer. Its bytes are always followed by a
// terminator, so a TEXT column's bytes are also a string.
// An empty locator of the SQL type code, NULL, ready to receive.
void startLocator(loc_t &locator, int code);
// Points the column's datum at the locator's bytes; false when the terminator finds no memory.
bool settleLocator(mi_row::Column &column, loc_t &locator);
// Gives the locator its own copy of n bytes; false when memory runs out (the locator is then empty).
bool fillLocator(loc_t &locator, const char *bytes, size_t n);
void freeLocator(loc_t &locator);


} // namespace miapi

#endif
