// Counts of the socket and pipe calls this process makes, for the round trips a statement costs. The
// program defines the C library's send and receive calls itself, counts each, and passes it on to the
// library's own (the next definition of the name); the client runtime and libpq both reach these through
// the program's symbol table, so both sides are counted the same way. No system header is included here:
// the definitions must not meet the library's declarations (some are inline wrappers when fortified).
#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "support/engine_run.h"

struct msghdr;
struct iovec;
struct sockaddr;
typedef unsigned int socklen_t;

namespace {

std::atomic<uint64_t> g_sends{0};
std::atomic<uint64_t> g_receives{0};
std::atomic<uint64_t> g_turns{0};
std::atomic<bool> g_received_last{true};

void counted_send()
{
    g_sends.fetch_add(1, std::memory_order_relaxed);
    if (g_received_last.exchange(false, std::memory_order_relaxed))
        g_turns.fetch_add(1, std::memory_order_relaxed);
}

ssize_t counted_receive(ssize_t result)
{
    g_receives.fetch_add(1, std::memory_order_relaxed);
    if (result > 0)
        g_received_last.store(true, std::memory_order_relaxed);
    return result;
}

// The library's definition of name, found once.
template <typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t send(int fd, const void *buf, size_t n, int flags)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t, int)>("send");
    counted_send();
    return real(fd, buf, n, flags);
}

ssize_t sendto(int fd, const void *buf, size_t n, int flags, const struct sockaddr *to, socklen_t len)
{
    static const auto real =
        next<ssize_t (*)(int, const void *, size_t, int, const struct sockaddr *, socklen_t)>("sendto");
    counted_send();
    return real(fd, buf, n, flags, to, len);
}

ssize_t sendmsg(int fd, const struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, const struct msghdr *, int)>("sendmsg");
    counted_send();
    return real(fd, message, flags);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    counted_send();
    return real(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("writev");
    counted_send();
    return real(fd, vector, count);
}

ssize_t recv(int fd, void *buf, size_t n, int flags)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, int)>("recv");
    return counted_receive(real(fd, buf, n, flags));
}

ssize_t recvfrom(int fd, void *buf, size_t n, int flags, struct sockaddr *from, socklen_t *len)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t, int, struct sockaddr *, socklen_t *)>("recvfrom");
    return counted_receive(real(fd, buf, n, flags, from, len));
}

ssize_t recvmsg(int fd, struct msghdr *message, int flags)
{
    static const auto real = next<ssize_t (*)(int, struct msghdr *, int)>("recvmsg");
    return counted_receive(real(fd, message, flags));
}

ssize_t read(int fd, void *buf, size_t n)
{
    static const auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    return counted_receive(real(fd, buf, n));
}

ssize_t readv(int fd, const struct iovec *vector, int count)
{
    static const auto real = next<ssize_t (*)(int, const struct iovec *, int)>("readv");
    return counted_receive(real(fd, vector, count));
}

} // extern "C"

namespace bench {

IoCounts ioCounts()
{
    return IoCounts{g_sends.load(std::memory_order_relaxed), g_receives.load(std::memory_order_relaxed),
                    g_turns.load(std::memory_order_relaxed)};
}

} // namespace bench
