// The connection-request flood and the capture of a client's request (see request_flood.h).
#include "support/request_flood.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace bench {
namespace {

constexpr int kQuietMs = 300;        // the client has sent its whole request once it is this long quiet
constexpr int kCaptureWaitMs = 20000; // how long the capture waits for the client to connect
constexpr int kConnectWaitMs = 1000;  // a flood connect not completed by then is started again
constexpr int kIdleLookMs = 100;      // how often the idle connections are looked at for the listener's close

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket connected to 127.0.0.1:port within kConnectWaitMs, or -1.
int connectWithin(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        pollfd pfd{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || poll(&pfd, 1, kConnectWaitMs) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Room for count more descriptors: the soft limit raised towards the hard one.
void makeRoomForDescriptors(int count)
{
    rlimit limit{};
    const rlim_t wanted = static_cast<rlim_t>(count) + 256;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Whether the listener has closed fd: the end of the stream or a reset is waiting.
bool closedByListener(const pollfd &look)
{
    if ((look.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0)
        return true;
    if ((look.revents & POLLIN) == 0)
        return false;
    char byte;
    const ssize_t n = recv(look.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

} // namespace

std::string captureRequest(const std::function<void(int port)> &client)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return {};
    }
    std::thread connecting(client, static_cast<int>(ntohs(address.sin_port)));
    std::string bytes;
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, kCaptureWaitMs) == 1) {
        const int fd = accept(listener, nullptr, nullptr);
        char chunk[4096];
        for (pollfd pfd{fd, POLLIN, 0}; fd >= 0 && poll(&pfd, 1, kQuietMs) == 1;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        if (fd >= 0)
            close(fd);
    }
    close(listener);
    connecting.join();
    return bytes;
}

RequestFlood::RequestFlood(int port, std::string request, int threads) : port_(port), request_(std::move(request))
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

RequestFlood::~RequestFlood()
{
    stop_ = true;
    for (std::thread &thread : threads_)
        thread.join();
}

void RequestFlood::run()
{
    while (!stop_) {
        const int fd = connectWithin(port_);
        if (fd < 0)
            continue;
        // Sent whole or not, the connection goes at once: the listener sees the request and then the end.
        const ssize_t written = send(fd, request_.data(), request_.size(), MSG_NOSIGNAL);
        (void)written;
        close(fd);
        ++sent_;
    }
}

IdleSockets::IdleSockets(int port, int count) : port_(port), fds_(static_cast<size_t>(count), -1)
{
    makeRoomForDescriptors(count);
    for (int &fd : fds_)
        open_ += (fd = connectWithin(port_)) >= 0 ? 1 : 0;
    keeper_ = std::thread([this] { keep(); });
}

IdleSockets::~IdleSockets()
{
    stop_ = true;
    keeper_.join();
    for (int fd : fds_)
        if (fd >= 0)
            close(fd);
}

void IdleSockets::keep()
{
    std::vector<pollfd> looks(fds_.size());
    while (!stop_) {
        for (size_t i = 0; i < fds_.size(); ++i)
            looks[i] = pollfd{fds_[i], POLLIN | POLLRDHUP, 0};
        poll(looks.data(), looks.size(), kIdleLookMs);
        for (size_t i = 0; i < fds_.size() && !stop_; ++i) {
            if (fds_[i] >= 0 && !closedByListener(looks[i]))
                continue;
            if (fds_[i] >= 0) {
                close(fds_[i]);
                --open_;
            }
            if ((fds_[i] = connectWithin(port_)) >= 0) {
                ++open_;
                ++reopened_;
            }
        }
    }
}

} // namespace bench
