// What a descriptor record's type makes of it: writing a type consistently (concise type, verbose type,
// code and the fields that follow from them), checking type and code before they are read, the type and
// name a record reports, and its measures (precision, length, octet length, scale, nullability).
#include <cstring>

#include "odbc/descriptors/desc_internal.h"
#include "odbc/types/sqltypes_table.h"

namespace odbc {
namespace {

// Columns of this server type carry no nullability.
constexpr int16_t kServerTypeNoNullInfo = 51;

// A plain range test, so it holds only while the row and collection codes stay contiguous from
// kSqlMultiset to kSqlRow.
bool isRowOrCollection(int16_t t) { return t >= kSqlMultiset && t <= kSqlRow; }
bool isLongOrLob(int16_t t) { return t == kSqlClob || t == kSqlBlob || t == SQL_LONGVARBINARY || t == SQL_LONGVARCHAR; }

// Whether a type definition's name says the varying type is one of its own (LVARCHAR, NVARCHAR), whose
// octet length and column size come from the definition rather than the column.
bool ownVarying(const TypeDef *def) { return def != nullptr && def->name != nullptr && std::strcmp(def->name, "VARCHAR") != 0; }

// Defaults of the fields that depend on the verbose type just written.
void defaultDependents(DescRecord &rec)
{
    switch (rec.verbose_type) {
    case SQL_CHAR: case SQL_VARCHAR:
        rec.length = 1;
        rec.precision = 0;
        break;
    // Precision and scale are set together, so a scale left from an earlier type cannot survive a
    // change to a decimal type.
    case SQL_NUMERIC: case SQL_DECIMAL:
        rec.precision = 32;
        rec.scale = 0;
        break;
    case SQL_FLOAT: case SQL_REAL:
        rec.precision = defaultFloatPrecision(rec.verbose_type);
        break;
    // Reads interval_code as well as the verbose type, so both must be stored before the defaults
    // run: a timestamp gets 6, other datetime codes get 0.
    case SQL_DATETIME:
        rec.precision = rec.interval_code == SQL_CODE_TIMESTAMP ? 6 : 0;
        break;
    case SQL_INTERVAL:
        if (rec.interval_code != 0)
            rec.interval_precision = 2;
        // Only intervals that end in seconds get a precision default. A day-to-hour interval, for
        // example, gets interval_precision 2 and keeps the precision it had.
        if (rec.interval_code == SQL_CODE_SECOND || rec.interval_code == SQL_CODE_DAY_TO_SECOND ||
            rec.interval_code == SQL_CODE_HOUR_TO_SECOND || rec.interval_code == SQL_CODE_MINUTE_TO_SECOND)
            rec.precision = 6;
        break;
    default: break;
    }
}

}  // namespace

// Resolves the whole type shape before writing any type field, so a rejected type leaves the
// record's old type in place. The defaults come last and overwrite fields such as length and
// precision, so a caller with its own values must write them after this call.
int16_t setDescTypeField(HandleHeader *h, DescBlock *desc, int32_t n, int16_t type, int16_t code, int32_t &word)
{
    if (int16_t rc = assertDescRecords(h, desc, n, word); rc != 0)
        return rc;
    TypeShape shape{};
    int32_t error = 0;
    // Application descriptors hold C types and ignore code; the others hold SQL types, where code
    // takes part in choosing the shape.
    if (desc->isApplication())
        error = cTypeShape(type, shape) ? 0 : kErrTypeValue;
    else
        error = sqlTypeShape(type, code, shape);
    // A bad type value is reported as a bind error when the call came in on a handle other than a
    // descriptor. Other errors pass through unchanged.
    if (error == kErrTypeValue && h->type != kDescHandle)
        error = kErrBindType;
    if (error != 0)
        return recordDriverError(h, error, word);
    // n is the index as it stands, with no offset, so assertDescRecords must have succeeded before
    // this line.
    DescRecord &rec = desc->records[static_cast<size_t>(n)];
    rec.concise_type = shape.concise;
    rec.verbose_type = shape.verbose;
    rec.interval_code = shape.code;
    rec.other_type = SQL_C_DEFAULT;
    if (int16_t rc = resetBeenValidated(h, desc, n, n, word); rc != 0)
        return rc;
    defaultDependents(rec);
    return 0;
}

// Takes no calling handle, so the error is recorded on the descriptor itself.
int16_t validateTypeAndCode(DescBlock *desc, const DescRecord &rec, int32_t &word)
{
    if (validTypeAndCode(desc->isApplication(), rec.verbose_type, rec.interval_code))
        return 0;
    return recordDriverError(desc, kErrTypeCode, word);
}

// Each output pointer may be null and is then skipped. A record with ext_flag set reports one type
// as both concise and verbose, code 0 and its inline name.
int16_t typeAndColName(DescBlock *desc, DescRecord &rec, bool application_side, int16_t *concise, int16_t *type,
                       int16_t *code, std::string *name, int32_t &)
{
    if (rec.ext_flag != 0) {
        // Stores the definition in the record, so this query changes it, and fieldOctetLength
        // later reads that definition even with ext_flag set. A failed lookup keeps the definition
        // already there.
        if (const TypeDef *def = typeOfServerType(rec.internal_type); def != nullptr)
            rec.type_def = def;
        int16_t t = rec.type_def == nullptr ? rec.concise_type
                    : application_side      ? rec.type_def->c_type
                                            : rec.type_def->sql_type;
        if (concise != nullptr)
            *concise = t;
        if (type != nullptr)
            *type = t;
        if (code != nullptr)
            *code = 0;
        if (name != nullptr)
            *name = rec.inline_name;
        return 0;
    }
    if (concise != nullptr)
        *concise = rec.concise_type;
    // Only the verbose type is adjusted to the application's ODBC version; the concise type goes
    // out as stored.
    if (type != nullptr)
        *type = reportedType(isOdbc3Application(desc), rec.verbose_type);
    if (code != nullptr)
        *code = rec.interval_code;
    if (name != nullptr)
        *name = rec.column_name;
    return 0;
}

int32_t recordDisplaySize(const DescRecord &rec)
{
    // The ext_ fields win over the type definition, and the definition wins over the stored field.
    // Length and scale follow the same order.
    if (rec.ext_flag != 0)
        return rec.ext_display_size;
    return rec.type_def != nullptr ? rec.type_def->display_size(rec) : rec.display_size;
}

SQLLEN recordLength(const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return rec.ext_length;
    return rec.type_def != nullptr ? rec.type_def->length(rec) : rec.length;
}

int16_t recordScale(const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return rec.ext_scale;
    return rec.type_def != nullptr ? static_cast<int16_t>(rec.type_def->scale(rec)) : rec.scale;
}

int16_t fieldPrecision(const DescRecord &rec)
{
    if (rec.ext_flag != 0)
        return rec.ext_precision;
    if (rec.type_def == nullptr)
        return rec.precision;
    // With a definition, date, time and interval types report their display size as precision.
    // Without one, the stored value has already been returned, such as the 6 that
    // defaultDependents gives a timestamp.
    int16_t v = rec.verbose_type;
    bool datetime = v == SQL_DATETIME || v == SQL_INTERVAL || v == SQL_TIMESTAMP;
    return static_cast<int16_t>(datetime ? rec.type_def->display_size(rec) : rec.type_def->precision(rec));
}

SQLLEN fieldOctetLength(const DescRecord &rec)
{
    const TypeDef *def = rec.type_def;
    int16_t v = rec.verbose_type;
    // Unlike the other measures, this one doesn't consult ext_flag; the verbose type alone picks
    // the source.
    if (isRowOrCollection(v))
        return def != nullptr ? def->octet_length2 : rec.octet_length;
    if (isLongOrLob(v))
        return def != nullptr ? def->octet_length : rec.octet_length;
    switch (v) {
    case SQL_VARCHAR: return ownVarying(def) ? def->octet_length : rec.octet_length;
    // Takes the second-lowest byte of encoded_length: 0x1002 gives 0x10, which is 16.
    case SQL_NUMERIC: case SQL_DECIMAL: return (rec.encoded_length >> 8) & 0xFF;
    case SQL_DATETIME: return 16;
    case SQL_INTERVAL: return 28;
    case SQL_BIGINT: return sizeof(SQLBIGINT);
    default: return rec.octet_length;
    }
}

int16_t recPrecision(const DescRecord &rec, int16_t t)
{
    if (rec.ext_flag != 0)
        return rec.ext_precision;
    const TypeDef *def = rec.type_def;
    if (def == nullptr)
        return rec.precision;
    auto size = static_cast<int16_t>(def->column_size);
    if (isRowOrCollection(t) || isLongOrLob(t))
        return size;
    switch (t) {
    // t is the reported type and may differ from the stored one: a row or collection reported as
    // SQL_CHAR is still measured by its definition's column size.
    case SQL_CHAR: return isRowOrCollection(rec.verbose_type) ? size : static_cast<int16_t>(def->precision(rec));
    case SQL_DATETIME: case SQL_INTERVAL: case SQL_TIMESTAMP: return static_cast<int16_t>(def->display_size(rec));
    case SQL_VARCHAR: return ownVarying(def) ? size : static_cast<int16_t>(def->precision(rec));
    default: return static_cast<int16_t>(def->precision(rec));
    }
}

SQLLEN recLength(const DescRecord &rec, int16_t t)
{
    if (rec.ext_flag != 0)
        return rec.ext_length;
    const TypeDef *def = rec.type_def;
    // Without a definition, only the types listed here go on, because their branches below never
    // dereference def. A type whose branch reads def must stay off this list.
    if (def == nullptr && t != SQL_NUMERIC && t != SQL_DECIMAL && t != SQL_DATETIME && t != SQL_INTERVAL &&
        t != SQL_BIGINT)
        return rec.octet_length;
    if (isRowOrCollection(t))
        return def->octet_length2;
    if (isLongOrLob(t))
        return def->octet_length;
    switch (t) {
    case SQL_CHAR: return isRowOrCollection(rec.verbose_type) ? def->octet_length2 : rec.octet_length;
    // The length of a decimal is its precision in digits here, whereas fieldOctetLength takes it
    // from encoded_length. recPrecision copes with a null definition.
    case SQL_NUMERIC: case SQL_DECIMAL: return recPrecision(rec, t);
    case SQL_DATETIME: return 16;
    case SQL_INTERVAL: return 28;
    case SQL_VARCHAR: return ownVarying(def) ? def->octet_length : rec.octet_length;
    case SQL_BIGINT: return sizeof(SQLBIGINT);
    default: return rec.octet_length;
    }
}

int16_t recordNullable(const DescBlock *desc, const DescRecord &rec)
{
    if (desc->isApplication())
        return SQL_NULLABLE_UNKNOWN;
    if (rec.ext_flag != 0)
        return rec.ext_nullable;
    const StmtBlock *stmt = statementOf(desc);
    // Nullability is unknown until the record has been described. A descriptor with no statement
    // skips the statement's flag and is judged by the record alone.
    if (rec.described == 0 || rec.server_type == kServerTypeNoNullInfo ||
        (stmt != nullptr && stmt->desc.nullability_unknown != 0))
        return SQL_NULLABLE_UNKNOWN;
    // The lowest bit of server_flags says that the column accepts nulls.
    return (rec.server_flags & 1) != 0 ? SQL_NULLABLE : SQL_NO_NULLS;
}

}  // namespace odbc
