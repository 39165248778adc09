// statetable.cpp - the association state machine and the service queue entries that guard it.
//
// Each request type from connect (3) to abort (10) moves an association from its current state to a new
// one, allowed or refused; the new state is stored even when the request is refused (a release or an
// abort of a torn-down association marks it failed).

#include <array>

#include "asf/al/alcs.h"

namespace {

struct Step {
    int8_t next;     // state stored by the step
    int8_t verdict;  // 0 allowed, -1 refused
};

constexpr int kFirstRow = ASF_REQ_CONNECT;
constexpr int kStates = 9;

constexpr Step ok(int s) { return {static_cast<int8_t>(s), 0}; }
constexpr Step no(int s) { return {static_cast<int8_t>(s), -1}; }

// Rows: request types 3 to 10; columns: association states 0 to 8.
constexpr std::array<std::array<Step, kStates>, 8> statetable{{
    /* 3 connect    */ {ok(2), no(1), no(2), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 4 indication */ {ok(2), no(1), no(2), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 5 response   */ {no(0), no(1), ok(1), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 6 send       */ {no(0), ok(1), no(2), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 7 receive    */ {no(0), ok(1), no(2), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 8 resync     */ {no(0), ok(1), no(2), no(3), no(4), no(5), no(6), no(7), no(8)},
    /* 9 release    */ {no(0), ok(5), no(2), no(3), no(4), no(5), no(6), no(8), no(8)},
    /* 10 abort     */ {no(0), ok(4), ok(4), ok(4), no(4), ok(4), no(6), no(8), ok(4)},
}};

}  // namespace

extern "C" int32_t asfStateStep(apictl *api, int32_t type)
{
    const int row = type - kFirstRow;
    if (api == nullptr || row < 0 || row >= static_cast<int>(statetable.size()) || api->state < 0 ||
        api->state >= kStates)
        return -1;
    const Step step = statetable[static_cast<size_t>(row)][static_cast<size_t>(api->state)];
    api->state = step.next;
    return step.verdict;
}

extern "C" SrvcQ *getSrvcQ(int32_t type, apictl *api)
{
    if (api == nullptr)
        return nullptr;
    switch (type) {
    case ASF_REQ_CONNECT:
    case ASF_REQ_RESPONSE:
    case ASF_REQ_SEND:
    case ASF_REQ_RELEASE:
    case ASF_REQ_SENDBALLOC:
        return &api->outq;
    case ASF_REQ_LISTEN:
    case ASF_REQ_INDICATION:
    case ASF_REQ_RECEIVE:
    case ASF_REQ_RECVBFREE:
    case ASF_REQ_VERIFY:
        return &api->inq;
    case ASF_REQ_ABORT:
        return &api->abortq;
    case ASF_REQ_RESYNC:
    case ASF_REQ_ATTRIBUTE:
        return &api->ctlq;
    default:
        return nullptr;
    }
}
