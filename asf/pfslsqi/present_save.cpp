// present_save.cpp - the presentation part in a hand-over of live associations to an executed program:
// a 72-byte record in the machine's byte order, followed by the session part's record.

#include <cstring>

#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"

using namespace pfsvc;

namespace {

// The saved record: state, peer level, request kind, a spare word, the prefix block in 32 bytes, and the
// peer data format.
struct SavedPart {
    int32_t    state;
    int32_t    peerlevel;
    int32_t    reqkind;
    int32_t    spare;
    pfPrefix   pb;
    char       pbspare[8];
    asfPeerFmt fmt;
};
static_assert(sizeof(SavedPart) == 72, "saved presentation record: 72 bytes");

SavedPart *reserve(svcexec *st, opbuf *area)
{
    int32_t offset = -1;
    auto *rec = static_cast<SavedPart *>(opAlloc(area, sizeof(SavedPart), &offset));
    if (rec == nullptr)
        setCode(st, ASF_E_INTERNAL);
    return rec;
}

}  // namespace

extern "C" int32_t pfSave(svcexec *st, opbuf *area)
{
    if (st == nullptr)
        return -1;
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    SavedPart *rec = reserve(st, area);
    if (rec == nullptr)
        return -1;
    SavedPart saved{};
    saved.state = static_cast<int32_t>(part->state);
    saved.peerlevel = part->peerlevel;
    saved.reqkind = part->reqkind;
    saved.pb = part->pb;
    saved.fmt = part->fmt;
    std::memcpy(rec, &saved, sizeof saved);
    if (slSQIsave(st, area) != 0)
        return -1;
    part->state = PF_ST_SAVED;
    return 0;
}

extern "C" int32_t pfRestore(svcexec *st, opbuf *area)
{
    if (st == nullptr)
        return -1;
    SavedPart *rec = reserve(st, area);
    if (rec == nullptr)
        return -1;
    SavedPart saved;
    std::memcpy(&saved, rec, sizeof saved);
    const std::string prefix = fixedText(saved.pb.prefix, sizeof saved.pb.prefix);
    const std::string protocol = fixedText(saved.pb.protocol, sizeof saved.pb.protocol);
    if (sqlCSalloc(st, 1, prefix.c_str(), protocol.c_str()) != 0)
        return -1;
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    *part = pfPart{};
    part->peerlevel = saved.peerlevel;
    part->reqkind = saved.reqkind;
    part->pb = saved.pb;
    part->fmt = saved.fmt;
    if (slSQIrestore(st, area) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    part->state = static_cast<uint32_t>(saved.state);
    return 0;
}
