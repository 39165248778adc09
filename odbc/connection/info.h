/*
 * The rules behind the connection-dependent answers of SQLGetInfo, shared with the catalog functions
 * that limit their arguments by the same lengths.
 */
#ifndef TSN_ODBC_INFO_H
#define TSN_ODBC_INFO_H

#include <cstdint>
#include <string>

namespace odbc {

// Whether a server of this version number (major * 100 + minor) counts as a newer server.
bool isNewerServerVersion(int32_t version);
// The longest table, column, cursor and procedure name: 128 on a server of version 9 or later that
// allows long identifiers, else 18.
int32_t identifierLimit(int32_t serverVersion, bool longIdentifiers);
// SQL_DBMS_VER from the server's version text ("9.30.UC1" gives "09.30.0000 UC1"); empty without a digit.
std::wstring dbmsVersionText(const std::string &text);

}  // namespace odbc

#endif
