// exchange.cpp - one round trip of a connected association in one call (see exchange.h).
//
// The association and its presentation and session parts are found once, and each step runs the service
// that ASF_Call would run for its request type on those parts, on the request's queue entry, with the
// outcome copied back as asfExit does. What the state table would check costs nothing here: an
// established association stays established on a send or a receive. Anything else (an association that
// is locked, traced, gone, busy or in another state, or an abort that arrived during a step) is left to
// ASF_Call and asfExit, so that the outcomes are theirs. A plain TCP or pipe association takes the steps
// on the direct road (directroad.h) as far as they go plainly; the rest come here.

#include <cerrno>

#include "asf/al/ascsvc_internal.h"
#include "asf/al/directroad.h"
#include "asf/al/exchange.h"
#include "asf/al/srvcq.h"
#include "oslib/control/codeplace.h"

namespace {

constexpr int32_t kWholeMessage = -1;

using RouteService = int32_t(svcexec *status, const pfRoute *route, svcreq *request);

// A request as ASF_Init would make it, with the body word or words this exchange uses.
svcreq request(int32_t type, rscbufctl *buf = nullptr)
{
    svcreq made;
    made.svctype = type;
    if (type == ASF_REQ_SENDBALLOC) {
        made.u.sendbuf = nullptr;
    } else {
        made.u.xfer.count = kWholeMessage;
        made.u.xfer.buf = buf;
    }
    return made;
}

// Whether a step may run on the association the exchange began with: it is still the status block's,
// plainly established, and the step's queue entry is free.
bool stillPlain(svcexec *status, const pfRoute *route, const SrvcQ *entry)
{
    alCS *block = route != nullptr ? route->block : nullptr;
    return block != nullptr && alCSfind(status->ascid) == block && block->api->state == ASF_ST_ESTABLISHED
           && entry->busy == 0;
}

// Runs one step on the association the exchange began with, or through ASF_Call when it is no longer
// plainly established (or no longer there).
int32_t step(svcexec *status, const pfRoute *route, SrvcQ *entry, svcreq *req, RouteService *service)
{
    if (!stillPlain(status, route, entry))
        return ASF_Call(status, req);
    apictl *api = route->block->api;
    srvcq::beginCall(status);
    status->asfcode = 0;
    entry->busy = 1;
    srvcq::define(entry, status, req, status->asyncfunc);
    errno = 0;
    const int32_t result = service(&entry->status, route, req);
    if (api->state == ASF_ST_ABORTING) {
        asfExit(req->svctype, &entry->status);
    } else {
        srvcq::returnOutcome(entry);
        entry->busy = 0;
    }
    return result;
}

// The send-buffer allocation, whose service only looks at the send slot: the outcome ASF_Call would give
// it (the buffer of the slot, left there and marked whole-message), without recording it in the entry
// that nothing else can look at while it runs.
int32_t nextSendBuffer(svcexec *status, const pfRoute *route, SrvcQ *entry, svcreq *req)
{
    if (!stillPlain(status, route, entry))
        return ASF_Call(status, req);
    srvcq::beginCall(status);
    errno = 0;
    rscbufctl *buf = route->block->slot[ASF_SLOT_SEND];
    req->u.sendbuf = buf;
    if (buf == nullptr) {
        status->asfcode = ASF_E_NOASSOC;
        return -1;
    }
    buf->type = ASF_BUF_WHOLE;
    status->asfcode = 0;
    return 0;
}

// The parts of the status block's association, when its steps may run on them directly: not locked, not
// traced, with a presentation part.
bool plainRoute(svcexec *status, pfRoute *route)
{
    alCS *block = alCSfind(status->ascid);
    if (block == nullptr || (block->flags & ASF_LOCKED) != 0 || asfDbgOn(ASF_DBG_OPER | ASF_DBG_ERROR) != 0)
        return false;
    return pfRouteOf(block, route) != 0;
}

// The steps of the round trip from the one the direct road left (exchange->done), the layered way.
int32_t layeredSteps(svcexec *status, asfExchange *exchange)
{
    pfRoute found{};
    const pfRoute *route = plainRoute(status, &found) ? &found : nullptr;
    apictl *api = route != nullptr ? route->block->api : nullptr;

    if (exchange->done == ASF_EXCHANGE_NONE) {
        svcreq send = request(ASF_REQ_SEND, exchange->send);
        if (step(status, route, api != nullptr ? &api->outq : nullptr, &send, ascsvc::sendOn) != 0)
            return -1;
        exchange->done = ASF_EXCHANGE_SENT;
    }

    if (exchange->done == ASF_EXCHANGE_SENT) {
        svcreq next = request(ASF_REQ_SENDBALLOC);
        if (nextSendBuffer(status, route, api != nullptr ? &api->outq : nullptr, &next) != 0
            || next.u.sendbuf == nullptr)
            return -1;
        exchange->nextsend = next.u.sendbuf;
        exchange->done = ASF_EXCHANGE_RENEWED;
    }

    svcreq receive = request(ASF_REQ_RECEIVE);
    if (step(status, route, api != nullptr ? &api->inq : nullptr, &receive, ascsvc::recvOn) != 0
        || receive.u.xfer.buf == nullptr)
        return -1;
    exchange->reply = receive.u.xfer.buf;
    exchange->done = ASF_EXCHANGE_ANSWERED;
    return 0;
}

}  // namespace

extern "C" TSN_ROUND_TRIP int32_t ASF_Exchange(svcexec *status, asfExchange *exchange)
{
    if (status == nullptr || exchange == nullptr) {
        if (status != nullptr)
            status->asfcode = ASF_E_NULLARG;
        return -1;
    }
    exchange->done = ASF_EXCHANGE_NONE;
    exchange->nextsend = exchange->reply = nullptr;
    directroad::run(status, exchange);
    if (exchange->done == ASF_EXCHANGE_ANSWERED)
        return 0;
    const int32_t result = layeredSteps(status, exchange);
    directroad::settle();
    return result;
}
