// The XA verbs of the switch tables: their flag checks, the resource manager they name, the branch
// juggling of start and end around the connection's current branch, and the request each one sends.
#include <cstring>

#include "odbc/diagnostics/diag.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"

namespace odbc {
namespace {

// Flags of close, rollback, prepare and forget: none; TMASYNC alone is refused as asynchronous.
int plainFlags(long flags)
{
    if (flags == TMNOFLAGS)
        return XA_OK;
    return flags == TMASYNC ? XAER_ASYNC : XAER_INVAL;
}

int startFlags(long flags)
{
    if ((flags & ~(TMJOIN | TMRESUME | TMNOWAIT | TMASYNC)) != 0 || ((flags & TMJOIN) != 0 && (flags & TMRESUME) != 0)
        || ((flags & TMNOWAIT) != 0 && (flags & TMASYNC) != 0))
        return XAER_INVAL;
    return flags == TMASYNC ? XAER_ASYNC : XA_OK;
}

int endFlags(long flags)
{
    const long kind = flags & ~TMASYNC;
    const bool valid = kind == TMSUSPEND || kind == (TMSUSPEND | TMMIGRATE) || kind == TMSUCCESS || kind == TMFAIL;
    if (!valid)
        return (flags & TMASYNC) != 0 ? XAER_ASYNC : XAER_INVAL;
    if ((flags & TMASYNC) != 0)
        return XAER_ASYNC;
    return (flags & TMMIGRATE) != 0 ? XAER_PROTO : XA_OK;
}

int commitFlags(long flags)
{
    if ((flags & ~(TMONEPHASE | TMNOWAIT | TMASYNC)) != 0)
        return XAER_INVAL;
    return flags == TMASYNC ? XAER_ASYNC : XA_OK;
}

int recoverFlags(long flags)
{
    return (flags & ~(TMSTARTRSCAN | TMENDRSCAN)) != 0 ? XAER_INVAL : XA_OK;
}

// The open resource manager of rmid: XA_OK with it, XAER_RMERR when there is none, XAER_PROTO when its
// XA connection is closed, XAER_RMFAIL when the application disconnected (or freed) its connection.
int openRm(int rmid, RmObj *&rm)
{
    rm = findRm(rmid);
    if (rm == nullptr || rm->dbc == nullptr)
        return XAER_RMERR;
    if (!isLiveHandle(rm->dbc, kDbcHandle) || rm->dbc->state < 4)
        return XAER_RMFAIL;
    return rm->dbc->xa_open != 0 ? XA_OK : XAER_PROTO;
}

// Sends one XID request on the resource manager's connection: XA_OK or the XA code of the failure.
int sendXaCommand(int16_t code, const XID &xid, RmObj *rm, long flags)
{
    DbcBlock *dbc = rm->dbc;
    int32_t word = 0;
    const int32_t rc = xaExchange(dbc, xaXidRequest(code, xid, rm->rmid, flags), nullptr, kNotRecover, word);
    if (code == kSqliXaStart)
        dbc->xa_associated = 1;
    else if (code == kSqliXaEnd)
        dbc->xa_associated = 0;
    if (rc == 0)
        return XA_OK;
    return dbc->xa_error != 0 ? dbc->xa_error : XAER_RMERR;
}

// Rollback, prepare, commit and forget: the request, and on failure the general error with its detail.
int completeBranch(int16_t code, XID *xid, int rmid, long flags, int32_t detail, bool clearsCurrent)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    RmObj *rm = nullptr;
    if (int rc = openRm(rmid, rm); rc != XA_OK)
        return rc;
    const int rc = sendXaCommand(code, *xid, rm, flags);
    // A read-only branch is an answer of prepare, not a failure: nothing is recorded.
    if (rc == XA_RDONLY)
        return rc;
    if (rc != XA_OK) {
        int32_t word = 0;
        recordDriverErrorEx(rm->dbc, kErrGeneral, detail, word);
        return rc;
    }
    // Only the branch that was current stops being current.
    if (clearsCurrent && compareXids(&rm->current, xid) == 0)
        initializeXid(&rm->current);
    return XA_OK;
}

}  // namespace

void initializeXid(XID *xid)
{
    std::memset(xid, 0, sizeof *xid);
    xid->formatID = -1;
}

int compareXids(const XID *a, const XID *b)
{
    if (a == nullptr || b == nullptr || (a->formatID == -1 && b->formatID == -1))
        return 1;
    if (a->gtrid_length != b->gtrid_length || a->bqual_length != b->bqual_length || a->gtrid_length < 0
        || a->bqual_length < 0 || a->gtrid_length + a->bqual_length > XIDDATASIZE)
        return 1;
    return std::memcmp(a->data, b->data, static_cast<size_t>(a->gtrid_length + a->bqual_length)) == 0 ? 0 : 1;
}

int xaOpen(char *info, int rmid, long flags)
{
    if (info == nullptr)
        return XAER_INVAL;
    return internalXaOpen(info, rmid, flags);
}

int xaMtsOpen(char *info, int rmid, long flags)
{
    return xaOpen(info, rmid, flags | kMtsOpenFlag);
}

int xaClose(char *info, int rmid, long flags)
{
    if (int rc = plainFlags(flags); rc != XA_OK)
        return rc;
    // The close string travels with a 16-bit length.
    if (info != nullptr && std::strlen(info) > kXaTextMax)
        return XAER_INVAL;
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    RmObj *rm = findRm(rmid);
    if (rm == nullptr || rm->dbc == nullptr)
        return XAER_RMERR;
    if (!isLiveHandle(rm->dbc, kDbcHandle) || rm->dbc->state < 4) {
        // Nothing left to tell the server: the object and what remains of its handles go.
        closeLostRm(rm);
        return XA_OK;
    }
    if (rm->dbc->xa_open == 0)
        return XA_OK;
    return xaCloseRm(rm, info, flags);
}

int xaStart(XID *xid, int rmid, long flags)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    if (int rc = startFlags(flags); rc != XA_OK)
        return rc;
    if (xid == nullptr)
        return XAER_INVAL;
    RmObj *rm = nullptr;
    if (int rc = openRm(rmid, rm); rc != XA_OK)
        return rc;
    if (rm->current.formatID != -1 && compareXids(&rm->current, xid) != 0) {
        // Another branch is current: it is suspended first, and stays current when that fails.
        XID current = rm->current;
        if (int rc = xaEnd(&current, rm->rmid, TMSUSPEND); rc != XA_OK)
            return rc;
    }
    // Every refusal (the rolled-back codes among them) leaves the connection without a current branch.
    rm->current = *xid;
    const int rc = sendXaCommand(kSqliXaStart, *xid, rm, flags);
    if (rc != XA_OK)
        initializeXid(&rm->current);
    return rc;
}

int xaEnd(XID *xid, int rmid, long flags)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    if (int rc = endFlags(flags); rc != XA_OK)
        return rc;
    if (xid == nullptr)
        return XAER_INVAL;
    RmObj *rm = nullptr;
    if (int rc = openRm(rmid, rm); rc != XA_OK)
        return rc;
    const XID wanted = *xid;
    if (rm->current.formatID == -1) {
        // A suspended branch: taken up again to be ended.
        if (int rc = xaStart(const_cast<XID *>(&wanted), rm->rmid, TMRESUME); rc != XA_OK)
            return rc;
        const int rc = sendXaCommand(kSqliXaEnd, wanted, rm, flags);
        if (rc == XA_OK)
            initializeXid(&rm->current);
        return rc;
    }
    if (compareXids(&rm->current, &wanted) == 0) {
        const int rc = sendXaCommand(kSqliXaEnd, wanted, rm, flags);
        if (rc == XA_OK)
            initializeXid(&rm->current);
        return rc;
    }
    // Another branch is current: suspend it, take up the one to end, end it, and take the first up again.
    XID previous = rm->current;
    const int previousRmid = rm->rmid;
    int rc = xaEnd(&previous, rm->rmid, TMSUSPEND);
    if (rc == XA_OK)
        rc = xaStart(const_cast<XID *>(&wanted), rm->rmid, TMRESUME);
    if (rc != XA_OK) {
        rm->current = previous;
        rm->rmid = previousRmid;
        return rc;
    }
    rc = sendXaCommand(kSqliXaEnd, wanted, rm, flags);
    if (rc != XA_OK)
        return rc;
    initializeXid(&rm->current);
    if (xaStart(&previous, rm->rmid, TMRESUME) != XA_OK)
        return rm->dbc->xa_error != 0 ? rm->dbc->xa_error : XAER_RMERR;
    return XA_OK;
}

int xaRollback(XID *xid, int rmid, long flags)
{
    if (int rc = plainFlags(flags); rc != XA_OK)
        return rc;
    return xid == nullptr ? XAER_INVAL : completeBranch(kSqliXaRollback, xid, rmid, flags, kDetailXaRollback, true);
}

int xaPrepare(XID *xid, int rmid, long flags)
{
    if (int rc = plainFlags(flags); rc != XA_OK)
        return rc;
    return xid == nullptr ? XAER_INVAL : completeBranch(kSqliXaPrepare, xid, rmid, flags, kDetailXaPrepare, false);
}

int xaCommit(XID *xid, int rmid, long flags)
{
    if (int rc = commitFlags(flags); rc != XA_OK)
        return rc;
    return xid == nullptr ? XAER_INVAL : completeBranch(kSqliXaCommit, xid, rmid, flags, kDetailXaCommit, true);
}

int xaForget(XID *xid, int rmid, long flags)
{
    if (int rc = plainFlags(flags); rc != XA_OK)
        return rc;
    return xid == nullptr ? XAER_INVAL : completeBranch(kSqliXaForget, xid, rmid, flags, kDetailXaRollback, false);
}

int xaRecover(XID *xids, long count, int rmid, long flags)
{
    std::lock_guard<std::recursive_mutex> lock(rmMutex());
    if (int rc = recoverFlags(flags); rc != XA_OK)
        return rc;
    if (count < 0 || (xids == nullptr && count > 0))
        return XAER_INVAL;
    RmObj *rm = nullptr;
    if (int rc = openRm(rmid, rm); rc != XA_OK)
        return rc;
    DbcBlock *dbc = rm->dbc;
    std::lock_guard<std::recursive_mutex> connection(dbc->mutex);
    int32_t word = 0;
    const int32_t rc = xaExchange(dbc, xaRecoverRequest(count, rm->rmid, flags), xids, count, word);
    if (rc < 0) {
        recordDriverErrorEx(dbc, kErrGeneral, kDetailXaRecover, word);
        return dbc->xa_error < 0 ? dbc->xa_error : XAER_RMERR;
    }
    return rc;
}

int xaComplete(int *, int *, int, long)
{
    return XAER_PROTO;
}

}  // namespace odbc
