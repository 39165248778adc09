// The type list of SQLGetTypeInfo (see typelist.h). What a row says about its type (literal affixes,
// searchability, case, sign, auto-increment, fixed scale, sizes) comes from the driver's type tables, so
// the list and the description of a column of that type agree; the list adds the name, the create
// parameters and the scale range.
#include "odbc/types/typelist.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "datetime.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/describe_records.h"
#include "odbc/statement/statement.h"
#include "odbc/types/sqltypes_table.h"
#include "oslib/storedforms/byteorder.h"
#include "sqli/connection/connrec.h"
#include "sqltypes.h"

namespace odbc {
namespace {

// Doubles as the "no value" mark in ListRow's scales and in RowImage::small, which turns it into
// the server's NULL. Every real scale in kRows is 0 or more, so -1 is free there; a column that
// had to show a true -1 could not go through small.
constexpr int16_t kNone = -1;  // a NULL in the list's number columns
constexpr int16_t kStmtSelect = 2;
constexpr int16_t kStateCursorOpen = 5;

// One row the list can return. Several rows may share a server type and differ only in qualifier,
// as the INTERVAL rows do, so addRow takes the common properties from the driver's table by
// server_type and only the rest from here.
struct ListRow {
    int16_t number;             // the row's place in the list
    const char *name;
    int16_t server_type;
    int16_t sql_type;           // ODBC 3 concise type
    // 0 means the size is the type table's fixed column_size; any other value makes addRow compute
    // the size from the qualifier.
    int32_t qualifier;          // DATETIME and INTERVAL: the qualifier the name stands for
    // nullptr gives a NULL CREATE_PARAMS: the type name is used without arguments.
    const char *create_params;
    // kNone for types without a scale. Equal values mean the name already fixes it, as 5 and 5 for
    // FRACTION(5) or 3 and 3 for the intervals ending in TU_F3.
    int16_t min_scale, max_scale;
};

constexpr int32_t dt(int start, int end) { return TU_DTENCODE(start, end); }
// The first argument is the digit count of the leading field: 4 when the interval starts at the
// year, 2 otherwise. addRow reads it back with TU_FLEN for INTERVAL_PRECISION, so INTERVAL YEAR TO
// MONTH reports 4 and INTERVAL DAY TO HOUR reports 2.
constexpr int32_t iv(int start, int end) { return TU_IENCODE(start == TU_YEAR ? 4 : 2, start, end); }

// Rows 15, 20 to 24, 33, 44, 45 and 50 are types the server does not have (BLOB, CLOB and spare places).
constexpr ListRow kRows[] = {
    {0, "SMALLINT", SQLT_SMALLINT, SQL_SMALLINT, 0, nullptr, 0, 0},
    {1, "INTEGER", SQLT_INTEGER, SQL_INTEGER, 0, nullptr, 0, 0},
    {2, "SERIAL", SQLT_SERIAL, SQL_INTEGER, 0, nullptr, 0, 0},
    {3, "SMALLFLOAT", SQLT_SMALLFLOAT, SQL_REAL, 0, nullptr, kNone, kNone},
    {4, "FLOAT", SQLT_FLOAT, SQL_DOUBLE, 0, nullptr, kNone, kNone},
    {5, "DECIMAL", SQLT_DECIMAL, SQL_DECIMAL, 0, "precision,scale", 0, 32},
    {6, "MONEY", SQLT_MONEY, SQL_DECIMAL, 0, "precision,scale", 0, 32},
    {7, "CHAR", SQLT_CHAR, SQL_CHAR, 0, "length", kNone, kNone},
    {8, "VARCHAR", SQLT_VARCHAR, SQL_VARCHAR, 0, "max length,min length", kNone, kNone},
    {9, "TEXT", SQLT_TEXT, SQL_LONGVARCHAR, 0, nullptr, kNone, kNone},
    {10, "BYTE", SQLT_BYTE, SQL_LONGVARBINARY, 0, nullptr, kNone, kNone},
    {11, "DATE", SQLT_DATE, SQL_TYPE_DATE, 0, nullptr, kNone, kNone},
    {12, "DATETIME YEAR TO FRACTION(5)", SQLT_DATETIME, SQL_TYPE_TIMESTAMP, dt(TU_YEAR, TU_F5), nullptr, 5, 5},
    {13, "NCHAR", SQLT_NCHAR, SQL_CHAR, 0, "length", kNone, kNone},
    {14, "NVARCHAR", SQLT_NVARCHAR, SQL_VARCHAR, 0, "max length,min length", kNone, kNone},
    {16, "DATETIME HOUR TO SECOND", SQLT_DATETIME, SQL_TYPE_TIME, dt(TU_HOUR, TU_SECOND), nullptr, 0, 0},
    {17, "INT8", SQLT_INT8, SQL_BIGINT, 0, nullptr, 0, 0},
    {18, "SERIAL8", SQLT_SERIAL8, SQL_BIGINT, 0, nullptr, 0, 0},
    {19, "LVARCHAR", SQLT_LVARCHAR, SQL_VARCHAR, 0, "max length", kNone, kNone},
    {25, "BOOLEAN", SQLT_BOOLEAN, SQL_BIT, 0, nullptr, kNone, kNone},
    {26, "INTERVAL YEAR TO YEAR", SQLT_INTERVAL, SQL_INTERVAL_YEAR, iv(TU_YEAR, TU_YEAR), nullptr, 0, 0},
    {27, "INTERVAL MONTH TO MONTH", SQLT_INTERVAL, SQL_INTERVAL_MONTH, iv(TU_MONTH, TU_MONTH), nullptr, 0, 0},
    {28, "INTERVAL DAY TO DAY", SQLT_INTERVAL, SQL_INTERVAL_DAY, iv(TU_DAY, TU_DAY), nullptr, 0, 0},
    {29, "INTERVAL HOUR TO HOUR", SQLT_INTERVAL, SQL_INTERVAL_HOUR, iv(TU_HOUR, TU_HOUR), nullptr, 0, 0},
    {30, "INTERVAL MINUTE TO MINUTE", SQLT_INTERVAL, SQL_INTERVAL_MINUTE, iv(TU_MINUTE, TU_MINUTE), nullptr, 0, 0},
    {31, "INTERVAL SECOND TO SECOND", SQLT_INTERVAL, SQL_INTERVAL_SECOND, iv(TU_SECOND, TU_SECOND), nullptr, 0, 0},
    {32, "INTERVAL SECOND TO FRACTION", SQLT_INTERVAL, SQL_INTERVAL_SECOND, iv(TU_SECOND, TU_F3), nullptr, 3, 3},
    {34, "INTERVAL YEAR TO MONTH", SQLT_INTERVAL, SQL_INTERVAL_YEAR_TO_MONTH, iv(TU_YEAR, TU_MONTH), nullptr, 0, 0},
    {35, "INTERVAL DAY TO HOUR", SQLT_INTERVAL, SQL_INTERVAL_DAY_TO_HOUR, iv(TU_DAY, TU_HOUR), nullptr, 0, 0},
    {36, "INTERVAL DAY TO MINUTE", SQLT_INTERVAL, SQL_INTERVAL_DAY_TO_MINUTE, iv(TU_DAY, TU_MINUTE), nullptr, 0, 0},
    {37, "INTERVAL DAY TO SECOND", SQLT_INTERVAL, SQL_INTERVAL_DAY_TO_SECOND, iv(TU_DAY, TU_SECOND), nullptr, 0, 0},
    {38, "INTERVAL DAY TO FRACTION", SQLT_INTERVAL, SQL_INTERVAL_DAY_TO_SECOND, iv(TU_DAY, TU_F3), nullptr, 3, 3},
    {39, "INTERVAL HOUR TO MINUTE", SQLT_INTERVAL, SQL_INTERVAL_HOUR_TO_MINUTE, iv(TU_HOUR, TU_MINUTE), nullptr, 0, 0},
    {40, "INTERVAL HOUR TO SECOND", SQLT_INTERVAL, SQL_INTERVAL_HOUR_TO_SECOND, iv(TU_HOUR, TU_SECOND), nullptr, 0, 0},
    {41, "INTERVAL HOUR TO FRACTION", SQLT_INTERVAL, SQL_INTERVAL_HOUR_TO_SECOND, iv(TU_HOUR, TU_F3), nullptr, 3, 3},
    {42, "INTERVAL MINUTE TO SECOND", SQLT_INTERVAL, SQL_INTERVAL_MINUTE_TO_SECOND, iv(TU_MINUTE, TU_SECOND), nullptr,
     0, 0},
    {43, "INTERVAL MINUTE TO FRACTION", SQLT_INTERVAL, SQL_INTERVAL_MINUTE_TO_SECOND, iv(TU_MINUTE, TU_F3), nullptr,
     3, 3},
    {46, "ROW", SQLT_ROW, kSqlRow, 0, nullptr, kNone, kNone},
    {47, "LIST", SQLT_LIST, kSqlList, 0, nullptr, kNone, kNone},
    {48, "SET", SQLT_SET, kSqlSet, 0, nullptr, kNone, kNone},
    {49, "MULTISET", SQLT_MULTISET, kSqlMultiset, 0, nullptr, kNone, kNone},
};

// Which rows an SQL type selects.
struct Selection {
    int16_t sql_type;
    // An inclusive range of ListRow numbers, not of positions in kRows. It may cover numbers that
    // have no row: 31 to 33 for SQL_INTERVAL_SECOND yields rows 31 and 32, because openTypeList
    // skips 33.
    int16_t from, to;  // from > to: no rows
};
// Each code appears once, since typeListSelection stops at the first match. The old and the new
// datetime codes have entries of their own that lead to the same row, so either kind of
// application finds it.
constexpr Selection kSelections[] = {
    {SQL_ALL_TYPES, 0, 49},
    {SQL_SMALLINT, 0, 0},
    {SQL_INTEGER, 1, 2},
    {SQL_REAL, 3, 3},
    {SQL_DOUBLE, 4, 4},
    {SQL_DECIMAL, 5, 6},
    {SQL_CHAR, 7, 7},
    {SQL_VARCHAR, 8, 8},  // and 19, below
    {SQL_LONGVARCHAR, 9, 9},
    {SQL_LONGVARBINARY, 10, 10},
    {SQL_DATE, 11, 11}, {SQL_TYPE_DATE, 11, 11},
    {SQL_TIMESTAMP, 12, 12}, {SQL_TYPE_TIMESTAMP, 12, 12},
    {SQL_TIME, 16, 16}, {SQL_TYPE_TIME, 16, 16},
    {SQL_BIGINT, 17, 18},
    {kSqlBlob, 23, 23},
    {kSqlClob, 24, 24},
    {SQL_BIT, 25, 25},
    {SQL_INTERVAL_YEAR, 26, 26}, {SQL_INTERVAL_MONTH, 27, 27}, {SQL_INTERVAL_DAY, 28, 28},
    {SQL_INTERVAL_HOUR, 29, 29}, {SQL_INTERVAL_MINUTE, 30, 30}, {SQL_INTERVAL_SECOND, 31, 33},
    {SQL_INTERVAL_YEAR_TO_MONTH, 34, 34}, {SQL_INTERVAL_DAY_TO_HOUR, 35, 35}, {SQL_INTERVAL_DAY_TO_MINUTE, 36, 36},
    {SQL_INTERVAL_DAY_TO_SECOND, 37, 38}, {SQL_INTERVAL_HOUR_TO_MINUTE, 39, 39},
    {SQL_INTERVAL_HOUR_TO_SECOND, 40, 41}, {SQL_INTERVAL_MINUTE_TO_SECOND, 42, 43},
    {kSqlRow, 46, 46},
    {kSqlList, 47, 47}, {kSqlSet, 48, 48}, {kSqlMultiset, 49, 49},
    // ODBC types the server has no column of: an empty list, as ODBC refuses only unknown codes.
    {SQL_NUMERIC, 1, 0}, {SQL_FLOAT, 1, 0}, {SQL_TINYINT, 1, 0}, {SQL_VARBINARY, 1, 0}, {SQL_BINARY, 1, 0},
    {SQL_WCHAR, 1, 0}, {SQL_WVARCHAR, 1, 0}, {SQL_WLONGVARCHAR, 1, 0}, {SQL_GUID, 1, 0},
};

// The columns of the result: server type, name for ODBC 3 and ODBC 2, nullability.
struct ListColumn {
    int16_t server_type;
    const char *name3;
    const char *name2;
    bool nullable;
};
// The order is a contract with addRow, which appends its values blindly in this sequence; a column
// moved or added here must be moved or added there too. The columns both versions share come
// first, so an ODBC 2 result is simply the first 15 entries.
constexpr ListColumn kColumns[] = {
    {SQLT_VARCHAR, "TYPE_NAME", "TYPE_NAME", false},
    {SQLT_SMALLINT, "DATA_TYPE", "DATA_TYPE", false},
    {SQLT_INTEGER, "COLUMN_SIZE", "PRECISION", true},
    {SQLT_VARCHAR, "LITERAL_PREFIX", "LITERAL_PREFIX", true},
    {SQLT_VARCHAR, "LITERAL_SUFFIX", "LITERAL_SUFFIX", true},
    {SQLT_VARCHAR, "CREATE_PARAMS", "CREATE_PARAMS", true},
    {SQLT_SMALLINT, "NULLABLE", "NULLABLE", false},
    {SQLT_SMALLINT, "CASE_SENSITIVE", "CASE_SENSITIVE", false},
    {SQLT_SMALLINT, "SEARCHABLE", "SEARCHABLE", false},
    {SQLT_SMALLINT, "UNSIGNED_ATTRIBUTE", "UNSIGNED_ATTRIBUTE", true},
    {SQLT_SMALLINT, "FIXED_PREC_SCALE", "MONEY", false},
    {SQLT_SMALLINT, "AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", true},
    {SQLT_VARCHAR, "LOCAL_TYPE_NAME", "LOCAL_TYPE_NAME", true},
    {SQLT_SMALLINT, "MINIMUM_SCALE", "MINIMUM_SCALE", true},
    {SQLT_SMALLINT, "MAXIMUM_SCALE", "MAXIMUM_SCALE", true},
    // ODBC 3 only. SQL_DATETIME_SUB is NULL for a type that is neither a datetime nor an interval.
    {SQLT_SMALLINT, "SQL_DATA_TYPE", nullptr, false},
    {SQLT_SMALLINT, "SQL_DATETIME_SUB", nullptr, true},
    {SQLT_INTEGER, "NUM_PREC_RADIX", nullptr, true},
    {SQLT_SMALLINT, "INTERVAL_PRECISION", nullptr, true},
};
// These must follow kColumns: a larger ODBC 2 count would reach entries whose name2 is nullptr.
constexpr int32_t kColumnsOdbc3 = 19, kColumnsOdbc2 = 15;
constexpr int32_t kNameLength = 128;

int32_t columnLength(int16_t serverType)
{
    // The 4 is for SQLT_INTEGER, the only other type in kColumns. A VARCHAR's length byte is not
    // counted here; openTypeList adds it to the row size.
    return serverType == SQLT_VARCHAR ? kNameLength : serverType == SQLT_SMALLINT ? 2 : 4;
}

// Decides whether a row has a sign, an auto-increment property and a radix; addRow sends NULL in
// those three columns for the rest. MONEY counts as numeric because its row carries SQL_DECIMAL,
// while BOOLEAN, as SQL_BIT, does not.
bool isNumeric(int16_t sqlType)
{
    switch (sqlType) {
    case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_REAL: case SQL_DOUBLE: case SQL_DECIMAL:
        return true;
    default: return false;
    }
}

// A row image in the form the fetch code reads from the server: VARCHAR as a length byte and the bytes
// (padded to the column's length unless the server sends them unpadded), the integers big-endian with
// their NULL values.
class RowImage {
public:
    explicit RowImage(bool unpadded) : unpadded_(unpadded) {}
    void text(const char *value)
    {
        // Capping at 128 keeps the value within the column and its length within one byte.
        const size_t n = value == nullptr ? 1 : std::min(std::strlen(value), static_cast<size_t>(kNameLength));
        const size_t at = bytes_.size();
        // The zero fill supplies both the padding and the NUL of a NULL value. "SMALLINT" takes
        // 129 bytes when padded (length 8, 8 characters, 120 zeros) and 9 when not.
        bytes_.resize(at + 1 + (unpadded_ ? n : kNameLength), 0);
        bytes_[at] = static_cast<unsigned char>(n);  // NULL: length 1 and a NUL
        if (value != nullptr)
            std::memcpy(bytes_.data() + at + 1, value, n);
    }
    void small(int32_t value)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + 2);
        // INT16_MIN is the server's NULL for a SMALLINT, as INT32_MIN is for an INTEGER in whole.
        stint(value == kNone ? INT16_MIN : value, bytes_.data() + at);
    }
    // Takes NULL as a separate flag, so -1 stays an ordinary value here, unlike in small.
    void whole(int32_t value, bool null)
    {
        const size_t at = bytes_.size();
        bytes_.resize(at + 4);
        stlong(null ? INT32_MIN : value, bytes_.data() + at);
    }
    std::vector<unsigned char> &bytes() { return bytes_; }

private:
    bool unpadded_;
    std::vector<unsigned char> bytes_;
};

// Searches by number because the gaps make number and array position differ: row 16 sits at index
// 15. Returns nullptr for a number without a row.
const ListRow *rowNumbered(int32_t number)
{
    for (const ListRow &row : kRows)
        if (row.number == number)
            return &row;
    return nullptr;
}

// Appends one row in the order of kColumns, stopping after the 15 shared columns for an ODBC 2
// application.
void addRow(RowImage &image, const ListRow &row, bool odbc3)
{
    const TypeDef *type = typeOfServerType(row.server_type);
    // A throwaway descriptor record that carries only the qualifier, which is what the type's
    // display_size needs to measure a DATETIME or INTERVAL.
    DescRecord measured;
    measured.encoded_length = row.qualifier;
    int32_t size = row.qualifier != 0 ? type->display_size(measured) : type->column_size;
    TypeShape shape{row.sql_type, row.sql_type, 0};
    sqlTypeShape(row.sql_type, 0, shape);
    // ODBC 2 knows the datetime types by their old codes.
    int16_t dataType = row.sql_type;
    // The old codes are consecutive from SQL_DATE (9), in the order of the datetime subcodes. A
    // timestamp has subcode 3, so 9 + 3 - 1 gives 11, SQL_TIMESTAMP.
    if (!odbc3 && shape.verbose == SQL_DATETIME)
        dataType = static_cast<int16_t>(SQL_DATE + shape.code - 1);
    const bool numeric = isNumeric(row.sql_type);
    // An empty affix is sent as NULL, so a type without literal quoting reads as having none and
    // not as having an empty string.
    const auto affix = [](const char *text) { return text != nullptr && *text != '\0' ? text : nullptr; };
    image.text(row.name);
    image.small(dataType);
    image.whole(size, false);
    image.text(affix(type->literal_prefix));
    image.text(affix(type->literal_suffix));
    image.text(row.create_params);
    image.small(SQL_NULLABLE);
    image.small(type->case_sensitive);
    image.small(type->searchable);
    image.small(numeric ? type->is_unsigned : kNone);
    image.small(type->fixed_prec_scale);
    image.small(numeric ? type->auto_unique : kNone);
    image.text(row.name);
    image.small(row.min_scale);
    image.small(row.max_scale);
    if (!odbc3)
        return;
    // The verbose type, SQL_DATETIME or SQL_INTERVAL for those families, whereas DATA_TYPE above
    // holds the concise one. The subcode that follows tells the members of a family apart.
    image.small(shape.verbose);
    image.small(shape.code != 0 ? shape.code : kNone);
    // The radix is 10 for numeric types, the approximate ones included, and NULL for the others.
    image.whole(10, !numeric);
    image.small(shape.verbose == SQL_INTERVAL ? TU_FLEN(row.qualifier) : kNone);
}

}  // namespace

// Replaces whatever rows held. True with an empty list means a known code without rows; false
// means an unknown code. The numbers may include gaps, so their count is not the row count:
// SQL_ALL_TYPES gives 50 numbers for 41 rows.
bool typeListSelection(int16_t sql_type, std::vector<int32_t> &rows)
{
    rows.clear();
    for (const Selection &s : kSelections) {
        if (sql_type != s.sql_type)
            continue;
        for (int32_t n = s.from; n <= s.to; ++n)
            rows.push_back(n);
        // LVARCHAR is also an SQL_VARCHAR but not adjacent to row 8, and a Selection holds a
        // single range, so the result here is 8 and 19.
        if (sql_type == SQL_VARCHAR)
            rows.push_back(19);
        return true;
    }
    return false;
}

int16_t openTypeList(StmtBlock *stmt, const std::vector<int32_t> &rows, int32_t &word)
{
    const bool odbc3 = isOdbc3Application(stmt);
    const DbcBlock *dbc = connectionOf(stmt);
    // The images must have the form the fetch code expects on this connection: a nonzero
    // pad_varchar selects the short form, and without a connection the padded one is used.
    const bool unpadded = dbc != nullptr && dbc->conn != nullptr && dbc->conn->pad_varchar != 0;
    ExecState &ex = stmt->exec;
    ex.kind = kStmtSelect;
    ex.has_select = true;
    ReplyState &reply = ex.reply;
    reply.statement_type = kStmtSelect;
    reply.result_set = true;
    reply.columns.clear();
    const int32_t count = odbc3 ? kColumnsOdbc3 : kColumnsOdbc2;
    for (int32_t c = 0; c < count; ++c) {
        const ListColumn &column = kColumns[c];
        ColumnDesc d;
        d.name = odbc3 ? column.name3 : column.name2;
        d.server_type = column.server_type;
        // The 0x100 bit marks a column that does not accept NULL, next to the type code in the low
        // bits.
        d.type_word = static_cast<int16_t>(column.server_type | (column.nullable ? 0 : 0x100));
        d.length = columnLength(column.server_type);
        d.start = reply.row_size;
        // The extra byte is the VARCHAR's length byte, matching what RowImage::text writes.
        reply.row_size += d.server_type == SQLT_VARCHAR ? d.length + 1 : d.length;
        reply.columns.push_back(d);
    }
    // Needs the column list complete. A failure here or in the next two calls returns before the
    // statement is marked executed or its state changed.
    if (int16_t rc = describeIntoRecords(stmt, word); rc < 0)
        return rc;
    // The list has no parameters, so both parameter descriptors are brought to zero records.
    if (int16_t rc = forceRecordCount(stmt, &stmt->desc.ipd, 0, word); rc < 0)
        return rc;
    if (int16_t rc = forceRecordCount(stmt, stmt->desc.apd_in_use, 0, word); rc < 0)
        return rc;
    reply.clearRows();
    for (int32_t n : rows) {
        const ListRow *row = rowNumbered(n);
        if (row == nullptr)
            continue;
        RowImage image(unpadded);
        addRow(image, *row, odbc3);
        reply.rows.insert(reply.rows.end(), image.bytes().begin(), image.bytes().end());
        // Lengths are kept per row because unpadded images differ in size with their texts.
        reply.row_lengths.push_back(static_cast<int32_t>(image.bytes().size()));
        ++reply.rows_in_buffer;
    }
    resetResults(stmt);
    // Set after resetResults, so that the reset cannot undo it: every row is already in the buffer
    // and there is nothing to ask the server for.
    stmt->result.server_done = true;
    ex.executed = true;
    stmt->state = kStateCursorOpen;
    return 0;
}

}  // namespace odbc
