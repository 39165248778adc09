// The message stream's transfers through the association layer: obtaining, sending and receiving whole
// buffers with ASF_Call, the break callback around every wait while a request is under way, and the
// byte movers _iwrite and _iread that step from one buffer to the next.
#include <algorithm>
#include <cstring>

#include "asf/al/exchange.h"
#include "oslib/control/codeplace.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/outcomes/sqlitcb.h"
#include "sqli/protocol/wiretrace.h"

namespace {

constexpr int32_t kWholeMessage = -1;
constexpr unsigned char kLostByte = 0xFF;

svcreq make_request(int32_t type)
{
    svcreq request;
    std::memset(&request, 0, sizeof request);
    request.svctype = type;
    return request;
}

void record_failure(const currpipe *pipe)
{
    _iqset2err(pipe->status.asfcode, pipe->status.oserr, pipe->status.errstr);
}

// Break callbacks are made only for a connection that has one, while a request is under way.
bool callbacks_wanted(const currpipe *pipe)
{
    return pipe->owner != nullptr && pipe->owner->break_callback != nullptr
           && pipe->request_under_way != nullptr && *pipe->request_under_way == 1;
}

void reset_send_buffer(currpipe *pipe)
{
    pipe->write_pos = pipe->send_start = pipe->send_data;
    pipe->send_left = pipe->send_capacity;
}

void take_send_buffer(currpipe *pipe, rscbufctl *buf)
{
    pipe->send_buf = buf;
    pipe->send_data = reinterpret_cast<unsigned char *>(buf->p);
    pipe->send_capacity = std::max<int32_t>(buf->size, 0);
    reset_send_buffer(pipe);
}

void take_receive_buffer(currpipe *pipe, rscbufctl *buf)
{
    pipe->recv_buf = buf;
    pipe->recv_data = reinterpret_cast<unsigned char *>(buf->p);
    pipe->recv_left = std::max<int32_t>(buf->size, 0);
}

// The reply may come in the same association call as the request's last buffer only when nothing has to
// happen between the send and the receive: no break callback around either wait, no time-out to repeat
// them after, and nothing of an earlier reply left to read first.
bool answer_in_same_call(const currpipe *pipe)
{
    return (pipe->owner == nullptr || pipe->owner->break_callback == nullptr) && pipe->status.timeout == -1
           && pipe->recv_left <= 0 && pipe->recv_failed == 0;
}

// The request's last buffer out and the first buffer of its reply in, in one association call. The
// outcome of each step is what asf_send, asf_sendballoc and asf_recv would have had; a send refused or a
// send buffer not given back is finished by the caller as after asf_send, and a receive that must be
// repeated is left to _iread.
struct ExchangeOutcome {
    bool renewed = false;   // the next send buffer came back
    bool answered = false;  // the reply's first buffer is in
};

int send_and_receive(currpipe *pipe, ExchangeOutcome *outcome)
{
    // The reply is waited for inside this call: the request is under way from here on.
    if (pipe->request_under_way != nullptr)
        *pipe->request_under_way = 1;
    pipe->send_buf->size = static_cast<int32_t>(pipe->write_pos - pipe->send_start);
    asfExchange exchange{};
    exchange.send = pipe->send_buf;
    ASF_Exchange(&pipe->status, &exchange);
    if (exchange.done == ASF_EXCHANGE_NONE) {
        if (pipe->status.asfcode == ASF_AGAIN) {
            pipe->send_start = reinterpret_cast<unsigned char *>(pipe->send_buf->p);
            return -1;
        }
        record_failure(pipe);
        return -1;
    }
    if (exchange.done == ASF_EXCHANGE_SENT)
        return 0;
    outcome->renewed = true;
    take_send_buffer(pipe, exchange.nextsend);
    if (exchange.done == ASF_EXCHANGE_ANSWERED) {
        outcome->answered = true;
        take_receive_buffer(pipe, exchange.reply);
        pipe->read_pos = pipe->recv_start = pipe->recv_data;
    } else if (pipe->status.asfcode != ASF_AGAIN) {
        record_failure(pipe);
        pipe->recv_failed = 1;
    }
    return 0;
}

}  // namespace

extern "C" {

int asf_sendballoc(currpipe *pipe)
{
    svcreq request = make_request(ASF_REQ_SENDBALLOC);
    if (ASF_Call(&pipe->status, &request) != 0 || request.u.sendbuf == nullptr) {
        record_failure(pipe);
        pipe->send_buf = nullptr;
        pipe->send_data = pipe->send_start = pipe->write_pos = nullptr;
        pipe->send_left = pipe->send_capacity = 0;
        return -1;
    }
    take_send_buffer(pipe, request.u.sendbuf);
    return 0;
}

int asf_send(currpipe *pipe)
{
    pipe->send_buf->size = static_cast<int32_t>(pipe->write_pos - pipe->send_start);
    svcreq request = make_request(ASF_REQ_SEND);
    request.u.xfer.count = kWholeMessage;
    request.u.xfer.buf = pipe->send_buf;
    if (ASF_Call(&pipe->status, &request) == 0)
        return 0;
    if (pipe->status.asfcode == ASF_AGAIN) {
        // What the layer accepted before the time-out is not sent again.
        pipe->send_start = reinterpret_cast<unsigned char *>(pipe->send_buf->p);
        return -1;
    }
    record_failure(pipe);
    return -1;
}

int asf_recv(currpipe *pipe)
{
    svcreq request = make_request(ASF_REQ_RECEIVE);
    request.u.xfer.count = kWholeMessage;
    if (ASF_Call(&pipe->status, &request) != 0 || request.u.xfer.buf == nullptr) {
        if (pipe->status.asfcode != ASF_AGAIN)
            record_failure(pipe);
        return -1;
    }
    take_receive_buffer(pipe, request.u.xfer.buf);
    return 0;
}

int asf_recvbfree(currpipe *pipe)
{
    if (pipe->recv_buf == nullptr)
        return 0;
    svcreq request = make_request(ASF_REQ_RECVBFREE);
    request.u.recvbuf = pipe->recv_buf;
    if (ASF_Call(&pipe->status, &request) != 0) {
        record_failure(pipe);
        return -1;
    }
    pipe->recv_buf = nullptr;
    return 0;
}

int initpipevbles(currpipe *pipe)
{
    pipe->status.flags = 1;
    pipe->status.timeout = -1;
    pipe->recv_buf = nullptr;
    pipe->recv_data = pipe->recv_start = pipe->read_pos = nullptr;
    pipe->recv_left = 0;
    pipe->send_failed = 0;
    pipe->recv_failed = 0;
    if (pipe->send_buf == nullptr)
        return asf_sendballoc(pipe);
    reset_send_buffer(pipe);
    return 0;
}

void call_callback(int32_t kind, int32_t *last_kind, currpipe *pipe)
{
    connp *conn = pipe->owner;
    if (conn->callback_with_arg != 0)
        conn->break_callback(kind, conn->callback_arg);
    else
        reinterpret_cast<sq_breakfunc_noarg>(reinterpret_cast<void (*)()>(conn->break_callback))(kind);
    if (last_kind != nullptr)
        *last_kind = kind;
    int32_t timeout = conn->break_timeout;
    if (conn->callback_arg != nullptr) {
        for (int32_t i = 0; i < conn->break_timeout_count; ++i) {
            if (conn->break_timeouts[i].argument == conn->callback_arg) {
                timeout = conn->break_timeouts[i].timeout_ms;
                break;
            }
        }
    }
    pipe->status.timeout = timeout;
}

// Flushes the send buffer; with reply_follows, the first buffer of the reply may come in the same call.
TSN_ROUND_TRIP static int flush(currpipe *pipe, bool reply_follows)
{
    ++pipe->flushes;
    if (pipe->send_failed != 0) {
        // The end of a request whose earlier part could not be sent: it is dropped whole.
        pipe->send_failed = 0;
        reset_send_buffer(pipe);
        return -1;
    }
    if (pipe->send_buf == nullptr)
        return -1;
    if (_sqdbg != 0)
        dump_write_buffer(pipe->send_start, static_cast<int32_t>(pipe->write_pos - pipe->send_start),
                          pipe->os_block, pipe);
    bool exchange = reply_follows && answer_in_same_call(pipe);
    ExchangeOutcome outcome;
    int32_t last_kind = -1;
    bool called = false;
    int result;
    for (;;) {
        if (!called && callbacks_wanted(pipe)) {
            call_callback(BREAK_WAIT_BEGINS, &last_kind, pipe);
            called = true;
        }
        result = exchange ? send_and_receive(pipe, &outcome) : asf_send(pipe);
        exchange = false;  // a repeated send is a plain one, and the reply is read as usual
        if (result == 0 || pipe->status.asfcode != ASF_AGAIN)
            break;
        if (callbacks_wanted(pipe))
            call_callback(BREAK_WAIT_GOES_ON, &last_kind, pipe);
        pipe->status.asfcode = 0;
    }
    if (result == 0) {
        if (!outcome.renewed) {
            pipe->recv_failed = 0;  // a new request is out: its reply may come
            result = asf_sendballoc(pipe);
        }
        if (outcome.answered && _sqdbg != 0)
            dump_read_buffer(pipe->recv_left, pipe->recv_data, pipe->os_block, pipe);
    }
    else
        reset_send_buffer(pipe);  // the failure is recorded; the next request starts clean
    if (callbacks_wanted(pipe))
        call_callback(BREAK_WAIT_ENDED, &last_kind, pipe);
    pipe->status.timeout = -1;
    return result;
}

int _iflushbuff(currpipe *pipe)
{
    return flush(pipe, false);
}

TSN_ROUND_TRIP int _iflushreply(currpipe *pipe)
{
    return flush(pipe, true);
}

int _iwrite(const void *src, int32_t n, currpipe *pipe)
{
    auto *from = static_cast<const unsigned char *>(src);
    while (n > 0) {
        if (pipe->send_failed != 0)
            return -1;
        if (pipe->send_left <= 0) {
            if (_iflushbuff(pipe) != 0) {
                pipe->send_failed = 1;
                return -1;
            }
            continue;
        }
        int32_t piece = std::min(n, pipe->send_left);
        std::memcpy(pipe->write_pos, from, static_cast<size_t>(piece));
        pipe->write_pos += piece;
        pipe->send_left -= piece;
        from += piece;
        n -= piece;
    }
    return 0;
}

int _iread(void *dst, int32_t n, currpipe *pipe)
{
    auto *to = static_cast<unsigned char *>(dst);
    int32_t last_kind = -1;
    bool called = false;
    bool failed = false;
    while (n > 0) {
        if (pipe->recv_left <= 0) {
            if (pipe->recv_failed != 0) {
                failed = true;
                break;
            }
            if (!called && callbacks_wanted(pipe)) {
                call_callback(BREAK_WAIT_BEGINS, &last_kind, pipe);
                called = true;
            }
            while (asf_recv(pipe) != 0) {
                if (pipe->status.asfcode != ASF_AGAIN) {
                    failed = true;
                    pipe->recv_failed = 1;
                    break;
                }
                if (callbacks_wanted(pipe))
                    call_callback(BREAK_WAIT_GOES_ON, &last_kind, pipe);
                pipe->status.asfcode = 0;
            }
            if (failed)
                break;
            pipe->read_pos = pipe->recv_start = pipe->recv_data;
            if (_sqdbg != 0)
                dump_read_buffer(pipe->recv_left, pipe->recv_data, pipe->os_block, pipe);
            if (callbacks_wanted(pipe))
                call_callback(BREAK_WAIT_ENDED, &last_kind, pipe);
            continue;
        }
        int32_t piece = std::min(n, pipe->recv_left);
        std::memcpy(to, pipe->read_pos, static_cast<size_t>(piece));
        pipe->read_pos += piece;
        pipe->recv_left -= piece;
        to += piece;
        n -= piece;
    }
    if (failed) {
        std::memset(to, kLostByte, static_cast<size_t>(n));
        if (called && callbacks_wanted(pipe))
            call_callback(BREAK_WAIT_ENDED, &last_kind, pipe);
    }
    pipe->status.timeout = -1;
    return failed ? -1 : 0;
}

int get_forkflag(void)
{
    ostcb *os = CheckOsInit();
    return os != nullptr ? os->forked : 0;
}

int set_forkflag(int value)
{
    ostcb *os = CheckOsInit();
    if (os != nullptr)
        os->forked = value;
    return value;
}

int killbackend(void)
{
    ostcb *os = CheckOsInit();
    if (os != nullptr)
        os->be_fds[0] = os->be_fds[1] = -1;
    return 0;
}

TSN_ROUND_TRIP struct sqlitcb *bebackend(struct sqlitcb *block)
{
    return block;
}

}  // extern "C"
