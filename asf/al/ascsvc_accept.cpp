// ascsvc_accept.cpp - the accepting side's association services: the indication that accepts an
// incoming association on a listener, its verification, and the response that answers it.

#include "asf/al/ascsvc_internal.h"
#include "asf/al/connmgr.h"

using namespace ascsvc;

// Here api is the listener's control; the accepted association gets a block of its own, handed
// back in ind.newascid. That field is nulled first, so a failure before the block is ready leaves
// no id behind.
extern "C" int32_t ascInd(svcexec *status, apictl *api, svcreq *request)
{
    asfIndReq &ind = request->u.ind;
    ind.newascid = nullptr;
    if (api == nullptr)
        return fail(status, ASF_E_NOASSOC);
    // alCSalloc writes its outcome into the status it is given, zeros included on success. Running
    // it on a copy keeps the caller's status untouched unless the allocation fails, when both
    // codes are copied back.
    svcexec made = *status;
    alCS *block = alCSalloc(&made, ASF_ROLE_ACCEPTED, ind.ctx);
    if (block == nullptr) {
        status->asfcode = made.asfcode;
        status->oserr = made.oserr;
        return -1;
    }
    apictl *newapi = block->api;
    if (newapi == nullptr) {
        alCSfree(block);
        return fail(status, ASF_E_NOASSOC);
    }
    setStatusByte(block, 1);
    // The new association takes over the listener's pending indication, not busy.
    newapi->inq.callerstatus = api->inq.callerstatus;
    newapi->inq.request = api->inq.request;
    newapi->inq.status = api->inq.status;
    // The copied status came from the listener's entry, so its id must be pointed at the new
    // block; lookups by ascid would otherwise not find the new association.
    newapi->inq.status.ascid = block;
    newapi->inq.busy = 0;
    newapi->role = ASF_ROLE_ACCEPTED;
    newapi->state = api->state;
    newapi->statusbyte = statusByte(block);
    if (ind.flags & ASF_LOCKED)
        block->flags |= ASF_LOCKED;
    ind.newascid = block;

    const int32_t result = cmConInd(status, block, &ind);
    // A nonzero result with a code of zero or above keeps the new block and its id. A negative
    // code tears the association down on a separate status, so the code from cmConInd still
    // reaches the caller.
    if (result != 0 && status->asfcode < 0)
        abortQuietly(block);
    return result;
}

extern "C" int32_t indDone(svcexec *status, apictl *api)
{
    alCS *block = blockOf(api);
    // After a failed indication a missing block is no further error: the code already in status
    // stands and 0 is returned.
    if (block == nullptr)
        return status->asfcode == 0 ? fail(status, ASF_E_NOASSOC) : 0;
    if (status->asfcode == 0) {
        asfglbctl *glb = getASFGLBCTL();
        // The association must be in the accepted queue before its state moves to pending; if it
        // can't be queued, the state stays as it was.
        if (glb == nullptr || addAssoc2Q(block, glb->lock, &glb->acchead, &glb->acccount) != 0) {
            api->inq.request = nullptr;
            return fail(status, ASF_E_NOASSOC);
        }
        api->state = ASF_ST_PENDING;
    }
    api->inq.request = nullptr;
    api->inq.status.flags = 0;
    return 0;
}

extern "C" int32_t ascResponse(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    block->role = api->role = ASF_ROLE_ACCEPTED;
    return cmConRes(status, &request->u.resp);
}

extern "C" int32_t respDone(svcexec *status, apictl *api)
{
    alCS *block = blockOf(api);
    svcreq *request = api != nullptr ? api->outq.request : nullptr;
    if (block == nullptr || request == nullptr)
        return fail(status, ASF_E_NOASSOC);
    // Sending a refusal can succeed and still end the association: code 0 with kind ASF_REFUSED
    // skips this branch and goes to the abort, and the routine returns 0.
    if (status->asfcode == 0 && request->u.resp.kind != ASF_REFUSED) {
        api->state = ASF_ST_ESTABLISHED;
        setStatusByte(block, 0);
        return 0;
    }
    abortQuietly(block);
    return 0;
}

extern "C" int32_t ascVerify(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    block->role = api->role = ASF_ROLE_ACCEPTED;
    return cmConVerf(status, &request->u.conn);
}
