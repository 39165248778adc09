/*
 * The driver's own trace of entry points, switched on by the connection attributes SQL_ATTR_TRACE and
 * SQL_ATTR_TRACEFILE, or by keys Trace and TraceFile of [ODBC] read when an environment is allocated. A
 * call gives an entry line (the entry point, its function number and its arguments, a password shown as
 * "*****") and an exit line with its result. The file is made readable by its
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

// Writes the entry line of a call while the trace is on. Callers show a null argument as "(null)" and
// mask passwords ("*****" for a given one, maskPasswords for a connection string).
void traceCall(const HandleHeader *handle, const char *name, int id, std::wstring_view arguments);
// Writes the exit line of a call with its result while the trace is on; answers the result.
int16_t traceReturn(const HandleHeader *handle, const char *name, int id, int16_t result);

}  // namespace odbc

#endif
