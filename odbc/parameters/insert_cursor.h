/*
 * Parameter arrays of an INSERT through an insert cursor: with insert cursors enabled (ENABLEINSERTCURSORS
 * or statement attribute 2255), the sets of an INSERT's parameter array are written as rows in the stored
 * forms of the columns the INSERT's describe gave, into the insert row buffer, and sent with PUT when the
 * buffer is full and at the end, instead of one EXECUTE per set.
 *
 * A set whose value cannot be put in its column's form, or a row the server refuses (its PUTERR reply
 * counts the rows inserted before it), ends the run: that set is marked SQL_PARAM_ERROR and the record
 * carries its row number, the sets after it SQL_PARAM_UNUSED, the sets before it stay inserted.
 */
#ifndef TSN_ODBC_INSERT_CURSOR_H
#define TSN_ODBC_INSERT_CURSOR_H

#include <cstdint>
#include <string>

#include "decimal.h"
#include "odbc/types/plain_decimal.h"
#include "odbc/statement/exchange.h"

namespace odbc {

struct StmtBlock;

// Whether the execution of stmt's parameter sets goes through an insert cursor.
bool usesInsertCursor(StmtBlock *stmt);

// Runs the sets from first on until the last one or one whose data comes at execution. The rows
// buffered before such a set are sent first; waiting_set (from 0) and waiting_param are then set.
// Returns the run's result: 0, or the failure that ended it (recorded, with its row number).
struct SetsWaiting {
    int32_t set = -1;
    int32_t param = 0;
};
int16_t putParameterSets(StmtBlock *stmt, int32_t first, SetsWaiting &waiting, int32_t &word);

// The stored form of one value in a field of the described column (exposed for the tests): text is the
// value as the BIND item would carry it, null its NULL; number, when given, the number the BIND item
// would carry instead of the text (a numeric C type's value, a numeric literal). Appends to row; 0 or the
// conversion's error number.
int32_t appendField(const ColumnDesc &column, bool null, const std::string &text, std::string &row,
                    const PlainNumber *number = nullptr);
// Bytes of a field of fixed size in a row; 0 for the fields of variable length (LVARCHAR, BOOLEAN) and for
// the types an insert cursor does not write.
int32_t fixedFieldSize(int16_t type, int32_t length);

}  // namespace odbc

#endif
