// preabort.cpp - the abort service: an abort that overtakes a running service waits for it.
//
// When another service of the association runs (a receive blocked on the network, say, and the abort
// comes from a signal handler), the abort request and the caller's status block are kept in the apictl
// and the transport is asked to break the running operation. The exit of the last running service then
// carries out the kept abort (asfExit). Abort flags ASF_ABORT_FORCE do not wait.

#include "asf/al/alcs.h"
#include "asf/tl/transport.h"

extern "C" int32_t ascPreAbort(svcexec *status, apictl *api, svcreq *request)
{
    if (api == nullptr)
        return 0;
    if (api->outq.busy || api->inq.busy || api->ctlq.busy) {
        api->savedabort = *request;
        if (api->abortq.callerstatus != nullptr)
            api->savedstatus = *api->abortq.callerstatus;
        api->savedstatus.ascid = status->ascid;
        asf_force_error(alCSfromId(status->ascid));
    }
    return 0;
}
