// Smart-large-object operations on the current connection (see largeobject.h): the request item and
// the reader of its reply, which trusts no length the server sends beyond the room the caller gave.
#include "sqli/largeobjects/largeobject.h"

#include "errnums.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/outcomes/sqlitcb.h"

namespace {

// The control block of an entry point with sqlca cleared and a current connection: nullptr with the
// outcome in *code when the call ends here.
sqlitcb *enter(sqlitcb *given, int32_t *code)
{
    sqlitcb *block = given != nullptr ? given : CheckGlobInit();
    if (block == nullptr) {
        *code = -1;
        return nullptr;
    }
    if (int32_t refused = _sqclrca(block); refused != 0) {
        *code = refused;
        return nullptr;
    }
    if (block->current_conn == nullptr) {
        *code = _iqseterr(errnum::kNoConnection);
        return nullptr;
    }
    return block;
}

void send(const sqli_lo_call &call, currpipe *pipe)
{
    const auto number = static_cast<uint64_t>(call.number);
    _iputint(SQLI_LARGEOBJECT, pipe);
    _iputint(call.operation, pipe);
    _iputlong(call.descriptor, pipe);
    _iputlong(call.flags, pipe);
    _iputlong(static_cast<int32_t>(number >> 32), pipe);
    _iputlong(static_cast<int32_t>(number & 0xFFFFFFFFu), pipe);
    const int32_t length = call.data != nullptr ? call.length : 0;
    _iputlong(length, pipe);
    if (length > 0)
        _iputpbuf(call.data, length, pipe);
}

}  // namespace

extern "C" int32_t _sqg_largeobject(sqli_lo_call *call_in, currpipe *pipe)
{
    sqli_lo_call &call = *call_in;
    call.count = _igetlong(pipe);
    const auto high = static_cast<uint32_t>(_igetlong(pipe));
    const auto low = static_cast<uint32_t>(_igetlong(pipe));
    call.result = static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
    const int32_t length = _igetlong(pipe);
    if (length < 0 || length > call.capacity || (length > 0 && call.out == nullptr))
        return -1;
    if (length > 0)
        _igetpbuf(call.out, length, pipe);
    call.out_length = length;
    return 0;
}

extern "C" int32_t _sqlargeobject(sqli_lo_call *call, sqlitcb *given)
{
    int32_t code = 0;
    sqlitcb *block = enter(given, &code);
    if (block == nullptr)
        return code;
    if (call == nullptr || call->length < 0 || call->length > SQLI_LO_MAX_TRANSFER)
        return _iqseterr(errnum::kTextTooLong);
    call->count = -1;
    call->result = 0;
    call->out_length = 0;
    currpipe *pipe = _sqcurpipe(block);
    if (pipe == nullptr)
        return sq_code(block);
    send(*call, pipe);
    _sqflip(block);
    int32_t reply = _igetint(pipe);
    block->request_under_way = 0;
    if (sq_code(block) != 0)
        return sq_code(block);
    if (reply == SQLI_LARGEOBJECT_REPLY) {
        if (_sqg_largeobject(call, pipe) != 0) {
            _sqproterr(block, reply);
            return sq_code(block);
        }
        if (sq_code(block) != 0)
            return sq_code(block);
        reply = _igetint(pipe);
    }
    _chkeot(reply, block);
    return sq_code(block);
}
