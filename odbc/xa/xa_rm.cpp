// The resource managers a transaction manager opened: the open string, the list of RmObj, and the open
// and close of each one's environment, connection and XA session.
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "odbc/connection/connect.h"
#include "odbc/handles/entry.h"
#include "odbc/handles/handles.h"
#include "odbc/results/setpos.h"
#include "odbc/statement/statement.h"
#include "odbc/xa/xa.h"

namespace odbc {
namespace {

RmObj *g_rootRm = nullptr;

void linkRm(RmObj *rm)
{
    RmObj **at = &g_rootRm;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = rm;
}

void unlinkRm(RmObj *rm)
{
    for (RmObj **at = &g_rootRm; *at != nullptr; at = &(*at)->next) {
        if (*at == rm) {
            *at = rm->next;
            return;
        }
    }
}

// Ends a resource manager's session (when it has one), frees its connection and environment, and the
// object itself, which is no longer in the list.
void releaseRm(RmObj *rm)
{
    // The application may have disconnected and freed the connection or the environment it got from
    // TSNM_SQLGetXaHdbc and TSNM_SQLGetXaHenv: only live handles are ended and freed here.
    int32_t ignored = 0;
    if (DbcBlock *dbc = rm->dbc; dbc != nullptr && isLiveHandle(dbc, kDbcHandle)) {
        dbc->xa_open = 0;
        if (dbc->state >= 4)
            disconnect(dbc, ignored);
        freeConnect(dbc, ignored);
    }
    if (rm->env != nullptr && isLiveHandle(rm->env, kEnvHandle))
        freeEnv(rm->env, ignored);
    delete rm;
}

// The environment and connection of a resource manager, connected from the rest of its open string.
int connectRm(RmObj *rm, std::string_view rest)
{
    EnvBlock *env = nullptr;
    if (allocEnv(&env) != kSuccess)
        return XAER_RMERR;
    env->odbc_version = SQL_OV_ODBC3;
    rm->env = env;
    DbcBlock *dbc = nullptr;
    int32_t word = 0;
    if (allocConnect(env, &dbc, word) != kSuccess)
        return XAER_RMERR;
    rm->dbc = dbc;
    // The XA connection commits nothing by itself.
    dbc->info.optimize_autocommit = 0;
    std::wstring text;
    if (narrowArgument(codeSetsOf(dbc), reinterpret_cast<const SQLCHAR *>(rest.data()),
                       static_cast<SQLLEN>(rest.size()), text) != 0)
        return XAER_INVAL;
    int16_t rc = 0;
    if (text.find(L'=') != std::wstring::npos) {
        std::wstring completed;
        rc = driverConnect(dbc, text, SQL_DRIVER_NOPROMPT, completed, word);
    } else {
        rc = connectWithDsn(dbc, text, L"", L"", word);
    }
    if (rc < 0) {
        recordDriverErrorEx(dbc, kErrGeneral, kDetailXaConnect, word);
        return XAER_INVAL;
    }
    return XA_OK;
}

// What the connection's exchange answers when it failed: its last XA code, or a resource-manager error
// when no XA reply came.
int failedAnswer(const DbcBlock *dbc)
{
    return dbc->xa_error != 0 ? dbc->xa_error : XAER_RMERR;
}

// The XA session of an opened connection: the database it connected to is closed and opened again as
// the resource manager's.
int openXaSession(RmObj *rm, long flags)
{
    DbcBlock *dbc = rm->dbc;
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    int32_t word = 0;
    const std::string database = narrowOf(dbc->info.database);
    const std::string close = std::string(1, '\0') + static_cast<char>(kSqliDbClose);
    if (xaExchange(dbc, close, nullptr, kNotRecover, word) != 0)
        return failedAnswer(dbc);
    if (xaExchange(dbc, xaTextRequest(kSqliXaOpen, database, rm->rmid, flags), nullptr, kNotRecover, word) != 0)
        return failedAnswer(dbc);
    return XA_OK;
}

}  // namespace

std::recursive_mutex &rmMutex()
{
    static std::recursive_mutex *mutex = new std::recursive_mutex;
    return *mutex;
}

RmObj *findRm(int rmid)
{
    for (RmObj *rm = g_rootRm; rm != nullptr; rm = rm->next)
        if (rm->rmid == rmid)
            return rm;
    return nullptr;
}

bool parseOpenString(std::string_view info, int32_t &id, std::string_view &rest)
{
    id = 0;
    rest = info;
    const size_t bar = info.find('|');
    if (info.empty() || std::isdigit(static_cast<unsigned char>(info.front())) == 0 || bar == std::string_view::npos)
        return true;
    long long number = 0;
    for (char c : info.substr(0, bar)) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
        number = number * 10 + (c - '0');
        if (number > INT32_MAX)
            return false;
    }
    id = static_cast<int32_t>(number);
    rest = info.substr(bar + 1);
    return true;
}

int internalXaOpen(const char *info, int rmid, long flags)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    if (RmObj *old = findRm(rmid); old != nullptr) {
        if (old->dbc != nullptr && old->dbc->xa_open != 0)
            return XA_OK;
        unlinkRm(old);
        releaseRm(old);
    }
    int32_t id = 0;
    std::string_view rest;
    if (!parseOpenString(info, id, rest))
        return XAER_INVAL;
    auto *rm = new (std::nothrow) RmObj;
    if (rm == nullptr)
        return XAER_INVAL;
    rm->id = id;
    rm->rmid = rmid;
    if (int rc = connectRm(rm, rest); rc != XA_OK) {
        // A connection that failed half-way is ended and freed before the answer.
        releaseRm(rm);
        return rc;
    }
    // The engine has no capability for the MTS form of the open: the flag goes no further.
    flags &= ~kMtsOpenFlag;
    rm->dbc->xa_open = 1;
    if (int rc = openXaSession(rm, flags); rc != XA_OK) {
        releaseRm(rm);
        return rc;
    }
    linkRm(rm);
    return XA_OK;
}

int xaCloseRm(RmObj *rm, const char *info, long flags)
{
    DbcBlock *dbc = rm->dbc;
    {
        std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
        int32_t word = 0;
        // The session ends with the close: whatever its statements have under way is ended first (data
        // at execution, cursors, executions), so the server is not left holding it and the statements
        // read as closed. A positioned change waiting for data goes first: ending it drops its helper
        // statement from the list. A close the server refuses is the close's answer.
        for (;;) {
            auto waiting = std::find_if(dbc->statements.begin(), dbc->statements.end(),
                                        [](StmtBlock *stmt) { return changeHelper(stmt) != nullptr; });
            if (waiting == dbc->statements.end())
                break;
            abandonSequence(*waiting);
        }
        for (StmtBlock *stmt : dbc->statements) {
            if (forceCloseStatement(stmt, word) < 0)
                return XAER_RMERR;
        }
        if (xaExchange(dbc, xaTextRequest(kSqliXaClose, info != nullptr ? info : "", rm->rmid, flags), nullptr, kNotRecover,
                       word) != 0)
            return failedAnswer(dbc);
    }
    unlinkRm(rm);
    dbc->xa_open = 0;
    int32_t word = 0;
    // A refused disconnect still ends the session, so the connection is freed either way.
    const bool ended = disconnect(dbc, word) == 0;
    releaseRm(rm);
    return ended ? XA_OK : XAER_RMERR;
}

void closeLostRm(RmObj *rm)
{
    unlinkRm(rm);
    releaseRm(rm);
}

int xaHandlesOf(int id, DbcBlock **dbc, EnvBlock **env)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    for (RmObj *rm = g_rootRm; rm != nullptr; rm = rm->next) {
        if (rm->id != id)
            continue;
        // The application may have freed the handles it was given: those are no longer handed out.
        if (!isLiveHandle(rm->dbc, kDbcHandle) || !isLiveHandle(rm->env, kEnvHandle))
            return -1;
        *dbc = rm->dbc;
        *env = rm->env;
        return 0;
    }
    return -1;
}

}  // namespace odbc
