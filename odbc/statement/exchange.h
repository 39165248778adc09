/*
 * The request exchange of a connected driver: a request already written into the connection's message
 * stream is ended with EOT and flushed, then reply items are read and dispatched one by one until the
 * server's end of transmission. The handlers store what a reply carries into the statement's execution
 * state (ExecState, statement.h), the connection block or the diagnostics of the handle given for them.
 *
 * Every length, count and offset of a reply is checked against what the driver can hold before it is
 * used; a reply that cannot be read in step is a protocol error (11020 with detail 11301): the connection
 * is broken and the exchange ends without reading further.
 */
#ifndef TSN_ODBC_EXCHANGE_H
#define TSN_ODBC_EXCHANGE_H

#include <cstdint>
#include <string>
#include <vector>

struct currpipe;

namespace odbc {

struct HandleHeader;
struct DbcBlock;
struct StmtBlock;

// Limits of what the driver keeps from a reply.
constexpr int32_t kMaxMessageText = 512;     // an error text
constexpr int32_t kMaxFileName = 523;        // the name of a server-driven file transfer
constexpr int32_t kMaxInfoText = 83;         // the server-information text
constexpr int32_t kMaxVersionText = 8;       // the server version text
constexpr int32_t kMaxRowLength = 32 << 20;  // a tuple of one row

// One column (or parameter) as a describe reply gives it.
struct ColumnDesc {
    std::string name;            // empty for an expression column
    bool unnamed = false;
    int32_t start = 0;           // offset of the value in the row image
    int16_t type_word = 0;       // the server's 16-bit type word, flags included
    int16_t server_type = 0;     // its low byte, after the float conversion
    int32_t length = 0;          // length word (precision << 8 | scale for DECIMAL and MONEY)
    int32_t length_before = 0;   // the length word before a float conversion
    bool converted = false;      // DECIMAL described as FLOAT or SMALLFLOAT
    int32_t ext_id = 0;          // extended type id, name and owner (long form)
    std::string ext_name;
    std::string ext_owner;
    int16_t ext_word1 = 0, ext_word2 = 0;
    int32_t ext_long = 0;

    int16_t baseType() const { return static_cast<int16_t>(server_type & 0xFF); }
    bool nullable() const { return (type_word & 0x100) == 0; }
};

// The replies' part of a statement: what the describe, tuple and done replies leave behind.
struct ReplyState {
    int16_t statement_type = 0;   // the server's statement type code (2 SELECT, 6 INSERT, ...)
    int16_t statement_id = -1;
    int32_t row_size = 0;
    bool result_set = false;
    bool single_column = false;
    bool extended_types = false;
    std::vector<ColumnDesc> columns;  // result columns of the last describe
    std::vector<ColumnDesc> params;   // input parameters of the last input describe
    std::vector<ColumnDesc> insert_row;  // an INSERT's describe: the fields of an insert cursor's rows
    std::vector<char> names;          // the names block of the last describe
    // The fetch buffer: row images one after the other, with one length each.
    std::vector<unsigned char> rows;
    std::vector<int32_t> row_lengths;
    int32_t rows_in_buffer = 0;
    bool row_arrived = false;
    bool rows_done = false;
    bool close_seen = false;
    int32_t row_id = 0;
    int64_t rows_affected = 0;
    int32_t counters[2] = {0, 0};
    int32_t error_offset = 0;
    bool interrupted = false;
    int32_t routine_handle = 0;
    int64_t serial = 0;               // the serial value of the last insert
    // BLOBDATA segments of the value being read: appended here, handed to the caller.
    std::vector<unsigned char> blob;
    bool blob_done = false;
    bool whole_blob_mode = false;
    bool queued_blobs = false;  // several values in one reply: each one's empty segment ends a read
    // Paths a server-driven file transfer may use: those the statement's text names itself.
    std::vector<std::string> file_paths;
    int file_fd = -1;
    int32_t file_offset = 0;

    // The row image i of the fetch buffer (0-based), or null when there is none.
    const unsigned char *row(int32_t i, int32_t *length) const;
    // Empties the fetch buffer.
    void clearRows();
};

// Ends the request written into dbc's message stream with EOT, flushes it and reads the replies up to
// the server's EOT into stmt (null for a connection-level request); diagnostics go to diag. Returns the
// first non-zero handler result, else 0. skip: nothing is sent or read.
int16_t sendRecv(HandleHeader *diag, DbcBlock *dbc, StmtBlock *stmt, bool skip, int32_t &word);
// The reply half of sendRecv, for a request already flushed.
int16_t readReplies(HandleHeader *diag, DbcBlock *dbc, StmtBlock *stmt, int32_t &word);
// The steps of sendRecv around its waits, for a caller that sends several requests in one flush: the
// request of stmt (null: the connection's) is under way, so a cancel or stmt's time-out interrupts it; and
// rc as the request ended, -1 when the time-out interrupted it.
void requestUnderWay(DbcBlock *dbc, StmtBlock *stmt);
int16_t unlessTimedOut(const DbcBlock *dbc, const StmtBlock *stmt, int16_t rc);

// A statement's query time-out in seconds (0: none). While one of its requests waits on the wire longer
// than that, the request is interrupted and 11094 (time-out expired) is recorded on the statement.
int16_t setQueryTimeout(StmtBlock *stmt, int32_t seconds, int32_t &word);
// Flushes the connection's message stream: 11020 (detail 11301) on a broken connection; a failed flush
// records the association's status.
int16_t flushBuffers(HandleHeader *diag, DbcBlock *dbc, int32_t &word);
// Discards what of a request has been written but not yet flushed.
void discardRequest(DbcBlock *dbc);
// Writes CURNAME and the name (in the database code set).
void putCursorName(DbcBlock *dbc, const std::string &name);

}  // namespace odbc

#endif
