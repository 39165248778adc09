// asfcss_io.cpp - the module I/O that the communication support services call: sending a module's
// message over the session layer (continued after a partial send), receiving the next one, and taking
// back a received buffer.
//
// The session layer delivers the data of a connection in pieces that need not match the messages that
// were sent, while modules transform whole messages. Each module message therefore travels with a
// four-byte big-endian length in front of it, and the receiving side collects pieces until a whole
// message is there.

#include <cstring>

#include "asf/asfcss/asfcss_internal.h"
#include "asf/pfslsqi/session.h"
#include "errnums.h"

namespace asfcss {
namespace {

constexpr size_t kFrameHeader = 4;
constexpr size_t kSessionHeaderRoom = 6;
constexpr int32_t kModuleBufferType = -2;
// The most that one module message may announce; more is a broken stream, not a message.
constexpr uint32_t kFrameMax = 64u * 1024u * 1024u;

enum SendState { kInitial = 0, kSendFailed = 1, kSent = 2, kPartlySent = 3 };

uint32_t load32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
           static_cast<uint32_t>(u[2]) << 8 | u[3];
}

void frame(Io &io, const csm_buffer *buffer)
{
    const size_t size = kSessionHeaderRoom + kFrameHeader + buffer->size;
    io.sendStorage.assign(size, '\0');
    char *p = io.sendStorage.data() + kSessionHeaderRoom;
    const uint32_t n = buffer->size;
    p[0] = static_cast<char>(n >> 24);
    p[1] = static_cast<char>(n >> 16);
    p[2] = static_cast<char>(n >> 8);
    p[3] = static_cast<char>(n);
    if (n != 0)
        std::memcpy(p + kFrameHeader, buffer->data, n);
    io.scratch = rscbufctl{};
    io.scratch.buff = io.sendStorage.data();
    io.scratch.lbuff = static_cast<int32_t>(size);
    io.scratch.p_offset = static_cast<int32_t>(kSessionHeaderRoom);
    io.scratch.p = p;
    io.scratch.size = static_cast<int32_t>(kFrameHeader + n);
    io.scratch.type = kModuleBufferType;
}

}  // namespace

int asf_css_send(void *user, csm_buffer *buffer)
{
    auto *io = static_cast<Io *>(user);
    if (io == nullptr || buffer == nullptr || io->status == nullptr)
        return -1;
    if (buffer->size == 0)
        return 0;
    // A send after a partial one goes on with the framed message the session layer already holds; the
    // module must pass the buffer whose rest that is.
    if (io->sendState == kPartlySent) {
        if (buffer != io->sending) {
            io->status->asfcode = errnum::kCsmOtherBuffer;
            io->status->oserr = 0;
            return -1;
        }
    } else {
        frame(*io, buffer);
    }
    if (slSQIsend(io->status, &io->scratch) == 0) {
        io->sendState = kSent;
        io->sending = nullptr;
        return static_cast<int>(buffer->size);
    }
    if (io->status->asfcode == ASF_AGAIN) {
        io->sendState = kPartlySent;
        io->sending = buffer;
        // The bytes of the module's message that went out; the frame's length does not count.
        const char *payload = io->sendStorage.data() + kSessionHeaderRoom + kFrameHeader;
        return io->scratch.p > payload ? static_cast<int>(io->scratch.p - payload) : 0;
    }
    io->sendState = kSendFailed;
    io->sending = nullptr;
    return -1;
}

bool partlySent(const Io &io)
{
    return io.sendState == kPartlySent;
}

bool exchangeInterrupted(const Io &io, const css_status &st)
{
    return (st.code == CSS_E_SEND && partlySent(io)) || (st.code == CSS_E_RECV && io.recvTimedOut);
}

int asf_css_recv(void *user, csm_buffer **out)
{
    auto *io = static_cast<Io *>(user);
    if (io == nullptr || out == nullptr || io->status == nullptr)
        return -1;
    io->recvTimedOut = false;
    for (;;) {
        if (io->inbox.size() >= kFrameHeader) {
            const uint32_t n = load32(io->inbox.data());
            if (n > kFrameMax)
                return -1;
            if (io->inbox.size() >= kFrameHeader + n) {
                Received &r = io->received.emplace_back();
                r.bytes.assign(io->inbox.begin() + kFrameHeader, io->inbox.begin() + kFrameHeader + n);
                io->inbox.erase(0, kFrameHeader + n);
                r.buffer.data = r.bytes.data();
                r.buffer.size = n;
                *out = &r.buffer;
                return 0;
            }
        }
        rscbufctl *piece = nullptr;
        if (slSQIrecv(io->status, &piece) != 0 || piece == nullptr) {
            io->recvTimedOut = io->status->asfcode == ASF_AGAIN;
            return -1;
        }
        if (piece->size > 0 && piece->p != nullptr)
            io->inbox.append(piece->p, static_cast<size_t>(piece->size));
    }
}

int asf_css_done(void *user, csm_buffer *buffer)
{
    auto *io = static_cast<Io *>(user);
    if (io == nullptr || buffer == nullptr)
        return -1;
    buffer->size = 0;
    io->received.remove_if([buffer](const Received &r) { return &r.buffer == buffer; });
    return 1;
}

}  // namespace asfcss

extern "C" int32_t asf_css_recv_unprocessed(svcexec *status, rscbufctl **out)
{
    using namespace asfcss;
    if (status == nullptr)
        return -1;
    if (out == nullptr)
        return fail(status, ASF_E_NULLARG);
    *out = nullptr;
    SupportContext *ctx = contextOf(status);
    if (ctx == nullptr || ctx->io.inbox.empty())
        return slSQIrecv(status, out);
    // The bytes stay readable until the next call, as a session piece would.
    Io &io = ctx->io;
    io.unprocessed.swap(io.inbox);
    io.inbox.clear();
    io.unprocessedView = rscbufctl{};
    io.unprocessedView.p = io.unprocessedView.buff = io.unprocessed.data();
    io.unprocessedView.size = io.unprocessedView.lbuff = static_cast<int32_t>(io.unprocessed.size());
    io.unprocessedView.type = ASF_BUF_WHOLE;
    *out = &io.unprocessedView;
    status->asfcode = 0;
    return 0;
}
