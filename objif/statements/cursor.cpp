// Cursors: opening under a name of the connection's counter, fetching by position into row values kept
// alive by saved copies, positioned UPDATE and DELETE of the row last fetched, closing.
#include <cstdio>

#include "errnums.h"
#include "objif/connection/connimpl.h"
#include "objif/statements/cursorimpl.h"
#include "objif/rows/rowvalimpl.h"

namespace {

// The value code of a row the client API hands out: not NULL.
constexpr int kNotNull = 2;
// What a row value's descriptor gives as its length: a pointer's size.
constexpr long kRowLength = 8;

// The client API's fetch position of each ITPosition.
constexpr int kFetchPositions[] = {MI_CURSOR_NEXT,  MI_CURSOR_PRIOR,    MI_CURSOR_FIRST,
                                   MI_CURSOR_LAST,  MI_CURSOR_ABSOLUTE, MI_CURSOR_RELATIVE};

} // namespace

ITCursorImpl::ITCursorImpl(const ITConnection &c) : ITPreparedImpl(c) {}

ITCursorImpl::~ITCursorImpl()
{
    // Runs while this class's members still exist, since Close and the row type are handled here
    // and not in the base destructor.
    ITCursorImpl::Drop();
}

// Gives up the cursor's own reference only; a caller still holding the fetched value keeps it.
// Clearing the pointer makes a second call harmless.
void ITCursorImpl::ReleaseCurrentRow()
{
    if (currentRow != nullptr)
        currentRow->Release();
    currentRow = nullptr;
}

void ITCursorImpl::ReleaseCurrentSavedRow()
{
    if (currentSavedRow != nullptr)
        currentSavedRow->Release();
    currentSavedRow = nullptr;
}

int ITCursorImpl::Prepare(const ITString &text, int count, const ITString *types, ITEssential **outers)
{
    // The old statement goes first, with its cursor closed, so a failed Prepare leaves nothing of
    // the earlier one open.
    if (Drop() == 0 || ITPreparedImpl::Prepare(text, count, types, outers) == 0)
        return 0;
    rowDesc = mi_get_statement_row_desc(statement);
    rowType = rowDesc != nullptr ? new ITTypeInfo(connection, rowDesc) : nullptr;
    // A statement without a row descriptor returns no rows and cannot back a cursor, so it is
    // dropped again.
    if (rowType == nullptr) {
        Drop();
        return 0;
    }
    return 1;
}

// Close has to come before the base Drop, because it needs the statement and gives up at once when
// that is null. rowDesc came from the statement, so it is forgotten here and not freed.
int ITCursorImpl::Drop()
{
    if (openFlags != 0)
        Close();
    delete rowType;
    rowType = nullptr;
    rowDesc = nullptr;
    return ITPreparedImpl::Drop();
}

int ITCursorImpl::Open(int flags, const ITString &tableName)
{
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return 0;
    mi_query_finish(conn);
    // Bit 1 keeps openFlags nonzero, which is how Drop knows there is something to close: flags 0
    // is kept as 1, flags 8 as 9, and IsScrollable then gives 8.
    openFlags = flags | 1;
    table = tableName;
    char cursorName[32];
    // The longest name fits: 6 letters, up to 20 characters for a 64-bit long and the terminator
    // make 27 of the 32 bytes.
    std::snprintf(cursorName, sizeof cursorName, "itcurs%ld",
                  static_cast<ITConnectionImpl *>(ITImpl::GetImpl(connection))->NextCursorNumber());
    name = cursorName;
    int opened = -1;
    if (bindValues(params, paramCount, false)) {
        ITParamBinding &binding = paramBinding;
        opened = mi_open_prepared_statement(statement, openFlags, 1, binding.Count(), binding.Values(),
                                            binding.Lengths(), binding.Nulls(), binding.Types(), cursorName, 0,
                                            nullptr);
        // The save set made next borrows the connection itself.
        connection.CheckInConn();
        if (opened != -1) {
            // An opening again starts a new set of saved rows; the values made earlier keep theirs.
            ReleaseCurrentRow();
            ReleaseCurrentSavedRow();
            if (saveSet != nullptr)
                saveSet->Release();
            saveSet = new ITSaveSet(connection);
            // The row type is rebuilt only when opening produced a different descriptor; otherwise
            // the one made by Prepare still matches.
            if (mi_row_desc *rd = mi_get_statement_row_desc(statement); rd != rowDesc) {
                delete rowType;
                rowType = new ITTypeInfo(connection, rd);
                rowDesc = rd;
            }
        }
    }
    cleanupConn();
    return opened != -1 ? 1 : 0;
}

// Gives the caller a reference to release, while the cursor keeps another in currentRow for
// UpdateCurrent and DeleteCurrent. When the server delivers no row, the previous currentRow and
// currentSavedRow stay as they were.
ITValue *ITCursorImpl::Fetch(ITEssential **outer, ITPosition position, long offset)
{
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return nullptr;
    // A relative fetch by 0 on a non-scrollable cursor asks for the same row again, so a new value
    // is built from the saved copy without going to the server.
    const bool again = IsScrollable() == 0 && position == ITPositionRelative && offset == 0 && currentSavedRow != nullptr;
    if (!again) {
        // As size_t, a negative position becomes huge, so one comparison rejects both ends; 0 to 5
        // are valid.
        const auto at = static_cast<size_t>(position);
        if (at >= sizeof kFetchPositions / sizeof kFetchPositions[0] ||
            mi_fetch_statement(statement, kFetchPositions[at], static_cast<int>(offset), 1) == -1) {
            cleanupConn();
            return nullptr;
        }
        if (mi_get_result(conn) != MI_ROWS) {
            mi_query_finish(conn);
            cleanupConn();
            return nullptr;
        }
        int error = 0;
        mi_row *row = mi_next_row(conn, &error);
        if (error == -1 || row == nullptr) {
            cleanupConn();
            return nullptr;
        }
        // Given back before the row is saved, as in Open; cleanupConn copes with a connection
        // already returned.
        connection.CheckInConn();
        ReleaseCurrentSavedRow();
        currentSavedRow = new ITSavedRow(row, saveSet);
    }
    ITMVDesc desc{};
    desc.vf_datalen = kRowLength;
    desc.vf_connection = &connection;
    desc.vf_libmivaluetype = kNotNull;
    desc.vf_datum = currentSavedRow->Copy();
    desc.vf_typedesc = rowType;
    desc.vf_outerunknown = outer != nullptr ? *outer : nullptr;
    // The value gets the saved row as its keep-alive, so the data can outlast the cursor's own
    // reference, which the next fetch drops.
    desc.vf_preservedata = currentSavedRow;
    auto *made = new ITRowValImpl(&desc, rowDesc);
    // An aggregated row hands its own ITEssential to the outer object, which then holds it.
    if (outer != nullptr)
        made->QueryInterface(ITEssentialIID, reinterpret_cast<void **>(outer));
    ReleaseCurrentRow();
    if (made->QueryInterface(ITRowIID, reinterpret_cast<void **>(&currentRow)) == 0) {
        currentRow = nullptr;
        cleanupConn();
        made->Release();
        return nullptr;
    }
    // Drops the reference from construction, now that currentRow holds one; the query below adds
    // the caller's.
    made->Release();
    ITValue *result = nullptr;
    if (currentRow->QueryInterface(ITValueIID, reinterpret_cast<void **>(&result)) == 0) {
        cleanupConn();
        ReleaseCurrentRow();
        return nullptr;
    }
    cleanupConn();
    return result;
}

// Trades the ITValue reference from Fetch for an ITRow reference, which the caller releases.
ITRow *ITCursorImpl::NextRow(ITEssential **outer, ITPosition position, long offset)
{
    ITValue *value = Fetch(outer, position, offset);
    if (value == nullptr)
        return nullptr;
    ITRow *row = nullptr;
    if (value->QueryInterface(ITRowIID, reinterpret_cast<void **>(&row)) == 0)
        row = nullptr;
    value->Release();
    return row;
}

// Works in two passes over the columns: the first writes the text and counts the changed ones, the
// second binds them in the same order, so each value meets its own question mark. With a and c
// changed in table t under the name itcurs7, the text is "update t set a = ? , c = ?  where
// current of itcurs7;". Without a table name or a changed column it returns 0 and raises nothing.
int ITCursorImpl::UpdateCurrent()
{
    if (table.Data() == nullptr)
        return 0;
    if (currentRow == nullptr) {
        DispatchOwnError(*this, errnum::kObjNoCurrentRow);
        return 0;
    }
    ITString text = "update ";
    text.Append(table).Append(" set ");
    const long columns = currentRow->NumColumns();
    int updated = 0;
    for (long i = 0; i < columns; ++i) {
        ITValue *column = currentRow->Column(i, nullptr);
        if (column == nullptr)
            continue;
        if (column->IsUpdated() != 0) {
            if (updated++ != 0)
                text.Append(", ");
            text.Append(currentRow->TypeOf().ColumnName(i)).Append(" = ? ");
        }
        column->Release();
    }
    if (updated == 0)
        return 0;
    text.Append(" where current of ").Append(name).Append(";");
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return 0;
    int result = 0;
    // A local binding, so the arrays kept in paramBinding for the cursor's own parameters are left
    // alone.
    ITParamBinding binding;
    if (!binding.Allocate(updated)) {
        DispatchOwnError(*this, errnum::kObjBindArrays);
    } else {
        bool bound = true;
        for (long i = 0; i < columns; ++i) {
            ITValue *column = currentRow->Column(i, nullptr);
            if (column == nullptr)
                continue;
            // After one failed bind the remaining columns are only released, and the UPDATE is
            // never prepared.
            if (bound && column->IsUpdated() != 0)
                bound = binding.Bind(column, false);
            column->Release();
        }
        mi_statement *update = bound ? mi_prepare(conn, text.Data(), nullptr) : nullptr;
        if (update != nullptr) {
            if (mi_exec_prepared_statement(update, 0, 1, binding.Count(), binding.Values(), binding.Lengths(),
                                           binding.Nulls(), binding.Types(), 0, nullptr) == -1) {
                mi_query_finish(conn);
            } else if (mi_query_finish(conn) != -1) {
                // The saved copy holds the values from before the update; without it, a relative
                // fetch by 0 goes to the server.
                ReleaseCurrentSavedRow();
                result = 1;
            }
            mi_drop_prepared_statement(update);
        }
    }
    cleanupConn();
    return result;
}

int ITCursorImpl::DeleteCurrent()
{
    if (table.Data() == nullptr)
        return 0;
    if (currentRow == nullptr) {
        DispatchOwnError(*this, errnum::kObjNoCurrentRow);
        return 0;
    }
    ITString text = "delete from ";
    text.Append(table).Append(" where current of ").Append(name).Append(";");
    mi_connection *conn = setupConn();
    if (conn == nullptr)
        return 0;
    int outcome = -1;
    if (mi_exec(conn, text.Data(), 0) != -1) {
        outcome = mi_query_finish(conn);
        // With no current row, a further UpdateCurrent or DeleteCurrent raises kObjNoCurrentRow
        // until a fetch succeeds.
        ReleaseCurrentRow();
        ReleaseCurrentSavedRow();
    }
    cleanupConn();
    return outcome != -1 ? 1 : 0;
}

// Leaves the prepared statement and the row type in place, so Open can be called again without
// Prepare. On a connection no longer open, the client API call is skipped but the rows, save set
// and names are still let go.
int ITCursorImpl::Close()
{
    if (statement == nullptr)
        return 0;
    if (ConnectionOpen())
        mi_close_statement(statement);
    ReleaseCurrentRow();
    if (saveSet != nullptr)
        saveSet->Release();
    saveSet = nullptr;
    openFlags = 0;
    name = ITString::Null;
    table = ITString::Null;
    ReleaseCurrentSavedRow();
    return 1;
}
