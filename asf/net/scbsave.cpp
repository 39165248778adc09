/*
 * Hand-over of a driver's session control block (see scbsave.h).
 */
#include "asf/net/scbsave.h"

#include <fcntl.h>
#include <string.h>

#include <cerrno>

#include "asf.h"
#include "oslib/control/ostcb.h"

namespace tsn::asf::net {

int32_t saveSessionBlock(const void *scb, int32_t length, opbuf *area, svcexec *st)
{
    int32_t offset = -1;
    void *room = opAlloc(area, length, &offset);
    if (!room || !scb)
        return driver_error(st, -1, errno), -1;
    memcpy(room, scb, static_cast<size_t>(length));
    return 0;
}

void *restoreSessionBlock(netctx *nc, opbuf *area, int32_t length, void *(*makeBlock)(), alCS *assoc,
                          svcexec *st)
{
    int32_t offset = -1;
    void *saved = opAlloc(area, length, &offset);
    if (!nc || !saved)
        return driver_error(st, -1, errno), nullptr;
    void *scb = makeBlock();
    if (!scb)
        return driver_error(st, ASF_E_NOMEM, errno), nullptr;
    // nc carries the block before the buffers are set up, because net_buffer_setup is handed only
    // nc and assoc. When the setup fails, the block is freed and the pointer cleared, so nc keeps
    // no pointer to freed memory.
    nc->scb = scb;
    if (net_buffer_setup(nc, assoc, st) != 0) {
        meFree(1, scb);
        nc->scb = nullptr;
        return nullptr;
    }
    // Copied after the setup, so the saved bytes replace anything the setup wrote into the block
    // itself.
    memcpy(scb, saved, static_cast<size_t>(length));
    return scb;
}

int keepAcrossExec(int fd, bool keep)
{
    if (fd <= 2)
        return 0;
    const int flags = fcntl(fd, F_GETFD);
    if (flags == -1)
        return -1;
    // The flags read above are written back with only FD_CLOEXEC changed, so other descriptor
    // flags keep their value.
    return fcntl(fd, F_SETFD, keep ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC) == -1 ? -1 : 0;
}

} // namespace tsn::asf::net
