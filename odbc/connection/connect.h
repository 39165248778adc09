/*
 * The connect calls on driver strings, which the narrow and the wide entry points share: connect with a
 * data source, driver connect with a connection string, browse connect, disconnect.
 */
#ifndef TSN_ODBC_CONNECT_H
#define TSN_ODBC_CONNECT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc {

struct DbcBlock;

constexpr size_t kDsnMax = 128, kUserMax = 32, kPasswordMax = 128;

// SQLConnect: 0 or the recorder's result.
int16_t connectWithDsn(DbcBlock *dbc, std::wstring_view dsn, std::wstring_view uid, std::wstring_view pwd,
                       int32_t &word);
// SQLDriverConnect: 0 with the whole completed string in out, or the recorder's result.
int16_t driverConnect(DbcBlock *dbc, std::wstring_view input, int completion, std::wstring &out, int32_t &word);
// SQLBrowseConnect: connects when the keywords are complete (0 or 1 with the browse list in out), else
// answers 0 with nothing connected.
int16_t browseConnect(DbcBlock *dbc, std::wstring_view input, size_t capacity, std::wstring &out, size_t &total,
                      int32_t &word);
// SQLDisconnect's body.
int16_t disconnect(DbcBlock *dbc, int32_t &word);

}  // namespace odbc

#endif
