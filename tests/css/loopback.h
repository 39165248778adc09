// loopback.h - two ends of a connection in one process: in-memory queues carry what the contexts' I/O
// operations send, and each end counts the buffers that its receive handed out and not yet took back.
#ifndef TSN_TESTS_CSS_LOOPBACK_H
#define TSN_TESTS_CSS_LOOPBACK_H

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "css/css.h"

namespace csstest {

struct Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> items;

    void push(std::string s)
    {
        std::lock_guard<std::mutex> hold(m);
        items.push_back(std::move(s));
        cv.notify_all();
    }
    bool pop(std::string &s)
    {
        std::unique_lock<std::mutex> hold(m);
        if (!cv.wait_for(hold, std::chrono::seconds(5), [this] { return !items.empty(); }))
            return false;
        s = std::move(items.front());
        items.pop_front();
        return true;
    }
};

struct End {
    Queue *in = nullptr;
    Queue *out = nullptr;
    int received = 0;                 // buffers from recv not yet given back
    int shortBy = 0;                  // send this many bytes fewer than asked
    int stallAt = -1;                 // the send of this number (0 the first) sends nothing, as a full connection
    int sends = 0;
    int lateAt = -1;                  // the receive of this number fails once, as at a time-out
    int recvs = 0;
    bool stalled = false;             // the last send sent nothing, or the last receive timed out
    int resumed = 0;                  // processing calls repeated after a stall
    std::vector<std::string> wire;    // every message sent, as it went out
    css_ioops io{};

    End(Queue *from, Queue *to) : in(from), out(to)
    {
        io.user = this;
        io.send = [](void *u, csm_buffer *b) { return static_cast<End *>(u)->send(b); };
        io.recv = [](void *u, csm_buffer **b) { return static_cast<End *>(u)->recv(b); };
        io.done = [](void *u, csm_buffer *b) { return static_cast<End *>(u)->done(b); };
    }

    int send(const csm_buffer *b)
    {
        stalled = sends++ == stallAt;
        if (stalled)
            return 0;
        std::string bytes(static_cast<const char *>(b->data), b->size);
        wire.push_back(bytes);
        out->push(bytes);
        return static_cast<int>(b->size) - shortBy;
    }
    int recv(csm_buffer **b)
    {
        if (recvs++ == lateAt) {
            stalled = true;
            return -1;
        }
        std::string bytes;
        if (!in->pop(bytes))
            return -1;
        auto *buf = new csm_buffer;
        buf->size = static_cast<uint32_t>(bytes.size());
        buf->data = new char[bytes.size() + 1];
        std::memcpy(buf->data, bytes.data(), bytes.size());
        ++received;
        *b = buf;
        return 0;
    }
    int done(csm_buffer *b)
    {
        delete[] static_cast<char *>(b->data);
        delete b;
        --received;
        return 0;
    }

    // A processing call whose module's own exchange stalled is made again, as a caller does after a short
    // send or a time-out; true when the call (or its repetition) succeeded.
    template <typename Call>
    bool repeatAfterStall(int rc, const css_status &st, Call again)
    {
        if (rc != 0 && (st.code == CSS_E_SEND || st.code == CSS_E_RECV) && stalled) {
            stalled = false;
            ++resumed;
            rc = again();
        }
        return rc == 0;
    }

    // One application message through the context and out on the wire; false with st filled.
    bool sendMessage(cssctx *ctx, const std::string &msg, css_status &st)
    {
        csm_buffer message{const_cast<char *>(msg.data()), static_cast<uint32_t>(msg.size())};
        do {
            csm_buffer *result = nullptr;
            if (!repeatAfterStall(css_process_out_message(ctx, &message, &result, &st), st,
                                  [&] { return css_process_out_message(ctx, &message, &result, &st); }))
                return false;
            if (result != nullptr) {
                if (send(result) != static_cast<int>(result->size))
                    return false;
                if (css_buffer_done(ctx, result, 1, &st) != 0)
                    return false;
            }
        } while (st.result == CSS_RESULT_MORE_OUT);
        return true;
    }

    // The next application message from the wire through the context.
    bool receiveMessage(cssctx *ctx, std::string &msg, css_status &st)
    {
        for (;;) {
            csm_buffer *raw = nullptr;
            if (recv(&raw) != 0)
                return false;
            csm_buffer *result = nullptr;
            const int rc = repeatAfterStall(css_process_in_message(ctx, raw, &result, &st), st,
                                            [&] { return css_process_in_message(ctx, raw, &result, &st); })
                               ? 0
                               : -1;
            if (rc == 0 && st.result == CSS_RESULT_MORE_IN) {
                done(raw);
                continue;
            }
            if (rc == 0 && result != nullptr) {
                msg.assign(static_cast<const char *>(result->data), result->size);
                if (css_buffer_done(ctx, result, 0, &st) != 0) {
                    done(raw);
                    return false;
                }
            }
            done(raw);
            return rc == 0;
        }
    }
};

}  // namespace csstest

#endif
