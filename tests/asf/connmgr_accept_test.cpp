// Tests of the accepting side of the connection manager: the authentication check of an incoming
// association against a user database of the test's own, the identity a local peer states about itself,
// the replication-only listener, and the level of the response.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "asf/al/alcs.h"
#include "asf/al/connmgr.h"
#include "asf/ns/nameservice.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "oslib/users_fakedb.h"

namespace {

// The uid that fakePeerCred reports as the kernel's. A negative value makes the hook fail, as if
// the kernel knew nothing about the peer. SetUp puts it back to -1, so a test has to ask for
// kernel credentials explicitly.
int32_t kernelUid = -1;

int32_t fakePeerCred(alCS *, int32_t *uid, int32_t *gid)
{
    if (kernelUid < 0)
        return -1;
    *uid = kernelUid;
    *gid = 100;
    return 0;
}

// Holds a listener and an accepted association that are joined by one status block. A test adjusts
// the listener, the peer's block or the environment, calls peerFrom() and then indicate(), and
// reads the outcome from st and accepted->api. By default alice gives no password, so admission
// depends on where she comes from or on what the kernel says.
class Accept : public testing::Test {
protected:
    std::string node;
    svcexec st{};
    alCS *listener = nullptr;
    alCS *accepted = nullptr;
    asfBParms peerBlock{};
    asfIndReq ind{};
    NSEntry ownEntry{};

    void SetUp() override
    {
        fakedb::Install();
        char name[257];
        ASSERT_EQ(rhostname(name, sizeof name), 0);
        node = name;
        // The database is given this machine's real host name, so a peer arriving from node counts
        // as local and any other name, such as farhost, as remote.
        fakedb::nodeName = node;
        fakedb::users.push_back({"alice", "x", "/home/alice", "/bin/sh", 1001, 100});
        fakedb::shadows.push_back({"alice", "", 19000, -1, -1});
        // A value inherited from the shell would change the outcome of the tests that give no
        // password.
        unsetenv("TSN_PWD_REQ");
        kernelUid = -1;
        cmHooks hooks{};
        hooks.peercred = fakePeerCred;
        cmSetHooks(&hooks);

        st.flags = 1;
        st.timeout = -1;
        listener = alCSalloc(&st, ASF_ROLE_LISTENER, nullptr);
        accepted = alCSalloc(&st, ASF_ROLE_ACCEPTED, nullptr);
        ASSERT_NE(listener, nullptr);
        ASSERT_NE(accepted, nullptr);
        // cmIndDone finds the listener through the status block, while the accepted association is
        // handed over as an argument.
        st.ascid = listener;
        listener->api->protolevel = 61;
        listener->api->authkind = CM_AUTH_USER;
        ownEntry.options.security = SQLH_SEC_HOSTSEQUIV | SQLH_SEC_RHOSTS;
        // The entry is a member of the fixture and not allocated, which is why TearDown clears the
        // pointer before it frees the association.
        listener->api->svrentry = &ownEntry;

        cmApictlInit(accepted->api);
        std::strcpy(peerBlock.progname, "vadidez");
        peerBlock.auth.kind = 1;
        peerBlock.auth.user = const_cast<char *>("alice");
        ind.level = 61;
        ind.bparms = &peerBlock;
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, so either association may still be
        // null here.
        if (accepted != nullptr) {
            if (accepted->api->peer.authname != nullptr)
                meFree(0, accepted->api->peer.authname);
            // After an accepted indication these two point at ownEntry and peerBlock, which belong
            // to the fixture and must not be reached by alCSfree.
            accepted->api->svrentry = nullptr;
            accepted->api->conndata = nullptr;
            alCSfree(accepted);
        }
        if (listener != nullptr) {
            listener->api->svrentry = nullptr;
            alCSfree(listener);
        }
        cmSetHooks(nullptr);
        unsetenv("TSN_PWD_REQ");
        fakedb::Restore();
    }

    // The peer arrives from host and states uid and gid about itself.
    void peerFrom(const char *host, int32_t uid, int32_t gid)
    {
        asfPInfo &peer = accepted->api->peer;
        peer.host = const_cast<char *>(host);
        peer.uid = uid;
        peer.gid = gid;
    }

    int32_t indicate()
    {
        // Runs the indication for the peer set by peerFrom() and drops the host afterwards, since
        // that text is borrowed from a literal or from node. A second indication that depends on
        // the host therefore needs another peerFrom().
        const int32_t rc = cmIndDone(&st, accepted, &ind);
        accepted->api->peer.host = nullptr;
        return rc;
    }
};

TEST_F(Accept, UnknownUserIsRefusedWithItsName)
{
    peerBlock.auth.user = const_cast<char *>("ghost");
    peerBlock.auth.password = const_cast<char *>("pw");
    peerFrom("farhost", -1, -1);
    EXPECT_EQ(indicate(), -1);
    EXPECT_EQ(st.asfcode, ASF_AUTHREFUSED);
    EXPECT_EQ(st.oserr, errnum::kNoSuchUser);
    EXPECT_STREQ(st.errstr, "ghost");
}

TEST_F(Accept, RecordOfAnotherKindIsRefused)
{
    // The fixture's record has kind 1. The name alice is still valid, so the refusal can only come
    // from the kind.
    peerBlock.auth.kind = 17;
    peerFrom("farhost", -1, -1);
    EXPECT_EQ(indicate(), -1);
    EXPECT_EQ(st.asfcode, ASF_AUTHREFUSED);
    EXPECT_EQ(st.oserr, errnum::kWrongAuthKind);
}

TEST_F(Accept, UntrustedHostIsNamedWithTheUser)
{
    peerFrom("farhost", -1, -1);
    EXPECT_EQ(indicate(), -1);
    EXPECT_EQ(st.oserr, errnum::kNotTrusted);
    // The text joins user and host, unlike the unknown user above, where the name stands alone.
    EXPECT_STREQ(st.errstr, "(alice@farhost)");
}

TEST_F(Accept, IdsALocalPeerStatesAboutItselfAreNotItsIdentity)
{
    // The peer claims to be uid 0; the identity comes from the user database for the name it gave.
    peerFrom(node.c_str(), 0, 0);
    ASSERT_EQ(indicate(), 0) << st.asfcode << " " << st.oserr;
    EXPECT_EQ(accepted->api->peer.authuid, 1001);
    EXPECT_EQ(accepted->api->peer.authgid, 100);
    EXPECT_STREQ(accepted->api->peer.authname, "alice");
    EXPECT_NE(peerBlock.auth.flags & CM_AUTH_VERIFIED, 0);

    // When passwords are required, a claim without one admits nobody.
    setenv("TSN_PWD_REQ", "1", 1);
    peerFrom(node.c_str(), 1001, 100);
    EXPECT_EQ(indicate(), -1);
    EXPECT_EQ(st.asfcode, ASF_AUTHREFUSED);
    EXPECT_EQ(st.oserr, errnum::kBadPassword);
}

TEST_F(Accept, KernelCredentialsOfALocalPeerIdentifyIt)
{
    // With passwords required, the stated ids alone would be refused, as the test before shows.
    // Success here therefore proves that the kernel's uid 1001, which is alice's in the database,
    // was used.
    setenv("TSN_PWD_REQ", "1", 1);
    kernelUid = 1001;
    peerFrom(node.c_str(), 1001, 100);
    ASSERT_EQ(indicate(), 0) << st.asfcode << " " << st.oserr;
    EXPECT_EQ(accepted->api->peer.authuid, 1001);
    EXPECT_STREQ(accepted->api->peer.authname, "alice");

    // The kernel names another user than the one asked for: the database decides.
    kernelUid = 0;
    peerFrom(node.c_str(), 1001, 100);
    // The peer still states 1001, but the kernel's 0 does not match alice's 1001. No password was
    // given to fall back on, so the result is kBadPassword.
    EXPECT_EQ(indicate(), -1);
    EXPECT_EQ(st.oserr, errnum::kBadPassword);
}

TEST_F(Accept, NoCheckAndDeferredCheck)
{
    peerFrom("farhost", -1, -1);
    listener->api->authkind = CM_AUTH_NONE;
    ASSERT_EQ(indicate(), 0);
    EXPECT_EQ(accepted->api->peer.authuid, -1);
    EXPECT_EQ(accepted->api->peer.authname, nullptr);
    listener->api->authkind = CM_AUTH_DEFERRED;
    ASSERT_EQ(indicate(), 0);
    // Deferring lets the indication succeed without marking the block as verified. The check is
    // then left to cmConVerf, as the replication test below shows.
    EXPECT_EQ(peerBlock.auth.flags & CM_AUTH_VERIFIED, 0);
}

TEST_F(Accept, LevelIsTheLowerOfBoth)
{
    listener->api->authkind = CM_AUTH_NONE;
    listener->api->protolevel = 60;
    ind.level = 61;
    ASSERT_EQ(indicate(), 0);
    // The lower of 60 and 61 is written back into the indication as well as into the association.
    EXPECT_EQ(ind.level, 60);
    EXPECT_EQ(accepted->api->protolevel, 60);
    EXPECT_EQ(accepted->api->conndata, &peerBlock);
    EXPECT_EQ(accepted->api->svrentry, &ownEntry);
}

TEST_F(Accept, VerificationOfAReplicationOnlyListener)
{
    // A status block of its own starts and ends the library, so st keeps naming the listener.
    svcexec init{};
    init.flags = 1;
    svcreq rq{};
    asfProtoEnt all{};
    ASF_Init(ASF_REQ_INIT, &rq);
    rq.u.init.initflags = ASF_INIT_FIRST;
    rq.u.init.nproto = 1;
    rq.u.init.prototab = &all;
    ASSERT_EQ(ASF_Call(&init, &rq), 0);
    listener->api->authkind = CM_AUTH_DEFERRED;
    peerFrom("farhost", -1, -1);
    ASSERT_EQ(indicate(), 0);
    // The change reaches the association although the indication is over, because its svrentry
    // points at this same entry.
    ownEntry.options.security = SQLH_SEC_REPLONLY;
    svcexec verify = st;
    verify.ascid = accepted;
    asfConParms parms{};
    EXPECT_EQ(cmConVerf(&verify, &parms), -1);
    EXPECT_EQ(verify.asfcode, ASF_AUTHREFUSED);
    EXPECT_EQ(verify.oserr, errnum::kConnectNotAllowed);

    // An ordinary listener verifies by user and host: alice from an untrusted host is refused.
    ownEntry.options.security = SQLH_SEC_HOSTSEQUIV | SQLH_SEC_RHOSTS;
    // Cleared so that the codes checked next cannot be left over from the first verification.
    verify.asfcode = verify.oserr = 0;
    // indicate() has removed the host, and the check by user and host needs it again.
    accepted->api->peer.host = const_cast<char *>("farhost");
    EXPECT_EQ(cmConVerf(&verify, &parms), -1);
    accepted->api->peer.host = nullptr;
    EXPECT_EQ(verify.oserr, errnum::kNotTrusted);

    ASF_Init(ASF_REQ_TERMINATE, &rq);
    ASF_Call(&init, &rq);
}

TEST_F(Accept, ResponseCannotRaiseTheLevel)
{
    svcexec init{};
    init.flags = 1;
    svcreq rq{};
    asfProtoEnt all{};
    ASF_Init(ASF_REQ_INIT, &rq);
    rq.u.init.initflags = ASF_INIT_FIRST;
    rq.u.init.nproto = 1;
    rq.u.init.prototab = &all;
    ASSERT_EQ(ASF_Call(&init, &rq), 0);
    // The level is set directly, without an indication. An answer of 61 is then above the agreed
    // 60 and has to be refused.
    accepted->api->protolevel = 60;
    svcexec resp = st;
    resp.ascid = accepted;
    asfRespReq answer{};
    answer.level = 61;
    EXPECT_EQ(cmConRes(&resp, &answer), -1);
    EXPECT_EQ(resp.asfcode, errnum::kLevelTooHigh);
    EXPECT_EQ(cmConRes(&resp, nullptr), -1);
    EXPECT_EQ(resp.asfcode, ASF_E_NULLARG);
    ASF_Init(ASF_REQ_TERMINATE, &rq);
    ASF_Call(&init, &rq);
}

}  // namespace
