// SQLGetTypeInfo (narrow, A and W: the call takes no strings): the type list as the statement's result.
#include <mutex>
#include <string>
#include <vector>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/entry_stmt.h"
#include "odbc/statement/statement.h"
#include "odbc/types/typelist.h"

using namespace odbc;

namespace {

constexpr int32_t kErrSqlType = 11064;

SQLRETURN getTypeInfo(SQLHSTMT hstmt, SQLSMALLINT sqlType)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLGetTypeInfo", SQL_API_SQLGETTYPEINFO, std::to_wstring(sqlType));
    clearDiagnostics(stmt);
    int32_t word = 0;
    DbcBlock *dbc = connectionOf(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    std::vector<int32_t> rows;
    // The state rules of a prepare: an open cursor or a statement waiting for data refuses the call.
    int16_t rc = checkPrepare(stmt, true, SQL_NTS, word);
    if (rc == 0 && !typeListSelection(sqlType, rows))
        rc = recordDriverError(stmt, kErrSqlType, word);
    if (rc == 0 && stmt->state > 1)
        rc = releaseStatement(stmt, word) < 0 ? int16_t{-1} : int16_t{0};
    if (rc == 0)
        rc = openTypeList(stmt, rows, word);
    return traceReturn(stmt, "SQLGetTypeInfo", SQL_API_SQLGETTYPEINFO, setInfoReturn(stmt, rc, word));
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT sqlType)
{
    return getTypeInfo(hstmt, sqlType);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfoA(SQLHSTMT hstmt, SQLSMALLINT sqlType)
{
    return getTypeInfo(hstmt, sqlType);
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetTypeInfoW(SQLHSTMT hstmt, SQLSMALLINT sqlType)
{
    return getTypeInfo(hstmt, sqlType);
}

}  // extern "C"
