// session_listen.cpp - the listening side: making a listener, accepting an association with its connect
// request, and sending the connect response.
//
// A connect request arrives in one of three shapes, told apart by its first bytes:
//  - a binary header (its first 16-bit value, the length, is at most 2056);
//  - "sq" and the six-bit text of the header, then an ASCII request;
//  - an ASCII request without any header, from a client too old for them, known by its first word (a
//    program name and a blank, such as "vadidez ..."); it ends at its NUL.
// A "sqlmux" listener opens no transport: it accepts the multiplexed requests (kind 10) that the reading
// of the process's other connections queued for it.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "asf/pfslsqi/connreq.h"
#include "asf/pfslsqi/session.h"
#include "asf/pfslsqi/session_internal.h"
#include "asf/pfslsqi/session_pci.h"
#include "envtable.h"
#include "errnums.h"

namespace {

using slint::code;
using slint::failed;

constexpr char kMuxProtocol[] = "sqlmux";
constexpr int32_t kListenKindService = 0;
constexpr int32_t kListenKindDynamic = 3;
constexpr int32_t kListenLocked = 0x10;
constexpr int32_t kRejectWaitMs = 1000;
constexpr size_t kLeadMax = 16;   // bytes looked at before the shape of a request is known
constexpr unsigned char kOldPrefix[] = {0x00, 0x0F, 0x00, 0x0F};

sl_accepted_fn *acceptedHook = nullptr;

int32_t listenTimeout()
{
    const char *value = idx_ggetenv("TSN_LISTEN_TIMEOUT", TSN_ENV_TSN_LISTEN_TIMEOUT);
    if (!value)
        return SL_LISTEN_TIMEOUT_MS;
    const long seconds = std::strtol(value, nullptr, 10);
    if (seconds < 0)
        return SL_LISTEN_TIMEOUT_MS;
    const long limit = std::numeric_limits<int32_t>::max() / 1000;
    return static_cast<int32_t>(std::min(seconds, limit) * 1000);
}

bool isMuxAddress(const char *text)
{
    if (!text)
        return false;
    const char *bar = std::strrchr(text, '|');
    return std::strcmp(bar ? bar + 1 : text, kMuxProtocol) == 0;
}

enum class Shape { Unknown, Header, Text, Malformed };


// What the first bytes of a request say about its shape; a header is parsed into pci.
Shape shapeOf(const std::string &lead, slpci *pci)
{
    if (lead.size() < 2)
        return Shape::Unknown;
    const auto *bytes = reinterpret_cast<const unsigned char *>(lead.data());
    if (slint::load16(bytes) <= SL_MAXCONNECT) {
        if (lead.size() < SL_HDRLEN)
            return Shape::Unknown;
        rscbufctl view{};
        view.p = const_cast<char *>(lead.data());
        view.size = SL_HDRLEN;
        std::memset(pci, 0, sizeof *pci);
        slSQIpci(2, &view, pci);
        return Shape::Header;
    }
    const int32_t n = static_cast<int32_t>(lead.size());
    if (slint::maybeAsciiHeader(lead.data(), n)) {
        if (n < SL_ASCIIHDRLEN)
            return Shape::Unknown;
        if (slint::parseAsciiHeader(lead.data(), n, pci) && pci->kind == SL_KIND_CONNECT)
            return Shape::Header;
    }
    const int32_t text = ascIsTextRequest(lead.data(), n);
    if (text == 1)
        return Shape::Text;
    const bool header = slint::maybeAsciiHeader(lead.data(), n) && n < SL_ASCIIHDRLEN;
    return (header || text == 0) && lead.size() < kLeadMax ? Shape::Unknown : Shape::Malformed;
}

int32_t indFailed(svcexec *st, slsqi *sl, int32_t asfcode)
{
    if (asfcode == ASF_AGAIN)
        asfcode = errnum::kExchangeFailed;  // the listen time-out passed
    return failed(st, sl, asfcode);
}

// The listen time-out bounds the whole connect request, not each read: a client that sends it a byte
// at a time gets no more time than one that sends nothing.
class RequestDeadline {
public:
    explicit RequestDeadline(int32_t timeoutMs)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs))
    {
    }
    // Fills the receive buffer within what is left of the time-out; once it has passed, only with bytes
    // that have already come (a time-out of 0 does not wait).
    int32_t fill(svcexec *st, slcommon *c) const
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        return slint::fillCurrent(st, c, static_cast<int32_t>(std::max<int64_t>(left, 0)));
    }

private:
    std::chrono::steady_clock::time_point end_;
};

// Reads the connect request of a new connection into a new buffer (NUL-terminated).
int32_t readRequest(svcexec *st, slsqi *lsl, slsqi *sl, rscbufctl **request)
{
    slcommon *c = sl->common;
    rscbufctl *cur = c->recv.cur;
    const RequestDeadline deadline(sl->listentimeout);
    std::string lead;
    slpci pci{};
    Shape shape = Shape::Unknown;
    while ((shape = shapeOf(lead, &pci)) == Shape::Unknown) {
        if (deadline.fill(st, c) != 0)
            return indFailed(st, sl, st->asfcode);
        lead.push_back(*cur->p++);
        --cur->size;
    }
    if (shape == Shape::Malformed)
        return failed(st, sl, errnum::kUnexpectedReply);

    rscbufctl *req = nullptr;
    if (shape == Shape::Text) {
        // The whole request is the text up to its NUL.
        req = slBufAlloc(SL_MAXCONNECT - SL_HDRLEN);
        if (!req)
            return failed(st, sl, errnum::kNoMemory);
        std::memcpy(req->p, lead.data(), lead.size());
        req->size = static_cast<int32_t>(lead.size());
        while (req->size == 0 || req->p[req->size - 1] != '\0') {
            if (req->size >= req->lbuff - req->p_offset) {
                slBufFree(req);
                return failed(st, sl, errnum::kUnexpectedReply);
            }
            if (deadline.fill(st, c) != 0) {
                slBufFree(req);
                return indFailed(st, sl, st->asfcode);
            }
            req->p[req->size++] = *cur->p++;
            --cur->size;
        }
        std::memset(&pci, 0, sizeof pci);
        pci.kind = SL_KIND_CONNECT;
        pci.length = static_cast<uint32_t>(req->size + SL_HDRLEN);
    } else {
        if (pci.kind != SL_KIND_CONNECT || pci.length <= SL_HDRLEN || pci.length > SL_MAXCONNECT)
            return failed(st, sl, errnum::kUnexpectedReply);
        req = slBufAlloc(static_cast<int32_t>(pci.length) - SL_HDRLEN);
        if (!req)
            return failed(st, sl, errnum::kNoMemory);
        const int32_t need = static_cast<int32_t>(pci.length) - SL_HDRLEN;
        while (req->size < need) {
            if (deadline.fill(st, c) != 0) {
                slBufFree(req);
                return indFailed(st, sl, st->asfcode);
            }
            const int32_t take = std::min(cur->size, need - req->size);
            std::memcpy(req->p + req->size, cur->p, static_cast<size_t>(take));
            req->size += take;
            cur->p += take;
            cur->size -= take;
        }
    }
    req->p[req->size] = '\0';
    const uint32_t clientVersion = pci.mux & ~SL_MUXBIT;
    c->peerversion = clientVersion;
    c->version = std::min<uint32_t>(clientVersion, lsl->listenversion);
    sl->flags = (pci.mux & SL_MUXBIT) && sqlmux_listener_exists() ? SL_F_DATAHDR | SL_F_MUX : 0;
    *request = req;
    return 0;
}

// A new transport connection from the listener.
int32_t acceptConnection(svcexec *st, slsqi *lsl, slsqi *sl, alCS *newassoc, rscbufctl **request, tlconinfo **info)
{
    slcommon *c = init_common();
    if (!c)
        return failed(st, sl, errnum::kNoMemory);
    sl->common = c;
    sl->muxid = 0;
    c->assoc[0] = newassoc;
    c->refcount = 1;
    c->recv.owner = newassoc;
    tlconinfo *local = nullptr;
    tlconinfo **where = info ? info : &local;
    if (tlAccept(st, newassoc, where) != 0) {
        sl->state = SL_ST_FAILED;
        return -1;
    }
    if (acceptedHook)
        acceptedHook();
    if (*where && (*where)->addr)
        c->addr = *(*where)->addr;
    if (local) {
        meFree(slint::kMemClass, local->addr);
        meFree(slint::kMemClass, local->tty);
        meFree(slint::kMemClass, local);
    }
    sl->state = SL_ST_INDREADING;
    c->recv.cur = slint::peekReceiveBuffer(newassoc);
    if (!c->recv.cur)
        return failed(st, sl, errnum::kNoMessageBuffer);
    slint::AscidScope onNew(st, newassoc);
    return readRequest(st, lsl, sl, request);
}

// A multiplexed request queued for this "sqlmux" listener.
int32_t acceptMultiplexed(svcexec *st, slsqi *sl, alCS *self, alCS *newassoc, rscbufctl **request, tlconinfo **info)
{
    slmuxreq *node = nullptr;
    if (wait_for_mux_msg(self, &node) != 0)
        return failed(st, sl, errnum::kAssociationInternal);
    slcommon *c = node->common;
    const int32_t id = node->pci.mux & ~SL_MUXBIT;
    if (node->pci.kind != SL_KIND_MUXCONNECT || node->pci.length <= SL_HDRLEN || id <= 0 || id >= SL_MAXMUX ||
        c->assoc[id]) {
        free_mux_msg(node);
        return failed(st, sl, errnum::kUnexpectedReply);
    }
    rscbufctl *req = slBufAlloc(node->size);
    if (!req) {
        free_mux_msg(node);
        return failed(st, sl, errnum::kNoMemory);
    }
    std::memcpy(req->p, node->payload, static_cast<size_t>(node->size));
    req->size = node->size;
    req->p[req->size] = '\0';
    const int32_t rc = process_mux_msg(st, node, newassoc);
    free_mux_msg(node);
    if (rc != 0) {
        slBufFree(req);
        return failed(st, sl, errnum::kAssociationInternal);
    }
    sl->common = c;
    sl->state = SL_ST_INDREADING;
    sl->flags = SL_F_DATAHDR | SL_F_MUX;
    sl->muxid = id;
    c->assoc[id] = newassoc;
    if (slint::makeJoinSlots(newassoc, slint::connectionOwner(c)) != 0) {
        slBufFree(req);
        return failed(st, sl, errnum::kNoMemory);
    }
    if (info && !(*info = slint::copyConInfo(&c->addr))) {
        slBufFree(req);
        return failed(st, sl, errnum::kNoMemory);
    }
    *request = req;
    return 0;
}

}  // namespace

extern "C" void slSetAcceptedHook(sl_accepted_fn *hook)
{
    acceptedHook = hook;
}

// The same steps as readRequest, on bytes already at hand: the shape from the first bytes, then the end
// of the text at its NUL or the length the header states.
extern "C" int32_t slConnectRequestLength(const char *bytes, int32_t n)
{
    if (!bytes || n <= 0)
        return 0;
    std::string lead;
    slpci pci{};
    Shape shape = Shape::Unknown;
    while ((shape = shapeOf(lead, &pci)) == Shape::Unknown) {
        if (static_cast<int32_t>(lead.size()) >= n)
            return 0;
        lead.push_back(bytes[lead.size()]);
    }
    if (shape == Shape::Malformed)
        return -1;
    const auto used = static_cast<int32_t>(lead.size());
    if (shape == Shape::Text) {
        constexpr int32_t kTextRoom = SL_MAXCONNECT - SL_HDRLEN;
        for (int32_t size = used;; ++size) {
            if (bytes[size - 1] == '\0')
                return size;
            if (size >= kTextRoom)
                return -1;
            if (size >= n)
                return 0;
        }
    }
    if (pci.kind != SL_KIND_CONNECT || pci.length <= SL_HDRLEN || pci.length > SL_MAXCONNECT)
        return -1;
    const int32_t total = used + static_cast<int32_t>(pci.length) - SL_HDRLEN;
    return n >= total ? total : 0;
}

extern "C" {

int32_t slSQIlisten(svcexec *st, tlconarg *args, int32_t kind, int32_t version)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    alCS *self = slint::selfOf(st);
    std::memset(sl, 0, sizeof *sl);
    sl->listentimeout = listenTimeout();
    if (!slint::makeCondition(sl))
        return code(st, errnum::kNoMemory);
    slcommon *c = init_common();
    if (!c)
        return code(st, errnum::kNoMemory);
    sl->common = c;
    const int32_t listenKind = kind & ~kListenLocked;
    if (listenKind != kListenKindService && listenKind != kListenKindDynamic)
        return failed(st, sl, errnum::kNoServerList);
    sl->state = SL_ST_LISTENING;
    sl->listenversion = version < 0 ? 0 : static_cast<uint32_t>(version);
    c->version = sl->listenversion;
    sl->flags = SL_F_DATAHDR;
    if (!args || !isMuxAddress(args->addrtext)) {
        if (!args || tlListen(st, args, 0) != 0) {
            if (!args)
                st->asfcode = errnum::kBadAssociationRequest;
            sl->state = SL_ST_FAILED;
            return -1;
        }
        return 0;
    }
    sl->flags |= SL_F_MUX;
    if (!init_slglobal(st, self)) {
        sl->state = SL_ST_FAILED;
        return -1;
    }
    return 0;
}

int32_t slSQIind(svcexec *st, alCS *newassoc, rscbufctl **request, tlconinfo **info)
{
    slsqi *lsl = slPartOf(st);
    if (!lsl)
        return -1;
    alCS *self = slint::selfOf(st);
    slsqi *sl = slPartOfAssoc(newassoc);
    if (!sl)
        return code(st, errnum::kBadAssociation);
    if (!request)
        return code(st, errnum::kBadAssociationRequest);
    *request = nullptr;
    if (info)
        *info = nullptr;
    if (lsl->state != SL_ST_LISTENING)
        return code(st, errnum::kBadAssociationState);
    *sl = *lsl;
    sl->common = nullptr;
    sl->state = SL_ST_ACCEPTING;
    slint::clearBlocks(sl);
    if (!slint::makeCondition(sl))
        return failed(st, sl, errnum::kNoMemory);
    const int32_t rc = (lsl->flags & SL_F_MUX) ? acceptMultiplexed(st, sl, self, newassoc, request, info)
                                               : acceptConnection(st, lsl, sl, newassoc, request, info);
    if (rc != 0)
        return -1;
    sl->flags &= static_cast<uint8_t>(~SL_F_REQUESTER);
    sl->state = SL_ST_INDREAD;
    st->asfcode = 0;
    return 0;
}

int32_t slSQIrsp(svcexec *st, int32_t sessclass, int32_t reject, rscbufctl *response)
{
    slsqi *sl = slPartOf(st);
    if (!sl)
        return -1;
    if (sl->state != SL_ST_INDREAD)
        return code(st, errnum::kBadAssociationState);
    if (!response || response->size < 0 || (response->size > 0 && !response->p))
        return code(st, errnum::kBadAssociationRequest);
    alCS *self = slint::selfOf(st);
    slcommon *c = sl->common;
    rscbufctl *buf = slint::takeSlot(self, ASF_BUF_SEND);
    if (!buf)
        return failed(st, sl, errnum::kNoMessageBuffer);
    slint::emptyBuffer(buf);
    const bool multiplexed = sl->muxid > 0;
    if (c->version >= SL_VERSION_MIN) {
        slpci pci{};
        pci.length = static_cast<uint32_t>(response->size + SL_HDRLEN);
        pci.kind = multiplexed ? (reject ? SL_KIND_MUXREFUSE : SL_KIND_MUXACCEPT) : (reject ? SL_KIND_REJECT : SL_KIND_ACCEPT);
        pci.mux = static_cast<uint8_t>(multiplexed ? sl->muxid : c->version);
        pci.word = static_cast<uint32_t>(buf->lbuff);
        if (sl->flags & SL_F_DATAHDR)
            pci.mux |= SL_MUXBIT;
        else if (buf->p_offset >= SL_HDRLEN)
            buf->p_offset -= SL_HDRLEN;
        if (slSQIpci(1, buf, &pci) != 0) {
            slint::putSlot(self, ASF_BUF_SEND, buf);
            return failed(st, sl, errnum::kBadSessionHeader);
        }
    } else if (!reject && (sessclass == 1 || sessclass == 2)) {
        // A client without session headers finds an old server's accepting prefix in front.
        const int32_t n = sessclass == 1 ? 4 : 2;
        if (buf->p + n > buf->buff + buf->lbuff) {
            slint::putSlot(self, ASF_BUF_SEND, buf);
            return failed(st, sl, errnum::kBadSessionHeader);
        }
        std::memcpy(buf->p, kOldPrefix, static_cast<size_t>(n));
        buf->size = n;
    }
    sl->state = SL_ST_RSPSENDING;
    int32_t sent = 0;
    for (;;) {
        const int32_t room = buf->lbuff - static_cast<int32_t>(buf->p - buf->buff) - buf->size;
        const int32_t n = std::min(room, response->size - sent);
        if (n > 0) {
            std::memcpy(buf->p + buf->size, response->p + sent, static_cast<size_t>(n));
            buf->size += n;
            sent += n;
        }
        if (slint::sendBuffer(st, sl, self, buf) != 0) {
            if (!slint::takeSlot(self, ASF_BUF_SEND | ASF_BUF_PEEK))
                slint::putSlot(self, ASF_BUF_SEND, buf);
            sl->state = SL_ST_FAILED;
            return -1;
        }
        if (sent >= response->size)
            break;
        if (!(buf = slint::takeSlot(self, ASF_BUF_SEND)))
            return failed(st, sl, errnum::kNoMessageBuffer);
        slint::emptyBuffer(buf);
    }
    sl->state = reject ? SL_ST_REJECTED : SL_ST_DATA;
    if (reject && !multiplexed && c->recv.cur) {
        // The client gets a moment to read the rejection before the connection goes.
        if (c->recv.cur->size == 0) {
            slint::TimeoutScope wait(st, st->timeout >= 0 ? st->timeout : kRejectWaitMs);
            rscbufctl *named = c->recv.cur;
            tlRecv(st, &named);
        }
        sl->state = SL_ST_FAILED;
    }
    st->asfcode = 0;
    return 0;
}

}  // extern "C"
