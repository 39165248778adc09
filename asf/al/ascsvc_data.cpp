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

extern "C" int32_t asfSend(svcexec *status, apictl *api, svcreq *request)
{
    alCS *block = blockOf(api);
    if (block == nullptr)
        return fail(status, ASF_E_NOASSOC);
    rscbufctl *buf = request->u.xfer.buf;
    rscbufctl *registered = nullptr;
    if (bufGet(block, ASF_BUF_SEND, &registered) == 0) {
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
    const int32_t result = pfSend(status, &request->u.xfer);
    rscbufctl *inslot = nullptr;
    if (result != 0 && status->asfcode != ASF_AGAIN && bufGet(block, ASF_BUF_SEND | ASF_BUF_PEEK, &inslot) != 0)
        bufReg(block, ASF_BUF_SEND, buf);
    return result;
}

extern "C" int32_t asfRecv(svcexec *status, apictl *, svcreq *request)
{
    const int32_t result = pfRecv(status, &request->u.xfer);
    if (result == 0 && request->u.xfer.buf != nullptr)
        request->u.xfer.buf->type = ASF_BUF_WHOLE;
    return result;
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
