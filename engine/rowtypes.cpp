/*
 * Named row types (see rowtypes.h).
 */
#include "engine/rowtypes.h"

#include "engine/coltypes.h"
#include "engine/errors.h"
#include "engine/sqlitehelpers.h"
#include "errnums.h"

namespace tsn::engine {
namespace {

// Creates and drops named row types, which are kept as rows of a table in the current database,
// each holding the type's name, owner and declaration text. A statement is parsed once into a name
// and, for CREATE, a type tree; execute then checks the stored types again and writes or deletes
// the row inside a savepoint. The same lookup by name serves CREATE, DROP and the parsing of
// fields that use another named type. The table is made by the first CREATE, so lookups must allow
// for its absence.
constexpr const char *kRowTypeTable = "CREATE TABLE IF NOT EXISTS tsn_rowtype (name TEXT PRIMARY KEY, "
                                      "owner TEXT NOT NULL, declaration TEXT NOT NULL)";

// Asks the schema first, since preparing a SELECT on a table that does not exist fails in SQLite.
bool rowTypeTableExists(sqlite3 *db)
{
    SqliteStatement exists(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tsn_rowtype'");
    return exists.ok() && exists.step() == SQLITE_ROW;
}

// Whether a word names a built-in type (a row type may not take such a name).
bool isBuiltInTypeName(const Token &name)
{
    // The name is parsed as if it were a whole column type; the empty token after it gives the
    // parser something to stop at.
    std::vector<Token> tokens{name, Token{}};
    TokenCursor cursor(tokens);
    DeclaredType unused;
    return name.is("boolean") || name.is("row") || name.is("set") || name.is("multiset") || name.is("list")
           || parseColumnType(cursor, unused) == 0;
}

// One object serves both statements, with create_ choosing the branch in parse, type and execute.
// Parse must have succeeded before execute, which works from name_ and type_ alone.
class RowTypeStatement : public EngineStatement {
public:
    RowTypeStatement(Session::Impl &session, bool create) : session_(session), create_(create) {}

    // CREATE ROW TYPE name (fields) | DROP ROW TYPE name [RESTRICT]; tokens[0..2] are the statement's words.
    Status parse(const std::vector<Token> &tokens)
    {
        TokenCursor cursor(tokens, 3);
        const Token &name = cursor.next();
        if (name.kind != TokenKind::Word || isBuiltInTypeName(name))
            return Status::error(errnum::kSyntax);
        name_ = name.text;
        if (!create_) {
            cursor.accept("restrict");
            return cursor.atEnd() ? Status::success() : Status::error(errnum::kSyntax);
        }
        // Read as the type "row name (fields)", named types among the fields looked up now.
        std::vector<Token> declaration{tokens[1], name};
        // For CREATE ROW TYPE addr (city char(20)) the list becomes row addr (city char(20)),
        // because the cursor has already passed the name.
        declaration.insert(declaration.end(), tokens.begin() + static_cast<long>(cursor.pos()), tokens.end());
        TokenCursor fields(declaration);
        DatabaseRowTypes known(session_.db);
        if (int rc = parseCollType(fields, &known, type_); rc != 0)
            return Status::error(rc);
        return fields.atEnd() ? Status::success() : Status::error(errnum::kSyntax);
    }

    int type() const override { return create_ ? stmt::kCreateRowType : stmt::kDropRowType; }
    const std::vector<ColumnInfo> &columns() const override { return noColumns_; }
    const std::vector<InputInfo> &inputs() const override { return noInputs_; }
    // The statement has no inputs, so a value for any position is one too many.
    Status bind(size_t, const Value &) override { return Status::error(errnum::kMarkerCount); }
    Status fetch(std::vector<Value> &, bool &more) override
    {
        more = false;
        return Status::error(errnum::kNotOpen);
    }
    void close() override {}
    void detach() override { detached_ = true; }

    Status execute(ExecResult &result) override
    {
        result = ExecResult{};
        // Checked before session_ is used in any way.
        if (detached_)
            return Status::error(errnum::kNotPrepared);
        if (Status s = session_.beginSchemaChange(); !s.ok())
            return s;
        session_.context.beginStatement();
        Savepoint savepoint(session_.db);
        Status s = savepoint.status();
        if (s.ok())
            s = create_ ? create() : drop();
        // The savepoint is released only when the work succeeded, while the transaction state is
        // synchronized after success and failure alike.
        if (s.ok())
            s = savepoint.release();
        session_.syncTransaction();
        return s;
    }

private:
    Status create()
    {
        sqlite3 *db = session_.db;
        CollType existing;
        // Looked up at execution, as the type may have been created since parse.
        if (DatabaseRowTypes(db).find(name_, existing))
            return Status::error(errnum::kRowTypeExists, name_);
        if (Status s = runSql(db, kRowTypeTable, Activity::Schema); !s.ok())
            return s;
        SqliteStatement insert(db, "INSERT INTO tsn_rowtype (name, owner, declaration) VALUES (?1, ?2, ?3)");
        // The text stored is written from the parsed tree, not copied from the statement, which
        // gives drop a fixed form to search for.
        insert.bind(1, name_).bind(2, session_.user).bind(3, collDeclaration(type_));
        return runToEnd(db, insert, Activity::Schema);
    }

    Status drop()
    {
        sqlite3 *db = session_.db;
        CollType existing;
        // A type that is found also proves that tsn_rowtype exists, which the query below needs in
        // order to prepare.
        if (!DatabaseRowTypes(db).find(name_, existing))
            return Status::error(errnum::kRowTypeMissing, name_);
        // A column of a table (temporary ones too), a field of another row type, or a view that casts to
        // it or compares with it keeps the type: each holds the type's whole declaration, which begins
        // "row name(" (in a view, as the type argument of the engine's functions).
        const std::string use = "row " + name_ + "(";
        // The type's own row is left out by name, as its declaration would match too. The closing
        // parenthesis in the pattern keeps "row addr(" from matching "row address(".
        SqliteStatement used(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND instr(sql, ?1) > 0 "
                                 "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE type IN ('table', 'view') "
                                 "AND instr(sql, ?1) > 0 "
                                 "UNION ALL SELECT 1 FROM tsn_rowtype WHERE name <> ?2 AND instr(declaration, ?1) > 0");
        used.bind(1, use).bind(2, name_);
        if (!used.ok())
            return sqliteFailure(db, Activity::Schema);
        if (used.step() == SQLITE_ROW)
            return Status::error(errnum::kRowTypeInUse, name_);
        SqliteStatement remove(db, "DELETE FROM tsn_rowtype WHERE name = ?1");
        remove.bind(1, name_);
        return runToEnd(db, remove, Activity::Schema);
    }

    Session::Impl &session_;
    bool create_;
    bool detached_ = false;
    std::string name_;
    CollType type_;
    // Stays empty; columns() returns a reference and so needs an object that lives as long as the
    // statement.
    std::vector<ColumnInfo> noColumns_;
    std::vector<InputInfo> noInputs_;
};

} // namespace

// False covers no database, no table, no such name and a stored declaration that does not parse.
bool DatabaseRowTypes::find(const std::string &name, CollType &type)
{
    if (db_ == nullptr || !rowTypeTableExists(db_))
        return false;
    SqliteStatement lookup(db_, "SELECT declaration FROM tsn_rowtype WHERE name = ?1");
    lookup.bind(1, name);
    return lookup.ok() && lookup.step() == SQLITE_ROW && collTypeOfDeclaration(lookup.text(0), type);
}

bool isRowTypeStatement(const std::vector<Token> &tokens)
{
    return tokens.size() >= 4 && (tokens[0].is("create") || tokens[0].is("drop")) && tokens[1].is("row")
           && tokens[2].is("type");
}

std::unique_ptr<EngineStatement> makeRowTypeStatement(Session::Impl &session, std::vector<Token> tokens, Status &status)
{
    // Must come before parse, which looks up named field types in the session's database.
    if (status = session.requireDatabase(); !status.ok())
        return nullptr;
    auto statement = std::make_unique<RowTypeStatement>(session, tokens[0].is("create"));
    status = statement->parse(tokens);
    return status.ok() ? std::move(statement) : nullptr;
}

} // namespace tsn::engine
