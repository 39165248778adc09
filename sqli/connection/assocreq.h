// Helpers that the runtime's association requests share (C++ only, inside the runtime): fresh status and
// request blocks, and the recording of a failed call.
#ifndef TSN_SQLI_ASSOCREQ_H
#define TSN_SQLI_ASSOCREQ_H

#include <stdint.h>

#include "asf.h"

// A cleared status block for one synchronous call without time-out on association ascid (or none).
svcexec asf_status(void *ascid);
// A cleared request block of the type.
svcreq asf_request(int32_t type);
// Records the layer's code, system error and text of a failed call; returns -1.
int32_t asf_failed(const svcexec &status);

// Whether the association layer has been initialised in this process.
bool asf_started();

#endif
