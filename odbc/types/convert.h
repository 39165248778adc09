/*
 * Values of result columns into the application's C types: a column's field of a row image read into a
 * ColumnValue, and that value converted into a bound buffer or, piece by piece, into the buffers of
 * SQLGetData. Every column type the engine has (character, binary, integer, floating, DECIMAL, MONEY,
 * DATE, DATETIME, INTERVAL, BOOLEAN, BYTE, TEXT, LVARCHAR) goes into every C type where ODBC defines the
 * conversion; the others are refused with 07006.
 */
#ifndef TSN_ODBC_CONVERT_H
#define TSN_ODBC_CONVERT_H

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "odbc/handles/codeset.h"
#include "value.h"

namespace odbc {

struct HandleHeader;

// Driver errors of conversions.
enum ConvertError : int32_t {
    kErrFractionCut = 11009, kErrRestrictedType = 11013, kErrOutOfRange = 11210, kErrCastText = 11211,
    kErrDatetimeFormat = 11212, kErrNoConversion = 11213, kErrIndicatorNeeded = 11214,
};

struct ColumnValue {
    int16_t type = 0;          // base server type
    int32_t length_word = 0;   // precision * 256 + scale, qualifier, or byte length
    bool null = false;
    val_t value{};             // numbers, DATE, DATETIME, INTERVAL
    std::string_view bytes;    // contents of character (database code set), binary and large values
};

// Reads the field of one column from a row image (size bytes from its start). BYTE and TEXT fields only
// say whether the value is NULL; their bytes come separately. networkFloats: FLOAT and SMALLFLOAT come in
// network byte order (the server's capability). The value's bytes lie in the field or in scratch, which
// both must outlive it. False when the field cannot be read.
bool readField(const unsigned char *field, size_t size, int16_t type, int32_t length_word, bool networkFloats,
               ColumnValue &out, std::string &scratch);

struct CTarget {
    int16_t c_type = SQL_C_CHAR;  // SQL_C_DEFAULT is resolved by the caller
    void *data = nullptr;
    SQLLEN room = 0;              // bytes of a variable-length target
    SQLLEN *length = nullptr;     // the length written or left (may be null)
    SQLLEN *indicator = nullptr;  // SQL_NULL_DATA for NULL (may be null; may equal length)
    int16_t scale = 0;            // of SQL_C_NUMERIC
    int16_t precision = 38;
};

// How far SQLGetData has delivered a column. A bound column converts whole each time (no state).
struct PieceState {
    int32_t column = -1;
    int64_t offset = 0;       // bytes delivered so far
    bool started = false;
    bool finished = false;
    std::string whole;        // the value in the target's form, kept between pieces

    // Starts on a column, keeping the room of the kept value for the next.
    void restart(int32_t next)
    {
        column = next;
        offset = 0;
        started = false;
        finished = false;
        whole.clear();
    }
};

// Converts v into t: 0, 100 when SQLGetData has delivered every piece, or the recorder's result of a
// warning (1: truncation, fractional digits) or an error (-1).
int16_t convertToC(HandleHeader *h, const codeset::CodeSets &sets, int32_t wideForm, const ColumnValue &v,
                   const CTarget &t, PieceState *piece, int32_t &word);

// The size of a fixed-size C type; 0 for the variable ones (character, binary).
SQLLEN cTypeSize(int16_t c_type);
// The C type that SQL_C_DEFAULT means for a column.
int16_t defaultCType(int16_t serverType, int32_t lengthWord);

}  // namespace odbc

#endif
