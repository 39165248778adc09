// Trace outputs (see traceoutput.h): opened without waiting and never through a planted link, written
// without SIGPIPE, stopped with one message when their reader goes.
#include "oslib/files/traceoutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "oslib/control/ostcb.h"

namespace tsn::oslib {
namespace {

constexpr int kStandardError = 2;

// A terminal or /dev/null, also reached through a link (/dev/stderr): such a path can expose no file's
// contents. A FIFO only when the path names it directly and it belongs to this user, so that nobody can
// redirect the trace to a reader of theirs.
bool isStreamTarget(const struct stat &named, const struct stat &target)
{
    if (S_ISCHR(target.st_mode))
        return true;
    return S_ISFIFO(named.st_mode) && named.st_uid == geteuid();
}

// The open never waits for a FIFO's reader; once open, the descriptor blocks as any output does.
int madeBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Opens such a target as it is: -1 for anything else, or for a FIFO without a reader.
int openStreamDevice(const char *path)
{
    struct stat named {};
    struct stat target {};
    if (lstat(path, &named) != 0 || stat(path, &target) != 0 || !isStreamTarget(named, target))
        return -1;
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || opened.st_dev != target.st_dev || opened.st_ino != target.st_ino ||
        !isStreamTarget(S_ISFIFO(opened.st_mode) ? opened : named, opened)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return madeBlocking(fd);
}

struct StreamSink {
    int fd;
    std::atomic<bool> *readerGone;  // shared by the streams of one trace, or this sink's own
    std::atomic<bool> ownFlag;
    std::string path;               // empty: the standard error stream
};

ssize_t writeToSink(void *cookie, const char *bytes, size_t n)
{
    auto *sink = static_cast<StreamSink *>(cookie);
    if (!sink->readerGone->load() &&
        !writeTraceOutput(sink->fd, bytes, n, sink->path.empty() ? nullptr : sink->path.c_str()))
        sink->readerGone->store(true);
    return static_cast<ssize_t>(n);
}

int closeSink(void *cookie)
{
    auto *sink = static_cast<StreamSink *>(cookie);
    const int result = close(sink->fd);
    delete sink;
    return result;
}

FILE *streamOver(int fd, const char *path, std::atomic<bool> *readerGone)
{
    auto *sink = new StreamSink{fd, readerGone, {false}, path != nullptr ? path : ""};
    if (sink->readerGone == nullptr)
        sink->readerGone = &sink->ownFlag;
    FILE *stream = fopencookie(sink, "w", cookie_io_functions_t{nullptr, writeToSink, nullptr, closeSink});
    if (stream == nullptr)
        closeSink(sink);
    return stream;
}

}  // namespace

int openTraceOutput(const char *path, TraceOpen how)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    const int fd = openStreamDevice(path);
    if (fd >= 0)
        return fd;
    if (how == TraceOpen::Replace)
        return gopenprivate(path);
    const int appended = gappendprivate(path);
    return appended < 0 ? -1 : madeBlocking(appended);
}

bool writeTraceOutput(int fd, const void *bytes, size_t n, const char *path)
{
    if (gwriteoutput(fd, bytes, n) == 0 || errno != EPIPE)
        return true;
    sayTraceStopped(path);
    return false;
}

void sayTraceStopped(const char *path)
{
    // Written as the trace is, so that a standard error stream whose reader has gone is no harm either.
    std::string text("Error: trace to ");
    text.append(path != nullptr ? path : "the standard error stream").append(" stopped: its reader has gone\n");
    std::fflush(stderr);
    gwriteoutput(kStandardError, text.data(), text.size());
}

FILE *openTraceStream(const char *path, TraceOpen how, std::atomic<bool> *readerGone)
{
    const int fd = openTraceOutput(path, how);
    return fd < 0 ? nullptr : streamOver(fd, path, readerGone);
}

FILE *reopenTraceStream(const char *path, TraceOpen how, std::atomic<bool> &stopped)
{
    if (stopped.load())
        return nullptr;
    FILE *stream = openTraceStream(path, how, &stopped);
    // A FIFO whose reader went between two records: the trace stops here, said once.
    if (stream == nullptr && errno == ENXIO && !stopped.exchange(true))
        sayTraceStopped(path);
    return stream;
}

FILE *standardErrorTraceStream()
{
    // Static, as the stream is never closed: no leak checker takes the sink for lost.
    static StreamSink sink{kStandardError, nullptr, {false}, ""};
    static FILE *const stream = [] {
        sink.readerGone = &sink.ownFlag;
        return fopencookie(&sink, "w", cookie_io_functions_t{nullptr, writeToSink, nullptr, nullptr});
    }();
    return stream != nullptr ? stream : stderr;
}

}  // namespace tsn::oslib
