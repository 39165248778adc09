/*
 * The rows of a statement sent with mi_exec: their descriptor from DESCRIBE, and one row whose block the
 * runtime's FETCH writes into directly, handed out by mi_next_row until the next call.
 */
#ifndef TSN_PLATFORM_MIAPI_RESULTS_H
#define TSN_PLATFORM_MIAPI_RESULTS_H

#include <memory>
#include <string>
#include <vector>

#include "mi.h"
#include "platform/miapi/rows.h"
#include "sqlda.h"
#include "sqlhdr.h"

namespace miapi {

struct ResultRows {
    std::shared_ptr<mi_row_desc> desc;
    std::vector<int> sizes;               // each column's room, as newRow takes it
    mi_row *current = nullptr;            // the fetch target, owned unless a save set took it
    std::vector<sqlvar_struct> items;     // one host item per column, into current's block
    sqlda out{};
    int fetched = 0;

    ResultRows() = default;
    ResultRows(const ResultRows &) = delete;
    ResultRows &operator=(const ResultRows &) = delete;
    ~ResultRows();
};

// The rows of a prepared statement that gives rows, ready for FETCH: nullptr with the error raised when
// DESCRIBE fails or a column has a type the library cannot read.
std::shared_ptr<ResultRows> describeRows(mi_connection *conn, sqcursor *statement);
// The fetch target of rows of desc, whose every column has a host form: nullptr with the error raised when
// memory runs out.
std::shared_ptr<ResultRows> rowsOf(mi_connection *conn, std::shared_ptr<mi_row_desc> desc);
// Makes the fetch target the rows' own before a fetch: a target that a save set took in stays the set's,
// and a new one takes its place, unless the set handed it back to be fetched into in place. false, with
// the error raised, when memory runs out. Inline, since most fetches go into the row already bound;
// newTarget is the half that makes a new one.
bool newTarget(mi_connection *conn, ResultRows &rows);
inline bool ownTarget(mi_connection *conn, ResultRows &rows)
{
    if (rows.current != nullptr && (rows.current->set == nullptr || rows.current->refetch)) {
        rows.current->refetch = false;
        return true;
    }
    return newTarget(conn, rows);
}
// The command name of a statement type ("" for a type without one).
const char *commandName(int statementType);

} // namespace miapi

#endif
