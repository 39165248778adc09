// cmauth.cpp - the accepting side's authentication: may the user an incoming association names be
// admitted, and as which identity.
//
// The user and group ids in a peer's process information are what the peer states about itself, and a
// peer can state anything. They are never taken as its identity. A peer on this host is known by the
// credentials the kernel gives for its connection, when the transport can tell them (a local socket);
// every other peer, and a local one whose connection tells nothing, is admitted only by the user
// database with its password and host-trust rules.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "asf/al/cminternal.h"
#include "asf/ns/nameservice.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"
#include "oslib/hosts/users.h"

namespace {

constexpr int kHostBuffer = 257;
constexpr std::string_view kServerProgram = "vadidez";
// Refusals of the user database, reported in oserr; any other failure is an internal one.
constexpr int32_t kRefusals[] = {errnum::kNoSuchUser, errnum::kBadPassword, errnum::kTrustNeedsHost, errnum::kNotTrusted};

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

bool isRefusal(int32_t code)
{
    for (int32_t r : kRefusals)
        if (r == code)
            return true;
    return false;
}

std::string_view programOf(const apictl *api)
{
    if (api->conndata == nullptr)
        return {};
    const asfBParms *b = api->conndata;
    return std::string_view(b->progname, strnlen(b->progname, sizeof b->progname));
}

// Records the authenticated identity of the peer; -406 when the name cannot be copied.
int32_t setIdentity(svcexec *status, apictl *api, int32_t uid, int32_t gid, const char *name)
{
    char *copy = meStrDup(CM_PINFO_MEMCLASS, name != nullptr ? name : "");
    if (copy == nullptr)
        return cmFail(status, ASF_E_NOMEM);
    if (api->peer.authname != nullptr)
        meFree(CM_PINFO_MEMCLASS, api->peer.authname);
    api->peer.authuid = uid;
    api->peer.authgid = gid;
    api->peer.authname = copy;
    return 0;
}

// The user database's answer for the record's user: 0, or -1 with a refusal in oserr or an internal
// failure in asfcode.
int32_t checkUser(svcexec *status, const asfAuth *auth, const char *clienthost, int trust, int check, int *uid,
                  int *gid)
{
    const char *password = isEmpty(auth->password) ? nullptr : auth->password;
    const int rc = _oschkinternet(auth->user, password, clienthost, trust, uid, gid, nullptr, check);
    if (rc == 0)
        return 0;
    if (isRefusal(rc))
        status->oserr = rc;
    else
        status->asfcode = ASF_E_NOMEM;   // memory, or the node name could not be read
    return -1;
}

// A local peer whose connection gives the kernel's credentials, and whose user is the one it names.
bool kernelVouchesFor(alCS *assoc, const char *user, int32_t *uid, int32_t *gid)
{
    if (cmHooksInForce()->peercred(assoc, uid, gid) != 0)
        return false;
    ospwent pw{};
    const bool same = _osgetpwuid(*uid, &pw) == 0 && std::strcmp(pw.name, user) == 0;
    _oswipe(pw.password, sizeof pw.password);
    return same;
}

}  // namespace

extern "C" int32_t chkInternet(svcexec *status, asfAuth *auth, const char *clienthost, alCS *assoc,
                               int32_t nopasswordcheck)
{
    apictl *api = assoc != nullptr ? assoc->api : nullptr;
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    if (auth == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    char node[kHostBuffer];
    if (rhostname(node, sizeof node) != 0)
        return cmFail(status, ASF_E_NOMEM);
    const int trust = api->svrentry != nullptr ? api->svrentry->options.security : 0;
    const int check = nopasswordcheck ? 0 : 1;
    const bool local = clienthost != nullptr && std::strcmp(clienthost, node) == 0;

    int32_t uid = -1;
    int32_t gid = -1;
    if (local && !isEmpty(auth->user) && kernelVouchesFor(assoc, auth->user, &uid, &gid)) {
        // The kernel names the user; the database still decides for a password or another program.
        if (!isEmpty(auth->password) || programOf(api) != kServerProgram) {
            int u = 0;
            int g = 0;
            if (checkUser(status, auth, clienthost, trust, check, &u, &g) != 0)
                return -1;
        }
    } else {
        int u = -1;
        int g = -1;
        if (checkUser(status, auth, clienthost, trust, check, &u, &g) != 0)
            return -1;
        uid = u;
        gid = g;
    }
    if (setIdentity(status, api, uid, gid, auth->user) != 0)
        return -1;
    auth->flags |= CM_AUTH_VERIFIED;
    return 0;
}

extern "C" int32_t chkAuth(svcexec *status, asfAuth *auth, const char *clienthost, uint32_t kind, alCS *assoc,
                           asfConParms *verify)
{
    apictl *api = assoc != nullptr ? assoc->api : nullptr;
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    switch (kind) {
    case CM_AUTH_NONE:
        api->peer.authuid = api->peer.authgid = -1;
        if (api->peer.authname != nullptr)
            meFree(CM_PINFO_MEMCLASS, api->peer.authname);
        api->peer.authname = nullptr;
        return 0;
    case CM_AUTH_USER:
        if (auth == nullptr || auth->kind != NS_ID_USER) {
            status->oserr = errnum::kWrongAuthKind;
            return -1;
        }
        return chkInternet(status, auth, clienthost, assoc, 0);
    case CM_AUTH_CSM: {
        if (verify == nullptr || auth == nullptr)
            return cmFail(status, ASF_E_NULLARG);
        int32_t authenticated = 0;
        int32_t uid = -1;
        int32_t gid = -1;
        char *name = nullptr;
        if (cmCssAccept(status, assoc, verify, &authenticated, &uid, &gid, &name) != 0)
            return -1;
        if (authenticated) {
            const int32_t rc = setIdentity(status, api, uid, gid, name);
            if (name != nullptr)
                meFree(CM_PINFO_MEMCLASS, name);
            if (rc != 0)
                return -1;
            auth->flags |= CM_AUTH_VERIFIED;
        } else if (chkInternet(status, auth, clienthost, assoc, 1) != 0) {
            return -1;
        }
        if ((auth->flags & CM_AUTH_VERIFIED) == 0)
            return cmFail(status, errnum::kBadConnectResponse);
        return 0;
    }
    default:
        status->oserr = errnum::kWrongAuthKind;
        return -1;
    }
}

// Turns a failed check into the refusal the caller sees: asfcode 8 with the reason in oserr, and the
// user (and host) named in the error text.
extern "C" void cmReportAuthFailure(svcexec *status, const char *user, const char *clienthost)
{
    if (status->asfcode != 0)
        status->oserr = status->asfcode;
    status->asfcode = ASF_AUTHREFUSED;
    const char *name = user != nullptr ? user : "";
    if (status->oserr == errnum::kNoSuchUser || status->oserr == errnum::kBadPassword) {
        std::snprintf(status->errstr, sizeof status->errstr, "%.427s", name);
        if (status->oserr == errnum::kBadPassword)
            errno = 0;
    } else if (status->oserr == errnum::kNotTrusted) {
        std::snprintf(status->errstr, sizeof status->errstr, "(%s@%s)", name,
                      clienthost != nullptr ? clienthost : "");
    }
}
