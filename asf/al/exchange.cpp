// exchange.cpp - one round trip of a connected association in one call (see exchange.h).
//
// Each step is the service that ASF_Call would run for its request type, on the request's queue entry,
// with the outcome copied back as asfExit does. What the state table would check costs nothing here: an
// established association stays established on a send or a receive. Anything else (an association that is
// locked, traced, gone, busy or in another state, or an abort that arrived during a step) is left to
// ASF_Call and asfExit, so that the outcomes are theirs.

#include <cerrno>

#include "asf/al/alcs.h"
#include "asf/al/exchange.h"

namespace {

constexpr int32_t kWholeMessage = -1;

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

// Runs one step on the association the exchange began with, or through ASF_Call when it is no longer
// plainly established (or no longer there).
int32_t step(svcexec *status, alCS *block, SrvcQ *entry, svcreq *req, asf_service_fn *service)
{
    if (alCSfromId(status->ascid) != block || block->api->state != ASF_ST_ESTABLISHED || entry->busy != 0)
        return ASF_Call(status, req);
    apictl *api = block->api;
    asfBeginCall(status);
    status->asfcode = 0;
    entry->busy = 1;
    defineSrvcQ(entry, status, req, status->asyncfunc);
    errno = 0;
    const int32_t result = service(&entry->status, api, req);
    if (api->state == ASF_ST_ABORTING) {
        asfExit(req->svctype, &entry->status);
    } else {
        returnOutcome(entry);
        entry->busy = 0;
    }
    return result;
}

int32_t call(svcexec *status, alCS *block, SrvcQ *entry, svcreq *req, asf_service_fn *service)
{
    return block != nullptr ? step(status, block, entry, req, service) : ASF_Call(status, req);
}

}  // namespace

extern "C" int32_t ASF_Exchange(svcexec *status, asfExchange *exchange)
{
    if (status == nullptr || exchange == nullptr) {
        if (status != nullptr)
            status->asfcode = ASF_E_NULLARG;
        return -1;
    }
    exchange->done = ASF_EXCHANGE_NONE;
    exchange->nextsend = exchange->reply = nullptr;
    alCS *block = alCSfromId(status->ascid);
    if (block != nullptr && ((block->flags & ASF_LOCKED) != 0 || asfDbgOn(ASF_DBG_OPER | ASF_DBG_ERROR) != 0))
        block = nullptr;  // every step through ASF_Call
    apictl *api = block != nullptr ? block->api : nullptr;

    svcreq send = request(ASF_REQ_SEND, exchange->send);
    if (call(status, block, api != nullptr ? &api->outq : nullptr, &send, asfSend) != 0)
        return -1;
    exchange->done = ASF_EXCHANGE_SENT;

    svcreq next = request(ASF_REQ_SENDBALLOC);
    if (call(status, block, api != nullptr ? &api->outq : nullptr, &next, sendBAlloc) != 0 || next.u.sendbuf == nullptr)
        return -1;
    exchange->nextsend = next.u.sendbuf;
    exchange->done = ASF_EXCHANGE_RENEWED;

    svcreq receive = request(ASF_REQ_RECEIVE);
    if (call(status, block, api != nullptr ? &api->inq : nullptr, &receive, asfRecv) != 0
        || receive.u.xfer.buf == nullptr)
        return -1;
    exchange->reply = receive.u.xfer.buf;
    exchange->done = ASF_EXCHANGE_ANSWERED;
    return 0;
}
