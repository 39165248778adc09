/*
 * The SQLI session of a connection handle over the association layer: connect (association, connect
 * reply, capability negotiation, PAM, secondary environment list), disconnect, abort and interrupt.
 * The session builds the same connection record (connp) and message buffer (currpipe) as the embedded-SQL
 * runtime and writes and reads them with the runtime's message-stream primitives.
 */
#ifndef TSN_ODBC_SESSION_H
#define TSN_ODBC_SESSION_H

#include <cstdint>
#include <mutex>
#include <string_view>

struct asfConKind;
struct RirEnv;

namespace odbc {

struct DbcBlock;
struct StmtBlock;

// The driver's process-wide lock: association-layer start-up, the SQLSTATE maps, the zavevozu reads.
std::recursive_mutex &globalMutex();

// Opens the session of dbc with its connection settings: 0 (state 4) or the recorder's result.
int16_t connectSession(DbcBlock *dbc, int32_t &word);
// Ends the session: 0 or the recorder's result. linkGone: the server is not told; keepStatements: the
// statements stay and the state stays.
int16_t disconnectSession(DbcBlock *dbc, bool linkGone, bool keepStatements, int32_t &word);
// A request is in flight from now on (stmt: the statement it is for; a helper stands for its caller;
// null for the connection's own requests), and has its answer.
void requestSent(DbcBlock *dbc, const StmtBlock *stmt);
void requestAnswered(DbcBlock *dbc);
// Interrupts the request in flight when it is stmt's (any request when stmt is null), once a request.
// A failure of the association layer is recorded on failureOn (the statement whose call asked) under
// the connection lock, so a caller on another thread than the running call waits for that call to end.
enum class Interrupt { NotInFlight, Sent, Failed };
Interrupt interruptRequest(DbcBlock *dbc, const StmtBlock *stmt, StmtBlock *failureOn, int32_t &word);
// Shuts the association layer down (its outcome is not reported); the next connect starts it again.
void endAssociationLayer();
// Frees the message buffer, and the connection record with its strings (when the block is destroyed).
void freeSessionBuffers(DbcBlock *dbc);
void freeConnectionRecord(DbcBlock *dbc);

// What the session makes of the server's version text ("... Version 9.21 ..." or "9.21"): major x 100 +
// minor, 500 when no number follows.
int16_t serverVersionOf(std::string_view text);
// The connect retry count and time-out (milliseconds, -1 none) from their environment texts (null unset).
int32_t connectRetries(const char *text);
int32_t connectTimeout(const char *text);
// DBPATH from the server names and directories of the candidate servers.
struct DbpathEntry {
    std::string_view server;
    std::string_view directory;
};
std::string dbpathOf(const DbpathEntry *entries, size_t count);

// Finds or makes the connection's narrow locale environment for its CLIENT_LOCALE and DB_LOCALE and takes
// their code-set conversions (session_locales.cpp): 0 or the recorder's result.
int16_t openLocaleEnvironments(DbcBlock *dbc, int32_t &word);

// The connection's wide locale environment (the client's language in UTF-8 and DB_LOCALE), found or made
// on the first call after a connect; the narrow one when it cannot be had, null before a connect.
RirEnv *wideEnvironment(DbcBlock *dbc);

// Builds the connect request's environment list into dbc->env with the connection's CLIENT_LOCALE and
// DB_LOCALE (session_locales.cpp): 0, or -1 with nothing left allocated.
int connectEnvironmentList(DbcBlock *dbc);

// Connect-time exchanges (session_exchanges.cpp).
int16_t negotiateCapabilities(DbcBlock *dbc, int32_t &word);
int16_t pamVerify(DbcBlock *dbc, int32_t &word);
int16_t sendSecondaryEnvironment(DbcBlock *dbc, int32_t &word);
void applyPendingOptions(DbcBlock *dbc, int32_t &word);
void setPalquenOptions(DbcBlock *dbc);
// The capability bits below level 316: from the protocol level, or at level 0 from the server version.
void capabilityBitsOf(int32_t level, int16_t version, unsigned char *caps, int16_t &floatAsDecimal);

// Records a protocol error: the connection is broken and back to state 2.
int16_t protocolError(DbcBlock *dbc, int32_t &word);

// The readers of the server's replies at connect, on the connection's message stream (the association
// layer's connect answer for the first): 0, or the recorder's result.
int16_t readConnectReply(DbcBlock *dbc, const asfConKind *answer, int32_t &word);  // refusal or warning bits
int16_t readCapabilityReply(DbcBlock *dbc, int32_t &word);  // the PROTOCOLS reply: the server's vector
int16_t readPamExchange(DbcBlock *dbc, int32_t &word);      // challenges up to the end of PAM
int16_t readEndOfReply(DbcBlock *dbc, int32_t &word);       // the secondary environment's answer

}  // namespace odbc

#endif
