/*
 * What the statement entry points share: the statement text of a narrow or wide argument in the
 * database code set, the state and argument checks of a prepare, and the text shown in the trace.
 */
#ifndef TSN_ODBC_ENTRY_STMT_H
#define TSN_ODBC_ENTRY_STMT_H

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace odbc {

struct StmtBlock;

// The statement text of an argument (length bytes or units, or SQL_NTS) in the database code set; false
// with the error recorded when it cannot be converted. A null text gives an empty out and true.
bool narrowStatementText(StmtBlock *stmt, const SQLCHAR *text, SQLINTEGER length, std::string &out, int32_t &word);
bool wideStatementText(StmtBlock *stmt, const SQLWCHAR *text, SQLINTEGER length, std::string &out, int32_t &word);
// The checks before a statement is prepared: the state (an executed statement is closed first; an open
// cursor answers 11031, a statement waiting for data 11067), a null text (11066) and the length (11071).
// 0 or the recorded result.
int16_t checkPrepare(StmtBlock *stmt, bool haveText, SQLINTEGER length, int32_t &word);
// SQLBindParameter, for the driver's own helper statements as well: a call of the exported name from
// inside the library would reach a driver manager's function of that name, which does not know the
// driver's handles.
SQLRETURN bindParameterCall(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType,
                            SQLSMALLINT sqlType, SQLULEN columnSize, SQLSMALLINT digits, SQLPOINTER value,
                            SQLLEN bufferLength, SQLLEN *indicator);
// A narrow statement text as the trace shows it.
std::wstring traceText(const SQLCHAR *text, SQLINTEGER length);

}  // namespace odbc

#endif
