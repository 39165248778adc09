// The describe replies into the IRD and the IPD (see describe_records.h).
#include "odbc/statement/describe_records.h"

#include "datetime.h"
#include "odbc/handles/handles.h"
#include "odbc/types/sqltypes_table.h"
#include "sqltypes.h"

namespace odbc {
namespace {

constexpr int32_t kDatetimeOctets = 24;

// The column flags of a record: the high bits of the server's type word, with the bit of 1 set when the
// column accepts NULL (the type word marks the opposite, a column that does not).
int16_t columnFlags(const ColumnDesc &column)
{
    return static_cast<int16_t>((column.type_word & ~0x1FF) | (column.nullable() ? 1 : 0));
}

// The server's side of a record: its type code, length word, nullability and names.
void describeRecord(DescRecord &rec, const ColumnDesc &column)
{
    rec.server_type = column.server_type;
    rec.fetch_type = 0;
    rec.encoded_length = column.length;
    rec.server_flags = columnFlags(column);
    rec.description_words[0] = column.ext_word1;
    rec.description_words[1] = column.ext_word2;
    rec.description_long = column.ext_long;
    rec.described = 1;
    rec.result_column = true;
    rec.unnamed = column.unnamed ? SQL_UNNAMED : SQL_NAMED;
    rec.column_name = column.name;
    rec.ext_type_id = column.ext_id;
    rec.ext_type_name = column.ext_name;
    rec.ext_type_owner = column.ext_owner;
    rec.type_def = typeOfServerType(column.server_type);
}

// The measures of a described record from its type's definition.
void measureRecord(DescRecord &rec, const ColumnDesc &column)
{
    const TypeDef *type = rec.type_def;
    int base = column.baseType();
    if (type == nullptr) {
        rec.length = rec.octet_length = rec.precision = static_cast<int16_t>(column.length);
        return;
    }
    if (type->length != nullptr)
        rec.length = type->length(rec);
    if (type->precision != nullptr)
        rec.precision = static_cast<int16_t>(type->precision(rec));
    if (type->scale != nullptr)
        rec.scale = static_cast<int16_t>(type->scale(rec));
    if (type->display_size != nullptr)
        rec.display_size = type->display_size(rec);
    rec.radix = numericRadix(type->sql_type);
    // A VARCHAR holds its own maximum length; the type's octet length is that of the largest one.
    // An interval's leading precision: the digits of its first field (YEAR(3) TO MONTH has three).
    if (base == SQLT_INTERVAL)
        rec.interval_precision = TU_FLEN(column.length);
    if (base == SQLT_DATETIME || base == SQLT_INTERVAL)
        rec.octet_length = kDatetimeOctets;
    else if (type->octet_length > 0 && base != SQLT_VARCHAR)
        rec.octet_length = type->octet_length;
    else
        rec.octet_length = rec.length;
}

}  // namespace

int16_t describeResultColumn(StmtBlock *stmt, int32_t n, const ColumnDesc &column, int32_t &word)
{
    DescBlock &ird = stmt->desc.ird;
    DescRecord &rec = ird.records[static_cast<size_t>(n)];
    describeRecord(rec, column);
    // The type SQLDescribeCol answers: a DATETIME or INTERVAL column's qualifier names its SQL type.
    int16_t sqlType = rec.type_def != nullptr ? sqlTypeOfColumn(column.server_type, column.length) : SQL_VARCHAR;
    if (int16_t rc = setDescTypeField(stmt, &ird, n, sqlType, -1, word); rc < 0)
        return rc;
    describeRecord(rec, column);
    measureRecord(rec, column);
    return 0;
}

void describeBookmarkColumn(DescRecord &rec, bool variable)
{
    ColumnDesc mark;
    mark.type_word = static_cast<int16_t>(SQLT_INTEGER | 0x100);
    mark.server_type = SQLT_INTEGER;
    mark.length = 4;
    mark.unnamed = true;
    rec = DescRecord{};
    describeRecord(rec, mark);
    rec.concise_type = rec.verbose_type = SQL_INTEGER;
    measureRecord(rec, mark);
    if (!variable)
        return;
    // Variable bookmarks are binary (SQL_C_VARBOOKMARK): the same four bytes, of no server type.
    rec.type_def = nullptr;
    rec.concise_type = rec.verbose_type = SQL_BINARY;
    rec.length = rec.octet_length = rec.precision = 4;
    rec.scale = 0;
    rec.display_size = 8;
    rec.radix = 0;
}

int16_t describeIntoRecords(StmtBlock *stmt, int32_t &word)
{
    const ReplyState &rs = stmt->exec.reply;
    DescBlock &ird = stmt->desc.ird;
    int32_t columns = static_cast<int32_t>(rs.columns.size());
    if (int16_t rc = forceRecordCount(stmt, &ird, 0, word); rc < 0)
        return rc;
    if (rs.result_set && columns > 0) {
        if (int16_t rc = assertDescRecords(stmt, &ird, columns, word); rc < 0)
            return rc;
        if (int16_t rc = forceRecordCount(stmt, &ird, columns, word); rc < 0)
            return rc;
        for (int32_t n = 1; n <= columns; ++n) {
            if (int16_t rc = describeResultColumn(stmt, n, rs.columns[static_cast<size_t>(n - 1)], word); rc < 0)
                return rc;
        }
    }
    DescBlock &ipd = stmt->desc.ipd;
    int32_t params = static_cast<int32_t>(rs.params.size());
    if (params > 0) {
        if (int16_t rc = assertDescRecords(stmt, &ipd, params, word); rc < 0)
            return rc;
        for (int32_t n = 1; n <= params; ++n) {
            DescRecord &rec = ipd.records[static_cast<size_t>(n)];
            const ColumnDesc &param = rs.params[static_cast<size_t>(n - 1)];
            rec.server_type = param.server_type;
            rec.encoded_length = param.length;
            rec.server_flags = columnFlags(param);
            rec.described = 1;
        }
    }
    return 0;
}

}  // namespace odbc
