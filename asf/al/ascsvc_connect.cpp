// ascsvc_connect.cpp - the requesting side's association services: connect with its completion,
// orderly release with its completion, abort, and the directory request.

#include "asf/al/ascsvc_internal.h"
#include "asf/al/connmgr.h"
#include "asf/ns/nameservice.h"

using namespace ascsvc;

namespace ascsvc {

// Calls ascAbort directly, without a queue entry or a state table step, so a done routine can use
// it whatever state the association is in.
int32_t abortQuietly(alCS *block)
{
    svcexec fresh{};
    fresh.flags = 1;
    fresh.timeout = -1;
    fresh.ascid = block;
    svcreq abortreq{};
    abortreq.svctype = ASF_REQ_ABORT;
    abortreq.u.abortflags = ASF_ABORT_NORMAL;
    return ascAbort(&fresh, block->api, &abortreq);
}

}  // namespace ascsvc

extern "C" int32_t directory(svcexec *status, apictl *, svcreq *request)
{
    asfDirReq &dir = request->u.dir;
    if (dir.skip != 0)
        return 0;
    // Cleared before the lookup so that a failure leaves no old registry pointer; with skip set,
    // the caller's pointer is left as it is.
    dir.reg = nullptr;
    const asfAuth noone{};
    return nsGetRegistry(status, 0, &noone, &dir.spec, &dir.reg, dir.evl);
}

extern "C" int32_t ascRequest(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    block->role = api->role = ASF_ROLE_REQUESTER;
    api->statusbyte = statusByte(block);
    // The byte stays 1 while the connect runs; reqDone sets it to 0 once the association is
    // queued.
    setStatusByte(block, 1);
    return cmConReq(status, &request->u.conn);
}

extern "C" int32_t reqDone(svcexec *status, apictl *api)
{
    alCS *block = blockOf(api);
    svcreq *request = api != nullptr ? api->outq.request : nullptr;
    if (block == nullptr || request == nullptr)
        return fail(status, ASF_E_NOASSOC);
    const int32_t outcome = status->asfcode;
    // A refusal is not handled as a failure here: it goes on to be queued and given an id like a
    // success, and differs just in its final state.
    if (outcome != 0 && outcome != ASF_REFUSED) {
        abortQuietly(block);
        // This must follow the abort, which leaves the state at ASF_ST_ABORTED; the failed connect
        // is to end as ASF_ST_FAILED instead.
        api->state = ASF_ST_FAILED;
        setStatusByte(block, 1);
        return -1;
    }

    asfConParms &parms = request->u.conn;
    // A requester with a parent is queued under that accepted association, with the parent's own
    // lock and count; one without goes into the process-wide requester queue under the global
    // lock.
    if (parms.parent != nullptr) {
        alCS *parent = alCSfromId(parms.parent);
        if (parent == nullptr || parent->api == nullptr)
            return fail(status, ASF_E_NOASSOC);
        api->parent = parent;
        if (addAssoc2Q(block, parent->lock, &parent->api->childhead, &parent->api->childcount) != 0)
            return fail(status, ASF_E_NOASSOC);
    } else {
        asfglbctl *glb = getASFGLBCTL();
        if (glb == nullptr || addAssoc2Q(block, glb->lock, &glb->reqhead, &glb->reqcount) != 0)
            return fail(status, ASF_E_NOASSOC);
    }
    // The caller gets the id after queuing has succeeded, so an error return above hands out none.
    parms.ascid = block;
    // A refused association stays until the caller has read the refusal and aborts it.
    api->state = outcome == ASF_REFUSED ? ASF_ST_FAILED : ASF_ST_ESTABLISHED;
    setStatusByte(block, 0);
    return 0;
}

extern "C" int32_t ascRelease(svcexec *status, apictl *, svcreq *request)
{
    return cmDiscon(status, request->u.rel.kind, request->u.rel.parms);
}

extern "C" int32_t relDone(svcexec *status, apictl *api)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    // A failed release leaves the association in its queue, marked failed. The return is 0 because
    // the completion itself ran; the error stays in status.
    if (status->asfcode != 0) {
        api->state = ASF_ST_FAILED;
        return 0;
    }
    if (unqueueAssoc(status, block) != 0)
        return -1;
    api->state = ASF_ST_RELEASED;
    setStatusByte(block, 1);
    return 0;
}

extern "C" int32_t ascAbort(svcexec *status, apictl *api, svcreq *abortreq)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    if (status->ascid == nullptr)
        status->ascid = block;
    int32_t flags = abortreq != nullptr ? abortreq->u.abortflags : ASF_ABORT_NORMAL;
    api->state = ASF_ST_ABORTING;
    const int32_t disc = cmDiscon(status, CM_DISC_ABORT, &flags);
    // unqueueAssoc works on the same status and may change the code, so the disconnect's code is
    // kept here. If both steps fail, the caller sees the disconnect's result and code.
    const int32_t discCode = status->asfcode;
    // Runs even when the disconnect failed, so the association still leaves its queue and ends as
    // aborted with its status byte at 1.
    const int32_t unlinked = unqueueAssoc(status, block);
    api->state = ASF_ST_ABORTED;
    setStatusByte(block, 1);
    if (disc != 0) {
        status->asfcode = discCode;
        return disc;
    }
    return unlinked;
}
