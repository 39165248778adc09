// The exchanges that follow the opened association: the capability vector, PAM with the application's
// call-back, the secondary environment list, and the connection attributes set before connecting.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "envtable.h"
#include "errnums.h"
#include "odbc/connection/attributes.h"
#include "odbc/connection/session.h"
#include "odbc/handles/handles.h"
#include "sqli/connection/connection.h"
#include "sqli/connection/connrec.h"
#include "sqli/protocol/msgstream.h"
#include "sqli/protocol/replyloop.h"
#include "sqli/connection/session_read.h"
#include "sqli/protocol/wiretrace.h"

namespace odbc {
namespace {

// Runs the request-and-reply steps on the connection's message pipe once the association is open.
// Most steps put integers and bytes into the pipe, close the message with SQLI_EOT, flush it and
// then read the answer from the same pipe, so a step has to read its reply before the next one
// writes. Capabilities end up in dbc->conn->capabilities, either from the server's vector or
// computed from its level or version. A nonzero result stops the exchange that got it, with the
// diagnostic already recorded on dbc.
constexpr int32_t kProtocolsLevel = 316;
// Goes out unchanged. The reply is not masked with it: readCapabilityReply keeps the server's
// vector as it came.
constexpr std::array<unsigned char, 6> kDriverVector = {0xFF, 0xF0, 0x1F, 0xFC, 0x35, 0x10};
// Bytes of conn->capabilities that are cleared and may be filled, so that array must hold at least
// 16.
constexpr int32_t kCapabilityRoom = 16;
constexpr int16_t kPamStart = 128, kPamChallenge = 129, kPamResponse = 130, kPamDone = 127;
// Limits the text in both directions: what is kept of a challenge and what is sent of a response.
constexpr int32_t kPamTextMax = 512;
constexpr int16_t kLevelRecord = 110;
constexpr int32_t kTraceLevelCap = 305;

// One capability: the byte of the vector it is in and the bit to set there.
struct CapBit {
    int byte;
    unsigned char mask;
};

// Bits of a level below 316; `then` names the level whose bits it gets as well (0: none).
struct LevelRow {
    // Both ends of the range are included, and only the first `count` entries of bits count; the
    // rest are zero.
    int32_t from, to;
    std::array<CapBit, 10> bits;
    int count;
    int32_t then;
};
// Each `then` is lower than its own row's `from`, which is what makes the walk in addRows end.
const LevelRow kLevelRows[] = {
    {315, 315, {{{4, 0x20}}}, 1, 306},
    {306, 306, {{{1, 0x08}}}, 1, 305},
    {305, 305, {{{1, 0x10}}}, 1, 304},
    {304, 304, {{{1, 0x20}}}, 1, 303},
    {303, 303, {{{1, 0x80}}}, 1, 301},
    {301, 302, {{{0, 0x04}}}, 1, 300},
    {300, 300, {{{0, 0x08}, {0, 0x10}, {0, 0x20}, {0, 0x80}}}, 4, 0},
    {307, 314, {{{1, 0x04}, {1, 0x08}, {1, 0x10}, {1, 0x20}, {1, 0x80}, {0, 0x04}, {0, 0x08}, {0, 0x10}, {0, 0x20}, {0, 0x80}}}, 10, 0},
    {1, 299, {{{1, 0x04}, {1, 0x08}, {1, 0x10}, {1, 0x20}, {1, 0x80}, {0, 0x04}, {0, 0x08}, {0, 0x10}, {0, 0x20}, {0, 0x80}}}, 10, 0},
};

// Bits of an old server (level 0) by its version.
const LevelRow kVersionRows[] = {
    {903, 903, {{{0, 0x08}}}, 1, 902},
    {902, 902, {{{0, 0x10}}}, 1, 900},
    {900, 900, {{{0, 0x20}, {0, 0x80}}}, 2, 0},
    {730, 735, {{{1, 0x40}, {0, 0x02}, {0, 0x40}, {0, 0x80}}}, 4, 0},
    {723, 723, {{{0, 0x02}, {0, 0x40}, {0, 0x80}}}, 3, 0},
    {722, 722, {{{0, 0x40}, {0, 0x80}}}, 2, 0},
};

// Follows the chain of rows from key and ORs their bits into caps, which the caller must have
// cleared. Level 304 sets 0x20 in byte 1, goes on to 303 (0x80 in byte 1), 301 (0x04 in byte 0)
// and 300 (0xB8 in byte 0), giving 0xBC and 0xA0 for bytes 0 and 1.
void addRows(const LevelRow *rows, size_t n, int32_t key, unsigned char *caps)
{
    while (key != 0) {
        const LevelRow *row = std::find_if(rows, rows + n, [&](const LevelRow &r) { return key >= r.from && key <= r.to; });
        // A key without a row, such as version 901, adds nothing.
        if (row == rows + n)
            return;
        for (int i = 0; i < row->count; ++i)
            caps[row->bits[static_cast<size_t>(i)].byte] |= row->bits[static_cast<size_t>(i)].mask;
        key = row->then;
    }
}

// Sends the driver's vector with its length in front and takes the server's in return; a failed
// flush is reported with the association layer's code.
int16_t exchangeVector(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    _iputint(SQLI_PROTOCOLS, pipe);
    _iputint(static_cast<int>(kDriverVector.size()), pipe);
    _iputbuf(kDriverVector.data(), static_cast<int32_t>(kDriverVector.size()), pipe);
    _iputint(SQLI_EOT, pipe);
    if (_iflushbuff(pipe) != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    return readCapabilityReply(dbc, word);
}

// The trace record of the protocol level (at level 0 the version text is asked for and dropped).
void traceLevel(DbcBlock *dbc)
{
    currpipe *pipe = dbc->pipe;
    // Level 0 takes a round trip of its own, so it may run only when no other reply is waiting in
    // the pipe. Failures here are not reported and do not fail the connect.
    if (dbc->protocol_level == 0) {
        _iputint(SQLI_VERSION, pipe);
        _iputint(SQLI_EOT, pipe);
        if (_iflushbuff(pipe) != 0 || _igetint(pipe) != SQLI_VERSION)
            return;
        unsigned char text[8];
        sqread::read_counted(text, sizeof text, pipe);
        _igetint(pipe);
        return;
    }
    // Levels above 305 are traced as 305: 316 gives the bytes 0, 110, 1, 49.
    int32_t level = std::min(dbc->protocol_level, kTraceLevelCap);
    const unsigned char record[4] = {0, kLevelRecord, static_cast<unsigned char>(level >> 8),
                                     static_cast<unsigned char>(level & 0xFF)};
    dump_write_buffer(record, sizeof record, pipe->os_block, pipe);
}

// Ends the session after a refused PAM step.
int16_t pamFailed(DbcBlock *dbc, int32_t error, int32_t detail, int32_t &word)
{
    // The recorder's result is dropped so that callers get -1 in any case and stop the exchange.
    int16_t rc = detail != 0 ? recordDriverErrorEx(dbc, error, detail, word) : recordDriverError(dbc, error, word);
    (void)rc;
    return -1;
}

int16_t pamGiveUp(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    // Takes the integer behind the unexpected code before the exit message is written.
    _igetint(pipe);
    _iputint(SQLI_EXIT, pipe);
    _iputint(SQLI_EOT, pipe);
    int flushed = _iflushbuff(pipe);
    // The session has been ended with the server: the clean-up of the connect sends nothing more.
    dbc->broken = 1;
    // The association layer's code is recorded when the exit message could not be sent, otherwise
    // the PAM failure.
    if (flushed != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    recordServerError(dbc, errnum::kPamFailed, nullptr, word);
    return -1;
}

// Reads a challenge and hands it to the call-back; answers it when the server wants an answer.
int16_t pamChallenge(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    const PamSettings &pam = dbc->pam;
    int type = _igetint(pipe);
    int32_t length = static_cast<int32_t>(_igetunsigned(pipe));
    // The application gets the full length, before the cut to 512, and can tell that its text is
    // incomplete.
    if (pam.challenge_length != nullptr)
        *pam.challenge_length = length;
    // A size of 0 is accepted with or without a buffer and means that no text is copied out.
    if (pam.challenge_size < 0 || (pam.challenge_size > 0 && pam.challenge == nullptr))
        return pamFailed(dbc, kErrLength, 0, word);
    std::array<char, kPamTextMax + 1> text{};
    int32_t kept = std::min(length, kPamTextMax);
    _igetbuf(text.data(), kept, pipe);
    // Drops what was not kept and the pad byte of an odd length, to leave the pipe at the closing
    // code: a length of 601 keeps 512 and skips 89 + 1 bytes.
    sqread::skip_raw(length - kept + (length & 1), pipe);
    _igetint(pipe);
    if (pam.challenge != nullptr && pam.challenge_size > 0) {
        auto *out = static_cast<char *>(pam.challenge);
        if (kept < pam.challenge_size) {
            // The extra byte is the terminator, taken from the zero-filled text.
            std::memcpy(out, text.data(), static_cast<size_t>(kept) + 1);
        } else {
            // Here the size is at most kept, so the copy stays inside text. Five characters into a
            // buffer of 5 arrive as four and a terminator.
            std::memcpy(out, text.data(), static_cast<size_t>(pam.challenge_size));
            out[pam.challenge_size - 1] = '\0';
        }
    }
    bool wantsAnswer = type == 1 || type == 2;
    // Without a length pointer the call-back could not tell how long its response is, so this is
    // refused before it is called.
    if (wantsAnswer && pam.response != nullptr && pam.response_length == nullptr)
        return pamFailed(dbc, kErrLength, 0, word);
    pam.callback(type, pam.response, pam.response_size, pam.response_length, pam.challenge, pam.challenge_size,
                 pam.challenge_length);
    // For other types the call-back is only informed, and the server expects nothing.
    if (!wantsAnswer)
        return 0;
    // Without a response buffer an empty answer is sent, since the server still waits for one.
    int32_t answer = 0;
    if (pam.response_length != nullptr && pam.response != nullptr) {
        answer = *pam.response_length;
        // -3 marks a terminated text, measured within response_size; other negative lengths are
        // refused.
        if (answer == -3)
            answer = static_cast<int32_t>(strnlen(static_cast<const char *>(pam.response),
                                                  static_cast<size_t>(std::max(pam.response_size, 0))));
        else if (answer < 0)
            return pamFailed(dbc, kErrLength, 0, word);
        // Neither the protocol limit nor the application's buffer may be exceeded: a length of 30
        // with a response_size of 20 sends 20.
        answer = std::min({answer, kPamTextMax, std::max(pam.response_size, 0)});
    }
    _iputint(kPamResponse, pipe);
    _iputint(answer, pipe);
    _sqdbg_secret(pipe, answer);
    _iputpbuf(pam.response, answer, pipe);
    _iputint(SQLI_EOT, pipe);
    if (_iflushbuff(pipe) != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    return 0;
}

// Replaces the value in each entry of that name, duplicates included. found is set but never
// cleared, so the caller must start it at false.
void rewriteEntry(evlist &list, const char *name, const char *value, bool &found)
{
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.names[i] != nullptr && std::strcmp(list.names[i], name) == 0) {
            // The list owns its values as heap strings, so the old one is freed and a copy is
            // stored rather than the caller's pointer.
            std::free(list.values[i]);
            list.values[i] = strdup(value);
            found = true;
        }
    }
}

}  // namespace

int16_t readCapabilityReply(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    if (_igetint(pipe) != SQLI_PROTOCOLS)
        return protocolError(dbc, word);
    unsigned char *caps = dbc->conn->capabilities;
    // Cleared first, so that a vector shorter than 16 bytes leaves the remaining capabilities off.
    std::memset(caps, 0, kCapabilityRoom);
    sqread::read_counted(caps, kCapabilityRoom, pipe);
    if (_igetint(pipe) != SQLI_EOT)
        return protocolError(dbc, word);
    return 0;
}

int16_t readEndOfReply(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    int code = _igetint(pipe);
    if (code == SQLI_EOT)
        return 0;
    if (code == SQLI_ERR) {
        // Narrowed to 16 bits to keep the sign of the error number: 65436 becomes -100.
        int32_t error = static_cast<int16_t>(_igetint(pipe));
        recordServerError(dbc, error, nullptr, word);
        return -1;
    }
    // Checked after the known codes, to tell a lost link from a server that answered with
    // something unexpected.
    if (pipe->recv_failed != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    return protocolError(dbc, word);
}

void capabilityBitsOf(int32_t level, int16_t version, unsigned char *caps, int16_t &floatAsDecimal)
{
    if (level == 0) {
        // Versions up to 600, which include the 500 of an unreadable version text, get a single
        // bit and floats as decimals.
        if (version <= 600) {
            caps[0] |= 0x80;
            floatAsDecimal = 1;
            return;
        }
        addRows(kVersionRows, std::size(kVersionRows), version, caps);
        return;
    }
    addRows(kLevelRows, std::size(kLevelRows), level, caps);
}

int16_t negotiateCapabilities(DbcBlock *dbc, int32_t &word)
{
    if (dbc->protocol_level >= kProtocolsLevel) {
        if (int16_t rc = exchangeVector(dbc, word); rc != 0)
            return rc;
    } else {
        // capabilityBitsOf only adds bits, so those of an earlier connect must go first.
        std::memset(dbc->conn->capabilities, 0, kCapabilityRoom);
        capabilityBitsOf(dbc->protocol_level, dbc->server_version, dbc->conn->capabilities, dbc->float_as_decimal);
    }
    // Below level 316 this bit comes from level 315 alone.
    if ((dbc->conn->capabilities[4] & 0x20) != 0)
        dbc->describe_input = 1;
    if (_sqdbg != SQDBG_OFF)
        traceLevel(dbc);
    return 0;
}

int16_t pamVerify(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    _iputint(kPamStart, pipe);
    _iputint(SQLI_EOT, pipe);
    if (_iflushbuff(pipe) != 0)
        return recordServerError(dbc, pipe->status.asfcode, nullptr, word);
    // Checked before any challenge is read, because pamChallenge calls the call-back without
    // testing it.
    if (dbc->pam.callback == nullptr)
        return pamFailed(dbc, kErrGeneral, kDetailNoPamCallback, word);
    return readPamExchange(dbc, word);
}

int16_t readPamExchange(DbcBlock *dbc, int32_t &word)
{
    currpipe *pipe = dbc->pipe;
    // One pass for each challenge; the server decides how many there are and ends them with
    // kPamDone and a closing code.
    for (;;) {
        int code = _igetint(pipe);
        if (code == kPamDone) {
            _igetint(pipe);
            return 0;
        }
        if (code != kPamChallenge)
            return pamGiveUp(dbc, word);
        if (int16_t rc = pamChallenge(dbc, word); rc != 0)
            return rc;
    }
}

int16_t sendSecondaryEnvironment(DbcBlock *dbc, int32_t &word)
{
    evlist list{};
    if (_oscsevlist(&list) != 0)
        return recordServerError(dbc, errnum::kNoMemory, nullptr, word);
    const char *optofc = dbc->info.optofc != 0 ? "1" : "0";
    bool found = false;
    rewriteEntry(list, "OPTOFC", optofc, found);
    bool ignored = false;
    // This entry is changed when the list has it and is not added otherwise, unlike OPTOFC.
    rewriteEntry(list, "TSN_LONGID", dbc->long_id > 0 ? "1" : "0", ignored);
    if (!found)
        evlist_putenv("OPTOFC", optofc, &list);
    int32_t written = put_env_list(&list, dbc->pipe);
    // Freed before the result is looked at, so the three outcomes below share one release.
    _osfreevlist(&list);
    if (written < 0)
        return recordServerError(dbc, written, nullptr, word);
    // A positive result ends the step with no closing code sent and no answer read.
    if (written > 0)
        return 0;
    _iputint(SQLI_EOT, dbc->pipe);
    if (_iflushbuff(dbc->pipe) != 0)
        return recordServerError(dbc, dbc->pipe->status.asfcode, nullptr, word);
    return readEndOfReply(dbc, word);
}

void applyPendingOptions(DbcBlock *dbc, int32_t &word)
{
    std::vector<PendingOption> pending;
    // Emptied before the loop, so that setConnectAttribute can change dbc->pending without
    // disturbing the iteration. A failing option does not stop those after it.
    pending.swap(dbc->pending);
    for (const PendingOption &option : pending)
        setConnectAttribute(dbc, option.attribute, option.value, word);
}

void setPalquenOptions(DbcBlock *dbc)
{
    bool typesOnly = dbc->info.odbc_types_only > 0;
    dbc->odbc_types_only_mode = typesOnly ? 1 : 0;
    // The types-only setting forces 1; without it an unset 0 becomes -2 and another value, such as
    // 7, stays.
    if (typesOnly || dbc->default_udt_fetch_type == 0)
        dbc->default_udt_fetch_type = typesOnly ? 1 : -2;
}

}  // namespace odbc
