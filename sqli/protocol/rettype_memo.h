/*
 * The output types (RETTYPE) the server holds for a prepared statement that is executed into host
 * variables over and over. The server keeps what RETTYPE asked for a statement until the statement is
 * opened, prepared or released again, so sending the same item again tells it nothing. A request whose
 * RETTYPE item is byte for byte the one the server took last for the same statement leaves the item out,
 * provided the request before it on the connection was that statement's and succeeded: any other request
 * in between (it may open, prepare or release the statement), a failure, a buffer flushed while the
 * request was built, or another statement makes the next one send its item again. An item longer than
 * SQ_RETTYPE_MEMO_MAX bytes is always sent.
 *
 * The memory is the connection's message stream's (currpipe.rettype_memo), which counts its flushes.
 */
#ifndef TSN_SQLI_RETTYPE_MEMO_H
#define TSN_SQLI_RETTYPE_MEMO_H

#include <stdint.h>

#include "sqli/protocol/msgstream.h"

namespace sqrettype {

// Where a statement's RETTYPE item begins in the request being built.
struct Mark {
    unsigned char *start;
    int32_t left;
    uint32_t flushes;
    int32_t stmt_id;
};

// Notes where the item begins; stmt_id -1 for a request that may prepare or release the statement
// (nothing is then left out, and what the server holds afterwards is taken as unknown).
Mark begin(currpipe *pipe, int32_t stmt_id);
// After the item was built (or found unneeded): takes it out of the request again when the server
// already holds exactly these bytes for the statement.
void built(currpipe *pipe, const Mark &mark);
// After the reply: the server now holds what this request left it with, unless the request failed.
void settle(currpipe *pipe, bool failed);

}  // namespace sqrettype

#endif
