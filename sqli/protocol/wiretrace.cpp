// The SQLIDEBUG wire trace: a text or binary record of every SQLI buffer sent and received, one file per
// process. The files hold the whole stream, so they are made with mode 0600 and never through a link; an
// existing file is replaced only when it is a plain file of this user. A terminal, /dev/null or a FIFO
// of this user with a reader is written to as it is, as every trace output is. A PAM answer appears
// masked. Trace failures never fail a statement; a trace that cannot go to its file says so, and one
// whose reader has gone stops with a message.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "envtable.h"
#include "oslib/control/codeplace.h"
#include "oslib/storedforms/byteorder.h"
#include "oslib/control/ostcb.h"
#include "oslib/files/traceoutput.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/wiretrace.h"

extern "C" {
TSN_ROUND_TRIP_DATA int16_t _sqdbg = SQDBG_OFF;
}

namespace {

constexpr int kStderr = 2;
constexpr int32_t kRowStep = 10;
constexpr int32_t kTargetMax = 80;
constexpr int16_t kLevelCode = 110;
constexpr int16_t kMaxLevel = 316;
constexpr unsigned char kMaskByte = '*';

struct TraceRow {
    int32_t pid = 0;  // 0: free
    ostcb *os_block = nullptr;
    int fd = kStderr;
    std::string path;  // empty: the standard error stream
};

// The trace table of the process (copied into a forked child, which then opens a file of its own).
struct TraceTable {
    int32_t current = 0;
    std::vector<TraceRow> rows;
    int16_t level = 0;
    std::string first_path;
    int fd = kStderr;
    std::string path;  // of fd; empty: the standard error stream
};

TraceTable &table()
{
    static TraceTable *t = new TraceTable;  // lives until exit: dumps may run from atexit handlers
    return *t;
}

// Secret bytes of a send buffer: masked in the trace of the buffer that holds them.
struct Secret {
    const currpipe *pipe = nullptr;
    const unsigned char *start = nullptr;  // nullptr: at the start of the next buffer
    int32_t left = 0;
};
Secret g_secret;

// Writes to a trace output of this process; one whose reader has gone ends the trace.
void write_to(int fd, const std::string &path, const void *bytes, size_t n)
{
    if (_sqdbg == SQDBG_OFF)
        return;
    if (!tsn::oslib::writeTraceOutput(fd, bytes, n, path.empty() ? nullptr : path.c_str()))
        _sqdbg = SQDBG_OFF;
}

void write_all(int fd, const void *bytes, size_t n)
{
    write_to(fd, table().path, bytes, n);
}

void message(const char *text)
{
    // Through the trace's own standard error stream: a reader of it that has gone is no harm.
    std::fputs(text, tsn::oslib::standardErrorTraceStream());
    std::fflush(tsn::oslib::standardErrorTraceStream());
}

void put16(std::string &out, int value)
{
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

void put32(std::string &out, int32_t value)
{
    unsigned char b[4];
    stlong(value, b);
    out.append(reinterpret_cast<char *>(b), 4);
}

std::string level_record()
{
    std::string record;
    put16(record, kLevelCode);
    put16(record, table().level);
    return record;
}

bool forked(ostcb *os_block)
{
    if (os_block == nullptr)
        os_block = CheckOsInit();
    return os_block != nullptr && os_block->forked != 0;
}

enum class Direction { Sent, Received, Connect };

// Text header and binary tag of a buffer; connection statements always read as sent by the client.
void direction_labels(Direction direction, ostcb *os_block, const char **text, const char **tag)
{
    bool client = direction == Direction::Connect || forked(os_block) == (direction == Direction::Sent);
    *text = client ? "C->S" : "S->C";
    *tag = client ? "CS" : "SC";
}

void dump(Direction direction, const unsigned char *bytes, int32_t count, ostcb *os_block, long ascid)
{
    change_sqdbg(static_cast<int32_t>(getpid()), os_block);
    const char *text_label;
    const char *tag;
    direction_labels(direction, os_block, &text_label, &tag);
    int fd = table().fd;
    if (_sqdbg == SQDBG_BINARY) {
        std::string record(tag);
        put32(record, count);
        write_all(fd, record.data(), record.size());
        dump_tmstamp();
        write_all(fd, bytes, static_cast<size_t>(count));
        return;
    }
    char line[96];
    int n = std::snprintf(line, sizeof line,
                          direction == Direction::Received ? "\r\n %s (%#lx)  %d\r\n" : "\r\n %s (%#lx) %d\r\n",
                          text_label, ascid, count);
    std::string out(line, static_cast<size_t>(n));
    out.reserve(out.size() + static_cast<size_t>(count) * 5 + static_cast<size_t>(count) / 8);
    for (int32_t i = 0; i < count; ++i) {
        n = std::snprintf(line, sizeof line, "  %2x", bytes[i]);
        out.append(line, static_cast<size_t>(n));
        if ((i + 1) % 16 == 0)
            out.append("\r\n");
    }
    write_all(fd, out.data(), out.size());
}

// The buffer as the trace shows it: secret bytes that lie in it replaced by '*'.
const unsigned char *masked(const unsigned char *bytes, int32_t count, const currpipe *pipe,
                            std::vector<unsigned char> &copy)
{
    if (g_secret.left <= 0 || g_secret.pipe != pipe)
        return bytes;
    const unsigned char *end = bytes + count;
    const unsigned char *start = g_secret.start != nullptr ? g_secret.start : bytes;
    if (start < bytes || start >= end)
        return bytes;
    copy.assign(bytes, end);
    int32_t in_buffer = static_cast<int32_t>(end - start);
    int32_t n = g_secret.left < in_buffer ? g_secret.left : in_buffer;
    std::memset(copy.data() + (start - bytes), kMaskByte, static_cast<size_t>(n));
    g_secret.left -= n;
    g_secret.start = nullptr;  // what is left of it opens the next buffer
    if (g_secret.left == 0)
        g_secret.pipe = nullptr;
    return copy.data();
}

// Whether the trace output is a file this process made or took over, whose owner it sets; a terminal
// or FIFO written to as it is keeps its owner.
bool madeFile(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::string trace_path(const char *name, int32_t pid)
{
    return std::string(name) + "_" + std::to_string(pid);
}

}  // namespace

extern "C" {

int fe_open_sqdbgfile(const char *name, int32_t pid, char **path)
{
    std::string file = trace_path(name, pid);
    if (path != nullptr)
        *path = strdup(file.c_str());
    // A file of this name left by an earlier process of the same id is replaced.
    return tsn::oslib::openTraceOutput(file.c_str(), tsn::oslib::TraceOpen::Replace);
}

int open_sqdbgfile(const char *name, int32_t row, int32_t pid)
{
    TraceTable &t = table();
    int fd = kStderr;
    std::string opened;  // the path of fd; empty for the standard error stream
    if (name == nullptr) {
        if (_sqdbg == SQDBG_BINARY) {
            message("SQLIDEBUG: Must specify file.\n");
            _sqdbg = SQDBG_OFF;
            return -1;
        }
    } else {
        char *path = nullptr;
        fd = fe_open_sqdbgfile(name, pid, &path);
        std::string file = path != nullptr ? path : trace_path(name, pid);
        std::free(path);
        const char *failure = nullptr;
        if (fd < 0) {
            failure = "SQLIDEBUG: Can't open file %s.\n";
        } else if (madeFile(fd) && fchown(fd, getuid(), getgid()) != 0) {
            failure = "SQLIDEBUG: Can't change owner on %s.\n";
            ::close(fd);
            ::unlink(file.c_str());
        }
        if (failure != nullptr) {
            // Said in both modes: a text trace then goes on to the standard error stream, a binary
            // one stops.
            fd = kStderr;
            std::fprintf(tsn::oslib::standardErrorTraceStream(), failure, file.c_str());
            std::fflush(tsn::oslib::standardErrorTraceStream());
            if (_sqdbg == SQDBG_BINARY) {
                _sqdbg = SQDBG_OFF;
                return -1;
            }
        } else {
            if (_sqdbg == SQDBG_BINARY) {
                std::string header("SQLI");
                put32(header, 1);
                write_to(fd, file, header.data(), header.size());
            }
            if (row == 0)
                t.first_path = file;
            if (!t.rows.empty() && row != 0) {
                std::string level = level_record();
                write_to(fd, file, level.data(), level.size());
            }
            opened = file;
        }
    }
    if (t.rows.empty() || row < 0) {
        size_t first_new = t.rows.size();
        t.rows.resize(t.rows.size() + kRowStep);
        if (row < 0)
            row = static_cast<int32_t>(first_new);
    }
    if (row >= static_cast<int32_t>(t.rows.size()))
        return -1;
    if (t.rows[row].fd > kStderr && t.rows[row].fd != fd && t.rows[row].pid == pid)
        ::close(t.rows[row].fd);  // the same process starting its trace again
    t.rows[row] = TraceRow{pid, CheckOsInit(), fd, opened};
    t.current = row;
    t.fd = fd;
    t.path = opened;
    return 0;
}

void _sqdbgsetup(void)
{
    _sqdbg = SQDBG_OFF;
    const char *value = ggetenv("SQLIDEBUG");
    if (value == nullptr)
        return;
    const char *name;
    if (value[0] == '1') {
        _sqdbg = SQDBG_TEXT;
        name = value[1] == ':' ? value + 2 : value + 1;
    } else if (value[0] == '2') {
        if (value[1] != ':' || value[2] == '\0') {
            message("Invalid syntax for SQLIDEBUG environment variable.\n");
            return;
        }
        _sqdbg = SQDBG_BINARY;
        name = value + 2;
    } else {
        return;
    }
    open_sqdbgfile(name, 0, static_cast<int32_t>(getpid()));
}

void change_sqdbg(int32_t pid, ostcb *os_block)
{
    TraceTable &t = table();
    if (t.fd == kStderr || t.rows.empty() || t.rows[t.current].pid == pid)
        return;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        if (t.rows[i].pid == pid) {
            t.current = static_cast<int32_t>(i);
            t.fd = t.rows[i].fd;
            t.path = t.rows[i].path;
            return;
        }
    }
    // A new process: mark the fork in the file it inherited, then give it its own.
    bool flag = forked(os_block);
    if (_sqdbg == SQDBG_BINARY) {
        std::string marker(flag ? "SF" : "CF");
        put32(marker, pid);
        write_all(t.fd, marker.data(), marker.size());
    } else {
        char line[64];
        int n = std::snprintf(line, sizeof line, "\r\n %s PID %d\r\n",
                              flag ? "S->F FORKED PROCESS" : "C->F FORKED PROCESS", pid);
        write_all(t.fd, line, static_cast<size_t>(n));
    }
    int32_t free_row = -1;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        if (t.rows[i].pid == 0) {
            free_row = static_cast<int32_t>(i);
            break;
        }
    }
    std::string first = t.first_path;
    open_sqdbgfile(first.c_str(), free_row, pid);
}

void dump_tmstamp(void)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
    unsigned char stamp[8];
    network_stdbl(seconds, stamp, 1);
    write_all(table().fd, stamp, sizeof stamp);
}

void dump_write_buffer(const void *bytes, int32_t count, ostcb *os_block, struct currpipe *pipe)
{
    if (_sqdbg == SQDBG_OFF || count <= 0 || bytes == nullptr)
        return;
    std::vector<unsigned char> copy;
    const unsigned char *shown = masked(static_cast<const unsigned char *>(bytes), count, pipe, copy);
    long ascid = pipe != nullptr ? reinterpret_cast<long>(pipe->status.ascid) : 0;
    dump(Direction::Sent, shown, count, os_block, ascid);
}

void dump_read_buffer(int32_t count, const void *bytes, ostcb *os_block, struct currpipe *pipe)
{
    if (_sqdbg == SQDBG_OFF || count < 0 || (bytes == nullptr && count > 0))
        return;
    long ascid = pipe != nullptr ? reinterpret_cast<long>(pipe->status.ascid) : 0;
    dump(Direction::Received, static_cast<const unsigned char *>(bytes), count, os_block, ascid);
}

void trace_connect(int32_t statement, const char *target, const char *name, int32_t kind)
{
    if (_sqdbg == SQDBG_OFF || statement < 0 || statement > 2)
        return;
    std::string record;
    put16(record, 'p' + statement);
    put16(record, kind);
    for (const char *text : {target, name}) {
        std::string_view view = text != nullptr ? std::string_view(text) : std::string_view();
        if (view.size() > kTargetMax)
            view = view.substr(0, kTargetMax);
        put16(record, static_cast<int>(view.size()));
        record.append(view);
        if (view.size() % 2 != 0)
            record.push_back('\0');
    }
    dump(Direction::Connect, reinterpret_cast<const unsigned char *>(record.data()),
         static_cast<int32_t>(record.size()), nullptr, 0);
}

void set_sqdbg_level(int16_t level)
{
    table().level = level > kMaxLevel ? kMaxLevel : level;
}

void _sqdbg_secret(struct currpipe *pipe, int32_t n)
{
    if (_sqdbg == SQDBG_OFF || pipe == nullptr || n <= 0)
        return;
    g_secret.pipe = pipe;
    g_secret.start = pipe->send_left > 0 ? pipe->write_pos : nullptr;
    g_secret.left = n;
}

}  // extern "C"
