// asfcall.cpp - the single entry of the association layer: ASF_Call and its dispatch table.
//
// A request runs its type's service routine on a status block. Requests on an association first pass
// asfEnter, which checks the association's state against the state table and marks the request's service
// queue entry busy; the service then runs on the entry's own status block, and asfExit copies the outcome
// back, carries out an abort that was deferred while the service ran, and frees the association when the
// outcome ends it.

#include <cerrno>
#include <cstring>

#include "asf/al/alcs.h"
#include "asf/al/srvcq.h"

namespace {

// Carries one request from call to outcome. ASF_Call picks the row whose index is the request
// type, runs its service and then its done routine. For a request that needs an association,
// asfEnter comes first and hands out the queue entry's status block, and asfExit must follow,
// since it copies the result to the caller and clears the busy mark. The association's state, its
// lock and its busy marks are what concurrent requests share. An association that ends is freed
// through freeAssociation, which also clears the ids that named it.
struct ServiceRow {
    asf_service_fn *service;
    // Null where the type has no second step. A return of -1 turns the whole call into a failure.
    asf_done_fn    *done;
    // Trace category under which the records of this request are written; tracing and traceRequest
    // read it.
    int32_t         category;
    int32_t         direction;
    const char     *name;
};

// A row for the types without a service (18, 19): reaching one fails for want of an association.
int32_t noService(svcexec *status, apictl *, svcreq *)
{
    status->asfcode = ASF_E_NOASSOC;
    return -1;
}

// The request type is used directly as the index, so the rows must stay in the numeric order of
// the ASF_REQ_ values. A row put in or left out would send every later type to the wrong service.
constexpr ServiceRow service[ASF_REQ_MAX + 1] = {
    {asfInit,     nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "asfInit"},
    {alListen,    nullptr,    ASF_DBG_CONN, ASF_DIR_IN,   "alListen"},
    {directory,   nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "directory"},
    {ascRequest,  reqDone,    ASF_DBG_CONN, ASF_DIR_OUT,  "ascRequest"},
    {ascInd,      indDone,    ASF_DBG_CONN, ASF_DIR_IN,   "ascInd"},
    {ascResponse, respDone,   ASF_DBG_CONN, ASF_DIR_OUT,  "ascResponse"},
    {asfSend,     nullptr,    ASF_DBG_OPER, ASF_DIR_OUT,  "asfSend"},
    {asfRecv,     nullptr,    ASF_DBG_OPER, ASF_DIR_IN,   "asfRecv"},
    {resync,      resyncDone, ASF_DBG_OPER, ASF_DIR_NONE, "resync"},
    {ascRelease,  relDone,    ASF_DBG_CONN, ASF_DIR_OUT,  "ascRelease"},
    {ascPreAbort, nullptr,    ASF_DBG_CONN, ASF_DIR_OUT,  "ascPreAbort"},
    {asfWait,     nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "asfWait"},
    {asfAttrib,   nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "asfAttrib"},
    {asfTerm,     nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "asfTerm"},
    {salloc,      nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "salloc"},
    {sfree,       nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "sfree"},
    {sendBAlloc,  nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "sendBAlloc"},
    {recvBFree,   nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "recvBFree"},
    {noService,   nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "empty"},
    {noService,   nullptr,    ASF_DBG_OPER, ASF_DIR_NONE, "empty"},
    {ascVerify,   verfDone,   ASF_DBG_OPER, ASF_DIR_NONE, "ascVerify"},
};

// Size of the body each request type uses (ASF_Init clears that much); -1 for types without a body.
constexpr int32_t bodySize(int32_t type)
{
    switch (type) {
    case ASF_REQ_INIT: return sizeof(asfInitReq);
    case ASF_REQ_LISTEN: return sizeof(asfListenReq);
    case ASF_REQ_DIRECTORY: return sizeof(asfDirReq);
    case ASF_REQ_CONNECT:
    case ASF_REQ_VERIFY: return sizeof(asfConParms);
    case ASF_REQ_INDICATION: return sizeof(asfIndReq);
    case ASF_REQ_RESPONSE: return sizeof(asfRespReq);
    case ASF_REQ_SEND:
    case ASF_REQ_RECEIVE: return sizeof(asfXferReq);
    case ASF_REQ_RESYNC:
    case ASF_REQ_ABORT:
    case ASF_REQ_TERMINATE: return sizeof(int32_t);
    case ASF_REQ_RELEASE: return sizeof(asfRelReq);
    case ASF_REQ_ATTRIBUTE: return sizeof(asfAttrReq);
    case ASF_REQ_SENDBALLOC:
    case ASF_REQ_RECVBFREE: return sizeof(rscbufctl *);
    // Zero is a valid size, distinct from -1: ASF_Init accepts these types, records the type and
    // clears nothing.
    case ASF_REQ_WAIT:
    case ASF_REQ_SALLOC:
    case ASF_REQ_SFREE: return 0;
    default: return -1;
    }
}

// Requests that pass here skip asfEnter and asfExit, so their service gets a null apictl and
// writes straight to the caller's status block. For an attribute request the answer depends on its
// code, so the body must be filled in before the call.
bool needsNoAssociation(const svcreq *request)
{
    switch (request->svctype) {
    case ASF_REQ_INIT:
    case ASF_REQ_DIRECTORY:
    case ASF_REQ_WAIT:
    case ASF_REQ_TERMINATE:
    case ASF_REQ_SALLOC:
    case ASF_REQ_SFREE:
        return true;
    case ASF_REQ_ATTRIBUTE:
        return request->u.attr.code == 4 || request->u.attr.code == 260;
    default:
        return false;
    }
}

// The request field that names the association a connect or listen makes.
void **madeIdField(svcreq *request)
{
    switch (request->svctype) {
    case ASF_REQ_CONNECT: return &request->u.conn.ascid;
    case ASF_REQ_LISTEN: return &request->u.listen.lsnid;
    default: return nullptr;
    }
}

// Makes the association of a connect (role 1) or a listen (role 3) and records its id.
apictl *createAssocctl(svcexec *status, svcreq *request)
{
    int32_t role = 0;
    void *ctx = nullptr;
    int32_t flags = 0;
    if (request->svctype == ASF_REQ_CONNECT) {
        role = ASF_ROLE_REQUESTER;
        ctx = request->u.conn.statusbyte;
        flags = request->u.conn.flags;
    } else if (request->svctype == ASF_REQ_LISTEN) {
        role = ASF_ROLE_LISTENER;
        flags = request->u.listen.kind;
    } else {
        // Any other type needs an existing association, so a null id is an error and nothing is
        // allocated.
        status->asfcode = ASF_E_NOASSOC;
        return nullptr;
    }
    alCS *block = alCSalloc(status, role, ctx);
    if (block == nullptr)
        return nullptr;
    apictl *api = block->api;
    api->role = role;
    api->prev = api->next = api->parent = nullptr;
    api->conndata = nullptr;
    api->conkind = nullptr;
    api->svrentry = nullptr;
    if (flags & ASF_LOCKED)
        block->flags |= ASF_LOCKED;
    // The id goes into both the status block and the request. If the request fails later,
    // freeAssociation takes the id from the request field and clears both places.
    status->ascid = block;
    *madeIdField(request) = block;
    return api;
}

// Whether the request type moves the association through the state table, after resetting it.
void prepareState(apictl *api, int32_t type)
{
    // These types start from a known state whatever went before. The reset has to come before
    // asfStateStep, which judges the request by the current state. For an indication it applies to
    // the association the call was made on, not to the new one named in newascid.
    if (type == ASF_REQ_LISTEN || type == ASF_REQ_CONNECT || type == ASF_REQ_INDICATION)
        api->state = ASF_ST_NEW;
}

// Relies on the types from connect to abort being numbered without a gap, 3 to 10 in the order of
// the dispatch table. Listen, number 1, has its state reset but takes no step.
bool makesTableStep(int32_t type)
{
    return type >= ASF_REQ_CONNECT && type <= ASF_REQ_ABORT;
}

// Does nothing when the field is null or already cleared. The fields are cleared before alCSfree
// because asfExit can pass the id field of the queue entry's own status block, which belongs to
// the association being freed.
void freeAssociation(void **field, svcexec *caller)
{
    if (field == nullptr || *field == nullptr)
        return;
    void *id = *field;
    if (caller != nullptr && caller->ascid == id)
        caller->ascid = nullptr;
    *field = nullptr;
    alCSfree(alCSfromId(id));
}

// The answer counts the asking request too, so asfExit clears its own mark first.
bool anyBusy(const apictl *api)
{
    return api->outq.busy || api->inq.busy || api->abortq.busy || api->ctlq.busy;
}

// Whether a request of this type is traced. Only initialisation and termination set up or end the trace,
// so the answer found on entry holds for the rest of any other request.
bool tracing(int32_t type)
{
    // The error category is added so that a trace of errors alone still reaches traceRequest;
    // asfDebug then drops the records whose category is off.
    return asfDbgOn(service[type].category | ASF_DBG_ERROR) != 0;
}

bool setsUpTrace(int32_t type)
{
    return type == ASF_REQ_INIT || type == ASF_REQ_TERMINATE;
}

void traceRequest(int32_t type, void *ascid, const svcreq *request, bool entering, const svcexec *status)
{
    const ServiceRow &row = service[type];
    if (entering) {
        asfDebug(row.category, ascid, row.direction, ASF_REC_COMMENT, row.name, __FILE_NAME__, __LINE__);
        if (type == ASF_REQ_SEND)
            asfDebug(row.category, ascid, row.direction, ASF_REC_BUFFER, request->u.xfer.buf, __FILE_NAME__,
                     __LINE__);
        return;
    }
    // A receive buffer is dumped only after success, whereas a send buffer is dumped on entry.
    if (type == ASF_REQ_RECEIVE && status->asfcode == 0)
        asfDebug(row.category, ascid, row.direction, ASF_REC_BUFFER, request->u.xfer.buf, __FILE_NAME__,
                 __LINE__);
    asfDebug(row.category, ascid, row.direction, ASF_REC_SVCEXEC, status, __FILE_NAME__, __LINE__);
    // Negative codes get a second record under the error category, so they show even when the
    // request's own category is off.
    if (status->asfcode < 0)
        asfDebug(ASF_DBG_ERROR, ascid, row.direction, ASF_REC_ERROR, status, __FILE_NAME__, __LINE__);
}

}  // namespace

// Call this before filling in the body, since it wipes it. Only the part used by the type is
// cleared; the rest of the union keeps its old contents. On -1 the request is left untouched.
extern "C" int32_t ASF_Init(int32_t type, svcreq *request)
{
    const int32_t size = bodySize(type);
    if (request == nullptr || size < 0)
        return -1;
    request->svctype = type;
    std::memset(&request->u, 0, static_cast<size_t>(size));
    return 0;
}

// Records a request in its queue entry; the service runs on the entry's own status block.
extern "C" void defineSrvcQ(SrvcQ *entry, svcexec *status, svcreq *request, void (*completion)(void *))
{
    srvcq::define(entry, status, request, completion);
}

extern "C" void returnOutcome(SrvcQ *entry)
{
    srvcq::returnOutcome(entry);
}

// Returns null on failure, with the reason in the caller's status and nothing left for asfExit to
// undo. On success, out points to the entry's status block, which the service must use in place of
// the caller's.
extern "C" apictl *asfEnter(svcexec *status, svcreq *request, void (*completion)(void *), svcexec **out)
{
    *out = status;
    const int32_t type = request->svctype;
    apictl *made = nullptr;
    if (status->ascid == nullptr) {
        made = createAssocctl(status, request);
        if (made == nullptr)
            return nullptr;
    }

    apictl *api = apictlOf(status->ascid);
    alCS *block = alCSfromId(status->ascid);
    bool locked = false;
    bool failed = false;
    SrvcQ *entry = nullptr;
    if (api == nullptr) {
        status->asfcode = ASF_E_NOASSOC;
        failed = true;
    } else {
        status->asfcode = 0;
        entry = getSrvcQ(type, api);
        if (entry == nullptr) {
            status->asfcode = ASF_E_NOASSOC;
            failed = true;
        }
    }
    // An association made by this very call has no other request running on it, so it needs
    // neither the lock nor the busy test.
    if (!failed && made == nullptr) {
        if (block->flags & ASF_LOCKED) {
            if (tsnOS_mutexLock(block->lock) != 0) {
                status->asfcode = ASF_E_LOCK;
                failed = true;
            } else {
                locked = true;
            }
        }
        // For a locked association the lock is held from this test until the mark is set below, so
        // two requests cannot both find the entry free. The test also precedes the state step, so
        // a request refused as busy leaves the state alone.
        if (!failed && entry->busy == 1) {
            status->asfcode = ASF_E_BUSY;
            failed = true;
        }
    }
    if (!failed) {
        prepareState(api, type);
        if (makesTableStep(type) && asfStateStep(api, type) != 0) {
            status->asfcode = ASF_E_STATE;
            failed = true;
        }
    }
    if (!failed) {
        entry->busy = 1;
        defineSrvcQ(entry, status, request, completion);
    }
    // If the unlock fails, the busy mark is taken back only when this request set it. After an
    // earlier failure such as ASF_E_BUSY, the mark belongs to the request still running.
    if (locked && tsnOS_mutexUnLock(block->lock) != 0) {
        status->asfcode = ASF_E_LOCK;
        if (!failed)
            entry->busy = 0;
        failed = true;
    }
    if (failed) {
        if (made != nullptr)
            freeAssociation(madeIdField(request), status);
        return nullptr;
    }
    *out = &entry->status;
    return api;
}

extern "C" void asfExit(int32_t type, svcexec *entrystatus)
{
    void *ascid = entrystatus->ascid;
    alCS *block = alCSfromId(ascid);
    apictl *api = block != nullptr ? block->api : nullptr;
    SrvcQ *entry = getSrvcQ(type, api);
    if (entry == nullptr)
        return;
    if (entry->status.flags == 0) {
        entrystatus->asfcode = ASF_E_LOCK;
        return;
    }

    // These are read before returnOutcome and before anything can free the association, because
    // the switch below still needs them. The outcome is the service's own result, so the rewrite
    // to ASF_ABORTED further down does not affect it.
    svcexec *caller = entry->callerstatus;
    svcreq *request = entry->request;
    const int32_t outcome = entry->status.asfcode;
    returnOutcome(entry);

    bool abortNow = false;
    // An abort is pending, and the last request to leave carries it out. With two entries busy,
    // the first to exit clears its mark, sees the other and leaves the abort alone; the second
    // finds none busy and runs it. Clearing and testing under one hold of the lock keeps both from
    // running it or both from skipping it.
    if (api->state == ASF_ST_ABORTING) {
        const bool locked = (block->flags & ASF_LOCKED) != 0;
        if (locked && tsnOS_mutexLock(block->lock) != 0) {
            caller->asfcode = ASF_E_LOCK;
            return;
        }
        entry->busy = 0;
        abortNow = !anyBusy(api);
        // A forced abort does not wait for the other requests: it is changed to a hard one and
        // runs at once.
        if (!abortNow && type == ASF_REQ_ABORT && request != nullptr &&
            request->u.abortflags == ASF_ABORT_FORCE) {
            request->u.abortflags = ASF_ABORT_HARD;
            abortNow = true;
        }
        if (locked)
            tsnOS_mutexUnLock(block->lock);
        // An abort request finishes on its own status and request. A deferred one uses the copies
        // saved in the association, so its result does not overwrite that of the request now
        // leaving.
        if (abortNow) {
            if (type == ASF_REQ_ABORT)
                ascAbort(caller, api, request);
            else
                ascAbort(&api->savedstatus, api, &api->savedabort);
            // A request that failed while the abort was pending reports the abort as its cause;
            // one that succeeded keeps its result.
            if (type != ASF_REQ_ABORT && caller->asfcode != 0) {
                caller->asfcode = ASF_ABORTED;
                caller->oserr = 0;
            }
        }
    } else {
        entry->busy = 0;
    }

    // Free the association where the outcome ends it.
    switch (type) {
    case ASF_REQ_LISTEN:
        // For a listen any non-zero outcome ends the association, while a connect ends it only on
        // a negative one, so a positive connect outcome keeps it.
        if ((outcome != 0 || abortNow) && request != nullptr)
            freeAssociation(&request->u.listen.lsnid, caller);
        break;
    case ASF_REQ_CONNECT:
        if ((outcome < 0 || abortNow) && request != nullptr)
            freeAssociation(&request->u.conn.ascid, caller);
        break;
    case ASF_REQ_INDICATION:
        // An abort frees the association the indication ran on; a plain failure frees only the new
        // one.
        if (abortNow) {
            freeAssociation(&entrystatus->ascid, caller);
        } else if (outcome < 0 && request != nullptr) {
            freeAssociation(&request->u.ind.newascid, caller);
        }
        break;
    case ASF_REQ_RESPONSE:
        // A refusal ends the association even when the response itself succeeded.
        if ((request != nullptr && request->u.resp.kind == ASF_REFUSED) || outcome < 0 || abortNow)
            freeAssociation(&entrystatus->ascid, caller);
        break;
    case ASF_REQ_RELEASE:
        if (outcome == 0 || abortNow)
            freeAssociation(&entrystatus->ascid, caller);
        break;
    case ASF_REQ_ABORT:
        if (abortNow && api->state == ASF_ST_ABORTED)
            freeAssociation(&entrystatus->ascid, caller);
        break;
    default:
        if (abortNow)
            freeAssociation(&entrystatus->ascid, caller);
        break;
    }
}

extern "C" void asfBeginCall(svcexec *status)
{
    srvcq::beginCall(status);
}

extern "C" int32_t ASF_Call(svcexec *status, svcreq *request)
{
    if (status == nullptr || request == nullptr) {
        if (status != nullptr)
            status->asfcode = ASF_E_NULLARG;
        return -1;
    }
    const int32_t type = request->svctype;
    // The cast turns a negative type into a very large number, so one comparison guards both ends
    // of the table.
    if (static_cast<uint32_t>(type) > ASF_REQ_MAX) {
        status->oserr = 0;
        status->errstr[0] = '\0';
        status->asfcode = ASF_E_BADTYPE;
        return -1;
    }
    asfBeginCall(status);
    // Drops an id left from an earlier call, so a connect always makes a new association. A listen
    // does so only when its kind is 0 or just ASF_LOCKED; with any other bit set it keeps the id
    // given.
    if (type == ASF_REQ_CONNECT || type == ASF_REQ_WAIT ||
        (type == ASF_REQ_LISTEN && (request->u.listen.kind & ~ASF_LOCKED) == 0))
        status->ascid = nullptr;

    const ServiceRow &row = service[type];
    bool traced = tracing(type);
    if (traced)
        traceRequest(type, status->ascid, request, true, status);

    svcexec *runstatus = status;
    apictl *api = nullptr;
    const bool entered = !needsNoAssociation(request);
    if (!entered) {
        // As asfEnter does for the others: the service starts from a clear status.
        status->asfcode = 0;
    } else {
        api = asfEnter(status, request, status->asyncfunc, &runstatus);
        if (api == nullptr) {
            if (traced)
                traceRequest(type, status->ascid, request, false, status);
            return -1;
        }
    }

    errno = 0;
    int32_t result = row.service(runstatus, api, request);
    // The done routine runs whether or not the service succeeded, and before asfExit, while the
    // association still exists. For an indication it works on the new association.
    if (row.done != nullptr) {
        apictl *doneapi = api;
        if (type == ASF_REQ_INDICATION)
            doneapi = apictlOf(request->u.ind.newascid);
        if (row.done(runstatus, doneapi) == -1)
            result = -1;
    }
    // After this the association may be gone and runstatus with it, so the code below reads only
    // the caller's status.
    if (entered)
        asfExit(type, runstatus);
    // The trace answer is asked again here. The first initialisation finds no global control on
    // entry, so only its closing record can appear; a successful termination has removed the
    // control, so its closing record is skipped.
    if (setsUpTrace(type))
        traced = tracing(type);
    if (traced)
        traceRequest(type, status->ascid, request, false, status);
    return result;
}
