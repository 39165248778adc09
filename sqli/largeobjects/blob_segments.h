/*
 * The reading side of BLOBDATA segments, shared by the column receivers and the array fetch: one value's
 * segments into a sink (a locator or a file), converted piece by piece, and the closing codes that follow
 * the last value of an exchange.
 */
#ifndef TSN_SQLI_BLOB_SEGMENTS_H
#define TSN_SQLI_BLOB_SEGMENTS_H

#include <cstdint>

#include "sqli/largeobjects/blob.h"
#include "sqli/protocol/msgstream.h"

namespace sqblob {

// How the pieces of a value are converted on their way to the program.
enum class Conversion {
    None,    // the bytes as they are
    DbApi,   // the DBAPICODE translation, byte for byte
    Locale   // the database-to-client code-set conversion, with partial characters carried over
};

// Where the pieces go: write gives 0 or -1 (the error recorded); grow corrects the received size by the
// growth of a converted piece (the locator's size word; nothing for files).
struct Sink {
    virtual ~Sink() = default;
    virtual int write(const char *bytes, int32_t length) = 0;
    virtual void grow(int32_t delta) = 0;
};

// How a value's segments ended.
enum class Outcome {
    End,          // the zero-length segment was read
    WriteFailed,  // the sink refused a piece; the rest of the value has been skipped
    Protocol,     // a reply that cannot be read in step (recorded as -408)
    ErrorReply    // an error reply (13, then 12) came instead: the exchange is over
};

// Reads one value's segments into sink. With chaining (the connection defers replies) other reply items
// between the segments go to the reply dispatcher for record; a failing dispatch ends as ErrorReply.
Outcome receive_value(Sink &sink, Conversion conversion, bool chaining, sqcursor *record, sqlitcb *block);

// The conversion for a value of column type coltype (file receivers convert TEXT only, locators also map
// BYTE through the DBAPICODE translation).
Conversion conversion_for(int coltype, bool text_only);

// Reads the closing codes after the last value: close replies (10) for record, then end of transmission
// (12); an error reply must be followed by 12. true when it ended in step; false after a protocol error.
bool read_closing_codes(sqcursor *record, sqlitcb *block);

// Records a reply that cannot be read in step (-408).
void protocol_error(sqlitcb *block);

// Readies a locator to take the value whose 56 stored bytes are descriptor: its indicator (-1 for a NULL
// value), the descriptor flag as stored, status 0, the low byte of sql_type as its type, and size 0.
// Returns the stored form, whose flags say whether a value follows.
tblob start_locator(loc_t *locator, const char *descriptor, int32_t sql_type);

}  // namespace sqblob

#endif
