/*
 * The parameter sets of an execution run as EXECUTE requests, several written before their replies are
 * read: the requests of consecutive sets go out together, as many as the connection's send buffer holds
 * (at most kSetsPerFlush), in one flush, and their replies are then read in the same order. The server
 * answers each request on its own, so every set ends as it would alone: its status, its row count, its
 * diagnostics (named by the set) and the first result are taken set by set, in order.
 *
 * Keeping a batch to one send buffer keeps the exchange safe on every transport: the flush never waits
 * for the server to read, so the server never waits with replies the client is not reading.
 */
#ifndef TSN_ODBC_PARAM_SETS_H
#define TSN_ODBC_PARAM_SETS_H

#include <cstdint>

#include "odbc/parameters/insert_cursor.h"

namespace odbc {

struct StmtBlock;

// The most sets whose requests go out in one flush.
constexpr int32_t kSetsPerFlush = 64;

// Runs the sets from first on, each an EXECUTE of its own, until the last, one whose data comes at
// execution (waiting is then set; the sets before it have run) or a broken connection. Each set's
// outcome goes into the status array and the statement's sets_result and sets_succeeded.
void runParameterSets(StmtBlock *stmt, int32_t first, SetsWaiting &waiting, int32_t &word);

}  // namespace odbc

#endif
