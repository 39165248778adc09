// Counts of the socket and pipe calls this process makes, for the round trips a statement costs. The
// program defines the C library's send and receive calls itself, counts each, and passes it on to the
// library's own (the next definition of the name); the client runtime and libpq both reach these through
// the program's symbol table, so both sides are counted the same way. Each call's time is read from the
// time-stamp counter on the way in and out (poll's too, for a client that waits in it before it reads):
// what a loop spends outside them is its user time, exactly, where the process's own figures split its
// CPU time into user and system by the timer tick that finds it in one or the other. No system header is
// included here: the definitions must not meet the library's declarations (some are inline wrappers when
// fortified).
#include <dlfcn.h>
#include <sys/types.h>
#include <x86intrin.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "support/engine_run.h"

struct msghdr;
struct iovec;
struct pollfd;
struct sockaddr;
typedef unsigned int socklen_t;

namespace {

std::atomic<uint64_t> g_sends{0};
std::atomic<uint64_t> g_receives{0};
std::atomic<uint64_t> g_turns{0};
std::atomic<uint64_t> g_received_bytes{0};
std::atomic<bool> g_received_last{true};
std::atomic<uint64_t> g_call_ticks{0};

// The time-stamp counter's ticks from its making to its end, added to the time inside the calls.
class CallClock {
public:
    CallClock() : start_(__rdtsc()) {}
    ~CallClock() { g_call_ticks.fetch_add(__rdtsc() - start_, std::memory_order_relaxed); }
    CallClock(const CallClock &) = delete;
    CallClock &operator=(const CallClock &) = delete;

private:
    uint64_t start_;
};

void counted_send()
{
    g_sends.fetch_add(1, std::memory_order_relaxed);
    if (g_received_last.exchange(false, std::memory_order_relaxed))
        g_turns.fetch_add(1, std::memory_order_relaxed);
}

ssize_t counted_receive(ssize_t result)
{
    g_receives.fetch_add(1, std::memory_order_relaxed);
    if (result > 0) {
        g_received_last.store(true, std::memory_order_relaxed);
        g_received_bytes.fetch_add(static_cast<uint64_t>(result), std::memory_order_relaxed);
    }
    return result;
}

// The library's definition of name, found once.
template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The counter's rate, taken against the steady clock over a short while, on the first conversion: a program
// that never converts (a child started for one sample, its instructions counted under callgrind) must not
// spend that while spinning, nor a number of instructions that follows the wall clock.
double ticksPerSecond()
{
    const auto start = std::chrono::steady_clock::now();
    const uint64_t first = __rdtsc();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(20)) {
    }
    const uint64_t last = __rdtsc();
    return static_cast<double>(last - first)
           / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

extern "C" {

ssize_t send(int fd, const void *buf, size_t n, int flags)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, int)>("send");
    const CallClock clock;
    counted_send();
    return real(fd, buf, n, flags);
}

ssize_t sendto(int fd, const void *buf, size_t n, int flags, const struct sockaddr *to, socklen_t len)
{
    static const auto real =
        next<ssize_t (*)(int, const void *, size_t, int, const struct sockaddr *, socklen_t)>("sendto");
    const CallClock clock;
    counted_send();
    return real(fd, buf, n, flags, to, len);
}

ssize_t sendmsg(int fd, const struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, const struct msghdr *, int)>("sendmsg");
    const CallClock clock;
    counted_send();
    return real(fd, message, flags);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    const CallClock clock;
    counted_send();
    return real(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    const CallClock clock;
    counted_send();
    return real(fd, vector, count);
}

ssize_t recv(int fd, void *buf, size_t n, int flags)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, int)>("recv");
    const CallClock clock;
    return counted_receive(real(fd, buf, n, flags));
}

ssize_t recvfrom(int fd, void *buf, size_t n, int flags, struct sockaddr *from, socklen_t *len)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, int, struct sockaddr *, socklen_t *)>("recvfrom");
    const CallClock clock;
    return counted_receive(real(fd, buf, n, flags, from, len));
}

ssize_t recvmsg(int fd, struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, struct msghdr *, int)>("recvmsg");
    const CallClock clock;
    return counted_receive(real(fd, message, flags));
}

ssize_t read(int fd, void *buf, size_t n)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    const CallClock clock;
    return counted_receive(real(fd, buf, n));
}

ssize_t readv(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("readv");
    const CallClock clock;
    return counted_receive(real(fd, vector, count));
}

// A wait for the socket (libpq polls before it reads): no send or receive, but time inside a call.
int poll(struct pollfd *fds, unsigned long count, int timeout)
{
    static const auto real = next<int (*)(struct pollfd *, unsigned long, int)>("poll");
    const CallClock clock;
    return real(fds, count, timeout);
}

} // extern "C"

namespace bench {

IoCounts ioCounts()
{
    return IoCounts{g_sends.load(std::memory_order_relaxed), g_receives.load(std::memory_order_relaxed),
                    g_turns.load(std::memory_order_relaxed), g_call_ticks.load(std::memory_order_relaxed),
                    g_received_bytes.load(std::memory_order_relaxed)};
}

double callSeconds(uint64_t ticks)
{
    static const double ticks_per_second = ticksPerSecond();
    return static_cast<double>(ticks) / ticks_per_second;
}

} // namespace bench
