// later_services.cpp - the association services and lower-layer entry points not built yet.
//
// Every routine here stands for a layer that this build does not have yet: the association services
// (connect, listen, accept, respond, send, receive, resync, release, abort, wait, verify, directory), the
// connection manager's attributes, the presentation, session and communication-support layers, and the
// hand-over of associations to an executed program. A request that reaches one fails with
// ASF_E_NOTSUPPORTED (-25592) and a text naming what is missing. The process-wide set-up and clean-up
// hooks of those layers have nothing to set up yet and succeed, so that the layer initialises and a
// later connect reports the missing service rather than a failed initialisation.
//
// When a layer is built, its routines leave this file.

#include <cstdio>

#include "asf/al/alcs.h"

namespace {

int32_t notAvailable(svcexec *status, const char *what)
{
    if (status != nullptr) {
        status->asfcode = ASF_E_NOTSUPPORTED;
        status->oserr = 0;
        std::snprintf(status->errstr, sizeof status->errstr, "%s: not available", what);
    }
    return -1;
}

}  // namespace

// Association services.
extern "C" int32_t alListen(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "listen"); }
extern "C" int32_t directory(svcexec *st, apictl *, svcreq *rq)
{
    if (rq->u.dir.skip != 0)
        return 0;
    rq->u.dir.reg = nullptr;
    return notAvailable(st, "directory");
}
extern "C" int32_t ascRequest(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "connect"); }
extern "C" int32_t ascInd(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "indication"); }
extern "C" int32_t ascResponse(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "response"); }
extern "C" int32_t asfSend(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "send"); }
extern "C" int32_t asfRecv(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "receive"); }
extern "C" int32_t resync(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "resync"); }
extern "C" int32_t ascRelease(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "release"); }
extern "C" int32_t asfWait(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "wait"); }
extern "C" int32_t ascVerify(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "verify"); }
extern "C" int32_t ascAbort(svcexec *st, apictl *, svcreq *) { return notAvailable(st, "abort"); }

// Done routines: their service has already reported what is missing.
extern "C" int32_t reqDone(svcexec *, apictl *) { return 0; }
extern "C" int32_t indDone(svcexec *, apictl *) { return 0; }
extern "C" int32_t respDone(svcexec *, apictl *) { return 0; }
extern "C" int32_t relDone(svcexec *, apictl *) { return 0; }

// Connection manager.
extern "C" int32_t cmAttrib(svcexec *st, asfAttrReq *) { return notAvailable(st, "attribute"); }
extern "C" int32_t cmInit(svcexec *, asfInitReq *) { return 0; }
extern "C" int32_t cmTerm(svcexec *, svcreq *) { return 0; }

// Presentation and session layers: no records of their own yet.
extern "C" int32_t pfInit(svcexec *, asfInitReq *) { return 0; }
extern "C" int32_t pfTerm(svcexec *, svcreq *) { return 0; }
extern "C" int32_t pfPartSize(void) { return 0; }
extern "C" int32_t slPartSize(void) { return 0; }

// Communication support.
extern "C" int32_t asf_css_terminate(void) { return 0; }

// Hand-over of associations to an executed program.
extern "C" int32_t saveGlobData(svcexec *st) { return notAvailable(st, "hand-over"); }
extern "C" int32_t saveAssocData(int32_t, svcexec *st) { return notAvailable(st, "hand-over"); }
extern "C" int32_t getGlobData(svcexec *st) { return notAvailable(st, "take-over"); }
extern "C" int32_t getAssocData(int32_t, svcexec *st, asfInitReq *) { return notAvailable(st, "take-over"); }
