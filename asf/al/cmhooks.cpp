// cmhooks.cpp - the services the connection manager depends on from outside: the clock, the sleep
// between retries, the presentation layer's connect attempt and disconnect, and the kernel's credentials
// of a local peer. Tests replace them with cmSetHooks.

#include <sys/socket.h>
#include <sys/types.h>

#include <ctime>

#include "asf/al/cminternal.h"
#include "asf/pfslsqi/present.h"
#include "asf/tl/transport.h"
#include "oslib/control/ostcb.h"

namespace {

// The transport attribute that reaches the driver, which answers with its descriptor (twice).
constexpr int32_t kDescriptorAttribute = 3;

int64_t systemClock()
{
    const time_t now = time(nullptr);
    return now == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(now);
}

int systemSleep(int seconds)
{
    return tsnOS_sleep(seconds);
}

// The credentials the kernel gives for the peer of a local socket; a network socket gives none, since
// the peer's claims about itself cannot be checked there.
int32_t kernelPeerCredentials(alCS *assoc, int32_t *uid, int32_t *gid)
{
    svcexec scratch{};
    scratch.ascid = assoc;
    int32_t descriptors[2] = {-1, -1};
    tlattr attr{kDescriptorAttribute, descriptors};
    if (tlAttrib(&scratch, &attr) != 0 || descriptors[0] < 0)
        return -1;
    int domain = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(descriptors[0], SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX)
        return -1;
    struct ucred cred {};
    length = sizeof cred;
    if (getsockopt(descriptors[0], SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.pid <= 0)
        return -1;
    *uid = static_cast<int32_t>(cred.uid);
    *gid = static_cast<int32_t>(cred.gid);
    return 0;
}

constexpr cmHooks kSystemHooks{systemClock, systemSleep, pfConReq, pfDiscon, kernelPeerCredentials};

cmHooks hooksInForce = kSystemHooks;

}  // namespace

extern "C" void cmSetHooks(const cmHooks *hooks)
{
    hooksInForce = kSystemHooks;
    if (hooks == nullptr)
        return;
    if (hooks->clock != nullptr)
        hooksInForce.clock = hooks->clock;
    if (hooks->sleep != nullptr)
        hooksInForce.sleep = hooks->sleep;
    if (hooks->conreq != nullptr)
        hooksInForce.conreq = hooks->conreq;
    if (hooks->discon != nullptr)
        hooksInForce.discon = hooks->discon;
    if (hooks->peercred != nullptr)
        hooksInForce.peercred = hooks->peercred;
}

extern "C" const cmHooks *cmHooksInForce(void)
{
    return &hooksInForce;
}

extern "C" int64_t sysTime(int64_t *out)
{
    const int64_t now = hooksInForce.clock();
    if (out != nullptr)
        *out = now;
    return now;
}

extern "C" int32_t cmFail(svcexec *status, int32_t code)
{
    status->asfcode = code;
    return -1;
}
