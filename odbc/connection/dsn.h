/*
 * Data sources: the sections of the driver manager's "odbc.ini", read and written through unixODBC's
 * installer library (libodbcinst), and the server's entry in the zavevozu file that fills in host,
 * service, protocol and options.
 */
#ifndef TSN_ODBC_DSN_H
#define TSN_ODBC_DSN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "odbc/connection/connstr.h"

namespace odbc {

struct DbcBlock;
struct HandleHeader;

// The form of the applications' wide strings: key UNICODE of section [ODBC] ("UTF-8" 1, "UCS-2" 2,
// "UCS-4" 3, any other text 1); without the key UTF-16 (2), the form unixODBC passes.
int32_t wideFormSetting();
// Switches the driver's trace on when key Trace of section [ODBC] says "Yes", "On" or "1", to the file
// that key TraceFile names ("SQL.LOG" without it).
void readTraceSetting();

// Whether the data source exists: 0, or 11041 recorded on handle (-1 without one).
int16_t checkDsn(HandleHeader *handle, std::wstring_view dsn, int32_t &word);

// The CLIENT_LOCALE of an existing data source as loadDsn stores it (the default "en_US.8859-1" when the
// file names none); empty when there is no such data source or its text does not convert.
std::wstring dsnClientLocale(std::wstring_view dsn);

// Loads the data source into info (dbc, when given, for its current catalog and UDT fetch type):
// 0 or the recorder's result.
int16_t loadDsn(DbcBlock *dbc, ConnInfo &info, std::wstring_view dsn, int32_t &word);

// Writes the data source's keys (not DRIVER, not the section itself): true when every write succeeded.
bool storeDsn(const ConnInfo &info, std::wstring_view dsn);

// Adds the section of a data source naming driver, and removes one: true on success.
bool writeDsnSection(std::wstring_view dsn, std::wstring_view driver);
bool removeDsnSection(std::wstring_view dsn);

}  // namespace odbc

#endif
