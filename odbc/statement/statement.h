/*
 * The statement engine of the driver: a statement's execution state, and the routines that prepare,
 * execute, open, fetch from, close and release it on the server through the request exchange
 * (exchange.h). The entry points (entry_exec.cpp, entry_prepare.cpp) and the fetch and data-at-execution
 * code call these; they record diagnostics on the statement and return the driver's 16-bit results.
 *
 * A statement's text goes through the parser first (sqlparse.h): escape sequences become the server's
 * syntax, parameter markers are counted and the kind of statement is recognised.
 */
#ifndef TSN_ODBC_STATEMENT_H
#define TSN_ODBC_STATEMENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "odbc/statement/exchange.h"

namespace odbc {

struct StmtBlock;
struct LiteralRetry;
namespace catalog { struct Result; }

// Entry codes: which call started the current execution.
enum EntryCode : int16_t { kEntryExecDirect = 1, kEntryExecute = 2 };

// Call flags of a procedure call.
enum CallFlag : uint8_t { kCallReturnValue = 0x1, kCallFirstOutput = 0x2, kCallOneColumn = 0x4, kCallFetched = 0x10 };

// Deferred-open states.
enum DeferredOpen : int16_t { kOpenNow = 0, kOpenDeferred = 1, kOpenSent = 2 };

struct ExecState {
    // From the parser.
    std::string text;          // the translated text, in the database code set
    int16_t kind = 0;          // parsed statement kind (the server's codes: 1 DATABASE, 2 SELECT, ...)
    int32_t markers = 0;       // parameter markers in the text
    bool has_select = false;   // the text holds a SELECT
    std::string database;      // the name a DATABASE statement names
    std::string table;         // the one table the statement works on, as written ("" when not one)
    // Execution.
    bool prepared = false;     // SQLPrepare succeeded (cleared by SQLExecDirect)
    bool direct = false;       // an SQLExecDirect is under way
    bool prepared_here = false;
    int16_t entry = 0;         // EntryCode of the current execution
    uint8_t call_flags = 0;    // CallFlag bits
    int16_t deferred = kOpenNow;
    bool deferral_disabled = false;
    bool executed = false;     // set at the end of every execution
    bool params_described = false;
    bool on_server = false;    // the server holds the statement (its id is valid)
    bool cursor_open = false;
    int64_t row_count = -1;    // rows affected by the last execution, or by a change through a cursor
    bool row_count_valid = false;  // a cursor's row count is that of its last positioned change or add
    int16_t param_position = 0;  // data at execution: the parameter reached (0 none)
    int32_t param_row = 0;       // data at execution: the parameter set (from 1)
    int16_t sets_result = 0;     // the first non-zero result of the parameter sets run so far
    int32_t sets_succeeded = 0;  // the parameter sets run so far that did not fail
    std::shared_ptr<LiteralRetry> literals;  // the literals of a retried statement (literal_retry.h)
    int16_t change_operation = 0;  // a positioned change waiting on its helper for data (setpos.h)
    int32_t change_state = 0;      // and the state the statement goes back to
    ReplyState reply;
    std::shared_ptr<catalog::Result> catalog;  // a catalog function's result (catalog.h); kept until prepared anew
};

// Parses text (length bytes, or SQL_NTS) into stmt's execution state and prepares it on the server:
// the state becomes 2 or 3. 0 or the recorded result. Used by SQLPrepare, SQLExecDirect and the catalog
// functions.
int16_t prepareStatement(StmtBlock *stmt, const char *text, int64_t length, int32_t &word);
// Runs a prepared statement (after the state checks of the caller): a cursor is opened for a statement
// that returns rows, others are executed with their parameters. entry is the EntryCode.
int16_t executeStatement(StmtBlock *stmt, int16_t entry, int32_t &word);
// Data at execution: runs the current parameter set (param_row) once SQLPutData has given all of its
// data, then goes on with the next sets; SQL_NEED_DATA again (state 8, param_position set) when a later
// set has data at execution.
int16_t executeRow(StmtBlock *stmt, int32_t &word);
// Prepare and execute in one step (SQLExecDirect).
int16_t execDirect(StmtBlock *stmt, const char *text, int64_t length, int32_t &word);
// Asks the server for the next rows of the open cursor into the fetch buffer, as many as bufferSize bytes
// hold, and with rowsPerFetch above 1 no more than that many (a fetch array); absoluteRow above 0 names
// the first of them by its number in the result (a cursor opened for changes, SFETCH ABSOLUTE): 0, 100
// at the end, or the recorded result.
int16_t fetchRows(StmtBlock *stmt, int32_t rowsPerFetch, int32_t bufferSize, int64_t absoluteRow, int32_t &word);
// Writes the return-type message (RETTYPE) into the request of the first fetch of a result whose columns
// need it (return_types.cpp).
void putReturnTypes(StmtBlock *stmt);
// Reads a BYTE or TEXT value of the current row whole, given the 56-byte descriptor of its row image.
constexpr int32_t kBlobDescriptorSize = 56;
int16_t fetchBlob(StmtBlock *stmt, const unsigned char *descriptor, std::vector<unsigned char> &out, int32_t &word);
// Asks for several BYTE or TEXT values of the rows last fetched in one request (ARRAYBLOBS with a BLOBGET
// per descriptor, in the order given) and hands each to take(i, value) as it arrives, or with a null value
// when the reply ended before it (the server stops at a value it refuses, its error recorded). 0 or the
// first recorded result.
using BlobTaker = std::function<void(size_t index, const std::vector<unsigned char> *value)>;
int16_t fetchBlobs(StmtBlock *stmt, const std::vector<const unsigned char *> &descriptors, const BlobTaker &take,
                   int32_t &word);
// Closes the cursor (state back to 3) or ends an execution (back to 2); 0 or the recorded result.
int16_t closeStatement(StmtBlock *stmt, int32_t &word);
// Releases the statement on the server and forgets its text (state 1).
int16_t releaseStatement(StmtBlock *stmt, int32_t &word);
// Ends a data-at-execution sequence that will not be finished (SQLCancel, a session that closes): the
// values gathered are dropped and the statement goes back to the state its execution started from; a
// positioned change waiting for data ends unrun, its helper statement dropped, and the statement is
// back on its cursor.
void abandonSequence(StmtBlock *stmt);
// Ends whatever the statement has under way, for a session that closes: a data-at-execution sequence,
// then an open cursor or execution. 0, or the close's failure (recorded on the statement).
int16_t forceCloseStatement(StmtBlock *stmt, int32_t &word);
// Reads the input parameter descriptions from the server into the IPD when the server gives them.
int16_t describeInputs(StmtBlock *stmt, int32_t &word);
// The name the server knows the statement's cursor by: the application's, else one the driver makes.
std::string serverCursorName(StmtBlock *stmt);
// Names the statement on the server for the items that follow (ID).
void putId(StmtBlock *stmt);
// Begins the transaction that auto commit off asks for, in the request being written.
void autoBeginWork(StmtBlock *stmt);
// Whether the statement is a searched UPDATE or DELETE, and whether it returns rows.
bool isSearchedChange(const StmtBlock *stmt);
bool holdsSelect(const StmtBlock *stmt);

}  // namespace odbc

#endif
