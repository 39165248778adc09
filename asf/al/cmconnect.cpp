// cmconnect.cpp - the requesting side of the connection manager: the candidate loop under one time budget.
//
// The budget is the status block's time-out (80 seconds without one). Each candidate gets a window: what
// is left of the budget divided by the candidates still to try, rounded up; within its window a candidate
// that could not be reached is tried again after a sleep of the window divided by the retry count. A
// refusal that names another server (-329, -27009) or a failure that retrying cannot mend moves to the
// next candidate; anything else ends the connect.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "asf/al/assoc.h"
#include "asf/al/cminternal.h"
#include "asf/net/zavevozu.h"
#include "asf/ns/nameservice.h"
#include "asf/pfslsqi/present.h"
#include "asf/pfslsqi/session.h"
#include "errnums.h"

namespace {

constexpr int32_t kDefaultTimeoutMs = CM_DEFAULT_TOTAL_SECS * 1000;
constexpr std::string_view kServerProgram = "vadidez";
constexpr std::string_view kOwnClient = "srvtsnx";
constexpr std::string_view kUtilityClient = "korvale";   // the archive tool's server-side client
constexpr std::string_view kSharedMemory = "ipcshm";
constexpr int32_t kMaxLinks = 64;

// Statuses after which the same candidate may be tried again while its window lasts.
constexpr int32_t kRetryable[] = {errnum::kExchangeFailed, errnum::kPeerClosed, errnum::kNetworkCallFailed, errnum::kServerUnreachable};
// Statuses that move to the next candidate at once.
constexpr int32_t kNextCandidate[] = {errnum::kSharedMemoryConnected, -25599, errnum::kServerConnectFailed};
// Refusals (status 7) whose reason sends the client to another server.
constexpr int32_t kRefusedElsewhere[] = {errnum::kNoSuchDatabase, -27009};
// Failures after which the candidate's server name goes into the error text.
constexpr int32_t kNamesTheServer[] = {errnum::kServerConnectFailed, errnum::kServerUnreachable, errnum::kDbpathServerNotListed, errnum::kRemoteDbHost};

template <size_t N>
bool isOneOf(int32_t code, const int32_t (&codes)[N])
{
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

std::string_view programOf(const asfBParms *bparms)
{
    return std::string_view(bparms->progname, strnlen(bparms->progname, sizeof bparms->progname));
}

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

int64_t ceilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

// The server kinds that always answer a connection request (the engines); the direct kinds do not.
bool mustAnswer(const NSEntry &entry)
{
    char prefix[sizeof entry.prefix + 1] = {};
    std::memcpy(prefix, entry.prefix, sizeof entry.prefix);
    const svr_prefix_class cls = svrPrefixClass(prefix);
    return cls == SVR_CLASS_FILEENGINE || cls == SVR_CLASS_SERVERENGINE;
}

// Frees what an attempt received, so that the next attempt starts clean.
void dropAnswer(asfConParms *parms)
{
    frBParms(parms->srvbparms);
    frResp(parms->srvconkind);
    frSqlEnv(parms->srvenv);
    parms->srvbparms = nullptr;
    parms->srvconkind = nullptr;
    parms->srvenv = nullptr;
}

// Aborts the partial association of a failed attempt on a status block of its own, so that the
// attempt's status stays for the caller. 0, or -1; with report, a failed abort's status replaces it.
int32_t abortAttempt(svcexec *status, bool report)
{
    svcexec scratch = *status;
    scratch.asfcode = scratch.oserr = 0;
    if (cmHooksInForce()->discon(&scratch, CM_DISC_ABORT, nullptr) == 0)
        return 0;
    if (report) {
        status->asfcode = scratch.asfcode;
        status->oserr = scratch.oserr;
    }
    return -1;
}

// The requester association with the same address whose connection may carry one more link: the
// session layer must multiplex it and carry fewer than 64 links. 0 with *share set (or null), or -25557
// when the global lock or the thread check fails.
int32_t findShare(asfglbctl *glb, const NSEntry &entry, alCS **share)
{
    *share = nullptr;
    if (tsnOS_mutexLock(glb->lock) != 0)
        return ASF_E_INTERNAL;
    int32_t result = check_for_valid_connect_thread() == 0 ? 0 : ASF_E_INTERNAL;
    for (alCS *assoc = glb->reqhead; result == 0 && assoc != nullptr;) {
        apictl *api = apictlOf(assoc);
        if (api == nullptr)
            break;
        const NSEntry *reached = api->svrentry;
        if (reached != nullptr && reached->address != nullptr && entry.address != nullptr &&
            std::strcmp(reached->address, entry.address) == 0) {
            svcexec scratch{};
            scratch.ascid = assoc;
            void *answer[2] = {nullptr, nullptr};
            tlattr attr{SL_ATTR_MUXINFO, answer};
            if (slSQIattrib(&scratch, &attr) == 0 && answer[0] != nullptr && answer[1] != nullptr &&
                (*static_cast<uint8_t *>(answer[1]) & SL_F_MUX) != 0 &&
                *static_cast<int32_t *>(answer[0]) < kMaxLinks) {
                *share = assoc;
                break;
            }
        }
        assoc = api->next;
    }
    if (tsnOS_mutexUnLock(glb->lock) != 0)
        result = ASF_E_INTERNAL;
    return result;
}

// The candidate loop of one connect.
class CandidateLoop {
public:
    CandidateLoop(svcexec *status, asfConParms *parms, NSReg *reg, asfglbctl *glb, apictl *api, int64_t start,
                  int32_t total)
        : st_(status), parms_(parms), reg_(reg), glb_(glb), api_(api), start_(start), total_(total)
    {
    }

    // 0 with the reached candidate's index in *reached, or the code that ends the loop (a failed
    // attempt's status is left in the status block; -1 then).
    int32_t run(int32_t *reached)
    {
        *reached = -1;
        if (const int32_t rc = window(reg_->count); rc != 0)
            return rc;
        for (int32_t i = 0; i < reg_->count;) {
            NSEntry &entry = reg_->entry[i];
            if (entry.status != 0) {
                st_->asfcode = entry.status;
                st_->oserr = 0;
                lastFailed_ = i++;
                continue;
            }
            alCS *share = nullptr;
            const bool csm = cmCssRequested(&entry) != 0;
            if (!multiplexAllowed(entry))
                entry.options.multiplex = 0;
            if (entry.options.multiplex != 0) {
                if (const int32_t rc = findShare(glb_, entry, &share); rc != 0)
                    return rc;
            }
            const int32_t outcome = attempt(entry, csm, share);
            if (outcome == kReached) {
                *reached = i;
                return 0;
            }
            lastFailed_ = i;
            if (outcome == kEnded)
                return -1;

            int32_t verdict = CM_VERDICT_GIVEUP;
            if (const int32_t rc = chkConErr(st_, winstart_, perentry_, &verdict); rc != 0)
                return rc;
            if (verdict == CM_VERDICT_RETRY) {
                cmHooksInForce()->sleep(sleep_);
                abortAttempt(st_, false);
                continue;
            }
            if (verdict != CM_VERDICT_NEXT)
                return -1;
            if (i == reg_->count - 1)
                return -1;
            // A refusal leaves a connection open, and any failed attempt may leave a partial one; only
            // the abort of a refused connection must succeed before the next candidate.
            const bool refused = st_->asfcode == ASF_REFUSED;
            if (abortAttempt(st_, refused) != 0 && refused)
                return -1;
            if (refused)
                dropAnswer(parms_);
            if (const int32_t rc = window(reg_->count - i - 1); rc != 0)
                return rc;
            ++i;
        }
        return -1;
    }

    int32_t lastFailed() const { return lastFailed_; }

private:
    static constexpr int kReached = 0;
    static constexpr int kFailed = 1;   // classify the status
    static constexpr int kEnded = 2;    // the loop ends with the status

    int32_t window(int32_t left)
    {
        return setConTime(start_, total_, parms_->retries, left, &winstart_, &perentry_, &sleep_);
    }

    bool multiplexAllowed(const NSEntry &entry) const
    {
        const std::string_view program = programOf(parms_->bparms);
        const std::string_view protocol(entry.protocol, strnlen(entry.protocol, sizeof entry.protocol));
        return program == kServerProgram && protocol != kSharedMemory;
    }

    // One attempt on a candidate. The identity is presented as a user (kind 1) for the current user,
    // and a module that authenticates gets no password to send; both are put back afterwards.
    int attempt(NSEntry &entry, bool csm, alCS *share)
    {
        dropAnswer(parms_);
        frPInfo(&api_->peer);
        const int32_t savedKind = entry.idkind;
        char *savedPassword = entry.password;
        if (savedKind == NS_ID_CURRENT)
            entry.idkind = NS_ID_USER;
        if (csm)
            entry.password = nullptr;
        const int32_t rc = cmHooksInForce()->conreq(st_, &entry, parms_, &glb_->self, &api_->peer, share);
        entry.idkind = savedKind;
        entry.password = savedPassword;
        if (rc != 0)
            return kFailed;

        if (!csm) {
            if (mustAnswer(entry) && parms_->srvconkind == nullptr) {
                st_->asfcode = errnum::kBadConnectResponse;
                return kEnded;
            }
            return kReached;
        }
        if (cmCssInitOnce(st_) != 0)
            return kEnded;
        if (parms_->srvconkind != nullptr) {
            st_->asfcode = errnum::kBadConnectResponse;
            return kEnded;
        }
        if (cmCssCreate(st_, &entry, parms_, &glb_->self, &api_->peer) != 0)
            return kEnded;
        if (pfConGetResp(st_, &parms_->srvconkind, &parms_->srvenv, &api_->peer, parms_) == 0)
            return kReached;
        return kFailed;
    }

    svcexec *st_;
    asfConParms *parms_;
    NSReg *reg_;
    asfglbctl *glb_;
    apictl *api_;
    int64_t start_;
    int32_t total_;
    int64_t winstart_ = 0;
    int32_t perentry_ = 0;
    int32_t sleep_ = 0;
    int32_t lastFailed_ = -1;
};

// Frees a candidate list on every way out.
struct ListOwner {
    NSReg *reg;
    ~ListOwner() { frNSReg(CM_ENTRY_MEMCLASS, reg); }
};

}  // namespace

extern "C" int32_t setConTime(int64_t start, int32_t total, int32_t retries, int32_t left, int64_t *now,
                              int32_t *perentry, int32_t *sleep)
{
    if (now == nullptr || perentry == nullptr || sleep == nullptr)
        return ASF_E_INTERNAL;
    const int64_t t = sysTime(nullptr);
    if (t < 0 || t < start)
        return errnum::kClockFailed;
    *now = t;
    *perentry = *sleep = 0;
    if (retries > 0 && left > 0 && total > 0) {
        const int64_t remaining = std::max<int64_t>(0, start + total - t);
        const int64_t window = ceilDiv(remaining, left);
        *perentry = static_cast<int32_t>(window);
        *sleep = static_cast<int32_t>(ceilDiv(window, retries));
    }
    return 0;
}

extern "C" int32_t chkConErr(svcexec *status, int64_t winstart, int32_t perentry, int32_t *verdict)
{
    if (status == nullptr || verdict == nullptr)
        return ASF_E_INTERNAL;
    const int32_t code = status->asfcode;
    if (code == 0) {
        *verdict = CM_VERDICT_SUCCESS;
    } else if (isOneOf(code, kRetryable)) {
        const int64_t now = sysTime(nullptr);
        if (now < 0 || now < winstart) {
            *verdict = CM_VERDICT_GIVEUP;
            return errnum::kClockFailed;
        }
        *verdict = now - winstart < perentry ? CM_VERDICT_RETRY : CM_VERDICT_NEXT;
    } else if (isOneOf(code, kNextCandidate) || (code == ASF_REFUSED && isOneOf(status->oserr, kRefusedElsewhere))) {
        *verdict = CM_VERDICT_NEXT;
    } else {
        *verdict = CM_VERDICT_GIVEUP;
    }
    return 0;
}

extern "C" int32_t cmReqSync(svcexec *status, asfConParms *parms, NSReg *reg, int64_t start, int32_t total)
{
    ListOwner owner{reg};
    if (status == nullptr)
        return -1;
    status->asfcode = status->oserr = 0;
    if (parms == nullptr || parms->bparms == nullptr || reg == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return cmFail(status, ASF_E_INTERNAL);
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    api->conndata = nullptr;
    api->conkind = nullptr;

    CandidateLoop loop(status, parms, reg, glb, api, start, total);
    int32_t reached = -1;
    const int32_t code = loop.run(&reached);
    if (code != 0 && code != -1)
        status->asfcode = code;

    if (parms->srvbparms != nullptr)
        api->conndata = parms->srvbparms;
    if (parms->srvconkind != nullptr && parms->srvconkind->form == 2)
        api->conkind = parms->srvconkind;

    if (reached < 0) {
        if (status->asfcode == 0)
            status->asfcode = ASF_E_INTERNAL;
        if (isOneOf(status->asfcode, kNamesTheServer) && loop.lastFailed() >= 0) {
            const char *server = reg->entry[loop.lastFailed()].server;
            std::snprintf(status->errstr, sizeof status->errstr, "%s", server != nullptr ? server : "");
        }
        return -1;
    }
    api->svrentry = dupNSEntry(CM_ENTRY_MEMCLASS, &reg->entry[reached]);
    if (api->svrentry == nullptr) {
        abortAttempt(status, false);
        return cmFail(status, ASF_E_NOMEM);
    }
    return 0;
}

extern "C" int32_t cmConReq(svcexec *status, asfConParms *parms)
{
    if (status == nullptr)
        return -1;
    status->asfcode = status->oserr = 0;
    if (parms == nullptr || parms->bparms == nullptr || parms->conkind == nullptr || parms->conkind->rec == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    cmApictlInit(api);
    parms->srvbparms = nullptr;
    parms->srvconkind = nullptr;
    parms->srvenv = nullptr;

    // A password is asked for before any server is contacted; only the server's own client and the
    // utility client connect by a user name alone.
    const asfAuth &auth = parms->bparms->auth;
    const std::string_view program = programOf(parms->bparms);
    if (auth.kind == NS_ID_USER && !isEmpty(auth.user) && isEmpty(auth.password) && program != kOwnClient &&
        program != kUtilityClient)
        return cmFail(status, errnum::kBadPassword);

    int32_t total = CM_DEFAULT_TOTAL_SECS;
    if (status->timeout < 0)
        status->timeout = kDefaultTimeoutMs;
    else
        total = static_cast<int32_t>(ceilDiv(status->timeout, 1000));

    const bool requestKindOne = parms->conkind->form == 1 && static_cast<asfReqRec *>(parms->conkind->rec)->kind == 1;
    NSReg *reg = nullptr;
    if (nsGetRegistry(status, requestKindOne ? 1 : 0, &auth, &parms->spec, &reg, parms->evl) != 0)
        return -1;
    if (reg == nullptr)
        return cmFail(status, ASF_E_INTERNAL);
    if (reg->count == 0) {
        frNSReg(CM_ENTRY_MEMCLASS, reg);
        return cmFail(status, errnum::kNoSuchDatabase);
    }
    int64_t start = 0;
    if (sysTime(&start) < 0) {
        frNSReg(CM_ENTRY_MEMCLASS, reg);
        return cmFail(status, errnum::kClockFailed);
    }
    // A forked child connects under its own process id.
    if (program != kOwnClient) {
        // Written only when it changes (in a forked child, before it has threads of its own): every
        // thread of a process connects under the same id.
        const auto pid = static_cast<int32_t>(getpid());
        if (asfglbctl *glb = getASFGLBCTL(); glb != nullptr && glb->self.pid != pid)
            glb->self.pid = pid;
    }
    // Every call is synchronous (ASF_Call sets flags to 1), so the asynchronous variant is never chosen.
    if (status->flags != 1) {
        frNSReg(CM_ENTRY_MEMCLASS, reg);
        return cmFail(status, ASF_E_NULLARG);
    }
    return cmReqSync(status, parms, reg, start, total);
}
