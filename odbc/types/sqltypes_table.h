/*
 * The driver's type tables, the one place that knows the SQL and C types: for each server column type its
 * ODBC SQL type, default C type, name, octet lengths, column size, flags and literal affixes with the
 * measures (display size, length, scale, precision) of a described column; the shape (concise type,
 * verbose type, datetime/interval code) of every SQL and C type; the mappings between SQL and C types and
 * the forms an ODBC 2 application sees.
 *
 * A described column's measures come from its record: the server type code and the server's length word
 * (`encoded_length`: precision * 256 + scale for DECIMAL and MONEY, the qualifier for DATETIME and
 * INTERVAL, the byte length otherwise).
 */
#ifndef TSN_ODBC_SQLTYPES_TABLE_H
#define TSN_ODBC_SQLTYPES_TABLE_H

#include <cstdint>

namespace odbc {

struct DescRecord;

// The driver's own SQL types, beside ODBC's.
enum DriverSqlType : int16_t {
    kSqlUdtFixed = -100, kSqlUdtVarying = -101, kSqlBlob = -102, kSqlClob = -103, kSqlLvarchar = -104,
    kSqlRow = -105, kSqlCollection = -106, kSqlList = -107, kSqlSet = -108, kSqlMultiset = -109,
    kSqlBoolean = -110,
};

// A measure of a described column.
using TypeMeasure = int32_t (*)(const DescRecord &record);

struct TypeDef {
    const char *name;          // the server's type name, as SQL_DESC_TYPE_NAME shows it
    int16_t server_type;       // base server type code (low byte of the type word)
    int16_t sql_type;          // concise ODBC 3 SQL type
    int16_t c_type;            // default C type
    int32_t octet_length;      // octet length of the long types (TEXT, BYTE, LVARCHAR, large objects)
    int32_t octet_length2;     // octet length of row and collection types
    int32_t column_size;       // largest column size of the type
    int16_t is_unsigned;
    int16_t searchable;        // SQL_PRED_NONE, SQL_PRED_CHAR, SQL_PRED_BASIC or SQL_SEARCHABLE
    int16_t case_sensitive;
    int16_t auto_unique;
    int16_t fixed_prec_scale;
    const char *literal_prefix;
    const char *literal_suffix;
    TypeMeasure display_size;
    TypeMeasure length;
    TypeMeasure scale;
    TypeMeasure precision;
};

// The entry of a server type word (flags in the high byte are ignored); null for a type without one.
const TypeDef *typeOfServerType(int32_t server_type);
// The concise SQL type of a described column: DATETIME and INTERVAL by their qualifier, the others by
// their entry (SQL_C_DEFAULT, 99, for a type without one).
int16_t sqlTypeOfColumn(int32_t server_type, int32_t length_word);
// The entry that reports an SQL type (the first one that does); null for none.
const TypeDef *typeOfSqlType(int16_t sql_type);
// The default precision of SQL_FLOAT (6) and SQL_REAL (7) records.
int16_t defaultFloatPrecision(int16_t verbose_type);
// SQL_DESC_NUM_PREC_RADIX of an SQL type: 10 for the exact numeric types, 2 for the approximate ones, 0
// for the others.
int32_t numericRadix(int16_t sql_type);

// Shape of a type written into a descriptor record.
struct TypeShape {
    int16_t concise;
    int16_t verbose;
    int16_t code;  // SQL_DESC_DATETIME_INTERVAL_CODE; 0 for other types
};
// The shape of a C type in an application descriptor; false when type is not a C type.
bool cTypeShape(int16_t type, TypeShape &out);
// The shape of an SQL type in an implementation descriptor. code is the record's datetime/interval code,
// used for the verbose types 9 and 10. Answers 0, the driver error 11073 when type is not an SQL type, or
// 11127 when the code does not belong to the verbose type.
int32_t sqlTypeShape(int16_t type, int16_t code, TypeShape &out);
// Whether a (verbose type, code) pair is valid in an application (C) or implementation (SQL) descriptor.
bool validTypeAndCode(bool application, int16_t verbose, int16_t code);

// The C type that holds an SQL type by default (SQL_C_CHAR for the driver's own types); false when
// sql_type is not an SQL type.
bool sqlTypeToCType(int16_t sql_type, int16_t &c_type);
// The SQL type a C type is sent as; false when c_type is not a C type.
bool cTypeToSqlType(int16_t c_type, int16_t &sql_type);
// The ODBC 2 form of a datetime type (91, 92, 93 become 9, 10, 11); other types unchanged.
int16_t odbc2Type(int16_t sql_type);
// The type reported to the application: its ODBC 2 form for an ODBC 2 application.
int16_t reportedType(bool odbc3_application, int16_t sql_type);

}  // namespace odbc

#endif
