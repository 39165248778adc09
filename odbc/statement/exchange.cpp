// The request exchange: ending and flushing a request, and the reply loop with its dispatch table. The
// handlers of the individual replies are in exchange_replies.cpp and exchange_file.cpp.
#include "odbc/statement/exchange.h"

#include <algorithm>
#include <new>

#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "odbc/statement/exchange_internal.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace odbc {

const unsigned char *ReplyState::row(int32_t i, int32_t *length) const
{
    if (i < 0 || i >= rows_in_buffer || static_cast<size_t>(i) >= row_lengths.size())
        return nullptr;
    size_t offset = 0;
    for (int32_t r = 0; r < i; ++r)
        offset += static_cast<size_t>(row_lengths[static_cast<size_t>(r)]);
    if (length != nullptr)
        *length = row_lengths[static_cast<size_t>(i)];
    return rows.data() + offset;
}

void ReplyState::clearRows()
{
    rows.clear();
    row_lengths.clear();
    rows_in_buffer = 0;
    row_arrived = false;
    rows_done = false;
}

namespace reply {

int16_t protocolFault(const Context &cx)
{
    if (cx.dbc->xa_call != 0) {
        cx.dbc->xa_error = -7;
        cx.dbc->xa_call = 0;
    }
    cx.dbc->state = 2;
    cx.dbc->broken = 1;
    *cx.stop = true;
    *cx.protocol = true;
    return recordDriverErrorEx(cx.diag, kErrLink, kDetailProtocol, *cx.word);
}

bool streamLost(const Context &cx) { return cx.pipe->recv_failed != 0; }

namespace {

using Handler = int16_t (*)(const Context &);

struct Dispatch {
    int16_t code;
    Handler handler;
};

int16_t endOfReply(const Context &cx)
{
    *cx.stop = true;
    return 0;
}

int16_t closeSeen(const Context &cx)
{
    if (cx.stmt != nullptr)
        cx.stmt->exec.reply.close_seen = true;
    return 0;
}

int16_t serverExit(const Context &cx)
{
    _iputint(SQLI_EXIT, cx.pipe);
    flushBuffers(cx.diag, cx.dbc, *cx.word);
    *cx.stop = true;
    return 0;
}

constexpr Dispatch kDispatch[] = {
    {SQLI_DESCRIBE, describe},     {SQLI_CLOSE, closeSeen},       {SQLI_EOT, endOfReply},
    {SQLI_ERR, error},             {SQLI_TUPLE, tuple},           {SQLI_DONE, done},
    {SQLI_PUTERR, putError},       {SQLI_TUPID, tupleId},         {SQLI_BLOBDATA, blobSegment},
    {SQLI_VERSION, version},       {SQLI_COST, cost},             {SQLI_EXIT, serverExit},
    {kXaErr, xaError},             {SQLI_INFO, serverInfo},       {SQLI_INSERTDONE, insertDone},
    {kLoData, largeObjectData},    {SQLI_FILE, fileTransfer},     {SQLI_TXSTATE, transactionState},
    {SQLI_GETROUTINE, routine},    {SQLI_FPROUTINE, fastPathResults}, {SQLI_IDESCRIBE, inputDescribe},
};

}  // namespace
}  // namespace reply

int16_t flushBuffers(HandleHeader *diag, DbcBlock *dbc, int32_t &word)
{
    if (dbc->broken != 0 || dbc->pipe == nullptr)
        return recordDriverErrorEx(diag, kErrLink, kDetailProtocol, word);
    currpipe *pipe = dbc->pipe;
    if (_iflushbuff(pipe) != 0)
        return recordServerError(diag, pipe->status.asfcode,
                                 pipe->status.errstr[0] != '\0' ? pipe->status.errstr : nullptr, word);
    return 0;
}

void discardRequest(DbcBlock *dbc)
{
    currpipe *pipe = dbc->pipe;
    if (pipe == nullptr || pipe->send_start == nullptr)
        return;
    // What was written since the last flush starts at send_start; moving the write position back there
    // drops it before it reaches the server.
    pipe->send_left += static_cast<int32_t>(pipe->write_pos - pipe->send_start);
    pipe->write_pos = pipe->send_start;
}

void putCursorName(DbcBlock *dbc, const std::string &name)
{
    _iputint(3, dbc->pipe);
    _iputlbuf(name.data(), static_cast<int32_t>(name.size()), dbc->pipe);
}

int16_t readReplies(HandleHeader *diag, DbcBlock *dbc, StmtBlock *stmt, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    bool stop = false;
    bool protocol = false;
    int16_t first = 0;
    const reply::Context cx{diag, dbc, stmt, pipe, &word, &stop, &protocol};
    while (!stop) {
        int16_t code = static_cast<int16_t>(_igetint(pipe));
        int16_t rc;
        const reply::Dispatch *entry = std::find_if(std::begin(reply::kDispatch), std::end(reply::kDispatch),
                                                    [code](const reply::Dispatch &d) { return d.code == code; });
        if (reply::streamLost(cx) || entry == std::end(reply::kDispatch))
            rc = reply::protocolFault(cx);
        else
            rc = entry->handler(cx);
        if (rc != 0 && first == 0)
            first = rc;
        if (!stop && reply::streamLost(cx)) {
            int16_t lost = reply::protocolFault(cx);
            if (first == 0)
                first = lost;
        }
    }
    if (!protocol)
        requestAnswered(dbc);
    return first;
}

void requestUnderWay(DbcBlock *dbc, StmtBlock *stmt)
{
    requestSent(dbc, stmt);
    // The break call-back's argument: the statement whose time-out applies to this request's waits.
    if (dbc->conn != nullptr)
        dbc->conn->callback_arg = stmt;
}

int16_t unlessTimedOut(const DbcBlock *dbc, const StmtBlock *stmt, int16_t rc)
{
    // The time-out handler clears the argument when it interrupted the request: whatever the server
    // answered after that, the request failed with the time-out recorded.
    if (stmt != nullptr && dbc->conn != nullptr && dbc->conn->callback_arg == nullptr && rc >= 0)
        return -1;
    return rc;
}

int16_t sendRecv(HandleHeader *diag, DbcBlock *dbc, StmtBlock *stmt, bool skip, int32_t &word)
{
    if (skip || dbc->pipe == nullptr) {
        requestAnswered(dbc);
        return 0;
    }
    requestUnderWay(dbc, stmt);
    _iputint(SQLI_EOT, dbc->pipe);
    int16_t rc = flushBuffers(diag, dbc, word);
    if (rc == 0)
        rc = readReplies(diag, dbc, stmt, word);
    else
        requestAnswered(dbc);
    rc = unlessTimedOut(dbc, stmt, rc);
    if (dbc->conn != nullptr)
        dbc->conn->callback_arg = nullptr;
    return rc;
}

namespace {

// Called by the message stream around its waits; kind BREAK_WAIT_GOES_ON comes when the statement's
// time-out has passed. The request is interrupted once: clearing the argument leaves the rest of the
// wait (for the server's answer to the interrupt) without a time-out.
void onQueryTimeout(int32_t kind, void *argument)
{
    if (kind != BREAK_WAIT_GOES_ON || argument == nullptr)
        return;
    auto *stmt = static_cast<StmtBlock *>(argument);
    DbcBlock *dbc = connectionOf(stmt);
    dbc->conn->callback_arg = nullptr;
    int32_t word = 0;
    interruptRequest(dbc, nullptr, stmt, word);
    recordDriverError(stmt, kErrTimeout, word);
}

}  // namespace

int16_t setQueryTimeout(StmtBlock *stmt, int32_t seconds, int32_t &word)
{
    DbcBlock *dbc = connectionOf(stmt);
    auto &list = dbc->query_timeouts;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const conn_break_timeout &t) { return t.argument == stmt; }),
               list.end());
    if (seconds > 0) {
        try {
            list.push_back(conn_break_timeout{stmt, seconds * 1000});
        } catch (const std::bad_alloc &) {
            return recordDriverError(stmt, kErrNoMemory, word);
        }
    }
    if (dbc->conn != nullptr) {
        dbc->conn->break_callback = list.empty() ? nullptr : onQueryTimeout;
        dbc->conn->callback_with_arg = 1;
        dbc->conn->break_timeouts = list.data();
        dbc->conn->break_timeout_count = static_cast<int32_t>(list.size());
    }
    return 0;
}

}  // namespace odbc
