/*
 * Column types of the dialect: the type grammar of CREATE TABLE (CHAR(n) ... INTERVAL DAY(3) TO DAY),
 * and the SQLite declaration through which each declared type survives in the database file.
 *
 * The SQLite declaration is chosen for its affinity (numbers of DECIMAL, MONEY, DATE, DATETIME and
 * INTERVAL columns are kept as exact text, integers as integers) and carries the type code and length
 * word, so that the declared type of any result column that SQLite can trace to a table column comes
 * back from its decltype: char(15), varchar(255,65), text, byte_blob, smallint, integer, int8, serial_int,
 * serial8_int, float, smallfloat, decimal_text(8,2), money_text(6,2), date_text, datetime_text(3080),
 * ivl_text(836) (the last two with the qualifier word), boolean, blob_handle and clob_handle (handletypes.h),
 * and for SET, MULTISET, LIST and ROW the double-quoted declaration of colltype.h ("set(integer not null)"). CHAR and NCHAR take SQLite's RTRIM collation
 * (trailing blanks ignored); the stored forms of the other types sort by value under SQLite's own order.
 */
#ifndef TSN_ENGINE_COLTYPES_H
#define TSN_ENGINE_COLTYPES_H

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sqlcore.h"
#include "engine/dialect/sqltokens.h"

namespace tsn::engine {

// SQL type codes used by the engine (the values of incl/sqltypes.h).
namespace sqlt {
constexpr int16_t kChar = 0;
constexpr int16_t kSmallint = 1;
constexpr int16_t kInteger = 2;
constexpr int16_t kFloat = 3;
constexpr int16_t kSmallfloat = 4;
constexpr int16_t kDecimal = 5;
constexpr int16_t kSerial = 6;
constexpr int16_t kDate = 7;
constexpr int16_t kMoney = 8;
constexpr int16_t kDateTime = 10;
constexpr int16_t kByte = 11;
constexpr int16_t kText = 12;
constexpr int16_t kVarchar = 13;
constexpr int16_t kInterval = 14;
constexpr int16_t kNchar = 15;
constexpr int16_t kNvarchar = 16;
constexpr int16_t kInt8 = 17;
constexpr int16_t kSerial8 = 18;
constexpr int16_t kLvarchar = 43;
constexpr int16_t kUdtFixed = 41; // BLOB and CLOB (handletypes.h)
constexpr int16_t kBoolean = 45;
} // namespace sqlt

constexpr int32_t kBlobLength = 56; // length word of BYTE and TEXT: the size of their descriptor

struct DeclaredType {
    ColumnType type;
    int64_t serialStart = 1; // SERIAL(n), SERIAL8(n)
};

class RowTypes;

// Reads a type at the cursor. 0, or -201 for a type the dialect does not have or a bad length. A name
// that is no built-in type is looked up in rowTypes (named row types; null: none).
int parseColumnType(TokenCursor &cursor, DeclaredType &declared, RowTypes *rowTypes = nullptr);
// Reads a DATETIME or INTERVAL qualifier ("year to minute", "day(3) to day") at the cursor.
int parseQualifier(TokenCursor &cursor, bool interval, int32_t &word);

std::string sqliteDeclaration(const ColumnType &type);
// The collation of the type's values ("" for SQLite's own order).
std::string collationOf(const ColumnType &type);
// The type behind a decltype; false for a declaration that is not one of the engine's.
bool typeFromDeclaration(std::string_view declaration, ColumnType &type);

// Types whose stored values the engine checks on every write (see tsn_valid in sqlfunctions.cpp).
bool needsValueCheck(const ColumnType &type);
// Types whose stored form is not the text a statement writes (DECIMAL, MONEY, DATE, DATETIME, INTERVAL,
// BOOLEAN, BLOB and CLOB):
// literals written into or compared with their columns are converted first.
bool hasConvertedForm(const ColumnType &type);
bool isSerial(int16_t code);
bool isCharacter(int16_t code);
bool isNumeric(int16_t code);

ColumnType makeType(int16_t code, int32_t length);

} // namespace tsn::engine

#endif // TSN_ENGINE_COLTYPES_H
