// SQLAllocHandle, SQLFreeHandle, SQLFreeStmt and SQLCloseCursor.
#include <mutex>

#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"

using namespace odbc;

namespace {

// Function numbers of the trace where they differ from the ODBC ones.
constexpr int kTraceAllocHandle = 1001, kTraceFreeHandle = 1006;

// Every type but the environment checks the parent handle before casting it, since the block
// behind an unknown pointer must not be read. The inner allocator writes to a local pointer, and
// the application's output is set only when the result is 0, so a failed call leaves it as it was.
SQLRETURN allocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output)
{
    int32_t word = 0;
    switch (type) {
    case SQL_HANDLE_ENV: {
        if (output == nullptr)
            return SQL_ERROR;
        EnvBlock *env = nullptr;
        // No handle exists yet that could carry a diagnostic record, so a failure here is a bare
        // SQL_ERROR without setInfoReturn.
        if (allocEnv(&env) != 0)
            return SQL_ERROR;
        *output = env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        if (validateHandle(input, kEnvHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *env = static_cast<EnvBlock *>(input);
        DbcBlock *dbc = nullptr;
        // A null output is handed on as a null target rather than refused here, so that
        // allocConnect records the null-pointer error on the environment, where the application
        // can fetch it.
        int16_t rc = allocConnect(env, output != nullptr ? &dbc : nullptr, word);
        if (rc == 0)
            *output = dbc;
        return setInfoReturn(env, rc, word);
    }
    case SQL_HANDLE_STMT: {
        if (validateHandle(input, kDbcHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *dbc = static_cast<DbcBlock *>(input);
        // allocStmt appends to the connection's statement list but locks only the environment
        // itself, so the connection must be locked here for the whole call.
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        StmtBlock *stmt = nullptr;
        int16_t rc = allocStmt(dbc, output != nullptr ? &stmt : nullptr, word);
        if (rc == 0)
            *output = stmt;
        return setInfoReturn(dbc, rc, word);
    }
    case SQL_HANDLE_DESC: {
        if (validateHandle(input, kDbcHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *dbc = static_cast<DbcBlock *>(input);
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        // allocStmt makes this check itself; for a descriptor it is made here, before allocDesc is
        // called. Earlier records are cleared first, so that only the new error is reported.
        if (dbc->state < 4) {
            clearDiagnostics(dbc);
            return setInfoReturn(dbc, recordDriverError(dbc, kErrNotConnected, word), word);
        }
        DescBlock *desc = nullptr;
        int16_t rc = allocDesc(dbc, output != nullptr ? &desc : nullptr, word);
        if (rc == 0)
            *output = desc;
        return setInfoReturn(dbc, rc, word);
    }
    default:
        return SQL_ERROR;
    }
}

// Success is returned directly, not through setInfoReturn, because that would write the return
// code into a block that has just been deleted or given back to a pool. Only a failed release
// still has a handle to carry the code and its records.
SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    int32_t word = 0;
    switch (type) {
    case SQL_HANDLE_ENV: {
        if (validateHandle(handle, kEnvHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *env = static_cast<EnvBlock *>(handle);
        int16_t rc = freeEnv(env, word);
        return rc == 0 ? SQL_SUCCESS : setInfoReturn(env, rc, word);
    }
    case SQL_HANDLE_DBC: {
        if (validateHandle(handle, kDbcHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *dbc = static_cast<DbcBlock *>(handle);
        int16_t rc = freeConnect(dbc, word);
        return rc == 0 ? SQL_SUCCESS : setInfoReturn(dbc, rc, word);
    }
    case SQL_HANDLE_STMT: {
        if (validateHandle(handle, kStmtHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *stmt = static_cast<StmtBlock *>(handle);
        int16_t rc = freeStmt(stmt, SQL_DROP, word);
        return rc == 0 ? SQL_SUCCESS : setInfoReturn(stmt, rc, word);
    }
    case SQL_HANDLE_DESC: {
        if (validateHandle(handle, kDescHandle) != 0)
            return SQL_INVALID_HANDLE;
        auto *desc = static_cast<DescBlock *>(handle);
        // Done here for descriptors; freeEnv, freeConnect and freeStmt see to their own handle's
        // diagnostics.
        clearDiagnostics(desc);
        int16_t rc = freeDesc(desc, word);
        return rc == 0 ? SQL_SUCCESS : setInfoReturn(desc, rc, word);
    }
    default:
        // Type 0 matches a live handle of any type, so a wrong type number can still be recorded
        // on the handle. An unknown pointer has no block to write to and gives SQL_INVALID_HANDLE.
        if (isLiveHandle(handle, 0)) {
            auto *h = static_cast<HandleHeader *>(handle);
            clearDiagnostics(h);
            return setInfoReturn(h, recordDriverError(h, kErrHandleType, word), word);
        }
        return SQL_INVALID_HANDLE;
    }
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output)
{
    // An environment has no input handle to name in a trace line, and the trace setting may not
    // have been read before allocEnv runs, so this case goes untraced.
    if (type == SQL_HANDLE_ENV)
        return allocHandle(type, input, output);
    auto *h = static_cast<const HandleHeader *>(input);
    traceCall(h, "SQLAllocHandle", kTraceAllocHandle,
              L"type " + std::to_wstring(type) + (output == nullptr ? L", (null)" : L""));
    return traceReturn(h, "SQLAllocHandle", kTraceAllocHandle, allocHandle(type, input, output));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    // A freed handle is gone: the exit line names no handle.
    auto *h = static_cast<const HandleHeader *>(handle);
    traceCall(h, "SQLFreeHandle", kTraceFreeHandle, L"type " + std::to_wstring(type));
    return traceReturn(nullptr, "SQLFreeHandle", kTraceFreeHandle, freeHandle(type, handle));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLFreeStmt", SQL_API_SQLFREESTMT, L"option " + std::to_wstring(option));
    int32_t word = 0;
    int16_t rc = freeStmt(stmt, option, word);
    // After a successful drop the block is in the pool and may already serve another allocation,
    // so it is neither named in the exit line nor given a return code. With any other option, or a
    // failed drop, the handle lives on and gets both.
    bool dropped = option == SQL_DROP && rc == 0;
    return traceReturn(dropped ? nullptr : stmt, "SQLFreeStmt", SQL_API_SQLFREESTMT,
                       dropped ? SQL_SUCCESS : setInfoReturn(stmt, rc, word));
}

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT hstmt)
{
    if (validateHandle(hstmt, kStmtHandle) != 0)
        return SQL_INVALID_HANDLE;
    auto *stmt = static_cast<StmtBlock *>(hstmt);
    traceCall(stmt, "SQLCloseCursor", SQL_API_SQLCLOSECURSOR, L"");
    clearDiagnostics(stmt);
    int32_t word = 0;
    // States 1 to 4 have no open result set, which is an error here, whereas SQLFreeStmt with
    // SQL_CLOSE accepts them. From state 5 on freeStmt decides: 5 to 7 close the cursor, 8 and
    // above give a sequence error.
    int16_t rc = stmt->state >= 1 && stmt->state <= 4 ? recordDriverError(stmt, kErrCursorState, word)
                                                      : freeStmt(stmt, SQL_CLOSE, word);
    return traceReturn(stmt, "SQLCloseCursor", SQL_API_SQLCLOSECURSOR, setInfoReturn(stmt, rc, word));
}

}  // extern "C"
