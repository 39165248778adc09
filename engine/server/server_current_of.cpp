/*
 * UPDATE and DELETE ... WHERE CURRENT OF a cursor: the session finds the open cursor of that name among
 * its statements and hands the change the storage row id of the row the client last read from it.
 *
 * The client reads rows out of the batches the engine sends and does not tell which row of a batch it is
 * on, so only a batch of one row names the client's row: a cursor declared FOR UPDATE is sent one row per
 * fetch, and a cursor that was sent several rows at once is on no row the engine knows (-266), which is
 * safer than changing a row the client may not be on.
 */
#include <strings.h>

#include "engine/session/errors.h"
#include "engine/server/server_session.h"
#include "errnums.h"

namespace tsn::engine {

void ServerSession::noteBatch(Cursor &cursor, size_t rows, int64_t lastRowId)
{
    cursor.onRow = rows == 1;
    cursor.rowId = cursor.onRow ? lastRowId : 0;
}

Status ServerSession::positionCurrentRow(Statement &statement, Cursor *&cursor)
{
    cursor = nullptr;
    const Statement::CursorTarget &change = statement.cursorTarget();
    if (change.cursor.empty())
        return Status::success();
    const Statement *select = nullptr;
    for (auto &[id, candidate] : cursors_) {
        // Cursor names are identifiers: the statement's is folded, the one the client declared may not be.
        if (!candidate.open || strcasecmp(candidate.name.c_str(), change.cursor.c_str()) != 0)
            continue;
        select = core_.statement(id);
        cursor = &candidate;
        break;
    }
    if (cursor == nullptr || select == nullptr || select->type() != stmt::kSelect) {
        cursor = nullptr;
        return Status::error(errnum::kNotOpenAnsi);
    }
    const Statement::CursorTarget &source = select->cursorTarget();
    if (!source.updatable || source.table != change.table) {
        cursor = nullptr;
        return Status::error(errnum::kCursorNotUpdatable, change.cursor);
    }
    if (!cursor->onRow) {
        cursor = nullptr;
        return Status::error(errnum::kNoCursorRow, change.cursor);
    }
    statement.setCurrentRow(cursor->rowId);
    return Status::success();
}

} // namespace tsn::engine
