// later_services.cpp - the association services and lower-layer entry points not built yet.
//
// Every routine here stands for a layer that this build does not have yet: the hand-over of associations
// to an executed program. A request that reaches one fails with ASF_E_NOTSUPPORTED (-25592) and a text
// naming what is missing.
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

// Session layer: the SQL part's session half is the session layer's record.
extern "C" int32_t slSQIpartSize(void);
extern "C" int32_t slPartSize(void) { return slSQIpartSize(); }

// Hand-over of associations to an executed program.
extern "C" int32_t saveGlobData(svcexec *st) { return notAvailable(st, "hand-over"); }
extern "C" int32_t saveAssocData(int32_t, svcexec *st) { return notAvailable(st, "hand-over"); }
extern "C" int32_t getGlobData(svcexec *st) { return notAvailable(st, "take-over"); }
extern "C" int32_t getAssocData(int32_t, svcexec *st, asfInitReq *) { return notAvailable(st, "take-over"); }
