/*
 * The diagnostics area of every handle: header fields and status records, the recorder through which
 * the driver adds records (its own error numbers, server and association errors), and the reads behind
 * SQLGetDiagRec and SQLGetDiagField.
 *
 * Records are kept in arrival order and answered in rank order: the driver's warnings after everything
 * else, errors by their row number, equal ranks in the order they came.
 */
#ifndef TSN_ODBC_DIAG_H
#define TSN_ODBC_DIAG_H

#include <cstdint>
#include <string>
#include <vector>

namespace odbc {

struct HandleHeader;

constexpr int32_t kErrorSourceServer = 0;
constexpr int32_t kErrorSourceDriver = 1;

struct StatusRec {
    int32_t xa_code = 0;
    int32_t isam_code = 0;
    int32_t rank = 0;
    int16_t in_use = 1;
    int32_t native = 0;
    int32_t secondary = 0;
    int32_t source = kErrorSourceServer;
    int32_t column = 0;
    int32_t row = -1;
    std::string text;   // record text, at most 255 bytes
    std::string token;  // at most 127 bytes
    char sqlstate[6] = {};
};

struct DiagHeader {
    int32_t cursor_row_count = 0;
    int32_t dynamic_function_code = 0;
    int32_t row_count = 0;
    int16_t return_code = 0;
    std::vector<StatusRec> records;  // arrival order
    std::vector<size_t> ranked;      // positions in records, rank order

    int32_t count() const { return static_cast<int32_t>(records.size()); }
};

// Driver error numbers.
enum DriverError : int32_t {
    kErrTruncated = 11003, kErrBadConnAttribute = 11005, kErrOptionChanged = 11007,
    kErrConnectionOpen = 11016, kErrNotConnected = 11017, kErrLink = 11020, kErrCursorState = 11031,
    kErrTransaction = 11032, kErrAuthTooLong = 11033, kErrHandleType = 11040, kErrNoDsn = 11041,
    kErrGeneral = 11060, kErrNoMemory = 11061, kErrNullPointer = 11066, kErrSequence = 11067,
    kErrLength = 11071, kErrOption = 11073, kErrInfoType = 11077, kErrCompletion = 11090, kErrTimeout = 11094,
    kErrUserPassword = 11302,
};
// Detail numbers of the general error.
enum GeneralDetail : int32_t {
    kDetailProtocol = 11301, kDetailIncomplete = 11302, kDetailTooLong = 11303, kDetailYesNo = 11317,
    kDetailZeroOne = 11318, kDetailEscape = 11319, kDetailOpenBrace = 11320, kDetailNoPamCallback = 1809,
};

// Whether a driver error number is a warning.
bool isDriverWarning(int32_t number);

// Adds a record for a driver error number given negated, or a server or association number; answers 0
// and sets word for a warning, -1 otherwise (also when memory runs out).
int16_t addRecord(HandleHeader *handle, int32_t number, int32_t &word);
// Appends the records of another handle (a helper statement's) to a handle's, in their rank order.
void addDiagRecords(HandleHeader *to, const HandleHeader *from);
// Empties the handle's diagnostics.
void clearDiagnostics(HandleHeader *handle);
// The record added last, or null.
StatusRec *currentRecord(HandleHeader *handle);
// Record n (from 1) in rank order, or null.
const StatusRec *rankedRecord(const HandleHeader *handle, int32_t n);
// Sets the row and column of the record added last and ranks it again by its row.
void setRowColumn(HandleHeader *handle, int32_t column, int32_t row);
// Gives the records added from position first on (in arrival order) that name no row the row, and
// those that name no column the column (0: leaves them as they are), ranking them again.
void setRowColumnFrom(HandleHeader *handle, size_t first, int32_t column, int32_t row);

// The recorder: a driver error (texts and SQLSTATE by number), one with a detail number, and a server or
// association error with its message parameter. Each answers 1 for a warning, -1 for an error.
int16_t recordDriverError(HandleHeader *handle, int32_t number, int32_t &word);
int16_t recordDriverErrorEx(HandleHeader *handle, int32_t number, int32_t detail, int32_t &word);
int16_t recordServerError(HandleHeader *handle, int32_t native, const char *text, int32_t &word);

// The SQLSTATE of a native number (driver numbers negated) for the handle's application.
int32_t mapSqlState(const HandleHeader *handle, char *state, int32_t number);

// The message text of a record: form 0 with prefix and token, form 1 the bare text.
std::string messageText(const StatusRec &record, int form);
// The text of a driver error or detail number.
const char *driverErrorText(int32_t number);

}  // namespace odbc

#endif
