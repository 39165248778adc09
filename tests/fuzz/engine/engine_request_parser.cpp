// Fuzz target for the engine's request parser alone, without a session or a database: any bytes are read
// as the requests a client sends one after another, under capabilities chosen by the first input byte.
// Each parse must end complete, incomplete or malformed without a crash or a read past the bytes, and the
// same bytes arriving in pieces of a size the first byte also chooses (each incomplete parse resumed once
// more bytes are there, as a session does) must be read as the same requests with the same ending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/protocol/request.h"

namespace {

using namespace tsn::engine;

constexpr size_t kMaxInput = 1 << 16;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// What one parse of a request found: its outcome, its length and the number of its items.
struct Parsed {
    ParseOutcome outcome;
    size_t used;
    size_t items;
    bool operator==(const Parsed &) const = default;
};

// The requests at the start of bytes, read with all the bytes there, up to the first that does not
// complete.
std::vector<Parsed> parseWhole(std::string_view bytes, const sqli::Capabilities &caps)
{
    std::vector<Parsed> found;
    for (size_t at = 0; at < bytes.size();) {
        Request request;
        const ParseResult result = parseRequest(bytes.substr(at), caps, request);
        found.push_back({result.outcome, result.outcome == ParseOutcome::Complete ? result.used : 0,
                         result.outcome == ParseOutcome::Complete ? request.items.size() : 0});
        if (result.outcome != ParseOutcome::Complete)
            break;
        require(result.used > 0 && result.used <= bytes.size() - at);
        at += result.used;
    }
    return found;
}

// The same requests read as the bytes arrive, piece bytes at a time.
std::vector<Parsed> parseInPieces(std::string_view bytes, const sqli::Capabilities &caps, size_t piece)
{
    std::vector<Parsed> found;
    size_t start = 0, arrived = 0, resume = 0, needed = 0;
    Request request;
    while (start < bytes.size()) {
        if (arrived - start < needed || arrived == start) {
            if (arrived == bytes.size()) {
                found.push_back({ParseOutcome::Incomplete, 0, 0});
                break;
            }
            arrived = std::min(bytes.size(), arrived + piece);
            continue;
        }
        const ParseResult result = parseRequest(bytes.substr(start, arrived - start), caps, request, resume);
        if (result.outcome == ParseOutcome::Incomplete) {
            require(result.used <= arrived - start);
            resume = result.used;
            needed = std::max(result.needed, arrived - start + 1);
            continue;
        }
        found.push_back({result.outcome, result.outcome == ParseOutcome::Complete ? result.used : 0,
                         result.outcome == ParseOutcome::Complete ? request.items.size() : 0});
        if (result.outcome == ParseOutcome::Malformed)
            break;
        start += result.used;
        resume = needed = 0;
        request = Request{};
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    // Bit 0: the capabilities the engine announces or none; the other bits: the size of the pieces.
    const sqli::Capabilities caps = (data[0] & 1) != 0 ? sqli::kEngineCapabilities : sqli::Capabilities{};
    const size_t piece = 1 + (data[0] >> 1);
    const std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::vector<Parsed> whole = parseWhole(bytes, caps);
    require(parseInPieces(bytes, caps, piece) == whole);
    return 0;
}
