// Fuzz target: the readers of a new connection's set-up replies fed arbitrary bytes - the capability
// and version exchanges, the PAM exchange, the server-information reply, the database list and the
// transaction-state answer. The bytes sit in the message stream's receive buffer as if the association
// layer had delivered them, and the stream is marked as having lost its association, so that reading
// past them yields the 0xFF bytes of a lost stream and the association layer is never called. Each
// reader must end in a result or a recorded error, never a crash, a hang or a read past the bytes.
//
// The first input byte chooses the reader (low three bits) and the server's capability byte 0 (high
// bits); the rest is the reply stream.
#include <cstdint>
#include <cstring>
#include <memory>

#include "sqli/connection.h"
#include "sqli/msgstream.h"
#include "sqli/replyloop.h"
#include "sqli/sqlitcb.h"

namespace {

constexpr int32_t kNameSpace = 64;
constexpr int32_t kMaxNames = 4;

int answer(char *, char *response, int16_t type)
{
    std::strcpy(response, "answer");
    return type == 4 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    // An exact-size copy: a read past the reply is caught by the address sanitizer.
    auto reply = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
    if (size > 0)
        std::memcpy(reply.get(), data, size);

    connp conn{};
    currpipe pipe{};
    conn.pipe = &pipe;
    conn.break_timeout = -1;
    conn.capabilities[0] = static_cast<unsigned char>(choice & 0xF8);
    conn.tx_event[0] = -1;
    pipe.owner = &conn;
    pipe.os_block = CheckOsInit();
    pipe.request_under_way = &block->request_under_way;
    pipe.status.flags = 1;
    pipe.status.timeout = -1;
    pipe.read_pos = pipe.recv_data = pipe.recv_start = reply.get();
    pipe.recv_left = static_cast<int32_t>(size);
    pipe.recv_failed = 1;
    block->current_conn = &conn;
    block->request_under_way = 0;
    block->pam_callback = answer;
    _sqclrca(block);

    switch (choice & 0x07) {
    case 0:
        _sqverifyver(block, conn.capabilities, 316);
        break;
    case 1:
        _sqverifyver(block, conn.capabilities, 0);
        break;
    case 2:
        _sqpamverify(block, nullptr, nullptr);
        break;
    case 3: {
        tsn_srvinfo_rec info;
        conn.capabilities[0] |= 0x80;
        _sqr_info(&info, block);
        break;
    }
    case 4: {
        char buffer[kNameSpace];
        char *names[kMaxNames];
        char *position = buffer;
        int32_t space = kNameSpace;
        int32_t count = 0;
        _getdblist(&count, names, kMaxNames, &position, &space, "@s", 0, block);
        break;
    }
    default:
        conn.capabilities[0] |= 0x80;
        tx_active(&conn, -1800, block);
        break;
    }
    block->current_conn = nullptr;
    block->request_under_way = 0;
    block->pam_callback = nullptr;
    return 0;
}
