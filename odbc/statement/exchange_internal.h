// What the reply handlers of the exchange share: the context of one exchange and the handlers the
// dispatch table names. Each handler reads its reply item after the code and returns 0 or the recorded
// result; one that cannot stay in step with the stream calls protocolFault, which ends the exchange.
#ifndef TSN_ODBC_EXCHANGE_INTERNAL_H
#define TSN_ODBC_EXCHANGE_INTERNAL_H

#include <cstdint>

struct currpipe;

namespace odbc {

struct HandleHeader;
struct DbcBlock;
struct StmtBlock;

namespace reply {

constexpr int16_t kXaErr = 73;
constexpr int16_t kLoData = 97;

struct Context {
    HandleHeader *diag;
    DbcBlock *dbc;
    StmtBlock *stmt;  // null for a connection-level request
    currpipe *pipe;
    int32_t *word;
    bool *stop;       // set by a handler that ends the exchange
    bool *protocol;   // set by protocolFault
};

// Records the protocol error (11020, detail 11301), breaks the connection and ends the exchange.
int16_t protocolFault(const Context &cx);
// Whether the stream failed under the handler (the rest reads as 0xFF bytes).
bool streamLost(const Context &cx);

int16_t describe(const Context &cx);
int16_t inputDescribe(const Context &cx);
int16_t error(const Context &cx);
int16_t putError(const Context &cx);
int16_t tuple(const Context &cx);
int16_t done(const Context &cx);
int16_t tupleId(const Context &cx);
int16_t blobSegment(const Context &cx);
int16_t version(const Context &cx);
int16_t cost(const Context &cx);
int16_t xaError(const Context &cx);
int16_t serverInfo(const Context &cx);
int16_t insertDone(const Context &cx);
int16_t largeObjectData(const Context &cx);
int16_t fileTransfer(const Context &cx);
int16_t transactionState(const Context &cx);
int16_t routine(const Context &cx);
int16_t fastPathResults(const Context &cx);

}  // namespace reply
}  // namespace odbc

#endif
