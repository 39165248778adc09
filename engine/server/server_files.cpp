/*
 * The FILE requests of the engine and the reading of the client's answers (see server_files.h).
 */
#include "engine/server/server_files.h"

#include <algorithm>

#include "engine/session/errors.h"
#include "engine/protocol/protocol_values.h"
#include "engine/protocol/protocol_wire.h"
#include "errnums.h"
#include "int8.h"

namespace tsn::engine {
namespace {

// Sub-operations of a FILE request.
constexpr int kOpen = 0;
constexpr int kClose = 1;
constexpr int kRead = 2;
constexpr int kWrite = 3;
// Items of the answers and of the write request.
constexpr int16_t kReadData = 106;
constexpr int16_t kWriteData = 107;
// Open modes: read only; write only, created, truncated.
constexpr uint32_t kModeReadOnly = 0x10;
constexpr uint32_t kModeWriteCreateTruncate = 0x20 | 0x04;
// A file the engine writes is the user's alone.
constexpr uint32_t kCreatePermissions = 0600;
// A read to the end of the file.
constexpr int32_t kToTheEnd = -1;
// The status of a write request's end: the data are complete.
constexpr int kWriteComplete = 0;
// Why a session ends in the middle of a transfer.
constexpr char kClientWent[] = "the client went during a file transfer";
constexpr char kClientUnreachable[] = "the client cannot be reached for a file transfer";
constexpr char kAnswerGarbled[] = "the client's answer to a file request is not readable";
// Consumed answer bytes are dropped once this many have gathered.
constexpr size_t kCompactAfter = 64 * 1024;

void putInt8(wire::Writer &out, int64_t value)
{
    tsn_int8_t v = int8Of(value);
    unsigned char stored[INT8_STORED_SIZE];
    stint8(&v, stored);
    out.raw(std::string_view(reinterpret_cast<const char *>(stored), sizeof stored));
}

} // namespace

// The client's answer to one FILE request, read as its bytes arrive on the channel.
class ClientFileTransfer::Answer {
public:
    explicit Answer(ClientChannel &channel) : channel_(channel) {}

    // Each reader is false when the client went before the bytes came.
    bool i16(int16_t &value)
    {
        if (!fill(2))
            return false;
        value = wire::Reader(take(2)).i16();
        return true;
    }
    bool u16(uint16_t &value)
    {
        if (!fill(2))
            return false;
        value = wire::Reader(take(2)).u16();
        return true;
    }
    bool i32(int32_t &value)
    {
        if (!fill(4))
            return false;
        value = wire::Reader(take(4)).i32();
        return true;
    }
    // An INT8 in its stored form; present is false for the NULL form.
    bool int8(int64_t &value, bool &present)
    {
        if (!fill(INT8_STORED_SIZE))
            return false;
        std::string_view bytes = take(INT8_STORED_SIZE);
        tsn_int8_t v{};
        ldint8(reinterpret_cast<const unsigned char *>(bytes.data()), &v);
        present = v.sign != 0;
        value = present ? int8Value(v) : 0;
        return true;
    }
    // n bytes and the pad byte after an odd count, appended to into (nullptr: dropped).
    bool bytes(size_t n, std::string *into)
    {
        for (size_t left = n; left > 0;) {
            if (pos_ == buffer_.size() && !fill(1))
                return false;
            const size_t piece = std::min(left, buffer_.size() - pos_);
            if (into != nullptr)
                into->append(buffer_, pos_, piece);
            take(piece);
            left -= piece;
        }
        if ((n & 1) == 0)
            return true;
        if (!fill(1))
            return false;
        take(1);
        return true;
    }
    // Whether an error item comes where the size of a read or write answer is due. A 64-bit size opens
    // with its sign word (-1, 0 or 1), never the error code; a 32-bit size may open with the code's
    // value, but the error item's third word is 0 where the word after a size is a code that never is.
    bool errorInsteadOfSize(bool wide, bool &error)
    {
        if (!fill(wide ? 2 : 6))
            return false;
        wire::Reader ahead(std::string_view(buffer_).substr(pos_, 6));
        const int16_t first = ahead.i16();
        ahead.i16();
        error = first == sqli::kErr && (wide || ahead.i16() == 0);
        return true;
    }
    // Bytes came after the answer's end.
    bool trailing() const { return pos_ != buffer_.size(); }

private:
    // At least n unread bytes, waiting for the client as long as it sends.
    bool fill(size_t n)
    {
        if (pos_ >= kCompactAfter) {
            buffer_.erase(0, pos_);
            pos_ = 0;
        }
        while (buffer_.size() - pos_ < n)
            if (!channel_.receive(buffer_))
                return false;
        return true;
    }
    std::string_view take(size_t n)
    {
        std::string_view bytes(buffer_.data() + pos_, n);
        pos_ += n;
        return bytes;
    }

    ClientChannel &channel_;
    std::string buffer_;
    size_t pos_ = 0;
};

bool ClientFileTransfer::send(const wire::Writer &request)
{
    std::string bytes;
    if (replies_ != nullptr) {
        bytes = replies_->bytes();
        *replies_ = wire::Writer{};
    }
    bytes += request.bytes();
    if (!channel_->send(bytes))
        broken_ = true;
    return !broken_;
}

Status ClientFileTransfer::unreadable(const std::string &reason)
{
    broken_ = true;
    return Status::error(errnum::kUnexpectedReply, reason);
}

Status ClientFileTransfer::answerEnd(Answer &answer, int failure, const std::string &path)
{
    int16_t code = 0;
    if (!answer.i16(code))
        return unreadable(kClientWent);
    return answerEnd(answer, code, failure, path);
}

Status ClientFileTransfer::answerEnd(Answer &answer, int16_t code, int failure, const std::string &path)
{
    Status outcome;
    if (code == sqli::kErr) {
        int16_t error = 0, isam = 0, offset = 0, length = 0;
        if (!answer.i16(error) || !answer.i16(isam) || !answer.i16(offset) || !answer.i16(length)
            || !answer.i16(code))
            return unreadable(kClientWent);
        // The client's code is a system error number or one of its own negative numbers: it travels as
        // the ISAM code, negative as ISAM codes are.
        outcome = Status::error(failure, path, error > 0 ? -error : error);
    }
    if (code != sqli::kEotReply || answer.trailing())
        return unreadable(kAnswerGarbled);
    return outcome;
}

Status ClientFileTransfer::open(const std::string &path, bool forWriting, Answer &answer)
{
    const bool wide = sqli::wideFileSizes(caps_);
    wire::Writer request;
    request.i16(sqli::kFile);
    request.i16(kOpen);
    request.string(path);
    request.i32(static_cast<int32_t>(forWriting ? kCreatePermissions : 0));
    request.i32(static_cast<int32_t>(forWriting ? kModeWriteCreateTruncate : kModeReadOnly));
    if (wide)
        putInt8(request, 0);
    else
        request.i32(0);
    request.i16(sqli::kEotReply);
    if (!send(request))
        return unreadable(kClientUnreachable);
    return answerEnd(answer, errnum::kFileOpen, path);
}

Status ClientFileTransfer::close(const std::string &path, Answer &answer)
{
    wire::Writer request;
    request.i16(sqli::kFile);
    request.i16(kClose);
    request.i16(sqli::kEotReply);
    if (!send(request))
        return unreadable(kClientUnreachable);
    return answerEnd(answer, errnum::kFileClose, path);
}

Status ClientFileTransfer::read(const std::string &path, std::string &data, Answer &answer)
{
    const bool wideFile = sqli::wideFileSizes(caps_);
    const bool wideRead = sqli::wideReadLengths(caps_);
    wire::Writer request;
    request.i16(sqli::kFile);
    request.i16(kRead);
    if (wideFile)
        request.i32(static_cast<int32_t>(kClientReadBuffer));
    else
        request.u16(kClientReadBuffer);
    if (wideRead)
        putInt8(request, kToTheEnd);
    else
        request.i32(kToTheEnd);
    request.i16(sqli::kEotReply);
    if (!send(request))
        return unreadable(kClientUnreachable);

    int16_t code = 0;
    if (!answer.i16(code))
        return unreadable(kClientWent);
    if (code != kReadData) {
        // An error before the data (the request was not taken, no file is open).
        if (code != sqli::kErr)
            return unreadable(kAnswerGarbled);
        return answerEnd(answer, code, errnum::kFileRead, path);
    }
    bool refused = false;
    if (!answer.errorInsteadOfSize(wideRead, refused))
        return unreadable(kClientWent);
    if (refused) {
        // The file's size could not be told, or does not fit the width.
        if (!answer.i16(code))
            return unreadable(kClientWent);
        return answerEnd(answer, code, errnum::kFileRead, path);
    }
    int64_t total = 0;
    if (wideRead) {
        bool present = false;
        if (!answer.int8(total, present))
            return unreadable(kClientWent);
        if (!present)
            return unreadable(kAnswerGarbled);
    } else {
        int32_t narrow = 0;
        if (!answer.i32(narrow))
            return unreadable(kClientWent);
        total = narrow;
    }
    if (total < 0)
        return unreadable(kAnswerGarbled);
    // A file too large to take is still read off the stream, so that the client stays in step.
    const bool keep = static_cast<uint64_t>(total) <= kMaxClientFile;
    // The total is the client's word: room grows with the bytes that come, past a first megabyte.
    if (keep)
        data.reserve(std::min<size_t>(static_cast<size_t>(total), 1u << 20));
    int64_t received = 0;
    for (;;) {
        if (!answer.i16(code))
            return unreadable(kClientWent);
        if (code != kReadData)
            break;
        int64_t length = 0;
        if (wideFile) {
            int32_t n = 0;
            if (!answer.i32(n))
                return unreadable(kClientWent);
            length = n;
        } else {
            uint16_t n = 0;
            if (!answer.u16(n))
                return unreadable(kClientWent);
            length = n;
        }
        if (length < 0 || length > total - received)
            return unreadable(kAnswerGarbled);
        if (!answer.bytes(static_cast<size_t>(length), keep ? &data : nullptr))
            return unreadable(kClientWent);
        received += length;
    }
    if (Status s = answerEnd(answer, code, errnum::kFileRead, path); !s.ok())
        return s;
    // Fewer bytes than announced: the file changed under the transfer; half a value is no value.
    if (received != total || !keep)
        return Status::error(errnum::kFileRead, path);
    return Status::success();
}

Status ClientFileTransfer::write(const std::string &path, std::string_view data, Answer &answer)
{
    const bool wideFile = sqli::wideFileSizes(caps_);
    wire::Writer request;
    request.i16(sqli::kFile);
    request.i16(kWrite);
    for (size_t at = 0; at < data.size(); at += kClientWriteItem) {
        const std::string_view item = data.substr(at, kClientWriteItem);
        request.i16(kWriteData);
        request.i16(static_cast<int>(item.size()));
        request.padded(item);
    }
    request.i16(sqli::kErr);
    request.u16(kWriteComplete);
    if (!send(request))
        return unreadable(kClientUnreachable);

    int16_t code = 0;
    if (!answer.i16(code))
        return unreadable(kClientWent);
    if (code == kWriteData) {
        bool refused = false;
        if (!answer.errorInsteadOfSize(wideFile, refused))
            return unreadable(kClientWent);
        if (refused) {
            if (!answer.i16(code))
            return unreadable(kClientWent);
            return answerEnd(answer, code, errnum::kFileWrite, path);
        }
        // The file's size after writing, which the engine does not need.
        bool present = true;
        int64_t size = 0;
        int32_t narrow = 0;
        if (wideFile ? !answer.int8(size, present) : !answer.i32(narrow))
            return unreadable(kClientWent);
        if (!present)
            return unreadable(kAnswerGarbled);
        return answerEnd(answer, errnum::kFileWrite, path);
    }
    // An error without the size (no file open, the data could not be written).
    if (code != sqli::kErr)
        return unreadable(kAnswerGarbled);
    return answerEnd(answer, code, errnum::kFileWrite, path);
}

Status ClientFileTransfer::readFile(const std::string &path, std::string &data)
{
    data.clear();
    if (channel_ == nullptr)
        return Status::error(errnum::kFileOpen, path);
    if (broken_)
        return Status::error(errnum::kUnexpectedReply, "the client's file transfers are out of step");
    Answer opened(*channel_);
    if (Status s = open(path, false, opened); !s.ok())
        return s;
    Answer reading(*channel_);
    Status outcome = read(path, data, reading);
    if (broken_)
        return outcome;
    Answer closing(*channel_);
    Status closed = close(path, closing);
    if (outcome.ok())
        outcome = closed;
    if (!outcome.ok())
        data.clear();
    return outcome;
}

Status ClientFileTransfer::writeFile(const std::string &path, std::string_view data)
{
    if (channel_ == nullptr)
        return Status::error(errnum::kFileOpen, path);
    if (broken_)
        return Status::error(errnum::kUnexpectedReply, "the client's file transfers are out of step");
    Answer opened(*channel_);
    if (Status s = open(path, true, opened); !s.ok())
        return s;
    Answer writing(*channel_);
    Status outcome = write(path, data, writing);
    if (broken_)
        return outcome;
    // The client keeps a file open after a failure until it is told to close it.
    Answer closing(*channel_);
    Status closed = close(path, closing);
    return outcome.ok() ? closed : outcome;
}

} // namespace tsn::engine
