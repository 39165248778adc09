/*
 * Parameter values into requests: the values bound in the statement's APD and IPD (or handed over at
 * execution time) are read for one parameter set, converted from their C type and written as the BIND
 * item of the request, with BYTE and TEXT values following as BLOBDATA segments.
 *
 * Values travel as text in the database code set (the server converts text to the type of the column a
 * marker stands for), numbers as DECIMAL; BYTE and TEXT destinations and values too long for a string item take the long
 * forms. Data at execution: the pieces SQLPutData gathered are in the APD record's work buffer (or its
 * spool file), a NULL given there marked by exec_area[0] == SQL_NULL_DATA.
 */
#ifndef TSN_ODBC_PARAMS_H
#define TSN_ODBC_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "decimal.h"
#include "odbc/types/plain_decimal.h"
#include "sqltypes.h"

struct currpipe;

namespace odbc {

struct StmtBlock;
struct DescBlock;
struct DescRecord;

// Parameter sets of the next execution (the APD's array size, at least 1).
int32_t parameterSets(StmtBlock *stmt);
// Whether the application asked to skip set (SQL_PARAM_IGNORE).
bool parameterSetIgnored(StmtBlock *stmt, int32_t set);
// Writes the BIND item of set (from 0) and the BYTE and TEXT data after it: 0 or the recorded result.
int16_t putParameters(StmtBlock *stmt, int32_t set, int32_t &word);
// The first parameter after `after` of set whose data comes at execution (SQL_DATA_AT_EXEC or
// SQL_LEN_DATA_AT_EXEC), 0 when none.
int32_t nextDataAtExec(StmtBlock *stmt, int32_t set, int32_t after);
// The length word of a bound parameter in set (its octet-length word, else its indicator; 0 when it has
// neither), read where row-wise arrays may leave it unaligned.
int64_t parameterLength(const DescBlock &apd, const DescRecord &rec, int32_t set);
// Drops the data that SQLPutData gave for the set just sent: the work buffers and spool files.
void releaseSetData(StmtBlock *stmt);
// One parameter's value of a set as it is sent: NULL, the data of a BYTE or TEXT destination (sent in
// segments after the item that names it), or text in the database code set. A number of a numeric C
// type, and a character value given for a numeric SQL type (ODBC's numeric literal), also has its
// number, which is what travels: the server would read text in the connection's numeric conventions
// (DBMONEY), which need not be the plain form of the driver's text or of ODBC's literal.
struct ParamValue {
    bool null = false;
    bool blob = false;
    int16_t blob_type = SQLT_BYTE;
    std::string bytes;
    PlainNumber number;
};
// The steps of putParameters, for callers that write several sets before reading their replies.
// The values of set into values (reused: their room is kept): 0, or the error number of parameter failed.
int32_t gatherParameters(StmtBlock *stmt, int32_t set, std::vector<ParamValue> &values, int32_t &failed);
// Records what gatherParameters found, on the set and parameter: the recorded result.
int16_t recordParameterError(StmtBlock *stmt, int32_t set, int32_t param, int32_t error, int32_t &word);
// Writes the BIND item of the values, with the BYTE and TEXT data after it.
void writeParameters(StmtBlock *stmt, const std::vector<ParamValue> &values);
// The value of parameter n (from 1) of set (from 0): 0 or a driver error number.
int32_t parameterValue(StmtBlock *stmt, int32_t n, int32_t set, ParamValue &out);
// Writes one value record of the BIND item; extendedForms: the connection uses the extended type forms
// (capability byte 0, bit 0x20), whose LVARCHAR records carry an owner and a type name.
void putValue(currpipe *pipe, const ParamValue &value, bool extendedForms);
// Writes a BYTE or TEXT value as BLOBDATA segments, ended by a segment of none.
void putSegments(currpipe *pipe, const std::string &bytes);
// Records the outcome of set in the IPD's status array and rows-processed count.
void noteParameterSet(StmtBlock *stmt, int32_t set, int16_t result);
// Records set as sent without an answer: the connection broke before its reply, and the server may have
// run it.
void noteParameterSetUnanswered(StmtBlock *stmt, int32_t set);

// A C value as the text sent for it (exposed for the tests). c_type is an SQL_C_ code, data the value,
// length its byte count (for character and binary types). 0, or a driver error number.
struct CValue {
    int16_t c_type;
    const void *data;
    int64_t length;
    int16_t sql_type;   // the parameter's SQL type, which may cut a timestamp to its date or time
};
int32_t textOfCValue(const CValue &value, std::string &out);

}  // namespace odbc

#endif
