// Session controls of the older interface on the current connection: interrupting the request under
// way, break callbacks, the child-signal setting, the PAM callback, the serial owner and transaction
// events the server reports, and ROLLBACK WORK.
#include <cstring>

#include "errnums.h"
#include "sqli/connection/assocreq.h"
#include "sqli/connection/connection.h"
#include "sqli/outcomes/diag.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/protocol/requests.h"
#include "sqli/connection/session_read.h"
#include "sqli/statement/sqcursor.h"

namespace {

// Capability bit in byte 0 that a server must have set before it is asked for the serial owner or
// has its transaction events handed out.
constexpr uint8_t kCap0Newer = 0x20;
// Longest owner name accepted, without its NUL; the buffers that hold one are a byte longer, 129
// in all.
constexpr int32_t kOwnerMax = 128;
constexpr char kDefaultOwner[] = "tessaran";
constexpr uint32_t kReapChildren = 4;
constexpr int kRollbackStatement = 36;

// Clears SQLCODE and the sqlca code and starts a fresh diagnostics area, without the request-under-way
// check of a statement (these calls may come while a request waits).
void quiet_clear(sqlitcb *block)
{
    *block->sqlcode_ptr = 0;
    block->sqlca_ptr->sqlcode = 0;
    _sqinitdiag(block);
}

// Accepts two combinations: timeout -1 with no callback removes the registration, and timeout 0 or
// more with a callback stores one. The mixed cases and timeouts below -1 are refused before any
// field of the connection changes, so a failed call leaves the earlier registration in force. The
// setting belongs to the current connection, which must therefore exist first.
int32_t set_callback(int32_t timeout, sq_breakfunc callback, bool with_argument, void *argument)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    quiet_clear(block);
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return _iqseterr(errnum::kNoCurrent);
    if (timeout == -1) {
        if (callback != nullptr)
            return _iqseterr(errnum::kCallbackWithoutTimeout);
        conn->break_timeout = -1;
        conn->break_callback = nullptr;
        conn->callback_arg = nullptr;
        conn->callback_with_arg = 0;
        return 0;
    }
    if (timeout < -1)
        return _iqseterr(errnum::kTimeoutTooLow);
    if (callback == nullptr)
        return _iqseterr(errnum::kTimeoutWithoutCallback);
    conn->break_timeout = timeout;
    conn->break_callback = callback;
    conn->callback_with_arg = with_argument ? 1 : 0;
    if (with_argument)
        conn->callback_arg = argument;
    return 0;
}

}  // namespace

extern "C" {

// Returns -1 without a control block and 1 when no connection is current; otherwise SQLCODE,
// through which a failure of asf_resync reaches the caller, its own result being dropped.
int32_t sqlbreak(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    quiet_clear(block);
    if (block->current_conn == nullptr)
        return 1;
    asf_resync(block->current_conn->pipe->status.ascid, block);
    return *block->sqlcode_ptr;
}

// Only looks: SQLCODE and the diagnostics stay as they were, and the busy code is returned without
// being recorded.
int32_t sqldone(void)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    return block->current_conn != nullptr && block->request_under_way != 0 ? errnum::kRequestUnderWay : 0;
}

int32_t sqlbreakcallback(int32_t timeout, tsn_break_func callback)
{
    // The stream calls a callback without argument with the kind alone.
    return set_callback(timeout, reinterpret_cast<sq_breakfunc>(reinterpret_cast<void (*)()>(callback)), false,
                        nullptr);
}

int32_t sqlbreakcallback_withparams(int32_t timeout, tsn_break_func_arg callback, void *argument)
{
    return set_callback(timeout, callback, true, argument);
}

int32_t sqlsignal(int32_t, void *, int32_t mode)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // Until the association layer has started, the choice is only kept in signal_flags: modes 0
    // and 2 store 4, any other mode stores 0. Afterwards the mode goes straight to ASF_SigSwitch,
    // and mode 0 changes nothing.
    if (!asf_started()) {
        block->signal_flags = mode == 0 || mode == 2 ? kReapChildren : 0;
        return 0;
    }
    if (mode != 0)
        ASF_SigSwitch(mode);
    return 0;
}

int32_t tsn_lvar_alloc(int32_t flag)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    block->lvar_alloc = flag;
    return 0;
}

int32_t tsn_pam_callback(tsn_pam_func callback)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // Kept in the control block, not in a connection, so it can be set before any connection
    // exists.
    block->pam_callback = callback;
    *block->sqlcode_ptr = 0;
    block->sqlca_ptr->sqlcode = 0;
    return 0;
}

// A non-null owner must have room for 129 bytes, since the whole of text is cleared and copied,
// whatever the length of the name. With a null owner the exchange still runs and only its result
// is reported.
int32_t tsn_getserowner(char *owner)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    // _sqs_ may make the implicit default connection here, so the current connection is read only
    // afterwards.
    if (_sqclrca(block) != 0 || _sqs_(0, block) != 0)
        return block->sqlca_ptr->sqlcode;
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return -1;
    // A server without the capability is sent nothing; the caller gets the fixed name and success.
    if (!CONN_CAP(conn, 0, kCap0Newer)) {
        if (owner != nullptr)
            std::strcpy(owner, kDefaultOwner);
        return 0;
    }
    char text[kOwnerMax + 1] = {};
    // Cleared before the exchange, so a protocol error leaves the caller an empty string and not
    // old contents.
    if (owner != nullptr)
        std::memset(owner, 0, sizeof text);
    currpipe *pipe = conn->pipe;
    _iputint(SQLI_SEROWNER, pipe);
    _sqflip(block);
    int32_t result = -1;
    int32_t code = _igetint(pipe);
    block->request_under_way = 0;
    // Success needs the SQLI_SEROWNER word, the name and then SQLI_EOT. Whichever word breaks that
    // order is still in code when _sqproterr is called.
    if (code == SQLI_SEROWNER) {
        sqread::read_counted(text, kOwnerMax, pipe);
        code = _igetint(pipe);
        if (code == SQLI_EOT)
            result = 0;
    }
    if (result != 0)
        _sqproterr(block, code);
    else if (owner != nullptr)
        std::memcpy(owner, text, sizeof text);
    block->request_under_way = 0;
    return result;
}

int32_t tsn_xactevent(tsn_xactevent_rec *event)
{
    sqlitcb *block = CheckGlobInit();
    if (block == nullptr)
        return -1;
    if (_sqclrca(block) != 0)
        return *block->sqlcode_ptr;
    // No implicit connection is made here, unlike in tsn_getserowner: without a current one the
    // call fails.
    connp *conn = block->current_conn;
    if (conn == nullptr)
        return _iqseterr(errnum::kNoConnection);
    if (!CONN_CAP(conn, 0, kCap0Newer))
        return _iqseterr(errnum::kNoEvents);
    // A first word of -1 means that no event is waiting. A null event gets the same error and
    // leaves a waiting event in place.
    if (event == nullptr || conn->tx_event[0] == -1)
        return _iqseterr(errnum::kNoEventPending);
    std::memcpy(event->event, conn->tx_event, sizeof event->event);
    // Marks the event as taken, so a second call gets kNoEventPending until another one is stored.
    conn->tx_event[0] = -1;
    _sqsetCODE(block);
    return *block->sqlcode_ptr;
}

int32_t _sqrollback(sqlitcb *block)
{
    if (_sqclrca(block) != 0)
        return *block->sqlcode_ptr;
    _sqxclose(kRollbackStatement, block);
    if (_sqs_(0, block) != 0)
        return *block->sqlcode_ptr;
    _sqs_roll(block);
    // _sqr_messages wants a cursor record and this statement has none, so a zeroed local one
    // serves for the reply.
    sqcursor scratch{};
    if (_sqr_messages(&scratch, 0, block) == 0)
        _sqsetCODE(block);
    return *block->sqlcode_ptr;
}

}  // extern "C"
