// present_data.cpp - message buffers of a connected association: send, receive and the interrupt.
//
// An association of the direct kinds has no session layer: its buffers go straight to the transport.
// An association with a communication support context passes every message through it, in both
// directions: the context frames the modules' messages inside the session data, so both sides must.

#include "asf/asfcss/asfcss.h"
#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"

using namespace pfsvc;

namespace {

constexpr int32_t kWholeMessage = -1;

// The connected presentation part of the status block's association, or null with -25546 recorded.
pfPart *connectedPart(svcexec *st)
{
    pfPart *part = partOfStatus(st);
    if (part == nullptr || part->state != PF_ST_CONNECTED) {
        setCode(st, ASF_E_NOASSOC);
        return nullptr;
    }
    return part;
}

}  // namespace

extern "C" int32_t pfRouteOf(alCS *block, pfRoute *route)
{
    pfPart *part = pfPartOf(block);
    if (part == nullptr)
        return 0;
    route->block = block;
    route->part = part;
    route->sl = part->peerlevel == PF_LEVEL_DIRECT ? nullptr : slPartOfAssoc(block);
    return 1;
}

extern "C" int32_t pfSend(svcexec *st, asfXferReq *xfer)
{
    if (st == nullptr)
        return -1;
    pfPart *part = connectedPart(st);
    if (part == nullptr)
        return -1;
    // The session layer finds its part itself.
    const pfRoute route{alCSfind2(st->ascid), part, nullptr};
    return pfSendOn(st, &route, xfer);
}

extern "C" int32_t pfSendOn(svcexec *st, const pfRoute *route, asfXferReq *xfer)
{
    pfPart *part = route->part;
    if (part->state != PF_ST_CONNECTED)
        return fail(st, ASF_E_NOASSOC);
    if (xfer == nullptr || xfer->count != kWholeMessage || xfer->buf == nullptr)
        return fail(st, ASF_E_NULLARG);
    if (xfer->buf->size == 0) {
        if (bufReg(route->block, ASF_BUF_SEND, xfer->buf) != 0)
            return fail(st, ASF_E_NULLARG);
        return 0;
    }
    if (part->cssctx != nullptr && supportSends(st)) {
        const int32_t rc = asf_css_process_out_message(st, xfer->buf);
        // An interrupted message keeps its buffer: the caller passes it again.
        if (rc == 0 || st->asfcode != ASF_AGAIN) {
            svcexec scratch = *st;
            asf_css_free_send_buffer(&scratch, xfer->buf);
        }
        return rc;
    }
    if (part->peerlevel == PF_LEVEL_DIRECT)
        return tlSendVia(st, route->block, xfer->buf);
    if (route->sl == nullptr)
        return slSQIsend(st, xfer->buf);
    // As slSQIsend: the session starts from a clear status.
    setCode(st, 0);
    return slSendOn(st, route->sl, route->block, xfer->buf);
}

extern "C" int32_t pfRecv(svcexec *st, asfXferReq *xfer)
{
    if (st == nullptr)
        return -1;
    if (xfer == nullptr)
        return fail(st, ASF_E_NULLARG);
    xfer->count = 0;
    xfer->buf = nullptr;
    pfPart *part = connectedPart(st);
    if (part == nullptr)
        return -1;
    const pfRoute route{alCSfind2(st->ascid), part, nullptr};
    return pfRecvOn(st, &route, xfer);
}

extern "C" int32_t pfRecvOn(svcexec *st, const pfRoute *route, asfXferReq *xfer)
{
    if (xfer == nullptr)
        return fail(st, ASF_E_NULLARG);
    xfer->count = 0;
    xfer->buf = nullptr;
    pfPart *part = route->part;
    if (part->state != PF_ST_CONNECTED)
        return fail(st, ASF_E_NOASSOC);
    rscbufctl *buf = nullptr;
    int32_t result;
    if (part->cssctx != nullptr && supportReceives(st)) {
        result = asf_css_process_in_message(st, &buf);
    } else if (part->peerlevel == PF_LEVEL_DIRECT) {
        result = tlRecvVia(st, route->block, &buf);
        // The transport's buffer goes back to its slot for the next receive; its data stays readable.
        if (result == 0 && buf != nullptr)
            bufReg(route->block, ASF_BUF_RECV, buf);
    } else if (part->cssctx == nullptr && route->sl != nullptr) {
        // Without a context nothing can be waiting in the modules' inbox: the session's next piece.
        setCode(st, 0);
        result = slRecvOn(st, route->sl, route->block, &buf);
    } else {
        result = asf_css_recv_unprocessed(st, &buf);
    }
    if (result != 0 || buf == nullptr)
        return -1;
    xfer->count = kWholeMessage;
    xfer->buf = buf;
    return 0;
}

extern "C" int32_t pfResync(svcexec *st)
{
    if (st == nullptr)
        return -1;
    if (connectedPart(st) == nullptr)
        return -1;
    return slSQIresync(st);
}
