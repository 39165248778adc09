/*
 * A peer between the driver and the engine that refuses scripted statement texts, as a server that takes
 * no TEXT or BYTE literal does: a request holding a scripted text is answered with the scripted error and
 * its position, and every other request goes on to the engine. It keeps the requests it saw.
 */
#ifndef TSN_TESTS_ODBC_REFUSING_PEER_H
#define TSN_TESTS_ODBC_REFUSING_PEER_H

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace odbctest {

// A request holding text is answered with the error native at the 1-based position offset; with
// atExecution, the request is passed on and the one after it (the execution) is answered so, or, with
// cutsConnection too, passed on to the engine, after which the connection to the driver is closed
// without an answer, as a connection that breaks while the server runs the request.
struct Refusal {
    std::string text;
    int native;
    int offset;
    bool atExecution = false;
    bool cutsConnection = false;
};

class RefusingPeer {
public:
    RefusingPeer(int enginePort, std::vector<Refusal> refusals) : enginePort_(enginePort), refusals_(std::move(refusals))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RefusingPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Scripts the refusals from now on and forgets the requests seen so far.
    void setRefusals(std::vector<Refusal> refusals)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refusals_ = std::move(refusals);
        armed_ = nullptr;
        requests_.clear();
    }
    // How many requests since the last setRefusals held text.
    int sentCount(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string &request : requests_)
            n += request.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    // The error reply, behind the session's data header when the request came with one.
    static std::string refusal(const std::string &request, const Refusal &r)
    {
        std::string items;
        auto i16 = [&items](int v) {
            items.push_back(static_cast<char>((v >> 8) & 0xFF));
            items.push_back(static_cast<char>(v & 0xFF));
        };
        i16(13);
        i16(r.native);
        i16(0);
        i16(r.offset);
        i16(0);  // no message parameter
        i16(12);
        const bool header = request.size() >= 6 && static_cast<unsigned char>(request[2]) == 6 &&
                            ((static_cast<unsigned char>(request[0]) << 8) | static_cast<unsigned char>(request[1])) ==
                                static_cast<int>(request.size());
        if (!header)
            return items;
        const size_t length = items.size() + 6;
        std::string out{static_cast<char>(length >> 8), static_cast<char>(length & 0xFF), 6, request[3], 0, 0};
        return out + items;
    }

    bool refused(const std::string &request, std::string &reply, bool &cut)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        if (armed_ != nullptr && armed_->cutsConnection) {
            cut = true;
            armed_ = nullptr;
            return false;
        }
        if (armed_ != nullptr) {
            reply = refusal(request, *armed_);
            armed_ = nullptr;
            return true;
        }
        for (const Refusal &r : refusals_)
            if (request.find(r.text) != std::string::npos) {
                if (r.atExecution) {
                    armed_ = &r;
                    return false;
                }
                reply = refusal(request, r);
                return true;
            }
        return false;
    }

    void serve()
    {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, 100) == 0) {
        }
        if (stop_)
            return;
        const int client = accept(listener_, nullptr, nullptr);
        const int engine = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(enginePort_));
        if (client < 0 || connect(engine, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            close(client);
            close(engine);
            return;
        }
        char buffer[1 << 16];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {engine, POLLIN, 0}};
            if (poll(fds, 2, 100) <= 0)
                continue;
            if (fds[0].revents != 0) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                std::string request(buffer, static_cast<size_t>(n)), reply;
                bool cut = false;
                if (refused(request, reply, cut))
                    writeAll(client, reply);
                else
                    writeAll(engine, request);
                if (cut)
                    break;
            }
            if (fds[1].revents != 0) {
                const ssize_t n = read(engine, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                writeAll(client, std::string(buffer, static_cast<size_t>(n)));
            }
        }
        close(client);
        close(engine);
    }

    static void writeAll(int fd, const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    int enginePort_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Refusal> refusals_;
    std::vector<std::string> requests_;
    const Refusal *armed_ = nullptr;
};

}  // namespace odbctest

#endif
