#include "support/echo_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {
namespace {

// A message: 1 byte that says how the echo waits, 3 bytes of the answer's size (big-endian; less than the
// message's own size answers with the message), then the echo's delay in nanoseconds.
constexpr size_t kMessageSize = 8;
constexpr unsigned char kSpin = 'p';
constexpr unsigned char kSweep = 's';

// The memory a swept answer writes through: twenty times the first-level data cache, half the second
// level, as much as a server's statement may well go through in code and data.
constexpr size_t kSweepBytes = 1u << 20;
constexpr size_t kLine = 64;

// Busy work until delay has passed since received: a spin that touches nothing, or first a sweep that
// writes one byte of each line of a large area.
void holdBack(unsigned char how, uint32_t delay, std::chrono::steady_clock::time_point received)
{
    static unsigned char *area = nullptr;
    if (delay == 0)
        return;
    if (how == kSweep && area == nullptr)
        area = static_cast<unsigned char *>(std::calloc(kSweepBytes, 1));
    if (how == kSweep && area != nullptr)
        for (size_t i = 0; i < kSweepBytes; i += kLine)
            area[i]++;
    const auto due = received + std::chrono::nanoseconds(delay);
    while (std::chrono::steady_clock::now() < due) {
    }
}

bool readAll(int fd, unsigned char *into, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, into + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *from, size_t size)
{
    size_t put = 0;
    while (put < size) {
        const ssize_t n = write(fd, from + put, size - put);
        if (n <= 0)
            return false;
        put += static_cast<size_t>(n);
    }
    return true;
}

size_t replySize(const unsigned char (&message)[kMessageSize])
{
    const size_t asked = size_t{message[1]} << 16 | size_t{message[2]} << 8 | message[3];
    return asked > kMessageSize ? asked : kMessageSize;
}

void echo(int in, int out)
{
    std::vector<unsigned char> reply(kMessageSize);
    unsigned char message[kMessageSize];
    while (readAll(in, message, sizeof message)) {
        const auto received = std::chrono::steady_clock::now();
        uint32_t delay = 0;
        std::memcpy(&delay, message + 4, sizeof delay);
        holdBack(message[0], delay, received);
        reply.resize(replySize(message));
        std::memcpy(reply.data(), message, sizeof message);
        if (!writeAll(out, reply.data(), reply.size()))
            break;
    }
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        close(fd);
}

} // namespace

EchoPeer::EchoPeer(Link link)
{
    if (link == Link::Pipes) {
        int toEcho[2];
        int fromEcho[2];
        if (pipe(toEcho) != 0) {
            error_ = "no pipe";
            return;
        }
        if (pipe(fromEcho) != 0) {
            close(toEcho[0]);
            close(toEcho[1]);
            error_ = "no pipe";
            return;
        }
        // The echo keeps its ends; the write end of toEcho must close in it so that it sees the end.
        const bool started = startEcho(toEcho[0], fromEcho[1], toEcho[1]);
        close(toEcho[0]);
        close(fromEcho[1]);
        out_ = toEcho[1];
        in_ = fromEcho[0];
        if (!started)
            error_ = "fork failed";
        return;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error_ = "no loopback listener";
        closeIfOpen(listener);
        return;
    }
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int server = client >= 0 && connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                           ? accept(listener, nullptr, nullptr)
                           : -1;
    close(listener);
    out_ = in_ = client;
    if (server < 0) {
        error_ = "no loopback connection";
        return;
    }
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!startEcho(server, server, client))
        error_ = "fork failed";
    close(server);
}

bool EchoPeer::startEcho(int in, int out, int closeInChild)
{
    pid_ = fork();
    if (pid_ == 0) {
        close(closeInChild);
        echo(in, out);
        _exit(0);
    }
    return pid_ > 0;
}

EchoPeer::~EchoPeer()
{
    closeIfOpen(out_);
    if (in_ != out_)
        closeIfOpen(in_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

bool EchoPeer::turn(uint32_t delayNanos, Wait wait, uint32_t replyBytes)
{
    if (!error_.empty() || replyBytes > kMostReplyBytes)
        return false;
    unsigned char message[kMessageSize] = {wait == Wait::Sweep ? kSweep : kSpin,
                                           static_cast<unsigned char>(replyBytes >> 16),
                                           static_cast<unsigned char>(replyBytes >> 8),
                                           static_cast<unsigned char>(replyBytes)};
    std::memcpy(message + 4, &delayNanos, sizeof delayNanos);
    reply_.resize(replySize(message));
    return write(out_, message, sizeof message) == static_cast<ssize_t>(sizeof message)
           && readAll(in_, reply_.data(), reply_.size());
}

} // namespace bench
