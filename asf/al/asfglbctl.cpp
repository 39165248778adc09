// asfglbctl.cpp - the process-wide global control of the association layer, and the initialise and
// terminate services that make and remove it.
//
// The control exists from the first initialisation that carries ASF_INIT_FIRST to a successful
// termination. It holds the queues of live associations, the settings of the initialisation request,
// the global lock "asf_global" and the trace settings.

#include <cerrno>
#include <cstring>

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"
#include "oslib/control/codeplace.h"

namespace {

constexpr int32_t kMemClass = 0;

TSN_ROUND_TRIP_DATA asfglbctl *globalControl = nullptr;

void clearProcessInfo(asfPInfo *info)
{
    std::memset(info, 0, sizeof *info);
    info->pid = info->tid = -1;
    info->uid = info->gid = -1;
    info->authuid = info->authgid = -1;
}

// Fills the new control from the initialisation request; -406 when the protocol table cannot be copied.
int32_t defineASFCtl(const asfInitReq *body, svcexec *status)
{
    asfglbctl *glb = globalControl;
    glb->initflags = body->initflags;
    glb->count1 = body->count1;
    glb->count2 = body->count2;
    glb->word0 = 0;
    glb->lowernum = body->lowernum;
    std::memcpy(glb->initptr, body->lowerptr, sizeof glb->initptr);
    glb->limit[0] = glb->limit[1] = body->limit;
    glb->reqcount = glb->acccount = glb->lsncount = 0;
    clearProcessInfo(&glb->self);
    glb->nproto = 0;
    if (body->nproto > 0 && body->prototab != nullptr) {
        const size_t size = sizeof(asfProtoTab) * static_cast<size_t>(body->nproto);
        glb->prototab = static_cast<asfProtoTab *>(meAlloc(kMemClass, size));
        if (glb->prototab == nullptr) {
            status->asfcode = ASF_E_NOMEM;
            status->oserr = ENOMEM;
            return -1;
        }
        std::memcpy(glb->prototab, body->prototab, size);
        glb->nproto = body->nproto;
    }
    return 0;
}

// Destroys the global lock, closes the trace and frees the control.
int32_t deleteASFCtl(svcexec *status)
{
    asfglbctl *glb = globalControl;
    if (glb == nullptr)
        return 0;
    asfDbgClose();
    int32_t result = tsnOS_mutexDestroy(glb->lock);
    if (glb->prototab != nullptr)
        meFree(kMemClass, glb->prototab);
    globalControl = nullptr;
    if (meFree(kMemClass, glb) != 0)
        result = -1;
    if (result != 0 && status != nullptr) {
        status->asfcode = ASF_E_NOMEM;
        return -1;
    }
    return 0;
}

// Makes the global control, its lock and the trace; on failure nothing is left behind.
int32_t createASFCtl(const asfInitReq *body, svcexec *status)
{
    auto *glb = static_cast<asfglbctl *>(meAlloc(kMemClass, sizeof(asfglbctl)));
    if (glb == nullptr) {
        status->asfcode = ASF_E_NOMEM;
        status->oserr = ENOMEM;
        return -1;
    }
    if (tsnOS_mutexInit(&glb->lock, "asf_global", 0) != 0) {
        meFree(kMemClass, glb);
        status->asfcode = ASF_E_NOMEM;
        return -1;
    }
    globalControl = glb;
    if (asfDbgSetup() != 0) {
        deleteASFCtl(nullptr);
        status->asfcode = ASF_E_TRACESETTING;
        return -1;
    }
    if (defineASFCtl(body, status) != 0) {
        deleteASFCtl(nullptr);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" TSN_ROUND_TRIP asfglbctl *getASFGLBCTL(void)
{
    return globalControl;
}

extern "C" int32_t check_for_valid_connect_thread(void)
{
    return 0;
}

extern "C" int32_t check_for_valid_thread(void)
{
    return 0;
}

extern "C" int32_t asfInit(svcexec *status, apictl *, svcreq *request)
{
    status->ascid = nullptr;
    asfInitReq *body = &request->u.init;
    const bool first = (body->initflags & ASF_INIT_FIRST) != 0;
    if (first && globalControl == nullptr && createASFCtl(body, status) != 0)
        return -1;

    int32_t result = cmInit(status, body);
    if (result == 0)
        result = pfInit(status, body);
    if (result == 0)
        result = tlInit(status, body);

    if (result == 0 && first && (body->initflags & ASF_INIT_TAKEOVER)) {
        result = getGlobData(status);
        constexpr int32_t takeoverOrder[] = {ASF_ROLE_ACCEPTED, ASF_ROLE_LISTENER, ASF_ROLE_REQUESTER};
        for (int32_t kind : takeoverOrder) {
            if (result != 0)
                break;
            result = getAssocData(kind, status, body);
        }
    }
    status->ascid = nullptr;
    return result;
}

extern "C" int32_t stop_assoc(alCS **queuehead, svcexec *status)
{
    if (queuehead == nullptr)
        return 0;
    for (alCS *assoc = *queuehead; assoc != nullptr;) {
        apictl *api = apictlOf(assoc);
        if (api == nullptr) {
            status->asfcode = ASF_E_NOASSOC;
            return -1;
        }
        // The abort unlinks the association from the queue; take the successor first.
        alCS *next = api->next;
        svcexec fresh{};
        fresh.flags = 1;
        fresh.timeout = -1;
        fresh.ascid = assoc;
        svcreq abortreq{};
        abortreq.svctype = ASF_REQ_ABORT;
        abortreq.u.abortflags = ASF_ABORT_NORMAL;
        ascAbort(&fresh, api, &abortreq);
        // Nobody holds the id of a queued association any more: the block goes with the layer.
        alCSfree(assoc);
        assoc = next;
    }
    return 0;
}

extern "C" int32_t asfTerm(svcexec *status, apictl *, svcreq *request)
{
    int32_t result = 0;
    asfglbctl *glb = globalControl;
    if (request->u.termflags & 0x1) {
        result = saveGlobData(status);
        constexpr int32_t handoverOrder[] = {ASF_ROLE_ACCEPTED, ASF_ROLE_REQUESTER, ASF_ROLE_LISTENER};
        for (int32_t kind : handoverOrder) {
            if (result != 0)
                break;
            result = saveAssocData(kind, status);
        }
    } else if (glb != nullptr) {
        result = stop_assoc(&glb->reqhead, status);
        if (result == 0)
            result = stop_assoc(&glb->lsnhead, status);
        if (result == 0)
            result = stop_assoc(&glb->acchead, status);
    }
    if (result == 0)
        result = cmTerm(status, request);
    if (result == 0)
        result = pfTerm(status, request);
    if (result == 0)
        result = tlTerm(status, request);
    if (result == 0)
        result = asf_css_terminate(status);
    if (result == 0 && glb != nullptr) {
        glb->terminated = 1;
        result = deleteASFCtl(status);
    }
    status->ascid = nullptr;
    return result;
}
