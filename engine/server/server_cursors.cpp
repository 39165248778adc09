/*
 * The cursor items of a request: SCROLL, OPEN, FETCH and SFETCH, CLOSE. A sequential cursor streams the
 * rows of its SELECT batch by batch; a scroll cursor keeps them (ScrollCursor) and answers each SFETCH
 * with the batch that starts at the row the fetch moves to, followed by that row's number (TUPID).
 */
#include <algorithm>

#include "engine/protocol/protocol_wire.h"
#include "engine/protocol/reply.h"
#include "engine/server/server_session.h"
#include "engine/server/server_state.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

constexpr int16_t kFetchNext = static_cast<int16_t>(FetchKind::Next);
// The client counts the rows of its buffer in 16 bits.
constexpr int32_t kMaxBatchRows = 32767;

// As many rows as the client's buffer of size bytes holds, and at least one; no more than the fetch
// array the client named (arrayRows above 0), since it takes no more rows than that from one reply.
int32_t batchRows(const std::vector<ColumnInfo> &columns, int32_t size, int32_t arrayRows = 0)
{
    const int32_t rowSize = std::max<int32_t>(reply::rowSize(columns), 1);
    const int32_t rows = std::clamp<int32_t>(size / rowSize, 1, kMaxBatchRows);
    return arrayRows > 0 ? std::min(rows, arrayRows) : rows;
}

} // namespace

void ServerSession::scroll(RequestState &state)
{
    if (state.current >= 0)
        cursors_[state.current].scrollAsked = true;
}

void ServerSession::open(RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr || !bindInputs(state, *statement, out))
        return;
    // A query opened without its values would read with its placeholders unbound and find nothing. An
    // INSERT cursor takes its values with each PUT.
    if (!state.haveInputs && statement->inputCount() != 0 && statement->givesRows()) {
        fail(Status::error(errnum::kMarkerCount), state, out);
        return;
    }
    Cursor &cursor = cursors_[state.current];
    cursor.exhausted = false;
    cursor.scrollable = cursor.scrollAsked;
    cursor.scrollAsked = false;
    cursor.scroll.reset();
    cursor.onRow = false;
    // The BYTE and TEXT values of every row sent since the cursor opened stay for BLOBGET, as a client
    // may ask for a value of any row it holds (an earlier batch of its rowset, a row it scrolled back to).
    rowBlobs_[state.current].clear();
    forgetOutputTypes(state.current); // the client asks for its output types again with the next fetch
    if (!statement->givesRows()) {
        // An INSERT cursor runs nothing when it opens: its rows come with PUT.
        cursor.open = true;
        return;
    }
    ExecResult result;
    Status status = statement->execute(result);
    if (!status.ok()) {
        cursor.open = false;
        fail(status, state, out);
        return;
    }
    cursor.open = true;
}

void ServerSession::fetch(const RequestItem &item, RequestState &state, wire::Writer &out)
{
    Statement *statement = current(state, out);
    if (statement == nullptr)
        return;
    auto found = cursors_.find(state.current);
    if (found == cursors_.end() || !found->second.open || !statement->givesRows()) {
        fail(Status::error(errnum::kNotOpen), state, out);
        return;
    }
    Cursor &cursor = found->second;
    if (cursor.scrollable) {
        scrollFetch(item, cursor, *statement, state, out);
        return;
    }
    if (item.code == sqli::kSFetch && item.word != kFetchNext) {
        fail(Status::error(errnum::kSequentialOnly), state, out);
        return;
    }
    const std::vector<ColumnInfo> &columns = statement->columns();
    // A cursor declared FOR UPDATE sends one row at a time, so its current row is the client's.
    const int32_t wanted = statement->cursorTarget().forUpdate
                               ? 1
                               : batchRows(outputColumns(state.current, columns), item.number, item.word2);
    int32_t sent = 0;
    int64_t lastRowId = 0;
    cursor.onRow = false;
    std::vector<std::string> &blobs = rowBlobs_[state.current];
    // One row and one image serve the whole batch, so that their values' room is taken once; rows sent
    // in their columns' own types are written straight into the reply.
    std::vector<Value> row;
    std::string image;
    const bool converted = outputTypes_.contains(state.current);
    reply::RowWriter rows(columns, caps_);
    if (!converted)
        rows.reserve(out, wanted);
    while (sent < wanted && !cursor.exhausted) {
        bool more = false;
        // Rows in their columns' own types are only written to the reply, which packs a DECIMAL's shortest form.
        Status status = converted ? statement->fetch(row, more) : statement->fetchForReply(row, more);
        if (status.ok() && more) {
            if (!converted)
                status = rows.tuple(out, row, blobs);
            else if (status = outputRow(state.current, columns, row, image, blobs); status.ok())
                reply::tuple(out, caps_, image);
        }
        if (!status.ok()) {
            fail(status, state, out);
            return;
        }
        if (!more) {
            cursor.exhausted = true;
            break;
        }
        lastRowId = statement->fetchedRowId();
        ++sent;
    }
    noteBatch(cursor, static_cast<size_t>(sent), lastRowId);
    if (cursor.exhausted)
        reply::done(out, 0, sent);
}

void ServerSession::scrollFetch(const RequestItem &item, Cursor &cursor, Statement &statement, RequestState &state,
                                wire::Writer &out)
{
    // FETCH on a scroll cursor moves as NEXT does.
    const int16_t kind = item.code == sqli::kSFetch ? item.word : kFetchNext;
    const std::vector<ColumnInfo> &columns = statement.columns();
    ScrollCursor::Batch batch;
    const int32_t limit =
        statement.cursorTarget().forUpdate ? 1 : batchRows(outputColumns(state.current, columns), item.number,
                                                           item.word2);
    Status status = cursor.scroll.fetch(statement, kind, item.position, limit, batch);
    // The whole batch is made before any of it is sent: after an error the client keeps the batch it
    // holds, and so do the positions and the BYTE and TEXT values it may still ask for.
    wire::Writer rows;
    std::vector<std::string> &blobs = rowBlobs_[state.current];
    for (size_t i = 0; status.ok() && i < batch.rows.size(); ++i) {
        std::string image;
        status = outputRow(state.current, columns, *batch.rows[i], image, blobs);
        if (status.ok())
            reply::tuple(rows, caps_, image);
    }
    if (!status.ok()) {
        fail(status, state, out);
        return;
    }
    cursor.scroll.sent(batch);
    noteBatch(cursor, batch.rows.size(), cursor.scroll.rowIdOf(batch.first));
    if (batch.rows.empty()) {
        // No row there: the client keeps the batch it holds, whose values it may still fetch.
        reply::done(out);
        return;
    }
    out.raw(rows.bytes());
    out.i16(sqli::kTupId);
    out.i32(static_cast<int32_t>(batch.first));
    if (batch.holdsLast)
        reply::done(out, 0, static_cast<int64_t>(batch.rows.size()));
}

void ServerSession::close(RequestState &state)
{
    auto found = cursors_.find(state.current);
    if (found == cursors_.end())
        return;
    if (Statement *statement = core_.statement(state.current))
        statement->close();
    found->second.open = false;
    found->second.onRow = false;
    found->second.scroll.reset();
    if (found->second.autoFree) {
        core_.release(state.current);
        cursors_.erase(found);
    }
}

} // namespace tsn::engine
