/*
 * The inside of a Session (sqlcore.h): its current database connection, its transaction state and its
 * statements, shared by the session's entry points (sqlsession.cpp) and the statement kinds
 * (sqlstatement.cpp).
 */
#ifndef TSN_ENGINE_SQLSESSION_H
#define TSN_ENGINE_SQLSESSION_H

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dialect/dialect.h"
#include "engine/largeobjects/largeobjects.h"
#include "engine/sqlcore.h"
#include "engine/session/sqlfunctions.h"
#include "engine/dialect/sqltokens.h"

namespace tsn::engine {

// A statement as the session holds it.
class EngineStatement : public Statement {
public:
    // The session's database is closing: let go of everything prepared on it.
    virtual void detach() {}
};

struct Session::Impl {
    std::string dataDir;
    std::string user;
    std::string serverName;
    std::string dbPath;
    std::string dbLocale;
    ClientNumbers clientNumbers;
    bool delimIdent = false;

    sqlite3 *db = nullptr;
    DatabaseInfo info;
    bool inTransaction = false;
    ConnectionContext context;
    std::map<int, std::unique_ptr<EngineStatement>> statements;
    BranchChanges *branch = nullptr; // a distributed transaction branch runs: its changes are noted here
    lo::OpenTable largeObjects;       // the smart large objects open on the current database

    ~Impl();

    // -537 while a distributed transaction branch runs (statements that end or leave its transaction).
    Status refuseInBranch() const;
    // -349 when no database is current.
    Status requireDatabase() const;
    // In an ANSI database every statement runs inside a transaction: starts one when none is open.
    Status beginImplicitTransaction();
    // SQLite ends a transaction by itself after some failures; keeps inTransaction in step (a running
    // branch gets its transaction back, with its notes applied again).
    void syncTransaction();
    // The checks before a statement that changes the schema: a current database, no running branch (its
    // changes are noted row by row, a change of the schema could not be noted), then the implicit
    // transaction of an ANSI database.
    Status beginSchemaChange();
    // The notes a running branch has so far; a failed statement's notes are dropped back to that count,
    // as SQLite undoes the statement's rows.
    size_t branchNotes() const { return branch != nullptr ? branch->size() : 0; }
    void dropBranchNotes(size_t count)
    {
        if (branch != nullptr && branch->size() > count)
            branch->resize(count);
    }
    // Begins the running branch's transaction again after SQLite ended it (sqlbranch.cpp).
    void restoreBranch();
    std::string pathOf(const std::string &name) const;

    Status createDatabase(const std::string &rawName, const Session::CreateOptions &options, ExecResult &result);
    Status dropDatabase(const std::string &rawName, ExecResult &result);
    Status openDatabase(const std::string &rawName, bool exclusive, ExecResult &result);
    Status closeDatabase();
    Status beginWork();
    Status commitWork();
    Status rollbackWork();

private:
    // The database and server of a name "db@server" whose server is not this engine; false for a name of
    // this engine's own.
    bool onOtherServer(const std::string &rawName, std::string &database, std::string &server) const;
    // The first server of the client's DBPATH other than this one; false when it names none.
    bool otherDbpathServer(std::string &server) const;
    // Makes db the current database (the previous one closed).
    void switchTo(sqlite3 *db, const DatabaseInfo &info);
    void releaseCurrent();
};

// The statement for a token list (a trailing ';' removed); nullptr with the error in status.
std::unique_ptr<EngineStatement> makeStatement(Session::Impl &session, std::vector<Token> tokens, Status &status);

// The database name as the engine files it: blanks and an "@server" part removed, lower case, and an
// identifier (letters, digits, '_' and '$', not starting with a digit, at most 128 characters); -354
// for anything else, so that no name can reach outside the data folder.
Status databaseFileName(std::string_view raw, std::string &name);

// Opens an engine database file and installs what every connection needs.
Status openConnection(const std::string &path, ConnectionContext *context, sqlite3 *&db);

} // namespace tsn::engine

#endif // TSN_ENGINE_SQLSESSION_H
