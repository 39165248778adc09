// Fuzz target: the reader of the large-object reply (141) fed arbitrary bytes in the message stream's
// receive buffer (support/lost_stream.h), into a buffer whose room the header's first byte chooses (none,
// 72 bytes or up to 4 KB). Whatever the bytes, the reader stores no more than that room and says so.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/support/lost_stream.h"
#include "sqli/largeobjects/largeobject.h"
#include "sqli/protocol/msgstream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    LostStream stream(input);
    const int room = input.header[0] == 0 ? 0 : input.header[0] == 1 ? 72 : input.header[0] * 16;
    std::vector<char> buffer(static_cast<size_t>(room));
    sqli_lo_call call{};
    call.out = room > 0 ? buffer.data() : nullptr;
    call.capacity = room;
    for (int n = 0; n < 8 && stream.pipe.recv_failed == 0; ++n) {
        if (_sqg_largeobject(&call, &stream.pipe) == 0 && (call.out_length < 0 || call.out_length > room))
            std::abort();
    }
    return 0;
}
