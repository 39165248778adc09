// Fuzz target: the support-module framing of the communication-support glue. Session data arrives in
// pieces that need not match the messages: the input, cut into pieces at offsets its first byte chooses,
// is taken in as received data, and every message the receiver hands out must lie inside what came, in
// order, with its four-byte length; the receiver ends with an error (the session has nothing more), never
// a crash or a read past the bytes, and every message handed back is released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "asf/asfcss/asfcss_internal.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t lengthAt(const std::string &bytes, size_t at)
{
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.data() + at);
    return static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
           static_cast<uint32_t>(u[2]) << 8 | u[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    const std::string stream(reinterpret_cast<const char *>(data + 1), size - 1);
    svcexec status{}; // names no association: a receive past the data fails at once
    asfcss::Io io;
    io.status = &status;
    size_t given = 0, taken = 0;
    for (;;) {
        const size_t more = std::min(piece, stream.size() - given);
        io.inbox.append(stream, given, more);
        given += more;
        csm_buffer *message = nullptr;
        while (asfcss::asf_css_recv(&io, &message) == 0) {
            require(message != nullptr && taken + 4 + message->size <= stream.size());
            require(lengthAt(stream, taken) == message->size);
            require(message->size == 0 || stream.compare(taken + 4, message->size, static_cast<const char *>(message->data), message->size) == 0);
            taken += 4 + message->size;
            require(asfcss::asf_css_done(&io, message) == 1);
        }
        if (given == stream.size())
            break;
    }
    require(io.received.empty());
    return 0;
}
