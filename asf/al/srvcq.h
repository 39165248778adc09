// srvcq.h - a request's queue entry: recorded before its service runs, its outcome copied back after.
// Inline, for the round trip that runs several steps in one call; ASF_Call's own entry uses the same.
#ifndef ASF_AL_SRVCQ_H
#define ASF_AL_SRVCQ_H

#include <cstring>

#include "asf/al/alcs.h"

namespace srvcq {

// The start of every call: the status in progress with no error, the call synchronous.
inline void beginCall(svcexec *status)
{
    status->asfcode = ASF_INPROGRESS;
    status->oserr = 0;
    status->errstr[0] = '\0';
    status->flags = (status->flags & ~0x2) | 0x1;
}

inline void define(SrvcQ *entry, svcexec *status, svcreq *request, void (*completion)(void *))
{
    entry->callerstatus = status;
    entry->request = request;
    entry->status.flags = status->flags;
    entry->status.timeout = status->timeout;
    entry->status.asyncfunc = completion;
    entry->status.asyncid = status->asyncid;
    entry->status.ascid = status->ascid;
    entry->status.asfcode = 0;
    entry->status.oserr = 0;
    entry->status.errstr[0] = '\0';
}

inline void returnOutcome(SrvcQ *entry)
{
    svcexec *caller = entry->callerstatus;
    caller->asfcode = entry->status.asfcode;
    caller->oserr = entry->status.oserr;
    if (entry->status.errstr[0] != '\0') {
        constexpr size_t kMaxText = 428;
        std::strncpy(caller->errstr, entry->status.errstr, kMaxText);
        caller->errstr[kMaxText] = '\0';
    }
    entry->request = nullptr;
    entry->status.flags = 0;
}

}  // namespace srvcq

#endif  // ASF_AL_SRVCQ_H
