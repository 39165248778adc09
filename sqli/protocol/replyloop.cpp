// The statement frame and the reply loop: ending and flushing a request, reading reply codes, the
// dispatch table of the reply items, the end of a reply (where the first error of the reply is put back
// into sqlca), the server ending the connection, and the protocol-error path.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "errnums.h"
#include "oslib/control/codeplace.h"
#include "oslib/files/traceoutput.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/reqbuild.h"
#include "sqli/protocol/replyloop.h"

extern "C" {
int32_t OptMsg = 0;
}

namespace {

constexpr int32_t kLostCode = -1;  // what a failed receive reads as
constexpr int32_t kDisconnectCurrent = 3;
constexpr uint8_t kCap0Exit = 0x80;

TSN_ROUND_TRIP_DATA bool g_stop_requested = false;  // a handler could not read its item in step

// Ends the request with SQLI_EOT and flushes it: 0, or -1 when the request could not be sent. With
// reply_next the caller reads the reply at once, so its first buffer may come with the flush.
int flip(sqlitcb *block, bool reply_next = false)
{
    currpipe *pipe = sqreq::pipeOf(block);
    if (pipe == nullptr)
        return -1;
    sqwire::putShort(SQLI_EOT, pipe);
    int result = reply_next ? _iflushreply(pipe) : _iflushbuff(pipe);
    block->request_under_way = 1;
    bebackend(block);
    return result;
}

// The next reply code; a request that could not be sent has no reply, which reads as a lost stream.
int32_t next_code(currpipe *pipe)
{
    return pipe != nullptr ? sqwire::getShort(pipe) : kLostCode;
}

void answer_exit(sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    if (pipe == nullptr)
        return;
    _iputint(SQLI_EXIT, pipe);
    _iflushbuff(pipe);
}

// The server ends the connection: answer in kind and close it.
void server_exit(sqlitcb *block)
{
    answer_exit(block);
    connp *conn = block->current_conn;
    if (conn != nullptr && (conn->capabilities[0] & kCap0Exit) == 0)
        conn->db_open = 0;
    sqli_connect_close(kDisconnectCurrent, nullptr, 0, 0);
    _sqconn_note_ended(block);
}

void end_of_reply(sqcursor *record, sqlitcb *block)
{
    if (record != nullptr && record->stmt_type == SQ_STMT_INSERT && record->var_col_count != 0
        && record->row_counter != 0) {
        sqlca_s *target = block->first_error_saved != 0 ? &block->first_error : block->sqlca_ptr;
        target->sqlerrd[2] = record->row_counter;
        record->row_counter = 0;
    }
    if (block->first_error_saved != 0)
        restore_sqlca(block->sqlca_ptr, block);
}

using DescribeHandler = void (*)(sqcursor *, sqlitcb *);

// A description goes into the statement a cursor was declared on and is copied from there, unless
// PREPARE is not deferred and that statement did not send its PREPARE unanswered.
void describe(DescribeHandler handler, sqcursor *record, sqlitcb *block)
{
    sqcursor *base = record != nullptr ? record->_SQCcursptr : nullptr;
    bool into_base = base != nullptr && (base->flags & SQC_LINKED) != 0
                     && !((block->options & SQ_OPT_DEFPREP) == 0 && (base->flags & SQC_DEFPREP) == 0);
    if (!into_base) {
        handler(record, block);
        return;
    }
    handler(base, block);
    _sqstealinfo(record, base);
}

enum class Action { Handle, Describe, EndOfReply, ServerExit };

struct ReplyEntry {
    int16_t code;
    Action action;
    void (*handle)(sqcursor *, sqlitcb *);
};

void on_close(sqcursor *record, sqlitcb *) { _sqg_sqclose(record); }
void on_err(sqcursor *, sqlitcb *block) { _sqg_err(block); }
void on_perr(sqcursor *, sqlitcb *block) { _sqg_perr(block); }
void on_cost(sqcursor *, sqlitcb *block) { _sqg_cost(block); }
void on_insertdone(sqcursor *, sqlitcb *block) { _sqg_insertdone(block); }
void on_txstate(sqcursor *, sqlitcb *block) { _sqg_txstate(block); }
void on_reassoc(sqcursor *, sqlitcb *block) { _sqg_reassoc(block); }
void on_file(sqcursor *, sqlitcb *block) { _sqg_file_to_file(block); }

constexpr ReplyEntry kReplies[] = {
    {SQLI_DESCRIBE, Action::Describe, _sqg_desc},
    {SQLI_CLOSE, Action::Handle, on_close},
    {SQLI_EOT, Action::EndOfReply, nullptr},
    {SQLI_ERR, Action::Handle, on_err},
    {SQLI_TUPLE, Action::Handle, _sqg_tuple},
    {SQLI_DONE, Action::Handle, _sqg_done},
    {SQLI_PUTERR, Action::Handle, on_perr},
    {SQLI_TUPID, Action::Handle, _sqg_tid},
    {SQLI_COST, Action::Handle, on_cost},
    {SQLI_EXIT, Action::ServerExit, nullptr},
    {SQLI_REASSOC, Action::Handle, on_reassoc},
    {SQLI_INSERTDONE, Action::Handle, on_insertdone},
    {SQLI_FILE, Action::Handle, on_file},
    {SQLI_TXSTATE, Action::Handle, on_txstate},
    {SQLI_GETROUTINE, Action::Handle, _sqg_getroutine},
    {SQLI_FPROUTINE, Action::Handle, _sqg_fproutine},
    {SQLI_FPARAM, Action::Handle, _sqg_fparam},
    {SQLI_IDESCRIBE, Action::Describe, _sqg_idesc},
};

// The entry of each code that has one, by code: every reply item looks its code up.
constexpr int kReplyCodes = 128;
struct ReplyIndex {
    int8_t entry[kReplyCodes];
};

constexpr ReplyIndex make_reply_index()
{
    ReplyIndex index{};
    for (int8_t &slot : index.entry)
        slot = -1;
    for (size_t i = 0; i < sizeof kReplies / sizeof kReplies[0]; ++i)
        index.entry[kReplies[i].code] = static_cast<int8_t>(i);
    return index;
}
constexpr ReplyIndex kReplyIndex = make_reply_index();

const ReplyEntry *find_reply(int32_t code)
{
    if (code < 0 || code >= kReplyCodes || kReplyIndex.entry[code] < 0)
        return nullptr;
    return &kReplies[kReplyIndex.entry[code]];
}

int32_t dispatch(sqcursor *record, int32_t code, sqlitcb *block)
{
    const ReplyEntry *entry = find_reply(code);
    if (entry == nullptr) {
        _sqproterr(block, code);
        block->request_under_way = 0;
        return -1;
    }
    switch (entry->action) {
    case Action::Handle:
        entry->handle(record, block);
        break;
    case Action::Describe:
        describe(entry->handle, record, block);
        break;
    case Action::EndOfReply:
        end_of_reply(record, block);
        break;
    case Action::ServerExit:
        server_exit(block);
        break;
    }
    if (g_stop_requested) {
        g_stop_requested = false;
        block->request_under_way = 0;
        return -1;
    }
    return 0;
}

// Whether CURSOR_TRACE is set: -1 until the environment is first read. Every reply would otherwise scan
// the environment for it.
TSN_ROUND_TRIP_DATA std::atomic<int> g_cursor_trace{-1};
std::atomic<bool> g_cursor_trace_stopped{false};

}  // namespace

extern "C" {

TSN_ROUND_TRIP int _sqcurtrace_wanted(void)
{
    int traced = g_cursor_trace.load(std::memory_order_relaxed);
    if (traced < 0) {
        _sqcurtrace_refresh();
        traced = g_cursor_trace.load(std::memory_order_relaxed);
    }
    return traced;
}

TSN_ROUND_TRIP FILE *_sqcurtrace_open(void)
{
    if (_sqcurtrace_wanted() == 0)
        return nullptr;
    // Never waits for a FIFO of this name to get a reader, and a reader that goes stops the trace for
    // good, also when it goes between two calls.
    return tsn::oslib::reopenTraceStream("cursor_trace", tsn::oslib::TraceOpen::Append, g_cursor_trace_stopped);
}

void _sqcurtrace_refresh(void)
{
    g_cursor_trace.store(std::getenv("CURSOR_TRACE") != nullptr ? 1 : 0, std::memory_order_relaxed);
}

TSN_ROUND_TRIP struct currpipe *_sqcurpipe(sqlitcb *block)
{
    return sqreq::pipeOf(block);
}

void _sqflip(sqlitcb *block)
{
    flip(block);
}

TSN_ROUND_TRIP int32_t _sqr_messages(sqcursor *record, int32_t deferrable, sqlitcb *block)
{
    FILE *trace = _sqcurtrace_open();
    if (trace != nullptr)
        _sqcurtrace_line(trace, "In _sqr_messages() \n");
    connp *conn = block->current_conn;
    if (conn != nullptr && conn->optmsg != 0 && deferrable == 1) {
        if (trace != nullptr)
            std::fclose(trace);
        return *block->sqlcode_ptr;
    }
    currpipe *pipe = sqreq::pipeOf(block);
    if (flip(block, true) != 0)
        pipe = nullptr;
    for (;;) {
        int32_t code = next_code(pipe);
        if (trace != nullptr)
            _sqcurtrace_line(trace, "Entering into process_msgs() \n");
        block->request_under_way = 0;
        if (dispatch(record, code, block) != 0 || code == SQLI_EOT || code == SQLI_EXIT)
            break;
    }
    block->request_under_way = 0;
    if (trace != nullptr)
        std::fclose(trace);
    return *block->sqlcode_ptr;
}

int32_t process_msgs(sqcursor *record, int32_t code, sqlitcb *block)
{
    return dispatch(record, code, block);
}

int32_t _chkeot(int32_t code, sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    while (code == SQLI_ERR) {
        _sqg_err(block);
        code = next_code(pipe);
    }
    if (code == SQLI_EOT)
        return SQLI_EOT;
    if (code == SQLI_EXIT) {
        server_exit(block);
        return SQLI_EXIT;
    }
    _sqproterr(block, code);
    return -1;
}

int32_t _sqr_eot(sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    if (flip(block, true) != 0)
        pipe = nullptr;
    int32_t code = next_code(pipe);
    block->request_under_way = 0;
    return _chkeot(code, block);
}

int32_t _sqr_ndone(sqlitcb *block)
{
    currpipe *pipe = sqreq::pipeOf(block);
    block->request_under_way = 0;
    int32_t code = next_code(pipe);
    if (code == SQLI_INSERTDONE) {
        _sqg_insertdone(block);
        code = next_code(pipe);
    }
    switch (code) {
    case SQLI_ERR:
        _sqg_err(block);
        break;
    case SQLI_DONE:
        _sqg_done(nullptr, block);
        break;
    case SQLI_PUTERR:
        _sqg_perr(block);
        break;
    default:
        _sqproterr(block, code);
        return -1;
    }
    code = next_code(pipe);
    if (code == SQLI_COST) {
        _sqg_cost(block);
        code = next_code(pipe);
    }
    return _chkeot(code, block);
}

void _sqr_stop(sqlitcb *)
{
    g_stop_requested = true;
}

void _sqproterr(sqlitcb *block, int32_t code)
{
    if (code != SQLI_EXIT) {
        if (block->sqlca_ptr->sqlcode >= 0)
            _iqseterr(errnum::kUnexpectedReply);
    } else {
        answer_exit(block);
    }
    int32_t sqlcode = *block->sqlcode_ptr;
    bool xa_lost = sqlcode == errnum::kReadFailed || sqlcode == errnum::kPeerClosed || sqlcode == errnum::kNetworkCallFailed;
    if (block->xa_mode != 0 && xa_lost) {
        block->xa_mode = 0;
        block->xa_handle = -1;
        if ((block->xa_options & 1) != 0 && block->diag_connection[0] != '\0') {
            sqli_connect_close(0, block->diag_connection, 1, 0);
            _sqconn_note_lost(block);
        }
    } else {
        _sqchkdiscon();
    }
    if (code == SQLI_EXIT)
        _iqseterr(errnum::kPeerClosed);
}

}  // extern "C"
