/*
 * The gatherer of the TCP listener (see listener_gather.h).
 *
 * A held connection's bytes are only looked at (MSG_PEEK), never taken: the session that the listener
 * starts for it reads the request through the association layer as if it had just been accepted. So that
 * bytes left waiting do not wake the gatherer again and again, held connections are watched
 * edge-triggered: each new arrival, and the client's close, wake it once. The deadline of a connection
 * runs from its accept; connections are held in the order they came, so the oldest is always the first
 * to go, at its deadline or when a newer one needs its room.
 */
#include "engine/listener/listener_gather.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <unordered_map>

#include "asf/pfslsqi/session.h"

namespace tsn::engine {
namespace {

// One byte carrying one descriptor across the Unix socket between the gatherer and the listener.
struct DescriptorMessage {
    char word = 'c';
    iovec part{&word, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};

    DescriptorMessage()
    {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = room;
        message.msg_controllen = sizeof room;
    }
    DescriptorMessage(const DescriptorMessage &) = delete;
    DescriptorMessage &operator=(const DescriptorMessage &) = delete;
};

constexpr size_t kLookBytes = 4096;      // more than the longest connection request
constexpr rlim_t kDescriptorsKept = 32;  // descriptors of the gatherer's own beside the held ones
constexpr int kAcceptsPerTurn = 256;     // events of held connections are looked at between them
constexpr int kNoDescriptorPauseMs = 100; // accept failed for want of descriptors with none held to let go
constexpr int kEventsPerWait = 256;

int64_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// As many held connections as the descriptor limit leaves room for (raised to its hard limit first).
size_t heldRoom(size_t wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::min<size_t>(wanted, 1024 - kDescriptorsKept);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t room = limit.rlim_cur > 2 * kDescriptorsKept ? limit.rlim_cur - kDescriptorsKept : kDescriptorsKept;
    return std::max<size_t>(1, std::min<size_t>(wanted, static_cast<size_t>(room)));
}

enum class Request { Coming, Whole, Over };

// What a connection has sent: its request still coming; whole, with its client there to take the answer;
// or over (closed, failed, not a request, cut short by the client's close, or whole with nothing but the
// end of the stream behind it: a client that sent its request and closed at once, as a flood does).
// ended: the client is known to have closed its side; else that is looked for.
Request requestOf(int fd, bool ended)
{
    if (!ended) {
        pollfd end{fd, POLLRDHUP, 0};
        ended = poll(&end, 1, 0) == 1 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    char bytes[kLookBytes];
    ssize_t n;
    do
        n = recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !ended)
        return Request::Coming;
    if (n <= 0)
        return Request::Over;
    const int32_t length = slConnectRequestLength(bytes, static_cast<int32_t>(n));
    if (length < 0 || (ended && (length == 0 || length == n)))
        return Request::Over;
    return length == 0 ? Request::Coming : Request::Whole;
}

class Gatherer {
public:
    Gatherer(int listening, int channel, const GatherSettings &settings)
        : listening_(listening), channel_(channel), deadlineMs_(settings.deadlineMs),
          mostHeld_(heldRoom(settings.mostHeld))
    {
    }

    [[noreturn]] void run()
    {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        const int flags = fcntl(listening_, F_GETFL);
        if (epoll_ < 0 || flags < 0 || fcntl(listening_, F_SETFL, flags | O_NONBLOCK) != 0 ||
            !watch(listening_, EPOLLIN))
            _exit(1);
        epoll_event events[kEventsPerWait];
        for (;;) {
            const int n = epoll_wait(epoll_, events, kEventsPerWait, waitMs());
            if (n < 0 && errno != EINTR)
                _exit(1);
            bool callsWait = false;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == listening_)
                    callsWait = true;
                else if (fd == channel_)
                    handOverWaiting();
                else if (const auto found = held_.find(fd); found != held_.end())
                    look(found->second, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
            }
            letGoPastDeadline();
            // Last, so that no event of this wait can fall on a new connection that took a closed one's number.
            if (callsWait)
                acceptWaiting();
        }
    }

private:
    struct Held {
        int fd;
        int64_t deadline;
        bool ended = false; // the client has closed its side
        bool whole = false; // its request has come; it waits for the channel to take it
    };
    using Order = std::list<Held>;

    bool watch(int fd, uint32_t events)
    {
        epoll_event event{};
        event.events = events;
        event.data.fd = fd;
        return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    int waitMs() const
    {
        if (order_.empty())
            return -1;
        return static_cast<int>(std::clamp<int64_t>(order_.front().deadline - nowMs(), 0, 60000));
    }

    void acceptWaiting()
    {
        for (int turn = 0; turn < kAcceptsPerTurn; ++turn) {
            const int fd = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)
                    _exit(1); // the listening socket failed: the listener starts another gatherer
                if (order_.empty()) {
                    poll(nullptr, 0, kNoDescriptorPauseMs);
                    return;
                }
                letGo(order_.begin());
                continue;
            }
            if (order_.size() >= mostHeld_)
                letGo(order_.begin()); // the oldest makes room for the newest
            order_.push_back(Held{fd, nowMs() + deadlineMs_});
            const auto where = std::prev(order_.end());
            held_[fd] = where;
            // What has come already is reported at once by the first wait.
            if (!watch(fd, EPOLLIN | EPOLLRDHUP | EPOLLET))
                letGo(where);
        }
    }

    // What a held connection has sent so far decides: more to wait for, a request to hand over, or an end.
    void look(Order::iterator where, bool ended)
    {
        Held &held = *where;
        held.ended = held.ended || ended;
        const Request request = requestOf(held.fd, held.ended);
        if (request == Request::Over)
            return letGo(where);
        if (request == Request::Coming || held.whole)
            return;
        held.whole = true;
        if (waiting_ == 0)
            handOver(where);
        else
            ++waiting_;
    }

    // Hands the connection to the listener; when the channel is full it waits, and so do those after it.
    void handOver(Order::iterator where)
    {
        DescriptorMessage out;
        cmsghdr *rights = CMSG_FIRSTHDR(&out.message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &where->fd, sizeof(int));
        ssize_t sent;
        do
            sent = sendmsg(channel_, &out.message, MSG_DONTWAIT | MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent == 1)
            return letGo(where);
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            _exit(0); // the listener has gone
        ++waiting_;
        if (!watchingChannel_) {
            if (!watch(channel_, EPOLLOUT))
                _exit(1);
            watchingChannel_ = true;
        }
    }

    // The channel has room again: the whole requests go in the order they came.
    void handOverWaiting()
    {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, channel_, nullptr);
        watchingChannel_ = false;
        waiting_ = 0;
        for (auto it = order_.begin(); it != order_.end();) {
            const auto next = std::next(it);
            if (it->whole && requestOf(it->fd, it->ended) != Request::Whole) {
                it->whole = false; // its client has gone meanwhile
                letGo(it);
            } else if (it->whole) {
                if (waiting_ == 0)
                    handOver(it);
                else
                    ++waiting_;
            }
            it = next;
        }
    }

    void letGoPastDeadline()
    {
        const int64_t now = nowMs();
        while (!order_.empty() && order_.front().deadline <= now)
            letGo(order_.begin());
    }

    // Closes a held connection (the listener has its own copy of one handed over).
    void letGo(Order::iterator where)
    {
        // Taken out of the wait by hand: a connection handed over stays open in the listener.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, where->fd, nullptr);
        if (where->whole && waiting_ > 0)
            --waiting_;
        close(where->fd);
        held_.erase(where->fd);
        order_.erase(where);
    }

    int listening_;
    int channel_;
    int deadlineMs_;
    size_t mostHeld_;
    int epoll_ = -1;
    Order order_;
    std::unordered_map<int, Order::iterator> held_;
    size_t waiting_ = 0;           // whole requests waiting for room in the channel
    bool watchingChannel_ = false; // for that room
};

// The next connection on the channel, or -1 when none waits.
int takeOne(int channel)
{
    DescriptorMessage in;
    ssize_t n;
    do
        n = recvmsg(channel, &in.message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    const cmsghdr *rights = n == 1 ? CMSG_FIRSTHDR(&in.message) : nullptr;
    if (rights == nullptr || rights->cmsg_level != SOL_SOCKET || rights->cmsg_type != SCM_RIGHTS ||
        rights->cmsg_len != CMSG_LEN(sizeof(int)))
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    return fd;
}


} // namespace

void gatherRequests(int listening, int channel, const GatherSettings &settings)
{
    Gatherer(listening, channel, settings).run();
}

int takeGathered(int channel)
{
    // A client that has gone since it was handed over gets no process.
    for (int fd; (fd = takeOne(channel)) >= 0; close(fd))
        if (requestOf(fd, false) == Request::Whole)
            return fd;
    return -1;
}

} // namespace tsn::engine
