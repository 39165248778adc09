/*
 * The large-object request of a session (the engine's own, code 140): one operation on a smart large
 * object of the current database, answered with the large-object reply (141) or with the error. The
 * reply carries a count (the descriptor of open and create, the bytes of read and write), a 64-bit
 * number (the position after seek, the size) and bytes (the handle of create, the data of read).
 */
#include <string>

#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/reply.h"
#include "engine/server/server_session.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

struct LoOutcome {
    int32_t count = 0;
    int64_t number = 0;
    std::string bytes;
};

void answer(wire::Writer &out, const LoOutcome &outcome)
{
    const auto number = static_cast<uint64_t>(outcome.number);
    out.i16(sqli::kLargeObjectReply);
    out.i32(outcome.count);
    out.i32(static_cast<int32_t>(number >> 32));
    out.i32(static_cast<int32_t>(number & 0xFFFFFFFFu));
    out.i32(static_cast<int32_t>(outcome.bytes.size()));
    out.padded(outcome.bytes);
}

} // namespace

void ServerSession::largeObjectItem(const RequestItem &item, wire::Writer &out)
{
    LoOutcome outcome;
    Status status;
    int descriptor = -1;
    switch (item.word) {
    case sqli::kLoCreate:
        status = core_.loCreate(item.position, item.wide, outcome.bytes, descriptor);
        outcome.count = descriptor;
        break;
    case sqli::kLoOpen:
        status = core_.loOpen(item.text, item.position, descriptor);
        outcome.count = descriptor;
        break;
    case sqli::kLoRead:
        status = core_.loRead(item.number, item.wide, outcome.bytes);
        outcome.count = static_cast<int32_t>(outcome.bytes.size());
        break;
    case sqli::kLoWrite:
        status = core_.loWrite(item.number, item.text);
        outcome.count = static_cast<int32_t>(item.text.size());
        break;
    case sqli::kLoSeek:
        status = core_.loSeek(item.number, item.wide, item.position, outcome.number);
        break;
    case sqli::kLoTruncate:
        status = core_.loTruncate(item.number, item.wide);
        break;
    case sqli::kLoSize:
        status = core_.loSize(item.number, outcome.number);
        break;
    case sqli::kLoClose:
        status = core_.loClose(item.number);
        break;
    default:
        status = Status::error(errnum::kLoBadRequest, std::string("operation ").append(std::to_string(item.word)));
        break;
    }
    if (!status.ok()) {
        reply::error(out, status);
        return;
    }
    answer(out, outcome);
}

} // namespace tsn::engine
