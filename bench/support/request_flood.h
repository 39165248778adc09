// A flood of complete connection requests, each sent on a fresh loopback connection that is closed at
// once, the way a hostile or broken client hammers a listener; idle connections that never send a byte,
// opened again as the listener lets them go; and the capture of the bytes a real client sends as its
// request, which the flood then replays.
#ifndef TSN_BENCH_SUPPORT_REQUEST_FLOOD_H
#define TSN_BENCH_SUPPORT_REQUEST_FLOOD_H

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// The bytes a client sends when it connects: client is called (on a thread of its own) with the port of
// a loopback listener that reads what arrives until the client has been quiet for a moment, and then
// closes the connection, so the client's connect fails. Empty when nothing came.
std::string captureRequest(const std::function<void(int port)> &client);

// threads threads, each sending request to 127.0.0.1:port on a new connection and closing it at once,
// over and over, from construction until the object goes. A connect that the listener does not complete
// within a second is given up and started again.
class RequestFlood {
public:
    RequestFlood(int port, std::string request, int threads);
    ~RequestFlood();
    RequestFlood(const RequestFlood &) = delete;
    RequestFlood &operator=(const RequestFlood &) = delete;
    // The requests sent so far.
    long sent() const { return sent_.load(); }

private:
    void run();

    int port_;
    std::string request_;
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::vector<std::thread> threads_;
};

// count loopback connections to 127.0.0.1:port that send nothing, held from construction until the
// object goes; a thread of their own opens each again as soon as the listener closes it (at its
// deadline), so that count are open all the time. The descriptor limit is raised for them if need be.
class IdleSockets {
public:
    IdleSockets(int port, int count);
    ~IdleSockets();
    IdleSockets(const IdleSockets &) = delete;
    IdleSockets &operator=(const IdleSockets &) = delete;
    // The connections open now, and those opened again after the listener closed them.
    int open() const { return open_.load(); }
    long reopened() const { return reopened_.load(); }

private:
    void keep();

    int port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<long> reopened_{0};
    std::thread keeper_;
};

} // namespace bench

#endif // TSN_BENCH_SUPPORT_REQUEST_FLOOD_H
