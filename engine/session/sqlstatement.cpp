/*
 * The statement kinds of the SQL core: database and transaction statements run by the session itself,
 * schema statements run through the dialect layer, and queries and changes prepared in SQLite.
 */
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/extendedtypes/collsql.h"
#include "engine/values/decimalsql.h"
#include "engine/extendedtypes/distincttypes.h"
#include "engine/session/errors.h"
#include "engine/extendedtypes/rowtypes.h"
#include "engine/session/sqlitehelpers.h"
#include "engine/session/sqlsession.h"
#include "engine/values/valueconv.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Turns a token list into a statement object that the session can bind, run and fetch from.
// makeStatement classifies the tokens, picks a class, and hands the object out only after its
// parse or prepare succeeded, so a null result always comes with the reason in status.
// CoreStatement passes its work to the session, SchemaStatement changes the schema and its catalog
// entries, and QueryStatement rewrites the tokens into SQLite text and then goes through bind,
// execute, fetch and close. They all work on one Session::Impl, whose connection, transaction flag
// and context they share. After a schema change, a data change or the end of a cursor,
// syncTransaction brings that flag back in step with SQLite.
const std::vector<ColumnInfo> kNoColumns;
// columns() and inputs() return references, so the empty lists must outlive the statements that
// return them.
const std::vector<InputInfo> kNoInputs;

Status syntax()
{
    return Status::error(errnum::kSyntax);
}

// --- Database and transaction statements ---------------------------------------------------------

class CoreStatement : public EngineStatement {
public:
    // Takes no database: these statements also run when none is current. execute only reads the
    // fields that parse fills, so parse has to succeed first.
    CoreStatement(Session::Impl &session, StatementKind kind, int type) : session_(session), kind_(kind), type_(type) {}

    // body is the index of the token where parsing starts.
    Status parse(const std::vector<Token> &tokens, size_t body);

    int type() const override { return type_; }
    const std::vector<ColumnInfo> &columns() const override { return kNoColumns; }
    const std::vector<InputInfo> &inputs() const override { return inputs_; }
    Status bind(size_t index, const Value &value) override;
    Status execute(ExecResult &result) override;
    // No statement of this class produces rows, so a fetch always reports that nothing is open.
    Status fetch(std::vector<Value> &, bool &more) override
    {
        more = false;
        return Status::error(errnum::kNotOpen);
    }
    void close() override {}

private:
    // The database name at the cursor: a name, a string, or a marker, with its "@server" part.
    Status readName(TokenCursor &cursor);

    // Nothing of this class is prepared on a database, so the empty detach() of EngineStatement is
    // enough and the statement still runs after the current database has changed.
    Session::Impl &session_;
    StatementKind kind_;
    int type_;
    // Filled by parse from the text, or by bind when the statement has a marker for the name.
    std::string name_;
    bool nameFromInput_ = false;
    bool exclusive_ = false;
    Session::CreateOptions options_;
    std::vector<InputInfo> inputs_;
};

// Leaves the name in name_ as one string: the tokens stores, @ and srv give "stores@srv". A marker
// adds the statement's only input instead, and name_ stays empty until bind.
Status CoreStatement::readName(TokenCursor &cursor)
{
    const Token &t = cursor.next();
    if (t.kind == TokenKind::Marker) {
        nameFromInput_ = true;
        InputInfo input;
        // The type is set here because no column exists from which it could be derived; 128 is
        // also the longest name databaseFileName accepts.
        input.known = true;
        input.type = makeType(sqlt::kChar, 128);
        inputs_.push_back(input);
    } else if (t.isName() || t.kind == TokenKind::String) {
        name_ = t.text;
    } else {
        return syntax();
    }
    if (cursor.acceptSymbol("@")) {
        const Token &server = cursor.next();
        if (!server.isName())
            return syntax();
        // A marker's value names its own server; the text's server goes with the name.
        if (!nameFromInput_)
            name_ += "@" + server.text;
    }
    return Status::success();
}

// The clauses have a fixed order; an option stored before a later syntax error does no harm,
// because makeStatement then drops the whole statement.
Status CoreStatement::parse(const std::vector<Token> &tokens, size_t body)
{
    TokenCursor cursor(tokens, body);
    switch (kind_) {
    case StatementKind::CreateDatabase:
        if (Status s = readName(cursor); !s.ok())
            return s;
        // This IN takes a name; the IN after LOG further down takes a quoted path.
        if (cursor.accept("in")) {
            if (!cursor.peek().isName())
                return syntax();
            options_.dbspace = cursor.next().text;
        }
        if (cursor.accept("with")) {
            // BUFFERED is optional but LOG is not: WITH alone or WITH BUFFERED alone is a syntax
            // error.
            options_.buffered = cursor.accept("buffered");
            if (!cursor.accept("log"))
                return syntax();
            options_.withLog = true;
            if (cursor.accept("in")) {
                if (cursor.peek().kind != TokenKind::String)
                    return syntax();
                options_.logPath = cursor.next().text;
            }
            if (cursor.accept("mode")) {
                if (!cursor.accept("ansi"))
                    return syntax();
                options_.ansi = true;
            }
        }
        break;
    case StatementKind::DropDatabase:
        if (Status s = readName(cursor); !s.ok())
            return s;
        break;
    case StatementKind::Database:
        if (Status s = readName(cursor); !s.ok())
            return s;
        exclusive_ = cursor.accept("exclusive");
        break;
    case StatementKind::SetIsolation: {
        // The levels a client may ask for; SQLite's transactions already give each of them.
        bool level = (cursor.accept("dirty") && cursor.accept("read")) ||
                     (cursor.accept("committed") && cursor.accept("read")) ||
                     (cursor.accept("repeatable") && cursor.accept("read")) ||
                     (cursor.accept("cursor") && cursor.accept("stability"));
        if (!level)
            return syntax();
        break;
    }
    // The kinds without operands read nothing here, so the check below refuses whatever follows
    // them.
    default:
        break;
    }
    // Leftover tokens are an error: in DROP DATABASE stores EXCLUSIVE the last word is not
    // consumed by any branch and fails here.
    return cursor.atEnd() ? Status::success() : syntax();
}

// inputs_ holds at most one entry, so only index 0 can pass, and only when the name was given as a
// marker.
Status CoreStatement::bind(size_t index, const Value &value)
{
    if (index >= inputs_.size())
        return Status::error(errnum::kMarkerCount);
    // An integer such as 42 becomes the name "42"; other kinds hand over their text. The old name
    // is replaced, so the statement can run again with another database.
    name_ = value.kind == ValueKind::Integer ? std::to_string(value.integer) : value.text;
    return Status::success();
}

// The result is reset first, so nothing from an earlier run stays in it when the session call
// fails.
Status CoreStatement::execute(ExecResult &result)
{
    result = ExecResult{};
    switch (kind_) {
    case StatementKind::CreateDatabase:
        return session_.createDatabase(name_, options_, result);
    case StatementKind::DropDatabase:
        return session_.dropDatabase(name_, result);
    case StatementKind::Database:
        return session_.openDatabase(name_, exclusive_, result);
    case StatementKind::CloseDatabase:
        return session_.closeDatabase();
    case StatementKind::BeginWork:
        return session_.beginWork();
    case StatementKind::CommitWork:
        return session_.commitWork();
    case StatementKind::RollbackWork:
        return session_.rollbackWork();
    case StatementKind::SetIsolation:
        // parse has checked the level and nothing was kept of it, so there is nothing to pass on
        // to SQLite.
        return Status::success();
    default:
        return syntax();
    }
}

// --- Schema statements -----------------------------------------------------------------------------

class SchemaStatement : public EngineStatement {
public:
    // The tokens are kept because most schema statements are read from them at execute, not at
    // parse.
    SchemaStatement(Session::Impl &session, std::vector<Token> tokens, Classified c)
        : session_(session), tokens_(std::move(tokens)), classified_(c)
    {
    }

    Status parse();

    int type() const override { return classified_.type; }
    const std::vector<ColumnInfo> &columns() const override { return kNoColumns; }
    const std::vector<InputInfo> &inputs() const override { return kNoInputs; }
    Status bind(size_t, const Value &) override { return Status::error(errnum::kMarkerCount); }
    Status execute(ExecResult &result) override;
    Status fetch(std::vector<Value> &, bool &more) override
    {
        more = false;
        return Status::error(errnum::kNotOpen);
    }
    void close() override {}
    // execute reads session_.db afresh, so without this flag a statement made for one database
    // would run on whichever is current later.
    void detach() override { detached_ = true; }

private:
    Status createTable();
    Status createIndex();
    // kind is 'T' for a table or 'V' for a view, as in CatalogTable.
    Status dropObject(char kind);
    Status dropIndex();
    Status grantOrRevoke();
    Status updateStatistics();
    // The table or view of name, or -206.
    Status requireTable(const std::string &name, char kind, CatalogTable &table);

    Session::Impl &session_;
    std::vector<Token> tokens_;
    Classified classified_;
    // Filled by parse for CREATE TABLE only.
    TableDefinition table_;
    bool detached_ = false;
};

// Only CREATE TABLE is parsed in full here. For the other kinds most of the grammar is checked at
// execute, so a wrong CREATE INDEX can pass this step and fail when it runs.
Status SchemaStatement::parse()
{
    // A marker could never get a value: inputs() is always empty and bind refuses every index.
    for (const Token &t : tokens_)
        if (t.kind == TokenKind::Marker)
            return syntax();
    if (classified_.kind == StatementKind::CreateTable) {
        // Row types are looked up in the current database, which is why makeStatement checks for
        // one before it calls parse.
        DatabaseRowTypes rowTypes(session_.db);
        return parseCreateTable(tokens_, classified_.body, table_, &rowTypes);
    }
    // dropObject and dropIndex take this token as the name without testing it again, so they
    // depend on this check. GRANT, REVOKE and UPDATE STATISTICS look for their object themselves.
    if (!tokens_[classified_.body].isName() && classified_.kind != StatementKind::Grant
        && classified_.kind != StatementKind::Revoke && classified_.kind != StatementKind::UpdateStatistics)
        return syntax();
    return Status::success();
}

// Kind 0 accepts a table or a view. An object of the wrong kind counts as missing, so DROP VIEW
// with the name of a table gives the same error as an unknown name.
Status SchemaStatement::requireTable(const std::string &name, char kind, CatalogTable &table)
{
    bool found = false;
    if (Status s = findTable(session_.db, name, table, found); !s.ok())
        return s;
    if (!found || (kind != 0 && table.kind != kind))
        return Status::error(errnum::kNoTable, name);
    return Status::success();
}

// The savepoint is opened before the tabid is taken, so the number, the table and its catalog
// entries belong together. release() is reached only when every step succeeded.
Status SchemaStatement::createTable()
{
    Savepoint savepoint(session_.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    int64_t tabid = 0;
    if (Status s = nextTabid(session_.db, tabid); !s.ok())
        return s;
    CatalogTable existing;
    bool found = false;
    if (Status s = findTable(session_.db, table_.name, existing, found); !s.ok())
        return s;
    // The kind is not looked at, so a view of the same name also stops the creation.
    if (found)
        return Status::error(errnum::kTableExists, table_.name);
    // buildTable works on a copy, which leaves table_ as parsed for a further execute.
    TableDefinition table = table_;
    if (Status s = buildTable(session_.db, table, session_.user, tabid, true); !s.ok())
        return s;
    return savepoint.release();
}

// Reads the whole statement and checks the table, columns and index name before anything changes;
// the savepoint then covers just the index and the catalog refresh.
Status SchemaStatement::createIndex()
{
    TokenCursor cursor(tokens_, classified_.body);
    // Token 1 is the word after CREATE; UNIQUE and DISTINCT both ask for a unique index.
    bool unique = tokens_[1].is("unique") || tokens_[1].is("distinct");
    if (!cursor.peek().isName())
        return syntax();
    std::string index = cursor.next().text;
    if (!cursor.accept("on") || !cursor.peek().isName())
        return syntax();
    std::string tableName = cursor.next().text;
    if (!cursor.acceptSymbol("("))
        return syntax();
    std::vector<std::pair<std::string, bool>> columns; // name, descending
    do {
        if (!cursor.peek().isName())
            return syntax();
        std::string column = cursor.next().text;
        // ASC is consumed but not stored, since a column without DESC is ascending anyway.
        bool descending = cursor.accept("desc");
        if (!descending)
            cursor.accept("asc");
        columns.emplace_back(column, descending);
    } while (cursor.acceptSymbol(","));
    if (!cursor.acceptSymbol(")"))
        return syntax();
    // These options may come in any order and may repeat. Their syntax is checked, but the values
    // are not kept and do not reach the SQLite statement.
    while (!cursor.atEnd()) {
        if (cursor.accept("using")) {
            if (!cursor.next().isName())
                return syntax();
        } else if (cursor.accept("in")) {
            if (!cursor.next().isName())
                return syntax();
        } else if (cursor.accept("fillfactor")) {
            if (cursor.next().kind != TokenKind::Number)
                return syntax();
        } else {
            return syntax();
        }
    }
    // Kind 'T' refuses an index on a view.
    CatalogTable table;
    if (Status s = requireTable(tableName, 'T', table); !s.ok())
        return s;
    // Checked here so that the error names the missing column, before SQLite sees the statement.
    for (const auto &c : columns)
        if (table.columnIndex(c.first) < 0)
            return Status::error(errnum::kNoColumn, c.first);
    SqliteStatement exists(session_.db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    exists.bind(1, index);
    if (exists.step() == SQLITE_ROW)
        return Status::error(errnum::kIndexExists, index);
    // For columns a and b DESC of a unique index, the list reads a ASC, b DESC, each name passed
    // through quoteIdent.
    std::string sql = unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    sql += quoteIdent(index) + " ON " + quoteIdent(tableName) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i > 0 ? ", " : "") + quoteIdent(columns[i].first) + (columns[i].second ? " DESC" : " ASC");
    sql += ")";
    Savepoint savepoint(session_.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    if (Status s = runSql(session_.db, sql, Activity::Schema); !s.ok())
        return s;
    // The catalog is refreshed inside the savepoint, so a failure here returns before the new
    // index is released.
    if (Status s = refreshTableCatalog(session_.db, table.tabid); !s.ok())
        return s;
    return savepoint.release();
}

// Used for tables and views. parse has already made sure that the first token is a name.
Status SchemaStatement::dropObject(char kind)
{
    TokenCursor cursor(tokens_, classified_.body);
    std::string name = cursor.next().text;
    // CASCADE or RESTRICT is taken after a table name only; after a view name either word fails
    // the end check below.
    if (kind == 'T' && !cursor.accept("cascade"))
        cursor.accept("restrict");
    if (!cursor.atEnd())
        return syntax();
    CatalogTable table;
    if (Status s = requireTable(name, kind, table); !s.ok())
        return s;
    // Tabid 99 is refused and 100 passes; a refused object is reported as if it did not exist.
    if (table.tabid < 100)
        return Status::error(errnum::kNoTable, name); // the catalog stays
    Savepoint savepoint(session_.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    std::string sql = (kind == 'T' ? "DROP TABLE " : "DROP VIEW ") + quoteIdent(name);
    if (Status s = runSql(session_.db, sql, Activity::Schema); !s.ok())
        return s;
    // SQLite's DROP does not touch the engine's own catalog entries, so they are removed
    // separately, under the same savepoint.
    if (Status s = removeTable(session_.db, table.tabid); !s.ok())
        return s;
    return savepoint.release();
}

Status SchemaStatement::dropIndex()
{
    TokenCursor cursor(tokens_, classified_.body);
    std::string index = cursor.next().text;
    if (!cursor.atEnd())
        return syntax();
    // The condition on m.sql leaves out the indexes SQLite creates by itself for UNIQUE and
    // PRIMARY KEY constraints, which DROP INDEX cannot remove. The join finds the tabid now,
    // because the refresh needs it once the index is gone.
    SqliteStatement exists(session_.db, "SELECT t.tabid FROM sqlite_master m, systables t WHERE m.type = 'index' "
                                        "AND m.name = ? AND m.sql IS NOT NULL AND t.tabname = m.tbl_name");
    exists.bind(1, index);
    if (exists.step() != SQLITE_ROW)
        return Status::error(errnum::kNoIndex, index);
    // Has to be read before the reset, which discards the current row.
    const int64_t tabid = exists.integer(0);
    // The query still stands on a row, and SQLite refuses to drop an index while a SELECT is
    // pending on the same connection.
    sqlite3_reset(exists.get());
    Savepoint savepoint(session_.db);
    if (!savepoint.status().ok())
        return savepoint.status();
    if (Status s = runSql(session_.db, "DROP INDEX " + quoteIdent(index), Activity::Schema); !s.ok())
        return s;
    if (Status s = refreshTableCatalog(session_.db, tabid); !s.ok())
        return s;
    return savepoint.release();
}

// GRANT and REVOKE of table privileges are recorded in the catalog; other forms (database privileges,
// routines) change nothing, but the object they name must exist.
Status SchemaStatement::grantOrRevoke()
{
    const bool grant = classified_.kind == StatementKind::Grant;
    std::string tableName;
    PrivilegeChange change;
    // True for the table privilege form, with the table name and the change filled in; other forms
    // go on to the loop below.
    if (parseTablePrivileges(tokens_, classified_.body, grant, tableName, change)) {
        CatalogTable table;
        if (Status s = requireTable(tableName, 0, table); !s.ok())
            return s;
        // All columns are checked before the savepoint, so an unknown one leaves no part of the
        // change recorded.
        for (const auto &column : change.columns)
            if (table.columnIndex(column.first) < 0)
                return Status::error(errnum::kNoColumn, column.first);
        // A grantor found in the statement is kept; otherwise the session's user stands for it.
        if (change.grantor.empty())
            change.grantor = session_.user;
        Savepoint savepoint(session_.db);
        if (!savepoint.status().ok())
            return savepoint.status();
        Status s = grant ? grantPrivileges(session_.db, table, change) : revokePrivileges(session_.db, table, change);
        return s.ok() ? savepoint.release() : s;
    }
    // The first ON followed by a name decides the outcome. The bound i + 1 keeps the look at the
    // next token inside the list; without such a pair the statement succeeds with no effect.
    for (size_t i = classified_.body; i + 1 < tokens_.size(); ++i) {
        if (!tokens_[i].is("on") || !tokens_[i + 1].isName())
            continue;
        CatalogTable table;
        return requireTable(tokens_[i + 1].text, 0, table);
    }
    return Status::success();
}

// The first TABLE followed by a name limits the work to that table, so FOR TABLE orders runs
// ANALYZE on orders alone. Without one, ANALYZE covers the whole database.
Status SchemaStatement::updateStatistics()
{
    for (size_t i = classified_.body; i + 1 < tokens_.size(); ++i) {
        if (!tokens_[i].is("table") || !tokens_[i + 1].isName())
            continue;
        CatalogTable table;
        if (Status s = requireTable(tokens_[i + 1].text, 'T', table); !s.ok())
            return s;
        return runSql(session_.db, "ANALYZE " + quoteIdent(table.name), Activity::Schema);
    }
    return runSql(session_.db, "ANALYZE", Activity::Schema);
}

// The order matters: the detached check comes before anything touches the database, and
// beginSchemaChange may open the transaction in which the savepoints of the single actions then
// nest.
Status SchemaStatement::execute(ExecResult &result)
{
    result = ExecResult{};
    if (detached_)
        return Status::error(errnum::kNotPrepared);
    if (Status s = session_.beginSchemaChange(); !s.ok())
        return s;
    session_.context.beginStatement();
    Status s;
    switch (classified_.kind) {
    case StatementKind::CreateTable:
        s = createTable();
        break;
    case StatementKind::CreateView:
        s = createView(session_.db, tokens_, classified_.body, session_.user);
        break;
    case StatementKind::CreateIndex:
        s = createIndex();
        break;
    case StatementKind::DropTable:
        s = dropObject('T');
        break;
    case StatementKind::DropView:
        s = dropObject('V');
        break;
    case StatementKind::DropIndex:
        s = dropIndex();
        break;
    case StatementKind::Grant:
    case StatementKind::Revoke:
        s = grantOrRevoke();
        break;
    case StatementKind::UpdateStatistics:
        s = updateStatistics();
        break;
    default:
        s = syntax();
        break;
    }
    // Runs after failures too, since SQLite may have ended the transaction together with the
    // failed statement.
    session_.syncTransaction();
    return s;
}

// --- Queries and changes -----------------------------------------------------------------------------

class QueryStatement : public EngineStatement {
public:
    QueryStatement(Session::Impl &session, std::vector<Token> tokens, Classified c)
        : session_(session), tokens_(std::move(tokens)), classified_(c)
    {
    }
    // Finalizing a null pointer does nothing, so this also holds after detach or a prepare that
    // failed early.
    ~QueryStatement() override { sqlite3_finalize(statement_); }

    Status prepare();

    int type() const override { return classified_.type; }
    const std::vector<ColumnInfo> &columns() const override { return columns_; }
    const std::vector<InputInfo> &inputs() const override { return inputs_; }
    Status bind(size_t index, const Value &value) override;
    Status execute(ExecResult &result) override;
    Status fetch(std::vector<Value> &row, bool &more) override { return fetchBy(readers_, row, more); }
    // Shares the open cursor with fetch and differs only in the readers: a row taken by one is not
    // seen by the other.
    Status fetchForReply(std::vector<Value> &row, bool &more) override { return fetchBy(replyReaders_, row, more); }
    void close() override;
    const CursorTarget &cursorTarget() const override { return target_; }
    int64_t fetchedRowId() const override { return rowId_; }
    // Needed before every run of a WHERE CURRENT OF statement, because execute uses the position
    // up.
    void setCurrentRow(int64_t rowId) override
    {
        rowId_ = rowId;
        positioned_ = true;
    }
    // SQLite does not fully close a connection that still has prepared statements, so this one
    // goes first. The null pointer keeps the destructor from finalizing it twice and makes execute
    // and fetch answer that nothing is prepared.
    void detach() override
    {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        open_ = false;
    }

private:
    Activity activity() const;
    Status fetchBy(const std::vector<StoredReader> &readers, std::vector<Value> &row, bool &more);
    // The SQLite text of the statement's tokens (stored forms already in place), with the row id of an
    // updatable SELECT and the row condition of WHERE CURRENT OF.
    Status rewriteSql(TableLookup &catalog, const std::vector<Token> &stored, std::string &sql) const;

    Session::Impl &session_;
    // What the client wrote, less the clauses prepare strips and with old forms rewritten; columns
    // and inputs are described from it, not from the stored forms.
    std::vector<Token> tokens_;
    Classified classified_;
    sqlite3_stmt *statement_ = nullptr;
    // What the client sees; the row id added for an updatable SELECT is not among them.
    std::vector<ColumnInfo> columns_;
    std::vector<StoredReader> readers_; // each column's, chosen when the statement is prepared
    std::vector<StoredReader> replyReaders_; // the same for fetchForReply
    std::vector<InputInfo> inputs_;
    // One value per input, in marker order. They are kept between runs, so a statement can run
    // again with just some of them bound anew.
    std::vector<StoredValue> bound_;
    // True from the execute of a SELECT until its last row, an error, close or detach.
    bool open_ = false;
    CursorTarget target_;
    int64_t rowId_ = 0; // an updatable SELECT: of the row fetched last; WHERE CURRENT OF: of the row to change
    bool positioned_ = false; // WHERE CURRENT OF: the session handed over the cursor's row for the next run
};

// The SQLite parameter that stands for the row of WHERE CURRENT OF.
constexpr const char *kCurrentRowParameter = ":tsn_current_row";

// Tells sqliteFailure what was being done when SQLite failed.
Activity QueryStatement::activity() const
{
    switch (classified_.kind) {
    case StatementKind::Insert:
        return Activity::Insert;
    case StatementKind::Update:
        return Activity::Update;
    case StatementKind::Delete:
        return Activity::Delete;
    default:
        return Activity::Read;
    }
}

// Works on two token lists: tokens_ stays close to the client's text and serves for describing
// columns and inputs, while stored takes the engine's stored forms and becomes the SQLite text.
// Everything found here lasts for the life of the statement; execute only binds and steps.
Status QueryStatement::prepare()
{
    // Must come first, because the lookups below read the current database. makeStatement leaves
    // this check to prepare for queries and changes.
    if (Status s = session_.requireDatabase(); !s.ok())
        return s;
    std::vector<TableRef> tables;
    SelectOutline outline;
    TableLookup catalog(session_.db);
    if (classified_.kind == StatementKind::Select) {
        // Removes the FOR clause before the outline is taken and notes in target_ whether it asked
        // for updates.
        if (Status s = stripForClause(tokens_, target_.forUpdate); !s.ok())
            return s;
        std::vector<Token> plain;
        if (Status s = rewriteOldForms(tokens_, session_.info.name, plain); !s.ok())
            return s;
        tokens_ = std::move(plain);
        // The range stops before the last token of the list, as do the other ranges here.
        if (Status s = outlineSelect(catalog, tokens_, 0, tokens_.size() - 1, outline); !s.ok())
            return s;
        tables = outline.tables;
        // Position 0 is the statement's first word, so from == 0 means there is no FROM. That test
        // comes before tables[0] is read, and a view is excluded because its rows have no storage
        // row id.
        target_.updatable = outline.simple && outline.from != 0 && tables[0].table.kind == 'T';
        if (target_.updatable)
            target_.table = tables[0].table.name;
    } else {
        // Takes WHERE CURRENT OF off the tokens and leaves the cursor's name in target_.cursor,
        // where an empty name means an ordinary change. An INSERT has no such clause.
        if (classified_.kind != StatementKind::Insert)
            stripCurrentOf(tokens_, target_.cursor);
        TableRef target;
        if (Status s = targetTable(catalog, tokens_, classified_.body, classified_.kind, target); !s.ok())
            return s;
        if (!target_.cursor.empty()) {
            // Only a table's rows have storage row ids.
            if (!target.known || target.table.kind != 'T')
                return Status::error(errnum::kCursorNotUpdatable, target_.cursor);
            target_.table = target.table.name;
        }
        // The table's name has been copied above, as target is empty after the move.
        tables.push_back(std::move(target));
    }
    std::vector<Token> stored = storeTypedValues(catalog, tokens_, tables, classified_.kind, classified_.body);
    std::vector<TypedRange> typed;
    DatabaseRowTypes rowTypes(session_.db);
    // Adds the tables of nested SELECTs, so the rewriting steps can also resolve columns that
    // belong to a subquery.
    const std::vector<TableRef> allTables = withNestedSelectTables(catalog, stored, 0, stored.size() - 1, tables);
    if (Status s = rewriteCollectionForms(stored, allTables, &rowTypes, classified_.kind, classified_.body, typed); !s.ok())
        return s;
    rewriteDecimalArithmetic(stored, allTables);
    std::string sql;
    if (Status s = rewriteSql(catalog, stored, sql); !s.ok())
        return s;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(session_.db, sql.c_str(), static_cast<int>(sql.size()), &statement_, &tail);
    if (rc != SQLITE_OK)
        return sqliteFailure(session_.db, Activity::Prepare);
    // sqlite3_prepare_v2 compiles only the first statement: a null result means there was none,
    // and a tail that is not empty means text was left over. Either is refused, since the rest
    // would never run.
    if (statement_ == nullptr || (tail != nullptr && *tail != '\0'))
        return syntax();
    if (classified_.kind == StatementKind::Select) {
        if (Status s = describeColumns(session_.db, catalog, statement_, tokens_, outline, columns_); !s.ok())
            return s;
        describeTypedItems(tokens_, outline, typed, columns_);
        // The row id was added last in the select list, so removing the last entry hides exactly
        // that column.
        if (target_.updatable)
            columns_.pop_back(); // the row id
        for (const ColumnInfo &column : columns_) {
            readers_.push_back(storedReader(column.type));
            replyReaders_.push_back(storedReader(column.type, StoredUse::Reply));
        }
    }
    describeInputs(tokens_, tables, classified_.kind, classified_.body, inputs_);
    // Bind positions rely on this count: with 3 markers and WHERE CURRENT OF, SQLite must report 4
    // parameters. If the numbers differed, a value could land on the wrong parameter.
    const int hidden = target_.cursor.empty() ? 0 : 1;
    if (static_cast<int>(inputs_.size()) + hidden != sqlite3_bind_parameter_count(statement_))
        return syntax();
    bound_.assign(inputs_.size(), StoredValue{});
    return Status::success();
}

Status QueryStatement::rewriteSql(TableLookup &catalog, const std::vector<Token> &stored, std::string &sql) const
{
    if (target_.updatable) {
        // The row id goes last in the select list, after the columns the client sees.
        SelectOutline outline;
        // The outline is taken again because the rewriting may have moved tokens, so positions
        // found in tokens_ need not fit stored.
        if (Status s = outlineSelect(catalog, stored, 0, stored.size() - 1, outline); !s.ok())
            return s;
        const TableRef &table = outline.tables[0];
        if (Status s = rewriteTokens(stored, 0, outline.from, sql); !s.ok())
            return s;
        sql += ", ";
        // Once a table has an alias, SQLite knows it only by that name. SELECT a FROM orders o
        // becomes SELECT a, o._rowid_ FROM orders o.
        writeIdent(table.alias.empty() ? table.name : table.alias, sql);
        sql += "._rowid_ ";
        return rewriteTokens(stored, outline.from, stored.size() - 1, sql);
    }
    if (Status s = rewriteTokens(stored, 0, stored.size() - 1, sql); !s.ok())
        return s;
    // stripCurrentOf has removed the original clause, so UPDATE t SET a = ? WHERE CURRENT OF c
    // ends in WHERE _rowid_ = :tsn_current_row. Standing at the end, this parameter is numbered
    // after the client's markers.
    if (!target_.cursor.empty())
        sql += std::string(" WHERE _rowid_ = ") + kCurrentRowParameter;
    return Status::success();
}

// Converts the value and keeps it in bound_; SQLite gets it only at execute, so binding does not
// disturb an open cursor.
Status QueryStatement::bind(size_t index, const Value &value)
{
    if (index >= inputs_.size())
        return Status::error(errnum::kMarkerCount);
    const InputInfo &input = inputs_[index];
    // Without a known type there is nothing to convert to, so the value's own kind decides how it
    // is stored.
    if (!input.known) {
        bound_[index] = toStoredUntyped(value);
        return Status::success();
    }
    // The text of a character host variable bound for a number is in the client's conventions; text
    // that is no number in them is refused as any other text that is no number.
    Value plain;
    const bool clientText = value.kind == ValueKind::Text && isNumeric(input.type.code);
    if (clientText) {
        std::optional<std::string> text = plainNumberText(value.text, session_.clientNumbers);
        if (!text)
            return Status::error(errnum::kNotNumber);
        // The number text goes into a copy, as the caller's value must stay unchanged.
        plain = value;
        plain.text = std::move(*text);
    }
    // toStored returns 0 or the error number that goes back to the client.
    if (int rc = toStored(clientText ? plain : value, input.type, bound_[index],
                          TextFit{&session_.context.textRules, input.written});
        rc != 0)
        return Status::error(rc);
    return Status::success();
}

// A SELECT is only opened here, while a change runs to its end. The steps before the first
// sqlite3_step are the same for both.
Status QueryStatement::execute(ExecResult &result)
{
    result = ExecResult{};
    if (statement_ == nullptr)
        return Status::error(errnum::kNotPrepared);
    // In an ANSI database a SELECT opens a transaction as well, not just a change.
    if (Status s = session_.beginImplicitTransaction(); !s.ok())
        return s;
    if (!target_.cursor.empty()) {
        // Only the session knows the cursor's row; run without it (a routine's body), the cursor is none open.
        if (!positioned_)
            return Status::error(errnum::kNotOpenAnsi);
        // The position serves one run, so a repeated execute cannot change the same row again
        // without a new setCurrentRow.
        positioned_ = false;
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset. This also ends a
    // cursor left open by an earlier run.
    sqlite3_reset(statement_);
    open_ = false;
    // SQLite counts parameters from 1, so bound_[0] goes to parameter 1.
    for (size_t i = 0; i < bound_.size(); ++i)
        if (bindStored(statement_, static_cast<int>(i + 1), bound_[i]) != SQLITE_OK)
            return sqliteFailure(session_.db, activity());
    if (!target_.cursor.empty()
        && sqlite3_bind_int64(statement_, sqlite3_bind_parameter_index(statement_, kCurrentRowParameter), rowId_)
               != SQLITE_OK)
        return sqliteFailure(session_.db, activity());
    session_.context.beginStatement();
    if (classified_.kind == StatementKind::Select) {
        // No row is read yet, so an error in computing the first row appears at fetch and not
        // here.
        open_ = true;
        return Status::success();
    }
    // Taken before the first step: if 5 notes exist and the statement fails after adding 3, the
    // list goes back to 5.
    const size_t notes = session_.branchNotes();
    int rc = SQLITE_ROW;
    // Rows that a change returns are passed over; the loop ends on completion or an error.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement_);
    if (rc != SQLITE_DONE)
        session_.dropBranchNotes(notes);
    Status s;
    // An error noted by one of the engine's functions comes first, since SQLite's own code says
    // less about the cause.
    if (rc != SQLITE_DONE && !session_.context.functionError.ok())
        s = session_.context.functionError;
    else if (rc != SQLITE_DONE)
        s = sqliteFailure(session_.db, activity(), session_.context.pendingConversion);
    else {
        // sqlite3_changes64 does not count rows changed by triggers, so the context's viewRows is
        // added: 0 direct changes and 3 there give 3. It is read before any other SQL on the
        // connection can alter the figure.
        result.rows = sqlite3_changes64(session_.db) + session_.context.viewRows;
        if (classified_.kind == StatementKind::Insert) {
            result.rowid = sqlite3_last_insert_rowid(session_.db);
            // Serial values are reported only if this run noted one; otherwise the result keeps
            // its defaults.
            if (session_.context.serialNoted) {
                result.serial = session_.context.lastSerial;
                result.serial8 = session_.context.serial8;
            }
        }
    }
    sqlite3_reset(statement_);
    // The outcome is already in s, so SQL run by syncTransaction cannot replace the error being
    // reported.
    session_.syncTransaction();
    return s;
}

// Steps the cursor by one row. more becomes true only after every column was read; in all other
// cases row is left empty.
Status QueryStatement::fetchBy(const std::vector<StoredReader> &readers, std::vector<Value> &row, bool &more)
{
    more = false;
    // The values of a row fetched before are overwritten in place: their texts keep their room.
    if (statement_ == nullptr || !open_) {
        row.clear();
        return Status::error(statement_ == nullptr ? errnum::kNotPrepared : errnum::kNotOpen);
    }
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        row.clear();
        // The end of the rows closes the cursor: this fetch succeeds with more false, and the next
        // one reports that nothing is open.
        close();
        return Status::success();
    }
    if (rc != SQLITE_ROW) {
        row.clear();
        // The status is built before close(), whose reset and transaction work can change SQLite's
        // last error.
        Status s = !session_.context.functionError.ok()
                       ? session_.context.functionError
                       : sqliteFailure(session_.db, Activity::Read);
        close();
        return s;
    }
    row.resize(columns_.size());
    const TextRules *rules = &session_.context.textRules;
    for (size_t i = 0; i < columns_.size(); ++i) {
        // A value that cannot be read ends the cursor instead of skipping the row, so the client
        // never gets a partly filled one.
        if (int e = readers[i](sqlite3_column_value(statement_, static_cast<int>(i)), columns_[i].type, row[i], rules);
            e != 0) {
            close();
            row.clear();
            return Status::error(e);
        }
    }
    // The hidden column follows the visible ones: with 2 columns at 0 and 1, the row id is at 2.
    if (target_.updatable)
        rowId_ = sqlite3_column_int64(statement_, static_cast<int>(columns_.size()));
    more = true;
    return Status::success();
}

// The reset comes first, so the read has ended when the transaction state is compared. Bound
// values survive it, and the null check allows a call after detach.
void QueryStatement::close()
{
    if (statement_ != nullptr)
        sqlite3_reset(statement_);
    open_ = false;
    session_.syncTransaction();
}

} // namespace

// Row type and distinct type statements are recognized before classify and built elsewhere. In
// every branch a failure gives nullptr with the reason in status.
std::unique_ptr<EngineStatement> makeStatement(Session::Impl &session, std::vector<Token> tokens, Status &status)
{
    if (isRowTypeStatement(tokens))
        return makeRowTypeStatement(session, std::move(tokens), status);
    if (isDistinctTypeStatement(tokens))
        return makeDistinctTypeStatement(session, std::move(tokens), status);
    Classified c = classify(tokens);
    switch (c.kind) {
    case StatementKind::CreateDatabase:
    case StatementKind::DropDatabase:
    case StatementKind::Database:
    case StatementKind::CloseDatabase:
    case StatementKind::BeginWork:
    case StatementKind::CommitWork:
    case StatementKind::RollbackWork:
    case StatementKind::SetIsolation: {
        // The tokens are not moved here, as parse copies what it needs out of them.
        auto statement = std::make_unique<CoreStatement>(session, c.kind, c.type);
        status = statement->parse(tokens, c.body);
        return status.ok() ? std::move(statement) : nullptr;
    }
    case StatementKind::CreateTable:
    case StatementKind::CreateView:
    case StatementKind::CreateIndex:
    case StatementKind::DropTable:
    case StatementKind::DropView:
    case StatementKind::DropIndex:
    case StatementKind::Grant:
    case StatementKind::Revoke:
    case StatementKind::UpdateStatistics: {
        // Has to precede parse, which looks up row types in the current database for CREATE TABLE.
        if (status = session.requireDatabase(); !status.ok())
            return nullptr;
        auto statement = std::make_unique<SchemaStatement>(session, std::move(tokens), c);
        status = statement->parse();
        return status.ok() ? std::move(statement) : nullptr;
    }
    case StatementKind::Select:
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete: {
        auto statement = std::make_unique<QueryStatement>(session, std::move(tokens), c);
        status = statement->prepare();
        return status.ok() ? std::move(statement) : nullptr;
    }
    // The switch has no default label, so a compiler that warns about unlisted enumerators points
    // here when a kind is added. A kind that is not handled ends as a syntax error.
    case StatementKind::Unsupported:
        break;
    }
    status = syntax();
    return nullptr;
}

} // namespace tsn::engine
