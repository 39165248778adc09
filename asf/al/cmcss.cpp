// cmcss.cpp - the connection manager's communication support steps. The communication support glue is
// not part of this build, so a server entry that names modules (its csm option) cannot be served: each
// step reports that the support is not available, and the connect, listen or verification fails rather
// than going on without the modules the entry asks for.

#include <cstdio>

#include "asf/al/cminternal.h"

namespace {

int32_t notAvailable(svcexec *status)
{
    status->asfcode = ASF_E_NOTSUPPORTED;
    status->oserr = 0;
    std::snprintf(status->errstr, sizeof status->errstr, "%s", "communication support: not available");
    return -1;
}

}  // namespace

extern "C" int32_t cmCssRequested(const NSEntry *entry)
{
    return entry != nullptr && entry->options.csm != nullptr;
}

extern "C" int32_t cmCssInitOnce(svcexec *status)
{
    return notAvailable(status);
}

extern "C" int32_t cmCssCreate(svcexec *status, NSEntry *, asfConParms *, asfPInfo *, asfPInfo *)
{
    return notAvailable(status);
}

extern "C" int32_t cmCssAccept(svcexec *status, alCS *, asfConParms *, int32_t *authenticated, int32_t *,
                               int32_t *, char **)
{
    if (authenticated != nullptr)
        *authenticated = 0;
    return notAvailable(status);
}
