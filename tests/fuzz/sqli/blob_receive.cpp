// Fuzz target: the receiver of one BYTE/TEXT column fed arbitrary segment replies. The bytes sit in the
// message stream's receive buffer as if the association layer had delivered them (a lost stream past
// them); the request the receiver writes goes nowhere. Every reply must end in a received value, a
// truncation or a recorded error, never a crash, a hang or a write past the locator's buffer.
//
// Input: one option byte (bit 0: the runtime allocates the buffer; bit 1: the server marked the value;
// bit 2: the value is NULL; bit 3: TEXT; bit 4: the connection chains replies), a 16-bit value length,
// then the reply stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/support/lost_stream.h"
#include "locator.h"
#include "oslib/control/ostcb.h"
#include "sqli/largeobjects/blob.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr int32_t kBuffer = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 3);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    const uint8_t options = input.header[0];
    const int32_t length = (input.header[1] << 8) | input.header[2];

    LostStream stream(input);
    stream.conn.optmsg = (options & 0x10) != 0 ? 1 : 0;

    tblob stored{};
    stored.tb_start = 1;
    stored.tb_end = length;
    stored.tb_flags = static_cast<int16_t>(((options & 0x02) != 0 ? TBLOB_BLOBFLAG : 0) | ((options & 0x04) != 0 ? TBLOB_NULL : 0));
    unsigned char descriptor[TBLOB_SIZE];
    tblobstore(&stored, descriptor);

    // An exact-size buffer: a write past it is caught by the address sanitizer.
    auto buffer = std::make_unique<char[]>(kBuffer);
    loc_t loc{};
    loc.kind = LOCMEMORY;
    if ((options & 0x01) != 0) {
        loc.data.mem.buffer_size = LOC_ALLOC;
    } else {
        loc.data.mem.buffer = buffer.get();
        loc.data.mem.buffer_size = kBuffer;
    }
    sqcursor cursor{};
    int16_t indicator = 0;
    _sqclrca(block);
    _sqg_blob(reinterpret_cast<char *>(descriptor), (options & 0x08) != 0 ? SQLT_TEXT : SQLT_BYTE, TBLOB_SIZE, &loc,
              &indicator, block, &cursor);
    if ((loc.data.mem.memory_flags & LOC_RTALLOC) != 0)
        std::free(loc.data.mem.buffer);
    // Replies dispatched while the connection chains them may have filled the record.
    _sqfrcmem(&cursor);
    std::free(cursor._SQCcl_tupleinfo);
    return 0;
}
