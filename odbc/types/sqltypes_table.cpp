// The type tables (see sqltypes_table.h): one row per server type, the shapes of SQL and C types and the
// mappings between them.
#include "odbc/types/sqltypes_table.h"

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <climits>

#include "datetime.h"
#include "odbc/descriptors/descriptor.h"
#include "sqltypes.h"

namespace odbc {
namespace {

// Size reported for the BYTE, TEXT, BLOB and CLOB rows, which have no limit of their own in the
// table. It must stay a compile-time constant because the rows also pass it as the argument of the
// fixed template.
constexpr int32_t kLongSize = INT32_MAX;

// Serves the types whose length word is simply their length, so display size, length and precision
// all come out as the same number.
int32_t lengthWord(const DescRecord &r) { return r.encoded_length; }
// Scale of every type without digits after a point; a function because a row needs a callable for
// each measure.
int32_t zero(const DescRecord &) { return 0; }

// Measures of fixed-size types, as templates so that each row names its numbers.
template <int32_t N> int32_t fixed(const DescRecord &) { return N; }

// DECIMAL and MONEY: precision * 256 + scale; a scale of 255 marks a floating decimal.
int32_t decimalPrecision(const DescRecord &r) { return (r.encoded_length >> 8) & 0xFF; }
// A floating decimal has no fixed scale. A parameter reports its precision: every one of its digits may
// lie after the point, and an application that writes values by the described scale keeps them all. A
// result column (a sum, arithmetic on decimals) reports half its digits: an application that reads
// values by the described precision and scale (SQL_C_NUMERIC, a report's format) gets every digit of
// those with up to that many digits on each side of the point, where a scale of the whole precision
// would leave no room for a digit before it.
int32_t decimalScale(const DescRecord &r)
{
    // DECIMAL(10,2) arrives as 10 * 256 + 2 = 2562: the low byte gives scale 2 and
    // decimalPrecision takes 10 from the byte above.
    int32_t scale = r.encoded_length & 0xFF;
    if (scale != 0xFF)
        return scale;
    // A floating DECIMAL(16) arrives as 16 * 256 + 255 = 4351. A result column then reports scale
    // 8, a parameter scale 16. The halving is an integer division, so an odd precision rounds
    // down.
    return r.result_column ? decimalPrecision(r) / 2 : decimalPrecision(r);
}
// Digits, a sign and a decimal point.
int32_t decimalDisplay(const DescRecord &r) { return decimalPrecision(r) + 2; }

// Characters of a DATETIME or INTERVAL value of the qualifier: its digits, a separator between fields
// and the point before a fraction.
int32_t qualifierDisplay(const DescRecord &r)
{
    // The whole units are numbered in steps of two, from YEAR 0 to SECOND 10, and a fraction of n
    // digits ends at 10 + n. That is why a difference of units is halved below to count the
    // separators.
    int32_t q = r.encoded_length, start = TU_START(q), end = TU_END(q);
    // The end is capped at SECOND because the fraction's codes rise by one for each digit and
    // would spoil the halving; its point is added separately.
    int32_t whole_end = end > TU_SECOND ? TU_SECOND : end;
    // YEAR TO SECOND has 14 digits and (10 - 0) / 2 = 5 separators, 19 characters in all. YEAR TO
    // FRACTION(3) has 17 digits, the same 5 separators and the point, which makes 23. A qualifier
    // of a single unit, or one that starts at the fraction, gets no separators between fields.
    int32_t separators = whole_end > start ? (whole_end - start) / 2 : 0;
    if (end > TU_SECOND)
        separators += 1;
    // TU_LEN counts digits only, over all the qualifier's fields including the fraction.
    return TU_LEN(q) + separators;
}
// Digits of the fraction.
int32_t qualifierScale(const DescRecord &r)
{
    // YEAR TO FRACTION(3) ends at 13, so its scale is 13 - 10 = 3; a qualifier that ends at SECOND
    // or earlier has scale 0.
    int32_t end = TU_END(r.encoded_length);
    return end > TU_SECOND ? end - TU_SECOND : 0;
}

// Row order matters: typeOfSqlType answers with the first row of an SQL type, so INTEGER must
// precede SERIAL, DECIMAL must precede MONEY, and VARCHAR must precede NVARCHAR and LVARCHAR. The
// SQL types in the DATETIME and INTERVAL rows are only representatives; sqlTypeOfColumn works out
// a column's real one from its qualifier. BLOB and CLOB carry server type -1, which no masked type
// word equals, so they are found by SQL type alone.
const TypeDef kTypes[] = {
    // name, server type, SQL type, C type, octet lengths, column size, unsigned, searchable, case sensitive,
    // auto-unique, fixed precision and scale, literal affixes, display size, length, scale, precision
    {"CHAR", SQLT_CHAR, SQL_CHAR, SQL_C_CHAR, 0, 0, 32767, 0, SQL_SEARCHABLE, 1, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"SMALLINT", SQLT_SMALLINT, SQL_SMALLINT, SQL_C_SSHORT, 0, 0, 5, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     fixed<6>, fixed<2>, zero, fixed<5>},
    {"INTEGER", SQLT_INTEGER, SQL_INTEGER, SQL_C_SLONG, 0, 0, 10, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     fixed<11>, fixed<4>, zero, fixed<10>},
    {"FLOAT", SQLT_FLOAT, SQL_DOUBLE, SQL_C_DOUBLE, 0, 0, 15, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     fixed<22>, fixed<8>, zero, fixed<15>},
    {"SMALLFLOAT", SQLT_SMALLFLOAT, SQL_REAL, SQL_C_FLOAT, 0, 0, 7, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     fixed<13>, fixed<4>, zero, fixed<7>},
    {"DECIMAL", SQLT_DECIMAL, SQL_DECIMAL, SQL_C_CHAR, 0, 0, 32, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     decimalDisplay, decimalDisplay, decimalScale, decimalPrecision},
    {"SERIAL", SQLT_SERIAL, SQL_INTEGER, SQL_C_SLONG, 0, 0, 10, 0, SQL_PRED_BASIC, 0, 1, 0, "", "",
     fixed<11>, fixed<4>, zero, fixed<10>},
    {"DATE", SQLT_DATE, SQL_TYPE_DATE, SQL_C_TYPE_DATE, 0, 0, 10, 0, SQL_PRED_BASIC, 0, 0, 0, "'", "'",
     fixed<10>, fixed<6>, zero, fixed<10>},
    {"MONEY", SQLT_MONEY, SQL_DECIMAL, SQL_C_CHAR, 0, 0, 32, 0, SQL_PRED_BASIC, 0, 0, 1, "", "",
     decimalDisplay, decimalDisplay, decimalScale, decimalPrecision},
    {"DATETIME", SQLT_DATETIME, SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 0, 0, 25, 0, SQL_PRED_BASIC, 0, 0, 0,
     "'", "'", qualifierDisplay, fixed<16>, qualifierScale, qualifierDisplay},
    {"BYTE", SQLT_BYTE, SQL_LONGVARBINARY, SQL_C_BINARY, kLongSize, 0, kLongSize, 0, SQL_PRED_NONE, 0, 0, 0,
     "", "", fixed<kLongSize>, fixed<kLongSize>, zero, fixed<kLongSize>},
    {"TEXT", SQLT_TEXT, SQL_LONGVARCHAR, SQL_C_CHAR, kLongSize, 0, kLongSize, 0, SQL_PRED_NONE, 1, 0, 0, "'",
     "'", fixed<kLongSize>, fixed<kLongSize>, zero, fixed<kLongSize>},
    {"VARCHAR", SQLT_VARCHAR, SQL_VARCHAR, SQL_C_CHAR, 255, 0, 255, 0, SQL_SEARCHABLE, 1, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"INTERVAL", SQLT_INTERVAL, SQL_INTERVAL_DAY_TO_SECOND, SQL_C_CHAR, 0, 0, 25, 0, SQL_PRED_BASIC, 0, 0, 0,
     "'", "'", qualifierDisplay, fixed<28>, qualifierScale, qualifierDisplay},
    {"NCHAR", SQLT_NCHAR, SQL_CHAR, SQL_C_CHAR, 0, 0, 32767, 0, SQL_SEARCHABLE, 1, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"NVARCHAR", SQLT_NVARCHAR, SQL_VARCHAR, SQL_C_CHAR, 255, 0, 255, 0, SQL_SEARCHABLE, 1, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"INT8", SQLT_INT8, SQL_BIGINT, SQL_C_SBIGINT, 0, 0, 19, 0, SQL_PRED_BASIC, 0, 0, 0, "", "",
     fixed<20>, fixed<8>, zero, fixed<19>},
    {"SERIAL8", SQLT_SERIAL8, SQL_BIGINT, SQL_C_SBIGINT, 0, 0, 19, 0, SQL_PRED_BASIC, 0, 1, 0, "", "",
     fixed<20>, fixed<8>, zero, fixed<19>},
    {"SET", SQLT_SET, kSqlSet, SQL_C_CHAR, 0, 32767, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"MULTISET", SQLT_MULTISET, kSqlMultiset, SQL_C_CHAR, 0, 32767, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"LIST", SQLT_LIST, kSqlList, SQL_C_CHAR, 0, 32767, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"ROW", SQLT_ROW, kSqlRow, SQL_C_CHAR, 0, 32767, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"COLLECTION", SQLT_COLLECTION, kSqlCollection, SQL_C_CHAR, 0, 32767, 32767, 0, SQL_PRED_NONE, 0, 0, 0,
     "'", "'", lengthWord, lengthWord, zero, lengthWord},
    {"UDTVAR", SQLT_UDTVAR, kSqlUdtVarying, SQL_C_BINARY, 0, 0, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "", "",
     lengthWord, lengthWord, zero, lengthWord},
    {"UDTFIXED", SQLT_UDTFIXED, kSqlUdtFixed, SQL_C_BINARY, 0, 0, 32767, 0, SQL_PRED_NONE, 0, 0, 0, "", "",
     lengthWord, lengthWord, zero, lengthWord},
    {"LVARCHAR", SQLT_LVARCHAR, SQL_VARCHAR, SQL_C_CHAR, 32739, 0, 32739, 0, SQL_SEARCHABLE, 1, 0, 0, "'", "'",
     lengthWord, lengthWord, zero, lengthWord},
    {"BOOLEAN", SQLT_BOOLEAN, SQL_BIT, SQL_C_BIT, 0, 0, 1, 1, SQL_PRED_BASIC, 0, 0, 0, "'", "'",
     fixed<1>, fixed<1>, zero, fixed<1>},
    {"BLOB", -1, kSqlBlob, SQL_C_BINARY, kLongSize, 0, kLongSize, 0, SQL_PRED_NONE, 0, 0, 0, "", "",
     fixed<kLongSize>, fixed<kLongSize>, zero, fixed<kLongSize>},
    {"CLOB", -1, kSqlClob, SQL_C_CHAR, kLongSize, 0, kLongSize, 0, SQL_PRED_NONE, 1, 0, 0, "'", "'",
     fixed<kLongSize>, fixed<kLongSize>, zero, fixed<kLongSize>},
};

// C types that stand as they are in an application descriptor (verbose type = concise type, code 0).
constexpr std::array<int16_t, 22> kPlainCTypes = {
    SQL_C_CHAR, SQL_C_NUMERIC, SQL_C_LONG, SQL_C_SHORT, SQL_C_FLOAT, SQL_C_DOUBLE, SQL_C_DEFAULT,
    SQL_C_BINARY, SQL_C_TINYINT, SQL_C_BIT, SQL_C_WCHAR, SQL_C_SSHORT, SQL_C_SLONG, SQL_C_USHORT,
    SQL_C_ULONG, SQL_C_SBIGINT, SQL_C_STINYINT, SQL_C_UBIGINT, SQL_C_UTINYINT,
    SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP,  // the ODBC 2 codes; shaped as datetimes below
};

// Plain types have the same concise and verbose type and no code. SQL_DATETIME (9) and
// SQL_INTERVAL (10) lie just past SQL_DOUBLE (8) and must stay outside these ranges, or
// sqlTypeShape would accept them without looking at their code. The driver's own types are tested
// as a range, so their numbers must stay contiguous from kSqlMultiset to kSqlUdtFixed.
bool isPlainSqlType(int16_t t)
{
    return (t >= SQL_CHAR && t <= SQL_DOUBLE) || t == SQL_VARCHAR || t == SQL_C_DEFAULT ||
           (t >= SQL_WLONGVARCHAR && t <= SQL_LONGVARCHAR) || (t >= kSqlMultiset && t <= kSqlUdtFixed) || t == kSqlBoolean;
}

// The interval code of a qualifier's start and end units.
int16_t intervalCode(int32_t start, int32_t end)
{
    // The fields are int8_t, which holds both the units and the ODBC codes 1 to 13.
    static constexpr struct { int8_t start, end, code; } kCodes[] = {
        {TU_YEAR, TU_YEAR, SQL_CODE_YEAR}, {TU_MONTH, TU_MONTH, SQL_CODE_MONTH}, {TU_DAY, TU_DAY, SQL_CODE_DAY},
        {TU_HOUR, TU_HOUR, SQL_CODE_HOUR}, {TU_MINUTE, TU_MINUTE, SQL_CODE_MINUTE},
        {TU_SECOND, TU_SECOND, SQL_CODE_SECOND}, {TU_YEAR, TU_MONTH, SQL_CODE_YEAR_TO_MONTH},
        {TU_DAY, TU_HOUR, SQL_CODE_DAY_TO_HOUR}, {TU_DAY, TU_MINUTE, SQL_CODE_DAY_TO_MINUTE},
        {TU_DAY, TU_SECOND, SQL_CODE_DAY_TO_SECOND}, {TU_HOUR, TU_MINUTE, SQL_CODE_HOUR_TO_MINUTE},
        {TU_HOUR, TU_SECOND, SQL_CODE_HOUR_TO_SECOND}, {TU_MINUTE, TU_SECOND, SQL_CODE_MINUTE_TO_SECOND},
    };
    // ODBC has no separate fraction field, so fraction units count as SECOND. SECOND TO
    // FRACTION(3) becomes SECOND to SECOND, and DAY TO FRACTION(5) becomes DAY TO SECOND.
    if (start > TU_SECOND)
        start = TU_SECOND;
    if (end > TU_SECOND)
        end = TU_SECOND;
    for (const auto &c : kCodes)
        if (c.start == start && c.end == end)
            return c.code;
    // Pairs that ODBC has no code for, such as YEAR TO DAY, still get a valid code, so the caller
    // needs no error path.
    return SQL_CODE_DAY_TO_SECOND;
}

}  // namespace

// The length word is read as a qualifier for DATETIME and INTERVAL only; for other types the units
// taken from it mean nothing and go unused.
int16_t sqlTypeOfColumn(int32_t server_type, int32_t length_word)
{
    int32_t start = TU_START(length_word), end = TU_END(length_word);
    switch (server_type & SQLT_TYPEMASK) {
    case SQLT_DATETIME:
        // The start is tested first: HOUR TO MINUTE has no date part and is a time. After that the
        // end decides: YEAR TO DAY and MONTH TO DAY are dates, while YEAR TO HOUR is a timestamp.
        if (start >= TU_HOUR)
            return SQL_TYPE_TIME;
        return end <= TU_DAY ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP;
    case SQLT_INTERVAL:
        // ODBC numbers its concise interval types as 100 plus the interval code: DAY TO SECOND has
        // code 10 and becomes 110.
        return static_cast<int16_t>(100 + intervalCode(start, end));
    default: {
        const TypeDef *t = typeOfServerType(server_type);
        return t != nullptr ? t->sql_type : SQL_C_DEFAULT;
    }
    }
}

// A linear scan over the rows; the pointer refers to the static table, so callers may keep it and
// must not free it.
const TypeDef *typeOfServerType(int32_t server_type)
{
    int32_t base = server_type & SQLT_TYPEMASK;
    for (const TypeDef &t : kTypes)
        if (t.server_type == base)
            return &t;
    return nullptr;
}

// Only SQL types that stand in a row are found. SQL_NUMERIC, SQL_TYPE_TIME and the interval types
// other than DAY TO SECOND have no row and give null, which callers must check for.
const TypeDef *typeOfSqlType(int16_t sql_type)
{
    for (const TypeDef &t : kTypes)
        if (t.sql_type == sql_type)
            return &t;
    return nullptr;
}

int16_t defaultFloatPrecision(int16_t verbose_type)
{
    // The value comes from the column size in the table, so editing the SMALLFLOAT or FLOAT row
    // changes it too. Both rows must exist, because the result of the lookup is used directly.
    const TypeDef *t = typeOfServerType(verbose_type == SQL_REAL ? SQLT_SMALLFLOAT : SQLT_FLOAT);
    return static_cast<int16_t>(t->column_size);
}

int32_t numericRadix(int16_t sql_type)
{
    switch (sql_type) {
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT: case SQL_BIGINT: case SQL_TINYINT:
        return 10;
    case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE: return 2;
    default: return 0;
    }
}

// Numbers 9 and 10 are read here as the ODBC 2 codes SQL_C_DATE and SQL_C_TIME, although
// SQL_DATETIME and SQL_INTERVAL have the same values. The older datetime codes leave with the ODBC
// 3 concise type, so 9 gives {91, 9, 1}. When the answer is false, out is untouched.
bool cTypeShape(int16_t type, TypeShape &out)
{
    switch (type) {
    case SQL_C_DATE: case SQL_C_TYPE_DATE: out = {SQL_C_TYPE_DATE, SQL_DATETIME, SQL_CODE_DATE}; return true;
    case SQL_C_TIME: case SQL_C_TYPE_TIME: out = {SQL_C_TYPE_TIME, SQL_DATETIME, SQL_CODE_TIME}; return true;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP:
        out = {SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP};
        return true;
    default: break;
    }
    if (type >= SQL_C_INTERVAL_YEAR && type <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
        // C interval types share their numbers with the SQL ones, so taking off 100 gives the
        // code: 113, MINUTE TO SECOND, has code 13.
        out = {type, SQL_INTERVAL, static_cast<int16_t>(type - 100)};
        return true;
    }
    for (int16_t plain : kPlainCTypes)
        if (plain == type) {
            out = {type, type, 0};
            return true;
        }
    return false;
}

// The code parameter matters only for the verbose types SQL_DATETIME and SQL_INTERVAL; concise
// types yield their own code and ignore it. On an error, out is left as it was.
int32_t sqlTypeShape(int16_t type, int16_t code, TypeShape &out)
{
    if (isPlainSqlType(type)) {
        out = {type, type, 0};
        return 0;
    }
    switch (type) {
    case SQL_DATETIME:
        if (code < SQL_CODE_DATE || code > SQL_CODE_TIMESTAMP)
            return kErrTypeCode;
        // Datetime codes start at 1, hence the - 1: code 3 gives 91 + 3 - 1 = 93,
        // SQL_TYPE_TIMESTAMP. The range check above keeps the sum within the three datetime types.
        out = {static_cast<int16_t>(SQL_TYPE_DATE + code - 1), SQL_DATETIME, code};
        return 0;
    case SQL_INTERVAL:
        if (code < SQL_CODE_YEAR || code > SQL_CODE_MINUTE_TO_SECOND)
            return kErrTypeCode;
        out = {static_cast<int16_t>(100 + code), SQL_INTERVAL, code};
        return 0;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP:
        out = {type, SQL_DATETIME, static_cast<int16_t>(type - SQL_TYPE_DATE + 1)};
        return 0;
    default: break;
    }
    if (type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND) {
        out = {type, SQL_INTERVAL, static_cast<int16_t>(type - 100)};
        return 0;
    }
    return kErrTypeValue;
}

// Expects a verbose type: a concise datetime or interval type such as 91 or 101 is refused, even
// with code 0.
bool validTypeAndCode(bool application, int16_t verbose, int16_t code)
{
    if (verbose == SQL_DATETIME)
        return code >= SQL_CODE_DATE && code <= SQL_CODE_TIMESTAMP;
    if (verbose == SQL_INTERVAL)
        return code >= SQL_CODE_YEAR && code <= SQL_CODE_MINUTE_TO_SECOND;
    // Past the two verbose types above, a code has no meaning, so anything but 0 is inconsistent.
    if (code != 0)
        return false;
    if (application) {
        TypeShape shape;
        // Comparing shape.verbose with the given type keeps only C types that are their own
        // verbose type; SQL_C_TYPE_DATE, for example, has the verbose type SQL_DATETIME and fails.
        return verbose != SQL_C_WCHAR && cTypeShape(verbose, shape) && shape.verbose == verbose &&
               verbose != SQL_C_DATE && verbose != SQL_C_TIME && verbose != SQL_C_TIMESTAMP;
    }
    // The default type and the row and collection types, from kSqlMultiset to kSqlRow, pass as
    // plain types but are refused here.
    return isPlainSqlType(verbose) && verbose != SQL_C_DEFAULT &&
           !(verbose >= kSqlMultiset && verbose <= kSqlRow);
}

bool sqlTypeToCType(int16_t sql_type, int16_t &c_type)
{
    TypeShape shape;
    // A bare verbose type comes without a code, so one is supplied to get past the check in
    // sqlTypeShape: SQL_DATETIME is treated as a timestamp and SQL_INTERVAL as YEAR. On false,
    // c_type keeps its earlier value.
    if (sqlTypeShape(sql_type, sql_type == SQL_DATETIME ? SQL_CODE_TIMESTAMP : SQL_CODE_YEAR, shape) != 0)
        return false;
    switch (shape.concise) {
    case SQL_SMALLINT: c_type = SQL_C_SSHORT; return true;
    case SQL_INTEGER: c_type = SQL_C_SLONG; return true;
    case SQL_BIGINT: c_type = SQL_C_SBIGINT; return true;
    case SQL_TINYINT: c_type = SQL_C_STINYINT; return true;
    case SQL_REAL: c_type = SQL_C_FLOAT; return true;
    case SQL_FLOAT: case SQL_DOUBLE: c_type = SQL_C_DOUBLE; return true;
    case SQL_BIT: case kSqlBoolean: c_type = SQL_C_BIT; return true;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case kSqlBlob: case kSqlUdtFixed:
    case kSqlUdtVarying:
        c_type = SQL_C_BINARY;
        return true;
    // SQL and C share the numbers 91 to 93, so the concise type can be handed over as it is.
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: c_type = shape.concise; return true;
    case SQL_C_DEFAULT: c_type = SQL_C_DEFAULT; return true;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: c_type = SQL_C_WCHAR; return true;
    default: break;
    }
    // Intervals keep their number as well. What remains goes as characters, including SQL_DECIMAL
    // and SQL_NUMERIC, whose digits a double might not hold exactly.
    c_type = shape.verbose == SQL_INTERVAL ? shape.concise : static_cast<int16_t>(SQL_C_CHAR);
    return true;
}

// Switching on the concise type means the ODBC 2 datetime codes are already normalised: SQL_C_DATE
// (9) is sent as SQL_TYPE_DATE (91).
bool cTypeToSqlType(int16_t c_type, int16_t &sql_type)
{
    TypeShape shape;
    if (!cTypeShape(c_type, shape))
        return false;
    switch (shape.concise) {
    case SQL_C_CHAR: case SQL_C_WCHAR: sql_type = SQL_VARCHAR; return true;
        case SQL_C_NUMERIC: sql_type = SQL_NUMERIC; return true;
    // Signed and unsigned C types map to the same SQL type, so the sign is lost here; a caller
    // that needs it must look at the C type itself.
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: sql_type = SQL_INTEGER; return true;
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: sql_type = SQL_SMALLINT; return true;
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: sql_type = SQL_TINYINT; return true;
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: sql_type = SQL_BIGINT; return true;
    case SQL_C_FLOAT: sql_type = SQL_REAL; return true;
    case SQL_C_DOUBLE: sql_type = SQL_DOUBLE; return true;
    case SQL_C_BIT: sql_type = SQL_BIT; return true;
    case SQL_C_BINARY: sql_type = SQL_VARBINARY; return true;
    case SQL_C_DEFAULT: sql_type = SQL_C_DEFAULT; return true;
    default: sql_type = shape.concise; return true;  // datetimes and intervals share their codes
    }
}

// Only the three concise datetime types have a different number in ODBC 2; intervals and the
// driver's own types pass through.
int16_t odbc2Type(int16_t sql_type)
{
    switch (sql_type) {
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return sql_type;
    }
}

int16_t reportedType(bool odbc3_application, int16_t sql_type)
{
    return odbc3_application ? sql_type : odbc2Type(sql_type);
}

}  // namespace odbc
