/*
 * The environment and connection attributes a connect needs: the application's ODBC version, auto-commit,
 * access mode, login time-out, and the PAM call-back with its buffers (driver attributes 2266 to 2272).
 * Attributes set on an unconnected connection wait in its pending list and are applied once it is
 * connected, the last setting of an attribute winning.
 */
#ifndef TSN_ODBC_ATTRIBUTES_H
#define TSN_ODBC_ATTRIBUTES_H

#include <cstdint>

namespace odbc {

struct DbcBlock;

// Driver attributes of the PAM exchange.
enum PamAttribute : int32_t {
    kAttrPamFunction = 2266, kAttrPamResponseBuf = 2267, kAttrPamResponseLen = 2268,
    kAttrPamResponseBufLen = 2269, kAttrPamChallengeBuf = 2270, kAttrPamChallengeBufLen = 2271,
    kAttrPamChallengeLen = 2272,
};

// Sets a connection attribute on dbc now: 0 or the recorder's result.
int16_t setConnectAttribute(DbcBlock *dbc, int32_t attribute, intptr_t value, int32_t &word);

}  // namespace odbc

#endif
