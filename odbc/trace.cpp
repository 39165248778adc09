// The driver's trace file (see trace.h).
#include "odbc/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cwctype>
#include <mutex>

#include "odbc/connstr.h"

namespace odbc {
namespace {

constexpr const char *kDefaultFile = "SQL.LOG";
constexpr std::wstring_view kMask = L"*****";

struct TraceState {
    std::mutex mutex;
    bool on = false;
    std::string file = kDefaultFile;
};

TraceState &state()
{
    static TraceState *s = new TraceState;
    return *s;
}

bool isPasswordKey(std::wstring_view key)
{
    while (!key.empty() && (key.front() == L' ' || key.front() == L';'))
        key.remove_prefix(1);
    while (!key.empty() && key.back() == L' ')
        key.remove_suffix(1);
    if (key.size() != 3)
        return false;
    return std::towupper(key[0]) == L'P' && std::towupper(key[1]) == L'W' && std::towupper(key[2]) == L'D';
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
    TraceState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.on;
}

const std::string &traceFile() { return state().file; }

std::wstring maskPasswords(std::wstring_view text)
{
    std::wstring out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eq = text.find(L'=', pos);
        if (eq == std::wstring_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        size_t semi = text.find(L';', eq);
        size_t end = semi == std::wstring_view::npos ? text.size() : semi;
        out.append(text.substr(pos, eq + 1 - pos));
        out.append(isPasswordKey(text.substr(pos, eq - pos)) ? kMask : text.substr(eq + 1, end - eq - 1));
        pos = end;
        if (semi != std::wstring_view::npos) {
            out += L';';
            pos = semi + 1;
        }
    }
    return out;
}

void traceCall(const HandleHeader *handle, const char *name, int id, std::wstring_view arguments)
{
    TraceState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.on)
        return;
    int fd = open(s.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char head[96];
    int n = std::snprintf(head, sizeof head, "%s (%d) handle %p: ", name, id, static_cast<const void *>(handle));
    std::string line(head, n > 0 ? static_cast<size_t>(n) : 0);
    line += narrowOf(maskPasswords(arguments));
    line += '\n';
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace odbc
