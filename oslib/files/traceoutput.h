// traceoutput.h - where the client's traces write: the association layer's dump, the wire trace and
// the cursor trace (and the ODBC driver's trace) open and write their output through these calls, so
// that one rule holds for all of them.
//
// Opening never waits: a FIFO without a reader is not opened (ENXIO) and the trace is off for it. A
// trace output is never reached through a symbolic link an attacker could plant. Writing never lets
// SIGPIPE reach the program: when the reader of a pipe or FIFO goes, the write says once on the
// standard error stream that the trace stopped, and the trace drops what follows. Any other write
// failure is ignored, since a trace never fails the call it records.
//
//     int fd = openTraceOutput(path, TraceOpen::Replace);      // -1 with errno set when it cannot
//     if (!writeTraceOutput(fd, bytes, n, path)) ...           // the reader has gone: stop the trace
//     FILE *f = openTraceStream(path, TraceOpen::Append);       // the same as a stdio stream
#ifndef TSN_OSLIB_TRACEOUTPUT_H
#define TSN_OSLIB_TRACEOUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace tsn::oslib {

enum class TraceOpen {
    // A terminal or /dev/null (also through a link, as /dev/stderr is) or a FIFO of this user named
    // directly, with a reader, is written to as it is; any other path is a private file, made or taken
    // over as gopenprivate does.
    Replace,
    // Terminals, /dev/null and FIFOs as Replace takes them; any other path is appended to when it is a
    // regular file of this user with a single link, and made with mode 0600 when missing.
    Append,
};

// The descriptor (blocking, close-on-exec), or -1 with errno set.
int openTraceOutput(const char *path, TraceOpen how);

// Writes all n bytes: false only when the reader has gone (EPIPE), after saying so once for path.
bool writeTraceOutput(int fd, const void *bytes, size_t n, const char *path);

// The one message of a trace that stops because its reader has gone.
void sayTraceStopped(const char *path);

// A write-only stdio stream over openTraceOutput and writeTraceOutput: once its reader has gone, what
// is written to it is dropped. Closing the stream closes the descriptor. nullptr when the open fails.
// readerGone, when given, is set when the reader goes (and, when set, keeps the stream from writing).
FILE *openTraceStream(const char *path, TraceOpen how, std::atomic<bool> *readerGone = nullptr);

// For a trace that opens its output again for each record: stopped is the trace's own flag. Once its
// reader has gone (while a stream was open, or found at an open: a FIFO without a reader) the trace
// says so once and every later call gives nullptr.
FILE *reopenTraceStream(const char *path, TraceOpen how, std::atomic<bool> &stopped);

// The standard error stream as a trace stream that is never closed: written as writeTraceOutput
// writes, so that a standard error whose reader has gone stops the trace and not the program.
FILE *standardErrorTraceStream();

}  // namespace tsn::oslib

#endif
