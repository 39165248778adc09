// SQLEndTran and SQLTransact: ending a connection's transaction, or that of every connection of an
// environment. With auto commit off and a transaction open, the cursors of the connection's statements
// close first when SQL_CURSOR_COMMIT_BEHAVIOR says they do, then COMMIT WORK or ROLLBACK WORK runs on an
// internal statement; otherwise there is nothing to end and nothing is sent.
#include <mutex>
#include <string>
#include <vector>

#include "errnums.h"
#include "odbc/connection/attributes.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/statement.h"

using namespace odbc;

namespace {

enum TranError : int32_t { kErrCompletionType = 11069, kErrOutcomeUnknown = 11038 };
// The server's refusal of a statement that a distributed transaction branch cannot run.
// The server's answer when no transaction is in progress.
constexpr int32_t kStateCursor = 5, kStateLastFetch = 7, kStateNeedData = 8, kStateCanPut = 10;

bool awaitsData(const StmtBlock *stmt) { return stmt->state >= kStateNeedData && stmt->state <= kStateCanPut; }
bool hasCursor(const StmtBlock *stmt) { return stmt->state >= kStateCursor && stmt->state <= kStateLastFetch; }

// Cursors close at the end of a transaction unless the connection keeps them (CURSORBEHAVIOR=1).
void closeCursors(DbcBlock *dbc)
{
    if (dbc->info.cursor_behavior == kCursorPreserve)
        return;
    for (StmtBlock *stmt : dbc->statements) {
        if (hasCursor(stmt)) {
            int32_t ignored = 0;
            closeStatement(stmt, ignored);
        }
    }
}

// The records from position `from` on are all the server's "no transaction in progress".
bool onlyNoTransaction(const DiagHeader &diag, size_t from)
{
    if (from >= diag.records.size())
        return false;
    for (size_t i = from; i < diag.records.size(); ++i) {
        if (diag.records[i].native != errnum::kNotInTransaction)
            return false;
    }
    return true;
}

// Drops the records from position `from` on.
void dropRecordsFrom(DiagHeader &diag, size_t from)
{
    diag.records.resize(from);
    std::erase_if(diag.ranked, [from](size_t position) { return position >= from; });
}

// Ends the transaction of a connected connection: 0, or the recorded result.
int16_t endTransaction(DbcBlock *dbc, int16_t completion, int32_t &word)
{
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    if (dbc->xa_associated != 0)
        return recordServerError(dbc, errnum::kInBranch, nullptr, word);
    for (const StmtBlock *stmt : dbc->statements) {
        if (awaitsData(stmt))
            return recordDriverError(dbc, kErrSequence, word);
    }
    if (dbc->autocommit != SQL_AUTOCOMMIT_OFF || dbc->tx_open == 0)
        return 0;
    closeCursors(dbc);
    const size_t before = dbc->diag.records.size();
    int16_t rc = executeOnConnection(dbc, completion == SQL_COMMIT ? "COMMIT WORK" : "ROLLBACK WORK", word);
    if (rc < 0 && onlyNoTransaction(dbc->diag, before)) {
        // The server has no transaction: it ended without the driver (a failure rolled it back). A
        // rollback has nothing left to do; a commit reports that the work is gone.
        dbc->tx_open = 0;
        if (completion == SQL_ROLLBACK) {
            dropRecordsFrom(dbc->diag, before);
            rc = 0;
        }
    }
    return rc;
}

// Appends the diagnostics of a connection to those of its environment.
void addRecordsOf(const DbcBlock *dbc, EnvBlock *env)
{
    for (size_t position : dbc->diag.ranked) {
        env->diag.ranked.push_back(env->diag.records.size());
        env->diag.records.push_back(dbc->diag.records[position]);
    }
}

// Ends the transactions of the environment's connected connections. Every connection is tried; a
// failure is reported on the connection and on the environment, and when others did end theirs the
// outcome across the environment is mixed.
int16_t endEnvironment(EnvBlock *env, int16_t completion, int32_t &word)
{
    // The list is copied under the environment's lock, which is let go before each connection's lock is
    // taken: a statement call holds its connection's lock and then takes the environment's (to allocate
    // a helper statement), so holding both the other way round could deadlock.
    std::vector<DbcBlock *> connections;
    {
        std::lock_guard<std::recursive_mutex> lock(env->mutex);
        connections = env->connections;
    }
    int16_t result = 0;
    bool ended = false;
    for (DbcBlock *dbc : connections) {
        if (dbc->state < 4)
            continue;
        clearDiagnostics(dbc);
        int32_t own = 0;
        const bool pending = dbc->tx_open != 0 && dbc->autocommit == SQL_AUTOCOMMIT_OFF;
        int16_t rc = endTransaction(dbc, completion, own);
        setInfoReturn(dbc, rc, own);
        if (rc < 0) {
            addRecordsOf(dbc, env);
            result = rc;
        } else {
            ended = ended || pending;
            if (own != 0 && !dbc->diag.records.empty()) {
                addRecordsOf(dbc, env);
                word = 1;
            }
        }
    }
    if (result < 0 && ended)
        recordDriverError(env, kErrOutcomeUnknown, word);
    return result;
}

int16_t endTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion, const char *name, int id)
{
    if (type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC)
        return SQL_INVALID_HANDLE;
    const int32_t kind = type == SQL_HANDLE_ENV ? kEnvHandle : kDbcHandle;
    if (validateHandle(handle, kind) != 0)
        return SQL_INVALID_HANDLE;
    auto *h = static_cast<HandleHeader *>(handle);
    traceCall(h, name, id, L"type " + std::to_wstring(type) + L", completion " + std::to_wstring(completion));
    clearDiagnostics(h);
    int32_t word = 0;
    int16_t rc = 0;
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
        rc = recordDriverError(h, kErrCompletionType, word);
    else if (kind == kEnvHandle)
        rc = endEnvironment(static_cast<EnvBlock *>(h), completion, word);
    else if (static_cast<DbcBlock *>(h)->state < 4)
        rc = recordDriverError(h, kErrNotConnected, word);
    else
        rc = endTransaction(static_cast<DbcBlock *>(h), completion, word);
    return traceReturn(h, name, id, setInfoReturn(h, rc, word));
}

}  // namespace

extern "C" {

TSN_ODBC_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion)
{
    return endTran(type, handle, completion, "SQLEndTran", SQL_API_SQLENDTRAN);
}

// The ODBC 2 form: the connection when one is given, else every connection of the environment.
TSN_ODBC_EXPORT SQLRETURN SQL_API SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT completion)
{
    const SQLSMALLINT type = hdbc != SQL_NULL_HDBC ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
    return endTran(type, hdbc != SQL_NULL_HDBC ? hdbc : henv, static_cast<SQLSMALLINT>(completion), "SQLTransact",
                   SQL_API_SQLTRANSACT);
}

}  // extern "C"
