// present_listen.cpp - the listening side of the connect exchange: listening at the own address, and
// accepting one association with its decoded connection request.
//
// The peer's host is the one the transport saw the connection come from, never a name the peer states
// about itself: the host text of the received process item is replaced by it.

#include <cerrno>
#include <cstring>

#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"
#include "errnums.h"

using namespace pfsvc;

namespace {

constexpr char kUnknownHost[] = "<UNKNOWN-HOST>";
constexpr int32_t kAddrByName = 8;
constexpr int32_t kAddrNumeric = 2;

// The peer's host name from the transport's address record: the text before the first '|' (for a host
// found by name, the text between the first two when the first part is empty).
std::string peerHost(const tladdrrec *addr)
{
    if (addr == nullptr || (addr->kind != kAddrByName && addr->kind != kAddrNumeric))
        return kUnknownHost;
    const std::string text(addr->text, strnlen(addr->text, sizeof addr->text));
    const size_t first = text.find('|');
    std::string host = text.substr(0, first);
    if (host.empty() && addr->kind == kAddrByName && first != std::string::npos) {
        const size_t second = text.find('|', first + 1);
        host = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    return host.empty() ? kUnknownHost : host;
}

// Replaces a text of the process record by a copy; false when memory is short.
bool replaceText(char *&field, const char *text)
{
    char *copy = meStrDup(kMemClass, text);
    if (copy == nullptr)
        return false;
    if (field != nullptr)
        meFree(kMemClass, field);
    field = copy;
    return true;
}

int32_t setPeerOrigin(svcexec *st, asfPInfo *peer, const tlconinfo *info)
{
    if (peer == nullptr)
        return 0;
    const std::string host = peerHost(info != nullptr ? info->addr : nullptr);
    if (!replaceText(peer->host, host.c_str()))
        return fail(st, ASF_E_NOMEM, ENOMEM);
    if (info != nullptr && info->tty != nullptr && !replaceText(peer->tty, info->tty))
        return fail(st, ASF_E_NOMEM, ENOMEM);
    return 0;
}

void giveListenerPrefix(asfIndReq *ind, const pfPrefix &pb)
{
    std::memcpy(ind->prefix, pb.prefix, sizeof ind->prefix);
    ind->preslevel = pb.preslevel;
    std::memcpy(ind->protocol, pb.protocol, sizeof ind->protocol);
    ind->lastword = pb.lastword;
}

// A listener of the direct kinds accepts a transport connection that carries no connection request.
int32_t acceptDirect(svcexec *st, pfPart *part, alCS *newassoc, asfIndReq *ind, asfPInfo *peer)
{
    ConInfo info;
    if (tlAccept(st, newassoc, &info.info) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    auto *empty = static_cast<asfBParms *>(meAlloc(kMemClass, sizeof(asfBParms)));
    if (empty == nullptr) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_E_NOMEM, ENOMEM);
    }
    std::memset(empty, 0, sizeof *empty);
    part->state = PF_ST_ANSWERONLY;
    part->peerlevel = PF_LEVEL_DIRECT;
    part->anslevel = PF_LEVEL_DIRECT;
    part->fmt = asfPeerFmt{};
    if (peer != nullptr) {
        ascFreePInfoTexts(peer);
        ascPInfoUnknown(peer);
    }
    ind->bparms = empty;
    ind->level = PF_LEVEL_DIRECT;
    return 0;
}

// Receives the connection request through the session layer and decodes it.
int32_t acceptRequest(svcexec *st, pfPart *part, alCS *newassoc, asfIndReq *ind, asfPInfo *peer)
{
    MessageBuffer request;
    ConInfo info;
    if (slSQIind(st, newassoc, &request.buf, &info.info) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    if (peer != nullptr)
        ascFreePInfoTexts(peer);
    ascMessage msg{};
    // The decoder asks the listener (the status block's association) for its own server name.
    if (ascDecodeRequest(st, request.buf->p, request.buf->size, &msg, peer) != 0) {
        part->state = PF_ST_FAILED;
        if (st->asfcode != ASF_E_NOMEM)
            setCode(st, errnum::kUnexpectedReply);
        return -1;
    }
    part->peerlevel = msg.preslevel;
    part->anslevel = msg.preslevel;
    part->answord = part->pb.lastword;
    part->fmt = msg.fmt;
    ind->level = msg.preslevel;
    ind->bparms = msg.bparms;
    ind->conkind = msg.conkind;
    ind->env = msg.env;
    if (msg.conkind != nullptr && msg.conkind->form == 1 && msg.conkind->rec != nullptr)
        part->reqkind = static_cast<int32_t>(static_cast<asfReqRec *>(msg.conkind->rec)->kind);
    msg.bparms = nullptr;
    msg.conkind = nullptr;
    msg.env = nullptr;
    ascFreeMessage(&msg);
    if (setPeerOrigin(st, peer, info.info) != 0) {
        part->state = PF_ST_FAILED;
        return -1;
    }
    part->state = part->pb.preslevel >= ASC_LEVEL_DEFAULT ? PF_ST_INDREAD : PF_ST_ANSWERONLY;
    setCode(st, 0);
    return 0;
}

}  // namespace

extern "C" int32_t pfListen(svcexec *st, NSEntry *own, asfListenReq *lreq)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    if (own == nullptr || lreq == nullptr)
        return fail(st, ASF_E_NULLARG);
    pfPrefix pb{};
    std::memcpy(pb.prefix, lreq->prefix, sizeof pb.prefix);
    pb.preslevel = lreq->minlevel;
    std::memcpy(pb.protocol, lreq->protocol, sizeof pb.protocol);
    pb.lastword = -1;
    completePrefix(pb, *own);
    std::memcpy(lreq->prefix, pb.prefix, sizeof lreq->prefix);
    lreq->minlevel = pb.preslevel;
    std::memcpy(lreq->protocol, pb.protocol, sizeof lreq->protocol);

    if (sqlCSalloc(st, 0, pb.prefix, pb.protocol) != 0)
        return -1;
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    const int32_t kind = lreq->kind & ~ASF_LOCKED;
    if (kind != 0 && kind != 3)
        return fail(st, ASF_E_INTERNAL);
    *part = pfPart{};
    part->state = PF_ST_LISTENING;
    part->reqkind = -1;
    part->pb = pb;

    std::string address;
    if (!withProtocol(own->address, pb.protocol, address)) {
        part->state = PF_ST_FAILED;
        return fail(st, ASF_E_NULLARG);
    }
    tlconarg args{1, address.c_str(), &own->options};
    int32_t result;
    if (isDirectKind(pb.prefix)) {
        part->peerlevel = PF_LEVEL_DIRECT;
        result = tlListen(st, &args, 0);
    } else {
        result = slSQIlisten(st, &args, kind, pb.preslevel);
    }
    if (result != 0)
        part->state = PF_ST_FAILED;
    return result;
}

extern "C" int32_t pfConInd(svcexec *st, alCS *newassoc, asfIndReq *ind, asfPInfo *peer)
{
    if (st == nullptr)
        return -1;
    setCode(st, 0);
    alCS *listener = alCSfromId2(st->ascid);
    pfPart *lpart = pfPartOf(listener);
    if (lpart == nullptr || alCSfromId2(newassoc) == nullptr || ind == nullptr)
        return fail(st, ASF_E_NOASSOC);

    svcexec made = *st;
    made.ascid = newassoc;
    const std::string prefix = fixedText(listener->prefix, sizeof listener->prefix);
    const std::string protocol = fixedText(listener->protocol, sizeof listener->protocol);
    if (sqlCSalloc(&made, 1, prefix.c_str(), protocol.c_str()) != 0)
        return fail(st, made.asfcode, made.oserr);
    pfPart *part = pfPartOf(newassoc);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    *part = *lpart;
    part->state = PF_ST_INDREADING;
    part->reqkind = -1;
    ind->bparms = nullptr;
    ind->conkind = nullptr;
    ind->env = nullptr;

    const int32_t result = lpart->peerlevel == PF_LEVEL_DIRECT ? acceptDirect(st, part, newassoc, ind, peer)
                                                                : acceptRequest(st, part, newassoc, ind, peer);
    giveListenerPrefix(ind, lpart->pb);
    return result;
}
