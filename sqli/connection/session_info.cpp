// What the runtime can report about the server of the current connection and about itself: the
// server-information query, the client's own information, the newer-server test and the version text.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "errnums.h"
#include "sqli/connection/connection.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/connection/session_read.h"

namespace {

constexpr uint8_t kCap0Info = 0x80;
constexpr uint8_t kCap0NewerServer = 0x20;
constexpr int32_t kNewerServer = 9;
constexpr int32_t kClientValue = 900;
constexpr char kClientText[] = "Tessaran ESQL Version 9.280";
constexpr int32_t kTextMax = sizeof(tsn_srvinfo_rec::text) - 1;

enum RecordType { kEnd = 0, kValueText = 2, kFlagsA = 3, kFlagsB = 4 };

// ORs length / 4 words into flags; what is left of the record is skipped.
void read_flags(int32_t length, int32_t *flags, currpipe *pipe)
{
    for (int32_t i = 0; i < length / 4; ++i)
        *flags |= _igetlong(pipe);
    sqread::skip_raw(length % 4, pipe);
}

}  // namespace

extern "C" {

void _sqs_info(int32_t flag, sqlitcb *block)
{
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return;
    _iputint(SQLI_INFO, pipe);
    if (flag != 0) {
        _iputint(1, pipe);
        _iputint(0, pipe);
        _iputint(0, pipe);
    } else {
        _iputint(0, pipe);
    }
    _iflushbuff(pipe);
}

int32_t _sqr_info(tsn_srvinfo_rec *info, sqlitcb *block)
{
    std::memset(info, 0, sizeof *info);
    connp *conn = block->current_conn;
    if (conn == nullptr || !CONN_CAP(conn, 0, kCap0Info))
        return -1;
    currpipe *pipe = conn->pipe;
    _sqs_info(1, block);
    block->request_under_way = 1;
    int32_t code = _igetint(pipe);
    block->request_under_way = 0;
    if (code != SQLI_INFO) {
        _sqproterr(block, code);
        return -1;
    }
    bool malformed = false;
    for (;;) {
        int32_t type = _igetint(pipe);
        int32_t length = static_cast<int32_t>(_igetunsigned(pipe));
        if (type <= kEnd)
            break;
        switch (type) {
        case kValueText: {
            if (length < 4) {
                malformed = true;
                sqread::skip_raw(length, pipe);
                break;
            }
            info->value = _igetlong(pipe);
            int32_t text = length - 4;
            int32_t kept = std::min(text, kTextMax);
            _igetbuf(info->text, kept, pipe);
            info->text[kept] = '\0';
            sqread::skip_raw(text - kept, pipe);
            break;
        }
        case kFlagsA:
            read_flags(length, &info->flags_a, pipe);
            break;
        case kFlagsB:
            read_flags(length, &info->flags_b, pipe);
            break;
        default:
            sqread::skip_raw(length, pipe);
            break;
        }
        if (pipe->recv_failed != 0)
            return -1;
    }
    if (malformed) {
        _sqproterr(block, SQLI_INFO);
        return -1;
    }
    return 0;
}

int32_t tsn_srvinfo(tsn_srvinfo_rec *info)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (block->current_conn == nullptr) {
        _iqseterr(errnum::kNoConnection);
        return -1;
    }
    return _iqsrvinfo(info);
}

int32_t _iqsrvinfo(tsn_srvinfo_rec *info)
{
    sqlitcb *block = CheckGlobInit();
    if (info == nullptr || block == nullptr)
        return -1;
    return _sqr_info(info, block);
}

int32_t _iqinfo(tsn_srvinfo_rec *info)
{
    if (info == nullptr)
        return -1;
    std::memset(info, 0, sizeof *info);
    info->value = kClientValue;
    std::snprintf(info->text, sizeof info->text, "%s", kClientText);
    info->flags_a = 0;
    info->flags_b = 1;
    return 0;
}

int32_t tsn_iszrv(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr || block->current_conn == nullptr)
        return -1;
    return CONN_CAP(block->current_conn, 0, kCap0NewerServer) ? kNewerServer : 0;
}

char *sqli_server_version(void)
{
    sqlitcb *block = CheckGlobInit();
    return block != nullptr && block->current_conn != nullptr ? block->current_conn->server_version : nullptr;
}

}  // extern "C"
