// Fuzz target: the reply loop's dispatcher and handlers fed arbitrary reply bytes. The bytes sit in the
// message stream's receive buffer as if the association layer had delivered them, on a stream whose
// association is gone once they run out (see support/lost_stream.h). Replies are read until the bytes run
// out; each must end in a recorded error or a clean end, never a crash, a hang or a read past the bytes.
//
// The first input byte chooses the statement record's shape (fixed rows, variable rows, an INSERT) and
// the server's capability byte; the rest is the reply stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzz/support/lost_stream.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/statement/sqcursor.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

constexpr int kMaxReplies = 64;
constexpr int32_t kFetchBuffer = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    const uint8_t shape = input.header[0];

    LostStream stream(input);
    stream.conn.capabilities[0] = static_cast<unsigned char>(shape & 0xA0);

    // The record owns its fetch buffer as the runtime's records do: a describe reply may replace it.
    sqcursor record{};
    record.row_size = static_cast<int16_t>(shape & 0x0F);
    record.buffer_size = kFetchBuffer;
    record.buf_start = record.buf_pos = static_cast<char *>(std::calloc(kFetchBuffer, 1));
    record.var_col_count = static_cast<int16_t>((shape >> 4) & 1);
    record.stmt_type = (shape & 0x40) != 0 ? SQ_STMT_INSERT : SQ_STMT_SELECT;

    _sqclrca(block);
    for (int replies = 0; replies < kMaxReplies && stream.pipe.recv_left > 0; ++replies) {
        for (;;) {
            int32_t code = _igetint(&stream.pipe);
            block->request_under_way = 0;
            if (process_msgs(&record, code, block) != 0 || code == SQLI_EOT || code == SQLI_EXIT)
                break;
        }
        record.buf_pos = record.buf_start;
        record.row_count = 0;
    }
    _sqfrcmem(&record);
    std::free(record._SQCcl_tupleinfo);
    return 0;
}
