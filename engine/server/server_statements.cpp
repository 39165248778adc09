/*
 * The statement items of a request: statement text and PREPARE, statement ids, input values with their
 * BYTE and TEXT data, descriptions, EXECUTE, singleton SELECT, cursors, insert-cursor rows with their BYTE
 * and TEXT data, transactions and the database requests, each run on the SQL core with the replies the
 * client's readers take.
 */

#include "engine/extendedtypes/colltype.h"
#include "engine/session/errors.h"
#include "engine/largeobjects/handletypes.h"
#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/reply.h"
#include "engine/protocol/request_values.h"
#include "engine/server/server_session.h"

#include "engine/server/server_state.h"
#include "errnums.h"
#include "sqltypes.h"

namespace tsn::engine {
namespace {

Status unsupported(int16_t code)
{
    return Status::error(errnum::kUnexpectedReply, "request " + std::to_string(code) + " is not supported");
}

const std::vector<ColumnInfo> kNoColumns;

const std::vector<ColumnInfo> &rowColumns(const Statement &statement)
{
    return statement.givesRows() ? statement.columns() : kNoColumns;
}

// The type an input is described by: the type of the column it stands for, or, in no column's place,
// VARCHAR(255), the type the engine gives what it cannot tell (any value can be sent as text).
ColumnType describedInputType(const InputInfo &input)
{
    return input.known ? input.type : ColumnType::of(SQLT_VARCHAR, 255);
}

// What DESCRIBE tells of a statement: the result columns of a SELECT; for an INSERT the columns its
// inputs stand for, in which an insert cursor's rows come; nothing for the others.
std::vector<ColumnInfo> describedColumns(const Statement &statement)
{
    if (statement.type() != stmt::kInsert)
        return rowColumns(statement);
    std::vector<ColumnInfo> columns;
    for (const InputInfo &input : statement.inputs())
        columns.push_back(ColumnInfo{input.column, describedInputType(input)});
    return columns;
}

} // namespace

void ServerSession::statementItem(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    // A PUT waiting for BYTE or TEXT data is answered before anything else runs, with the rows that
    // have all their data (an abort or another item means the rest will not come).
    if (state.put.active && item.code != sqli::kBlobData)
        finishPut(state, out);
    // Releasing and closing happen whatever failed before them, so nothing is left behind.
    switch (item.code) {
    case sqli::kRelease:
        if (state.current >= 0) {
            core_.release(state.current);
            cursors_.erase(state.current);
            forgetOutputTypes(state.current);
        }
        return;
    case sqli::kClose:
        close(state);
        return;
    case sqli::kXferAbort:
        // The client could not send everything: it has its error; nothing of the request runs.
        state.failed = true;
        return;
    default:
        break;
    }
    if (state.failed)
        return;
    switch (item.code) {
    case sqli::kCommand:
    case sqli::kPrepare:
        prepare(item, state, out);
        return;
    case sqli::kCurName:
        if (state.current >= 0)
            cursors_[state.current].name = item.text;
        return;
    case sqli::kId:
        // Checked by the items that need the statement: BLOBGET may name one that is already released.
        state.current = item.word;
        return;
    case sqli::kBind:
        state.inputs = item.values;
        state.haveInputs = true;
        state.nextBlob = 0;
        return;
    case sqli::kBlobSend:
        return; // the segments follow as BLOBDATA items
    case sqli::kBlobData:
        blobData(item, state);
        return;
    case sqli::kNDescribe:
    case sqli::kNDescId:
        if (Statement *statement = current(state, out))
            reply::describe(out, caps_, statement->type(), state.current, describedColumns(*statement));
        return;
    case sqli::kCiDesc:
        describeInputs(state, out);
        return;
    case sqli::kWantDone:
        reply::done(out);
        return;
    case sqli::kExecute:
        execute(state, out);
        return;
    case sqli::kUList:
        state.columnList = item.rows;
        state.haveColumnList = true;
        return;
    case sqli::kUExecute:
        listedExecute(item, state, out);
        return;
    case sqli::kRelColl:
        return; // every value the engine sends has handle 0: it keeps no collection to release
    case sqli::kSelect:
    case sqli::kExProc:
        singleton(state, out);
        return;
    case sqli::kOpen:
    case sqli::kReoptOpen:
        open(state, out);
        return;
    case sqli::kFetch:
    case sqli::kSFetch:
        fetch(item, state, out);
        return;
    case sqli::kBlobGet:
        blobGet(item, state, out);
        return;
    case sqli::kArrayBlobs:
        return; // the BLOBGET items of the values follow
    case sqli::kPut:
        put(item, state, out);
        return;
    case sqli::kAutoFree:
        if (state.current >= 0)
            cursors_[state.current].autoFree = true;
        return;
    case sqli::kScroll:
        scroll(state);
        return;
    case sqli::kHold:
        return; // holding changes nothing here
    case sqli::kRetType:
        askOutputTypes(item, state);
        return;
    case sqli::kCommit:
    case sqli::kRollback:
    case sqli::kBeginWork:
    case sqli::kBeginWorkNoReply:
        transaction(item.code, state, out);
        return;
    case sqli::kDbOpen:
    case sqli::kDbClose:
        database(item, state, out);
        return;
    case sqli::kGetRoutine:
    case sqli::kExFpRoutine:
    case sqli::kFParam:
        fastPathItem(item, state, out);
        return;
    default:
        fail(unsupported(item.code), state, out);
        return;
    }
}

void ServerSession::fail(const Status &status, RequestState &state, wire::Writer &out)
{
    reply::error(out, status);
    state.failed = true;
}

Statement *ServerSession::current(RequestState &state, wire::Writer &out)
{
    Statement *statement = state.current >= 0 ? core_.statement(state.current) : nullptr;
    if (statement == nullptr)
        fail(Status::error(errnum::kNotPrepared), state, out);
    return statement;
}

void ServerSession::prepare(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    int id = -1;
    Status status = core_.prepare(item.text, id);
    state.current = status.ok() ? id : -1;
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    cursors_.erase(id);
    rowBlobs_.erase(id);
    forgetOutputTypes(id);
}

void ServerSession::describeInputs(RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr)
        return;
    const std::vector<InputInfo> &inputs = statement->inputs();
    out.i16(sqli::kIDescribe);
    out.i16(static_cast<int>(inputs.size()));
    for (const InputInfo &input : inputs) {
        const ColumnType type = describedInputType(input);
        out.i16(type.typeWord());
        out.i32(type.extendedId); // BLOB and CLOB (handletypes.h), else 0
        out.string({});           // owner of the type
        // A collection or row input is named by its whole type text, as a result column is.
        CollType coll;
        out.string(collTypeOf(type, coll) ? collTypeText(coll) : handleTypeName(type));
        out.i16(0);
        out.i16(0);
        out.i32(0);     // source type
        out.i32(type.length);
    }
}

void ServerSession::blobData(const RequestItem &item, RequestState &state)
{
    if (state.put.active) {
        RequestState::PendingPut &put = state.put;
        if (put.nextBlob >= put.blobs.size())
            return; // segments beyond the row's values belong to nothing
        const auto [row, column] = put.blobs[put.nextBlob];
        if (!item.text.empty()) {
            put.rows[row][column].text += item.text;
            return;
        }
        ++put.nextBlob; // a segment of no bytes ends the value
        return;
    }
    std::vector<InputValue> &inputs = state.inputs;
    while (state.nextBlob < inputs.size() && !inputs[state.nextBlob].blob)
        ++state.nextBlob;
    if (state.nextBlob >= inputs.size())
        return;
    if (item.text.empty()) {
        ++state.nextBlob; // a segment of no bytes ends the value
        return;
    }
    inputs[state.nextBlob].value.text += item.text;
}

bool ServerSession::bindInputs(RequestState &state, Statement &statement, wire::Writer &out)
{
    if (!state.haveInputs)
        return true;
    if (state.inputs.size() != statement.inputCount()) {
        fail(Status::error(errnum::kMarkerCount), state, out);
        return false;
    }
    for (size_t i = 0; i < state.inputs.size(); ++i) {
        const InputValue &input = state.inputs[i];
        const InputInfo &target = statement.inputs()[i];
        const int error = inputError(input, target.known ? &target.type : nullptr);
        Status status = error != 0 ? Status::error(error) : statement.bind(i, input.value);
        if (!status.ok()) {
            fail(status, state, out);
            return false;
        }
    }
    return true;
}

void ServerSession::execute(RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr || !bindInputs(state, *statement, out))
        return;
    if (statement->type() == stmt::kSelect) {
        singleton(state, out);
        return;
    }
    // A routine's values are fetched or taken by EXPROC; run without either, they go unread.
    if (statement->type() == stmt::kExecuteProcedure) {
        ExecResult result;
        Status status = statement->execute(result);
        statement->close();
        if (!status.ok()) {
            fail(status, state, out);
            return;
        }
        reply::executed(out, result);
        return;
    }
    Cursor *positioned = nullptr;
    ExecResult result;
    Status status = positionCurrentRow(*statement, positioned);
    if (status.ok())
        status = statement->execute(result);
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    // A deleted row leaves its cursor between rows.
    if (positioned != nullptr && statement->type() == stmt::kDelete && result.rows > 0)
        positioned->onRow = false;
    reply::executed(out, result);
}

void ServerSession::singleton(RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr || !bindInputs(state, *statement, out))
        return;
    ExecResult result;
    Status status = statement->execute(result);
    std::vector<Value> row;
    bool more = false;
    if (status.ok())
        status = statement->fetch(row, more);
    int64_t rows = 0;
    std::vector<std::string> &blobs = rowBlobs_[state.current];
    blobs.clear();
    if (status.ok() && more) {
        std::string image;
        status = outputRow(state.current, rowColumns(*statement), row, image, blobs);
        if (status.ok()) {
            reply::tuple(out, caps_, image);
            rows = 1;
            std::vector<Value> second;
            status = statement->fetch(second, more);
            if (status.ok() && more)
                status = statement->type() == stmt::kExecuteProcedure ? Status::error(errnum::kRoutineRows)
                                                                      : Status::error(errnum::kMoreThanOneRow);
        }
    }
    statement->close();
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    reply::done(out, result.warnings, rows);
}

void ServerSession::put(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr)
        return;
    if (statement->type() != stmt::kInsert) {
        fail(Status::error(errnum::kFlushNotInsert), state, out);
        return;
    }
    const std::vector<ColumnInfo> columns = describedColumns(*statement);
    RequestState::PendingPut &put = state.put;
    put = RequestState::PendingPut{};
    put.statement = state.current;
    std::vector<Value> values;
    std::vector<size_t> blobColumns;
    for (const std::string &row : item.rows) {
        put.readError = reply::rowValues(columns, row, caps_, values, blobColumns);
        if (!put.readError.ok())
            break;
        for (size_t column : blobColumns)
            put.blobs.emplace_back(put.rows.size(), column);
        put.rows.push_back(std::move(values));
    }
    put.active = true;
    if (put.blobs.empty())
        finishPut(state, out);
}

void ServerSession::finishPut(RequestState &state, wire::Writer &out)
{
    RequestState::PendingPut put = std::move(state.put);
    state.put = RequestState::PendingPut{};
    // Rows from the first one whose data did not all come are left out.
    const bool complete = put.nextBlob >= put.blobs.size();
    const size_t ready = complete ? put.rows.size() : put.blobs[put.nextBlob].first;
    Status status = complete ? put.readError
                             : Status::error(errnum::kUnexpectedReply, "the data of a BYTE or TEXT value did not all come");
    Statement *statement = core_.statement(put.statement);
    ExecResult total;
    Status failed;
    for (size_t r = 0; r < ready && statement != nullptr && failed.ok(); ++r) {
        const std::vector<Value> &values = put.rows[r];
        for (size_t i = 0; failed.ok() && i < values.size(); ++i)
            failed = statement->bind(i, values[i]);
        ExecResult result;
        if (failed.ok())
            failed = statement->execute(result);
        if (!failed.ok())
            break;
        total.rows += result.rows;
        total.rowid = result.rowid;
        total.serial = result.serial;
        total.serial8 = result.serial8;
    }
    if (statement == nullptr)
        failed = Status::error(errnum::kNotPrepared);
    if (!failed.ok())
        status = failed;
    if (!status.ok()) {
        // The rows before the failing one stay inserted: the client learns how many.
        reply::putError(out, total.rows, status);
        state.failed = true;
        return;
    }
    reply::executed(out, total);
}

void ServerSession::endRequest(RequestState &state, wire::Writer &out)
{
    if (state.put.active)
        finishPut(state, out);
    if (state.call.active)
        finishCall(state, out);
}

void ServerSession::blobGet(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    auto found = rowBlobs_.find(state.current);
    const int32_t place = reply::blobDescriptorPlace(item.text);
    if (found == rowBlobs_.end() || place < 0 || static_cast<size_t>(place) >= found->second.size()) {
        fail(Status::error(errnum::kUnexpectedReply, "no BYTE or TEXT value of that descriptor"), state, out);
        return;
    }
    reply::blobSegments(out, found->second[static_cast<size_t>(place)]);
}

void ServerSession::transaction(int16_t code, RequestState &state, wire::Writer &out)
{
    Status status;
    switch (code) {
    case sqli::kCommit:
        status = core_.commitWork();
        break;
    case sqli::kRollback:
        status = core_.rollbackWork();
        break;
    default:
        status = core_.beginWork();
        break;
    }
    if (code == sqli::kBeginWorkNoReply)
        return; // the client reads no reply of its own for it
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    reply::done(out);
}

void ServerSession::database(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    ExecResult result;
    Status status = item.code == sqli::kDbOpen ? core_.openDatabase(item.text, item.word != 0, result)
                                               : core_.closeDatabase();
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    if (result.elsewhere) {
        // Nothing changed here: the client takes the database from the other server.
        reply::executed(out, result);
        return;
    }
    // Statements prepared on the database before are gone with it.
    cursors_.clear();
    reply::done(out, result.warnings);
}

} // namespace tsn::engine
