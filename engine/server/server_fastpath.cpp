/*
 * Fast-path routine calls: GETROUTINE answered with the routine id (101) and, when asked, its
 * description (104); EXFPROUTINE with its BIND arguments run at the request's end and answered with the
 * results (103) and, when the client passed a description, its handle fields (104).
 *
 * The description the engine sends (its fields mean nothing to the client, which only keeps them): the
 * handle id is the routine id, handle word and byte 0; word A the parameter count, value B 0, word C the
 * result count; the first list one item per parameter, the second one per result, each item a flag byte
 * (1: NOT NULL), the type code and the length word, and three zero words for a client whose capabilities
 * have byte 0 bit 0x10. A SET, MULTISET, LIST or ROW argument arrives in its stored form and is checked
 * against the parameter's type; such a result goes out in its stored form with its type description.
 */
#include <array>

#include "engine/extendedtypes/collvalue.h"
#include "engine/session/errors.h"
#include "engine/protocol/protocol_values.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/reply.h"
#include "engine/protocol/request_values.h"
#include "engine/server/server_session.h"
#include "engine/server/server_state.h"
#include "errnums.h"
#include "int8.h"
#include "oslib/storedforms/byteorder.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

constexpr int kNetworkFloat = 1;
constexpr int kLongestShortText = 0xFFFF;

void putInt8(wire::Writer &out, int64_t value)
{
    std::array<unsigned char, 10> bytes{};
    tsn_int8_t v = int8Of(value);
    stint8(&v, bytes.data());
    out.raw(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

void handleFields(wire::Writer &out, int32_t id)
{
    out.i16(sqli::kFParamReply);
    putInt8(out, id);
    out.i32(0);
    out.raw(std::string_view("\0", 1));
}

// A client whose capabilities have byte 0 bit 0x10 (one that learnt them from the version text) reads
// three more words per item; the engine has nothing to put there.
void describeList(wire::Writer &out, const std::vector<ColumnType> &types, const sqli::Capabilities &caps)
{
    const bool extendedItems = sqli::hasCap(caps, 0, 0x10);
    out.u16(static_cast<unsigned>(types.size()));
    for (const ColumnType &t : types) {
        out.raw(std::string_view(t.notNull ? "\1" : "\0", 1));
        out.u16(static_cast<unsigned>(t.code));
        out.i32(t.length);
        if (extendedItems) {
            out.i32(0);
            out.u16(0);
            out.u16(0);
        }
    }
}

bool isExtended(int16_t code)
{
    return code > SQLT_SERIAL8 && code != SQLT_REFSERIAL8;
}

// One result value in the form the client's reader takes: type word, [two words for an extended type],
// indicator, length word, the data. 0 or a conversion error.
int putResult(wire::Writer &out, const Value &value, const ColumnType &type, const sqli::Capabilities &caps)
{
    wire::Writer data;
    const int flag = sqli::networkFloats(caps) ? kNetworkFloat : 0;
    if (!value.isNull()) {
        switch (type.code) {
        case SQLT_CHAR:
        case SQLT_VARCHAR:
        case SQLT_NCHAR:
        case SQLT_NVARCHAR:
        case SQLT_LVARCHAR:
            if (value.text.size() > static_cast<size_t>(kLongestShortText))
                return errnum::kTruncatedValue;
            data.string(value.text);
            break;
        case SQLT_SMALLINT:
            data.i16(static_cast<int>(value.integer));
            break;
        case SQLT_INTEGER:
        case SQLT_SERIAL:
        case SQLT_DATE:
            data.i32(static_cast<int32_t>(value.integer));
            break;
        case SQLT_FLOAT: {
            std::array<char, 8> bytes{};
            network_stdbl(value.real, bytes.data(), flag);
            data.raw(std::string_view(bytes.data(), bytes.size()));
            break;
        }
        case SQLT_SMALLFLOAT: {
            std::array<char, 4> bytes{};
            network_stfloat(static_cast<float>(value.real), bytes.data(), flag);
            data.raw(std::string_view(bytes.data(), bytes.size()));
            break;
        }
        case SQLT_DECIMAL:
        case SQLT_MONEY: {
            dec_t d{};
            if (!decimalOf(value.text, d))
                return errnum::kNotNumber;
            data.decimal(d);
            break;
        }
        case SQLT_DATETIME:
        case SQLT_INTERVAL: {
            dec_t d{};
            if (!timeDecimalOf(value.text, type.length, type.code == SQLT_INTERVAL, d))
                return errnum::kTimeField;
            data.decimal(d);
            break;
        }
        case SQLT_INT8:
        case SQLT_SERIAL8:
            putInt8(data, value.integer);
            break;
        case SQLT_BOOLEAN:
            data.i32(1);
            data.padded(std::string_view(value.integer != 0 ? "\1" : "\0", 1));
            break;
        case SQLT_SET:
        case SQLT_MULTISET:
        case SQLT_LIST:
        case SQLT_ROW: {
            // A word the client skips, then the value's stored form after its 32-bit length.
            CollType tree;
            std::string form;
            if (!collTypeOf(type, tree))
                return errnum::kCollectionDiffers;
            if (int rc = collStoredForm(tree, &value.text, form); rc != 0)
                return rc;
            data.i16(0);
            data.i32(static_cast<int32_t>(form.size()));
            data.padded(form);
            break;
        }
        default:
            break;
        }
    }
    out.u16(static_cast<unsigned>(type.code));
    if (sqli::extendedForms(caps) && isExtended(type.code)) {
        out.u16(0);
        out.u16(0);
    }
    out.i16(value.isNull() ? -1 : 0);
    out.u16(static_cast<unsigned>(type.length));
    out.raw(data.bytes());
    return 0;
}

} // namespace

void ServerSession::fastPathItem(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    switch (item.code) {
    case sqli::kGetRoutine: {
        Session::RoutineInfo info;
        if (Status s = core_.resolveRoutine(item.text, info); !s.ok()) {
            fail(s, state, out);
            return;
        }
        out.i16(sqli::kGetRoutineReply);
        out.i32(info.id);
        if (item.word != 0) {
            handleFields(out, info.id);
            out.i32(static_cast<int32_t>(info.params.size()));
            putInt8(out, 0);
            out.i32(static_cast<int32_t>(info.results.size()));
            describeList(out, info.params, caps_);
            describeList(out, info.results, caps_);
        }
        return;
    }
    case sqli::kExFpRoutine:
        state.call = RequestState::PendingCall{true, item.number, item.word, item.word2 != 0};
        state.inputs.clear();
        state.haveInputs = false;
        return;
    default:
        return; // FPARAM: the handle the engine gave is the routine id, which EXFPROUTINE carries
    }
}

void ServerSession::finishCall(RequestState &state, wire::Writer &out)
{
    const RequestState::PendingCall call = state.call;
    state.call = RequestState::PendingCall{};
    if (state.failed)
        return;
    if (static_cast<size_t>(call.arguments) != state.inputs.size()) {
        fail(Status::error(errnum::kMarkerCount), state, out);
        return;
    }
    std::vector<Value> args;
    for (const InputValue &input : state.inputs) {
        if (int error = inputError(input, nullptr); error != 0) {
            fail(Status::error(error), state, out);
            return;
        }
        args.push_back(input.value);
    }
    std::vector<Value> results;
    std::vector<ColumnType> types;
    if (Status s = core_.callRoutine(call.routine, args, results, types); !s.ok()) {
        fail(s, state, out);
        return;
    }
    wire::Writer values;
    for (size_t i = 0; i < results.size(); ++i) {
        if (int rc = putResult(values, results[i], types[i], caps_); rc != 0) {
            fail(Status::error(rc), state, out);
            return;
        }
    }
    out.i16(sqli::kFpRoutineReply);
    out.u16(static_cast<unsigned>(results.size()));
    out.raw(values.bytes());
    if (call.describe)
        handleFields(out, call.routine);
}

} // namespace tsn::engine
