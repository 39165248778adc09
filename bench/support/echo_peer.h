// The floor of a request and its reply: a second process of the program that answers 8-byte messages,
// over loopback TCP (both ends with TCP_NODELAY, as the client's transport and the engine set theirs) or
// over a pair of pipes. A message may ask the echo to hold its answer back by busy work for a while first,
// so that the floor can be taken at a server's answer time as well as at once. The busy work is a spin
// that touches no memory, or a sweep through 1 MiB of memory first (which may outlast the delay), as a
// server's work goes through its code and data, so that a client sharing the echo's processor finds many
// of its cache lines gone when it wakes. An answer asked for at once is neither. The answer is the message
// itself, or as many bytes as the message asks for (a server's reply of that size), written at once.
#ifndef TSN_BENCH_SUPPORT_ECHO_PEER_H
#define TSN_BENCH_SUPPORT_ECHO_PEER_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class EchoPeer {
public:
    enum class Link { Tcp, Pipes };
    // How the echo holds an answer back.
    enum class Wait { Spin, Sweep };
    // The echo started on its own link; error() tells what failed when it was not.
    explicit EchoPeer(Link link);
    // Closes this end and waits for the echo, which sees the end of its input.
    ~EchoPeer();
    EchoPeer(const EchoPeer &) = delete;
    EchoPeer &operator=(const EchoPeer &) = delete;

    const std::string &error() const { return error_; }
    // The most bytes an answer may have.
    static constexpr uint32_t kMostReplyBytes = (1u << 24) - 1;

    // One message sent and its answer of replyBytes (the message's own size when fewer) read back, the
    // echo answering delayNanos after it read the message (busy the way wait says); false when the echo
    // stopped or replyBytes is more than kMostReplyBytes.
    bool turn(uint32_t delayNanos = 0, Wait wait = Wait::Spin, uint32_t replyBytes = 0);

private:
    bool startEcho(int in, int out, int closeInChild);

    int out_ = -1;
    int in_ = -1;
    pid_t pid_ = -1;
    std::string error_;
    std::vector<unsigned char> reply_;
};

} // namespace bench

#endif
