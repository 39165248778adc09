/*
 * The driver's own trace of entry points, switched on by the connection attributes SQL_ATTR_TRACE and
 * SQL_ATTR_TRACEFILE. A trace line names the entry point, its function number and its arguments; a
 * password in them (PWD= of a connection string) is shown as "*****". The file is made readable by its
 * owner only and is never reached through a link.
 */
#ifndef TSN_ODBC_TRACE_H
#define TSN_ODBC_TRACE_H

#include <cstdint>
#include <string>
#include <string_view>

namespace odbc {

struct HandleHeader;

// Switches the trace on (to file, "SQL.LOG" when empty) or off.
void setTrace(bool on, std::string_view file);
bool traceOn();
const std::string &traceFile();

// Writes one trace line while the trace is on.
void traceCall(const HandleHeader *handle, const char *name, int id, std::wstring_view arguments);

// A connection string with the value of every PWD key replaced by "*****".
std::wstring maskPasswords(std::wstring_view text);

}  // namespace odbc

#endif
