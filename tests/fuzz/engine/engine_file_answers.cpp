// Fuzz target for the engine's reader of the client's answers to FILE requests: the first byte chooses the
// widths of the session's capabilities and the piece size, the rest are the client's answers, delivered in
// pieces, to a read and then a write. Each transfer must end with a status, never crash or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/protocol/protocol_wire.h"
#include "engine/server/server_files.h"

namespace {

class FuzzClient final : public tsn::engine::ClientChannel {
public:
    FuzzClient(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    bool send(std::string_view) override { return true; }
    bool receive(std::string &bytes) override
    {
        if (bytes_.empty())
            return false;
        const size_t n = std::min(bytes_.size(), piece_);
        bytes += bytes_.substr(0, n);
        bytes_.erase(0, n);
        return true;
    }

private:
    std::string bytes_;
    size_t piece_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    tsn::engine::sqli::Capabilities caps = tsn::engine::sqli::kEngineCapabilities;
    if ((data[0] & 1) == 0)
        caps[1] &= static_cast<uint8_t>(~0x02);
    if ((data[0] & 2) == 0)
        caps[5] &= static_cast<uint8_t>(~0x20);
    FuzzClient client(std::string(reinterpret_cast<const char *>(data) + 1, size - 1), 1 + (data[0] >> 2));
    tsn::engine::ClientFileTransfer files(caps);
    files.setChannel(&client);
    tsn::engine::wire::Writer replies;
    replies.i16(8);
    files.setReplies(&replies);
    std::string content;
    files.readFile("in", content);
    files.writeFile("out", "some data");
    return 0;
}
