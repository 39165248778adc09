// Handle blocks: the registry of live handles, allocation from and return to the environment's pools,
// and the release rules of each handle type.
#include "odbc/handles/handles.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <unordered_map>

#include "odbc/connection/dsn.h"
#include "odbc/connection/session.h"
#include "odbc/diagnostics/trace.h"
#include "odbc/statement/exchange.h"
#include "sqli/connection/connrec.h"

namespace odbc {
namespace {

// Maps the address of each live block to its type. The address serves only as a key, so a stale
// pointer can be looked up without being read. One mutex guards the map for all threads.
struct Registry {
    std::mutex mutex;
    std::unordered_map<const void *, int32_t> live;
};

Registry &registry()
{
    static Registry *r = new Registry;  // never destroyed: handles may be freed while the process ends
    return *r;
}

// The header is filled before the map entry is made, so a look-up that succeeds finds the type and
// signature in place.
void registerHandle(HandleHeader *h, int32_t type)
{
    h->type = type;
    h->signature = kSignature;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live[h] = type;
}

// Must run while the block still exists, because it writes to the header. It frees nothing.
void unregisterHandle(HandleHeader *h)
{
    h->signature = 0;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(h);
}

std::atomic<int32_t> g_liveEnvironments{0};

// Takes the item out of the list and keeps the order of the rest; an item that is not there
// changes nothing. The block itself is not freed.
template <typename T>
void eraseFrom(std::vector<T *> &list, T *item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A connection's statement state helpers, by the ODBC states S1 to S10.
bool hasCursor(int32_t state) { return state >= 4 && state <= 7; }
bool needsData(int32_t state) { return state >= 8; }

}  // namespace

void registerHandleAs(HandleHeader *h, int32_t type) { registerHandle(h, type); }
void unregisterHandleOf(HandleHeader *h) { unregisterHandle(h); }

// The answer holds for the moment of the look-up only, as the lock is released on return.
bool isLiveHandle(const void *h, int32_t type)
{
    if (h == nullptr)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(h);
    return it != r.live.end() && (type == 0 || it->second == type);
}

int16_t validateHandle(const void *h, int32_t type)
{
    // The order matters: the signature is read only once the registry knows the block.
    if (!isLiveHandle(h, type) || static_cast<const HandleHeader *>(h)->signature != kSignature)
        return kInvalidHandle;
    return kSuccess;
}

DbcBlock *connectionOf(HandleHeader *h)
{
    for (; h != nullptr; h = h->owner) {
        if (h->type == kDbcHandle)
            return static_cast<DbcBlock *>(h);
    }
    return nullptr;
}

// A connection without code sets does not end the walk; it runs on past the environment and falls
// back to the defaults.
const codeset::CodeSets &codeSetsOf(const HandleHeader *h)
{
    for (; h != nullptr; h = h->owner) {
        if (h->type == kDbcHandle && static_cast<const DbcBlock *>(h)->codesets != nullptr)
            return *static_cast<const DbcBlock *>(h)->codesets;
    }
    return codeset::defaultCodeSets();
}

bool isOdbc3Application(const HandleHeader *h)
{
    for (; h != nullptr; h = h->owner) {
        // Only an explicit 2 counts as ODBC 2; a version still at 0 is treated as ODBC 3.
        if (h->type == kEnvHandle)
            return static_cast<const EnvBlock *>(h)->odbc_version != 2;
    }
    return true;
}

// Only plain success is raised: result 0 with word 5 becomes 1, while an error stays as it is. The
// final code is also kept in the handle's diagnostic header.
int16_t setInfoReturn(HandleHeader *h, int16_t result, int32_t word)
{
    if (result == kSuccess && word != 0)
        result = kSuccessInfo;
    if (h != nullptr)
        h->diag.return_code = result;
    return result;
}

int16_t allocEnv(EnvBlock **out)
{
    auto *env = new (std::nothrow) EnvBlock;
    if (env == nullptr)
        return kError;
    env->state = 1;
    env->wide_form = wideFormSetting();
    if (!traceOn())
        readTraceSetting();
    registerHandle(env, kEnvHandle);
    ++g_liveEnvironments;
    *out = env;
    return kSuccess;
}

int16_t allocConnect(EnvBlock *env, DbcBlock **out, int32_t &word)
{
    clearDiagnostics(env);
    if (out == nullptr)
        return recordDriverError(env, kErrNullPointer, word);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    DbcBlock *dbc = nullptr;
    if (!env->dbc_pool.empty()) {
        dbc = env->dbc_pool.back();
        env->dbc_pool.pop_back();
    } else {
        dbc = new (std::nothrow) DbcBlock;
        if (dbc == nullptr)
            return recordDriverError(env, kErrNoMemory, word);
    }
    // The block, new or pooled, is destroyed and rebuilt in place, so that every member starts
    // from its default and nothing of an earlier connection shows through. Only the connection
    // record and the flags are carried across. The mutex is rebuilt too, so no thread may hold it
    // at this point.
    connp *kept = dbc->conn;
    uint32_t flags = dbc->flags;
    dbc->~DbcBlock();
    new (dbc) DbcBlock;
    dbc->conn = kept;
    dbc->flags = flags | kFlagInUse | kFlagInitialised;
    dbc->owner = env;
    dbc->info.setAllocationDefaults();
    dbc->wide_form = wideFormSetting();
    if (dbc->conn == nullptr) {
        dbc->conn = static_cast<connp *>(calloc(1, sizeof(connp)));
        if (dbc->conn == nullptr) {
            // The block is not registered yet, so it goes to the pool instead of being lost; a
            // later call takes it from there and tries the record again.
            env->dbc_pool.push_back(dbc);
            return recordServerError(env, -406, nullptr, word);
        }
    }
    env->connections.push_back(dbc);
    registerHandle(dbc, kDbcHandle);
    // State 2 makes freeEnv refuse until freeConnect has removed the last connection.
    env->state = 2;
    dbc->state = 2;
    *out = dbc;
    return kSuccess;
}

int16_t allocStmt(DbcBlock *dbc, StmtBlock **out, int32_t &word)
{
    clearDiagnostics(dbc);
    if (out == nullptr)
        return recordDriverError(dbc, kErrNullPointer, word);
    if (dbc->state < 4)
        return recordDriverError(dbc, kErrNotConnected, word);
    auto *env = static_cast<EnvBlock *>(dbc->owner);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    StmtBlock *stmt = nullptr;
    // The pool belongs to the environment, so a block dropped under one connection may be reused
    // under another; hence the environment lock.
    if (!env->stmt_pool.empty()) {
        stmt = env->stmt_pool.back();
        env->stmt_pool.pop_back();
    } else {
        stmt = new (std::nothrow) StmtBlock;
        if (stmt == nullptr)
            return recordDriverError(dbc, kErrNoMemory, word);
    }
    uint32_t flags = stmt->flags;
    stmt->~StmtBlock();
    new (stmt) StmtBlock;
    stmt->flags = flags | kFlagInUse | kFlagInitialised;
    stmt->owner = dbc;
    initStmtDescriptors(stmt);
    dbc->statements.push_back(stmt);
    registerHandle(stmt, kStmtHandle);
    stmt->state = 1;
    *out = stmt;
    return kSuccess;
}

// The options are those of SQLFreeStmt: 0 closes the cursor, 1 drops the statement, 2 releases
// column bindings and 3 parameter bindings. Each is refused while the statement waits for data
// (states 8 and up). Only option 1 ends the handle.
int16_t freeStmt(StmtBlock *stmt, int option, int32_t &word)
{
    DbcBlock *dbc = connectionOf(stmt);
    // On a broken connection the records already there are kept for the application: the first in
    // rank gets the general state HY000 (six characters with the terminator), and keep_diag stops
    // the clearing below.
    if (dbc != nullptr && dbc->broken == 1 && !stmt->diag.records.empty()) {
        std::copy_n("HY000", 6, stmt->diag.records[stmt->diag.ranked.front()].sqlstate);
        stmt->keep_diag = 1;
    }
    stmt->used = 0;
    if (stmt->keep_diag == 0)
        clearDiagnostics(stmt);
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    // State 0 marks a block already dropped to the pool, as a thread may find after waiting for
    // the lock.
    if (stmt->state == 0)
        return kInvalidHandle;
    switch (option) {
    case 0:
        if (needsData(stmt->state))
            return recordDriverError(stmt, kErrSequence, word);
        if (hasCursor(stmt->state))
            return closeStatement(stmt, word);
        return kSuccess;
    case 1: {
        if (needsData(stmt->state))
            return recordDriverError(stmt, kErrSequence, word);
        // The helper statement (of a retried statement, or of a change waiting for data) goes with its
        // statement; closing a cursor or releasing bindings leaves it, as a later execution runs on it.
        if (stmt->helper != nullptr) {
            StmtBlock *helper = stmt->helper;
            // Both links are cut before the recursive call, so the helper's own drop finds no
            // parent to update.
            helper->parent = nullptr;
            helper->keep_diag = stmt->keep_diag;
            stmt->helper = nullptr;
            int32_t ignored = 0;
            freeStmt(helper, 1, ignored);
        }
        // When the statement dropped is itself a helper, its parent must forget it, or it would
        // keep a pointer to a pooled block.
        if (stmt->parent != nullptr) {
            stmt->parent->helper = nullptr;
            stmt->parent = nullptr;
        }
        int32_t ignored = 0;
        releaseStatement(stmt, ignored);
        setQueryTimeout(stmt, 0, ignored);
        stmt->exec = ExecState{};
        stmt->cursor_name.clear();
        releaseStmtDescriptors(stmt);
        eraseFrom(dbc->statements, stmt);
        unregisterHandle(stmt);
        stmt->state = 0;
        stmt->kind = stmt->kind2 = -1;
        // This toggles the bit: allocStmt set it, so it is cleared here, and a second pass would
        // set it again.
        stmt->flags ^= kFlagInUse;
        stmt->diag = DiagHeader{};
        auto *env = static_cast<EnvBlock *>(dbc->owner);
        std::lock_guard<std::recursive_mutex> envLock(env->mutex);
        // Comes last: once the environment lock is released, another thread may take the block and
        // rebuild it.
        env->stmt_pool.push_back(stmt);
        return kSuccess;
    }
    case 2:
        if (needsData(stmt->state))
            return recordDriverError(stmt, kErrSequence, word);
        return forceRecordCount(stmt, stmt->desc.ard_in_use, 0, word);
    case 3:
        if (needsData(stmt->state))
            return recordDriverError(stmt, kErrSequence, word);
        return releaseParameterBindings(stmt, word);
    default:
        return recordDriverError(stmt, kErrOption, word);
    }
}

int16_t freeConnect(DbcBlock *dbc, int32_t &word)
{
    clearDiagnostics(dbc);
    // States 3 and 4, browsing and connected, must be ended by a disconnect first.
    if (dbc->state > 2)
        return recordDriverError(dbc, kErrSequence, word);
    auto *env = static_cast<EnvBlock *>(dbc->owner);
    std::lock_guard<std::recursive_mutex> lock(env->mutex);
    while (!dbc->statements.empty()) {
        // The connection is going: a statement still waiting for data at execution goes with it, rather
        // than refusing its release and keeping this loop from ending.
        StmtBlock *stmt = dbc->statements.back();
        if (needsData(stmt->state))
            stmt->state = 1;
        int32_t ignored = 0;
        // A statement that could not be freed and is still last is taken off the list by hand, so
        // that each pass shortens the list and the loop ends.
        if (freeStmt(stmt, 1, ignored) != 0 && !dbc->statements.empty() && dbc->statements.back() == stmt)
            dbc->statements.pop_back();
    }
    releaseConnectionDescriptors(dbc);
    eraseFrom(env->connections, dbc);
    freeSessionBuffers(dbc);
    dbc->info.clear();
    unregisterHandle(dbc);
    dbc->flags ^= kFlagInUse;
    dbc->diag = DiagHeader{};
    // The connection record is not released here; allocConnect reuses it with the block, and
    // freeEnv frees it.
    env->dbc_pool.push_back(dbc);
    if (env->connections.empty())
        env->state = 1;
    return kSuccess;
}

int16_t freeEnv(EnvBlock *env, int32_t &word)
{
    clearDiagnostics(env);
    // State 1 means no connection is left, so the connection and statement blocks are all in the
    // pools and can be deleted from there.
    if (env->state > 1)
        return recordDriverError(env, kErrSequence, word);
    for (StmtBlock *stmt : env->stmt_pool)
        delete stmt;
    deleteDescriptorPool(env);
    for (DbcBlock *dbc : env->dbc_pool) {
        freeConnectionRecord(dbc);
        delete dbc;
    }
    unregisterHandle(env);
    delete env;
    --g_liveEnvironments;
    return kSuccess;
}

}  // namespace odbc
