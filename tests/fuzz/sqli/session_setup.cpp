// Fuzz target: the readers of a new connection's set-up replies fed arbitrary bytes - the capability
// and version exchanges, the PAM exchange, the server-information reply, the database list and the
// transaction-state answer. The bytes sit in the message stream's receive buffer as if the association
// layer had delivered them, on a stream whose association is gone once they run out (see
// support/lost_stream.h). Each reader must end in a result or a recorded error, never a crash, a hang or
// a read past the bytes.
//
// The first input byte chooses the reader (low three bits) and the server's capability byte 0 (high
// bits); the rest is the reply stream.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/support/lost_stream.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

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
    const ReplyInput input = split_reply_input(data, size, 1);
    if (input.block == nullptr)
        return 0;
    sqlitcb *block = input.block;
    const uint8_t choice = input.header[0];

    LostStream stream(input);
    stream.conn.capabilities[0] = static_cast<unsigned char>(choice & 0xF8);
    block->pam_callback = answer;
    _sqclrca(block);

    switch (choice & 0x07) {
    case 0:
        _sqverifyver(block, stream.conn.capabilities, 316);
        break;
    case 1:
        _sqverifyver(block, stream.conn.capabilities, 0);
        break;
    case 2:
        _sqpamverify(block, nullptr, nullptr);
        break;
    case 3: {
        tsn_srvinfo_rec info;
        stream.conn.capabilities[0] |= 0x80;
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
        stream.conn.capabilities[0] |= 0x80;
        tx_active(&stream.conn, -1800, block);
        break;
    }
    block->pam_callback = nullptr;
    return 0;
}
