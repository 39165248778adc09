/*
 * The client's files as a running statement reaches them: FILE requests (98) that the engine puts into
 * the reply stream of the request under way, each sent at once with the replies written before it, and
 * the client's answers read before the statement goes on.
 *
 * One transfer is open, read or write, and close. The capability vector the session announced chooses
 * the widths of offsets, sizes and lengths. An error answer of the client fails the statement; an answer
 * that cannot be read in step, or a client that went, breaks the stream, and the session must end.
 */
#ifndef TSN_ENGINE_SERVER_FILES_H
#define TSN_ENGINE_SERVER_FILES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/protocol/protocol_codes.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

namespace wire {
class Writer;
}

// The connection to the client while a request is under way, for the exchanges the engine starts in the
// middle of its reply. The listener implements it on the association; tests use a scripted client.
class ClientChannel {
public:
    virtual ~ClientChannel() = default;
    // Sends bytes to the client at once; false when the connection failed.
    virtual bool send(std::string_view bytes) = 0;
    // Waits for the client's next bytes and appends them to bytes; false when none come (the client went
    // or took too long).
    virtual bool receive(std::string &bytes) = 0;
};

// The largest client file the engine takes in (FILETOBLOB, FILETOCLOB).
constexpr size_t kMaxClientFile = 64u << 20;
// The buffer size a read request names: the client's chunks are at most this long.
constexpr uint32_t kClientReadBuffer = 32768;
// The longest data item of a write request.
constexpr size_t kClientWriteItem = 32767;

class ClientFileTransfer final : public ClientFiles {
public:
    // caps is the session's capability vector, read at each transfer.
    explicit ClientFileTransfer(const sqli::Capabilities &caps) : caps_(caps) {}

    // The channel to the client (nullptr: none, every transfer fails with -461).
    void setChannel(ClientChannel *channel) { channel_ = channel; }
    // The replies of the request under way, which go to the client ahead of each FILE request and are
    // then emptied (nullptr between requests).
    void setReplies(wire::Writer *replies) { replies_ = replies; }
    // The client's answers could not be read in step, or the client went: the session must end.
    bool broken() const { return broken_; }

    Status readFile(const std::string &path, std::string &data) override;
    Status writeFile(const std::string &path, std::string_view data) override;

private:
    class Answer;

    // Sends the replies written so far and request; false (broken) when the client cannot be reached.
    bool send(const wire::Writer &request);
    Status open(const std::string &path, bool forWriting, Answer &answer);
    Status close(const std::string &path, Answer &answer);
    Status read(const std::string &path, std::string &data, Answer &answer);
    Status write(const std::string &path, std::string_view data, Answer &answer);
    // The end of an answer: its end of transmission, or an error item then the end of transmission. An
    // error item gives failure with the client's code as its ISAM code.
    Status answerEnd(Answer &answer, int failure, const std::string &path);
    // The same when its first code has been read.
    Status answerEnd(Answer &answer, int16_t code, int failure, const std::string &path);
    // The answer cannot be read in step: the stream is broken.
    Status unreadable(const std::string &reason);

    const sqli::Capabilities &caps_;
    ClientChannel *channel_ = nullptr;
    wire::Writer *replies_ = nullptr;
    bool broken_ = false;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SERVER_FILES_H
