// dynlisten.h - the dynamic listener: a listener on a port of its own choosing, recorded in the
// dynamic-listener file so that clients can find it.
#ifndef ASF_AL_DYNLISTEN_H
#define ASF_AL_DYNLISTEN_H

#include <ctime>

#include "asf/al/alcs.h"

namespace ascsvc {

// Queues a listener and listens through the connection manager; on failure the listener is aborted and
// left failed (state 8). On success the request's port gives the port listened on.
int32_t queueAndListen(svcexec *status, alCS *block, asfListenReq &lreq);

// Listen kind 3: writes the listener's address line into the request's service target (kind 1
// afterwards), listens at it and appends the line to the dynamic-listener file.
int32_t dynamicListen(svcexec *status, alCS *block, asfListenReq &lreq);

// Where the dynamic-listener file lives and the clock that picks a port: the defaults are
// "/TESSARANTMP" and time(). Tests replace them; null restores the default.
void setDynamicListenerDir(const char *dir);
void setDynamicListenerClock(time_t (*clock)(time_t *));

}  // namespace ascsvc

#endif  // ASF_AL_DYNLISTEN_H
