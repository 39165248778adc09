// The server-driven file transfer (reply code 98): the server asks the client to open, send, receive
// into and close a file of the client's machine. A server may only touch a file that the statement's
// own text names (FILETOBLOB, FILETOCLOB, LOTOFILE with 'client'): any other name is refused as a file
// that cannot be opened, so a hostile server can neither read nor overwrite the client's files.
// Local failures are answered to the server as ERR items, never recorded on the handle: the server's
// own error then arrives as an ordinary ERR reply.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "errnums.h"
#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/exchange.h"
#include "odbc/statement/exchange_internal.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace odbc::reply {
namespace {

enum FileOp : int16_t { kOpen = 0, kClose = 1, kSend = 2, kReceive = 3 };
constexpr int16_t kFileReadMessage = 106, kFileWriteMessage = 107;
constexpr int32_t kChunkStart = 32000;

// The driver's error answer during a transfer: ERR, the code, three zero words.
void answerError(const Context &cx, int16_t code)
{
    _iputint(SQLI_ERR, cx.pipe);
    _iputint(code, cx.pipe);
    _iputint(0, cx.pipe);
    _iputint(0, cx.pipe);
    _iputint(0, cx.pipe);
}

bool endsWithEot(const Context &cx)
{
    if (static_cast<int16_t>(_igetint(cx.pipe)) == SQLI_EOT)
        return true;
    answerError(cx, errnum::kUnexpectedReply);
    return false;
}

int openFlags(int32_t server)
{
    // The server's flags: 1 read, 2 write, 4 create, 8 truncate, 16 append.
    int flags = (server & 2) != 0 ? ((server & 1) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
    if ((server & 4) != 0)
        flags |= O_CREAT;
    if ((server & 8) != 0)
        flags |= O_TRUNC;
    if ((server & 16) != 0)
        flags |= O_APPEND;
    return flags | O_NOFOLLOW | O_CLOEXEC;
}

void openFile(const Context &cx, ReplyState &rs)
{
    int32_t n = static_cast<int32_t>(_igetunsigned(cx.pipe));
    std::string name(static_cast<size_t>(n), '\0');
    _igetbuf(name.data(), n, cx.pipe);
    if ((n & 1) != 0)
        _igetpad(cx.pipe);
    _igetlong(cx.pipe);  // the mode the server asks for: files are made readable by their owner only
    int32_t flags = _igetlong(cx.pipe);
    rs.file_offset = _igetlong(cx.pipe);
    if (!endsWithEot(cx))
        return;
    bool named = std::find(rs.file_paths.begin(), rs.file_paths.end(), name) != rs.file_paths.end();
    if (n > kMaxFileName || !named) {
        answerError(cx, errnum::kFileOpen);
        return;
    }
    if (rs.file_fd >= 0)
        close(rs.file_fd);
    rs.file_fd = open(name.c_str(), openFlags(flags), 0600);
    if (rs.file_fd < 0)
        answerError(cx, static_cast<int16_t>(-errno));
}

void sendFile(const Context &cx, ReplyState &rs)
{
    int32_t chunk = static_cast<int16_t>(_igetint(cx.pipe));
    int32_t limit = _igetlong(cx.pipe);
    if (!endsWithEot(cx))
        return;
    if (rs.file_fd < 0) {
        answerError(cx, errnum::kFileOpen);
        return;
    }
    struct stat st {};
    if (fstat(rs.file_fd, &st) != 0 || chunk <= 0) {
        answerError(cx, errnum::kFileRead);
        return;
    }
    int64_t length = std::max<int64_t>(0, static_cast<int64_t>(st.st_size) - rs.file_offset);
    if (limit >= 0 && length >= limit)
        length = limit;
    length = std::min<int64_t>(length, INT32_MAX);
    std::vector<char> buffer(static_cast<size_t>(chunk));
    _iputint(kFileReadMessage, cx.pipe);
    _iputlong(static_cast<int32_t>(length), cx.pipe);
    if (rs.file_offset != 0 && lseek(rs.file_fd, rs.file_offset, SEEK_SET) < 0) {
        answerError(cx, errnum::kFileRead);
        return;
    }
    while (length > 0) {
        ssize_t got = read(rs.file_fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(length, chunk)));
        if (got < 0) {
            answerError(cx, errnum::kFileRead);
            return;
        }
        if (got == 0)
            break;
        _iputint(kFileReadMessage, cx.pipe);
        _iputint(static_cast<int>(got), cx.pipe);
        _iputpbuf(buffer.data(), static_cast<int32_t>(got), cx.pipe);
        length -= got;
    }
}

void receiveFile(const Context &cx, ReplyState &rs)
{
    if (rs.file_fd < 0) {
        answerError(cx, errnum::kFileOpen);
        return;
    }
    std::vector<char> buffer;
    buffer.reserve(kChunkStart);
    for (;;) {
        int16_t code = static_cast<int16_t>(_igetint(cx.pipe));
        if (streamLost(cx))
            return;
        if (code == SQLI_ERR) {
            answerError(cx, errnum::kUnexpectedReply);
            return;
        }
        if (code != kFileWriteMessage)
            break;
        int32_t n = static_cast<int32_t>(_igetunsigned(cx.pipe));
        buffer.resize(static_cast<size_t>(n));
        _igetbuf(buffer.data(), n, cx.pipe);
        if ((n & 1) != 0)
            _igetpad(cx.pipe);
        if (write(rs.file_fd, buffer.data(), static_cast<size_t>(n)) != n) {
            answerError(cx, errnum::kFileWrite);
            return;
        }
    }
    _iputint(kFileWriteMessage, cx.pipe);
    _iputlong(static_cast<int32_t>(lseek(rs.file_fd, 0, SEEK_CUR)), cx.pipe);
}

}  // namespace

int16_t fileTransfer(const Context &cx)
{
    ReplyState scratch;
    ReplyState &rs = cx.stmt != nullptr ? cx.stmt->exec.reply : scratch;
    int16_t op = static_cast<int16_t>(_igetint(cx.pipe));
    switch (op) {
    case kOpen:
        openFile(cx, rs);
        break;
    case kClose:
        if (endsWithEot(cx) && rs.file_fd >= 0) {
            close(rs.file_fd);
            rs.file_fd = -1;
        }
        break;
    case kSend:
        sendFile(cx, rs);
        break;
    case kReceive:
        receiveFile(cx, rs);
        break;
    default:
        break;
    }
    if (streamLost(cx))
        return protocolFault(cx);
    _iputint(SQLI_EOT, cx.pipe);
    requestSent(cx.dbc, cx.stmt);
    int16_t rc = flushBuffers(cx.diag, cx.dbc, *cx.word);
    if (rs.file_fd >= 0 && cx.stmt == nullptr) {
        close(rs.file_fd);
        rs.file_fd = -1;
    }
    return rc;
}

}  // namespace odbc::reply
