// Server-driven file transfer: the FILE reply's dispatch to its sub-operations, the open and close of the
// client file, the files a running statement named, and the answers' common items.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "errnums.h"
#include "int8.h"
#include "sqli/connection/connrec.h"
#include "sqli/statement/filexfer_internal.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/protocol/replyloop.h"

namespace {

constexpr int32_t kMaxName = static_cast<int32_t>(sizeof(sqlitcb::transfer_file)) - 1;
constexpr uint8_t kCap1WideFile = 0x02;
constexpr uint8_t kCap5WideRead = 0x20;
constexpr mode_t kCreateModeMask = 0600;

// Files named by the statement texts noted last, and the control block they were noted for.
struct NamedFiles {
    const sqlitcb *block = nullptr;
    std::vector<std::string> names;
};

// The names belong to the statement that the calling thread is sending (its block is noted with them).
NamedFiles &noted_files()
{
    thread_local NamedFiles files;
    return files;
}

// The quoted strings of a statement text ('...' or "...", a doubled quote standing for itself).
void collect_quoted(const char *text, std::vector<std::string> &out)
{
    if (text == nullptr)
        return;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p != '\'' && *p != '"')
            continue;
        const char quote = *p++;
        std::string literal;
        for (; *p != '\0'; ++p) {
            if (*p == quote) {
                if (p[1] != quote)
                    break;
                ++p;
            }
            literal.push_back(*p);
        }
        out.push_back(std::move(literal));
        if (*p == '\0')
            return;
    }
}

bool names_file(char **texts, const std::string &path)
{
    std::vector<std::string> quoted;
    for (char **piece = texts; piece != nullptr && *piece != nullptr; ++piece)
        collect_quoted(*piece, quoted);
    for (const std::string &name : quoted) {
        if (name == path)
            return true;
    }
    return false;
}

// The path was named by the running statement: a noted text, or a statement record of the connection.
bool statement_named(const std::string &path, sqlitcb *block)
{
    const NamedFiles &noted = noted_files();
    if (noted.block == block) {
        for (const std::string &name : noted.names) {
            if (name == path)
                return true;
        }
    }
    sqcurnode **records = _sqcurlist(block->current_conn);
    if (records == nullptr)
        return false;
    for (const sqcurnode *node = *records; node != nullptr; node = node->next) {
        if (names_file(node->cursor.cmd_text, path))
            return true;
    }
    return false;
}

// The end of a request's fields: false (after answering -408) when the closing 12 is not there.
bool closing_code(const sqfx::Request &request)
{
    if (_igetint(request.pipe) == SQLI_EOT)
        return true;
    sqfx::put_error(request, errnum::kUnexpectedReply);
    return false;
}

void open_file(const sqfx::Request &request)
{
    sqlitcb *block = request.block;
    currpipe *pipe = request.pipe;
    const int32_t length = _igetint(pipe);
    if (length < 0) {
        // Nothing after it can be read in step.
        sqfx::put_error(request, errnum::kUnexpectedReply);
        return;
    }
    const bool name_fits = length <= kMaxName;
    std::string path;
    if (name_fits) {
        path.resize(static_cast<size_t>(length));
        _igetpbuf(path.data(), length, pipe);
    } else {
        _igoblchars(length, pipe);
    }
    const uint32_t permissions = static_cast<uint32_t>(_igetlong(pipe));
    const int mode = static_cast<int>(_igetlong(pipe));
    int64_t offset = 0;
    int offset_error = 0;
    if (request.wide_file) {
        tsn_int8_t wide{};
        _igetint8(&wide, pipe);
        offset_error = int8totsnm_off_t(&wide, &offset);
    } else {
        offset = static_cast<uint32_t>(_igetlong(pipe));
    }
    if (!closing_code(request))
        return;
    if (!name_fits) {
        sqfx::put_error(request, errnum::kUnexpectedReply);
        return;
    }
    if (offset_error != 0) {
        sqfx::put_error(request, offset_error);
        return;
    }
    if (offset < 0) {
        sqfx::put_error(request, EINVAL);
        return;
    }
    if (!statement_named(path, block)) {
        sqfx::put_error(request, EACCES);
        return;
    }
    int flags = conv_to_system(mode) | O_CLOEXEC;
    if ((flags & O_CREAT) != 0)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(permissions) & kCreateModeMask);
    if (fd < 0) {
        sqfx::put_error(request, errno);
        return;
    }
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        const int error = errno;
        ::close(fd);
        sqfx::put_error(request, error);
        return;
    }
    // One file at a time: the one opened before is closed, not left behind.
    if (block->transfer.fd >= 0)
        ::close(block->transfer.fd);
    block->transfer.fd = fd;
    std::memcpy(block->transfer_file, path.c_str(), path.size() + 1);
    int8cvtsnm_off_t(offset, &block->transfer.offset);
    block->transfer.position = offset > INT32_MAX ? INT32_MAX : static_cast<int32_t>(offset);
}

void close_file(const sqfx::Request &request)
{
    if (!closing_code(request))
        return;
    sqlitcb *block = request.block;
    if (block->transfer.fd >= 0)
        ::close(block->transfer.fd);
    block->transfer.fd = -1;
}

bool capability(const sqlitcb *block, int index, uint8_t mask)
{
    return block->current_conn != nullptr && (block->current_conn->capabilities[index] & mask) != 0;
}

}  // namespace

namespace sqfx {

void put_error(const Request &request, int32_t code)
{
    _iputint(SQLI_ERR, request.pipe);
    _iputint(code, request.pipe);
    _iputint(0, request.pipe);
    _iputint(0, request.pipe);
    _iputint(0, request.pipe);
}

void end_answer(const Request &request)
{
    _iputint(SQLI_EOT, request.pipe);
    _iflushbuff(request.pipe);
}

}  // namespace sqfx

extern "C" {

int conv_to_system(int mode)
{
    int flags = O_RDONLY;
    if ((mode & SQ_FMODE_RDONLY) != 0)
        flags = O_RDONLY;
    else if ((mode & SQ_FMODE_WRONLY) != 0)
        flags = O_WRONLY | O_CREAT;
    else if ((mode & SQ_FMODE_RDWR) != 0)
        flags = O_RDWR | O_CREAT;
    if ((mode & SQ_FMODE_APPEND) != 0)
        flags |= O_APPEND | O_CREAT;
    if ((mode & SQ_FMODE_TRUNC) != 0)
        flags |= O_TRUNC | O_CREAT;
    if ((mode & SQ_FMODE_EXCL) != 0)
        flags |= O_EXCL | O_CREAT;
    return flags;
}

void _sqfx_statement_texts(char **texts, sqlitcb *block)
{
    NamedFiles &noted = noted_files();
    noted.block = block;
    noted.names.clear();
    for (char **piece = texts; piece != nullptr && *piece != nullptr; ++piece)
        collect_quoted(*piece, noted.names);
}

void _sqg_file_to_file(sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    const sqfx::Request request{block, pipe, capability(block, 1, kCap1WideFile), capability(block, 5, kCap5WideRead)};
    switch (_igetint(pipe)) {
    case SQ_FILE_OPEN:
        open_file(request);
        break;
    case SQ_FILE_CLOSE:
        close_file(request);
        break;
    case SQ_FILE_READ:
        sqfx::read_file(request);
        break;
    case SQ_FILE_WRITE:
        sqfx::write_file(request);
        break;
    default:
        _iputint(0, pipe);
        break;
    }
    sqfx::end_answer(request);
}

void pl_sqli_file_to_file(sqlitcb *block)
{
    _sqg_file_to_file(block);
}

}  // extern "C"
