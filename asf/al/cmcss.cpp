// cmcss.cpp - the connection manager's communication support steps for a server entry that names
// modules (its csm option): the services' one-time set-up, the client's context after the server's
// bind answer, and the accepting side's context, whose module may name the authenticated user.

#include <cstring>

#include "asf/al/cminternal.h"
#include "asf/asfcss/asfcss.h"
#include "oslib/control/ostcb.h"

extern "C" int32_t cmCssRequested(const NSEntry *entry)
{
    return is_css_processing_requested(entry);
}

extern "C" int32_t cmCssInitOnce(svcexec *status)
{
    if (asf_css_init_once(status) == 0)
        return 0;
    // Without an installation directory the services give no code of their own.
    if (status->asfcode == 0)
        status->asfcode = ASF_E_NOTSUPPORTED;
    return -1;
}

extern "C" int32_t cmCssCreate(svcexec *status, NSEntry *entry, asfConParms *parms, asfPInfo *own, asfPInfo *peer)
{
    asfAuth auth{};
    auth.kind = entry->idkind;
    auth.user = entry->user;
    auth.password = entry->password;
    asfBParms *peerBlock = parms != nullptr ? parms->srvbparms : nullptr;
    csm_conn_info info{};
    return asf_css_create_context(status, &auth, own, parms != nullptr ? parms->bparms : nullptr,
                                  peerBlock != nullptr ? &peerBlock->auth : nullptr, peer, peerBlock, entry->server,
                                  entry->address, entry, get_csm_conn_spec(entry), 0, &info);
}

extern "C" int32_t cmCssAccept(svcexec *status, alCS *assoc, asfConParms *verify, int32_t *authenticated,
                               int32_t *uid, int32_t *gid, char **name)
{
    *authenticated = 0;
    apictl *api = assoc != nullptr ? assoc->api : nullptr;
    if (api == nullptr || api->conndata == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    asfglbctl *glb = getASFGLBCTL();
    NSEntry *own = api->svrentry;
    csm_conn_info info{};
    if (asf_css_accept_context(status, &api->conndata->auth, glb != nullptr ? &glb->self : nullptr,
                               verify != nullptr ? verify->bparms : nullptr, &api->conndata->auth, &api->peer,
                               api->conndata, own != nullptr ? own->server : nullptr,
                               own != nullptr ? own->address : nullptr, own, get_csm_conn_spec(own), &info) != 0)
        return -1;
    if (info.authenticated == 0)
        return 0;
    const size_t length = strnlen(info.user, sizeof info.user);
    char *copy = static_cast<char *>(meAlloc(CM_PINFO_MEMCLASS, length + 1));
    if (copy == nullptr)
        return cmFail(status, ASF_E_NOMEM);
    std::memcpy(copy, info.user, length);
    *authenticated = 1;
    *uid = info.uid;
    *gid = info.gid;
    *name = copy;
    return 0;
}
