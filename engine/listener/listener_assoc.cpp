/*
 * The engine's association-layer calls and the serving of one association (see listener_assoc.h).
 */
#include "engine/listener/listener_assoc.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "asf/net/tcpdriver.h"
#include "asf/pfslsqi/connreq.h"
#include "engine/listener/listener_interrupt.h"
#include "engine/server/server_files.h"
#include "errnums.h"

namespace tsn::engine::assoc {
namespace {

constexpr int32_t kWholeMessage = -1;
constexpr int32_t kMinPresentationLevel = 61;
constexpr int32_t kProtocolLevel = 316;
constexpr int16_t kStatusForm = 2;
// How long a request may stay incomplete before the engine gives up on it, and how long the engine
// waits for a client to go after the session has ended.
constexpr int32_t kPartialRequestMs = 30000;
constexpr int32_t kAfterEndMs = 5000;

constexpr uint32_t kAuthDeferred = 0x1000000;
// An attribute code that none of the layers above the transport answers: the driver gives its read
// and write descriptors.
constexpr int32_t kAttrDescriptors = 6;
// Whether accepted associations are verified (the listener runs communication support modules).
bool g_verify = false;

char g_program[] = "vadidez";
char g_version[] = "9.280";
char g_family[] = "sqli";

svcreq makeRequest(int32_t type)
{
    svcreq request;
    std::memset(&request, 0, sizeof request);
    ASF_Init(type, &request);
    return request;
}

std::string text(const char *s)
{
    return s != nullptr ? s : "";
}

ConnectRequest requestOf(const asfIndReq &ind)
{
    ConnectRequest request;
    if (ind.bparms != nullptr) {
        request.program = std::string(ind.bparms->progname, strnlen(ind.bparms->progname, sizeof ind.bparms->progname));
        request.user = text(ind.bparms->auth.user);
    }
    if (ind.conkind != nullptr && ind.conkind->form == 1 && ind.conkind->rec != nullptr) {
        const auto *record = static_cast<const asfReqRec *>(ind.conkind->rec);
        request.kind = record->kind;
        request.flags = record->flags;
        request.server = text(record->server);
        request.database = text(record->database);
        request.second = text(record->text2);
        request.log = text(record->logtext);
    }
    if (ind.env != nullptr && ind.env->names != nullptr && ind.env->values != nullptr)
        for (int32_t i = 0; i < ind.env->count; ++i)
            request.environment.emplace_back(text(ind.env->names[i]), text(ind.env->values[i]));
    return request;
}

// The association as the channel of a session's file transfers: the client answers each request at once,
// and is given as long for it as for the rest of a request.
class AssociationChannel final : public ClientChannel {
public:
    explicit AssociationChannel(Handle &accepted) : accepted_(accepted) {}

    bool send(std::string_view bytes) override { return assoc::send(accepted_, bytes); }
    bool receive(std::string &bytes) override
    {
        std::string more;
        if (assoc::receive(accepted_, kPartialRequestMs, more) != 0)
            return false;
        bytes += more;
        return true;
    }

private:
    Handle &accepted_;
};

} // namespace

Handle::Handle()
{
    st.flags = 1;
    st.timeout = -1;
}

int32_t initLayer()
{
    svcexec st{};
    st.flags = 1;
    st.timeout = -1;
    static asfProtoEnt allProtocols{{}, -1, {}, -1};
    svcreq init = makeRequest(ASF_REQ_INIT);
    init.u.init.initflags = ASF_INIT_FIRST;
    init.u.init.nproto = 1;
    init.u.init.prototab = &allProtocols;
    ASF_Call(&st, &init);
    return st.asfcode;
}

int32_t listen(Handle &listener, const std::string &spec, int &port, const std::string &csm)
{
    std::string specText = spec;
    svcreq request = makeRequest(ASF_REQ_LISTEN);
    asfListenReq &lreq = request.u.listen;
    lreq.kind = 0;
    lreq.statusbyte = listener.ctx;
    // Authentication kind 0: the engine checks no password; it runs every session as its own user. With
    // modules the kind is decided at verification, which runs their handshake.
    lreq.authkind = 0;
    g_verify = !csm.empty();
    if (g_verify) {
        specText += "|csm=(" + csm + ")";
        lreq.authkind = kAuthDeferred;
    }
    lreq.spec.kind = 1;
    lreq.spec.text = specText.data();
    lreq.specsize = static_cast<int32_t>(specText.size() + 1);
    lreq.minlevel = kMinPresentationLevel;
    ASF_Call(&listener.st, &request);
    listener.st.ascid = lreq.lsnid;
    port = lreq.port;
    return listener.st.asfcode;
}

int32_t accept(Handle &listener, Handle &accepted, ConnectRequest &request)
{
    svcreq call = makeRequest(ASF_REQ_INDICATION);
    asfIndReq &ind = call.u.ind;
    ind.ctx = accepted.ctx;
    listener.st.timeout = -1;
    ASF_Call(&listener.st, &call);
    accepted.st.ascid = ind.newascid;
    if (listener.st.asfcode == 0 && ind.newascid != nullptr)
        request = requestOf(ind);
    if (g_verify && listener.st.asfcode == 0 && ind.newascid != nullptr) {
        asfBParms own{};
        own.preslevel = -1;
        own.lastword = -1;
        svcreq verify = makeRequest(ASF_REQ_VERIFY);
        verify.u.conn.bparms = &own;
        ASF_Call(&accepted.st, &verify);
        return accepted.st.asfcode;
    }
    return ind.newascid == nullptr && listener.st.asfcode == 0 ? ASF_E_NOASSOC : listener.st.asfcode;
}

int32_t respond(Handle &accepted, const Status &verdict, uint16_t warnings)
{
    asfBParms bparms{};
    std::memcpy(bparms.progname, g_program, sizeof g_program);
    bparms.version = g_version;
    bparms.family = g_family;
    bparms.protolevel = kProtocolLevel;
    bparms.preslevel = -1;
    bparms.lastword = -1;
    std::string message = verdict.param;
    asfRespItem item{0, static_cast<int32_t>(message.size() + 1), message.data()};
    asfRespRec record{};
    record.form = kStatusForm;
    record.u.status.errcode = verdict.code;
    record.u.status.errcode2 = verdict.isam;
    record.u.status.word3 = warnings;
    if (!verdict.ok() && !message.empty()) {
        record.u.status.nitems = 1;
        record.u.status.items = &item;
    }
    asfConKind kind{kStatusForm, &record};

    svcreq request = makeRequest(ASF_REQ_RESPONSE);
    asfRespReq &resp = request.u.resp;
    resp.kind = verdict.ok() ? 0 : ASF_REFUSED;
    resp.level = -1;
    resp.lastword = -1;
    resp.bparms = &bparms;
    resp.conkind = &kind;
    ASF_Call(&accepted.st, &request);
    return accepted.st.asfcode;
}

// Holds a reply's pieces back in the kernel while they are handed over, so that the client's receive
// wakes once for the reply rather than once per piece; the bytes are the same.
class MoreFollows {
public:
    MoreFollows() = default;
    ~MoreFollows() { tcpMoreFollows(0); }
    MoreFollows(const MoreFollows &) = delete;
    MoreFollows &operator=(const MoreFollows &) = delete;
    void set(bool more) { tcpMoreFollows(more ? 1 : 0); }
};

bool send(Handle &accepted, std::string_view bytes)
{
    MoreFollows more;
    while (!bytes.empty()) {
        svcreq alloc = makeRequest(ASF_REQ_SENDBALLOC);
        if (ASF_Call(&accepted.st, &alloc) != 0 || alloc.u.sendbuf == nullptr || alloc.u.sendbuf->size <= 0)
            return false;
        rscbufctl *buf = alloc.u.sendbuf;
        const size_t piece = std::min(bytes.size(), static_cast<size_t>(buf->size));
        more.set(piece < bytes.size());
        std::memcpy(buf->p, bytes.data(), piece);
        buf->size = static_cast<int32_t>(piece);
        svcreq call = makeRequest(ASF_REQ_SEND);
        call.u.xfer.count = kWholeMessage;
        call.u.xfer.buf = buf;
        accepted.st.timeout = -1;
        if (ASF_Call(&accepted.st, &call) != 0)
            return false;
        bytes.remove_prefix(piece);
    }
    return true;
}

int32_t receive(Handle &accepted, int32_t timeout, std::string &bytes)
{
    bytes.clear();
    svcreq call = makeRequest(ASF_REQ_RECEIVE);
    call.u.xfer.count = kWholeMessage;
    accepted.st.timeout = timeout;
    ASF_Call(&accepted.st, &call);
    accepted.st.timeout = -1;
    if (accepted.st.asfcode != 0)
        return accepted.st.asfcode;
    const rscbufctl *buf = call.u.xfer.buf;
    if (buf == nullptr || buf->p == nullptr || buf->size < 0)
        return ASF_E_NOASSOC;
    bytes.assign(buf->p, static_cast<size_t>(buf->size));
    return 0;
}

int readDescriptor(Handle &accepted)
{
    int32_t descriptors[2] = {-1, -1};
    svcreq request = makeRequest(ASF_REQ_ATTRIBUTE);
    request.u.attr.code = kAttrDescriptors;
    request.u.attr.value = descriptors;
    if (ASF_Call(&accepted.st, &request) != 0)
        return -1;
    return descriptors[0];
}

bool clientGone(Handle &accepted)
{
    const int fd = readDescriptor(accepted);
    pollfd look{fd, POLLIN | POLLRDHUP, 0};
    if (fd < 0 || poll(&look, 1, 0) != 1 || (look.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
        return false;
    // The end has come; gone when nothing is left before it (a reset reads as an error).
    char byte = 0;
    ssize_t n;
    do
        n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTSOCK);
}

void release(Handle &accepted)
{
    if (accepted.id() == nullptr)
        return;
    svcreq request = makeRequest(ASF_REQ_RELEASE);
    if (ASF_Call(&accepted.st, &request) != 0 && accepted.id() != nullptr)
        abort(accepted);
}

void abort(Handle &accepted)
{
    if (accepted.id() == nullptr)
        return;
    svcreq request = makeRequest(ASF_REQ_ABORT);
    request.u.abortflags = ASF_ABORT_HARD;
    ASF_Call(&accepted.st, &request);
}

void serve(const EngineSettings &settings, Handle &accepted, ConnectRequest request)
{
    ServerSession session(settings, std::move(request));
    AssociationChannel channel(accepted);
    session.setChannel(&channel);
    TransportInterrupts interrupts(accepted);
    session.setInterruptSource(&interrupts);
    const Status verdict = session.start();
    if (respond(accepted, verdict, session.connectWarnings()) != 0 || !verdict.ok()) {
        abort(accepted);
        return;
    }
    for (;;) {
        const int32_t timeout = session.ended() ? kAfterEndMs : session.partial() ? kPartialRequestMs : -1;
        std::string bytes;
        const int32_t code = receive(accepted, timeout, bytes);
        if (code == ASF_AGAIN && !session.ended() && session.partial()) {
            // The client stopped in the middle of a request: the stream cannot be trusted any more.
            std::string out;
            session.abandon(Status::error(errnum::kUnexpectedReply, "incomplete request"), out);
            send(accepted, out);
            break;
        }
        if (code != 0 || session.ended())
            break; // the client went, or it has nothing more to say after the end
        std::string out;
        if (!session.partial())
            interrupts.newRequest();
        const bool open = session.receive(bytes, out);
        if (!out.empty() && !send(accepted, out))
            break;
        if (!open && session.malformed())
            break;
    }
    release(accepted);
}

} // namespace tsn::engine::assoc
