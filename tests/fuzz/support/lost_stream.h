// A reply stream for the fuzz targets of the runtime's readers. The input bytes sit in the message
// stream's receive buffer of a connection of their own, as if the association layer had delivered them,
// and the stream has lost its association: its status block names none, so the receive that asks for
// more once the bytes run out is refused at once (the layer opens no connection and reads nothing), the
// failure is recorded as on a dropped connection, and the rest of the reply reads as the 0xFF bytes of a
// lost stream. Until then the stream is sound, so that readers which stop at a failed stream read the
// bytes. The bytes are an exact-size copy: a read past them is caught by the address sanitizer. The
// connection is the control block's current one for as long as the object lives, and the block's status
// and diagnostics start clear, as at the start of a statement.
#ifndef TSN_TESTS_FUZZ_LOST_STREAM_H
#define TSN_TESTS_FUZZ_LOST_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "oslib/control/ostcb.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/outcomes/sqlitcb.h"

// A fuzz input that opens with header bytes of the target's own choices, followed by the reply stream.
struct ReplyInput {
    sqlitcb *block = nullptr;  // the runtime's control block; nullptr: the input is not run
    const uint8_t *header = nullptr;
    const uint8_t *replies = nullptr;
    size_t reply_size = 0;
};

// Splits an input after its header; block is nullptr when the input is shorter than the header or the
// runtime has no control block.
inline ReplyInput split_reply_input(const uint8_t *data, size_t size, size_t header_size)
{
    if (size < header_size)
        return {};
    return {CheckGlobInit(), data, data + header_size, size - header_size};
}

class LostStream {
public:
    explicit LostStream(const ReplyInput &input) : LostStream(input.block, input.replies, input.reply_size) {}
    LostStream(sqlitcb *block, const uint8_t *data, size_t size)
        : block_(block), bytes_(std::make_unique<unsigned char[]>(size > 0 ? size : 1))
    {
        if (size > 0)
            std::memcpy(bytes_.get(), data, size);
        conn.pipe = &pipe;
        conn.break_timeout = -1;
        conn.tx_event[0] = -1;
        pipe.owner = &conn;
        pipe.os_block = CheckOsInit();
        pipe.request_under_way = &block->request_under_way;
        pipe.status.flags = 1;
        pipe.status.timeout = -1;
        pipe.read_pos = pipe.recv_data = pipe.recv_start = bytes_.get();
        pipe.recv_left = static_cast<int32_t>(size);
        pipe.status.ascid = nullptr;
        pipe.recv_failed = 0;
        block->current_conn = &conn;
        block->request_under_way = 0;
        // Each input starts as a statement does, with the status and diagnostics of the last one cleared:
        // otherwise the diagnostics area grows with every input's errors, and so does the cost of each.
        _sqclrca(block);
    }
    ~LostStream()
    {
        block_->current_conn = nullptr;
        block_->request_under_way = 0;
    }
    LostStream(const LostStream &) = delete;
    LostStream &operator=(const LostStream &) = delete;

    connp conn{};
    currpipe pipe{};

private:
    sqlitcb *block_;
    std::unique_ptr<unsigned char[]> bytes_;
};

#endif // TSN_TESTS_FUZZ_LOST_STREAM_H
