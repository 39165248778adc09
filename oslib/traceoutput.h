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

#include <cstddef>
#include <cstdio>

namespace tsn::oslib {

enum class TraceOpen {
    // A terminal or /dev/null (also through a link, as /dev/stderr is) or a FIFO of this user named
    // directly, with a reader, is written to as it is; any other path is a private file, made or taken
    // over as gopenprivate does.
    Replace,
    // Appended to, and made with mode 0600 when missing; a FIFO is written to when it has a reader.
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
FILE *openTraceStream(const char *path, TraceOpen how);

}  // namespace tsn::oslib

#endif
