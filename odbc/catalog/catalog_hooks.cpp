// The value hooks of the catalog results: each makes the value of one ODBC column out of the query row
// (the catalog's codes into ODBC's numbers, blanks into NULL, a column's type word into its measures).
#include <sqlext.h>

#include "odbc/catalog/catalog_internal.h"
#include "odbc/descriptors/descriptor.h"
#include "odbc/types/sqltypes_table.h"
#include "sqltypes.h"

namespace odbc::catalog {

namespace {

constexpr int32_t kNotNullFlag = 0x100;  // in a catalog column's type word

// Returns a reference, so the NULL for a position past the end of the row is a static object that
// outlives the call.
const Value &at(const std::vector<Value> &row, size_t n)
{
    static const Value none = Value::none();
    return n < row.size() ? row[n] : none;
}

std::string trimmed(std::string text)
{
    size_t start = text.find_first_not_of(' ');
    // For a string of blanks both searches give npos, and substr would throw for that start.
    if (start == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(' ');
    return text.substr(start, end - start + 1);
}

// The first character of a code value, '\0' for NULL or blank.
char codeOf(const Value &v)
{
    if (v.null)
        return '\0';
    std::string text = trimmed(v.str());
    return text.empty() ? '\0' : text[0];
}

// Drops the colon that qualifierOf adds: "stores:" becomes "stores", and an empty qualifier
// becomes NULL.
Value qualifierValue(const std::string &qualifier)
{
    if (qualifier.empty())
        return Value::none();
    return Value::of(qualifier.substr(0, qualifier.size() - 1));
}

// Binary types count too, so charOctetLength gives them a length as well.
bool isCharacterType(int16_t sqlType)
{
    switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case kSqlLvarchar:
        return true;
    default:
        return false;
    }
}

bool isNumericType(int16_t sqlType)
{
    switch (sqlType) {
    case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_DECIMAL: case SQL_NUMERIC: case SQL_REAL:
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_TINYINT:
        return true;
    default:
        return false;
    }
}

// coltype_at and collength_at are zero-based positions in the query row, so they must fit the
// select list before rows are read. The measures are computed again for each hook that asks.
TypeMeasures measuresAt(const Result &r, const std::vector<Value> &row)
{
    return measuresOf(static_cast<int32_t>(at(row, r.coltype_at).number()),
                      static_cast<int32_t>(at(row, r.collength_at).number()), r.odbc3);
}

}  // namespace

// Splits the catalog's type word: the low byte is the type and 0x100 means that NULL is not
// allowed, so 0x102 is type 2, not nullable. For a type without a table entry the name is UNKNOWN
// and both sizes are the encoded length. A negative decimal_digits and a zero radix or
// datetime_sub mean none; the hooks turn them into NULL.
TypeMeasures measuresOf(int32_t coltype, int32_t collength, bool odbc3)
{
    TypeMeasures m{};
    const int32_t base = coltype & 0xFF;
    m.nullable = (coltype & kNotNullFlag) == 0;
    const TypeDef *type = typeOfServerType(base);
    DescRecord rec;
    rec.server_type = static_cast<int16_t>(base);
    // For the two VARCHAR types the maximum size is in the low byte: a collength of 2688, which is
    // 10 * 256 + 128, gives 128.
    rec.encoded_length = (base == SQLT_VARCHAR || base == SQLT_NVARCHAR) ? (collength & 0xFF) : collength;
    // The tests below use concise, which does not depend on the ODBC version; sql_type is what
    // that version reports for it.
    const int16_t concise = sqlTypeOfColumn(base, rec.encoded_length);
    m.sql_type = reportedType(odbc3, concise);
    TypeShape shape{};
    if (sqlTypeShape(concise, 0, shape) == 0) {
        m.verbose_type = shape.verbose;
        m.datetime_sub = shape.code;
    } else {
        m.verbose_type = m.sql_type;
    }
    m.name = type != nullptr ? type->name : "UNKNOWN";
    m.character = isCharacterType(concise);
    m.column_size = type != nullptr && type->precision != nullptr ? type->precision(rec) : rec.encoded_length;
    m.buffer_length = type != nullptr && type->length != nullptr ? type->length(rec) : rec.encoded_length;
    // A fixed octet length takes precedence over the computed one, except for the VARCHAR types,
    // whose length depends on the column.
    if (type != nullptr && type->octet_length > 0 && !(base == SQLT_VARCHAR || base == SQLT_NVARCHAR))
        m.buffer_length = type->octet_length;
    const bool numeric = isNumericType(concise);
    const bool timed = shape.verbose == SQL_DATETIME || shape.verbose == SQL_INTERVAL;
    // A missing scale is -1 and not 0, because 0 is a real scale and has to reach the application.
    m.decimal_digits = (numeric || timed) && type != nullptr && type->scale != nullptr ? type->scale(rec) : -1;
    m.radix = numeric ? 10 : 0;
    return m;
}

namespace hook {

Value qualifierName(const Result &r, const std::vector<Value> &, size_t) { return qualifierValue(r.qualifier); }
Value qualifierName2(const Result &r, const std::vector<Value> &, size_t) { return qualifierValue(r.qualifier2); }
Value null(const Result &, const std::vector<Value> &, size_t) { return Value::none(); }

// There is no range check here; encodeRow clamps the number when it writes a SMALLINT column.
Value smallint(const Result &, const std::vector<Value> &row, size_t n)
{
    const Value &v = at(row, n);
    return v.null ? Value::none() : Value::of(v.number());
}

Value dataType(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(measuresAt(r, row).sql_type);
}

Value typeName(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(measuresAt(r, row).name);
}

Value precision(const Result &r, const std::vector<Value> &row, size_t)
{
    TypeMeasures m = measuresAt(r, row);
    return m.column_size < 0 ? Value::none() : Value::of(m.column_size);
}

Value length(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(measuresAt(r, row).buffer_length);
}

Value scale(const Result &r, const std::vector<Value> &row, size_t)
{
    TypeMeasures m = measuresAt(r, row);
    return m.decimal_digits < 0 ? Value::none() : Value::of(m.decimal_digits);
}

Value radix(const Result &r, const std::vector<Value> &row, size_t)
{
    TypeMeasures m = measuresAt(r, row);
    return m.radix == 0 ? Value::none() : Value::of(m.radix);
}

Value nullability(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(measuresAt(r, row).nullable ? SQL_NULLABLE : SQL_NO_NULLS);
}

// A default made of blanks becomes an empty string and stays distinct from NULL, which
// nullOnBlankTrimmed would not keep apart.
Value columnDefault(const Result &, const std::vector<Value> &row, size_t n)
{
    const Value &v = at(row, n);
    return v.null ? Value::none() : Value::of(trimmed(v.str()));
}

Value verboseType(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(measuresAt(r, row).verbose_type);
}

Value datetimeSub(const Result &r, const std::vector<Value> &row, size_t)
{
    TypeMeasures m = measuresAt(r, row);
    return m.datetime_sub == 0 ? Value::none() : Value::of(m.datetime_sub);
}

Value charOctetLength(const Result &r, const std::vector<Value> &row, size_t)
{
    TypeMeasures m = measuresAt(r, row);
    return m.character ? Value::of(m.buffer_length) : Value::none();
}

Value isNullable(const Result &r, const std::vector<Value> &row, size_t)
{
    return Value::of(std::string(measuresAt(r, row).nullable ? "YES" : "NO"));
}

// The result column is NON_UNIQUE, so the sense is reversed: code U, a unique index, gives false
// and D gives true.
Value uniqueType(const Result &, const std::vector<Value> &row, size_t n)
{
    switch (codeOf(at(row, n))) {
    case 'U': return Value::of(SQL_FALSE);
    case 'D': return Value::of(SQL_TRUE);
    default: return Value::none();  // the table's statistics row
    }
}

Value nullOnBlankTrimmed(const Result &, const std::vector<Value> &row, size_t n)
{
    const Value &v = at(row, n);
    std::string text = v.null ? std::string() : trimmed(v.str());
    return text.empty() ? Value::none() : Value::of(text);
}

Value nullOnBlank(const Result &r, const std::vector<Value> &row, size_t n)
{
    return nullOnBlankTrimmed(r, row, n);
}

Value indexType(const Result &, const std::vector<Value> &row, size_t n)
{
    switch (codeOf(at(row, n))) {
    case 'S': return Value::of(SQL_TABLE_STAT);
    case 'C': return Value::of(SQL_INDEX_CLUSTERED);
    default: return Value::of(SQL_INDEX_OTHER);
    }
}

// The statistics row selects 0 here, which becomes NULL; index parts count from 1.
Value columnSequence(const Result &, const std::vector<Value> &row, size_t n)
{
    const Value &v = at(row, n);
    return v.null || v.number() == 0 ? Value::none() : Value::of(v.number());
}

// The sign of the index part gives the direction: 3 is ascending, -3 is descending, and 0, which
// the statistics row selects, has none.
Value collation(const Result &, const std::vector<Value> &row, size_t n)
{
    const Value &v = at(row, n);
    if (v.null || v.number() == 0)
        return Value::none();
    return Value::of(std::string(v.number() < 0 ? "D" : "A"));
}

// The case of the code letter decides: S gives YES and s gives NO. A character that is no letter,
// such as a hyphen, gives NO too, and a blank gives NULL.
Value grantable(const Result &, const std::vector<Value> &row, size_t n)
{
    char code = codeOf(at(row, n));
    if (code == '\0')
        return Value::none();
    return Value::of(std::string(code >= 'A' && code <= 'Z' ? "YES" : "NO"));
}

// Code R depends on the ODBC version: SQL_NO_ACTION for ODBC 3, SQL_RESTRICT before it. A code
// outside the four listed gives NULL.
Value cascadeRule(const Result &r, const std::vector<Value> &row, size_t n)
{
    switch (codeOf(at(row, n))) {
    case 'C': return Value::of(SQL_CASCADE);
    case 'N': return Value::of(SQL_SET_NULL);
    case 'D': return Value::of(SQL_SET_DEFAULT);
    case 'R': return Value::of(r.odbc3 ? SQL_NO_ACTION : SQL_RESTRICT);
    default: return Value::none();
    }
}

}  // namespace hook
}  // namespace odbc::catalog
