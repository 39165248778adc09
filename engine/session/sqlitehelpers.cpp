/*
 * Small owners over SQLite handles (see sqlitehelpers.h).
 */
#include "engine/session/sqlitehelpers.h"

namespace tsn::engine {

// A query that cannot be prepared gives false just as a missing table does; step() runs only on a
// prepared statement.
bool tableExists(sqlite3 *db, std::string_view name)
{
    SqliteStatement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    exists.bind(1, name);
    return exists.ok() && exists.step() == SQLITE_ROW;
}

Status runSql(sqlite3 *db, std::string_view sql, Activity activity)
{
    // sqlite3_exec wants a terminated string, which a string_view does not promise.
    std::string text(sql);
    char *message = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return Status::success();
    std::string m = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return fromSqlite(sqlite3_extended_errcode(db), m, activity, 0, sqlite3_system_errno(db));
}

// Rows the statement gives are stepped over and dropped; only the final code counts.
Status runToEnd(sqlite3 *db, SqliteStatement &statement, Activity activity)
{
    if (!statement.ok())
        return sqliteFailure(db, activity);
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = statement.step();
    if (rc == SQLITE_DONE)
        return Status::success();
    return sqliteFailure(db, activity);
}

Savepoint::Savepoint(sqlite3 *db) : db_(db)
{
    status_ = runSql(db_, "SAVEPOINT tsn_change", Activity::Schema);
    open_ = status_.ok();
}

Savepoint::~Savepoint()
{
    if (!open_)
        return;
    // ROLLBACK TO undoes the changes but keeps the savepoint itself, so RELEASE must follow to
    // remove it.
    runSql(db_, "ROLLBACK TO tsn_change", Activity::Schema);
    runSql(db_, "RELEASE tsn_change", Activity::Schema);
}

Status Savepoint::release()
{
    // Gives the constructor's error if the savepoint never opened, and success if it was already
    // released.
    if (!open_)
        return status_;
    Status s = runSql(db_, "RELEASE tsn_change", Activity::Schema);
    // After a failed RELEASE open_ stays set, so the destructor still rolls back.
    if (s.ok())
        open_ = false;
    return s;
}

} // namespace tsn::engine
