/*
 * The local address record shared by the drivers of connections to this machine.
 */
#include "asf/net/localaddr.h"

#include <string.h>

#include <algorithm>
#include <cerrno>

#include "asf.h"
#include "oslib/control/ostcb.h"

namespace tsn::asf::net {

namespace {
constexpr size_t kNodeMax = 257;
}

int32_t localAddressRecord(tlconinfo **info, std::string_view suffix, svcexec *st)
{
    if (!info)
        return driver_error(st, ASF_E_NULLARG, 0), -1;
    char node[kNodeMax];
    if (rhostname(node, sizeof node) != 0)
        return driver_error(st, ASF_E_NOMEM, errno ? errno : EINVAL), -1;
    bool madeInfo = false;
    if (!*info) {
        *info = static_cast<tlconinfo *>(meAlloc(1, sizeof(tlconinfo)));
        if (!*info)
            return driver_error(st, ASF_E_NOMEM, errno), -1;
        memset(*info, 0, sizeof **info);
        madeInfo = true;
    }
    tladdrrec *rec = (*info)->addr;
    if (!rec) {
        rec = static_cast<tladdrrec *>(meAlloc(1, sizeof(tladdrrec)));
        if (!rec) {
            int err = errno;
            if (madeInfo) {
                meFree(1, *info);
                *info = nullptr;
            }
            return driver_error(st, ASF_E_NOMEM, err), -1;
        }
        (*info)->addr = rec;
    }
    memset(rec, 0, sizeof *rec);
    rec->kind = 1;
    std::string_view name = node;
    // A node name has at most 256 characters, so it always fits with room for the terminator.
    memcpy(rec->text, name.data(), name.size());
    size_t room = sizeof rec->text - 1 - name.size();
    memcpy(rec->text + name.size(), suffix.data(), std::min(room, suffix.size()));
    return 0;
}

} // namespace tsn::asf::net
