// cmaccept.cpp - the accepting side of the connection manager: listen, indication, verification and
// response of incoming associations.
//
// A listener finds its own entry through the name service and listens through the presentation layer.
// Each incoming association takes the lower of the two presentation levels, the records its request
// brought, and its listener's entry and authentication kind; the authentication check runs at once, or
// at verification when the listener left the kind to be decided then.

#include <cstring>
#include <string_view>

#include "asf/al/assoc.h"
#include "asf/al/cminternal.h"
#include "asf/ns/nameservice.h"
#include "asf/pfslsqi/present.h"
#include "asf/tl/transport.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

// Level a listener gets when its request gives a negative minimum.
constexpr int32_t kDefaultLevel = 61;
// The program names of the two replication listener clients, the only ones a listener with the
// security option 6 admits.
constexpr std::string_view kReplicationClients[] = {"replsend", "replrecv"};
constexpr uint8_t kReplicationOnly = SQLH_SEC_REPLONLY;

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

// CM_AUTH_CSM is not accepted from a listener. It is reached only through CM_AUTH_DEFERRED, which
// cmConVerf turns into a concrete kind.
bool listenKindAccepted(uint32_t kind)
{
    return kind == CM_AUTH_NONE || kind == CM_AUTH_USER || kind == CM_AUTH_DEFERRED;
}

// The length is bounded by the array, so a name that fills progname without a terminator is still
// read within it.
std::string_view programOf(const asfBParms *bparms)
{
    return std::string_view(bparms->progname, strnlen(bparms->progname, sizeof bparms->progname));
}

// The whole name must match, case included: "replsend" passes, "replsend2" does not.
bool isReplicationClient(const asfBParms *bparms)
{
    const std::string_view program = programOf(bparms);
    for (std::string_view client : kReplicationClients)
        if (program == client)
            return true;
    return false;
}

// Runs the check and reports a failure as a refusal.
int32_t authenticate(svcexec *status, asfAuth *auth, uint32_t kind, alCS *assoc, asfConParms *verify)
{
    // The host comes from the association's peer record, which cmConInd has pfConInd fill before
    // any check runs.
    const char *host = assoc->api->peer.host;
    if (chkAuth(status, auth, host, kind, assoc, verify) == 0)
        return 0;
    // Moves a code left in asfcode to oserr and sets asfcode to ASF_AUTHREFUSED, so callers see
    // one refusal code with the reason beside it.
    cmReportAuthFailure(status, auth != nullptr ? auth->user : nullptr, host);
    return -1;
}

// A peer that named no user is taken to be this process's user (kind 17).
int32_t takeCurrentUser(svcexec *status, asfAuth *auth)
{
    char user[OS_NAMELEN + 1];
    if (getCurUser(user) != 0)
        return cmFail(status, errnum::kBadConnectResponse);
    // The new name is copied before the old one is freed, so running out of memory leaves the
    // record as it was.
    char *copy = meStrDup(CM_ENTRY_MEMCLASS, user);
    if (copy == nullptr)
        return cmFail(status, ASF_E_NOMEM);
    if (auth->user != nullptr)
        meFree(CM_ENTRY_MEMCLASS, auth->user);
    auth->user = copy;
    auth->kind = NS_ID_CURRENT;
    return 0;
}

// Frees the registry list on each way out of cmListen. Entries in the list die with it, which is
// why the listener keeps a duplicate of its own.
struct ListOwner {
    NSReg *reg = nullptr;
    ~ListOwner() { frNSReg(CM_ENTRY_MEMCLASS, reg); }
};

}  // namespace

extern "C" int32_t cmListen(svcexec *status, asfListenReq *body)
{
    if (status == nullptr)
        return 0;
    if (body == nullptr || !listenKindAccepted(body->authkind) || isEmpty(body->spec.text))
        return cmFail(status, ASF_E_NULLARG);
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);

    const asfAuth anyone{};
    ListOwner list;
    if (nsGetRegistry(status, 1, &anyone, &body->spec, &list.reg, nullptr) != 0)
        return -1;
    if (list.reg == nullptr || list.reg->count < 1)
        return cmFail(status, ASF_E_INTERNAL);
    NSEntry *own = &list.reg->entry[0];
    // An entry carries its own status: the lookup can succeed as a whole while this entry reports
    // an error.
    if (own->status != 0)
        return cmFail(status, own->status);
    if (cmCssRequested(own)) {
        // Initialisation is skipped when the global control already holds a context. On failure
        // the cause is saved to oserr before asfcode is overwritten with the refusal.
        asfglbctl *glb = getASFGLBCTL();
        if ((glb == nullptr || glb->csscontext == nullptr) && cmCssInitOnce(status) != 0) {
            status->oserr = status->asfcode;
            status->asfcode = ASF_AUTHREFUSED;
            return -1;
        }
    }
    cmApictlInit(api);
    if (pfListen(status, own, body) != 0)
        return -1;
    // A minimum of -1 gives 61, while 0 or 50 is kept as given. The result is the ceiling that
    // cmIndDone applies to each incoming association.
    api->protolevel = body->minlevel < 0 ? kDefaultLevel : body->minlevel;
    api->authkind = body->authkind;
    api->svrentry = dupNSEntry(CM_ENTRY_MEMCLASS, own);
    if (api->svrentry == nullptr)
        return cmFail(status, ASF_E_NOMEM);
    return 0;
}

extern "C" int32_t cmConInd(svcexec *status, alCS *newassoc, asfIndReq *req)
{
    if (status == nullptr)
        return -1;
    apictl *api = newassoc != nullptr ? newassoc->api : nullptr;
    if (api == nullptr || req == nullptr)
        return cmFail(status, api == nullptr ? ASF_E_NOASSOC : ASF_E_NULLARG);
    cmApictlInit(api);
    // Must come before cmIndDone, which may authenticate at once and reads the host from this peer
    // record.
    if (pfConInd(status, newassoc, req, &api->peer) != 0)
        return -1;
    return cmIndDone(status, newassoc, req);
}

extern "C" int32_t cmIndDone(svcexec *status, alCS *newassoc, asfIndReq *ind)
{
    // Two associations are in play: the status names the listener, while newassoc is the one being
    // set up.
    apictl *listener = apictlOf(status->ascid);
    apictl *api = newassoc != nullptr ? newassoc->api : nullptr;
    if (listener == nullptr || api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    // The lower level wins and is written back to the request too: with a listener at 61, a
    // request at 70 becomes 61 and one at 50 stays 50.
    if (ind->level > listener->protolevel)
        ind->level = listener->protolevel;
    api->protolevel = ind->level;
    // Pointers are handed over, not copied, so the association and the request refer to the same
    // records afterwards and only one side may free them.
    api->conndata = ind->bparms;
    api->sqlenv = ind->env;
    if (ind->conkind != nullptr && ind->conkind->form == 1) {
        api->conkind = ind->conkind;
    } else {
        // A record of any other form is not kept. The request's pointer is cleared after the free
        // so that the caller is not left with a dangling one.
        frReq(ind->conkind);
        ind->conkind = nullptr;
    }
    // Shared with the listener rather than duplicated, so this pointer is good only while the
    // listener's entry exists.
    api->svrentry = listener->svrentry;
    api->authkind = listener->authkind;
    // A deferred kind ends the indication without a check; cmConVerf does it later from the
    // connection data stored above.
    if (api->authkind == CM_AUTH_DEFERRED)
        return 0;
    if (ind->bparms == nullptr)
        return cmFail(status, ASF_E_INTERNAL);
    // No verification record exists at this stage. Only CM_AUTH_CSM needs one, and a listener
    // cannot be set to that kind directly.
    return authenticate(status, &ind->bparms->auth, api->authkind, newassoc, nullptr);
}

extern "C" int32_t cmConVerf(svcexec *status, asfConParms *verify)
{
    if (status == nullptr)
        return -1;
    alCS *assoc = alCSfromId(status->ascid);
    apictl *api = assoc != nullptr ? assoc->api : nullptr;
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr || api->conndata == nullptr)
        return cmFail(status, ASF_E_INTERNAL);
    asfAuth *auth = &api->conndata->auth;
    // The user is filled in only when the record names no identity, or is of the user kind with an
    // empty name. takeCurrentUser sets the error code itself.
    if ((auth->kind == NS_ID_NONE || (auth->kind == NS_ID_USER && isEmpty(auth->user))) &&
        takeCurrentUser(status, auth) != 0)
        return -1;

    // The kind is settled in a local and api->authkind stays deferred. A deferred listener whose
    // entry asks for CSS gives CM_AUTH_CSM, any other gives CM_AUTH_USER; a kind fixed at listen
    // is used unchanged.
    uint32_t kind = api->authkind;
    if (kind == CM_AUTH_DEFERRED)
        kind = cmCssRequested(api->svrentry) ? CM_AUTH_CSM : CM_AUTH_USER;
    // Tested ahead of the bind and the authentication, so a program that is not admitted is
    // refused before either starts. Without an entry there is no such restriction.
    if (api->svrentry != nullptr && api->svrentry->options.security == kReplicationOnly &&
        !isReplicationClient(api->conndata)) {
        status->asfcode = ASF_AUTHREFUSED;
        status->oserr = errnum::kConnectNotAllowed;
        return -1;
    }
    if (kind == CM_AUTH_CSM) {
        // The extra bind exchange belongs to CM_AUTH_CSM alone and has to succeed before
        // authenticate runs. Level and last word stay -1 unless the caller's verification record
        // supplies them.
        asfRespReq bind{};
        bind.level = -1;
        bind.lastword = -1;
        if (verify != nullptr && verify->bparms != nullptr) {
            bind.level = verify->bparms->preslevel;
            bind.lastword = verify->bparms->lastword;
        }
        if (pfConBind(status, &bind, &glb->self) != 0) {
            // Only the missing bind step is recast as a refusal with its code in oserr; other
            // failures keep the codes pfConBind left.
            if (status->asfcode == errnum::kNoBindStep) {
                status->asfcode = ASF_AUTHREFUSED;
                status->oserr = errnum::kNoBindStep;
            }
            return -1;
        }
    }
    return authenticate(status, auth, kind, assoc, verify);
}

extern "C" int32_t cmConRes(svcexec *status, asfRespReq *resp)
{
    if (status == nullptr)
        return -1;
    if (resp == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return cmFail(status, ASF_E_INTERNAL);
    // -1 keeps the level agreed at the indication; a higher one than that cannot be granted.
    if (resp->level != -1) {
        // With 50 agreed at the indication, 61 fails here, while 40 is accepted and becomes the
        // association's level.
        if (resp->level > api->protolevel)
            return cmFail(status, errnum::kLevelTooHigh);
        api->protolevel = resp->level;
    }
    return pfConRes(status, resp, &glb->self);
}
