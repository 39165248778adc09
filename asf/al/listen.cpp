// listen.cpp - the listen service: a listener at a service address (kind 0), the transport-level listen
// steps (kinds 1 and 2), and the dynamic listener (kind 3, dynlisten.cpp).
//
// A listener at a TCP address whose port is 0 listens on a port the system chooses; the listen request
// gives the port listened on back, so that the caller can tell its peers.

#include "asf/al/ascsvc_internal.h"
#include "asf/al/connmgr.h"
#include "asf/al/dynlisten.h"
#include "asf/tl/transport.h"

using namespace ascsvc;

namespace {

enum : int32_t { kListenService = 0, kListenStep1 = 1, kListenStep2 = 2, kListenDynamic = 3 };

int32_t boundPort(const alCS *block)
{
    const tlCS *part = block->tlpart;
    if (part == nullptr || (part->nc.protoid != TL_PROTO_TCP && part->nc.protoid != TL_PROTO_KZR))
        return 0;
    return static_cast<int32_t>(part->nc.local.port);
}

}  // namespace

namespace ascsvc {

int32_t queueAndListen(svcexec *status, alCS *block, asfListenReq &lreq)
{
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr || addAssoc2Q(block, glb->lock, &glb->lsnhead, &glb->lsncount) != 0)
        return fail(status, ASF_E_NOASSOC);
    if (cmListen(status, &lreq) != 0) {
        abortQuietly(block);
        block->api->state = ASF_ST_FAILED;
        return -1;
    }
    lreq.port = boundPort(block);
    return 0;
}

}  // namespace ascsvc

extern "C" int32_t alListen(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    asfListenReq &lreq = request->u.listen;
    block->role = api->role = ASF_ROLE_LISTENER;
    lreq.lsnid = block;
    lreq.port = 0;
    switch (lreq.kind & ~ASF_LOCKED) {
    case kListenService: {
        if (lreq.statusbyte != nullptr)
            block->ctx = lreq.statusbyte;
        api->statusbyte = statusByte(block);
        if (queueAndListen(status, block, lreq) != 0) {
            setStatusByte(block, 1);
            return -1;
        }
        setStatusByte(block, 0);
        return 0;
    }
    case kListenStep1:
    case kListenStep2: {
        tlconarg args{lreq.spec.kind, lreq.spec.text, nullptr};
        if (tlListen(status, &args, lreq.kind & ~ASF_LOCKED) == 0)
            return 0;
        // A failed listen ends the listener: it leaves its queue before it is freed.
        abortQuietly(block);
        return -1;
    }
    case kListenDynamic:
        return dynamicListen(status, block, lreq);
    default:
        return fail(status, ASF_E_LISTENKIND);
    }
}
