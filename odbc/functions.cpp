// SQLGetFunctions. A function counts as supported when it is one the driver offers and its entry point is
// linked into the library: each is referenced weakly, so an entry point that is not built reads as null
// and the bitmaps always agree with what a driver manager finds in the library.
#include <cstring>
#include <iterator>

#include "odbc/entry.h"
#include "odbc/handles.h"

using namespace odbc;

// This list is the single source for both the weak declarations and the table, so a function is
// added or dropped here alone. Each id must be the function's ODBC number, since it serves as bit
// position, array index and search key below.
#define TSN_WEAK_ENTRIES(X)                                                                                      \
    X(SQLAllocConnect, 1) X(SQLAllocEnv, 2) X(SQLAllocStmt, 3) X(SQLBindCol, 4) X(SQLCancel, 5)                 \
    X(SQLColAttributes, 6) X(SQLConnect, 7) X(SQLDescribeCol, 8) X(SQLDisconnect, 9) X(SQLError, 10)            \
    X(SQLExecDirect, 11) X(SQLExecute, 12) X(SQLFetch, 13) X(SQLFreeConnect, 14) X(SQLFreeEnv, 15)              \
    X(SQLFreeStmt, 16) X(SQLGetCursorName, 17) X(SQLNumResultCols, 18) X(SQLPrepare, 19) X(SQLRowCount, 20)     \
    X(SQLSetCursorName, 21) X(SQLSetParam, 22) X(SQLTransact, 23) X(SQLBulkOperations, 24) X(SQLColumns, 40)    \
    X(SQLDriverConnect, 41) X(SQLGetConnectOption, 42) X(SQLGetData, 43) X(SQLGetFunctions, 44)                 \
    X(SQLGetInfo, 45) X(SQLGetStmtOption, 46) X(SQLGetTypeInfo, 47) X(SQLParamData, 48) X(SQLPutData, 49)       \
    X(SQLSetConnectOption, 50) X(SQLSetStmtOption, 51) X(SQLSpecialColumns, 52) X(SQLStatistics, 53)            \
    X(SQLTables, 54) X(SQLColumnPrivileges, 56) X(SQLDataSources, 57) X(SQLDescribeParam, 58)                   \
    X(SQLExtendedFetch, 59) X(SQLForeignKeys, 60) X(SQLMoreResults, 61) X(SQLNativeSql, 62)                     \
    X(SQLNumParams, 63) X(SQLParamOptions, 64) X(SQLPrimaryKeys, 65) X(SQLProcedureColumns, 66)                 \
    X(SQLProcedures, 67) X(SQLSetPos, 68) X(SQLSetScrollOptions, 69) X(SQLTablePrivileges, 70)                  \
    X(SQLDrivers, 71) X(SQLBindParameter, 72) X(SQLAllocHandleStd, 73) X(SQLAllocHandle, 1001)                  \
    X(SQLBindParam, 1002) X(SQLCloseCursor, 1003) X(SQLCopyDesc, 1004) X(SQLEndTran, 1005)                      \
    X(SQLFreeHandle, 1006) X(SQLGetConnectAttr, 1007) X(SQLGetDescField, 1008) X(SQLGetDescRec, 1009)           \
    X(SQLGetDiagField, 1010) X(SQLGetDiagRec, 1011) X(SQLGetEnvAttr, 1012) X(SQLGetStmtAttr, 1014)              \
    X(SQLSetConnectAttr, 1016) X(SQLSetDescField, 1017) X(SQLSetDescRec, 1018) X(SQLSetEnvAttr, 1019)           \
    X(SQLSetStmtAttr, 1020) X(SQLFetchScroll, 1021)

#define TSN_MAKE_WEAK(name, id) TSN_DO_PRAGMA(weak name)
// _Pragma takes a string literal, so the text is put in quotes here: SQLFetch becomes
// _Pragma("weak SQLFetch").
#define TSN_DO_PRAGMA(text) _Pragma(#text)
// The declarations have to stand before the table takes the addresses. With an ordinary reference,
// an entry point that is not built would fail the link instead of reading as null.
TSN_WEAK_ENTRIES(TSN_MAKE_WEAK)

namespace {

struct Entry {
    SQLUSMALLINT id;
    bool linked;
};

#define TSN_ENTRY_ROW(name, id) {id, reinterpret_cast<void *>(&name) != nullptr},

// The functions the driver offers (SQLBrowseConnect, 55, is not among them: it is reported unsupported).
const Entry *entries(size_t &count)
{
    // The table is filled once, on the first call, and lives as long as the process, so the
    // returned pointer stays valid.
    static const Entry table[] = {TSN_WEAK_ENTRIES(TSN_ENTRY_ROW)};
    count = std::size(table);
    return table;
}

}  // namespace

// The function argument decides how much is written: a bitmap for all ODBC 3 ids, an array of 100
// flags, or a single flag. The application's buffer must have the matching size, which cannot be
// checked here.
extern "C" TSN_ODBC_EXPORT SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hdbc, SQLUSMALLINT function,
                                                             SQLUSMALLINT *supported)
{
    if (validateHandle(hdbc, kDbcHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *dbc = static_cast<DbcBlock *>(hdbc);
    clearDiagnostics(dbc);
    int32_t word = 0;
    // Every branch below writes through the pointer, so null is turned away first.
    if (supported == nullptr)
        return setInfoReturn(dbc, recordDriverError(dbc, kErrNullPointer, word), word);
    size_t count = 0;
    const Entry *table = entries(count);
    if (function == SQL_API_ODBC3_ALL_FUNCTIONS) {
        // Bits are only ever set in the loop, so the whole map must start at zero; ids outside the
        // table then read as unsupported.
        std::memset(supported, 0, sizeof(SQLUSMALLINT) * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE);
        for (size_t i = 0; i < count; ++i) {
            // Each element holds 16 ids: the id shifted right by 4 picks the element and its low
            // four bits the bit. Id 1021 lands in element 63, bit 13, as 63 * 16 + 13 = 1021.
            if (table[i].linked)
                supported[table[i].id >> 4] |= static_cast<SQLUSMALLINT>(1u << (table[i].id & 0xF));
        }
        return SQL_SUCCESS;
    }
    if (function == SQL_API_ALL_FUNCTIONS) {
        std::memset(supported, 0, sizeof(SQLUSMALLINT) * 100);
        for (size_t i = 0; i < count; ++i) {
            // The older array has one element per id and ends at 99, so ids such as 1001 must be
            // skipped or they would be written past its end.
            if (table[i].id < 100)
                supported[table[i].id] = table[i].linked ? SQL_TRUE : SQL_FALSE;
        }
        return SQL_SUCCESS;
    }
    for (size_t i = 0; i < count; ++i) {
        if (table[i].id == function) {
            *supported = table[i].linked ? SQL_TRUE : SQL_FALSE;
            return SQL_SUCCESS;
        }
    }
    // Other ids, SQLBrowseConnect's among them, are not supported.
    *supported = SQL_FALSE;
    // An unknown id is a valid question with the answer no, so the call itself still succeeds.
    return SQL_SUCCESS;
}
