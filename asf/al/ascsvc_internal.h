// ascsvc_internal.h - helpers shared by the association services' files.
#ifndef ASF_AL_ASCSVC_INTERNAL_H
#define ASF_AL_ASCSVC_INTERNAL_H

#include <cstddef>

#include "asf/al/assoc.h"
#include "asf/pfslsqi/present.h"

namespace ascsvc {

// The association block that holds an apictl (every apictl lives inside its block), or null.
inline alCS *blockOf(apictl *api)
{
    if (api == nullptr)
        return nullptr;
    auto *block = reinterpret_cast<alCS *>(reinterpret_cast<char *>(api) - offsetof(alCS, ctl));
    return alCSfromId(block) == block ? block : nullptr;
}

// The caller's status byte of an association (its own spare context when the caller gave none).
inline char *statusByte(alCS *block)
{
    return block->ctx != nullptr ? block->ctx : block->sparectx;
}

inline void setStatusByte(alCS *block, char value)
{
    *statusByte(block) = value;
}

inline int32_t fail(svcexec *status, int32_t code)
{
    status->asfcode = code;
    return -1;
}

// The send and receive services on the parts of an association found once for a round trip (the one the
// status block names): what asfSend and asfRecv do.
int32_t sendOn(svcexec *status, const pfRoute *route, svcreq *request);
int32_t recvOn(svcexec *status, const pfRoute *route, svcreq *request);

// Aborts an association on a status block of its own (flags 0), as a failed service's done routine
// does; the caller's status stays as it is.
int32_t abortQuietly(alCS *block);

}  // namespace ascsvc

#endif  // ASF_AL_ASCSVC_INTERNAL_H
