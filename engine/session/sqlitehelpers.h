/*
 * Small owners over SQLite handles for the engine's own queries: a prepared statement that finalizes
 * itself, and running a fixed SQL text. The engine's own queries take every outside value as a bound
 * parameter; names that must appear in SQL text go through quoteIdent (sqltokens.h).
 */
#ifndef TSN_ENGINE_SQLITEHELPERS_H
#define TSN_ENGINE_SQLITEHELPERS_H

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/session/errors.h"
#include "engine/sqlcore.h"

namespace tsn::engine {

// The Status of the last failure on db (see fromSqlite).
inline Status sqliteFailure(sqlite3 *db, Activity activity, int pendingConversion = 0)
{
    return fromSqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db), activity, pendingConversion,
                      sqlite3_system_errno(db));
}

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, std::string_view sql) { prepare(db, sql); }
    ~SqliteStatement() { sqlite3_finalize(statement_); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement(SqliteStatement &&other) noexcept : statement_(other.statement_), rc_(other.rc_)
    {
        other.statement_ = nullptr;
    }

    int prepare(sqlite3 *db, std::string_view sql)
    {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
        return rc_;
    }
    bool ok() const { return rc_ == SQLITE_OK && statement_ != nullptr; }
    int prepareResult() const { return rc_; }
    sqlite3_stmt *get() const { return statement_; }

    SqliteStatement &bind(int index, int64_t value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    SqliteStatement &bind(int index, std::string_view text)
    {
        sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    int step() { return sqlite3_step(statement_); }
    int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string text(int column) const
    {
        const unsigned char *t = sqlite3_column_text(statement_, column);
        return t == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(t));
    }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

private:
    sqlite3_stmt *statement_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Whether the database has a table of that name (tables the engine makes on first use).
bool tableExists(sqlite3 *db, std::string_view name);
// Runs sql (one or more statements without parameters) on db.
Status runSql(sqlite3 *db, std::string_view sql, Activity activity);
// Runs a prepared statement to its end; SQLITE_DONE becomes success.
Status runToEnd(sqlite3 *db, SqliteStatement &statement, Activity activity);

// A savepoint around a multi-step change: rolled back unless release() succeeds.
class Savepoint {
public:
    explicit Savepoint(sqlite3 *db);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    const Status &status() const { return status_; }
    Status release();

private:
    sqlite3 *db_;
    bool open_ = false;
    Status status_;
};

} // namespace tsn::engine

#endif // TSN_ENGINE_SQLITEHELPERS_H
