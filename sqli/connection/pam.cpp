// The PAM exchange of a new connection: the server sends challenges, the program answers each through
// its PAM callback. An answer is a secret: it is read only up to the end of its buffer, masked in the
// wire trace, and wiped as soon as it has been sent.
#include <string.h>

#include <array>
#include <cstring>

#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/protocol/wiretrace.h"

namespace {

constexpr int32_t kChallengeMax = TSN_PAM_RESPONSE_MAX;

// Challenge types whose answer goes back to the server (the others only inform the program).
constexpr bool answered(int16_t type)
{
    return type == 1 || type == 2;
}

// A response buffer that forgets its contents when it goes.
struct Response {
    std::array<char, TSN_PAM_RESPONSE_MAX> bytes{};
    ~Response() { explicit_bzero(bytes.data(), bytes.size()); }
};

void send_answer(const Response &response, sqlitcb *block, currpipe *pipe)
{
    int32_t length = static_cast<int32_t>(strnlen(response.bytes.data(), response.bytes.size()));
    _iputint(SQLI_PAM_RESPONSE, pipe);
    _iputint(length, pipe);
    _sqdbg_secret(pipe, length);
    _iputpbuf(response.bytes.data(), length, pipe);
    _sqflip(block);
}

// Tells the server the exchange is over from this side.
void give_up(currpipe *pipe)
{
    _iputint(SQLI_EXIT, pipe);
    _iputint(SQLI_EOT, pipe);
    _iflushbuff(pipe);
}

}  // namespace

extern "C" {

int32_t _sqpamverify(sqlitcb *block, void *, void *)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return -1;
    _iputint(SQLI_PAM_START, pipe);
    _sqflip(block);
    for (;;) {
        int32_t code = _igetint(pipe);
        block->request_under_way = 0;
        if (code == SQLI_PAM_DONE) {
            _igetint(pipe);
            return 0;
        }
        if (code != SQLI_PAM_CHALLENGE) {
            _igetint(pipe);
            give_up(pipe);
            return -1;
        }
        auto type = static_cast<int16_t>(_igetint(pipe));
        int32_t length = static_cast<int32_t>(_igetunsigned(pipe));
        if (length > kChallengeMax) {
            _igoblchars(length, pipe);
            _igetint(pipe);
            return -1;
        }
        std::array<char, kChallengeMax + 1> challenge{};
        _igetpbuf(challenge.data(), length, pipe);
        _igetint(pipe);
        if (block->pam_callback == nullptr)
            return -1;
        Response response;
        if (block->pam_callback(challenge.data(), response.bytes.data(), type) != 0)
            return -1;
        if (answered(type)) {
            send_answer(response, block, pipe);
            continue;
        }
    }
}

}  // extern "C"
