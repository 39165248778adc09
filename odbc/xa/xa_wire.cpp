// The XA requests of the SQLI stream and their exchange: the request bytes, the end code and flush, and
// the reply loop that takes the XA code (and a recover's transaction identifiers) from the XAERR reply.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "odbc/connection/session.h"
#include "odbc/diagnostics/diag.h"
#include "odbc/handles/handles.h"
#include "odbc/xa/xa.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"

namespace odbc {
namespace {

constexpr int16_t kReplyErr = 13;
constexpr int16_t kReplyDone = 15;
constexpr size_t kMessageMax = 512;

void put16(std::string &out, int value)
{
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void put32(std::string &out, long value)
{
    // The cast keeps the low 32 bits, so a negative value goes out in two's complement, high byte
    // first: a formatID of -1 becomes FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// The rest of an ERR reply after its code: ISAM code, offset, message; the error is recorded.
int32_t readError(DbcBlock *dbc, currpipe *pipe, int32_t &word)
{
    // Narrowing to 16 signed bits brings back a negative code: FF FF on the wire reads as -1.
    const int32_t code = static_cast<int16_t>(_igetint(pipe));
    _igetint(pipe);
    _igetint(pipe);
    const auto length = static_cast<int32_t>(_igetunsigned(pipe));
    std::array<char, kMessageMax + 1> text{};
    const int32_t kept = std::min<int32_t>(length, static_cast<int32_t>(kMessageMax));
    _igetbuf(text.data(), kept, pipe);
    // Drops what exceeds the buffer, plus the pad byte of an odd length, so that the next read
    // starts on a reply code. Length 5 keeps 5 and skips 1; length 513 keeps 512 and skips 2.
    // Skipped bytes land in the last slot, which is why the terminator is written only afterwards.
    for (int32_t skip = length - kept + (length & 1); skip > 0; --skip)
        _igetbuf(text.data() + kMessageMax, 1, pipe);
    text[static_cast<size_t>(kept)] = '\0';
    // If the pipe failed part way, the code and text may be incomplete, so the pipe's own status
    // is recorded instead.
    if (pipe->recv_failed != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    return recordServerError(dbc, code, text[0] != '\0' ? text.data() : nullptr, word);
}

// A recover's XA reply: the count, then per identifier its three numbers and 128 data bytes. Those past
// the caller's capacity are read and dropped.
int32_t readRecovered(DbcBlock *dbc, currpipe *pipe, XID *xids, long capacity)
{
    const int32_t count = static_cast<int16_t>(_igetint(pipe));
    if (count < 0) {
        // The server refused the scan: the count is its XA code.
        dbc->xa_error = count;
        return count;
    }
    int32_t filled = 0;
    for (int32_t i = 0; i < count && pipe->recv_failed == 0; ++i) {
        XID xid{};
        xid.formatID = _igetlong(pipe);
        xid.gtrid_length = _igetlong(pipe);
        xid.bqual_length = _igetlong(pipe);
        _igetbuf(xid.data, XIDDATASIZE, pipe);
        // Each identifier is read even when there is no room for it, which keeps the stream in
        // step. With 5 sent and a capacity of 2, two are stored and 2 is returned. A capacity of 0
        // never touches xids, so it may then be null.
        if (filled < capacity)
            xids[filled++] = xid;
    }
    dbc->xa_error = filled;
    return filled;
}

}  // namespace

std::string xaXidRequest(int16_t code, const XID &xid, int rmid, long flags)
{
    std::string out;
    put16(out, code);
    put32(out, xid.formatID);
    put32(out, xid.gtrid_length);
    put32(out, xid.bqual_length);
    // The data area goes out whole, whatever the two lengths say, so the request has a fixed size.
    out.append(xid.data, XIDDATASIZE);
    put32(out, rmid);
    put32(out, flags);
    return out;
}

std::string xaTextRequest(int16_t code, std::string_view text, int rmid, long flags)
{
    std::string out;
    put16(out, code);
    // The length sent excludes the pad byte: "abc" travels as 00 03 61 62 63 00. put16 keeps only
    // 16 bits, so the caller must bound the text first, as xaClose does with kXaTextMax.
    put16(out, static_cast<int>(text.size()));
    out.append(text);
    if (text.size() % 2 != 0)
        out += '\0';
    put32(out, rmid);
    put32(out, flags);
    return out;
}

std::string xaRecoverRequest(long count, int rmid, long flags)
{
    std::string out;
    put16(out, kSqliXaRecover);
    put32(out, count);
    put32(out, rmid);
    put32(out, flags);
    return out;
}

int32_t readXaReplies(DbcBlock *dbc, XID *xids, long capacity, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    dbc->xa_call = 1;
    dbc->xa_error = 0;
    int32_t result = 0;
    // The first non-zero result is the one returned, while xa_error takes the latest value. An ERR
    // followed by an XAERR can thus return the recorded error and still leave the XA code in
    // xa_error, where sendXaCommand looks for it.
    auto keep = [&result](int32_t r) {
        if (result == 0)
            result = r;
    };
    for (bool more = true; more;) {
        const int code = _igetint(pipe);
        if (pipe->recv_failed != 0) {
            dbc->xa_error = XAER_RMFAIL;
            keep(recordServerError(dbc, pipe->status.asfcode, nullptr, word));
            break;
        }
        switch (code) {
        case SQLI_EOT:
            more = false;
            break;
        case kReplyErr:
            keep(readError(dbc, pipe, word));
            break;
        case kReplyDone:
            // The body of this reply is read only to reach the next reply code.
            _igetint(pipe);
            _igetlong(pipe);
            _igetlong(pipe);
            _igetlong(pipe);
            break;
        case kSqliXaErr:
            // The same reply code has two layouts. The capacity tells them apart: kNotRecover
            // means a single XA code, any other value a count with identifiers.
            if (capacity != kNotRecover) {
                keep(readRecovered(dbc, pipe, xids, capacity));
            } else {
                dbc->xa_error = static_cast<int16_t>(_igetint(pipe));
                keep(dbc->xa_error);
            }
            break;
        case SQLI_EXIT:
            _iputint(SQLI_EXIT, pipe);
            _iflushbuff(pipe);
            more = false;
            break;
        default:
            // The length of an unknown reply can't be known, so there is no way to find the next
            // one and the loop ends.
            dbc->xa_error = XAER_RMFAIL;
            keep(protocolError(dbc, word));
            more = false;
            break;
        }
    }
    dbc->xa_call = 0;
    return result;
}

int32_t xaExchange(DbcBlock *dbc, std::string_view request, XID *xids, long capacity, int32_t &word)
{
    // Held from the first request byte to the last reply, so that no other holder of this mutex
    // can mix its traffic in. It has to be recursive because xaRecover already holds it when it
    // calls here.
    std::lock_guard<std::recursive_mutex> lock(dbc->mutex);
    currpipe *pipe = dbc->pipe;
    dbc->xa_error = 0;
    if (pipe == nullptr || dbc->broken != 0) {
        dbc->xa_error = XAER_RMFAIL;
        return recordDriverErrorEx(dbc, kErrLink, kDetailProtocol, word);
    }
    _iputbuf(request.data(), static_cast<int32_t>(request.size()), pipe);
    _iputint(SQLI_EOT, pipe);
    requestSent(dbc, nullptr);
    int32_t result = 0;
    if (_iflushbuff(pipe) != 0) {
        dbc->xa_error = XAER_RMFAIL;
        result = recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    } else {
        result = readXaReplies(dbc, xids, capacity, word);
    }
    // Pairs with requestSent on both paths, a failed flush included.
    requestAnswered(dbc);
    return result;
}

}  // namespace odbc
