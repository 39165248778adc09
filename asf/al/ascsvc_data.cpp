// ascsvc_data.cpp - the association services of a connected association's messages: send, receive,
// the interrupt after a break, and the wait on the transport.
//
// The send buffer belongs to the association: the caller borrows it (send-buffer allocation), fills it
// and sends it; it is taken out of its slot while the lower layers send it, and the transport puts it
// back, reset, when the send completes.

#include "asf/al/ascsvc_internal.h"
#include "asf/pfslsqi/present.h"
#include "asf/tl/transport.h"

using namespace ascsvc;

namespace {

// A send or a receive that failed in the lower layers leaves the association unusable: its stream is cut
// somewhere in a message. The caller's status byte says so, and the state lets nothing but an abort run
// on it, which gives the transport back. A time-out (status 6) leaves it as it was.
int32_t settleTransfer(alCS *block, int32_t result, const svcexec *status)
{
    if (result != 0 && status->asfcode != ASF_AGAIN && block != nullptr) {
        setStatusByte(block, 1);
        if (block->api->state == ASF_ST_ESTABLISHED)
            block->api->state = ASF_ST_FAILED;
    }
    return result;
}

// The send service on an association found by the caller; through route's parts when one is given.
int32_t sendOnBlock(svcexec *status, alCS *block, svcreq *request, const pfRoute *route)
{
    rscbufctl *buf = request->u.xfer.buf;
    rscbufctl *registered = block->slot[ASF_SLOT_SEND];
    if (registered != nullptr) {
        block->slot[ASF_SLOT_SEND] = nullptr;
        if (registered != buf) {
            bufReg(block, ASF_BUF_SEND, registered);
            return fail(status, ASF_E_NULLARG);
        }
    } else if (buf == nullptr) {
        return fail(status, ASF_E_NULLARG);
    }
    // With the slot empty the buffer is the one whose send the transport left incomplete (status 6):
    // the repeated call carries on with it.
    if (buf->size == 0) {
        bufReg(block, ASF_BUF_SEND, buf);
        return 0;
    }
    const int32_t result = route != nullptr ? pfSendOn(status, route, &request->u.xfer) : pfSend(status, &request->u.xfer);
    if (result != 0 && status->asfcode != ASF_AGAIN && block->slot[ASF_SLOT_SEND] == nullptr)
        bufReg(block, ASF_BUF_SEND, buf);
    return settleTransfer(block, result, status);
}

void markWhole(int32_t result, svcreq *request)
{
    if (result == 0 && request->u.xfer.buf != nullptr)
        request->u.xfer.buf->type = ASF_BUF_WHOLE;
}

}  // namespace

extern "C" int32_t asfSend(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    return sendOnBlock(status, block, request, nullptr);
}

extern "C" int32_t asfRecv(svcexec *status, apictl *api, svcreq *request)
{
    const int32_t result = pfRecv(status, &request->u.xfer);
    markWhole(result, request);
    return settleTransfer(blockOf(api), result, status);
}

int32_t ascsvc::sendOn(svcexec *status, const pfRoute *route, svcreq *request)
{
    return sendOnBlock(status, route->block, request, route);
}

int32_t ascsvc::recvOn(svcexec *status, const pfRoute *route, svcreq *request)
{
    const int32_t result = pfRecvOn(status, route, &request->u.xfer);
    markWhole(result, request);
    return settleTransfer(route->block, result, status);
}

extern "C" int32_t resync(svcexec *status, apictl *, svcreq *)
{
    return pfResync(status);
}

extern "C" int32_t asfWait(svcexec *status, apictl *, svcreq *)
{
    const int32_t result = tlWait(status, status->timeout);
    status->ascid = nullptr;
    return result;
}
