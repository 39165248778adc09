// The scripted peer: ASF_Call for the runtime's tests (the association layer is left out of their link).
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asf/al/exchange.h"
#include "envtable.h"
#include "oslib/control/ostcb.h"

namespace scripted {

namespace {

// Stands in for the association layer: requests made through ASF_Call are answered from scripts
// held by one process-wide Peer. Tests build bytes with Wire and queue expected requests, replies
// and failures; Peer::call then hands each service request to the handler for its type. Sent bytes
// accumulate until a receive, which first compares them with the expected request and then serves
// the next reply. A Session resets the peer and links a connection, its pipe and the global block
// to it, so sessions cannot overlap without disturbing each other's script.
int g_association;  // its address is the association id of every session

}  // namespace

// Writes the high byte first and drops anything above 16 bits, so negative codes come out in two's
// complement: -206 becomes FF 32.
Wire &Wire::i16(int value)
{
    out_.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out_.push_back(static_cast<uint8_t>(value & 0xFF));
    return *this;
}

Wire &Wire::i32(int32_t value)
{
    // The shifts work on an unsigned copy, so a negative value yields its two's complement bytes,
    // high byte first.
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

// Pads to an even length with one zero byte: three bytes take four on the wire, and an empty
// string takes none.
Wire &Wire::padded(const std::string &bytes)
{
    raw(bytes);
    if (bytes.size() % 2 != 0)
        pad();
    return *this;
}

// The length word counts the text without its pad byte, so "t" becomes 00 01 74 00 and an empty
// string is just 00 00.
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
    // Exactly enough for two hex digits, a space and the terminating null.
    char piece[4];
    for (uint8_t b : bytes) {
        std::snprintf(piece, sizeof piece, "%02x ", b);
        out += piece;
    }
    return out;
}

// The peer outlives each test, so every script and record must be cleared here or it would leak
// into the next session. The send storage may stay, because sendballoc replaces it when the size
// differs.
void Peer::reset(int32_t send_buffer_size)
{
    send_size_ = send_buffer_size;
    recv_script_.clear();
    send_script_.clear();
    alloc_script_.clear();
    sends_.clear();
    receive_timeouts_.clear();
    checked_ = 0;
    // The counters are indexed by request type, and the extra slot makes ASF_REQ_MAX itself a
    // valid index.
    calls_.assign(ASF_REQ_MAX + 1, 0);
    // This is what a receive gets once the script holds no further reply for it.
    end_ = Failure{};
    end_.errstr = "scripted peer: no more replies";
    recv_storage_.clear();
    recv_buf_ = rscbufctl{};
    connect_script_.clear();
    static const ConnectAnswer kFreshAnswer; // copied, not a temporary, which g++ 12 misreads as uninitialized
    default_connect_ = kFreshAnswer;
    connects_.clear();
    associations_.clear();
    candidates_.clear();
    // An asfcode of 0 means that directory requests succeed.
    directory_failure_ = Failure{0, 0, ""};
    release_failures_.clear();
    abort_failures_.clear();
    association_events_.clear();
    sigswitches_.clear();
}

// Returns the first entry of that name. The marker text keeps a variable that was not sent
// distinct from one sent with an empty value.
std::string ConnectRequest::env_value(const std::string &name) const
{
    for (const auto &entry : env) {
        if (entry.first == name)
            return entry.second;
    }
    return "<unset>";
}

// Each connect consumes one queued answer in order; once the queue is empty, the default answer
// applies.
Peer &Peer::on_connect(const ConnectAnswer &answer)
{
    connect_script_.push_back(answer);
    return *this;
}

Peer &Peer::release_failure(const Failure &failure)
{
    release_failures_.push_back(failure);
    return *this;
}

Peer &Peer::abort_failure(const Failure &failure)
{
    abort_failures_.push_back(failure);
    return *this;
}

// Associations are numbered from 1 in the order they were made, and a number out of range is
// ignored. The loss is signalled through the status byte the connect request supplied, so that
// memory must still be alive.
void Peer::lose_association(int32_t n)
{
    if (n < 1 || static_cast<size_t>(n) > associations_.size())
        return;
    Association &association = associations_[static_cast<size_t>(n - 1)];
    if (association.statusbyte != nullptr)
        association.statusbyte[0] = 1;
}

// Identifies an association by address: 0 for the id shared by all sessions, 1 and up for those
// made by connect, -1 for an unknown one. The addresses of the stored elements must therefore stay
// fixed while their ids are in use.
int32_t Peer::association_number(const void *ascid) const
{
    if (ascid == &g_association)
        return 0;
    for (size_t i = 0; i < associations_.size(); ++i) {
        if (ascid == &associations_[i])
            return static_cast<int32_t>(i + 1);
    }
    return -1;
}

namespace {

std::string text_of(const char *text)
{
    return text != nullptr ? text : "";
}

}  // namespace

// Records what was asked, picks an answer, then takes one of three ways out: plain failure with no
// association, refusal with one, or success.
int32_t Peer::connect(svcexec *status, svcreq *request)
{
    asfConParms &parms = request->u.conn;
    ConnectRequest seen;
    seen.spec_kind = parms.spec.kind;
    // Kept as a separate flag because text_of turns a null pointer into an empty string.
    seen.has_spec_text = parms.spec.text != nullptr;
    seen.spec_text = text_of(parms.spec.text);
    seen.retries = parms.retries;
    seen.timeout = status->timeout;
    seen.has_statusbyte = parms.statusbyte != nullptr;
    if (const asfBParms *service = parms.bparms; service != nullptr) {
        // The name sits in a fixed array that may be full without a terminating null, so the read
        // is bounded by the array's size.
        seen.program.assign(service->progname, strnlen(service->progname, sizeof service->progname));
        seen.version = text_of(service->version);
        seen.family = text_of(service->family);
        seen.protocol_level = service->protolevel;
        seen.auth_kind = service->auth.kind;
        seen.user = text_of(service->auth.user);
        seen.password = text_of(service->auth.password);
    }
    if (const evlist *env = parms.evl; env != nullptr) {
        for (int32_t i = 0; i < env->count; ++i) {
            if (env->names[i] != nullptr && env->values[i] != nullptr)
                seen.env.emplace_back(env->names[i], env->values[i]);
        }
    }
    // The record is read as an asfReqRec only when the form is 1; otherwise the kind, server and
    // database fields of the entry keep their defaults.
    if (parms.conkind != nullptr && parms.conkind->form == 1 && parms.conkind->rec != nullptr) {
        const auto *record = static_cast<const asfReqRec *>(parms.conkind->rec);
        seen.kind = record->kind;
        seen.flags = record->flags;
        seen.server = text_of(record->server);
        seen.database = text_of(record->database);
    }
    // Stored before an answer is chosen, so failed and refused connects are listed too.
    connects_.push_back(seen);

    ConnectAnswer answer = default_connect_;
    if (!connect_script_.empty()) {
        answer = connect_script_.front();
        connect_script_.pop_front();
    }
    if (answer.fails)
        return fail(status, answer.failure);
    // Only answers past the plain failure create an association, so a failed connect uses up no
    // number while a refused one does.
    Association &association = associations_.emplace_back();
    association.answer = answer;
    association.service.protolevel = answer.protocol_level;
    asfRespRec &response = association.response;
    response.form = 2;
    response.u.status.errcode = answer.error;
    response.u.status.errcode2 = answer.error2;
    response.u.status.word3 = answer.warnings;
    if (!answer.item_text.empty()) {
        // The bytes are copied into the association before the item points at them, so the
        // response stays readable after the local answer is gone. The server and address texts
        // below are held the same way.
        association.item_bytes = answer.item_text;
        association.item.code = answer.item_code;
        association.item.len = static_cast<int32_t>(association.item_bytes.size());
        association.item.bytes = association.item_bytes.data();
        response.u.status.nitems = 1;
        response.u.status.items = &association.item;
    }
    association.kind.form = 2;
    association.kind.rec = &response;
    association.server_text = answer.server;
    association.address_text = answer.address;
    association.entry.server = association.server_text.data();
    association.entry.address = association.address_text.data();
    association.entry.addrkind = answer.address_kind;
    std::snprintf(association.entry.prefix, sizeof association.entry.prefix, "%s", answer.prefix.c_str());
    association.entry_slot = &association.entry;
    association.statusbyte = parms.statusbyte;
    // Zero marks the association as alive; lose_association later sets the same byte to 1.
    if (association.statusbyte != nullptr)
        association.statusbyte[0] = 0;
    parms.srvbparms = &association.service;
    parms.srvconkind = &association.kind;
    parms.ascid = &association;
    status->ascid = &association;
    // A refusal returns -1 with the response and the association id already filled in, so the
    // caller can still read the error details.
    if (answer.refused) {
        status->asfcode = ASF_REFUSED;
        status->oserr = answer.error;
        return -1;
    }
    return 0;
}

int32_t Peer::directory(svcexec *status, svcreq *request)
{
    // Unlike the queued failures, this one is not consumed: directory requests keep failing until
    // it is changed.
    if (directory_failure_.asfcode != 0)
        return fail(status, directory_failure_);
    // Zeroed memory leaves the fields not set here null, so ASF_FreeNSReg can free every field of
    // an entry. The strings come from strdup to match that free, and the list passes to the
    // caller.
    auto *list = static_cast<NSReg *>(std::calloc(1, sizeof(NSReg)));
    size_t count = std::min<size_t>(candidates_.size(), NSREG_MAX);
    for (size_t i = 0; i < count; ++i) {
        list->entry[i].server = strdup(candidates_[i].first.c_str());
        list->entry[i].database = strdup(candidates_[i].second.c_str());
        list->entry[i].addrkind = 1;
    }
    list->count = static_cast<int32_t>(count);
    request->u.dir.reg = list;
    return 0;
}

// Only code 7 is answered, with the address of the slot that points to the association's entry, so
// the caller has two pointers to follow.
int32_t Peer::attribute(svcexec *status, svcreq *request)
{
    if (request->u.attr.code != 7)
        return fail(status, Failure{ASF_E_NOTSUPPORTED, 0, "not scripted"});
    int32_t n = association_number(status->ascid);
    // Rejects 0 as well as -1: the id shared by sessions has no stored association, and n - 1
    // would not be a valid index.
    if (n <= 0)
        return fail(status, Failure{ASF_E_NOASSOC, 0, "no such association"});
    request->u.attr.value = &associations_[static_cast<size_t>(n - 1)].entry_slot;
    return 0;
}

int32_t Peer::association_event(svcexec *status, svcreq *request)
{
    AssociationEvent event;
    event.type = request->svctype;
    event.association = association_number(status->ascid);
    // The flags are read only for an abort, since they share a union with the data of other
    // requests.
    if (event.type == ASF_REQ_ABORT)
        event.flags = request->u.abortflags;
    association_events_.push_back(event);
    // A resync has no failure queue, so it always succeeds. Each release or abort uses up one
    // entry of its own queue, after the event has been recorded.
    std::deque<Failure> *failures = event.type == ASF_REQ_RELEASE ? &release_failures_
                                    : event.type == ASF_REQ_ABORT ? &abort_failures_
                                                                  : nullptr;
    if (failures != nullptr && !failures->empty()) {
        Failure failure = failures->front();
        failures->pop_front();
        return fail(status, failure);
    }
    return 0;
}

// Requests and replies share one queue, so the script also fixes their order: an expected request
// must be queued before the reply it leads to.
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

// Send outcomes have their own queue, one entry per send call, independent of the order of
// requests and replies. The count is how many bytes get through before the timeout.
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

// Joins the sends into one stream, so a request split over several buffers compares the same as
// one sent whole.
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

// Looks only at the queue of requests and replies; leftover send, buffer or connect entries do not
// count.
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

// Compares only the bytes sent since the last check: with 12 already checked and 20 sent, bytes 12
// to 19 form the request. When no request is expected next, nothing is marked as checked and the
// bytes count towards the next comparison.
void Peer::check_request()
{
    if (recv_script_.empty() || recv_script_.front().kind != Event::Request)
        return;
    Bytes all = sent();
    Bytes request(all.begin() + static_cast<std::ptrdiff_t>(checked_), all.end());
    EXPECT_EQ(hex(request), hex(recv_script_.front().bytes)) << "request bytes differ from the script";
    // Moves on even after a mismatch, so one wrong request does not spoil the comparison of those
    // that follow.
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
    // One buffer serves the whole session and is allocated anew only when its size changes. At
    // least one byte is allocated, so the pointer is usable even for size 0.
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
    // The expectation above does not stop the call, so a foreign buffer is turned away here before
    // its contents are read.
    if (buf != &send_buf_)
        return fail(status, Failure{-25563, 0, "not the send buffer"});
    EXPECT_GE(buf->size, 0);
    EXPECT_LE(buf->p + buf->size, send_buf_.buff + send_buf_.lbuff) << "send past the buffer's end";
    if (!send_script_.empty()) {
        Event event = send_script_.front();
        send_script_.pop_front();
        if (event.kind == Event::SendFail)
            return fail(status, event.failure);
        // With 100 bytes pending and 40 accepted, 40 are recorded, p advances by 40 and size drops
        // to 60. The caller's retry then sends just the remaining 60, so the recorded stream has
        // neither gap nor duplicate.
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
    // After a complete send the buffer is handed back empty, with its full capacity as size.
    buf->p = buf->buff;
    buf->size = buf->lbuff;
    return 0;
}

int32_t Peer::receive(svcexec *status, svcreq *request)
{
    EXPECT_EQ(request->u.xfer.count, -1);
    receive_timeouts_.push_back(status->timeout);
    // The check must come before a reply is taken, because it removes the expected request that
    // stands in front of that reply.
    check_request();
    // One receive checks at most one request, so a second expected request still in front means
    // that no reply was scripted for this receive.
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
    // Reply blocks are kept until the next reset, so pointers into an earlier reply stay valid.
    // The control block recv_buf_ is shared, though, and describes only the latest one.
    recv_storage_.push_back(std::move(storage));
    request->u.xfer.buf = &recv_buf_;
    return 0;
}

int32_t Peer::call(svcexec *status, svcreq *request)
{
    if (status == nullptr || request == nullptr)
        return -1;
    // Clears the outcome of an earlier call, so that a handler which sets nothing does not leave
    // old error text behind.
    status->asfcode = ASF_INPROGRESS;
    status->errstr[0] = '\0';
    int32_t type = request->svctype;
    // Counted before the request is handled, so failed calls are included.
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
    // Nothing is released for a freed receive buffer, because the peer itself holds the reply
    // blocks until reset.
    case ASF_REQ_RECVBFREE:
    case ASF_REQ_INIT:
    case ASF_REQ_TERMINATE:
        break;
    case ASF_REQ_CONNECT:
        result = connect(status, request);
        if (result != 0 && status->asfcode == ASF_REFUSED)
            return result;
        break;
    case ASF_REQ_DIRECTORY:
        result = directory(status, request);
        break;
    case ASF_REQ_ATTRIBUTE:
        result = attribute(status, request);
        break;
    case ASF_REQ_RESYNC:
    case ASF_REQ_RELEASE:
    case ASF_REQ_ABORT:
        result = association_event(status, request);
        break;
    default:
        return fail(status, Failure{ASF_E_NOTSUPPORTED, 0, "not scripted"});
    }
    // Only success is stamped here; a failed handler has already put its own codes in the status.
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

// The peer is reset first so that nothing from an earlier session answers this one. Connection,
// pipe and global block are linked to each other before initpipevbles runs on the pipe.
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
    // The pipe points at the block's own flag, so both see the same value.
    pipe_.request_under_way = &block_->request_under_way;
    // The shared id makes association_number return 0 for this connection, which keeps it apart
    // from those made by connect.
    pipe_.status.ascid = &g_association;
    block_->current_conn = &conn_;
    block_->request_under_way = 0;
    EXPECT_EQ(initpipevbles(&pipe_), 0);
    clear();
}

Session::~Session()
{
    // The connection is a member of this object, so the block must not keep pointing at it after
    // the session ends.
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

// A round trip in one call, made of the peer's send, send-buffer and receive answers, as the layer does
// for an association it hands to ASF_Call step by step.
extern "C" int32_t ASF_Exchange(svcexec *status, asfExchange *exchange)
{
    // The stage is raised after each step that succeeds, so on failure the caller can tell how far
    // the round trip got, while the status describes the step that failed.
    exchange->done = ASF_EXCHANGE_NONE;
    exchange->nextsend = exchange->reply = nullptr;
    svcreq send{};
    send.svctype = ASF_REQ_SEND;
    send.u.xfer.count = -1;
    send.u.xfer.buf = exchange->send;
    if (ASF_Call(status, &send) != 0)
        return -1;
    exchange->done = ASF_EXCHANGE_SENT;
    svcreq next{};
    next.svctype = ASF_REQ_SENDBALLOC;
    // The next send buffer is fetched before the receive, so it is available even when the receive
    // fails. In this peer it is the same storage as before, which is harmless because the sent
    // bytes were already copied.
    if (ASF_Call(status, &next) != 0 || next.u.sendbuf == nullptr)
        return -1;
    exchange->nextsend = next.u.sendbuf;
    exchange->done = ASF_EXCHANGE_RENEWED;
    svcreq receive{};
    receive.svctype = ASF_REQ_RECEIVE;
    receive.u.xfer.count = -1;
    if (ASF_Call(status, &receive) != 0 || receive.u.xfer.buf == nullptr)
        return -1;
    exchange->reply = receive.u.xfer.buf;
    exchange->done = ASF_EXCHANGE_ANSWERED;
    return 0;
}

// The candidate lists of the peer's directory answers.
extern "C" int32_t ASF_FreeNSReg(NSReg *list)
{
    if (list == nullptr)
        return 0;
    // The count is bounded by the array's size as well, so the loop stays inside the entries
    // whatever the count says.
    for (int32_t i = 0; i < list->count && i < NSREG_MAX; ++i) {
        NSEntry &entry = list->entry[i];
        std::free(entry.server);
        std::free(entry.database);
        std::free(entry.address);
        std::free(entry.user);
        std::free(entry.password);
    }
    std::free(list);
    return 0;
}

// The child-signal switch of local engines: the modes are recorded.
extern "C" int32_t ASF_SigSwitch(int32_t mode)
{
    scripted::peer().sigswitches().push_back(mode);
    return 0;
}
