/*
 * The rows of a scroll cursor, read from its statement as far as its fetches need them, and the row each
 * fetch kind moves to.
 */
#include "engine/server/server_cursor.h"

#include <algorithm>
#include <string>

#include "errnums.h"

namespace tsn::engine {
namespace {

bool knownKind(int16_t kind)
{
    return kind >= static_cast<int16_t>(FetchKind::Next) && kind <= static_cast<int16_t>(FetchKind::Relative);
}

} // namespace

void ScrollCursor::reset()
{
    rows_.clear();
    rowIds_.clear();
    exhausted_ = false;
    heldFirst_ = 0;
    heldLast_ = 0;
    position_ = 0;
}

Status ScrollCursor::readTo(Statement &statement, int64_t count)
{
    while (!exhausted_ && static_cast<int64_t>(rows_.size()) < count) {
        Row row;
        bool more = false;
        Status status = statement.fetch(row, more);
        if (!status.ok())
            return status;
        if (!more) {
            exhausted_ = true;
            break;
        }
        rows_.push_back(std::move(row));
        rowIds_.push_back(statement.fetchedRowId());
    }
    return Status::success();
}

int64_t ScrollCursor::rowIdOf(int64_t number) const
{
    return number >= 1 && number <= static_cast<int64_t>(rowIds_.size()) ? rowIds_[number - 1] : 0;
}

Status ScrollCursor::target(Statement &statement, FetchKind kind, int64_t position, int64_t &row)
{
    const bool held = heldFirst_ > 0;
    switch (kind) {
    case FetchKind::Next:
        row = (held ? heldLast_ : position_) + 1;
        return Status::success();
    case FetchKind::Prior:
        row = (held ? heldFirst_ : position_) - 1;
        return Status::success();
    case FetchKind::First:
        row = 1;
        return Status::success();
    case FetchKind::Last: {
        Status status = readTo(statement, INT64_MAX);
        row = static_cast<int64_t>(rows_.size());
        return status;
    }
    case FetchKind::Current:
        // Before the first or after the last row there is none to fetch again.
        if (!held)
            return Status::error(errnum::kNoCurrentRow);
        row = heldFirst_;
        return Status::success();
    case FetchKind::Absolute:
        row = position;
        return Status::success();
    case FetchKind::Relative:
        row = (held ? heldFirst_ : position_) + position;
        return Status::success();
    }
    return Status::error(errnum::kUnexpectedReply);
}

Status ScrollCursor::fetch(Statement &statement, int16_t kind, int32_t position, int32_t limit, Batch &batch)
{
    batch = Batch{};
    if (!knownKind(kind))
        return Status::error(errnum::kUnexpectedReply, "fetch kind " + std::to_string(kind) + " is not valid");
    int64_t first = 0;
    Status status = target(statement, static_cast<FetchKind>(kind), position, first);
    if (!status.ok())
        return status;
    batch.first = first;
    if (first < 1)
        return Status::success();
    const int64_t wanted = std::max<int32_t>(limit, 1);
    // One row past the batch tells whether the batch ends with the last row.
    status = readTo(statement, first + wanted);
    if (!status.ok())
        return status;
    const int64_t kept = static_cast<int64_t>(rows_.size());
    if (first > kept)
        return Status::success();
    const int64_t last = std::min(kept, first + wanted - 1);
    for (int64_t n = first; n <= last; ++n)
        batch.rows.push_back(&rows_[static_cast<size_t>(n - 1)]);
    batch.holdsLast = exhausted_ && last == kept;
    return Status::success();
}

void ScrollCursor::sent(const Batch &batch)
{
    if (!batch.rows.empty()) {
        heldFirst_ = batch.first;
        heldLast_ = batch.first + static_cast<int64_t>(batch.rows.size()) - 1;
        return;
    }
    // The client keeps the batch it holds after a move that found no row, so the engine keeps it too.
    if (heldFirst_ > 0)
        return;
    position_ = batch.first < 1 ? 0 : static_cast<int64_t>(rows_.size()) + 1;
}

} // namespace tsn::engine
