/*
 * Values between the core's interface and SQLite: the stored form a Value takes in a column of a
 * declared type (with the conversion errors the client's value library gives), and the Value a stored
 * SQLite value reads as in a declared type.
 *
 * Stored forms: CHAR and NCHAR without their trailing blanks (they are padded again on reading), other
 * character types as given, integers as integers, FLOAT and SMALLFLOAT as doubles, DECIMAL and MONEY as
 * the shortest text of the decimal fitted to the column, DATE as its day count, INTERVAL as its standard text in the
 * column's qualifier, each of these three after an order key (orderedtext.h); DATETIME as its standard
 * text in the column's qualifier (fixed-width fields, which sort as they are), BYTE as a blob. Reading
 * accepts more than the engine writes (texts without a key, a DATE written as "05/20/1998").
 */
#ifndef TSN_ENGINE_VALUECONV_H
#define TSN_ENGINE_VALUECONV_H

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "engine/sqlcore.h"
#include "engine/session/textrules.h"

namespace tsn::engine {

struct StoredValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

// How a text longer than its character column is fitted (textrules.h): by the rules of the open
// database (cut on bytes without them), and whether it is written into the column (else compared).
struct TextFit {
    const TextRules *rules = nullptr;
    bool written = false;
};

// The stored form of value in a column of type; 0 or a conversion error.
int toStored(const Value &value, const ColumnType &type, StoredValue &stored, const TextFit &fit = {});
// The stored form of a value an expression writes into a column of type (tsn_stored): as fromStored then
// toStored, but a text is taken whole, so that the written length is the one fitted.
int writtenToStored(sqlite3_value *written, const ColumnType &type, const TextRules *rules, StoredValue &stored);
// The stored form of a literal of a statement text in a column of type: as toStored, but a DATETIME text
// may also be written in a wider qualifier, as the column's stored values are read.
int literalToStored(const Value &value, const ColumnType &type, StoredValue &stored);
// The stored form of a value whose column is not known (a marker outside a column's place).
StoredValue toStoredUntyped(const Value &value);
// Binds stored to parameter index (1-based) of statement; an SQLite result code.
int bindStored(sqlite3_stmt *statement, int index, const StoredValue &stored);

// The Value a non-NULL stored value is by its storage class alone, as if its column had no declared type.
// A number's text is read without its order key.
Value storedAsValue(sqlite3_value *stored);
// The Value that stored reads as in a column of type; 0 or a conversion error.
int fromStored(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules = nullptr);
// fromStored for the values of a column of type, chosen once for a statement's rows: the stored forms
// its values mostly take are read without asking the type again, any other by fromStored.
// For the reply (Statement::fetchForReply), a DECIMAL's shortest text may be left unpadded.
using StoredReader = int (*)(sqlite3_value *stored, const ColumnType &type, Value &value, const TextRules *rules);
enum class StoredUse { Value, Reply };
StoredReader storedReader(const ColumnType &type, StoredUse use = StoredUse::Value);

} // namespace tsn::engine

#endif // TSN_ENGINE_VALUECONV_H
