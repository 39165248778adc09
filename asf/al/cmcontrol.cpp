// cmcontrol.cpp - the connection manager's process-wide set-up and clean-up, the process information of
// this process, its attributes, and the disconnect that frees what a connect or acceptance kept.

#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "asf/al/assoc.h"
#include "asf/al/cminternal.h"
#include "asf/ns/nameservice.h"
#include "asf/pfslsqi/present.h"
#include "errnums.h"
#include "oslib/control/ostcb.h"

namespace {

constexpr int kHostBuffer = 257;
constexpr size_t kCwdBuffer = 1100;   // ggetcwd needs at least 1026 bytes

// Releases the one text of a process record that the callers here free apart from frPInfo.
// Clearing the pointer lets a second call pass without freeing twice.
void freeAuthName(asfPInfo &info)
{
    if (info.authname != nullptr)
        meFree(CM_PINFO_MEMCLASS, info.authname);
    info.authname = nullptr;
}

}  // namespace

extern "C" const char *tsn_ttyname(int fd)
{
    // The name lies in a static buffer that a later ttyname call may overwrite, so a caller that
    // keeps it must copy it, as getPInfo does. It is null when fd is not a terminal.
    return ttyname(fd);
}

extern "C" const char *getCtty(void)
{
    return tsn_ttyname(STDERR_FILENO);
}

extern "C" int32_t getTid(int32_t *out)
{
    // The thread id reported is 0 for every thread.
    if (out != nullptr)
        *out = 0;
    return 0;
}

// Overwrites the text pointers without freeing them, so a record that already holds texts must go
// through frPInfo first, as cmInit does.
extern "C" int32_t getPInfo(asfPInfo *info)
{
    if (info == nullptr)
        return ASF_E_INTERNAL;
    info->kind = 0;
    info->pid = static_cast<int32_t>(getpid());
    getTid(&info->tid);
    info->uid = static_cast<int32_t>(getuid());
    info->gid = static_cast<int32_t>(getgid());
    info->authuid = info->authgid = -1;
    info->authname = nullptr;
    // Cleared before the first step that can fail: after an error return the record holds no
    // dangling pointers.
    info->host = info->tty = info->cwd = nullptr;

    char host[kHostBuffer];
    if (rhostname(host, sizeof host) != 0)
        return ASF_E_NOMEM;
    char cwd[kCwdBuffer];
    if (ggetcwd(cwd) != 0)
        return errnum::kNoCurrentDirectory;
    const char *tty = getCtty();
    char *hostCopy = meStrDup(CM_PINFO_MEMCLASS, host);
    char *cwdCopy = meStrDup(CM_PINFO_MEMCLASS, cwd);
    char *ttyCopy = tty != nullptr ? meStrDup(CM_PINFO_MEMCLASS, tty) : nullptr;
    // A process without a terminal is no error; only a name that exists but could not be copied
    // is. The record gets all its texts or none of them.
    if (hostCopy == nullptr || cwdCopy == nullptr || (tty != nullptr && ttyCopy == nullptr)) {
        for (char *copy : {hostCopy, cwdCopy, ttyCopy})
            if (copy != nullptr)
                meFree(CM_PINFO_MEMCLASS, copy);
        return ASF_E_NOMEM;
    }
    info->host = hostCopy;
    info->cwd = cwdCopy;
    info->tty = ttyCopy;
    return 0;
}

// Resets by plain assignment and frees nothing. The role, the list link, the server entry and the
// received records keep their values.
extern "C" void cmApictlInit(apictl *api)
{
    if (api == nullptr)
        return;
    api->reg = nullptr;
    api->regpos = 0;
    api->starttime = api->totaltime = api->winstart = 0;
    api->retries = api->sleeptime = api->perentry = 0;
    api->savedfunc = nullptr;
    api->authkind = 0;
    api->protolevel = 0;
    asfPInfo &peer = api->peer;
    peer.kind = 0;
    // Ids start at -1 because 0 is a real user id, root's.
    peer.pid = peer.tid = -1;
    peer.uid = peer.gid = -1;
    peer.authuid = peer.authgid = -1;
    peer.host = peer.tty = peer.cwd = nullptr;
    peer.authname = nullptr;
}

extern "C" int32_t cmInit(svcexec *status, asfInitReq *body)
{
    // Only the request flagged as first sets up the process; any other succeeds here and leaves
    // the status block untouched.
    if (body == nullptr || (body->initflags & ASF_INIT_FIRST) == 0)
        return 0;
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return status != nullptr ? cmFail(status, ASF_E_INTERNAL) : -1;
    frPInfo(&glb->self);
    if (const int32_t rc = getPInfo(&glb->self); rc != 0)
        return status != nullptr ? cmFail(status, rc) : -1;
    return nsInit();
}

extern "C" int32_t cmTerm(svcexec *status, svcreq *)
{
    if (status != nullptr)
        status->asfcode = status->oserr = 0;
    asfglbctl *glb = getASFGLBCTL();
    if (glb == nullptr)
        return status != nullptr ? cmFail(status, ASF_E_INTERNAL) : -1;
    frPInfo(&glb->self);
    freeAuthName(glb->self);
    return nsTerm();
}

extern "C" int32_t cmAttrib(svcexec *status, asfAttrReq *attr)
{
    if (status == nullptr)
        return -1;
    if (attr == nullptr)
        return cmFail(status, ASF_E_NULLARG);
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    switch (attr->code) {
    case CM_ATTR_PEERINFO:
        attr->value = &api->peer;
        return 0;
    case CM_ATTR_CONNDATA:
        // The caller gets the address of the field, not the record, and must follow one more
        // pointer. It stays inside the association, so cmDiscon leaves it pointing at a null
        // field.
        attr->value = &api->conndata;
        return 0;
    case CM_ATTR_SVRENTRY:
        attr->value = api->role == ASF_ROLE_ACCEPTED ? nullptr : static_cast<void *>(&api->svrentry);
        return 0;
    // These codes succeed without any effect and never reach the presentation layer.
    case CM_ATTR_SET3:
    case CM_ATTR_SET5:
    case CM_ATTR_SET7:
        return 0;
    default:
        return pfAttrib(status, attr);
    }
}

extern "C" int32_t cmDiscon(svcexec *status, int32_t kind, void *parms)
{
    if (status == nullptr)
        return -1;
    status->asfcode = status->oserr = 0;
    apictl *api = apictlOf(status->ascid);
    if (api == nullptr)
        return cmFail(status, ASF_E_NOASSOC);
    // The lower layers disconnect first. If that fails, everything stays in place and the caller
    // can still disconnect again; an abort frees the records regardless, yet still returns the
    // failure.
    const int32_t result = cmHooksInForce()->discon(status, kind, parms);
    if (result != 0 && kind != CM_DISC_ABORT)
        return result;

    frBParms(api->conndata);
    // The role decides what conkind holds: the server's response on the requesting side, the
    // received request otherwise.
    if (api->role == ASF_ROLE_REQUESTER) {
        frResp(api->conkind);
    } else {
        frReq(api->conkind);
        frSqlEnv(api->sqlenv);
    }
    api->conndata = nullptr;
    api->conkind = nullptr;
    api->sqlenv = nullptr;
    frPInfo(&api->peer);
    freeAuthName(api->peer);
    // An accepted association shares its listener's entry.
    if (api->role != ASF_ROLE_ACCEPTED && api->svrentry != nullptr)
        frNSEntry(CM_ENTRY_MEMCLASS, api->svrentry, 1);
    // Cleared for an accepted association too, which drops its reference while the listener keeps
    // the entry.
    api->svrentry = nullptr;
    return result;
}
