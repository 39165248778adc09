/*
 * Environment and connection attributes: the application's ODBC version; access mode, auto-commit,
 * isolation (sent to a full server as SET ISOLATION statements), trace, current catalog, translation, the
 * driver's own options (kept in the connection settings with their keyword bit, so that a data source
 * read later leaves them alone), and the PAM call-back with its buffers (driver attributes 2266 to 2272).
 * Attributes that need the server (auto-commit, isolation, cursor stability) set on an unconnected
 * connection wait in its pending list and are applied once it is connected, the last setting of an
 * attribute winning.
 */
#ifndef TSN_ODBC_ATTRIBUTES_H
#define TSN_ODBC_ATTRIBUTES_H

#include <cstdint>
#include <string>

namespace odbc {

struct DbcBlock;

// Driver attributes of the PAM exchange.
enum PamAttribute : int32_t {
    kAttrPamFunction = 2266, kAttrPamResponseBuf = 2267, kAttrPamResponseBufLen = 2268,
    kAttrPamResponseLen = 2269, kAttrPamChallengeBuf = 2270, kAttrPamChallengeBufLen = 2271,
    kAttrPamChallengeLen = 2272,
};
// The buffer lengths (2268, 2271) are integers of at most this many bytes, given with SQL_IS_INTEGER.
constexpr int32_t kPamBufferMax = 512;

// The driver's own connection attributes.
enum DriverConnAttribute : int32_t {
    kAttrCursorStability = 1040, kAttrIgnored = 1202, kAttrLongId = 2251, kAttrFlag2252 = 2252,
    kAttrDefaultUdtFetchType = 2253, kAttrScrollableCursors = 2254, kAttrInsertCursors = 2255,
    kAttrOptimizeAutocommit = 2256, kAttrOdbcTypesOnly = 2257, kAttrFetchBufferSize = 2258, kAttrOptofc = 2259,
    kAttrReportKeysetCursors = 2261, kAttrTypesOnlyMode = 2262, kAttrFlag2263 = 2263, kAttrFlag2265 = 2265,
};

// The statement that sets an isolation level (SQL_TXN_* of SQL_ATTR_TXN_ISOLATION, or kAttrCursorStability
// for cursor stability); null for a level without one.
const char *isolationStatement(int32_t level);
// Runs a statement text (database code set) on the connection through an internal statement; its
// diagnostics are added to the connection's. 0 or the recorded result.
int16_t executeOnConnection(DbcBlock *dbc, const std::string &text, int32_t &word);

// Sets a connection attribute on dbc now: 0 or the recorder's result.
int16_t setConnectAttribute(DbcBlock *dbc, int32_t attribute, intptr_t value, int32_t &word);

}  // namespace odbc

#endif
