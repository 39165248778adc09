// present_part.cpp - the presentation part of an association: its size and lookup, the layer's start
// and end, attributes, and the end of an association's presentation part (release or abort).

#include <cstring>

#include "asf/net/zavevozu.h"
#include "asf/asfcss/asfcss.h"
#include "asf/pfslsqi/present_internal.h"
#include "asf/pfslsqi/session.h"
#include "oslib/control/codeplace.h"

namespace pfsvc {

pfPart *partOfStatus(svcexec *st)
{
    return st != nullptr ? pfPartOf(alCSfind2(st->ascid)) : nullptr;
}

std::string fixedText(const char *field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

void setFixed8(char *field, const std::string &text)
{
    std::memset(field, 0, 8);
    std::memcpy(field, text.data(), text.size() < 8 ? text.size() : 8);
}

void completePrefix(pfPrefix &pb, const NSEntry &entry)
{
    if (pb.prefix[0] == '\0')
        std::memcpy(pb.prefix, entry.prefix, sizeof pb.prefix);
    if (pb.preslevel == -1)
        pb.preslevel = ASC_LEVEL_DEFAULT;
    if (pb.protocol[0] == '\0')
        std::memcpy(pb.protocol, entry.protocol, sizeof pb.protocol);
    if (pb.lastword == -1)
        pb.lastword = 1;
}

bool withProtocol(const char *address, const char *protocol, std::string &out)
{
    if (address == nullptr)
        return false;
    const std::string text(address);
    // A gateway's host part ("||ipcpip&host|service|protocol&...") holds four '|' of its own; the
    // separators of the address come after them.
    const int hostBars = text.compare(0, 2, "||") == 0 ? 4 : 0;
    size_t first = std::string::npos;
    size_t from = 0;
    for (int bar = 0; bar <= hostBars; ++bar, from = first + 1)
        if ((first = text.find('|', from)) == std::string::npos)
            return false;
    const size_t second = text.find('|', first + 1);
    if (second == std::string::npos)
        return false;
    const std::string proto = fixedText(protocol, 8);
    if (proto.empty()) {
        out = text;
        return true;
    }
    const size_t third = text.find('|', second + 1);
    out = text.substr(0, second + 1) + proto + (third == std::string::npos ? "" : text.substr(third));
    return true;
}

bool isDirectKind(const char *prefix)
{
    char name[9] = {};
    std::memcpy(name, prefix, 8);
    return name[0] != '\0' && svrPrefixClass(name) == SVR_CLASS_DIRECT;
}

MessageBuffer::~MessageBuffer()
{
    if (buf != nullptr)
        slBufFree(buf);
}

bool MessageBuffer::allocate(int32_t size)
{
    buf = slBufAlloc(size);
    return buf != nullptr;
}

ConInfo::~ConInfo()
{
    if (info == nullptr)
        return;
    if (info->addr != nullptr)
        meFree(kMemClass, info->addr);
    if (info->tty != nullptr)
        meFree(kMemClass, info->tty);
    meFree(kMemClass, info);
}

}  // namespace pfsvc

using namespace pfsvc;

namespace {

constexpr int32_t kAbortKind = 10;

// The abort flags of an abort's parameters, or the transport flags of a release's.
int32_t hardFlag(int32_t kind, const void *parms)
{
    if (parms == nullptr)
        return 0;
    if (kind == kAbortKind)
        return *static_cast<const int32_t *>(parms) & ASF_ABORT_HARD;
    return static_cast<const pfRelParms *>(parms)->flags & ASF_ABORT_HARD;
}

// The final message of a release's parameters, when their marker says there is one.
rscbufctl *finalMessage(const void *parms)
{
    const auto *rel = static_cast<const pfRelParms *>(parms);
    return rel != nullptr && rel->marker == -1 ? rel->buf : nullptr;
}

}  // namespace

extern "C" int32_t pfPartSize(void)
{
    return static_cast<int32_t>(sizeof(pfPart));
}

extern "C" TSN_ROUND_TRIP pfPart *pfPartOf(alCS *assoc)
{
    if (assoc == nullptr || assoc->magic2 != ALCS_MAGIC2 || assoc->sqlstate != ASF_SQLPART_PRESENT ||
        assoc->pfpart == nullptr || assoc->pfsize < static_cast<int32_t>(sizeof(pfPart)))
        return nullptr;
    return static_cast<pfPart *>(assoc->pfpart);
}

extern "C" int32_t pfInit(svcexec *st, asfInitReq *body)
{
    return slSQIinit(st, body);
}

extern "C" int32_t pfTerm(svcexec *st, svcreq *)
{
    return slSQIterm(st);
}

extern "C" int32_t pfAttrib(svcexec *st, asfAttrReq *attr)
{
    if (st == nullptr)
        return -1;
    if (attr == nullptr)
        return fail(st, ASF_E_NULLARG);
    pfPart *part = partOfStatus(st);
    if (part == nullptr)
        return fail(st, ASF_E_NOASSOC);
    if (attr->code == PF_ATTR_PREFIX) {
        attr->value = &part->pb;
        return 0;
    }
    if (attr->code == PF_ATTR_NONE)
        return 0;
    tlattr forwarded{attr->code, attr->value};
    const int32_t result = slSQIattrib(st, &forwarded);
    attr->value = forwarded.value;
    return result;
}

extern "C" int32_t pfDiscon(svcexec *st, int32_t kind, void *parms)
{
    if (st == nullptr)
        return -1;
    const bool abort = kind == kAbortKind;
    alCS *block = alCSfind2(st->ascid);
    pfPart *part = pfPartOf(block);
    if (part == nullptr) {
        if (abort) {
            setCode(st, 0);
            return 0;
        }
        return fail(st, ASF_E_LOCK);
    }
    setCode(st, 0);
    const int32_t hard = hardFlag(kind, parms);

    int32_t result = 0;
    bool releaseFailed = false;
    // The modules end first: an abort drops their context, a release lets them close with their peers,
    // after the final message went through them.
    if (abort || part->peerlevel == PF_LEVEL_DIRECT) {
        asf_css_abort_context(st);
        setCode(st, 0);
    } else if (part->state == PF_ST_CONNECTED && is_css_context_established(st)) {
        // The final message leaves before the modules close: through them when they process outgoing
        // messages, else as it is.
        rscbufctl *final = finalMessage(parms);
        const bool throughModules = final != nullptr && supportSends(st);
        int32_t sent = 0;
        if (final != nullptr)
            sent = throughModules ? asf_css_process_out_message(st, final) : slSQIsend(st, final);
        if (sent != 0 || asf_css_release_context(st) != 0) {
            // A message the modules only partly sent stays the caller's, to be passed again.
            if (throughModules && st->asfcode != ASF_AGAIN) {
                svcexec scratch = *st;
                asf_css_free_send_buffer(&scratch, final);
            }
            part->state = PF_ST_FAILED;
            return -1;
        }
        part->state = PF_ST_ENDED;
        if (slSQIdiscon(st, kind, nullptr) != 0)
            return -1;
        return sqlCSfree(block) != 0 ? fail(st, ASF_E_NOASSOC) : 0;
    }
    if (part->peerlevel == PF_LEVEL_DIRECT) {
        part->state = PF_ST_ENDED;
        // A direct association has no session: its transport is the connection itself.
        if (block->tlpart != nullptr)
            result = tlDiscon(st, kind | hard);
        releaseFailed = !abort && result != 0;
    } else if (abort) {
        if (part->state != PF_ST_ENDED) {
            part->state = PF_ST_ENDED;
            // An abort always resets the connection: an orderly close would wait for a peer that may
            // never answer (a failed connect attempt), far past the caller's time budget.
            result = slSQIdiscon(st, SL_DISC_ABORT | SL_DISC_ABORTIVE, nullptr);
        }
    } else if (part->state == PF_ST_CONNECTED) {
        part->state = PF_ST_ENDED;
        result = slSQIdiscon(st, kind, finalMessage(parms));
        releaseFailed = result != 0;
    } else {
        return fail(st, part->state == PF_ST_FAILED ? ASF_ABORTED : ASF_E_NULLARG);
    }
    if (releaseFailed)
        return -1;
    if (sqlCSfree(block) != 0 && result == 0)
        return fail(st, ASF_E_NOASSOC);
    return result;
}
