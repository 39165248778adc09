// Tests of the requesting side of the connection manager: the candidate loop with a clock, a sleep and
// connect attempts of the test's own, the time budget, retries, and the password check that comes
// before any server is contacted.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "asf/al/alcs.h"
#include "asf/al/connmgr.h"
#include "errnums.h"
#include "ns_fixture.h"

namespace {

// The result of one scripted attempt. An asfcode of 0 is success; oserr matters with ASF_REFUSED,
// where it decides whether the next candidate is tried.
struct Outcome {
    int32_t asfcode;
    int32_t oserr;
};

// The scripted world of one test: a clock, the sleeps taken, the attempts made and aborted.
struct World {
    int64_t now = 1000;
    std::vector<int> sleeps;
    std::vector<std::string> attempts;   // "server@time"
    std::vector<int32_t> presentedKinds;
    int aborts = 0;
    std::map<std::string, std::vector<Outcome>> script;   // per server; the last outcome repeats
    // How many attempts each server has had, which is also the index of its next outcome in
    // script.
    std::map<std::string, size_t> used;
};

// The hooks take no argument that could carry the fixture, so they reach the running test's World
// through this pointer. It has to be set before a connect starts and stay set until the last
// disconnect.
World *world = nullptr;

int64_t fakeClock()
{
    return world->now;
}

int fakeSleep(int seconds)
{
    // Sleeping only moves the clock forward. Times in the tests are therefore exact and nothing
    // really waits.
    world->sleeps.push_back(seconds);
    world->now += seconds;
    return 0;
}

int32_t fakeAttempt(svcexec *st, NSEntry *entry, asfConParms *, asfPInfo *, asfPInfo *, alCS *)
{
    st->asfcode = st->oserr = 0;
    const std::string server = entry->server;
    // Times are noted relative to the clock's start of 1000, so an attempt on server a after a
    // sleep of 40 seconds reads "a@40".
    world->attempts.push_back(server + "@" + std::to_string(world->now - 1000));
    world->presentedKinds.push_back(entry->idkind);
    const std::vector<Outcome> &outcomes = world->script[server];
    size_t &n = world->used[server];
    // The index is held at the last outcome: with one outcome and n = 3 it is min(3, 0) = 0. A
    // server without a script succeeds at once.
    const Outcome o = outcomes.empty() ? Outcome{0, 0} : outcomes[std::min(n, outcomes.size() - 1)];
    ++n;
    st->asfcode = o.asfcode;
    st->oserr = o.oserr;
    return o.asfcode == 0 ? 0 : -1;
}

int32_t fakeDiscon(svcexec *, int32_t kind, void *)
{
    if (kind == CM_DISC_ABORT)
        ++world->aborts;
    return 0;
}

// Prepares a connect as user tester with a password and one retry. A test writes the server file,
// names a server in TESSARANSERVER, scripts the outcomes and calls cmConReq. What happened is then
// read from w, st and reached().
class Connect : public NameService {
protected:
    World w;
    svcexec st{};
    alCS *assoc = nullptr;
    asfBParms bparms{};
    asfReqRec request{};
    asfConKind conkind{};
    asfConParms parms{};

    void SetUp() override
    {
        NameService::SetUp();
        setenv("DBPATH", "", 1);   // the tests' candidates come from TESSARANSERVER alone
        world = &w;
        cmHooks hooks{fakeClock, fakeSleep, fakeAttempt, fakeDiscon, nullptr};
        cmSetHooks(&hooks);

        svcexec init{};
        init.flags = 1;
        init.timeout = -1;
        svcreq rq{};
        ASF_Init(ASF_REQ_INIT, &rq);
        asfProtoEnt all{};
        rq.u.init.initflags = ASF_INIT_FIRST;
        rq.u.init.nproto = 1;
        rq.u.init.prototab = &all;
        ASSERT_EQ(ASF_Call(&init, &rq), 0) << init.asfcode;

        st.flags = 1;
        st.timeout = -1;
        assoc = alCSalloc(&st, ASF_ROLE_REQUESTER, nullptr);
        ASSERT_NE(assoc, nullptr);
        st.ascid = assoc;

        std::strcpy(bparms.progname, "vadidez");
        bparms.auth.kind = 1;
        bparms.auth.user = const_cast<char *>("tester");
        bparms.auth.password = const_cast<char *>("pw");
        request.kind = 11;
        conkind.form = 1;
        conkind.rec = &request;
        parms.spec.kind = 3;
        parms.spec.text = const_cast<char *>("stores");
        parms.retries = 1;
        parms.bparms = &bparms;
        parms.conkind = &conkind;
    }
    void TearDown() override
    {
        if (assoc != nullptr) {
            // The disconnect works on a copy, so st is left as the test had it. It comes while the
            // hooks and world are still in place, because fakeDiscon counts through world.
            svcexec end = st;
            cmDiscon(&end, CM_DISC_ABORT, nullptr);
            alCSfree(assoc);
        }
        svcexec term{};
        term.flags = 1;
        svcreq rq{};
        ASF_Init(ASF_REQ_TERMINATE, &rq);
        ASF_Call(&term, &rq);
        cmSetHooks(nullptr);
        world = nullptr;
        NameService::TearDown();
    }

    // The server of the entry kept by the association, or an empty text when no entry was kept, as
    // after a failed connect.
    std::string reached() const
    {
        const NSEntry *e = assoc->api->svrentry;
        return e != nullptr && e->server != nullptr ? e->server : "";
    }
};

// The members a and b name their group with g=pair, so setting TESSARANSERVER to pair makes both
// of them candidates, in this order.
constexpr const char *kTwoServers = "pair group - -\n"
                                    "a drtlitcp hostA 1 g=pair\n"
                                    "b drtlitcp hostB 2 g=pair\n";

TEST_F(Connect, RefusedFirstCandidateMovesToTheNext)
{
    write(kTwoServers);
    setenv("TESSARANSERVER", "pair", 1);
    w.script["a"] = {{ASF_REFUSED, -329}};
    ASSERT_EQ(cmConReq(&st, &parms), 0) << st.asfcode;
    EXPECT_EQ(w.attempts, (std::vector<std::string>{"a@0", "b@0"}));
    EXPECT_EQ(w.aborts, 1);   // the refused connection is closed before the next attempt
    EXPECT_EQ(reached(), "b");
    // SetUp passed -1. The connect put the default of 80 seconds in its place, in milliseconds.
    EXPECT_EQ(st.timeout, 80000);
}

TEST_F(Connect, RefusalOnTheLastCandidateIsReturned)
{
    write(kTwoServers);
    setenv("TESSARANSERVER", "pair", 1);
    w.script["a"] = {{ASF_REFUSED, -329}};
    w.script["b"] = {{ASF_REFUSED, -27009}};
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    EXPECT_EQ(st.asfcode, ASF_REFUSED);
    // The code is the one from b; the -329 of the first candidate is forgotten. Only a's
    // connection was aborted, because no attempt follows the one on b.
    EXPECT_EQ(st.oserr, -27009);
    EXPECT_EQ(w.aborts, 1);
    EXPECT_EQ(reached(), "");
}

TEST_F(Connect, OtherRefusalsEndTheConnect)
{
    write(kTwoServers);
    setenv("TESSARANSERVER", "pair", 1);
    // Unlike -329 and -27009, this refusal does not lead to the next candidate, so b is never
    // contacted.
    w.script["a"] = {{ASF_REFUSED, -951}};
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    EXPECT_EQ(st.asfcode, ASF_REFUSED);
    EXPECT_EQ(w.attempts, (std::vector<std::string>{"a@0"}));
}

TEST_F(Connect, BudgetIsSpreadOverTheCandidates)
{
    // 80 seconds, two candidates, one retry: the first gets 40 seconds and sleeps 40 before its retry;
    // the second gets what is left.
    write(kTwoServers);
    setenv("TESSARANSERVER", "pair", 1);
    w.script["a"] = {{errnum::kServerUnreachable, 0}};
    w.script["b"] = {{errnum::kServerUnreachable, 0}};
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    // For a, 80 / 2 candidates = 40 seconds and 40 / 1 retry = a sleep of 40. At 40 its window is
    // used up. For b, the remaining 40 / 1 candidate = 40 again, so its retry falls at 80.
    EXPECT_EQ(w.attempts, (std::vector<std::string>{"a@0", "a@40", "b@40", "b@80"}));
    EXPECT_EQ(w.sleeps, (std::vector<int>{40, 40}));
    EXPECT_EQ(st.asfcode, errnum::kServerUnreachable);
    EXPECT_STREQ(st.errstr, "b");
}

TEST_F(Connect, RetriesWithinTheWindow)
{
    // A time-out of 5500 ms is 6 seconds; three retries sleep 2 seconds each.
    write("solo drtlitcp host 1\n");
    setenv("TESSARANSERVER", "solo", 1);
    st.timeout = 5500;
    parms.retries = 3;
    // All three failures allow a retry while the window is open. They come at 0, 2 and 4 seconds,
    // inside the 6, and the fourth attempt succeeds.
    w.script["solo"] = {{-27001, 0}, {-25582, 0}, {errnum::kServerUnreachable, 0}, {0, 0}};
    ASSERT_EQ(cmConReq(&st, &parms), 0) << st.asfcode;
    EXPECT_EQ(w.attempts, (std::vector<std::string>{"solo@0", "solo@2", "solo@4", "solo@6"}));
    EXPECT_EQ(w.sleeps, (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(w.aborts, 3);
}

TEST_F(Connect, WindowEndsTheRetries)
{
    write("solo drtlitcp host 1\n");
    setenv("TESSARANSERVER", "solo", 1);
    st.timeout = 5500;
    parms.retries = 3;
    w.script["solo"] = {{errnum::kServerUnreachable, 0}};
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    // One attempt and three retries. The fourth fails at 6 seconds, when the window of 6 is no
    // longer open, so the connect ends with that attempt's code.
    EXPECT_EQ(w.attempts.size(), 4u);
    EXPECT_EQ(st.asfcode, errnum::kServerUnreachable);
    EXPECT_STREQ(st.errstr, "solo");
}

TEST_F(Connect, UserWithoutPasswordIsRefusedBeforeAnyServer)
{
    write(kTwoServers);
    setenv("TESSARANSERVER", "pair", 1);
    bparms.auth.password = nullptr;
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    EXPECT_EQ(st.asfcode, errnum::kBadPassword);
    EXPECT_TRUE(w.attempts.empty());
    // The server's own client connects by a user name alone.
    std::strcpy(bparms.progname, "srvtsnx");
    // The request differs from the refused one only in its program name. Server a has no script,
    // so its first attempt succeeds.
    EXPECT_EQ(cmConReq(&st, &parms), 0) << st.asfcode;
}

TEST_F(Connect, CandidatesWithoutAddressAreSkippedAndNamed)
{
    write("solo drtlitcp host 1\n");
    setenv("TESSARANSERVER", "solo", 1);
    setenv("DBPATH", "//nosuch/dir", 1);
    w.script["solo"] = {{errnum::kServerUnreachable, 0}};
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    // solo was attempted and failed as unreachable, yet the status returned is that of nosuch, the
    // candidate from DBPATH that the server file does not list.
    EXPECT_EQ(st.asfcode, -25559);
    EXPECT_STREQ(st.errstr, "nosuch");
    // rfind with position 0 is a test for a prefix: the last attempt has to read "solo@" and a
    // time, not nosuch.
    EXPECT_EQ(w.attempts.back().rfind("solo", 0), 0u);
}

TEST_F(Connect, CurrentUserIsPresentedAsAUser)
{
    write("solo drtlitcp host 1\n");
    setenv("TESSARANSERVER", "solo", 1);
    // Without a user or password in the block, the connect falls back on the current user.
    bparms.auth = asfAuth{};
    ASSERT_EQ(cmConReq(&st, &parms), 0) << st.asfcode;
    // fakeAttempt notes idkind at the moment of the attempt. The entry is thus changed to 1 only
    // while it is presented, and goes back to 17 afterwards.
    EXPECT_EQ(w.presentedKinds, (std::vector<int32_t>{1}));
    EXPECT_EQ(assoc->api->svrentry->idkind, 17);   // the kept entry has its own kind back
}

TEST_F(Connect, EngineThatSendsNoResponseFails)
{
    write("eng svtlitcp host 1\n");
    setenv("TESSARANSERVER", "eng", 1);
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    // The scripted attempt reports success but fills in no response. That is enough for the
    // drtlitcp servers of the other tests, but not for an svtlitcp one.
    EXPECT_EQ(st.asfcode, errnum::kBadConnectResponse);
}

TEST_F(Connect, ConnectErrorsOfTheRequest)
{
    write(kTwoServers);
    EXPECT_EQ(cmConReq(&st, nullptr), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NULLARG);
    // No server and no TESSARANSERVER: the name service's status, as it is.
    EXPECT_EQ(cmConReq(&st, &parms), -1);
    EXPECT_EQ(st.asfcode, ASF_E_NOSERVERNAME);
    svcexec noassoc = st;
    noassoc.ascid = nullptr;
    EXPECT_EQ(cmConReq(&noassoc, &parms), -1);
    EXPECT_EQ(noassoc.asfcode, ASF_E_NOASSOC);
}

TEST(ConnectBudget, WindowsAndSleeps)
{
    // Static, because the lambda used as the clock captures nothing and can only read a variable
    // of static storage.
    static int64_t now = 0;
    cmHooks hooks{};
    hooks.clock = [] { return now; };
    cmSetHooks(&hooks);
    // The window is the time left divided by the candidates left, and the sleep is the window
    // divided by the retries, rounded up. Started at 100 with 80 seconds, a clock of 130 leaves 50
    // for one candidate. With two candidates and three retries the window is 40 and the sleep 40 /
    // 3, rounded up to 14. Without retries, or with nothing left, both are 0.
    struct Case {
        int64_t start, now;
        int32_t total, retries, left;
        int32_t rc, perentry, sleep;
    } cases[] = {
        {100, 100, 80, 1, 2, 0, 40, 40},
        {100, 100, 80, 3, 2, 0, 40, 14},
        {100, 130, 80, 1, 1, 0, 50, 50},
        {100, 100, 2, 1, 1, 0, 2, 2},      // a time-out of 1500 ms
        {100, 200, 80, 1, 1, 0, 0, 0},     // the budget is spent
        {100, 100, 0, 1, 1, 0, 0, 0},
        {100, 100, 80, 0, 1, 0, 0, 0},
        {100, 99, 80, 1, 1, errnum::kClockFailed, -1, -1},
        {100, -1, 80, 1, 1, errnum::kClockFailed, -1, -1},
    };
    for (const Case &c : cases) {
        now = c.now;
        // The outputs start at -1 so that the rows with a failing clock can show that window and
        // sleep were not written.
        int64_t winstart = -1;
        int32_t perentry = -1;
        int32_t sleep = -1;
        EXPECT_EQ(setConTime(c.start, c.total, c.retries, c.left, &winstart, &perentry, &sleep), c.rc);
        EXPECT_EQ(perentry, c.perentry) << c.now << " " << c.total;
        EXPECT_EQ(sleep, c.sleep) << c.now << " " << c.total;
        if (c.rc == 0) {
            EXPECT_EQ(winstart, c.now);
        }
    }
    cmSetHooks(nullptr);
}

TEST(ConnectBudget, ClassifiesFailures)
{
    static int64_t now = 0;
    cmHooks hooks{};
    hooks.clock = [] { return now; };
    cmSetHooks(&hooks);
    now = 110;
    // The clock stands at 110 and the window began at 100, so 10 seconds have passed. A retryable
    // code gets another try with a window of 11 but moves on with one of 10: the end itself is
    // outside. Codes such as -27000 move on even with 40 seconds left. For a refusal oserr
    // decides: -329 moves on, -952 gives up.
    struct Case {
        int32_t asfcode, oserr, perentry, verdict;
    } cases[] = {
        {0, 0, 40, CM_VERDICT_SUCCESS},
        {-908, 0, 40, CM_VERDICT_RETRY},
        {-27001, 0, 10, CM_VERDICT_NEXT},
        {-25580, 0, 11, CM_VERDICT_RETRY},
        {-25582, 0, 0, CM_VERDICT_NEXT},
        {-27000, 0, 40, CM_VERDICT_NEXT},
        {-25599, 0, 40, CM_VERDICT_NEXT},
        {-25588, 0, 40, CM_VERDICT_NEXT},
        {ASF_REFUSED, -329, 40, CM_VERDICT_NEXT},
        {ASF_REFUSED, -27009, 40, CM_VERDICT_NEXT},
        {ASF_REFUSED, -952, 40, CM_VERDICT_GIVEUP},
        {-25559, 0, 40, CM_VERDICT_GIVEUP},
        {-406, 0, 40, CM_VERDICT_GIVEUP},
    };
    for (const Case &c : cases) {
        svcexec st{};
        st.asfcode = c.asfcode;
        st.oserr = c.oserr;
        int32_t verdict = -1;
        EXPECT_EQ(chkConErr(&st, 100, c.perentry, &verdict), 0);
        EXPECT_EQ(verdict, c.verdict) << c.asfcode << " " << c.oserr;
    }
    now = 90;   // the clock went back
    svcexec st{};
    st.asfcode = -908;
    int32_t verdict = -1;
    // The failed clock is the return value, and the verdict is written all the same. Although -908
    // is otherwise retryable, a caller that looks only at the verdict stops too.
    EXPECT_EQ(chkConErr(&st, 100, 40, &verdict), errnum::kClockFailed);
    EXPECT_EQ(verdict, CM_VERDICT_GIVEUP);
    cmSetHooks(nullptr);
}

}  // namespace
