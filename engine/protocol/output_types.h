/*
 * The output types a client asks for with RETTYPE: in which type it wants each column of a statement's
 * rows. The client reads a column of a built-in type in that type's own form whatever type it asked for,
 * and an LVARCHAR, collection or row column in its own form too; only three pairs make it read another
 * form, and those columns are converted before the row is sent:
 *  - a collection or row column asked for as LVARCHAR comes as LVARCHAR holding the value's literal text
 *    (SET{1,2}, ROW('a',NULL); collcompare.h);
 *  - a BOOLEAN column asked for in a built-in type comes in that type's form (CHAR of the asked length,
 *    VARCHAR of at most 255, SMALLINT, INTEGER, INT8, SMALLFLOAT, FLOAT, DECIMAL and MONEY of 32 digits
 *    with a floating scale): 't' or 'f', 1 or 0;
 *  - a column of a built-in type asked for as BOOLEAN comes as BOOLEAN: the numbers 0 and 1, the texts
 *    't' and 'f' (either case, blanks around them ignored).
 * Any other value, and a BOOLEAN column asked for as DATE, DATETIME, INTERVAL, BYTE or TEXT, or a
 * built-in column asked for as an opaque type, is refused with -1260 (no conversion between the types),
 * and so is a converted row that is longer than the client's fixed row size (fixedRows).
 */
#ifndef TSN_ENGINE_OUTPUT_TYPES_H
#define TSN_ENGINE_OUTPUT_TYPES_H

#include <cstdint>
#include <vector>

#include "engine/sqlcore.h"

namespace tsn::engine {

// One item of RETTYPE: the client's type word (an SQL type code with its flags) and length.
struct OutputType {
    int16_t typeWord = 0;
    int32_t length = 0;
};

// Turns columns and the values of one row into what is sent for them when the client asked for types;
// columns past the asked items stay as they are. An error for a value that cannot be converted.
Status convertOutputs(const std::vector<OutputType> &asked, std::vector<ColumnInfo> &columns,
                      std::vector<Value> &values);

// Whether the client takes every row of the statement at the row size of its description: none of its
// columns is of a collection, row or opaque type, no BOOLEAN column is asked for in a built-in type whose
// field is larger than the BOOLEAN's own, and
// none of the types asked for is a collection, row or opaque type, LVARCHAR or BOOLEAN (all of which make
// the client read rows of their own lengths). A converted row is then sent at that
// size: a shorter one padded at its end (the client reads the fields from the start), a longer one refused.
bool fixedRows(const std::vector<OutputType> &asked, const std::vector<ColumnInfo> &columns);

} // namespace tsn::engine

#endif // TSN_ENGINE_OUTPUT_TYPES_H
