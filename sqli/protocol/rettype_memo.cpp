// The RETTYPE item a prepared singleton statement sends, left out when the server holds the same bytes
// for the statement from the request just before (rettype_memo.h).
#include "oslib/control/codeplace.h"
#include "sqli/protocol/rettype_memo.h"

#include <cstring>

namespace sqrettype {

TSN_ROUND_TRIP Mark begin(currpipe *pipe, int32_t stmt_id)
{
    if (pipe == nullptr)
        return Mark{nullptr, 0, 0, -1};
    pipe->rettype_memo.pending = 0;
    return Mark{pipe->write_pos, pipe->send_left, pipe->flushes, stmt_id};
}

TSN_ROUND_TRIP void built(currpipe *pipe, const Mark &mark)
{
    if (pipe == nullptr || mark.stmt_id < 0 || mark.start == nullptr)
        return;
    // A flush while the item was written: its bytes are no longer all in the buffer.
    if (pipe->flushes != mark.flushes || pipe->write_pos < mark.start || pipe->send_failed != 0)
        return;
    sq_rettype_memo &memo = pipe->rettype_memo;
    const int32_t length = static_cast<int32_t>(pipe->write_pos - mark.start);
    const bool holds = memo.known != 0 && memo.stmt_id == mark.stmt_id && memo.flushes == mark.flushes;
    if (length == 0) {
        // Nothing asked: the server keeps what it had, known only when it is this statement's.
        memo.pending = holds ? 1 : 0;
        return;
    }
    if (holds && length == memo.length && std::memcmp(mark.start, memo.bytes, static_cast<size_t>(length)) == 0) {
        pipe->write_pos = mark.start;
        pipe->send_left = mark.left;
        memo.pending = 1;
        return;
    }
    memo.known = 0;
    if (length > SQ_RETTYPE_MEMO_MAX)
        return;
    std::memcpy(memo.bytes, mark.start, static_cast<size_t>(length));
    memo.length = length;
    memo.stmt_id = mark.stmt_id;
    memo.pending = 1;
}

TSN_ROUND_TRIP void settle(currpipe *pipe, bool failed)
{
    if (pipe == nullptr)
        return;
    sq_rettype_memo &memo = pipe->rettype_memo;
    memo.known = memo.pending != 0 && !failed ? 1 : 0;
    if (memo.known != 0)
        memo.flushes = pipe->flushes;
    memo.pending = 0;
}

}  // namespace sqrettype
