// Tests of the association layer's entry: request checks, the state table, service queues and the
// deferred abort.

#include <gtest/gtest.h>

#include <cstring>

#include "asf.h"
#include "asf/al/alcs.h"

namespace {

// A status block for a new request, on the association ascid (none by default).
svcexec freshStatus(void *ascid = nullptr)
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    st.ascid = ascid;
    return st;
}

// An association as a connect would leave it, in the given state.
alCS *makeAssociation(int32_t state, char *statusbyte = nullptr)
{
    svcexec st = freshStatus();
    alCS *block = alCSalloc(&st, ASF_ROLE_REQUESTER, statusbyte);
    block->api->role = ASF_ROLE_REQUESTER;
    block->api->state = state;
    return block;
}

svcreq request(int32_t type)
{
    svcreq rq{};
    EXPECT_EQ(ASF_Init(type, &rq), 0);
    return rq;
}

TEST(AsfCall, RejectsNullArgumentsAndTypesOutOfRange)
{
    svcexec st = freshStatus();
    EXPECT_EQ(ASF_Call(&st, nullptr), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NULLARG);
    svcreq rq{};
    EXPECT_EQ(ASF_Call(nullptr, &rq), -1);

    for (int32_t type : {21, -1, 1000}) {
        rq.svctype = type;
        st = freshStatus();
        EXPECT_EQ(ASF_Call(&st, &rq), -1) << type;
        EXPECT_EQ(st.asfcode, ASF_E_BADTYPE) << type;
    }
}

TEST(AsfCall, EmptyRowsNeedAnAssociationThatCannotExist)
{
    svcreq rq{};
    for (int32_t type : {18, 19, 21, -1})
        EXPECT_EQ(ASF_Init(type, &rq), -1) << type;
    EXPECT_EQ(ASF_Init(ASF_REQ_SEND, nullptr), -1);

    rq.svctype = 18;
    svcexec st = freshStatus();
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOASSOC);

    alCS *block = makeAssociation(ASF_ST_ESTABLISHED);
    st.ascid = block;
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOASSOC);
    EXPECT_EQ(alCSfree(block), 0);
}

TEST(AsfCall, InitClearsOnlyTheBodyOfItsType)
{
    svcreq rq;
    std::memset(&rq, 0x5a, sizeof rq);
    ASSERT_EQ(ASF_Init(ASF_REQ_ABORT, &rq), 0);
    EXPECT_EQ(rq.svctype, ASF_REQ_ABORT);
    EXPECT_EQ(rq.u.abortflags, 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&rq.u);
    EXPECT_EQ(bytes[sizeof(int32_t)], 0x5a);

    ASSERT_EQ(ASF_Init(ASF_REQ_CONNECT, &rq), 0);
    EXPECT_EQ(rq.u.conn.ascid, nullptr);
    EXPECT_EQ(rq.u.conn.bparms, nullptr);
}

TEST(AsfCall, RequestOnAMissingOrForgedAssociationIsRefused)
{
    svcreq rq = request(ASF_REQ_SEND);
    rq.u.xfer.count = -1;
    svcexec st = freshStatus();
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOASSOC);

    alignas(alCS) unsigned char forged[sizeof(alCS)] = {};
    st = freshStatus(forged);
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOASSOC);

    st = freshStatus(reinterpret_cast<void *>(~uintptr_t{0}));
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOASSOC);
}

// Requests in and out of state: the state table's verdict shows as -25598; an allowed request reaches
// its service. The new state is stored even when the request is refused.
struct StateCase {
    int32_t type;
    int32_t state;
    int32_t code;       // asfcode after the call
    int32_t newState;
};

class StateTable : public testing::TestWithParam<StateCase> {};

TEST_P(StateTable, RequestMovesOrRefuses)
{
    const StateCase c = GetParam();
    alCS *block = makeAssociation(c.state);
    svcreq rq = request(c.type);
    rq.u.xfer.count = -1;
    svcexec st = freshStatus(block);
    ASF_Call(&st, &rq);
    EXPECT_EQ(st.asfcode, c.code);
    EXPECT_EQ(block->api->state, c.newState);
    EXPECT_EQ(block->api->outq.busy + block->api->inq.busy + block->api->ctlq.busy + block->api->abortq.busy, 0);
    EXPECT_EQ(alCSfree(block), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateTable,
    testing::Values(
        StateCase{ASF_REQ_SEND, ASF_ST_PENDING, ASF_E_STATE, ASF_ST_PENDING},
        StateCase{ASF_REQ_RECEIVE, ASF_ST_NEW, ASF_E_STATE, ASF_ST_NEW},
        StateCase{ASF_REQ_RESYNC, ASF_ST_RELEASED, ASF_E_STATE, ASF_ST_RELEASED},
        StateCase{ASF_REQ_RESPONSE, ASF_ST_ESTABLISHED, ASF_E_STATE, ASF_ST_ESTABLISHED},
        StateCase{ASF_REQ_RELEASE, ASF_ST_ABORTED, ASF_E_STATE, ASF_ST_FAILED},
        StateCase{ASF_REQ_ABORT, ASF_ST_ABORTED, ASF_E_STATE, ASF_ST_FAILED},
        StateCase{ASF_REQ_ABORT, ASF_ST_ABORTING, ASF_E_STATE, ASF_ST_ABORTING},
        StateCase{ASF_REQ_ABORT, ASF_ST_RELEASED, ASF_E_STATE, ASF_ST_RELEASED},
        // Allowed: the service behind them is reached. This association has no send buffer and no
        // presentation part: the send names no buffer, the release fails (and leaves it failed), and the
        // presentation layer has nothing to resynchronise.
        StateCase{ASF_REQ_SEND, ASF_ST_ESTABLISHED, ASF_E_NULLARG, ASF_ST_ESTABLISHED},
        StateCase{ASF_REQ_RELEASE, ASF_ST_ESTABLISHED, ASF_E_LOCK, ASF_ST_FAILED},
        StateCase{ASF_REQ_RESYNC, ASF_ST_ESTABLISHED, ASF_E_NOASSOC, ASF_ST_ESTABLISHED}));

TEST(AsfCall, ReleaseOfATornDownAssociationFailsItAndAnAbortThenProceeds)
{
    alCS *block = makeAssociation(ASF_ST_ABORTED);
    svcexec st = freshStatus(block);
    svcreq rel = request(ASF_REQ_RELEASE);
    EXPECT_EQ(ASF_Call(&st, &rel), -1);
    EXPECT_EQ(st.asfcode, ASF_E_STATE);
    EXPECT_EQ(block->api->state, ASF_ST_FAILED);

    // The abort is allowed from the failed state; it tears the association down and frees it.
    svcreq abort = request(ASF_REQ_ABORT);
    st = freshStatus(block);
    EXPECT_EQ(ASF_Call(&st, &abort), 0);
    EXPECT_EQ(st.asfcode, 0);
    EXPECT_EQ(st.ascid, nullptr);
}

TEST(AsfCall, FailedConnectLeavesNoAssociation)
{
    char statusbyte[2] = {};
    svcreq rq = request(ASF_REQ_CONNECT);
    rq.u.conn.statusbyte = statusbyte;
    svcexec st = freshStatus(reinterpret_cast<void *>(0x1234));   // a connect always makes a new association
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NULLARG);          // no service block
    EXPECT_EQ(st.ascid, nullptr);
    EXPECT_EQ(rq.u.conn.ascid, nullptr);
    EXPECT_EQ(statusbyte[0], 1);
}

TEST(AsfCall, ASecondServiceOfTheSameSlotIsRefusedWhileTheFirstRuns)
{
    alCS *block = makeAssociation(ASF_ST_ESTABLISHED);
    svcexec running = freshStatus(block);
    svcreq first = request(ASF_REQ_RECEIVE);
    svcexec *entry = nullptr;
    ASSERT_NE(asfEnter(&running, &first, nullptr, &entry), nullptr);

    svcexec st = freshStatus(block);
    svcreq second = request(ASF_REQ_RECEIVE);
    EXPECT_EQ(ASF_Call(&st, &second), -1);
    EXPECT_EQ(st.asfcode, ASF_E_BUSY);
    EXPECT_EQ(block->api->inq.busy, 1);
    EXPECT_EQ(block->api->inq.request, &first);

    // A send uses another slot and may run beside the receive (it reaches its service, which finds no
    // buffer to send).
    svcreq send = request(ASF_REQ_SEND);
    st = freshStatus(block);
    ASF_Call(&st, &send);
    EXPECT_EQ(st.asfcode, ASF_E_NULLARG);

    entry->asfcode = 0;
    asfExit(ASF_REQ_RECEIVE, entry);
    EXPECT_EQ(running.asfcode, 0);
    EXPECT_EQ(block->api->inq.busy, 0);
    EXPECT_EQ(alCSfree(block), 0);
}

TEST(AsfCall, AbortDuringARunningReceiveIsCarriedOutWhenTheReceiveEnds)
{
    char statusbyte[2] = {};
    alCS *block = makeAssociation(ASF_ST_ESTABLISHED, statusbyte);
    svcexec running = freshStatus(block);
    svcreq recv = request(ASF_REQ_RECEIVE);
    svcexec *entry = nullptr;
    ASSERT_NE(asfEnter(&running, &recv, nullptr, &entry), nullptr);

    svcexec st = freshStatus(block);
    svcreq abort = request(ASF_REQ_ABORT);
    EXPECT_EQ(ASF_Call(&st, &abort), 0);
    EXPECT_EQ(st.asfcode, 0);
    EXPECT_EQ(st.ascid, block);                       // the association is left to the receive
    EXPECT_EQ(block->api->state, ASF_ST_ABORTING);
    EXPECT_EQ(block->api->savedabort.svctype, ASF_REQ_ABORT);

    entry->asfcode = -25587;                          // the receive ends with an error
    entry->oserr = 104;
    asfExit(ASF_REQ_RECEIVE, entry);
    EXPECT_EQ(running.asfcode, ASF_ABORTED);
    EXPECT_EQ(running.oserr, 0);
    EXPECT_EQ(running.ascid, nullptr);                // freed with the abort
}

TEST(AsfCall, ForcedAbortDoesNotWaitForTheRunningService)
{
    alCS *block = makeAssociation(ASF_ST_ESTABLISHED);
    svcexec running = freshStatus(block);
    svcreq recv = request(ASF_REQ_RECEIVE);
    svcexec *entry = nullptr;
    ASSERT_NE(asfEnter(&running, &recv, nullptr, &entry), nullptr);

    svcexec st = freshStatus(block);
    svcreq abort = request(ASF_REQ_ABORT);
    abort.u.abortflags = ASF_ABORT_FORCE;
    ASF_Call(&st, &abort);
    // Carried out at once, as a hard abort: the association is torn down and freed.
    EXPECT_EQ(abort.u.abortflags, ASF_ABORT_HARD);
    EXPECT_EQ(st.ascid, nullptr);
    EXPECT_EQ(running.ascid, block);
}

TEST(AsfCall, ResyncAndVerifyEndWithoutChangingTheAssociation)
{
    char statusbyte = 5;
    alCS *block = makeAssociation(ASF_ST_ESTABLISHED, &statusbyte);
    svcexec st = freshStatus(block);
    for (asf_done_fn *done : {resyncDone, verfDone}) {
        EXPECT_EQ(done(&st, block->api), 0);
        EXPECT_EQ(block->api->state, ASF_ST_ESTABLISHED);
        EXPECT_EQ(statusbyte, 5);
    }
    EXPECT_EQ(alCSfree(block), 0);
}

TEST(AsfCall, AttributeFourNeedsNoAssociation)
{
    svcreq rq = request(ASF_REQ_ATTRIBUTE);
    rq.u.attr.code = 260;
    svcexec st = freshStatus();
    EXPECT_EQ(ASF_Call(&st, &rq), 0);
    EXPECT_EQ(st.asfcode, 0);

    // Without the global control there is no limit pair to point at.
    ASSERT_EQ(getASFGLBCTL(), nullptr);
    rq.u.attr.code = 4;
    EXPECT_EQ(ASF_Call(&st, &rq), -1);
    EXPECT_EQ(st.asfcode, ASF_E_INTERNAL);
}

TEST(AsfCall, AttributesOfTheAssociationBlock)
{
    char ctx[2] = {1, 1};
    alCS *block = makeAssociation(ASF_ST_ESTABLISHED);
    char oob = 0;
    rscbufctl xrecv{};
    xrecv.buff = xrecv.p = &oob;
    ASSERT_EQ(bufReg(block, ASF_BUF_RECV | ASF_BUF_EXPEDITE, &xrecv), 0);

    svcexec st = freshStatus(block);
    svcreq rq = request(ASF_REQ_ATTRIBUTE);
    rq.u.attr.code = 272;
    rq.u.attr.value = ctx;
    ASSERT_EQ(ASF_Call(&st, &rq), 0);
    EXPECT_EQ(ctx[0], 0);
    EXPECT_EQ(xrecv.buff, ctx + 1);                   // an out-of-band byte lands in the context
    EXPECT_EQ(xrecv.lbuff, 1);

    rq.u.attr.code = 272;
    rq.u.attr.value = nullptr;
    ASSERT_EQ(ASF_Call(&st, &rq), 0);
    EXPECT_EQ(block->ctx, block->sparectx);

    int32_t flags = ASF_LOCKED;
    rq.u.attr.code = 264;
    rq.u.attr.value = &flags;
    ASSERT_EQ(ASF_Call(&st, &rq), 0);
    rq.u.attr.code = 8;
    ASSERT_EQ(ASF_Call(&st, &rq), 0);
    EXPECT_EQ(*static_cast<int32_t *>(rq.u.attr.value), ASF_LOCKED);
    EXPECT_EQ(alCSfree(block), 0);
}

}  // namespace
