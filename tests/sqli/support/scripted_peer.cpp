// The scripted peer: ASF_Call for the runtime's tests (the association layer is left out of their link).
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "oslib/ostcb.h"

namespace scripted {

namespace {

int g_association;  // its address is the association id of every session

}  // namespace

Wire &Wire::i16(int value)
{
    out_.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out_.push_back(static_cast<uint8_t>(value & 0xFF));
    return *this;
}

Wire &Wire::i32(int32_t value)
{
    auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out_.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
    return *this;
}

Wire &Wire::byte(int value)
{
    out_.push_back(static_cast<uint8_t>(value));
    return *this;
}

Wire &Wire::raw(const Bytes &bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

Wire &Wire::raw(const std::string &bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

Wire &Wire::pad()
{
    return byte(0);
}

Wire &Wire::padded(const std::string &bytes)
{
    raw(bytes);
    if (bytes.size() % 2 != 0)
        pad();
    return *this;
}

Wire &Wire::str(const std::string &bytes)
{
    i16(static_cast<int>(bytes.size()));
    return padded(bytes);
}

Wire &Wire::zeros(size_t n)
{
    out_.insert(out_.end(), n, 0);
    return *this;
}

std::string hex(const Bytes &bytes)
{
    std::string out;
    char piece[4];
    for (uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, "%02x ", b);
        out += piece;
    }
    return out;
}

void Peer::reset(int32_t send_buffer_size)
{
    send_size_ = send_buffer_size;
    recv_script_.clear();
    send_script_.clear();
    alloc_script_.clear();
    sends_.clear();
    receive_timeouts_.clear();
    checked_ = 0;
    calls_.assign(ASF_REQ_MAX + 1, 0);
    end_ = Failure{};
    end_.errstr = "scripted peer: no more replies";
    recv_storage_.clear();
    recv_buf_ = rscbufctl{};
}

Peer &Peer::expect(const Bytes &request)
{
    recv_script_.push_back(Event{Event::Request, request, {}, 0});
    return *this;
}

Peer &Peer::reply(const Bytes &buffer)
{
    recv_script_.push_back(Event{Event::Data, buffer, {}, 0});
    return *this;
}

Peer &Peer::receive_timeout()
{
    recv_script_.push_back(Event{Event::RecvTimeout, {}, {}, 0});
    return *this;
}

Peer &Peer::receive_failure(const Failure &failure)
{
    recv_script_.push_back(Event{Event::RecvFail, {}, failure, 0});
    return *this;
}

Peer &Peer::send_timeout(int32_t accepted)
{
    send_script_.push_back(Event{Event::SendTimeout, {}, {}, accepted});
    return *this;
}

Peer &Peer::send_failure(const Failure &failure)
{
    send_script_.push_back(Event{Event::SendFail, {}, failure, 0});
    return *this;
}

Peer &Peer::sendballoc_failure(const Failure &failure)
{
    alloc_script_.push_back(Event{Event::AllocFail, {}, failure, 0});
    return *this;
}

Bytes Peer::sent() const
{
    Bytes all;
    for (const Bytes &b : sends_)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

int Peer::calls(int32_t type) const
{
    return type >= 0 && type <= ASF_REQ_MAX ? calls_[static_cast<size_t>(type)] : 0;
}

bool Peer::done() const
{
    return recv_script_.empty();
}

int32_t Peer::fail(svcexec *status, const Failure &failure)
{
    status->asfcode = failure.asfcode;
    status->oserr = failure.oserr;
    std::snprintf(status->errstr, sizeof status->errstr, "%s", failure.errstr.c_str());
    return -1;
}

void Peer::check_request()
{
    if (recv_script_.empty() || recv_script_.front().kind != Event::Request)
        return;
    Bytes all = sent();
    Bytes request(all.begin() + static_cast<std::ptrdiff_t>(checked_), all.end());
    EXPECT_EQ(hex(request), hex(recv_script_.front().bytes)) << "request bytes differ from the script";
    checked_ = all.size();
    recv_script_.pop_front();
}

int32_t Peer::sendballoc(svcexec *status, svcreq *request)
{
    if (!alloc_script_.empty()) {
        Failure failure = alloc_script_.front().failure;
        alloc_script_.pop_front();
        return fail(status, failure);
    }
    if (!send_storage_ || send_buf_.lbuff != send_size_) {
        send_storage_ = std::make_unique<char[]>(static_cast<size_t>(send_size_ > 0 ? send_size_ : 1));
        send_buf_.buff = send_storage_.get();
        send_buf_.lbuff = send_size_;
    }
    send_buf_.p = send_buf_.buff;
    send_buf_.size = send_size_;
    send_buf_.type = ASF_BUF_WHOLE;
    request->u.sendbuf = &send_buf_;
    return 0;
}

int32_t Peer::send(svcexec *status, svcreq *request)
{
    rscbufctl *buf = request->u.xfer.buf;
    EXPECT_EQ(buf, &send_buf_) << "a send names a buffer that is not the registered send buffer";
    EXPECT_EQ(request->u.xfer.count, -1);
    if (buf != &send_buf_)
        return fail(status, Failure{-25563, 0, "not the send buffer"});
    EXPECT_GE(buf->size, 0);
    EXPECT_LE(buf->p + buf->size, send_buf_.buff + send_buf_.lbuff) << "send past the buffer's end";
    if (!send_script_.empty()) {
        Event event = send_script_.front();
        send_script_.pop_front();
        if (event.kind == Event::SendFail)
            return fail(status, event.failure);
        int32_t accepted = std::min(event.accepted, buf->size);
        if (accepted > 0) {
            sends_.emplace_back(buf->p, buf->p + accepted);
            buf->p += accepted;
            buf->size -= accepted;
        }
        return fail(status, Failure{ASF_AGAIN, 0, ""});
    }
    if (buf->size > 0)
        sends_.emplace_back(buf->p, buf->p + buf->size);
    buf->p = buf->buff;
    buf->size = buf->lbuff;
    return 0;
}

int32_t Peer::receive(svcexec *status, svcreq *request)
{
    EXPECT_EQ(request->u.xfer.count, -1);
    receive_timeouts_.push_back(status->timeout);
    check_request();
    if (recv_script_.empty() || recv_script_.front().kind == Event::Request)
        return fail(status, end_);
    Event event = recv_script_.front();
    recv_script_.pop_front();
    switch (event.kind) {
    case Event::RecvTimeout:
        return fail(status, Failure{ASF_AGAIN, 0, ""});
    case Event::RecvFail:
        return fail(status, event.failure);
    default:
        break;
    }
    // Each reply buffer is a heap block of exactly its size, so a read past it is caught.
    size_t n = event.bytes.size();
    auto storage = std::make_unique<uint8_t[]>(n > 0 ? n : 1);
    std::memcpy(storage.get(), event.bytes.data(), n);
    recv_buf_.buff = reinterpret_cast<char *>(storage.get());
    recv_buf_.p = recv_buf_.buff;
    recv_buf_.size = static_cast<int32_t>(n);
    recv_buf_.lbuff = static_cast<int32_t>(n);
    recv_buf_.type = ASF_BUF_WHOLE;
    recv_storage_.push_back(std::move(storage));
    request->u.xfer.buf = &recv_buf_;
    return 0;
}

int32_t Peer::call(svcexec *status, svcreq *request)
{
    if (status == nullptr || request == nullptr)
        return -1;
    status->asfcode = ASF_INPROGRESS;
    status->errstr[0] = '\0';
    int32_t type = request->svctype;
    if (type >= 0 && type <= ASF_REQ_MAX)
        ++calls_[static_cast<size_t>(type)];
    int32_t result = 0;
    switch (type) {
    case ASF_REQ_SENDBALLOC:
        result = sendballoc(status, request);
        break;
    case ASF_REQ_SEND:
        result = send(status, request);
        break;
    case ASF_REQ_RECEIVE:
        result = receive(status, request);
        break;
    case ASF_REQ_RECVBFREE:
        break;
    default:
        return fail(status, Failure{ASF_E_NOTSUPPORTED, 0, "not scripted"});
    }
    if (result == 0) {
        status->asfcode = ASF_DONE;
        status->oserr = 0;
    }
    return result;
}

Peer &peer()
{
    static Peer instance;
    return instance;
}

Session::Session(int32_t send_buffer_size)
{
    peer().reset(send_buffer_size);
    block_ = CheckGlobInit();
    EXPECT_NE(block_, nullptr);
    conn_.pipe = &pipe_;
    conn_.break_timeout = -1;
    conn_.reparse = 1;
    conn_.tx_event[0] = -1;
    pipe_.owner = &conn_;
    pipe_.os_block = CheckOsInit();
    pipe_.request_under_way = &block_->request_under_way;
    pipe_.status.ascid = &g_association;
    block_->current_conn = &conn_;
    block_->request_under_way = 0;
    EXPECT_EQ(initpipevbles(&pipe_), 0);
    clear();
}

Session::~Session()
{
    if (block_ != nullptr) {
        block_->current_conn = nullptr;
        block_->request_under_way = 0;
    }
}

int32_t Session::clear()
{
    return _sqclrca(block_);
}

}  // namespace scripted

extern "C" int32_t ASF_Call(svcexec *status, svcreq *request)
{
    return scripted::peer().call(status, request);
}
