// The driver's trace file (see trace.h).
#include "odbc/diagnostics/trace.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "odbc/connection/connstr.h"
#include "oslib/files/traceoutput.h"

namespace odbc {
namespace {

constexpr const char *kDefaultFile = "SQL.LOG";

struct TraceState {
    std::mutex mutex;
    // Read without the lock by every call's entry and return; set and cleared under it.
    std::atomic<bool> on{false};
    std::string file = kDefaultFile;
};

TraceState &state()
{
    static TraceState *s = new TraceState;
    return *s;
}

}  // namespace

void setTrace(bool on, std::string_view file)
{
    TraceState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.on = on;
    if (!file.empty())
        s.file.assign(file);
}

bool traceOn()
{
    return state().on.load(std::memory_order_acquire);
}

const std::string &traceFile() { return state().file; }

namespace {

void writeLine(const HandleHeader *handle, const char *name, int id, std::string_view text)
{
    TraceState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.on)
        return;
    // A FIFO without a reader is no place to wait in an application's call: the trace stops.
    int fd = tsn::oslib::openTraceOutput(s.file.c_str(), tsn::oslib::TraceOpen::Append);
    if (fd < 0) {
        if (errno == ENXIO) {
            s.on = false;
            tsn::oslib::sayTraceStopped(s.file.c_str());
        }
        return;
    }
    char head[96];
    int n = std::snprintf(head, sizeof head, "%s (%d) handle %p: ", name, id, static_cast<const void *>(handle));
    std::string line(head, n > 0 ? static_cast<size_t>(n) : 0);
    line += text;
    line += '\n';
    if (!tsn::oslib::writeTraceOutput(fd, line.data(), line.size(), s.file.c_str()))
        s.on = false;
    close(fd);
}

}  // namespace

void traceCall(const HandleHeader *handle, const char *name, int id, std::wstring_view arguments)
{
    if (traceOn())
        writeLine(handle, name, id, narrowOf(arguments));
}

int16_t traceReturn(const HandleHeader *handle, const char *name, int id, int16_t result)
{
    if (traceOn())
        writeLine(handle, name, id, "returns " + std::to_string(result));
    return result;
}

}  // namespace odbc
