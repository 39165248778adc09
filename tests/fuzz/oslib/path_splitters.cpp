// Fuzz target for the path splitters of the OS layer: any text split into folder and last part, into host
// and path, and moved from a mount point onto a prefix (the input's three lines) must fit the buffers it
// is given or be refused, and a split that fits must join back into the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oslib/files/dbpath.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string lineOf(const std::string &all, size_t &at)
{
    const size_t end = all.find('\n', at);
    std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int room = 1 + data[0] % 64; // buffers of any small size, so that cutting is tried too
    const std::string all(reinterpret_cast<const char *>(data + 1), size - 1);
    size_t at = 0;
    const std::string path = lineOf(all, at), mountpoint = lineOf(all, at), prefix = lineOf(all, at);
    // Exact-size buffers, so that a write past the size given is caught by the sanitizer.
    std::vector<char> a(static_cast<size_t>(room)), b(static_cast<size_t>(room));

    const std::string text = path.c_str(); // what the C callers see
    if (split_fname(text.c_str(), a.data(), room, b.data(), room) == 0) {
        const std::string dir = a.data(), last = b.data();
        if (text.find('/') != std::string::npos && dir != "/")
            require(text == dir + "/" + last);
    }
    if (split_fsname(text.c_str(), a.data(), room, b.data(), room) == 0 && text.find(':') != std::string::npos)
        require(std::string(a.data()) + ":" + b.data() == text);
    transmntnm(path.c_str(), mountpoint.c_str(), prefix.c_str(), a.data(), room);
    isrmnttype(prefix.c_str());
    return 0;
}
