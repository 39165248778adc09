// Fuzz target: the ODBC driver's parameter records read back by the engine's value reader. Values made
// from the input (NULL, text of any length up to the driver's limit, BYTE and TEXT destinations) are
// written as the driver writes a BIND item's records, with or without the extended type forms, and the
// engine must read every record in step: the same NULL, the same text (or its refusal of a text its
// stored form cannot carry), the same large-object marks, and no byte left over.
//
// Input: a flags byte (bit 0: extended forms), then records of a kind byte, a repeat byte, a length byte
// and that many bytes, repeated 1 + 200 x repeat times (so that long values come from short inputs).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/request_values.h"
#include "odbc/parameters/params.h"
#include "sqli/protocol/msgstream.h"
#include "sqltypes.h"

namespace {

using namespace tsn::engine;

constexpr size_t kMaxValues = 16;
// Past the long form's switch (32767 bytes) and past any 16-bit length: a longer value takes the same
// path, up to the driver's limit (1 MB), where it is refused before it is written.
constexpr size_t kMaxValueBytes = 1 << 17;
constexpr size_t kSendRoom = kMaxValues * (kMaxValueBytes + 128);

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A message stream whose send buffer holds a whole BIND item: nothing is flushed.
struct CapturePipe {
    CapturePipe() : room(kSendRoom)
    {
        pipe.send_data = pipe.send_start = pipe.write_pos = room.data();
        pipe.send_left = pipe.send_capacity = static_cast<int32_t>(room.size());
        pipe.status.timeout = -1;
    }
    std::string_view written() const
    {
        return {reinterpret_cast<const char *>(room.data()), static_cast<size_t>(pipe.write_pos - room.data())};
    }
    std::vector<unsigned char> room;
    currpipe pipe{};
};

std::vector<odbc::ParamValue> valuesOf(const uint8_t *data, size_t size)
{
    std::vector<odbc::ParamValue> values;
    size_t at = 0;
    while (at + 3 <= size && values.size() < kMaxValues) {
        const uint8_t kind = data[at] % 5;
        const size_t repeat = 1 + 200 * static_cast<size_t>(data[at + 1]);
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const std::string chunk(reinterpret_cast<const char *>(data + at + 3), length);
        at += 3 + length;
        odbc::ParamValue value;
        value.null = kind == 1 || kind == 4;
        value.blob = kind >= 2;
        value.blob_type = kind == 3 ? SQLT_TEXT : SQLT_BYTE;
        if (!value.null && !chunk.empty()) {
            // The repeats as whole chunks within the bound, made by doubling what is there.
            const size_t total = std::min(repeat, kMaxValueBytes / chunk.size()) * chunk.size();
            value.bytes.reserve(total);
            value.bytes = chunk;
            while (value.bytes.size() < total)
                value.bytes.append(value.bytes, 0, std::min(value.bytes.size(), total - value.bytes.size()));
        }
        values.push_back(std::move(value));
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool extended = (data[0] & 1) != 0;
    const std::vector<odbc::ParamValue> values = valuesOf(data + 1, size - 1);
    static CapturePipe *capture = new CapturePipe;
    capture->pipe.write_pos = capture->pipe.send_start = capture->room.data();
    capture->pipe.send_left = capture->pipe.send_capacity;
    for (const odbc::ParamValue &value : values)
        odbc::putValue(&capture->pipe, value, extended);
    require(capture->pipe.send_failed == 0);

    sqli::Capabilities caps{};
    caps[0] = extended ? 0x20 : 0;
    wire::Reader in(capture->written());
    for (const odbc::ParamValue &sent : values) {
        InputValue read;
        require(readInputValue(in, caps, read).empty() && !in.isShort());
        if (sent.null) {
            require(read.value.isNull() && read.error == 0);
        } else if (sent.blob) {
            require(read.blob && read.error == 0);
        } else if (read.error != 0) {
            require(read.error == errnum::kNulFirst && !sent.bytes.empty() && sent.bytes[0] == '\0');
        } else {
            require(read.value.kind == ValueKind::Text && read.value.text == sent.bytes);
        }
    }
    require(in.left() == 0);
    return 0;
}
